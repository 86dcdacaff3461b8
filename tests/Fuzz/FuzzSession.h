#pragma once
#include <cstdint>

// The game session's world for the game-session target (FuzzSession.cpp):
// the client libraries in a property set of their own, the framework
// without a device, and the game view with its windows, made again at
// every reset.

// Once per process: the string file every window's texts come from.
void FuzzSessionSetUp();
// The world made; Reset takes it down and makes it again (a map change, a
// lost connection); End takes it down for good.
void FuzzSessionBegin();
void FuzzSessionReset();
void FuzzSessionEnd();
// The inventory, the skills and the party window opened by their keys,
// and an open trade prompt's "View Trade" pressed: once the server has
// entered the player, its hero and party, the trade's partner and a
// vendor.
void FuzzSessionOpenWindows();
// The map client's announcement of a lost connection, which the screen
// manager takes (the view goes, the pre-game screen and an error come).
void FuzzSessionLoseConnection(uint32_t reason);
// A time step of ms and its draw: timers, fades and the windows move on.
void FuzzSessionStep(uint32_t ms);
// A player's action on the windows open now: what picks the kind (a left
// or right click, a double click, a key), which the frame (counted among
// the shown and enabled ones) or key.
void FuzzSessionAct(uint32_t what, uint32_t which, uint32_t more);
// An id the session's messages carry (agents, players, items, bags,
// parties), picked by index.
uint32_t FuzzSessionId(uint32_t index);
// A unit of a server text: plain letters, the encoded form's markers and
// numbers, surrogates, zero.
uint32_t FuzzSessionTextUnit(uint32_t pick);
