#pragma once
#include "ActCodes.h"
#include <cstdint>
#include "FrApi.h"

// The matrix card step: a 10 x 10 grid whose first row and column carry the
// card's headers and in which the three challenged cells are marked 1, 2
// and 3, an answer field, an on-screen keypad whose digit order is drawn
// anew at every layout, and OK and cancel buttons. The dialog only collects
// the answer; the login screen sends it. Main event context only.

// Children of the dialog.
enum : int32_t {
    kActCardChildTitle = 0,
    kActCardChildCancel = 1,
    kActCardChildOk = 2,
    kActCardChildAnswer = 3,
    kActCardChildHint = 4,
    kActCardChildGrid = 5,
    kActCardChildKeypad = 6,
};
// The keypad's clear button; digits are children 0 to 9.
constexpr int32_t kActKeypadChildClear = 10;

// Cell codes: wparam the character shown.
// A cell's state: 0 plain, 1 header, 2 challenged.
uint32_t ActMatrixCellState(HFrame cell);

// Creation value: the address of the three challenged cell numbers, each
// at most 80 (asserted). The dialog tells its parent 6 on cancel and 7 with
// the answer text on OK.
uintptr_t ActMatrixCardProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActMatrixGridProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActMatrixKeypadProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActMatrixCellProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The grid's cell of a row and a column (each at most 9, asserted), under
// the grid's child 0; and the cell a challenged number marks.
int32_t ActMatrixCellId(uint32_t row, uint32_t column);
int32_t ActMatrixChallengeCell(uint32_t number);
HFrame ActMatrixGetCell(HFrame grid, int32_t id);
// The keypad's slots of the digits 0 to 9 from its last layout.
void ActMatrixKeypadOrder(HFrame keypad, uint32_t out[10]);
