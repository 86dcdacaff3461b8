/*
 * Answers queries about single items by id. Nearly every query goes through Exists or Complete,
 * which look the item up in the current context and assert that it is held and, for Complete, that
 * its complete state bit is set. Simple getters read record fields. The modifier getters pass a
 * modifier id and a fallback to ItCliItemModValue or ItCliItemModArg. The name and text builders
 * either return the names cached on the record or rebuild them with ItemNameBuild, and then
 * AppendLines adds the custom text and note lines. PvP item names and requirements are read by row
 * index from the constant PvP item table, not from held items.
 */
#include "ConstItem.h"
#include "EdError.h"
#include "ItCliLocal.h"
#include "ItemName.h"
#include "TextApi.h"

// What the windows, views and models read of an item. They ask only about
// items the item client told them of, so an item not held, or asked for
// its names before they arrived, is the caller's fault (asserted).

using namespace ItemClient;

namespace {

// Looks the id up in the context's item table and asserts on an unknown id, so every getter built
// on it expects an id the item client holds.
CItem* Exists(uint32_t id) {
    CItem* item = ItCliItemFind(ItCliGetContext(), id);
    ASSERT_AS(item, "ItCliApi");
    return item;
}

// Adds to Exists the assertion that the complete state bit is set, for every read that needs a
// complete item.
CItem* Complete(uint32_t id) {
    CItem* item = Exists(id);
    ASSERT_AS(item->state & kStateComplete, "ItCliApi");
    return item;
}

// Given as the bag position of an item that lies in no bag, or that provides no bag.
constexpr uint32_t kNoPosition = 21;
constexpr uint32_t kContainerType = 3;
constexpr uint32_t kUpgradeType = 8;
constexpr uint32_t kUpgradeTargetNone = 46;
constexpr uint32_t kSpecialBagPosition = 6;
// Which of ItCliGetItemKind and ItCliGetItemKindMarked answers depends on whether this appearance
// bit is set.
constexpr uint32_t kFlagKindMarked = 0x40;
constexpr uint32_t kFlagNotCustomizable = 0x80;
constexpr uint32_t kFlagPvpUnlock = 0x10000000;
constexpr uint32_t kFlagNote = 0x40000000;
constexpr uint32_t kTextLineBreak = 2;
constexpr uint32_t kTextCustom = 2503;
constexpr uint32_t kTextNote = 77462;
constexpr uint32_t kArgText = 7;  // a wide text argument

}  // namespace

uint32_t ItCliGetItemQuantity(uint32_t item) {
    return Exists(item)->quantity;
}

uint32_t ItCliGetItemValue(uint32_t item) {
    return Exists(item)->valueCode;
}

uint32_t ItCliGetItemValueArg(uint32_t item) {
    const CItem* i = Exists(item);
    // The argument has meaning only alongside a value code: with kValueNone it reads as 0 whatever
    // is stored.
    return i->valueCode == kValueNone ? 0 : i->valueArg;
}

uint32_t ItCliGetItemWeaponSets(uint32_t item) {
    return Exists(item)->weaponSetMask;
}

uint32_t ItCliGetItemSlot(uint32_t item) {
    return Exists(item)->slot;
}

uint32_t ItCliGetItemBagPosition(uint32_t item) {
    const CItem* i = Exists(item);
    return i->holdingBag ? i->holdingBag->position : kNoPosition;
}

uint32_t ItCliGetItemEquipSlot(uint32_t item) {
    const CItem* i = Exists(item);
    // Only a slot in the equipment bag counts as an equip slot; an item in any other bag, or in
    // none, gives kItemSlotNone.
    return i->holdingBag && i->holdingBag->kind == kBagEquipment ? i->slot : kItemSlotNone;
}

uint32_t ItCliGetItemProfession(uint32_t item) {
    return Complete(item)->profession;
}

uint32_t ItCliHasCustomText(uint32_t item) {
    return Complete(item)->customText != nullptr;
}

uint32_t ItCliIsItemInInventory(uint32_t item) {
    return (Exists(item)->state & kStateInventory) != 0;
}

uint32_t ItCliGetItemInventory(uint32_t item) {
    // Unlike the getters above, this one accepts an unknown id and answers 0, as it also does for
    // an item that belongs to no inventory.
    const CItem* i = ItCliItemFind(ItCliGetContext(), item);
    const CInventory* inv = i ? ItCliInvOfItem(i) : nullptr;
    return inv ? inv->id : 0;
}

