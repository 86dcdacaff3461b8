/*
 * Implements the trade cart as a caption text above a frame list of seven slot frames, each an
 * item image. The slots hold the cart's contents, read back through GmTradeCartGetEntry; CCart
 * keeps only a count, flags and the queue of adds waiting for the parent's answer. A drop on a
 * slot, or a double-click or drag out of it, notifies the cart with kGmTradeCartSlotTake. The cart
 * then adds the item (through the split dialog for a stack) or takes it out, repacks the row,
 * rebuilds the caption and tells its parent. Any notify may destroy the cart, so each path checks
 * FrIsValid before touching it again.
 */
#include "GmTradeCart.h"
#include "InvSlot.h"
#include "CtlDef.h"
#include "CtlFrameList.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrCursor.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmCtlItemImage.h"
#include "GmItemSplit.h"
#include "GmTipItem.h"
#include "FrTip.h"
#include "GrBuild.h"
#include "ItCli.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiIcon.h"

namespace {

// kPendingConfirm is set by each reported add and cleared by kGmTradeCartConfirm when the cart
// holds items; kFrozen turns Remove into a no-op, which also stops kGmTradeCartEmpty from changing
// the cart.
constexpr uint32_t kPendingConfirm = 0x1, kFrozen = 0x2;
constexpr uint32_t kTextEmpty = 1, kTextLiteral = 8, kTextSingle = 75295;
constexpr uint32_t kNameFlags = 0xFF, kTipFlags = 0xFF;
// Also the largest quantity the split dialog offers and the largest partner quantity
// kGmTradeCartPut accepts.
constexpr uint32_t kQuantityMost = 250;  // what a slot's picture can show
// The preset container position; a dragged bag is accepted only when the position still equals
// this after ItCliGetContainerInfo.
constexpr uint32_t kNotInstalled = 21;
// A bit of the item model's flags; Acceptable refuses any item that has it.
constexpr uint32_t kClassNoTrade = 0x100;
constexpr int32_t kCaptionPriority = 21;
// OnPaint draws the dimming only when the paint's layers include bit kOverlayLayer.
constexpr uint32_t kOverlayLayer = 8, kOverlayColour = 0x80FFFFFFu, kOverlayMaterialFlags = 0x3E0;

// The slot's state word, sent to the item image.
enum : uint32_t {
    // Each slot starts with this word. Highlight is set while an editable slot is the drop target,
    // and dragged is set while the slot's own item is being dragged out.
    kStateAtCreation = 0x20,
    kStateHighlight = 0x800,
    kStateDragged = 0x1000,
};

// kAnswerAccept is the slot's answer to a drag over it that it would take; a drag that ends with
// kAnswerTakenOut makes the slot ask the cart to take its item out.
constexpr uint32_t kAnswerAccept = 3, kAnswerTakenOut = 5;
constexpr uint32_t kCursorAccept = 9075, kCursorRefuse = 8957, kCursorRefuseMark = 89820;

// Clears all eight characters first, so anything FileIdToName leaves unwritten reads as zero.
void FileName(uint32_t id, wchar_t (&name)[8]) {
    for (wchar_t& c : name)
        c = 0;
    FileIdToName(id, name);
}

// The slots side by side from the left, each at its measured size.
void ArrangeRow(Array<HFrame>* items, const FrLaidOutRecord* r) {
    // Each dock cuts the slot's width off the left of what remains, so each slot starts where the
    // one before it ended: with 52-wide slots the third starts at 104.
    FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
    for (HFrame item : *items)
        FrDock(item, kFrDockTop | kFrDockLeft | kFrDockCutWidth, &rest, nullptr);
}

// The width is the sum of the slot widths and the height is the tallest slot's: seven 52 by 64
// slots measure 364 by 64.
void MeasureRow(Array<HFrame>* items, const FrMeasureRecord* m) {
    float width = 0, height = 0;
    for (HFrame item : *items) {
        Vec2 size{};
        FrMeasure(&size, item, {0, 0});
        width += size.x;
        height = size.y > height ? size.y : height;
    }
    m->size->x = width;
    m->size->y = height;
}

// The items themselves live in the slots' item images. count must equal the number of filled
// slots, and these stay packed from slot 0, because an add writes at index count.
class CCart : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override;
    void OnChildNotify(FrNotifyRecord* notify) override;
    void OnPaint(const FrPaintInfo* paint) override;
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override;
    void OnMeasure(const FrMeasureRecord* measure) override;

