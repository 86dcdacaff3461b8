/*
 * Implements the start-menu item icon as a window built on the button control's base. It is used
 * both for the icons in the list entries and for the shortcuts placed on the game screen. All
 * icons share one reference-counted image list, taken in OnCreate and dropped in OnDestroy. A left
 * press records a point; moving past the drag distance starts a shortcut drag. When the drag ends,
 * the owner is told to remove the shortcut or move it, depending on who answered. Shortcut
 * positions are kept in each item's window placement preference: GmStartMenuIconCreate reads them
 * back, GmStartMenuIconMove writes them and GmStartMenuIconRemove marks them removed.
 */
#include "GmStartMenuIcon.h"
#include "EdError.h"
#include "File.h"
#include "CtlImage.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrCursor.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTip.h"
#include "GmStartMenuBase.h"
#include "PrApi.h"
#include "UiCtlButton.h"
#include "CtlButton.h"
#include "UiCtlInstance.h"
#include "UiTip.h"
#include <cmath>

namespace {

constexpr const char* kSource = "GmStartMenuIcon";
// Each item owns four consecutive images of the list; OnPaint picks one by adding 2 when checked
// and 1 when lit.
constexpr uint32_t kImageFile = 143781, kImages = 72, kImagesPerItem = 4;
constexpr uint32_t kIconLayer = 5;
constexpr float kSide = 24;
constexpr uint32_t kMouseOption8 = 8;

// Saved placement flags.
enum : uint32_t {
    // Set on every placement this file writes, whether a position or a removal.
    kSaved = 0x1,
    // Written only by GmStartMenuIconRemove; GmStartMenuHasIcon reports 0 while it is set.
    kRemoved = 0x2,
    kSavedLeft = 0x4,
    kSavedTop = 0x8,
    kSavedRight = 0x10,
    kSavedBottom = 0x20,
};
// Translates between saved edge flags and frame anchor bits. SavePlacement uses it one way and
// GmStartMenuIconCreate the other, so both directions stay in step.
constexpr struct {
    uint32_t saved, frame;
} kAnchorMap[] = {{kSavedLeft, kFrAnchorLeft}, {kSavedBottom, kFrAnchorBottom},
                  {kSavedRight, kFrAnchorRight}, {kSavedTop, kFrAnchorTop}};

// Shared by all icons, made by the first and closed with the last.
HFrameImageList s_images = nullptr;
// The number of live icons holding s_images; GmStartMenuIconListExists reports whether it is
// nonzero.
uint32_t s_users = 0;

// Cursors by content file.
enum : uint32_t {
    kCursorHand = 134684,
    kCursorPlain = 8957,
    kCursorNoDrop = 89820,
    kCursorDrop = 9075,
};
void SetCursor(HFrame frame, uint32_t fileId, uint32_t hotX, uint32_t hotY) {
    wchar_t name[8] = {};
    FileIdToName(fileId, name);
    FrSetCursorImage(frame, name, hotX, hotY);
}

// Only the first user creates the list; later calls just count. The assert catches a list that
// still exists while the count is zero.
void TakeImages() {
    if (s_users++)
        return;
    ASSERT_AS(!s_images, kSource);
    wchar_t name[8] = {};
    FileIdToName(kImageFile, name);
    s_images = FrImageListCreateFromTexture(3, 1, 0, {24, 24}, {256, 256}, name, kImages);
}
// The last user closes the list and nulls it, so the next TakeImages builds a fresh one.
void DropImages() {
    ASSERT_AS(s_users, kSource);
    if (--s_users)
        return;
    HandleCloseIfSet(s_images);
    s_images = nullptr;
}

uint32_t PlacementOf(uint32_t item) { return GmStartMenuGetItem(item)->placement; }

// The saved form keeps the values in the order first, fourth, third,
// second of the frame's record.
void SavePlacement(uint32_t item, HFrame icon) {
    FrPlacement p;
    FrGetPlacement(icon, &p);
    // The kSaved bit is always set here, so the preference reads as written even when no anchor
    // bit applies.
    PrWindowPlacement saved = {kSaved, p.e1, p.e4, p.e3, p.e2};
    for (const auto& a : kAnchorMap)
        if (p.flags & a.frame)
            saved.flags |= a.saved;
    PrSetWindowPlacement(PlacementOf(item), &saved);
}

class CStartMenuIcon : public UiClassWindow {
public:
    float pressX = 0, pressY = 0;
    // Set when a drag starts and cleared in DragEnded and on each press, so one press begins at
    // most one drag.
    uint32_t dragging = 0;
    // Lit from outside through kGmStartMenuIconSetHighlight, in addition to hover and focus.
    uint32_t highlight = 0;
    uint32_t firstImage = 0;
    uint32_t item = kGmStartMenuNone;

