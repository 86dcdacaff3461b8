/*
 * Tests the constant skill and mission tables. It covers record sizes and field offsets, lookup by
 * id, rank scaling, the energy cost table, the skill-bar conflict rules, and the map, chapter and
 * world rows. The bar tests pick skills by the flag and title fields each rule reads, not by fixed
 * ids. Their fixture first checks that skill 0, used for an empty bar slot, takes part in no rule.
 * Out-of-range indexes end the process with exit code 1 and a message naming the source file.
 */
#include "ConstMission.h"
#include "ConstSkill.h"
#include <gtest/gtest.h>
#include <functional>
#include <vector>

TEST(ConstSkill, RecordLayouts) {
    // The offsets include odd ones such as 51 and 53, so a change to any field's type or order
    // shows up here.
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
    // A skill row's id equals its index, from the first to the last valid id, 3421.
    for (uint32_t id : {0u, 1u, 1700u, 3421u})
        EXPECT_EQ(id, ConstSkillGet(id)->id);
}

TEST(ConstSkill, Scale) {
    // The cases fit a line from low at rank 0 to high at rank 15, rounded to nearest. Rank 8 of
    // 10..40 gives 10 + 30·8/15 = 26. Rank 7 of 0..1 gives 0.47, so 0, while rank 8 gives 1. Rank
    // 20 runs past high to 50, and a negative result such as 5..−20 at rank 15 becomes 0.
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
    // Nineteen entries: index 18 holds the all-ones value and index 19 is out of range. The
    // special types are exactly 3, 15, 16 and 20 among 0 to 31.
    static const uint32_t kCosts[19] = {0,  1,  2,  3,  4,  5,   6,   7,   8,         9,
                                        10, 15, 25, 40, 60, 90, 135, 200, 4294967295u};
    for (uint32_t i = 0; i < 19; ++i)
        EXPECT_EQ(kCosts[i], *ConstSkillEnergyCost(i)) << i;
    for (uint32_t type = 0; type < 32; ++type) {
        bool special = type == 3 || type == 15 || type == 16 || type == 20;
        EXPECT_EQ(special ? 1u : 0u, ConstSkillIsSpecialType(type)) << type;
    }
}

// Skills are taken from the table by what the rule looks at, so the cases
// hold whatever the rows' content.
static uint32_t FindSkill(const std::function<bool(const ConstSkill::CSkill&)>& wanted,
                          const std::vector<uint32_t>& taken = {}) {
    // Starting at 1 keeps skill 0 from being picked. Ids in taken are skipped, so repeated calls
    // give distinct skills. kConstSkillCount means nothing matched, which callers assert against.
    for (uint32_t id = 1; id < kConstSkillCount; ++id) {
        const ConstSkill::CSkill& s = *ConstSkillGet(id);
        bool used = false;
        for (uint32_t t : taken)
            used |= t == id;
        if (!used && wanted(s))
            return id;
    }
    return kConstSkillCount;
}

// True when, of the three flag bits the bar rules read, exactly those in flags are set and the
// title is neither 5 nor 6, so a chosen skill triggers only the rule under test.
static bool Plain(const ConstSkill::CSkill& s, uint32_t flags) {
    return (s.flags & (0x4 | 0x10 | 0x80000)) == flags && s.title != 5 && s.title != 6;
}

class ConstSkillBar : public testing::Test {
protected:
    void SetUp() override {
        const ConstSkill::CSkill& empty = *ConstSkillGet(0);
        ASSERT_TRUE(Plain(empty, 0)) << "the empty slot's skill must take part in no rule";
    }
    // Eight slots of skill ids, all 0 at the start of each test. Conflict results are bit masks
    // over these slot indexes.
    uint32_t bar[8] = {};
};

TEST_F(ConstSkillBar, SameSkillTwice) {
    // Without 0x10 a skill may be on the bar once; with it, the skill may repeat.
    uint32_t once = FindSkill([](const auto& s) { return Plain(s, 0); });
    uint32_t repeatable = FindSkill([](const auto& s) { return Plain(s, 0x10); });
    ASSERT_LT(once, kConstSkillCount);
    ASSERT_LT(repeatable, kConstSkillCount);
    bar[3] = once;
    EXPECT_EQ(1u << 3, ConstSkillBarConflicts(once, 5, bar));
    EXPECT_EQ(1u << 3, ConstSkillBarConflicts(once, 3, bar));  // its own slot too
    bar[3] = repeatable;
    EXPECT_EQ(0u, ConstSkillBarConflicts(repeatable, 5, bar));
}

