/*
 * Checks the item name builder and the item type table. Most ItemName tests call Build with a list
 * of property words and an Item's type, quantity, options, flags and values. They compare the full
 * name, the single name and the description with expected text made from text ids, so each test
 * fixes which ids and arguments a combination produces. Further tests pin ItemNameFormatGold's
 * thousands split, the 46 type rows with their slots, name ids and upgrade classes, and
 * ItemTypeAcceptsUpgrade's kind and flag rules. The last two check that rebuilding into a warmed
 * builder allocates nothing and that a line style above 8 exits the process.
 */
#include "ItemNameTestSupport.h"
#include "Mem.h"
#include <cstdlib>
#include <malloc.h>
#include <iterator>

namespace {

using ItemName = ItemNameTest;
using ItemNameDeathTest = ItemNameTest;

// ---------------------------------------------------------------------------
// Names

TEST_F(ItemName, QuantityOneIsTheBareBaseName) {
    // A default Item gives the bare base text for both names and no description at all.
    Build({});
    EXPECT_EQ(WordsOf(T(kBaseId)), WordsOf(name));
    EXPECT_EQ(WordsOf(T(kBaseId)), WordsOf(single));
    EXPECT_EQ(nullptr, description);
}

// The counted option forces the counted text even at quantity 1; quantity 7 without it counts only
// the full name, and the single name stays bare.
TEST_F(ItemName, CountedFormOnRequestOrAboveOne) {
    Item item;
    item.options = kItemNameOptCounted;
    Build({}, item);
    EXPECT_EQ(WordsOf(S(2357, 1u, 1u, 10u, T(kBaseId))), WordsOf(name));
    EXPECT_EQ(WordsOf(S(2357, 1u, 1u, 10u, T(kBaseId))), WordsOf(single));

    item.options = 0;
    item.quantity = 7;
    Build({}, item);
    EXPECT_EQ(WordsOf(S(2357, 1u, 7u, 10u, T(kBaseId))), WordsOf(name));
    EXPECT_EQ(WordsOf(T(kBaseId)), WordsOf(single));
}

// Type 20 counts its value instead of its quantity, so 250 appears where the count would be.
TEST_F(ItemName, TypeTwentyCountsItsValue) {
    Item item;
    item.type = 20;
    item.value = 250;
    Build({}, item);
    EXPECT_EQ(WordsOf(S(2357, 1u, 250u, 10u, T(kBaseId))), WordsOf(name));
    EXPECT_EQ(WordsOf(T(kBaseId)), WordsOf(single));
}

// Prefix from name word 3 (text 40003), suffix from name word 5 (40005);
// a property word (id 589, B = 2) after the suffix adds state 0x2000 only.
TEST_F(ItemName, PrefixAndSuffixForms) {
    // Each case is checked for the single name and the quantity-4 full name; in every row the
    // counted id is the single id plus 6, for example 2352 → 2358 and 2356 → 2362.
    const uint32_t prefix = NameMod(3);
    const uint32_t suffix = NameMod(5, 1);
    const uint32_t altName = Mod(589, 0, 2);
    const uint16_t* base = T(kBaseId);
    const struct {
        const char* what;
        std::vector<uint32_t> words;
        Words single;
        Words counted;  // quantity 4
    } kCases[] = {
        {"prefix", {prefix}, WordsOf(S(2352, 10u, base, 11u, T(40003))),
         WordsOf(S(2358, 1u, 4u, 10u, base, 11u, T(40003)))},
        {"suffix", {suffix}, WordsOf(S(2355, 10u, base, 11u, T(40005))),
         WordsOf(S(2361, 1u, 4u, 10u, base, 11u, T(40005)))},
        {"suffix, 0x2000", {suffix, altName}, WordsOf(S(2356, 10u, base, 11u, T(40005))),
         WordsOf(S(2362, 1u, 4u, 10u, base, 11u, T(40005)))},
        {"both", {prefix, suffix}, WordsOf(S(2353, 10u, base, 11u, T(40003), 12u, T(40005))),
         WordsOf(S(2359, 1u, 4u, 10u, base, 11u, T(40003), 12u, T(40005)))},
        {"both, 0x2000", {prefix, suffix, altName}, WordsOf(S(2354, 10u, base, 11u, T(40003), 12u, T(40005))),
         WordsOf(S(2360, 1u, 4u, 10u, base, 11u, T(40003), 12u, T(40005)))},
    };
    // A fresh Item for each case, so only quantity 4 and the words differ.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Item item;
        item.quantity = 4;
        Build(c.words, item);
        EXPECT_EQ(c.single, WordsOf(single));
        EXPECT_EQ(c.counted, WordsOf(name));
    }
}

