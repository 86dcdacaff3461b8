#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"
#include "RtlMath.h"
#include "GmStartMenuCodes.h"

// The start button of the HUD ("StartMenuBar") and its pop-up list of the
// start menu's items (GmStartMenuBase.h), each entry with its icon, text
// and key. Choosing an enabled entry tells the game view the item
// (notification 10, wparam the item), which runs it; an entry dragged out
// and dropped tells it the item and where (notification 9, wparam const
// GmStartMenuDrop*), where the view places the item's shortcut. Main event
// context only.

uintptr_t GmStartMenuButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmStartMenuPopupProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Creation data: the item.
uintptr_t GmStartMenuEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Opens the pop-up or closes it (the game view's key).
void GmStartMenuToggleFrame(HFrame button);

// The button's, pop-up's and entries' codes: GmStartMenuCodes.h.
// An entry dragged out of the list: its item.
inline constexpr FrDragKind<uint32_t> kGmStartMenuEntryDrag{9};
constexpr int32_t kGmStartMenuPopup = 0;  // the button's child
// The pop-up's children: items by their number, the three dividers 17 to 19.
constexpr int32_t kGmStartMenuFirstDivider = 17;
constexpr uint32_t kGmStartMenuLayoutCount = 20;
// The pop-up's entries from the bottom up, 17 for a divider.
extern const uint32_t kGmStartMenuLayout[kGmStartMenuLayoutCount];

// The item under a point of the pop-up (left and bottom edges inside,
// right and top outside), 17 for none.
uint32_t GmStartMenuPopupHitTest(HFrame popup, Vec2 point);
// Where the pop-up goes for a button of size (w, h) at (x, y) in a parent of
// size (pw, ph): downward from a button in the upper half, upward
// otherwise; right-aligned on the right half. Its lower-left corner in the
// button's coordinates.
Vec2 GmStartMenuPopupPlace(Vec2 buttonAt, Vec2 buttonSize, Vec2 parentSize, Vec2 popupSize);
