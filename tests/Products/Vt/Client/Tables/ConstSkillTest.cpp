/*
 * Tests the skill and mission tables: fixed record layouts, the rank scaling formula, the
 * energy-cost and special-type lookups, the bar-conflict rules, and the map and chapter rows. The
 * bar tests use ConstTableSwap to put in a small skill table built by BarSkills for the life of
 * the fixture, so ConstSkillBarConflicts reads only those flags and titles. ConstSkillBarConflicts
 * returns a mask with bit i set for each bar slot i that conflicts with the candidate. The mission
 * tests check the shipped rows, then show that the world lists follow swapped rows and come back
 * when the swap ends.
 */
#include "ConstMission.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include <gtest/gtest.h>
#include <vector>

TEST(ConstSkill, RecordLayouts) {
    // The record sizes and field offsets are pinned, so any layout change in either struct fails
    // here. Each skill row's id equals its index, checked at both ends of the table.
    EXPECT_EQ(160u, sizeof(ConstSkill::CSkill));
    EXPECT_EQ(124u, sizeof(ConstMission::CMap));
    EXPECT_EQ(0u, offsetof(ConstSkill::CSkill, id));
    EXPECT_EQ(8u, offsetof(ConstSkill::CSkill, group));
    EXPECT_EQ(40u, offsetof(ConstSkill::CSkill, profession));
    EXPECT_EQ(51u, offsetof(ConstSkill::CSkill, kind));
    EXPECT_EQ(53u, offsetof(ConstSkill::CSkill, energyIndex));
    EXPECT_EQ(56u, offsetof(ConstSkill::CSkill, adrenaline));
    EXPECT_EQ(68u, offsetof(ConstSkill::CSkill, thirdPair));
    EXPECT_EQ(92u, offsetof(ConstSkill::CSkill, scaled));
    EXPECT_EQ(148u, offsetof(ConstSkill::CSkill, nameId));
    EXPECT_EQ(60u, offsetof(ConstMission::CMap, standsFor));
    EXPECT_EQ(116u, offsetof(ConstMission::CMap, nameId));
    for (uint32_t id : {0u, 1u, 1700u, 3421u})
        EXPECT_EQ(id, ConstSkillGet(id)->id);
}

TEST(ConstSkill, Scale) {
    // The cases fit linear scaling from low at rank 0 to high at rank 15, rounded to nearest. Rank
    // 8 of 10 to 40 gives 10 + 30 * 8 / 15 = 26, and of 0 to 1, rank 7 gives 0 while rank 8 gives
    // 1. Rank 20 follows the line on to 50, and rank 15 of 5 to -20 expects 0 where the line
    // reaches -20.
    static const struct { int32_t rank, low, high, value; } kCases[] = {
        {0, 10, 40, 10}, {15, 10, 40, 40}, {8, 10, 40, 26}, {12, 50, 0, 10}, {15, 5, -20, 0},
        {1, 0, 15, 1},   {7, 0, 1, 0},     {8, 0, 1, 1},    {10, 3, 6, 5},   {20, 10, 40, 50},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rank << " " << c.low << " " << c.high);
        EXPECT_EQ(c.value, ConstSkillScale(c.rank, c.low, c.high));
    }
}

TEST(ConstSkill, EnergyCostsAndSpecialTypes) {
    // Indexes 0 to 18 are the only valid ones; 19 asserts (see ConstSkillDeathTest).
    static const uint32_t kCosts[19] = {0,  1,  2,  3,  4,  5,   6,   7,   8,         9,
                                        10, 15, 25, 40, 60, 90, 135, 200, 4294967295u};
    for (uint32_t i = 0; i < 19; ++i)
        EXPECT_EQ(kCosts[i], *ConstSkillEnergyCost(i)) << i;
    for (uint32_t type = 0; type < 32; ++type) {
        // Of types 0 to 31, only 3, 15, 16 and 20 are special.
        bool special = type == 3 || type == 15 || type == 16 || type == 20;
        EXPECT_EQ(special ? 1u : 0u, ConstSkillIsSpecialType(type)) << type;
    }
}

// A plain skill has none of the repeatable, one-per-bar or three-per-bar flags and neither title 5
// nor title 6, so no bar rule applies to it.
static bool Plain(const ConstSkill::CSkill& s) {
    return !(s.flags & (0x4 | 0x10 | 0x80000)) && s.title != 5 && s.title != 6;
}

// A bar slot holds skill 0 when empty.
TEST(ConstSkill, EmptySlotTakesPartInNoRule) {
    EXPECT_TRUE(Plain(*ConstSkillGet(0)));
}

// The bar rules read flags and titles, so the tests bring skills of their
// own: one plain, one repeatable, two of one per bar, five of three per
// bar, two of title 5 and one of title 6.
enum : uint32_t {
    // Id 0 stays the empty slot, so the test skills start at 1. kThreePerBar is 5, the five
    // three-per-bar skills take 5 to 9, the titled skills take 10 to 12, and kBarSkillCount is 13.
    kPlain = 1,
    kRepeatable,
    kOnePerBarA,
    kOnePerBarB,
    kThreePerBar,  // and the four after it
    kTitle5A = kThreePerBar + 5,
    kTitle5B,
    kTitle6,
    kBarSkillCount,
};