    void OnCreate(const uintptr_t* create) override {
        item = uint32_t(create[0]);
        ASSERT_AS(item < kGmStartMenuItems, kSource);
        TakeImages();
        // For example, item 0 has icon 2, so its images are 8 to 11.
        firstImage = kImagesPerItem * GmStartMenuGetItem(item)->icon;
        FrClearContentLayers(frame, kFrAllLayers);
        FrMouseSetFlags(frame, kMouseOption8, 0);
        // List icons carry kGmStartMenuIconNoTip because the entry they sit in supplies the tip.
        if (!FrTestStyle(frame, kGmStartMenuIconNoTip))
            FrSetTip(frame, 0, UiTipTextProc, GmStartMenuGetItemText(item), 0);
    }
    void OnDestroy() override { DropImages(); }

    void OnPaint(const FrPaintInfo* p) override {
        const uint32_t checked = FrAsk(frame, kCtlBtnGetChecked);
        const bool lit = FrIsMouseOver(frame) || FrIsFocus(frame) || highlight;
        const uint32_t image = firstImage + (checked ? 2 : 0) + (lit ? 1 : 0);
        // The image is drawn 8/7 as wide as the frame and starts 3 units below its bottom; a frame
        // 21 wide draws a 24-wide image.
        const FrRect rect = {0, -3, p->width * 8.0f / 7.0f, p->height};
        FrAddImageListImage(frame, rect, s_images, image, kIconLayer, nullptr);
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        // Only the first button records a press point, which OnMouseMove then measures from.
        if (mouse->button != 0)
            return;
        pressX = mouse->x;
        pressY = mouse->y;
        dragging = 0;
    }
    // The drag ended: dropped on the start button, or where shortcuts go.
    void DragEnded(const FrDragMsg* drag) {
        dragging = 0;
        FrCursorDetachFrame();
        FrClearCursor(frame);
        // The start button answered the drag, so the owner is told to remove the shortcut; no move
        // follows.
        if (drag->answer == kGmStartMenuButtonDragAnswer) {
            FrNotify(frame, kGmStartMenuIconNotifyRemove);
            return;
        }
        // Any answer other than a shortcut's kind means the drop landed nowhere useful, and the
        // icon stays where it was.
        if (drag->answer != kGmStartMenuIconDrag.type)
            return;
        Vec2 point = {0, 0};
        // The drag image is centred with a 12-unit offset, so subtracting 12 turns the cursor
        // point into the image's corner. The shortcut therefore lands where its image was seen, in
        // the parent's coordinates.
        FrScreenToFrame(&point, 0, {drag->x - 12, drag->y - 12}, FrGetParent(frame));
        FrNotify(frame, kGmStartMenuIconNotifyMoved, &point);
    }
    // While a drag is on its way the cursor says whether it may drop here.
    void DragFeedback(const FrDragMsg* drag) {
        // No receiver answered, so the no-drop cursor is shown. The plain cursor is set first,
        // then the named one.
        if (drag->answer == 0) {
            SetCursor(frame, kCursorPlain, 0, 0);
            wchar_t name[8] = {};
            FileIdToName(kCursorNoDrop, name);
            FrSetCursorByName(frame, name);
        } else if (drag->answer == kGmStartMenuButtonDragAnswer || drag->answer == kGmStartMenuIconDrag.type) {
            SetCursor(frame, kCursorDrop, 0, 0);
        }
    }
    void OnMouseEnterLeave(uint32_t entered) override {
        // Only styles carrying kGmStartMenuIconHandCursor (the list icons) change the cursor; the
        // hover notice is sent for every icon.
        if (FrTestStyle(frame, kGmStartMenuIconHandCursor)) {
            if (entered)
                SetCursor(frame, kCursorHand, 7, 14);
            else
                SetCursor(frame, kCursorPlain, 0, 0);
        }
        FrNotify(frame, kGmStartMenuIconNotifyHover, entered ? 1u : 0u);
    }
    // A drag starts once the pointer has left the press by 8 units.
    void OnMouseMove(const FrMouseMsg* mouse) override {
        // Requires the first button held (bit 0) and no drag already running.
        if (!(mouse->pressed & 1) || dragging)
            return;
        const float dx = mouse->x - pressX, dy = mouse->y - pressY;
        // With a press at (0, 0), a move to (5, 6) is about 7.8 away and starts nothing, while (6,
        // 6) is about 8.5 away and starts the drag.
        if (std::sqrt(dx * dx + dy * dy) < kGmStartMenuIconDragDistance)
            return;
        dragging = 1;
        // The drag image is attached before the drag begins, so the cursor shows the icon from the
        // first update.
        GmStartMenuIconDragImage(frame);
        FrDragBegin(frame, 0, 0, kGmStartMenuIconDrag, item);
    }
    // The tooltip opens away from the nearest screen edges.
    void OnPlacementChanged(const FrMovedRecord* r) override {
        // The y test treats a larger y as higher, matching the lower-left origin used by the
        // placement helpers. The left and upper tests pick which tip anchors to pass.
        const bool left = r->x0 + r->width * 0.5f < r->parentWidth * 0.5f;
        const bool upper = r->y0 + r->height * 0.5f > r->parentHeight * 0.5f;
        const uint32_t h = left ? 2 : 4;
        if (upper)
            FrSetTipPlacement(frame, h | 1, h | 8, {0, 0});
        else
            FrSetTipPlacement(frame, h | 8, h | 1, {0, 0});
    }
};

}  // namespace

