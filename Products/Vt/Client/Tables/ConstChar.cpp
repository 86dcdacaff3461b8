/*
 * Static character tables: professions, appearance choice counts, faction and reward names,
 * heroes, titles, and skin and hair colour ranges with their palettes. For appearance fields 1, 2
 * and 7, Unify/Split pairs convert between a per-variant index and one unified number. The unified
 * number puts variant 0's choices first, then variant 1's, then variant 2's, and some choices
 * share a number with variant 0. The colour tables are built with SkinChanged or HairChanged.
 * Those functions rebuild the first-entry flags that ConstColorSkinFlag and ConstColorHairFlag
 * read.
 */
#include "ConstChar.h"
#include "Array.h"
#include "EdError.h"
#include <array>
#include <iterator>

// Text id of the empty text: stands wherever a row has no text.
static constexpr uint32_t kNoText = 100298;

static constexpr ConstChar::CProfession kProfessions[] = {
    {2040, 2049, 0, 2058}, {2041, 2050, 0, 2059}, {2042, 2051, 0, 2060},   {2043, 2052, 0, 2061},
    {2044, 2053, 0, 2062}, {2045, 2054, 0, 2063}, {2046, 2055, 0, 2064},   {2047, 2056, 2, 2065},
    {2048, 2057, 2, 2066}, {31548, 31553, 3, 31556}, {31549, 31554, 3, 34524},
};
// Professions are indexed from 0; the appearance functions below take only 1 to 10.
static_assert(std::size(kProfessions) == kConstCharProfessionCount);

static constinit ConstTable<ConstChar::CProfession> s_professions{kProfessions};

ConstTable<ConstChar::CProfession>& ConstCharProfessionTable() {
    return s_professions;
}

static const ConstChar::CProfession& Profession(uint32_t profession) {
    ASSERT(profession < s_professions.Count());
    return s_professions[profession];
}

uint32_t ConstCharProfessionNameId(uint32_t profession) {
    return Profession(profession).nameId;
}

uint32_t ConstCharProfessionAbbrevId(uint32_t profession) {
    return Profession(profession).abbrevId;
}

uint32_t ConstCharProfessionChapter(uint32_t profession) {
    return Profession(profession).chapter;
}

uint32_t ConstCharProfessionTextId(uint32_t profession) {
    return Profession(profession).textId;
}

// Choice counts by [field row][variant][selector][profession - 1]; the
// field rows are the appearance fields 0, 1, 2 and 7, the only ones with
// choices. Fields 1 and 7 are the same for both body types.
static constexpr uint8_t kLimits[4][3][2][10] = {
    {{{9, 11, 10, 11, 12, 11, 0, 0, 0, 0}, {16, 13, 11, 15, 13, 12, 0, 0, 0, 0}},
     {{7, 7, 7, 7, 7, 7, 7, 7, 0, 0}, {7, 7, 7, 7, 7, 8, 7, 7, 0, 0}},
     {{8, 8, 8, 8, 8, 8, 0, 0, 10, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 9, 9}}},
    {{{8, 7, 5, 11, 8, 10, 0, 0, 0, 0}, {8, 7, 5, 11, 8, 10, 0, 0, 0, 0}},
     {{8, 8, 5, 11, 8, 10, 7, 7, 0, 0}, {8, 8, 5, 11, 8, 10, 7, 7, 0, 0}},
     {{16, 16, 16, 16, 16, 16, 0, 0, 16, 16}, {16, 16, 16, 16, 16, 16, 0, 0, 16, 16}}},
    {{{9, 10, 12, 9, 8, 9, 0, 0, 0, 0}, {10, 10, 10, 11, 10, 9, 0, 0, 0, 0}},
     {{9, 8, 8, 8, 8, 9, 8, 9, 0, 0}, {10, 10, 10, 10, 10, 10, 10, 10, 0, 0}},
     {{9, 9, 10, 10, 9, 9, 0, 0, 11, 12}, {9, 9, 8, 11, 9, 9, 0, 0, 13, 11}}},
    {{{8, 7, 7, 7, 6, 9, 0, 0, 0, 0}, {8, 7, 7, 7, 6, 9, 0, 0, 0, 0}},
     {{7, 7, 6, 6, 6, 6, 6, 7, 0, 0}, {7, 7, 6, 6, 6, 6, 6, 7, 0, 0}},
     {{8, 8, 8, 8, 8, 8, 0, 0, 8, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 8, 8}}},
};