static std::vector<ConstSkill::CSkill> BarSkills() {
    // Rows start value-initialized with zero flags. Every row, including row 0, gets
    // kConstSkillTitleNone, so only the rows set below carry titles.
    std::vector<ConstSkill::CSkill> rows(kBarSkillCount);
    for (uint32_t id = 0; id < kBarSkillCount; ++id) {
        rows[id].id = id;
        rows[id].title = kConstSkillTitleNone;
    }
    rows[kRepeatable].flags = 0x10;
    rows[kOnePerBarA].flags = rows[kOnePerBarB].flags = 0x4;
    for (uint32_t i = 0; i < 5; ++i)
        rows[kThreePerBar + i].flags = 0x80000;
    rows[kTitle5A].title = rows[kTitle5B].title = 5;
    rows[kTitle6].title = 6;
    return rows;
}

class ConstSkillBar : public testing::Test {
protected:
    // The swap lives as long as the fixture, so each test sees the 13 bar skills and the shipped
    // table returns afterwards.
    ConstTableSwap<ConstSkill::CSkill> skills{ConstSkillTable(), BarSkills()};
    // All eight slots start at 0, the empty skill.
    uint32_t bar[8] = {};
};

TEST_F(ConstSkillBar, SameSkillTwice) {
    bar[3] = kPlain;
    // A plain skill already on the bar conflicts wherever the copy is placed, even in its own
    // slot, so slot 3 is flagged in both calls.
    EXPECT_EQ(1u << 3, ConstSkillBarConflicts(kPlain, 5, bar));
    EXPECT_EQ(1u << 3, ConstSkillBarConflicts(kPlain, 3, bar));  // its own slot too
    bar[3] = kRepeatable;
    EXPECT_EQ(0u, ConstSkillBarConflicts(kRepeatable, 5, bar));
}

TEST_F(ConstSkillBar, OnePerBar) {
    bar[1] = kOnePerBarB;
    // The two one-per-bar skills differ but still conflict. Placed into slot 1, the new one
    // replaces the held one, so nothing is left to conflict with.
    EXPECT_EQ(1u << 1, ConstSkillBarConflicts(kOnePerBarA, 6, bar));
    EXPECT_EQ(0u, ConstSkillBarConflicts(kOnePerBarA, 1, bar));  // replacing it
    EXPECT_EQ(0u, ConstSkillBarConflicts(kPlain, 6, bar));
}

TEST_F(ConstSkillBar, ThreePerBar) {
    bar[7] = kThreePerBar;
    bar[6] = kThreePerBar + 1;
    bar[4] = kThreePerBar + 2;
    bar[2] = kThreePerBar + 3;
    const uint32_t fifth = kThreePerBar + 4;
    // With three-per-bar skills in slots 7, 6, 4 and 2, placing a fifth flags slots 4 and 2, mask
    // 20. The cases keep the two highest held slots and flag the lower ones.
    EXPECT_EQ((1u << 4) | (1u << 2), ConstSkillBarConflicts(fifth, 0, bar));
    // Replacing slot 7 leaves three others: only the third of them conflicts.
    EXPECT_EQ(1u << 2, ConstSkillBarConflicts(fifth, 7, bar));
    // Clearing slot 2 leaves 7, 6 and 4, so only slot 4 is flagged. Clearing 4 too leaves two,
    // which the new skill joins as the third.
    bar[2] = 0;
    EXPECT_EQ(1u << 4, ConstSkillBarConflicts(fifth, 0, bar));
    bar[4] = 0;
    EXPECT_EQ(0u, ConstSkillBarConflicts(fifth, 0, bar));
}

TEST_F(ConstSkillBar, Titles5And6) {
    bar[4] = kTitle6;
    // Title 5 and title 6 exclude each other in either direction.
    EXPECT_EQ(1u << 4, ConstSkillBarConflicts(kTitle5A, 0, bar));
    bar[4] = kTitle5A;
    EXPECT_EQ(1u << 4, ConstSkillBarConflicts(kTitle6, 0, bar));
    bar[4] = kTitle5B;
    EXPECT_EQ(0u, ConstSkillBarConflicts(kTitle5A, 0, bar));  // two of title 5
}

using ConstSkillBarDeathTest = ConstSkillBar;

// The bar's entries are the client's own: one without a row is a bug.
TEST_F(ConstSkillBarDeathTest, EntriesPastTheRowsAssert) {
    // Id 13 is one past the swapped rows, and it asserts both as the candidate and as a bar entry.
    EXPECT_EXIT(ConstSkillBarConflicts(kBarSkillCount, 0, bar), testing::ExitedWithCode(1), "ConstSkill.cpp");
    bar[6] = kBarSkillCount;
    EXPECT_EXIT(ConstSkillBarConflicts(kPlain, 0, bar), testing::ExitedWithCode(1), "ConstSkill.cpp");
}

