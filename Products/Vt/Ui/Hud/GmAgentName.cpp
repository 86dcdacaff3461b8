/*
 * Shows an agent's name and profession text in two text children and keeps them current from the
 * label's own messages and broadcast character events. Set-agent and set-player messages call
 * Clear, which zeroes agent, player and frozen and resets both texts. They then call RefreshName
 * and RefreshProfession, which read other modules only through s_services. A freeze message stops
 * both refreshes, and leaving the frozen state runs them again. Layout puts the profession child
 * first and the name after it, separated by kGap. The profession text builders and the
 * encoded-name check are exported for other callers as well.
 */
#include "GmAgentName.h"
#include "AvApi.h"
#include "ChCli.h"
#include "ChCliQuery.h"
#include "ConstChar.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "GdCli.h"
#include "ItCli.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlInstance.h"

namespace {

constexpr uint32_t kViewCharacter = 219, kViewGadget = 512, kViewItem = 1024;
constexpr uint32_t kTextStyle = 0x2300;
constexpr uint32_t kLayoutValue = 16;
constexpr float kGap = 6.0f;

// Wraps ItCliGetItemName with fixed trailing arguments so its signature fits the itemName slot of
// GmNameLabelServices.
const uint16_t* ItemName(uint32_t item) { return ItCliGetItemName(item, 255, 0); }

// The default services, bound to the client libraries. GmNameLabelSetServices falls back to this
// table when it is given null.
const GmNameLabelServices kReal = {
    AvGetViewType,  AvGetCharProfessions, AvGetCharLevel,    ChCliGetPlayerAgentId, ChCliGetPlayerName,
    ChCliGetAgentName, GdCliGetGadgetName, AvGetItemViewItem, ItemName,
};
// Every label reads through this one pointer, so a table set by a test affects all labels at once.
// It is never null.
const GmNameLabelServices* s_services = &kReal;

// Returns 0 for a missing child or one that is being destroyed, so callers never set text on, dock
// or measure a dying child.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// One instance per label frame, reached through UiCtlInstanceGetObject. Its state is copied out
// whole for GmNameLabelGetState.
class CAgentNameLabel : public UiClassWindow {
public:
    // agent is the followed agent, player is nonzero only after a set-player message, frozen
    // blocks both refreshes, and refreshes counts texts that reached a live child.
    GmNameLabelState state = {};

