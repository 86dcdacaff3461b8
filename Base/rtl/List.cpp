/*
 * Implements an intrusive ring in which each link's next field holds the next element's address
 * rather than its link, and the last link's next holds the end marker. Every walk turns an element
 * into its link by adding the list's offset, so the end marker, the head's pseudo-element, leads
 * back to the head link itself. Inserts and unlinks need only the link and its neighbours; the
 * head is touched only when an element sits at either end.
 */
#include "List.h"
#include "EdError.h"

static char* Bytes(const void* p) { return static_cast<char*>(const_cast<void*>(p)); }

static ListLink* LinkAt(const List* list, const void* element) {
    return reinterpret_cast<ListLink*>(Bytes(element) + list->offset);
}

static void* ElementOf(const ListLink* link, int32_t offset) {
    return Bytes(link) - offset;
}

// The head's pseudo-element with bit 0 set: decodes like an element address,
// and its "link" at the list's offset is the head link itself.
static void EmptyHead(List* list) {
    // A list not yet given an offset uses 0; ListInit redoes the head once the offset is known.
    int32_t offset = list->offset == kListOffsetUnset ? 0 : list->offset;
    list->head.prev = &list->head;
    list->head.next = ListEndMarker(ElementOf(&list->head, offset));
}

List::List() { ListConstruct(this); }

List::List(int32_t linkOffset) {
    ListConstruct(this);
    ListInit(this, linkOffset);
}

void ListConstruct(List* list) {
    ASSERT_AS(list && (reinterpret_cast<uintptr_t>(list) & 3) == 0, "List.h");
    list->offset = kListOffsetUnset;
    EmptyHead(list);
}

void ListInit(List* list, int32_t linkOffset) {
    ASSERT_AS(list && linkOffset != kListOffsetUnset, "List.h");
    ASSERT_AS(list->offset == kListOffsetUnset || ListEmpty(list), "List.h");
    list->offset = linkOffset;
    EmptyHead(list);
}

void ListLinkConstruct(ListLink* link, int32_t linkOffset) {
    ASSERT_AS(link && (reinterpret_cast<uintptr_t>(link) & 1) == 0, "List.h");
    link->prev = link;
    link->next = ListEndMarker(ElementOf(link, linkOffset));
}

bool ListLinkIsLinked(const ListLink* link) {
    return link->prev && link->prev != link;
}

uintptr_t ListEndMarker(const void* pseudoElement) {
    uintptr_t address = reinterpret_cast<uintptr_t>(pseudoElement);
    ASSERT_AS((address & 1) == 0, "List.h");
    return address | 1;
}

int32_t ListLinkOffset(const ListLink* link) {
    ASSERT_AS(link && link->prev, "List.h");
    // The previous link's next names this link's element, or the head's pseudo-element through the
    // marker, so the difference is the offset; a self-linked link gives its own offset the same
    // way.
    return int32_t(reinterpret_cast<intptr_t>(link) - intptr_t(link->prev->next & ~uintptr_t(1)));
}

void* ListLinkNextElem(const ListLink* link) {
    return reinterpret_cast<void*>(link->next & ~uintptr_t(1));
}

void ListUnlink(ListLink* link) {
    ASSERT_AS(link, "List.h");
    if (!ListLinkIsLinked(link))
        return;
    int32_t offset = ListLinkOffset(link);
    // For the last element the next is the end marker, and pseudo-element plus offset is the head,
    // so the head's prev is updated like any neighbour.
    ListLink* nextLink = reinterpret_cast<ListLink*>(Bytes(ListLinkNextElem(link)) + offset);
    nextLink->prev = link->prev;
    link->prev->next = link->next;
    ListLinkConstruct(link, offset);
}

void ListUnlinkElement(List* list, void* element) {
    ASSERT_AS(list && element && list->offset != kListOffsetUnset, "List.h");
    ListUnlink(LinkAt(list, element));
}