void ItCliGetContainerInfo(uint32_t item, uint32_t* position, uint32_t* count) {
    ASSERT_AS(position && count, "ItCliApi");
    const CItem* i = Exists(item);
    *position = kNoPosition;
    *count = 0;
    // Only a container-type item that currently provides a bag reports it; otherwise position and
    // count keep kNoPosition and 0.
    if (i->appearance.typeCode == kContainerType && i->providedBag) {
        *position = i->providedBag->position;
        *count = i->providedBag->occupied;
    }
}

uint32_t ItCliGetItemSlotMask(uint32_t item) {
    return ItemTypeSlotMask(Complete(item)->appearance.typeCode);
}

uint32_t ItCliGetTypeEquipSlot(uint32_t type) {
    return ItemTypeSlot(type);
}

uint32_t ItCliIsItemEquippable(uint32_t item) {
    const CItem* i = Complete(item);
    // An item held in the bag at kSpecialBagPosition is never equippable, whatever its type;
    // otherwise any nonzero type that has an equip slot is.
    if (i->holdingBag && i->holdingBag->position == kSpecialBagPosition)
        return 0;
    const uint32_t type = i->appearance.typeCode;
    return type && ItemTypeSlot(type) != kItemSlotNone;
}

uint32_t ItCliIsItemCustomizable(uint32_t item) {
    const CItem* i = Exists(item);
    // Customizable means a single item (quantity 0 or 1) with no custom text yet, whose appearance
    // lacks kFlagNotCustomizable.
    return i->quantity <= 1 && !i->customText && !(i->appearance.flags & kFlagNotCustomizable);
}

// Shared by the two kind getters. The kind code is written only when the item is known, is
// complete and its marked bit matches the request; otherwise kind is set to 0 and 0 is returned,
// with no assertion on an unknown id.
static uint32_t Kind(uint32_t item, uint32_t* kind, bool marked) {
    ASSERT_AS(kind, "ItCliApi");
    const CItem* i = ItCliItemFind(ItCliGetContext(), item);
    if (i && (i->state & kStateComplete) && ((i->appearance.flags & kFlagKindMarked) != 0) == marked) {
        *kind = i->kindCode;
        return 1;
    }
    *kind = 0;
    return 0;
}

uint32_t ItCliGetItemKind(uint32_t item, uint32_t* kind) {
    return Kind(item, kind, false);
}

uint32_t ItCliGetItemKindMarked(uint32_t item, uint32_t* kind) {
    return Kind(item, kind, true);
}

// Both items must be complete. The upgrade must be of the upgrade type, must match the target's
// profession unless it has none, and must pass ItemTypeAcceptsUpgrade. Then some modifier word
// with id 603 must carry an argument for which ItemTypeInClass holds with the target's type.
uint32_t ItCliCanApplyUpgrade(uint32_t item, uint32_t upgrade) {
    const CItem* target = Complete(item);
    const CItem* u = Complete(upgrade);
    if (u->appearance.typeCode != kUpgradeType)
        return 0;
    if (u->profession != kProfessionNone && u->profession != target->profession)
        return 0;
    if (!ItemTypeAcceptsUpgrade(u->appearance.flags, target->appearance.typeCode, target->appearance.flags, true))
        return 0;
    // The list is null or ends at kModifierEnd, and the first matching word wins. The id sits in
    // bits 20–29 and the argument in bits 8–17: the word 0x25B12300 has id 0x25B = 603 and
    // argument 0x123.
    for (const uint32_t* w = u->modifiers; w && *w != kModifierEnd; ++w) {
        if ((*w >> 20 & 0x3FF) == 603 && ItemTypeInClass(*w >> 8 & 0x3FF, target->appearance.typeCode))
            return 1;
    }
    return 0;
}

uint32_t ItCliGetUpgradeTarget(uint32_t item) {
    const CItem* i = Complete(item);
    // kUpgradeTargetNone is also the fallback handed to ItCliItemModArg, so upgrades without
    // modifier 603 give the same answer as non-upgrades.
    return i->appearance.typeCode == kUpgradeType ? ItCliItemModArg(i, 603, kUpgradeTargetNone) : kUpgradeTargetNone;
}

uint32_t ItCliGetItemPvpUnlock(uint32_t item) {
    const CItem* i = Complete(item);
    if (!(i->appearance.flags & kFlagPvpUnlock))
        return 0;
    // The fallback kConstItemPvpItemCount fails the range check below, so a flagged item without
    // modifier 630 answers 0, as does a row whose id is zero.
    const uint32_t row = ItCliItemModValue(i, 630, kConstItemPvpItemCount);
    if (row >= ConstItemPvpItemTable().Count() || !ConstItemPvpGetItem(row)->id)
        return 0;
    return row;
}

