/*
 * Tests the streak effect on a model file with one track and two links whose first bytes hold
 * kAvStreakLinkKey. Each streak is made with AvStreakCreate, and each Frame call draws every
 * streak for one time step. AvStreakGetState then reports how many segments were emitted, how many
 * are alive and whether the streak runs. Tests move the model between frames so each new segment
 * gets a new edge. TearDown closes kept handles before AvStreakShutdown and expects no streak left
 * running.
 */
#include "AvGhost.h"
#include "AvModelSupport.h"
#include "AvStreak.h"
#include "AvProj.h"
#include "AvTestSupport.h"
#include "ConstEffect.h"
#include <cmath>
#include <cstring>
#include <cwchar>

namespace {

// Streak textures are named by id and never written: they draw as the
// stand-in.
void Name(uint32_t file, wchar_t out[260]) { swprintf(out, 260, L"missing-%u.dds", file); }
// Only the naming hook is set; the other two are null.
const AvModelFileHooks kHooks = {Name, nullptr, nullptr};

// Takes the handles AvStreakDrawAll puts in it for one frame and closes each one on destruction,
// so no frame's handles outlive Frame.
struct FrameList : Array<HHandle> {
    FrameList() : Array<HHandle>(8) {}
    ~FrameList() {
        for (HHandle h : *this)
            HandleClose(h);
    }
};

// Until its first pose a model's link locations stand where the model
// does: moving the model moves both streak points.
class AvStreakTest : public AvTest {
protected:
    AvModelFiles files;
    HModel blade = nullptr;
    std::vector<HStreak> streaks;

    void SetUp() override {
        AvTest::SetUp();
        // The hooks are installed after Begin and before Create, so loading blade.mdl names its
        // textures through Name.
        ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvStreak"));
        AvSetModelFileHooks(&kHooks);
        MdlModelData d;
        d.flags = kMdlDataTracks | kMdlDataLinks;
        d.tracks = {MdlBoneTrack()};
        d.sequences = {{0, 1, 0, 100000}};
        // Two links of 24 zero bytes, each starting with kAvStreakLinkKey, give the streak its two
        // points.
        for (int i = 0; i < 2; ++i) {
            std::vector<uint8_t> link(24, 0);
            memcpy(link.data(), &kAvStreakLinkKey, 4);
            d.links.push_back(link);
        }
        blade = files.Create(L"blade.mdl", d);
    }
    // Kept handles close before AvStreakShutdown, and the running count is checked before the
    // model they follow is closed.
    void TearDown() override {
        for (HStreak s : streaks)
            HandleClose(s);
        AvStreakShutdown();
        EXPECT_EQ(0u, AvStreakRunningCount());
        HandleClose(blade);
        AvManagerShutdown();
        AvSetModelFileHooks(nullptr);
        files.End();
        AvTest::TearDown();
    }
    // Only a non-null handle is recorded for TearDown to close; the handle is passed through
    // either way.
    HStreak Keep(HStreak s) {
        if (s)
            streaks.push_back(s);
        return s;
    }
    void MoveTo(Vec3 at) { ModelSetPosition(blade, at, {0, 1, 0}); }
    // Its result is read as whether anything was drawn this frame.
    static bool Frame(float dt) {
        FrameList list;
        return AvStreakDrawAll(&list, dt);
    }
};

}  // namespace

TEST_F(AvStreakTest, ItEmitsAtItsRateUntilItsSegmentsAreOutThenOnlyFades) {
    const ConstStreak::CStreak* row = ConstStreakGet(1);
    HStreak s = Keep(AvStreakCreate(1, blade, 0.5f, 0));
    ASSERT_TRUE(s);
    // The row's segments are spread over the 0.5 s duration. With 10 segments the rate is 20 a
    // second, so after frame 3 (0.3 s) floor(6) = 6 are expected, and the min caps the count at 10
    // once the duration is past.
    const float rate = float(row->segments) / 0.5f;
    float time = 0;
    for (int frame = 1; frame <= 5; ++frame) {
        SCOPED_TRACE(frame);
        time += 0.1f;
        // The model moves 10 units each frame so every emitted segment has length.
        MoveTo({float(frame) * 10, 0, 0});
        EXPECT_TRUE(Frame(0.1f));
        const AvStreakState st = AvStreakGetState(s);
        EXPECT_EQ(uint32_t(std::floor(std::min(rate * time, float(row->segments)))), st.emitted);
    }
    // All out: what is left only fades, and the streak ends with its last.
    uint32_t alive = AvStreakGetState(s).alive;
    // The 100-frame bound ends the loop even if the streak never stops; each frame must keep
    // emitted at the full count and never raise alive.
    for (int frame = 0; frame < 100 && AvStreakGetState(s).running; ++frame) {
        MoveTo({float(frame) * 10 + 100, 0, 0});
        Frame(0.02f);
        const AvStreakState st = AvStreakGetState(s);
        EXPECT_EQ(row->segments, st.emitted);
        EXPECT_LE(st.alive, alive);
        alive = st.alive;
    }
    const AvStreakState done = AvStreakGetState(s);
    EXPECT_FALSE(done.running);
    EXPECT_EQ(row->segments, done.emitted);
    EXPECT_EQ(0u, done.alive);
    EXPECT_EQ(0u, AvStreakRunningCount());
}

