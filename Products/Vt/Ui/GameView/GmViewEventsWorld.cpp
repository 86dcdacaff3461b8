/*
 * Broadcasts reach the game view through GmViewOnWorldEvent once GmViewRegisterWorldEvents has
 * subscribed the view to each code in kEvents. Each case unpacks its typed parameter, skips a null
 * one and hands it to a small handler. The handlers reach the game only through the services table
 * s_world points at, which GmViewSetWorldEventServices can replace. The hero warnings also run
 * from GmViewHeroHints, once for every active hero. GmViewHudNotify separately answers four
 * notifications from HUD children and returns 0 for anything else.
 */
#include "GmViewLocal.h"
#include "GmAgentName.h"
#include "GmViewInput.h"
#include "AvAgent.h"
#include "ChCli.h"
#include "ChCliBuff.h"
#include "ChCliHero.h"
#include "ChCliQuery.h"
#include "CiCli.h"
#include "CommCli.h"
#include "CtlButton.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "EvtApi.h"
#include "FrBroadcast.h"
#include "GmCam.h"
#include "AtnCodes.h"
#include "GmMission.h"
#include "GmSkBar.h"
#include "HudCodes.h"
#include "GuCli.h"
#include "ItCli.h"
#include "ChCliAttrib.h"
#include "ChCliSkillBar.h"
#include "ConstKey.h"
#include "FrKey.h"
#include "MsCli.h"
#include "Log.h"
#include "TextApi.h"
#include "UiShellCodes.h"
#include "UiFrameQueue.h"
#include "UiIcon.h"
#include "GmPopup.h"
#include <cmath>
#include <cstring>
#include "UiGame.h"

// The world and character events that move the camera, write the heroes'
// and the guild's notices into the chat and open windows by row; and the
// notifications of the view's own HUD children that ask something of it.

