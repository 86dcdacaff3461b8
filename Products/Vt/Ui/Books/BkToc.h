#pragma once
#include "BkCodes.h"
#include <cstdint>
#include "FrApi.h"

// The book's contents: two halves, each a page with the book's name and a
// list of page rows, or, when its range of pages is empty, the book's cover
// and caption. A row is an icon button, the page title, a dot leader and
// the page number; the leader is dropped when the line has no room for it,
// and the cipher book's rows show neither leader nor number. Main event
// context only.

// Half: code 72 with the range and side. It notifies its parent 6 (a row's
// icon: insert the page) or 7 (a row's title: go to the page), wparam the
// page.
enum : int32_t {
    kBkTocDivider = 0,
    kBkTocCover = 1,
    kBkTocList = 2,     // a book view whose content is the frame list of rows
    kBkTocCaption = 3,
    kBkTocName = 4,
};
uintptr_t BkTocProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Row: code 70 with the page number. It notifies its parent 6 for its icon
// and 7 for its title.
enum : int32_t {
    kBkTocEntryIcon = 0,
    kBkTocEntryTitle = 1,
    kBkTocEntryDots = 2,
    kBkTocEntryNumber = 3,
};
uintptr_t BkTocEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