TEST_F(AvStreakTest, AFrameThatJumpsEmitsEverySegmentAlongTheCurve) {
    // Samples at x = 0 (creation), 10, 30, then a jump to 60 that is due
    // four segments. 128 segments a second: every step is exact.
    const ConstStreak::CStreak* row = ConstStreakGet(2);
    // The duration makes the rate exactly 128 a second, so a step of kStep emits exactly one
    // segment and 4 * kStep emits four.
    const float duration = float(row->segments) / 128.0f;
    constexpr float kStep = 1.0f / 128;
    HStreak s = Keep(AvStreakCreate(2, blade, duration, 0));
    ASSERT_TRUE(s);
    MoveTo({10, 0, 0});
    Frame(kStep);
    MoveTo({30, 0, 0});
    Frame(kStep);
    ASSERT_EQ(2u, AvStreakGetState(s).emitted);
    MoveTo({60, 0, 0});
    Frame(4 * kStep);
    // Two earlier segments plus the four due from the jump.
    ASSERT_EQ(6u, AvStreakGetState(s).emitted);
    // New points P0 = 60, previous P1 = 30, two back P2 = 10.
    static const float kT[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const float t = kT[i];
        // These weights give 30 (P1) at t = 0 and 60 (P0) at t = 1, and they always sum to 1. At t
        // = 0.5 they are 0.40625, 0.6875 and -0.09375, giving x = 24.375 + 20.625 - 0.9375 =
        // 44.0625.
        const float w0 = 0.5f * t + 0.75f * t * t - 0.25f * t * t * t;
        const float w1 = 1 - 1.5f * t * t + 0.5f * t * t * t;
        const float w2 = 0.75f * t * t - 0.25f * t * t * t - 0.5f * t;
        const float x = t < 1 ? w0 * 60 + w1 * 30 + w2 * 10 : 60.0f;
        // Slots 0 and 1 hold the first two frames' segments, so the jump's four are slots 2 to 5.
        // u advances 0.1 a segment: slot 3 runs from 0.3 to 0.4.
        const AvStreakVertex* v = AvStreakGetSlot(s, 2 + i);
        EXPECT_NEAR(x, v[2].x, 1e-3f) << "point 0 of the new edge";
        EXPECT_NEAR(x, v[5].x, 1e-3f) << "point 1 of the new edge";
        EXPECT_NEAR(0.1f * float(2 + i), v[0].u, 1e-5f);
        EXPECT_NEAR(0.1f * float(3 + i), v[2].u, 1e-5f);
        if (i > 0) {
            const AvStreakVertex* before = AvStreakGetSlot(s, 1 + i);
            // Exact equality: each segment's start is the previous one's end value, not a
            // recomputed one.
            EXPECT_EQ(before[2].x, v[1].x) << "each starts where the one before ended";
        }
    }
}

TEST_F(AvStreakTest, ClosingTheHandleDoesNotStopIt) {
    HStreak s = AvStreakCreate(1, blade, 0.5f, 0);
    ASSERT_TRUE(s);
    HandleClose(s);
    EXPECT_EQ(1u, AvStreakRunningCount());
    MoveTo({10, 0, 0});
    EXPECT_TRUE(Frame(0.1f)) << "still drawn";
    // An unowned streak returns no handle but still counts as running.
    EXPECT_EQ(nullptr, AvStreakCreate(1, blade, 0.5f, kAvStreakUnowned));
    EXPECT_EQ(2u, AvStreakRunningCount()) << "an unowned one runs too";
}

TEST_F(AvStreakTest, AHiddenModelEndsItTheNextFrame) {
    HStreak s = Keep(AvStreakCreate(1, blade, 0.5f, 0));
    ASSERT_TRUE(s);
    MoveTo({10, 0, 0});
    ASSERT_TRUE(Frame(0.1f));
    ASSERT_LT(0u, AvStreakGetState(s).alive);
    // An infinite position counts as hidden.
    MoveTo({INFINITY, INFINITY, INFINITY});
    EXPECT_FALSE(Frame(0.02f));
    EXPECT_FALSE(AvStreakGetState(s).running) << "even with segments still fading";
}

TEST_F(AvStreakTest, WhatMakesNoStreak) {
    static const struct {
        const char* name;
        uint32_t type;
        bool model;
        float duration;
        bool hidden;
    } kCases[] = {
        {"no model", 1, false, 0.5f, false},
        {"no time", 1, true, 0.0f, false},
        {"a type that emits nothing", 0, true, 0.5f, false},
        {"a hidden model", 1, true, 0.5f, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The position is reset for each case so a hidden case does not carry over to the next.
        MoveTo(c.hidden ? Vec3{INFINITY, INFINITY, INFINITY} : Vec3{0, 0, 0});
        EXPECT_EQ(nullptr, AvStreakCreate(c.type, c.model ? blade : nullptr, c.duration, 0));
        EXPECT_EQ(0u, AvStreakRunningCount());
    }
}

// Once the streaks plug in, a projectile's trail is a running streak on its
// model for the rest of the flight; a flight of a minute or more, or kind
// 0, draws none.
TEST_F(AvStreakTest, AProjectileTrailIsAStreakOnItsModel) {
    // startStreak is cleared so the assert proves AvStreakPlugIn installs it; the saved hooks are
    // put back at the end.
    const AvProjHooks saved = AvProjGetHooks();
    AvProjGetHooks().startStreak = nullptr;
    AvStreakPlugIn();
    ASSERT_TRUE(AvProjGetHooks().startStreak);
    static const struct {
        const char* name;
        uint32_t kind;
        float seconds;
        bool runs;
    } kCases[] = {
        {"kind 3 for half a second", 3, 0.5f, true},
        {"no kind", 0, 0.5f, false},
        {"a minute's flight", 3, 60.0f, false},
        {"nothing left of the flight", 3, 0.0f, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Shutting down before each case makes the count reflect that case alone.
        AvStreakShutdown();
        AvProjGetHooks().startStreak(blade, c.kind, c.seconds);
        EXPECT_EQ(c.runs ? 1u : 0u, AvStreakRunningCount());
    }
    AvProjGetHooks() = saved;
}
