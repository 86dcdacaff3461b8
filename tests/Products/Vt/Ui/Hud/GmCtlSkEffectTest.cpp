/*
 * Tests the pure helpers behind the skill effects. These cover how the adrenaline sweep splits
 * into two quads by fill, how its blink countdown steps, key code to label image mapping, recharge
 * elapsed time, capture flash brightness, and the duration bar's value and rate. No test creates a
 * frame. Each one calls a function with fixed inputs and compares the results.
 */
#include "GmCtlSkEffect.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Compares each float of two quads separately, so a failure names the exact field.
void ExpectQuad(const GmSkQuad& want, const GmSkQuad& got) {
    EXPECT_FLOAT_EQ(want.rect.x0, got.rect.x0);
    EXPECT_FLOAT_EQ(want.rect.y0, got.rect.y0);
    EXPECT_FLOAT_EQ(want.rect.x1, got.rect.x1);
    EXPECT_FLOAT_EQ(want.rect.y1, got.rect.y1);
    EXPECT_FLOAT_EQ(want.origin.x, got.origin.x);
    EXPECT_FLOAT_EQ(want.origin.y, got.origin.y);
    EXPECT_FLOAT_EQ(want.size.x, got.size.x);
    EXPECT_FLOAT_EQ(want.size.y, got.size.y);
}