    // Returns 1 when the item was placed; returns 0 when the cart is full or when the split dialog
    // was opened instead.
    uint32_t GmTradeCartAdd(uint32_t item, uint32_t quantity, bool notify);
    void Remove(uint32_t index, bool notify);
    void GmTradeCartTakeOut(uint32_t index, bool notify = true);
    void RefusePending();
    void GmTradeCartItemChanged(uint32_t index);
    void RefreshCaption();
    int32_t IndexOf(uint32_t item) const;
    HFrame Slot(uint32_t index) const { return GmTradeCartGetSlot(frame, index); }
    // Dropping the frame's content makes the next paint rebuild the dimming for the new setting.
    void SetReadOnly(uint32_t on) {
        if (on == readOnly)
            return;
        readOnly = on;
        FrClearContent(frame);
    }

    // Holds kPendingConfirm and kFrozen.
    uint32_t flags = 0;
    uint32_t readOnly = 0;
    // The filled slots, 0 to kGmTradeCartSlots.
    uint32_t count = 0;
    // The items whose adds wait for an answer, the latest last: the server
    // answers one, the trade window refuses the others at once.
    Array<uint32_t> pendingItems{8};

private:
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    // TakeOut passes item 0 with quantity -1 here to empty the trailing slot.
    void SetSlot(uint32_t index, uint32_t item, int32_t quantity) {
        HFrame slot = Slot(index);
        ASSERT(slot);
        const ItemImageItem image = {0, item, 0};
        FrSend(slot, kItemImageSetItem, &image);
        FrSend(slot, kItemImageSetQuantity, quantity);
        SetTip(index);
    }
    float Spacing() const { return FrGetFontHeight(frame) / 2; }

public:
    // The slot's item with the quantity on offer; an item whose texts have
    // not arrived gets its tip when they do (the item changed event).
    void SetTip(uint32_t index) {
        HFrame slot = Slot(index);
        const GmTradeCartEntry entry = GmTradeCartGetEntry(frame, index);
        if (!entry.item || !ItCliItemIsComplete(entry.item)) {
            FrClearTip(slot);
            return;
        }
        const GmTipItemQuantityParam tip = {entry.item, entry.quantity, kTipFlags};
        FrSetTip(slot, 0, GmTipItemQuantityProc, &tip, sizeof tip);
    }
};

// The slots get list ids 0 to 6, so a slot's id is its index, which GmTradeCartGetSlot relies on.
// The three broadcasts registered here are handled in GmTradeCartProc.
void CCart::OnCreate(const uintptr_t*) {
    readOnly = FrTestStyle(frame, kGmTradeCartReadOnly) ? 1 : 0;
    HFrame caption = FrCreate(frame, 0x300, kGmTradeCartChildCaption, CtlTextMlProc,
                              uintptr_t(TextEncodeString(kTextEmpty)), nullptr);
    FrSetPriority(caption, kCaptionPriority);
    HFrame list = FrCreate(frame, 0x300, kGmTradeCartChildSlots, CtlFrameListProc, 0, nullptr);
    FrSend(list, kCtlFrameListSetArrange, ArrangeRow);
    FrSend(list, kCtlFrameListSetMeasure, MeasureRow);
    for (uint32_t i = 0; i < kGmTradeCartSlots; ++i)
        CtlFrameListAddItem(list, int32_t(i), {0, GmTradeCartSlotProc, 0});
    for (uint32_t code : {uint32_t(kItCliEventItemRemoved.code), uint32_t(kItCliEventItemChanged.code), kUiEvtItemIconReleased.code})
        FrRegisterBroadcast(frame, code);
    RefreshCaption();
}

