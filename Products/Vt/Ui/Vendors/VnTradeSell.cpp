/*
 * Runs the trader's sell page. A player-inventory pane, filtered by VnTradeFilter, holds rows
 * driven by TradeSellItemProc, and a quote area holds a detail row and buttons. VnTradeSellProc
 * keeps a CVnTradeSellPage in the frame's user data and passes frame messages, child notifications
 * and registered client broadcasts to its handlers. Rows reported while the page is still building
 * only fill the price-check queue, which Build sends once the pane exists. The page state moves
 * from kVnTradeIdle to kVnTradeSellQuoting, kVnTradeQuoted and kVnTradeSellPending, and GoIdle
 * brings it back to idle from any of these, cancelling an open quote.
 */
#include "FrCodes.h"
#include "VnLocal.h"
#include <vector>
#include "CtlButton.h"
#include "CtlText.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "GmGold.h"
#include "GmTipItem.h"
#include "ItCli.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlTip.h"
#include "UiError.h"

// The trader's sell page: the player's goods of the trader's trade type,
// each price-checked with the server as it appears, and a sale only at a
// price the server quoted for the one item. The page walks the same cycle
// as the buy page: idle, quote asked, quote shown, sale sent.

namespace {

// The page reports this fixed size for kFrCodeMeasure.
constexpr float kPageWidth = 600, kPageHeight = 420;

constexpr uint32_t kTextExit = 967, kTextQuote = 1057, kTextSell = 1045, kTextHelp = 1058, kTextHelpQuote = 1059,
                   kTextRowGold = 1062, kTextUnknown = 1063, kTextQuantity = 1044;
constexpr uint32_t kLabelColour = 0xFFA0A0A0u, kCountColour = 0xFFFFEAB8u, kShortColour = 0xFFFC423Bu;
constexpr uint32_t kSoundSold = 144759;
// Bit tested in the item model's flags to choose between the stackable and non-stackable row
// layouts.
constexpr uint32_t kStackable = 0x80000;
constexpr uint32_t kQuantityEffects = 16;
constexpr uint32_t kTipFlags = 0xFF;
// Upper bound on how many item ids one price-check request carries.
constexpr uint32_t kPriceBatch = 16;
constexpr uint32_t kButtonStyle = 0x20000;

// A text of 0 creates the label with no initial string, as the quantity label does.
HFrame Label(HFrame parent, uint32_t style, int32_t id, uint32_t text, const wchar_t* name) {
    return FrCreate(parent, style, id, CtlTextProc, text ? uintptr_t(TextEncodeString(text)) : 0, name);
}
void SetColour(HFrame label, uint32_t colour) { FrSend(label, kCtlTextSetColour, &colour); }

// Yields 0 for a null id or an item the client no longer has, so callers comparing against the
// trade unit treat a vanished item as short.
uint32_t HeldQuantity(uint32_t item) { return item && ItCliItemExists(item) ? ItCliGetItemQuantity(item) : 0; }

// ---- The rows ---------------------------------------------------------------

// A row counts how many trade units its stack holds.
class CVnTradeSellItem : public CVnItem {
public:
    // refresh non-zero also re-picks the layout name; kVnTradeItemSetUnit calls with 0 so that
    // only the count text is redone.
    void Update(uint32_t refresh) override {
        VnItemUpdate(this, refresh);
        if (refresh && item) {
            const bool stackable = ItCliItemExists(item) && (ItCliGetItemModel(item).flags & kStackable);
            FrSetLayoutName(frame, IsDetail()     ? L"VnTradeSell-Item-Detail"
                                   : stackable ? L"VnTradeSell-Item"
                                               : L"VnTradeSell-Item-NonStackable");
        }
        HFrame text = Child(kVnTradeItemChildQuantity);
        if (!text)
            return;
        // A trade unit of 0 is treated as 1 so the division below cannot fault.
        const uint32_t unit = tradeUnit ? tradeUnit : 1;
        const uint32_t held = HeldQuantity(item);
        const uint32_t units = held / unit;
        // Example: unit 10 and 25 held give 2 units, shown in the count colour; unit 10 and 7 held
        // give 0, shown in the short colour; unit 1 and 1 held hides the label.
        const bool shown = item && (unit > 1 || units > 1);
        FrShow(text, shown);
        if (!shown)
            return;
        CtlTextSetText(text, TextEncodeStringArgs(kTextQuantity, 1, units, 0));
        SetColour(text, held < unit ? kShortColour : kCountColour);
    }

