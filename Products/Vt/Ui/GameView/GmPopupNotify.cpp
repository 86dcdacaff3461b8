/*
 * Builds the game view's notification items, which are popup items that hold one text child.
 * GmPopupQueueNotify wraps a plain string in the literal text and queues an item with it. When the
 * child reports its first decode, the item measures the reading time of the shown text and calls
 * Measured, which shows the item if its queue allows. The hold is at least 4 s, and the unlock and
 * hint items use the other timing helpers here.
 */
#include "GmPopup.h"
#include "Array.h"
#include "CtlText.h"
#include "FrContent.h"
#include "FrText.h"
#include "FrTimer.h"
#include "GmApi.h"
#include "GmPopupItem.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiFrameQueue.h"
#include <algorithm>

namespace {

constexpr uint32_t kTextStyle = 0x24300 | kFrStyleFillParent;
constexpr uint32_t kTextFont = 8;
constexpr uint32_t kTextEffects = 8;
constexpr uint32_t kTextColour = 0xFFF0F0F0u;  // bytes 240, 240, 240, 255
constexpr uint32_t kTextLiteral = 8;           // shows its literal argument 7 as it is

class CNotifyTextItem : public GmPopupItem {
public:
    void OnCreate(const uintptr_t* create) override {
        auto* record = reinterpret_cast<const GmNotifyTextRecord*>(create[0]);
        // The child's id 0 is what OnChildNotify checks for.
        HFrame text = FrCreate(frame, kTextStyle, 0, CtlTextProc, uintptr_t(record->text), nullptr);
        FrSetFont(text, kTextFont);
        FrSend(text, kCtlTextSetEffects, kTextEffects);
        FrSend(text, kCtlTextSetColour, &kTextColour);
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        // Only the first decode of child 0 is measured. Once display is set, later decodes leave
        // the timing unchanged.
        if (notify->childId != 0 || notify->code != kCtlTextNotifyDecoded.code || display != 0)
            return;
        Array<wchar_t> shown;
        FrSend(FrGetChild(frame, 0), kCtlTextGetDisplay, {}, &shown);
        // An empty display text is measured as L"".
        Measured(GmApiTextReadTime(shown.Count() ? shown.Data() : L""));
    }

protected:
    float HoldSeconds() const override { return GmPopupNotifyHoldSeconds(display); }
};

}  // namespace

// A 2 s read gives max(4, 3) = 4 s, and a 5 s read gives 6 s.
float GmPopupNotifyHoldSeconds(float displaySeconds) { return std::max(4.0f, displaySeconds + 1.0f); }
// A 3 s read is raised to 6 s.
float GmPopupUnlockDisplaySeconds(float readSeconds) { return std::max(readSeconds, 6.0f); }
float GmPopupHintDisplaySeconds(uint32_t displayMs, float readSeconds) {
    // displayMs 2500 gives 2.5 s. A displayMs of 0 falls back to the read time.
    return displayMs ? float(displayMs) * 0.001f : readSeconds;
}

uintptr_t GmNotifyTextProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return GmPopupItemProc<CNotifyTextItem, false>(m, w, l);
}

bool GmPopupQueueNotify(HFrame queue, const wchar_t* text) {
    if (!queue || !text || !*text) {
        // A null queue is reported as missing even when the text is also empty.
        LogPrintfA(2, "GmPopupQueueNotify(): %s", queue ? "empty text" : "no notification queue");
        return false;
    }
    const GmNotifyTextRecord record = {TextEncodeStringArgs(kTextLiteral, 7, text, 0)};
    // Success means the queue returned a child.
    return UiFrameQueueCreateChild(queue, 0, 0, GmNotifyTextProc, uintptr_t(&record)) != 0;
}
