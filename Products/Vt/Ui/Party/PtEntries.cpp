/*
 * Builds three kinds of party roster entry window (hero, henchman and allied agent) and the
 * numbered checkbox button that opens an agent's commander window. Each entry class runs behind
 * the EntryProc template, which calls Measure after the default handling and routes control codes
 * and registered broadcasts to the class's OnCode. Selection goes up as a kPtEntryNotifySelect
 * record built from the bar's notice and comes back down as a kPtEntrySelection record that each
 * entry checks against its own key before marking its bar. The commander button's checked state
 * follows commander and pet window broadcasts. Its two image lists sit in one file-level record
 * that is filled on first use and closed on the last frame.
 */
#include "CtlButton.h"
#include "GmViewCodes.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmAgentStatus.h"
#include "Handle.h"
#include "HudCodes.h"
#include "Log.h"
#include "PtRoster.h"
#include "PtLocal.h"
#include "PtUtil.h"
#include "PyCli.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include <type_traits>

// The hero, henchman and allied agent entries of the party roster, and the
// numbered toggle that opens a commander window. Each entry shows its
// member's status bar as child 0; a click on the bar is reported to the
// roster, which keeps the selection and tells the entry (code 70).

namespace {

// Child ids: every FrGetChild lookup below finds the status bar and the commander button again
// through these two values.
constexpr int32_t kBar = 0, kCommander = 1;
constexpr uint32_t kChildStyle = 0x300;
constexpr uint32_t kNumberText = 4;
// Bit that MakeBar clears from the bar style when outpostLook is set.
constexpr uint32_t kNoViewBit = 0x40000;
constexpr uint32_t kMouseFlags = 0x11;
// Initial heroId, kept until OnCreate copies the real one from the create record.
constexpr uint32_t kNoHero = 38;

// Dock flags: a strip at the left edge cut off along x, centred (134) or
// at the top (148); the whole rect (96); measured as full-height (34) or
// full-size (48).
constexpr uint32_t kDockLeftCentre = 134, kDockLeftTop = 148, kDockFill = 96;
constexpr uint32_t kMeasureBarWide = 34, kMeasureBar = 48;

// Any nonzero enabled value counts as on. On passes kMouseFlags with an empty second mask; off
// passes no flags with an all-ones second mask.
void SetMouse(HFrame frame, uintptr_t enabled) {
    FrMouseSetFlags(frame, enabled ? kMouseFlags : 0, enabled ? 0 : ~0u);
}

// Creates the status bar as child kBar from the roster's member-bar style plus kChildStyle,
// passing the agent number by address as creation data. The bar starts in the entry's current
// enabled state, so a bar made under a disabled entry starts disabled too.
HFrame MakeBar(HFrame entry, uint32_t agent, bool outpostLook) {
    uint32_t style = PtMemberBarStyle(entry) | kChildStyle;
    if (outpostLook)
        style &= ~kNoViewBit;
    HFrame bar = FrCreate(entry, style, kBar, PtMemberBarProc, uintptr_t(&agent), nullptr);
    FrEnable(bar, FrIsEnabled(entry));
    return bar;
}

// A server-given member whose number does not fit a key half is shown but
// cannot be selected.
bool KeyFits(uint32_t player, uint32_t agent, const char* routine) {
    // Both numbers must be at most 0xFFFE. For example, player 3 with agent 0xFFFF fails, logs at
    // level 2 with the calling routine's name, and the selection is dropped.
    if (player <= 0xFFFE && agent <= 0xFFFE)
        return true;
    LogPrintfA(2, "%s(): player %u, agent %u do not fit a member key; not selectable", routine, player, agent);
    return false;
}

// Accepts a null button, which a hero entry has when the hero belongs to another player.
void SetChecked(HFrame button, uint32_t checked) {
    if (button)
        FrSend(button, kCtlBtnSetChecked, checked);
}

// ---- hero entry ----

class CPartyHeroEntry : public UiClassWindow {
public:
    uint32_t party = 0;
    uint32_t agent = 0;
    // Sent with the commander open and close broadcasts; the entry is keyed by agent everywhere
    // else.
    uint32_t heroId = kNoHero;
    // -1 until the roster sends kPtHeroSetSlot; read back through kPtHeroGetSlot in EntryProc.
    int32_t slot = -1;
    // Player number owning the hero. It decides whether a commander button exists and is packed
    // with agent into the selection key.
    uint32_t owner = 0;

