/*
 * Builds the item unlock page: an account summary, Unlock and Exit buttons, an item detail, a
 * scrolling list of groups, balance and price point widgets, help text and a row of twelve
 * item-type filter buttons. Checking a filter clears the groups and the detail and sends a dialog
 * choice. The offer-list broadcast that follows rebuilds the groups through VnUnlockItemAdd. Group
 * notifications show or clear an item, which sets the points kind and the price on the widgets.
 * Evaluate enables Unlock from the selection, the price, the affordability and the pending bit,
 * and Unlock sends a one-item transaction whose answer VnPendingOnEvent handles. The filter
 * buttons share three image lists, created on first use and released with the last frame.
 */
#include "FrCodes.h"
#include "VnLocal.h"
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include "ChCli.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "GmApi.h"
#include "ItCli.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiTip.h"

// The item unlock page (vendor kind 15): the PvP items and upgrades the
// vendor offers for the chosen item type, grouped by profession, the
// selected one in detail with its price in points (or the credit that
// pays it), and the Unlock request, sent as a one-item vendor transaction.

namespace {

// Text ids for the button labels, the help text, and the one- or two-text filter tips. kTextNone
// is the empty marker that SetFilterTip tests for.
constexpr uint32_t kTextUnlock = 1072, kTextExit = 967, kTextHelp = 1073;
constexpr uint32_t kTextNone = 100298, kTextTipOne = 54505, kTextTipTwo = 54506;
constexpr uint32_t kSoundUnlocked = 144759;
// The item class compared with ItCliGetItemModel(item).typeCode.
constexpr uint32_t kItemClassUnlockable = 8;
// SwitchFilter ORs this with the low 24 bits of the filter value, so value 27 is sent as
// 0x0F00001B.
constexpr uint32_t kChoiceFilter = 0x0F000000;
// The least height the group list may keep before the summary, and then the detail, are dropped
// from the layout.
constexpr float kMinRemaining = 60;

// ---- The item-type filter buttons ---------------------------------------------

struct Filter {
    // The child id of the button this entry describes.
    int32_t id;
    // The item type the button stands for, stored in the button's userData and sent with the
    // filter choice.
    uint32_t value;
    // The index of the button's image in the sheet; the pressed image is the next one.
    uint32_t imageBase;
};
// Ordered by child id: OnCreate indexes the table with id - kVnUnlockItemChildFilterFirst. The
// entry with value 0 starts checked.
const Filter kFilters[] = {
    {9, 0, 0},    {10, 27, 2},  {11, 2, 4},   {12, 15, 6},  {13, 5, 8},   {14, 26, 10},
    {15, 32, 12}, {16, 35, 14}, {17, 36, 16}, {18, 12, 20}, {19, 22, 22}, {20, 40, 18},
};
// Keeps the table and the range of filter child ids the same size, so the index in OnCreate stays
// in bounds.
static_assert(std::size(kFilters) == kVnUnlockItemChildFilterLast - kVnUnlockItemChildFilterFirst + 1);
constexpr uint32_t kFilterValueMax = 45;

// A linear search. An unknown value asserts and then falls back to the first entry, so callers
// always get a valid reference.
const Filter& FilterOfValue(uint32_t value) {
    for (const Filter& f : kFilters)
        if (f.value == value)
            return f;
    AssertFail("no image for the item type", __FILE__, __LINE__);
    return kFilters[0];
}

constexpr uint32_t kSheetFile = 152635, kOnFile = 152641, kOverFile = 152636;
// Shared by every filter button. They are created once on kFrCodeFirstUse, when the asserts
// require all three to be empty, and closed and zeroed on kFrCodeLastFrame.
HFrameImageList s_sheet = 0, s_on = 0, s_over = 0;

// Converts the texture's file id to a name and cuts the texture into 32 by 32 images across the
// given page size, keeping count of them.
HFrameImageList MakeList(uint32_t format, uint32_t stageOp, uint32_t flags, ImgSize page, uint32_t file,
                         uint32_t count) {
    wchar_t name[16] = {};
    FileIdToName(file, name);
    return FrImageListCreateFromTexture(format, stageOp, flags, {32, 32}, page, name, count);
}

void SetFilterTip(HFrame button, uint32_t value) {
    // Values 40 and 12 use fixed text ids. Every other value asks GmApiItemTypeText for two texts,
    // and value 0 takes them in the other order.
    uint32_t first = kTextNone, second = kTextNone;
    if (value == 40) {
        first = 39906;
    } else if (value == 12) {
        first = 39659, second = 39661;
    } else {
        first = GmApiItemTypeText(value, 0x10000);
        second = GmApiItemTypeText(value, 0x100000);
        if (value == 0)
            std::swap(first, second);
    }
    // A lone second text moves to the first place. With neither text set, the button gets no tip.
    if (first == kTextNone)
        std::swap(first, second);
    if (first == kTextNone) {
        FrClearTip(button);
        return;
    }
    const uint16_t* tip =
        second == kTextNone
            ? TextEncodeStringArgs(kTextTipOne, 10, TextEncodeString(first), 0)
            : TextEncodeStringArgs(kTextTipTwo, 10, TextEncodeString(first), 11, TextEncodeString(second), 0);
    // Counts 16-bit units up to the terminator, so the size includes it: 20 units give 42 bytes.
    uint32_t length = 0;
    while (tip[length])
        ++length;
    FrSetTip(button, 0, UiTipTextProc, tip, (length + 1) * sizeof(uint16_t));
}

// The base image comes from the sheet, pressed or not. The checked overlay goes one layer above
// it, and the hover overlay two layers above.
void DrawFilter(const FrMessage* m, const FrBoxRequest* r) {
    uint32_t pressed = 0, checked = 0;
    FrSend(m->frame, kCtlBtnGetPressed, {}, &pressed);
    FrSend(m->frame, kCtlBtnGetChecked, {}, &checked);
    FrAddImageListImage(m->frame, r->rect, s_sheet, VnUnlockItemTypeImage(uint32_t(*m->userData), pressed != 0),
                        r->layer, r->model);
    if (checked)
        FrAddImageListImage(m->frame, r->rect, s_on, 0, r->layer + 1, nullptr);
    if (FrIsMouseOver(m->frame))
        FrAddImageListImage(m->frame, r->rect, s_over, 0, r->layer + 2, nullptr);
}

// ---- The page -------------------------------------------------------------------

class CVnUnlockItemPage : public UiClassWindow {
public:
    // create[0] carries the open record, of which only the kind is checked. The children are
    // created before the first Evaluate and the broadcast registrations.
    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const VnOpenRecord*>(create[0]);
        ASSERT(record && record->kind == kVnUnlockItem);
        HFrame summary =
            FrCreate(frame, 0x1100, kVnUnlockItemChildSummary, VnAccountFeaturesSummaryProc, 0, L"Summary");
        FrAddHandler(summary, UiFrameBorderProc, kUiPanelThin);
        FrCreate(frame, 0x20100, kVnUnlockItemChildUnlock, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextUnlock)),
                 L"BtnUnlock");
        FrCreate(frame, 0x20100, kVnUnlockItemChildExit, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextExit)),
                 L"BtnExit");
        FrCreate(frame, 0x100 | kVnItemDetail, kVnUnlockItemChildDetail, UnlockItemEntryProc, 0, L"Detail");
        const CtlViewChild content = {kCtlFrameListSelectNext | kCtlFrameListSelectFirst, CtlFrameListSelectProc, 0};
        HFrame view = FrCreate(frame, 0x20100, kVnUnlockItemChildGroups, UiCtlScrollViewProc, 0, L"ListGroups");
        CtlViewSetContent(view, &content);
        FrAddHandler(view, UiFrameBorderProc, 0);
        FrCreate(frame, 0x2100, kVnUnlockItemChildBalance, VnRewardPointsProc, 0, L"Balance");
        FrCreate(frame, 0x1100 | kFrStyleHidden, kVnUnlockItemChildPrice, VnRewardPointsProc, 0, L"Price");
        HFrame help = FrCreate(frame, 0x100, kVnUnlockItemChildHelp, CtlTextMlProc, 0, L"TxtHelp");
        CtlTextMlSetText(help, TextEncodeString(kTextHelp));
        // The buttons are created from the last id down to the first, and only the last gets the
        // 0xC0000 style. Each gets its item type through kVnProfessionSet before the value-0
        // button is checked.
        for (int32_t id = kVnUnlockItemChildFilterLast; id >= kVnUnlockItemChildFilterFirst; --id) {
            const Filter& f = kFilters[id - kVnUnlockItemChildFilterFirst];
            HFrame button = FrCreate(frame, id == kVnUnlockItemChildFilterLast ? 0xC0000 : 0x40000, id,
                                     UnlockItemTypeButtonProc, 0, nullptr);
            FrSend(button, kVnProfessionSet, f.value);
            if (f.value == 0)
                FrSend(button, kCtlBtnSetChecked, 1);
        }
        // Nothing is selected yet, so Unlock starts disabled.
        Evaluate();
        for (uint32_t code : std::initializer_list<uint32_t>{kAcctCliEventCounter.code, kChCliEventStat.code, kChCliEventOfferList.code})
            FrRegisterBroadcast(frame, code);
        VnPendingRegister(frame);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        // Only a checked notification from a filter button acts. The value is read back from the
        // button itself, and every other notification from the filter buttons stops here.
        if (n->childId >= kVnUnlockItemChildFilterFirst && n->childId <= kVnUnlockItemChildFilterLast) {
            if (n->code == kCtlBtnNotifyChecked.code) {
                uint32_t value = kVnItemTypeNone;
                FrSend(Child(n->childId), kVnProfessionGet, {}, &value);
                SwitchFilter(value);
            }
            return;
        }
        switch (n->childId) {
        case kVnUnlockItemChildUnlock:
            if (n->code == kCtlBtnNotifyClicked.code)
                Unlock();
            break;
        case kVnUnlockItemChildExit:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotify(frame, kVnPageNotifyClose);
            break;
        case kVnUnlockItemChildGroups: {
            // note is used only after the code check below confirms it belongs to
            // kCtlFrameListNotifyItem.
            const CtlFrameListNote* note = FrWParam(kCtlFrameListNotifyItem, n);
            if (n->code != kCtlFrameListNotifyItem.code || !note)
                break;
            // A double-click clicks Unlock, cleared hides the item, and show displays the item the
            // group names.
            if (note->code == kVnUnlockGroupNotifyDoubleClick.code)
                FrSend(Child(kVnUnlockItemChildUnlock), kCtlBtnClick);
            else if (note->code == kVnUnlockGroupNotifyCleared.code)
                ClearDetail();
            else if (note->code == kVnUnlockGroupNotifyShow.code)
                ShowItem(FrWParam(kVnUnlockGroupNotifyShow, note));
            break;
        }
        default:
            break;
        }
    }

    HFrame Groups() const {
        HFrame groups = CtlViewGetContent(Child(kVnUnlockItemChildGroups));
        ASSERT(groups);
        return groups;
    }
    // Finds the selected group and asks it for its selected item. Returns 0 when no group is
    // selected.
    uint32_t SelectedItem() const {
        int32_t key = 0;
        if (!CtlFrameListGetSelection(Groups(), &key))
            return 0;
        uint32_t item = 0;
        FrSend(CtlFrameListGetItem(Groups(), key), kVnUnlockGroupSelected, {}, &item);
        return item;
    }
    // Returns 0 for item 0 or an incomplete item, otherwise the value from ItCliGetItemMod614.
    static uint32_t Price(uint32_t item) {
        return item && ItCliItemIsComplete(item) ? ItCliGetItemMod614(item) : 0;
    }

    void Evaluate() {
        // While a request is pending the item counts as 0, so Unlock stays disabled until
        // VnPendingOnEvent reports a result.
        const uint32_t item = Pending() ? 0 : SelectedItem();
        uint32_t affordable = 0;
        FrSend(Child(kVnUnlockItemChildPrice), kVnRewardPointsGetAffordable, {}, &affordable);
        // Affordability is judged by the price widget, from the kind and price that ShowItem last
        // gave it.
        FrEnable(Child(kVnUnlockItemChildUnlock), item && Price(item) && affordable ? 1 : 0);
    }

    // Keeps the summary and the price widget on the same points kind.
    void SetKind(uint32_t kind) {
        FrSend(Child(kVnUnlockItemChildSummary), kVnFeaturesSummarySetKind, kind);
        FrSend(Child(kVnUnlockItemChildPrice), kVnRewardPointsSetKind, kind);
    }

    void ShowItem(uint32_t item) {
        HFrame price = Child(kVnUnlockItemChildPrice);
        const uint32_t points = Price(item);
        // A priced item sets the points kind from VnUnlockItemKind. An unpriced one resets the
        // kind to none and hides the price.
        if (points) {
            const uint32_t kind = VnUnlockItemKind(item);
            SetKind(kind);
            // A class-8 item of a type without points shows no price; an
            // item of another class shows its price, which nothing pays.
            const bool shown = kind != kVnPointsKindNone || ItCliGetItemModel(item).typeCode != kItemClassUnlockable;
            if (shown)
                FrSend(price, kVnRewardPointsSetPrice, points);
            FrShow(price, shown ? 1 : 0);
        } else {
            SetKind(kVnPointsKindNone);
            FrShow(price, 0);
        }
        HFrame detail = Child(kVnUnlockItemChildDetail);
        FrSend(detail, kVnItemSetItem, &item);
        FrShow(detail, 1);
        // The detail's visibility feeds the bottom-strip layout in OnSizeChanged, so a new layout
        // is requested.
        FrRequestLayout(frame);
        Evaluate();
    }

    void ClearDetail() {
        SetKind(kVnPointsKindNone);
        FrShow(Child(kVnUnlockItemChildPrice), 0);
        HFrame detail = Child(kVnUnlockItemChildDetail);
        FrSend(detail, kVnItemForget);
        FrShow(detail, 0);
        Evaluate();
    }

    void SwitchFilter(uint32_t value) {
        // The groups and the detail are cleared at once, so no items from the old filter remain
        // while the server answers.
        FrSend(Groups(), kCtlFrameListClear);
        ClearDetail();
        VnSendDialogChoice((value & 0xFFFFFF) | kChoiceFilter);
    }

    // Lists for other vendor kinds are ignored. A non-zero count with no entries is logged and
    // dropped, and otherwise the groups are rebuilt from scratch.
    void Refill(const ChCliListsEvent* list) {
        if (!list || list->value != kVnUnlockItem)
            return;
        if (list->count && !list->entries) {
            LogPrintfA(2, "VnUnlockItemProc(): %u items offered without their ids", list->count);
            return;
        }
        HFrame groups = Groups();
        FrSend(groups, kCtlFrameListClear);
        for (uint32_t i = 0; i < list->count; ++i)
            VnUnlockItemAdd(groups, list->entries[i]);
        Evaluate();
    }

    void Unlock() {
        // Reached through the Unlock button's click, which Evaluate enables only with a selected,
        // priced and affordable item and no request pending.
        ASSERT(!Pending());
        const uint32_t item = SelectedItem();
        ASSERT(item);
        const uint32_t quantity = 1;
        // One item with a quantity of 1.
        VnGetServices()->transact(kVnUnlockItem, 0, 0, nullptr, nullptr, 0, 1, &item, &quantity);
        // The pending bit is set after sending, so the Evaluate that follows disables Unlock.
        pending.flags |= kVnPendingBit;
        Evaluate();
    }

    // Lays out the help text, the balance, the filter row, the button row and the price line. The
    // summary and the detail share a bottom strip above the price, and the group list fills what
    // is left.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        if (r->clientWidth <= 0 || r->clientHeight <= 0)
            return;
        const float h = FrGetFontHeight(frame);
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrDock(Child(kVnUnlockItemChildHelp), kFrDockTop | kFrDockLeft | kFrDockCutHeight, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, h / 2);
        FrDock(Child(kVnUnlockItemChildBalance), kFrDockTop | kFrDockRight | kFrDockCutHeight, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, 4);
        FrRectInset(kFrDockTop, &rect, VnDockTabRow(frame, kVnUnlockItemChildFilterFirst, kVnUnlockItemChildFilterLast, rect));
        FrRectInset(kFrDockTop, &rect, 4);
        FrRectInset(kFrDockBottom, &rect, VnDockButtonRow(frame, {kVnUnlockItemChildExit, kVnUnlockItemChildUnlock}, rect));
        FrDock(Child(kVnUnlockItemChildPrice), kFrDockBottom | kFrDockRight | kFrDockCutHeight, &rect, nullptr);
        FrRectInset(kFrDockBottom, &rect, 5);
        HFrame summary = Child(kVnUnlockItemChildSummary), detail = Child(kVnUnlockItemChildDetail);
        uint32_t empty = 1;
        // A summary with nothing to show takes no room.
        FrSend(summary, kVnFeaturesSummaryIsEmpty, {}, &empty);
        FrShow(summary, empty ? 0 : 1);
        const FrRect before = rect;
        constexpr uint32_t kBottomStrip = kFrDockBottom | kFrDockFullWidth | kFrDockCutHeight;
        if (!empty) {
            FrDock(summary, kBottomStrip, &rect, nullptr);
            FrRectInset(kFrDockBottom, &rect, 2);
        }
        FrShow(detail, 1);
        FrDock(detail, kBottomStrip, &rect, nullptr);
        FrRectInset(kFrDockBottom, &rect, 8);
        // If fewer than kMinRemaining remain, the layout is retried without the summary, and then
        // without the detail. With 150 left, a summary of 50 + 2 and a detail of 60 + 8 leave 30,
        // so the summary goes, and 150 - 68 = 82 keeps the detail.
        if (rect.y1 - rect.y0 < kMinRemaining) {
            rect = before;
            FrShow(summary, 0);
            FrDock(detail, kBottomStrip, &rect, nullptr);
            FrRectInset(kFrDockBottom, &rect, 8);
            if (rect.y1 - rect.y0 < kMinRemaining) {
                rect = before;
                FrShow(detail, 0);
            }
        }
        FrDock(Child(kVnUnlockItemChildGroups), kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {600, 420}; }

    HFrame Child(int32_t id) const {
        HFrame child = FrGetChild(frame, id);
        ASSERT(child);
        return child;
    }
    bool Pending() const { return (pending.flags & kVnPendingBit) != 0; }

    // Initialised with the vendor kind, the error child id and the unlock sound. Unlock sets
    // kVnPendingBit in flags, and VnPendingOnEvent receives the whole record.
    VnPending pending = {kVnUnlockItem, kVnUnlockItemChildError, kSoundUnlocked};
};

}  // namespace

