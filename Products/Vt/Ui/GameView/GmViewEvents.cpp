#include "GmViewLocal.h"
#include "Score.h"
#include "GmOverlay.h"
#include "GmHint.h"
#include "GmQuestComplete.h"
#include "At.h"
#include "AvChar.h"
#include "AvManager.h"
#include "AvSelect.h"
#include "AcctCliApi.h"
#include "BkMain.h"
#include "ChCli.h"
#include "ChCliAttrib.h"
#include "GmCtlSkList.h"
#include "GmSkDialogs.h"
#include "FrNonclient.h"
#include "PyCli.h"
#include "Credits.h"
#include "CommCli.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "GmAgentDialogue.h"
#include "ItCli.h"
#include "GmPopup.h"
#include "GmViewDev.h"
#include "GmViewInput.h"
#include "GmApi.h"
#include "ChCliCommand.h"
#include "Log.h"
#include "MsCli.h"
#include "PostProc.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiFrameQueue.h"
#include "UiApi.h"
#include "SndApi.h"
#include "File.h"
#include <cmath>
#include <cstring>
#include "GmChat.h"

// The UI events of the world, the agents and the character that the view
// turns into HUD work: speech bubbles from chat and dialogue lines, NPC
// lines in their dialogue windows, the error text popup, distance-scaled
// camera shakes, the screen tint and the examine command on hover.