TEST(ConstMission, Rows) {
    // Row 0 has type 13. Map 876 is the last valid row, since 877 asserts, and the pointer
    // difference shows the rows are contiguous.
    const ConstMission::CMap* empty = ConstMissionGet(0);
    EXPECT_EQ(13u, empty->type);
    EXPECT_EQ(876u, ConstMissionGet(876) - empty);
    const ConstMission::CChapterStart* first = ConstMissionChapterStart(0);
    EXPECT_EQ(248u, first->maps[0]);
    EXPECT_EQ(315u, first->maps[1]);
    EXPECT_EQ(280u, first->maps[2]);
    EXPECT_EQ(2u, first->word);
    for (uint32_t chapter : {4u, 5u}) {
        const ConstMission::CChapterStart* row = ConstMissionChapterStart(chapter);
        // Chapters 4 and 5 name map 877, one past the last map row, in all three slots.
        EXPECT_EQ(877u, row->maps[0]);
        EXPECT_EQ(877u, row->maps[1]);
        EXPECT_EQ(877u, row->maps[2]);
        EXPECT_EQ(3u, row->word);
    }
}

TEST(ConstMission, WorldLists) {
    // The six counts sum to 875, so two of the 877 map rows are in no world list.
    static const uint32_t kCounts[6] = {362, 15, 168, 183, 123, 24};
    for (uint32_t world = 0; world < 6; ++world) {
        SCOPED_TRACE(world);
        uint32_t count = 0;
        const uint32_t* ids = ConstMissionWorldMaps(world, &count);
        EXPECT_EQ(kCounts[world], count);
        for (uint32_t i = 0; i < count; ++i) {
            // Each listed id must be a valid map of that world, and the ids must rise strictly,
            // with no repeats.
            ASSERT_LT(ids[i], 877u);
            EXPECT_EQ(world, ConstMissionGet(ids[i])->world);
            if (i) {
                EXPECT_LT(ids[i - 1], ids[i]);
            }
        }
    }
}

// The lists by world follow the map rows in force, and come back with the
// shipped ones.
TEST(ConstMission, WorldListsOfSuppliedRows) {
    std::vector<uint32_t> shipped[6];
    for (uint32_t world = 0; world < 6; ++world) {
        uint32_t count = 0;
        const uint32_t* ids = ConstMissionWorldMaps(world, &count);
        shipped[world].assign(ids, ids + count);
    }
    {
        // Seven rows with only their worlds set. Rows of world 9 are outside 0 to 5 and appear in
        // no list, so each expected list holds the indexes of that world's rows.
        std::vector<ConstMission::CMap> rows(7);
        const uint32_t worlds[7] = {9, 3, 0, 3, 5, 9, 3};
        for (uint32_t i = 0; i < 7; ++i)
            rows[i].world = worlds[i];
        ConstTableSwap maps(ConstMissionTable(), rows);
        const std::vector<uint32_t> expected[6] = {{2}, {}, {}, {1, 3, 6}, {}, {4}};
        for (uint32_t world = 0; world < 6; ++world) {
            SCOPED_TRACE(world);
            // Starting count at 99 means the empty lists prove count is written, not left over
            // from before.
            uint32_t count = 99;
            const uint32_t* ids = ConstMissionWorldMaps(world, &count);
            EXPECT_EQ(expected[world], std::vector<uint32_t>(ids, ids + count));
        }
        // The swap replaced all rows, so the table holds only the seven.
        EXPECT_EQ(7u, ConstMissionTable().Count());
    }
    // Once the swap ends, the lists must equal the snapshot taken before it.
    for (uint32_t world = 0; world < 6; ++world) {
        SCOPED_TRACE(world);
        uint32_t count = 0;
        const uint32_t* ids = ConstMissionWorldMaps(world, &count);
        EXPECT_EQ(shipped[world], std::vector<uint32_t>(ids, ids + count));
    }
}

TEST(ConstSkillDeathTest, Bounds) {
    // 3422, 19, 877 and 6 are each one past the last valid index of their table. The bar rules
    // assert on such an id whether it is the candidate or an entry in slot 6.
    EXPECT_EXIT(ConstSkillGet(3422), testing::ExitedWithCode(1), "ConstSkill.cpp");
    EXPECT_EXIT(ConstSkillEnergyCost(19), testing::ExitedWithCode(1), "ConstSkill.cpp");
    uint32_t bar[8] = {};
    EXPECT_EXIT(ConstSkillBarConflicts(3422, 0, bar), testing::ExitedWithCode(1), "ConstSkill.cpp");
    bar[6] = 3422;
    EXPECT_EXIT(ConstSkillBarConflicts(1, 0, bar), testing::ExitedWithCode(1), "ConstSkill.cpp");
    EXPECT_EXIT(ConstMissionGet(877), testing::ExitedWithCode(1), "ConstMission.cpp");
    EXPECT_EXIT(ConstMissionChapterStart(6), testing::ExitedWithCode(1), "ConstMission.cpp");
    uint32_t count;
    EXPECT_EXIT(ConstMissionWorldMaps(6, &count), testing::ExitedWithCode(1), "ConstMission.cpp");
}
