/*
 * Tests how an item's modifier words become its description lines and its name. Each case builds
 * an item from a list of words, sometimes with a type, level, flags or options set, and compares
 * the description and the name held in `single` against expected encoded strings. The words, their
 * A, B and C fields, the group-end and hidden bits, and small test tables of attributes, skills
 * and texts all come from the name test support. Some tests swap a table for a scope to probe its
 * bounds and read the log to check that the decoder reported a refused word. A refused word is
 * skipped, and good words after it in the same group still decode.
 */
#include "ConstItem.h"
#include "ItemNameTestSupport.h"
#include "Log.h"
#include <cwchar>

namespace {

using ItemMod = ItemNameTest;

TEST_F(ItemMod, FindModifier) {
    // Two words carry id 556, and the hidden bit on the first does not stop it from matching. The
    // last word has no id among those searched.
    const uint32_t words[] = {Mod(528, 1), Mod(556, 2) | kHidden, Mod(556, 3), 0xC0000000u};
    // The search returns the first match in the half-open range. Starting past it (words + 2)
    // finds the plain 556. An end of words + 1 leaves out both 556 words, and an empty range
    // (begin == end) gives null.
    EXPECT_EQ(&words[1], ItemNameFindModifier(556, words, words + 4));
    EXPECT_EQ(&words[2], ItemNameFindModifier(556, words + 2, words + 4));
    EXPECT_EQ(nullptr, ItemNameFindModifier(556, words, words + 1));
    EXPECT_EQ(nullptr, ItemNameFindModifier(600, words, words + 4));
    EXPECT_EQ(nullptr, ItemNameFindModifier(528, words, words));
}

// Each condition word before a bonus word (id 528, A = 5) of one group.
TEST_F(ItemMod, ConditionWords) {
    const struct {
        uint32_t word;
        const uint16_t* condition;  // null: none
    } kCases[] = {
        {Mod(3), T(2477)},
        {Mod(4), T(2480)},
        {Mod(5, 0, 2), S(2476, 10u, T(2016))},
        {Mod(5, 0, 14), S(2476, 10u, T(3))},
        {Mod(6, 0, 4) | 0x80000000u, S(2473, 10u, T(2390), 1u, 4u)},
        {Mod(8, 0, 1), S(2479, 10u, T(2028))},
        {Mod(9), T(2484)},
        {Mod(10), T(2496)},
        {Mod(11, 0, 3), S(52124, 10u, T(956))},
        {Mod(11, 0, 13), nullptr},
        {Mod(12), T(2489)},
        {Mod(13), T(2495)},
        {Mod(14, 9, 0), S(2483, 10u, T(TestAttribName(0)), 1u, 9u)},
        {Mod(15, 0, 7), S(27726, 1u, 7u)},
        {Mod(16, 0, 7), S(31874, 1u, 7u)},
        {Mod(17), T(2490)},
        {Mod(18), T(52062)},
        {Mod(19), T(52064)},
        {Mod(20, 0, 29), S(52125, 10u, T(51773))},
        {Mod(20, 0, 30), nullptr},
        {Mod(2), nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        // The condition word comes first and the 528 bonus after it in the same group. The
        // expected line is always the same bonus line, so only the condition attached to it
        // changes from case to case.
        Build({c.word, Mod(528, 5)});
        const uint16_t* line = L(2436, 2372, 5);
        // For cases with a null condition, such as Mod(11, 0, 13), Mod(20, 0, 30) and Mod(2), the
        // bonus line shows bare rather than being dropped.
        ExpectDescription(c.condition ? WithCondition(line, c.condition) : line);
    }
}

TEST_F(ItemMod, EffectWords) {
    const struct {
        const char* what;
        std::vector<uint32_t> words;
        const uint16_t* description;
    } kCases[] = {
        {"513", {Mod(513, 5)}, WithCondition(L(2430, 2372, 5), T(2484))},
        {"515", {Mod(515, 0, 30)}, L(2431, 2374, 70)},
        {"519", {Mod(519, 5, 2)}, WithCondition(L(2430, 56143, 5), S(2439, 10u, T(2376), 1u, 2u))},
        {"527 up", {Mod(527, 0, 3)}, L(2436, 2372, 3)},
        {"527 down", {Mod(527, 0, 1021)}, L(2430, 2372, 3)},
        {"538", {Mod(538, 5, 50)}, WithCondition(L(2436, 2372, 5), S(2492, 10u, T(2386), 1u, 50u))},
        {"548 down", {Mod(548, 0, 1020)}, L(2431, 2382, 4)},
        {"6, form 0", {Mod(6, 0, 4)}, S(2474, 10u, T(2389), 1u, 4u)},
        {"581", {ModC(581, 70000)}, S(2438, 10u, T(2377), 1u, 70000u)},
        {"603", {Mod(603, 0, 2)}, S(37404, 10u, T(37285))},
        {"603, no name", {Mod(603, 0, 1)}, nullptr},
        {"649", {ModC(649, 0x3FFFF)}, L(2430, 2069, 1)},
        {"589", {Mod(589, 0, 1)}, S(2442, 10u, T(2378), 11u, T(2157))},
        {"589, B 0", {Mod(589, 0, 0)}, nullptr},
        {"631",
         {Mod(631, 2, 3)},
         Lines({WithCondition(S(2471, 10u, T(24972)), T(2482)), WithCondition(S(2471, 10u, T(24974)), T(2482))})},
        {"631, slot 9", {Mod(631, 9, 3)}, nullptr},
        {"622",
         {Mod(622, 0, 6)},
         Lines({WithCondition(L(2436, 2372, 6), S(27726, 1u, 1u)), WithCondition(L(2436, 2372, 6), S(27726, 1u, 3u)),
                WithCondition(L(2436, 2372, 6), S(27726, 1u, 5u))})},
        {"623",
         {Mod(623, 0, 6)},
         Lines({WithCondition(L(2436, 2372, 6), S(31874, 1u, 1u)), WithCondition(L(2436, 2372, 6), S(31874, 1u, 2u)),
                WithCondition(L(2436, 2372, 6), S(31874, 1u, 3u))})},
        {"627",
         {Mod(627, 0, 6)},
         Lines({WithCondition(L(2436, 2372, 6), S(2491, 10u, T(2386), 1u, 80u)),
                WithCondition(L(2436, 2372, 6), S(2491, 10u, T(2386), 1u, 60u)),
                WithCondition(L(2436, 2372, 6), S(2491, 10u, T(2386), 1u, 40u)),
                WithCondition(L(2436, 2372, 6), S(2491, 10u, T(2386), 1u, 20u))})},
        {"625",
         {Mod(625, 3, 6)},
         Lines({WithCondition(L(2436, 2372, 6), S(52126, 10u, T(956), 1u, 1u)),
                WithCondition(L(2436, 2372, 6), S(52126, 10u, T(956), 1u, 2u)),
                WithCondition(L(2436, 2372, 6), S(52126, 10u, T(956), 1u, 3u)),
                WithCondition(L(2436, 2372, 6), S(52126, 10u, T(956), 1u, 4u))})},
        {"624",
         {Mod(624, 7, 6)},
         Lines({WithCondition(L(2436, 2372, 6), S(2473, 10u, T(TestAttribName(8)), 1u, 7u)),
                WithCondition(L(2436, 2372, 6), S(2473, 10u, T(TestAttribName(9)), 1u, 7u)),
                WithCondition(L(2436, 2372, 6), S(2473, 10u, T(TestAttribName(10)), 1u, 7u)),
                WithCondition(L(2436, 2372, 6), S(2473, 10u, T(TestAttribName(11)), 1u, 7u))})},
        {"644",
         {Mod(644, 3) | kGroupEnd, Mod(542, 1, 0)},
         Lines({WithCondition(L(2436, TestAttribName(0), 3), T(2481)),
                WithCondition(L(2436, TestAttribName(0), 1), T(2482))})},
        {"644, none later", {Mod(644, 3)}, WithCondition(L(2436, 56454, 3), T(2481))},
    };
    // Among the effect words: 527 and 548 read a B near 1024 as a fall. For example, 1021 shows 3
    // and 1020 shows 4, each under a different line word than a rise. A 644 takes its attribute
    // from a 542 in the next group, or falls back to a default line word when none follows. A 603
    // with B 1, a 589 with B 0 and a 631 with slot 9 give no line.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Build(c.words);
        ExpectDescription(c.description);
    }
}

TEST_F(ItemMod, TypeNameOfAnUpgradeComponent) {
    Item item;
    item.type = 8;
    item.flags = 0x4000000;
    // Type 8 together with flag 0x4000000 wraps the type name in one more string than the plain
    // 603 case in EffectWords.
    Build({Mod(603, 0, 2)}, item);
    ExpectDescription(S(37404, 10u, S(56363, 10u, T(37285))));
}

TEST_F(ItemMod, OnlyTheLastOfTwoBaseWordsMakesALine) {
    // The second 556 replaces the first, so only the fall of 3 (1024 - 1021) shows and the rise of
    // 5 does not.
    Build({Mod(556, 0, 5), Mod(556, 0, 1021)});
    ExpectDescription(L(2430, 2071, 3));
    // The later word may stand in another group.
    Build({Mod(556, 0, 5) | kGroupEnd, Mod(528, 1) | kGroupEnd, Mod(556, 0, 7)});
    ExpectDescription(Lines({L(2436, 2071, 7), L(2436, 2372, 1)}));  // part 0 first
    // With 572 the later B of 9 wins in the same way.
    Build({Mod(572, 0, 5), Mod(572, 0, 9)});
    ExpectDescription(L(2438, 2372, 9));
}

TEST_F(ItemMod, LevelScaledBonus) {
    const struct {
        uint32_t level, a, b;
        const uint16_t* line;
    } kCases[] = {
        {10, 10, 30, L(2438, 2372, 20)},
        {20, 10, 30, L(2438, 2372, 30)},
        {3, 10, 30, L(2438, 2372, 13)},  // 10 + 60 / 20
        {7, 0, 10, L(2438, 2372, 3)},    // 70 / 20 rounded down
        {5, 30, 10, L(2438, 2372, 25)},  // a falling bonus stays between its ends
        {0, 10, 30, S(2440, 10u, T(2372), 1u, 10u, 2u, 30u)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.a << " " << c.b);
        Item item;
        item.level = c.level;
        Build({Mod(573, c.a, c.b)}, item);
        ExpectDescription(WithCondition(c.line, T(51163)));
    }
}

TEST_F(ItemMod, BonusAboveOneHundred) {
    // A B of 100 or less gives no line. Above it, the line shows B minus 100, so 105 shows 5.
    Build({Mod(585, 0, 100)});
    ExpectDescription(nullptr);
    Build({Mod(585, 0, 105)});
    ExpectDescription(S(2437, 10u, T(2380), 1u, 5u));
}

TEST_F(ItemMod, TieredLinesByType) {
    const uint16_t* three = Lines({WithCondition(L(2436, 2383, 12), T(51815)),
                                   WithCondition(L(2436, 2383, 8), T(51816)),
                                   WithCondition(L(2436, 2383, 4), T(51817))});
    const struct {
        uint32_t type;
        const uint16_t* description;
    } kCases[] = {
        {4, L(2436, 2383, 4)},  {13, L(2436, 2383, 4)}, {16, L(2436, 2383, 4)}, {7, L(2436, 2383, 12)},
        {19, L(2436, 2383, 8)}, {0, three},             {2, three},             {45, three},
    };
    // With A = 4, types 4, 13 and 16 show A itself, type 7 shows 3 x A = 12 and type 19 shows 2 x
    // A = 8. Any other type tried, such as 0, 2 or 45, lists all three tiers, each under its own
    // condition.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        Item item;
        item.type = c.type;
        Build({Mod(620, 4, 9)}, item);
        ExpectDescription(c.description);
    }
    Item item;
    item.type = 19;
    // Word 621 on type 19 doubles the 9 to 18, and word 629 on the same type shows the same 18
    // under the damage-type line word.
    Build({Mod(621, 4, 9)}, item);
    ExpectDescription(L(2436, 2386, 18));
    Build({Mod(629, 2, 9)}, item);  // damage type 2: line word 2016
    ExpectDescription(L(53729, 2016, 18));
}