    // create[0] holds a PtEntryCreate whose entry points at a PartyClient::Hero. The bar gets the
    // outpost look only when missionMap() is zero. Only heroes owned by the local player get a
    // commander button.
    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const PtEntryCreate*>(create[0]);
        ASSERT(record && record->entry);
        const auto* hero = static_cast<const PartyClient::Hero*>(record->entry);
        party = record->party;
        agent = hero->agent, heroId = hero->heroId, owner = hero->owner;
        const PtServices* s = PtGetServices();
        MakeBar(frame, agent, s->missionMap() == 0);
        if (owner == s->playerNumber()) {
            HFrame button = FrCreate(frame, kChildStyle, kCommander, PtAgentCommanderBtnProc, 0, nullptr);
            // The commander windows answer with wparam the agent and
            // lparam the word they set.
            uint32_t open = 0;
            // Any open commander window for this agent writes into open; with no answer it stays 0
            // and the button starts unchecked.
            FrBroadcast(kGmEvtCommanderQuery, agent, &open);
            SetChecked(button, open);
        }
        // Registered even without a button: the SetChecked call in OnCode then does nothing,
        // because FrGetChild finds no kCommander child.
        FrRegisterBroadcast(frame, kGmEvtCommanderShows.code);
        FrRegisterBroadcast(frame, kGmEvtCommanderClosing.code);
    }
    // Keeps the entry's mouse flags and its bar's enabled state in step with the entry itself.
    void OnEnableChanged(int32_t enabled) override {
        SetMouse(frame, enabled);
        FrEnable(FrGetChild(frame, kBar), int(enabled));
    }
    // A bar selection is only reported to the roster, which marks the bar later through
    // kPtEntrySelection; the entry does not mark it here. The button's check changes open or close
    // the commander window by heroId, not by agent.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kBar && n->code == kGmStatusNotifySelected.code) {
            if (!KeyFits(owner, agent, "PtHeroEntryProc"))
                return;
            // The selected value is normalised to 0 or 1, whatever the notice carried.
            const PtRosterSelection s = {kPtSelectHero, FrWParam(kGmStatusNotifySelected, n) ? 1u : 0u, PtPackMemberKey(owner, agent)};
            FrNotify(frame, kPtEntryNotifySelect, &s);
        } else if (n->childId == kCommander && n->code == kCtlBtnNotifyChecked.code) {
            FrBroadcast(kPtEvtCommanderOpenHero, heroId);
        } else if (n->childId == kCommander && n->code == kCtlBtnNotifyUnchecked.code) {
            FrBroadcast(kPtEvtCommanderCloseHero, heroId);
        }
    }
    // With a button, the button docks at the left and its strip is cut from rect. Without one, 20
    // units are cut instead, the size the button measures itself at, so that all bars start at the
    // same x. Example without a button at width 200: insets of 20 and then 2 leave the bar the
    // span from 22 to 200.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame button = FrGetChild(frame, kCommander))
            FrDock(button, kDockLeftCentre, &rect, nullptr);
        else
            FrRectInset(kFrDockLeft, &rect, 20);
        FrRectInset(kFrDockLeft, &rect, 2);
        FrDock(FrGetChild(frame, kBar), kDockFill, &rect, nullptr);
    }
    // Repeats OnSizeChanged step for step, so the size reported equals the space later handed out;
    // change both together.
    void Measure(const FrMeasureRecord* r) {
        FrRect rect = {0, 0, r->availableWidth, r->availableHeight};
        Vec2 total = {0, 0};
        if (HFrame button = FrGetChild(frame, kCommander))
            FrDockMeasure(button, kDockLeftCentre, &rect, &total, nullptr);
        else
            FrRectInsetAccumulate(kFrDockLeft, &rect, 20, &total);
        FrRectInsetAccumulate(kFrDockLeft, &rect, 2, &total);
        FrDockMeasure(FrGetChild(frame, kBar), kMeasureBarWide, &rect, &total, nullptr);
        *r->size = total;
    }
    void OnCode(uint32_t code, uintptr_t w, uintptr_t) {
        switch (code) {
        // Every entry receives every selection. Only a hero selection whose unpacked key matches
        // both owner and agent touches the bar, so a henchman selection with the same agent number
        // leaves hero entries alone.
        case kPtEntrySelection.code: {
            const PtRosterSelection* s = FrWParam(kPtEntrySelection, w);
            ASSERT(s);
            uint32_t player = 0, low = 0;
            PtUnpackMemberKey(s->id, &player, &low);
            if (s->kind == kPtSelectHero && player == owner && low == agent)
                FrSend(FrGetChild(frame, kBar), kGmStatusSetSelected, uint32_t(s->selected));
            break;
        }
        // Stores the zero-based slot and labels the button with slot plus one: slot 0 shows the
        // number 1.
        case kPtHeroSetSlot.code: {
            const uint32_t index = FrWParam(kPtHeroSetSlot, w);
            slot = int32_t(index);
            if (HFrame button = FrGetChild(frame, kCommander))
                FrSend(button, kCtlBtnSetEncoded, TextEncodeStringArgs(kNumberText, 1, index + 1, 0));
            break;
        }
        // Both events carry the agent in wparam. For this agent only, Shows checks the button and
        // Closing unchecks it.
        case kGmEvtCommanderShows.code:
        case kGmEvtCommanderClosing.code:
            if ((code == kGmEvtCommanderShows.code ? FrWParam(kGmEvtCommanderShows, w)
                                                   : FrWParam(kGmEvtCommanderClosing, w)) == agent)
                SetChecked(FrGetChild(frame, kCommander), code == kGmEvtCommanderShows.code);
            break;
        default: break;
        }
    }
};