// On type 8 both names are the target's name in 56261, and quantity 3 never appears.
TEST_F(ItemName, UpgradeComponentIsNamedAfterItsTarget) {
    Item item;
    item.type = 8;
    item.quantity = 3;
    Build({NameMod(9, 0x20000)}, item);
    EXPECT_EQ(WordsOf(S(56261, 10u, T(40009))), WordsOf(name));
    EXPECT_EQ(WordsOf(S(56261, 10u, T(40009))), WordsOf(single));
    EXPECT_EQ(nullptr, description);  // no line for its own type

    // On another type the upgrade name is a line instead.
    item.type = 2;
    item.quantity = 1;
    Build({NameMod(9, 0x20000)}, item);
    EXPECT_EQ(WordsOf(T(kBaseId)), WordsOf(name));
    ExpectDescription(S(56261, 10u, T(40009)));
}

// Each row's flags or words pick the wrapper, and the last row, with nothing set, gives 2365. 0x10
// with 0x10000000 gives 65820, while 0x10 with 0x20000 and 0x400000 gives 2371.
TEST_F(ItemName, DecorateWrapsTheNameByFlagsInOrder) {
    const struct {
        uint32_t flags;
        std::vector<uint32_t> words;
        uint32_t wrapper;
    } kCases[] = {
        {0x10 | 0x10000000, {}, 65820},
        {0x10 | 0x20000 | 0x400000, {}, 2371},
        {0x20000 | 0x400000, {}, 2368},
        {0x400000, {}, 2370},
        {0, {Mod(528, 5)}, 2367},  // an auto-styled line went out
        {0, {Mod(580, 0, 4)}, 2365},
        {0, {}, 2365},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.wrapper);
        Item item;
        item.options = kItemNameOptDecorate;
        item.flags = c.flags;
        Build(c.words, item);
        EXPECT_EQ(WordsOf(S(c.wrapper, 10u, T(kBaseId))), WordsOf(name));
    }
}

// A nonzero alternative value appends text 71729 to the base name and adds a line.
TEST_F(ItemName, AlternativePriceMarksTheName) {
    Item item;
    item.options = kItemNameOptAltPrice;
    item.altValue = 12;
    Build({}, item);
    EXPECT_EQ(WordsOf(TextEncodeAppend(T(kBaseId), 71729)), WordsOf(name));
    // Its line: style 8, text 71728 with the alternative value.
    ExpectDescription(S(2442, 10u, T(71728), 11u, S(2498, 1u, 12u)));

    item.altValue = 0;  // the option alone does nothing
    Build({}, item);
    EXPECT_EQ(WordsOf(T(kBaseId)), WordsOf(name));
    EXPECT_EQ(nullptr, description);
}

// ---------------------------------------------------------------------------
// Name words

TEST_F(ItemName, OnlyTheFirstPrefixWordCounts) {
    // Only NameMod(3) becomes the prefix; NameMod(4) is dropped.
    Build({NameMod(3), NameMod(4)});
    EXPECT_EQ(WordsOf(S(2352, 10u, T(kBaseId), 11u, T(40003))), WordsOf(single));
    // A first word without a text still uses up the prefix.
    Build({NameMod(0), NameMod(4)});
    EXPECT_EQ(WordsOf(T(kBaseId)), WordsOf(single));
}