// Items not of class kItemClassUnlockable have no points kind. For the rest, upgrade target 0 maps
// to kind 0, the listed targets to kind 1, and any other target to none.
uint32_t VnUnlockItemKind(uint32_t item) {
    if (ItCliGetItemModel(item).typeCode != kItemClassUnlockable)
        return kVnPointsKindNone;
    switch (ItCliGetUpgradeTarget(item)) {
    case 0: return 0;
    case 2:
    case 5:
    case 12:
    case 15:
    case 22:
    case 24:
    case 26:
    case 27:
    case 32:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41: return 1;
    default: return kVnPointsKindNone;
    }
}

// The pressed image follows the base image: value 27 gives image 2, or 3 when pressed.
uint32_t VnUnlockItemTypeImage(uint32_t value, bool pressed) {
    return FilterOfValue(value).imageBase + (pressed ? 1 : 0);
}

// The filter button: CtlBtnProc is its base proc. It draws its own images, has no insets and
// measures 32 by 32.
uintptr_t UnlockItemTypeButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlBtnProc;
        return 0;
    case kFrCodeFirstUse.code:
        ASSERT(!s_sheet && !s_on && !s_over);
        s_sheet = MakeList(0, 7, 18, {256, 128}, kSheetFile, 24);
        s_on = MakeList(17, 7, 18, {32, 32}, kOnFile, 1);
        s_over = MakeList(21, 14, 0x100000, {32, 32}, kOverFile, 1);
        return 0;
    case kFrCodeLastFrame.code:
        HandleCloseIfSet(s_sheet);
        HandleCloseIfSet(s_on);
        HandleCloseIfSet(s_over);
        s_sheet = s_on = s_over = 0;
        return 0;
    case kFrCodeCreate.code:
        *m->userData = kVnItemTypeNone;
        FrSetTipPlacement(m->frame, 8, 1, {0, 0});
        break;
    case kFrCodeBoxRequest.code: {
        const auto* r = FrWParam(kFrCodeBoxRequest, w);
        if (r && r->kind == 0 && *m->userData != kVnItemTypeNone) {
            DrawFilter(m, r);
            return 0;
        }
        break;
    }
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = insets[1] = insets[2] = insets[3] = 0;
        return 0;
    }
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {32, 32};
        return 0;
    case kVnProfessionGet.code:
        ASSERT(l);
        *FrLParam(kVnProfessionGet, l) = uint32_t(*m->userData);
        return 0;
    case kVnProfessionSet.code:
        ASSERT(w <= kFilterValueMax);
        // Called only for its assert, which checks that the table has an image for the value.
        FilterOfValue(FrWParam(kVnProfessionSet, w));
        *m->userData = w;
        SetFilterTip(m->frame, FrWParam(kVnProfessionSet, w));
        // Clears the drawn content so that the next draw uses the new value's image.
        FrClearContent(m->frame);
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

// The page window. An account counter change relayouts, since the summary may change whether it is
// empty. The pending helper handles service results, and any result it reports re-evaluates
// Unlock.
uintptr_t VnUnlockItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code < kFrFirstControlCode)
        return UiCtlInstance<CVnUnlockItemPage>(m, w, l);
    auto* page = UiCtlInstanceGetObject<CVnUnlockItemPage>(m);
    switch (m->code) {
    case kAcctCliEventCounter.code:
        FrRequestLayout(m->frame);
        break;
    case kChCliEventStat.code:
        if (w == kVnStatUnlockPoints)
            page->Evaluate();
        break;
    case kChCliEventServiceValue.code:
    case kChCliEventServiceClose.code:
        if (VnPendingOnEvent(m->frame, &page->pending, m->code, w) != kVnResultNone)
            page->Evaluate();
        break;
    case kChCliEventOfferList.code:
        page->Refill(FrWParam(kChCliEventOfferList, w));
        break;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
