/*
 * Runs one status line of the mission window: an optional message, an optional timer text that
 * counts down, counts up or follows the mission clock, and up to three buttons, all rebuilt from a
 * GmMissionLineContent sent to GmMissionLineProc. CMissionStatusLine keeps the flags, the id, the
 * timer mode and the current seconds. SetContent updates the look, the children and the buttons,
 * and Tick keeps re-arming a quarter-second timer that keeps the timer text current while a timer
 * mode is set. Button clicks become broadcasts carrying the line's id, and the answer button's
 * enabled state follows the blocked-answer broadcast. Layout and measurement stack the visible
 * children top down, each centred.
 */
#include "GmMission.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "ConstTime.h"
#include "MsCli.h"
#include "PyCli.h"
#include "CtlButton.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrText.h"
#include "FrTimer.h"
#include "TextApi.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kTextButton0 = 0x4BA;
constexpr uint32_t kTextButton1 = 0x18;
constexpr uint32_t kTextButton2 = 0xF6A3;
constexpr uint32_t kButtonStyle = 0x20300;
constexpr uint32_t kTimerStyle = 0x80300;
constexpr uint32_t kMessageStyle = 0x4300;
constexpr uint32_t kFont = 8;
constexpr uint32_t kTextEffects = 8;
// The tinted line's colour bytes {0, 0, 255, 64} (blue, green, red, alpha)
// as the look's colour word: red at a quarter opacity.
constexpr uint32_t kTint = 0x40FF0000;
// The timer text changes only when the rounded seconds change, so most ticks redraw nothing.
constexpr float kTick = 0.25f;
// On a countdown line with button 0, that button blinks once the rounded seconds reach this value
// or fewer.
constexpr float kBlinkFrom = 30.0f;
constexpr float kGap = 4.0f;
constexpr float kMessageMaxWidth = 300.0f;
constexpr float kButtonMinWidth = 100.0f;
constexpr uint32_t kTickTimer = 0;

// The plain look: only insets.
uintptr_t PlainInsetProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // SetLook installs this handler on lines without the tooltip look. It answers the insets query
    // with 7, 9, 7, 9 and passes every other message on.
    if (m->code == kFrCodeInsets.code && l) {
        float* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = 7, insets[1] = 9, insets[2] = 7, insets[3] = 9;
        return 0;
    }
    return FrDefProc(m, w, l);
}

// Each line frame has one of these objects, reached through UiCtlInstanceGetObject in
// GmMissionLineProc.
class CMissionStatusLine : public UiClassWindow {
public:
    // Without this registration the line would never receive kGmMissionEventAnswerBlocked, which
    // GmMissionLineProc handles.
    void OnCreate(const uintptr_t*) override { FrRegisterBroadcast(frame, kGmMissionEventAnswerBlocked.code); }

    // The look and a layout request come first, then the timer child, the message child and the
    // buttons, and last a size invalidation so the window measures the line again. The tint is
    // sent only with the tooltip look, so a tinted line without kGmMissionTipLook stays plain.
    void SetContent(const GmMissionLineContent* c) {
        ASSERT(c);
        flags = c->flags, id = c->id;
        if (flags & kGmMissionTipLook) {
            SetLook(1);
            if (flags & kGmMissionTinted)
                FrSend(frame, kUiTipSetColour, kTint);
        } else {
            SetLook(0);
        }
        FrRequestLayout(frame);

        timerMode = c->timerMode;
        if (timerMode == kGmMissionTimerNone) {
            if (HFrame timer = FrGetChild(frame, kGmMissionLineTimer))
                FrDestroy(timer);
        } else {
            // Only countdowns take their start from the content. Count-up lines restart at 0 on
            // every SetContent, and clock lines overwrite the value on the first tick.
            if (timerMode == kGmMissionTimerDown) {
                ASSERT(c->seconds > 0);
                seconds = double(c->seconds);
            } else {
                seconds = 0.0;
            }
            // The timer child must exist before the forced Tick below, which writes its text and
            // arms the tick timer.
            if (!FrGetChild(frame, kGmMissionLineTimer))
                Text(kGmMissionLineTimer, kTimerStyle, L"Timer");
            Tick(0.0f, true);
        }

        HFrame message = FrGetChild(frame, kGmMissionLineMessage);
        // An empty text removes the message child, just as a null one does.
        if (c->text && c->text[0]) {
            if (!message)
                message = Text(kGmMissionLineMessage, kMessageStyle, L"Message");
            FrSend(message, kCtlTextSetEncoded, c->text);
        } else if (message) {
            FrDestroy(message);
        }
        Buttons();
        FrInvalidateSize(frame);
    }