    void SetTip() override {
        // Units of 0 or 1 keep the base tip; larger units use the parts tip, which is given the
        // unit.
        if (tradeUnit < 2) {
            CVnItem::SetTip();
            return;
        }
        const GmTipItemPartsParam tip = {item, tradeUnit, kTipFlags};
        FrSetTip(frame, 0, GmTipItemPartsProc, &tip, sizeof tip);
    }

    uint32_t tradeUnit = 1;
};

uintptr_t TradeSellItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        CVnTradeSellItem* row = VnItemMake<CVnTradeSellItem>(m);
        const bool detail = row->IsDetail();
        // Detail rows always show the gold; list rows start with it hidden until a price arrives.
        FrCreate(m->frame, detail ? 0u : uint32_t(kFrStyleHidden), kVnItemChildGold, GmGoldProc, 0, L"Gold");
        if (!detail) {
            SetColour(Label(m->frame, 0x8000, kVnTradeItemChildGoldLabel, kTextRowGold, L"TxtGoldLabel"),
                      kLabelColour);
            Label(m->frame, 0x8000, kVnTradeItemChildGoldUnknown, kTextUnknown, L"TxtGoldUnknown");
            HFrame text = Label(m->frame, 0x20000, kVnTradeItemChildQuantity, 0, L"TxtQuantity");
            FrSend(text, kCtlTextSetEffects, kQuantityEffects);
        }
        // Base creation runs after the extra children exist, so the base code and later layout can
        // find them by id.
        VnItemCreate(row, FrCreateData<const uint32_t*>(w));
        return 0;
    }
    case kVnTradeItemSetPrice.code: {
        CVnItem* row = VnItemObject<CVnItem>(m);
        HFrame gold = row->Child(kVnItemChildGold);
        // In detail rows the gold is always visible, even for a price of 0.
        FrSend(gold, kGmGoldShow, FrWParam(kVnTradeItemSetPrice, w));
        if (!row->IsDetail()) {
            // In list rows a price of 0 means unknown: the unknown label replaces the gold.
            FrShow(gold, w != 0);
            FrShow(row->Child(kVnTradeItemChildGoldUnknown), w == 0);
        }
        return 0;
    }
    case kVnTradeItemSetUnit.code: {
        CVnTradeSellItem* row = VnItemObject<CVnTradeSellItem>(m);
        row->tradeUnit = FrWParam(kVnTradeItemSetUnit, w);
        row->SetTip();
        // Update(0) redraws the count for the new unit without renaming the layout.
        row->Update(0);
        return 0;
    }
    case kFrCodeLaidOut.code: {
        CVnItem* row = VnItemObject<CVnItem>(m);
        FrRect right{};
        VnItemPlace(row, FrWParam(kFrCodeLaidOut, w), &right);
        // The area right of the base row is split into thirds: count, gold label, price. Example:
        // x0 200 and x1 290 give a third of 30, so count 200–230, label 230–260 and price 260–290.
        const float third = (right.x1 - right.x0) / 3;
        // Only list rows have a quantity child, so a detail row's gold takes the whole right area.
        if (HFrame count = row->Child(kVnTradeItemChildQuantity)) {
            VnPlace(count, {right.x0, right.y0, right.x0 + third, right.y1});
            VnPlace(row->Child(kVnTradeItemChildGoldLabel), {right.x0 + third, right.y0, right.x0 + 2 * third, right.y1});
            const FrRect price = {right.x0 + 2 * third, right.y0, right.x1, right.y1};
            VnPlace(row->Child(kVnTradeItemChildGoldUnknown), price);
            VnPlace(row->Child(kVnItemChildGold), price);
        } else {
            VnPlace(row->Child(kVnItemChildGold), right);
        }
        return 0;
    }
    default:
        return VnItemProc(m, w, l);
    }
}

