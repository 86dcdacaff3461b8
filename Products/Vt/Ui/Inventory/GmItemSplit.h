#pragma once
#include <cstdint>
#include "FrApi.h"
#include "InvCodes.h"

// The item split dialog: how many items of a stack to take, between 1 and
// the stack's quantity (or the creator's limit, when lower). It reports the choice to its parent as
// notification kGmItemSplitNotifyChosen with a GmItemSplitChoice* and
// destroys itself; it sends nothing to the game. Its creator asks only for
// stacks of two or more and adds the product dialog handler on top.
// Create it with FrCreate(parent, style, id, GmItemSplitProc,
// uintptr_t(&create), nullptr). Main event context only.

struct GmItemSplitCreate {
    uint32_t item;          // non-zero, a stack of at least 2
    const uint16_t* okCaption;
    const uint16_t* prompt;
    // The most the caller can take at once (at least 2); 0: the whole stack.
    uint32_t limit = 0;
};

struct GmItemSplitChoice {
    uint32_t item;
    uint32_t quantity;
};
static_assert(sizeof(GmItemSplitChoice) == 8);

enum : int32_t {
    kGmItemSplitChildPrompt = 0,
    kGmItemSplitChildEdit = 1,
    kGmItemSplitChildSpinner = 2,
    kGmItemSplitChildOk = 3,
    kGmItemSplitChildMax = 4,
    kGmItemSplitChildCancel = 5,
};

uintptr_t GmItemSplitProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