// Unified choice counts per profession 1 to 10, one past the highest unified value. For profession
// 1 in field 1, variant 1 reuses 0..7 and variant 2 adds 8..23, giving 24.
static constexpr uint8_t kField1Counts[10] = {24, 27, 24, 28, 30, 30, 7, 7, 16, 16};
static constexpr uint8_t kField2Counts[2][10] = {{26, 27, 28, 27, 25, 27, 8, 9, 11, 12},
                                                 {29, 29, 26, 32, 29, 28, 10, 10, 13, 11}};
static constexpr uint8_t kField7Counts[10] = {22, 21, 20, 20, 18, 22, 6, 7, 8, 8};

// Maps an appearance field to its first index in kLimits; -1 means the field has no choices.
static int FieldRow(uint32_t field) {
    switch (field) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 7: return 3;
    default: return -1;
    }
}

uint32_t ConstCharAppearanceLimit(uint32_t field, uint32_t variant, uint32_t profession, uint32_t selector) {
    ASSERT(field <= 7);
    ASSERT(variant <= 2);
    ASSERT(profession >= 1 && profession <= 10);
    ASSERT(selector <= 1);
    int row = FieldRow(field);
    // Fields 3 to 6 pass the asserts but have no row, so they report 0 choices.
    return row < 0 ? 0 : kLimits[row][variant][selector][profession - 1];
}

// The count used by the numbering rules; 0 outside the table so that the
// rules fall through to "the value itself".
static uint32_t Limit(int row, uint32_t variant, uint32_t profession, uint32_t selector) {
    // Unlike ConstCharAppearanceLimit, this returns 0 instead of asserting. The row argument
    // itself is not checked, so callers pass only 1, 2 or 3.
    if (variant > 2 || profession < 1 || profession > 10 || selector > 1)
        return 0;
    return kLimits[row][variant][selector][profession - 1];
}

static bool IsProfession(uint32_t profession) {
    return profession >= 1 && profession <= 10;
}

// Field 1: variant 1 of professions 1-6 reorders its choices into the
// unified range; variant 2 follows the other two.
static constexpr uint8_t kField1Variant1[6][11] = {
    {5, 2, 0, 6, 3, 1, 4, 7},
    {7, 8, 4, 0, 2, 3, 9, 10},
    {5, 6, 3, 7, 1},
    {3, 2, 4, 8, 6, 1, 7, 0, 11, 10, 9},
    {8, 7, 9, 10, 5, 11, 12, 13},
    {10, 0, 4, 2, 11, 12, 1, 13, 6, 5},
};
// Where variant 2 starts in the unified range, one past variant 1's highest value. For profession
// 2 that is 11, after 7..10.
static constexpr uint8_t kField1Variant2Offset[6] = {8, 11, 8, 12, 14, 14};

uint32_t ConstCharUnifyField1(uint32_t index, uint32_t variant, uint32_t profession) {
    // Professions 7 to 10 have choices in one variant only, so their index is already unified.
    if (!IsProfession(profession) || variant == 0 || variant > 2 || profession >= 7)
        return index;
    if (variant == 1) {
        // An index past variant 1's count is returned unchanged rather than read past the row.
        if (index >= Limit(1, 1, profession, 0))
            return index;
        // Several entries fall inside variant 0's range. For profession 2, index 3 gives 0, the
        // same value as variant 0's index 0.
        return kField1Variant1[profession - 1][index];
    }
    // Profession 2, variant 2, index 5 gives 5 + 11 = 16.
    return index + kField1Variant2Offset[profession - 1];
}

// A split: the index in a run of unified values [first, first + n).
struct CSplitRun {
    // first and count bound the unified values of one variant; variant is what a match reports.
    uint8_t first, count, variant;
    const uint8_t* indices;  // null: unified - first
};

// Returns the first run containing the value and leaves the outputs untouched when none does. The
// callers' preset of (unified, 0) then stands.
static bool SplitRuns(uint32_t unified, const CSplitRun* runs, uint32_t runCount, uint32_t* index,
                      uint32_t* variant) {
    for (uint32_t i = 0; i < runCount; ++i) {
        const CSplitRun& r = runs[i];
        if (unified >= r.first && unified < uint32_t(r.first) + r.count) {
            *index = r.indices ? r.indices[unified - r.first] : unified - r.first;
            *variant = r.variant;
            return true;
        }
    }
    return false;
}

