/*
 * Builds the agent commander window and its mode and target buttons on frame message procedures:
 * each proc answers class-wide and typed codes itself and passes the rest to UiCtlInstance for the
 * object's overrides. The window creates its children once, then SetAgent pushes the agent id to
 * every child. Broadcast events about names, AI mode, targets, selection and main items repaint or
 * refresh a frame only when they concern its own agent. Every game read and command goes through a
 * replaceable service table. Each button class shares one pair of image lists, opened on first use
 * and closed with the last frame.
 */
#include "GmAgentCommander.h"
#include "GmViewCodes.h"
#include "Agent.h"
#include "AvApi.h"
#include "AvSelect.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "ChCliHero.h"
#include "ChCliQuery.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrTip.h"
#include "GmAgentDoll.h"
#include "GmAgentName.h"
#include "GmAgentStatus.h"
#include "GmEffect.h"
#include "GmHeroCommander.h"
#include "GmPetCommander.h"
#include "GmSkBar.h"
#include "ItCli.h"
#include "Log.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiTip.h"
#include <cstring>
#include "AvAgent.h"

namespace {

constexpr uint32_t kModeFile = 265563, kTargetFile = 265564, kHoverFile = 152636;
constexpr uint32_t kButtonStyle = 256;
constexpr uint32_t kSkillsInInstance = 0x14100, kSkillsOutside = 0x16100;
constexpr uint32_t kEnergyStyle = 0x90100, kHealthStyle = 0xa0100;
constexpr uint32_t kEffectsStyle = 0x4100, kUpkeepStyle = 0x6100;
constexpr uint32_t kDollStyle = 0x2000;

// UI events the commander and its buttons follow.
enum : uint32_t {
};

bool RealHero(uint32_t agent, GmCommanderHero* out) {
    // A zero agent skips the lookup; a found record is copied into the commander's own hero
    // struct.
    const ChCliHeroRecord* hero = agent ? ChCliFindHeroByAgent(agent) : nullptr;
    if (!hero)
        return false;
    *out = {hero->hero, hero->aiMode, hero->target};
    return true;
}
bool RealPet(uint32_t agent, GmCommanderPet* out) {
    // The pet record is zeroed before the lookup, and only a found record is copied out.
    ChCliPetRecord record{};
    if (!agent || !ChCliFindPet(agent, &record))
        return false;
    *out = {record.owner, record.aiMode, record.target, record.name};
    return true;
}
// Zero stands both for no agent and for no item, so a zero agent answers 0 without asking the
// client library.
uint32_t RealBundle(uint32_t agent) { return agent ? ChCliGetAgentMainItem(agent) : 0; }
bool RealTargetable(uint32_t agent) {
    // An inactive agent is never targetable, whatever its allegiance.
    if (!agent || !AgIsAgentActive(agent))
        return false;
    const uint32_t allegiance = AvGetAllegiance(agent);
    return allegiance == 2 || allegiance == 3;
}
bool RealHasCharView(uint32_t agent) { return agent && AvGetViewType(agent) == 219; }
const uint16_t* RealItemName(uint32_t item) { return ItCliGetItemName(item, 0, 0); }
HHandle RealImageList(uint32_t fileId, ImgSize page, uint32_t count, bool hover) {
    wchar_t name[4] = {};
    // The file id is turned into a name in a four-character buffer. The hover and main lists
    // differ only in their creation arguments, and both use 32 x 32 images.
    FileIdToName(fileId, name);
    return hover ? FrImageListCreateFromTexture(21, 14, 0x100000, {32, 32}, page, name, count)
                 : FrImageListCreateFromTexture(2, 7, 0x12, {32, 32}, page, name, count);
}

// Positional initialiser: the order must follow GmCommanderServices field by field, because
// neighbours of the same type, such as missionMap and controlledAgent or setAiMode and
// setAiTarget, would still compile if swapped.
const GmCommanderServices kReal = {
    MsCliGetMissionMap, ChCliGetControlledAgentId, RealHero,        RealPet,
    RealBundle,         ChCliSend34,               ChCliCommandHeroClear, ChCliCommandHeroBehaviour,
    ChCliCommandHeroTarget, AvGetSelectedOrAuto,   RealTargetable,  RealHasCharView,
    ChCliGetAgentName,  RealItemName,              RealImageList,   ChCliNextPet,
};
// Every read and command in this file goes through S(), so replacing this pointer redirects all of
// them at once.
const GmCommanderServices* s_services = &kReal;
const GmCommanderServices& S() { return *s_services; }

// Characters' names come encoded; a missing or refused one shows empty.
const uint16_t* NameText(const wchar_t* name) {
    const uint16_t* text = GmEncodedName(name, "GmAgentCommanderProc");
    // A null from the decoder becomes an encoded empty string, so callers can always hand the
    // result on to TextEncodeStringArgs.
    return text ? text : TextEncodeStringArgs(8, 7, L"", 0);
}

void SetTextTip(HFrame frame, const uint16_t* text) {
    // Counts 16-bit units up to the terminator and passes the size including it: a five-unit name
    // gives (5 + 1) * 2 = 12 bytes.
    uint32_t length = 0;
    while (text[length])
        ++length;
    FrSetTip(frame, 0, UiTipTextProc, text, (length + 1) * sizeof(uint16_t));
}

// The image lists shared by the buttons of one class.
struct ButtonLists {
    HHandle main = nullptr;
    HHandle hover = nullptr;
};
// One pair per button class, shared by every instance of that class.
ButtonLists s_modeLists, s_targetLists;

void OpenLists(ButtonLists* lists, uint32_t fileId, ImgSize page, uint32_t count) {
    // Opening twice without a CloseLists in between trips this assertion.
    ASSERT(!lists->main && !lists->hover);
    lists->main = S().imageList(fileId, page, count, false);
    lists->hover = S().imageList(kHoverFile, {32, 32}, 1, true);
}
void CloseLists(ButtonLists* lists) {
    HandleCloseIfSet(lists->main);
    HandleCloseIfSet(lists->hover);
    // Resetting to null lets a later FirstUse pass the assertion in OpenLists again.
    lists->main = lists->hover = nullptr;
}

// A 32 x 32 image centred in the frame; the hover image over it.
void PaintButton(HFrame frame, const FrPaintInfo* paint, const ButtonLists& lists, uint32_t image) {
    // A 40 x 36 frame gives the centre (20, 18) and the rect 4, 2 to 36, 34.
    const float cx = paint->width / 2, cy = paint->height / 2;
    const FrRect rect = {cx - 16, cy - 16, cx + 16, cy + 16};
    if (paint->layers & 1)
        FrAddImageListImage(frame, rect, lists.main, image, 0, nullptr);
    // The hover image depends on the mouse as well as on layer bit 0x20.
    if ((paint->layers & 0x20) && FrIsMouseOver(frame))
        FrAddImageListImage(frame, rect, lists.hover, 0, 5, nullptr);
}

// One of three behaviour buttons. The window gives each its mode, 0 to 2, through
// kGmCommanderModeSetMode.
class CAgentModeButton : public UiClassWindow {
public:
    uint32_t agent = 0;
    uint32_t mode = 0;
    uint32_t tipText = 0;

