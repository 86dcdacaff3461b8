#pragma once
#include "ConstTable.h"
#include <cstdint>

// Professions, the numbering of appearance choices, heroes, titles, factions
// and the skin and hair colour ranges. Professions are 1..10 (0 = none).
// Everything here is read-only static data; pointers returned stay valid
// while the rows of the tables below are in force, and are never freed.

// Appearance choices come in three variants (0, 1, 2: the sets of the three
// chapters that added professions), each numbered from 0. The unified
// number puts all variants of a profession into one range.

namespace ConstChar {

struct CProfession {
    uint32_t nameId;
    uint32_t abbrevId;
    uint32_t chapter;
    uint32_t textId;
};

struct CHero {
    uint32_t id;  // equals the row
    uint32_t value;
    uint32_t common;  // 157942 in every row
    uint32_t nameId;
    uint32_t textIds[2];
};
static_assert(sizeof(CHero) == 24);

struct CTitle {
    uint32_t id;  // equals the row
    uint32_t nameId;
};
static_assert(sizeof(CTitle) == 8);

// Five tint components read by the composite character model.
struct CColorEntry {
    uint8_t c[5];
};
static_assert(sizeof(CColorEntry) == 5);

// A range of a palette's entries.
struct CColorRange {
    uint32_t first;
    uint32_t count;
};

// The colour ranges of one variant by profession 0..10 (count 0: the
// variant has no such profession).
struct CColorRanges {
    CColorRange professions[11];
};

}  // namespace ConstChar

// The rows behind the lookups below: professions by profession, heroes by
// hero, titles by title, faction names by faction, reward kind names by
// kind - 1, colour ranges by variant and colour palettes by entry (two per
// colour kind, chosen by the flag argument). The first-entry flags are
// derived from the ranges and the flag-0 palette in force.
ConstTable<ConstChar::CProfession>& ConstCharProfessionTable();
ConstTable<ConstChar::CHero>& ConstHeroTable();
ConstTable<ConstChar::CTitle>& ConstTitleTable();
ConstTable<uint32_t>& ConstCharFactionNameTable();
ConstTable<uint32_t>& ConstCharRewardKindNameTable();
ConstTable<ConstChar::CColorRanges>& ConstColorSkinRangeTable();
ConstTable<ConstChar::CColorEntry>& ConstColorSkinPaletteTable(uint32_t flag);
ConstTable<ConstChar::CColorRanges>& ConstColorHairRangeTable();
ConstTable<ConstChar::CColorEntry>& ConstColorHairPaletteTable(uint32_t flag);

constexpr uint32_t kConstCharProfessionCount = 11;  // rows 0..10
constexpr uint32_t kConstHeroCount = 38;
constexpr uint32_t kConstTitleCount = 48;
constexpr uint32_t kConstColorSkinEntries = 161;
constexpr uint32_t kConstColorHairEntries = 243;

// Profession below its table's Count() (asserted; 0..10 shipped).
uint32_t ConstCharProfessionNameId(uint32_t profession);
uint32_t ConstCharProfessionAbbrevId(uint32_t profession);
uint32_t ConstCharProfessionChapter(uint32_t profession);
uint32_t ConstCharProfessionTextId(uint32_t profession);

// Count of choices of appearance field 0..7 in a variant for a body type
// (selector 0 or 1); only fields 0, 1, 2 and 7 have choices. Asserts
// field <= 7, variant <= 2, profession 1..10 and selector <= 1.
uint32_t ConstCharAppearanceLimit(uint32_t field, uint32_t variant, uint32_t profession, uint32_t selector);

// Between a variant's own index and the unified one. Values outside the
// numbering (a profession other than 1..10, a variant above 2, an index
// beyond its variant) are not refused, as appearance words arrive from the
// servers: a unify returns the index unchanged, a split returns the value
// itself with variant 0.
uint32_t ConstCharUnifyField1(uint32_t index, uint32_t variant, uint32_t profession);
void ConstCharSplitField1(uint32_t unified, uint32_t profession, uint32_t* index, uint32_t* variant);
uint32_t ConstCharUnifyField2(uint32_t index, uint32_t variant, uint32_t profession, uint32_t selector);
void ConstCharSplitField2(uint32_t unified, uint32_t profession, uint32_t* index, uint32_t* variant,
                          uint32_t selector);
uint32_t ConstCharUnifyField7(uint32_t index, uint32_t variant, uint32_t profession);
void ConstCharSplitField7(uint32_t unified, uint32_t profession, uint32_t* index, uint32_t* variant);

// Sizes of the unified ranges; profession 1..10, selector 0..1 (asserted).
uint32_t ConstCharField1Count(uint32_t profession);
uint32_t ConstCharField2Count(uint32_t profession, uint32_t selector);
uint32_t ConstCharField7Count(uint32_t profession);

// 1 for the two four-character codes that stand for "none".
uint32_t ConstCharIsNoneCode(uint32_t code);
// The id under which the character client keeps the hero of a party slot
// 0..7 (asserted).
uint32_t ConstCharHeroSlotId(uint32_t slot);
uint32_t ConstCharFactionNameId(uint32_t faction);  // faction 0..3 (asserted)
uint32_t ConstCharRewardKindNameId(uint32_t kind);  // kind 1..3 (asserted)

// Below the table's Count() (asserted; 38 heroes and 48 titles shipped).
const ConstChar::CHero* ConstHeroGet(uint32_t hero);
const ConstChar::CTitle* ConstTitleGet(uint32_t title);

// The range of colours of a variant (0..3 shipped) and profession 0..10
// (asserted);
// flag chooses one of the two palettes. Returns the first entry of the range
// and its length in count (0 for a profession the variant does not have).
const ConstChar::CColorEntry* ConstColorSkinGet(uint32_t variant, uint32_t flag, uint32_t profession,
                                                uint32_t* count);
const ConstChar::CColorEntry* ConstColorHairGet(uint32_t variant, uint32_t flag, uint32_t profession,
                                                uint32_t* count);
// 1 marks the first entry of a range. Entry below the flag-0 palette's size
// (asserted).
const uint32_t* ConstColorSkinFlag(uint32_t entry);
const uint32_t* ConstColorHairFlag(uint32_t entry);
