#pragma once
#include "FrApi.h"
#include "FrPayload.h"
#include <cstdint>

// A message box that asks the player to confirm a change and gives up by
// itself after a number of seconds, showing the seconds left. Create it
// with FrCreate(parent, style, id, UiCountdownProc, text, name), text the
// encoded message (copied); add the dialog frame control, set the button
// texts (codes 76 and 78) and start it with UiCountdownStart. The parent
// hears the box's own button notifications, and 9 when the time ran out.
// Main event context only.

uintptr_t UiCountdownProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The count-down runs in the id of the dialog's frame timer: the first tick
// comes at once and shows all the seconds.
void UiCountdownStart(HFrame dialog, uint32_t seconds);

inline constexpr FrNotice<> kUiCountdownTimedOut{9};
