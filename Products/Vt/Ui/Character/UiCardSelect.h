#pragma once
#include "CrCodes.h"
#include <cstdint>
#include "FrApi.h"
#include "Handle.h"
#include "UiCardGeom.h"

// The card selector: a class window that shows cards on a curved path,
// flips them in one after another, scrolls, highlights the card under the
// mouse and tells its parent of hover and choice. Create it with
// FrCreate(parent, style, id, UiCardSelectorProc, &create, name), create a
// UiCardSelectorCreate. Main event context only.


// Notifications to the parent.

struct UiCardAddRecord {
    uint32_t enabled;
    HHandle material;  // the card's face; the selector keeps its own reference
};
struct UiCardMaterialRecord {
    uint32_t index;
    HHandle material;
};
struct UiCardTextRecord {
    uint32_t index;
    uint32_t flags;         // bit 0: vertical text
    const uint16_t* text;   // encoded
};

// Card indices in the codes are the caller's own: an index past the cards
// is a broken invariant.
uintptr_t UiCardSelectorProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// For tests and the page: a card's flags, its scale and flip now, its
// decoded text (empty until it arrives) and its model of the shared card
// frame (null without one).
struct UiCardState {
    uint32_t flags;
    float scale;
    float flip;
    float position;  // on the path
    const wchar_t* text;
    HHandle frame;
};
bool UiCardGetState(HFrame selector, uint32_t index, UiCardState* state);
float UiCardGetScroll(HFrame selector);
