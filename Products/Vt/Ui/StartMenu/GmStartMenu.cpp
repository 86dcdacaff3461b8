/*
 * Implements the start-menu button and its pop-up list. The button draws itself from one image
 * list shared by all buttons, which is created on first use and closed with the last frame.
 * Pressing it toggles a pop-up child that holds an entry for each shown item of
 * kGmStartMenuLayout, with dividers where the layout has 17. Keeping the button held and moving
 * turns on tracking: each move hit-tests the pop-up and highlights the entry under the pointer,
 * and releasing chooses it. Clicks and drops on entries travel entry → pop-up → button as notices,
 * with points converted at each step; the button passes them to its own parent and closes the
 * pop-up. Which half of its parent the button lies in decides the mirrored side of its picture,
 * the pop-up's background and insets, and where the pop-up is placed.
 */
#include "GmStartMenu.h"
#include "FrCodes.h"
#include "GmStartMenuBase.h"
#include "GmStartMenuIcon.h"
#include "ConstKey.h"
#include "CtlButton.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrContent.h"
#include "FrCursor.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "Handle.h"
#include "TextApi.h"
#include "UiArt.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiGroup.h"
#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Tag passed to ASSERT_AS in this file.
constexpr const char* kSource = "GmStartMenu";
constexpr uint32_t kDivider = 17;
constexpr uint32_t kCaptionText = 842;
constexpr uint32_t kButtonStyle = 0x38000;
constexpr uint32_t kMouseOption8 = 8;
constexpr float kButtonWidth = 84, kButtonHeight = 21;
// The button's pictures: four states of 128 x 27 in a 128 x 128 sheet.
constexpr uint32_t kButtonFile = 143780;
// Four cells 27 high use 108 of the sheet's 128 rows.
constexpr ImgSize kButtonCell = {128, 27}, kButtonSheet = {128, 128};
constexpr uint32_t kButtonImages = 4;
constexpr uint32_t kButtonLayer = 0;
constexpr float kCaptionInset = 9, kCaptionInsetMax = 22;
constexpr uint32_t kCaptionEffects = 0x40, kCaptionColour = 0xFFF0F0F0u;
constexpr uint32_t kCaptionLayer = 6;  // where the button library puts its caption
// The pop-up's background, a nine-grid on the background layer: the
// caret layer (7) shows only on the frame with the keyboard focus, which
// the list never has.
constexpr uint32_t kPopupFile = 143778;
constexpr uint32_t kPopupLayer = 0;
constexpr float kPopupMinWidth = 180;
constexpr float kPopupOverlap = 15;
// Used both as the drag threshold of an entry and as the tracking threshold of the button.
constexpr float kTrackDistance = 4;
// Entry looks.
constexpr float kEntryHeight = 24, kIconSide = 21, kTextLeft = 28;
// Key names no wider than this are centred 13 units from the row's right end; wider ones are
// right-aligned 4 units in.
constexpr float kKeyNarrow = 26;
constexpr uint32_t kEntryFont = 7;
constexpr uint32_t kEnabledColour = 0xFFFFEAB8u, kDisabledColour = 0xFFA0A0A0u;
constexpr uint32_t kTextEffects = 16;
constexpr uint32_t kHighlightLayer = 0;
// A dragged entry's cursors.
constexpr uint32_t kCursorPlain = 8957, kCursorNoDrop = 89820, kCursorDrop = 9075;
// The drag answer that switches to the drop cursor; any other non-zero answer leaves the cursor as
// it is.
constexpr uint32_t kDropAnswer = 9;

// One list shared by every start-menu button: created at kFrCodeFirstUse and closed at
// kFrCodeLastFrame.
HFrameImageList s_buttonImages;

std::wstring NameOf(uint32_t fileId) {
    wchar_t name[8] = {};
    // The file id is turned into its name, used as a wide string for cursor and texture lookups.
    FileIdToName(fileId, name);
    return name;
}