uint32_t ItCliGetItemBookIndex(uint32_t item) {
    return ItCliItemModValue(Complete(item), 647, 33);
}

uint32_t ItCliGetItemMod648(uint32_t item) {
    return ItCliItemModValue(Complete(item), 648, 0);
}

uint32_t ItCliGetItemMod587(uint32_t item) {
    return ItCliItemModArg(Complete(item), 587, 14);
}

uint32_t ItCliGetItemMod590(uint32_t item, uint32_t* value) {
    ASSERT_AS(value, "ItCliApi");
    // Values are 18 bits: the default below tells a missing modifier.
    const uint32_t v = ItCliItemModValue(Complete(item), 590, ~0u);
    *value = v == ~0u ? 0 : v;
    // A missing modifier stores 0 and returns 14; otherwise the same value is both stored and
    // returned.
    return v == ~0u ? 14 : v;
}

uint32_t ItCliGetItemMod592(uint32_t item) {
    return ItCliItemModArg(Complete(item), 592, 41);
}

uint32_t ItCliGetItemMod598(uint32_t item) {
    return ItCliItemModValue(Complete(item), 598, 0);
}

uint32_t ItCliGetItemMod606(uint32_t item) {
    return ItCliItemModArg(Complete(item), 606, 10);
}

uint32_t ItCliGetItemMod614(uint32_t item) {
    return ItCliItemModValue(Complete(item), 614, 0);
}

uint32_t ItCliGetItemText(uint32_t item, uint32_t column, const uint16_t* texts[4]) {
    ASSERT_AS(texts, "ItCliApi");
    // The text row is the item's book index, so the item must be complete; ItCliTextTableGet fills
    // the caller's four-entry array for that row and column.
    const uint32_t row = ItCliGetItemBookIndex(item);
    return ItCliTextTableGet(ItCliGetContext(), row, column, texts);
}

// ---- names and texts

namespace {

// Runs ItemNameBuild for a held item and asks for either the full name or the single name, never
// both, plus the description when a pointer for it is given. A quantity of 0 means the item's own
// quantity.
const uint16_t* Build(const CItem* i, uint32_t flags, uint32_t quantity, uint32_t extra, bool fullName,
                      const uint16_t** description) {
    const CItemModel& a = i->appearance;
    const uint16_t *full = nullptr, *single = nullptr;
    ItemNameBuild(ItCliGetContext()->names, i->baseName, quantity ? quantity : i->quantity, a.typeCode, extra, flags,
                  a.flags, a.extra, i->nameArgument, i->modifierCount, i->modifiers, fullName ? &full : nullptr,
                  fullName ? nullptr : &single, description);
    return fullName ? full : single;
}

// The custom text line (flags bit 2) and the note of flag 0x40000000
// (flags bit 4) after the second text; false when the caller wants no
// second text and the custom text stands alone.
bool AppendLines(const CItem* i, uint32_t flags, const uint16_t** second) {
    // Custom text needs a second text to join. With no second pointer, false is returned at once
    // and the note step is skipped as well.
    if ((flags & 0x4) && i->customText) {
        if (!second)
            return false;
        // An empty or missing second text is replaced rather than joined, so no leading line break
        // appears. For example, a description followed by custom text becomes description, line
        // break, custom line.
        if (*second && **second)
            *second = TextEncodeAppendArgs(TextEncodeAppend(*second, kTextLineBreak), kTextCustom, kArgText,
                                           i->customText, 0u);
        else
            *second = TextEncodeStringArgs(kTextCustom, kArgText, i->customText, 0u);
    }
    // The note line is added only when the caller asks for it (flags bit 4) and the appearance
    // carries kFlagNote, after any custom line.
    if (second && (flags & 0x10) && (i->appearance.flags & kFlagNote)) {
        if (*second && **second)
            *second = TextEncodeAppend(TextEncodeAppend(*second, kTextLineBreak), kTextNote);
        else
            *second = TextEncodeString(kTextNote);
    }
    return true;
}

}  // namespace

const uint16_t* ItCliGetItemName(uint32_t item, uint32_t flags, uint32_t quantity) {
    const CItem* i = Complete(item);
    // Both low flag bits and no quantity override return the full name cached on the record;
    // anything else is rebuilt, with bit 1 choosing the full name over the single name.
    if ((flags & 3) == 3 && !quantity)
        return i->fullName;
    return Build(i, flags, quantity, 0, (flags & 2) != 0, nullptr);
}