namespace {

// The rows go to GmViewOpenWindow and GmViewToggleWindow; the deck builder's child id is
// kGmViewChildRegistryFirst plus its row, which the skill bar case uses to tell whether the window
// is already open.
constexpr uint32_t kRowAutoTourn = 9, kRowDeckBuilder = 10;
constexpr uint32_t kStatDeckBuilder = 9, kStatDeckBuilderValue = 2;
constexpr uint32_t kMapNoDeckBuilder = 212, kMapFlagNoDeckBuilder = 0x40000;
// Behaviour changes and hero warnings go to channel 11; guild invitations and the hero-16 notice
// go to channel 10.
constexpr uint32_t kHeroChannel = 11, kGuildChannel = 10;
// A behaviour's text is kTextBehaviourFirst plus the hero's aiMode, so modes 0 to 2 use three
// consecutive text ids starting there.
constexpr uint32_t kTextHeroLine = 1643, kTextBehaviourFirst = 56359;
constexpr uint32_t kTextGuildInvite = 32919, kTextGuildInviteAlly = 1844, kTextGuildInviteOther = 32920;
// These ids are matched against notify->childId in GmViewHudNotify, and kChildNotify is also
// looked up as the quest announcement queue.
constexpr int32_t kChildLevelProgress = 79, kChildNotify = 96, kChildLeaveObserver = 87;

// The default services are thin calls into the client modules; the controlled agent comes from the
// view's event services, not from s_world.
uint32_t ControlledAgent() { return GmViewGetEventServices()->playerAgent(); }
int32_t CharStat(uint32_t stat) { return ChCliGetCharStat(stat); }
const wchar_t* AgentName(uint32_t agent) { return ChCliGetAgentName(agent); }
void ShowLine(uint32_t channel, const uint16_t* text) { CommCliShowMessage(channel, text); }

const ActiveHero* NextHero(uint32_t* cursor) { return ChCliNextHero(cursor); }
int32_t FreePoints(uint32_t agent) { return ChCliAttribGetPoints(agent); }
int32_t TotalPoints(uint32_t agent) { return ChCliAttribGetPointsTotal(agent); }
// SkillBarGetSlot also writes a second value that is dropped; GmViewHeroWarnings reads a returned
// 0 as a slot without a skill.
uint32_t SlotSkill(uint32_t agent, uint32_t slot) {
    uint32_t skill = 0, copy = 0;
    SkillBarGetSlot(agent, slot, &skill, &copy);
    return skill;
}
// This returns 0 without a lookup when the inventory id is 0 or no player inventory is loaded;
// otherwise it asks for the equipped item at position 0.
uint32_t FirstEquipped(uint32_t inventory) {
    uint32_t shown = 0;
    return inventory && ItCliHasPlayerInventory() ? ItCliGetEquippedItem(inventory, 0, &shown) : 0;
}
// The key bound to the action, else the key whose code is the action's.
const uint16_t* KeyName(uint32_t action) {
    // If FrFindKeyAction fails or finds only kConstKeyNone, the action code itself is passed to
    // ConstKeyGetName, so an unbound action still yields some name.
    uint32_t position = 0, key = 0;
    if (FrFindKeyAction(action, &position, &key) && key != kConstKeyNone)
        return ConstKeyGetName(key);
    return ConstKeyGetName(action);
}

// The table is filled by position, so its order must follow the fields of GmWorldEventServices;
// two entries of the same signature swapped would still compile and call the wrong function.
const GmWorldEventServices kReal = {ControlledAgent, CharStat,    AgentName,   ShowLine,  GmCamShake,
                                    GmCamShakeSmooth, EvtRequestQuit, UiIconForgetItemIcon, NextHero, FreePoints,
                                    TotalPoints,     SlotSkill,   FirstEquipped, KeyName, ChCliGetQuestInfo};
// Every handler in this file calls through this pointer, so replacing it redirects all of them at
// once.
const GmWorldEventServices* s_world = &kReal;

// Each code here also needs a case in GmViewOnWorldEvent; a code without one falls to the default
// and returns false.
const uint32_t kEvents[] = {
    kAvEventCharViewDestroyed.code, kBuffEventTargetAdded.code,  kBuffEventTargetRemoved.code, kChCliEventStat.code,
    kChCliEventCameraShake.code,       kCiCliEventScreenTriple.code, kChCliEventHeroAiMode.code,  kGuCliEventInvitationAdd.code,
    kChCliEventHintGone.code,       kItCliEventItemRemoved.code, kItCliEventItemDeleted.code,  kItCliEventItemChanged.code,
    kItCliEventFileReady.code,      kGmEvtAutoTournToggle.code,  kGmMissionEventAnswer.code,   kGmSkEvtOpenSkills.code,
    kMsCliEventDistrict.code,       kChCliEventHeroActivated.code, kChCliEventQuest.code,
};

// Shakes come from the server and from the cinematic scripts: a value that
// is no finite number moves nothing.
bool Finite(float a, float b, float c = 0) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

// This reads the float at position index of a raw record by copying bytes, which avoids the
// alignment and aliasing problems of a cast; index 1 reads bytes 4 to 7.
float FloatAt(const void* record, uint32_t index) {
    float value;
    memcpy(&value, static_cast<const char*>(record) + index * sizeof(float), sizeof value);
    return value;
}

// An infinite or NaN amplitude or duration is logged at level 2 and nothing moves.
void OnShake(const void* record) {
    const float amplitude = FloatAt(record, 0), seconds = FloatAt(record, 1);
    if (!Finite(amplitude, seconds)) {
        LogPrintfA(2, "GmViewOnWorldEvent(): a shake that is no number; ignored");
        return;
    }
    s_world->shake(amplitude, seconds);
}

// All three fields are checked, so one bad value drops the whole smooth shake.
void OnSmoothShake(const CiCliScreenTriple* e) {
    if (!Finite(e->value, e->scale, e->seconds)) {
        LogPrintfA(2, "GmViewOnWorldEvent(): a smooth shake that is no number; ignored");
        return;
    }
    s_world->shakeSmooth(e->value, e->scale, e->seconds);
}

// Heroes' names come encoded; a missing or refused one shows empty.
const uint16_t* HeroName(const ActiveHero* hero) {
    // GmEncodedName receives the agent's name and a tag for its log; when it returns null, the
    // line is still built, with an encoded empty argument in place of the name.
    const uint16_t* name = GmEncodedName(s_world->agentName(hero->agent), "GmViewOnWorldEvent");
    return name ? name : TextEncodeStringArgs(8, 7, L"", 0);
}

// The server changes a hero's behaviour: 0 fight, 1 guard, 2 avoid. Any
// other value is the server's and is logged, not shown.
void OnHeroBehaviour(const ActiveHero* hero) {
    // For example, aiMode 3 is logged with the hero number and returns before any line is shown.
    if (hero->aiMode > 2) {
        LogPrintfA(2, "GmViewOnWorldEvent(): hero %u has behaviour %u; not told", hero->hero, hero->aiMode);
        return;
    }
    // The name fills argument 10 and the behaviour text argument 11; aiMode 1 selects text
    // kTextBehaviourFirst + 1.
    s_world->showLine(kHeroChannel, TextEncodeStringArgs(kTextHeroLine, 10, HeroName(hero), 11,
                                                         TextEncodeString(kTextBehaviourFirst + hero->aiMode), 0));
}

void OnGuildInvitation(const GuildClient::Invitation* invitation) {
    if (!invitation)
        return;
    // Kind 0 names only the guild; kinds 1 and 2 also name the inviter and differ only in their
    // text id; any other kind shows nothing.
    switch (invitation->kind) {
    case 0:
        s_world->showLine(kGuildChannel, TextEncodeStringArgs(kTextGuildInvite, 7, invitation->guildName, 0));
        return;
    case 1:
    case 2:
        s_world->showLine(kGuildChannel,
                          TextEncodeStringArgs(invitation->kind == 1 ? kTextGuildInviteAlly : kTextGuildInviteOther, 7,
                                               invitation->guildName, 8, invitation->inviter, 0));
        return;
    default:
        return;
    }
}

// The deck builder opens itself the first time the character's stat 9
// reaches 2, except where the map keeps it closed.
void OnStat(HFrame view, uint32_t stat) {
    // The map checks come first: the flag bit or map 212 suppresses the window whatever the stat
    // is.
    const uint32_t map = GmViewGetServices()->mapId();
    if (GmViewGetEventServices()->mapFlags() & kMapFlagNoDeckBuilder || map == kMapNoDeckBuilder)
        return;
    // Only stat 9 counts, and only at exactly 2: stat 9 at 3, or another stat at 2, opens nothing.
    if (stat == kStatDeckBuilder && s_world->charStat(stat) == int32_t(kStatDeckBuilderValue))
        GmViewOpenWindow(view, kRowDeckBuilder, 1, 0);
}

void OnBuffAdded(const BuffEntryEvent<BuffTargetEntry>* e) {
    // Buff entries that are empty or belong to any agent other than the controlled one are
    // ignored.
    if (!e->entry || e->agent != s_world->controlledAgent())
        return;
    const BuffTargetEntry* entry = e->entry;
    GmCamAddBuff({entry->skill, entry->extra, entry->buffId});
}

constexpr uint32_t kTextFreePoints = 56362, kTextNoSkills = 56560, kTextNoWeapon = 56561;
constexpr uint32_t kTextHero16 = 82876, kTextHero16Note = 82779, kHero16 = 16, kMapFlagHero16 = 0x40000;
constexpr uint32_t kActionDeckBuilder = 143, kActionInventory = 139;

// This uses the same layout as the behaviour line: the hero's name is argument 10 and the message
// argument 11.
void HeroLine(const uint16_t* name, const uint16_t* what) {
    s_world->showLine(kHeroChannel, TextEncodeStringArgs(kTextHeroLine, 10, name, 11, what, 0));
}

// The hint queue closes a hint by its id, unless the player hid the queue.
void OnHintGone(HFrame view, uint32_t id) {
    // Only the placement bit of the hint child's hide mask is tested; a hint hidden for another
    // reason is still closed by id.
    if (GmViewGetState()->hideMask[kGmViewChildHint] & (1u << kGmHidePlacement))
        return;
    if (HFrame hints = FrGetChild(view, kGmViewChildHint))
        FrSend(hints, kUiFrameQueueClose, id);
}

// A quest taken on is announced by name in the notification queue.
constexpr uint32_t kTextQuestTaken = 1735;
void OnQuest(HFrame view, uint32_t quest) {
    // info is zero-filled, so its name stays null unless questInfo fills it; a failed query or an
    // empty name announces nothing.
    ChCliQuestInfo info = {};
    if (!s_world->questInfo(quest, &info) || !info.name || !info.name[0])
        return;
    HFrame queue = FrGetChild(view, kChildNotify);
    if (!queue)
        return;
    // The record is on the stack, so its address is only valid for the duration of the create
    // call.
    const GmNotifyTextRecord record = {TextEncodeStringArgs(kTextQuestTaken, 7, info.name, 0)};
    UiFrameQueueCreateChild(queue, 0, 0, GmNotifyTextProc, uintptr_t(&record));
}

// Item id 0 is skipped, so the icon cache is never asked to forget it.
void ForgetIcon(uint32_t item) {
    if (item)
        s_world->forgetItemIcon(item);
}

}  // namespace

