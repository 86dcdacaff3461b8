#pragma once
#include "ActCodes.h"
#include <cstdint>
#include "FrApi.h"

// The choice among the game accounts that one portal login knows: a list of
// their names, sorted, the first selected, with OK and cancel. OK reports
// the selected name to the login screen, which asks the portal library for
// a game token for it. Main event context only.

// Children of the dialog.
enum : int32_t {
    kActChooseAcctChildText = 0,
    kActChooseAcctChildList = 1,
    kActChooseAcctChildCancel = 2,
    kActChooseAcctChildOk = 3,
};
// Children of a list item.
enum : int32_t {
    kActChooseAcctItemChildHighlight = 0,
    kActChooseAcctItemChildName = 1,
};
// Item codes besides the list's selection codes 70 and 71: ActCodes.h.

// Notifications to the login screen: 6 with the chosen name (valid while
// the dialog exists), 7 cancel.
uintptr_t ActDlgChooseAcctProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// An item: creation value the game account's name (64 characters at most).
uintptr_t ActDlgChooseAcctItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The list's order: code-unit order over the shorter name's length; nonzero
// when a belongs after b.
int ActDlgChooseAcctCompare(HFrame a, HFrame b);