// The attribute groups of requirements 45 to 50.
const struct {
    uint32_t requirement;
    std::vector<uint32_t> attributes;
} kGroups[] = {
    {45, {16, 0, 6, 12, 36}}, {46, {0, 1, 2, 3}},  {47, {6, 4, 5, 7}},    {48, {12, 8, 9, 10, 11}},
    {49, {16, 13, 15, 14}},   {50, {32, 33, 34, 36}}, {12, {12}},         {44, {44}},
};

TEST_F(ItemMod, RequirementDamageLines) {
    // Requirements 45 to 50 expand into one damage line for each attribute of their group, in the
    // listed order. Requirements 12 and 44 name a single attribute and give one line.
    for (const auto& g : kGroups) {
        SCOPED_TRACE(g.requirement);
        Build({Mod(633, 9, g.requirement), Mod(634, 5, 10)});
        const uint16_t* expected = nullptr;
        for (uint32_t a : g.attributes) {
            const uint16_t* line = WithCondition(S(2440, 10u, T(2382), 1u, 5u, 2u, 10u),
                                                 S(2473, 10u, T(TestAttribName(a)), 1u, 9u));
            // The first attribute starts the expected text, and each later one is joined after it
            // as a further line.
            expected = expected ? Lines({expected, line}) : line;
        }
        ExpectDescription(expected);
    }
}

