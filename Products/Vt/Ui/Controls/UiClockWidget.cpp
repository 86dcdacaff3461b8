/*
 * Draws a clock as one text child. The child is refreshed on a timer that is re-armed every
 * second, showing local time, server time or nothing according to the ClockMode preference. The
 * time sources come from a swappable table that UiClockSetSources replaces. UiClockWidgetProc
 * handles the preference-change event itself and passes everything else to UiCtlInstance.
 */
#include "UiClockWidget.h"
#include "ConstTime.h"
#include "CtlText.h"
#include "FrBroadcast.h"
#include "FrText.h"
#include "FrTime.h"
#include "FrTimer.h"
#include "MsCli.h"
#include "OsTime.h"
#include "PrApi.h"
#include "Time.h"
#include "UiCtlInstance.h"

namespace {

// The default sources, restored when UiClockSetSources gets null.
constexpr UiClockSources kReal = {TimeGetFileTime, MsCliGetServerTime, OsGetTimeFormatFlags};
const UiClockSources* s_sources = &kReal;

constexpr uint32_t kTextStyle = 0xA4000;
constexpr uint32_t kTextFont = 11;
constexpr uint32_t kTextEffects = 24;
constexpr uint32_t kClockTimer = 0;
constexpr float kEverySecond = 1.0f;

class UiClockWidget : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        // The text is child 0, which Refresh looks up by index.
        HFrame text = FrCreate(frame, kTextStyle, 0, CtlTextProc, 0, nullptr);
        FrSetFont(text, kTextFont);
        FrSend(text, kCtlTextSetEffects, kTextEffects);
        FrRegisterBroadcast(frame, kPrEvtNumberChanged);
        FrRegisterBroadcast(frame, kFrCodeTimeStep);
        FrTimerSet(frame, kClockTimer, kEverySecond);
    }
    void OnDestroy() override {
        FrUnregisterBroadcast(frame, kPrEvtNumberChanged.code);
        FrUnregisterBroadcast(frame, kFrCodeTimeStep);
    }
    void OnTimer(const FrTimerMsg*) override {
        // Re-armed on every tick before refreshing, so the clock keeps ticking each kEverySecond.
        FrTimerSet(frame, kClockTimer, kEverySecond);
        Refresh();
    }

private:
    void Refresh() {
        HFrame text = FrGetChild(frame, 0);
        if (!text)
            return;
        const uint32_t flags = s_sources->timeFormatFlags();
        const uint16_t* shown = nullptr;
        // Mode 1 formats local time and mode 2 formats server time with kConstTimeUtc. Any other
        // value leaves shown null, which hides the text.
        switch (PrGetNumber(kPrNumberClockMode)) {
        case 1: shown = ConstTimeFormatOs(flags, s_sources->localTime()); break;
        case 2: shown = ConstTimeFormatOs(flags | kConstTimeUtc, s_sources->serverTime()); break;
        default: break;
        }
        if (shown)
            CtlTextSetText(text, shown);
        FrShow(text, shown ? 1 : 0);
    }
};

}  // namespace

void UiClockSetSources(const UiClockSources* sources) { s_sources = sources ? sources : &kReal; }

uintptr_t UiClockWidgetProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kPrEvtNumberChanged.code) {
        // A new "ClockMode" shows at once.
        const PrChange* change = FrWParam(kPrEvtNumberChanged, w);
        if (change && change->index == kPrNumberClockMode) {
            FrTimerKill(m->frame, kClockTimer);
            // Killing and re-arming with 0 seconds brings the next tick, and Refresh, at once
            // rather than up to a second later.
            FrTimerSet(m->frame, kClockTimer, 0);
        }
        // The change event is answered here and not forwarded to the instance.
        return 0;
    }
    return UiCtlInstance<UiClockWidget>(m, w, l);
}
