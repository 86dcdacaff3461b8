/*
 * Implements the gold edit and the two movable-gold limits. GmGoldEditCtlProc loads the shared
 * icon list on first use and closes it after the last frame. It passes framework codes to
 * UiCtlInstance<CGoldEdit> and applies control codes to that instance. A CGoldEdit keeps value,
 * minimum and maximum, and every change of value goes through Set, which clamps it, rewrites the
 * platinum and gold edits through Redisplay and may notify the parent. Changes come from typed
 * text, spinner steps, the parent's messages and gold broadcasts, which recompute the maximum from
 * the style.
 */
#include "FrCodes.h"
#include "GmGold.h"
#include "CtlDef.h"
#include "CtlEdit.h"
#include "CtlImage.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrImgList.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTip.h"
#include "ItCli.h"
#include "Str.h"
#include "TextApi.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include "UiSpinner.h"
#include "UiTip.h"

namespace {

// Storage and carry caps used by GmGoldDepositable and GmGoldWithdrawable.
constexpr uint32_t kStorageMost = 1000000, kCarriedMost = 100000;
constexpr uint32_t kPerPlatinum = 1000;
// Digit counts of the two edits; each edit's limit and text buffer is one more than these.
constexpr uint32_t kGoldChars = 4, kPlatChars = 5;
constexpr uint32_t kTipGold = 765, kTipPlat = 766;
constexpr uint32_t kIconFile = 122674;
// Marks a part as never written, so the first non-forced Redisplay still fills it.
constexpr uint32_t kNotShown = 0xFFFFFFFFu;

// Both read 0 while the item client holds no player inventory, so every limit derived from them is
// 0 then.
uint32_t Carried() { return ItCliHasPlayerInventory() ? ItCliGetGoldCharacter() : 0; }
uint32_t Stored() { return ItCliHasPlayerInventory() ? ItCliGetGoldStorage() : 0; }

// Shared by every gold edit: made with the first and closed with the last.
HFrameImageList s_icons;

// Counts UTF-16 units up to the terminator so the tip gets the byte size including it: a 3-unit
// text gives (3 + 1) * 2 = 8 bytes.
void SetTextTip(HFrame frame, uint32_t textId) {
    const uint16_t* text = TextEncodeString(textId);
    uint32_t length = 0;
    while (text[length])
        ++length;
    FrSetTip(frame, 0, UiTipTextProc, text, (length + 1) * sizeof(uint16_t));
}

class CGoldEdit : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override;
    void OnEnableChanged(int32_t enabled) override;
    void OnChildNotify(FrNotifyRecord* notify) override;
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override;
    void OnMeasure(const FrMeasureRecord* measure) override;

    // Caps at maximum first, then raises to minimum, so the minimum wins when maximum < minimum:
    // with minimum 50 and maximum 20, Clamp(30) gives 50.
    uint32_t Clamp(uint32_t v) const {
        const uint32_t low = v < maximum ? v : maximum;
        return low > minimum ? low : minimum;
    }
    void Set(uint32_t v, bool force, bool notify);
    void Redisplay(bool force);
    void Follow(bool on);
    void GmGoldEditUpdateMax();

    uint32_t value = 0, maximum = 0, minimum = 0;

private:
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    void Typed(int32_t edit);
    void Step(uint32_t step, bool up);
    // Numbers last written to the edits; Redisplay skips a part whose number matches unless
    // forced.
    uint32_t shown[2] = {kNotShown, kNotShown};  // gold, platinum as the edits show them
};