// Whether the frame's centre is in the left, or the upper, half of its
// parent: the button and its pop-up mirror themselves on the other side.
bool InLeftHalf(HFrame frame) {
    Vec2 at{}, size{}, parent{};
    FrGetPlacementInfo(frame, &at, &size, nullptr, nullptr);
    FrGetPlacementInfo(FrGetParent(frame), nullptr, &parent, nullptr, nullptr);
    // Example: parent 800 wide, frame at x 100 and 84 wide: its centre 142 is below 400, so it
    // counts as left.
    return at.x + size.x * 0.5f < parent.x * 0.5f;
}
bool InUpperHalf(HFrame frame) {
    Vec2 at{}, size{}, parent{};
    FrGetPlacementInfo(frame, &at, &size, nullptr, nullptr);
    FrGetPlacementInfo(FrGetParent(frame), nullptr, &parent, nullptr, nullptr);
    // True when the centre's y is greater than half the parent's height.
    return at.y + size.y * 0.5f > parent.y * 0.5f;
}

// ---- The entry ------------------------------------------------------------

// The lit frame behind an entry under the pointer.
uintptr_t EntryHighlightProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGmStartMenuEntryHighlight.code:
        // User data holds the lit flag; clearing the content makes the frame paint again with the
        // new flag.
        FrSetUserData(m->frame, FrWParam(kGmStartMenuEntryHighlight, w) ? 1 : 0);
        FrClearContent(m->frame);
        return 0;
    case kFrCodePaint.code: {
        auto* p = FrWParam(kFrCodePaint, w);
        // Draws only while lit and only when this paint includes the highlight layer; default
        // handling always follows.
        if (FrGetUserData(m->frame) && (p->layers & (1u << kHighlightLayer)))
            UiArtDrawHighlight(m->frame, {0, 0, p->width, p->height}, kHighlightLayer, 1, 0);
        return FrDefProc(m, w, l);
    }
    default:
        return FrDefProc(m, w, l);
    }
}

// Child ids inside an entry.
enum : int32_t { kEntryIcon = 0, kEntryLit = 1, kEntryText = 2, kEntryKey = 3 };

class CStartMenuEntry : public UiClassWindow {
public:
    float pressX = 0, pressY = 0;
    uint32_t dragging = 0;
    uint32_t item = kGmStartMenuNone;

