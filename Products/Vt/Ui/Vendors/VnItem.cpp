/*
 * Implements a vendor item row frame and its larger "detail" variant, which show one client item's
 * image, name and, in the detail variant only, a scrolling description. VnItemProc builds a
 * CVnItem on create, and VnItemCreate then makes the child frames and, if creation data is given,
 * calls VnItemSetItem. VnItemSetItem stores the item id and calls Update, which rebuilds the image
 * flags and texts through VnItemUpdate. Layout messages go to VnItemPlace, and item-change and
 * icon broadcasts refresh the row only when they name its item.
 */
#include "FrCodes.h"
#include "VnLocal.h"
#include <algorithm>
#include "CtlTextMl.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "GmCtlItemImage.h"
#include "GmCtlSkProgress.h"
#include "GmTipItem.h"
#include "ItCli.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiIcon.h"

namespace {

constexpr uint32_t kChildStyle = 0x300;
constexpr uint32_t kDescStyle = 0x20000, kDescTextStyle = 0x40000;
constexpr uint32_t kNameEffects = 16;
constexpr uint32_t kDetailFont = 7;
constexpr uint32_t kImageFlags = 0x2, kImageFlagsMarked = 0x42;
constexpr uint32_t kTextFlags = 0x4D, kTextFlagsQuantity = 0x4F;
constexpr uint32_t kTextNoDescription = 1, kTextNone = 100298;
constexpr uint32_t kTipFlags = 0xFF;
constexpr uint32_t kNoEquipSlot = 9;
constexpr uint32_t kMouseAll = 0x3F;
// kRowHeight is the least height a row measures; kDetailImage is the side of the detail image;
// kGap insets every child from the frame edge and from each other.
constexpr float kRowHeight = 40, kDetailImage = 64, kGap = 4;

// Non-detail rows never create the description child, so this returns 0 for them.
HFrame DescText(const CVnItem* row) {
    HFrame view = row->Child(kVnItemChildDesc);
    return view ? CtlViewGetContent(view) : 0;
}

// The texts of an item the client has not described (or no item) are
// empty: ids in vendor records come from the server.
bool Describable(uint32_t item) { return item && ItCliItemIsComplete(item); }

// The marked flags apply only when the row has an item that exists, sits in the inventory and
// counts as marked; any other case, including item 0, gets the plain flags.
void UpdateImage(CVnItem* row) {
    const uint32_t flags = row->item && ItCliItemExists(row->item) && ItCliIsItemInInventory(row->item) &&
                                   VnItemIsMarked(row->item)
                               ? kImageFlagsMarked
                               : kImageFlags;
    FrSend(row->Child(kVnItemChildImage), kItemImageSetFlags, flags);
}

// Compares the x of the converted centre with half the screen width. For example, on a 1920-wide
// screen a centre at x 1200 takes the first placement, and one at 900 takes the second.
void PlaceTip(HFrame row, const FrMovedRecord* moved) {
    Vec2 centre{}, screen{};
    FrScreenToFrame(&centre, row, {moved->width / 2, moved->height / 2}, 0);
    FrGetScreenSize(&screen);
    if (centre.x > screen.x / 2)
        FrSetTipPlacement(row, 3, 12, {0, 0});
    else
        FrSetTipPlacement(row, 5, 10, {0, 0});
}

}  // namespace

// The base version leaves the flags as they are. VnItemUpdate detects a change made by a derived
// row by comparing against the flags it passed in.
void CVnItem::AdjustTextFlags(uint32_t* flags) { ASSERT(flags); }
void CVnItem::Update(uint32_t refresh) { VnItemUpdate(this, refresh); }
// The tip is built from the current item, so VnItemSetItem sets it again for non-detail rows after
// every change of item.
void CVnItem::SetTip() {
    const GmTipItemParam tip = {item, kTipFlags};
    FrSetTip(frame, 0, GmTipItemProc, &tip, sizeof tip);
}

