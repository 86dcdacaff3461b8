#include "Color.h"
#include <gtest/gtest.h>

// The expected values come from MakeColorCases.py, which runs the
// conversion rule with every step rounded to single precision. Green and
// blue show the decimal constants: their hues are 0.333333 and 0.666666 as
// floats, not exact thirds.
#include "ColorCases.inc"

TEST(Color, RgbToHsl) {
    for (const auto& c : kRgbToHslCases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
        float h = -1, s = -1, l = -1;
        ColorRgbToHsl(c.r, c.g, c.b, &h, &s, &l);
        EXPECT_EQ(c.h, h);
        EXPECT_EQ(c.s, s);
        EXPECT_EQ(c.l, l);
    }
}

TEST(Color, HslToRgb) {
    for (const auto& c : kHslToRgbCases) {
        SCOPED_TRACE(testing::Message() << c.h << " " << c.s << " " << c.l);
        float r = -1, g = -1, b = -1;
        ColorHslToRgb(c.h, c.s, c.l, &r, &g, &b);
        EXPECT_EQ(c.r, r);
        EXPECT_EQ(c.g, g);
        EXPECT_EQ(c.b, b);
    }
}

TEST(Color, AverageRoundsUp) {
    const uint8_t two[] = {0, 10, 255, 1, 11, 255};
    uint8_t out[3];
    ColorAverageRgb(2, two, out);
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(11, out[1]);
    EXPECT_EQ(255, out[2]);
    const uint8_t three[] = {0, 0, 0, 0, 0, 0, 1, 2, 3};
    ColorAverageRgb(3, three, out);
    EXPECT_EQ(1, out[0]);  // 1/3 rounded up
    EXPECT_EQ(1, out[1]);
    EXPECT_EQ(1, out[2]);
    ColorAverageRgb(1, three + 6, out);
    EXPECT_EQ(3, out[2]);
}

TEST(ColorDeathTest, AverageOfNothing) {
    uint8_t out[3];
    const uint8_t pixel[3] = {};
    EXPECT_EXIT(ColorAverageRgb(0, pixel, out), testing::ExitedWithCode(1), "/Color\\.cpp\\(\\d+\\)");
}
