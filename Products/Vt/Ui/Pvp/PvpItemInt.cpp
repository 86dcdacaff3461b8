/*
 * Decides which PvP items and upgrades a page may list, whether an upgrade is still locked for the
 * account, and whether an agent meets an item's attribute requirement. Each page maps to an
 * equipment slot and a set of item types. An item passes when its row exists and its kinds,
 * profession, equip slot and type all fit. An upgrade passes when its kinds, profession and class
 * fit the item type chosen on the page. The list code calls these once per index while it builds
 * and sorts rows.
 */
#include "Pvp.h"
#include "AcctCliApi.h"
#include "ChCliAttrib.h"
#include "ConstItem.h"
#include "EdError.h"
#include "GmItemHelpers.h"
#include "ItCli.h"
#include <algorithm>
#include <iterator>

// The rules that decide which PvP items and upgrades a page offers. The
// rows are the game's PvP tables; an index past the rows the table holds
// passes no filter.

namespace {

// Indexed by page: pages 0 and 1 share slot 0, so they offer items for one slot but from different
// type sets in kPageTypes.
constexpr uint32_t kPageSlots[kPvpPages] = {0, 0, 1, 4, 2, 6, 3, 5};

struct PageTypes {
    uint32_t count;
    uint32_t types[5];
};
// count says how many of the five type words are real. The search covers only that prefix, so the
// zero padding of short rows never matches type 0.
constexpr PageTypes kPageTypes[kPvpPages] = {
    {5, {5, 15, 26, 32, 35}}, {5, {2, 22, 27, 28, 36}}, {3, {12, 24, 39}}, {1, {16}},
    {1, {7}},                 {1, {13}},                {1, {19}},         {1, {4}},
};

// Item types that take upgrades of further classes besides their own.
struct UpgradeClasses {
    uint32_t types[7];
    uint32_t classes[3];
};
// Rows share no type, so the first row holding a type decides. The second row's classes are all
// zero, so types 4, 7, 13, 16 and 19 take only their own class or class 0.
constexpr UpgradeClasses kUpgradeClasses[] = {
    {{2, 5, 15, 27, 32, 35, 36}, {37, 38, 40}},
    {{4, 7, 13, 16, 19, 0, 0}, {0, 0, 0}},
    {{12, 24, 39, 0, 0, 0, 0}, {39, 40, 40}},
    {{22, 26, 0, 0, 0, 0, 0}, {37, 40, 41}},
};

template <class Range>
bool Holds(const Range& range, uint32_t value) {
    return std::find(std::begin(range), std::end(range), value) != std::end(range);
}

// The words of a row as the rules name them.
uint32_t ItemType(const ConstItem::CPvpItem& row) { return row.words[0]; }
uint32_t ItemKinds(const ConstItem::CPvpItem& row) { return row.moreWords[1]; }
uint32_t UpgradeClass(const ConstItem::CPvpUpgrade& row) { return row.words[0]; }
uint32_t UpgradeKinds(const ConstItem::CPvpUpgrade& row) { return row.words[2]; }
uint32_t UpgradeLeftOut(const ConstItem::CPvpUpgrade& row) { return row.words[3] & 1; }

bool ProfessionFits(uint32_t row, uint32_t list) { return row == kPvpAnyProfession || row == list; }

}  // namespace

uint32_t PvpIsOwnCharacter(uint32_t agent) {
    if (!agent || !ItCliHasPlayerInventory())
        return 0;
    const uint32_t own = ItCliGetPlayerInventoryId();
    return own && GmItemsGetAgent(own) == agent ? 1 : 0;
}

uint32_t PvpPageSlot(uint32_t page) {
    ASSERT(page < kPvpPages);
    return kPageSlots[page];
}

uint32_t PvpItemTypeFitsPage(uint32_t page, uint32_t type) {
    if (page >= kPvpPages)
        return 0;
    const PageTypes& p = kPageTypes[page];
    return std::find(p.types, p.types + p.count, type) != p.types + p.count ? 1 : 0;
}

uint32_t PvpSlotDefaultType(uint32_t slot) {
    switch (slot) {
    case 2:
        return 7;
    case 3:
        return 19;
    case 4:
        return 16;
    case 5:
        return 4;
    case 6:
        return 13;
    default:
        return kPvpAnyType;
    }
}

// Example: type 12 with class 40 reaches the third row and passes, while type 12 with class 37
// fails there. A type in no row takes only its own class.
uint32_t PvpUpgradeFitsItemType(uint32_t type, uint32_t upgradeClass) {
    if (type == kPvpAnyType || upgradeClass == type)
        return 1;
    for (const UpgradeClasses& row : kUpgradeClasses)
        if (type && Holds(row.types, type))
            return Holds(row.classes, upgradeClass) ? 1 : 0;
    return 0;
}

// Bits are packed 32 per word: upgrade 70 reads bit 6 of word 2. Missing bits, or a word past the
// account's count, count as locked.
uint32_t PvpUpgradeLocked(uint32_t upgrade) {
    ASSERT(upgrade <= kPvpLastUpgrade);
    const ArrayBits* bits = AcctCliGetPvpUpgradeBits();
    if (!bits || upgrade / 32 >= bits->count)
        return 1;
    return (bits->data[upgrade / 32] >> (upgrade % 32)) & 1 ? 0 : 1;
}

uint32_t PvpItemPasses(uint32_t index, uint32_t mask, const PvpListConfig& c) {
    if (index >= ConstItemPvpItemTable().Count())
        return 0;
    const ConstItem::CPvpItem& row = *ConstItemPvpGetItem(index);
    return row.id && (ItemKinds(row) & mask) && ProfessionFits(row.profession, c.profession) &&
                   ItCliGetTypeEquipSlot(ItemType(row)) == c.slot && PvpItemTypeFitsPage(c.page, ItemType(row))
               ? 1
               : 0;
}

uint32_t PvpUpgradePasses(uint32_t index, uint32_t mask, const PvpListConfig& c) {
    if (index >= ConstItemPvpUpgradeTable().Count())
        return 0;
    const ConstItem::CPvpUpgrade& row = *ConstItemPvpGetUpgrade(index);
    return row.id && !UpgradeLeftOut(row) && (UpgradeKinds(row) & mask) &&
                   ProfessionFits(row.profession, c.profession) && PvpUpgradeFitsItemType(c.type, UpgradeClass(row))
               ? 1
               : 0;
}

// A zero or out-of-range index, a failed requirement lookup, or an agent without that attribute
// row all count as unmet.
uint32_t PvpItemRequirementMet(uint32_t agent, uint32_t index) {
    if (!index || index >= ConstItemPvpItemTable().Count())
        return 0;
    uint32_t attribute = 0, rank = 0;
    if (!ItCliGetPvpItemRequirement(index, &attribute, &rank))
        return 0;
    const ChCliAttribRow* row = ChCliGetAgentAttribute(agent, attribute);
    return row && row->effectiveRank >= int32_t(rank) ? 1 : 0;
}
