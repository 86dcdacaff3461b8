#pragma once
#include <cstdint>
#include "Array.h"
#include "FrApi.h"

// A one-text row that can be selected and activated: candidate rows,
// suggestion rows and product list rows. The row reports presses to its
// parent, which decides the selection and sends the select and deselect
// codes. Create it with FrCreate(parent, style, id, CtlTextSelectableProc,
// encoded text or 0, name).

// Style bits of a row.
enum : uint32_t {
    kCtlRowActivateOnRelease = 0x2000,
    kCtlRowSingleLine = 0x4000,
    kCtlRowSelectOnHover = 0x8000,
};

// Codes of the row.
enum : uint32_t {
    kCtlRowDeselect = 70,
    kCtlRowSelect = 71,
    kCtlRowGetNumber = 72,      // lparam CtlRowNumber*
    kCtlRowGetSelectable = 73,  // lparam uint32_t*
    kCtlRowGetSelected = 74,    // lparam uint32_t*
    kCtlRowGetText = 75,        // lparam Array<wchar_t>*: appends the display text and its 0
    kCtlRowSetNumber = 76,      // wparam FrCodePair* {number, the bits of the width}
    kCtlRowSetSelectable = 77,  // wparam 0 or 1
    kCtlRowSetEncoded = 78,     // wparam const uint16_t*, or 0
    kCtlRowSetPlain = 79,       // wparam const wchar_t*, or 0
    kCtlRowTextRequest = 80,
    kCtlRowNumberRequest = 81,
    kCtlRowHighlight = 82,      // wparam const FrPaintInfo*: a skin may answer it first
};

// Notifications to the parent.
enum : uint32_t {
    kCtlRowNotifyLost = 6,       // disabled or made unselectable while selected
    kCtlRowNotifyWantSelect = 7,
    kCtlRowNotifyActivated = 8,  // wparam the mouse record
    kCtlRowNotifyDecoded = 9,    // wparam the decode slot
};

// The number column: -1 = none.
struct CtlRowNumber {
    int32_t number;
    float width;
};

uintptr_t CtlTextSelectableProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Code 76 in its pair form; number -1 removes the column.
void CtlTextSelectableSetNumber(HFrame frame, int32_t number, float width);
// Empties text first.
void CtlTextSelectableGetText(HFrame frame, Array<wchar_t>* text);
// 1 when row a sorts after row b by their display texts, else 0.
uint32_t CtlTextSelectableCompare(HFrame a, HFrame b);

// 1 when a sorts after b, -1 before, 0 equal. Runs of digits compare by
// their values, so "item9" comes before "item10"; a difference in a later
// character still wins over the values of earlier runs.
int StrNaturalCompareW(const wchar_t* a, const wchar_t* b);