// 0x10 alone hides both affixes and the 0x2000 form, so the single name stays bare.
TEST_F(ItemName, FlagTenHidesAffixesUnlessAlsoHigh) {
    Item item;
    item.flags = 0x10;
    Build({NameMod(3), NameMod(5, 1), Mod(589, 0, 2)}, item);
    EXPECT_EQ(WordsOf(T(kBaseId)), WordsOf(single));

    // Adding 0x10000000 brings back both affixes in the 2353 form.
    item.flags = 0x10 | 0x10000000;
    Build({NameMod(3), NameMod(5, 1)}, item);
    EXPECT_EQ(WordsOf(S(2353, 10u, T(kBaseId), 11u, T(40003), 12u, T(40005))), WordsOf(single));
}

TEST_F(ItemName, IgnoredNameWordsTakeTheNextWordAlong) {
    Item item;
    item.options = kItemNameOptNoNameWords;
    // Neither affix shows, and the 528 bonus right after NameMod(3) gives no line either.
    Build({NameMod(3), Mod(528, 5), NameMod(5, 1)}, item);
    EXPECT_EQ(WordsOf(T(kBaseId)), WordsOf(single));
    EXPECT_EQ(nullptr, description);

    // The word after the skipped one is read again.
    Build({NameMod(3), Mod(528, 5), Mod(528, 6)}, item);
    // Only the 6-valued bonus makes a line; the 5-valued one went with the ignored name word.
    ExpectDescription(L(2436, 2372, 6));
}

// A suffix name word without a text leaves the suffix open for the word
// that follows it (id 577 takes the attribute's name); hidden and form-3
// words in between neither act nor count down the name flags.
TEST_F(ItemName, SkippedWordsDoNotCountDownNameFlags) {
    const uint32_t attribute = Mod(577, 3, 0);
    // Every case expects this same line, whether or not the attribute word also fills the suffix.
    const uint16_t* line = WithCondition(L(2436, TestAttribName(0), 1), S(2497, 1u, 3u));
    const struct {
        const char* what;
        std::vector<uint32_t> words;
        bool suffix;
    } kCases[] = {
        {"next word", {NameMod(0, 1), attribute}, true},
        {"hidden and form 3", {NameMod(0, 1), Mod(528, 9) | kHidden, 0xC0000000u, attribute}, true},
        {"word between", {NameMod(0, 1), Mod(2), attribute}, false},
        {"no name word", {attribute}, false},
    };
    // The suffix is filled only when the 577 word follows the textless suffix word with nothing
    // between but the hidden word and the 0xC0000000 word.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Build(c.words);
        if (c.suffix)
            EXPECT_EQ(WordsOf(S(2355, 10u, T(kBaseId), 11u, T(TestAttribName(0)))), WordsOf(single));
        else
            EXPECT_EQ(WordsOf(T(kBaseId)), WordsOf(single));
        ExpectDescription(line);
    }
}

// ---------------------------------------------------------------------------
// Lines

TEST_F(ItemName, TypeSeventeenShowsHeaderAndFooterOnly) {
    // Type 17 drops both the bonus and the condition line, keeping only header 2461 and footer
    // 2462.
    Item item;
    item.type = 17;
    item.options = kItemNameOptTypeHeader | kItemNameOptTypeNotes;
    Build({Mod(528, 5), Mod(3) | kGroupEnd}, item);
    ExpectDescription(Lines({T(2461), T(2462)}));
}

// For example, 0x8000000 gives 55327 but adding 0x4000000 removes the line, and 0x2 | 0x4000 gives
// 70534 on type 2 and nothing on type 0.
TEST_F(ItemName, HeaderLinesByFlagsAndType) {
    const struct {
        uint32_t type;
        uint32_t options;
        uint32_t flags;
        uint32_t text;  // 0: no line
    } kCases[] = {
        {2, 0, 0x800000, 2453},           {2, 0, 0x8000000, 55327},    {2, 0, 0x8000000 | 0x4000000, 0},
        {2, 0, 0x2 | 0x4000, 70534},      {0, 0, 0x2 | 0x4000, 0},     {0, 0x40, 0, 2461},
        {8, 0x40, 0, 2454},               {11, 0x40, 0, 2457},         {11, 0x40, 0x20, 2458},
        {11, 0x40, 0x20 | 0x100, 0},      {11, 0x40, 0x20000, 0},      {21, 0x40, 0, 2460},
        {2, 0x40, 0, 0},                  {2, 0, 0x200000, 2452},      {32, 0, 0x200000, 2451},
        {5, 0, 0x200000, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.options << " " << std::hex << c.flags);
        Item item;
        item.type = c.type;
        item.options = c.options;
        item.flags = c.flags;
        Build({}, item);
        ExpectDescription(c.text ? T(c.text) : nullptr);
    }
}

