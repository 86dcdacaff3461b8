/*
 * Keeps a wizard's navigation as one array of next and back links, plus the current page. Every
 * read or write of a link goes through LinkOf, which asserts that the page is within 0..N-1, so a
 * -1 link that is followed asserts there. GoNext records the page it left as the back link of the
 * page it enters. ReplaceCurrent splices a page into the current page's place.
 */
#include "UiInterfaceState.h"
#include "EdError.h"

// Failures name the record rather than this file: a dialog that misuses
// its navigation is found by the record's name in the crash report.
static const char kSource[] = "UiInterfaceState";

// Both overloads assert on a null state or a page outside 0..N-1, -1 included, before the array is
// touched.
static UiInterfaceStateLink& LinkOf(UiInterfaceState* state, int32_t page) {
    ASSERT_AS(state && UiInterfaceStateIsValid(state, page), kSource);
    return state->links.data[page];
}

static const UiInterfaceStateLink& LinkOf(const UiInterfaceState* state, int32_t page) {
    ASSERT_AS(state && UiInterfaceStateIsValid(state, page), kSource);
    return state->links.data[page];
}

// The current page starts at -1, so the Current... functions assert until a page is set. A
// pageCount of 0 makes every page invalid.
void UiInterfaceStateInit(UiInterfaceState* state, uint32_t pageCount) {
    ASSERT_AS(state, kSource);
    state->links.Make(pageCount);
    for (UiInterfaceStateLink& link : state->links)
        link = {-1, -1};
    state->current = -1;
}

void UiInterfaceStateInitAt(UiInterfaceState* state, uint32_t pageCount, int32_t firstPage) {
    UiInterfaceStateInit(state, pageCount);
    UiInterfaceStateSetCurrent(state, firstPage);
}

uint32_t UiInterfaceStateIsValid(const UiInterfaceState* state, int32_t page) {
    ASSERT_AS(state, kSource);
    // Casting to unsigned turns -1 into the largest value, so one comparison rejects both negative
    // pages and pages past the end.
    return uint32_t(page) < state->links.Count() ? 1 : 0;
}

int32_t UiInterfaceStateGetNext(const UiInterfaceState* state, int32_t page) { return LinkOf(state, page).next; }

int32_t UiInterfaceStateGetBack(const UiInterfaceState* state, int32_t page) { return LinkOf(state, page).back; }

int32_t UiInterfaceStateCurrentNext(const UiInterfaceState* state) {
    return UiInterfaceStateGetNext(state, state->current);
}

int32_t UiInterfaceStateCurrentBack(const UiInterfaceState* state) {
    return UiInterfaceStateGetBack(state, state->current);
}

void UiInterfaceStateSetNext(UiInterfaceState* state, int32_t page, int32_t target) {
    UiInterfaceStateLink& link = LinkOf(state, page);
    // Only the page's own number is refused here; the target itself is not range-checked.
    ASSERT_AS(target != page, kSource);
    link.next = target;
}

void UiInterfaceStateSetBack(UiInterfaceState* state, int32_t page, int32_t target) {
    UiInterfaceStateLink& link = LinkOf(state, page);
    ASSERT_AS(target != page, kSource);
    link.back = target;
}

void UiInterfaceStateSetCurrentNext(UiInterfaceState* state, int32_t target) {
    UiInterfaceStateSetNext(state, state->current, target);
}

void UiInterfaceStateSetCurrent(UiInterfaceState* state, int32_t page) {
    ASSERT_AS(UiInterfaceStateIsValid(state, page), kSource);
    state->current = page;
}

// Follows the current page's back link and changes no links, so the page that was left keeps its
// next link.
int32_t UiInterfaceStateGoBack(UiInterfaceState* state) {
    UiInterfaceStateSetCurrent(state, UiInterfaceStateCurrentBack(state));
    return state->current;
}

// The page left is written into the way back of the page entered, so Back
// returns along the path actually taken however the next links were set.
int32_t UiInterfaceStateGoNext(UiInterfaceState* state) {
    // SetBack checks next before the current page moves, so a -1 next link asserts with nothing
    // changed. Example: current 2 with next 5 sets page 5's back link to 2, then makes 5 current.
    int32_t next = UiInterfaceStateCurrentNext(state);
    UiInterfaceStateSetBack(state, next, state->current);
    UiInterfaceStateSetCurrent(state, next);
    return state->current;
}

uint32_t UiInterfaceStateReplaceCurrent(UiInterfaceState* state, int32_t page) {
    ASSERT_AS(state, kSource);
    if (page == state->current)
        return 0;
    // Example: current 3 with back 1, replaced by 7: page 1 now leads to 7, page 7's back link
    // becomes 1 and 7 is current; page 3's links are left as they were.
    int32_t back = UiInterfaceStateCurrentBack(state);
    // The back link is -1 on the first page; then only the new page's back link, set to -1, is
    // written.
    if (UiInterfaceStateIsValid(state, back))
        UiInterfaceStateSetNext(state, back, page);
    UiInterfaceStateSetBack(state, page, back);
    UiInterfaceStateSetCurrent(state, page);
    return 1;
}
