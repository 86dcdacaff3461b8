#pragma once
#include <cstdint>
#include "FrApi.h"
#include "InvCodes.h"

// The gold amount dialog: how much gold to move, with a gold edit whose
// maximum follows the direction given by the dialog's style
// (kGmGoldEditDeposit, kGmGoldEditWithdraw, or neither: the character's
// gold). It tells its parent the amount as notification
// kGmGoldSplitNotifyChosen (wparam the amount) and destroys itself; it
// sends nothing to the game, and closes itself without a word when no
// amount is possible any more. Its creator adds the product dialog handler
// on top. Create it with FrCreate(parent, style, id, GmGoldSplitProc,
// uintptr_t(&create), nullptr). Main event context only.

struct GmGoldSplitCreate {
    const uint16_t* prompt;
    const uint16_t* okCaption;
};

enum : int32_t {
    kGmGoldSplitChildPrompt = 0,
    kGmGoldSplitChildEdit = 1,
    kGmGoldSplitChildMax = 2,
    kGmGoldSplitChildOk = 3,
    kGmGoldSplitChildCancel = 4,
};

uintptr_t GmGoldSplitProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
