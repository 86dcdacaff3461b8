#pragma once
#include "ConstTable.h"
#include <cstdint>

// Names of tournament kinds and observable match kinds, and the progress
// label of a tournament. Text ids are values; 100298 is the empty text.

constexpr uint32_t kConstTournamentKindCount = 32;  // kinds 0..31 shipped
constexpr uint32_t kConstObserveKindCount = 10;     // kinds 0..9 shipped

// The rows behind the lookups below: tournament names by kind, label texts
// by label kind (any other kind takes one text of its own), observe kind
// names by kind, sub-kind names by sub-kind - 1 and by sub-kind - 100.
ConstTable<uint32_t>& ConstTournamentNameTable();
ConstTable<uint32_t>& ConstTournamentLabelTable();
ConstTable<uint32_t>& ConstObserveKindTable();
ConstTable<uint32_t>& ConstObserveSubKindTable();
ConstTable<uint32_t>& ConstObserveSubKindHighTable();

uint32_t ConstTournamentNameId(uint32_t kind);  // kind below its table's Count() (asserted)
// The label kind's text with argument 1 = first and argument 2 = second,
// as an encoded string of the calling thread's text context. Every label
// kind has a text.
const uint16_t* ConstTournamentLabelText(uint32_t labelKind, uint32_t first, uint32_t second);

uint32_t ConstObserveKindNameId(uint32_t kind);  // kind below its table's Count() (asserted)
// Any sub-kind; the empty text for those without a name.
uint32_t ConstObserveSubKindNameId(uint32_t subKind);
