#pragma once
#include <cstdint>
#include "FrApi.h"

// The end-user agreement of the account's territory, in the player's text
// language, in a scrolling view of its lines, with accept and decline.
// Accepting tells the login screen the agreement's version. Main event
// context only.

enum : int32_t {
    kActEulaChildTitle = 0,
    kActEulaChildText = 1,  // the view; its content is the list of lines
    kActEulaChildAccept = 2,
    kActEulaChildDecline = 3,
};

// Creation value: the territory (0 to 6; more is asserted: the login screen
// opens the dialog only for a territory with a row). Notifications to the
// login screen: 6 accepted with the version as wparam, 7 declined.
uintptr_t ActDlgEulaProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// A line of the agreement: creation value the address of its FrTextLine.
uintptr_t ActDlgEulaLineProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The agreement's file and version for a territory and text language (a
// language of 11 or more reads as 0); null without a row.
const wchar_t* ActDlgEulaFile(uint32_t territory, uint32_t language, uint32_t* version);