TEST_F(ItemMod, DamageLinesWithADamageType) {
    // A prefix name word lets the damage type name the item; its damage
    // line is then auto-styled (decorated: 2364 for plain items).
    Item item;
    item.options = kItemNameOptDecorate;
    // The prefix name word followed by the 587 damage word changes both the name and the
    // description. The decorate option wraps each of them once more.
    Build({NameMod(0), Mod(587, 0, 3), Mod(584, 5, 10)}, item);
    EXPECT_EQ(WordsOf(S(2367, 10u, S(2352, 10u, T(kBaseId), 11u, T(2004)))), WordsOf(single));
    ExpectDescription(S(2364, 10u, S(2441, 10u, T(2382), 11u, T(2017), 1u, 5u, 2u, 10u)));

    // Without a name word the name stays the bare base text. The damage type then enters the
    // requirement damage line instead.
    Build({Mod(587, 0, 3), Mod(633, 9, 12), Mod(634, 5, 10)});
    EXPECT_EQ(WordsOf(T(kBaseId)), WordsOf(single));
    ExpectDescription(WithCondition(S(2441, 10u, T(2382), 11u, T(2017), 1u, 5u, 2u, 10u),
                                    S(2473, 10u, T(TestAttribName(12)), 1u, 9u)));
}

TEST_F(ItemMod, BaseBonusOverTheFirstRequirementGroup) {
    // Requirement 45 spreads the 636 base bonus over the attributes 16, 0, 6, 12 and 36, one line
    // each.
    Build({Mod(633, 9, 45), Mod(636, 0, 2)});
    const uint16_t* expected = nullptr;
    for (uint32_t a : {16u, 0u, 6u, 12u, 36u}) {
        const uint16_t* line = WithCondition(L(2436, 2071, 2), S(2473, 10u, T(TestAttribName(a)), 1u, 9u));
        expected = expected ? Lines({expected, line}) : line;
    }
    ExpectDescription(expected);
    // Requirement 0 is a single attribute, so there is one line.
    Build({Mod(633, 9, 0), Mod(636, 0, 2)});
    ExpectDescription(WithCondition(L(2436, 2071, 2), S(2473, 10u, T(TestAttribName(0)), 1u, 9u)));
}