    void OnCreate(const uintptr_t*) override {
        SetTip();
        FrRegisterBroadcast(frame, kChCliEventHeroAiMode.code);
    }
    void OnDestroy() override { FrUnregisterBroadcast(frame, kChCliEventHeroAiMode.code); }
    uint32_t Image() const {
        GmCommanderHero hero{};
        const bool current = S().hero(agent, &hero) && hero.aiMode == mode;
        // Two images per mode, the second for the hero's current mode: mode 1 while active gives 1
        // * 2 + 1 = 3, so modes 0 to 2 use images 0 to 5.
        return mode * 2 + (current ? 1 : 0);
    }
    void SetTip() {
        // The text id is offset by the mode, giving one tip per button.
        tipText = 44156 + mode;
        SetTextTip(frame, TextEncodeString(tipText));
    }
    void OnPaint(const FrPaintInfo* paint) override { PaintButton(frame, paint, s_modeLists, Image()); }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        GmCommanderHero hero{};
        // Only the left button acts, and only for an agent that is still a hero.
        if (mouse->button == 0 && S().hero(agent, &hero))
            S().setAiMode(agent, mode);
    }
    // The hover image depends on the mouse, so each enter or leave clears the content for a
    // repaint.
    void OnMouseEnterLeave(uint32_t) override { FrClearContent(frame); }
};