// A condition that closes the bonus's group joins its line as the 2477 condition.
TEST_F(ItemName, BonusAndConditionMakeOneLine) {
    Build({Mod(528, 7), Mod(3) | kGroupEnd});
    ExpectDescription(WithCondition(L(2436, 2372, 7), T(2477)));

    // Conditions on both sides of the bonus join into one list on that line.
    Build({Mod(3), Mod(528, 7), Mod(4)});
    ExpectDescription(WithCondition(L(2436, 2372, 7), Conditions({T(2477), T(2480)})));

    // Two bonus words of one group join into one line.
    Build({Mod(528, 7), Mod(557, 2)});
    ExpectDescription(TextEncodeConcat(L(2436, 2372, 7), L(2436, 2383, 2)));
}

// Two lone conditions, each ending its own group, carry forward and attach to the first bonus
// line; the second bonus line stays plain.
TEST_F(ItemName, LoneConditionWaitsForTheNextLine) {
    Build({Mod(3) | kGroupEnd, Mod(4) | kGroupEnd, Mod(528, 1) | kGroupEnd, Mod(528, 2)});
    ExpectDescription(Lines({WithCondition(L(2436, 2372, 1), Conditions({T(2477), T(2480)})),
                             L(2436, 2372, 2)}));

    // Or for the footer's line.
    Item item;
    item.options = kItemNameOptPrice;
    item.value = 5;
    item.flags = 0x1;
    Build({Mod(3) | kGroupEnd}, item);
    ExpectDescription(WithCondition(S(2442, 10u, T(2393), 11u, S(2498, 1u, 5u)), T(2477)));
}

// With decorate on, the bonus line takes the flag-chosen wrapper and the condition takes 2366;
// with no flags this is 2364, not 2365 as for the name.
TEST_F(ItemName, AutoStyleFromItemFlags) {
    const struct {
        uint32_t flags;
        uint32_t wrapper;
    } kCases[] = {
        {0x10, 2371}, {0x10 | 0x10000000, 65820}, {0x400000 | 0x20000, 2370}, {0x20000, 2368}, {0, 2364},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.wrapper);
        Item item;
        item.options = kItemNameOptDecorate;
        item.flags = c.flags;
        Build({Mod(528, 7), Mod(3)}, item);
        ExpectDescription(TextEncodeConcat(S(c.wrapper, 10u, L(2436, 2372, 7)), S(2366, 10u, S(2472, 10u, T(2477)))));
    }
}

// With the alternative condition option, a requirement word is wrapped in 2369 and names the
// attribute and the amount.
TEST_F(ItemName, RequirementConditionWrapper) {
    Item item;
    item.options = kItemNameOptDecorate | kItemNameOptAltCondition;
    // Id 1: requirement on attribute 0 of 9; a part-0 line.
    Build({Mod(580, 0, 4), Mod(1, 9, 0)}, item);
    ExpectDescription(
        TextEncodeConcat(S(2363, 10u, S(2464, 1u, 4u)),
                         S(2369, 10u, S(2472, 10u, S(2473, 10u, T(TestAttribName(0)), 1u, 9u)))));
    // Not a requirement: the plain wrapper.
    Build({Mod(580, 0, 4), Mod(3)}, item);
    ExpectDescription(TextEncodeConcat(S(2363, 10u, S(2464, 1u, 4u)), S(2366, 10u, S(2472, 10u, T(2477)))));
}

// Lines join in part order: the part-0 line from the 580 word, then 0x800000's header 2453, then
// 0x200000's header 2452.
TEST_F(ItemName, PartsJoinInOrder) {
    Item item;
    item.flags = 0x800000 | 0x200000;  // a part-1 and a part-2 header
    Build({Mod(580, 0, 4)}, item);
    ExpectDescription(Lines({S(2464, 1u, 4u), T(2453), T(2452)}));

    item.flags = 0x200000;
    Build({}, item);
    ExpectDescription(T(2452));
}

