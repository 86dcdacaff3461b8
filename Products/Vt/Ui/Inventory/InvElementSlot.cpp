/*
 * Draws and drives one material place. Every place shares three image lists, built by the first
 * place created and freed by the last through the s_users count. A place paints its position's
 * cell from the list matching its state, with the quantity shown in a text child. A left press
 * followed by a move of at least 3 units drags the item out, as the bag kind or the item kind. The
 * drop target's answer sets the cursor, and the drag's end resets the state and notifies the
 * parent. The parent sets the item and the highlight through InvElementSlotProc.
 */
#include "FrCodes.h"
#include "InvAccount.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrCursor.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTip.h"
#include "GmCtlItemImage.h"
#include "GmTipItem.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "Handle.h"
#include "ImgFmt.h"
#include "InvSlot.h"
#include "ItCli.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiIcon.h"
#include "UiTip.h"
#include <algorithm>
#include <string>

// One place of a bag pane of materials: its background picture under the
// stack's quantity, the item's tooltip, and a drag of the item out of it.
// The three looks (lit, holding, empty) are image lists shared by every
// place while one exists.

namespace {

constexpr const char* kSource = "InvElementSlot";
constexpr uint32_t kBackgroundFile = 199313, kOverlayFile = 143027;
constexpr uint32_t kImages = 38, kImagesPerRow = 8;
constexpr ImgSize kCell = {16, 16};
constexpr uint32_t kTextureFlags = 64;
constexpr uint32_t kLayer = 8;
enum : uint32_t { kListLit = 0, kListHolding = 1, kListEmpty = 2, kLists = 3 };
constexpr uint32_t kQuantityText = 4;
constexpr uint32_t kLitColour = 0xFFFFFFFFu, kHoldingColour = 0xFFFFEAB8u, kEmptyColour = 0xFFA0A0A0u;
constexpr int32_t kQuantityChild = 1;
// Compared with the squared distance moved, so a drag starts after 3 units.
constexpr float kDragDistanceSquared = 9;
constexpr uint32_t kBagType = 3;
constexpr uint32_t kCursorAccepted = 9075, kCursorRefused = 8957, kCursorNoDrop = 89820, kCursorHand = 134684;
constexpr uint32_t kImageFlags = 42;
constexpr Vec2 kDragSize = {39, 48}, kDragHotSpot = {19.5f, 24};
constexpr uint32_t kTipAll = 255;
constexpr uint32_t kConstItemNames = 41;
// Bits of state: kPressed from a plain left press until release or drag end; kDragging once a drag
// has begun.
enum : uint32_t { kPressed = 0x1, kDragging = 0x4 };

// One list per look, indexed by kListLit, kListHolding and kListEmpty; null while no place exists.
HFrameImageList s_lists[kLists];
uint32_t s_users;

std::wstring NameOf(uint32_t fileId) {
    wchar_t name[8] = {};
    FileIdToName(fileId, name);
    return name;
}

// A texture as it loads, or a colour-adjusted copy of it.
HGrTexture Load(uint32_t fileId, const float* adjust) {
    // With adjust, the loaded texture is cloned, the loaded handle closed, and the five values
    // applied to the copy; a failed clone returns null.
    HGrTexture texture = GrTextureLoad(NameOf(fileId).c_str(), kTextureFlags);
    if (!texture || !adjust)
        return texture;
    HGrTexture copy = GrTextureClone(texture);
    HandleClose(texture);
    if (copy)
        GrTextureAdjustColor(copy, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
    return copy;
}

// Only the first user builds the lists; later calls just count. Each list gets 38 cells, each
// holding the whole background plus overlay cell i from an 8-wide grid of 16 by 16. For example,
// cell 10 reads the overlay at (32, 16).
void TakeLists() {
    if (s_users++)
        return;
    static const float kLit[5] = {0, 1.0f, 0, 1.0f, 1.25f}, kDim[5] = {0, 1.0f, 0, 0.3f, 0.8f};
    // The holding look uses the textures as loaded; the lit and empty looks get the adjust values.
    const float* adjust[kLists] = {kLit, nullptr, kDim};
    for (uint32_t k = 0; k < kLists; ++k) {
        ASSERT_AS(!s_lists[k], kSource);
        HGrTexture background = Load(kBackgroundFile, adjust[k]), overlay = Load(kOverlayFile, adjust[k]);
        HFrameImageList list = FrImageListCreate(IMG_FORMAT_ARGB_8888, 7, 0, kCell);
        for (uint32_t i = 0; i < kImages; ++i) {
            const uint32_t slot = FrImageListAllocSlot(list);
            // A texture that failed to load leaves its layer out of every cell.
            if (background)
                FrImageListSetImage(list, slot, background, {0, 0}, 0, 0);
            if (overlay)
                FrImageListSetImage(list, slot, overlay,
                                    {i % kImagesPerRow * kCell.width, i / kImagesPerRow * kCell.height},
                                    0, 1);
        }
        HandleCloseIfSet(background);
        HandleCloseIfSet(overlay);
        s_lists[k] = list;
    }
}

void DropLists() {
    // Must balance a TakeLists; the last user closes all three lists.
    ASSERT_AS(s_users, kSource);
    if (--s_users)
        return;
    for (HFrameImageList& list : s_lists) {
        HandleCloseIfSet(list);
        list = nullptr;
    }
}

void SetCursor(HFrame frame, uint32_t fileId, uint32_t hotX, uint32_t hotY) {
    FrSetCursorImage(frame, NameOf(fileId).c_str(), hotX, hotY);
}

class CInvElementSlot : public UiClassWindow {
public:
    float pressX = 0, pressY = 0;
    uint32_t state = 0;
    // Material number of this place, from the creation argument; it picks the image cell and the
    // empty place's tooltip.
    uint32_t position = 0;
    uint32_t item = 0;
    uint32_t highlight = 0;

    void OnCreate(const uintptr_t* create) override {
        position = uint32_t(create[0]);
        TakeLists();
        FrRegisterBroadcast(frame, kUiEvtItemIconReleased.code);
        Tooltip();
    }
    void OnDestroy() override { DropLists(); }
    // 0 both for an empty place and for an item no longer held.
    uint32_t Quantity() const { return item && ItCliItemExists(item) ? ItCliGetItemQuantity(item) : 0; }
    void OnPaint(const FrPaintInfo* p) override {
        const uint32_t q = Quantity();
        HFrame text = FrGetChild(frame, kQuantityChild);
        // The quantity text child is created on first paint, and a layout is requested so
        // OnSizeChanged places it.
        if (!text) {
            text = FrCreate(frame, 0x28000, kQuantityChild, CtlTextProc, 0, nullptr);
            FrRequestLayout(frame);
        }
        CtlTextSetText(text, TextEncodeStringArgs(kQuantityText, 1, q, 0));
        // The highlight wins over holding, so a lit empty place still uses the lit look.
        const uint32_t look = highlight ? kListLit : q ? kListHolding : kListEmpty;
        const uint32_t colour = look == kListLit ? kLitColour : look == kListHolding ? kHoldingColour : kEmptyColour;
        FrSend(text, kCtlTextSetColour, &colour);
        // The bag's size comes from the server: a place past the pictures
        // shows its quantity alone.
        if ((p->layers & (1u << kLayer)) && position < kImages)
            FrAddImageListImage(frame, {0, 0, p->width, p->height}, s_lists[look], position, kLayer, nullptr);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        if (HFrame text = FrGetChild(frame, kQuantityChild))
            FrSetRect(text, {0, -3}, {std::max(r->clientWidth - 23, 0.0f), r->clientHeight});
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        // Only a single left press starts tracking; double clicks are ignored.
        if (mouse->button != 0 || mouse->doubleClick)
            return;
        pressX = mouse->x, pressY = mouse->y;
        state |= kPressed;
    }
    void OnMouseMove(const FrMouseMsg* mouse) override {
        // A drag starts once per press, and only from a place that holds an item.
        if (!(state & kPressed) || (state & kDragging) || !item)
            return;
        const float dx = mouse->x - pressX, dy = mouse->y - pressY;
        if (dx * dx + dy * dy < kDragDistanceSquared)
            return;
        const ItemImageParam image = {kImageFlags, 0, item, kItemImageInventory};
        FrCursorAttachFrame(0, GmCtlItemImageProc, uintptr_t(&image), kDragSize, kDragHotSpot);
        const FrDragWord<uint32_t> kind =
            ItCliItemExists(item) && ItCliGetItemModel(item).typeCode == kBagType ? kInvDragBag : kInvDragItem;
        FrDragBegin(frame, 0, 0, kind, item);
        FrClearContent(frame);
        state |= kDragging;
    }
    void OnMouseUp(const FrMouseMsg* mouse) override {
        if (mouse->button != 0)
            return;
        // A click counts only if released over the place without a drag; the point is given in the
        // parent's coordinates.
        if (mouse->over && (state & kPressed) && !(state & kDragging)) {
            Vec2 point = {0, 0};
            FrScreenToFrame(&point, frame, {mouse->x, mouse->y}, FrGetParent(frame));
            FrNotify(frame, kInvElementNotifyClick, &point);
        }
        state &= ~(kPressed | kDragging);
    }
    void DragFeedback(const FrDragMsg* drag) {
        // Only item and bag drags change the cursor.
        if (!FrDragIs(kInvDragItem, drag) && !FrDragIs(kInvDragBag, drag))
            return;
        if (drag->answer) {
            SetCursor(frame, kCursorAccepted, 0, 0);
        } else {
            SetCursor(frame, kCursorRefused, 0, 0);
            FrSetCursorByName(frame, NameOf(kCursorNoDrop).c_str());
        }
    }
    void DragEnded() {
        FrClearContent(frame);
        Cursor();
        FrCursorDetachFrame();
        state &= ~(kPressed | kDragging);
        FrNotify(frame, kInvElementNotifyDragEnded);
    }
    void SetItem(uint32_t id) {
        item = id;
        FrClearContent(frame);
        Tooltip();
        Cursor();
    }
    void Tooltip() {
        // An empty place shows its material's tip only for positions below kConstItemNames; a
        // place beyond that has no tip.
        if (item) {
            const GmTipItemParam tip = {item, kTipAll};
            FrSetTip(frame, 8, GmTipItemProc, &tip, sizeof tip);
        } else if (position < kConstItemNames) {
            // An empty place tells of the material it keeps.
            const uint32_t material = position;
            FrSetTip(frame, 8, GmTipMaterialProc, &material, sizeof material);
        } else {
            FrClearTip(frame);
        }
        FrSetTipPlacement(frame, 12, 3, {0, 0});
    }
    void Cursor() {
        if (item)
            SetCursor(frame, kCursorHand, 7, 14);
        else
            FrClearCursor(frame);
    }
};

}  // namespace

uintptr_t InvElementSlotProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeDragUpdate.code:
        UiCtlInstanceGetObject<CInvElementSlot>(m)->DragFeedback(FrWParam(kFrCodeDragUpdate, w));
        return 0;
    case kFrCodeDragEnd.code:
        UiCtlInstanceGetObject<CInvElementSlot>(m)->DragEnded();
        return 0;
    case kInvElementRedraw.code:
        FrClearContent(m->frame);
        return 0;
    case kInvElementHighlight.code:
        // Any non-zero value lights the place.
        UiCtlInstanceGetObject<CInvElementSlot>(m)->highlight = FrWParam(kInvElementHighlight, w) ? 1 : 0;
        FrClearContent(m->frame);
        return 0;
    case kInvElementSetItem.code:
        UiCtlInstanceGetObject<CInvElementSlot>(m)->SetItem(FrWParam(kInvElementSetItem, w));
        return 0;
    case kUiEvtItemIconReleased.code:
        // The place repaints only when the released icon is its own item.
        if (FrWParam(kUiEvtItemIconReleased, w) == UiCtlInstanceGetObject<CInvElementSlot>(m)->item)
            FrClearContent(m->frame);
        return 0;
    default:
        return UiCtlInstance<CInvElementSlot>(m, w, l);
    }
}
