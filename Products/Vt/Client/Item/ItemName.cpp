/*
 * Holds the item type table, the upgrade compatibility rules and the builder that turns an item's
 * type, flags and modifier words into display texts. Type lookups go through TypeRow, which maps
 * any type past the table to an empty row. ItemNameBuild resets the builder, maps options to state
 * bits and writes header lines. It then scans the words for a requirement, decodes the modifier
 * groups and adds the footer. Lines gather in line and condition, and ItemNameFlush moves them
 * into one of three parts. The name, the single name and the description are then composed from
 * those parts and the affixes, and the returned pointers refer to the builder's own arrays.
 */
#include "ItemNameLocal.h"
#include "EdError.h"
#include "Mem.h"
#include <array>
#include <iterator>
#include <new>

// Indexed by item type, each row gives the slot, the name text id and the upgrade bits that
// ItemTypeInClass and ItemTypeAcceptsUpgrade test.
static constexpr ItemTypeRow kTypes[] = {
    {2, 37284, 0x0},      {0, 100298, 0x400},  {0, 37285, 0x1E9},  {9, 100298, 0x0},    {5, 37287, 0x182},
    {0, 37288, 0x1E9},    {0, 100298, 0x400},  {2, 37289, 0x182},  {9, 37290, 0x0},     {9, 37291, 0x0},
    {9, 37292, 0x0},      {9, 37293, 0x0},     {1, 37294, 0x351},  {6, 37295, 0x182},   {9, 100298, 0x0},
    {0, 37297, 0x1E9},    {4, 37308, 0x182},   {9, 37309, 0x0},    {9, 37310, 0x0},     {3, 37311, 0x182},
    {9, 37312, 0x0},      {9, 37313, 0x0},     {0, 37314, 0x365},  {9, 100298, 0x0},    {1, 37316, 0x351},
    {2, 100298, 0x400},   {0, 37317, 0x1E5},   {0, 37318, 0x1E9},  {0, 37319, 0x400},   {9, 37320, 0x0},
    {9, 37322, 0x0},      {9, 37379, 0x0},     {0, 37380, 0x1E9},  {9, 100298, 0x0},    {9, 37381, 0x0},
    {0, 37382, 0x1E9},    {0, 37383, 0x1E9},   {9, 37395, 0x400},  {9, 37384, 0x400},   {9, 37403, 0x400},
    {9, 37397, 0x400},    {9, 56061, 0x400},   {0, 57908, 0x400},  {9, 69414, 0x0},     {7, 89031, 0x2},
    {8, 89032, 0x2},
};
// Ties the table's 46 rows to kItemTypeCount, so adding a type without a row fails to compile.
static_assert(std::size(kTypes) == kItemTypeCount);

// constinit forces the table to be set up at compile time, so lookups during other static
// initialisers see it filled.
static constinit ConstTable<ItemTypeRow> s_types{kTypes};

ConstTable<ItemTypeRow>& ItemTypeTable() {
    return s_types;
}

// A type from the server past the table reads as this row.
static constexpr ItemTypeRow kNoType = {kItemSlotNone, kItemNameNoText, 0};

// For example, type 46 or any larger value gets kNoType: no slot, no name text and zero upgrade
// bits.
static const ItemTypeRow& TypeRow(uint32_t type) {
    return type < s_types.Count() ? s_types[type] : kNoType;
}

uint32_t ItemTypeSlot(uint32_t type) {
    return TypeRow(type).slot;
}

uint32_t ItemTypeSlotMask(uint32_t type) {
    uint32_t slot = TypeRow(type).slot;
    // Slot 5 gives 0x20, for example. The none slot gives 0 and is never used as a shift count.
    return slot == kItemSlotNone ? 0 : 1u << slot;
}

uint32_t ItemTypeNameId(uint32_t type) {
    return TypeRow(type).nameId;
}

uint32_t ItemTypeUpgradeFlags(uint32_t type) {
    return TypeRow(type).upgrade;
}

// A class equal to the type always matches; otherwise the class must be one of six upgrade classes
// and the type's matching bit must be set. For example, class 0 sits at bit 1, and type 4 has bits
// 0x182, so (0x182 >> 1) & 1 is 1 and the result is true.
bool ItemTypeInClass(uint32_t itemClass, uint32_t type) {
    if (itemClass == type)
        return true;
    // The upgrade classes in the order of their bits.
    static constexpr uint32_t kClasses[] = {40, 0, 41, 38, 39, 37};
    for (uint32_t bit = 0; bit < std::size(kClasses); ++bit) {
        if (kClasses[bit] == itemClass)
            return (ItemTypeUpgradeFlags(type) >> bit) & 1;
    }
    // Any other class that differs from the type never matches.
    return false;
}

