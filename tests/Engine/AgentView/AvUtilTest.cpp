#include "AvUtil.h"
#include <gtest/gtest.h>
#include <cmath>

constexpr uint32_t kNone = kAvSeqNone;

TEST(AvUtil, SequenceFallbacks) {
    static const struct {
        uint32_t key, first, second;
    } kCases[] = {
        {0x34D2901F, 0x337C96C1, 0x3712868A},  // two fallbacks
        {0x337C96C1, 0x3712868A, kNone},       // one
        {0x33E47BF0, kNone, kNone},            // a row without any
        {0x365BE353, 0x365BEA51, 0x337428C9},  // the last row
        {0x12345678, kNone, kNone},            // no row at all
        {kNone, kNone, kNone},                 // the empty slots' marker is no key
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.key, AvSeqFallback(c.key, 0));
        EXPECT_EQ(c.first, AvSeqFallback(c.key, 1));
        EXPECT_EQ(c.second, AvSeqFallback(c.key, 2));
    }
}

TEST(AvUtil, SuffixCodesAreRegisteredWithTheModelLayer) {
    // Index rule: c - 'a', one less past each of j, u and y.
    static const struct {
        char letter;
        int32_t index;
    } kLetters[] = {{'b', 1}, {'h', 7}, {'w', 20}, {'s', 17}, {'u', 19}, {'t', 18}, {'p', 14}, {'d', 3}, {0, -0x61}};
    for (const auto& c : kLetters) {
        SCOPED_TRACE(c.letter);
        EXPECT_EQ(c.index, AvSeqSuffixIndex(c.letter));
        // 0x337C96C1 has the suffix class; 0x33E47BF0 has none.
        const uint32_t code = 0x337C96C1u * 23u + uint32_t(c.index) - 0x20000000u;
        EXPECT_EQ(code, AvSeqSuffixCode(0x337C96C1, c.letter));
        EXPECT_EQ(kAvSeqSuffixClass, ModelGetSequenceCodeClass(code));
        EXPECT_EQ(0xFFFFFFFFu, ModelGetSequenceCodeClass(AvSeqSuffixCode(0x33E47BF0, c.letter)));
    }
    EXPECT_EQ(0, AvSeqSuffixIndex('a'));
    EXPECT_EQ(21, AvSeqSuffixIndex('z'));  // 25, less j, u and y, and one more
    EXPECT_EQ(15, AvSeqSuffixIndex('v'));  // 21, less j and u, and four more
}

TEST(AvUtil, RayAgainstTheCylinder) {
    // A cylinder of radius 10 around (0, 0) from z = -50 to 0 (z grows
    // downwards), rays along +x at height -20 unless the case says otherwise.
    static const struct {
        const char* name;
        Vec3 origin, direction;
        float reach;
        bool hit;
        float t;
    } kCases[] = {
        {"from outside", {-100, 0, -20}, {1, 0, 0}, 1000, true, 90},
        {"starting inside", {0, 0, -20}, {1, 0, 0}, 1000, true, -10},
        {"beyond the reach", {-100, 0, -20}, {1, 0, 0}, 80, false, 80},
        {"inside the reach at its far side", {-100, 0, -20}, {1, 0, 0}, 100, true, 90},
        {"above the top", {-100, 0, -60}, {1, 0, 0}, 1000, false, 1000},
        {"below the bottom", {-100, 0, 5}, {1, 0, 0}, 1000, false, 1000},
        {"passing beside", {-100, 11, -20}, {1, 0, 0}, 1000, false, 1000},
        {"straight down", {0, 0, -100}, {0, 0, 1}, 1000, false, 1000},
        {"sloping into the side", {-100, 0, -70}, {0.8f, 0, 0.6f}, 1000, true, 112.5f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        float t = c.reach;
        EXPECT_EQ(c.hit, AvRayHitsCylinder({0, 0}, c.origin, 10, -50, 0, c.direction, &t));
        EXPECT_NEAR(c.t, t, 1e-3f);
    }
}

TEST(AvUtil, AnglesWrapOneStep) {
    static const struct {
        float in, out;
    } kCases[] = {{4.0f, 4.0f - 6.2831853f}, {-4.0f, -4.0f + 6.2831853f}, {3.0f, 3.0f}, {-3.0f, -3.0f}, {0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        float a = c.in;
        AvWrapAngle(&a);
        EXPECT_NEAR(c.out, a, 1e-5f);
    }
}

TEST(AvUtil, TheCameraMeasuresFromItsEye) {
    AvCameraSet({100, 200, -300}, {100 + 30, 200 + 40, -300 + 120});
    EXPECT_FLOAT_EQ(100, AvCameraGetEye()->x);
    EXPECT_NEAR(0.6f, AvCameraGetFlatDirection()->x, 1e-6f);
    EXPECT_NEAR(0.8f, AvCameraGetFlatDirection()->y, 1e-6f);
    EXPECT_NEAR(120.0f / 130.0f, AvCameraGetDirection()->z, 1e-6f);
    EXPECT_FLOAT_EQ(5000, AvCameraDistance({100 + 3000, 200 + 4000, -300}));
    EXPECT_FLOAT_EQ(0, AvCameraDistance({100, 200, -300}));
}
