/*
 * The page object is allocated on create, kept in the frame's user word and freed on destroy.
 * VnTradeBuyProc routes frame codes, and the five broadcasts registered in Build, to the object's
 * methods. A price list fills the list with one row per item, and selecting a row enables Quote.
 * The quote reply fills the detail row and enables Buy when the carried gold covers the price. The
 * purchase result, good or bad, returns the page to idle through GoIdle, which resets the
 * controls. For profession trades, a row of profession buttons filters the list.
 */
#include "FrCodes.h"
#include "VnLocal.h"
#include <initializer_list>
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
#include "UiCtlTip.h"
#include "UiError.h"

// The trader's buy page: the server's price list, and a purchase only at a
// price the server quoted for the one item. The page walks a small cycle:
// idle, quote asked, quote shown, purchase sent; an open quote is given
// back whenever the page leaves it.

namespace {

constexpr float kPageWidth = 600, kPageHeight = 420;

constexpr uint32_t kTextBuy = 964, kTextExit = 967, kTextQuote = 1050, kTextHelp = 1051, kTextHelpBooks = 99907,
                   kTextHelpQuote = 1052, kTextGold = 1043, kTextRowGold = 1053, kTextUnknown = 1054;
constexpr uint32_t kTradeTypeBooks = 14;
constexpr uint32_t kGoldTextColour = 0xFFFFEAB8u, kLabelColour = 0xFFA0A0A0u;
constexpr uint32_t kSoundBought = 144759;
constexpr uint32_t kErrorNotOffered = 10;
constexpr uint32_t kButtonStyle = 0x20000;

// The profession buttons from the first child id down: name, profession,
// style (the first of the radio group marked).
struct ProfessionButton {
    int32_t id;
    const wchar_t* name;
    uint32_t profession;
    uint32_t style;
};
// Ids run from 13 down to 3. The first entry, profession 0, is the filter for goods of no
// profession; the rest cover professions 1 to 10.
const ProfessionButton kProfessionButtons[] = {
    {13, L"profBtn10", 0, 0xC0100}, {12, L"profBtn9", 9, 0x40100}, {11, L"profBtn8", 10, 0x40100},
    {10, L"profBtn7", 8, 0x40100},  {9, L"profBtn6", 7, 0x40100},  {8, L"profBtn5", 6, 0x40100},
    {7, L"profBtn4", 5, 0x40100},   {6, L"profBtn3", 4, 0x40100},  {5, L"profBtn2", 3, 0x40100},
    {4, L"profBtn1", 2, 0x40100},   {3, L"profBtn0", 1, 0x40100},
};

// Without a player inventory the carried gold counts as 0, so Buy stays disabled for any price
// above 0.
uint32_t CarriedGold() { return ItCliHasPlayerInventory() ? ItCliGetGoldCharacter() : 0; }

HFrame Label(HFrame parent, uint32_t style, int32_t id, uint32_t text, const wchar_t* name) {
    return FrCreate(parent, style, id, CtlTextProc, uintptr_t(TextEncodeString(text)), name);
}
void SetColour(HFrame label, uint32_t colour) { FrSend(label, kCtlTextSetColour, &colour); }

// ---- The rows ---------------------------------------------------------------

uintptr_t TradeBuyItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        CVnItem* row = VnItemMake<CVnItem>(m);
        const bool detail = row->IsDetail();
        // A row's price is unknown until the price list names it.
        FrCreate(m->frame, detail ? 0x20000u : uint32_t(kFrStyleHidden), kVnItemChildGold, GmGoldProc, 0, L"Gold");
        // Only list rows get the gold label and the unknown-price text.
        if (!detail) {
            SetColour(Label(m->frame, 0x8000, kVnTradeItemChildGoldLabel, kTextRowGold, L"TxtGoldLabel"),
                      kLabelColour);
            Label(m->frame, 0x8000, kVnTradeItemChildGoldUnknown, kTextUnknown, L"TxtGoldUnknown");
        }
        VnItemCreate(row, FrCreateData<const uint32_t*>(w));
        FrSetLayoutName(m->frame, detail ? L"VnTradeBuy-Item-Detail" : L"VnTradeBuy-Item");
        return 0;
    }
    case kVnTradeItemSetPrice.code: {
        CVnItem* row = VnItemObject<CVnItem>(m);
        HFrame gold = row->Child(kVnItemChildGold);
        // A price of 0 counts as unknown: a list row then shows the unknown text instead of the
        // gold. The detail row always shows the gold.
        FrSend(gold, kGmGoldShow, FrWParam(kVnTradeItemSetPrice, w));
        if (!row->IsDetail()) {
            FrShow(gold, w != 0);
            FrShow(row->Child(kVnTradeItemChildGoldUnknown), w == 0);
        }
        return 0;
    }
    case kFrCodeLaidOut.code: {
        CVnItem* row = VnItemObject<CVnItem>(m);
        FrRect right{};
        VnItemPlace(row, FrWParam(kFrCodeLaidOut, w), &right);
        const float half = (right.x1 - right.x0) / 2;
        // Only list rows have the label. On those rows the unknown text and the gold share the
        // right half, with one of them shown. On the detail row the gold takes the whole right
        // area.
        if (HFrame label = row->Child(kVnTradeItemChildGoldLabel)) {
            VnPlace(label, {right.x0, right.y0, right.x0 + half, right.y1});
            VnPlace(row->Child(kVnTradeItemChildGoldUnknown), {right.x0 + half, right.y0, right.x1, right.y1});
            VnPlace(row->Child(kVnItemChildGold), {right.x0 + half, right.y0, right.x1, right.y1});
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

class CVnTradeBuyPage {
public:
    explicit CVnTradeBuyPage(HFrame page) : frame(page) {}

    void Build(const VnTradeRecord* record) {
        ASSERT(record && record->head.kind == kVnTradeBuy);
        // Profession buttons exist only for profession trades, and professionFilter records that
        // for OnPriceList and Place.
        if (record->words[kVnTradeWordType] == kVnTradeTypeProfessions) {
            professionFilter = 1;
            for (const ProfessionButton& b : kProfessionButtons) {
                HFrame button = FrCreate(frame, b.style, b.id, VnProfessionButtonProc, 0, b.name);
                FrSend(button, kVnProfessionSet, b.profession);
            }
        }
        // tradeUnit is the quantity shown on each row and on the detail.
        tradeUnit = record->words[kVnTradeWordUnit];
        HFrame background = FrCreate(frame, 0, kVnTradeBuyChildBackground, UiFrameBorderProc, 0, L"QuoteBackground");
        FrSetHandlerFlags(background, UiFrameBorderProc, kUiPanelLookA, 0);
        FrSetPriority(background, -1);
        FrCreate(frame, kButtonStyle | kFrStyleDisabled, kVnTradeBuyChildBuy, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextBuy)), L"BtnBuy");
        FrCreate(frame, kButtonStyle, kVnTradeBuyChildExit, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextExit)),
                 L"BtnExit");
        FrCreate(frame, kButtonStyle | kFrStyleDisabled, kVnTradeBuyChildQuote, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextQuote)), L"BtnRequestQuote");
        FrCreate(frame, kGmGoldNoDrag | kGmGoldCarried, kVnTradeBuyChildGoldInv, GmGoldProc, 0, L"GoldInv");
        FrCreate(frame, uint32_t(kVnItemDetail) | kFrStyleHidden, kVnTradeBuyChildDetail, VnTradeBuyItemProc, 0,
                 L"ItemDetail");
        const CtlViewChild content = {kCtlFrameListSelectNext | kCtlFrameListSelectFirst, CtlFrameListSelectProc, 0};
        HFrame view = FrCreate(frame, 0x20000, kVnTradeBuyChildList, UiCtlScrollViewProc, 0, L"ListItems");
        CtlViewSetContent(view, &content);
        FrAddHandler(view, UiFrameBorderProc, 0);
        SetColour(Label(frame, 0x28000, kVnTradeBuyChildGoldText, kTextGold, L"TxtGoldLabel"), kGoldTextColour);
        Label(frame, 0, kVnTradeBuyChildHelp, record->words[kVnTradeWordType] == kTradeTypeBooks ? kTextHelpBooks : kTextHelp,
              L"TxtHelp");
        Label(frame, 0, kVnTradeBuyChildHelpQuote, kTextHelpQuote, L"TxtHelpQuote");
        FrSetLayoutName(frame, L"VnTradeBuy");
        // The state is still kVnTradeBuilding here, so GoIdle gives back no quote. It sets the
        // state to idle, and Quote stays disabled while nothing is selected.
        GoIdle();
        // Broadcasts are registered last, once the children and the state they act on exist.
        for (uint32_t code : std::initializer_list<uint32_t>{kChCliEventServiceValue.code, kChCliEventPriceList.code, kChCliEventServiceClose.code, kChCliEventTradeValue.code, kItCliEventGoldCarried.code})
            FrRegisterBroadcast(frame, code);
    }

    // An open quote is the server's to keep until it is given back.
    void Destroy() {
        // Both a quote being asked for and one already shown are given back when the page goes.
        if (state == kVnTradeQuoted || state == kVnTradeBuyQuoting)
            VnGetServices()->cancelQuote(kVnTradeBuy);
    }

    void GoIdle() {
        // The controls are reset even when the page is already idle, so a call from idle brings
        // the buttons back in line with the selection.
        if (state != kVnTradeIdle) {
            if (state == kVnTradeQuoted || state == kVnTradeBuyQuoting)
                VnGetServices()->cancelQuote(kVnTradeBuy);
            state = kVnTradeIdle;
            quotedItem = 0;
            quotedPrice = 0;
        }
        FrEnable(Child(kVnTradeBuyChildBuy), 0);
        int32_t selected = 0;
        HFrame quote = Child(kVnTradeBuyChildQuote);
        // Quote is enabled only when the list has a selection.
        FrEnable(quote, CtlFrameListGetSelection(List(), &selected) ? 1 : 0);
        FrShow(quote, 1);
        HFrame detail = Child(kVnTradeBuyChildDetail);
        FrSend(detail, kVnItemForget);
        FrShow(detail, 0);
        FrShow(Child(kVnTradeBuyChildHelpQuote), 1);
    }

    // A tab change gives an open quote back; a purchase on its way keeps
    // its state, or its result, good or bad, would be lost.
    void OnTabChanged() {
        if (state != kVnTradeBuyPending)
            GoIdle();
    }

    // List item ids are the item ids themselves, as OnPriceList adds them.
    void RequestQuote() {
        int32_t selected = 0;
        const int has = CtlFrameListGetSelection(List(), &selected);
        ASSERT(state == kVnTradeIdle && has);
        const uint32_t item = uint32_t(selected);
        VnGetServices()->requestQuote(kVnTradeBuy, 0, 0, 0, nullptr, 0, 1, &item);
        // Disabling Quote stops a second request from being sent. quotedItem is kept so that the
        // reply can be matched.
        FrEnable(Child(kVnTradeBuyChildQuote), 0);
        quotedItem = item;
        state = kVnTradeBuyQuoting;
    }

    // Replies that arrive in any state other than quoting, or that name another item, are ignored.
    void OnQuote(const ChCliTradeValueEvent* record) {
        if (!record || state != kVnTradeBuyQuoting || record->a != quotedItem)
            return;
        HFrame row = CtlFrameListGetItem(List(), int32_t(quotedItem));
        // The row may have gone with a new price list; going idle from quoting gives the quote
        // back.
        if (!row) {
            LogPrintfA(2, "VnTradeBuyProc(): quoted item %u is no longer offered", quotedItem);
            GoIdle();
            return;
        }
        state = kVnTradeQuoted;
        quotedPrice = record->b;
        uint32_t item = 0;
        FrSend(row, kVnItemGetItem, {}, &item);
        HFrame detail = Child(kVnTradeBuyChildDetail);
        FrSend(detail, kVnItemSetItem, &item);
        FrSend(detail, kVnItemSetQuantity, tradeUnit);
        FrSend(detail, kVnTradeItemSetPrice, quotedPrice);
        FrShow(Child(kVnTradeBuyChildQuote), 0);
        FrShow(Child(kVnTradeBuyChildHelpQuote), 0);
        FrShow(detail, 1);
        // For example, a price of 120 with 100 gold carried leaves Buy disabled until a gold
        // broadcast finds enough.
        FrEnable(Child(kVnTradeBuyChildBuy), CarriedGold() >= quotedPrice ? 1 : 0);
    }

    void OnGoldChanged() {
        if (state == kVnTradeQuoted)
            FrEnable(Child(kVnTradeBuyChildBuy), CarriedGold() >= quotedPrice ? 1 : 0);
    }

    void Buy() {
        ASSERT(state == kVnTradeQuoted && quotedItem);
        const uint32_t item = quotedItem;
        // The purchase carries the quoted price and the one item.
        VnGetServices()->transact(kVnTradeBuy, quotedPrice, 0, nullptr, nullptr, 0, 1, &item, nullptr);
        // While pending, list clear and selection notifications and tab changes do not send the
        // page back to idle.
        state = kVnTradeBuyPending;
        FrEnable(Child(kVnTradeBuyChildBuy), 0);
    }

    // Only the close of a buy counts, and only while a purchase is pending.
    void OnDone(const uint32_t* record) {
        if (!record || record[0] != kVnTradeBuy || state != kVnTradeBuyPending)
            return;
        // The row keeps the price paid, and GoIdle from pending gives back no quote.
        if (HFrame row = CtlFrameListGetItem(List(), int32_t(quotedItem)))
            FrSend(row, kVnTradeItemSetPrice, quotedPrice);
        GoIdle();
        VnPlaySound(kSoundBought);
    }

    // Failures count while a quote is being asked for or a purchase is on its way.
    void OnFailed(const ChCliServiceValueEvent* record) {
        if (!record || record->kind != kVnTradeBuy || (state != kVnTradeBuyPending && state != kVnTradeBuyQuoting))
            return;
        // Only one error dialog is kept at a time: an older one is destroyed first.
        if (HFrame old = Child(kVnTradeBuyChildError))
            FrDestroy(old);
        // The trader no longer offers what was asked about. The code comes
        // from the server: after a purchase there is no quote to take back.
        if (record->value == kErrorNotOffered) {
            // While a quote is being asked for, the item that is no longer offered is removed from
            // the list.
            if (state == kVnTradeBuyQuoting && quotedItem)
                FrSend(List(), kCtlFrameListRemove, int32_t(quotedItem));
            else
                LogPrintfA(2, "VnTradeBuyProc(): 'not offered' after a purchase; the offer is kept");
        }
        UiShowErrorDialog(frame, kVnTradeBuyChildError, TextEncodeString(VnErrorTextId(kVnTradeBuy, record->value)), 0, 0);
        GoIdle();
    }

    // Only a buy price list is taken.
    void OnPriceList(const VnPriceList* prices) {
        if (!prices || prices->value != kVnTradeBuy)
            return;
        // A count without both arrays is logged and dropped before anything on the page changes.
        if (prices->count && (!prices->entries || !prices->costs)) {
            LogPrintfA(2, "VnTradeBuyProc(): %u prices without their items", prices->count);
            return;
        }
        // Any open quote is given back before the list it refers to is cleared.
        GoIdle();
        HFrame list = List();
        FrSend(list, kCtlFrameListClear);
        for (uint32_t i = 0; i < prices->count; ++i) {
            const uint32_t item = prices->entries[i];
            // Item 0 and repeated items are left out, so the first price given for an item is the
            // one that stands.
            if (!item || CtlFrameListGetItem(list, int32_t(item))) {
                LogPrintfA(2, "VnTradeBuyProc(): item %u priced twice or zero; left out", item);
                continue;
            }
            // The row's id is the item id, which Filter, the quote and the purchase result all
            // look up.
            HFrame row = CtlFrameListAddItem(list, int32_t(item), {0, VnTradeBuyItemProc, uintptr_t(&item)});
            FrSend(row, kVnItemSetQuantity, tradeUnit);
            FrSend(row, kVnTradeItemSetPrice, prices->costs[i]);
        }
        if (!professionFilter)
            return;
        // The button for the player's profession is checked and the list is filtered for it. When
        // no button matches, none is checked, but the filter still applies.
        const uint32_t profession = VnGetServices()->playerProfession();
        for (const ProfessionButton& b : kProfessionButtons)
            if (b.profession == profession)
                FrSend(Child(b.id), kCtlBtnSetChecked, 1);
        Filter(profession);
    }

    // Profession 0 stands for the goods of no profession.
    void Filter(uint32_t profession) {
        HFrame list = List();
        HFrame row = 0;
        int32_t id = 0;
        CtlFrameListFindItem(list, kCtlFrameListFirst, 0, &row, &id);
        while (row) {
            const uint32_t item = uint32_t(id);
            // Items the client has not described have no profession yet.
            const uint32_t of = ItCliItemIsComplete(item) ? ItCliGetItemProfession(item) : kVnProfessionNone;
            // For example, filter 3 shows only items of profession 3. Filter 0 shows items of
            // profession 0, items not yet described and items with kVnProfessionNone.
            const bool show = profession == 0 ? of == 0 || of == kVnProfessionNone : of == profession;
            CtlFrameListShowItem(list, id, show ? 1 : 0);
            // row is cleared before each lookup, so the walk ends once a lookup leaves it at 0.
            row = 0;
            CtlFrameListFindItem(list, kCtlFrameListAfter, id, &row, &id);
        }
    }

    void OnChildNotify(const FrNotifyRecord* n) {
        if (n->childId >= kVnTradeBuyChildProfFirst && n->childId <= kVnTradeBuyChildProfLast) {
            // Only a button becoming checked changes the filter.
            if (n->code == kCtlBtnNotifyChecked.code) {
                uint32_t profession = kVnProfessionNone;
                FrSend(Child(n->childId), kVnProfessionGet, {}, &profession);
                Filter(profession);
            }
            return;
        }
        switch (n->childId) {
        case kVnTradeBuyChildBuy:
            if (n->code == kCtlBtnNotifyClicked.code)
                Buy();
            break;
        case kVnTradeBuyChildExit:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotify(frame, kVnPageNotifyClose);
            break;
        case kVnTradeBuyChildQuote:
            if (n->code == kCtlBtnNotifyClicked.code)
                RequestQuote();
            break;
        case kVnTradeBuyChildList:
            // A cleared list ends any quote unless a purchase is pending.
            if (n->code == kCtlFrameListNotifyCleared.code && state != kVnTradeBuyPending)
                GoIdle();
            // While a purchase is on its way no quote may be asked: the
            // result's return to idle enables the button for the selection.
            else if (n->code == kCtlFrameListNotifySelected.code && state == kVnTradeIdle)
                FrEnable(Child(kVnTradeBuyChildQuote), 1);
            break;
        default:
            break;
        }
    }

    // The profession buttons along the top; the list at the left, the
    // quote at the right; the gold and the buttons along the bottom.
    void Place(const FrLaidOutRecord* r) {
        const float w = r->clientWidth, h = r->clientHeight;
        const float line = FrGetFontHeight(frame) * 1.6f, gap = 6, button = 110, icon = 32;
        float top = h - gap;
        if (professionFilter) {
            float x = gap;
            // The buttons run from the last id to the first, left to right, each 32 wide with 2
            // between them: eleven buttons span x from 6 to 378.
            for (int32_t id = kVnTradeBuyChildProfLast; id >= kVnTradeBuyChildProfFirst; --id, x += icon + 2)
                VnPlace(Child(id), {x, top - icon, x + icon, top});
            top -= icon + gap;
        }
        // With y growing upward, the help line sits under the profession row, and top then marks
        // the upper edge of the list and quote area.
        VnPlace(Child(kVnTradeBuyChildHelp), {gap, top - line, w - gap, top});
        top -= line + gap;
        VnPlace(Child(kVnTradeBuyChildExit), {w - gap - button, gap, w - gap, gap + line});
        VnPlace(Child(kVnTradeBuyChildBuy), {w - 2 * (gap + button), gap, w - 2 * gap - button, gap + line});
        Vec2 text{};
        FrMeasure(&text, Child(kVnTradeBuyChildGoldText), {0, 0});
        VnPlace(Child(kVnTradeBuyChildGoldText), {gap, gap, gap + text.x, gap + line});
        // The carried gold runs from just after its label to the middle of the page.
        VnPlace(Child(kVnTradeBuyChildGoldInv), {2 * gap + text.x, gap, w / 2, gap + line});
        const float bottom = 2 * gap + line;
        VnPlace(Child(kVnTradeBuyChildList), {gap, bottom, w / 2 - gap / 2, top});
        const FrRect quote = {w / 2 + gap / 2, bottom, w - gap, top};
        VnPlace(Child(kVnTradeBuyChildBackground), quote);
        // The detail sits inside the background with a gap on each side.
        VnPlace(Child(kVnTradeBuyChildDetail), {quote.x0 + gap, quote.y0 + gap, quote.x1 - gap, quote.y1 - gap});
        const float middle = (quote.y0 + quote.y1) / 2;
        // The quote help fills the quote area from its middle to the upper inset. Quote sits just
        // below the middle, 110 wide and centred.
        VnPlace(Child(kVnTradeBuyChildHelpQuote), {quote.x0 + gap, middle, quote.x1 - gap, quote.y1 - gap});
        const float cx = (quote.x0 + quote.x1) / 2;
        VnPlace(Child(kVnTradeBuyChildQuote), {cx - button / 2, middle - line - gap, cx + button / 2, middle - gap});
    }

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    HFrame List() const {
        HFrame list = CtlViewGetContent(Child(kVnTradeBuyChildList));
        ASSERT(list);
        return list;
    }

    HFrame frame;
    uint32_t quotedItem = 0;
    uint32_t quotedPrice = 0;
    uint32_t professionFilter = 0;
    uint32_t tradeUnit = 0;
    // kVnTradeBuilding differs from idle, so the first GoIdle in Build takes the full reset path.
    uint32_t state = kVnTradeBuilding;
};

