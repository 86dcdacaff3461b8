#pragma once
#include "Array.h"
#include <cstdint>

// The page navigation of a multi-page dialog (a wizard). Pages are numbered
// 0 to N-1; for every page the record keeps the page that Next leads to and
// the page that Back returns to (-1: none), and it knows the current page
// (-1 before the first). It holds no frames: the dialog asks it which page
// to show and enables Back and Next when the link they follow is not -1.
//
// The dialog's order: initialise, set the current page's next link to
// where its choices lead (UiInterfaceStateSetCurrentNext), then step with
// UiInterfaceStateGoNext or UiInterfaceStateGoBack. A page outside 0..N-1,
// a page linked to itself and a step along a -1 link are bugs of the
// dialog and assert; callers test a link before they follow it.

struct UiInterfaceStateLink {
    int32_t next;
    int32_t back;
};

struct UiInterfaceState {
    int32_t current = -1;
    Array<UiInterfaceStateLink> links;  // N entries, never resized after initialisation
};

void UiInterfaceStateInit(UiInterfaceState* state, uint32_t pageCount);
void UiInterfaceStateInitAt(UiInterfaceState* state, uint32_t pageCount, int32_t firstPage);
// 1 when page < N compared unsigned, so -1 is never valid.
uint32_t UiInterfaceStateIsValid(const UiInterfaceState* state, int32_t page);
int32_t UiInterfaceStateGetNext(const UiInterfaceState* state, int32_t page);
int32_t UiInterfaceStateGetBack(const UiInterfaceState* state, int32_t page);
int32_t UiInterfaceStateCurrentNext(const UiInterfaceState* state);
int32_t UiInterfaceStateCurrentBack(const UiInterfaceState* state);
// target may be -1 (no link), never the page itself.
void UiInterfaceStateSetNext(UiInterfaceState* state, int32_t page, int32_t target);
void UiInterfaceStateSetBack(UiInterfaceState* state, int32_t page, int32_t target);
void UiInterfaceStateSetCurrentNext(UiInterfaceState* state, int32_t target);
// Links stay as they are.
void UiInterfaceStateSetCurrent(UiInterfaceState* state, int32_t page);
// Both return the new current page.
int32_t UiInterfaceStateGoBack(UiInterfaceState* state);
int32_t UiInterfaceStateGoNext(UiInterfaceState* state);
// Puts page in the current page's place in the chain without stepping: the
// page before the current one now leads to it and it returns there. 0 when
// page already is the current page (nothing changes), else 1.
uint32_t UiInterfaceStateReplaceCurrent(UiInterfaceState* state, int32_t page);
