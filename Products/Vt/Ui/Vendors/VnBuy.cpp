/*
 * Runs a merchant page with a scroll list of offered items, a detail row for the selected one with
 * a quantity edit, and Buy and Exit buttons. Each row prices itself by asking its parent for the
 * page's factor through a notice, so the same row code serves both the list and the detail. When
 * the list selection changes, the page hands the item id to the detail. The detail caps the
 * quantity by carried gold and stack size and reports whether the total is affordable, and that
 * report enables Buy. Buy sends one purchase request through the vendor services and marks the
 * page pending; service events then pass through VnPendingOnEvent, and AfterResult sets Buy from
 * the detail's current state.
 */
#include "FrCodes.h"
#include "VnLocal.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmGold.h"
#include "ItCli.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"

// The merchant's page: the offered items with their unit prices, the
// selected item in a detail panel with a quantity and the total, and the
// Buy button, enabled while the carried gold pays the total.

namespace {

constexpr float kPageWidth = 600, kPageHeight = 420;

constexpr uint32_t kTextHelp = 965, kTextGold = 1043, kTextBuy = 964, kTextExit = 967;
constexpr uint32_t kGoldTextColour = 0xFFFFEAB8u;
constexpr uint32_t kSoundBought = 144759;
constexpr uint32_t kStackable = 0x80000;
constexpr uint32_t kStackMax = 250, kSingleMax = 10;
// The detail's stored affordable flag (lparam uint32_t*).

uint32_t CarriedGold() { return ItCliHasPlayerInventory() ? ItCliGetGoldCharacter() : 0; }

// ---- The rows ---------------------------------------------------------------

class CVnBuyItem : public CVnItem {
public:
    void Update(uint32_t refresh) override {
        VnItemUpdate(this, refresh);
        Price(refresh);
    }

    // The page answers with its factor; a row nobody answers prices at 1.0.
    float Factor() {
        float factor = 1.0f;
        FrNotify(frame, kVnItemNotifyAskFactor, {}, &factor);
        return factor;
    }

    void Price(uint32_t refresh) {
        if (!item)
            return;
        // The unit price uses the factor the page answers with, which is the same factor Buy uses
        // for the total.
        const uint32_t unit = VnBuyUnitPrice(item, Factor());
        uint32_t quantity = 1;
        HFrame edit = Child(kVnBuyItemChildQuantity);
        const uint32_t gold = CarriedGold();
        if (IsDetail() && edit) {
            // The most that the gold pays for; a zero unit price leaves it unlimited. Example:
            // 1000 gold at 30 each gives 33, which is cut to 10 unless the item is stackable (cap
            // 250); 20 gold at 30 each gives 0, which is raised to 1.
            uint32_t most = unit ? gold / unit : 0xFFFFFFFFu;
            if (most < 1)
                most = 1;
            const uint32_t cap = ItCliGetItemModel(item).flags & kStackable ? kStackMax : kSingleMax;
            if (most > cap)
                most = cap;
            FrSend(edit, kVnQuantitySetMax, most);
            // The edit shows only when more than one can be bought; a refresh resets it to 1,
            // otherwise the user's value is kept.
            FrShow(edit, most > 1);
            if (refresh)
                FrSend(edit, kVnQuantitySetValue, 1);
            else
                quantity = FrAsk(edit, kVnQuantityGetValue);
        }
        // Computed in 64 bits so that a large quantity times a large unit price cannot wrap before
        // it is compared with the gold.
        const uint64_t total = uint64_t(quantity) * unit;
        if (IsDetail()) {
            const uint32_t canPay = gold >= total;
            // Notices go out on a refresh or when affordability flips, so the page is not told the
            // same thing twice.
            if (refresh || canPay != affordable) {
                affordable = canPay;
                FrNotify(frame, kVnItemNotifyAffordable, affordable);
            }
        }
        // The displayed total is clamped to the largest uint32_t.
        FrSend(Child(kVnItemChildGold), kGmGoldShow, total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total));
    }

    uint32_t affordable = 0;
};

