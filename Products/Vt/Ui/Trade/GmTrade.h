#pragma once
#include <cstdint>
#include "FrApi.h"
#include "GmTradeCodes.h"

// The trade window (the game view's registry row "DlgTrade"): the dialog in
// which the player trades items and gold with one other player. It shows
// a short prompt when the other player asked, else the full view: the
// partner's offer above the player's own cart and gold, with three
// buttons. It drives the trade client one request at a time, disabling its
// controls while a request waits, and follows the client's UI events.
// Created by the game view with the trade's record (GmTradeCreate*) as the
// creation parameter. Main event context only.

struct GmTradeCreate {
    uint32_t request;  // non-zero: the partner asked; show the prompt first
    uint32_t partner;  // the partner's player number
};

// States.
enum : int32_t {
    kGmTradePrompt = 0,
    kGmTradeEditing = 1,
    kGmTradeSubmitted = 2,
    kGmTradeAccepted = 3,
    kGmTradeLocked = 4,
    kGmTradeClosing = 5,
};

// The request waiting for its answer.
enum : int32_t {
    kGmTradeNone = 0,
    kGmTradeCancel = 1,
    kGmTradeAccept = 2,
    kGmTradeUnaccept = 3,
    kGmTradeAddItem = 4,
    kGmTradeRemoveItem = 5,
    kGmTradeSubmit = 6,
    kGmTradeWithdraw = 7,
};

enum : int32_t {
    kGmTradeChildModify = 0,
    kGmTradeChildCancel = 1,
    kGmTradeChildAccept = 2,
    kGmTradeChildPartnerOffer = 3,
    kGmTradeChildPartnerModifying = 4,
    kGmTradeChildWarnModified = 5,
    kGmTradeChildPlayerOffer = 6,
    kGmTradeChildCartPartner = 7,
    kGmTradeChildCartPlayer = 8,
    kGmTradeChildGoldPartner = 9,
    kGmTradeChildGoldPlayer = 10,
    kGmTradeChildConfirm = 11,
    kGmTradeChildPrompt = 12,
    kGmTradeChildDecline = 13,
    kGmTradeChildView = 14,
};

// The partner flags.
enum : uint32_t {
    kGmTradePartnerChanged = 0x1,
    kGmTradePartnerSubmitted = 0x2,
};

uintptr_t GmTradeProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