    void OnCreate(const uintptr_t* create) override {
        // The pop-up passes the item number as create data.
        item = uint32_t(create[0]);
        ASSERT_AS(item < kGmStartMenuItems, kSource);
        const bool enabled = GmStartMenuIsItemEnabled(item);
        HFrame icon = FrCreate(frame, kGmStartMenuIconInList | 0x300, kEntryIcon, GmStartMenuIconProc, item, nullptr);
        FrMouseSetFlags(icon, 0x10, 1);
        // The highlight behind the row takes no mouse input: the row's own
        // clicks, presses and drags must reach the entry.
        HFrame lit = FrCreate(frame, 128, kEntryLit, EntryHighlightProc, 0, nullptr);
        FrSetPriority(lit, -1);
        FrMouseSetFlags(lit, 0, ~0u);
        HFrame text = FrCreate(frame, 0x22300, kEntryText, CtlTextProc, uintptr_t(GmStartMenuGetItemText(item)),
                               nullptr);
        Look(text, enabled ? kEnabledColour : kDisabledColour);
        // Starts at "no key", so if the lookup leaves it alone no key child is made.
        uint32_t key = kGmStartMenuNoKey;
        GmStartMenuGetItemKey(item, nullptr, &key);
        if (key < kGmStartMenuNoKey) {
            HFrame name = FrCreate(frame, 0x24300, kEntryKey, CtlTextProc, uintptr_t(ConstKeyGetName(key)), nullptr);
            // Colour 0 makes Look skip the colour, so an enabled key name keeps the text control's
            // own colour.
            Look(name, enabled ? 0 : kDisabledColour);
        }
    }
    static void Look(HFrame text, uint32_t colour) {
        FrSetFont(text, kEntryFont);
        FrSend(text, kCtlTextSetEffects, kTextEffects);
        if (colour)
            FrSend(text, kCtlTextSetColour, &colour);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float w = r->clientWidth, h = r->clientHeight;
        FrSetRect(Child(kEntryIcon), {0, (h - kIconSide) / 2}, {kIconSide, kIconSide});
        FrSetRect(Child(kEntryLit), {0, 0}, {w, h});
        // The name keeps its own width: stretched over the row it would
        // lie under the key's name at the row's end.
        HFrame text = Child(kEntryText);
        // Example: w 200, text measuring 190 is clamped to 200 - 28 = 172.
        FrSetRect(text, {kTextLeft, 0}, {std::clamp(Measured(text).x, 0.0f, std::max(w - kTextLeft, 0.0f)), kEntryHeight});
        if (HFrame key = Child(kEntryKey)) {
            const Vec2 size = Measured(key);
            // Example: w 200, key 20 wide gives x 177 (centred on 187); key 40 wide gives x 156.
            const float x = size.x <= kKeyNarrow ? w - 13 - size.x / 2 : w - size.x - 4;
            FrSetRect(key, {x, 0}, {size.x, h});
        }
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        // Icon area 24, text, 4 after it, then the key width plus 8, or a fixed 30. Example: text
        // 100, no key gives 158.
        float width = 24 + Measured(Child(kEntryText)).x + 4;
        const HFrame key = Child(kEntryKey);
        const float keyWidth = key ? Measured(key).x : 0;
        width += keyWidth > kKeyNarrow ? keyWidth + 8 : 30;
        *m->size = {width, kEntryHeight};
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        // Only the first button arms a click or drag; a new press clears any old drag flag.
        if (mouse->button != 0)
            return;
        pressX = mouse->x, pressY = mouse->y;
        dragging = 0;
    }
    void OnMouseEnterLeave(uint32_t entered) override { Highlight(entered); }
    // Pulled 4 units from the press, the entry starts a drag of its item.
    void OnMouseMove(const FrMouseMsg* mouse) override {
        // The first button must be held, and a press starts at most one drag.
        if (!(mouse->pressed & 1) || dragging)
            return;
        if (std::hypot(mouse->x - pressX, mouse->y - pressY) < kTrackDistance)
            return;
        dragging = 1;
        // The drag picture is taken from the icon before the drag begins.
        GmStartMenuIconDragImage(Child(kEntryIcon));
        FrDragBegin(frame, 0, 0, kGmStartMenuEntryDrag, item);
    }
    void OnMouseUp(const FrMouseMsg* mouse) override {
        // A release that ended a drag is not a click.
        if (mouse->button == 0 && !dragging)
            FrNotify(frame, kGmStartMenuEntryNotifyClicked);
    }
    void Highlight(uint32_t on) {
        FrSend(Child(kEntryLit), kGmStartMenuEntryHighlight, on);
        FrSend(Child(kEntryIcon), kGmStartMenuIconSetHighlight, on);
    }
    // The drag ended: a drop where shortcuts go places one there.
    void DragEnded(const FrDragMsg* drag) {
        dragging = 0;
        FrCursorDetachFrame();
        FrClearCursor(frame);
        // An answer of 0 means nothing took the drop, so no notice is sent.
        if (!drag->answer)
            return;
        Vec2 point = {0, 0};
        // The drop point is moved 12 units left and up, then converted from screen into the
        // pop-up's coordinates.
        FrScreenToFrame(&point, 0, {drag->x - 12, drag->y - 12}, FrGetParent(frame));
        FrNotify(frame, kGmStartMenuEntryNotifyDropped, &point);
    }
    void DragFeedback(const FrDragMsg* drag) {
        if (drag->answer == 0) {
            FrSetCursorByName(frame, NameOf(kCursorNoDrop).c_str());
        } else if (drag->answer == kDropAnswer) {
            FrSetCursorByName(frame, NameOf(kCursorDrop).c_str());
        }
    }
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    static Vec2 Measured(HFrame child) {
        Vec2 size = {0, 0};
        // Measured at practically unlimited width and row height, giving the child's natural
        // width; a null child measures 0 x 0.
        if (child)
            FrMeasure(&size, child, {1e6f, kEntryHeight});
        return size;
    }
};

// ---- The pop-up ------------------------------------------------------------

class CStartMenuPopup : public UiClassWindow {
public:
    // kGmStartMenuNone while no entry is lit.
    uint32_t highlighted = kGmStartMenuNone;