void CGoldEdit::OnCreate(const uintptr_t*) {
    HFrame gold = FrCreate(frame, kCtlEditDigits, kGmGoldEditChildGold, UiCtlEditProc, 0, L"EditGold");
    FrSend(gold, kCtlEditSetMaximum, kGoldChars + 1);
    HFrame plat = FrCreate(frame, kCtlEditDigits, kGmGoldEditChildPlat, UiCtlEditProc, 0, L"EditPlat");
    FrSend(plat, kCtlEditSetMaximum, kPlatChars + 1);
    // Both spinners get range {0, 1}; the amount itself is changed by Step, not by the spinner.
    const UiSpinnerRange range = {0, 1};
    FrSend(FrCreate(frame, 0x8000, kGmGoldEditChildGoldSpin, UiSpinnerProc, 0, L"SpinGold"),
           kUiSpinnerSetRange, &range);
    FrSend(FrCreate(frame, 0x8000, kGmGoldEditChildPlatSpin, UiSpinnerProc, 0, L"SpinPlat"),
           kUiSpinnerSetRange, &range);
    // Each pair is the list and the image index, 1 for gold and 0 for platinum; without a list the
    // icons are made with no image.
    const FrCodePair goldImage = {uintptr_t(s_icons), 1}, platImage = {uintptr_t(s_icons), 0};
    HFrame goldIcon = FrCreate(frame, 0, kGmGoldEditChildGoldIcon, CtlImageListProc,
                               s_icons ? uintptr_t(&goldImage) : 0, L"IconGold");
    HFrame platIcon = FrCreate(frame, 0, kGmGoldEditChildPlatIcon, CtlImageListProc,
                               s_icons ? uintptr_t(&platImage) : 0, L"IconPlat");
    FrMouseSetFlags(goldIcon, kFrMouseHover, 0);
    FrMouseSetFlags(platIcon, kFrMouseHover, 0);
    SetTextTip(goldIcon, kTipGold);
    SetTextTip(platIcon, kTipPlat);
    FrSetLayoutName(frame, L"GmGoldEdit");
    // Only a following style subscribes to gold broadcasts and sets its maximum at creation;
    // otherwise the maximum stays 0 until kGmGoldEditSetMax.
    if (FrTestStyle(frame, kGmGoldEditFollows)) {
        Follow(true);
        GmGoldEditUpdateMax();
    }
    Redisplay(true);
}

void CGoldEdit::Follow(bool on) {
    if (!FrTestStyle(frame, kGmGoldEditFollows))
        return;
    // Deposit and withdraw limits depend on the storage's gold as well, so only they also listen
    // for storage changes; every following style listens for carried gold.
    const bool stored = FrTestStyle(frame, kGmGoldEditDeposit | kGmGoldEditWithdraw) != 0;
    if (on) {
        if (stored)
            FrRegisterBroadcast(frame, kItCliEventGoldStored.code);
        FrRegisterBroadcast(frame, kItCliEventGoldCarried.code);
    } else {
        if (stored)
            FrUnregisterBroadcast(frame, kItCliEventGoldStored.code);
        FrUnregisterBroadcast(frame, kItCliEventGoldCarried.code);
    }
}

void CGoldEdit::Set(uint32_t v, bool force, bool notify) {
    const uint32_t old = value;
    value = Clamp(v);
    // Redisplay runs before the notification, so the parent reading the edits inside its handler
    // sees the new amount.
    Redisplay(force);
    // Only a real change is reported: setting the same or an equally clamped amount sends nothing.
    if (notify && value != old)
        FrNotify(frame, kGmGoldEditNotifyValue, value);
}

void CGoldEdit::Redisplay(bool force) {
    // Splits the amount into parts, e.g. 12345 becomes gold 345 and platinum 12.
    const uint32_t numbers[2] = {value % kPerPlatinum, value / kPerPlatinum};
    const int32_t ids[2] = {kGmGoldEditChildGold, kGmGoldEditChildPlat};
    const uint32_t sizes[2] = {kGoldChars + 1, kPlatChars + 1};
    for (uint32_t i = 0; i < 2; ++i) {
        // A forced call rewrites a part even when its number is unchanged, which puts the old
        // number back over rejected typing.
        if (!force && shown[i] == numbers[i])
            continue;
        HFrame edit = Child(ids[i]);
        if (!edit)
            continue;
        wchar_t text[kPlatChars + 1] = {};
        const uint32_t length = StrPrintfW(text, sizes[i], L"%u", numbers[i]);
        ASSERT(length && length < sizes[i]);
        shown[i] = numbers[i];
        CtlEditSetText(edit, text);
    }
}

void CGoldEdit::GmGoldEditUpdateMax() {
    uint32_t most;
    if (FrTestStyle(frame, kGmGoldEditDeposit))
        most = GmGoldDepositable();
    else if (FrTestStyle(frame, kGmGoldEditWithdraw))
        most = GmGoldWithdrawable();
    else
        most = Carried();
    // Nothing happens, not even a notification, while the followed amount stays the same.
    if (most == maximum)
        return;
    maximum = most;
    // The frame is kept in a local because a parent's handler may destroy this control during a
    // notification, leaving the object unusable; each later step first checks the frame is still
    // valid.
    const HFrame self = frame;
    // Re-clamps the current amount to the new maximum, notifying the parent if it drops.
    Set(value, false, true);
    if (!FrIsValid(self))
        return;
    FrNotify(self, kGmGoldEditNotifyMax, maximum);
    if (FrIsValid(self) && maximum < minimum)
        FrNotify(self, kGmGoldEditNotifyBelowMin);
}

