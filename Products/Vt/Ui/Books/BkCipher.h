#pragma once
#include <cstdint>
#include "FrApi.h"

// The cipher book (book kind 1): one page at a time beside a 3-D model.
// While no page is in the book its contents page takes a page item dropped
// from the inventory and lists the page it belongs to; clicking that page
// puts it in, and the page's own view takes it out again. Each insert or
// removal folds the paper away while the model plays, and the paper opens
// again once the book item shows the new state. It answers the book
// window's codes and notifies it like every book view (BkMain.h). Main
// event context only.

uintptr_t BkCipherProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
enum : int32_t {
    kBkCipherClose = 0,
    kBkCipherModel = 1,
    kBkCipherToc = 2,   // page host of the contents page
    kBkCipherPage = 3,  // page host of the page view
    kBkCipherSide = 4,
};
// The view's state, for tests.
struct BkCipherState {
    uint32_t open;
    int32_t held;  // the dropped page item, -1 none
    uint32_t page;
    float fold;    // 0 folded to 1 open
    float foldTarget;
};
constexpr uint32_t kBkCipherGetState = 0x7FFFFFF0;  // lparam BkCipherState*

// The contents page: code 72 with a BkTocRange {first, last, paper style}.
uintptr_t BkCipherTocProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
enum : int32_t {
    kBkCipherTocNote = 0,
    kBkCipherTocDivider = 1,
    kBkCipherTocSlot = 2,
    kBkCipherTocList = 3,
    kBkCipherTocName = 4,
    kBkCipherTocHint = 5,
};
// The page view: code 72 with the page, 73 enables its remove button.
uintptr_t BkCipherPageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
enum : int32_t {
    kBkCipherPageRemove = 0,
    kBkCipherPageDivider = 1,
    kBkCipherPageBody = 2,
    kBkCipherPageTitle = 4,
};
constexpr uint32_t kBkCipherPageEnable = 73;
// The slot of the held page item on the contents page: code 70 with the page.
uintptr_t BkCipherSlotProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Notifications inside the view: a child asks its parent for the held
// item with the query, whose answer is the item or -1.
enum : uint32_t {
    kBkCipherNotifyRemove = 9,    // page view: take the page out
    kBkCipherNotifyHeld = 9,      // contents page to the view: the query
    kBkCipherNotifyDropped = 10,  // contents page to the view: the slot's item was taken
    kBkCipherSlotQuery = 7,       // slot to the contents page: the query
    kBkCipherSlotTaken = 6,       // slot to the contents page: its item was taken
};
