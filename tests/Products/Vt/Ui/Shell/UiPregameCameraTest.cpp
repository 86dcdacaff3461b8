/*
 * The pre-game camera is checked as six springs (yaw, pitch, distance, fov and two look-at
 * offsets), each with a smooth time, current value, target and velocity. UiPregameSetMode rewrites
 * some targets by the mode left and the mode entered, and UiPregameStepCamera advances the camera
 * each frame, turning the yaw on its own only in login mode 0. Wheel and drag input write current
 * and target together, so they take effect at once. UiPregameEyeAndTarget turns the springs into
 * an eye and a look-at point, and UiPregameFrameTargets sets the offsets from a character's frame.
 * Every test starts from Fresh, so no case depends on another.
 */
#include "UiPregameCamera.h"
#include "LogLines.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

// The mode is written after init, so no preset is applied and the init values stay as they are.
UiPregameCamera Fresh(uint32_t mode = 0) {
    UiPregameCamera c;
    UiPregameCameraInit(&c);
    c.mode = mode;
    return c;
}

TEST(UiPregameCamera, CreationValues) {
    UiPregameCamera c = Fresh();
    // The order matches `values`: yaw 0, pitch 0, distance 100, fov 75, offsets -50 and 75.
    const UiPregameSpring* springs[] = {&c.yaw, &c.pitch, &c.distance, &c.fov, &c.offsetX, &c.offsetY};
    const float values[] = {0, 0, 100, kUiPregameFov75, -50, 75};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(1.0f, springs[i]->smooth);
        EXPECT_EQ(values[i], springs[i]->current);
        EXPECT_EQ(values[i], springs[i]->target);
        EXPECT_EQ(0.0f, springs[i]->velocity);
    }
    EXPECT_EQ(0u, c.mode);
}

TEST(UiPregameCamera, PresetsByModeAndWhereTheyComeFrom) {
    // The next float above 120, about 120.0000076; entering mode 1 from 0 must give exactly this
    // distance target.
    const float kAbove120 = nextafterf(120.0f, 200.0f);
    constexpr float kKept = -9.0f;  // a target the preset leaves alone
    struct Case {
        uint32_t from, to;
        float pitch, distance, fov, yaw;
    };
    // The preset depends on the mode left: entering 3 from 0 sets pitch, distance, fov and yaw,
    // while entering it from 1 or 2 changes only the fov.
    const Case kCases[] = {
        {1, 0, 0, 100, kUiPregameFov75, kKept},
        {0, 1, 0.0190058f, kAbove120, kUiPregameFov75, kKept},
        {0, 2, 0.0190058f, 85, kUiPregameFov50, 0},
        {3, 2, 0.0190058f, 85, kUiPregameFov50, 0},
        {0, 3, 0.0190058f, 100, kUiPregameFov75, 0},
        {2, 3, kKept, kKept, kUiPregameFov75, kKept},
        {1, 3, kKept, kKept, kUiPregameFov75, kKept},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.from << " -> " << k.to);
        UiPregameCamera c = Fresh(k.from);
        // All four targets start at kKept, so any the preset does not write still read -9.
        c.pitch.target = c.distance.target = c.fov.target = c.yaw.target = kKept;
        ASSERT_TRUE(UiPregameSetMode(&c, k.to));
        EXPECT_EQ(k.to, c.mode);
        EXPECT_EQ(k.pitch, c.pitch.target);
        EXPECT_EQ(k.distance, c.distance.target);
        EXPECT_EQ(k.fov, c.fov.target);
        EXPECT_EQ(k.yaw, c.yaw.target);
    }
    EXPECT_NE(120.0f, kAbove120);
    EXPECT_FLOAT_EQ(120.00000763f, kAbove120);
}

TEST(UiPregameCamera, UnknownModeIsRefused) {
    LogLines log;
    UiPregameCamera c = Fresh(3);
    // A copy kept to show that the refused call leaves the targets as they were.
    UiPregameCamera before = c;
    EXPECT_FALSE(UiPregameSetMode(&c, 4));
    EXPECT_EQ(3u, c.mode);
    EXPECT_EQ(before.distance.target, c.distance.target);
    // Exactly one log line with this text, counted with the second argument 2.
    EXPECT_EQ(1, log.Count(L"UiPregameSetMode(): mode 4 is not a pre-game mode", 2));
}

