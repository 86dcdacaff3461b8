/*
 * Implements the product's web-link button and its automatic interface hider. The web-link button
 * stacks on the library text button: its user-data word holds a link index that SetLink checks and
 * turns into a caption, and a click opens that link's address. The hider stacks on the product
 * check-box button. Checking it hooks three input kinds and arms a one-second quiet timer. When
 * the timer fires while still checked, a ten-second count-down runs on time-step broadcasts and
 * finally hides the interface and cursor. Any hooked input cancels the count-down, shows them
 * again and re-arms the timer. s_hider lets the frameless hook callback find the one live hider.
 */
#include "FrCodes.h"
#include "UiCtlLook.h"
#include "CtlButton.h"
#include "CtlTextButton.h"
#include "EdError.h"
#include "EvtApi.h"
#include "FrBroadcast.h"
#include "FrCache.h"
#include "FrCursor.h"
#include "FrTime.h"
#include "FrTimer.h"
#include "Str.h"
#include "TextApi.h"
#include "UiApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include <cmath>
#include <iterator>

namespace {

constexpr const char* kLinkSource = "UiCtlWebLink";
constexpr const char* kHiderSource = "UiCtlHider";

// Index: web address, caption text.
const UiWebLink kLinks[] = {
    {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
    {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
    {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
    {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
};
static_assert(std::size(kLinks) == kUiWebLinkCount);

// The index lives in the procedure's user-data word; indices come from
// the product's own code, never from outside.
void SetLink(HFrame frame, uintptr_t* word, uintptr_t index, uint32_t line) {
    // The check comes before the table is indexed; line is whatever value the caller passes to
    // AssertFail.
    if (index >= kUiWebLinkCount)
        AssertFail("", kLinkSource, line);
    *word = index;
    CtlTextBtnSetText(frame, TextEncodeString(kLinks[index].textId));
}

// Texts and times of the hider.
enum : uint32_t {
    kTextHide = 50513,
    kTextTimeLeft = 1130,  // minutes and seconds
};
constexpr float kQuietSeconds = 1.0f;
constexpr float kCountDownSeconds = 10.0f;
constexpr uint32_t kTimerId = 1;
// The same list drives hooking and unhooking, so both always cover the same kinds.
constexpr uint32_t kHookedKinds[] = {kEvtMouseMove, kEvtMouseDown, kEvtKeyDown};

class CHider : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override;
    void OnDestroy() override;
    void OnTimeStep(const FrTimeStepRecord* step) override;
    void OnTimer(const FrTimerMsg* timer) override;
    void OnOwnNotify(FrNotifyRecord* notify, uintptr_t* result) override;

    void SetChecked(bool checked);
    void OnInput();

private:
    void StartCountDown();
    void StopCountDown();
    void ShowAgain();
    void Caption();

    // Set while OnHookedInput is registered, so repeated checks never hook twice.
    bool hooked = false;
    // Set while the time-step broadcast is registered, so it is registered once and unregistered
    // once.
    bool counting = false;
    // Only what this hider hid is shown again by ShowAgain.
    bool hidden = false;
    float value = 0;     // seconds, from -10 up to 0
    // Starts at 10, so the caption is redrawn only when ceil(-value) drops to a new whole second.
    int32_t whole = 0;   // the whole seconds shown
};

CHider* s_hider;

void OnHookedInput(const EvtInfo*, const void*) {
    if (!s_hider)
        AssertFail("", kHiderSource, 161);
    s_hider->OnInput();
}

void CHider::OnCreate(const uintptr_t*) {
    // Destroying the one before clears the single-instance pointer.
    if (s_hider)
        FrDestroy(s_hider->frame);
    s_hider = this;
    CtlBtnSetText(frame, TextEncodeString(kTextHide));
}

void CHider::OnDestroy() {
    if (s_hider != this)
        AssertFail("", kHiderSource, 244);
    StopCountDown();
    ShowAgain();
    // Unhooks before s_hider is cleared, so the hook callback can never reach a destroyed hider.
    SetChecked(false);
    s_hider = nullptr;
}

void CHider::SetChecked(bool checked) {
    if (checked && !hooked) {
        for (uint32_t kind : kHookedKinds)
            EvtHookEvent(kind, OnHookedInput, 0);
        hooked = true;
        // Killing first replaces any pending timer of the same id, so a fresh full quiet second is
        // needed.
        FrTimerKill(frame, kTimerId);
        FrTimerSet(frame, kTimerId, kQuietSeconds);
    } else if (!checked && hooked) {
        StopCountDown();
        FrTimerKill(frame, kTimerId);
        for (uint32_t kind : kHookedKinds)
            EvtUnhookEvent(kind, OnHookedInput);
        hooked = false;
    }
}

void CHider::OnTimer(const FrTimerMsg* timer) {
    if (timer->id != kTimerId)
        AssertFail("", kHiderSource, 266);
    // Nothing re-arms the timer here; the next arming comes from input or from checking again.
    if (FrAsk(frame, kCtlBtnGetChecked))
        StartCountDown();
}

void CHider::StartCountDown() {
    // A second start would reset value and restart the count from ten.
    if (counting)
        return;
    counting = true;
    // The count runs from -10 up to 0, so the first caption shows 00 minutes and 10 seconds.
    value = -kCountDownSeconds;
    whole = int32_t(kCountDownSeconds);
    Caption();
    FrRegisterBroadcast(frame, kFrCodeTimeStep);
}

void CHider::StopCountDown() {
    if (!counting)
        return;
    counting = false;
    FrUnregisterBroadcast(frame, kFrCodeTimeStep);
    // Restores the plain caption without the time left.
    CtlBtnSetText(frame, TextEncodeString(kTextHide));
}

void CHider::OnTimeStep(const FrTimeStepRecord* step) {
    if (!counting)
        return;
    // The raw step: the count-down follows the clock, not the smoothed
    // frame rate.
    value += step->raw;
    // With step->raw 10.0 in total, value reaches 0: the count stops and the interface and cursor
    // are hidden once.
    if (value >= 0) {
        StopCountDown();
        if (!hidden) {
            hidden = true;
            FrShowUi(0);
            FrShowCursor(0);
        }
        return;
    }
    // At value -9.7, ceil gives 10, equal to whole, so nothing is redrawn; at -8.9 it gives 9 and
    // the caption updates.
    const int32_t left = int32_t(std::ceil(-value));
    if (left != whole) {
        whole = left;
        Caption();
    }
}

void CHider::Caption() {
    wchar_t minutes[8], seconds[8];
    // Splitting the seconds: 75 would give 01 and 15; the count here stays at or below 10, giving
    // 00.
    StrPrintfW(minutes, 8, L"%02i", whole / 60);
    StrPrintfW(seconds, 8, L"%02i", whole % 60);
    CtlBtnSetText(frame, TextEncodeAppendArgs(TextEncodeString(kTextHide), kTextTimeLeft, 7, minutes, 7, seconds, 0));
}

void CHider::ShowAgain() {
    if (!hidden)
        return;
    hidden = false;
    FrShowUi(1);
    FrShowCursor(1);
}

// Continuous input keeps pushing the quiet timer forward, so the count-down only starts after a
// full quiet second.
void CHider::OnInput() {
    StopCountDown();
    ShowAgain();
    FrTimerKill(frame, kTimerId);
    FrTimerSet(frame, kTimerId, kQuietSeconds);
}

void CHider::OnOwnNotify(FrNotifyRecord* notify, uintptr_t*) {
    // These notifications come from user clicks; checks made from code arrive through
    // kCtlBtnSetChecked instead.
    if (notify->code == kCtlBtnNotifyChecked.code)
        SetChecked(true);
    else if (notify->code == kCtlBtnNotifyUnchecked.code)
        SetChecked(false);
}

}  // namespace

UiWebLink UiWebLinkGet(uint32_t index) {
    ASSERT_AS(index < kUiWebLinkCount, kLinkSource);
    return kLinks[index];
}

uintptr_t UiCtlWebLinkButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code: {
        auto* record = FrWParam(kFrCodePreCreate, w);
        *record->base = CtlTextBtnProc;
        // The text button below starts without a text: the caption comes
        // from the link.
        *record->baseUserData = 0;
        return 0;
    }
    case kFrCodeCreate.code:
        // Handlers are created from the bottom: the text button exists.
        SetLink(m->frame, m->userData, *FrWParam(kFrCodeCreate, w), 70);
        return 0;
    case kFrCodeOwnNotify.code: {
        auto* notify = FrWParam(kFrCodeOwnNotify, w);
        if (notify->code == kCtlTextBtnNotifyClicked.code)
            UiOpenUrl(kLinks[*m->userData].addressId);
        break;
    }
    case kUiWebLinkSetIndex.code:
        SetLink(m->frame, m->userData, FrWParam(kUiWebLinkSetIndex, w), 88);
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlHiderProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code: {
        auto* record = FrWParam(kFrCodePreCreate, w);
        *record->style |= kCtlBtnCheckBox;
        *record->base = UiCtlButtonProc;
        *record->baseUserData = 0;
        return 0;
    }
    case kCtlBtnSetChecked.code: {
        // Checked from code: the parent is not told, and neither is the
        // button itself, so the hider follows here.
        const uintptr_t answer = FrDefProc(m, w, l);
        // The default procedure runs first, so the button's own state has changed before the hider
        // hooks or unhooks; a non-zero w means checked.
        UiCtlInstanceGetObject<CHider>(m)->SetChecked(w != 0);
        return answer;
    }
    default:
        return UiCtlInstance<CHider>(m, w, l);
    }
}
