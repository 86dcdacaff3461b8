/*
 * Tests the item dye code, where ConstItemColorGetDye turns a dye value, flags and material into
 * five tint floats. With flags 0x20000000 the value holds 4-bit colour groups: each usable
 * colour's byte entry is taken from the colour-by-material grid and merged by ConstItemColorMix,
 * and ConstItemColorTintOf converts the result. With flags 0 or 0x100 the value's bit fields map
 * straight to the five floats, and values with no usable colour give the undyed tint.
 * ConstTableSwap puts the test's own rows in place of a table, and ConstLogCapture collects the
 * lines logged during its scope.
 */
#include "ConstItem.h"
#include "ConstItemLocal.h"
#include "ConstLogSupport.h"
#include "ConstTableSwap.h"
#include <gtest/gtest.h>
#include <cstring>

// Reinterprets the bits with memcpy, so expected tints compare exactly as generated rather than
// through a decimal rounding.
static float FloatOf(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

// The tint of an entry by the published formulas, in double precision.
static void ExpectTintOf(const uint8_t* e, const float* t) {
    // For example the entry {128, 64, 0, 64, 128} gives 0, 1, 0, 1 and 1.
    const double pi = 3.14159265358979;
    EXPECT_NEAR((e[0] - 128) / 255.0, t[0], 1e-6);
    EXPECT_NEAR(e[1] / 64.0, t[1], 1e-6);
    EXPECT_NEAR(e[2] * pi / 128.0, t[2], 1e-5);
    EXPECT_NEAR(e[3] / 64.0, t[3], 1e-6);
    EXPECT_NEAR(e[4] / 128.0, t[4], 1e-6);
}

// The undyed tint is the packed form of 57400 (0xE038). Its fields, from the top, are 3, 2, 0, 14
// and 0, giving t0 = 0, t1 = 1, t2 = 0, t3 = 14 x 2.214 / 31 and t4 = 1.
static void ExpectUndyed(const float* t) {
    EXPECT_NEAR(0.0, t[0], 1e-6);
    EXPECT_NEAR(1.0, t[1], 1e-6);
    EXPECT_NEAR(0.0, t[2], 1e-6);
    EXPECT_FLOAT_EQ(float(14 * 2.214 / 31), t[3]);
    EXPECT_NEAR(1.0, t[4], 1e-6);
}

// The result is 1 only for value 57400 with flags 0 or value 0 with flags 0x20000000; every other
// mix tried gives 0.
TEST(ConstItemColor, IsDefault) {
    EXPECT_EQ(1u, ConstItemColorIsDefault(57400, 0));
    EXPECT_EQ(1u, ConstItemColorIsDefault(0, 0x20000000));
    EXPECT_EQ(0u, ConstItemColorIsDefault(57400, 0x20000000));
    EXPECT_EQ(0u, ConstItemColorIsDefault(0, 0));
    EXPECT_EQ(0u, ConstItemColorIsDefault(2, 0x20000000));
}

// Fields sit at bits 14-15 (t0 = -0.25 + 0.25 f / 3), 12-13 (t1 = 0.5 + 0.25 f), 7-11 (t2 = f x
// 2pi / 31), 2-6 (t3 = f x 2.214 / 31) and 0-1 (t4 = 1 + 0.1 f). The material does not enter this
// form.
TEST(ConstItemColor, PackedValues) {
    float t[5];
    ConstItemColorGetDye(57400, 0, 7, t);
    ExpectUndyed(t);
    // Every field at its largest value gives the maxima, 0 the minima.
    ConstItemColorGetDye(0xffff, 0x100, 0, t);
    EXPECT_NEAR(0.0, t[0], 1e-6);
    EXPECT_NEAR(1.25, t[1], 1e-6);
    EXPECT_NEAR(6.2831855, t[2], 1e-5);
    EXPECT_NEAR(2.214, t[3], 1e-5);
    EXPECT_NEAR(1.3, t[4], 1e-6);
    ConstItemColorGetDye(0, 0, 0, t);
    EXPECT_NEAR(-0.25, t[0], 1e-6);
    EXPECT_NEAR(0.5, t[1], 1e-6);
    EXPECT_NEAR(0.0, t[2], 1e-6);
    EXPECT_NEAR(0.0, t[3], 1e-6);
    EXPECT_NEAR(1.0, t[4], 1e-6);
    // t2 = 5 x 2pi / 31, t3 = 9 x 2.214 / 31, the others as before.
    ConstItemColorGetDye((1u << 14) | (3u << 12) | (5u << 7) | (9u << 2) | 2u, 0, 0, t);
    EXPECT_NEAR(-0.25 + 0.25 / 3, t[0], 1e-6);
    EXPECT_NEAR(1.25, t[1], 1e-6);
    EXPECT_NEAR(5 * 6.2831855 / 31, t[2], 1e-5);
    EXPECT_NEAR(9 * 2.214 / 31, t[3], 1e-5);
    EXPECT_NEAR(1.2, t[4], 1e-6);
}

// Colours 1..13 alone equal their own grid entry converted; 0 and 14 name no colour.
TEST(ConstItemColor, SingleColourIsItsEntry) {
    for (uint32_t color = 1; color < 14; ++color) {
        for (uint32_t material : {0u, 1u, 49u}) {
            SCOPED_TRACE(testing::Message() << color << " " << material);
            float t[5];
            ConstItemColorGetDye(color, 0x20000000, material, t);
            ExpectTintOf(ConstItemDyeTint(color, material), t);
        }
    }
}

// Dye colours come with items from the server: on a tint table of three
// colours that the test supplies, colour 2 is its entry and colour 3 has no
// row, alone (logged, undyed) or among others (skipped).
TEST(ConstItemColor, ColoursPastTheSuppliedRows) {
    // Each entry depends on the colour and material, so the three rows are distinct and a wrong
    // lookup shows up.
    std::vector<ConstItem::CDyeTints> rows(3);
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t m = 0; m < kConstItemMaterialCount; ++m) {
            const uint8_t entry[5] = {uint8_t(10 * c), uint8_t(20 + c), uint8_t(40 * c), uint8_t(m), 100};
            memcpy(rows[c].materials[m], entry, 5);
        }
    ConstTableSwap tints(ConstItemDyeTintTable(), rows);
    float t[5];
    {
        ConstLogCapture log;
        ConstItemColorGetDye(2, 0x20000000, 7, t);
        ExpectTintOf(rows[2].materials[7], t);
        EXPECT_TRUE(log.Lines().empty());
    }
    {
        ConstLogCapture log;
        ConstItemColorGetDye(3, 0x20000000, 7, t);
        ExpectUndyed(t);
        EXPECT_TRUE(log.Has(L"ConstItemColorGetDye()"));
    }
    // 0x32 holds colours 2 and 3, so the result equals mixing colour 2's entry alone, with no log
    // check needed.
    ConstItemColorGetDye(0x32, 0x20000000, 7, t);
    uint8_t mixed[5];
    ConstItemColorMix(&rows[2].materials[7], 1, mixed);
    ExpectTintOf(mixed, t);
}