TEST(UiPregameCamera, MouseMasks) {
    // Indexed by mode; mode 4, which is not a pre-game mode, gives 0.
    static const uint32_t kMasks[] = {0, 2, 7, 7, 0};
    for (uint32_t mode = 0; mode < 5; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(kMasks[mode], UiPregameMouseMask(mode));
    }
}

// The critically damped step written out again.
void Reference(float T, float c, float g, float v, float dt, float* outC, float* outV) {
    // Worked in double: w = 2 / T, and e is 1 over the cubic series of exp(x). For T 1, c 0, g
    // 100, v 0 and dt 0.016: x = 0.032, temp = -3.2, e ≈ 0.968507, so c ≈ 0.050 and v ≈ 6.198.
    double w = 2.0 / T, x = w * dt, k = c - g, temp = (v + w * k) * dt;
    double e = 1.0 / (1.0 + x + x * x / 2.0 + x * x * x / 6.0);
    *outC = float(g + (k + temp) * e);
    *outV = float((v - w * temp) * e);
}

TEST(UiPregameCamera, SpringStep) {
    struct Case {
        float T, c, g, v, dt;
    };
    static const Case kCases[] = {
        {1.0f, 0, 100, 0, 0.016f}, {1.0f, 100, 100, 0, 0.5f}, {0.5f, 85, 250, 12, 0.033f},
        {1.0f, -50, 0, 0, 2.0f},   {0.1f, 1, -1, -3, 0.25f},  {1.0f, 75, 75, 5, 0.0f},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << "T " << k.T << " c " << k.c << " g " << k.g << " v " << k.v << " dt " << k.dt);
        // Field order: smooth time, current, target, velocity. With dt 0, e is 1 and temp is 0, so
        // the last case must leave both values unchanged.
        UiPregameSpring s = {k.T, k.c, k.g, k.v};
        float c = 0, v = 0;
        Reference(k.T, k.c, k.g, k.v, k.dt, &c, &v);
        UiPregameSpringStep(&s, k.dt);
        EXPECT_NEAR(c, s.current, 1e-3f);
        EXPECT_NEAR(v, s.velocity, 1e-3f);
        EXPECT_EQ(k.g, s.target);
    }
    // Settles on the target without passing it.
    UiPregameSpring s = {1.0f, 0, 100, 0};
    // 600 steps of 1/60 s make 10 s; the check at every step is what proves there is no overshoot.
    for (int i = 0; i < 600; ++i) {
        UiPregameSpringStep(&s, 1.0f / 60);
        ASSERT_LE(s.current, 100.0f);
    }
    EXPECT_NEAR(100.0f, s.current, 0.1f);
}

TEST(UiPregameCamera, LoginModeCirclesAndWrapsOnlyAbovePi) {
    struct Case {
        float yaw, dt, want;
    };
    // Login mode turns 0.01 per second. 3.14 + 0.01 = 3.15 is past pi, so 2 pi comes off; -3.5 +
    // 0.01 = -3.49 is kept as it is.
    static const Case kCases[] = {
        {0, 1, 0.01f},
        {0, 2.5f, 0.025f},
        {3.14f, 1, 3.15f - 6.28318531f},
        {-3.5f, 1, -3.49f},  // nothing below -pi is wrapped
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.yaw << " + " << k.dt << " s");
        UiPregameCamera c = Fresh(0);
        c.yaw.current = c.yaw.target = k.yaw;
        UiPregameStepCamera(&c, k.dt);
        EXPECT_NEAR(k.want, c.yaw.current, 1e-5f);
        EXPECT_NEAR(k.want, c.yaw.target, 1e-5f);
    }
    // Other modes leave the yaw to its spring.
    UiPregameCamera c = Fresh(3);
    // In mode 3 the yaw starts with current and target both 0, so the step leaves it at 0.
    UiPregameStepCamera(&c, 1);
    EXPECT_EQ(0.0f, c.yaw.current);
}