// Searches only the first count slots. Item 0 gives -1, so an empty slot never matches.
int32_t CCart::IndexOf(uint32_t item) const {
    if (!item)
        return -1;
    for (uint32_t i = 0; i < count; ++i)
        if (GmTradeCartGetEntry(frame, i).item == item)
            return int32_t(i);
    return -1;
}

uint32_t CCart::GmTradeCartAdd(uint32_t item, uint32_t quantity, bool notify) {
    // Only the player's own actions notify, and those never reach a read-only cart.
    if (notify)
        ASSERT(!readOnly);
    if (count >= kGmTradeCartSlots)
        return 0;
    // Quantity 0 means the whole stack. If the stack holds more than one, the split dialog opens,
    // replacing any one already open, and this add returns 0. For a stack of 20, the player picks
    // 5 and OnChildNotify calls GmTradeCartAdd(item, 5, true).
    if (!quantity) {
        const uint32_t q = ItCliGetItemQuantity(item);
        if (q > 1) {
            if (HFrame old = Child(kGmTradeCartChildSplit))
                FrDestroy(old);
            // A slot's picture shows at most kQuantityMost: a larger stack
            // is offered in parts.
            const GmItemSplitCreate create = {item, TextEncodeString(kGmTradeCartTextSplitOk),
                                              TextEncodeString(kGmTradeCartTextSplitPrompt), kQuantityMost};
            HFrame split = FrCreate(frame, 0, kGmTradeCartChildSplit, GmItemSplitProc, uintptr_t(&create), nullptr);
            FrAddHandler(split, UiCtlDialogProc, 0);
            return 0;
        }
        quantity = q;
    }
    // The recorded item pairs this add with the parent's later kGmTradeCartConfirm or
    // kGmTradeCartRefuse, latest last.
    if (notify) {
        flags |= kPendingConfirm;
        pendingItems.Add(item);
    }
    SetSlot(count, item, int32_t(quantity));
    ++count;
    if (notify) {
        const GmTradeCartEntry entry = {item, quantity};
        const HFrame self = frame;
        FrNotify(self, kGmTradeCartNotifyAdded, &entry);
        // The parent may have destroyed the cart in answer to the notify; the add still counts as
        // made.
        if (!FrIsValid(self))
            return 1;
    }
    RefreshCaption();
    return 1;
}

// Empties one slot without moving the ones after it; callers either repack the row or remove from
// the end. Both a frozen cart and an empty slot leave everything as it was.
void CCart::Remove(uint32_t index, bool notify) {
    if (flags & kFrozen)
        return;
    const GmTradeCartEntry entry = GmTradeCartGetEntry(frame, index);
    if (!entry.item)
        return;
    const ItemImageItem none = {0, 0, 0};
    FrSend(Slot(index), kItemImageSetItem, &none);
    SetTip(index);
    --count;
    if (notify) {
        const HFrame self = frame;
        // The entry was read before the slot was cleared, so the parent learns which item left and
        // its quantity.
        FrNotify(self, kGmTradeCartNotifyRemoved, &entry);
        if (!FrIsValid(self))
            return;
    }
    RefreshCaption();
}

// The items stay packed at the front in the order they came.
void CCart::GmTradeCartTakeOut(uint32_t index, bool notify) {
    const HFrame self = frame;
    Remove(index, notify);
    if (!FrIsValid(self))
        return;
    // Moves each following slot down by one up to the first empty one, which is written empty.
    // With A, B, C in slots 0 to 2, taking out 0 gives slot 0 B, slot 1 C, and slot 2 item 0 with
    // quantity -1, then the loop stops.
    for (uint32_t i = index; i < kGmTradeCartSlots; ++i) {
        uint32_t item = 0;
        int32_t quantity = -1;
        if (i + 1 < kGmTradeCartSlots) {
            const GmTradeCartEntry next = GmTradeCartGetEntry(frame, i + 1);
            if (next.item) {
                item = next.item;
                quantity = int32_t(next.quantity);
            }
        }
        // A slot that is moved down always carries a quantity, and the emptied end carries -1.
        ASSERT(quantity != 0);
        SetSlot(i, item, quantity);
        if (!item)
            break;
    }
    RefreshCaption();
}

