#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// The book window: the root that shows one book item at a time through a
// view chosen by the book's kind (child 0), owns the open book's context
// (BkContext.h) and turns the view's notifications into the book's item
// requests. The game view creates it as its child 10 when the server opens
// a book: FrCreate(view, 0x20, 10, BkMainProc, 0, L"Book"), then sends it
// kBkOpen. Main event context only.

constexpr int32_t kBkMainChildId = 10;

// Codes of the window and of every view.
enum : uint32_t {
    kBkOpen = 70,         // window: wparam const uint32_t* {item, sound file id}; view: a book was opened
    kBkChanged = 71,      // view: the open book changed (a page went in or out)
    kBkBagsChanged = 72,  // view: a bag's contents changed
};

// Notifications of a view to the window.
enum : uint32_t {
    kBkNotifyClose = 6,
    kBkNotifyUse = 7,
    kBkNotifyRemove = 8,  // wparam the page number
    kBkNotifyInsert = 9,  // wparam the page number
};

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

// Codes other families send here
// To the book window: open the book {item, sound file id}.
inline constexpr FrCode<const uint32_t*> kBkOpenTyped{70};