void ConstCharSplitField1(uint32_t unified, uint32_t profession, uint32_t* index, uint32_t* variant) {
    ASSERT(index && variant);
    // Values of 32 and above are treated as 0, the first choice.
    if (unified >= 32)
        unified = 0;
    *index = unified;
    *variant = 0;
    // Anything below variant 0's count, including every value a later variant shares with it,
    // splits back as variant 0.
    if (!IsProfession(profession) || unified < Limit(1, 0, profession, 0))
        return;
    static constexpr uint8_t k2[] = {0, 1, 6, 7}, k3[] = {0, 1, 3}, k4[] = {8}, k5[] = {0, 2, 3, 5, 6, 7},
                             k6[] = {0, 4, 5, 7};
    // Each run is the inverse of ConstCharUnifyField1. Profession 2 maps 7..10 through {0, 1, 6,
    // 7} to variant 1 and 11..26 to variant 2. Profession 1's second run is empty, because all its
    // variant 1 choices share variant 0's range.
    static constexpr CSplitRun kRuns[6][2] = {
        {{8, 16, 2, nullptr}, {0, 0, 0, nullptr}},   {{7, 4, 1, k2}, {11, 16, 2, nullptr}},
        {{5, 3, 1, k3}, {8, 16, 2, nullptr}},        {{11, 1, 1, k4}, {12, 16, 2, nullptr}},
        {{8, 6, 1, k5}, {14, 16, 2, nullptr}},       {{10, 4, 1, k6}, {14, 16, 2, nullptr}},
    };
    // Professions 7 to 10 have variant 0 count 0, so every value reaches here and keeps its index;
    // only the variant is set.
    if (profession <= 6)
        SplitRuns(unified, kRuns[profession - 1], 2, index, variant);
    else
        *variant = profession <= 8 ? 1 : 2;
}

// c0 and c1 are the counts of variants 0 and 1 for the selector. Without a special case, variant 1
// follows variant 0 and variant 2 follows both.
uint32_t ConstCharUnifyField2(uint32_t index, uint32_t variant, uint32_t profession, uint32_t selector) {
    if (!IsProfession(profession) || variant == 0 || variant > 2 || selector > 1)
        return index;
    uint32_t c0 = Limit(2, 0, profession, selector);
    uint32_t c1 = Limit(2, 1, profession, selector);
    // Profession 1, selector 0: c0 = c1 = 9, so variant 1 fills 9..17. Variant 2 puts its index 1
    // on unified 0 and the rest on 18..25.
    if (profession == 1 && variant == 2 && selector == 0)
        return index == 0 ? 18 : index == 1 ? 0 : index + 17;
    // Index 0 of both variants shares unified 0. Variant 1 then takes 12..18 and variant 2 takes
    // 19..27, matching the 28 choices.
    if (profession == 3 && selector == 0) {
        if (index == 0)
            return 0;
        return index + (variant == 1 ? 11 : 18);
    }
    // Variant 1's index 6 and variant 2's index 3 both land on variant 0's value 4. The remaining
    // indices skip it: variant 1 covers 10..18 and variant 2 covers 19..25.
    if (profession == 3 && selector == 1) {
        if (variant == 1)
            return index < 6 ? index + 10 : index == 6 ? 4 : index + 9;
        return index < 3 ? index + 19 : index == 3 ? 4 : index + 18;
    }
    // Profession 2, selector 0: c0 = 10 and c1 = 8, so variant 2 index 3 gives 21.
    return variant == 1 ? index + c0 : index + c0 + c1;
}