namespace {

constexpr uint32_t kBubbleMs = 3000;
constexpr int32_t kNotifyQueue = 96;  // "NotifyText"
constexpr int32_t kGmViewChildUnlockBlurb = 97;
constexpr uint32_t kUnlockQueueStyle = 0x1000;  // the queue goes with its last item
constexpr uint32_t kNoBubbleMapFlag = 0x40000;
constexpr int32_t kNpcQueue1 = 92, kNpcQueue2 = 93, kErrorChild = 4;
constexpr uint32_t kErrorStyle = 147488;
constexpr uint32_t kErrorColour = 0xFFFC423Bu;  // bytes 59, 66, 252, 255
constexpr float kErrorSeconds = 1.5f;
constexpr float kShakePerUnit = 0.0032f;

uint32_t MapFlags() { return MsCliGetMapFlags(); }
AtAgentId PlayerAgent() { return AvGetPlayerAgent(); }
void Shake(float strength, float seconds) { GmCamShake(strength, seconds); }

uint32_t PostAvailable() { return PostProcIsInitialised(); }
void SelectAgent(uint32_t agent) { AvSelectAgent(agent); }
void HoverAgent(uint32_t agent) { AvSetOutlined(agent); }

uint32_t AgentPlayer(uint32_t agent) { return AvGetPlayerNumber(agent); }
void SelectPartyPlayer(uint32_t player) { ChCliSend4a(player); }
void SelectPartyAgent(uint32_t agent) { ChCliSend48(agent); }

const GmEventServices kRealServices = {MapFlags,         PlayerAgent,       Shake,           PostAvailable,
                                       PostProcFadeIn,   PostProcFadeOut,   PostProcSetColor, SelectAgent,
                                       HoverAgent,       MsCliGetMapType,   AgentPlayer,     GmApiIsPartyPlayer,
                                       GmApiIsPartyAgent, SelectPartyPlayer, SelectPartyAgent};
const GmEventServices* s_events = &kRealServices;

// Windows that events open by registry row: close first, open with the
// record, or open only when not open (then told of the event).
enum WindowRule : uint32_t { kReopen, kOpenWith, kOpenIfClosed, kOpen };
struct WindowEvent {
    uint32_t code;
    uint32_t row;
    WindowRule rule;
};
const WindowEvent kWindowEvents[] = {
    {kChCliEventAccountNotice.code, 7, kReopen},  // Announcement: first, checked before
    {kChCliEventAccountStorage.code, 18, kReopen},       // InvAccount
    {kChCliEventAutoTourn.code, 9, kOpenWith},      // AutoTourn
    {kChCliEventFeatBoard.code, 12, kOpenIfClosed}, // FeatBoard
    {kChCliEventStylist.code, 15, kOpen},         // HairStyle
    {kChCliEventMercenaryRoster.code, 24, kOpen},         // MercenaryRoster
    {kChCliEventListsNotice.code, 43, kReopen},       // DlgSkillCapture
    {kChCliEventVote.code, 56, kOpenWith},     // Vote
    {kGmEvtStylistAsked.code, 15, kOpen},  // HairStyle, asked for by the player
    {kGmChatEvtHelp.code, 16, kOpen},         // HelpGuide
};

void OnWindowEvent(HFrame view, const WindowEvent& e, uintptr_t record) {
    int32_t id = int32_t(kGmViewChildRegistryFirst + e.row);
    switch (e.rule) {
    case kReopen:
        GmViewOpenWindow(view, e.row, 0, 0);
        GmViewOpenWindow(view, e.row, 1, record);
        break;
    case kOpenWith:
        GmViewOpenWindow(view, e.row, 1, record);
        break;
    case kOpenIfClosed:
        if (!FrGetChild(view, id))
            if (HFrame window = GmViewOpenWindow(view, e.row, 1, 0))
                // The event goes on to the window it opened as it came, its
                // code and word unread: the table covers events of many
                // payloads, each read by the window's own declaration.
                FrSendMessage(window, e.code, record, 0);
        break;
    case kOpen:
        GmViewOpenWindow(view, e.row, 1, 0);
        break;
    }
}

constexpr uint32_t kSoundDeath = 265625, kSoundRisen = 265626, kSoundErrorText = 230194;

// The death effect: the orbit camera, and off observer maps a dark tint
// and the sounds of dying and of coming back.
void OnDeath(bool on) {
    GmCamSetModeRequest(1, on);
    if (GmViewGetServices()->observerMap())
        return;
    GmViewPlayFileSound(on ? kSoundDeath : kSoundRisen);
    if (!s_events->postAvailable())
        return;
    if (on) {
        s_events->postFadeIn(4.0f);
        s_events->postColour(0xFF000000u, 0.4f, 1.0f);
    } else {
        s_events->postFadeOut(1.0f);
    }
}

const uint32_t kEvents[] = {kAcctCliEventHeroUnlocked.code, kAcctCliEventUpgradeUnlocked.code, kChCliEventExtraMapBit.code,
                            kAcctCliEventSkillUnlocked.code,
                            kChCliEventSpeech.code,   kChCliEventTint.code,      kAvEventShake.code, kChCliEventShakeAtPoint.code,
                            kCommCliEventChatLine.code,  kChCliEventAgentLine.code, kChCliEventPlayerLine.code, kAvEventSelection.code,
                            kMsCliEventMapFlags.code, kCiCliEventCameraQuery.code, kAvEventObservedDied.code,     kAvEventObservedRisen.code,
                            kChCliEventAccountNotice.code,      kChCliEventAccountStorage.code,      kChCliEventAutoTourn.code,       kChCliEventFeatBoard.code,
                            kChCliEventStylist.code,      kChCliEventMercenaryRoster.code,      kChCliEventListsNotice.code,       kChCliEventVote.code,      kGmChatEvtHelp.code,
                            kGmEvtSelect.code,    kAtEvtHover.code,     kGmEvtSelectPlayer.code, kAvEventControlledAgent.code, kAvEventObserveAgent.code,
                            kMsCliEventServerText.code, kAvEventDamageUnseen.code, kChCliEventQuestReward.code, kChCliEventAgentReward.code,
                            kChCliEventLocations.code, kChCliEventLocationTag.code, kChCliEventEffectBit.code, kChCliEventHint.code,
                            kGmEvtStylistAsked.code, kItCliEventBookOpened.code, kMsCliEventCredits.code, kGmEvtCreditsBrowse.code,
                            kChCliEventScoreSummary.code, kChCliEventAttribGone.code, kChCliEventAttribRow.code, kItCliEventSkillTome.code};

// Chat and dialogue lines make no bubbles on mission maps that say so.
bool BubblesAllowed() {
    return !(GmViewGetServices()->missionMap() && (s_events->mapFlags() & kNoBubbleMapFlag));
}

void Bubble(HFrame view, AtAgentId agent, const uint16_t* text, uint32_t shorten) {
    const AtMonologRecord record = {agent, text, kBubbleMs, shorten};
    GmViewAddBubble(view, &record);
}

// Dialogue and chat lines; kinds 1 and 11 speak.
void OnAgentLine(HFrame view, const ChCliAgentLineEvent* e) {
    if ((e->channel == 1 || e->channel == 11) && !e->reserved && BubblesAllowed())
        Bubble(view, e->agent, e->text, 0);
}

void OnPlayerLine(HFrame view, const ChCliPlayerLineEvent* e) {
    if (e->channel != 1 && e->channel != 3 && e->channel != 11)
        return;
    if (!BubblesAllowed())
        return;
    if (AtAgentId agent = AtGetServices()->playerAgent(e->player))
        Bubble(view, agent, e->text, 1);
}

// An NPC line becomes a balloon in its dialogue queue unless the player
// hid that queue; then it is only written to the chat, as not shown. Both
// texts come from the server and must decode.
void OnNpcLine(HFrame view, const ChCliSpeechEvent* e) {
    auto* speaker = reinterpret_cast<const uint16_t*>(e->name);
    auto* message = reinterpret_cast<const uint16_t*>(e->text);
    if (!speaker || !message || (speaker[0] && !TextIsValid(speaker)) || (message[0] && !TextIsValid(message))) {
        LogPrintfA(2, "GmViewOnEvent(): a line of agent %u that does not decode", e->agent);
        return;
    }
    int32_t id = e->value8 == 1 ? kNpcQueue1 : kNpcQueue2;
    HFrame queue = FrGetChild(view, id);
    if (queue && GmViewIsChildFreeOf(uint32_t(id), 0) && GmViewIsChildFreeOf(uint32_t(id), 1) &&
        GmViewIsChildFreeOf(uint32_t(id), 2)) {
        const AgentDialogueRecord record = {e->agent, speaker, message, e->zero, e->value8};
        UiPlacementChildRecord line = {e->value8 == 0 ? uint32_t(kGmBalloonStylePortraitRight) : 0u,
                                       int32_t(e->agent), GmAgentDialogueProc, uintptr_t(&record)};
        FrSend(queue, kUiFrameQueueCreateChild, &line);
        return;
    }
    const ChCliAgentLineEvent spoken = {kGmBalloonChatChannel, message, e->name, e->agent, 0};
    FrBroadcast(kChCliEventAgentLine, &spoken);
}

void OnErrorText(HFrame view, const uint16_t* text) {
    if (HFrame old = FrGetChild(view, kErrorChild))
        FrDestroy(old);
    FrTimerKill(view, 0);
    HFrame popup = FrCreate(view, kErrorStyle, kErrorChild, CtlTextProc, uintptr_t(text), L"TxtError");
    FrSetPriority(popup, 1);
    FrSetFont(popup, 8);
    FrSend(popup, kCtlTextSetColour, &kErrorColour);
    FrSend(popup, kCtlTextSetEffects, 8);
    FrTimerSet(view, 0, kErrorSeconds);
    wchar_t sound[8] = {};
    FileIdToName(kSoundErrorText, sound);
    UiPlaySound(sound, 0);
    FrSetLayoutName(view, L"GmView-Popup");
}

// Strength falls by 0.0032 per unit of distance from the player's agent.
void DistanceShake(float strength, float seconds, const float source[3], bool flat) {
    AtAgentId player = s_events->playerAgent();
    const AtServices* at = AtGetServices();
    if (!player || !at->hasView(player))
        return;
    float p[3];
    at->position(player, p);
    float dx = source[0] - p[0], dy = source[1] - p[1], dz = flat ? 0 : source[2] - p[2];
    float left = strength - sqrtf(dx * dx + dy * dy + dz * dz) * kShakePerUnit;
    if (left > 0)
        s_events->shake(left, seconds);
}

void OnShakeAgent(const AvCharShakeEvent* e) {
    const AtServices* at = AtGetServices();
    if (!at->hasView(e->agent))
        return;
    float source[3];
    at->position(e->agent, source);
    DistanceShake(e->strength, e->seconds, source, false);
}

void OnShakePoint(const ChCliShakePointEvent* e) {
    const float source[3] = {e->x, e->y, 0};
    DistanceShake(e->strength, e->seconds, source, true);
}

}  // namespace

