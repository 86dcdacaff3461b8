/*
 * Runs the pet commander window and its three mode buttons. The frame object (CPetCommanderFrame)
 * holds the pet id, the last AI mode heard for it and the attack target it set. It creates the
 * buttons as children 0 to 2, each given its mode as creation data, plus a doll, a status bar and
 * two effect rows, and it follows pet events by broadcast. The buttons keep no pet state of their
 * own: they ask the parent by child notices for the pet, mode and target. On a click they store
 * the new target in the parent before sending target and mode through the commander services.
 */
#include "GmPetCommander.h"
#include "GmViewCodes.h"
#include "ChCliHero.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrTip.h"
#include "GmAgentCommander.h"
#include "GmAgentDoll.h"
#include "GmAgentName.h"
#include "GmAgentStatus.h"
#include "GmEffect.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiTip.h"
#include <cstring>
#include "AvSelect.h"

namespace {

constexpr uint32_t kModeFile = 283999, kHoverFile = 152636;
constexpr uint32_t kButtonStyle = 256, kDollStyle = 0x2000, kStatusStyle = 0xa0100;
constexpr uint32_t kEffectsStyle = 0x4100, kUpkeepStyle = 0x6100;
// kNoMode marks a window that has not yet heard its pet's AI mode; kNoAnswer is what Ask returns
// when no parent writes the answer word.
constexpr uint32_t kNoMode = 0xFFFFFFFFu, kNoAnswer = 0xFFFFFFFEu;

const GmCommanderServices& S() { return *GmCommanderGetServices(); }

// A pet's own name is plain text the player gave it; characters' names
// come encoded, and a missing or refused one shows empty.
const uint16_t* Plain(const wchar_t* text) { return TextEncodeStringArgs(8, 7, text ? text : L"", 0); }
// Falls back to an encoded empty string, so callers can put the result straight into format
// arguments without a null check.
const uint16_t* NameText(const wchar_t* name) {
    const uint16_t* text = GmEncodedName(name, "GmPetCommanderProc");
    return text ? text : Plain(L"");
}

// Shared by every mode button: loaded in the first-use case of GmPetModeButtonProc and closed with
// the class's last frame.
HHandle s_main = nullptr, s_hover = nullptr;

class CPetModeButton : public UiClassWindow {
public:
    // Replaced in OnCreate by the creation data, which must be 0 to 2; mode 0 is the target
    // button.
    uint32_t mode = 3;
    uint32_t tipText = 0;

    template <class W>
    uint32_t Ask(FrNotice<W, uint32_t*> question, uint32_t painting = 0) const {
        // Stays kNoAnswer unless the parent's OnChildNotify writes it. That happens only for the
        // notices it handles and only for children 0 to 2. Notices whose wparam type is FrNone get
        // an empty wparam; all others carry `painting`.
        uint32_t answer = kNoAnswer;
        if constexpr (std::is_same_v<W, FrNone>)
            FrNotify(frame, question, {}, &answer);
        else
            FrNotify(frame, question, painting, &answer);
        return answer;
    }
    uint32_t Pet() const {
        const uint32_t pet = Ask(kGmPetNotifyGetPet);
        // A button with no parent answer acts as if there were no pet, so Click, Enabled and
        // SetTip all bail out.
        return pet == kNoAnswer ? 0 : pet;
    }
    uint32_t CurrentMode() const {
        // Passing 1 marks the request as for drawing: while a target is held the parent answers 0,
        // so the target button shows lit instead of the stored mode.
        const uint32_t current = Ask(kGmPetNotifyGetMode, 1);
        ASSERT(current != kNoAnswer);
        return current;
    }
    // Two images per mode with the lit one odd. Button 2 draws image 5 while mode 2 is current and
    // 4 otherwise; the six images fit the list loaded at first use.
    uint32_t Image() const { return mode * 2 + (CurrentMode() == mode ? 1 : 0); }