// A refused add takes its own item out: the last entry of it, which the
// add put there (one that changed meanwhile has left already).
void CCart::RefusePending() {
    if (!pendingItems.Count())
        return;
    const uint32_t item = pendingItems[pendingItems.Count() - 1];
    pendingItems.RemoveAt(pendingItems.Count() - 1);
    // Searches backward from the last filled slot, so the latest copy goes; for item 0 the loop
    // never runs. The parent already refused, so the take-out is not reported.
    for (uint32_t i = count; item && i-- > 0;) {
        if (GmTradeCartGetEntry(frame, i).item == item) {
            GmTradeCartTakeOut(i, false);
            return;
        }
    }
}

// An item of the player's inventory that changed leaves the offer: what
// the partner was shown is no longer what would change hands.
void CCart::GmTradeCartItemChanged(uint32_t index) {
    const uint32_t item = GmTradeCartGetEntry(frame, index).item;
    // An item still in the inventory is taken out and reported, so the parent can send the
    // removal. Any other item keeps its slot, which is redrawn and gets a new tip, for example
    // once its texts have arrived.
    if (item && ItCliItemExists(item) && ItCliIsItemInInventory(item)) {
        GmTradeCartTakeOut(index);
    } else if (HFrame slot = Slot(index)) {
        FrClearContent(slot);
        SetTip(index);
    }
    // The take-out's notify may have destroyed the cart.
    if (FrIsValid(frame))
        RefreshCaption();
}

// Walks the slots up to the first empty one. Each complete item adds its text with its quantity, a
// quantity of 1 is wrapped in the kTextSingle text, and a separator follows whenever the next slot
// is filled.
void CCart::RefreshCaption() {
    const uint16_t* caption = TextEncodeString(kTextEmpty);
    for (uint32_t i = 0; i < kGmTradeCartSlots; ++i) {
        const GmTradeCartEntry entry = GmTradeCartGetEntry(frame, i);
        if (!entry.item)
            break;
        // An item whose names have not arrived has no words yet; it joins
        // the caption when its data comes (the item changed event).
        if (ItCliItemIsComplete(entry.item)) {
            const uint16_t* text = nullptr;
            ItCliBuildItemText(entry.item, kNameFlags, entry.quantity, 0, &text, nullptr);
            if (entry.quantity == 1)
                text = TextEncodeStringArgs(kTextSingle, 10, text, 0);
            caption = TextEncodeConcat(caption, text);
        }
        if (i + 1 < kGmTradeCartSlots && GmTradeCartGetEntry(frame, i + 1).item)
            caption = TextEncodeConcat(caption, TextEncodeStringArgs(kTextLiteral, 7, L". ", 0));
    }
    if (HFrame text = Child(kGmTradeCartChildCaption))
        CtlTextMlSetText(text, caption);
}