// Unspent points warn when more than 9 are free and they are over half the total: 12 of 20 warns
// (12 > 10), 10 of 30 does not. The checks for skills and a weapon run only at entry and on
// mission maps; the hero-16 notice depends only on the hero and the map flag.
void GmViewHeroWarnings(const ActiveHero* hero, bool atEntry) {
    const uint16_t* name = HeroName(hero);
    const int32_t free = s_world->freePoints(hero->agent), total = s_world->totalPoints(hero->agent);
    if (free > 9 && free > total / 2)
        HeroLine(name, TextEncodeStringArgs(kTextFreePoints, 1, uint32_t(free), 10,
                                            s_world->keyName(kActionDeckBuilder), 0));
    if (atEntry && GmViewGetServices()->missionMap()) {
        bool skills = false;
        // The loop scans slots 7 down to 0 and stops at the first slot holding a skill, so one
        // skill anywhere on the bar silences the warning.
        for (uint32_t slot = 8; slot-- > 0 && !skills;)
            skills = s_world->slotSkill(hero->agent, slot) != 0;
        if (!skills)
            HeroLine(name, TextEncodeStringArgs(kTextNoSkills, 10, s_world->keyName(kActionDeckBuilder), 0));
        if (!s_world->firstEquipped(hero->inventory))
            HeroLine(name, TextEncodeStringArgs(kTextNoWeapon, 10, s_world->keyName(kActionInventory), 0));
    }
    // This check does not depend on atEntry, so it also runs when a hero is activated mid-map.
    if (hero->hero == kHero16 && (GmViewGetEventServices()->mapFlags() & kMapFlagHero16))
        s_world->showLine(kGuildChannel, TextEncodeStringArgs(kTextHero16, 10, TextEncodeString(kTextHero16Note), 0));
}

