#pragma once
#include <cstdint>

// The display texts of a PvP upgrade with a given list of modifier values,
// built by the item name rules from the upgrade's row (an upgrade, type 8)
// and the values. upgrade has a row of the PvP upgrade table (asserted);
// name and second may be null (not wanted). The texts live in the item
// client's name builder until its next build.
void ItCliGetPvpUpgradeName(uint32_t upgrade, uint32_t flags, uint32_t count, const uint32_t* modifiers,
                            const uint16_t** name, const uint16_t** second);
