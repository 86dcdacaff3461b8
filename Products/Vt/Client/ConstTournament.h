#pragma once
#include <cstdint>

// Names of tournament kinds and observable match kinds, and the progress
// label of a tournament. Text ids are values; 100298 is the empty text.

constexpr uint32_t kConstTournamentKindCount = 32;  // kinds 0..31
constexpr uint32_t kConstObserveKindCount = 10;     // kinds 0..9

uint32_t ConstTournamentNameId(uint32_t kind);  // kind <= 31 (asserted)
// The label kind's text with argument 1 = first and argument 2 = second,
// as an encoded string of the calling thread's text context. Every label
// kind has a text.
const uint16_t* ConstTournamentLabelText(uint32_t labelKind, uint32_t first, uint32_t second);

uint32_t ConstObserveKindNameId(uint32_t kind);  // kind <= 9 (asserted)
// Any sub-kind; the empty text for those without a name.
uint32_t ConstObserveSubKindNameId(uint32_t subKind);