    // A label made with the no-name style has no name child, so every name step checks this first.
    bool Named() const { return !FrTestStyle(frame, kGmNameLabelNoName); }
    // The profession child is always created; the name child exists only without the no-name
    // style. The children and the frame itself have their mouse flags set to 0 under a full mask.
    // The broadcasts registered here match the cases the proc handles, with the minion-name event
    // registered only when there is a name to refresh.
    void OnCreate(const uintptr_t*) override {
        HFrame profession = FrCreate(frame, kTextStyle, kGmNameLabelChildProfession, CtlTextMlProc, 0, nullptr);
        FrSend(profession, kCtlTextMlSetEffects, kLayoutValue);
        FrMouseSetFlags(profession, 0, 0xFFFFFFFFu);
        if (Named()) {
            HFrame name = FrCreate(frame, kTextStyle, kGmNameLabelChildName, CtlTextMlProc, 0, nullptr);
            FrSend(name, kCtlTextMlSetEffects, kLayoutValue);
            FrMouseSetFlags(name, 0, 0xFFFFFFFFu);
        }
        if (FrTestStyle(frame, kGmNameLabelHalf))
            FrSetAlpha(frame, 0.5f);
        for (uint32_t code : {kAvEventCharViewCreated.code, kAvEventCharLevel.code, kAvEventCharProfessions.code})
            FrRegisterBroadcast(frame, code);
        if (Named())
            FrRegisterBroadcast(frame, kChCliEventMinionName.code);
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
    }
    // Does nothing when the child is missing or dying, so refreshes counts only texts that were
    // actually set, and only those trigger a new size.
    void SetText(int32_t id, const uint16_t* text) {
        if (HFrame child = Live(frame, id)) {
            CtlTextMlSetText(child, text);
            ++state.refreshes;
            FrInvalidateSize(frame);
        }
    }
    // Zeroing frozen here means a new agent or player always refreshes, even if the label was
    // frozen before. TextEncodeString(1) is the same text GmProfessionText gives for no
    // profession.
    void Clear() {
        state.agent = state.player = state.frozen = 0;
        SetText(kGmNameLabelChildProfession, TextEncodeString(1));
        if (Named())
            SetText(kGmNameLabelChildName, TextEncodeString(1));
    }
    // A player label counts as a character even before its agent has a view, and so does any label
    // with the character style.
    bool IsCharacter() const {
        return state.player || FrTestStyle(frame, kGmNameLabelCharacter) ||
               s_services->viewType(state.agent) == kViewCharacter;
    }
    // Players take playerName; agents take agentName for characters or gadgetName for the gadget
    // view type. The frozen check keeps a frozen label's text as it stands.
    void RefreshName() {
        if (state.frozen || !Named())
            return;
        const uint16_t* text = nullptr;
        if (state.player) {
            const wchar_t* name = s_services->playerName(state.player);
            text = GmEncodedName(name, "GmAgentNameLabelProc");
        } else if (state.agent) {
            const uint32_t type = s_services->viewType(state.agent);
            const wchar_t* name = nullptr;
            if (IsCharacter())
                name = s_services->agentName(state.agent);
            else if (type == kViewGadget)
                name = s_services->gadgetName(state.agent);
            text = GmEncodedName(name, "GmAgentNameLabelProc");
            // For an item agent no name is looked up, so GmEncodedName returns null and the item's
            // name is used. A viewItem of 0 leaves text null. The item name bypasses the
            // encoded-text check.
            if (!text && type == kViewItem)
                if (const uint32_t item = s_services->viewItem(state.agent))
                    text = s_services->itemName(item);
        }
        // A null or empty name leaves the current text in place, which after Clear is the
        // TextEncodeString(1) text.
        if (text && text[0])
            SetText(kGmNameLabelChildName, text);
    }
    // Runs for no-name labels too. Agent 0 and non-characters get TextEncodeString(1); the level
    // is shown unless the no-level style is set.
    void RefreshProfession() {
        if (state.frozen)
            return;
        if (state.agent && IsCharacter())
            SetText(kGmNameLabelChildProfession,
                    GmAgentProfessionText(state.agent, !FrTestStyle(frame, kGmNameLabelNoLevel)));
        else
            SetText(kGmNameLabelChildProfession, TextEncodeString(1));
    }
    // Both children dock into one rect, starting at y -1 and ending one unit short of the bottom.
    // kGap is added to the left edge only when a shown profession was docked, so a hidden
    // profession lets the name start at the left.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, -1, r->clientWidth, r->clientHeight - 1};
        if (HFrame profession = Live(frame, kGmNameLabelChildProfession); profession && FrIsShown(profession)) {
            FrDock(profession, 0x86, &rect, nullptr);
            rect.x0 += kGap;
        }
        if (HFrame name = Live(frame, kGmNameLabelChildName); name && FrIsShown(name))
            FrDock(name, 0x86, &rect, nullptr);
    }
    // Sums the shown children's widths, counting kGap after the profession, and takes the tallest
    // height. For example, with 100 available, a profession 30 wide uses 36 and leaves 64, and a
    // name 50 wide brings the total to 86. Space that is used up becomes 0.001 rather than 0. A
    // non-positive available width is passed on unchanged.
    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 left = {m->availableWidth, m->availableHeight};
        float width = 0, height = 0;
        for (int32_t id : {kGmNameLabelChildProfession, kGmNameLabelChildName}) {
            HFrame child = Live(frame, id);
            if (!child || !FrIsShown(child))
                continue;
            Vec2 size = {0, 0};
            FrMeasure(&size, child, left);
            const float used = size.x + (id == kGmNameLabelChildProfession ? kGap : 0);
            width += used;
            if (left.x > 0)
                left.x = left.x > used ? left.x - used : 0.001f;
            if (size.y > height)
                height = size.y;
        }
        *m->size = {width, height};
    }
};

}  // namespace