bool ItemTypeAcceptsUpgrade(uint32_t upgradeFlags, uint32_t targetType, uint32_t targetFlags, bool strict) {
    // Exactly one of the three kind bits must be set. Zero kind bits, or a mix such as 0x10000 |
    // 0x100000, are refused.
    uint32_t kinds = upgradeFlags & (0x10000 | 0x100000 | 0x4000000);
    if (kinds != 0x10000 && kinds != 0x100000 && kinds != 0x4000000)
        return false;
    uint32_t accepts = ItemTypeUpgradeFlags(targetType);
    // This kind needs flag 0x8000000 on the target and then bit 6 of the target type's upgrade
    // bits.
    if (kinds == 0x4000000) {
        if (!(targetFlags & 0x8000000))
            return false;
        return (accepts >> 6) & 1;
    }
    if (kinds == 0x10000) {
        // Under strict, a target carrying 0x2 or 0x40 is refused unless it also carries 0x400. A
        // target with 0x4000 is always refused, and otherwise bit 7 of the type's upgrade bits
        // decides.
        bool refused = strict && (targetFlags & 0x42) && !(targetFlags & 0x400);
        if (refused || (targetFlags & 0x4000))
            return false;
        return (accepts >> 7) & 1;
    }
    // The remaining kind is 0x100000. Under strict, a target type whose own upgrade bits hold
    // 0x200 is refused unless the target flags hold 0x400. For example, type 12 (0x351) fails a
    // strict check when 0x400 is absent, and otherwise bit 8 of 0x351 lets it pass.
    bool refused = strict && (accepts & 0x200) && !(targetFlags & 0x400);
    if (refused || (targetFlags & 0x8000))
        return false;
    return (accepts >> 8) & 1;
}

// The amount is split around 1000. For example, 2500 gives 2 and 500 and uses text 2500 or 2501 by
// flag; 3000 uses 2499 with 3; 999 uses 2498 with 999; 0 also uses 2498, with 0.
const uint16_t* ItemNameFormatGoldTo(Array<uint16_t>* words, uint32_t amount, uint32_t flag) {
    uint32_t thousands = amount / 1000;
    uint32_t units = amount % 1000;
    if (!thousands)
        return TextEncodeToBuffer(words, 2498, 1u, units, 0u);
    if (!units)
        return TextEncodeToBuffer(words, 2499, 1u, thousands, 0u);
    return TextEncodeToBuffer(words, flag ? 2500 : 2501, 1u, thousands, 2u, units, 0u);
}

// This follows the same split as ItemNameFormatGoldTo but encodes without a caller's buffer.
const uint16_t* ItemNameFormatGold(uint32_t amount, uint32_t flag) {
    uint32_t thousands = amount / 1000;
    uint32_t units = amount % 1000;
    if (!thousands)
        return TextEncodeStringArgs(2498, 1u, units, 0u);
    if (!units)
        return TextEncodeStringArgs(2499, 1u, thousands, 0u);
    return TextEncodeStringArgs(flag ? 2500 : 2501, 1u, thousands, 2u, units, 0u);
}

constexpr uint32_t kInitialWords = 128;

ItemNameBuilder* ItemNameBuilderCreate() {
    // The memory is zeroed and the builder is built in place, so ItemNameBuilderDestroy must run
    // the destructor by hand. Each of the 14 word arrays starts with room for 128 words.
    auto* b = new (MEM_ALLOC(sizeof(ItemNameBuilder), kMemZero)) ItemNameBuilder;
    Array<uint16_t>* arrays[] = {&b->line,      &b->condition, &b->prefix,     &b->suffix,     &b->parts[0],
                                 &b->parts[1],  &b->parts[2],  &b->scratch[0], &b->scratch[1], &b->scratch[2],
                                 &b->scratch[3], &b->nameWork, &b->name,       &b->singleName};
    for (Array<uint16_t>* a : arrays)
        a->SetCapacity(kInitialWords, 0);
    return b;
}

// A null builder is ignored.
void ItemNameBuilderDestroy(ItemNameBuilder* builder) {
    if (!builder)
        return;
    builder->~ItemNameBuilder();
    MemFree(builder);
}

// Affixes are refused only when flag 0x10 is set without 0x10000000.
bool ItemNameAffixAllowed(const ItemNameBuilder* b) {
    return !(b->itemFlags & 0x10) || (b->itemFlags & 0x10000000);
}

