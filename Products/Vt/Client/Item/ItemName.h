#pragma once
#include "ConstTable.h"
#include <cstdint>

// Item names and tooltips. An item arrives as a base name, a type, a
// quantity, a value, a flag word and a list of 32-bit modifier words; its
// visible name (count, prefix, base name, suffix) and its description
// (damage, bonuses, conditions, requirements, price) are built here as
// encoded strings so that they follow the player's language. Main event
// context only.
//
// Modifier words come from the game server: a word whose values lie
// outside the tables it reads is logged and skipped, never asserted.

struct ItemNameBuilder;  // one per item client context, reused for every item

// Options of ItemNameBuild; the item client keeps 0x2, 0x4 and 0x10 for its
// own choices and the builder ignores them.
enum : uint32_t {
    kItemNameOptDecorate = 0x1,      // wrap lines and names in style texts
    kItemNameOptAltPrice = 0x8,      // only with a non-zero alternative value
    kItemNameOptTypeNotes = 0x20,    // type footer and type-dependent notes
    kItemNameOptTypeHeader = 0x40,
    kItemNameOptPrice = 0x80,
    kItemNameOptNoNameWords = 0x100,
    kItemNameOptAltCondition = 0x200,
    kItemNameOptCounted = 0x400,     // always the counted name form
};

constexpr uint32_t kItemTypeCount = 46;  // shipped rows
constexpr uint32_t kItemSlotNone = 9;

// An item type.
struct ItemTypeRow {
    uint32_t slot;  // 0..8; kItemSlotNone = not equipped
    uint32_t nameId;
    // Bits 0-5: the upgrade classes 40, 0, 41, 38, 39 and 37; bits 6-8
    // accept the three kinds of upgrade; bit 9 restricts the third kind;
    // bit 10 is read by no rule here.
    uint32_t upgrade;
};

// Each array starts with room for 128 words, so that a tooltip built every
// frame allocates nothing once they have grown.
ItemNameBuilder* ItemNameBuilderCreate();
void ItemNameBuilderDestroy(ItemNameBuilder* builder);  // null is ignored

// Resets the builder and builds; each non-null out pointer receives an
// encoded string: the name with the quantity (an item of type 20 counts its
// value), the name for a quantity of 1, and the description (null when it
// has no lines). baseName is a valid encoded string that the caller owns;
// words may be null when count is 0. The results live in the builder and
// stay valid until its next build.
void ItemNameBuild(ItemNameBuilder* builder, const uint16_t* baseName, uint32_t quantity, uint32_t itemType,
                   uint32_t level, uint32_t options, uint32_t itemFlags, uint32_t value, uint32_t altValue,
                   uint32_t count, const uint32_t* words, const uint16_t** outName, const uint16_t** outSingleName,
                   const uint16_t** outDescription);

// Decodes the group [first, groupEnd) into the builder's lines and flushes
// the line under construction; later words are searched up to listEnd.
void ItemNameDecodeModifiers(ItemNameBuilder* builder, const uint32_t* first, const uint32_t* groupEnd,
                             const uint32_t* listEnd);
// The first word in [first, end) with the given id, or null.
const uint32_t* ItemNameFindModifier(uint32_t id, const uint32_t* first, const uint32_t* end);

// A gold amount as thousands and units; the flag picks the form with both.
// The string lives in the thread's text buffers (until TextReleaseBuffers).
const uint16_t* ItemNameFormatGold(uint32_t amount, uint32_t flag);

// The rows behind the item type lookups, by type. Item types come from the
// server: a type past its rows (46 shipped) reads as no row (slot 9, the
// empty text, no upgrade flags).
ConstTable<ItemTypeRow>& ItemTypeTable();
uint32_t ItemTypeSlot(uint32_t type);
uint32_t ItemTypeSlotMask(uint32_t type);  // 1 << slot; 0 for slot 9
uint32_t ItemTypeNameId(uint32_t type);
bool ItemTypeInClass(uint32_t itemClass, uint32_t type);
// Whether an upgrade with these item flags fits a target of this type and
// these item flags; strict also holds back upgrades the target refuses.
bool ItemTypeAcceptsUpgrade(uint32_t upgradeFlags, uint32_t targetType, uint32_t targetFlags, bool strict);