// An item is marked when it belongs to any weapon set or has an equip slot other than
// kNoEquipSlot.
bool VnItemIsMarked(uint32_t item) {
    return ItCliGetItemWeaponSets(item) != 0 || ItCliGetItemEquipSlot(item) != kNoEquipSlot;
}

void VnItemCreate(CVnItem* row, const uint32_t* param) {
    HFrame frame = row->frame;
    // These two broadcasts are the ones handled at the end of VnItemProc.
    FrRegisterBroadcast(frame, kUiEvtItemIconReleased.code);
    FrRegisterBroadcast(frame, kItCliEventItemChanged.code);
    const ItemImageParam image = {2, 0, 0, 0};
    FrCreate(frame, kChildStyle, kVnItemChildImage, GmCtlItemImageProc, uintptr_t(&image), L"ImgItem");
    HFrame name = FrCreate(frame, kChildStyle, kVnItemChildName, CtlTextMlProc, 0, L"TxtName");
    // Clicks on the name are the row's.
    FrMouseSetFlags(name, 0, kMouseAll);
    FrSend(name, kCtlTextMlSetEffects, kNameEffects);
    if (row->IsDetail())
        FrSetFont(name, kDetailFont);
    HFrame selection = FrCreate(frame, kChildStyle, kVnItemChildSelection, GmCtlSelectionProc, 0, L"Selection");
    FrSetPriority(selection, -1);
    if (row->IsDetail()) {
        const CtlViewChild text = {kDescTextStyle, CtlTextMlProc, 0};
        FrCreate(frame, kDescStyle, kVnItemChildDesc, UiCtlScrollViewProc, uintptr_t(&text), L"TxtDesc");
    }
    // A layout name is set only for frames with the own-layout style; detail rows take a separate
    // name.
    if (FrTestStyle(frame, kVnItemOwnLayout))
        FrSetLayoutName(frame, row->IsDetail() ? L"VnItem-Detail" : L"VnItem");
    // Without creation data the row keeps whatever item it had until kVnItemSetItem arrives.
    if (param)
        VnItemSetItem(row, param);
}

// param[0] is the item id, and 0 clears the row. An undescribed item is still stored and only
// logged, so its image shows while its texts fall back.
void VnItemSetItem(CVnItem* row, const uint32_t* param) {
    ASSERT(param);
    row->item = param[0];
    if (row->item && !ItCliItemIsComplete(row->item))
        LogPrintfA(2, "VnItemProc(): item %u is not described; the row shows no texts", row->item);
    const ItemImageItem image = {0, row->item, 0};
    FrSend(row->Child(kVnItemChildImage), kItemImageSetItem, &image);
    if (!row->IsDetail())
        row->SetTip();
    // Refresh 1 is passed, but VnItemUpdate ignores the value.
    row->Update(1);
}

void VnItemUpdate(CVnItem* row, uint32_t) {
    UpdateImage(row);
    // A nonzero quantity override switches to the quantity text flags and is passed on to the text
    // builder.
    const uint32_t given = row->quantityOverride ? kTextFlagsQuantity : kTextFlags;
    uint32_t flags = given;
    row->AdjustTextFlags(&flags);
    const uint16_t* name = nullptr;
    const uint16_t* description = nullptr;
    const bool describable = Describable(row->item);
    if (describable)
        ItCliBuildItemTextBasic(row->item, flags, row->quantityOverride, &name, &description);
    // When the item is not describable, or the builder leaves the name null, the name shows the
    // kTextNone string.
    CtlTextMlSetText(row->Child(kVnItemChildName), name ? name : TextEncodeString(kTextNone));
    if (!row->IsDetail())
        return;
    // A derived row's flags may leave the description out: it always
    // comes from the flags the row was given.
    if (describable && flags != given)
        ItCliBuildItemTextBasic(row->item, given, row->quantityOverride, nullptr, &description);
    // An empty description gets the kTextNoDescription text, but undescribed items show kTextNone
    // in its place.
    if (!description)
        description = TextEncodeString(kTextNoDescription);
    if (HFrame text = DescText(row))
        CtlTextMlSetText(text, describable ? description : TextEncodeString(kTextNone));
}