class CAgentTargetButton : public UiClassWindow {
public:
    uint32_t agent = 0;
    uint32_t tipText = 0;

    void OnCreate(const uintptr_t*) override {
        // Refresh runs first, so the button starts with its enabled state and tip set.
        Refresh();
        for (uint32_t code : {kAvEventCharViewCreated.code, kAvEventSelection.code, kChCliEventMainItemSet.code, kChCliEventMainItemCleared.code, kChCliEventHeroTarget.code})
            FrRegisterBroadcast(frame, code);
    }
    void OnDestroy() override {
        // Unregisters exactly the codes registered in OnCreate.
        for (uint32_t code : {kAvEventCharViewCreated.code, kAvEventSelection.code, kChCliEventMainItemSet.code, kChCliEventMainItemCleared.code, kChCliEventHeroTarget.code})
            FrUnregisterBroadcast(frame, code);
    }
    bool Enabled() const {
        GmCommanderHero hero{};
        // Disabled outside mission map 1, without an agent, or for an agent that is no hero.
        if (S().missionMap() != 1 || !agent || !S().hero(agent, &hero))
            return false;
        // Enabled when a click has something to do: drop the carried bundle, clear the current
        // target, or target the selection.
        return S().agentBundle(agent) || hero.target || S().targetable(S().selection());
    }
    // The hero record is read from the game state: a missing one draws
    // the button as disabled.
    uint32_t Image() const {
        GmCommanderHero hero{};
        // Precedence: disabled gives 2, carrying a bundle 3, having a target 1, and otherwise 0.
        // These are the four images of the target list.
        if (!FrIsEnabled(frame) || !S().hero(agent, &hero))
            return 2;
        if (S().agentBundle(agent))
            return 3;
        return hero.target ? 1 : 0;
    }
    void SetTip() {
        GmCommanderHero hero{};
        if (!agent || !S().hero(agent, &hero)) {
            // A tipText of 0 means no tip, as GmCommanderButtonState reads it.
            tipText = 0;
            FrClearTip(frame);
            return;
        }
        const uint16_t* name = NameText(S().agentName(agent));
        const uint16_t* extra = nullptr;
        // The branches follow Click's precedence, so a carried bundle wins over any target. An
        // item without a name uses a fallback text.
        if (uint32_t bundle = S().agentBundle(agent)) {
            tipText = 57912;
            const uint16_t* item = S().itemName(bundle);
            extra = item ? item : TextEncodeString(704);
        } else if (!S().missionMap()) {
            tipText = 56288;
        } else if (hero.target) {
            tipText = 56286;
            // A target without a character view gets the same fallback text as a nameless item.
            extra = S().hasCharView(hero.target) ? NameText(S().agentName(hero.target)) : TextEncodeString(704);
        } else if (uint32_t selected = S().selection(); S().targetable(selected)) {
            tipText = 56285;
            extra = NameText(S().agentName(selected));
        } else {
            tipText = 56287;
        }
        // The second argument pair is added only when there is an extra name.
        SetTextTip(frame, extra ? TextEncodeStringArgs(tipText, 10, name, 11, extra, 0)
                                : TextEncodeStringArgs(tipText, 10, name, 0));
    }
    void Refresh() {
        // The enabled state is set first, because Image() reads FrIsEnabled when the cleared
        // content is repainted.
        FrEnable(frame, Enabled() ? 1 : 0);
        SetTip();
        FrClearContent(frame);
    }
    // The agent's main item came or went: it decides what the button does.
    void OnMainItem(AgentId changed) {
        // Events for other agents, or before any agent is set, are ignored.
        if (agent && changed == agent)
            Refresh();
    }
    void Click() {
        if (S().agentBundle(agent)) {
            // The player's own character drops through dropBundle, and a hero through
            // heroDropBundle.
            if (agent == S().controlledAgent())
                S().dropBundle();
            else
                S().heroDropBundle(agent);
            return;
        }
        GmCommanderHero hero{};
        if (!S().hero(agent, &hero)) {
            LogPrintfA(2, "GmAgentTargetButtonProc(): agent %u is no hero", agent);
            return;
        }
        // Toggles the target: an existing one is cleared with 0, otherwise the current selection
        // becomes it.
        S().setAiTarget(agent, hero.target ? 0 : S().selection());
    }
    void OnPaint(const FrPaintInfo* paint) override { PaintButton(frame, paint, s_targetLists, Image()); }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        if (mouse->button != 0)
            return;
        Click();
        FrClearContent(frame);
    }
    void OnMouseEnterLeave(uint32_t) override { FrClearContent(frame); }
};