void ConstCharSplitField2(uint32_t unified, uint32_t profession, uint32_t* index, uint32_t* variant,
                          uint32_t selector) {
    ASSERT(index && variant);
    *index = unified;
    *variant = 0;
    // A selector above 1 makes Limit return 0, so it is rejected here before the counts are used.
    if (!IsProfession(profession) || selector > 1)
        return;
    uint32_t c0 = Limit(2, 0, profession, selector);
    uint32_t c1 = Limit(2, 1, profession, selector);
    uint32_t c2 = Limit(2, 2, profession, selector);
    // Values inside variant 0's range stay variant 0, which is also how the shared values above
    // come back.
    if (unified < c0)
        return;
    if (profession == 1 && selector == 0) {
        static constexpr uint8_t k[] = {0, 2, 3, 4, 5, 6, 7, 8};
        // The k table skips index 1, which ConstCharUnifyField2 placed on unified 0. For example,
        // 19 splits to variant 2, index 2.
        const CSplitRun runs[] = {{uint8_t(c0), uint8_t(c1), 1, nullptr}, {18, 8, 2, k}};
        SplitRuns(unified, runs, 2, index, variant);
        return;
    }
    if (profession == 3 && selector == 0) {
        // Index 0 of the later variants shares unified 0, so their runs
        // start at index 1.
        if (unified >= 12 && unified <= 18) {
            *index = unified - 11;
            *variant = 1;
        } else if (unified >= 19 && unified <= 27) {
            *index = unified - 18;
            *variant = 2;
        }
        return;
    }
    if (profession == 3 && selector == 1) {
        static constexpr uint8_t k1[] = {0, 1, 2, 3, 4, 5, 7, 8, 9}, k2[] = {0, 1, 2, 4, 5, 6, 7};
        // k1 skips variant 1's index 6 and k2 skips variant 2's index 3, both shared with unified
        // 4.
        static constexpr CSplitRun kRuns[] = {{10, 9, 1, k1}, {19, 7, 2, k2}};
        SplitRuns(unified, kRuns, 2, index, variant);
        return;
    }
    // The general layout: 10..17 is variant 1 and 18..26 is variant 2 for profession 2, selector
    // 0, so 21 splits back to variant 2, index 3.
    const CSplitRun runs[] = {{uint8_t(c0), uint8_t(c1), 1, nullptr}, {uint8_t(c0 + c1), uint8_t(c2), 2, nullptr}};
    SplitRuns(unified, runs, 2, index, variant);
}

uint32_t ConstCharUnifyField7(uint32_t index, uint32_t variant, uint32_t profession) {
    if (!IsProfession(profession) || variant == 0 || variant > 2 || profession >= 7)
        return index;
    // For professions 1 to 6, variant 1's index 5 shares unified 0 with variant 0. The other
    // indices follow variant 0's count.
    if (variant == 1) {
        switch (profession) {
        // Profession 1: indices 0..4 become 8..12 and index 6 becomes 13, leaving 5 on 0.
        case 1: return index < 5 ? index + 8 : index == 5 ? 0 : index + 7;
        case 2: return index < 5 ? index + 7 : index == 5 ? 0 : index + 6;
        case 3:
        case 4: return index == 5 ? 0 : index + 7;
        case 5: return index == 5 ? 0 : index + 6;
        default: return index == 5 ? 0 : index + 9;
        }
    }
    switch (profession) {
    case 1: return index + 14;
    case 2: return index + 13;
    case 3:
    case 4: return index + 12;
    // Variant 2's index 7 takes unified 6, which ConstCharSplitField7 reports as variant 1, index
    // 0.
    case 5: return index == 7 ? 6 : index + 11;
    default: return index + 14;
    }
}

void ConstCharSplitField7(uint32_t unified, uint32_t profession, uint32_t* index, uint32_t* variant) {
    ASSERT(index && variant);
    if (unified >= 32)
        unified = 0;
    *index = unified;
    *variant = 0;
    if (!IsProfession(profession) || unified < Limit(3, 0, profession, 0))
        return;
    static constexpr uint8_t k1[] = {0, 1, 2, 3, 4, 6};
    // k1 = {0, 1, 2, 3, 4, 6} restores the indices around the shared index 5. For example,
    // profession 1's unified 13 splits to variant 1, index 6.
    static constexpr CSplitRun kRuns[6][2] = {
        {{8, 6, 1, k1}, {14, 8, 2, nullptr}}, {{7, 6, 1, k1}, {13, 8, 2, nullptr}},
        {{7, 5, 1, nullptr}, {12, 8, 2, nullptr}}, {{7, 5, 1, nullptr}, {12, 8, 2, nullptr}},
        {{6, 5, 1, nullptr}, {11, 7, 2, nullptr}}, {{9, 5, 1, nullptr}, {14, 8, 2, nullptr}},
    };
    // As in field 1, professions 7 to 10 keep their index and get variant 1 for 7 and 8, or
    // variant 2 for 9 and 10.
    if (profession <= 6)
        SplitRuns(unified, kRuns[profession - 1], 2, index, variant);
    else
        *variant = profession <= 8 ? 1 : 2;
}