// For example, a font height of 16 gives max(32, 40) = 40, and a font height of 24 gives 48.
float VnItemRowHeight(HFrame row) {
    const float font = FrGetFontHeight(row);
    return font * 2 > kRowHeight ? font * 2 : kRowHeight;
}

// A null child is skipped, which keeps absent description children harmless. Inverted edges give a
// zero width or height, never a negative one.
void VnPlace(HFrame child, const FrRect& r) {
    if (child)
        FrSetRect(child, {r.x0, r.y0}, {r.x1 > r.x0 ? r.x1 - r.x0 : 0, r.y1 > r.y0 ? r.y1 - r.y0 : 0});
}

// Docks children first through last inclusive at the top left, cutting each one's width from the
// row and then insetting it by 4. It returns the tallest docked height, or 0 when first > last.
float VnDockTabRow(HFrame page, int32_t first, int32_t last, FrRect row) {
    float tallest = 0;
    for (int32_t id = first; id <= last; ++id) {
        FrDockSize size{};
        FrDock(FrGetChild(page, id), kFrDockTop | kFrDockLeft | kFrDockCutWidth, &row, &size);
        FrRectInset(kFrDockLeft, &row, 4);
        tallest = std::max(tallest, size.outHeight);
    }
    return tallest;
}

// Docks the buttons bottom-right in list order, each at most 100 wide, and returns the tallest
// height.
float VnDockButtonRow(HFrame page, std::initializer_list<int32_t> ids, FrRect row) {
    float tallest = 0;
    for (int32_t id : ids) {
        FrDockSize size = {kFrDockWidthAtMost, 100, 0, 0, 0, 0, 0};
        FrDock(FrGetChild(page, id), kFrDockBottom | kFrDockRight | kFrDockCutWidth, &row, &size);
        tallest = std::max(tallest, size.outHeight);
    }
    return tallest;
}

// Rows: the image at the left, the name beside it, the derived row's strip
// (its right half) at the right. The detail: image and name on top, the
// strip along the bottom, the description between.
void VnItemPlace(CVnItem* row, const FrLaidOutRecord* r, FrRect* right) {
    // For example, a 300 by 40 row has an inner rect of 4..296 by 4..36. The image is 32 square at
    // x 4..36 and the text starts at 40. With a strip the split falls at 40 + 256 / 2 = 168, so
    // the name gets 40..168 and the strip 172..296.
    const float w = r->clientWidth, h = r->clientHeight;
    VnPlace(row->Child(kVnItemChildSelection), {0, 0, w, h});
    const FrRect inner = {kGap, kGap, w - kGap, h - kGap};
    if (!row->IsDetail()) {
        const float image = inner.y1 - inner.y0;
        VnPlace(row->Child(kVnItemChildImage), {inner.x0, inner.y0, inner.x0 + image, inner.y1});
        const float textLeft = inner.x0 + image + kGap;
        const float split = right ? textLeft + (inner.x1 - textLeft) / 2 : inner.x1;
        VnPlace(row->Child(kVnItemChildName), {textLeft, inner.y0, split, inner.y1});
        if (right)
            *right = {split + kGap, inner.y0, inner.x1, inner.y1};
        return;
    }
    // The detail image and name fill the last 64 units of the inner height. VnPlace clamps the
    // description to zero height when the frame is too short to fit it.
    const float top = inner.y1 - kDetailImage;
    VnPlace(row->Child(kVnItemChildImage), {inner.x0, top, inner.x0 + kDetailImage, inner.y1});
    VnPlace(row->Child(kVnItemChildName), {inner.x0 + kDetailImage + kGap, top, inner.x1, inner.y1});
    // The strip is one row height tall and only exists when a rect is requested.
    const float strip = right ? VnItemRowHeight(row->frame) : 0;
    if (right)
        *right = {inner.x0, inner.y0, inner.x1, inner.y0 + strip};
    VnPlace(row->Child(kVnItemChildDesc), {inner.x0, inner.y0 + strip + kGap, inner.x1, top - kGap});
}

