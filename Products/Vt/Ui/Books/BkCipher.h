#pragma once
#include "BkCodes.h"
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
// The slot of the held page item on the contents page: code 70 with the page.
uintptr_t BkCipherSlotProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Notifications inside the view: a child asks its parent for the held
// item with the query, whose answer is the item or -1.