// Wrapper texts of the line styles; style 2 is replaced before use.
static constexpr uint32_t kStyleWrappers[] = {2366, 2363, kItemNameNoText, 2364, 2370, 2368, 2371, 65820, 71727};

// The flags are checked in a fixed order, so 0x10 wins over the others and 0x400000 wins over
// 0x20000. For example, flags 0x420000 give style 4.
static uint32_t AutoStyle(uint32_t itemFlags) {
    if (itemFlags & 0x10)
        return itemFlags & 0x10000000 ? 7 : 6;
    if (itemFlags & 0x400000)
        return 4;
    if (itemFlags & 0x20000)
        return 5;
    return 3;
}

// The call does nothing while the current line is empty. Otherwise the line goes into
// parts[linePart], after a separator when that part already holds text.
void ItemNameFlush(ItemNameBuilder* b) {
    if (b->line.Empty())
        return;
    ASSERT(b->linePart < 3);
    Array<uint16_t>* part = &b->parts[b->linePart];
    if (!part->Empty())
        TextAppendIdToBuffer(part, kItemNameSeparator);
    if (b->lineStyle == 2) {
        // Marking the style as automatic lets BuildName later pick wrapper 2367 when no flag
        // chooses another.
        b->state |= kItemStateAutoStyled;
        b->lineStyle = AutoStyle(b->itemFlags);
    }
    // Only the rules of this module choose styles.
    ASSERT(b->lineStyle < std::size(kStyleWrappers));
    uint32_t wrapper = kStyleWrappers[b->lineStyle];
    // Style 2's table entry is the no-text id, and AutoStyle never returns 2, so this holds after
    // the replacement above.
    ASSERT(wrapper != kItemNameNoText);
    if (b->state & kItemStateDecorate)
        TextAppendToBuffer(part, wrapper, 10u, b->line.data, 0u);
    else
        TextAppendStringToBuffer(part, b->line.data);
    // A pending condition is wrapped in text 2472 and follows the line in the same part. Clearing
    // it and the requirement bit afterwards keeps it from attaching to a later line.
    if (!b->condition.Empty()) {
        const uint16_t* condition = TextEncodeToBuffer(&b->scratch[0], 2472, 10u, b->condition.data, 0u);
        if (b->state & kItemStateDecorate) {
            bool alt = (b->state & kItemStateAltCondition) && (b->state & kItemStateRequirement);
            TextAppendToBuffer(part, alt ? 2369 : 2366, 10u, condition, 0u);
        } else {
            TextAppendStringToBuffer(part, condition);
        }
        b->state &= ~kItemStateRequirement;
        b->condition.Clear();
    }
    b->line.Clear();
}

// Flushing at once keeps each header on its own line, separate from whatever is added next.
static void HeaderLine(ItemNameBuilder* b, uint32_t stringId, uint32_t part, uint32_t style) {
    ItemNameSetLine(b, part, style);
    ItemNameAddLine(b, stringId);
    ItemNameFlush(b);
}

// Headers go to part 1 for 0x800000, to part 0 for the type header and to part 2 otherwise.
// Writing them before any modifiers puts them first in their parts.
static void Headers(ItemNameBuilder* b, uint32_t options) {
    uint32_t flags = b->itemFlags;
    uint32_t type = b->itemType;
    if (flags & 0x800000)
        HeaderLine(b, 2453, 1, 2);
    if ((flags & 0x8000000) && !(flags & 0x4000000))
        HeaderLine(b, 55327, 2, 2);
    if ((flags & 0x2) && (flags & 0x4000) && type != 0)
        HeaderLine(b, 70534, 2, 1);
    if (options & kItemNameOptTypeHeader) {
        uint32_t header = kItemNameNoText;
        switch (type) {
        case 0:
        case 17: header = 2461; break;
        case 8: header = 2454; break;
        case 11:
            if (!(flags & (0x20000 | 0x100)))
                header = flags & 0x20 ? 2458 : 2457;
            break;
        case 21: header = 2460; break;
        default: break;
        }
        if (header != kItemNameNoText)
            HeaderLine(b, header, 0, 1);
    }
    // Type 17 skips modifier decoding in ItemNameBuild, though its headers and footer still
    // appear.
    if (type == 17)
        b->state |= kItemStateNoModifiers;
    if ((flags & 0x200000) && type != 5)
        HeaderLine(b, type == 32 ? 2451 : 2452, 2, 0);
}