uintptr_t GmStartMenuIconProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Makes the button control the base, so pressing and checking come from the button while this
    // proc adds drawing and dragging.
    case kFrCodePreCreate.code: {
        auto* create = FrWParam(kFrCodePreCreate, w);
        *create->base = UiCtlButtonProc;
        *create->style |= kUiBtnBackground;
        *create->baseUserData = 0;
        return 0;
    }
    case kFrCodeBoxRequest.code:
    case kFrCodeInsets.code:
        return 0;
    case kFrCodeMeasure.code:
        // Its own size, not the button base's.
        *FrWParam(kFrCodeMeasure, w)->size = {kSide, kSide};
        return 0;
    // Answering a shortcut drag with the kind's type is what DragEnded and DragFeedback check for
    // as a valid drop.
    case kFrCodeDragOver.code: {
        auto* drag = FrWParam(kFrCodeDragOver, w);
        if (FrDragIs(kGmStartMenuIconDrag, drag))
            FrDragAnswer(drag, kGmStartMenuIconDrag.type);
        return 0;
    }
    case kFrCodeDragUpdate.code:
        UiCtlInstanceGetObject<CStartMenuIcon>(m)->DragFeedback(FrWParam(kFrCodeDragUpdate, w));
        return 0;
    case kFrCodeDragEnd.code:
        UiCtlInstanceGetObject<CStartMenuIcon>(m)->DragEnded(FrWParam(kFrCodeDragEnd, w));
        return 0;
    case kGmStartMenuIconDragImage.code: {
        // The cursor frame keeps its own reference to the shared list, so
        // the image outlives an icon removed during its drag.
        const GmStartMenuDragBox* box = FrWParam(kGmStartMenuIconDragImage, w);
        // The cursor frame is given the shared list and this icon's first image.
        const FrCodePair image = {uintptr_t(s_images), UiCtlInstanceGetObject<CStartMenuIcon>(m)->firstImage};
        return uintptr_t(
            FrCursorAttachFrame(0, CtlImageListProc, uintptr_t(&image), {box->width, box->height}, {box->x, box->y}));
    }
    case kGmStartMenuIconSetHighlight.code: {
        auto* icon = UiCtlInstanceGetObject<CStartMenuIcon>(m);
        icon->highlight = FrWParam(kGmStartMenuIconSetHighlight, w) ? 1 : 0;
        // Clears the drawn layers after the highlight changes, so the next paint picks the new
        // image.
        FrClearContentLayers(m->frame, kFrAllLayers);
        return 0;
    }
    default:
        // Codes from kFrFirstControlCode up go to the default proc. The rest go to the instance
        // dispatch, which calls the CStartMenuIcon overrides.
        if (m->code >= kFrFirstControlCode)
            return FrDefProc(m, w, l);
        return UiCtlInstance<CStartMenuIcon>(m, w, l);
    }
}