void GmViewHeroHints() {
    uint32_t cursor = 0;
    // The cursor starts at 0 and nextHero advances it until it returns null.
    while (const ActiveHero* hero = s_world->nextHero(&cursor))
        GmViewHeroWarnings(hero, true);
}

const GmWorldEventServices* GmViewGetWorldEventServices() { return s_world; }
// Passing null restores the real table, so s_world is never null.
void GmViewSetWorldEventServices(const GmWorldEventServices* services) { s_world = services ? services : &kReal; }

void GmViewRegisterWorldEvents(HFrame view) {
    for (uint32_t code : kEvents)
        FrRegisterBroadcast(view, code);
}

// It returns true when the event is fully handled here; the default case and the destroyed agent
// view return false so that other listeners see them.
bool GmViewOnWorldEvent(HFrame view, uint32_t code, uintptr_t wparam) {
    switch (code) {
    case kAvEventCharViewDestroyed.code:
        // The agent views broadcast the agent itself.
        GmCamForgetAgent(FrWParam(kAvEventCharViewDestroyed, wparam));
        return false;  // the skill monitor hears it too
    case kBuffEventTargetAdded.code:
        if (const auto* added = FrWParam(kBuffEventTargetAdded, wparam))
            OnBuffAdded(added);
        return true;
    case kBuffEventTargetRemoved.code:
        GmCamRemoveBuff(FrWParam(kBuffEventTargetRemoved, wparam));
        return true;
    case kChCliEventStat.code:
        // The parameter is the stat's id; its current value is read through charStat.
        OnStat(view, FrWParam(kChCliEventStat, wparam));
        return true;
    case kChCliEventCameraShake.code:
        if (const ChCliCameraShakeEvent* shake = FrWParam(kChCliEventCameraShake, wparam))
            OnShake(shake);
        return true;
    case kCiCliEventScreenTriple.code:
        if (const CiCliScreenTriple* triple = FrWParam(kCiCliEventScreenTriple, wparam))
            OnSmoothShake(triple);
        return true;
    case kChCliEventHeroAiMode.code:
        if (const ActiveHero* hero = FrWParam(kChCliEventHeroAiMode, wparam))
            OnHeroBehaviour(hero);
        return true;
    case kChCliEventQuest.code:
        if (const ChCliQuestEvent* quest = FrWParam(kChCliEventQuest, wparam))
            OnQuest(view, quest->quest);
        return true;
    case kChCliEventHeroActivated.code:
        if (const ActiveHero* hero = FrWParam(kChCliEventHeroActivated, wparam))
            GmViewHeroWarnings(hero, false);
        return true;
    case kGuCliEventInvitationAdd.code:
        if (const auto* added = FrWParam(kGuCliEventInvitationAdd, wparam))
            OnGuildInvitation(added->invitation);
        return true;
    case kChCliEventHintGone.code:
        if (const uint32_t* hint = FrWParam(kChCliEventHintGone, wparam))
            OnHintGone(view, *hint);
        return true;
    case kItCliEventItemRemoved.code:
        if (const ItCliPlaceEvent* removed = FrWParam(kItCliEventItemRemoved, wparam))
            ForgetIcon(removed->item);
        return true;
    case kItCliEventItemDeleted.code:
    case kItCliEventItemChanged.code:
    case kItCliEventFileReady.code:
        // All three carry {item}.
        if (const uint32_t* item = FrWParam(kItCliEventItemDeleted, wparam))
            ForgetIcon(*item);
        return true;
    case kMsCliEventDistrict.code:
        GmViewShowDistrict(view, FrWParam(kMsCliEventDistrict, wparam));
        return true;
    case kGmEvtAutoTournToggle.code:
        GmViewToggleWindow(view, kRowAutoTourn);
        return true;
    case kGmMissionEventAnswer.code:
        // The tournament answer is forwarded only if row 9's window exists or could be opened.
        if (HFrame window = GmViewOpenWindow(view, kRowAutoTourn, 1, 0))
            FrSend(window, kAtnMainShowTournament, FrWParam(kGmMissionEventAnswer, wparam));
        return true;
    case kGmSkEvtOpenSkills.code: {
        // The skill bar names the agent whose bar was clicked; the deck
        // builder reads its create parameter as a pointer to the agent to
        // show first, and reads it only while it is being made.
        const bool open = !FrGetChild(view, int32_t(kGmViewChildRegistryFirst + kRowDeckBuilder));
        uint32_t agent = FrWParam(kGmSkEvtOpenSkills, wparam);
        GmViewOpenWindow(view, kRowDeckBuilder, open, open && agent ? uintptr_t(&agent) : 0);
        return true;
    }
    default:
        return false;
    }
}

