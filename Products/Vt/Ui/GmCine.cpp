/*
 * Runs the cinematic overlay: letterbox bars, a skip button, a progress text and a timed subtitle,
 * all children of one frame. GmCineProc turns six broadcast events into calls on the frame's
 * CCinematicEffects object. Start creates the skip button and progress text together. End destroys
 * both, then the bars and the subtitle. Each checks for that pair, so a second start or an
 * unmatched end is logged and ignored. Children are looked up by id every time instead of being
 * kept, so each step copes with a missing child.
 */
#include "GmCine.h"
#include "CiCli.h"
#include "CtlText.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include <algorithm>

namespace {

constexpr uint32_t kSkipStyle = 0x222100;
constexpr uint32_t kSkipText = 0x2F3;
constexpr uint32_t kProgressStyle = 0x101;
constexpr uint32_t kProgressText = 0x2F4;
constexpr uint32_t kBarStyle = 0x100;
constexpr uint32_t kSubtitleStyle = 0x100;
constexpr uint32_t kSubtitleFont = 11;
constexpr uint32_t kButtonClicked = 6;
constexpr float kPictureRatio = 0.5405405f;  // 1 / 1.85

// Sends the skip response. GmCineSetSkipSender can replace it, and null restores the client
// library call.
void (*s_sendSkip)() = CiCliSendResponse;

const uint32_t kEvents[] = {kGmCineEvtProgress, kGmCineEvtStart, kGmCineEvtSubtitle,
                            kGmCineEvtBars,     kGmCineEvtEnd,   kGmCineEvtNoSkip};

// A frame that draws nothing of its own: the bars' stand-in until their
// black material comes.
uintptr_t BarProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return FrDefProc(m, w, l); }

class CCinematicEffects : public UiClassWindow {
public:
    uintptr_t startArgument = 0;

    // Registering every event code is what makes the broadcasts reach GmCineProc for this frame.
    void OnCreate(const uintptr_t*) override {
        for (uint32_t code : kEvents)
            FrRegisterBroadcast(frame, code);
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        // The button is disabled before sending, so a second click cannot send a second response.
        if (notify->childId == kGmCineSkip && notify->code == kButtonClicked && FrGetChild(frame, kGmCineSkip)) {
            FrEnable(FrGetChild(frame, kGmCineSkip), 0);
            s_sendSkip();
        }
    }
    // Timer 0 is the subtitle's lifetime timer, set in Subtitle.
    void OnTimer(const FrTimerMsg* timer) override {
        if (timer->id == 0)
            EndSubtitle();
    }
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        float w = laidOut->clientWidth, h = laidOut->clientHeight, bars[4];
        // Only out[1] and out[3] are used; GmCineBarHeights puts half of the total bar height in
        // each.
        GmCineBarHeights(w, h, bars);
        float t = bars[1], b = bars[3];
        if (HFrame bottom = FrGetChild(frame, kGmCineBottomBar))
            FrSetRect(bottom, {0, 0}, {w, t});
        if (HFrame top = FrGetChild(frame, kGmCineTopBar))
            FrSetRect(top, {0, h - b}, {w, b});
        if (HFrame skip = FrGetChild(frame, kGmCineSkip)) {
            // The skip button fits within the width and the first bar's height and sits flush
            // right at the top.
            Vec2 size = Measure(skip, w, t);
            FrSetRect(skip, {w - size.x, 0}, size);
        }
        if (HFrame progress = FrGetChild(frame, kGmCineProgress)) {
            Vec2 size = Measure(progress, w, b);
            // The progress text is centred horizontally and vertically within the second bar, the
            // band from h - b to h.
            FrSetRect(progress, {(w - size.x) / 2, h - b / 2 - size.y / 2}, size);
        }
        if (HFrame subtitle = FrGetChild(frame, kGmCineSubtitle)) {
            // The subtitle may take 80% of the width and is centred in the first bar's band.
            Vec2 size = Measure(subtitle, 0.8f * w, t);
            FrSetRect(subtitle, {(w - size.x) / 2, t / 2 - size.y / 2}, size);
        }
    }
    // The overlay always takes all the space it is offered.
    void OnMeasure(const FrMeasureRecord* measure) override {
        *measure->size = {measure->availableWidth, measure->availableHeight};
    }

    static Vec2 Measure(HFrame child, float w, float h) {
        Vec2 size{};
        FrMeasure(&size, child, {w, h});
        return size;
    }
    void Start(uintptr_t argument) {
        if (FrGetChild(frame, kGmCineSkip) || FrGetChild(frame, kGmCineProgress)) {
            LogPrintfA(2, "GmCineProc(): a cinematic starts while one runs");
            return;
        }
        // Priority 2 keeps the controls and subtitle above the bars, which are created at 1.
        HFrame skip = FrCreate(frame, kSkipStyle, kGmCineSkip, UiCtlButtonProc, uintptr_t(TextEncodeString(kSkipText)), nullptr);
        FrSetPriority(skip, 2);
        HFrame progress = FrCreate(frame, kProgressStyle, kGmCineProgress, CtlTextProc, 0, nullptr);
        FrSetPriority(progress, 2);
        // The progress text stays hidden until a progress record arrives with a nonzero first
        // value.
        FrShow(progress, 0);
        BarsOn();
        // The argument is stored only; nothing shown here reads it.
        startArgument = argument;
        FrRequestLayout(frame);
    }
    void End() {
        HFrame skip = FrGetChild(frame, kGmCineSkip), progress = FrGetChild(frame, kGmCineProgress);
        if (!skip || !progress) {
            LogPrintfA(2, "GmCineProc(): a cinematic ends that never started");
            return;
        }
        FrDestroy(skip);
        FrDestroy(progress);
        BarsOff();
        EndSubtitle();
    }
    void BarsOn() {
        // Existing bars are kept, so repeated bar events never create duplicates.
        if (FrGetChild(frame, kGmCineBottomBar))
            return;
        for (int32_t id : {kGmCineBottomBar, kGmCineTopBar})
            FrSetPriority(FrCreate(frame, kBarStyle, id, BarProc, 0, nullptr), 1);
        FrRequestLayout(frame);
    }
    void BarsOff() {
        for (int32_t id : {kGmCineBottomBar, kGmCineTopBar})
            if (HFrame bar = FrGetChild(frame, id))
                FrDestroy(bar);
    }
    void Subtitle(const uint16_t* text, uint32_t ms) {
        // Any earlier subtitle and its timer go first, so at most one subtitle is shown.
        EndSubtitle();
        HFrame subtitle = FrCreate(frame, kSubtitleStyle, kGmCineSubtitle, CtlTextProc, uintptr_t(text), nullptr);
        FrSetPriority(subtitle, 2);
        FrSetFont(subtitle, kSubtitleFont);
        // The duration arrives in milliseconds and the timer takes seconds: 2500 ms becomes 2.5 s.
        FrTimerSet(frame, 0, float(ms) * 0.001f);
        FrRequestLayout(frame);
    }
    void EndSubtitle() {
        if (HFrame subtitle = FrGetChild(frame, kGmCineSubtitle))
            FrDestroy(subtitle);
        // Killing timer 0 keeps a stale timer from ending a later subtitle early.
        FrTimerKill(frame, 0);
    }
    void Progress(const uint32_t* record) {
        HFrame progress = FrGetChild(frame, kGmCineProgress);
        if (!progress)
            return;
        // record[0] and record[1] fill text arguments 1 and 2. A record[0] of 0 also hides the
        // text.
        CtlTextSetText(progress, TextEncodeStringArgs(kProgressText, 1, record[0], 2, record[1], 0));
        FrShow(progress, record[0] != 0);
    }
};

}  // namespace