// ---- The page ---------------------------------------------------------------

class CVnTradeSellPage {
public:
    // queue holds item ids waiting for a price check; it starts with room for 32.
    explicit CVnTradeSellPage(HFrame page) : frame(page) { queue.reserve(32); }

    void Build(const VnTradeRecord* record) {
        // The record must describe a sell trade; its words give the trade unit and the trade type
        // passed to the filter.
        ASSERT(record && record->head.kind == kVnTradeSell);
        tradeUnit = record->words[kVnTradeWordUnit];
        HFrame background = FrCreate(frame, 0, kVnTradeSellChildBackground, UiFrameBorderProc, 0, L"QuoteBackground");
        FrSetHandlerFlags(background, UiFrameBorderProc, kUiPanelLookA, 0);
        // Priority -1 keeps the border behind the detail row and buttons that share its rectangle.
        FrSetPriority(background, -1);
        FrCreate(frame, kButtonStyle, kVnTradeSellChildExit, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextExit)),
                 L"BtnExit");
        // Quote and Sell start disabled; GoIdle below enables Quote only once a row is selected
        // and Ready holds.
        FrCreate(frame, kButtonStyle | kFrStyleDisabled, kVnTradeSellChildQuote, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextQuote)), L"BtnRequestQuote");
        FrCreate(frame, kButtonStyle | kFrStyleDisabled, kVnTradeSellChildSell, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextSell)), L"BtnSell");
        FrCreate(frame, uint32_t(kVnItemDetail) | kFrStyleHidden, kVnTradeSellChildDetail, VnTradeSellItemProc, 0,
                 L"ItemDetail");
        // The pane fills itself now and tells of every row: the price
        // checks wait in the queue until the page stands.
        const VnPlayerInventoryParam pane = {0, VnTradeFilter, record->words[kVnTradeWordType], VnTradeSellItemProc};
        // The pane parameter lives on the stack, so it is used only during this creation call.
        FrCreate(frame, 0, kVnTradeSellChildInventory, VnPlayerInventoryProc, uintptr_t(&pane), L"PlayerInventory");
        Label(frame, 0, kVnTradeSellChildHelp, kTextHelp, L"TxtHelp");
        Label(frame, 0, kVnTradeSellChildHelpQuote, kTextHelpQuote, L"TxtHelpQuote");
        FrSetLayoutName(frame, L"VnTradeSell");
        // While state is still kVnTradeBuilding, OnRowAdded only queues; this sends everything
        // collected while the pane filled itself.
        SendQueue();
        // Leaves the building state: from kVnTradeBuilding GoIdle sets idle without cancelling
        // anything, since no quote exists yet.
        GoIdle();
        // Broadcasts are registered only after the page is fully built, so no handler sees a
        // half-made page.
        for (uint32_t code : std::initializer_list<uint32_t>{kChCliEventServiceValue.code, kChCliEventPriceList.code, kChCliEventServiceClose.code, kChCliEventTradeValue.code, kItCliEventItemRemoved.code,
                              kItCliEventItemChanged.code})
            FrRegisterBroadcast(frame, code);
    }

    void Destroy() {
        // Only a requested or shown quote is given back; a sale already sent is left to finish.
        if (state == kVnTradeQuoted || state == kVnTradeSellQuoting)
            VnGetServices()->cancelQuote(kVnTradeSell);
    }

    // The selected item must still hold at least one trade unit; in any state but idle this is
    // false.
    bool Ready() const { return state == kVnTradeIdle && selected && HeldQuantity(selected) >= tradeUnit; }

    void GoIdle() {
        // Resetting state and the quoted item/price happens only on a real transition; the frame
        // updates below run on every call.
        if (state != kVnTradeIdle) {
            if (state == kVnTradeQuoted || state == kVnTradeSellQuoting)
                VnGetServices()->cancelQuote(kVnTradeSell);
            state = kVnTradeIdle;
            quotedItem = 0;
            quotedPrice = 0;
        }
        HFrame detail = Child(kVnTradeSellChildDetail);
        // The detail row forgets its item so a stale quote is not shown next time.
        FrSend(detail, kVnItemForget);
        FrShow(detail, 0);
        HFrame quote = Child(kVnTradeSellChildQuote);
        FrEnable(quote, Ready() ? 1 : 0);
        FrShow(quote, 1);
        FrEnable(Child(kVnTradeSellChildSell), 0);
        FrShow(Child(kVnTradeSellChildHelpQuote), 1);
    }

    // A tab change gives an open quote back; a sale on its way keeps its
    // state, or its result, good or bad, would be lost.
    void OnTabChanged() {
        if (state != kVnTradeSellPending)
            GoIdle();
    }

    HFrame RowOf(uint32_t item) const {
        HFrame row = 0;
        // The pane fills row through the pointer; it stays 0 when no row shows the item.
        FrSend(Child(kVnTradeSellChildInventory), kVnInventoryFindRow, item, &row);
        return row;
    }

    void OnRowAdded(uint32_t item) {
        HFrame row = RowOf(item);
        if (!row)
            return;  // equipped items are not traded
        // Each new row gets the trade unit both as its quantity and as its unit, so its count and
        // tip reflect one trade unit.
        FrSend(row, kVnItemSetQuantity, tradeUnit);
        FrSend(row, kVnTradeItemSetUnit, tradeUnit);
        uint32_t shown = 0;
        FrSend(Child(kVnTradeSellChildInventory), kVnInventoryIsShown, item, &shown);
        // Only rows the pane reports as shown are price-checked.
        if (shown)
            queue.push_back(item);
        // During Build the queue is sent in one pass at its end.
        if (state != kVnTradeBuilding)
            SendQueue();
    }

    // From the end, at most a batch a request.
    void SendQueue() {
        while (!queue.empty()) {
            // Example: 40 queued items go out as ids 24–39, then 8–23, then 0–7; each batch is
            // taken from the back, so resize drops exactly what was sent.
            const uint32_t n = queue.size() < kPriceBatch ? uint32_t(queue.size()) : kPriceBatch;
            // Unlike RequestQuote this passes 1 as the second argument and n ids instead of one.
            VnGetServices()->requestQuote(kVnTradeSell, 1, 0, n, queue.data() + queue.size() - n, 0, 0, nullptr);
            queue.resize(queue.size() - n);
        }
    }

    void OnPriceList(const VnPriceList* prices) {
        // Price lists for other trade kinds are ignored.
        if (!prices || prices->value != kVnTradeSell)
            return;
        // A non-empty list missing either array is logged and dropped whole rather than read.
        if (prices->count && (!prices->entries || !prices->costs)) {
            LogPrintfA(2, "VnTradeSellProc(): %u prices without their items", prices->count);
            return;
        }
        for (uint32_t i = 0; i < prices->count; ++i)
            if (HFrame row = RowOf(prices->entries[i]))
                FrSend(row, kVnTradeItemSetPrice, prices->costs[i]);
    }

    void RequestQuote() {
        // Reached only from the Quote button, which GoIdle enables only when Ready holds.
        ASSERT(state == kVnTradeIdle && selected);
        const uint32_t item = selected;
        VnGetServices()->requestQuote(kVnTradeSell, 0, 0, 1, &item, 0, 0, nullptr);
        // Quote stays disabled until the answer returns or GoIdle re-evaluates it.
        FrEnable(Child(kVnTradeSellChildQuote), 0);
        state = kVnTradeSellQuoting;
        quotedItem = item;
    }

    void OnQuote(const ChCliTradeValueEvent* record) {
        // Only an answer for the item currently being quoted is accepted; late answers after
        // GoIdle are dropped since state is no longer quoting.
        if (!record || state != kVnTradeSellQuoting || record->a != quotedItem)
            return;
        HFrame row = RowOf(quotedItem);
        if (!row) {
            // The quote is abandoned if the item's row is gone; GoIdle also cancels it with the
            // server.
            LogPrintfA(2, "VnTradeSellProc(): quoted item %u has no row", quotedItem);
            GoIdle();
            return;
        }
        quotedPrice = record->b;
        state = kVnTradeQuoted;
        uint32_t item = 0;
        // The row's own item data is copied into the detail row, which then shows one trade unit
        // at the quoted price.
        FrSend(row, kVnItemGetItem, {}, &item);
        HFrame detail = Child(kVnTradeSellChildDetail);
        FrSend(detail, kVnItemSetItem, &item);
        FrSend(detail, kVnItemSetQuantity, tradeUnit);
        FrSend(detail, kVnTradeItemSetPrice, quotedPrice);
        FrShow(Child(kVnTradeSellChildQuote), 0);
        FrShow(Child(kVnTradeSellChildHelpQuote), 0);
        FrShow(detail, 1);
        FrEnable(Child(kVnTradeSellChildSell), 1);
    }

    // The whole item goes: the trader takes one trade unit of it.
    void Sell() {
        ASSERT(state == kVnTradeQuoted && quotedItem);
        const uint32_t item = quotedItem;
        // The quoted price goes back to the server with the sale.
        VnGetServices()->transact(kVnTradeSell, 0, 1, &item, nullptr, quotedPrice, 0, nullptr, nullptr);
        state = kVnTradeSellPending;
        FrEnable(Child(kVnTradeSellChildSell), 0);
    }

    // record[0] carries the trade kind; only a close for a sell while a sale is pending counts.
    void OnDone(const uint32_t* record) {
        if (!record || record[0] != kVnTradeSell || state != kVnTradeSellPending)
            return;
        // If the stack is still listed, its row gets the price just paid, so it need not wait for
        // a new check.
        if (HFrame row = RowOf(quotedItem))
            FrSend(row, kVnTradeItemSetPrice, quotedPrice);
        // GoIdle here finds state pending, so it cancels no quote and just resets.
        GoIdle();
        VnPlaySound(kSoundSold);
    }

    void OnFailed(const ChCliServiceValueEvent* record) {
        // Service errors count only while the page is waiting on the server, for a quote or for a
        // sale.
        if (!record || record->kind != kVnTradeSell ||
            (state != kVnTradeSellQuoting && state != kVnTradeSellPending))
            return;
        // Any earlier error dialog is destroyed first, so the new one can take the same child id.
        if (HFrame old = Child(kVnTradeSellChildError))
            FrDestroy(old);
        UiShowErrorDialog(frame, kVnTradeSellChildError, TextEncodeString(VnErrorTextId(kVnTradeSell, record->value)), 0,
                          0);
        // From the quoting state this also cancels the request with the server.
        GoIdle();
    }

    // The sold item leaving the bags is the sale's end as much as the
    // server's word.
    void OnItemRemoved(const ItCliPlaceEvent* record) {
        if (!record)
            return;
        const uint32_t item = record->item;
        // An item id of 0 never matches, so a cleared quotedItem cannot trigger a reset.
        if (item && item == quotedItem) {
            if (state == kVnTradeQuoted || state == kVnTradeSellQuoting) {
                GoIdle();
            } else if (state == kVnTradeSellPending) {
                GoIdle();
                VnPlaySound(kSoundSold);
            }
        }
        // The removed item is also dropped from the queue by swapping in the last entry; queue
        // order only decides how ids are grouped into batches.
        for (size_t i = 0; i < queue.size(); ++i)
            if (queue[i] == item) {
                queue[i] = queue.back();
                queue.pop_back();
                break;
            }
    }

    void OnItemChanged(const uint32_t* record) {
        if (!record)
            return;
        const uint32_t item = record[0];
        // While idle, a change to the selected stack only re-checks whether Quote may be enabled.
        if (state == kVnTradeIdle) {
            if (item && item == selected)
                FrEnable(Child(kVnTradeSellChildQuote), Ready() ? 1 : 0);
            return;
        }
        // Otherwise only the quoted item falling below one trade unit matters. Example: unit 5 and
        // a stack going from 12 to 3 ends the cycle, and while pending it counts as sold.
        if (!item || item != quotedItem || HeldQuantity(item) >= tradeUnit)
            return;
        const bool sold = state == kVnTradeSellPending;
        if (sold || state == kVnTradeQuoted || state == kVnTradeSellQuoting) {
            GoIdle();
            if (sold)
                VnPlaySound(kSoundSold);
        }
    }

    void OnChildNotify(const FrNotifyRecord* n) {
        switch (n->childId) {
        case kVnTradeSellChildExit:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotify(frame, kVnPageNotifyClose);
            break;
        case kVnTradeSellChildQuote:
            if (n->code == kCtlBtnNotifyClicked.code)
                RequestQuote();
            break;
        case kVnTradeSellChildSell:
            if (n->code == kCtlBtnNotifyClicked.code)
                Sell();
            break;
        case kVnTradeSellChildInventory:
            if (n->code == kVnInventoryNotifyAdded.code) {
                // Rows are reported as they are created, including during Build.
                OnRowAdded(FrWParam(kVnInventoryNotifyAdded, n));
            } else if (n->code == kVnInventoryNotifySelected.code) {
                const uint32_t* item = FrWParam(kVnInventoryNotifySelected, n);
                // The selection is always stored, but a pending sale or a page still building
                // keeps its state.
                selected = item ? *item : 0;
                if (state != kVnTradeSellPending && state != kVnTradeBuilding)
                    GoIdle();
            }
            break;
        default:
            break;
        }
    }

    // The pane at the left, the quote at the right, the buttons below.
    void Place(const FrLaidOutRecord* r) {
        const float w = r->clientWidth, h = r->clientHeight;
        // Row height is 1.6 font heights. Example: a 20-pixel font gives a line of 32, so on a
        // 600×420 page the help spans y 356–414, the inventory x 6–297 and y 44–350, and the quote
        // area x 303–594.
        const float line = FrGetFontHeight(frame) * 1.6f, gap = 6, button = 110;
        VnPlace(Child(kVnTradeSellChildHelp), {gap, h - 2 * line, w - gap, h - gap});
        VnPlace(Child(kVnTradeSellChildExit), {w - gap - button, gap, w - gap, gap + line});
        // Sell sits one button width plus gap inside Exit: with w 600, x runs 368–478 against
        // Exit's 484–594.
        VnPlace(Child(kVnTradeSellChildSell), {w - 2 * (gap + button), gap, w - 2 * gap - button, gap + line});
        const float top = h - 2 * line - gap, bottom = 2 * gap + line;
        VnPlace(Child(kVnTradeSellChildInventory), {gap, bottom, w / 2 - gap / 2, top});
        const FrRect quote = {w / 2 + gap / 2, bottom, w - gap, top};
        VnPlace(Child(kVnTradeSellChildBackground), quote);
        VnPlace(Child(kVnTradeSellChildDetail), {quote.x0 + gap, quote.y0 + gap, quote.x1 - gap, quote.y1 - gap});
        const float middle = (quote.y0 + quote.y1) / 2;
        // The quote help fills the lower half of the quote area, and the Quote button sits just
        // inside the upper half, centred.
        VnPlace(Child(kVnTradeSellChildHelpQuote), {quote.x0 + gap, middle, quote.x1 - gap, quote.y1 - gap});
        const float cx = (quote.x0 + quote.x1) / 2;
        VnPlace(Child(kVnTradeSellChildQuote), {cx - button / 2, middle - line - gap, cx + button / 2, middle - gap});
    }

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }

    HFrame frame;
    uint32_t quotedItem = 0;
    uint32_t quotedPrice = 0;
    std::vector<uint32_t> queue;  // items whose price check is yet to be sent
    uint32_t selected = 0;
    uint32_t tradeUnit = 0;
    uint32_t state = kVnTradeBuilding;
};