uintptr_t BuyItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        CVnBuyItem* row = VnItemMake<CVnBuyItem>(m);
        // Every row registers for carried gold changes, but only the detail reprices on them.
        FrRegisterBroadcast(m->frame, kItCliEventGoldCarried.code);
        FrCreate(m->frame, kGmGoldRedCarried, kVnItemChildGold, GmGoldProc, 0, L"Gold");
        if (row->IsDetail())
            FrCreate(m->frame, kFrStyleHidden, kVnBuyItemChildQuantity, VnQuantityProc, 0, L"QuantityEdit");
        VnItemCreate(row, FrCreateData<const uint32_t*>(w));
        FrSetLayoutName(m->frame, row->IsDetail() ? L"VnBuy-Item-Detail" : L"VnBuy-Item");
        return 0;
    }
    case kFrCodeChildNotify.code: {
        const auto* n = FrWParam(kFrCodeChildNotify, w);
        if (n->childId == kVnBuyItemChildQuantity && n->code == kVnQuantityNotifyValue.code)
            VnItemObject<CVnBuyItem>(m)->Price(0);
        return 0;
    }
    case kFrCodeLaidOut.code: {
        CVnBuyItem* row = VnItemObject<CVnBuyItem>(m);
        FrRect right{};
        VnItemPlace(row, FrWParam(kFrCodeLaidOut, w), &right);
        // The right part splits in half, with the quantity edit on the left and the gold on the
        // right; a row without an edit gives all of it to the gold. For 200 units of width, each
        // gets 100.
        const float half = (right.x1 - right.x0) / 2;
        if (HFrame edit = row->Child(kVnBuyItemChildQuantity)) {
            VnPlace(edit, {right.x0, right.y0, right.x0 + half, right.y1});
            right.x0 += half;
        }
        VnPlace(row->Child(kVnItemChildGold), right);
        return 0;
    }
    case kVnItemGetQuantity.code: {
        HFrame edit = VnItemObject<CVnBuyItem>(m)->Child(kVnBuyItemChildQuantity);
        // Only the detail has the edit, so asking a list row for its quantity fails this
        // assertion.
        ASSERT(edit && l);
        *FrLParam(kVnItemGetQuantity, l) = FrAsk(edit, kVnQuantityGetValue);
        return 0;
    }
    case kVnBuyItemGetAffordable.code:
        ASSERT(l);
        *FrLParam(kVnBuyItemGetAffordable, l) = VnItemObject<CVnBuyItem>(m)->affordable;
        return 0;
    case kItCliEventGoldCarried.code: {
        CVnBuyItem* row = VnItemObject<CVnBuyItem>(m);
        // A list row, or a detail with no item yet, ignores gold changes.
        if (row->IsDetail() && row->item)
            row->Price(0);
        return 0;
    }
    default:
        return VnItemProc(m, w, l);
    }
}

// ---- The page ---------------------------------------------------------------

struct RowParam {
    // Must stay the first field, because the row's create handler reads its create data as a
    // pointer to a uint32_t.
    uint32_t item;
    const VnOpenRecord* record;
};