// Quad A is the first texel row stretched over the empty band above the
// fill; B the filled part. Blinking empties the sweep whatever the fill.
TEST(GmCtlSkEffect, AdrenalineQuadsByFill) {
    // With the 56-pixel rect and fill f, quad A spans y from 56·f to 56 with texture height 0, so
    // one texel row is stretched over it. Quad B spans 0 to 56·f with texture height d.y·f. At
    // half fill, A is {0,28,56,56}, B is {0,0,56,28} and B's height is 0.25·0.5 = 0.125. Blinking
    // gives the empty rects but keeps B's texture height.
    const FrRect r = {0, 0, 56, 56};
    const Vec2 o = {0.25f, 0.5f}, d = {0.25f, 0.25f};
    static const struct {
        const char* what;
        float fill;
        uint32_t blink;
        GmSkQuad a, b;
    } kCases[] = {
        {"empty", 0, 0, {{0, 0, 56, 56}, {0.25f, 0.5f}, {0.25f, 0}}, {{0, 0, 56, 0}, {0.25f, 0.5f}, {0.25f, 0}}},
        {"full", 1, 0, {{0, 56, 56, 56}, {0.25f, 0.5f}, {0.25f, 0}}, {{0, 0, 56, 56}, {0.25f, 0.5f}, {0.25f, 0.25f}}},
        {"half", 0.5f, 0, {{0, 28, 56, 56}, {0.25f, 0.5f}, {0.25f, 0}},
         {{0, 0, 56, 28}, {0.25f, 0.5f}, {0.25f, 0.125f}}},
        {"full, blinking", 1, 1, {{0, 0, 56, 56}, {0.25f, 0.5f}, {0.25f, 0}},
         {{0, 0, 56, 0}, {0.25f, 0.5f}, {0.25f, 0.25f}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        GmSkQuad q[2];
        GmCtlSkAdrenalineQuads(r, c.fill, c.blink, o, d, q);
        ExpectQuad(c.a, q[0]);
        ExpectQuad(c.b, q[1]);
    }
}

// The remaining seconds at each toggle of a countdown run in steps of
// 1/1024 s (exact in floats), and the blink state at the end.
struct Countdown {
    std::vector<float> toggles;
    uint32_t blinkAtEnd;
};
// Starts from an infinite countdown with blink 0, sets the countdown, then steps by 1/1024 s for
// the whole time plus 8 more steps. It records the remaining seconds at each blink toggle that
// happens while time remains. Toggles at or below zero are not recorded, so the final state is
// returned separately.
Countdown Count(float seconds) {
    constexpr float kStep = 1.0f / 1024;
    GmSkAdrenalineBlink b = {std::numeric_limits<float>::infinity(), 0, 0};
    GmCtlSkAdrenalineSetCountdown(&b, seconds);
    Countdown run;
    uint32_t last = b.blink;
    // The eight steps past the end let the countdown reach zero and show whether the blink stays
    // on.
    for (int i = 0; i < int(seconds * 1024) + 8; ++i) {
        GmCtlSkAdrenalineStep(&b, kStep);
        if (b.blink != last && b.countdown > 0)
            run.toggles.push_back(b.countdown);
        last = b.blink;
    }
    run.blinkAtEnd = b.blink;
    return run;
}

// Each gap between toggles is the remaining time over 8, clamped between 1/16 s and 1/3 s. At 4 s,
// 4/8 = 0.5 is clamped to 1/3. Below 0.5 s the gap stays at 0.0625. The first toggle comes at the
// smaller of the countdown and 4 s.
TEST(GmCtlSkEffect, AdrenalineCountdownBlinksFasterAsItRunsOut) {
    constexpr float kStep = 1.0f / 1024;
    for (float seconds : {3.0f, 10.0f}) {
        SCOPED_TRACE(seconds);
        Countdown run = Count(seconds);
        ASSERT_GT(run.toggles.size(), 2u);
        // A countdown of at most 4 s blinks at once; a longer one from 4 s.
        EXPECT_NEAR(std::min(seconds, 4.0f), run.toggles[0], kStep * 1.01f);
        for (size_t i = 1; i < run.toggles.size(); ++i) {
            const float r = run.toggles[i - 1];
            const float gap = std::clamp(r / 8, 0.0625f, 1.0f / 3);
            SCOPED_TRACE(r);
            EXPECT_NEAR(r - gap, run.toggles[i], kStep);
            EXPECT_GE(r - run.toggles[i], 0.0625f - kStep);
        }
        EXPECT_NEAR(1.0f / 3, run.toggles[0] - run.toggles[1], kStep) << "a third of a second apart at first";
        EXPECT_EQ(1u, run.blinkAtEnd) << "the sweep stays blinking once the countdown has run out";
    }
}

// An infinite countdown returns false from every step and leaves blink 0. A 0.5 s countdown
// stepped by 1 s runs out and sets blink 1. Setting a new countdown resets the blink to 0, and a
// negative value is stored as 0.
TEST(GmCtlSkEffect, AnInfiniteCountdownNeverBlinksAndANewOneStopsTheBlink) {
    GmSkAdrenalineBlink b = {std::numeric_limits<float>::infinity(), 0, 0};
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(GmCtlSkAdrenalineStep(&b, 0.1f));
    EXPECT_EQ(0u, b.blink);
    GmCtlSkAdrenalineSetCountdown(&b, 0.5f);
    GmCtlSkAdrenalineStep(&b, 1.0f);
    EXPECT_EQ(1u, b.blink);
    GmCtlSkAdrenalineSetCountdown(&b, 2.0f);
    EXPECT_EQ(0u, b.blink);
    GmCtlSkAdrenalineSetCountdown(&b, -3.0f);
    EXPECT_EQ(0.0f, b.countdown) << "a negative countdown counts as run out";
}

// Builds the expected value for every code from 0 to kGmSkKeyNone: 49–57 and 96–104 give 0–8, 48
// and 95 give 9, 32–43 give 10–21, and every other code gives −1. The item image's key cells give
// the same values for the codes that test lists.
TEST(GmCtlSkEffect, KeyLabelImages) {
    for (uint32_t code = 0; code <= kGmSkKeyNone; ++code) {
        SCOPED_TRACE(code);
        int32_t want = -1;
        if (code >= 49 && code <= 57)
            want = int32_t(code) - 49;
        else if (code >= 96 && code <= 104)
            want = int32_t(code) - 96;
        else if (code == 48 || code == 95)
            want = 9;
        else if (code >= 32 && code <= 43)
            want = int32_t(code) - 22;
        EXPECT_EQ(want, GmCtlSkKeyImage(code));
    }
    // The codes that draw no label, as listed.
    for (uint32_t code : {31u, 44u, 45u, 46u, 47u, 58u, 70u, 94u, 105u, 116u, 117u})
        EXPECT_EQ(-1, GmCtlSkKeyImage(code)) << code;
    EXPECT_EQ(9, GmCtlSkKeyImage(48));
    EXPECT_EQ(9, GmCtlSkKeyImage(95));
    EXPECT_EQ(0, GmCtlSkKeyImage(49));
    EXPECT_EQ(8, GmCtlSkKeyImage(57));
}

// Elapsed is total minus remaining, floored at 0 when remaining is larger. 5 − 3 gives 2, and 7 of
// 5 gives 0.
TEST(GmCtlSkEffect, RechargeStartsAtTheTimeAlreadyPassed) {
    static const struct {
        float remaining, total, elapsed;
    } kCases[] = {{3, 5, 2}, {5, 5, 0}, {7, 5, 0}, {0.5f, 10, 9.5f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.remaining);
        EXPECT_FLOAT_EQ(c.elapsed, GmCtlSkRechargeElapsed(c.remaining, c.total));
    }
}

// Brightness rises from 0 to 1 over the first 0.3 s, holds at 1, falls back to 0 between 2.7 s and
// 3.0 s, and stays at 0 after that. The midpoints, 0.15 s and 2.85 s, give 0.5.
TEST(GmCtlSkEffect, CaptureFlashBrightness) {
    static const struct {
        float t, brightness;
    } kCases[] = {{0, 0}, {0.15f, 0.5f}, {0.3f, 1}, {1.5f, 1}, {2.7f, 1}, {2.85f, 0.5f}, {3.0f, 0}, {4.0f, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(c.brightness, GmCtlSkCaptureBrightness(c.t), 1e-5f);
    }
}

// With scale 10000, the value is remaining/total·scale and the rate is −scale/total per second.
// 2.5 of 10 gives 2500 and −1000, and 1 of 3 gives 3333 and −3333.33. An infinite remaining gives
// the full value with no rate. A total of 0 gives value and rate 0.
TEST(GmCtlSkEffect, DurationBarValueAndRate) {
    const float inf = std::numeric_limits<float>::infinity();
    static const struct {
        const char* what;
        float remaining, total;
        uint32_t value;
        float rate;
    } kCases[] = {
        {"for ever", inf, 5, 10000, 0},
        {"no total", 3, 0, 0, 0},
        {"a quarter left", 2.5f, 10, 2500, -1000},
        {"a third left", 1, 3, 3333, -3333.3333f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        GmSkDurationBar b = GmCtlSkDurationBar(c.remaining, c.total, 10000);
        EXPECT_EQ(c.value, b.value);
        EXPECT_FLOAT_EQ(c.rate, b.rate);
    }
}

}  // namespace