    void OnCreate(const uintptr_t*) override {
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        int32_t divider = kGmStartMenuFirstDivider;
        // Entries use their item number as child id, which OnChildNotify, SetHighlight and
        // GmStartMenuPopupHitTest rely on; dividers take increasing ids from
        // kGmStartMenuFirstDivider.
        for (uint32_t item : kGmStartMenuLayout) {
            if (item == kDivider)
                FrCreate(frame, 0x300, divider++, UiSeparatorProc, 0, nullptr);
            else if (GmStartMenuIsItemShown(item))
                FrCreate(frame, 0x300, int32_t(item), GmStartMenuEntryProc, item, nullptr);
        }
    }
    void OnPaint(const FrPaintInfo* p) override {
        if (!(p->layers & (1u << kPopupLayer)))
            return;
        HFrame button = FrGetParent(frame);
        // Over the whole list, its insets included.
        FrRect rect = UiArtFrameRect(frame, p->own);
        if (!InLeftHalf(button))
            std::swap(rect.x0, rect.x1);
        if (InUpperHalf(button))
            std::swap(rect.y0, rect.y1);
        FrAddNineGridDefault(frame, rect, NameOf(kPopupFile).c_str(), {128, 128}, 7, 0x10, kPopupLayer, nullptr);
    }
    void OnQueryInsets(float* insets) override {
        HFrame button = FrGetParent(frame);
        // Insets in the order left, bottom, right, top, mirrored like the background.
        float left = 4, bottom = 24, right = 10, top = 10;
        if (!InLeftHalf(button))
            std::swap(left, right);
        if (InUpperHalf(button))
            std::swap(bottom, top);
        insets[0] = left, insets[1] = bottom, insets[2] = right, insets[3] = top;
    }
    // The entries stacked from the bottom up, in their order.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        float y = 0;
        // Hidden entries take no room; every shown child spans the full width at its measured
        // height.
        for (HFrame c = FrGetChildByOrder(frame, kFrFirstChild, 0); c; c = FrGetChildByOrder(frame, kFrNextChild, c)) {
            if (!FrIsShown(c))
                continue;
            Vec2 size = {0, 0};
            FrMeasure(&size, c, {r->clientWidth, r->clientHeight});
            FrSetRect(c, {0, y}, {r->clientWidth, size.y});
            y += size.y;
        }
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        // At least 180 wide, otherwise the widest entry; the height is the sum of the shown
        // children.
        Vec2 total = {kPopupMinWidth, 0};
        for (HFrame c = FrGetChildByOrder(frame, kFrFirstChild, 0); c; c = FrGetChildByOrder(frame, kFrNextChild, c)) {
            if (!FrIsShown(c))
                continue;
            Vec2 size = {0, 0};
            FrMeasure(&size, c, {m->availableWidth, m->availableHeight});
            total.x = std::max(total.x, size.x);
            total.y += size.y;
        }
        *m->size = total;
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        // Only notices from entries pass on; dividers and other ids are ignored.
        if (n->childId < 0 || n->childId >= int32_t(kGmStartMenuItems))
            return;
        if (n->code == kGmStartMenuEntryNotifyDropped.code) {
            const GmStartMenuDrop drop = {uint32_t(n->childId), *FrWParam(kGmStartMenuEntryNotifyDropped, n)};
            GmStartMenuDrop moved = drop;
            // The point is converted with FrScreenToFrame before it is passed up as the pop-up's
            // own notice.
            FrScreenToFrame(&moved.point, FrGetParent(frame), drop.point, FrGetParent(FrGetParent(frame)));
            FrNotify(frame, kGmStartMenuPopupNotifyDropped, &moved);
        } else if (n->code == kGmStartMenuEntryNotifyClicked.code) {
            FrNotify(frame, kGmStartMenuPopupNotifyChosen, uint32_t(n->childId));
        }
    }
    void SetHighlight(uint32_t item) {
        // Moving within the same entry sends nothing; kGmStartMenuNone only clears the old
        // highlight.
        if (item == highlighted)
            return;
        if (highlighted < kGmStartMenuItems)
            if (HFrame old = FrGetChild(frame, int32_t(highlighted)))
                FrSend(old, kGmStartMenuEntryHighlight, 0u);
        highlighted = item;
        if (item < kGmStartMenuItems)
            if (HFrame now = FrGetChild(frame, int32_t(item)))
                FrSend(now, kGmStartMenuEntryHighlight, 1u);
    }
};