void GmCineBarHeights(float w, float h, float out[4]) {
    // The bars fill what the 1.85 picture leaves over, kept between an eighth and half of the
    // height. At 1920 by 1080 the leftover is 1080 - 1037.8 = 42.2, so it is raised to 135, and
    // each bar is 67.5.
    float total = std::clamp(h - w * kPictureRatio, h / 8, h / 2);
    out[0] = 0;
    out[1] = total / 2;
    out[2] = 0;
    out[3] = total / 2;
}

void GmCineSetSkipSender(void (*send)()) { s_sendSkip = send ? send : CiCliSendResponse; }

uintptr_t GmCineProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Events are handled only once the frame has its object; before that, and for any other code,
    // the message goes to UiCtlInstance.
    auto* cine = m->userData && *m->userData ? UiCtlInstanceGetObject<CCinematicEffects>(m) : nullptr;
    if (cine) {
        switch (m->code) {
        case kGmCineEvtProgress:
            cine->Progress(reinterpret_cast<const uint32_t*>(w));
            return 0;
        case kGmCineEvtStart:
            cine->Start(w);
            return 0;
        case kGmCineEvtSubtitle: {
            // The subtitle event's w points to two words: the text pointer, then the duration in
            // milliseconds.
            auto* record = reinterpret_cast<const uintptr_t*>(w);
            cine->Subtitle(reinterpret_cast<const uint16_t*>(record[0]), uint32_t(record[1]));
            return 0;
        }
        case kGmCineEvtBars:
            // The bars event's w points to a 32-bit flag: nonzero shows the bars, zero removes
            // them.
            if (*reinterpret_cast<const uint32_t*>(w))
                cine->BarsOn();
            else
                cine->BarsOff();
            return 0;
        case kGmCineEvtEnd:
            cine->End();
            return 0;
        case kGmCineEvtNoSkip:
            if (HFrame skip = FrGetChild(m->frame, kGmCineSkip))
                FrEnable(skip, 0);
            return 0;
        default:
            break;
        }
    }
    return UiCtlInstance<CCinematicEffects>(m, w, l);
}