class CAgentCommanderFrame : public UiClassWindow {
public:
    uint32_t agent = 0;

    void OnCreate(const uintptr_t*) override {
        // Child ids 0 to 2 are the mode buttons, and each is told its mode right after creation.
        for (int32_t mode = 0; mode <= 2; ++mode) {
            HFrame button = FrCreate(frame, kButtonStyle, kGmCommanderChildMode0 + mode, GmAgentModeButtonProc, 0,
                                     nullptr);
            FrSend(button, kGmCommanderModeSetMode, uint32_t(mode));
        }
        HFrame doll = FrCreate(frame, kDollStyle, kGmCommanderChildDoll, GmAgentDollProc, 0, nullptr);
        const GmDollFraming framing = {0, 0, 14};
        FrSend(doll, kGmAgentDollSetFraming, &framing);
        FrCreate(frame, kEffectsStyle, kGmCommanderChildEffects, GmEffectProc, 0, nullptr);
        // The skill bar style is chosen from the mission map here, at creation only.
        FrCreate(frame, S().missionMap() ? kSkillsInInstance : kSkillsOutside, kGmCommanderChildSkills, GmSkBarProc,
                 0, nullptr);
        FrCreate(frame, kEnergyStyle, kGmCommanderChildEnergy, GmAgentStatusProc, 0, nullptr);
        FrCreate(frame, kHealthStyle, kGmCommanderChildHealth, GmAgentStatusProc, 0, nullptr);
        FrCreate(frame, kButtonStyle, kGmCommanderChildTarget, GmAgentTargetButtonProc, 0, nullptr);
        FrCreate(frame, kUpkeepStyle, kGmCommanderChildUpkeep, GmEffectProc, 0, nullptr);
        // Registration and the created notice come after every child exists, so the parent can
        // reach each child by id.
        for (uint32_t code : kEvents)
            FrRegisterBroadcast(frame, code);
        FrNotify(frame, kGmCommanderNotifyCreated);
    }
    void OnDestroy() override {
        for (uint32_t code : kEvents)
            FrUnregisterBroadcast(frame, code);
    }
    void OnMayClose(uint32_t*) override {
        // The others hear that the window goes; the query itself is left
        // unanswered, so nothing keeps the window.
        FrBroadcast(kGmEvtCommanderClosing, agent);
        FrNotify(frame, kGmCommanderNotifyClosing);
    }
    void SetCaption() {
        if (!agent)
            return;
        const uint16_t* profession = GmAgentProfessionText(agent, true);
        const uint16_t* name = NameText(S().agentName(agent));
        GmCommanderHero hero{};
        if (S().hero(agent, &hero)) {
            // A hero with a commander slot shows its slot number from 1: a slot value of 0 appears
            // as 1.
            if (const GmHeroSlot* slot = GmHeroSlotFind(hero.heroId)) {
                FrSetCaption(frame, TextEncodeStringArgs(50497, 1, uint32_t(slot->value + 1), 10, profession, 11,
                                                         name, 0));
                return;
            }
            // A hero without a slot is logged and falls through to the plain caption, while a
            // non-hero takes that caption without a log.
            LogPrintfA(2, "GmAgentCommanderSetCaption(): hero %u of agent %u has no commander slot", hero.heroId,
                       agent);
        }
        FrSetCaption(frame, TextEncodeStringArgs(44155, 10, profession, 11, name, 0));
    }
    // Level, professions or name of an agent changed: the caption shows all three.
    void OnNameChanged(AgentId changed) {
        if (agent && changed == agent)
            SetCaption();
    }
    void SetAgent(uint32_t id) {
        // An unchanged id returns at once, so no child is told again and nothing is broadcast.
        if (id == agent)
            return;
        // Stored before SetCaption, which reads agent.
        agent = id;
        SetCaption();
        for (int32_t child : {int32_t(kGmCommanderChildEffects), int32_t(kGmCommanderChildUpkeep)})
            FrSend(FrGetChild(frame, child), kGmEffectSetAgent, agent);
        FrSend(FrGetChild(frame, kGmCommanderChildSkills), kGmSkBarSetAgent, agent);
        for (int32_t child : {int32_t(kGmCommanderChildEnergy), int32_t(kGmCommanderChildHealth)})
            FrSend(FrGetChild(frame, child), kGmStatusSetAgent, agent);
        // The target button and the three mode buttons, ids 0 to 2, all take the same code.
        for (int32_t child : {int32_t(kGmCommanderChildTarget), 0, 1, 2})
            FrSend(FrGetChild(frame, child), kGmCommanderSetAgent, agent);
        HFrame doll = FrGetChild(frame, kGmCommanderChildDoll);
        FrSend(doll, kGmAgentDollSetAgent, agent);
        const GmDollPose pose = {3, 1};
        FrSend(doll, kGmAgentDollSetPose, &pose);
        // Broadcast last, after every child has the new agent.
        FrBroadcast(kGmEvtCommanderShows, agent);
    }
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override { Layout(laidOut->clientWidth, laidOut->clientHeight); }
    void Layout(float width, float height) {
        FrRect r = {0, 0, width, height};
        FrDockSize size = {kFrDockWidthFixed | kFrDockHeightFixed, 32, 32, 0, 0, 0, 0};
        // The target button is a fixed 32 x 32. a starts as its docked height and becomes the
        // taller of it and the skill bar.
        FrDock(FrGetChild(frame, kGmCommanderChildTarget), 0x85, &r, &size);
        float a = size.outHeight;
        FrRectInset(kFrDockLeft, &r, 2);
        FrDockSize skills = {0, 0, 0, 0, 0, 0, 0};
        FrDock(FrGetChild(frame, kGmCommanderChildSkills), 0x21, &r, &skills);
        a = skills.outHeight > a ? skills.outHeight : a;
        // The skill bar's height also sizes the effect and upkeep icons below.
        const float s = skills.outHeight;

        // Starts again from the whole client area, reserving a strip of height a plus 3 at the
        // bottom.
        r = {0, 0, width, height};
        FrRectInset(kFrDockBottom, &r, a);
        FrRectInset(kFrDockBottom, &r, 3);
        FrRectInset(kFrDockLeft, &r, 3);
        // The doll is square, with the remaining height as its side.
        const float side = r.y1 - r.y0;
        FrDockSize doll = {kFrDockWidthFixed | kFrDockHeightFixed, side, side, 0, 0, 0, 0};
        FrDock(FrGetChild(frame, kGmCommanderChildDoll), 0x94, &r, &doll);

        FrRectInset(kFrDockBottom, &r, 2);
        FrRectInset(kFrDockTop, &r, 2);
        // The button side is the rect height minus 4, floored at 0: a 30-high rect gives 26, and a
        // 3-high one gives 0.
        float k = r.y1 - r.y0 - 4;
        k = k > 0 ? k : 0;
        // Mode buttons are docked against the same rect from id 2 down to 0, each a square of side
        // k.
        for (int32_t child : {2, 1, 0}) {
            FrDockSize button = {kFrDockWidthFixed | kFrDockHeightFixed, k, k, 0, 0, 0, 0};
            FrDock(FrGetChild(frame, child), 0x8a, &r, &button);
        }

        FrRectInset(kFrDockLeft, &r, 4);
        FrRectInset(kFrDockRight, &r, 2);
        // The bars split the remaining height in half: health takes the half ending at r.y1 and
        // energy the half starting at r.y0. A 40-high rect gives 20 each.
        const float h = (r.y1 - r.y0) * 0.5f;
        FrSetRect(FrGetChild(frame, kGmCommanderChildHealth), {r.x0, r.y1 - h}, {r.x1 - r.x0, h});
        FrSetRect(FrGetChild(frame, kGmCommanderChildEnergy), {r.x0, r.y0}, {r.x1 - r.x0, h});

        HFrame upkeep = FrGetChild(frame, kGmCommanderChildUpkeep);
        // Upkeep icons are capped at 26: s = 30 gives 26, while s = 20 stays 20.
        float upkeepSize = s < 26.0f ? s : 26.0f;
        FrSend(upkeep, kGmEffectSetIconSize, upkeepSize);
        Vec2 measured{};
        FrMeasure(&measured, upkeep, {width, 0});
        // Upkeep sits above the frame's top, 9 units up plus its measured height: a height of 26
        // gives y = -35.
        const float y9 = -9 - measured.y;
        FrSetRect(upkeep, {0, y9}, measured);

        HFrame effects = FrGetChild(frame, kGmCommanderChildEffects);
        float effectSize = s;
        FrSend(effects, kGmEffectSetIconSize, effectSize);
        FrMeasure(&measured, effects, {width, 0});
        // Effects stack 3 units above the upkeep row: an effects row 30 high over that upkeep
        // starts at -35 - 3 - 30 = -68.
        FrSetRect(effects, {0, y9 - 3 - measured.y}, measured);
    }

