/*
 * Builds the guild cape designer page, which switches between a help-only view and a designer view
 * as the player gains or loses a guild. In the designer view the page owns the current design, and
 * the color, pattern and emblem pickers each write their part into it on request. After each write
 * the page puts the design on the character doll and judges Accept again. Accept sends the design
 * and price through the guild services and sets a pending bit until the matching service answer
 * arrives. Each view registers its own broadcasts in Enter and drops them in Leave, and Enter
 * requires the view to be none.
 */
#include "VnLocal.h"
#include <cstring>
#include <iterator>
#include <optional>
#include "Cps.h"
#include "CtlButton.h"
#include "CtlText.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "GmAgentDoll.h"
#include "GmDoll.h"
#include "GmGold.h"
#include "GuCli.h"
#include "ItCli.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiError.h"

// The cape designer (vendor kind 9): a guild member of rank 5 or more
// composes the guild's cape from the three pickers, sees it on the own
// character and buys it. Without a guild the page shows a short help and
// waits for one.

static_assert(sizeof(CompositeCapeRecord) == sizeof(GuildCapeDesign));

namespace {

constexpr uint32_t kTextNoGuild = 1037, kTextHelp = 1027, kTextExit = 967, kTextAccept = 35, kTextRandom = 34;
// Set in flags while a cape purchase waits for its answer.
constexpr uint32_t kPendingBit = 1;
// The failure dialog has an id of its own: child 0 is the help text.
constexpr int32_t kChildError = 10;
// Doll pose presets: the full figure, and the close view that the zoom button switches to.
constexpr uint32_t kPoseFull = 1, kPoseCape = 6;
// User data for the zoom button; TabardArrowButtonProc reads it to pick the image.
constexpr uint32_t kZoomArrow = 8;

// Design size shared by both layout tables and by OnMeasure.
constexpr int32_t kDesign[2] = {560, 430};
constexpr uint32_t kL = kFrFormLeft, kR = kFrFormRight, kT = kFrFormTop, kB = kFrFormBottom;
// Positions in the 560 by 430 design space; the anchor flags say which edges each child keeps when
// the page is resized.
const FrFormTableRecord kFullForm[] = {
    {kVnTabardChildHelp, 8, 6, 544, 40, kL | kR | kT, 0, 0},
    {kVnTabardChildDoll, 8, 50, 200, 300, kL | kT | kB, 0, 0},
    {kVnTabardChildZoom, 180, 54, 24, 24, kL | kT, 0, 0},
    {kVnTabardChildColor, 216, 50, 336, 160, kL | kR | kT, 0, 0},
    {kVnTabardChildPattern, 216, 212, 336, 40, kL | kR | kT, 0, 0},
    {kVnTabardChildEmblem, 216, 254, 336, 136, kL | kR | kT | kB, 0, 0},
    {kVnTabardChildGold, 8, 360, 200, 24, kL | kB, 0, 0},
    {kVnTabardChildAccept, 232, 396, 100, 26, kR | kB, 0, 0},
    {kVnTabardChildRandom, 340, 396, 100, 26, kR | kB, 0, 0},
    {kVnTabardChildCancel, 452, 396, 100, 26, kR | kB, 0, 0},
};
const FrFormTableRecord kEmptyForm[] = {
    {kVnTabardChildHelp, 8, 8, 544, 80, kL | kR | kT, 0, 0},
    {kVnTabardChildCancel, 452, 396, 100, 26, kR | kB, 0, 0},
};

// The designer view registers these in Enter and unregisters them in Leave; the no-guild view
// listens only for gaining a guild.
constexpr uint32_t kDesignerEvents[] = {kChCliEventServiceValue.code, kChCliEventServiceClose.code, kItCliEventGoldCarried.code, kGuCliEventRank.code,
                                        kGuCliEventLeft.code};
// The pickers that Randomize and Enter ask for their words.
constexpr int32_t kPickers[] = {kVnTabardChildColor, kVnTabardChildEmblem, kVnTabardChildPattern};

class CTabardPage : public UiClassWindow {
public:
    uint32_t flags = 0;
    uint32_t price = 0;
    uint32_t view = kVnTabardViewNone;
    // The design that Accept sends and the doll shows; only the pickers' Write fills it.
    GuildCapeDesign design{};
    // Toggle for the zoom button: 1 means the next click shows the cape close up.
    uint32_t zoom = 1;

    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const VnOpenRecord*>(create[0]);
        ASSERT(record && record->kind == kVnGuildTabard);
        price = record->value;
        Enter(GuCliGetOwnGuildIndex() ? kVnTabardViewDesigner : kVnTabardViewNoGuild);
    }

    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {float(kDesign[0]), float(kDesign[1])}; }

    HFrame Child(int32_t id) const {
        HFrame child = FrGetChild(frame, id);
        ASSERT(child);
        return child;
    }

    void Enter(uint32_t next) {
        ASSERT(view == kVnTabardViewNone);
        view = next;
        if (next == kVnTabardViewNoGuild) {
            FrCreate(frame, 0x40000, kVnTabardChildHelp, CtlTextProc, uintptr_t(TextEncodeString(kTextNoGuild)),
                     L"TxtHelp");
            FrCreate(frame, 0x220000, kVnTabardChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextExit)),
                     L"BtnCancel");
            // Only gaining a guild matters here; OnEvent then rebuilds the page as the designer.
            FrRegisterBroadcast(frame, kGuCliEventOwnGuild.code);
            FrSetLayoutTable(frame, L"VnGuildTabard-Empty", kDesign, uint32_t(std::size(kEmptyForm)), kEmptyForm);
            return;
        }
        for (uint32_t code : kDesignerEvents)
            FrRegisterBroadcast(frame, code);
        GuildCapeDesign current{};
        // A stored guild cape seeds the pickers through current; without one the pickers get no
        // design and keep their own defaults.
        const uint32_t* cape = GuCliGetGuildCape(0);
        if (cape)
            for (uint32_t i = 0; i < 7; ++i)
                current.words[i] = cape[i];
        const uintptr_t pickerData = cape ? uintptr_t(&current) : 0;
        HFrame help = FrCreate(frame, 0x40000, kVnTabardChildHelp, CtlTextProc, uintptr_t(TextEncodeString(kTextHelp)),
                               L"TxtHelp");
        FrSetPriority(help, 8);
        HFrame doll = FrCreate(frame, 0, kVnTabardChildDoll, GmAgentDollProc, 0, L"Doll");
        FrSetPriority(doll, -1);
        // The doll shows the player's controlled agent, so each design is seen on the player's own
        // character.
        FrSend(doll, kGmAgentDollSetAgent, VnGetGuildServices()->controlledAgent());
        Pose(kPoseFull);
        HFrame zoomButton = FrCreate(frame, 0x20000, kVnTabardChildZoom, UiCtlButtonProc, 0, L"BtnZoom");
        FrSetUserData(zoomButton, kZoomArrow);
        // The shared arrow handler draws the zoom button's image from its user data.
        FrAddHandler(zoomButton, TabardArrowButtonProc, 0);
        FrCreate(frame, 0, kVnTabardChildColor, VnGuildTabardColor, pickerData, L"ColorPicker");
        FrCreate(frame, 0, kVnTabardChildPattern, VnGuildTabardPattern, pickerData, L"PatternPicker");
        FrCreate(frame, 0, kVnTabardChildEmblem, VnGuildTabardEmblem, pickerData, L"EmblemPicker");
        HFrame gold = FrCreate(frame, 0x20000, kVnTabardChildGold, GmGoldProc, 0, L"Gold");
        FrSend(gold, kGmGoldShow, price);
        FrCreate(frame, 0x20000, kVnTabardChildAccept, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextAccept)),
                 L"BtnAccept");
        FrCreate(frame, 0x20000, kVnTabardChildRandom, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextRandom)),
                 L"BtnRandom");
        FrCreate(frame, 0x20000, kVnTabardChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextExit)),
                 L"BtnCancel");
        if (cape) {
            // The design is what the pickers hold: a word of the stored
            // cape that no picker takes stays out of it.
            for (int32_t id : kPickers)
                FrSend(Child(id), kTabardPickWrite, &design);
            ShowDesign();
        } else {
            // With no stored cape, the first design is a random one.
            Randomize();
        }
        // Accept starts off unless the design differs from the stored cape and every other
        // condition holds.
        EvaluateAccept();
        FrSetLayoutTable(frame, L"VnGuildTabard-Full", kDesign, uint32_t(std::size(kFullForm)), kFullForm);
    }

    void Leave() {
        if (view == kVnTabardViewNoGuild) {
            FrUnregisterBroadcast(frame, kGuCliEventOwnGuild.code);
        } else if (view == kVnTabardViewDesigner) {
            for (uint32_t code : kDesignerEvents)
                FrUnregisterBroadcast(frame, code);
        }
        // The children are destroyed so that Enter can create them again under the same ids.
        FrDestroyChildren(frame);
        view = kVnTabardViewNone;
    }

    void Pose(uint32_t preset) {
        const GmDollPose pose = {preset, 0};
        FrSend(Child(kVnTabardChildDoll), kGmAgentDollSetPose, &pose);
    }

    void ShowDesign() {
        CompositeCapeRecord cape{};
        static_assert(sizeof cape == sizeof design);
        // The design and the doll's cape record have the same size, so the words are copied byte
        // for byte.
        memcpy(&cape, &design, sizeof cape);
        FrSend(Child(kVnTabardChildDoll), kGmAgentDollSetCape, &cape);
    }

    // Each picker draws its own random choice, then all of them write into design, so the doll and
    // Accept both see the new design at once.
    void Randomize() {
        for (int32_t id : kPickers)
            FrSend(Child(id), kTabardPickRandom);
        for (int32_t id : kPickers)
            FrSend(Child(id), kTabardPickWrite, &design);
        ShowDesign();
        EvaluateAccept();
    }

    // Comparing against the stored cape keeps Accept off for the cape the guild already has; with
    // no stored cape every design counts as new.
    bool Differs() const {
        const uint32_t* cape = GuCliGetGuildCape(0);
        if (!cape)
            return true;
        for (uint32_t i = 0; i < 7; ++i)
            if (design.words[i] != cape[i])
                return true;
        return false;
    }

    void EvaluateAccept() {
        // All five must hold: no request pending, a guild, enough carried gold, a rank of at least
        // kVnTabardMinRank, and a design that differs.
        const bool on = !(flags & kPendingBit) && GuCliGetOwnGuildIndex() && VnCarriedGold() >= price &&
                        GuCliGetOwnRank() >= kVnTabardMinRank && Differs();
        FrEnable(Child(kVnTabardChildAccept), on ? 1 : 0);
    }

    void Buy() {
        // Enter or a stale click may come while Accept is off.
        if (!FrIsEnabled(Child(kVnTabardChildAccept)))
            return;
        VnGetGuildServices()->buyCape(price, &design);
        FrEnable(Child(kVnTabardChildAccept), 0);
        // The pending bit stops EvaluateAccept from turning Accept back on until OnResult clears
        // it.
        flags |= kPendingBit;
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        // The pickers tell a change, the buttons a click.
        const bool picker = n->childId == kVnTabardChildColor || n->childId == kVnTabardChildEmblem ||
                            n->childId == kVnTabardChildPattern;
        if (n->code != (picker ? kTabardPickNotifyChanged.code : kCtlBtnNotifyClicked.code))
            return;
        switch (n->childId) {
        case kVnTabardChildColor:
        case kVnTabardChildEmblem:
        case kVnTabardChildPattern:
            if (view != kVnTabardViewDesigner)
                return;
            // Only the picker that changed writes, overwriting its own words and leaving the other
            // pickers' words in design.
            FrSend(Child(n->childId), kTabardPickWrite, &design);
            ShowDesign();
            EvaluateAccept();
            return;
        case kVnTabardChildZoom:
            // With zoom at 1 a click shows the cape pose and sets zoom to 0; the next click shows
            // the full pose and sets it back to 1.
            Pose(zoom ? kPoseCape : kPoseFull);
            zoom ^= 1;
            return;
        case kVnTabardChildAccept:
            Buy();
            return;
        case kVnTabardChildRandom:
            Randomize();
            return;
        case kVnTabardChildCancel:
            FrNotifyParentClose(frame);
            return;
        default:
            return;
        }
    }

    // The answer to a vendor request of the kind: the server's error code
    // when it failed, none when it succeeded.
    void OnResult(uint32_t kind, std::optional<uint32_t> error) {
        // Answers for other kinds, or answers with nothing pending, are dropped.
        if (kind != kVnGuildTabard || !(flags & kPendingBit))
            return;
        flags &= ~kPendingBit;
        if (!error) {
            FrNotifyParentClose(frame);
            return;
        }
        // After a failure, Accept comes back on if its conditions still hold.
        EvaluateAccept();
        // Any earlier failure dialog is replaced, so only one dialog uses kChildError.
        if (HFrame old = FrGetChild(frame, kChildError))
            FrDestroy(old);
        UiShowErrorDialog(frame, kChildError, TextEncodeString(VnErrorTextId(kVnGuildTabard, *error)), 0, 0);
    }

    // Events that carry nothing this page reads.
    void OnEvent(uint32_t code) {
        switch (code) {
        case kGuCliEventOwnGuild.code:
            // The guild client tells of the membership also when the
            // server says there is none.
            if (view == kVnTabardViewNoGuild && GuCliGetOwnGuildIndex()) {
                // Switching views calls Leave first, because Enter asserts that the view is none.
                Leave();
                Enter(kVnTabardViewDesigner);
            }
            return;
        case kGuCliEventLeft.code:
            if (view == kVnTabardViewDesigner) {
                Leave();
                Enter(kVnTabardViewNoGuild);
            }
            return;
        case kGuCliEventRank.code:
        case kItCliEventGoldCarried.code:
            // A change in rank or carried gold can change whether Accept is allowed, and only the
            // designer view has that button.
            if (view == kVnTabardViewDesigner)
                EvaluateAccept();
            return;
        default:
            return;
        }
    }
};

}  // namespace

