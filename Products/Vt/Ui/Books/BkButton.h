#pragma once
#include "BkCodes.h"
#include <cstdint>
#include "FrApi.h"

// The book windows' two buttons, with the control library's button doing
// the clicking (notification 6 to the owner) and art of their own. Main
// event context only.

// A 22 by 22 icon: one of 5 style rows of 3 states (normal, mouse over,
// pressed or disabled). Row 5 draws nothing.
enum : uint32_t {
    kBkIconRowCipherInsert = 2,  // a held page the cipher book can take
    kBkIconRowCollected = 3,
    kBkIconRowInsert = 4,        // a held page the other books can take
    kBkIconRowNone = 5,
    kBkIconStateAuto = 3,
};
uintptr_t BkIconButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// A 64 by 36 button outside the book's corner: the close button with
// kBkCornerClose, else the back-to-contents button.
constexpr uint32_t kBkCornerClose = 0x800000;
uintptr_t BkCornerButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The state a button draws: 2 disabled or pressed, 1 under the mouse, else 0.
uint32_t BkButtonState(HFrame button);
// The icon list's image of a row and state; 15 (nothing) from row 5 on.
uint32_t BkIconImageIndex(uint32_t row, uint32_t state);