static void LinkAfter(List* list, ListLink* prevLink, void* element) {
    ListLink* link = LinkAt(list, element);
    // nextLink is found before prevLink->next is overwritten, since afterwards it would name the
    // new element.
    ListLink* nextLink = reinterpret_cast<ListLink*>(Bytes(ListLinkNextElem(prevLink)) + list->offset);
    link->prev = prevLink;
    link->next = prevLink->next;
    nextLink->prev = link;
    prevLink->next = reinterpret_cast<uintptr_t>(element);
}

void ListInsert(List* list, void* element, int where, void* reference) {
    ASSERT_AS(list && element && element != reference, "List.h");
    ASSERT_AS(list->offset != kListOffsetUnset, "List.h");
    ASSERT_AS(where == kListAfter || where == kListBefore, "List.h");
    ASSERT_AS((reinterpret_cast<uintptr_t>(element) & 1) == 0, "List.h");
    ListUnlink(LinkAt(list, element));
    ListLink* refLink = reference ? LinkAt(list, reference) : &list->head;
    // A reference of another list (or another link of the element) shows
    // up as a different offset when computed from its neighbour.
    ASSERT_AS(!reference || (ListLinkIsLinked(refLink) && ListLinkOffset(refLink) == list->offset), "List.h");
    // A null reference means the head: after the head is the front, and before it (the head's
    // prev) is the back.
    ListLink* prevLink = where == kListAfter ? refLink : refLink->prev;
    LinkAfter(list, prevLink, element);
}

bool ListEmpty(const List* list) {
    return (list->head.next & 1) != 0;
}

void* ListFirst(const List* list) {
    ASSERT_AS(list, "List.h");
    return (list->head.next & 1) ? nullptr : reinterpret_cast<void*>(list->head.next);
}

void* ListLast(const List* list) {
    ASSERT_AS(list, "List.h");
    if (ListEmpty(list))
        return nullptr;
    return ElementOf(list->head.prev, list->offset);
}

void* ListNext(const List* list, const void* element) {
    ASSERT_AS(list && element, "List.h");
    uintptr_t next = LinkAt(list, element)->next;
    return (next & 1) ? nullptr : reinterpret_cast<void*>(next);
}

void* ListPrev(const List* list, const void* element) {
    ASSERT_AS(list && element, "List.h");
    const ListLink* prev = LinkAt(list, element)->prev;
    // A null prev means a zeroed link, the head means the first element, and a self link means an
    // unlinked element; none of these has a previous element.
    if (!prev || prev == &list->head || prev == LinkAt(list, element))
        return nullptr;
    return ElementOf(prev, list->offset);
}

bool ListIsLinked(const List* list, const void* element) {
    return ListLinkIsLinked(LinkAt(list, element));
}

ListLink* ListLinkOf(const List* list, const void* element) {
    return LinkAt(list, element);
}

void ListUnlinkAll(List* list) {
    ASSERT_AS(list, "List.h");
    for (void* e = ListFirst(list); e;) {
        // Next is read first, since self-linking the link drops its next; neighbours are not
        // rejoined because every element goes.
        void* next = ListNext(list, e);
        ListLinkConstruct(LinkAt(list, e), list->offset);
        e = next;
    }
    EmptyHead(list);
}

void ListMoveRange(List* destination, List* source, void* after, void* end, int where, void* reference) {
    ASSERT_AS(destination && source && destination != source, "List.h");
    ASSERT_AS(source->offset != kListOffsetUnset && destination->offset == source->offset, "List.h");
    ASSERT_AS(where == kListAfter || where == kListBefore, "List.h");
    void* e = after ? ListNext(source, after) : ListFirst(source);
    void* previous = nullptr;  // last element moved, for inserting after
    while (e && e != end) {
        void* next = ListNext(source, e);
        // With after, the first moved element goes after the reference and each later one after
        // the one before it; with before, all go before the same reference. Both keep the source
        // order: for example, a, b, c moved before r gives a b c r.
        if (where == kListAfter)
            ListInsert(destination, e, kListAfter, previous ? previous : reference);
        else
            ListInsert(destination, e, kListBefore, reference);
        previous = e;
        e = next;
    }
}
