#pragma once
#include "BkCodes.h"
#include <cstdint>
#include "BkBook.h"
#include "FrApi.h"

// The view of the page-turn book (book kind 0): an open two-page spread of
// 512 by 450 units whose pages the player turns by dragging a page corner
// or by clicking, with the close and back-to-contents buttons outside its
// corners. Children: 0 and 1 the spread frames (the one on top and the one
// a turn reveals), 2 the close button, 3 the contents button. It answers
// the book window's codes and notifies it like every book view (BkMain.h).
// Main event context only.
uintptr_t BkTurnProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The view's turn model, for tests that put the page at a given place; a
// step of 0 seconds (kBkTurnStep) then lays the spreads out for it.
BookTurnState* BkTurnGetState(HFrame view);