// ---- henchman entry ----

class CPartyHenchmanEntry : public UiClassWindow {
public:
    // Used as the raw selection id, unlike the hero's packed owner-and-agent key.
    uint32_t agent = 0;

    // Henchmen never get the outpost look and have no commander button, so their layout only ever
    // deals with kBar.
    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const PtEntryCreate*>(create[0]);
        ASSERT(record && record->entry);
        agent = static_cast<const PartyClient::Henchman*>(record->entry)->agent;
        MakeBar(frame, agent, false);
    }
    void OnEnableChanged(int32_t enabled) override {
        SetMouse(frame, enabled);
        FrEnable(FrGetChild(frame, kBar), int(enabled));
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != kBar || n->code != kGmStatusNotifySelected.code)
            return;
        const PtRosterSelection s = {kPtSelectHenchman, FrWParam(kGmStatusNotifySelected, n) ? 1u : 0u, agent};
        FrNotify(frame, kPtEntryNotifySelect, &s);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrDock(FrGetChild(frame, kBar), kDockFill, &rect, nullptr);
    }
    void Measure(const FrMeasureRecord* r) {
        FrRect rect = {0, 0, r->availableWidth, r->availableHeight};
        Vec2 total = {0, 0};
        FrDockMeasure(FrGetChild(frame, kBar), kMeasureBar, &rect, &total, nullptr);
        *r->size = total;
    }
    void OnCode(uint32_t code, uintptr_t w, uintptr_t) {
        if (code != kPtEntrySelection.code)
            return;
        const PtRosterSelection* s = FrWParam(kPtEntrySelection, w);
        ASSERT(s);
        // Matches both the kind and the raw agent id.
        if (s->kind == kPtSelectHenchman && s->id == agent)
            FrSend(FrGetChild(frame, kBar), kGmStatusSetSelected, uint32_t(s->selected));
    }
};

// ---- allied agent entry ----

class CPartyTeamAgentEntry : public UiClassWindow {
public:
    uint32_t agent = 0;
    // Button label and answer to kGmEvtPetNumberQuery. It is set only while the agent is
    // commandable and keeps its last value otherwise.
    uint32_t number = 0;

