/*
 * Tests the post-processing manager's global state through its public calls. Each fixture test
 * starts and ends with that state cleared. It then either replays a scripted table of calls from
 * the included cases, checking the outputs after every update against an expected row, or drives
 * the setters directly and inspects the state record. Some tests write state fields themselves to
 * steer the choice of composite, and one of those choices must abort.
 */
#include "PostProc.h"
#include "PostProcLocal.h"
#include <gtest/gtest.h>

#include "PostProcCases.inc"

namespace {

struct PostProcManager : testing::Test {
    // Clearing in both SetUp and TearDown keeps one test's settings out of the next, since every
    // call reads and writes the same global record.
    void SetUp() override { PostProcStateClear(); }
    void TearDown() override { PostProcStateClear(); }
};

// Runs the steps in order, passing each step's a, b, c and colour to the matching call; only
// update steps consume an expectation, so expects needs exactly one row per kCallUpdate step, in
// the same order.
void Replay(const PostProcStep* steps, size_t stepCount, const PostProcExpect* expects, size_t expectCount) {
    // Index of the next expected row; it advances once per update step.
    size_t update = 0;
    for (size_t i = 0; i < stepCount; ++i) {
        const PostProcStep& s = steps[i];
        switch (s.call) {
        case kCallReset: PostProcReset(); break;
        case kCallFadeIn: PostProcFadeIn(s.a); break;
        case kCallFadeOut: PostProcFadeOut(s.a); break;
        case kCallSetBloom: PostProcSetBloom(s.a); break;
        case kCallSetDistortion: PostProcSetDistortion(s.a, s.b, s.c); break;
        case kCallSetVector2: PostProcSetVector2(s.a, s.b); break;
        case kCallSetColor: PostProcSetColor(s.colour, s.a, s.b); break;
        case kCallSetBloomDefault: PostProcSetBloomDefault(s.colour, s.a); break;
        case kCallSetColorDefault: PostProcSetColorDefault(s.colour, s.a, s.b); break;
        case kCallUpdate: {
            // An ASSERT here returns from Replay, stopping the replay instead of reading past the
            // end of the expectation table.
            ASSERT_LT(update, expectCount);
            SCOPED_TRACE(testing::Message() << "update " << update);
            PostProcUpdate(s.a);
            // The row is compared after the update runs, so it describes the state that update
            // produced.
            const PostProcExpect& e = expects[update++];
            PostProcOutputs o;
            PostProcGetOutputs(&o);
            // Floats are compared within a few units in the last place, while the flags and pass
            // mask must match bit for bit.
            EXPECT_FLOAT_EQ(e.master, o.master);
            EXPECT_EQ(e.flags, o.effectFlags);
            EXPECT_EQ(e.mask, o.passMask);
            EXPECT_FLOAT_EQ(e.bloom, o.bloom);
            for (int k = 0; k < 3; ++k) {
                EXPECT_FLOAT_EQ(e.distortion[k], o.distortion[k]) << k;
                EXPECT_FLOAT_EQ(e.tint[k], o.tint[k]) << k;
            }
            EXPECT_FLOAT_EQ(e.phase, o.phase);
            for (int k = 0; k < 2; ++k) {
                EXPECT_FLOAT_EQ(e.motion[k], o.motionBlur[k]) << k;
                EXPECT_FLOAT_EQ(e.grade[k], o.colorGrade[k]) << k;
            }
            break;
        }
        }
    }
    // Catches a table that has more expected rows than update steps.
    EXPECT_EQ(expectCount, update);
}

// Pastes the case name into both table names, so AmbientDefaults expands to kAmbientDefaultsSteps
// and kAmbientDefaultsExpects; std::size only compiles for real arrays, not pointers.
#define POSTPROC_REPLAY(name) \
    Replay(k##name##Steps, std::size(k##name##Steps), k##name##Expects, std::size(k##name##Expects))

}  // namespace

TEST_F(PostProcManager, AllEffectsThenDrop) { POSTPROC_REPLAY(AllEffectsThenDrop); }
TEST_F(PostProcManager, AmbientDefaultsDrawNothing) { POSTPROC_REPLAY(AmbientDefaults); }
TEST_F(PostProcManager, NearlyFullSaturationStillGrades) { POSTPROC_REPLAY(NearlyFullSaturation); }
TEST_F(PostProcManager, SlowFadeOutClearsAndSettersSeedAgain) { POSTPROC_REPLAY(SlowFadeOutAndReseed); }

// A drop to 0 keeps the master's velocity: after a fade-in the weight is
// back above 0 at the next update, the effects still on.
TEST_F(PostProcManager, FadeOutAtOnceKeepsTheVelocity) {
    PostProcFadeIn(0.5f);
    PostProcSetBloom(1.0f);
    PostProcUpdate(0.1f);
    PostProcOutputs before;
    PostProcGetOutputs(&before);
    ASSERT_GT(before.masterVelocity, 0.0f);
    // FadeOut(0) zeroes the value and the goal at once, with no update, yet leaves the velocity as
    // it was.
    PostProcFadeOut(0);
    PostProcOutputs after;
    PostProcGetOutputs(&after);
    EXPECT_EQ(0.0f, after.master);
    EXPECT_EQ(0.0f, after.masterGoal);
    EXPECT_EQ(before.masterVelocity, after.masterVelocity);
    PostProcUpdate(0.1f);
    PostProcGetOutputs(&after);
    EXPECT_GT(after.master, 1.0f / 512.0f);
    // Only bloom was set, so the bloom bit is the only one left on.
    EXPECT_EQ(uint32_t(kPostProcBloom), after.effectFlags);
}

// Each setter seeds its spring only on its first call since the reset.
TEST_F(PostProcManager, SettersSeedOnFirstUse) {
    PostProcSetBloomDefault(0, 0.4f);
    PostProcSetBloom(1.0f);
    PostProcSetDistortion(0.2f, 3.0f, 5.0f);
    PostProcSetVector2(0.5f, 1.5f);
    PostProcSetColor(0x00FF8000u, 0.25f, 0.5f);
    const auto& s = PostProcState();
    // The value comes from the earlier default of 0.4, while the goal takes this call's 1.0.
    EXPECT_EQ(0.4f, s.bloom.value);
    EXPECT_EQ(1.0f, s.bloom.goal);
    EXPECT_EQ(0.0f, s.distortion.value[0]);
    EXPECT_EQ(3.0f, s.distortion.value[1]);
    EXPECT_EQ(5.0f, s.distortion.value[2]);
    EXPECT_EQ(0.5f, s.motionBlur.value[0]);
    EXPECT_EQ(1.5f, s.motionBlur.value[1]);
    EXPECT_EQ(0.25f, s.colorGrade.value[0]);
    EXPECT_EQ(1.0f, s.tint.value[0]);  // red: byte 2 of the record
    // The middle byte 0x80 gives 128/255.
    EXPECT_FLOAT_EQ(128.0f / 255.0f, s.tint.value[1]);
    EXPECT_EQ(0.0f, s.tint.value[2]);
    // Later calls move only the goals.
    PostProcSetBloomDefault(0, 0.1f);
    PostProcSetBloom(2.0f);
    PostProcSetDistortion(0.3f, 4.0f, 6.0f);
    PostProcSetVector2(0.7f, 1.1f);
    // 0xFF in the lowest byte sets the third tint goal to 1.0 while the seeded red value stays.
    PostProcSetColor(0x000000FFu, 0.75f, 0.2f);
    EXPECT_EQ(0.4f, s.bloom.value);
    EXPECT_EQ(2.0f, s.bloom.goal);
    EXPECT_EQ(3.0f, s.distortion.value[1]);
    EXPECT_EQ(4.0f, s.distortion.goal[1]);
    EXPECT_EQ(0.5f, s.motionBlur.value[0]);
    EXPECT_EQ(0.7f, s.motionBlur.goal[0]);
    EXPECT_EQ(0.25f, s.colorGrade.value[0]);
    EXPECT_EQ(1.0f, s.tint.goal[2]);
    EXPECT_EQ(1.0f, s.tint.value[0]);
    EXPECT_EQ(0xFu, s.effectFlags);
}

// Reset zeroes the flags, the alternate bloom and the master, and puts every default back to
// neutral: zero for bloom and for the first of each pair, one for the second of each pair and for
// each tint channel.
TEST_F(PostProcManager, ResetTurnsEverythingOff) {
    PostProcFadeIn(1.0f);
    // Non-neutral defaults are set first, so the checks below show that reset really restores
    // them.
    PostProcSetBloomDefault(1, 0.5f);
    PostProcSetColorDefault(0xFF000000u, 0.3f, 0.2f);
    PostProcSetBloom(1.0f);
    PostProcUpdate(0.5f);
    PostProcReset();
    const auto& s = PostProcState();
    EXPECT_EQ(0u, s.effectFlags);
    EXPECT_EQ(0u, s.alternateBloom);
    EXPECT_EQ(0.0f, s.master.value);
    EXPECT_EQ(0.0f, s.master.goal);
    EXPECT_EQ(0.0f, s.bloomDefault);
    EXPECT_EQ(0.0f, s.colorGradeDefault[0]);
    EXPECT_EQ(1.0f, s.colorGradeDefault[1]);
    EXPECT_EQ(0.0f, s.motionBlurDefault[0]);
    EXPECT_EQ(1.0f, s.motionBlurDefault[1]);
    for (float t : s.tintDefault)
        EXPECT_EQ(1.0f, t);
}

// Per the table, distortion in the flags picks the distort composite whatever the mask is. A grade
// mask with tint 0.5 picks bloom tint, and adding bloom to the mask with tint 0 picks saturate.
// With bloom flags alone, alternateBloom 1 picks screen.
TEST_F(PostProcManager, CompositeChoice) {
    static const struct {
        uint32_t flags, mask, alternate;
        float tint;
        IPostProc::Composite composite;
    } kCases[] = {
        {kPostProcDistortion | kPostProcBloom, kPostProcBloom, 0, 0, IPostProc::kCompositeDistort},
        {kPostProcDistortion, kPostProcColorGrade, 0, 0.5f, IPostProc::kCompositeDistort},
        {kPostProcColorGrade, kPostProcColorGrade, 0, 0.5f, IPostProc::kCompositeBloomTint},
        {kPostProcColorGrade, kPostProcColorGrade | kPostProcBloom, 0, 0, IPostProc::kCompositeBloomSaturate},
        {kPostProcBloom, kPostProcBloom, 1, 0, IPostProc::kCompositeBloomScreen},
        {kPostProcBloom, kPostProcBloom, 0, 0.5f, IPostProc::kCompositeBloom},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.mask << " " << c.alternate);
        // The state is not cleared between rows, so each row sets all three fields it varies.
        auto& s = PostProcState();
        s.effectFlags = c.flags;
        s.alternateBloom = c.alternate;
        s.colorGradeOutput[0] = c.tint;
        EXPECT_EQ(c.composite, PostProcChooseComposite(c.mask));
    }
}

TEST_F(PostProcManager, GradeWithScreenBlendIsAnError) {
    PostProcState().alternateBloom = 1;
    // Grade with screen blend must terminate, and the death message has to name the manager's
    // source file.
    EXPECT_DEATH(PostProcChooseComposite(kPostProcColorGrade), "PostProcManager.cpp");
}
