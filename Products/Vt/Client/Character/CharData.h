#pragma once
#include <cstdint>

// Rules the client shares with the servers to show character values without
// asking. Pure functions: any thread may call them.

// Experience a character needs to reach the level; saturates at 0xFFFFFFFF
// from level 286,341 on, where the true amount no longer fits.
uint32_t ExperienceForLevel(uint32_t level);
// The level of an experience total: the highest level whose experience the
// total reaches. Defined for every 32-bit total (0xFFFFFFFF gives 286,340).
uint32_t LevelFromExperience(uint32_t experience);
// The experience of the level the total is in and of the next level.
void CharDataExperienceBounds(uint32_t experience, uint32_t* start, uint32_t* end);

// Attribute points to raise a rank (0-12) by one: -1 at rank 12, which
// cannot be raised. A rank above 12 comes from a server and counts as 12.
int32_t CharDataAttribRankCost(uint32_t rank);
// Points returned by lowering a rank by one: the cost that raised it, 0 at
// rank 0. A rank above 12 counts as 12.
int32_t CharDataAttribRankRefund(uint32_t rank);

// Gold to learn a skill, by a count the caller works out; counts above the
// table's end take its last price.
uint32_t CharDataSkillPrice(uint32_t count);

// The appearance word packs eight fields (0-7). Set returns the value cut to
// the field's width and shifted into place, for the caller to OR into the
// word; Get reads the field back.
enum : uint32_t { kCharAppearanceFieldCount = 8 };
uint32_t CharDataAppearanceSet(uint32_t field, uint32_t value);
uint32_t CharDataAppearanceGet(uint32_t field, uint32_t word);
