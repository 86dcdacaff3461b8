/*
 * Connects item sets and agents for the inventory windows and sends equip, unequip and move
 * requests. The player's own set belongs to the controlled agent from s_controlled, which
 * GmItemHelpersSetControlledAgent can replace. Any other set belongs to a hero found through the
 * character client. GmItemMove chooses between moving a bag, moving a whole or partial stack, and
 * taking a worn item off its wearer.
 */
#include "GmItemHelpers.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "ChCliHero.h"
#include "CharMsg.h"
#include "EdError.h"
#include "File.h"
#include "ItCli.h"
#include "Log.h"
#include "UiApi.h"

namespace {

// Nine mask bits: the two lowest are weapons, the next seven armour; mask 0x4 has armour but no
// weapon.
constexpr uint32_t kMaskAll = 0x1FF, kMaskArmour = 0x1FC, kMaskWeapon = 0x3;
// Bags are numbered up to 20. 21 means a container is not installed as a bag, and 9 means an item
// is not equipped.
constexpr uint32_t kBagLast = 20, kNotInstalled = 21, kNotEquipped = 9;
constexpr uint32_t kSoundEquip = 91608, kSoundUnequip = 91625;

uint32_t RealControlled() { return ChCliGetControlledAgentId(); }
uint32_t (*s_controlled)() = RealControlled;

void PlaySound(uint32_t fileId) {
    wchar_t name[8] = {};
    FileIdToName(fileId, name);
    UiPlaySound(name, 0);
}

// The player's own set exists only while the item client holds the
// player's inventory.
uint32_t OwnItems() { return ItCliHasPlayerInventory() ? ItCliGetPlayerInventoryId() : 0; }

}  // namespace

uint32_t GmItemMaskHasArmour(uint32_t mask) {
    ASSERT(!(mask & ~kMaskAll));
    return (mask & kMaskArmour) ? 1 : 0;
}

uint32_t GmItemMaskHasWeapon(uint32_t mask) {
    ASSERT(!(mask & ~kMaskAll));
    return (mask & kMaskWeapon) ? 1 : 0;
}

uint32_t GmItemsGetAgent(uint32_t itemSet) {
    ASSERT(itemSet);
    if (itemSet == OwnItems())
        return s_controlled();
    uint32_t cursor = 0;
    // Walks every hero with a cursor, returning 0 when none holds the set.
    while (const ChCliHeroRecord* hero = ChCliNextHero(&cursor))
        if (hero->inventory == itemSet)
            return hero->agent;
    return 0;
}

uint32_t GmGetAgentItems(uint32_t agent) {
    ASSERT(agent);
    if (agent == s_controlled())
        return OwnItems();
    const ChCliHeroRecord* hero = ChCliFindHeroByAgent(agent);
    return hero ? hero->inventory : 0;
}

bool GmItemsIsWearer(uint32_t agent) {
    return agent && (agent == s_controlled() || ChCliFindHeroByAgent(agent));
}

void GmItemEquipOnAgent(uint32_t item, uint32_t agent) {
    ASSERT(item && agent);
    PlaySound(kSoundEquip);
    if (agent == s_controlled()) {
        // The controlled agent gets the one-argument message; a hero gets the message carrying its
        // agent id as well.
        CharMsgSend36(item);
        return;
    }
    ASSERT(ChCliFindHeroByAgent(agent));
    CharMsgSend37(agent, item);
}

void GmItemUnequipToBag(uint32_t agent, uint32_t equipSlot, uint32_t bag, uint32_t slot) {
    ASSERT(agent);
    PlaySound(kSoundUnequip);
    // The bag index is turned into the item client's bag id before either action.
    const uint32_t bagId = ItCliGetBagId(int32_t(bag));
    if (agent == s_controlled()) {
        ChCliItemAction(equipSlot, bagId, slot);
        return;
    }
    ASSERT(ChCliFindHeroByAgent(agent));
    ChCliHeroItemAction(agent, equipSlot, bagId, slot);
}

uint32_t GmItemMove(uint32_t item, uint32_t quantity, uint32_t bag, uint32_t slot) {
    ASSERT(item && ItCliItemExists(item) && quantity && bag <= kBagLast);
    uint32_t installedAs = kNotInstalled, held = 0;
    ItCliGetContainerInfo(item, &installedAs, &held);
    // A container installed as a bag that still holds items is not moved; the count it holds is
    // returned instead.
    if (installedAs != kNotInstalled && held)
        return held;
    const uint32_t equipSlot = ItCliGetItemEquipSlot(item);
    if (equipSlot == kNotEquipped) {
        // An empty installed bag moves as a bag and reports 1.
        if (installedAs != kNotInstalled) {
            ItCliMoveBag(item, bag, slot);
            return 1;
        }
        // A whole stack moves as the item; a partial one moves only the asked quantity.
        if (quantity == ItCliGetItemQuantity(item))
            return ItCliMoveItem(item, int32_t(bag), slot);
        return ItCliMoveItemQuantity(item, quantity, int32_t(bag), slot);
    }
    // What is worn comes off whole, from the agent wearing it. The windows
    // show a set the server may have taken from the character client (a
    // hero sent away, a player whose agent is not named yet), and a worn
    // stack may be split like any other.
    if (quantity != ItCliGetItemQuantity(item)) {
        LogPrintfA(2, "GmItemMove(): item %u is worn: it comes off whole, not %u of %u", item, quantity,
                   ItCliGetItemQuantity(item));
        return 0;
    }
    const uint32_t itemSet = ItCliGetItemInventory(item);
    const uint32_t agent = itemSet ? GmItemsGetAgent(itemSet) : 0;
    // An agent of 0 or one that is neither the controlled agent nor a hero is rejected with a log
    // line.
    if (!GmItemsIsWearer(agent)) {
        LogPrintfA(2, "GmItemMove(): item %u is worn in set %u, which no agent of the player's holds", item, itemSet);
        return 0;
    }
    GmItemUnequipToBag(agent, equipSlot, bag, slot);
    return 1;
}

void GmItemHelpersSetControlledAgent(uint32_t (*controlledAgent)()) {
    // Passing null restores the character client's controlled agent.
    s_controlled = controlledAgent ? controlledAgent : RealControlled;
}