// The trade button shows for another player's character that is no foe,
// while no trade window is open (one on its way out counts as closed).
void GmViewUpdateTradeButton(HFrame view, uint32_t agent) {
    constexpr int32_t kTradeWindowChild = 71;
    constexpr uint32_t kCategoryFoe = 3;
    if (!FrGetChild(view, int32_t(kGmViewChildTrade)))
        return;
    const GmViewInputServices* in = GmViewGetInputServices();
    HFrame trade = FrGetChild(view, kTradeWindowChild);
    const bool trader = agent && in->agentPlayer(agent) && agent != in->controlledWithView() &&
                        in->category(agent) != kCategoryFoe && (!trade || FrIsDestroying(trade));
    GmViewSetChildHidden(view, kGmViewChildTrade, trader ? 1 : 0, kGmHideOwnRules);
}

const GmEventServices* GmViewGetEventServices() { return s_events; }

void GmViewSelect(HFrame, uint32_t agent, uint32_t player) {
    if (!player && agent)
        player = s_events->agentPlayer(agent);
    if (agent && AtGetServices()->hasView(agent))
        s_events->selectAgent(agent);
    if (GmViewGetFlags() & kGmViewSkillToggle)
        return;
    if (s_events->isPartyPlayer(player))
        s_events->selectPartyPlayer(player);
    else if (s_events->isPartyAgent(agent))
        s_events->selectPartyAgent(agent);
}