static void PriceLine(ItemNameBuilder* b, uint32_t labelId, uint32_t amount) {
    const uint16_t* label = ItemNameText(b, 1, labelId);
    // The flag 1 makes a mixed amount use text 2500. The result is kept in scratch[2] so it does
    // not collide with the condition text in scratch[0].
    const uint16_t* gold = ItemNameFormatGoldTo(&b->scratch[2], amount, 1);
    ItemNameAddLine(b, 2442, 10u, label, 11u, gold);
}

// The footer lines join into one line, flushed once.
static void Footer(ItemNameBuilder* b, uint32_t options, uint32_t quantity, uint32_t value, uint32_t altValue) {
    uint32_t type = b->itemType;
    // The total is quantity times value in 32 bits, so a product past 4294967295 wraps.
    if ((options & kItemNameOptPrice) && value && type != 20 && type != 3 && (b->itemFlags & 0x1)) {
        ItemNameSetLine(b, 2, 0);
        PriceLine(b, 2393, quantity * value);
    }
    // This state is set only when the option is given and altValue is nonzero.
    if (b->state & kItemStateAltPrice) {
        ItemNameSetLine(b, 2, 8);
        PriceLine(b, 71728, quantity * altValue);
    }
    if (b->state & kItemStateTypeNotes) {
        uint32_t note = kItemNameNoText;
        switch (type) {
        case 0:
        case 17: note = 2462; break;
        case 8: note = 2455; break;
        case 10: note = 2456; break;
        case 14: note = 2459; break;
        case 31: note = 2463; break;
        case 33: note = 771; break;
        case 34: note = 770; break;
        default: break;
        }
        if (note != kItemNameNoText) {
            ItemNameSetLine(b, 2, 0);
            ItemNameAddLine(b, note);
        }
    }
    // A price and a type note added without a flush in between share the line flushed here.
    ItemNameFlush(b);
}

// The name of the item for count n into out.
static const uint16_t* BuildName(ItemNameBuilder* b, Array<uint16_t>* out, uint32_t n) {
    // A type 8 item with a target name is shown as text 56261 around that name, ignoring affixes
    // and decoration; the alternate price marker is still added below.
    if (b->itemType == 8 && b->targetName != kItemNameNoText) {
        TextEncodeToBuffer(out, 56261, 10u, ItemNameText(b, 0, b->targetName), 0u);
    } else {
        bool alt = b->state & kItemStateAltName;
        bool p = !b->prefix.Empty();
        bool s = !b->suffix.Empty();
        Array<uint16_t>* work = &b->nameWork;
        const uint16_t* base = b->baseName;
        // The counted texts take n as their first argument. With kItemNameOptCounted they are used
        // even for one item, so the single name also gets a count of 1.
        if (n > 1 || (b->state & kItemStateCounted)) {
            if (p && s)
                TextEncodeToBuffer(work, alt ? 2360 : 2359, 1u, n, 10u, base, 11u, b->prefix.data, 12u,
                                   b->suffix.data, 0u);
            else if (p)
                TextEncodeToBuffer(work, 2358, 1u, n, 10u, base, 11u, b->prefix.data, 0u);
            else if (s)
                TextEncodeToBuffer(work, alt ? 2362 : 2361, 1u, n, 10u, base, 11u, b->suffix.data, 0u);
            else
                TextEncodeToBuffer(work, 2357, 1u, n, 10u, base, 0u);
        } else if (p && s) {
            TextEncodeToBuffer(work, alt ? 2354 : 2353, 10u, base, 11u, b->prefix.data, 12u, b->suffix.data, 0u);
        } else if (p) {
            TextEncodeToBuffer(work, 2352, 10u, base, 11u, b->prefix.data, 0u);
        } else if (s) {
            TextEncodeToBuffer(work, alt ? 2356 : 2355, 10u, base, 11u, b->suffix.data, 0u);
        } else {
            work->Clear();
            TextAppendStringToBuffer(work, base);
        }
        // Here 0x20000 is checked before 0x400000, the reverse of AutoStyle's order. The automatic
        // wrapper is used only after some line took style 2.
        if (b->state & kItemStateDecorate) {
            uint32_t flags = b->itemFlags;
            uint32_t wrapper = 2365;
            if (flags & 0x10)
                wrapper = flags & 0x10000000 ? 65820 : 2371;
            else if (flags & 0x20000)
                wrapper = 2368;
            else if (flags & 0x400000)
                wrapper = 2370;
            else if (b->state & kItemStateAutoStyled)
                wrapper = 2367;
            TextEncodeToBuffer(out, wrapper, 10u, work->data, 0u);
        } else {
            out->Clear();
            TextAppendStringToBuffer(out, work->data);
        }
    }
    if (b->state & kItemStateAltPrice)
        TextAppendIdToBuffer(out, 71729);
    return out->data;
}