TEST_F(ConstSkillBar, OnePerBar) {
    // Two different skills flagged 0x4 conflict unless the new one replaces the other's slot. Only
    // b is asserted, because finding b means a was found first.
    uint32_t a = FindSkill([](const auto& s) { return Plain(s, 0x4); });
    uint32_t b = FindSkill([](const auto& s) { return Plain(s, 0x4); }, {a});
    ASSERT_LT(b, kConstSkillCount);
    bar[1] = b;
    EXPECT_EQ(1u << 1, ConstSkillBarConflicts(a, 6, bar));
    EXPECT_EQ(0u, ConstSkillBarConflicts(a, 1, bar));  // replacing it
}

TEST_F(ConstSkillBar, ThreePerBar) {
    std::vector<uint32_t> skills;
    for (int i = 0; i < 5; ++i) {
        skills.push_back(FindSkill([](const auto& s) { return Plain(s, 0x80000); }, skills));
        ASSERT_LT(skills.back(), kConstSkillCount);
    }
    bar[7] = skills[0];
    bar[6] = skills[1];
    bar[4] = skills[2];
    bar[2] = skills[3];
    // With the new skill, two others fit. Counting from slot 7 downward, slots 7 and 6 are allowed
    // and 4 and 2 are flagged.
    EXPECT_EQ((1u << 4) | (1u << 2), ConstSkillBarConflicts(skills[4], 0, bar));
    // Replacing slot 7 leaves three others: only the third of them conflicts.
    EXPECT_EQ(1u << 2, ConstSkillBarConflicts(skills[4], 7, bar));
    bar[2] = 0;
    EXPECT_EQ(1u << 4, ConstSkillBarConflicts(skills[4], 0, bar));
    bar[4] = 0;
    EXPECT_EQ(0u, ConstSkillBarConflicts(skills[4], 0, bar));
}

TEST_F(ConstSkillBar, Titles5And6) {
    auto titled = [](uint32_t title) {
        // 0x80014 is 0x80000 | 0x10 | 0x4, so a chosen skill carries none of the other rules'
        // flags. Titles 5 and 6 conflict with each other in either direction, while two title 5
        // skills do not.
        return [title](const ConstSkill::CSkill& s) { return !(s.flags & 0x80014) && s.title == title; };
    };
    uint32_t otherFive = FindSkill(titled(5));
    uint32_t five = FindSkill(titled(5), {otherFive});
    uint32_t six = FindSkill(titled(6));
    ASSERT_LT(five, kConstSkillCount);
    ASSERT_LT(six, kConstSkillCount);
    ASSERT_LT(otherFive, kConstSkillCount);
    bar[4] = six;
    EXPECT_EQ(1u << 4, ConstSkillBarConflicts(otherFive, 0, bar));
    bar[4] = otherFive;
    EXPECT_EQ(1u << 4, ConstSkillBarConflicts(six, 0, bar));
    bar[4] = five;
    EXPECT_EQ(0u, ConstSkillBarConflicts(otherFive, 0, bar));  // two of title 5
}

TEST(ConstMission, Rows) {
    // Map rows are contiguous: map 876 is 876 records after map 0. Chapters 4 and 5 point all
    // three maps at 877, one past the last valid map id.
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
        EXPECT_EQ(877u, row->maps[0]);
        EXPECT_EQ(877u, row->maps[1]);
        EXPECT_EQ(877u, row->maps[2]);
        EXPECT_EQ(3u, row->word);
    }
}

TEST(ConstMission, WorldLists) {
    static const uint32_t kCounts[6] = {362, 15, 168, 183, 123, 24};
    // Each world's list is strictly ascending and holds only ids below 877, and every listed map's
    // world field matches the list it is in.
    for (uint32_t world = 0; world < 6; ++world) {
        SCOPED_TRACE(world);
        uint32_t count = 0;
        const uint32_t* ids = ConstMissionWorldMaps(world, &count);
        EXPECT_EQ(kCounts[world], count);
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_LT(ids[i], 877u);
            EXPECT_EQ(world, ConstMissionGet(ids[i])->world);
            if (i) {
                EXPECT_LT(ids[i - 1], ids[i]);
            }
        }
    }
}

TEST(ConstSkillDeathTest, Bounds) {
    // The limits are 3422 skills, 19 energy costs, 877 maps, and 6 chapters and worlds. An invalid
    // id already on the bar, here in slot 6, also ends the process.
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
