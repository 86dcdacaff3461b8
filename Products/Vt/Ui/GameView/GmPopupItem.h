#pragma once
#include "FrCodes.h"
#include "FrContent.h"
#include "FrTimer.h"
#include "UiCtlInstance.h"
#include "UiFrameQueue.h"

// What the popup items of the game view's frame queues share: an item
// knows its display time once measured (0 until then), shows only when its
// queue says it is the one to show (fading in over a second, its timer 0
// running for as long as it stays), and fades out over a second, telling
// the queue it is done unless the queue asked it to hide. Each item says
// how long it stays and what else showing does.
class GmPopupItem : public UiClassWindow {
public:
    static constexpr uint32_t kTimerShown = 0;
    static constexpr float kFadeSeconds = 1.0f;
    float display = 0;  // seconds, 0 until known

    void OnTimer(const FrTimerMsg* timer) override {
        if (timer->id == kTimerShown)
            Hide(true);
    }
    // The display time is known: show now if the queue says so.
    void Measured(float seconds) {
        display = seconds;
        if (FrNotify(frame, kUiFrameQueueIsShown) == 1)
            Show();
    }
    void Show() {
        FrTimerKill(frame, kTimerShown);
        FrFade(frame, 0.0f, 1.0f, kFadeSeconds, 0);
        FrTimerSet(frame, kTimerShown, HoldSeconds());
        Shown();
    }
    void Hide(bool report) {
        FrTimerKill(frame, kTimerShown);
        FrFade(frame, 1.0f, 0.0f, kFadeSeconds, kFrFadeDestroy);
        if (report)
            FrNotify(frame, kUiFrameQueueDequeue);
    }

protected:
    // Seconds from the fade-in to the fade-out.
    virtual float HoldSeconds() const { return display + 1.0f; }
    // What showing does besides the fade.
    virtual void Shown() {}
};

// The queue's codes to an item of class T (a GmPopupItem), made as a window
// of its own when asked; the rest goes to the item.
template <class T, bool kWindow>
uintptr_t GmPopupItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        if (kWindow)
            *FrWParam(kFrCodePreCreate, w)->style |= kFrStyleWindow;
        return UiCtlInstance<T>(m, w, l);
    case kUiFrameQueueChildShown.code: {
        T* item = UiCtlInstanceGetObject<T>(m);
        if (item->display != 0)
            item->Show();
        return 0;
    }
    case kUiFrameQueueChildMayHide.code:
        *FrLParam(kUiFrameQueueChildMayHide, l) = 0;
        UiCtlInstanceGetObject<T>(m)->Hide(false);
        return 0;
    case kUiFrameQueueChildWaiting.code:
        return 0;
    default:
        return UiCtlInstance<T>(m, w, l);
    }
}