// Material 50 and 0xffffffff both give exactly the result of material 1, for a single colour and
// for a two-colour group.
TEST(ConstItemColor, MaterialAbove49IsMaterial1) {
    float a[5], b[5];
    for (uint32_t value : {3u, 0x52u}) {
        ConstItemColorGetDye(value, 0x20000000, 50, a);
        ConstItemColorGetDye(value, 0x20000000, 1, b);
        EXPECT_EQ(0, memcmp(a, b, sizeof(a)));
        ConstItemColorGetDye(value, 0x20000000, 0xffffffff, a);
        EXPECT_EQ(0, memcmp(a, b, sizeof(a)));
    }
}

// Expected entries and tints from MakeConstItemColorCases.py.
static const struct {
    // How many of the four entries are used, from 1 to 4.
    uint32_t count;
    uint8_t entries[4][5];
    uint8_t mixed[5];
    uint32_t tint[5];
} kMixCases[] = {
    {1, {{128, 64, 0, 64, 128}}, {128, 74, 0, 70, 128}, {0x00000000, 0x3f940000, 0x00000000, 0x3f8c0000, 0x3f800000}},
    {1, {{120, 40, 36, 48, 108}}, {120, 50, 36, 54, 118}, {0xbd008081, 0x3f480000, 0x3f6231d6, 0x3f580000, 0x3f6c0000}},
    {2, {{200, 30, 170, 90, 200}, {10, 250, 85, 20, 40}}, {105, 150, 158, 33, 111},
     {0xbdb8b8b9, 0x40160000, 0x40782f92, 0x3f040000, 0x3f5e0000}},
    {3, {{128, 64, 0, 64, 128}, {128, 64, 85, 64, 128}, {128, 64, 170, 64, 128}}, {128, 74, 170, 7, 86},
     {0x00000000, 0x3f940000, 0x40858487, 0x3de00000, 0x3f2c0000}},
    {4, {{0, 255, 255, 255, 255}, {255, 255, 12, 33, 0}, {77, 1, 140, 64, 64}, {130, 128, 220, 10, 250}},
     {115, 169, 215, 10, 130}, {0xbd50d0d1, 0x40290000, 0x40a8dc51, 0x3e200000, 0x3f820000}},
};