    // entry points at a bare agent number. The commander button is always created, and Refresh
    // hides it unless the agent is commandable. The pet-added broadcast lets a later change re-run
    // Refresh.
    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const PtEntryCreate*>(create[0]);
        ASSERT(record && record->entry);
        agent = *static_cast<const uint32_t*>(record->entry);
        MakeBar(frame, agent, false);
        FrCreate(frame, kChildStyle, kCommander, PtAgentCommanderBtnProc, 0, nullptr);
        FrRegisterBroadcast(frame, kChCliEventPetAdded.code);
        Refresh();
    }
    // The pet window broadcasts are registered only after the agent is found commandable, so a
    // hidden button tracks no pet window.
    void Refresh() {
        const PtServices* s = PtGetServices();
        HFrame button = FrGetChild(frame, kCommander);
        const bool commanded = s->isCommandable(agent) != 0;
        FrShow(button, commanded ? 1 : 0);
        if (!commanded)
            return;
        // A fresh cursor restarts the commandable list from its start on each Refresh.
        uint32_t cursor = 0, position = 0, each;
        do {
            each = s->nextCommandable(&cursor);
            ASSERT(each);  // the agent is among them: it was just found
            ++position;
        } while (each != agent);
        // One-based position counted after the heroes. With 2 heroes and this agent third among
        // the commandable agents, the loop ends with position 3 and the button reads 5.
        number = position + PyCliGetPartyHeroCount(0);
        FrSend(button, kCtlBtnSetEncoded, TextEncodeStringArgs(kNumberText, 1, number, 0));
        // Any open pet window for this agent writes into open; with no answer it stays 0.
        uint32_t open = 0;
        FrBroadcast(kGmEvtPetWindowQuery, agent, &open);
        SetChecked(button, open);
        for (uint32_t code : {uint32_t(kGmEvtPetClosing.code), uint32_t(kGmEvtPetShows.code),
                              uint32_t(kGmEvtPetNumberQuery.code)})
            FrRegisterBroadcast(frame, code);
    }
    void OnEnableChanged(int32_t enabled) override {
        SetMouse(frame, enabled);
        FrEnable(FrGetChild(frame, kBar), int(enabled));
    }
    // Only the commander button counts here. The bar's selection notice is not forwarded, so
    // allied agents are never selected through the roster. The open and close broadcasts carry the
    // address of the agent field, not its value.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != kCommander)
            return;
        if (n->code == kCtlBtnNotifyChecked.code)
            FrBroadcast(kPtEvtAgentCommanderOpen, &agent);
        else if (n->code == kCtlBtnNotifyUnchecked.code)
            FrBroadcast(kPtEvtAgentCommanderClose, &agent);
    }
    // The button takes a strip only while it is shown, so a bar whose agent cannot be commanded
    // spans the whole width; Measure follows the same rule.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        HFrame button = FrGetChild(frame, kCommander);
        if (FrIsShown(button))
            FrDock(button, kDockLeftTop, &rect, nullptr);
        FrDock(FrGetChild(frame, kBar), kDockFill, &rect, nullptr);
    }
    void Measure(const FrMeasureRecord* r) {
        FrRect rect = {0, 0, r->availableWidth, r->availableHeight};
        Vec2 total = {0, 0};
        HFrame button = FrGetChild(frame, kCommander);
        if (FrIsShown(button))
            FrDockMeasure(button, kDockLeftTop, &rect, &total, nullptr);
        FrDockMeasure(FrGetChild(frame, kBar), kMeasureBar, &rect, &total, nullptr);
        *r->size = total;
    }
    // The character client's event carries a record {agent}; the pet
    // commander's carry the agent as wparam (and the asked word as lparam).
    void OnCode(uint32_t code, uintptr_t w, uintptr_t l) {
        switch (code) {
        case kChCliEventPetAdded.code:
            // Acts only on the record for this agent. After Refresh, the roster is notified with
            // the agent number.
            if (const ChCliPetModeEvent* e = FrWParam(kChCliEventPetAdded, w); e && e->agent == agent) {
                Refresh();
                FrNotify(frame, kPtEntryNotifyAgent, agent);
            }
            break;
        case kGmEvtPetNumberQuery.code:
            // Writes the number through the lparam pointer only when one is given; entries for
            // other agents fail the wparam test and leave it alone.
            if (FrWParam(kGmEvtPetNumberQuery, w) == agent)
                if (uint32_t* out = FrLParam(kGmEvtPetNumberQuery, l))
                    *out = number;
            break;
        case kGmEvtPetClosing.code:
            if (FrWParam(kGmEvtPetClosing, w) == agent)
                SetChecked(FrGetChild(frame, kCommander), 0);
            break;
        case kGmEvtPetShows.code:
            if (FrWParam(kGmEvtPetShows, w) == agent)
                SetChecked(FrGetChild(frame, kCommander), 1);
            break;
        default: break;
        }
    }
};

// Measure after the default handling; control codes and events to the
// class; the rest to the template.
template <class T>
uintptr_t EntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // UiCtlInstance runs first so that the default measuring is done before the class writes size;
    // the default result is still returned.
    if (m->code == kFrCodeMeasure.code) {
        const uintptr_t result = UiCtlInstance<T>(m, w, l);
        UiCtlInstanceGetObject<T>(m)->Measure(FrWParam(kFrCodeMeasure, w));
        return result;
    }
    // The class sees a code only when userData and the value it points to are both non-null. Lower
    // codes, and every code before that, go to UiCtlInstance.
    if (m->code >= kFrFirstControlCode && m->userData && *m->userData) {
        // Only hero entries answer kPtHeroGetSlot, and they do so here without FrDefProc. The
        // other classes pass it to OnCode, which ignores it.
        if constexpr (std::is_same_v<T, CPartyHeroEntry>) {
            if (m->code == kPtHeroGetSlot.code) {
                if (int32_t* out = FrLParam(kPtHeroGetSlot, l))
                    *out = UiCtlInstanceGetObject<T>(m)->slot;
                return 0;
            }
        }
        // After the class has handled the code, FrDefProc still sees it.
        UiCtlInstanceGetObject<T>(m)->OnCode(m->code, w, l);
        return FrDefProc(m, w, l);
    }
    return UiCtlInstance<T>(m, w, l);
}