void GmViewPlayFileSound(uint32_t fileId) {
    wchar_t name[8] = {};
    FileIdToName(fileId, name);
    SndPlay(name, 65);
}
void GmViewSetEventServices(const GmEventServices* services) { s_events = services ? services : &kRealServices; }

// The unlock announcements queue in their own window, made again for each
// run of them: it goes when its last item has gone.
void GmViewUnlockBlurb(HFrame view, uint32_t kind, const void* record) {
    const GmUnlockRecord blurb = {kind, record};
    if (kind == kGmUnlockMission && record && !static_cast<const GmUnlockMissionRecord*>(record)->value)
        return;
    if (!GmUnlockRecordUsable(blurb)) {
        LogPrintfA(2, "GmViewUnlockBlurb(): an unlock notice of kind %u the tables cannot show; not shown", kind);
        return;
    }
    HFrame queue = FrGetChild(view, kGmViewChildUnlockBlurb);
    if (!queue) {
        static const UiFrameQueueCreateRecord kOrder = {1};
        queue = FrCreate(view, kUnlockQueueStyle, kGmViewChildUnlockBlurb, UiFrameQueueProc, uintptr_t(&kOrder),
                         L"UnlockBlurb");
        FrSetLayoutName(view, L"GmView-Popup");
    }
    UiFrameQueueCreateChild(queue, 0, 0, GmUnlockBlurbItemProc, uintptr_t(&blurb));
}

void GmViewRegisterEvents(HFrame view) {
    for (uint32_t code : kEvents)
        FrRegisterBroadcast(view, code);
}

void GmViewOnTimer(HFrame view, uint32_t id) {
    if (id == 1) {
        GmViewWorldMapOpened(view);
        return;
    }
    if (id != 0)
        return;
    if (HFrame popup = FrGetChild(view, kErrorChild))
        FrFade(popup, 1.0f, 0.0f, kErrorSeconds, 0);
}

