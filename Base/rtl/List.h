#pragma once
#include <cstdint>
#include <cstddef>

// An intrusive, doubly linked ring. Each element embeds a ListLink; the head
// records the link's offset inside the element. The ring closes through an
// end marker: the address of the head's pseudo-element (head link minus the
// offset) with bit 0 set, so that a link can find its own element and the
// end of its list without any extra word. Elements and links are at least
// 2-aligned, so bit 0 is free. Lists never allocate and never lock.
//
// A link that belongs to no list is self-linked (or all zero, as a zeroed
// allocation leaves it); unlinking such a link changes nothing.
struct ListLink {
    ListLink* prev;   // link of the previous element, or the head's link
    uintptr_t next;   // next element's address, or the end marker (bit 0 set)
};

constexpr int32_t kListOffsetUnset = int32_t(0xdddddddd);

struct List {
    int32_t offset;   // of the ListLink inside each element
    ListLink head;

    List();                          // ListConstruct
    explicit List(int32_t linkOffset);  // ListConstruct + ListInit
    List(const List&) = delete;
    List& operator=(const List&) = delete;
};

enum : int {
    kListAfter = 1,   // after the reference; a null reference means the front
    kListBefore = 2,  // before the reference; a null reference means the back
};

void ListConstruct(List* list);
// The list must be empty or never used.
void ListInit(List* list, int32_t linkOffset);
// Unlinks element from wherever it is first, so re-inserting moves it.
void ListInsert(List* list, void* element, int where, void* reference);
// Joins the link's neighbours without knowing the head, then leaves the link
// self-linked so that a second unlink or a later insert cannot reach the old
// neighbours.
void ListUnlink(ListLink* link);
void ListUnlinkElement(List* list, void* element);
void* ListFirst(const List* list);
void* ListLast(const List* list);
void* ListNext(const List* list, const void* element);
void* ListPrev(const List* list, const void* element);
bool ListEmpty(const List* list);
bool ListIsLinked(const List* list, const void* element);
ListLink* ListLinkOf(const List* list, const void* element);
// Self-links a link that has never been in a list (offset of it inside its element).
void ListLinkConstruct(ListLink* link, int32_t linkOffset);
bool ListLinkIsLinked(const ListLink* link);

int32_t ListLinkOffset(const ListLink* link);
void* ListLinkNextElem(const ListLink* link);
uintptr_t ListEndMarker(const void* pseudoElement);

// Every element's link becomes self-linked, then the head is emptied.
void ListUnlinkAll(List* list);
// Moves the elements strictly between after (null: the source's start) and
// end (null: the source's end) into destination, after or before reference.
void ListMoveRange(List* destination, List* source, void* after, void* end, int where, void* reference);

// Typed views for callers that hold a known element type.
template <class T>
T* ListFirstAs(const List* list) { return static_cast<T*>(ListFirst(list)); }
template <class T>
T* ListNextAs(const List* list, const T* element) { return static_cast<T*>(ListNext(list, element)); }
template <class T>
T* ListLastAs(const List* list) { return static_cast<T*>(ListLast(list)); }
template <class T>
T* ListPrevAs(const List* list, const T* element) { return static_cast<T*>(ListPrev(list, element)); }

#define LIST_OFFSET(Type, member) int32_t(offsetof(Type, member))
