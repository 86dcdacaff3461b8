#include "../../../../Engine/Map/MapDefaultGroundTest.h"
#include "GmCamLocal.h"
#include "TrnChunk.h"
#include <cmath>

namespace {

// The default map's ground: sample column i at x = -3072 + 96 i, row j at
// y = 3072 - 96 j. Heights are set per test through these.
float s_ground;             // everywhere
uint32_t s_ridgeFirst, s_ridgeLast;  // a ridge along these columns
float s_ridge;
float Height(uint32_t i, uint32_t) { return i >= s_ridgeFirst && i <= s_ridgeLast ? s_ridge : s_ground; }

// The profiles run between sample rows, where the drawn triangles meet the
// line at every column and half-way between.
constexpr float kRowY = -144;

class GmCamGround : public MapDefaultGroundTest {
protected:
    CGmCamRig rig;

    void Open(float ground, uint32_t ridgeFirst = 65, float ridge = 0, uint32_t ridgeLast = 0) {
        s_ground = ground;
        s_ridgeFirst = ridgeFirst;
        s_ridgeLast = ridgeLast > ridgeFirst ? ridgeLast : ridgeFirst;
        s_ridge = ridge;
        MapDefaultGroundTest::Open(Height);
        // The profile follows the drawn terrain: every tile has its chunk,
        // drawn at full resolution.
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < 2; ++x) {
                TrnChunk* chunk = TrnChunkGet(&map->terrain->chunks, x, y);
                TrnChunkSetPosition(chunk, x, y, map->terrain->rect);
                for (uint32_t square = 0; square <= 340; ++square)
                    TrnChunkBoxSplit(&chunk->box, square);
            }
        }
        GmCamRigInit(&rig, 1.0f);
    }
    // Drops the map and its property set, for a case that opens another.
    void Close() {
        MapSetCurrent(nullptr);
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        props = nullptr;
        map = nullptr;
    }
    void TearDown() override {
        rig.profile.Free();
        MapDefaultGroundTest::TearDown();
    }
    static float X(uint32_t column) { return -3072.0f + 96.0f * float(column); }
};

TEST_F(GmCamGround, PointsOffTheMapStayWhereTheyAre) {
    Open(0);
    static const float kPoints[][3] = {
        {3100, 0, -30}, {-3100, 0, -30}, {0, 3100, -30}, {0, -3073, -30},
        // The last sample column starts no cell.
        {3062, -200, -30},
    };
    for (const auto& p : kPoints) {
        SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
        float point[3] = {p[0], p[1], p[2]};
        GmCamTerrainClearance(point, 50.0f);
        EXPECT_EQ(p[0], point[0]);
        EXPECT_EQ(p[1], point[1]);
        EXPECT_EQ(p[2], point[2]);
    }
}

TEST_F(GmCamGround, FlatGroundKeepsTheEyeFiftyAbove) {
    Open(0);
    static const struct {
        float x, y, z, expected;
    } kCases[] = {
        {0, 0, -30, -50},       {13.5f, -40.25f, -30, -50}, {-3000, 3000, -10, -50}, {500, -700, 25, -50},
        {0, 0, -50, -50},       {0, 0, -80, -80},           {200, 96, -500, -500},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
        float point[3] = {c.x, c.y, c.z};
        GmCamTerrainClearance(point, 50.0f);
        EXPECT_EQ(c.x, point[0]);
        EXPECT_EQ(c.y, point[1]);
        EXPECT_NEAR(c.expected, point[2], 1e-3f);
    }
}

TEST_F(GmCamGround, ASpikeUnderTheSphereLiftsItOverTheSpike) {
    Open(0, 32, -200);  // column 32 at x = 0 stands 200 high
    float point[3] = {0, -96, -100};
    GmCamTerrainClearance(point, 50.0f);
    EXPECT_NEAR(-250.0f, point[2], 0.1f);
    // Beside it, further than the radius: the flat ground.
    float beside[3] = {60, -96, -30};
    GmCamTerrainClearance(beside, 50.0f);
    EXPECT_LT(beside[2], -50.0f);  // the ridge's slope reaches under it
    float away[3] = {200, -96, -30};
    GmCamTerrainClearance(away, 50.0f);
    EXPECT_NEAR(-50.0f, away[2], 1e-3f);
}