void GmViewOpenBook(HFrame view, const uint32_t* record) {
    ASSERT(record);
    for (uint32_t row : {25u, 55u})
        GmViewOpenWindow(view, row, 0, 0);
    HFrame book = FrGetChild(view, kBkMainChildId);
    if (!book) {
        book = FrCreate(view, kFrStyleWindow, kBkMainChildId, BkMainProc, 0, L"Book");
        FrSetLayoutName(view, L"GmView");
    }
    const BkOpenRecord open = {record[0], record[1]};
    FrSend(book, kBkMainOpen, &open);
}

// The server's credits roll across the whole view, under the HUD; the
// player's browsing dialog opens on the last chapter. One of each.
static void OpenCredits(HFrame view, bool browse, uint32_t chapter) {
    const int32_t id = browse ? kGmViewChildCreditsBrowse : kGmViewChildCreditsRoll;
    if (FrGetChild(view, id))
        return;
    HFrame credits = FrCreate(view, browse ? kFrStyleWindow | kCreditsBrowse : 0, id, CreditsProc, 0, L"Credits");
    if (browse) {
        FrAddHandler(credits, UiCtlDialogProc, kUiDlgCloseBox | kUiDlgCaption);
        FrSetSize(credits, {300, 300});
    } else {
        const FrPlacement whole = {kFrAnchorLeft | kFrAnchorBottom | kFrAnchorRight | kFrAnchorTop, 0, 0, 0, 0};
        FrSetPlacement(credits, &whole);
        FrSetPriority(credits, -4);
    }
    FrSend(credits, kCreditsShowChapter, chapter);
}

// The sides' names come from the server: an invalid one is shown as none.
static const wchar_t* SideName(const wchar_t* name, char side) {
    if (!name || !name[0])
        return nullptr;
    if (TextIsValid(reinterpret_cast<const uint16_t*>(name)))
        return name;
    LogPrintfA(2, "GmViewOnEvent(): score summary name %c is invalid; shown without it", side);
    return nullptr;
}

static void ShowScoreSummary(HFrame view, const ChCliScoreSummaryEvent* e) {
    const ScoreSummary record = {e->a, SideName(e->t1, 'A'), e->b, SideName(e->t2, 'B')};
    ScoreSummaryShow(view, kGmViewChildScore, &record);
}

bool GmViewOnSkillListEvent(uint32_t code, uintptr_t wparam) {
    switch (code) {
    case kChCliEventAttribGone.code: {
        const ChCliAttribEvent* e = FrWParam(kChCliEventAttribGone, wparam);
        GmCtlSkListOnAttribute(e->agent, e->value);
        return true;
    }
    case kChCliEventAttribRow.code: {
        const ChCliAttribRowEvent* e = FrWParam(kChCliEventAttribRow, wparam);
        if (e->row)
            GmCtlSkListOnAttribute(e->agent, e->row->attribute);
        return true;
    }
    case kPyCliEventHeroAdd.code:
        // The hero commander hears it too.
        GmCtlSkListOnAgentEvent(FrWParam(kPyCliEventHeroAdd, wparam));
        return false;
    default:
        return false;
    }
}

// A skill tome was used: its window opens anew for the tome's item.
constexpr uint32_t kRowSkillTome = 45;
void OpenSkillTome(HFrame view, const GmSkTomeRecord* tome) {
    GmViewOpenWindow(view, kRowSkillTome, 0, 0);
    // The record is the server's: a profession past the table opens nothing.
    if (tome->profession > 10) {
        LogPrintfA(2, "GmViewOnEvent(): skill tome of profession %u; not opened", tome->profession);
        return;
    }
    if (!tome->item || !ItCliItemExists(tome->item))
        return;
    if (HFrame window = GmViewOpenWindow(view, kRowSkillTome, 1, uintptr_t(tome)))
        FrSetCaption(window, ItCliGetItemName(tome->item, 0, 1));
}

