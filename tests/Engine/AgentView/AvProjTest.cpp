#include "AvModelSupport.h"
#include "AvProj.h"
#include "LogLines.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

// The ground under the shots: a test's profile of {distance from the
// start along the line, height} pairs (z grows downwards).
std::vector<std::pair<float, float>> s_profile;
std::vector<Vec3> s_impacts;
std::vector<std::pair<uint32_t, float>> s_streaks;

uint32_t Profile(const float a[2], const float b[2], Array<Vec3>* points) {
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    for (const auto& [d, z] : s_profile)
        points->Add({a[0] + dx * d / length, a[1] + dy * d / length, z});
    return 1;
}

// Projectiles over a flat or hilly line of ground, with models written to
// disk (a disk path needs no preloading); none is left at the end.
class AvProj : public testing::Test {
protected:
    AvModelFiles files;
    std::wstring file;
    Array<HHandle> list{16};

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvProj"));
        MdlModelData data;
        data.flags = kMdlDataTracks;
        data.tracks = {MdlBoneTrack()};
        data.sequences = {{0, 1, 0, 100000}};
        file = files.Write(L"arrow.mdl", data);
        s_impacts.clear();
        s_streaks.clear();
        s_profile.clear();
        AvProjGetHooks().groundLine = Profile;
        AvProjGetHooks().impactSound = [](HModel model, Vec3 at) {
            EXPECT_TRUE(model);
            s_impacts.push_back(at);
        };
        AvProjGetHooks().startStreak = [](HModel model, uint32_t kind, float seconds) {
            EXPECT_TRUE(model);
            s_streaks.push_back({kind, seconds});
        };
    }
    void TearDown() override {
        AvProjShutdown();
        Drop();
        AvProjResetHooks();
        list.Free();
        files.End();
    }
    // The frame's list holds a reference to each model it names.
    void Drop() {
        for (HHandle h : list)
            HandleClose(h);
        list.Clear();
    }
    void Frame(float dt) {
        AvProjUpdate(dt, &list);
        Drop();
    }
    static void Flat(float length) { s_profile = {{0, 0}, {length / 2, 0}, {length, 0}}; }
};

}  // namespace