TEST_F(ItemMod, LastRequirementWordWins) {
    const uint16_t* expected = WithCondition(L(2438, 2372, 3), S(2473, 10u, T(TestAttribName(0)), 1u, 7u));
    // The second 633 (A 7, attribute 0) replaces the first, so the 635 line carries A 7 and not 5.
    Build({Mod(633, 5, 12), Mod(633, 7, 0), Mod(635, 0, 3)});
    ExpectDescription(expected);
    // Read before decoding: a requirement after its user still counts.
    Build({Mod(635, 0, 3), Mod(633, 7, 0)});
    ExpectDescription(expected);
}

// Skill lines: rank step k gives rank ((k - 1) x 15 + 1) / 2, and the value
// at rank r is 10 + round(30 x r / 15) for the test skills (10 at rank 0,
// 40 at rank 15).
TEST_F(ItemMod, SkillLineRanks) {
    const struct {
        uint32_t step;  // bits 16-17 of the word: k - 1
        uint32_t value;
    } kCases[] = {{0, 10}, {1, 26}, {2, 40}, {3, 56}};
    // For example, step 1 means k = 2, so the rank is (15 + 1) / 2 = 8 and the value is 10 +
    // round(240 / 15) = 26. Step 3 means k = 4, so the rank is 46 / 2 = 23 and the value is 10 +
    // 46 = 56.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.step);
        Build({ModC(638, c.step << 16 | 3)});
        ExpectDescription(S(8, 10u, S(6103, 1u, c.value)));
    }
}