// ---- commander button ----

// The button's pictures: its face by checked state, and a glow while the
// mouse is over it.
struct CommanderArt {
    HFrameImageList face = nullptr;
    HFrameImageList glow = nullptr;
};
// Shared by every commander button. The ASSERT on first use expects both lists empty, so each load
// must be followed by the close on the last frame.
CommanderArt s_commanderArt;



}  // namespace

// Each procedure binds EntryProc to one entry class.
uintptr_t PtHeroEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return EntryProc<CPartyHeroEntry>(m, w, l);
}
uintptr_t PtHenchmanEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return EntryProc<CPartyHenchmanEntry>(m, w, l);
}
uintptr_t PtTeamAgentEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return EntryProc<CPartyTeamAgentEntry>(m, w, l);
}

// Returns -1 for a null frame, a frame that is not a hero entry, or a hero whose slot was never
// set; otherwise it returns the zero-based slot.
int32_t PtHeroEntryGetSlot(HFrame entry) {
    if (!entry || !FrHasHandler(entry, PtHeroEntryProc))
        return -1;
    int32_t slot = -1;
    FrSend(entry, kPtHeroGetSlot, {}, &slot);
    return slot;
}

// Layers over CtlBtnProc as a checkbox, draws its own face and hover glow, fixes its size at 20 by
// 20 and recolours its text.
uintptr_t PtAgentCommanderBtnProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Runs before creation. It makes CtlBtnProc the base handler and adds the checkbox style, so
    // the entries receive checked and unchecked notices.
    case kFrCodePreCreate.code: {
        auto* r = FrWParam(kFrCodePreCreate, w);
        *r->base = CtlBtnProc;
        *r->style |= kCtlBtnCheckBox;
        return 0;
    }
    // Loads both image lists once for all commander buttons.
    case kFrCodeFirstUse.code:
        ASSERT(!s_commanderArt.face && !s_commanderArt.glow);
        s_commanderArt.face = PtImageListOver(229442, 17, 7, 0x12, {20, 20}, {64, 32}, 2);
        s_commanderArt.glow = PtImageListOver(134700, 21, 14, 0x100000, {32, 32}, {32, 32}, 1);
        return 0;
    case kFrCodeLastFrame.code:
        PtImageListClose(&s_commanderArt.face);
        PtImageListClose(&s_commanderArt.glow);
        return 0;
    case kFrCodeBoxRequest.code: {
        auto* request = FrWParam(kFrCodeBoxRequest, w);
        // Only request kind 0 draws; other kinds add nothing.
        if (request->kind != 0)
            return 0;
        uint32_t checked = 0;
        FrSend(m->frame, kCtlBtnGetChecked, {}, &checked);
        // Face image 1 is drawn when checked and 0 otherwise. The glow is added only while the
        // mouse is over the button.
        if (s_commanderArt.face)
            FrAddImageListImage(m->frame, request->rect, s_commanderArt.face, checked ? 1 : 0, 0, nullptr);
        if (s_commanderArt.glow && FrIsMouseOver(m->frame))
            FrAddImageListImage(m->frame, request->rect, s_commanderArt.glow, 0, 2, nullptr);
        return 0;
    }
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {20, 20};
        return 0;
    case kCtlBtnDrawText.code: {
        const auto* text = FrWParam(kCtlBtnDrawText, w);
        FrRect rect = text->rect;
        // Text sits one unit higher than the rect the button supplies.
        rect.y0 -= 1, rect.y1 -= 1;
        // Disabled wins over hover: grey when disabled, yellow under the mouse, white otherwise.
        const uint32_t colour = !FrIsEnabled(m->frame) ? 0xFFA0A0A0u
                                : FrIsMouseOver(m->frame) ? 0xFFFFFF00u
                                                          : 0xFFFFFFFFu;
        FrAddText(m->frame, text->text, text->length, &rect, text->align, 5, 64, colour, text->output, text->models, 6);
        return 0;
    }
    // Answered with 0 and never passed to FrDefProc.
    case kFrCodeInsets.code:
        return 0;
    default:
        return FrDefProc(m, w, l);
    }
}