void CGoldEdit::OnEnableChanged(int32_t enabled) {
    if (enabled)
        return;
    const HFrame focus = FrGetFocus();
    // Clears focus only when it sits in one of the two edits, so neither keeps focus while the
    // control is disabled.
    if (focus && (focus == Child(kGmGoldEditChildGold) || focus == Child(kGmGoldEditChildPlat)))
        FrSetFocus(0);
}

// A typed number replaces its own part of the value; a result outside the
// limits puts the old value back into both edits.
void CGoldEdit::Typed(int32_t id) {
    wchar_t text[kPlatChars + 1] = {};
    CtlEditGetText(Child(id), text, kPlatChars + 1);
    const uint32_t n = StrToUintW(text, nullptr, 10);
    // The other part is kept: with value 12345, typing 7 in the gold edit gives 7 + 12000 = 12007,
    // and typing 3 in the platinum edit gives 345 + 3000 = 3345.
    const uint32_t candidate = id == kGmGoldEditChildPlat ? value % kPerPlatinum + n * kPerPlatinum
                                                          : n + value / kPerPlatinum * kPerPlatinum;
    // A candidate is accepted only if clamping leaves it unchanged; otherwise the current value is
    // rewritten by force with no notification, since the value is the same.
    if (Clamp(candidate) == candidate)
        Set(candidate, false, true);
    else
        Set(value, true, true);
}

// The sum wraps at 32 bits: a step up past the top sets the maximum, a
// step down past 0 changes nothing.
void CGoldEdit::Step(uint32_t step, bool up) {
    // A spinner step is 1 for gold and 1000 for platinum; stepping down from 500 by 1000 wraps and
    // is ignored.
    const uint32_t sum = up ? value + step : value - step;
    if (up && sum < value) {
        Set(maximum, false, true);
        return;
    }
    if (!up && sum > value)
        return;
    Set(sum, false, true);
}

void CGoldEdit::OnChildNotify(FrNotifyRecord* n) {
    switch (n->childId) {
    case kGmGoldEditChildGold:
    case kGmGoldEditChildPlat:
        if (n->code == kCtlEditNotifyChanged.code)
            Typed(n->childId);
        else if (n->code == kCtlEditNotifyEnter.code || n->code == kCtlEditNotifyEscape.code)
            FrSetFocus(0);
        return;
    case kGmGoldEditChildGoldSpin:
    case kGmGoldEditChildPlatSpin:
        if (n->code == kUiSpinnerNotifyDown.code || n->code == kUiSpinnerNotifyUp.code)
            Step(n->childId == kGmGoldEditChildGoldSpin ? 1 : kPerPlatinum, n->code == kUiSpinnerNotifyUp.code);
        return;
    default:
        return;
    }
}

// Left to right: the platinum edit, its spinner and icon, then the gold
// edit, its spinner and icon. The spinners as wide as their arrows'
// captions need.
void CGoldEdit::OnSizeChanged(const FrLaidOutRecord* r) {
    FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
    // Icons are as tall as the row, up to 32.
    const float h = r->clientHeight;
    const float icon = h < 32 ? h : 32;
    Vec2 measured{};
    FrMeasure(&measured, Child(kGmGoldEditChildGoldSpin), {0, 0});
    const float spin = measured.x;
    // The edits share what is left after two icons and two spinners: width 300, height 24 and
    // spinner width 16 give icon 24 and edit (300 - 80) / 2 = 110. Negative widths become 0.
    const float edit = (r->clientWidth - 2 * (icon + spin)) / 2;
    const int32_t order[6] = {kGmGoldEditChildPlat,     kGmGoldEditChildPlatSpin, kGmGoldEditChildPlatIcon,
                              kGmGoldEditChildGold,     kGmGoldEditChildGoldSpin, kGmGoldEditChildGoldIcon};
    const float widths[6] = {edit, spin, icon, edit, spin, icon};
    for (uint32_t i = 0; i < 6; ++i) {
        const float w = widths[i] > 0 ? widths[i] : 0;
        // Entries 2 and 5 of the order are the icons.
        if (i % 3 == 2) {
            // A coin keeps its shape in the middle of a taller row.
            FrDockSize size = {kFrDockWidthFixed | kFrDockHeightFixed, w, icon, 0, 0, 0, 0};
            FrDock(Child(order[i]), kFrDockLeft | kFrDockCentre | kFrDockCutWidth, &rest, &size);
            continue;
        }
        FrDockSize size = {kFrDockWidthFixed, w, 0, 0, 0, 0, 0};
        FrDock(Child(order[i]), kFrDockLeft | kFrDockFullHeight | kFrDockCutWidth, &rest, &size);
    }
}

