/*
 * Implements a list control whose items are child frames, plus a selection procedure layered on
 * top of it. ListProc keeps a small List record in each list frame's user data, holding optional
 * arrange, measure and compare procedures. Layout and measure messages collect the items in child
 * order, then either hand them to those procedures or stack them top to bottom. When a compare
 * procedure is set, adds insert in order and the sort codes reorder children.
 * CtlFrameListSelectProc installs CtlFrameListProc as its base at pre-create, keeps a Selection
 * record, and handles selection work before passing list codes on through FrDefProc.
 */
#include "CtlFrameList.h"
#include "CtlDump.h"
#include "CtlTextSelectable.h"
#include "EdError.h"
#include "FrCodes.h"
#include "Mem.h"
#include <new>

namespace {

constexpr const char* kSource = "CtlFrameList";
constexpr uint32_t kItemStyle = kFrStyleLayoutParent | kFrStyleMeasureParent;  // 0x300

// Per-list record; a null arrange or measure falls back to the default stacking, and a null
// compare turns off ordered adds and sorting.
struct List {
    HFrame frame;
    CtlFrameListArrange arrange;
    CtlFrameListMeasure measure;
    CtlFrameListCompare compare;
};

// selected is 0 or 1; id names the selected item while selected is 1 and keeps the last id after a
// clear.
struct Selection {
    HFrame frame;
    uint32_t selected;
    int32_t id;
};

// The per-frame record lives behind the message's user data slot; the assertion makes it usable
// only between the create and destroy messages.
template <class T>
T* ObjectOf(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<T*>(*m->userData);
}

template <class T>
void CreateObject(const FrMessage* m, const T& value) {
    // Asserts the slot is empty so a second create cannot overwrite a record; the record is
    // placement-constructed in MEM_ALLOC memory and its address stored in the slot.
    ASSERT_AS(m->userData && !*m->userData, kSource);
    *m->userData = reinterpret_cast<uintptr_t>(new (MEM_ALLOC(sizeof(T), 0)) T(value));
}

void FreeObject(const FrMessage* m) {
    // The slot is zeroed after freeing so a later ObjectOf asserts instead of reading freed
    // memory.
    ASSERT_AS(m->userData && *m->userData, kSource);
    MemFree(reinterpret_cast<void*>(*m->userData));
    *m->userData = 0;
}

HFrame First(HFrame list) { return FrGetChildByOrder(list, kFrFirstChild, 0); }
HFrame Last(HFrame list) { return FrGetChildByOrder(list, kFrLastChild, 0); }
HFrame Next(HFrame list, HFrame item) { return FrGetChildByOrder(list, kFrNextChild, item); }
HFrame Prev(HFrame list, HFrame item) { return FrGetChildByOrder(list, kFrPrevChild, item); }

// Looks up by child id and asserts a match, so every code routed through Item requires an existing
// id.
HFrame Item(HFrame list, int32_t id) {
    HFrame item = FrGetChild(list, id);
    ASSERT_AS(item, kSource);
    return item;
}

void Collect(HFrame list, Array<HFrame>* items) {
    // Hidden children are skipped unless the list has kCtlFrameListKeepHidden; the array keeps
    // child order.
    bool all = FrTestStyle(list, kCtlFrameListKeepHidden) != 0;
    for (HFrame f = First(list); f; f = Next(list, f))
        if (all || FrIsShown(f))
            items->Add(f);
}

void Arrange(const List* list, const FrLaidOutRecord* record) {
    Array<HFrame> items(64);
    items.SetCapacity(50);
    Collect(list->frame, &items);
    if (list->arrange) {
        list->arrange(&items, record);
        return;
    }
    // Default arrange: y starts at the client height and drops by each item's measured height, so
    // the first item gets the top slot. With client height 100 and items 30 and 20 tall, they land
    // at y 70 and 50, each the full client width.
    float w = record->clientWidth;
    float y = record->clientHeight;
    for (HFrame item : items) {
        Vec2 size;
        FrMeasure(&size, item, {w, 0});
        y -= size.y;
        FrSetRect(item, {0, y}, {w, size.y});
    }
}

void Measure(const List* list, const FrMeasureRecord* record) {
    Array<HFrame> items(64);
    items.SetCapacity(50);
    Collect(list->frame, &items);
    if (list->measure) {
        list->measure(&items, record);
        return;
    }
    // Default measure: height is the sum of item heights; width is the available width, or the
    // widest item with kCtlFrameListWidestItem. Available 200 with items 120x30 and 80x20 gives
    // 200x50, or 120x50 with the style.
    float w = record->availableWidth;
    Vec2 out = {0, 0};
    for (HFrame item : items) {
        Vec2 size;
        FrMeasure(&size, item, {w, 0});
        if (size.x > out.x)
            out.x = size.x;
        out.y += size.y;
    }
    if (!FrTestStyle(list->frame, kCtlFrameListWidestItem))
        out.x = w;
    *record->size = out;
}

// Stable bottom-up merge sort over the child order.
void SortAll(const List* list) {
    HFrame frame = list->frame;
    bool changed = false;
    uint32_t merges;
    uint32_t w = 1;
    // Each pass merges neighbouring runs of w items, starting at w=1 and doubling; a pass that
    // makes at most one merge has covered the whole list, so the loop stops, and an empty list
    // makes zero merges.
    do {
        merges = 0;
        HFrame b = First(frame);
        while (b) {
            HFrame c = b;
            for (uint32_t n = 0; n < w && c; ++n)
                c = Next(frame, c);
            // d is fixed before merging; moves only reorder frames between b and d, so it still
            // marks the end of the right run.
            HFrame d = c;
            for (uint32_t n = 0; n < w && d; ++n)
                d = Next(frame, d);
            while (b != c && c != d) {
                // When b belongs after c, c moves in front of b and the right run advances while b
                // stays head of the unmerged left run; ties keep b first, so the sort is stable.
                // Example: 3,1,2 with ascending compare becomes 1,3,2 after the first pass, then
                // 1,2,3 in a pass with one merge, which ends the loop.
                if (list->compare(b, c)) {
                    HFrame next = Next(frame, c);
                    FrMoveInOrder(c, 1, b);
                    c = next;
                    changed = true;
                } else {
                    b = Next(frame, b);
                }
            }
            b = d;
            ++merges;
        }
        w *= 2;
    } while (merges > 1);
    // Layout is requested only when some frame actually moved.
    if (changed)
        FrRequestLayout(frame);
}

// Re-places one item assuming the rest is sorted. If it belongs after its next neighbour, it walks
// forward past every item it belongs after and lands after the last one passed. Otherwise it walks
// backward likewise and lands before the last one passed. Nothing moves when it is already in
// place.
void SortOne(const List* list, HFrame p) {
    HFrame frame = list->frame;
    HFrame n = Next(frame, p);
    if (n && list->compare(p, n)) {
        HFrame passed = n;
        for (HFrame m = Next(frame, n); m && list->compare(p, m); m = Next(frame, m))
            passed = m;
        FrMoveInOrder(p, 0, passed);
        FrRequestLayout(frame);
        return;
    }
    HFrame q = Prev(frame, p);
    if (q && list->compare(q, p)) {
        HFrame passed = q;
        for (HFrame m = Prev(frame, q); m && list->compare(m, p); m = Prev(frame, m))
            passed = m;
        FrMoveInOrder(p, 1, passed);
        FrRequestLayout(frame);
    }
}

// Places a new item at an end when possible: before the first item when it does not belong after
// it, so an item equal to the first goes in front, or after the last when the last does not belong
// after it. Only otherwise does SortOne search; a sole child fails both checks and SortOne finds
// no neighbours.
void Insert(const List* list, HFrame p) {
    HFrame frame = list->frame;
    HFrame f = First(frame);
    if (f && f != p && !list->compare(p, f)) {
        FrMoveInOrder(p, 1, f);
        FrRequestLayout(frame);
        return;
    }
    HFrame l = Last(frame);
    if (l && l != p && !list->compare(l, p)) {
        FrMoveInOrder(p, 0, l);
        FrRequestLayout(frame);
        return;
    }
    SortOne(list, p);
}

void Find(HFrame list, const CtlFrameListFind* find, bool shownOnly) {
    ASSERT_AS(find, kSource);
    HFrame found = 0;
    switch (find->relation) {
    case kCtlFrameListAfter:
    case kCtlFrameListBefore: {
        HFrame from = FrGetChild(list, find->id);
        // Starts from the neighbour of the named item, never the item itself; an unknown id gives
        // no result. With shownOnly, hidden items are stepped over in the same direction.
        uint32_t kind = find->relation == kCtlFrameListAfter ? kFrNextChild : kFrPrevChild;
        found = from ? FrGetChildByOrder(list, kind, from) : 0;
        while (shownOnly && found && !FrIsShown(found))
            found = FrGetChildByOrder(list, kind, found);
        break;
    }
    case kCtlFrameListFirst:
    case kCtlFrameListLast: {
        bool first = find->relation == kCtlFrameListFirst;
        found = first ? First(list) : Last(list);
        while (shownOnly && found && !FrIsShown(found))
            found = first ? Next(list, found) : Prev(list, found);
        break;
    }
    default:
        ASSERT_AS(false, kSource);
    }
    // Both outputs are optional; outId gets 0 when nothing was found.
    if (find->frame)
        *find->frame = found;
    if (find->outId)
        *find->outId = found ? FrGetChildId(found) : 0;
}

uintptr_t ListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code:
        CreateObject(m, List{m->frame, nullptr, nullptr, nullptr});
        break;
    case kFrCodeDestroy.code:
        FreeObject(m);
        break;
    case kFrCodeChildNotify.code: {
        auto* r = FrWParam(kFrCodeChildNotify, w);
        // Child notifications with codes up to kFrNotifyPressed are dropped; later ones are
        // wrapped with the child's id and forwarded to the list's parent, whose answer becomes the
        // result.
        if (r->code <= kFrNotifyPressed.code)
            break;
        CtlFrameListNote note = {r->frame, r->childId, r->code, r->wparam, r->lparam};
        return FrNotify(m->frame, kCtlFrameListNotifyItem, &note);
    }
    case kFrCodeLaidOut.code:
        Arrange(ObjectOf<List>(m), FrWParam(kFrCodeLaidOut, w));
        break;
    case kFrCodeMeasure.code:
        Measure(ObjectOf<List>(m), FrWParam(kFrCodeMeasure, w));
        break;
    case kCtlFrameListClear.code:
        FrDestroyChildren(m->frame);
        break;
    case kCtlFrameListAdd.code: {
        auto* item = FrWParam(kCtlFrameListAdd, w);
        ASSERT_AS(item, kSource);
        // Every item gets kItemStyle added to its own style; without a compare procedure it keeps
        // the place FrCreate gives it.
        HFrame f = FrCreate(m->frame, item->style | kItemStyle, item->id, item->proc, item->param, nullptr);
        List* list = ObjectOf<List>(m);
        if (list->compare)
            Insert(list, f);
        if (l)
            *FrLParam(kCtlFrameListAdd, l) = f;
        break;
    }
    case kCtlFrameListRemove.code:
        FrDestroy(Item(m->frame, FrWParam(kCtlFrameListRemove, w)));
        break;
    case kCtlFrameListFind.code:
    case kCtlFrameListFindShown.code:
        Find(m->frame, FrWParam(kCtlFrameListFindShown, w), m->code == kCtlFrameListFindShown.code);
        break;
    case kCtlFrameListGetItem.code:
        ASSERT_AS(l, kSource);
        *FrLParam(kCtlFrameListGetItem, l) = FrGetChild(m->frame, FrWParam(kCtlFrameListGetItem, w));
        break;
    case kCtlFrameListGetRect.code: {
        ASSERT_AS(l, kSource);
        HFrame item = Item(m->frame, FrWParam(kCtlFrameListGetRect, w));
        Vec2 position, size;
        FrGetPlacementInfo(item, &position, &size, nullptr, nullptr);
        Vec2 low, high;
        // Both corners of the item's screen placement are converted into list coordinates and
        // written as low x, low y, high x, high y.
        FrScreenToFrame(&low, m->frame, position, 0);
        FrScreenToFrame(&high, m->frame, {position.x + size.x, position.y + size.y}, 0);
        *FrLParam(kCtlFrameListGetRect, l) = {low.x, low.y, high.x, high.y};
        break;
    }
    case kCtlFrameListIsEmpty.code:
        ASSERT_AS(l, kSource);
        *FrLParam(kCtlFrameListIsEmpty, l) = First(m->frame) ? 0 : 1;
        break;
    case kCtlFrameListIsShown.code:
        ASSERT_AS(l, kSource);
        *FrLParam(kCtlFrameListIsShown, l) = FrIsShown(Item(m->frame, FrWParam(kCtlFrameListIsShown, w))) ? 1 : 0;
        break;
    case kCtlFrameListMove.code: {
        auto* move = FrWParam(kCtlFrameListMove, w);
        ASSERT_AS(move && move->relation <= kCtlFrameListLast, kSource);
        HFrame item = Item(m->frame, move->id);
        // After and Before pass through as the relation against another item; First and Last
        // become relation 0 and 1 with no relative frame. A move ignores the compare procedure, so
        // a later sort can undo it.
        if (move->relation <= kCtlFrameListBefore)
            FrMoveInOrder(item, move->relation, Item(m->frame, move->relativeId));
        else
            FrMoveInOrder(item, move->relation == kCtlFrameListFirst ? 0 : 1, 0);
        FrRequestLayout(m->frame);
        break;
    }
    case kCtlFrameListSort.code: {
        List* list = ObjectOf<List>(m);
        if (list->compare)
            SortAll(list);
        break;
    }
    case kCtlFrameListSortItem.code: {
        List* list = ObjectOf<List>(m);
        HFrame item = Item(m->frame, FrWParam(kCtlFrameListSortItem, w));
        if (list->compare)
            SortOne(list, item);
        break;
    }
    case kCtlFrameListSetArrange.code: {
        List* list = ObjectOf<List>(m);
        auto arrange = FrWParam(kCtlFrameListSetArrange, w);
        // Only a changed procedure triggers work: a new arrange requests layout, a new measure
        // invalidates size, and a new compare sorts at once. Clearing the compare keeps the
        // current order.
        if (arrange != list->arrange) {
            list->arrange = arrange;
            FrRequestLayout(m->frame);
        }
        break;
    }
    case kCtlFrameListSetMeasure.code: {
        List* list = ObjectOf<List>(m);
        auto measure = FrWParam(kCtlFrameListSetMeasure, w);
        if (measure != list->measure) {
            list->measure = measure;
            FrInvalidateSize(m->frame);
        }
        break;
    }
    case kCtlFrameListSetCompare.code: {
        List* list = ObjectOf<List>(m);
        auto compare = FrWParam(kCtlFrameListSetCompare, w);
        if (compare != list->compare) {
            list->compare = compare;
            if (compare)
                SortAll(list);
        }
        break;
    }
    case kCtlFrameListShow.code: {
        auto* show = FrWParam(kCtlFrameListShow, w);
        ASSERT_AS(show, kSource);
        HFrame item = Item(m->frame, show->id);
        int before = FrIsShown(item);
        FrShow(item, show->show ? 1 : 0);
        // With kCtlFrameListKeepHidden, hidden items still count in measure and arrange, so only
        // without it does a real visibility change invalidate size and layout.
        if (!FrTestStyle(m->frame, kCtlFrameListKeepHidden) && FrIsShown(item) != before) {
            FrInvalidateSize(m->frame);
            FrRequestLayout(m->frame);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

void Clear(Selection* s) {
    // The flag drops before the item and parent are told, so a nested Clear from either returns at
    // once; the id is left in place.
    if (!s->selected)
        return;
    s->selected = 0;
    HFrame item = Item(s->frame, s->id);
    FrSend(item, kCtlFrameListItemDeselected);
    FrNotify(s->frame, kCtlFrameListNotifyCleared, intptr_t(s->id));
}

void Select(Selection* s, int32_t id) {
    // Reselecting the current id does nothing. The target must exist and be shown; the old item
    // gets its deselected code and the cleared notification before the new one is selected and
    // notified.
    if (s->selected && s->id == id)
        return;
    HFrame item = Item(s->frame, id);
    ASSERT_AS(FrIsShown(item), kSource);
    Clear(s);
    s->selected = 1;
    s->id = id;
    FrSend(item, kCtlFrameListItemSelected);
    FrNotify(s->frame, kCtlFrameListNotifySelected, intptr_t(id));
}

// The selected item is going away.
void MoveSelection(Selection* s, const FrMessage* m) {
    HFrame list = s->frame;
    // With kCtlFrameListSelectNext, the nearest shown item after the departing one wins, then the
    // nearest before it; with none, or without the style, the selection clears. This must run
    // while the item still exists, since Item asserts its id.
    if (m->style & kCtlFrameListSelectNext) {
        HFrame from = Item(list, s->id);
        for (uint32_t kind : {uint32_t(kFrNextChild), uint32_t(kFrPrevChild)})
            for (HFrame f = FrGetChildByOrder(list, kind, from); f; f = FrGetChildByOrder(list, kind, f))
                if (FrIsShown(f)) {
                    Select(s, FrGetChildId(f));
                    return;
                }
    }
    Clear(s);
}

}  // namespace

uintptr_t CtlFrameListProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return ListProc(m, w, l); }

uintptr_t CtlFrameListSelectProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlFrameListProc;
        break;
    case kFrCodeCreate.code:
        CreateObject(m, Selection{m->frame, 0, 0});
        break;
    case kFrCodeDestroy.code:
        FreeObject(m);
        break;
    case kFrCodeChildNotify.code: {
        auto* r = FrWParam(kFrCodeChildNotify, w);
        Selection* s = ObjectOf<Selection>(m);
        // Lost and want-select notices from a child are handled here and not passed on.
        if (r->code == kCtlRowNotifyLost.code) {
            if (s->selected && s->id == r->childId)
                MoveSelection(s, m);
            return 0;
        }
        if (r->code == kCtlRowNotifyWantSelect.code) {
            Select(s, r->childId);
            return 0;
        }
        break;
    }
    case kCtlFrameListClear.code:
        // Deselects while the items still exist; the list then destroys them through FrDefProc.
        Clear(ObjectOf<Selection>(m));
        break;
    case kCtlFrameListAdd.code: {
        // The list creates the item first; it is selected only when kCtlFrameListSelectFirst is
        // set and it is now the sole child.
        uintptr_t answer = FrDefProc(m, w, l);
        auto* item = FrWParam(kCtlFrameListAdd, w);
        HFrame first = First(m->frame);
        if ((m->style & kCtlFrameListSelectFirst) && first && !Next(m->frame, first))
            Select(ObjectOf<Selection>(m), item->id);
        return answer;
    }
    case kCtlFrameListRemove.code: {
        Selection* s = ObjectOf<Selection>(m);
        // The selection moves before FrDefProc destroys the item.
        if (s->selected && s->id == FrWParam(kCtlFrameListRemove, w))
            MoveSelection(s, m);
        break;
    }
    case kCtlFrameListShow.code: {
        Selection* s = ObjectOf<Selection>(m);
        auto* show = FrWParam(kCtlFrameListShow, w);
        ASSERT_AS(show, kSource);
        // Hiding the selected item moves the selection before the list hides it.
        if (!show->show && s->selected && s->id == show->id)
            MoveSelection(s, m);
        break;
    }
    case kCtlFrameListClearSelection.code:
        Clear(ObjectOf<Selection>(m));
        return 0;
    case kCtlFrameListGetSelection.code: {
        ASSERT_AS(l, kSource);
        const Selection* s = ObjectOf<Selection>(m);
        *FrLParam(kCtlFrameListGetSelection, l) = {s->selected, s->id};
        return 0;
    }
    case kCtlFrameListSelect.code:
        Select(ObjectOf<Selection>(m), FrWParam(kCtlFrameListSelect, w));
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

HFrame CtlFrameListAddItem(HFrame list, int32_t id, const CtlFrameListItemDef& item) {
    CtlFrameListNewItem record = {item.style, id, item.proc, item.param};
    HFrame out = 0;
    FrSend(list, kCtlFrameListAdd, &record, &out);
    return out;
}

void CtlFrameListFindItem(HFrame list, uint32_t relation, int32_t id, HFrame* frame, int32_t* outId) {
    CtlFrameListFind find = {relation, id, frame, outId};
    FrSend(list, kCtlFrameListFind, &find);
}

void CtlFrameListFindShownItem(HFrame list, uint32_t relation, int32_t id, HFrame* frame, int32_t* outId) {
    CtlFrameListFind find = {relation, id, frame, outId};
    FrSend(list, kCtlFrameListFindShown, &find);
}

HFrame CtlFrameListGetItem(HFrame list, int32_t id) {
    HFrame out = 0;
    FrSend(list, kCtlFrameListGetItem, id, &out);
    return out;
}

void CtlFrameListGetItemRect(HFrame list, int32_t id, FrRect* rect) {
    ASSERT_AS(rect, kSource);
    *rect = {0, 0, 0, 0};
    FrSend(list, kCtlFrameListGetRect, id, rect);
}

void CtlFrameListMoveItem(HFrame list, int32_t id, uint32_t relation, int32_t relativeId) {
    CtlFrameListMove move = {id, relation, relativeId};
    FrSend(list, kCtlFrameListMove, &move);
}

void CtlFrameListShowItem(HFrame list, int32_t id, int show) {
    CtlFrameListShow record = {id, show};
    FrSend(list, kCtlFrameListShow, &record);
}

int CtlFrameListGetSelection(HFrame list, int32_t* id) {
    ASSERT_AS(id, kSource);
    CtlFrameListSelection out = {0, 0};
    FrSend(list, kCtlFrameListGetSelection, {}, &out);
    *id = out.id;
    return out.selected ? 1 : 0;
}

// Registers both procedures by name with the dump facility during static initialisation.
static const bool s_frameListDescribed = FrDumpDescribe(CtlFrameListProc, "CtlFrameList", false, nullptr);
static const bool s_frameListSelectDescribed =
    FrDumpDescribe(CtlFrameListSelectProc, "CtlFrameListSelect", false, nullptr);