void CCart::OnChildNotify(FrNotifyRecord* n) {
    // Two kinds of request arrive here: the split dialog's choice, and a slot's requests, which
    // come wrapped in the frame list's item notification.
    if (n->childId == kGmTradeCartChildSplit && n->code == kGmItemSplitNotifyChosen.code) {
        const GmItemSplitChoice* choice = FrWParam(kGmItemSplitNotifyChosen, n);
        // The parent may have locked the cart while the player chose: the
        // choice is dropped then.
        if (choice && !readOnly && choice->quantity)
            GmTradeCartAdd(choice->item, choice->quantity, true);
        return;
    }
    if (n->childId != kGmTradeCartChildSlots || n->code != kCtlFrameListNotifyItem.code)
        return;
    const CtlFrameListNote* note = FrWParam(kCtlFrameListNotifyItem, n);
    if (!note)
        return;
    switch (note->code) {
    case kGmTradeCartSlotAskReadOnly.code:
        if (uint32_t* answer = FrLParam(kGmTradeCartSlotAskReadOnly, note))
            *answer = readOnly;
        return;
    case kGmTradeCartSlotAskNew.code:
        if (uint32_t* answer = FrLParam(kGmTradeCartSlotAskNew, note))
            *answer = IndexOf(FrWParam(kGmTradeCartSlotAskNew, note)) < 0 ? 1 : 0;
        return;
    case kGmTradeCartSlotTake.code:
        if (readOnly)
            return;
        if (!FrWParam(kGmTradeCartSlotTake, note)) {
            // The slot's list id is its index; the range check drops any other id.
            if (note->childId >= 0 && uint32_t(note->childId) < kGmTradeCartSlots)
                GmTradeCartTakeOut(uint32_t(note->childId));
        } else {
            // Quantity 0 lets the add ask for the part of a stack.
            GmTradeCartAdd(FrWParam(kGmTradeCartSlotTake, note), 0, true);
        }
        return;
    default:
        return;
    }
}

// A read-only cart is dimmed below its caption.
void CCart::OnPaint(const FrPaintInfo* paint) {
    if (!(paint->layers & (1u << kOverlayLayer)) || !readOnly)
        return;
    const float a = Spacing();
    Vec2 caption{};
    // The caption is measured at the width left after a spacing on each side, so it wraps as it
    // does when laid out.
    FrMeasure(&caption, Child(kGmTradeCartChildCaption), {paint->width - 2 * a, 0});
    // With y growing upward, the dimming rises from the bottom to the caption's lower edge: a
    // paint height of 120, a caption of 20 and a spacing of 8 leave 92.
    const float height = paint->height - (caption.y + a);
    if (height <= 0)
        return;
    HGrMaterial solid = GrBuildSolidMaterial(kOverlayColour, kOverlayMaterialFlags, 0);
    FrAddModel(frame, {0, 0, paint->width, height}, solid, {1, 1}, {0, 0}, kOverlayLayer, nullptr);
    HandleClose(solid);
}

void CCart::OnSizeChanged(const FrLaidOutRecord* r) {
    const float a = Spacing();
    FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
    // Leaves a spacing on every side; the caption takes the top and cuts its height off, then one
    // more spacing separates it from the slot row.
    FrRectInset(kFrDockBottom | kFrDockLeft | kFrDockRight | kFrDockTop, &rest, a);
    FrDock(Child(kGmTradeCartChildCaption), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rest, nullptr);
    FrRectInset(kFrDockTop, &rest, a);
    FrDock(Child(kGmTradeCartChildSlots), kFrDockTop | kFrDockFullWidth, &rest, nullptr);
}

// The width is the slot row plus a spacing on each side. The height adds three spacings: above,
// between and below. With a spacing of 8, a 364 by 64 row and a caption of 20, this gives 380 by
// 108.
void CCart::OnMeasure(const FrMeasureRecord* m) {
    const float a = Spacing();
    Vec2 list{}, caption{};
    FrMeasure(&list, Child(kGmTradeCartChildSlots), {m->availableWidth, m->availableHeight});
    // The caption is measured at the row's width, so its wrapping matches the layout.
    FrMeasure(&caption, Child(kGmTradeCartChildCaption), {list.x, 0});
    m->size->x = list.x + 2 * a;
    m->size->y = caption.y + list.y + 3 * a;
}

// ---- A slot ----------------------------------------------------------------