    // Destroys all three buttons and recreates the ones the flags ask for, so a changed flag such
    // as blink takes effect by rebuilding rather than by updating a button.
    void Buttons() {
        for (int32_t i = kGmMissionLineButton0; i <= kGmMissionLineButton2; ++i)
            if (HFrame b = FrGetChild(frame, i))
                FrDestroy(b);
        if (flags & kGmMissionButton2) {
            HFrame b = Button(kGmMissionLineButton2, kTextButton2, L"Answer");
            // blocked starts at 0 and stays 0 unless a window answering the query writes to it;
            // any nonzero answer leaves button 2 disabled.
            uint32_t blocked = 0;
            FrBroadcast(kGmMissionEventAnswerQuery, {}, &blocked);
            FrEnable(b, blocked == 0);
        }
        if (flags & kGmMissionButton0) {
            HFrame b = Button(kGmMissionLineButton0, kTextButton0, L"Accept");
            // On a countdown line, Tick decides this bit from the seconds shown and rebuilds the
            // buttons when it changes.
            if (flags & kGmMissionBlink) {
                static const float kInterval = 0.5f;
                FrSend(b, kCtlBtnSetBlink, &kInterval);
            }
        }
        if (flags & kGmMissionButton1)
            Button(kGmMissionLineButton1, kTextButton1, L"Leave");
    }

    // Works out the new seconds for the mode: a countdown subtracts elapsed but stops at 0, a
    // count-up adds it, and clock mode reads the map client's clock in milliseconds. The text is
    // rewritten only when forced or when the value rounded to whole seconds changes. For example,
    // 30.6 (shown as 31) minus 0.25 gives 30.35, which rounds to 30, so the text updates and, on a
    // line with button 0, blinking begins.
    void Tick(float elapsed, bool forced) {
        double now = seconds;
        if (timerMode == kGmMissionTimerDown)
            now = std::max(0.0, seconds - double(elapsed));
        else if (timerMode == kGmMissionTimerUp)
            now = seconds + double(elapsed);
        else if (timerMode == kGmMissionTimerClock) {
            uint32_t ms = 0;
            MsCliGetClockTime(&ms);
            now = double(ms) * 0.001;
        }
        if (forced || std::lround(now) != std::lround(seconds)) {
            seconds = now;
            if ((flags & kGmMissionButton0) && timerMode == kGmMissionTimerDown) {
                // Judged on the shown seconds, so that the button starts blinking with "0:30".
                uint32_t blink = std::lround(seconds) <= long(kBlinkFrom) ? uint32_t(kGmMissionBlink) : 0u;
                if (blink != (flags & kGmMissionBlink)) {
                    flags = (flags & ~kGmMissionBlink) | blink;
                    Buttons();
                }
            }
            if (HFrame timer = FrGetChild(frame, kGmMissionLineTimer))
                FrSend(timer, kCtlTextSetEncoded, ConstTimeFormatClock(uint32_t(std::max(0L, std::lround(seconds)))));
        } else {
            seconds = now;
        }
        // The timer is re-armed on every call; the chain stops only because OnTimer ignores ticks
        // once the mode is none.
        FrTimerSet(frame, kTickTimer, kTick);
    }

    void OnTimer(const FrTimerMsg* timer) override {
        if (timer->id == kTickTimer && timerMode != kGmMissionTimerNone)
            Tick(timer->elapsed, false);
    }

