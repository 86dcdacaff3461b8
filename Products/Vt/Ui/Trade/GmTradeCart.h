#pragma once
#include <cstdint>
#include "FrApi.h"
#include "GmTradeCodes.h"

// The trade cart: seven item slots in a row under a caption that lists the
// items in words. The trade window shows two: the player's offer, into
// which the player drops items from the inventory bags, and the partner's,
// made read-only (style kGmTradeCartReadOnly). The cart asks for the
// quantity of a stack with the item split dialog (its child 2), reports
// every addition and removal to its parent and lets the parent confirm an
// addition or drop it again; it sends nothing to the game itself. Create
// it with FrCreate(parent, style, id, GmTradeCartProc, 0, name). Main event
// context only.

constexpr uint32_t kGmTradeCartSlots = 7;
constexpr uint32_t kGmTradeCartReadOnly = 0x1000;  // creation style

struct GmTradeCartEntry {
    uint32_t item;
    uint32_t quantity;
};
static_assert(sizeof(GmTradeCartEntry) == 8);

enum : int32_t {
    kGmTradeCartChildCaption = 0,
    kGmTradeCartChildSlots = 1,  // the frame list; its items 0-6 are the slots
    kGmTradeCartChildSplit = 2,
};

// The item split dialog's texts.
enum : uint32_t {
    kGmTradeCartTextSplitOk = 1097,
    kGmTradeCartTextSplitPrompt = 1098,
};

uintptr_t GmTradeCartProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// A slot of the cart: the item image with the slot's mouse handling.
uintptr_t GmTradeCartSlotProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The slot frame with index 0-6, 0 when the cart has none.
HFrame GmTradeCartGetSlot(HFrame cart, uint32_t index);
// What a slot shows (item 0 when it is empty).
GmTradeCartEntry GmTradeCartGetEntry(HFrame cart, uint32_t index);
uint32_t GmTradeCartGetCount(HFrame cart);