// Window procedure of the page: it routes service answers and broadcasts to the page object,
// answers the view and design queries, and hands other codes to the framework or the CTabardPage
// instance.
uintptr_t VnGuildTabardProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kChCliEventServiceValue.code:
        if (const ChCliServiceValueEvent* e = FrWParam(kChCliEventServiceValue, w))
            UiCtlInstanceGetObject<CTabardPage>(m)->OnResult(e->kind, e->value);
        return 0;
    case kChCliEventServiceClose.code:
        // A close event reaches OnResult with no error, which closes the page when a purchase is
        // pending, just as a success does.
        if (const uint32_t* kind = FrWParam(kChCliEventServiceClose, w))
            UiCtlInstanceGetObject<CTabardPage>(m)->OnResult(*kind, std::nullopt);
        return 0;
    case kGuCliEventOwnGuild.code:
    case kGuCliEventLeft.code:
    case kGuCliEventRank.code:
    case kItCliEventGoldCarried.code:
        UiCtlInstanceGetObject<CTabardPage>(m)->OnEvent(m->code);
        return 0;
    case kVnTabardGetView.code:
        *FrLParam(kVnTabardGetView, l) = UiCtlInstanceGetObject<CTabardPage>(m)->view;
        return 0;
    case kVnTabardGetDesign.code:
        *FrLParam(kVnTabardGetDesign, l) = UiCtlInstanceGetObject<CTabardPage>(m)->design;
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CTabardPage>(m, w, l);
}
