#pragma once
#include "FrApi.h"
#include <cstdint>

// The tournament window's shared state: the last round the player viewed
// of each tournament, kept while the in-game user interface runs. Main
// event context only.

// Made at in-game UI start-up, emptied whenever the in-game contexts are
// cleared, freed at UI shutdown.
void AtnContextCreate();
void AtnContextClear();
void AtnContextDestroy();
// 0 for a tournament never viewed.
uint32_t AtnContextGetRound(uint32_t tournament);
// Tournament ids come from the server: one past kAtnMaxTournamentId is
// logged and refused (false), and nothing stored changes.
bool AtnContextSetRound(uint32_t tournament, uint32_t round);
constexpr uint32_t kAtnMaxTournamentId = 0xFFFF;

// The value table of number preference 0 (the party list's mode): {1, 0}
// and {0, 1}, handed to the preference table at static initialisation.
struct PrValuePair;
void AtnPartySortValues(uint32_t index, const PrValuePair** pairs, uint32_t* count);

// The tournament window (row "AutoTourn"); it opens on the tournament list.
uintptr_t AutoTournProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