TEST(UiPregameCamera, ZoomClampsAndOnlyWhereAllowed) {
    struct Case {
        uint32_t mode;
        float distance;
        float wheel;       // 0: none
        uint32_t flags;    // drag
        float dy;
        float want;
    };
    // One wheel unit is 0.114583336, and a negative wheel moves out. 86 - 11.46 clamps to 85 and
    // 249 + 11.46 to 250. A drag of dy 0.01 gives -7.5, hence 92.5; dy -1 would add 750 and is
    // clamped to 250.
    static const Case kCases[] = {
        {3, 100, 1, 0, 0, 100 - 0.114583336f},
        {3, 100, -2, 0, 0, 100 + 2 * 0.114583336f},
        {2, 86, 100, 0, 0, 85},
        {2, 249, -100, 0, 0, 250},
        {0, 100, 100, 0, 0, 100},                           // the login mode does not zoom
        {1, 100, 100, 0, 0, 100},                           // nor does mode 1
        {3, 100, 0, kUiPregameDragZoom, 0.01f, 92.5f},      // drag: dy x -750
        {3, 100, 0, kUiPregameDragZoom, -1, 250},
        {3, 100, 0, kUiPregameDragZoom, 0, 100},
        {3, 100, 0, kUiPregameDragZoom | kUiPregameDragTurn, 0.01f, 100},  // turning wins
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " from " << k.distance << " wheel " << k.wheel
                                        << " flags " << k.flags << " dy " << k.dy);
        UiPregameCamera c = Fresh(k.mode);
        c.distance.current = c.distance.target = k.distance;
        if (k.wheel)
            UiPregameOnWheel(&c, k.wheel);
        else
            UiPregameOnDrag(&c, k.flags, 0, k.dy);
        EXPECT_NEAR(k.want, c.distance.current, 1e-4f);
        // The input sets current and target together, so there is no spring easing to wait for.
        EXPECT_EQ(c.distance.current, c.distance.target);
    }
}

TEST(UiPregameCamera, TurnDragsByMode) {
    struct Case {
        uint32_t mode;
        float yaw, pitch, dx, dy;
        float wantYaw, wantPitch;
    };
    // In mode 0 a turn does nothing, in mode 1 it turns only the yaw, and in mode 3 it turns yaw
    // by dx x r and pitch by -dy x r. Mode 2's pitch is clamped to the pitch limits, and the yaw
    // wraps by 2 pi past either pi or -pi, unlike the login step.
    const float r = kUiPregameDragTurnRate;
    const Case kCases[] = {
        {0, 0, 0, 100, 100, 0, 0},
        {1, 0, 0, 100, 100, 100 * r, 0},
        {3, 0, 0, 100, 100, 100 * r, -100 * r},
        {2, 0, 0.5f, 0, -1000, 0, kUiPregamePitchMax},
        {2, 0, 0, 0, 1000, 0, kUiPregamePitchMin},
        {3, 3.1f, 0, 100, 0, 3.1f + 100 * r - 6.28318531f, 0},
        {3, -3.1f, 0, -100, 0, -3.1f - 100 * r + 6.28318531f, 0},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " yaw " << k.yaw << " dx " << k.dx << " dy " << k.dy);
        UiPregameCamera c = Fresh(k.mode);
        c.yaw.current = c.yaw.target = k.yaw;
        c.pitch.current = c.pitch.target = k.pitch;
        UiPregameOnDrag(&c, kUiPregameDragTurn, k.dx, k.dy);
        EXPECT_NEAR(k.wantYaw, c.yaw.current, 1e-5f);
        EXPECT_EQ(c.yaw.current, c.yaw.target);
        EXPECT_NEAR(k.wantPitch, c.pitch.current, 1e-6f);
        EXPECT_EQ(c.pitch.current, c.pitch.target);
    }
}

}  // namespace