uint32_t ConstCharField1Count(uint32_t profession) {
    ASSERT(IsProfession(profession));
    return kField1Counts[profession - 1];
}

uint32_t ConstCharField2Count(uint32_t profession, uint32_t selector) {
    ASSERT(IsProfession(profession));
    ASSERT(selector <= 1);
    return kField2Counts[selector][profession - 1];
}

uint32_t ConstCharField7Count(uint32_t profession) {
    ASSERT(IsProfession(profession));
    return kField7Counts[profession - 1];
}

// Nonzero when code equals either of the two 32-bit codes; every other value gives 0.
uint32_t ConstCharIsNoneCode(uint32_t code) {
    return code == 0x6E6F6E63u || code == 0x6E6F6E6Eu;
}

// Slots 0..7 map to 28..35.
uint32_t ConstCharHeroSlotId(uint32_t slot) {
    ASSERT(slot <= 7);
    return 28 + slot;
}

static constexpr uint32_t kFactionNames[] = {27709, 27710, 27711, 95122};
static constinit ConstTable<uint32_t> s_factionNames{kFactionNames};
// By kind 1..3.
static constexpr uint32_t kRewardKindNames[] = {33633, 33635, 33634};
static constinit ConstTable<uint32_t> s_rewardKindNames{kRewardKindNames};

ConstTable<uint32_t>& ConstCharFactionNameTable() {
    return s_factionNames;
}

ConstTable<uint32_t>& ConstCharRewardKindNameTable() {
    return s_rewardKindNames;
}

uint32_t ConstCharFactionNameId(uint32_t faction) {
    ASSERT(faction < s_factionNames.Count());
    return s_factionNames[faction];
}

// Kind is 1-based: kind 1 reads row 0, and kind 3 the last of the three rows.
uint32_t ConstCharRewardKindNameId(uint32_t kind) {
    ASSERT(kind >= 1 && kind <= s_rewardKindNames.Count());
    return s_rewardKindNames[kind - 1];
}

// Placeholder: the heroes' text ids and values are game content we do not
// have. Every row carries its id and the common word; row 0 is the empty
// hero, the others take the usual value 3000 and the empty text until the
// content's rows replace them.
static constexpr auto kHeroes = [] {
    std::array<ConstChar::CHero, kConstHeroCount> t{};
    // Row 0 gets 0 in the second field and every other row gets 3000; all rows share the same
    // third field.
    for (uint32_t i = 0; i < kConstHeroCount; ++i)
        t[i] = {i, i ? 3000u : 0u, 157942, kNoText, {kNoText, kNoText}};
    return t;
}();

// Placeholder: the names of titles 1-46 are game content (the empty text
// here); the first and last are the real ones.
static constexpr auto kTitles = [] {
    std::array<ConstChar::CTitle, kConstTitleCount> t{};
    for (uint32_t i = 0; i < kConstTitleCount; ++i)
        t[i] = {i, kNoText};
    t[0].nameId = 16419;
    t[kConstTitleCount - 1].nameId = 88535;
    return t;
}();

static constinit ConstTable<ConstChar::CHero> s_heroes{kHeroes};
static constinit ConstTable<ConstChar::CTitle> s_titles{kTitles};

ConstTable<ConstChar::CHero>& ConstHeroTable() {
    return s_heroes;
}

ConstTable<ConstChar::CTitle>& ConstTitleTable() {
    return s_titles;
}

const ConstChar::CHero* ConstHeroGet(uint32_t hero) {
    ASSERT(hero < s_heroes.Count());
    return &s_heroes[hero];
}

const ConstChar::CTitle* ConstTitleGet(uint32_t title) {
    ASSERT(title < s_titles.Count());
    return &s_titles[title];
}

// Colour ranges by variant and profession: variant 0 has professions 1-6,
// variant 1 professions 1-8, variant 2 professions 1-6, 9 and 10, variant 3
// only profession 1 with two entries. Placeholder: the range lengths and
// the colour entries are game content we do not have. The placeholder
// ranges share the palette evenly in the order of the rows and their
// entries are a neutral tint; the first-entry flags follow the ranges.
using ConstChar::CColorEntry;
using ConstChar::CColorRange;
using ConstChar::CColorRanges;

static constexpr uint32_t kColorVariants = 4;