CVnTradeSellPage* Page(const FrMessage* m) {
    // The page pointer is set at kFrCodeCreate and cleared at kFrCodeDestroy; messages in between
    // rely on it.
    ASSERT(m->userData && *m->userData);
    return reinterpret_cast<CVnTradeSellPage*>(*m->userData);
}

}  // namespace

uint32_t VnTradeFilter(uint32_t item, uint32_t tradeType) {
    // Modifiers are read only from described items; the rest wait hidden
    // until the change event that describes them.
    if (!ItCliItemIsComplete(item))
        return 1;
    const ItemClient::CItemModel model = ItCliGetItemModel(item);
    const uint32_t c = model.typeCode, f = model.flags;
    bool shown = false;
    switch (tradeType) {
    case 10: {
        uint32_t value = 0;
        const int32_t kind = int32_t(ItCliGetItemMod590(item, &value));
        // The modifier kind is read as signed, so a negative result passes the range test.
        shown = !(f & 0x100) && c == 10 && (kind < 0 || kind > 1) && kind != 14;
        break;
    }
    case 11:
        shown = !(f & 0x100) && c == 11 && (f & 0x20);
        break;
    case 14:
        shown = c == 14;
        break;
    case 31:
        shown = c == 31;
        break;
    case kVnTradeTypeProfessions:
        shown = c == 8 && ItCliGetUpgradeTarget(item) == 0 && !(f & 0x800000);
        break;
    case 258:
        shown = !(f & 0x100) && c == 11 && !(f & 0x20) && !(f & 0x20000);
        break;
    // Trade types not listed here hide every item.
    default:
        break;
    }
    return shown ? 0 : 1;
}