CVnTradeBuyPage* Page(const FrMessage* m) {
    ASSERT(m->userData && *m->userData);
    return reinterpret_cast<CVnTradeBuyPage*>(*m->userData);
}

}  // namespace

uintptr_t VnTradeBuyItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return TradeBuyItemProc(m, w, l); }

uintptr_t VnTradeBuyProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        ASSERT(m->userData && !*m->userData);
        // The page lives in memory from MEM_ALLOC and is freed with MemFree after its destructor
        // runs on kFrCodeDestroy.
        auto* page = new (MEM_ALLOC(sizeof(CVnTradeBuyPage), 0)) CVnTradeBuyPage(m->frame);
        *m->userData = reinterpret_cast<uintptr_t>(page);
        // The pointer is stored before Build, so any message routed through Page while Build
        // creates children finds the page.
        page->Build(FrCreateData<const VnTradeRecord*>(w));
        break;
    }
    case kFrCodeDestroy.code: {
        CVnTradeBuyPage* page = Page(m);
        // An open quote is given back before the object is freed and the word is cleared.
        page->Destroy();
        page->~CVnTradeBuyPage();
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
        // The page's design size: the window around it measures as its pages do.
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
    case kItCliEventGoldCarried.code:
        Page(m)->OnGoldChanged();
        return 0;
    default:
        break;
    }
    // Create, destroy, child notify and layout also reach default processing here; the other
    // handled codes return 0.
    return FrDefProc(m, w, l);
}
