/*
 * Implements a connection indicator frame. On each time step it feeds shared state to
 * UiConnIndicatorStep and acts on the returned bits: it starts or stops the download tracking
 * list, shows or hides the light child and refreshes the tip. Every second it rebuilds the tip
 * from frame rate, ping, pending server address and remaining download bytes. Services go through
 * a mutable table that UiConnIndicatorGetServices exposes, with kReal kept for restoring it.
 * s_allowed and s_displayOn are process-wide and shared with UiSetLoadingIndicator.
 */
#include "UiConnIndicator.h"
#include "LdFrame.h"
#include "DnApi.h"
#include "ExeAddr.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrTime.h"
#include "FrTimer.h"
#include "FrTip.h"
#include "GcApi.h"
#include "GrPerf.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiTip.h"
#include <cmath>
#include <cstring>

namespace {

// Bytes still to download; 0 when DnPollBytes writes nothing.
uint32_t Remainder() {
    uint32_t bytes = 0;
    DnPollBytes(&bytes);
    return bytes;
}
// Busy from the first request until everything requested is done: the
// count of files done is 0 before the first one finishes.
uint32_t Busy() { return DnWasRequested(); }
// The arguments are ignored; tracking always begins with (0, 0).
void ListStart(uint32_t, uint32_t) { DnTrackBegin(0, 0); }
void Ping(uint32_t* current, uint32_t* average) { GcGetPing(current, average); }
uint32_t FrameRate() { return GrPerfReport(4, 3); }

constexpr UiConnIndicatorServices kReal = {Remainder, Busy, ListStart, DnTrackEnd, Ping, FrameRate,
                                           MsCliGetPendingServerAddress};
// A writable copy of kReal, so single entries can be overwritten.
UiConnIndicatorServices s_services = kReal;
const UiConnIndicatorServices* S() { return &s_services; }

// Shared with the screen manager: the permission, and whether the
// indicator's list runs.
uint32_t s_allowed = 1;
uint32_t s_displayOn = 0;

constexpr uint32_t kTimer = 0;
constexpr float kTimerSeconds = 1.0f;
constexpr uint32_t kTextFrameRate = 47357, kTextPing = 47339, kTextAddress = 47338;
constexpr uint32_t kTextKilobytes = 47336, kTextMegabytes = 47337;
constexpr uint32_t kMegabyte = 1024000;

const uint16_t* Joined(const uint16_t* text, const uint16_t* part) {
    if (!text)
        return part;
    return TextEncodeConcat(TextEncodeConcat(text, TextEncodeStringArgs(1, 7, L"\n\n", 0)), part);
}

class UiConnIndicator : public UiClassWindow {
public:
    UiConnIndicatorState state{INFINITY, 0, 0, 0};
    // The light image last drawn, so UpdateTip redraws only when it changes.
    uint32_t image = 3;

    void OnCreate(const uintptr_t*) override {
        FrMouseSetFlags(frame, 16, 40);
        state.remainder = S()->remainder();
        FrRegisterBroadcast(frame, kFrCodeTimeStep);
        // The light is child 0, hidden until a step sets kUiConnShowChanged.
        HFrame light = FrCreate(frame, 256, 0, FrDefProc, 0, nullptr);
        FrShow(light, 0);
        FrTimerSet(frame, kTimer, kTimerSeconds);
        UpdateTip();
    }
    void OnDestroy() override { FrUnregisterBroadcast(frame, kFrCodeTimeStep); }
    void OnTimeStep(const FrTimeStepRecord* step) override {
        // The shared flag is copied in before the step and written back after, so a change from
        // UiSetLoadingIndicator is seen here.
        state.displayOn = s_displayOn;
        const uint32_t busy = s_allowed ? S()->busy() : 0;
        // The remainder is polled only when allowed and either displayed or busy; otherwise the
        // last value is reused.
        const uint32_t remainder = s_allowed && (state.displayOn || busy) ? S()->remainder() : state.remainder;
        const uint32_t actions = UiConnIndicatorStep(&state, step->smoothed, s_allowed != 0, busy != 0, remainder);
        s_displayOn = state.displayOn;
        if (actions & kUiConnStartList)
            S()->listStart(0, 0);
        if (actions & kUiConnShowChanged) {
            if (HFrame light = FrGetChild(frame, 0))
                FrShow(light, state.shown ? 1 : 0);
        }
        if (actions & kUiConnStopList)
            S()->listStop();
        if (actions & kUiConnRemainderChanged)
            UpdateTip();
    }
    void OnTimer(const FrTimerMsg*) override {
        FrTimerSet(frame, kTimer, kTimerSeconds);
        UpdateTip();
    }

private:
    void UpdateTip() {
        const UiConnIndicatorServices* s = S();
        const uint16_t* text = TextEncodeStringArgs(kTextFrameRate, 1, s->frameRate(), 0);
        uint32_t current = 0, average = 0;
        s->ping(&current, &average);
        // The light image is chosen from whether a ping exists and its current value; the ping
        // line joins the tip only when the current ping is nonzero.
        const uint32_t light = UiConnIndicatorImage(current != 0, current);
        if (current)
            text = Joined(text, TextEncodeStringArgs(kTextPing, 1, current, 2, average, 0));
        if (light != image) {
            image = light;
            FrClearContent(frame);
        }
        uint8_t raw[24] = {};
        s->serverAddress(raw);
        // The address counts as known if any of the 24 bytes is nonzero; all zero leaves the
        // address line out.
        bool known = false;
        for (uint8_t b : raw)
            known = known || b;
        if (known) {
            ExeNetAddr address{};
            std::memcpy(&address, raw, sizeof address);
            wchar_t shown[32];
            ExeAddrToString(&address, shown, 32, 1);
            text = Joined(text, TextEncodeStringArgs(kTextAddress, 7, shown, 0));
        }
        if (state.remainder) {
            const uint32_t bytes = state.remainder;
            // Below kMegabyte the tip shows bytes / 1024 in kilobytes. Otherwise it shows whole
            // megabytes plus a tenths digit: 2,560,000 bytes gives 2 and 2560000 / 102400 % 10 =
            // 5.
            text = Joined(text, bytes < kMegabyte
                                    ? TextEncodeStringArgs(kTextKilobytes, 1, bytes / 1024, 0)
                                    : TextEncodeStringArgs(kTextMegabytes, 1, bytes / kMegabyte, 2,
                                                           bytes / 102400 % 10, 0));
        }
        // The length in 16-bit units is counted so that the tip payload size includes the
        // terminator.
        uint32_t words = 0;
        while (text[words])
            ++words;
        FrSetTip(frame, 0, UiTipTextProc, text, (words + 1) * sizeof(uint16_t));
        FrSetTipPlacement(frame, 3, kFrTipDefaultAlign, {12, 12});
    }
};

}  // namespace

UiConnIndicatorServices* UiConnIndicatorGetServices() { return &s_services; }
const UiConnIndicatorServices& UiConnIndicatorRealServices() { return kReal; }

void UiSetLoadingIndicator(uint32_t allowed) {
    s_allowed = allowed;
    // Withdrawing permission while the list runs stops the list at once, instead of waiting for
    // the next time step.
    if (!allowed && s_displayOn) {
        s_displayOn = 0;
        S()->listStop();
    }
}

uintptr_t UiConnIndicatorProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return UiCtlInstance<UiConnIndicator>(m, w, l);
}