// A price line needs option 0x80, a nonzero value and flag 0x1, and no line appears for types 3
// and 20.
TEST_F(ItemName, PriceLineOnlyWhenEverythingHolds) {
    const struct {
        const char* what;
        uint32_t type, options, flags, value;
        bool shown;
    } kCases[] = {
        {"all", 0, 0x80, 0x1, 750, true},         {"no option", 0, 0, 0x1, 750, false},
        {"no value", 0, 0x80, 0x1, 0, false},     {"no flag", 0, 0x80, 0, 750, false},
        {"type 3", 3, 0x80, 0x1, 750, false},     {"type 20", 20, 0x80, 0x1, 750, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Item item;
        item.type = c.type;
        item.options = c.options;
        item.flags = c.flags;
        item.value = c.value;
        // 2 × 750 = 1500, shown as 1 thousand and 500.
        item.quantity = 2;
        Build({}, item);
        // quantity x value = 1500 gold.
        ExpectDescription(c.shown ? S(2442, 10u, T(2393), 11u, S(2500, 1u, 1u, 2u, 500u)) : nullptr);
    }
}

// Each type has its own footer when type notes are on; type 2 has none.
TEST_F(ItemName, TypeFooterNotes) {
    const uint32_t kNotes[][2] = {{0, 2462}, {17, 2462}, {8, 2455}, {10, 2456}, {14, 2459},
                                  {31, 2463}, {33, 771}, {34, 770}, {2, 0}};
    for (const auto& n : kNotes) {
        SCOPED_TRACE(n[0]);
        Item item;
        item.type = n[0];
        item.options = kItemNameOptTypeNotes;
        Build({}, item);
        ExpectDescription(n[1] ? T(n[1]) : nullptr);
    }
}

// ---------------------------------------------------------------------------
// Gold and the item types

TEST_F(ItemName, FormatGold) {
    // Amounts of 1000 and above split into thousands and remainder: 1500 gives 1 and 500, and
    // 4294967295 gives 4294967 and 295. An even thousand uses 2499 whatever the flag, and a
    // remainder picks 2500 with flag 1 or 2501 with flag 0. Below 1000, 2498 is used, zero
    // included.
    const struct {
        uint32_t amount, flag;
        uint32_t text;
        std::vector<uint32_t> numbers;
    } kCases[] = {
        {1000, 1, 2499, {1}},   {1000, 0, 2499, {1}},       {1500, 1, 2500, {1, 500}}, {1500, 0, 2501, {1, 500}},
        {999, 0, 2498, {999}},  {999, 1, 2498, {999}},      {0, 0, 2498, {0}},         {4294967295u, 1, 2500, {4294967, 295}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.amount);
        const uint16_t* expected = c.numbers.size() == 1 ? S(c.text, 1u, c.numbers[0])
                                                         : S(c.text, 1u, c.numbers[0], 2u, c.numbers[1]);
        EXPECT_EQ(WordsOf(expected), WordsOf(ItemNameFormatGold(c.amount, c.flag)));
    }
}

// The type table typed in a second time: slot, name text id, upgrade flags.
const uint32_t kTypeRows[46][3] = {
    {2, 37284, 0x0},    {0, 100298, 0x400}, {0, 37285, 0x1E9}, {9, 100298, 0x0},   {5, 37287, 0x182},
    {0, 37288, 0x1E9},  {0, 100298, 0x400}, {2, 37289, 0x182}, {9, 37290, 0x0},    {9, 37291, 0x0},
    {9, 37292, 0x0},    {9, 37293, 0x0},    {1, 37294, 0x351}, {6, 37295, 0x182},  {9, 100298, 0x0},
    {0, 37297, 0x1E9},  {4, 37308, 0x182},  {9, 37309, 0x0},   {9, 37310, 0x0},    {3, 37311, 0x182},
    {9, 37312, 0x0},    {9, 37313, 0x0},    {0, 37314, 0x365}, {9, 100298, 0x0},   {1, 37316, 0x351},
    {2, 100298, 0x400}, {0, 37317, 0x1E5},  {0, 37318, 0x1E9}, {0, 37319, 0x400},  {9, 37320, 0x0},
    {9, 37322, 0x0},    {9, 37379, 0x0},    {0, 37380, 0x1E9}, {9, 100298, 0x0},   {9, 37381, 0x0},
    {0, 37382, 0x1E9},  {0, 37383, 0x1E9},  {9, 37395, 0x400}, {9, 37384, 0x400},  {9, 37403, 0x400},
    {9, 37397, 0x400},  {9, 56061, 0x400},  {0, 57908, 0x400}, {9, 69414, 0x0},    {7, 89031, 0x2},
    {8, 89032, 0x2},
};

// Slot 9 means no slot and a mask of 0; any other slot sets one bit, so type 4 at slot 5 has mask
// 0x20.
TEST(ItemType, TableRows) {
    // The upgrade classes of the flag bits 0-5.
    const uint32_t kClasses[6] = {40, 0, 41, 38, 39, 37};
    for (uint32_t type = 0; type < 46; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(kTypeRows[type][0], ItemTypeSlot(type));
        EXPECT_EQ(kTypeRows[type][0] == 9 ? 0u : 1u << kTypeRows[type][0], ItemTypeSlotMask(type));
        EXPECT_EQ(kTypeRows[type][1], ItemTypeNameId(type));
        for (uint32_t bit = 0; bit < 6; ++bit) {
            // Bit n of the flags puts the type in class kClasses[n]; type 2's 0x1E9 sets bits 0, 3
            // and 5, so it is in classes 40, 38 and 37, and any type is in its own class.
            bool member = (kTypeRows[type][2] >> bit) & 1;
            EXPECT_EQ(member || kClasses[bit] == type, ItemTypeInClass(kClasses[bit], type)) << kClasses[bit];
        }
    }
}

// Types past the table read as slot 9 with name 100298; they belong to no class but their own and
// take no upgrade.
TEST(ItemType, TypesPastTheTableReadAsNoRow) {
    for (uint32_t type : {46u, 47u, 1000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(9u, ItemTypeSlot(type));
        EXPECT_EQ(0u, ItemTypeSlotMask(type));
        EXPECT_EQ(100298u, ItemTypeNameId(type));
        EXPECT_FALSE(ItemTypeInClass(40, type));
        EXPECT_TRUE(ItemTypeInClass(type, type));
        EXPECT_FALSE(ItemTypeAcceptsUpgrade(0x10000, type, 0, false));
        EXPECT_FALSE(ItemTypeAcceptsUpgrade(0x4000000, type, 0x8000000, false));
    }
}

TEST(ItemType, InClass) {
    EXPECT_TRUE(ItemTypeInClass(5, 5));
    EXPECT_FALSE(ItemTypeInClass(1, 2));
    EXPECT_TRUE(ItemTypeInClass(40, 2));   // 0x1E9 bit 0
    EXPECT_FALSE(ItemTypeInClass(0, 2));   // bit 1 clear
    EXPECT_TRUE(ItemTypeInClass(0, 0));    // the class is the type
    EXPECT_TRUE(ItemTypeInClass(0, 44));   // 0x2
    EXPECT_TRUE(ItemTypeInClass(41, 22));  // 0x365 bit 2
    EXPECT_TRUE(ItemTypeInClass(37, 22));  // bit 5
    EXPECT_FALSE(ItemTypeInClass(42, 2));  // not an upgrade class
}

// An upgrade must carry exactly one kind bit among 0x10000, 0x100000 and 0x4000000. 0x4000000 also
// needs target flag 0x8000000; 0x4000 refuses 0x10000 and 0x8000 refuses 0x100000. In strict mode
// 0x2 or 0x40 refuse 0x10000 unless 0x400 is also set.
TEST(ItemType, AcceptsUpgrade) {
    const struct {
        uint32_t upgrade, type, flags;
        bool strict, result;
    } kCases[] = {
        {0, 2, 0, false, false},                             // no kind
        {0x10000 | 0x100000, 2, 0, false, false},            // two kinds
        {0x10000 | 0x100000 | 0x4000000, 2, 0, false, false},
        {0x4000000, 2, 0x8000000, false, true},              // 0x1E9 bit 6
        {0x4000000, 2, 0, false, false},                     // target lacks 0x8000000
        {0x4000000, 4, 0x8000000, false, false},             // 0x182: bit 6 clear
        {0x10000, 2, 0, false, true},                        // bit 7
        {0x10000, 2, 0x4000, false, false},
        {0x10000, 2, 0x2, true, false},
        {0x10000, 2, 0x40, true, false},
        {0x10000, 2, 0x2 | 0x400, true, true},
        {0x10000, 2, 0x2, false, true},
        {0x10000, 26, 0, false, true},                       // 0x1E5
        {0x10000, 12, 0, false, false},                      // 0x351: bit 7 clear
        {0x100000, 2, 0, false, true},                       // bit 8
        {0x100000, 2, 0x8000, false, false},
        {0x100000, 12, 0, true, false},                      // 0x351: bit 9 restricts
        {0x100000, 12, 0x400, true, true},
        {0x100000, 12, 0, false, true},
        {0x100000, 4, 0, false, true},                       // 0x182
        {0x100000, 44, 0, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.upgrade << " " << std::dec << c.type << " " << std::hex
                                        << c.flags << " " << c.strict);
        EXPECT_EQ(c.result, ItemTypeAcceptsUpgrade(c.upgrade, c.type, c.flags, c.strict));
    }
}

// ---------------------------------------------------------------------------
// Allocation and invariants

uint32_t s_allocations;

// Every allocation, resize and expand adds one to the count, whatever its size.
void* CountingAlloc(size_t size) {
    ++s_allocations;
    return malloc(size);
}
void* CountingResize(void* block, size_t size) {
    ++s_allocations;
    return realloc(block, size);
}
// _expand and _msize come from the Microsoft C runtime, which malloc.h declares here.
void* CountingExpand(void* block, size_t size) {
    ++s_allocations;
    return _expand(block, size);
}
size_t RuntimeSize(const void* block) {
    return _msize(const_cast<void*>(block));
}
// Release goes straight to free without counting, since freeing is not allocating.
const MemHeap kCountingHeap = {CountingAlloc, CountingResize, CountingExpand, RuntimeSize, free, nullptr};

// The first build sizes the builder's buffers; the identical second build, run under the counting
// heap, must make no allocation and produce the same description.
TEST_F(ItemName, RebuildAllocatesNothing) {
    std::vector<uint32_t> words = {NameMod(3), NameMod(5, 1), Mod(528, 7), Mod(3) | kGroupEnd,
                                   Mod(620, 4) | kGroupEnd, Mod(633, 5, 46), Mod(634, 5, 10) | kGroupEnd,
                                   ModC(638, 1), Mod(556, 0, 3)};
    Item item;
    item.options = kItemNameOptDecorate | kItemNameOptPrice | kItemNameOptTypeNotes | kItemNameOptTypeHeader |
                   kItemNameOptAltPrice;
    item.flags = 0x1 | 0x800000 | 0x200000;
    item.value = 1234;
    item.altValue = 99;
    item.quantity = 3;
    const uint16_t* base = T(kBaseId);
    ItemNameBuild(builder, base, 3, 0, 5, item.options, item.flags, item.value, item.altValue,
                  uint32_t(words.size()), words.data(), &name, &single, &description);
    Words first = WordsOf(description);
    // Reset just before the heap swap, so only the second build is counted.
    s_allocations = 0;
    MemSetHeap(&kCountingHeap);
    ItemNameBuild(builder, base, 3, 0, 5, item.options, item.flags, item.value, item.altValue,
                  uint32_t(words.size()), words.data(), &name, &single, &description);
    // The counting heap is in place only for the second build.
    MemSetHeap(nullptr);
    EXPECT_EQ(0u, s_allocations);
    EXPECT_EQ(first, WordsOf(description));
}

TEST_F(ItemNameDeathTest, StyleAboveEightIsFatal) {
    EXPECT_EXIT(
        {
            TextEncodeIdToBuffer(&builder->line, 2372);
            builder->lineStyle = 9;
            ItemNameFlush(builder);
        },
        testing::ExitedWithCode(1), "ItemName.cpp");
}

}  // namespace