namespace {

// Eye and look-at point worked by hand: yaw a and pitch b give the view
// direction (sin a cos b, cos a cos b, -sin b); the offset moves the look-at
// point across the view by its first value and up (-z) by its second.
TEST(UiPregameCamera, EyeAndTargetFromTheAnchor) {
    struct Case {
        float yaw, pitch, distance, across, up;
        bool targets;
        Vec3 eye, lookAt;
    };
    // 1/sqrt(2), the sine and cosine of the third case's 45-degree pitch.
    const float h = 1.0f / sqrtf(2.0f);
    // The eye is the look-at point plus distance times the direction. Case 1: the look-at is (10 -
    // 50, 20, -10 - 75); the direction (0, 1, 0) puts the eye at y 20 + 100 = 120. Case 2: yaw
    // pi/2 gives direction (1, 0, 0).
    const Case kCases[] = {
        {0, 0, 100, -50, 75, false, {-40, 120, -85}, {-40, 20, -85}},
        {1.5707964f, 0, 10, 0, 0, false, {20, 20, -10}, {10, 20, -10}},
        {0, 0.78539819f, 100, 0, 30, true, {10, 20 + 100 * h, -40 - 100 * h}, {10, 20, -40}},
    };
    const Vec3 anchor = {10, 20, -10};
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.yaw << " " << k.pitch << " targets " << k.targets);
        UiPregameCamera c = Fresh();
        // The values the case does not read are set apart from it.
        UiPregameSpring* springs[] = {&c.yaw, &c.pitch, &c.distance, &c.offsetX, &c.offsetY};
        const float wanted[] = {k.yaw, k.pitch, k.distance, k.across, k.up};
        // Whichever field the case does not read is set to 1234, so reading the wrong one fails
        // the check.
        for (int i = 0; i < 5; ++i) {
            (k.targets ? springs[i]->target : springs[i]->current) = wanted[i];
            (k.targets ? springs[i]->current : springs[i]->target) = 1234;
        }
        Vec3 eye, lookAt;
        UiPregameEyeAndTarget(&c, anchor, k.targets, &eye, &lookAt);
        EXPECT_NEAR(k.lookAt.x, lookAt.x, 1e-3f);
        EXPECT_NEAR(k.lookAt.y, lookAt.y, 1e-3f);
        EXPECT_NEAR(k.lookAt.z, lookAt.z, 1e-3f);
        EXPECT_NEAR(k.eye.x, eye.x, 1e-3f);
        EXPECT_NEAR(k.eye.y, eye.y, 1e-3f);
        EXPECT_NEAR(k.eye.z, eye.z, 1e-3f);
    }
}

// The look-at offset a character's frame asks for, by mode, view height h,
// top and height.
TEST(UiPregameCamera, FrameTargetsByMode) {
    struct Case {
        uint32_t mode;
        float h, top, height;
        float x, y;
    };
    // The checks bear out these rules: 0.8 x h is the room compared against the height (80 holds
    // 70, 64 does not), and the fallback is top - 0.4 x h; in mode 2, 70 - 30 is top - h / 2.
    const Case kCases[] = {
        {0, 200, 70, 70, -50, 75},           // login: the preset
        {1, 100, 70, 70, 0, 35},             // 80 of view hold 70: the middle
        {1, 80, 70, 70, 0, 70 - 80 * 0.4f},  // 64 do not: the head stays in
        {2, 60, 70, 70, 0, 70 - 30},         // top above the view: under the top
        {3, 100, 70, 70, 0, 35},             // top inside: half way up
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " h " << k.h);
        UiPregameCamera c = Fresh(k.mode);
        // The seeds show which fields are written: both offsets always, while the 0.5 pitch target
        // is reset to 0 only in login mode.
        c.offsetX.target = c.offsetY.target = 999;
        c.pitch.target = 0.5f;
        UiPregameFrameTargets(&c, k.h, k.top, k.height);
        EXPECT_FLOAT_EQ(k.x, c.offsetX.target);
        EXPECT_FLOAT_EQ(k.y, c.offsetY.target);
        EXPECT_FLOAT_EQ(k.mode == 0 ? 0.0f : 0.5f, c.pitch.target);
    }
}

}  // namespace
