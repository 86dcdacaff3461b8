#pragma once
#include "ChSummary.h"
#include <cstdint>

// The playing character's summary, kept with the account service so that
// the character select screen shows the character as it was last played.
// The screen manager gathers what the game shows of the character, then
// stores it with where the character is. Main event context thread only.

// What the game shows of the controlled character.
struct UiGameSummaryFacts {
    uint32_t appearance;
    uint32_t itemsKnown;  // 0: the look has no composite, the stored items stay
    uint32_t itemCount;  // at most kChSummaryItemMax
    uint32_t itemIds[kChSummaryItemMax];  // item composites
    uint32_t colours[kChSummaryItemMax];  // dye words
    uint32_t variants[kChSummaryItemMax]; // dye values
    uint32_t level;
    uint32_t secondary;  // 11 while the game knows none
};

// False without a controlled character (nothing to store). Its look is
// read from its composite; a character whose composite could not be made
// (its models are missing here) gives its appearance word alone. itemsValid
// is cleared when a worn item is no item composite or does not fit the
// stored form.
bool UiGameSummaryGather(UiGameSummaryFacts* out, uint32_t* itemsValid);
// The facts of a look as the composite gives it, or of the appearance
// word alone (look null): 0 when a worn item is no item composite or does
// not fit the stored form. A level past the stored form's range is kept at
// its top.
struct CpsPlayerItems;
uint32_t UiGameSummaryFactsOf(const CpsPlayerItems* look, uint32_t appearance, int32_t level, uint32_t secondary,
                              UiGameSummaryFacts* out);

// The summary a play starts from: the character's name and key as the map
// client takes them, and the summary the play carries (the select screen's
// copy of the account's entry, or the one the game server gave a character
// it has just created, which the account lists only once a summary of it is
// stored). False and nothing kept for a play without a summary; logged as
// well when the data is longer than the stored form or there is no name. A
// later play replaces it.
bool UiGameSummaryKeepPlayed(const wchar_t* name, const uint8_t id[16], uint32_t size, const void* data);
// Forgets the kept play (a new account's list has come).
void UiGameSummaryForgetPlayed();

// The character's stored summary brought up to date: the facts, and map,
// location code and guild key where the character's place may be kept
// (outpost). It starts from the account's list entry, or, for a character
// the account does not list yet, from the summary its play was kept with,
// under that play's key; the account lists it once the store is answered.
// guild is 16 bytes or null. Sent (authentication message 9) when anything
// changed, and always for a character the account does not list; true then. False, logged, for a character that neither
// the account lists nor the last play named.
bool UiGameSummaryStore(const wchar_t* name, const UiGameSummaryFacts* facts, uint32_t map, uint32_t location,
                        uint32_t outpost, const uint8_t* guild);