// The later parts are appended into parts[0] in place, which is why this runs only once, at the
// end of a build.
static const uint16_t* BuildDescription(ItemNameBuilder* b) {
    Array<uint16_t>* main = &b->parts[0];
    for (uint32_t i = 1; i < 3; ++i) {
        if (b->parts[i].Empty())
            continue;
        if (!main->Empty())
            TextAppendIdToBuffer(main, kItemNameSeparator);
        TextAppendStringToBuffer(main, b->parts[i].data);
    }
    // The result is null when no header, modifier or footer produced text.
    return main->Empty() ? nullptr : main->data;
}

// The scratch arrays and nameWork are not cleared here, because each use below refills them by
// encoding or clears them first.
static void Reset(ItemNameBuilder* b, const uint16_t* baseName, uint32_t itemType, uint32_t level,
                  uint32_t itemFlags) {
    b->baseName = baseName;
    b->itemFlags = itemFlags;
    b->itemType = itemType;
    b->level = level;
    b->reqAttrib = kItemNameNoAttrib;
    b->reqValue = 0;
    b->lineStyle = 1;
    b->damageType = kItemNameNoDamage;
    b->state = 0;
    b->targetName = kItemNameNoText;
    b->pendingValue = b->pendingAttrib = 0;
    b->linePart = 2;
    Array<uint16_t>* arrays[] = {&b->line,     &b->condition, &b->prefix, &b->suffix, &b->parts[0],
                                 &b->parts[1], &b->parts[2],  &b->name,   &b->singleName};
    for (Array<uint16_t>* a : arrays)
        a->Clear();
}

void ItemNameBuild(ItemNameBuilder* builder, const uint16_t* baseName, uint32_t quantity, uint32_t itemType,
                   uint32_t level, uint32_t options, uint32_t itemFlags, uint32_t value, uint32_t altValue,
                   uint32_t count, const uint32_t* words, const uint16_t** outName, const uint16_t** outSingleName,
                   const uint16_t** outDescription) {
    ItemNameBuilder* b = builder;
    ASSERT(b);
    // The base name must be non-empty. Words may be null only when count is 0.
    ASSERT(baseName && baseName[0]);
    ASSERT(words || !count);
    Reset(b, baseName, itemType, level, itemFlags);

    if (options & kItemNameOptDecorate)
        b->state |= kItemStateDecorate;
    if (options & kItemNameOptAltCondition)
        b->state |= kItemStateAltCondition;
    if (options & kItemNameOptCounted)
        b->state |= kItemStateCounted;
    if (options & kItemNameOptNoNameWords)
        b->state |= kItemStateNoNameWords;
    if ((options & kItemNameOptAltPrice) && altValue)
        b->state |= kItemStateAltPrice;
    if (options & kItemNameOptTypeNotes)
        b->state |= kItemStateTypeNotes;

    // Headers run before decoding, so any requirement condition set by the decoders lands on
    // modifier lines, not on headers.
    Headers(b, options);

    // The requirement is read before decoding; the last one wins.
    for (uint32_t i = 0; i < count; ++i) {
        // A requirement word carries 633 in bits 20 to 29, the attribute in bits 8 to 17 and the
        // value in bits 0 to 7. For example, (633 << 20) | (5 << 8) | 12 gives attribute 5 and
        // value 12. Scanning first lets every decoder see it wherever it sits.
        if (((words[i] >> 20) & 0x3FF) == 633) {
            b->reqValue = words[i] & 0xFF;
            b->reqAttrib = (words[i] >> 8) & 0x3FF;
        }
    }

    if (!(b->state & kItemStateNoModifiers)) {
        const uint32_t* end = words + count;
        const uint32_t* first = words;
        while (first != end) {
            const uint32_t* last = first;
            // A group runs to the first word with bit 0x80000 or to the last word. For example,
            // [A, B | 0x80000, C] gives the groups [A, B] and [C], and end is passed so a decoder
            // can see the remaining words.
            while (last + 1 != end && !(*last & 0x80000))
                ++last;
            ItemNameDecodeModifiers(b, first, last + 1, end);
            first = last + 1;
        }
    }

    Footer(b, options, quantity, value, altValue);

    // For type 20 the name's count is value rather than quantity.
    uint32_t shown = itemType == 20 ? value : quantity;
    if (outName)
        *outName = BuildName(b, &b->name, shown);
    if (outSingleName)
        *outSingleName = BuildName(b, &b->singleName, 1);
    if (outDescription)
        *outDescription = BuildDescription(b);
}