    static const uint32_t kEvents[5];
};
// OnCreate and OnDestroy both walk this one array, which keeps registration and unregistration
// paired.
const uint32_t CAgentCommanderFrame::kEvents[5] = {kAvEventCharLevel.code, kAvEventCharProfessions.code, kChCliEventMinionName.code,
                                                   kGmEvtCommanderQuery.code, kGmEvtHeroRenumbered.code};

}  // namespace

const GmCommanderServices* GmCommanderGetServices() { return s_services; }
// Null restores the real services, so s_services is never null.
void GmCommanderSetServices(const GmCommanderServices* services) { s_services = services ? services : &kReal; }

void GmAgentCommanderSetAgent(HFrame window, uint32_t agent) {
    FrSend(window, kGmCommanderSetAgent, agent);
}

uintptr_t GmAgentCommanderProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Class-wide codes answer 0 before any instance is looked up.
    case kFrCodePreCreate.code:
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return 0;
    case kGmCommanderGetAgent.code:
        return UiCtlInstanceGetObject<CAgentCommanderFrame>(m)->agent;
    case kGmCommanderSetAgent.code:
        UiCtlInstanceGetObject<CAgentCommanderFrame>(m)->SetAgent(FrWParam(kGmCommanderSetAgent, w));
        return 0;
    case kAvEventCharLevel.code:
        if (const AvCharValueEvent* e = FrWParam(kAvEventCharLevel, w))
            UiCtlInstanceGetObject<CAgentCommanderFrame>(m)->OnNameChanged(e->agent);
        // Handled events still go to FrDefProc, so default handling continues after the caption
        // update.
        return FrDefProc(m, w, l);
    case kAvEventCharProfessions.code:
        if (const AvCharProfessionsEvent* e = FrWParam(kAvEventCharProfessions, w))
            UiCtlInstanceGetObject<CAgentCommanderFrame>(m)->OnNameChanged(e->agent);
        return FrDefProc(m, w, l);
    case kChCliEventMinionName.code:
        if (const ChCliAgentNameEvent* e = FrWParam(kChCliEventMinionName, w))
            UiCtlInstanceGetObject<CAgentCommanderFrame>(m)->OnNameChanged(e->agent);
        return FrDefProc(m, w, l);
    case kGmEvtCommanderQuery.code: {
        auto* window = UiCtlInstanceGetObject<CAgentCommanderFrame>(m);
        // Sets the word only on a match with a non-zero shown agent and never clears it, so a
        // sender that presets 0 learns whether any window shows the agent.
        if (uint32_t* out = FrLParam(kGmEvtCommanderQuery, l); out && window->agent && FrWParam(kGmEvtCommanderQuery, w) == window->agent)
            *out = 1;
        return FrDefProc(m, w, l);
    }
    case kGmEvtHeroRenumbered.code: {
        auto* window = UiCtlInstanceGetObject<CAgentCommanderFrame>(m);
        // Here the payload is the agent id itself, compared directly.
        if (window->agent && w == window->agent)
            window->SetCaption();
        return FrDefProc(m, w, l);
    }
    default:
        return UiCtlInstance<CAgentCommanderFrame>(m, w, l);
    }
}