class CSlot : public UiClassWindow {
public:
    // Registers the slot as a drop target for items dragged from the inventory.
    void OnCreate(const uintptr_t*) override {
        SendState();
        FrMouseSetFlags(frame, kFrMouseDropTarget, 0);
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        // Only the left button acts, and only on an editable cart; a double-click asks the cart to
        // take this slot's item out.
        if (mouse->button != 0 || AskReadOnly())
            return;
        if (mouse->doubleClick) {
            FrNotify(frame, kGmTradeCartSlotTake, 0);
            return;
        }
        press = {mouse->x, mouse->y};
        tracking |= 1;
    }
    void OnMouseMove(const FrMouseMsg* mouse) override {
        // Acts only after a press (bit 1) and before a drag has started (bit 2). A drag starts
        // once the pointer is 3 units from the press (squared distance 9), so each press starts at
        // most one drag.
        if ((tracking & 3) != 1)
            return;
        const float dx = mouse->x - press.x, dy = mouse->y - press.y;
        if (dx * dx + dy * dy < 9)
            return;
        const uint32_t item = FrAsk(frame, kItemImageGetItem);
        if (!item)
            return;
        const uint32_t quantity = FrAsk(frame, kItemImageGetQuantity);
        const ItemImageParam param = {42, 0, item, 0};
        HFrame cursor = FrCursorAttachFrame(0, GmCtlItemImageProc, uintptr_t(&param), {39, 48}, {19.5f, 24});
        if (cursor)
            FrSend(cursor, kItemImageSetQuantity, int32_t(quantity));
        // The drag carries the item with kInvDragFromCart; the slot keeps the item until the drag
        // ends with kAnswerTakenOut.
        FrDragBegin(frame, 0, 0, kInvDragFromCart, item);
        state |= kStateDragged;
        SendState();
        tracking |= 2;
    }
    void OnMouseUp(const FrMouseMsg*) override { tracking &= ~3u; }

    // Restores the cursor and the state word, then, if the drag's receiver took the item, asks the
    // cart to take it out. The cart's take-out can destroy the slot, so the tracking bit is
    // cleared only if it still exists.
    void DragEnded(const FrDragMsg* drag) {
        FrCursorDetachFrame();
        FrClearCursor(frame);
        state &= ~kStateDragged;
        SendState();
        const HFrame self = frame;
        if (drag->answer == kAnswerTakenOut)
            FrNotify(self, kGmTradeCartSlotTake, 0);
        if (FrIsValid(self))
            tracking &= ~2u;
    }
    // A non-zero answer shows the accept cursor; otherwise the refuse image is shown with its
    // mark.
    void DragFeedback(const FrDragMsg* drag) {
        wchar_t name[8];
        if (drag->answer) {
            FileName(kCursorAccept, name);
            FrSetCursorImage(frame, name, 0, 0);
            return;
        }
        FileName(kCursorRefuse, name);
        FrSetCursorImage(frame, name, 0, 0);
        FileName(kCursorRefuseMark, name);
        FrSetCursorByName(frame, name);
    }
    void DropTarget(uintptr_t entered) {
        // A non-zero w means the drag entered; only an editable cart highlights.
        if (entered && !AskReadOnly())
            state |= kStateHighlight;
        else
            state &= ~kStateHighlight;
        SendState();
    }
    // What the cart takes: an item from the inventory bags that may change
    // hands, no installed bag, none twice.
    bool Acceptable(const FrDragMsg* drag) {
        const uint32_t item = InvDraggedItem(drag);
        if (!item || !ItCliItemExists(item) || AskReadOnly())
            return false;
        // The item must sit in a position ItCliIsCarriedBagPosition accepts.
        if (!ItCliIsCarriedBagPosition(ItCliGetItemBagPosition(item)))
            return false;
        if (ItCliGetItemModel(item).flags & kClassNoTrade)
            return false;
        if (FrDragIs(kInvDragBag, drag)) {
            // A dragged bag is taken only while ItCliGetContainerInfo reports it as not installed.
            uint32_t position = kNotInstalled, held = 0;
            ItCliGetContainerInfo(item, &position, &held);
            if (position != kNotInstalled)
                return false;
        }
        // fresh stays 0 unless the cart answers, so a slot with no answering cart refuses.
        uint32_t fresh = 0;
        FrNotify(frame, kGmTradeCartSlotAskNew, item, &fresh);
        return fresh != 0;
    }
    void Dropped(const FrDragMsg* drag) {
        if (!Acceptable(drag))
            return;
        const uint32_t item = InvDraggedItem(drag);
        const uint32_t own = FrAsk(frame, kItemImageGetItem);
        // Dropping the item this slot already shows changes nothing.
        if (item == 0xFFFFFFFFu || item == own)
            return;
        const HFrame self = frame;
        // The cart adds the item through GmTradeCartAdd, which may open the split dialog; the
        // notify may destroy the slot.
        FrNotify(self, kGmTradeCartSlotTake, item);
        if (!FrIsValid(self))
            return;
        state &= ~kStateHighlight;
        SendState();
    }

private:
    uint32_t AskReadOnly() {
        // The preset 1 makes a slot whose cart gives no answer behave as read-only.
        uint32_t readOnly = 1;
        FrNotify(frame, kGmTradeCartSlotAskReadOnly, {}, &readOnly);
        return readOnly;
    }
    void SendState() { FrSend(frame, kItemImageSetFlags, state); }

