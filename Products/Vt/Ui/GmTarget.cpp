/*
 * Builds the target frame with three children: a placeholder for the status bar, a tip panel under
 * it and a clear button above it. Each selection broadcast calls Update, which shows all three
 * only while both a shown and a selected agent exist. Update flashes the bar when the target
 * changes while the bar is already visible. A click on the clear button selects agent 0. Layout
 * puts the button at the right and gives the bar the rest of a 7 by 9 inset rectangle, while the
 * panel fills the client area.
 */
#include "GmSkMonitor.h"
#include "GmViewLocal.h"
#include "UiCtlTip.h"
#include "AvSelect.h"
#include "CtlButton.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include <algorithm>

namespace {

constexpr uint32_t kTintCode = 0x7FFFFFFF;
constexpr float kFlashFrom = 0.65f;
constexpr float kFlashSeconds = 0.25f;
constexpr float kClearSize = 16.0f;

// The clear button: an engine button of a fixed 16 by 16 with no insets.
uintptr_t ClearButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate:
        return CtlBtnProc(m, w, l);
    // Message 19 receives four zero insets here.
    case 19:
        if (l)
            std::fill_n(reinterpret_cast<float*>(l), 4, 0.0f);
        return 0;
    case kFrCodeMeasure:
        *reinterpret_cast<const FrMeasureRecord*>(w)->size = {kClearSize, kClearSize};
        return 0;
    }
    return CtlBtnProc(m, w, l);
}

// The tint of the selected agent's panel. The agents' map colours come
// with the agent views' team colours; until then the panel stays clear.
uint32_t Tint(uint32_t) { return 0; }

void Update(HFrame frame, uint32_t shown, uint32_t selected) {
    HFrame bar = FrGetChild(frame, kGmTargetChildBar);
    HFrame panel = FrGetChild(frame, kGmTargetChildPanel);
    HFrame clear = FrGetChild(frame, kGmTargetChildClear);
    // The bar is told the shown agent even when the frame ends up hidden.
    FrSendMessage(bar, 70, shown, 0);
    // Both a shown and a selected agent are needed to show the children.
    const bool show = shown && selected;
    if (show) {
        // A change of target flashes the bar; a first one shows it at once.
        if (FrIsShown(bar))
            FrFade(bar, kFlashFrom, 1.0f, kFlashSeconds, kFrFadeFromStart);
        else
            FrFade(bar, 1.0f, 1.0f, 0.0f, kFrFadeFromStart);
        // Tint returns 0 for every agent.
        uint32_t tint = Tint(shown);
        FrSendMessage(panel, kTintCode, uintptr_t(&tint), 0);
    }
    // All three children share one visibility.
    FrShow(bar, show);
    FrShow(panel, show);
    FrShow(clear, show);
}

}  // namespace

uintptr_t GmTargetProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate: {
        // The default creation runs first, so the frame exists before its children are made.
        uintptr_t result = FrDefProc(m, w, l);
        // The status bar comes with the agent status bars; a placeholder
        // holds its place.
        FrCreate(m->frame, 0x20100, kGmTargetChildBar, GmPlaceholderProc, uintptr_t(L"StatusBar"), L"StatusBar");
        HFrame panel = FrCreate(m->frame, 0x80, kGmTargetChildPanel, UiCtlTipProc, 0, nullptr);
        // Priority −1 puts the panel below the bar; the clear button gets 1 to sit above.
        FrSetPriority(panel, -1);
        HFrame clear = FrCreate(m->frame, 0x100, kGmTargetChildClear, ClearButtonProc, 0, nullptr);
        FrSetPriority(clear, 1);
        // Walks the child ids from bar to clear, clearing the mouse flags on each child.
        for (int32_t id = kGmTargetChildBar; id <= kGmTargetChildClear; ++id)
            FrMouseSetFlags(FrGetChild(m->frame, id), 0, ~0u);
        // Only the clear button then gets flag 8 back.
        FrMouseSetFlags(clear, 8, 0);
        FrMouseSetFlags(m->frame, 0, ~0u);
        // Sets the first state from the current selection before the broadcasts arrive.
        Update(m->frame, AvGetSelectedOrAuto(), AvGetSelected());
        FrRegisterBroadcast(m->frame, kAvEventSelection);
        return result;
    }
    case 19:
        if (l) {
            float* insets = reinterpret_cast<float*>(l);
            insets[0] = 0, insets[1] = 1, insets[2] = 0, insets[3] = 2;
        }
        return 0;
    case kFrCodeChildNotify: {
        auto* n = reinterpret_cast<const FrNotifyRecord*>(w);
        if (n->childId == kGmTargetChildClear && n->code == kCtlBtnNotifyClicked)
            AvSelectAgent(0);
        break;
    }
    case kFrCodeLaidOut: {
        auto* r = reinterpret_cast<const FrLaidOutRecord*>(w);
        // E.g. client 200 × 40 gives rect 7..193 × 9..31 and h = 22. The clear button sits at
        // (177, 12), size 16 × 16, and the bar at (7, 9), size 170 × 22.
        FrRect rect{7.0f, 9.0f, r->clientWidth - 7.0f, r->clientHeight - 9.0f};
        float h = std::max(0.0f, rect.y1 - rect.y0);
        float right = std::max(rect.x0, rect.x1 - kClearSize);
        FrSetRect(FrGetChild(m->frame, kGmTargetChildClear), {right, rect.y0 + (h - kClearSize) * 0.5f},
                  {kClearSize, kClearSize});
        FrSetRect(FrGetChild(m->frame, kGmTargetChildBar), {rect.x0, rect.y0}, {std::max(0.0f, right - rect.x0), h});
        FrSetRect(FrGetChild(m->frame, kGmTargetChildPanel), {0.0f, 0.0f}, {r->clientWidth, r->clientHeight});
        return FrDefProc(m, w, l);
    }
    case kFrCodeMeasure: {
        auto* r = reinterpret_cast<const FrMeasureRecord*>(w);
        *r->size = {r->availableWidth, std::min(r->availableHeight, 0.2f * r->availableWidth)};
        return 0;
    }
    case kAvEventSelection: {
        auto* e = reinterpret_cast<const AvSelectionEvent*>(w);
        // The primary agent is passed as shown.
        Update(m->frame, e->primary, e->selected);
        return 0;
    }
    }
    return FrDefProc(m, w, l);
}