// ---- The button ------------------------------------------------------------

class CStartMenuButton : public UiClassWindow {
public:
    float pressX = 0, pressY = 0;
    // Set once a held pointer has moved 4 units from the press; a release chooses only while it is
    // set.
    uint32_t tracking = 0;
    // Starts as 1 and is updated in OnPlacementChanged, which also triggers a redraw.
    uint32_t leftHalf = 1;

    void OnCreate(const uintptr_t*) override {
        FrMouseSetFlags(frame, kMouseOption8, 0);
        FrSend(frame, kCtlBtnSetEncoded, TextEncodeString(kCaptionText));
    }
    void OnBoxDraw(FrBoxRequest* box) override {
        if (box->kind != 0)
            return;
        uint32_t checked = 0, pressed = 0;
        FrSend(frame, kCtlBtnGetChecked, {}, &checked);
        FrSend(frame, kCtlBtnGetPressed, {}, &pressed);
        // Checked or pressed adds 2, hover or focus adds 1, giving picture 0 to 3. Example:
        // checked and hovered gives 3.
        const uint32_t image = (checked || pressed ? 2 : 0) + (FrIsMouseOver(frame) || FrIsFocus(frame) ? 1 : 0);
        const FrRect& r = box->rect;
        // u scales the 128 x 27 picture to the box: at a height of 21, u is 1 and the picture is
        // 128 wide and runs 3 above and 3 below the box.
        const float u = (r.y1 - r.y0) / kButtonHeight;
        FrRect at = {r.x0, r.y0 - 3 * u, r.x0 + 128 * u, r.y1 + 3 * u};
        if (!leftHalf)
            at = {r.x1, r.y0 - 3 * u, r.x1 - 128 * u, r.y1 + 3 * u};
        FrAddImageListImage(frame, at, s_buttonImages, image, box->layer, nullptr);
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        if (mouse->button != 0)
            return;
        // Every press toggles, so the same press opens or closes the list.
        Toggle();
        pressX = mouse->x, pressY = mouse->y;
        tracking = 0;
    }
    // While the button is held after opening, the list follows the pointer.
    void OnMouseMove(const FrMouseMsg* mouse) override {
        HFrame popup = Popup();
        if (!(mouse->pressed & 1) || !popup)
            return;
        // Small moves after the press are ignored; once tracking starts, every move updates the
        // highlight.
        if (!tracking && std::hypot(mouse->x - pressX, mouse->y - pressY) < kTrackDistance)
            return;
        tracking = 1;
        const Vec2 point = InPopup({mouse->x, mouse->y});
        FrSend(popup, kGmStartMenuPopupHighlight, &point);
    }
    void OnMouseUp(const FrMouseMsg* mouse) override {
        HFrame popup = Popup();
        // A plain click without tracking leaves the list open for choosing with entry clicks.
        if (mouse->button != 0 || !tracking || !popup)
            return;
        tracking = 0;
        const Vec2 point = InPopup({mouse->x, mouse->y});
        FrSend(popup, kGmStartMenuPopupChoose, &point);
    }
    void OnPlacementChanged(const FrMovedRecord* r) override {
        // Compares the button's left edge, not its centre, with half the parent's width.
        const uint32_t left = r->parentWidth * 0.5f > r->x0 ? 1 : 0;
        if (left != leftHalf) {
            leftHalf = left;
            FrClearContent(frame);
        }
    }
    void OnQueryInsets(float* insets) override { insets[0] = insets[1] = insets[2] = insets[3] = 0; }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != kGmStartMenuPopup)
            return;
        switch (n->code) {
        case kFrNotifyDestroyed.code:
            // Whenever the pop-up goes, by choice or by toggle, the button is unchecked.
            FrSend(frame, kCtlBtnSetChecked, 0);
            break;
        case kGmStartMenuPopupNotifyDropped.code: {
            const GmStartMenuDrop* drop = FrWParam(kGmStartMenuPopupNotifyDropped, n);
            GmStartMenuDrop moved = *drop;
            FrScreenToFrame(&moved.point, frame, drop->point, FrGetParent(frame));
            FrNotify(frame, kGmStartMenuNotifyDropped, &moved);
            // The drop is passed up first, then the pop-up closes.
            Close();
            break;
        }
        case kGmStartMenuPopupNotifyChosen.code: {
            const uint32_t item = FrWParam(kGmStartMenuPopupNotifyChosen, n);
            if (item < kGmStartMenuItems && GmStartMenuIsItemEnabled(item)) {
                // The parent may destroy the button while handling the notice, so the handle is
                // kept and checked before Close uses it.
                const HFrame self = frame;
                FrNotify(self, kGmStartMenuNotifyChosen, item);
                if (FrIsValid(self))
                    Close();
            }
            break;
        }
        case kGmStartMenuPopupNotifyClose.code:
            Close();
            break;
        default:
            break;
        }
    }

    // The caption sits beside the button's picture: up to 22 units in from
    // the picture's side, 9 from the other.
    void DrawCaption(const FrTextRequest* t) {
        Vec2 size = {0, 0};
        FrMeasureText(&size, frame, t->text, t->length, &t->rect, t->align, -1, t->effects | kCaptionEffects, nullptr);
        // Example: rect 0..84 and text 50 wide gives 84 - 9 - 50 = 25, capped to 22; text 60 wide
        // gives 15.
        const float in = std::min(kCaptionInsetMax, t->rect.x1 - kCaptionInset - size.x);
        FrRect rect = t->rect;
        if (leftHalf)
            rect.x0 += in, rect.x1 -= kCaptionInset;
        else
            rect.x0 += kCaptionInset, rect.x1 -= in;
        FrAddText(frame, t->text, t->length, &rect, t->align, -1, t->effects | kCaptionEffects, kCaptionColour,
                  t->output, t->models, kCaptionLayer);
    }

    HFrame Popup() const { return FrGetChild(frame, kGmStartMenuPopup); }
    Vec2 InPopup(Vec2 point) const {
        Vec2 out = {0, 0};
        FrScreenToFrame(&out, frame, point, Popup());
        return out;
    }
    void Close() {
        if (HFrame popup = Popup())
            FrDestroy(popup);
    }
    void Toggle() {
        if (Popup()) {
            Close();
            return;
        }
        // The pop-up is measured against the parent's size, then placed by GmStartMenuPopupPlace
        // and given its measured size.
        HFrame popup = FrCreate(frame, 0x300, kGmStartMenuPopup, GmStartMenuPopupProc, 0, nullptr);
        Vec2 parent = {0, 0}, at = {0, 0}, size = {0, 0};
        FrGetPlacementInfo(FrGetParent(frame), nullptr, &parent, nullptr, nullptr);
        FrGetPlacementInfo(frame, &at, &size, nullptr, nullptr);
        Vec2 measured = {0, 0};
        FrMeasure(&measured, popup, parent);
        FrSetRect(popup, GmStartMenuPopupPlace(at, size, parent, measured), measured);
    }
};

}  // namespace