    void OnCreate(const uintptr_t* create) override {
        ASSERT(create[0] <= 2);
        mode = uint32_t(create[0]);
        SetTip();
        if (mode == 0)
            FrRegisterBroadcast(frame, kAvEventSelection.code);
    }
    void OnDestroy() override {
        if (mode == 0)
            FrUnregisterBroadcast(frame, kAvEventSelection.code);
    }
    // tipText keeps the text id so kGmCommanderGetButtonState can report it.
    void SetTextTip(uint32_t id, const uint16_t* text) {
        tipText = id;
        uint32_t length = 0;
        // Counts UTF-16 units up to the terminator, and the size passed includes the terminator. A
        // 5-unit text copies (5 + 1) * 2 = 12 bytes.
        while (text[length])
            ++length;
        FrSetTip(frame, 0, UiTipTextProc, text, (length + 1) * sizeof(uint16_t));
    }
    void SetTip() {
        // Modes 1 and 2 have fixed tips, text ids 58775 and 58776. Only the target button's tip
        // depends on the pet, its target and the selection.
        if (mode != 0) {
            SetTextTip(58774 + mode, TextEncodeString(58774 + mode));
            return;
        }
        const uint32_t pet = Pet();
        // No pet clears the tip, but a pet whose record is missing leaves the previous tip in
        // place.
        if (!pet) {
            tipText = 0;
            FrClearTip(frame);
            return;
        }
        GmCommanderPet record{};
        if (!S().pet(pet, &record))
            return;
        const uint16_t* name = S().hasCharView(pet) ? NameText(S().agentName(pet)) : TextEncodeString(704);
        // Three texts. 56286 names the pet and the target it already has. 56285 names the pet and
        // a targetable selection it could get. 56287 names only the pet.
        if (record.target) {
            const uint16_t* target =
                S().hasCharView(record.target) ? NameText(S().agentName(record.target)) : TextEncodeString(704);
            SetTextTip(56286, TextEncodeStringArgs(56286, 10, name, 11, target, 0));
        } else if (const uint32_t selected = S().selection(); S().targetable(selected)) {
            SetTextTip(56285, TextEncodeStringArgs(56285, 10, name, 11, NameText(S().agentName(selected)), 0));
        } else {
            SetTextTip(56287, TextEncodeStringArgs(56287, 10, name, 0));
        }
    }
    bool Enabled() const {
        const uint32_t pet = Pet();
        GmCommanderPet record{};
        if (!pet || !S().pet(pet, &record))
            return false;
        // The target button is usable when the pet already has a target (clicking clears it) or
        // when the selection can be targeted.
        return record.target || S().targetable(S().selection());
    }
    void OnSelectionChanged() {
        ASSERT(mode == 0);
        // Called only for mode 0, the only button registered for selection broadcasts; it redraws
        // because both the image and the tip depend on the selection.
        FrEnable(frame, Enabled() ? 1 : 0);
        SetTip();
        FrClearContent(frame);
    }
    void Click() {
        const uint32_t pet = Pet();
        if (!pet)
            return;
        // Example: target button, selection 42, stored target 0. The target becomes 42 and
        // setAiMode gets 0. If the selection is also 42 or is 0, the target is cleared, and the
        // parent's stored mode, say 1, is sent back.
        uint32_t chosen = mode, target = 0;
        if (mode == 0) {
            const uint32_t selected = S().selection();
            const uint32_t current = Ask(kGmPetNotifyGetTarget);
            if (selected && selected != current) {
                target = selected;
            } else {
                chosen = Ask(kGmPetNotifyGetMode, 0);
                ASSERT(chosen != kNoAnswer);
            }
        }
        // The parent must hear the new target before the server replies: its GetMode answer and
        // its handling of incoming mode events depend on it.
        FrNotify(frame, kGmPetNotifySetTarget, target);
        S().setAiTarget(pet, target);
        // A window opened before the pet's record came has heard no mode of
        // the server's yet: there is none to send back.
        if (chosen > 2) {
            LogPrintfA(2, "GmPetModeButtonProc(): pet %u has no AI mode to send", pet);
            return;
        }
        // Reached with 0 when a target was just set, otherwise with the button's own mode or the
        // stored one.
        S().setAiMode(pet, chosen);
    }
    void OnPaint(const FrPaintInfo* paint) override {
        if (paint->layers & 1)
            FrAddImageListImage(frame, paint->own, s_main, Image(), 0, nullptr);
        if ((paint->layers & 0x20) && FrIsMouseOver(frame))
            FrAddImageListImage(frame, paint->own, s_hover, 0, 5, nullptr);
        // Refreshing on each paint keeps the target button's tip in step with names, target and
        // selection without extra broadcasts.
        SetTip();
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        if (mouse->button == 0)
            Click();
    }
    // Redraws on enter and leave so the hover layer in OnPaint appears and disappears.
    void OnMouseEnterLeave(uint32_t) override { FrClearContent(frame); }
    void OnMeasure(const FrMeasureRecord* measure) override { *measure->size = {32, 32}; }
};

class CPetCommanderFrame : public UiClassWindow {
public:
    uint32_t pet = 0;
    // Written from the pet record at creation and from mode events while no target is held; stays
    // kNoMode if the record was missing.
    uint32_t aiMode = kNoMode;
    // Set only through the buttons' SetTarget notice and the pet target event; nonzero means mode
    // 0 is what the buttons show.
    uint32_t target = 0;