const GmNameLabelServices* GmNameLabelGetServices() { return s_services; }
// Null restores kReal, so s_services never becomes null.
void GmNameLabelSetServices(const GmNameLabelServices* services) { s_services = services ? services : &kReal; }

// The returned pointer is name's own storage reinterpreted, so it is valid only as long as name
// is.
const uint16_t* GmEncodedName(const wchar_t* name, const char* caller) {
    // caller goes into the log line, so it must not be null.
    ASSERT(caller);
    if (!name || !name[0])
        return nullptr;
    const auto* text = reinterpret_cast<const uint16_t*>(name);
    // An invalid name is logged and treated like a missing one, so RefreshName keeps the current
    // text or falls back to the item name.
    if (!TextIsValid(text)) {
        LogPrintfA(2, "%s(): a name that is no valid encoded text", caller);
        return nullptr;
    }
    return text;
}

// Builds one of four shapes: template 826 for two professions, 825 for the primary alone, 705 for
// the level alone, or TextEncodeString(1). A negative level drops the level argument. For example,
// primary 3, secondary 0 and level 20 give 825 with primary's abbreviation and 20.
const uint16_t* GmProfessionText(uint32_t primary, uint32_t secondary, int32_t level) {
    // Professions come from the server's agent data: one without a row is
    // shown as none.
    const uint32_t rows = ConstCharProfessionTable().Count();
    const uint16_t* first = TextEncodeString(primary < rows ? ConstCharProfessionAbbrevId(primary) : 1);
    // Any nonzero secondary takes the two-profession form, even with primary 0, which then shows
    // row 0's abbreviation.
    if (secondary) {
        const uint16_t* second = TextEncodeString(secondary < rows ? ConstCharProfessionAbbrevId(secondary) : 1);
        return level < 0 ? TextEncodeStringArgs(826, 10, first, 11, second, 0)
                         : TextEncodeStringArgs(826, 10, first, 11, second, 1, uint32_t(level), 0);
    }
    if (primary)
        return level < 0 ? TextEncodeStringArgs(825, 10, first, 0)
                         : TextEncodeStringArgs(825, 10, first, 1, uint32_t(level), 0);
    return level < 0 ? TextEncodeString(1) : TextEncodeStringArgs(705, 1, uint32_t(level), 0);
}

// When withLevel is false, -1 is passed so the level is left out. The level is cast to int32_t.
const uint16_t* GmAgentProfessionText(uint32_t agent, bool withLevel) {
    uint32_t primary = 0, secondary = 0;
    s_services->professions(agent, &primary, &secondary);
    return GmProfessionText(primary, secondary, withLevel ? int32_t(s_services->level(agent)) : -1);
}