// The 17s are divider positions; the other numbers are items in display order.
const uint32_t kGmStartMenuLayout[kGmStartMenuLayoutCount] = {3, 12, 6, 17, 16, 13, 14, 5, 4, 17,
                                                              10, 11, 9, 8, 17, 15, 2, 0, 7, 1};

Vec2 GmStartMenuPopupPlace(Vec2 buttonAt, Vec2 buttonSize, Vec2 parentSize, Vec2 popupSize) {
    const bool upper = buttonAt.y + buttonSize.y * 0.5f > parentSize.y * 0.5f;
    const bool left = buttonAt.x + buttonSize.x * 0.5f < parentSize.x * 0.5f;
    // Example: button 84 x 21 on the left half, pop-up 180 x 300: the pop-up goes at (0, 6); with
    // upper true, at (0, -285).
    return {left ? 0 : buttonSize.x - popupSize.x, upper ? kPopupOverlap - popupSize.y : buttonSize.y - kPopupOverlap};
}

uint32_t GmStartMenuPopupHitTest(HFrame popup, Vec2 point) {
    // The point is in pop-up coordinates; the first shown child whose half-open rectangle holds it
    // wins, and a divider or empty space gives kGmStartMenuNone.
    for (HFrame c = FrGetChildByOrder(popup, kFrFirstChild, 0); c; c = FrGetChildByOrder(popup, kFrNextChild, c)) {
        if (!FrIsShown(c))
            continue;
        Vec2 at{}, size{};
        FrGetPlacementInfo(c, &at, &size, nullptr, nullptr);
        if (point.x >= at.x && point.y >= at.y && point.x < at.x + size.x && point.y < at.y + size.y) {
            const int32_t id = FrGetChildId(c);
            return id >= 0 && id < int32_t(kGmStartMenuItems) ? uint32_t(id) : kGmStartMenuNone;
        }
    }
    return kGmStartMenuNone;
}