// The row is as high as a spinner's two arrows need: an edit's line alone
// would cut their captions to a speck.
void CGoldEdit::OnMeasure(const FrMeasureRecord* m) {
    Vec2 plat{}, gold{}, spin{};
    FrMeasure(&plat, Child(kGmGoldEditChildPlat), {0, 0});
    FrMeasure(&gold, Child(kGmGoldEditChildGold), {0, 0});
    FrMeasure(&spin, Child(kGmGoldEditChildGoldSpin), {0, 0});
    float line = plat.y > gold.y ? plat.y : gold.y;
    if (line < 16)
        line = 16;
    const float h = spin.y > line ? spin.y : line;
    const float icon = h < 32 ? h : 32;
    m->size->x = 2 * (line * 3 + spin.x + icon);
    m->size->y = h;
}

}  // namespace

// Limited by the carried gold and by the storage's room: stored 999,500 and carried 2,000 give
// 500. A full storage gives 0.
uint32_t GmGoldDepositable() {
    const uint32_t stored = Stored(), carried = Carried();
    if (stored >= kStorageMost)
        return 0;
    const uint32_t room = kStorageMost - stored;
    return carried < room ? carried : room;
}

// Limited by the stored gold and by the carry room: carried 99,000 and stored 5,000 give 1,000.
uint32_t GmGoldWithdrawable() {
    const uint32_t stored = Stored(), carried = Carried();
    if (carried >= kCarriedMost)
        return 0;
    const uint32_t room = kCarriedMost - carried;
    return stored < room ? stored : room;
}

uintptr_t GmGoldEditCtlProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefDialogProc;
        return 0;
    case kFrCodeFirstUse.code: {
        wchar_t name[8] = {};
        FileIdToName(kIconFile, name);
        // The list is made once, before the first edit, and shared by every edit's icons.
        s_icons = FrImageListCreateFromTexture(0x11, 7, 0, {32, 32}, {64, 32}, name, 2);
        return 0;
    }
    case kFrCodeLastFrame.code:
        HandleCloseIfSet(s_icons);
        s_icons = nullptr;
        return 0;
    default:
        break;
    }
    // Framework codes go to the instance wrapper, which creates and drives the CGoldEdit; only
    // control codes reach the object directly.
    if (m->code < kFrFirstControlCode)
        return UiCtlInstance<CGoldEdit>(m, w, l);
    CGoldEdit* e = UiCtlInstanceGetObject<CGoldEdit>(m);
    switch (m->code) {
    case kGmGoldEditFollow.code:
        e->Follow(FrWParam(kGmGoldEditFollow, w) != 0);
        break;
    case kGmGoldEditGetValue.code:
        if (uint32_t* out = FrLParam(kGmGoldEditGetValue, l))
            *out = e->value;
        break;
    case kGmGoldEditGetMax.code:
        if (uint32_t* out = FrLParam(kGmGoldEditGetMax, l))
            *out = e->maximum;
        break;
    // Values the parent sets are clamped and shown but not echoed back as value notifications.
    case kGmGoldEditSetValue.code:
        e->Set(FrWParam(kGmGoldEditSetValue, w), false, false);
        break;
    case kGmGoldEditToMax.code:
        e->Set(e->maximum, false, false);
        break;
    // A new limit re-clamps the current amount at once.
    case kGmGoldEditSetMax.code:
        e->maximum = FrWParam(kGmGoldEditSetMax, w);
        e->Set(e->value, false, false);
        break;
    case kGmGoldEditSetMin.code:
        e->minimum = FrWParam(kGmGoldEditSetMin, w);
        e->Set(e->value, false, false);
        break;
    // Any gold broadcast recomputes the maximum from the style; the storage event arrives only for
    // deposit and withdraw styles.
    case kItCliEventGoldCarried.code:
    case kItCliEventGoldStored.code:
        e->GmGoldEditUpdateMax();
        break;
    default:
        break;
    }
    return 0;
}
