/*
 * Checks team colours, names and tints, and that team 0 is answered as team 7 and logged. It also
 * checks how a tabard's colour and level pack into one byte and which tint that byte gives. The
 * guild tests cover cape image ids and service costs, with bounds ending the process. Team lookups
 * fill caller-owned storage and are compared with exact float equality, except the first tint
 * value, which uses a tolerance.
 */
#include "ConstColor.h"
#include "ConstGuild.h"
#include "ConstLogSupport.h"
#include <gtest/gtest.h>
#include <cstring>
#include <set>

namespace {

#include "ConstColorCases.inc"

using ConstColor::CTint;

// Teams 7, 8, 9 and 0xFFFFFFFF all get the same grey colours, name and tint.
const struct {
    uint32_t team, primary, secondary, nameId;
    float tint[5];
} kTeams[] = {
    {1, 0xFF0000FF, 0xFF99CCFF, 2174, {0, 1, 3.89f, 0.59f, 1}},
    {2, 0xFFFF0000, 0xFFFF9999, 2175, {0, 1, 0, 1.01f, 1}},
    {3, 0xFFFFFF00, 0xFFFFFF99, 2176, {0, 1, 1.05f, 1.18f, 1.08f}},
    {4, 0xFF00FFFF, 0xFF99FFFF, 2177, {0, 1, 3, 0.73f, 1}},
    {5, 0xFFFF00FF, 0xFFFF99FF, 2178, {0, 1, 4.68f, 0.66f, 1.09f}},
    {6, 0xFF00FF00, 0xFF99FF99, 2179, {0, 1, 1.89f, 0.73f, 1}},
    {7, 0xFF606060, 0xFFCCCCCC, 2180, {0, 1, 0, 0, 1}},
    {8, 0xFF606060, 0xFFCCCCCC, 2180, {0, 1, 0, 0, 1}},
    {9, 0xFF606060, 0xFFCCCCCC, 2180, {0, 1, 0, 0, 1}},
    {0xFFFFFFFF, 0xFF606060, 0xFFCCCCCC, 2180, {0, 1, 0, 0, 1}},
};

// The primary and secondary lookups write into the caller's variable and return that same pointer.
// Tints are compared exactly, value by value.
void ExpectTeam(uint32_t team, uint32_t primary, uint32_t secondary, uint32_t nameId, const float* tint) {
    uint32_t colour = 0;
    EXPECT_EQ(&colour, ConstColorTeamPrimary(&colour, team));
    EXPECT_EQ(primary, colour);
    EXPECT_EQ(&colour, ConstColorTeamSecondary(&colour, team));
    EXPECT_EQ(secondary, colour);
    EXPECT_EQ(nameId, ConstColorTeamNameId(team));
    const CTint* t = ConstColorTeamTint(team);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tint[i], t->t[i]) << i;
}

// No listed team writes a log line, including 0xFFFFFFFF.
TEST(ConstColor, Teams) {
    ConstLogCapture log;
    for (const auto& c : kTeams) {
        SCOPED_TRACE(c.team);
        ExpectTeam(c.team, c.primary, c.secondary, c.nameId, c.tint);
    }
    EXPECT_TRUE(log.Lines().empty());
    // In memory: blue, green, red, alpha.
    uint32_t colour;
    ConstColorTeamSecondary(&colour, 1);
    // 0xFF99CCFF held low byte first gives FF, CC, 99, FF.
    const uint8_t bytes[] = {0xFF, 0xCC, 0x99, 0xFF};
    EXPECT_EQ(0, memcmp(bytes, &colour, 4));
}

// Team 0 gets team 7's grey values, and each of the four lookups logs a line naming itself.
TEST(ConstColor, TeamZeroFromTheServerIsLoggedAndAnsweredAsTeamSeven) {
    ConstLogCapture log;
    const auto& grey = kTeams[6];
    ExpectTeam(0, grey.primary, grey.secondary, grey.nameId, grey.tint);
    EXPECT_TRUE(log.Has(L"ConstColorTeamPrimary()"));
    EXPECT_TRUE(log.Has(L"ConstColorTeamSecondary()"));
    EXPECT_TRUE(log.Has(L"ConstColorTeamNameId()"));
    EXPECT_TRUE(log.Has(L"ConstColorTeamTint()"));
}

// The first value is compared within float tolerance and the other four exactly.
void ExpectTint(uint32_t value, float t0, const float* rest) {
    CTint t;
    ConstColorTabardTintPacked(value, &t);
    EXPECT_FLOAT_EQ(t0, t.t[0]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rest[i], t.t[i + 1]) << i;
}