void GmStartMenuToggleFrame(HFrame button) { FrSend(button, kGmStartMenuToggle); }

uintptr_t GmStartMenuEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Highlight and drag messages go straight to the entry object; everything else goes through
    // the generic instance handling.
    switch (m->code) {
    case kGmStartMenuEntryHighlight.code:
        UiCtlInstanceGetObject<CStartMenuEntry>(m)->Highlight(FrWParam(kGmStartMenuEntryHighlight, w));
        return 0;
    case kFrCodeDragEnd.code:
        UiCtlInstanceGetObject<CStartMenuEntry>(m)->DragEnded(FrWParam(kFrCodeDragEnd, w));
        return 0;
    case kFrCodeDragUpdate.code:
        UiCtlInstanceGetObject<CStartMenuEntry>(m)->DragFeedback(FrWParam(kFrCodeDragUpdate, w));
        return 0;
    default:
        return UiCtlInstance<CStartMenuEntry>(m, w, l);
    }
}

uintptr_t GmStartMenuPopupProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->style |= 0x28;
        return 0;
    case kGmStartMenuPopupChoose.code: {
        // A release over a divider or outside any entry chooses nothing.
        const uint32_t item = GmStartMenuPopupHitTest(m->frame, *FrWParam(kGmStartMenuPopupChoose, w));
        if (item < kGmStartMenuItems)
            FrNotify(m->frame, kGmStartMenuPopupNotifyChosen, item);
        return 0;
    }
    case kGmStartMenuPopupHighlight.code:
        UiCtlInstanceGetObject<CStartMenuPopup>(m)->SetHighlight(
            GmStartMenuPopupHitTest(m->frame, *FrWParam(kGmStartMenuPopupHighlight, w)));
        return 0;
    default:
        return UiCtlInstance<CStartMenuPopup>(m, w, l);
    }
}

uintptr_t GmStartMenuButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code: {
        auto* create = FrWParam(kFrCodePreCreate, w);
        *create->base = UiCtlButtonProc;
        *create->style |= kButtonStyle;
        *create->baseUserData = 0;
        return 0;
    }
    case kFrCodeFirstUse.code:
        // Only the first button creates the shared list; kFrCodeLastFrame releases it and resets
        // the handle.
        ASSERT_AS(!s_buttonImages, kSource);
        s_buttonImages = FrImageListCreateFromTexture(2, 7, 0, kButtonCell, kButtonSheet, NameOf(kButtonFile).c_str(),
                                                      kButtonImages);
        return 0;
    case kFrCodeLastFrame.code:
        ASSERT_AS(s_buttonImages, kSource);
        HandleClose(s_buttonImages);
        s_buttonImages = nullptr;
        return 0;
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {kButtonWidth, kButtonHeight};
        return 0;
    case kFrCodeDragOver.code: {
        auto* drag = FrWParam(kFrCodeDragOver, w);
        // Only icon drags are accepted; other drags get no answer.
        if (FrDragIs(kGmStartMenuIconDrag, drag))
            FrDragAnswer(drag, kGmStartMenuButtonDragAnswer);
        return 0;
    }
    case kGmStartMenuToggle.code:
        UiCtlInstanceGetObject<CStartMenuButton>(m)->Toggle();
        return 0;
    case kCtlBtnDrawText.code:
        // The library button's caption request is handed to DrawCaption, which places the caption
        // beside the picture.
        UiCtlInstanceGetObject<CStartMenuButton>(m)->DrawCaption(FrWParam(kCtlBtnDrawText, w));
        return 0;
    default:
        return UiCtlInstance<CStartMenuButton>(m, w, l);
    }
}
