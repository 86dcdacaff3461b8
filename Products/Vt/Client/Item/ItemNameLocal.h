#pragma once
#include "Array.h"
#include "ItemName.h"
#include "TextApi.h"
#include <cstdint>

constexpr uint32_t kItemNameNoText = 100298;  // the empty text
constexpr uint32_t kItemNameNoAttrib = 51;
constexpr uint32_t kItemNameNoDamage = 14;
constexpr uint32_t kItemNameSeparator = 2;  // string id between lines

// Builder state bits.
enum : uint32_t {
    kItemStateAutoStyled = 0x1,
    kItemStateDamagePrefix = 0x2,
    kItemStateDecorate = 0x4,
    kItemStateCounted = 0x8,
    kItemStateUpgradeName = 0x10,
    kItemStatePrefixName = 0x20,
    kItemStateSuffixName = 0x40,
    kItemStateNoModifiers = 0x80,
    kItemStateAltPrice = 0x100,
    kItemStateAltCondition = 0x200,
    kItemStateRequirement = 0x400,
    kItemStateTypeNotes = 0x800,
    kItemStateNoNameWords = 0x1000,
    kItemStateAltName = 0x2000,
};

struct ItemNameBuilder {
    uint32_t reqValue = 0;
    uint32_t reqAttrib = kItemNameNoAttrib;
    const uint16_t* baseName = nullptr;  // the caller's
    uint32_t targetName = kItemNameNoText;
    uint32_t damageType = kItemNameNoDamage;
    uint32_t itemType = 0;
    uint32_t itemFlags = 0;
    uint32_t level = 0;
    uint32_t pendingValue = 0;
    uint32_t pendingAttrib = 0;
    uint32_t linePart = 2;
    uint32_t lineStyle = 1;
    uint32_t state = 0;
    // Every array below holds a finished encoded string (its terminator
    // counted) or nothing.
    Array<uint16_t> line;
    Array<uint16_t> condition;
    Array<uint16_t> prefix;
    Array<uint16_t> suffix;
    Array<uint16_t> parts[3];
    // Arguments under construction, and the names handed out.
    Array<uint16_t> scratch[4];
    Array<uint16_t> nameWork;
    Array<uint16_t> name;
    Array<uint16_t> singleName;
};

// An encoded string of the id alone in scratch array i.
inline const uint16_t* ItemNameText(ItemNameBuilder* b, uint32_t i, uint32_t stringId) {
    return TextEncodeIdToBuffer(&b->scratch[i], stringId);
}

inline void ItemNameSetLine(ItemNameBuilder* b, uint32_t part, uint32_t style) {
    b->linePart = part;
    b->lineStyle = style;
}

// Appends to the line under construction (joined): the arguments are the
// text API's (code, value) pairs without the closing 0.
template <class... Args>
void ItemNameAddLine(ItemNameBuilder* b, uint32_t stringId, Args... args) {
    TextAppendToBuffer(&b->line, stringId, args..., 0u);
}

// Adds to the condition of the current line, after the separator text when
// it already holds one.
template <class... Args>
void ItemNameAddCondition(ItemNameBuilder* b, uint32_t stringId, Args... args) {
    if (!b->condition.Empty())
        TextAppendIdToBuffer(&b->condition, 2475);
    TextAppendToBuffer(&b->condition, stringId, args..., 0u);
}

// Emits the line under construction, with its pending condition, into its
// part; nothing when the line is empty.
void ItemNameFlush(ItemNameBuilder* b);

// Whether the item may carry a prefix or suffix: items with flag 0x10 show
// them only with 0x10000000.
bool ItemNameAffixAllowed(const ItemNameBuilder* b);

// The gold text of ItemNameFormatGold written into an array.
const uint16_t* ItemNameFormatGoldTo(Array<uint16_t>* words, uint32_t amount, uint32_t flag);

uint32_t ItemTypeUpgradeFlags(uint32_t type);