TEST_F(ItemMod, SkillLineConditionsAndSuffix) {
    Build({ModC(638, 1)});
    ExpectDescription(WithCondition(S(8, 10u, S(6101, 1u, 10u)), T(2481)));
    Build({ModC(638, 2)});
    ExpectDescription(WithCondition(S(8, 10u, S(6102, 1u, 10u)), T(2482)));

    // After a suffix name word the skill names the item, with the rank word
    // of its step.
    Build({NameMod(0, 1), ModC(638, 1u << 16 | 3)});
    EXPECT_EQ(WordsOf(S(2355, 10u, T(kBaseId), 11u, S(8, 10u, S(2443, 10u, T(6003), 11u, T(2395))))),
              WordsOf(single));
}

TEST_F(ItemMod, SkillLineFromTwoWords) {
    // Id 600 parks the skill for a later 601, whose C + 1 is the rank step.
    Build({ModC(600, 3), ModC(601, 2)});
    ExpectDescription(S(8, 10u, S(6103, 1u, 40u)));
    // A lone 600 that no 601 follows shows the rank 0 value of 10.
    Build({ModC(600, 3)});
    ExpectDescription(S(8, 10u, S(6103, 1u, 10u)));
}

// Rank 1,966,073 (C = 262,143) times the spread of the scale values must
// stay within 15 x 2,097,151 = 31,457,265.
TEST_F(ItemMod, SkillRankOutsideTheScaleIsSkipped) {
    std::vector<ConstSkill::CSkill> rows = TestSkills();
    // Rows 4 to 7 get scale ends built to fall on either side of the limit. Row 4's spread of 16
    // gives 16 x 1,966,073, which is inside the limit, while 17 is past it.
    rows[4].scaled[0] = 0;
    rows[4].scaled[1] = 16;  // 31,457,168: kept
    rows[5].scaled[0] = 0;
    rows[5].scaled[1] = 17;  // 33,423,241: skipped
    rows[6].scaled[0] = 17;
    rows[6].scaled[1] = 0;   // the same spread falling
    rows[7].scaled[0] = 0x80000000u;
    rows[7].scaled[1] = 0x7FFFFFFFu;  // would wrap 32 bits at rank 1
    ConstTableSwap scaled(ConstSkillTable(), rows);

    // The 601 C of 262,143 makes k = 262,144, so the rank is (262,143 x 15 + 1) / 2 = 1,966,073.
    Build({ModC(600, 4), ModC(601, 262143)});
    // 16 x 1,966,073 / 15 = 2,097,144.53, rounded.
    ExpectDescription(S(8, 10u, S(6104, 1u, 2097145u)));
    // Skill 5's rising spread of 17 and skill 6's falling one are both past the limit, so neither
    // shows a line.
    for (uint32_t skill : {5u, 6u}) {
        SCOPED_TRACE(skill);
        Build({ModC(600, skill), ModC(601, 262143)});
        ExpectDescription(nullptr);
    }
    // Step 1 gives rank 8, and row 7's ends still put the product out of range, so the 638 word is
    // skipped too.
    Build({ModC(638, 1u << 16 | 7)});
    ExpectDescription(nullptr);
}

// Drains every line logged since the reader was opened. It returns true if any level 2 line names
// the decoder routine, so a refusal logged by some other routine does not count.
static bool LoggedByDecoder(LogReader* reader) {
    bool logged = false;
    int level = 0;
    // The loop keeps reading after a match, which leaves nothing unread for the next reader.
    while (const wchar_t* line = LogReaderNext(reader, &level))
        logged |= level == 2 && wcsstr(line, L"ItemNameDecodeModifiers()") != nullptr;
    return logged;
}