class CVnBuyPage : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const VnBuyRecord*>(create[0]);
        ASSERT(record && record->head.kind == kVnBuy);
        VnPendingRegister(frame);
        // The record's scale becomes the factor that every row and Buy price with.
        factor = record->scale;
        FrCreate(frame, 0x40000, kVnBuyChildHelp, CtlTextProc, uintptr_t(TextEncodeString(kTextHelp)), L"TxtHelp");
        FrCreate(frame, kGmGoldNoDrag | kGmGoldCarried, kVnBuyChildGoldInv, GmGoldProc, 0, L"GoldInv");
        HFrame goldText = FrCreate(frame, 0x28000, kVnBuyChildGoldText, CtlTextProc,
                                   uintptr_t(TextEncodeString(kTextGold)), L"TxtGold");
        FrSend(goldText, kCtlTextSetColour, &kGoldTextColour);
        const CtlViewChild content = {kCtlFrameListSelectNext | kCtlFrameListSelectFirst, CtlFrameListSelectProc, 0};
        HFrame view = FrCreate(frame, 0x20000, kVnBuyChildList, UiCtlScrollViewProc, 0, L"ListItems");
        CtlViewSetContent(view, &content);
        FrAddHandler(view, UiFrameBorderProc, 0);
        // The detail stays hidden until a row is selected, and Buy starts disabled until the
        // detail reports an affordable total.
        FrCreate(frame, uint32_t(kVnItemDetail) | kFrStyleHidden, kVnBuyChildDetail, VnBuyItemProc, 0, L"Detail");
        FrCreate(frame, 0x20000 | kFrStyleDisabled, kVnBuyChildBuy, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextBuy)), L"BtnBuy");
        FrCreate(frame, 0x20000, kVnBuyChildExit, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextExit)),
                 L"BtnExit");
        // Rows are added only once all children exist, since List() asserts that the scroll view
        // already has its content.
        AddRows(record);
        FrSetLayoutName(frame, L"VnBuy");
    }

    // The stock comes from the server: an item the item client does not
    // hold, or one offered twice, gets no row.
    void AddRows(const VnBuyRecord* record) {
        // A count with no ids drops the whole stock, not just one row.
        if (record->count && !record->items) {
            LogPrintfA(2, "VnBuyProc(): %u items offered without their ids", record->count);
            return;
        }
        HFrame list = List();
        for (uint32_t i = 0; i < record->count; ++i) {
            const uint32_t item = record->items[i];
            // Zero ids, ids the item client does not know, and ids already in the list are each
            // skipped with a log line; the list is keyed by item id.
            if (!item || !ItCliItemExists(item) || CtlFrameListGetItem(list, int32_t(item))) {
                LogPrintfA(2, "VnBuyProc(): offered item %u is unknown or offered twice; left out", item);
                continue;
            }
            const RowParam param = {item, &record->head};
            CtlFrameListAddItem(list, int32_t(item), {0, VnBuyItemProc, uintptr_t(&param)});
        }
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kVnBuyChildBuy:
            if (n->code == kCtlBtnNotifyClicked.code)
                Buy();
            break;
        case kVnBuyChildExit:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotify(frame, kVnPageNotifyClose);
            break;
        case kVnBuyChildList:
            OnListNotify(n);
            break;
        case kVnBuyChildDetail:
            if (n->code == kVnItemNotifyAffordable.code && !Pending())
                FrEnable(Child(kVnBuyChildBuy), n->wparam ? 1 : 0);
            else if (n->code == kVnItemNotifyAskFactor.code && n->lparam)
                *FrLParam(kVnItemNotifyAskFactor, n) = factor;
            break;
        default:
            break;
        }
    }

    void OnListNotify(const FrNotifyRecord* n) {
        HFrame detail = Child(kVnBuyChildDetail);
        switch (n->code) {
        case kCtlFrameListNotifyItem.code: {
            const auto* note = FrWParam(kCtlFrameListNotifyItem, n);
            if (!note)
                break;
            if (note->code == kVnItemNotifyDoubleClick.code && !Pending())
                FrSend(Child(kVnBuyChildBuy), kCtlBtnClick);
            else if (note->code == kVnItemNotifyAskFactor.code && note->lparam)
                *FrLParam(kVnItemNotifyAskFactor, note) = factor;
            break;
        }
        case kCtlFrameListNotifyCleared.code:
            // With the list emptied, the detail drops its item and hides, and Buy goes off.
            FrSend(detail, kVnItemForget);
            FrShow(detail, 0);
            FrEnable(Child(kVnBuyChildBuy), 0);
            break;
        case kCtlFrameListNotifySelected.code: {
            uint32_t item = 0;
            // The selected row is asked for its item id, which is then set on the detail.
            FrSend(CtlFrameListGetItem(List(), FrWParam(kCtlFrameListNotifySelected, n)), kVnItemGetItem, {}, &item);
            FrSend(detail, kVnItemSetItem, &item);
            FrShow(detail, 1);
            break;
        }
        default:
            break;
        }
    }

    void Buy() {
        HFrame detail = Child(kVnBuyChildDetail);
        uint32_t item = 0, quantity = 0;
        FrSend(detail, kVnItemGetItemOut, {}, &item);
        ASSERT(item);
        FrSend(detail, kVnItemGetQuantity, {}, &quantity);
        // The total is recomputed here from the page's factor and the detail's quantity, clamped
        // to the largest uint32_t, and sent with the single item and its quantity.
        const uint64_t total = uint64_t(VnBuyUnitPrice(item, factor)) * quantity;
        VnGetServices()->transact(kVnBuy, total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total), 0, nullptr, nullptr, 0, 1,
                            &item, &quantity);
        pending.flags |= kVnPendingBit;
        // One request at a time: the pending flag has room for one result.
        FrEnable(Child(kVnBuyChildBuy), 0);
    }

    // After a result the button follows the detail as it is now: the gold
    // or the selection may have changed meanwhile.
    void AfterResult() {
        HFrame detail = Child(kVnBuyChildDetail);
        uint32_t item = 0, affordable = 0;
        FrSend(detail, kVnItemGetItemOut, {}, &item);
        FrSend(detail, kVnBuyItemGetAffordable, {}, &affordable);
        // Buy comes back only when the detail still holds an item and its last stored
        // affordability is true.
        FrEnable(Child(kVnBuyChildBuy), item && affordable ? 1 : 0);
    }

    // Help on top; the list at the left and the detail at the right; the
    // gold and the buttons along the bottom.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Coordinates grow upward, so y near h is the top of the page. With w 600 and a line of
        // 24, Buy spans x 388 to 488 and Exit spans 494 to 594; the list spans 6 to 297 and the
        // detail 303 to 594.
        const float w = r->clientWidth, h = r->clientHeight;
        const float line = FrGetFontHeight(frame) * 1.6f, gap = 6, button = 100;
        VnPlace(Child(kVnBuyChildHelp), {gap, h - 2 * line, w - gap, h - gap});
        VnPlace(Child(kVnBuyChildExit), {w - gap - button, gap, w - gap, gap + line});
        VnPlace(Child(kVnBuyChildBuy), {w - 2 * (gap + button), gap, w - 2 * gap - button, gap + line});
        Vec2 text{};
        FrMeasure(&text, Child(kVnBuyChildGoldText), {0, 0});
        VnPlace(Child(kVnBuyChildGoldText), {gap, gap, gap + text.x, gap + line});
        // The carried gold fills the space from after the measured label to the middle of the
        // page.
        VnPlace(Child(kVnBuyChildGoldInv), {2 * gap + text.x, gap, w / 2, gap + line});
        const float top = h - 2 * line - gap, bottom = 2 * gap + line;
        VnPlace(Child(kVnBuyChildList), {gap, bottom, w / 2 - gap / 2, top});
        VnPlace(Child(kVnBuyChildDetail), {w / 2 + gap / 2, bottom, w - gap, top});
    }

    // The page's design size: the window around it measures as its pages do.
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {kPageWidth, kPageHeight}; }

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    HFrame List() const {
        HFrame list = CtlViewGetContent(Child(kVnBuyChildList));
        ASSERT(list);
        return list;
    }
    bool Pending() const { return (pending.flags & kVnPendingBit) != 0; }

    // Passed to VnPendingOnEvent on every service event; Buy sets kVnPendingBit in its flags, and
    // Pending reads it.
    VnPending pending = {kVnBuy, kVnBuyChildError, kSoundBought};
    float factor = 1.0f;
};

}  // namespace

uint32_t VnBuyUnitPrice(uint32_t item, float factor) {
    const uint32_t value = ItCliGetItemModel(item).extra;
    // The item's extra value times the factor, doubled, is rounded by VnRoundPrice; an extra of 15
    // at factor 1.0 passes 30.0.
    return VnRoundPrice(double(value) * double(factor) * 2.0);
}

uintptr_t VnBuyItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return BuyItemProc(m, w, l); }

uintptr_t VnBuyProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kChCliEventServiceValue.code || m->code == kChCliEventServiceClose.code) {
        CVnBuyPage* page = UiCtlInstanceGetObject<CVnBuyPage>(m);
        // Any result other than kVnResultNone re-derives the Buy button through AfterResult.
        if (VnPendingOnEvent(m->frame, &page->pending, m->code, w) != kVnResultNone)
            page->AfterResult();
        return 0;
    }
    // Other codes at or above kFrFirstControlCode go to the default procedure; the rest reach the
    // CVnBuyPage instance.
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CVnBuyPage>(m, w, l);
}