// The loop below passes the high nibble as the colour and the low nibble as the level. Bytes 0x00
// and 0x0F share colour 0's last four values and differ only in the first: -0.4 against 0.4.
TEST(ConstColor, TabardTints) {
    const float colour0[] = {1, 0, 1, 1};
    const float colour15[] = {1, 0, 0, 1};
    ExpectTint(0x00, -0.4f, colour0);
    ExpectTint(0x0F, 0.4f, colour0);
    ExpectTint(0xFF, 0.6f, colour15);
    // Every byte against the single-precision rule.
    for (uint32_t value = 0; value < 256; ++value) {
        // Each byte's packed tint must match, bit for bit, the tint built from its colour and
        // level. The first value's bits must match the table from the included cases file.
        SCOPED_TRACE(value);
        CTint packed, unpacked;
        ConstColorTabardTintPacked(value, &packed);
        ConstColorTabardTint({value >> 4, value & 15}, &unpacked);
        uint32_t bits;
        memcpy(&bits, &packed.t[0], 4);
        EXPECT_EQ(kTabardT0Bits[value], bits);
        EXPECT_EQ(0, memcmp(&packed, &unpacked, sizeof packed));
    }
    const float colour13[] = {1, 5.55f, 1, 0.15f};
    CTint t;
    // Colour 13 at level 0 gives -0.4, the same first value as colour 0 at level 0, but its own
    // last four values.
    ConstColorTabardTint({13, 0}, &t);
    EXPECT_EQ(-0.4f, t.t[0]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(colour13[i], t.t[i + 1]) << i;
}

TEST(ConstColor, TabardPacking) {
    // The colour goes in the high nibble and the level in the low one: {3, 7} packs to 0x37, and
    // 0xA5 unpacks to colour 10, level 5.
    EXPECT_EQ(0x37u, ConstColorTabardPack({3, 7}));
    EXPECT_EQ(0xF0u, ConstColorTabardPack({15, 0}));
    EXPECT_EQ(0x0Fu, ConstColorTabardPack({0, 15}));
    ConstColor::CTabardColor c = ConstColorTabardUnpack(0xA5);
    EXPECT_EQ(10u, c.color);
    EXPECT_EQ(5u, c.level);
}

// There are 174 emblems, but only 172 count as choices. Every emblem, shape base, shape trim and
// pattern id must be non-zero and distinct across all three tables, since they share one set.
TEST(ConstGuild, CapeImages) {
    EXPECT_EQ(174u, ConstGuildTabardEmblemCount());
    EXPECT_EQ(172u, ConstGuildTabardEmblemChoices());
    EXPECT_EQ(9u, ConstGuildTabardShapeCount());
    EXPECT_EQ(32u, ConstGuildTabardPatternCount());
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < 174; ++i)
        EXPECT_TRUE(*ConstGuildTabardEmblem(i) && ids.insert(*ConstGuildTabardEmblem(i)).second) << i;
    for (uint32_t i = 0; i < 9; ++i) {
        const ConstGuild::CTabardShape* s = ConstGuildTabardShape(i);
        EXPECT_TRUE(s->base && ids.insert(s->base).second) << i;
        EXPECT_TRUE(s->trim && ids.insert(s->trim).second) << i;
    }
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_TRUE(*ConstGuildTabardPattern(i) && ids.insert(*ConstGuildTabardPattern(i)).second) << i;
    // Beyond a table: entry 0, without an assertion.
    for (uint32_t index : {174u, 175u, 0xFFFFFFFFu})
        EXPECT_EQ(ConstGuildTabardEmblem(0), ConstGuildTabardEmblem(index)) << index;
    // Out-of-range indexes give entry 0's pointer and do not exit. The checks that follow make
    // sure the last entries are not entry 0 itself.
    for (uint32_t index : {9u, 10u, 0xFFFFFFFFu})
        EXPECT_EQ(ConstGuildTabardShape(0), ConstGuildTabardShape(index)) << index;
    for (uint32_t index : {32u, 33u, 0xFFFFFFFFu})
        EXPECT_EQ(ConstGuildTabardPattern(0), ConstGuildTabardPattern(index)) << index;
    EXPECT_NE(ConstGuildTabardEmblem(0), ConstGuildTabardEmblem(173));
    EXPECT_NE(ConstGuildTabardShape(0), ConstGuildTabardShape(8));
    EXPECT_NE(ConstGuildTabardPattern(0), ConstGuildTabardPattern(31));
}

// Fifteen services, each with the gold cost listed and a second value of 0. Service 15 ends the
// process.
TEST(ConstGuild, ServiceCosts) {
    const uint32_t kGold[] = {1000,   10000, 100000, 50000, 100000, 100000, 25000, 50000,
                              100000, 10000, 25000,  10000, 10000,  10000,  10000};
    for (uint32_t s = 0; s < 15; ++s) {
        uint32_t gold = 1, second = 1;
        ConstGuildServiceCost(s, &gold, &second);
        EXPECT_EQ(kGold[s], gold) << s;
        EXPECT_EQ(0u, second) << s;
    }
}

// Colour and level must each be below 16, a packed value below 256, and the tint output non-null.
TEST(ConstColorDeathTest, Bounds) {
    CTint t;
    uint32_t gold, second;
    EXPECT_EXIT(ConstGuildServiceCost(15, &gold, &second), testing::ExitedWithCode(1), "ConstGuild.cpp");
    EXPECT_EXIT(ConstColorTabardPack({16, 0}), testing::ExitedWithCode(1), "ConstColor.cpp");
    EXPECT_EXIT(ConstColorTabardPack({0, 16}), testing::ExitedWithCode(1), "ConstColor.cpp");
    EXPECT_EXIT(ConstColorTabardUnpack(256), testing::ExitedWithCode(1), "ConstColor.cpp");
    EXPECT_EXIT(ConstColorTabardTint({0, 16}, &t), testing::ExitedWithCode(1), "ConstColor.cpp");
    EXPECT_EXIT(ConstColorTabardTint({16, 0}, &t), testing::ExitedWithCode(1), "ConstColor.cpp");
    EXPECT_EXIT(ConstColorTabardTint({0, 0}, nullptr), testing::ExitedWithCode(1), "ConstColor.cpp");
    EXPECT_EXIT(ConstColorTabardTintPacked(256, &t), testing::ExitedWithCode(1), "ConstColor.cpp");
}

}  // namespace