// Mixed bytes are compared one by one, then the tint bit for bit. Even one entry is changed by
// mixing: {128, 64, 0, 64, 128} becomes {128, 74, 0, 70, 128}.
TEST(ConstItemColor, MixingSteps) {
    for (const auto& c : kMixCases) {
        SCOPED_TRACE(testing::Message() << c.count << " colours, first hue " << int(c.entries[0][2]));
        uint8_t mixed[5];
        ConstItemColorMix(c.entries, c.count, mixed);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(c.mixed[k], mixed[k]) << k;
        float t[5];
        ConstItemColorTintOf(mixed, t);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(FloatOf(c.tint[k]), t[k]) << k;
    }
}

// Groups are read from the lowest; 0, 14 and 15 are skipped.
TEST(ConstItemColor, GroupsMixTheirColours) {
    // Nibbles are read from the lowest. For example 0x3D0A gives 10, then skips 0, then 13 and 3,
    // and 0xF0F2 gives only 2.
    static const struct { uint32_t value; uint32_t colors[4]; uint32_t count; } kCases[] = {
        {0xE2, {2}, 1}, {0x2E, {2}, 1}, {0xF0F2, {2}, 1}, {0x52, {2, 5}, 2},
        {0x3D0A, {10, 13, 3}, 3}, {0x1234, {4, 3, 2, 1}, 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.value);
        for (uint32_t material : {0u, 17u}) {
            uint8_t entries[4][5];
            for (uint32_t i = 0; i < c.count; ++i)
                memcpy(entries[i], ConstItemDyeTint(c.colors[i], material), 5);
            uint8_t mixed[5];
            ConstItemColorMix(entries, c.count, mixed);
            float expected[5], t[5];
            ConstItemColorTintOf(mixed, expected);
            ConstItemColorGetDye(c.value, 0x20000000, material, t);
            EXPECT_EQ(0, memcmp(expected, t, sizeof(t)));
        }
    }
}

// Dye values come from the game server: a value naming no colour gets the
// undyed tint, and colours past the fourth are left out.
TEST(ConstItemColor, ValuesWithoutAColour) {
    for (uint32_t value : {0u, 14u, 15u, 0xEEu, 0xF0u, 0xFEFE0000u}) {
        SCOPED_TRACE(value);
        // -9 in every field makes a call that writes nothing fail the undyed check.
        float t[5] = {-9, -9, -9, -9, -9};
        ConstItemColorGetDye(value, 0x20000000, 3, t);
        ExpectUndyed(t);
    }
    float five[5], four[5];
    // The fifth nibble, 6, is dropped, so 0x61234 matches 0x1234.
    ConstItemColorGetDye(0x61234, 0x20000000, 3, five);
    ConstItemColorGetDye(0x1234, 0x20000000, 3, four);
    EXPECT_EQ(0, memcmp(five, four, sizeof(five)));
}

TEST(ConstItemColor, DyeIds) {
    // Indexes 8 and 9, and any past the table, give 0.
    static const uint32_t kIds[] = {9, 2, 3, 4, 5, 6, 7, 8, 0, 0};
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(kIds[i], ConstItemColorDyeId(i)) << i;
    EXPECT_EQ(0u, ConstItemColorDyeId(0xffffffff));
}

TEST(ConstItemColorDeathTest, TintGridBounds) {
    // The grid runs over colours 0..13 and materials 0..49; one past either exits with code 1.
    EXPECT_EXIT(ConstItemDyeTint(14, 0), testing::ExitedWithCode(1), "ConstItem.cpp");
    EXPECT_EXIT(ConstItemDyeTint(0, 50), testing::ExitedWithCode(1), "ConstItem.cpp");
}