    void OnCreate(const uintptr_t* create) override {
        // The buttons' child ids equal their modes, because RedrawButtons and OnChildNotify
        // address them as children 0 to 2.
        for (uint32_t mode = 0; mode <= 2; ++mode)
            FrCreate(frame, kButtonStyle, kGmPetChildMode0 + int32_t(mode), GmPetModeButtonProc, mode, nullptr);
        HFrame doll = FrCreate(frame, kDollStyle, kGmPetChildDoll, GmAgentDollProc, 0, nullptr);
        const GmDollFraming framing = {0, 0, 14};
        FrSend(doll, kGmAgentDollSetFraming, &framing);
        FrCreate(frame, kEffectsStyle, kGmPetChildEffects, GmEffectProc, 0, nullptr);
        FrCreate(frame, kStatusStyle, kGmPetChildStatus, GmAgentStatusProc, 0, nullptr);
        FrCreate(frame, kUpkeepStyle, kGmPetChildUpkeep, GmEffectProc, 0, nullptr);
        // Must run after all children exist, since it sends the agent to each of them and sets the
        // caption.
        GmPetCommanderSetPet(uint32_t(create[0]));
        // The pet may have left between the request to open and now.
        GmCommanderPet record{};
        if (S().pet(pet, &record))
            aiMode = record.aiMode;
        else
            LogPrintfA(2, "GmPetCommanderProc(): pet %u has no record", pet);
        for (uint32_t code : kEvents)
            FrRegisterBroadcast(frame, code);
        // Other windows such as the party entries can learn from this broadcast that the pet now
        // has a window.
        FrBroadcast(kGmEvtPetShows, pet);
    }
    void OnDestroy() override {
        for (uint32_t code : kEvents)
            FrUnregisterBroadcast(frame, code);
    }
    // Only announces the close request; nothing here refuses it.
    void OnMayClose(uint32_t*) override { FrBroadcast(kGmEvtPetClosing, pet); }
    void SetCaption() {
        GmCommanderPet record{};
        const uint16_t* name =
            S().pet(pet, &record) && record.name && record.name[0] ? Plain(record.name) : TextEncodeString(704);
        // Stays 0 when no party entry answers the query.
        uint32_t number = 0;
        FrBroadcast(kGmEvtPetNumberQuery, pet, &number);
        FrSetCaption(frame, TextEncodeStringArgs(63271, 1, number, 10, name, 0));
    }
    void GmPetCommanderSetPet(uint32_t id) {
        pet = id;
        // The upkeep row is an effect frame too, so both rows get the agent with the same message.
        for (int32_t child : {kGmPetChildEffects, kGmPetChildUpkeep})
            FrSend(FrGetChild(frame, child), kGmEffectSetAgent, pet);
        FrSend(FrGetChild(frame, kGmPetChildStatus), kGmStatusSetAgent, pet);
        HFrame doll = FrGetChild(frame, kGmPetChildDoll);
        FrSend(doll, kGmAgentDollSetAgent, pet);
        const GmDollPose pose = {3, 1};
        FrSend(doll, kGmAgentDollSetPose, &pose);
        SetCaption();
        FrClearContent(frame);
    }
    void RedrawButtons() {
        for (int32_t child = 0; child <= 2; ++child)
            if (HFrame button = FrGetChild(frame, child))
                FrClearContent(button);
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        // Only the mode buttons talk to the frame through notices; the doll, status and effect
        // children are ignored.
        if (notify->childId < 0 || notify->childId > 2)
            return;
        switch (notify->code) {
        case kGmPetNotifyGetPet.code:
            *FrLParam(kGmPetNotifyGetPet, notify) = pet;
            break;
        case kGmPetNotifyGetMode.code:
            *FrLParam(kGmPetNotifyGetMode, notify) = target && FrWParam(kGmPetNotifyGetMode, notify) ? 0 : aiMode;
            break;
        case kGmPetNotifyGetTarget.code:
            *FrLParam(kGmPetNotifyGetTarget, notify) = target;
            break;
        case kGmPetNotifySetTarget.code:
            target = FrWParam(kGmPetNotifySetTarget, notify);
            break;
        default:
            break;
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override { Layout(laidOut->clientWidth, laidOut->clientHeight); }
    // Lays out the doll as a square at the left, the three buttons in a row beside it, and the
    // status bar below them. The two effect rows are placed above the window: their y is negative.
    void Layout(float width, float height) {
        FrRect r = {0, 0, width, height};
        FrRectInset(kFrDockLeft, &r, 3);
        // The doll's side is the rect's height once the left inset is taken, so it stays square.
        const float side = r.y1 - r.y0;
        FrDockSize doll = {kFrDockWidthFixed | kFrDockHeightFixed, side, side, 0, 0, 0, 0};
        FrDock(FrGetChild(frame, kGmPetChildDoll), 0x94, &r, &doll);
        const float left = r.x0, right = r.x1;
        FrRectInset(kFrDockBottom, &r, 2);
        FrRectInset(kFrDockTop, &r, 2);
        // The button side is the height left after the top and bottom insets, less 20. For
        // example, 56 left gives buttons 36 by 36, and anything up to 20 gives 0.
        float k = r.y1 - r.y0 - 16 - 4;
        k = k > 0 ? k : 0;
        for (int32_t child = 0; child <= 2; ++child) {
            FrDockSize button = {kFrDockWidthFixed | kFrDockHeightFixed, k, k, 0, 0, 0, 0};
            FrDock(FrGetChild(frame, child), 0x94, &r, &button);
        }
        // Moves the rect below the button row and restores the width from before the buttons, so
        // the status bar runs under all three.
        FrRectInset(kFrDockTop, &r, k + 2);
        r.x0 = left;
        r.x1 = right;
        FrDock(FrGetChild(frame, kGmPetChildStatus), 0x30, &r, nullptr);

        const float iconSize = 26.0f;
        Vec2 measured{};
        HFrame upkeep = FrGetChild(frame, kGmPetChildUpkeep);
        FrSend(upkeep, kGmEffectSetIconSize, iconSize);
        FrMeasure(&measured, upkeep, {width, 0});
        // With a measured upkeep height of 26, the upkeep row sits at y = -35. The effect row of
        // the same height sits at -35 - 3 - 26 = -64.
        const float y7 = -9 - measured.y;
        FrSetRect(upkeep, {0, y7}, measured);
        HFrame effects = FrGetChild(frame, kGmPetChildEffects);
        FrSend(effects, kGmEffectSetIconSize, iconSize);
        FrMeasure(&measured, effects, {width, 0});
        FrSetRect(effects, {0, y7 - 3 - measured.y}, measured);
    }

    // The broadcasts the frame registers in OnCreate and unregisters in OnDestroy;
    // GmPetCommanderProc handles all five.
    static const uint32_t kEvents[5];
};
const uint32_t CPetCommanderFrame::kEvents[5] = {kChCliEventPetRenamed.code, kChCliEventPetRemoved.code, kChCliEventPetAiMode.code,
                                                 kChCliEventPetTarget.code, kGmEvtPetWindowQuery.code};

}  // namespace

uintptr_t GmPetCommanderProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return 0;
    // Answers with 1 so WindowState can tell this handler replied and not a default one.
    case kGmPetGetWindowState.code: {
        auto* window = UiCtlInstanceGetObject<CPetCommanderFrame>(m);
        uint32_t* out = FrWParam(kGmPetGetWindowState, w);
        out[0] = window->pet;
        out[1] = window->aiMode;
        out[2] = window->target;
        return 1;
    }
    case kGmPetGetAgent.code:
        if (uint32_t* out = FrLParam(kGmPetGetAgent, l))
            *out = UiCtlInstanceGetObject<CPetCommanderFrame>(m)->pet;
        return 0;
    case kChCliEventPetRemoved.code:
        // A removal for another pet, or with no pet, goes on to default handling; the matching one
        // destroys the window without it.
        if (w && w == UiCtlInstanceGetObject<CPetCommanderFrame>(m)->pet) {
            FrDestroy(m->frame);
            return 0;
        }
        return FrDefProc(m, w, l);
    case kChCliEventPetAiMode.code:
    case kChCliEventPetTarget.code: {
        auto* window = UiCtlInstanceGetObject<CPetCommanderFrame>(m);
        // Both events carry {pet, value}.
        const ChCliPetModeEvent* record = FrWParam(kChCliEventPetTarget, w);
        // While a target is held, a mode event does not overwrite aiMode. The buttons redraw
        // either way.
        if (record && window->pet && record->agent == window->pet) {
            if (m->code == kChCliEventPetTarget.code)
                window->target = record->value;
            else if (!window->target)
                window->aiMode = record->value;
            window->RedrawButtons();
        }
        return FrDefProc(m, w, l);
    }
    case kChCliEventPetRenamed.code: {
        auto* window = UiCtlInstanceGetObject<CPetCommanderFrame>(m);
        if (w && w == window->pet)
            window->SetCaption();
        return FrDefProc(m, w, l);
    }
    case kGmEvtPetWindowQuery.code: {
        auto* window = UiCtlInstanceGetObject<CPetCommanderFrame>(m);
        // Sets the word only for the pet this window shows; other windows leave it unchanged, so
        // several can answer one query.
        if (uint32_t* out = FrLParam(kGmEvtPetWindowQuery, l); out && w && FrWParam(kGmEvtPetWindowQuery, w) == window->pet)
            *out = 1;
        return FrDefProc(m, w, l);
    }
    default:
        return UiCtlInstance<CPetCommanderFrame>(m, w, l);
    }
}