// Create and destroy are handled before the user-data check, and every other message is dropped
// when no row object is attached.
uintptr_t VnItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        CVnItem* row = VnItemMake<CVnItem>(m);
        VnItemCreate(row, FrCreateData<const uint32_t*>(w));
        return 0;
    }
    case kFrCodeDestroy.code: {
        CVnItem* row = VnItemObject<CVnItem>(m);
        row->~CVnItem();
        MemFree(row);
        *m->userData = 0;
        return 0;
    }
    default:
        break;
    }
    if (!m->userData || !*m->userData)
        return 0;
    CVnItem* row = VnItemObject<CVnItem>(m);
    switch (m->code) {
    case kFrCodeMouseDown.code: {
        const auto* mouse = FrWParam(kFrCodeMouseDown, w);
        // Only button 0 while the pointer is over the row notifies; an odd doubleClick value sends
        // the double-click notice.
        if (mouse && mouse->button == 0 && mouse->over)
            FrNotify(m->frame, mouse->doubleClick & 1 ? kVnItemNotifyDoubleClick : kVnItemNotifyClick);
        break;
    }
    case kFrCodeMouseOver.code:
        // Hover highlighting applies only to non-detail rows.
        if (!row->IsDetail())
            FrSend(row->Child(kVnItemChildSelection), kGmSelectionSetFlagA, FrWParam(kFrCodeMouseOver, w));
        break;
    case kFrCodeMoved.code:
        if (const auto* moved = FrWParam(kFrCodeMoved, w))
            PlaceTip(m->frame, moved);
        break;
    case kFrCodeLaidOut.code:
        // A null strip rect lets the name take the full width, and the detail description starts
        // just below the top gap.
        VnItemPlace(row, FrWParam(kFrCodeLaidOut, w), nullptr);
        break;
    case kFrCodeMeasure.code: {
        const auto* measure = FrWParam(kFrCodeMeasure, w);
        *measure->size = {measure->availableWidth, VnItemRowHeight(m->frame)};
        break;
    }
    case kVnItemDeselected.code:
        FrSend(row->Child(kVnItemChildSelection), kGmSelectionSetFlagB, 0);
        break;
    case kVnItemSelected.code:
        FrSend(row->Child(kVnItemChildSelection), kGmSelectionSetFlagB, 1);
        break;
    case kVnItemForget.code:
        // Zeroes the item without refreshing the image or texts; later broadcasts no longer match
        // this row.
        row->item = 0;
        break;
    case kVnItemGetItem.code:
    // Both codes write the item id through the kVnItemGetItemOut parameter type, so l must be
    // non-null.
    case kVnItemGetItemOut.code:
        ASSERT(l);
        *FrLParam(kVnItemGetItemOut, l) = row->item;
        break;
    case kVnItemSetItem.code:
        VnItemSetItem(row, FrWParam(kVnItemSetItem, w));
        break;
    case kVnItemSetQuantity.code:
        // The row updates only when the override actually changes, which avoids rebuilding
        // identical texts.
        if (row->quantityOverride != FrWParam(kVnItemSetQuantity, w)) {
            row->quantityOverride = FrWParam(kVnItemSetQuantity, w);
            row->Update(0);
        }
        break;
    case kItCliEventItemChanged.code: {
        const uint32_t* item = FrWParam(kItCliEventItemChanged, w);
        // A row without an item ignores every change broadcast, even one for id 0.
        if (item && row->item && *item == row->item)
            row->Update(0);
        break;
    }
    case kUiEvtItemIconReleased.code:
        // After recomputing the flags, the image child's content is cleared so the released icon
        // is not kept.
        if (row->item && FrWParam(kUiEvtItemIconReleased, w) == row->item) {
            UpdateImage(row);
            FrClearContent(row->Child(kVnItemChildImage));
        }
        break;
    default:
        break;
    }
    return 0;
}