bool GmViewOnEvent(HFrame view, uint32_t code, uintptr_t wparam) {
    switch (code) {
    case kChCliEventScoreSummary.code:
        ShowScoreSummary(view, FrWParam(kChCliEventScoreSummary, wparam));
        return true;
    case kItCliEventSkillTome.code: {
        // The item client's three words: the tome, its profession and
        // whether it teaches elite skills only.
        const ItCliTripleEvent* e = FrWParam(kItCliEventSkillTome, wparam);
        const GmSkTomeRecord tome = {e->a, e->b, e->c};
        OpenSkillTome(view, &tome);
        return true;
    }
    case kMsCliEventCredits.code:
        // The map client broadcasts the chapter itself.
        OpenCredits(view, false, FrWParam(kMsCliEventCredits, wparam));
        return true;
    case kGmEvtCreditsBrowse.code:
        OpenCredits(view, true, 5);
        return true;
    case kItCliEventBookOpened.code: {
        // {item, sound file id}, as the book takes it.
        const ItCliPairEvent* e = FrWParam(kItCliEventBookOpened, wparam);
        const uint32_t record[2] = {e->a, e->b};
        GmViewOpenBook(view, record);
        return true;
    }
    case kChCliEventHint.code:
        GmViewQueueHint(view, FrWParam(kChCliEventHint, wparam));
        return true;
    case kAvEventDamageUnseen.code:
        GmViewFlashScreen(view, &FrWParam(kAvEventDamageUnseen, wparam)->colour);
        return true;
    case kChCliEventQuestReward.code:
    case kChCliEventAgentReward.code:
    case kChCliEventLocations.code:
    case kChCliEventLocationTag.code:
    case kChCliEventEffectBit.code:
        GmViewShowOutcome(view, code, wparam);
        return true;
    case kChCliEventSpeech.code:
        OnNpcLine(view, FrWParam(kChCliEventSpeech, wparam));
        return true;
    case kChCliEventTint.code: {
        const ChCliTintEvent* e = FrWParam(kChCliEventTint, wparam);
        // The preset comes from the server: one past the table is refused.
        if (e->preset >= 9) {
            LogPrintfA(2, "GmViewOnEvent(): tint preset %u has no row", e->preset);
            return true;
        }
        GmViewApplyTint(e->preset, e->strength);
        return true;
    }
    case kAvEventShake.code:
        OnShakeAgent(FrWParam(kAvEventShake, wparam));
        return true;
    case kChCliEventShakeAtPoint.code:
        OnShakePoint(FrWParam(kChCliEventShakeAtPoint, wparam));
        return true;
    case kCommCliEventChatLine.code: {
        const CommCliChatLine* e = FrWParam(kCommCliEventChatLine, wparam);
        if (e->channel == 7)
            OnErrorText(view, e->text);
        return true;
    }
    case kAcctCliEventHeroUnlocked.code:
        GmViewUnlockBlurb(view, kGmUnlockHero, FrWParam(kAcctCliEventHeroUnlocked, wparam));
        return true;
    case kAcctCliEventUpgradeUnlocked.code:
        GmViewUnlockBlurb(view, kGmUnlockItem, FrWParam(kAcctCliEventUpgradeUnlocked, wparam));
        return true;
    case kChCliEventExtraMapBit.code:
        GmViewUnlockBlurb(view, kGmUnlockMission, FrWParam(kChCliEventExtraMapBit, wparam));
        return true;
    case kAcctCliEventSkillUnlocked.code:
        GmViewUnlockBlurb(view, kGmUnlockSkill, FrWParam(kAcctCliEventSkillUnlocked, wparam));
        return true;
    case kMsCliEventServerText.code:
        GmPopupQueueNotify(FrGetChild(view, kNotifyQueue), FrWParam(kMsCliEventServerText, wparam));
        return true;
    case kChCliEventAgentLine.code:
        OnAgentLine(view, FrWParam(kChCliEventAgentLine, wparam));
        return true;
    case kChCliEventPlayerLine.code:
        OnPlayerLine(view, FrWParam(kChCliEventPlayerLine, wparam));
        return true;
    case kAvEventSelection.code: {
        const AgentId primary = FrWParam(kAvEventSelection, wparam)->primary;
        GmViewUpdateTradeButton(view, primary);
        if ((GmViewGetFlags() & kGmViewExamine) && primary)
            GmViewSendExamine(primary);
        return true;
    }
    case kCiCliEventCameraQuery.code: {
        // {out eye, out target, out field of view}: the view's camera now.
        const CiCliCameraQuery* out = FrWParam(kCiCliEventCameraQuery, wparam);
        const GmCamView& cam = GmViewGetState()->cam;
        for (int i = 0; i < 3; ++i)
            out->camera[i] = cam.eye[i], out->lookAt[i] = cam.target[i];
        *out->fov = cam.fov;
        return true;
    }
    case kAvEventObservedDied.code:
    case kAvEventObservedRisen.code:
        OnDeath(code == kAvEventObservedDied.code);
        return true;
    case kGmEvtSelect.code:
    case kGmEvtSelectPlayer.code: {
        // {kind bits, agent or player}: kind bit 2 tells the camera, bit 4
        // selects without acting on the agent.
        const GmSelectRequest* e = code == kGmEvtSelectPlayer.code ? FrWParam(kGmEvtSelectPlayer, wparam)
                                                                   : FrWParam(kGmEvtSelect, wparam);
        if (!e)
            return true;
        const uint32_t player = code == kGmEvtSelectPlayer.code ? e->id : 0;
        const uint32_t agent = player ? AtGetServices()->playerAgent(player) : e->id;
        GmViewSelect(view, agent, player);
        if (e->mode & 2)
            GmCamNoteEvent();
        if (!(e->mode & 4) && agent)
            GmViewInteract(view, agent, 0, e->mode);
        return true;
    }
    case kAvEventControlledAgent.code:
        // The agent views broadcast the agent id itself, not a pointer to it.
        GmCamFollowAgent(AgentId(wparam));
        return true;
    case kAvEventObserveAgent.code:
        // An agent followed by its info record alone: the camera watches
        // the record's place, which the record's agent names. The screens
        // hear the same code without a record.
        if (const AvObserveEvent* e = FrWParam(kAvEventObserveAgent, wparam))
            GmCamWatchPlayer(e->agent);
        return true;
    case kAtEvtHover.code: {
        uint32_t agent = *FrWParam(kAtEvtHover, wparam);
        if (agent)
            GmViewGetState()->flags |= kGmViewForcedHover;
        else
            GmViewGetState()->flags &= ~kGmViewForcedHover;
        if (agent)
            s_events->hoverAgent(agent);
        return true;
    }
    case kMsCliEventMapFlags.code:
        // The keys and the start menu's items follow the new mode.
        GmViewReregisterKeys(view);
        for (int32_t id = kGmViewChildPanelFirst; id < int32_t(kGmViewChildPanelFirst + kGmNoPanel); ++id)
            if (HFrame button = FrGetChild(view, id))
                FrDestroy(button);
        GmViewCreatePanelButtons(view);
        if (!GmViewGetDevServices()->devEnabled())
            GmViewGetState()->flags &= ~kGmViewExamine;
        return true;
    case kChCliEventAccountNotice.code: {
        // The server's text: one that does not decode leaves the window as it is.
        // Announced as a wide string; its words are checked as encoded text.
        const wchar_t* notice = FrWParam(kChCliEventAccountNotice, wparam);
        const auto* text = reinterpret_cast<const uint16_t*>(notice);
        if (!text || !TextIsValid(text)) {
            LogPrintfA(2, "GmViewOnEvent(): an announcement that does not decode");
            return true;
        }
        OnWindowEvent(view, kWindowEvents[0], wparam);
        return true;
    }
    default:
        for (const WindowEvent& e : kWindowEvents)
            if (e.code == code) {
                OnWindowEvent(view, e, wparam);
                return true;
            }
        return false;
    }
}
