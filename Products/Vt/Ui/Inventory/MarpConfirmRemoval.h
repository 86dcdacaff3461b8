#pragma once
#include <cstdint>
#include "FrApi.h"
#include "InvCodes.h"

// The dialog that asks the player to confirm an action on an item, naming
// the item in the sentence of its kind. Its creator makes it a child and
// hears notification 6 (confirmed) or 7 (cancelled, also when the dialog is
// closed through its frame), each with item A in wparam. The creator may
// keep one word and one pair of words in it for when the answer comes.
// Main event context only.

struct MarpConfirmRemovalParam {
    uint32_t itemA;  // not 0
    uint32_t itemB;  // 0 = none; named in the sentence in place of A
    uint32_t kind;   // 0 or 2 to 9
};

uintptr_t MarpConfirmRemovalProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

enum : int32_t {
    kMarpConfirmButton = 0,
    kMarpCancelButton = 1,
    kMarpMessage = 2,
};
constexpr uint32_t kMarpConfirmKinds = 10;
// The sentence of a kind; kind 1 has none (asserted).
uint32_t MarpConfirmTextId(uint32_t kind);