uint32_t GmStartMenuHasIcon(uint32_t item) {
    ASSERT_AS(item < kGmStartMenuItems, kSource);
    PrWindowPlacement saved;
    PrGetWindowPlacement(PlacementOf(item), &saved);
    return (saved.flags & kRemoved) ? 0 : 1;
}

HFrame GmStartMenuIconMake(uint32_t item, HFrame parent, int32_t childId) {
    ASSERT_AS(item < kGmStartMenuItems, kSource);
    // Any existing child with this id is destroyed first, so each id holds at most one shortcut.
    if (HFrame old = FrGetChild(parent, childId))
        FrDestroy(old);
    return FrCreate(parent, 0, childId, GmStartMenuIconProc, item, nullptr);
}

HFrame GmStartMenuIconCreate(uint32_t item, HFrame parent, int32_t childId) {
    HFrame icon = GmStartMenuIconMake(item, parent, childId);
    PrWindowPlacement saved;
    PrGetWindowPlacement(PlacementOf(item), &saved);
    // Rebuilds the frame record from the saved edges, then adds the anchor bits through
    // kAnchorMap.
    FrPlacement p = {0, saved.left, saved.top, saved.right, saved.bottom};
    for (const auto& a : kAnchorMap)
        if (saved.flags & a.saved)
            p.flags |= a.frame;
    FrSetPlacement(icon, &p);
    return icon;
}

// On each axis the icon is anchored to its nearer edge, unless its centre is closer to the
// parent's centre. In an 800-wide parent with a 24-wide icon, x 10 anchors left (10 against 378),
// x 700 anchors right (76 against 312), and x 388 gets no horizontal anchor (388 against 0).
uint32_t GmStartMenuIconAnchors(Vec2 point, Vec2 size, Vec2 parent) {
    uint32_t anchors = 0;
    const float dl = std::fabs(point.x), dr = std::fabs(size.x + point.x - parent.x);
    const float dc = std::fabs(size.x * 0.5f + point.x - parent.x * 0.5f);
    if (std::fmin(dl, dr) <= dc)
        anchors |= dl <= dr ? kFrAnchorLeft : kFrAnchorRight;
    // Vertically, distance from point.y counts as the bottom edge, so y grows upward here.
    const float db = std::fabs(point.y), dt = std::fabs(size.y + point.y - parent.y);
    const float dm = std::fabs(size.y * 0.5f + point.y - parent.y * 0.5f);
    if (std::fmin(db, dt) <= dm)
        anchors |= db <= dt ? kFrAnchorBottom : kFrAnchorTop;
    return anchors;
}

HFrame GmStartMenuIconMove(uint32_t item, HFrame parent, int32_t childId, Vec2 point) {
    HFrame icon = GmStartMenuIconMake(item, parent, childId);
    Vec2 size = {0, 0}, parentSize = {0, 0};
    // Measures through the icon's own handler, which answers 24 by 24.
    FrMeasure(&size, icon, {0, 0});
    FrGetPlacementInfo(icon, nullptr, nullptr, &parentSize, nullptr);
    FrSetRectAnchored(icon, point, size, GmStartMenuIconAnchors(point, size, parentSize));
    // The new place is written at once, so the next GmStartMenuIconCreate restores it.
    SavePlacement(item, icon);
    return icon;
}

void GmStartMenuIconRemove(uint32_t item, HFrame parent, int32_t childId) {
    ASSERT_AS(item < kGmStartMenuItems, kSource);
    if (HFrame icon = FrGetChild(parent, childId))
        FrDestroy(icon);
    // Zero edges plus kRemoved make GmStartMenuHasIcon return 0 until a move saves a place again.
    const PrWindowPlacement removed = {kSaved | kRemoved, 0, 0, 0, 0};
    PrSetWindowPlacement(PlacementOf(item), &removed);
}

uint32_t GmStartMenuIconListExists() { return s_users != 0; }

HFrame GmStartMenuIconDragImage(HFrame icon) {
    static const GmStartMenuDragBox kBox = {kSide, kSide, kSide / 2, kSide / 2};
    return HFrame(FrSend(icon, kGmStartMenuIconDragImage, &kBox));
}
