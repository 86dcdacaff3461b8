/*
 * Names a PvP upgrade by the encoded name text of its table row. The modifiers are only asserted,
 * flags go unused, and any second pointer gets null.
 */
#include "ItCliPvp.h"
#include "ConstItem.h"
#include "EdError.h"
#include "TextApi.h"

void ItCliGetPvpUpgradeName(uint32_t upgrade, uint32_t flags, uint32_t count, const uint32_t* modifiers,
                            const uint16_t** name, const uint16_t** second) {
    (void)flags;
    ASSERT_AS(upgrade < ConstItemPvpUpgradeTable().Count(), "ItCliApi");
    ASSERT_AS(modifiers || !count, "ItCliApi");
    if (name)
        *name = TextEncodeString(ConstItemPvpGetUpgrade(upgrade)->nameId);
    if (second)
        *second = nullptr;
}