uintptr_t GmPetModeButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        return 0;
    case kFrCodeFirstUse.code:
        // The image lists must not be loaded twice; the last-frame case closes them and resets
        // both handles to null.
        ASSERT(!s_main && !s_hover);
        s_main = S().imageList(kModeFile, {128, 64}, 6, false);
        s_hover = S().imageList(kHoverFile, {32, 32}, 1, true);
        return 0;
    case kFrCodeLastFrame.code:
        HandleCloseIfSet(s_main);
        HandleCloseIfSet(s_hover);
        s_main = s_hover = nullptr;
        return 0;
    case kGmCommanderGetButtonState.code: {
        auto* button = UiCtlInstanceGetObject<CPetModeButton>(m);
        *FrWParam(kGmCommanderGetButtonState, w) = {button->Image(), button->tipText,
                                                         uint32_t(FrIsEnabled(m->frame))};
        return 1;
    }
    case kGmPetModeClick.code:
        // Acts exactly as a left click on the button.
        UiCtlInstanceGetObject<CPetModeButton>(m)->Click();
        return 0;
    case kAvEventSelection.code:
        UiCtlInstanceGetObject<CPetModeButton>(m)->OnSelectionChanged();
        return FrDefProc(m, w, l);
    default:
        return UiCtlInstance<CPetModeButton>(m, w, l);
    }
}

namespace {
bool WindowState(HFrame window, uint32_t state[3]) {
    // Checks that the frame still exists and is run by GmPetCommanderProc before sending, so the
    // state message never reaches another window type.
    if (!window || !FrIsValid(window) || !FrHasHandler(window, GmPetCommanderProc))
        return false;
    return FrSend(window, kGmPetGetWindowState, state) == 1;
}
}  // namespace

uint32_t GmPetCommanderGetPet(HFrame window) {
    uint32_t state[3] = {};
    return WindowState(window, state) ? state[0] : 0;
}

// On false the outputs are left unwritten.
bool GmPetCommanderGetState(HFrame window, uint32_t* aiMode, uint32_t* target) {
    uint32_t state[3] = {};
    if (!WindowState(window, state))
        return false;
    *aiMode = state[1];
    *target = state[2];
    return true;
}