// Professions are counted from 1; profession 0 is never in a variant. Variant 3 has profession 1
// only.
static constexpr bool VariantHas(uint32_t variant, uint32_t profession) {
    if (profession == 0)
        return false;
    switch (variant) {
    case 0: return profession <= 6;
    case 1: return profession <= 8;
    case 2: return profession <= 6 || profession >= 9;
    default: return profession == 1;
    }
}

template <uint32_t kEntries>
static constexpr std::array<CColorRanges, kColorVariants> MakeColorRanges() {
    std::array<CColorRanges, kColorVariants> t{};
    uint32_t ranges = 0;
    for (uint32_t v = 0; v < 3; ++v)
        for (uint32_t p = 0; p < kConstCharProfessionCount; ++p)
            ranges += VariantHas(v, p);
    uint32_t shared = kEntries - 2;  // variant 3 holds two entries
    uint32_t next = 0, i = 0;
    for (uint32_t v = 0; v < 3; ++v)
        for (uint32_t p = 0; p < kConstCharProfessionCount; ++p) {
            if (!VariantHas(v, p))
                continue;
            uint32_t count = shared / ranges + (i++ < shared % ranges ? 1 : 0);
            t[v].professions[p] = {next, count};
            next += count;
        }
    // Variant 3's profession 1 takes the last two entries, outside the shared span.
    t[3].professions[1] = {kEntries - 2, 2};
    return t;
}

template <uint32_t kEntries>
static constexpr std::array<uint32_t, kEntries> MakeColorFlags(const std::array<CColorRanges, kColorVariants>& t) {
    std::array<uint32_t, kEntries> flags{};
    for (const CColorRanges& row : t)
        for (const CColorRange& r : row.professions)
            if (r.count)
                flags[r.first] = 1;
    return flags;
}

template <uint32_t kEntries>
static constexpr std::array<CColorEntry, kEntries> MakeNeutralPalette() {
    std::array<CColorEntry, kEntries> p{};
    for (auto& e : p)
        e = {{128, 64, 0, 64, 128}};
    return p;
}

static constexpr auto kSkinRanges = MakeColorRanges<kConstColorSkinEntries>();
static constexpr auto kHairRanges = MakeColorRanges<kConstColorHairEntries>();
static constexpr auto kSkinFlags = MakeColorFlags<kConstColorSkinEntries>(kSkinRanges);
static constexpr auto kHairFlags = MakeColorFlags<kConstColorHairEntries>(kHairRanges);
static constexpr auto kSkinPalette = MakeNeutralPalette<kConstColorSkinEntries>();
static constexpr auto kHairPalette = MakeNeutralPalette<kConstColorHairEntries>();

// Passes when every range ends inside the palette and the counts add up to its size. Built
// contiguously, the ranges then cover each entry once.
static constexpr bool RangesFit(const std::array<CColorRanges, kColorVariants>& t, uint32_t entries) {
    uint32_t total = 0;
    for (const CColorRanges& row : t)
        for (const CColorRange& r : row.professions) {
            if (r.first + r.count > entries)
                return false;
            total += r.count;
        }
    return total == entries;
}
static_assert(RangesFit(kSkinRanges, kConstColorSkinEntries));
static_assert(RangesFit(kHairRanges, kConstColorHairEntries));

// One colour kind: its ranges, its two palettes and the first-entry flags
// of the flag-0 palette, compiled for the shipped rows and gathered anew
// when a test replaces them.
struct CColorKind {
    // These fields refer to the live statics. flags is a reference to the pointer so that
    // GatherFlags can repoint s_skinFlags or s_hairFlags.
    ConstTable<CColorRanges>& ranges;
    ConstTable<CColorEntry>* palettes[2];
    const uint32_t* shippedFlags;
    const uint32_t*& flags;
    Array<uint32_t>& gathered;
};

// Declared first because each colour table is constructed with one of these functions.
static void SkinChanged();
static void HairChanged();
static constinit ConstTable<CColorRanges> s_skinRanges{kSkinRanges, SkinChanged};
// Both palettes of a kind start from the same compiled array.
static constinit ConstTable<CColorEntry> s_skinPalettes[2] = {ConstTable<CColorEntry>{kSkinPalette, SkinChanged},
                                                              ConstTable<CColorEntry>{kSkinPalette, SkinChanged}};
static constinit ConstTable<CColorRanges> s_hairRanges{kHairRanges, HairChanged};
static constinit ConstTable<CColorEntry> s_hairPalettes[2] = {ConstTable<CColorEntry>{kHairPalette, HairChanged},
                                                              ConstTable<CColorEntry>{kHairPalette, HairChanged}};