TEST_F(GmCamGround, AProfileBelowTheEyeLineLeavesThePitch) {
    Open(500);
    const float target[3] = {-8, kRowY, 0};
    static const float kDirections[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0.6f, -0.8f}};
    for (const auto& dir : kDirections) {
        SCOPED_TRACE(testing::Message() << dir[0] << ", " << dir[1]);
        for (float pitch : {0.224f, 0.0f, -0.3f}) {
            SCOPED_TRACE(pitch);
            EXPECT_EQ(pitch, GmCamRigAimPitch(&rig, dir, pitch, 400.0f, target));
        }
    }
}

// A ridge 100 above the target halfway to an eye 400 away: with its margin
// of 20 the line must rise at least 0.6 a unit.
TEST_F(GmCamGround, ARidgeHalfwayRaisesTheEye) {
    Open(0, 34, -100, 35);  // x = 192 to 288, the first 200 from the target
    const float target[3] = {-8, kRowY, 0};
    const float toEye[2] = {1, 0}, away[2] = {-1, 0};
    float pitch = GmCamRigAimPitch(&rig, toEye, 0.224f, 400.0f, target);
    EXPECT_GE(pitch, atanf(0.6f) - 1e-5f);
    EXPECT_LT(pitch, 0.9424779f);
    // The mirrored eye, on the other side, sees flat ground.
    EXPECT_EQ(0.224f, GmCamRigAimPitch(&rig, away, 0.224f, 400.0f, target));
    // No direction, or the ground checks switched off: unchanged.
    const float none[2] = {0, 0};
    EXPECT_EQ(0.224f, GmCamRigAimPitch(&rig, none, 0.224f, 400.0f, target));
    rig.flags |= kGmRigNoGround;
    EXPECT_EQ(0.224f, GmCamRigAimPitch(&rig, toEye, 0.224f, 400.0f, target));
}

// A low ridge (10 high) that only its own sample lifts above the line.
TEST_F(GmCamGround, SamplesNearTheTargetNeverRaiseTheLine) {
    static const struct {
        float r;
        bool raises;
    } kCases[] = {{20, false}, {24, false}, {30, true}, {40, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.r);
        Open(0, 34, -10);
        const float target[3] = {X(34) - c.r, kRowY, 0};
        const float toEye[2] = {1, 0};
        float pitch = GmCamRigAimPitch(&rig, toEye, 0.224f, 400.0f, target);
        if (c.raises)
            EXPECT_NEAR(atanf((10.0f + c.r * 0.1f) / c.r), pitch, 1e-4f);
        else
            EXPECT_EQ(0.224f, pitch);
        Close();
    }
}

// Eye and mirrored eye both below the plane z = -20 by different amounts:
// all three points rise by the larger amount.
TEST_F(GmCamGround, EyesBelowThePlaneLiftAllThreeByTheLarger) {
    Open(100, 41, 28);  // low ground, one raised column in front
    const float position[3] = {X(40), -144, -20}, facing[2] = {1, 0};
    rig.freePitch = 1;
    rig.pitch = rig.desiredPitch = -0.3f;
    rig.distance = rig.desiredDistance = 100.0f;
    rig.yaw = rig.desiredYaw = rig.savedYaw = 0.0f;

    // The pitches the ground checks give each eye, and the points they make.
    const float back[2] = {-1, 0};
    float eyePitch = GmCamRigAimPitch(&rig, back, -0.3f, 100.0f, position);
    float mirrorPitch = GmCamRigAimPitch(&rig, facing, -0.3f, 100.0f, position);
    float eyeZ = -20.0f - 100.0f * sinf(eyePitch), mirrorZ = -20.0f - 100.0f * sinf(mirrorPitch);
    ASSERT_GT(eyeZ, -20.0f);
    ASSERT_GT(mirrorZ, -20.0f);
    ASSERT_GT(fabsf(eyeZ - mirrorZ), 1.0f);
    float lift = fmaxf(eyeZ, mirrorZ) + 20.0f;

    GmCamRigUpdate(&rig, 1.0f, 6.0f, position, facing, 1.0f);
    EXPECT_NEAR(-20.0f - lift, rig.target.current[2], 1e-3f);
    EXPECT_NEAR(eyeZ - lift, rig.eye.current[2], 1e-3f);
    EXPECT_NEAR(mirrorZ - lift, rig.mirror.current[2], 1e-3f);
    EXPECT_NEAR(-20.0f, fmaxf(rig.eye.current[2], rig.mirror.current[2]), 1e-3f);
}

}  // namespace
