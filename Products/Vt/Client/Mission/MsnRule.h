#pragma once
#include <cstdint>

// The account's chapter access and the small decision rules that the
// mission client shares with the game server. Pure functions.

// Four masks from the account's content and feature bit sets (both from the
// login reply): bit c for every chapter c (1-5) whose test passes, bit 0
// whenever any chapter bit is set. masks[0] is the chapter mask, masks[1]
// the one of the other character kind, masks[2] and masks[3] the two
// further grants.
void MsnChapterMasks(uint64_t contentBits, uint64_t featureBits, uint32_t masks[4]);

constexpr uint32_t kMsnKindNone = 17;
// The kind of a key, looked up among the account rows when first is 0,
// else among the others; kMsnKindNone when the key has no row.
uint32_t MsnKindLookup(uint32_t first, uint32_t key);
bool MsnKindTest(int32_t a, int32_t b, uint32_t kind, uint32_t flags);