// Words whose values lie outside the tables they read: each is skipped,
// and a good word after it in the same group still shows.
TEST_F(ItemMod, ValuesOutsideTheTablesSkipTheWord) {
    const struct {
        const char* what;
        std::vector<uint32_t> words;
    } kCases[] = {
        {"1 attribute", {Mod(1, 9, 51)}},
        {"14 attribute", {Mod(14, 9, 51)}},
        {"8 class", {Mod(8, 0, 12)}},
        {"529 damage", {Mod(529, 1, 14)}},
        {"532 class", {Mod(532, 1, 12)}},
        {"542 attribute", {Mod(542, 1, 51)}},
        {"545 attribute", {Mod(545, 51, 1)}},
        {"569 attribute", {Mod(569, 51, 1)}},
        {"577 attribute", {Mod(577, 1, 51)}},
        {"578 skill", {ModC(578, 3422)}},
        {"578 attribute", {Mod(579, 1, 60), ModC(578, 3)}},
        {"582 skill", {ModC(582, 3422)}},
        {"587 damage", {Mod(587, 0, 14)}},
        {"589 property", {Mod(589, 0, 14)}},
        {"600 skill", {ModC(600, 3422)}},
        {"601 skill", {ModC(600, 3422), ModC(601, 0)}},
        {"603 type", {Mod(603, 0, 46)}},
        {"611 note", {Mod(611, 0, 13)}},
        {"615 note", {Mod(615, 11, 0)}},
        {"629 damage", {Mod(629, 14, 5)}},
        {"631 slot", {Mod(631, 10, 0)}},
        {"632 text", {ModC(632, 354)}},
        {"634 no requirement", {Mod(634, 5, 10)}},
        {"635 no requirement", {Mod(635, 0, 3)}},
        {"636 no requirement", {Mod(636, 0, 3)}},
        {"637 no requirement", {Mod(637, 0, 3)}},
        {"641 no requirement", {Mod(641, 0, 3)}},
        {"638 skill", {ModC(638, 3422)}},
        {"640 requirement", {Mod(633, 1, 60), Mod(640, 0, 2)}},
        {"643 requirement", {Mod(633, 1, 1023), Mod(643, 0, 2)}},
        {"644 attribute", {Mod(644, 3), Mod(542, 1, 51)}},
        {"645 slot", {Mod(645, 0, 10)}},
        {"546 class suffix", {Mod(579, 200, 0), Mod(8, 0, 12), NameMod(0, 1), Mod(546, 0, 5)}},
        {"name word", {NameMod(549)}},
        {"name word, suffix", {NameMod(0xFFFF, 1)}},
        // Past the tests' rows, far inside the shipped tables.
        {"name word past the rows", {NameMod(kTestNameWords)}},
        {"638 skill past the rows", {ModC(638, kTestSkills)}},
        {"582 skill past the rows", {ModC(582, kTestSkills)}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogReader* reader = LogReaderOpen(0);
        // Every case must log a refusal and show nothing, and the name must keep its bare base
        // text even for the name words that are refused.
        Build(c.words);
        EXPECT_TRUE(LoggedByDecoder(reader));
        LogReaderClose(reader);
        ExpectDescription(nullptr);
        EXPECT_EQ(WordsOf(T(kBaseId)), WordsOf(single));
        // Adding a good 528 bonus to the same group shows that the bad word was skipped rather
        // than ending the decode.
        std::vector<uint32_t> more = c.words;
        more.push_back(Mod(528, 5));
        Build(more);
        ExpectDescription(L(2436, 2372, 5));
    }
}

// Tables with fewer rows than the shipped ones: a word is refused (and
// logged) by the rows in force, one inside them still reads its row.
TEST_F(ItemMod, TablesOfFewerRowsBoundTheWords) {
    // The swapped tables keep the last row of each that is read with its index; the next index is
    // past the end. Attributes are cut to 20 rows (0 to 19), damage line words to 3, slot texts to
    // 2, item texts to 3 and item types to 2.
    std::vector<ConstItem::CAttrib> attribs = TestAttribs();
    attribs.resize(20);
    ConstTableSwap fewAttribs(ConstAttribTable(), attribs);
    ConstTableSwap fewDamageWords(ConstItemDamageLineWordTable(), {8001u, 8002u, 8003u});
    ConstTableSwap fewSlots(ConstItemSlotTextTable(), {8101u, 8102u});
    ConstTableSwap fewTexts(ConstItemTextTable(), {8201u, 8202u, 8203u});
    ConstTableSwap fewTypes(ItemTypeTable(), {ItemTypeRow{0, 8301, 0}, ItemTypeRow{1, 8302, 0}});
    const struct {
        const char* what;
        uint32_t word;
        const uint16_t* description;  // null: refused
    } kCases[] = {
        {"attribute 19", Mod(577, 3, 19), WithCondition(L(2436, TestAttribName(19), 1), S(2497, 1u, 3u))},
        {"attribute 20", Mod(577, 3, 20), nullptr},
        {"damage type 2", Mod(529, 1, 2), WithCondition(L(2436, 2372, 1), S(2476, 10u, T(8003)))},
        {"damage type 3", Mod(529, 1, 3), nullptr},
        {"slot 1", Mod(645, 0, 1), WithCondition(S(2471, 10u, T(8102)), T(2481))},
        {"slot 2", Mod(645, 0, 2), nullptr},
        {"item text 2", ModC(632, 2), T(8203)},
        {"item text 3", ModC(632, 3), nullptr},
        {"item type 1", Mod(603, 0, 1), S(37404, 10u, T(8302))},
        {"item type 2", Mod(603, 0, 2), nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogReader* reader = LogReaderOpen(0);
        Build({c.word});
        // Only the refused cases log, and an accepted index reads its own row: item text 2 picks
        // the third entry, 8203.
        EXPECT_EQ(!c.description, LoggedByDecoder(reader));
        LogReaderClose(reader);
        ExpectDescription(c.description);
    }
    // The requirement groups need attributes up to 50.
    LogReader* reader = LogReaderOpen(0);
    // Requirement 45 lists attribute 36, which is past the 20 rows left, so the whole 634 word is
    // refused.
    Build({Mod(633, 9, 45), Mod(634, 5, 10)});
    EXPECT_TRUE(LoggedByDecoder(reader));
    LogReaderClose(reader);
    ExpectDescription(nullptr);
}

TEST_F(ItemMod, NotesOutsideTheirTables) {
    Item item;
    item.options = kItemNameOptTypeNotes;
    item.type = 2;
    // With the type-notes option on type 2, a B of 10 is past the notes and is skipped, while a B
    // of 1 reads its note.
    Build({Mod(606, 0, 10)}, item);
    ExpectDescription(nullptr);
    Build({Mod(606, 0, 1)}, item);  // T[4]
    ExpectDescription(T(2448));
    item.type = 5;
    item.options = 0;
    // On type 5 without options, 609 refuses a B of 5 and accepts 4.
    Build({Mod(609, 0, 5)}, item);
    ExpectDescription(nullptr);
    Build({Mod(609, 0, 4)}, item);
    ExpectDescription(S(69415, 10u, T(69420)));
}

TEST_F(ItemMod, AttributeSuffixWithItsRank) {
    const struct {
        uint32_t rank;
        const uint16_t* suffix;
    } kCases[] = {
        {0, S(8, 10u, T(TestAttribName(0)))},
        {1, S(8, 10u, S(2443, 10u, T(TestAttribName(0)), 11u, T(2394)))},
        {3, S(8, 10u, S(2443, 10u, T(TestAttribName(0)), 11u, T(2396)))},
        {4, S(8, 10u, T(TestAttribName(0)))},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.rank);
        // Ranks 1 and 3 add a rank word after the attribute in the name suffix, while ranks 0 and
        // 4 leave the bare attribute name. The description line shows the rank as its value in
        // every case.
        Build({NameMod(0, 1), Mod(542, c.rank, 0)});
        EXPECT_EQ(WordsOf(S(2355, 10u, T(kBaseId), 11u, c.suffix)), WordsOf(single));
        ExpectDescription(WithCondition(L(2436, TestAttribName(0), c.rank), T(2482)));
    }
}

TEST_F(ItemMod, DamageTypeOfAnUpgradeComponent) {
    Item item;
    item.type = 8;
    // On type 8 the 587 damage type becomes a description line of its own, instead of joining a
    // damage line or naming the item.
    Build({Mod(587, 0, 3)}, item);
    ExpectDescription(S(2443, 10u, T(2380), 11u, T(2017)));
}

TEST_F(ItemMod, ClassSuffixAfterClassCondition) {
    // The class condition 8 comes before the suffix name word, so 546 names the item with its
    // class suffix. The 546 bonus line still carries that class condition.
    Build({Mod(8, 0, 1), NameMod(0, 1), Mod(546, 0, 5)});
    EXPECT_EQ(WordsOf(S(2355, 10u, T(kBaseId), 11u, T(2397))), WordsOf(single));
    ExpectDescription(WithCondition(L(2436, 2382, 5), S(2479, 10u, T(2028))));
}

}  // namespace