    Vec2 press = {0, 0};
    // Bit 1: the left button is down; bit 2: a drag from this slot is under way.
    uint32_t tracking = 0;
    uint32_t state = kStateAtCreation;
};

}  // namespace

HFrame GmTradeCartGetSlot(HFrame cart, uint32_t index) {
    HFrame list = FrGetChild(cart, kGmTradeCartChildSlots);
    // Returns 0 when the list is missing or the index is 7 or more.
    return list && index < kGmTradeCartSlots ? FrGetChild(list, int32_t(index)) : 0;
}

GmTradeCartEntry GmTradeCartGetEntry(HFrame cart, uint32_t index) {
    GmTradeCartEntry entry = {0, 0};
    HFrame slot = GmTradeCartGetSlot(cart, index);
    if (!slot)
        return entry;
    // The quantity is asked only for a filled slot, so an empty slot reads as {0, 0}.
    entry.item = FrAsk(slot, kItemImageGetItem);
    if (entry.item)
        entry.quantity = FrAsk(slot, kItemImageGetQuantity);
    return entry;
}

uint32_t GmTradeCartGetCount(HFrame cart) {
    uint32_t n = 0;
    // Counts the filled slots from the front, which equals the item count only while they stay
    // packed.
    while (n < kGmTradeCartSlots && GmTradeCartGetEntry(cart, n).item)
        ++n;
    return n;
}