uintptr_t GmAgentModeButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        return 0;
    case kFrCodeFirstUse.code:
        // The mode buttons' shared lists hold six images, two per mode.
        OpenLists(&s_modeLists, kModeFile, {128, 64}, 6);
        return 0;
    case kFrCodeLastFrame.code:
        CloseLists(&s_modeLists);
        return 0;
    case kGmCommanderGetButtonState.code: {
        auto* button = UiCtlInstanceGetObject<CAgentModeButton>(m);
        *FrWParam(kGmCommanderGetButtonState, w) = {button->Image(), button->tipText,
                                                         uint32_t(FrIsEnabled(m->frame))};
        // Answers 1, which GmCommanderGetButtonState checks for.
        return 1;
    }
    case kGmCommanderSetAgent.code: {
        auto* button = UiCtlInstanceGetObject<CAgentModeButton>(m);
        if (const uint32_t agent = FrWParam(kGmCommanderSetAgent, w); button->agent != agent) {
            button->agent = agent;
            // Only a changed agent triggers a repaint.
            FrClearContent(m->frame);
        }
        return 0;
    }
    case kGmCommanderModeSetMode.code: {
        const uint32_t mode = FrWParam(kGmCommanderModeSetMode, w);
        // Past 2, Image() would ask for image 6 or more of a six-image list.
        ASSERT(mode <= 2);
        auto* button = UiCtlInstanceGetObject<CAgentModeButton>(m);
        if (button->mode != mode) {
            button->mode = mode;
            button->SetTip();
            FrClearContent(m->frame);
        }
        return 0;
    }
    case kChCliEventHeroAiMode.code: {
        auto* button = UiCtlInstanceGetObject<CAgentModeButton>(m);
        const ActiveHero* hero = FrWParam(kChCliEventHeroAiMode, w);
        // Repaints only for the button's own agent, since the image marks the current mode.
        if (hero && button->agent && hero->agent == button->agent)
            FrClearContent(m->frame);
        return FrDefProc(m, w, l);
    }
    default:
        return UiCtlInstance<CAgentModeButton>(m, w, l);
    }
}