// A matched notification returns 1 even when it leads to no action; an unmatched one returns 0.
uint32_t GmViewHudNotify(HFrame view, const FrNotifyRecord* notify) {
    // Dismissing the level-progress child opens the deck builder.
    if (notify->childId == kChildLevelProgress && notify->code == kGmLevelNotifyDismissed.code) {
        GmViewOpenWindow(view, kRowDeckBuilder, 1, 0);
        return 1;
    }
    if (notify->childId == int32_t(kGmViewChildTrade) && notify->code == kCtlBtnNotifyClicked.code) {
        // The button offers a trade with the agent the player points at.
        const GmViewInputServices* in = GmViewGetInputServices();
        // The selected agent wins over the hovered one; with neither, or an agent without a view,
        // nothing is broadcast.
        const uint32_t agent = in->selected() ? in->selected() : in->hovered();
        if (agent && in->hasView(agent)) {
            const uint32_t record[1] = {agent};
            FrBroadcast(kGmEvtTradeRequest, record);
        }
        return 1;
    }
    // Only button 6 of the leave-observer dialog is acted on; it broadcasts the stored travel
    // event.
    if (notify->childId == kChildLeaveObserver && notify->code == kDlgMsgNotifyButton6.code) {
        FrBroadcast(kUiEvtTravelStored);
        return 1;
    }
    if (notify->childId == kChildNotify && notify->code == kUiFrameQueueNotifyQuit.code) {
        s_world->requestQuit();
        return 1;
    }
    return 0;
}
