/*
 * Builds the display name and second text of a PvP upgrade. It feeds the upgrade row's encoded
 * name id and its word 2, as row flags, to the item name builder as an item of type 8, together
 * with the caller's flags and modifiers.
 */
#include "ItCliPvp.h"
#include "ConstItem.h"
#include "EdError.h"
#include "ItCliLocal.h"
#include "ItemName.h"
#include "TextApi.h"

// Upgrades are items of this type to the name rules.
static constexpr uint32_t kUpgradeType = 8;

void ItCliGetPvpUpgradeName(uint32_t upgrade, uint32_t flags, uint32_t count, const uint32_t* modifiers,
                            const uint16_t** name, const uint16_t** second) {
    ASSERT_AS(upgrade < ConstItemPvpUpgradeTable().Count(), "ItCliApi");
    ASSERT_AS(modifiers || !count, "ItCliApi");
    const ConstItem::CPvpUpgrade* row = ConstItemPvpGetUpgrade(upgrade);
    const uint32_t rowFlags = row->words[2];
    ItemNameBuild(ItCliGetContext()->names, TextEncodeString(row->nameId), 1, kUpgradeType, 0, flags, rowFlags, 0, 0,
                  count, modifiers, name, nullptr, second);
}