uintptr_t GmAgentTargetButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        return 0;
    case kFrCodeFirstUse.code:
        // Four images: 0 with no target, 1 with a target, 2 when disabled, 3 with a bundle.
        OpenLists(&s_targetLists, kTargetFile, {128, 32}, 4);
        return 0;
    case kFrCodeLastFrame.code:
        CloseLists(&s_targetLists);
        return 0;
    case kGmCommanderGetButtonState.code: {
        auto* button = UiCtlInstanceGetObject<CAgentTargetButton>(m);
        *FrWParam(kGmCommanderGetButtonState, w) = {button->Image(), button->tipText,
                                                         uint32_t(FrIsEnabled(m->frame))};
        return 1;
    }
    case kGmCommanderSetAgent.code: {
        auto* button = UiCtlInstanceGetObject<CAgentTargetButton>(m);
        button->agent = FrWParam(kGmCommanderSetAgent, w);
        // Unlike the mode button, every agent message refreshes the button, even for the same
        // agent.
        button->Refresh();
        return 0;
    }
    case kAvEventCharViewCreated.code: {
        // The hero's target was renamed or changed its look: the tip names it.
        auto* button = UiCtlInstanceGetObject<CAgentTargetButton>(m);
        GmCommanderHero hero{};
        // Only the tip changes, and only when w is the hero's current target.
        if (S().hero(button->agent, &hero) && hero.target && w == hero.target)
            button->SetTip();
        return FrDefProc(m, w, l);
    }
    case kAvEventSelection.code:
        // Every selection change refreshes the button, since both the enabled state and the tip
        // depend on the selection.
        UiCtlInstanceGetObject<CAgentTargetButton>(m)->Refresh();
        return FrDefProc(m, w, l);
    case kChCliEventMainItemSet.code:
        if (const ChCliMainItemEvent* e = FrWParam(kChCliEventMainItemSet, w))
            UiCtlInstanceGetObject<CAgentTargetButton>(m)->OnMainItem(e->agent);
        return FrDefProc(m, w, l);
    case kChCliEventMainItemCleared.code:
        if (const AgentId* agent = FrWParam(kChCliEventMainItemCleared, w))
            UiCtlInstanceGetObject<CAgentTargetButton>(m)->OnMainItem(*agent);
        return FrDefProc(m, w, l);
    case kChCliEventHeroTarget.code: {
        auto* button = UiCtlInstanceGetObject<CAgentTargetButton>(m);
        const ActiveHero* hero = FrWParam(kChCliEventHeroTarget, w);
        if (hero && button->agent && hero->agent == button->agent)
            button->Refresh();
        return FrDefProc(m, w, l);
    }
    default:
        return UiCtlInstance<CAgentTargetButton>(m, w, l);
    }
}

bool GmCommanderGetButtonState(HFrame button, GmCommanderButtonState* out) {
    // The state code is answered only by these three procedures, so any other frame returns false
    // without a send.
    if (!button || !FrIsValid(button) ||
        !(FrHasHandler(button, GmAgentModeButtonProc) || FrHasHandler(button, GmAgentTargetButtonProc) ||
          FrHasHandler(button, GmPetModeButtonProc)))
        return false;
    return FrSend(button, kGmCommanderGetButtonState, out) == 1;
}

uint32_t GmAgentCommanderGetAgent(HFrame window) {
    // Only a commander window is asked, and anything else reads as 0.
    if (!window || !FrIsValid(window) || !FrHasHandler(window, GmAgentCommanderProc))
        return 0;
    return uint32_t(FrSend(window, kGmCommanderGetAgent));
}
