/*
 * Shows bags 0 to 3 as bag panes stacked in one scrolling frame list, and rebuilds the whole list
 * whenever a bag is added, removed, swapped or resized, a pane reports a new size, or the compact
 * preference flips. CAllBags owns a scroll view and lays out and measures its content list through
 * ArrangePanes and MeasurePanes. InvAggregateProc catches the registered broadcasts first and
 * calls Fill on the instance, then hands the other non-control messages to the generic window
 * instance.
 */
#include "InvBag.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "InvLocal.h"
#include "ItCli.h"
#include "PrApi.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include <algorithm>
#include "FrPayload.h"

// The all-bags window: the panes of bags 0 to 3 in one scrolling list. In
// the compact look (flag preference 87) the panes drop their panels and
// each bag's first row continues the last row of the bag above it.

namespace {

constexpr float kGap = 4;

bool Compact() { return PrGetFlag(kInvPrefCompact) != 0; }

// Docks each pane in list order into the rect that is left, so the panes stack one after another;
// only the normal look puts a gap between them, which lets compact panes touch so their rows join.
void ArrangePanes(Array<HFrame>* items, const FrLaidOutRecord* r) {
    FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
    const bool compact = Compact();
    for (HFrame pane : *items) {
        FrDock(pane, 0x114, &rect, nullptr);
        if (!compact)
            FrRectInset(0x10, &rect, kGap);
    }
}

void MeasurePanes(Array<HFrame>* items, const FrMeasureRecord* r) {
    // With no width offered, the width is treated as effectively unbounded, and the height never
    // limits.
    FrRect rect = {0, 0, r->availableWidth > 0 ? r->availableWidth : 100000.0f, 100000.0f};
    Vec2 total = {0, 0};
    const bool compact = Compact();
    for (HFrame pane : *items) {
        FrDockMeasure(pane, 0x114, &rect, &total, nullptr);
        if (!compact)
            FrRectInsetAccumulate(0x10, &rect, kGap, &total);
    }
    // Takes one gap off the accumulated height, clamped so the total never goes below zero.
    if (!compact && items->Count())
        total.y = std::max(0.0f, total.y - kGap);
    *r->size = total;
}

class CAllBags : public UiClassWindow {
public:
    HFrame List() const { return CtlViewGetContent(FrGetChild(frame, 0)); }
    // Rebuilds from scratch: the list is emptied first, so without an inventory the window stays
    // empty, and only bags that have a bag id get a pane, keyed by bag index.
    void Fill() {
        HFrame list = List();
        FrSend(list, kCtlFrameListClear);
        if (!InvHasInventory())
            return;
        const uint32_t style = Compact() ? kInvBagNoPanel | kInvBagFitColumns | kInvBagContinued : kInvBagFitColumns;
        for (uint32_t bag = 0; bag < 4; ++bag)
            if (ItCliGetBagId(int32_t(bag)))
                CtlFrameListAddItem(list, int32_t(bag), {style, InvBagProc, bag});
    }
    void OnCreate(const uintptr_t*) override {
        FrMouseSetFlags(frame, kFrMouseDropTarget, 0);
        const CtlViewChild content = {0, CtlFrameListProc, 0};
        HFrame view = FrCreate(frame, 0x20000, 0, UiCtlScrollViewProc, uintptr_t(&content), nullptr);
        FrSend(view, kCtlViewSetStep, 2);
        HFrame list = CtlViewGetContent(view);
        FrSend(list, kCtlFrameListSetArrange, ArrangePanes);
        FrSend(list, kCtlFrameListSetMeasure, MeasurePanes);
        // The default size: the size it opens at and the least a resize leaves.
        FrSetDefaultSize(frame, {240, 200});
        FrSetMaxSize(frame, 665, 765);
        for (uint32_t code : std::initializer_list<uint32_t>{kItCliEventBagAdded.code, kItCliEventBagsSwapped.code,
                                                             kItCliEventBagRemoved.code, kEvtBagSlotsChanged.code, kPrEvtFlagChanged.code})
            FrRegisterBroadcast(frame, code);
        Fill();
    }
    // Any pane resizing refills the whole list, because a continued pane's first-row offset
    // depends on the slot counts of every bag before it.
    void OnChildNotify(FrNotifyRecord* n) override {
        // A pane of the list changed its size.
        if (n->childId == 0 && n->code == kCtlFrameListNotifyItem.code) {
            const auto* note = FrWParam(kCtlFrameListNotifyItem, n);
            if (note && note->code == kInvBagNotifyResized.code)
                Fill();
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrSetRect(FrGetChild(frame, 0), {0, 0}, {r->clientWidth, r->clientHeight});
    }
};

}  // namespace

HFrame InvAggregateGetList(HFrame window) { return CtlViewGetContent(FrGetChild(window, 0)); }

uintptr_t InvAggregateProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kItCliEventBagAdded.code:
    case kItCliEventBagsSwapped.code:
    case kItCliEventBagRemoved.code:
    case kEvtBagSlotsChanged.code:
        UiCtlInstanceGetObject<CAllBags>(m)->Fill();
        return 0;
    // Only a change to the compact flag refills; other flag changes are ignored.
    case kPrEvtFlagChanged.code:
        if (const PrChange* change = FrWParam(kPrEvtFlagChanged, w); change && change->index == kInvPrefCompact)
            UiCtlInstanceGetObject<CAllBags>(m)->Fill();
        return 0;
    default:
        break;
    }
    // Control codes not handled above are answered with 0 instead of reaching the instance.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CAllBags>(m, w, l);
}
