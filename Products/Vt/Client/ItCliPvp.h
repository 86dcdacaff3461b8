#pragma once
#include <cstdint>

// The display texts of a PvP upgrade with a given list of modifier values,
// as encoded strings in the thread's text buffers. upgrade has a row of the
// PvP upgrade table (asserted).
//
// Stand-in until the item client is in place: the name is the row's name
// text and the description is left out (null), whatever the values; the
// item client builds both from the row and the values with the item name
// rules.
void ItCliGetPvpUpgradeName(uint32_t upgrade, uint32_t flags, uint32_t count, const uint32_t* modifiers,
                            const uint16_t** name, const uint16_t** second);