uintptr_t GmTradeCartProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Framework messages go to the CCart instance; the cart's own codes and the broadcasts are
    // handled below.
    if (m->code < kFrFirstControlCode)
        return UiCtlInstance<CCart>(m, w, l);
    CCart* c = UiCtlInstanceGetObject<CCart>(m);
    switch (m->code) {
    case kGmTradeCartPut.code: {
        // The partner's offer, as the server sent it.
        const GmTradeCartEntry* entry = FrWParam(kGmTradeCartPut, w);
        ASSERT(entry);
        // A partner entry without an item, with quantity 0 or with more than kQuantityMost is
        // logged and left out; for example, a quantity of 300 returns 0.
        if (!entry->item || !ItCliItemExists(entry->item) || !entry->quantity || entry->quantity > kQuantityMost) {
            LogPrintfA(2, "GmTradeCartProc(): item %u with quantity %u cannot be shown; left out", entry->item,
                       entry->quantity);
            return 0;
        }
        return c->GmTradeCartAdd(entry->item, entry->quantity, false);
    }
    case kGmTradeCartConfirm.code:
        // The pending flag is cleared only when the cart holds an item; the latest pending item is
        // dropped either way.
        if (c->count)
            c->flags &= ~kPendingConfirm;
        if (c->pendingItems.Count())
            c->pendingItems.RemoveAt(c->pendingItems.Count() - 1);
        return 0;
    case kGmTradeCartEmpty.code:
        // Removes from the last slot down, so earlier slots stay packed without repacking. Each
        // removal is reported, and the loop stops if a notify destroyed the cart.
        for (uint32_t i = c->count; i-- > 0;) {
            c->Remove(i, true);
            if (!FrIsValid(m->frame))
                return 0;
        }
        return 0;
    case kGmTradeCartRefuse.code:
        c->RefusePending();
        return 0;
    case kGmTradeCartSetReadOnly.code:
        c->SetReadOnly(FrWParam(kGmTradeCartSetReadOnly, w) ? 1 : 0);
        return 0;
    case kGmTradeCartFreeze.code:
        c->flags = FrWParam(kGmTradeCartFreeze, w) ? c->flags | kFrozen : c->flags & ~kFrozen;
        return 0;
    case kItCliEventItemRemoved.code:
    case kItCliEventItemChanged.code:
    case kUiEvtItemIconReleased.code: {
        uint32_t item = 0;
        if (m->code == kUiEvtItemIconReleased.code) {
            item = FrWParam(kUiEvtItemIconReleased, w);
        } else if (m->code == kItCliEventItemRemoved.code) {
            const ItCliPlaceEvent* removed = FrWParam(kItCliEventItemRemoved, w);
            item = removed ? removed->item : 0;
        } else {
            const uint32_t* changed = FrWParam(kItCliEventItemChanged, w);
            item = changed ? *changed : 0;
        }
        // Events about items not in this cart are ignored.
        const int32_t at = c->IndexOf(item);
        if (at < 0)
            return 0;
        // A removed item leaves the offer; a changed item or a released icon goes through
        // GmTradeCartItemChanged.
        if (m->code == kItCliEventItemRemoved.code)
            c->GmTradeCartTakeOut(uint32_t(at));
        else
            c->GmTradeCartItemChanged(uint32_t(at));
        return 0;
    }
    default:
        return 0;
    }
}

uintptr_t GmTradeCartSlotProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = GmCtlItemImageProc;
        return 0;
    case kFrCodeDragEnd.code:
    case kFrCodeDragUpdate.code:
    case kFrCodeDropTarget.code:
    case kFrCodeDragOver.code:
    case kFrCodeDrop.code: {
        CSlot* s = UiCtlInstanceGetObject<CSlot>(m);
        // All five codes carry the drag record in w, except kFrCodeDropTarget, whose w is passed
        // to DropTarget.
        const auto* drag = FrWParam(kFrCodeDrop, w);
        if (m->code == kFrCodeDropTarget.code)
            s->DropTarget(w);
        else if (m->code == kFrCodeDragEnd.code && drag)
            s->DragEnded(drag);
        else if (m->code == kFrCodeDragUpdate.code && drag)
            s->DragFeedback(drag);
        else if (m->code == kFrCodeDragOver.code && drag && drag->answer && s->Acceptable(drag))
            FrDragAnswer(drag, kAnswerAccept);
        else if (m->code == kFrCodeDrop.code && drag)
            s->Dropped(drag);
        // The default handling runs only if the slot survived the handler.
        return FrIsValid(m->frame) ? FrDefProc(m, w, l) : 0;
    }
    case kFrCodeMeasure.code: {
        // Every slot measures 52 by 64, whatever the instance returned.
        const uintptr_t result = UiCtlInstance<CSlot>(m, w, l);
        auto* r = FrWParam(kFrCodeMeasure, w);
        r->size->x = 52;
        r->size->y = 64;
        return result;
    }
    default:
        break;
    }
    // Control codes go straight to FrDefProc, skipping the CSlot instance.
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CSlot>(m, w, l);
}