// Handles the label's own codes and the broadcasts registered in OnCreate. Other codes at or above
// kFrFirstControlCode return 0. The remaining codes go to UiCtlInstance, which drives the class
// overrides.
uintptr_t GmAgentNameLabelProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kGmNameLabelGetState.code) {
        GmNameLabelState* out = FrLParam(kGmNameLabelGetState, l);
        ASSERT(out);
        *out = UiCtlInstanceGetObject<CAgentNameLabel>(m)->state;
        // Returning 1 lets GmNameLabelGetState tell a label from a frame that did not handle the
        // message.
        return 1;
    }
    switch (m->code) {
        case kGmNameLabelSetAgent.code: {
            auto* label = UiCtlInstanceGetObject<CAgentNameLabel>(m);
            label->Clear();
            // Agent 0 only clears the label.
            if (const AgentId agent = FrWParam(kGmNameLabelSetAgent, w)) {
                label->state.agent = agent;
                label->RefreshName();
                label->RefreshProfession();
            }
            return 0;
        }
        // Forwarded as received to whichever children exist.
        case kGmNameLabelSetColour.code:
            for (int32_t id : {kGmNameLabelChildName, kGmNameLabelChildProfession})
                if (HFrame child = Live(m->frame, id))
                    FrSend(child, kCtlTextMlSetColour, FrWParam(kGmNameLabelSetColour, w));
            return 0;
        case kGmNameLabelSetLayout.code:
            for (int32_t id : {kGmNameLabelChildName, kGmNameLabelChildProfession})
                if (HFrame child = Live(m->frame, id))
                    FrSend(child, kCtlTextMlSetEffects, FrWParam(kGmNameLabelSetLayout, w));
            return 0;
        case kGmNameLabelFreeze.code: {
            auto* label = UiCtlInstanceGetObject<CAgentNameLabel>(m);
            // A nonzero argument means follow and zero means freeze. Only the change from frozen
            // to following refreshes, which catches up on events skipped while frozen. For
            // example, frozen 1 with argument 1 gives frozen 0 and thawed true, and both texts
            // refresh.
            const uint32_t frozen = FrWParam(kGmNameLabelFreeze, w) ? 0 : 1;
            const bool thawed = label->state.frozen && !frozen;
            label->state.frozen = frozen;
            if (thawed) {
                label->RefreshName();
                label->RefreshProfession();
            }
            return 0;
        }
        case kGmNameLabelSetPlayer.code: {
            auto* label = UiCtlInstanceGetObject<CAgentNameLabel>(m);
            label->Clear();
            if (const uint32_t player = FrWParam(kGmNameLabelSetPlayer, w)) {
                label->state.player = player;
                // The player's agent is stored so profession and minion events for that agent
                // still match this label.
                label->state.agent = s_services->playerAgent(player);
                label->RefreshName();
                label->RefreshProfession();
            }
            return 0;
        }
        // Bypasses frozen and the services; a later RefreshName with a non-empty name overwrites
        // this text.
        case kGmNameLabelSetName.code:
            UiCtlInstanceGetObject<CAgentNameLabel>(m)->SetText(kGmNameLabelChildName,
                                                                FrWParam(kGmNameLabelSetName, w).words);
            return 0;
        case kGmNameLabelSetProfession.code: {
            // p points at primary, secondary and level; the level is cast to int32_t, so a stored
            // -1 omits the level.
            const uint32_t* p = FrWParam(kGmNameLabelSetProfession, w);
            ASSERT(p);
            UiCtlInstanceGetObject<CAgentNameLabel>(m)->SetText(kGmNameLabelChildProfession,
                                                                GmProfessionText(p[0], p[1], int32_t(p[2])));
            return 0;
        }
        case kAvEventCharViewCreated.code: {
            auto* label = UiCtlInstanceGetObject<CAgentNameLabel>(m);
            // Agent 0 is never matched, so a label without an agent ignores every view.
            if (label->state.agent && FrWParam(kAvEventCharViewCreated, w) == label->state.agent) {
                label->RefreshName();
                label->RefreshProfession();
            }
            return 0;
        }
        case kAvEventCharLevel.code:
        case kAvEventCharProfessions.code: {
            auto* label = UiCtlInstanceGetObject<CAgentNameLabel>(m);
            AgentId agent = 0;
            if (m->code == kAvEventCharLevel.code) {
                if (const AvCharValueEvent* e = FrWParam(kAvEventCharLevel, w))
                    agent = e->agent;
            } else if (const AvCharProfessionsEvent* e = FrWParam(kAvEventCharProfessions, w)) {
                agent = e->agent;
            }
            // Only the profession text depends on level and professions, so the name is not
            // touched.
            if (label->state.agent && agent == label->state.agent)
                label->RefreshProfession();
            return 0;
        }
        case kChCliEventMinionName.code: {
            auto* label = UiCtlInstanceGetObject<CAgentNameLabel>(m);
            const ChCliAgentNameEvent* e = FrWParam(kChCliEventMinionName, w);
            if (label->state.agent && e && e->agent == label->state.agent)
                label->RefreshName();
            return 0;
        }
        default:
            if (m->code >= kFrFirstControlCode)
                return 0;
            return UiCtlInstance<CAgentNameLabel>(m, w, l);
    }
}

bool GmNameLabelGetState(HFrame label, GmNameLabelState* out) {
    // Validates the frame and its handler first, so any other frame gets false without being sent
    // the message.
    if (!label || !FrIsValid(label) || !FrHasHandler(label, GmAgentNameLabelProc))
        return false;
    return FrSend(label, kGmNameLabelGetState, {}, out) == 1;
}
