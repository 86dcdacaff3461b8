/*
 * Builds a pane of take-only slots for the items waiting in bag 6, four to a row above an
 * accept-all button. CAux reads the bag's item count and contents once at creation and creates one
 * slot per entry. After that it only follows item-removed broadcasts, clearing the matching slot
 * and destroying itself when its count reaches zero. InvAuxProc routes that broadcast to the
 * instance before the generic window handling.
 */
#include "InvAccount.h"
#include "Array.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrRect.h"
#include "InvSlot.h"
#include "InvLocal.h"
#include "ItCli.h"
#include "TextApi.h"
#include "CtlButton.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include <algorithm>

// The auxiliary pane: the items waiting in bag 6, which can be dragged out
// one by one or taken all at once. It goes when the last one is taken.

namespace {

constexpr uint32_t kAcceptText = 803;
constexpr uint32_t kSlotOptions = kInvSlotFrameVariant;  // nothing goes in, items come out
constexpr uint32_t kColumns = 4;

class CAux : public UiClassWindow {
public:
    // Items still waiting: it starts at the bag's item count and only falls, and reaching zero
    // closes the pane.
    uint32_t itemsLeft = 0;
    Array<uint32_t> items{64};

    void OnCreate(const uintptr_t*) override {
        const bool held = InvHasInventory() != 0;
        itemsLeft = held ? ItCliGetBagItemCount(kInvAuxiliaryBag) : 0;
        if (held)
            ItCliGetBagContents(kInvAuxiliaryBag, &items);
        for (uint32_t i = 0; i < items.Count(); ++i) {
            HFrame slot = FrCreate(frame, 0, kInvAuxFirstSlot + int32_t(i), InvSlotProc, 0, nullptr);
            FrSend(slot, kInvSlotSetItem, items[i]);
            FrSend(slot, kInvSlotSetOptions, kSlotOptions);
        }
        FrCreate(frame, kUiBtnBackground, kInvAuxChildAccept, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kAcceptText)), L"AcceptAll");
        FrSetLayoutName(frame, L"Inventory-Aux");
        FrRegisterBroadcast(frame, kItCliEventItemRemoved.code);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        // Ignored once nothing is left, so a click after the last item sends no request.
        if (n->childId == kInvAuxChildAccept && n->code == kCtlBtnNotifyClicked.code && itemsLeft)
            ItCliRequest79(kInvAuxiliaryBag);
    }
    float ButtonHeight() const {
        Vec2 size = {0, 0};
        FrMeasure(&size, FrGetChild(frame, kInvAuxChildAccept), {0, 0});
        return size.y;
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        for (uint32_t i = 0; i < items.Count(); ++i) {
            // Slots sit on a 41-wide, 50-high pitch; y starts 48 below the top and falls by one
            // pitch per row, so with clientHeight 104 slot 5 lands at x 41, y 6.
            const float x = 41.0f * float(i % kColumns);
            const float y = r->clientHeight - 48 - 50.0f * float(i / kColumns);
            if (HFrame slot = FrGetChild(frame, kInvAuxFirstSlot + int32_t(i)))
                FrSetRect(slot, {x, y}, {39, 48});
        }
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrDock(FrGetChild(frame, kInvAuxChildAccept), 0x3, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* r) override {
        // Rounds up to whole rows: 5 items give 2 rows, a height of 104 plus the button; the width
        // is four pitches less the 2-unit gap after the last column.
        const uint32_t rows = (items.Count() + kColumns - 1) / kColumns;
        *r->size = {41.0f * float(kColumns) - 2, 50.0f * float(rows) + 4 + ButtonHeight()};
    }
    // The pane goes with the last waiting item.
    void ItemRemoved(const ItCliPlaceEvent* removed) {
        // Only removals from bag 6 concern the pane.
        if (!removed || removed->position != kInvAuxiliaryBag)
            return;
        for (uint32_t i = 0; i < items.Count(); ++i) {
            if (items[i] != removed->item)
                continue;
            items[i] = 0;
            FrSend(FrGetChild(frame, kInvAuxFirstSlot + int32_t(i)), kInvSlotSetItem, 0);
        }
        // The count falls by one for each event and never wraps below zero.
        if (itemsLeft)
            --itemsLeft;
        if (!itemsLeft)
            FrDestroy(frame);
    }
};

}  // namespace

uintptr_t InvAuxProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kItCliEventItemRemoved.code) {
        UiCtlInstanceGetObject<CAux>(m)->ItemRemoved(FrWParam(kItCliEventItemRemoved, w));
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CAux>(m, w, l);
}
