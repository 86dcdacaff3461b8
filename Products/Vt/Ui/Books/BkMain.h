#pragma once
#include <cstdint>
#include "FrApi.h"
#include "BkCodes.h"

// The book window: the root that shows one book item at a time through a
// view chosen by the book's kind (child 0), owns the open book's context
// (BkContext.h) and turns the view's notifications into the book's item
// requests. The game view creates it as its child 10 when the server opens
// a book: FrCreate(view, 0x20, 10, BkMainProc, 0, L"Book"), then sends it
// kBkMainOpen. Main event context only.

constexpr int32_t kBkMainChildId = 10;

// The window's and every view's codes and notifications: BkCodes.h.

uintptr_t BkMainProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The view procedure of a book kind (0 to 3, asserted).
FrProc BkMainGetViewProc(uint32_t kind);

// The window's hold on the world outside the frames, replaceable by tests.
struct BkMainServices {
    // A 3-D sound at the player's character, skipped while its previous
    // sound of this kind still plays.
    void (*playAgentSound)(uint32_t fileId);
    // 0 in an outpost or town, where a book may be used.
    uint32_t (*missionMap)();
    // The views by kind; a null entry keeps the built-in one.
    FrProc views[4];
};
const BkMainServices* BkMainGetServices();
// Null restores the real ones.
void BkMainSetServices(const BkMainServices* services);

// The open book's requests (the window's own page numbers: a page of 0 or
// from the page count up asserts).
void BkMainRequestUse();
void BkMainInsertPage(int32_t page);  // nothing when the player holds no such page
void BkMainRemovePage(int32_t page);
uint32_t BkMainPageSlot(int32_t page);