void ItCliBuildItemText(uint32_t item, uint32_t flags, uint32_t quantity, uint32_t extra, const uint16_t** name,
                        const uint16_t** second) {
    const CItem* i = Complete(item);
    const bool full = (flags & 2) != 0;
    const uint16_t* built = nullptr;
    const uint16_t* description = nullptr;
    // Only flags 0xFD or 0xFF with no quantity take the cached names and description: 0xFF & ~2 =
    // 0xFD matches, while 0xF9 stays 0xF9 and is rebuilt.
    if ((flags & ~2u) == 0xFD && !quantity) {
        built = full ? i->fullName : i->singleName;
        description = i->description;
    } else {
        built = Build(i, flags, quantity, extra, full, &description);
    }
    if (name)
        *name = built;
    if (second)
        *second = description;
    // Runs even when second is null; AppendLines then adds nothing and its result is ignored.
    AppendLines(i, flags, second);
}

void ItCliBuildItemTextBasic(uint32_t item, uint32_t flags, uint32_t quantity, const uint16_t** name,
                             const uint16_t** second) {
    ItCliBuildItemText(item, flags, quantity, 0, name, second);
}

const uint16_t* ItCliGetItemDescription(uint32_t item, uint32_t flags, uint32_t extra) {
    const CItem* i = Complete(item);
    const uint16_t* description = nullptr;
    // The cached description is used only with no extra and all of bits 0xE5 set; flags 0xFD
    // qualify, since 0xFD & 0xE5 = 0xE5.
    if (!extra && (flags & 0xE5) == 0xE5) {
        description = i->description;
    } else {
        const CItemModel& a = i->appearance;
        // Asks only for the description; both name outputs are null.
        ItemNameBuild(ItCliGetContext()->names, i->baseName, i->quantity, a.typeCode, extra, flags, a.flags, a.extra,
                      i->nameArgument, i->modifierCount, i->modifiers, nullptr, nullptr, &description);
    }
    AppendLines(i, flags, &description);
    return description;
}

const uint16_t* ItCliFormatGold(uint32_t amount, uint32_t flag) {
    return ItemNameFormatGold(amount, flag);
}

const uint16_t* ItCliGetConstItemName(uint32_t index) {
    // The constant type table is indexed directly, and the name is encoded from the row's text id.
    ASSERT_AS(index < ConstItemTypeTable().Count(), "ItCliApi");
    return TextEncodeString(ConstItemType(index)->nameId);
}

// A PvP item row: type in the third word, flags in the seventh, modifier
// count and words in the eighth and ninth.
void ItCliGetPvpItemName(uint32_t pvpItem, uint32_t flags, const uint16_t** name, const uint16_t** second) {
    ASSERT_AS(pvpItem < ConstItemPvpItemTable().Count(), "ItCliApi");
    const ConstItem::CPvpItem* row = ConstItemPvpGetItem(pvpItem);
    // Builds with quantity 1, no extra and no name argument, and clears bit 0 of the row's flags
    // word. The caller's name receives the full name and second receives the description; no
    // single name is asked for.
    ItemNameBuild(ItCliGetContext()->names, TextEncodeString(row->nameId), 1, row->words[0], 0, flags,
                  row->moreWords[1] & ~1u, 0, 0, row->moreWords[2], static_cast<const uint32_t*>(row->data), name,
                  nullptr, second);
}

// Looks for a modifier word with id 633 and reports its bits 8–17 as the attribute and its low
// byte as the rank, returning 1. The word 0x27903A05 gives attribute 58 and rank 5. Without such a
// word, the last word with id 1 supplies both and 0 is returned; with neither, the result is
// kConstAttribNone and rank 0.
uint32_t ItCliGetPvpItemRequirement(uint32_t pvpItem, uint32_t* attribute, uint32_t* rank) {
    ASSERT_AS(pvpItem < ConstItemPvpItemTable().Count() && attribute && rank, "ItCliApi");
    const ConstItem::CPvpItem* row = ConstItemPvpGetItem(pvpItem);
    const auto* words = static_cast<const uint32_t*>(row->data);
    // A row without modifier words is scanned as empty.
    const uint32_t count = words ? row->moreWords[2] : 0;
    const uint32_t* last1 = nullptr;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t id = words[k] >> 20 & 0x3FF;
        if (id == 633) {
            *attribute = words[k] >> 8 & 0x3FF;
            *rank = words[k] & 0xFF;
            return 1;
        }
        if (id == 1)
            last1 = &words[k];
    }
    *attribute = last1 ? (*last1 >> 8 & 0x3FF) : kConstAttribNone;
    *rank = last1 ? (*last1 & 0xFF) : 0;
    return 0;
}