// Refused launches return null and leave neither a projectile nor a model.
TEST_F(AvProj, RefusedLaunchesLeaveNothing) {
    static const struct {
        const char* name;
        Vec3 target;
        float flightTime;
        bool flies;
    } kCases[] = {
        {"11 units", {11, 0, 0}, 0.5f, false},
        {"12 units", {12, 0, 0}, 0.5f, true},
        {"5000 units", {3000, 4000, 0}, 0.5f, true},
        {"5001 units", {5001, 0, 0}, 0.5f, false},
        {"no flight time", {500, 0, 0}, 0.0f, false},
        {"a flight time below 0", {500, 0, 0}, -1.0f, false},
        {"a target not finite", {INFINITY, 0, 0}, 0.5f, false},
        {"no number for a flight time", {500, 0, 0}, NAN, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const float length = std::sqrt(c.target.x * c.target.x + c.target.y * c.target.y);
        Flat(std::isfinite(length) ? length : 1);
        const uint32_t models = ModelLiveCount();
        AvProjectile* p = AvProjLaunch(file.c_str(), {0, 0, 0}, c.target, c.flightTime, 0);
        EXPECT_EQ(c.flies, p != nullptr);
        EXPECT_EQ(c.flies ? 1u : 0u, AvProjActiveCount());
        EXPECT_EQ(models + (c.flies ? 1 : 0), ModelLiveCount());
        AvProjShutdown();
    }
}

// The arc meets the target at the flight time; a flight of 0.25 s or less
// keeps the standard gravity even when a hill stands in its way, a longer
// one rises over the hill through it, and one that would need more than
// the steepest arc is refused.
TEST_F(AvProj, ArcsOverHills) {
    static const struct {
        const char* name;
        float hill;  // height at 500 units of the 1000
        float flightTime;
        bool flies;
        float gravity, climb;  // computed by hand from the arc's equation
    } kCases[] = {
        {"flat ground", 0, 1.0f, true, 720, -720},
        {"a short flight over a hill", -500, 0.25f, true, 720, -180},
        {"a hill under the arc", -100, 1.0f, true, 720, -720},
        {"a hill in the arc's way", -500, 1.0f, true, 2000, -2000},
        {"a hill no arc clears", -5000, 1.0f, false, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_profile = {{0, 0}, {500, c.hill}, {1000, 0}};
        const uint32_t models = ModelLiveCount();
        AvProjectile* p = AvProjLaunch(file.c_str(), {0, 0, 0}, {1000, 0, 0}, c.flightTime, 0);
        ASSERT_EQ(c.flies, p != nullptr);
        if (p) {
            AvProjInfo info;
            ASSERT_TRUE(AvProjGetInfo(p, &info));
            EXPECT_FLOAT_EQ(c.gravity, info.gravity);
            EXPECT_FLOAT_EQ(c.climb, info.velocity.z);
            EXPECT_FLOAT_EQ(1000 / c.flightTime, info.velocity.x);
            EXPECT_FLOAT_EQ(0, info.velocity.y);
            const Vec3 end = AvProjPointAt(info, c.flightTime);
            EXPECT_NEAR(1000, end.x, 1e-2f);
            EXPECT_NEAR(0, end.z, 1e-2f);
        } else {
            EXPECT_EQ(models, ModelLiveCount());
        }
        AvProjShutdown();
    }
}

// The target below the ground's last sample lands on that sample's height;
// one above it keeps its own.
TEST_F(AvProj, TheEndIsTheHigherOfTargetAndGround) {
    s_profile = {{0, 0}, {1000, -50}};
    AvProjectile* high = AvProjLaunch(file.c_str(), {0, 0, 0}, {1000, 0, 20}, 0.5f, 0);
    AvProjectile* low = AvProjLaunch(file.c_str(), {0, 0, 0}, {1000, 0, -80}, 0.5f, 0);
    AvProjInfo info;
    ASSERT_TRUE(AvProjGetInfo(high, &info));
    EXPECT_NEAR(-50, AvProjPointAt(info, 0.5f).z, 1e-3f);
    ASSERT_TRUE(AvProjGetInfo(low, &info));
    EXPECT_NEAR(-80, AvProjPointAt(info, 0.5f).z, 1e-3f);
}

// The last frame of a flight plays the impact sound at the arc's end,
// unless it came more than a second late; the projectile ends either way.
TEST_F(AvProj, ImpactSoundUnlessTheFrameComesLate) {
    static const struct {
        const char* name;
        float lastFrame;  // after 0.25 s of a 0.5 s flight
        bool sound;
    } kCases[] = {
        {"just after landing", 0.3f, true},
        {"0.9 s late", 1.15f, true},
        {"more than a second late", 1.3f, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Flat(800);
        s_impacts.clear();
        AvProjectile* p = AvProjLaunch(file.c_str(), {0, 0, 0}, {800, 0, 0}, 0.5f, 0);
        ASSERT_TRUE(p);
        const uint32_t models = ModelLiveCount();
        AvProjUpdate(0.25f, &list);
        EXPECT_FALSE(list.Empty()) << "the model is drawn while it flies";
        Drop();
        AvProjInfo info;
        EXPECT_TRUE(AvProjGetInfo(p, &info));
        EXPECT_TRUE(s_impacts.empty());
        Frame(c.lastFrame);
        EXPECT_FALSE(AvProjGetInfo(p, &info));
        EXPECT_EQ(models - 1, ModelLiveCount()) << "its model is closed";
        ASSERT_EQ(c.sound ? 1u : 0u, s_impacts.size());
        if (c.sound) {
            EXPECT_NEAR(800, s_impacts[0].x, 1e-2f);
            EXPECT_NEAR(0, s_impacts[0].z, 1e-2f);
        }
    }
}

// A streak starts with the first frame, for what is left of the flight.
TEST_F(AvProj, StreakStartsOnTheFirstFrame) {
    Flat(600);
    AvProjectile* plain = AvProjLaunch(file.c_str(), {0, 0, 0}, {600, 0, 0}, 1.0f, 0);
    AvProjectile* streaked = AvProjLaunch(file.c_str(), {0, 0, 0}, {0, 600, 0}, 1.0f, kAvProjBackwards);
    ASSERT_TRUE(plain && streaked);
    AvProjSetStreak(streaked, 7);
    Frame(0.25f);
    Frame(0.25f);
    ASSERT_EQ(1u, s_streaks.size());
    EXPECT_EQ(7u, s_streaks[0].first);
    EXPECT_FLOAT_EQ(0.75f, s_streaks[0].second);
}

TEST(AvProjDeathTest, StreakKindBeyondTheTable) {
    // No projectile is needed to reach the check on the kind; the pointer
    // is never followed.
    alignas(8) static char record[128] = {};
    EXPECT_DEATH(AvProjSetStreak(reinterpret_cast<AvProjectile*>(record), 12), "AvProj\\.cpp");
}

// In flight the model stands on the arc, turned along its tangent with up
// in the vertical plane through it; a backwards model looks back along the
// tangent with the same up. Values worked by hand for a flat shot of 1000
// units in 1 s (c = 1000, g = 720, vz = -720) a quarter second in.
TEST_F(AvProj, TheModelFollowsTheArc) {
    static const struct {
        const char* name;
        uint32_t flags;
        float fx, fz;
    } kCases[] = {
        {"forwards", 0, 0.940887f, -0.338719f},
        {"backwards", kAvProjBackwards, -0.940887f, 0.338719f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Flat(1000);
        LogLines log;
        AvProjectile* p = AvProjLaunch(file.c_str(), {0, 0, 0}, {1000, 0, 0}, 1.0f, c.flags);
        ASSERT_TRUE(p);
        Frame(0.25f);
        AvProjInfo info;
        ASSERT_TRUE(AvProjGetInfo(p, &info));
        const ModelInstance* m = ModelFromHandle(info.model);
        EXPECT_NEAR(250, m->position[0], 1e-3f);
        EXPECT_NEAR(0, m->position[1], 1e-3f);
        EXPECT_NEAR(-135, m->position[2], 1e-3f);
        EXPECT_NEAR(c.fx, m->forward[0], 1e-4f);
        EXPECT_NEAR(0, m->forward[1], 1e-4f);
        EXPECT_NEAR(c.fz, m->forward[2], 1e-4f);
        EXPECT_NEAR(-0.338719f, m->up[0], 1e-4f);
        EXPECT_NEAR(0, m->up[1], 1e-4f);
        EXPECT_NEAR(-0.940887f, m->up[2], 1e-4f);
        EXPECT_EQ(0, log.Count(L"ModelSetPosition: Invalid"));
        AvProjShutdown();
    }
}