    // Buttons 0 and 2 broadcast a pointer to this line's own id field, so listeners read the id of
    // the line that was clicked. Button 1 disables itself before asking the party client, and
    // stays disabled until Buttons recreates it.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->code != kCtlBtnNotifyClicked.code)
            return;
        if (n->childId == kGmMissionLineButton0) {
            FrBroadcast(kGmMissionEventAccept, &id);
        } else if (n->childId == kGmMissionLineButton2) {
            FrBroadcast(kGmMissionEventAnswer, &id);
        } else if (n->childId == kGmMissionLineButton1) {
            FrEnable(n->frame, 0);
            // Without a party there is nothing to leave the line for.
            if (PyCliGetOwnPartyId())
                PyCliRequestAA();
        }
    }

    // Top down, each part centred: the message, the timer, then the buttons.
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        // Positions are lower-left corners with y growing upward, so each part's y is the
        // remaining top minus its height. kGap follows only the message and the timer, and hidden
        // or absent children take no space.
        float w = laidOut->clientWidth, top = laidOut->clientHeight;
        static const int32_t kOrder[] = {kGmMissionLineMessage, kGmMissionLineTimer, kGmMissionLineButton2,
                                         kGmMissionLineButton0, kGmMissionLineButton1};
        for (int32_t child : kOrder) {
            HFrame f = FrGetChild(frame, child);
            if (!f || !FrIsShown(f))
                continue;
            Vec2 s = Part(child, f);
            FrSetRect(f, {(w - s.x) * 0.5f, top - s.y}, s);
            top -= s.y;
            if (child == kGmMissionLineMessage || child == kGmMissionLineTimer)
                top -= kGap;
        }
    }
    // The width is that of the widest part; the height sums the parts and adds kGap after the
    // message only.
    void OnMeasure(const FrMeasureRecord* measure) override {
        Vec2 total{};
        static const int32_t kOrder[] = {kGmMissionLineMessage, kGmMissionLineTimer, kGmMissionLineButton2,
                                         kGmMissionLineButton0, kGmMissionLineButton1};
        for (int32_t child : kOrder) {
            HFrame f = FrGetChild(frame, child);
            if (!f || !FrIsShown(f))
                continue;
            Vec2 s = Part(child, f);
            total.x = std::max(total.x, s.x);
            total.y += s.y + (child == kGmMissionLineMessage ? kGap : 0.0f);
        }
        *measure->size = total;
    }

    // Each part is measured with no available size. The message is capped at kMessageMaxWidth, and
    // the buttons (child ids 0 to 2) are widened to at least kButtonMinWidth, so a button
    // measuring 64 wide gets 100. The timer keeps its own width.
    Vec2 Part(int32_t child, HFrame f) {
        Vec2 s{};
        FrMeasure(&s, f, {0.0f, 0.0f});
        if (child == kGmMissionLineMessage)
            s.x = std::min(s.x, kMessageMaxWidth);
        else if (child <= kGmMissionLineButton2)
            s.x = std::max(s.x, kButtonMinWidth);
        return s;
    }

    // Every text child shares the font kFont and the effects kTextEffects.
    HFrame Text(int32_t child, uint32_t style, const wchar_t* name) {
        HFrame t = FrCreate(frame, style, child, CtlTextProc, 0, name);
        FrSetFont(t, kFont);
        FrSend(t, kCtlTextSetEffects, kTextEffects);
        return t;
    }
    // The caption is encoded from a text id and passed as the create parameter.
    HFrame Button(int32_t child, uint32_t text, const wchar_t* name) {
        return FrCreate(frame, kButtonStyle, child, UiCtlButtonProc, uintptr_t(TextEncodeString(text)), name);
    }
    // A handler of 0 means none is installed yet, so the first call always installs one. Later
    // calls swap handlers only when the look changes, which keeps a single look handler on the
    // frame.
    void SetLook(uint32_t tip) {
        if (handler && tipLook == tip)
            return;
        if (handler)
            FrRemoveHandler(frame, handler);
        handler = FrAddHandler(frame, tip ? UiCtlTipProc : PlainInsetProc, 0);
        tipLook = tip;
    }

    // The id that FrAddHandler returned; SetLook needs it to remove the handler.
    uint32_t handler = 0;
    uint32_t id = 0;
    uint32_t flags = 0;
    uint32_t tipLook = 0;
    uint32_t timerMode = kGmMissionTimerNone;
    // The seconds last computed by Tick; the timer text shows this value rounded.
    double seconds = 0.0;
};

}  // namespace

// Clears out first, then returns the line's answer to the state query, which GmMissionLineProc
// gives as 1.
uint32_t GmMissionGetLineState(HFrame line, GmMissionLineState* out) {
    ASSERT(line && out);
    *out = {};
    return uint32_t(FrSend(line, kGmMissionLineGetState, {}, out));
}

// The line's own codes are handled here; everything else goes to UiCtlInstance.
uintptr_t GmMissionLineProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGmMissionLineSet.code:
        UiCtlInstanceGetObject<CMissionStatusLine>(m)->SetContent(FrWParam(kGmMissionLineSet, w));
        return 0;
    case kGmMissionLineGetState.code: {
        auto* self = UiCtlInstanceGetObject<CMissionStatusLine>(m);
        *FrLParam(kGmMissionLineGetState, l) = {self->flags, self->id, self->timerMode, self->seconds,
                                                     self->tipLook};
        return 1;
    }
    // The broadcast's wparam is the blocked word, and button 2 is enabled exactly when it is 0; a
    // line without button 2 ignores it.
    case kGmMissionEventAnswerBlocked.code:
        if (HFrame b = FrGetChild(m->frame, kGmMissionLineButton2))
            FrEnable(b, w == 0);
        return 0;
    default:
        return UiCtlInstance<CMissionStatusLine>(m, w, l);
    }
}
