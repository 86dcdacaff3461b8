#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// The input method's two windows, children of the edit that composes: the
// reading window lists the reading strings, the candidate window one page
// of conversion candidates with their numbers, page controls and a
// position label. Both only show; choices go back to the input method as
// device commands or injected Page Up and Page Down presses.

// The reading window's code 70: the words of the input method's event.
struct CtlImeReadingList {
    uint32_t horizontal;
    uint32_t count;  // above 20 is cut to 20
    uint32_t selected;
    uint32_t unused;
    const wchar_t* strings;  // one after another, each ended by a 0
};

// The candidate window's code 70.
struct CtlImeCandList {
    uint32_t vertical;
    uint32_t total;
    uint32_t firstRow;  // the number of the first row
    uint32_t selected;  // 0xFFFFFFFF: no selection known
    uint32_t pageStart;
    uint32_t pageSize;  // more than 10 is cut to 10
    uint32_t onPage;    // candidates on this page, cut to 10 as well
    uint32_t unused;
    const wchar_t* strings;
};

// The candidate window's code 71, which it sends itself before it builds
// or lays out its children so that a skin may change them. A null
// procedure leaves that child out.
struct CtlImeCandParts {
    FrProc nextPage;      // a button with the caption ">"
    FrProc previousPage;  // a button with the caption "<"
    FrProc row;
    FrProc scrollBar;
    FrProc label;
    float gapAfterPrevious;
    float gapAfterScrollBar;
    float gapAfterLabel;
    float numberWidthHorizontal;
    float minimumWidthVertical;
    float numberWidthVertical;
};

inline constexpr FrCode<const CtlImeReadingList*> kCtlImeReadingContents{70};
inline constexpr FrCode<const FrTextRequest*> kCtlImeCodeTextRequest{71};  // the reading window's text requests
inline constexpr FrCode<const CtlImeCandList*> kCtlImeCandContents{70};
inline constexpr FrCode<CtlImeCandParts*> kCtlImeCodeParts{71};

uintptr_t CtlImeReadingProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t CtlImeCandProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The candidate rows: selectable text rows with centred numbers.
uintptr_t CtlImeCandRowProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