// Start at the compiled flags, whose length equals the shipped flag-0 palette's count, as
// ConstColorSkinFlag's assert expects.
static constinit const uint32_t* s_skinFlags = kSkinFlags.data();
static constinit const uint32_t* s_hairFlags = kHairFlags.data();
static Array<uint32_t> s_skinGathered;
static Array<uint32_t> s_hairGathered;

// Built anew on each call; it only bundles references, so nothing is copied.
static CColorKind Skin() {
    return {s_skinRanges, {&s_skinPalettes[0], &s_skinPalettes[1]}, kSkinFlags.data(), s_skinFlags, s_skinGathered};
}

static CColorKind Hair() {
    return {s_hairRanges, {&s_hairPalettes[0], &s_hairPalettes[1]}, kHairFlags.data(), s_hairFlags, s_hairGathered};
}

static void GatherFlags(const CColorKind& kind, const void* shippedRanges, const void* shippedPalette) {
    // Only ranges and the flag-0 palette are compared, because the flags index that palette alone.
    // While both are the shipped arrays, the compiled flags are used and the gathered buffer is
    // released.
    if (kind.ranges.begin() == shippedRanges && kind.palettes[0]->begin() == shippedPalette) {
        kind.flags = kind.shippedFlags;
        kind.gathered.Free();
        return;
    }
    // One flag per flag-0 entry, so ConstColorSkinFlag's bound keeps holding after a palette of a
    // new size.
    kind.gathered.Make(kind.palettes[0]->Count());
    for (uint32_t& flag : kind.gathered)
        flag = 0;
    for (const CColorRanges& row : kind.ranges)
        for (const CColorRange& r : row.professions)
            if (r.count && r.first < kind.gathered.Count())
                kind.gathered[r.first] = 1;
    // Repointed only after the buffer is filled.
    kind.flags = kind.gathered.Data();
}

static void SkinChanged() {
    GatherFlags(Skin(), kSkinRanges.data(), kSkinPalette.data());
}

static void HairChanged() {
    GatherFlags(Hair(), kHairRanges.data(), kHairPalette.data());
}

ConstTable<CColorRanges>& ConstColorSkinRangeTable() {
    return s_skinRanges;
}

// Any nonzero flag selects the second palette.
ConstTable<CColorEntry>& ConstColorSkinPaletteTable(uint32_t flag) {
    return s_skinPalettes[flag ? 1 : 0];
}

ConstTable<CColorRanges>& ConstColorHairRangeTable() {
    return s_hairRanges;
}

ConstTable<CColorEntry>& ConstColorHairPaletteTable(uint32_t flag) {
    return s_hairPalettes[flag ? 1 : 0];
}

// Resolves a variant and profession to a range, then returns the palette entries it covers and
// their count.
static const CColorEntry* ColorGet(const CColorKind& kind, uint32_t variant, uint32_t flag, uint32_t profession,
                                   uint32_t* count) {
    ASSERT(variant < kind.ranges.Count());
    ASSERT(profession < kConstCharProfessionCount);
    ASSERT(count);
    const CColorRange& r = kind.ranges[variant].professions[profession];
    const ConstTable<CColorEntry>& palette = *kind.palettes[flag ? 1 : 0];
    // Written as count <= Count - first after checking first <= Count, so the sum cannot wrap.
    ASSERT(r.first <= palette.Count() && r.count <= palette.Count() - r.first);
    *count = r.count;
    return palette.begin() + r.first;
}

const CColorEntry* ConstColorSkinGet(uint32_t variant, uint32_t flag, uint32_t profession, uint32_t* count) {
    return ColorGet(Skin(), variant, flag, profession, count);
}

const CColorEntry* ConstColorHairGet(uint32_t variant, uint32_t flag, uint32_t profession, uint32_t* count) {
    return ColorGet(Hair(), variant, flag, profession, count);
}

// The pointer is into whichever flags array is current, compiled or gathered. It is valid only
// until the next change rebuilds or frees that buffer.
const uint32_t* ConstColorSkinFlag(uint32_t entry) {
    ASSERT(entry < s_skinPalettes[0].Count());
    return &s_skinFlags[entry];
}

const uint32_t* ConstColorHairFlag(uint32_t entry) {
    ASSERT(entry < s_hairPalettes[0].Count());
    return &s_hairFlags[entry];
}
