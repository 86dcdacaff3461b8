/*
 * Checks that RectIsTallerThanWide gives 1 only when the height (rect[3] - rect[1]) exceeds the
 * width (rect[2] - rect[0]), with square and empty rects giving 0. It also checks that a rect
 * whose far edge lies before its near edge asserts.
 */
#include "RtlRect.h"
#include <gtest/gtest.h>

namespace {

TEST(RtlRect, TallerThanWide) {
    const struct {
        float rect[4];
        int taller;
    } kCases[] = {
        {{0, 0, 20, 100}, 1},
        {{0, 0, 100, 20}, 0},
        {{5, 5, 15, 15}, 0},  // square: not taller
        {{-30, -10, -25, 0}, 1},
        {{0, 0, 0, 0}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rect[0] << ", " << c.rect[1] << ", " << c.rect[2] << ", " << c.rect[3]);
        EXPECT_EQ(c.taller, RectIsTallerThanWide(c.rect));
    }
}

TEST(RtlRectDeathTest, InvertedRectAsserts) {
    const float flipped[4] = {0, 10, 5, 0};
    const float mirrored[4] = {10, 0, 0, 5};
    EXPECT_EXIT(RectIsTallerThanWide(flipped), testing::ExitedWithCode(1), "RtlRect");
    EXPECT_EXIT(RectIsTallerThanWide(mirrored), testing::ExitedWithCode(1), "RtlRect");
}

}  // namespace