uintptr_t VnTradeSellItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return TradeSellItemProc(m, w, l); }

uintptr_t VnTradeSellProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        ASSERT(m->userData && !*m->userData);
        // The page is constructed in place in memory from MEM_ALLOC; kFrCodeDestroy pairs this
        // with an explicit destructor call and MemFree.
        auto* page = new (MEM_ALLOC(sizeof(CVnTradeSellPage), 0)) CVnTradeSellPage(m->frame);
        *m->userData = reinterpret_cast<uintptr_t>(page);
        page->Build(FrCreateData<const VnTradeRecord*>(w));
        break;
    }
    case kFrCodeDestroy.code: {
        CVnTradeSellPage* page = Page(m);
        // Destroy runs before the destructor so an open quote is given back while the page is
        // intact.
        page->Destroy();
        page->~CVnTradeSellPage();
        MemFree(page);
        *m->userData = 0;
        break;
    }
    case kFrCodeChildNotify.code:
        Page(m)->OnChildNotify(FrWParam(kFrCodeChildNotify, w));
        break;
    case kFrCodeLaidOut.code:
        Page(m)->Place(FrWParam(kFrCodeLaidOut, w));
        break;
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {kPageWidth, kPageHeight};
        return 0;
    case kVnPageTabChanged.code:
        Page(m)->OnTabChanged();
        return 0;
    case kVnTradeGetState.code:
        ASSERT(l);
        *FrLParam(kVnTradeGetState, l) = Page(m)->state;
        return 0;
    case kChCliEventServiceValue.code:
        Page(m)->OnFailed(FrWParam(kChCliEventServiceValue, w));
        return 0;
    case kChCliEventPriceList.code:
        Page(m)->OnPriceList(FrWParam(kChCliEventPriceList, w));
        return 0;
    case kChCliEventServiceClose.code:
        Page(m)->OnDone(FrWParam(kChCliEventServiceClose, w));
        return 0;
    case kChCliEventTradeValue.code:
        Page(m)->OnQuote(FrWParam(kChCliEventTradeValue, w));
        return 0;
    case kItCliEventItemRemoved.code:
        Page(m)->OnItemRemoved(FrWParam(kItCliEventItemRemoved, w));
        return 0;
    case kItCliEventItemChanged.code:
        Page(m)->OnItemChanged(FrWParam(kItCliEventItemChanged, w));
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
