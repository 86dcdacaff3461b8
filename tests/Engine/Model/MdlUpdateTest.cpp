/*
 * Tests of the model update pass: level-of-detail choice, geoset hiding, the saved-view stack and
 * camera-facing matrices, the fade-in once textures are ready, the global clock, static models,
 * distance limits and the sound parameters and sounds an instance keeps. Each test writes a model
 * file through the fixture, creates an instance, drives ModelUpdateAnimation and then reads
 * ModelInstance fields directly. Global settings pushed during a test, such as full detail or
 * skipping the material wait, are set back to 0 before it ends so they do not reach later tests.
 */
#include "MdlFrameSupport.h"
#include "LogWatch.h"
#include "SndTest.h"
#include <climits>
#include <limits>

namespace {

class MdlUpdate : public MdlFrameTest {
protected:
    MdlUpdate() : MdlFrameTest(L"MdlUpdate") {}
};

TEST_F(MdlUpdate, TheLevelFollowsTheScaledDistance) {
    // Default bounds (36, 72, 0): the scaled distance is the squared distance.
    static const struct {
        float distance;
        uint32_t level;
        bool farShown;
    } kCases[] = {{499, 1, true}, {501, 2, true}, {1251, 4, false}, {10, 1, true}};
    MdlFrameGeometry farOne;
    farOne.farGeoset = true;
    Write(L"m.mdl", MdlFrameData(), farOne);
    HModel h = Create(L"m.mdl");
    ModelInstance* m = ModelFromHandle(h);
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.distance);
        ModelSetTranslation(h, Vec3{k.distance, 0, 0});
        Array<HGrModel> list;
        ModelUpdateAnimation(h, &list, 0.0f, 0);
        // The low three bits of flags2 hold the chosen level.
        EXPECT_EQ(k.level, m->flags2 & 7);
        EXPECT_EQ(k.farShown, PartShown(m->grModel, 0));
    }
    // Full detail keeps level 1 at any distance.
    ModelPushFullDetail(1);
    ModelSetTranslation(h, Vec3{5000, 0, 0});
    ModelUpdateAnimation(h, nullptr, 0.0f, 0);
    EXPECT_EQ(1u, m->flags2 & 7);
    ModelPushFullDetail(0);
    HandleClose(h);
}

TEST_F(MdlUpdate, HiddenGeosetsShowAgainTheNextFrame) {
    Write(L"m.mdl", MdlFrameData());
    HModel h = Create(L"m.mdl");
    ModelInstance* m = ModelFromHandle(h);
    Array<HGrModel> list;
    // The hide flag acts on this update only; an update without it shows the geoset again.
    ModelUpdateAnimation(h, &list, 0.0f, kModelUpdateHideGeosets);
    EXPECT_FALSE(PartShown(m->grModel, 0));
    ModelUpdateAnimation(h, &list, 0.0f, 0);
    EXPECT_TRUE(PartShown(m->grModel, 0));
    // Stopping the emitters with hide hides them from the next update on.
    EXPECT_EQ(0.0f, ModelStopEmitters(h, 1));
    ModelUpdateAnimation(h, &list, 0.0f, 0);
    EXPECT_FALSE(PartShown(m->grModel, 0));
    HandleClose(h);
}

TEST_F(MdlUpdate, TheViewStackHoldsTenRecordsAtMost) {
    for (int k = 0; k < 8; ++k)
        ModelPushView();
    // Eight pushes fill the stack; the ninth aborts with a report naming MdlUpdate.cpp, as does a
    // pop after all eight are popped.
    EXPECT_DEATH(ModelPushView(), "MdlUpdate\\.cpp");
    for (int k = 0; k < 8; ++k)
        ModelPopView();
    EXPECT_DEATH(ModelPopView(), "MdlUpdate\\.cpp");
}

TEST_F(MdlUpdate, ThePushedViewIsACopyAndPoppingRestores) {
    ModelViewChanged(1, 2, 3, 1, 0, 0);
    ModelPushView();
    // Changing the view after the push must not reach the saved record, so the pop brings back
    // position (1, 2, 3).
    ModelViewChanged(7, 8, 9, 0, 3, 4);
    EXPECT_EQ(7.0f, ModelGetView()->position[0]);
    ModelPopView();
    EXPECT_EQ(1.0f, ModelGetView()->position[0]);
    EXPECT_EQ(3.0f, ModelGetView()->position[2]);
}

TEST_F(MdlUpdate, TheViewMatricesFaceTheCamera) {
    // Worked by hand from D = normalise(-b, -c, -d) and (r, s) = normalise2(-c, b).
    static const struct {
        float b, c, d;
        float facing[3][4], upright[3][4];
    } kCases[] = {
        {1, 0, 0, {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}, {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}},
        {0, 3, 4, {{-1, 0, 0, 0}, {0, -0.6f, -0.8f, 0}, {0, -0.8f, 0.6f, 0}},
         {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.c);
        ModelViewChanged(4, 5, 6, k.b, k.c, k.d);
        const ModelView* v = ModelGetView();
        EXPECT_EQ(5.0f, v->position[1]);
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(k.facing[r][i], v->facing[r][i], 1e-6) << r << "," << i;
                EXPECT_NEAR(k.upright[r][i], v->upright[r][i], 1e-6) << r << "," << i;
            }
    }
    // A vertical camera moves the position and keeps the matrices.
    ModelViewChanged(1, 1, 1, 0, 0, -1);
    const ModelView* v = ModelGetView();
    EXPECT_EQ(1.0f, v->position[0]);
    EXPECT_NEAR(-0.6f, v->facing[1][1], 1e-6);
}

TEST_F(MdlUpdate, TexturesReadyLateFadeTheModelIn) {
    Write(L"m.mdl", MdlFrameData());
    HModel h = Create(L"m.mdl", Vec3{0, 0, 0}, 0);
    ModelInstance* m = ModelFromHandle(h);
    // The state an update leaves while the textures are not ready yet.
    m->flags2 = (m->flags2 & ~0x20u) | 0x10u;
    ModelPushSkipMaterialWait(1);  // ready from 0.2 s after creation on
    ModelAdvanceTime(0.2f);
    static const struct {
        float step;
        uint32_t alpha;
    } kSteps[] = {{0.0f, 0}, {0.2f, 127}, {0.1f, 191}, {0.1f, 255}, {0.2f, 255}};
    for (const auto& k : kSteps) {
        ModelAdvanceTime(k.step);
        SCOPED_TRACE(ModelGetGlobalTime());
        Array<HGrModel> list;
        ModelUpdateAnimation(h, &list, 0.0f, 0);
        EXPECT_EQ(k.alpha, m->alpha);
        EXPECT_EQ(20000, m->readyTime);
        // Each update sets bit 0x20, and once the fade is done bit 0x10 is cleared.
        EXPECT_EQ(0x20u, m->flags2 & 0x20);
    }
    EXPECT_EQ(0u, m->flags2 & 0x10);
    ModelPushSkipMaterialWait(0);
    HandleClose(h);
}

// Textures found ready at global time 0 start the fade as at any other
// time: 0 is a time like the others, not "never".
TEST_F(MdlUpdate, TexturesReadyAtTimeZeroFadeTheModelIn) {
    Write(L"m.mdl", MdlFrameData());
    HModel h = Create(L"m.mdl", Vec3{0, 0, 0}, 0);
    ModelInstance* m = ModelFromHandle(h);
    m->flags2 = (m->flags2 & ~0x20u) | 0x10u;
    ModelPushSkipMaterialWait(1);
    static const struct {
        float step;
        uint32_t alpha;
    } kSteps[] = {{0.0f, 0}, {0.1f, 63}, {0.1f, 127}, {0.2f, 255}};
    for (const auto& k : kSteps) {
        ModelAdvanceTime(k.step);
        SCOPED_TRACE(ModelGetGlobalTime());
        Array<HGrModel> list;
        ModelUpdateAnimation(h, &list, 0.0f, 0);
        EXPECT_EQ(k.alpha, m->alpha);
        EXPECT_EQ(0, m->readyTime);
    }
    ModelPushSkipMaterialWait(0);
    HandleClose(h);
}

TEST_F(MdlUpdate, TheGlobalTimeWrapsAsA32BitCount) {
    ModelSetGlobalTime(INT_MAX - 50);
    ModelAdvanceTime(0.001f);  // 100 units
    // INT_MAX - 50 plus 100 is 50 past INT_MAX, which wraps to INT_MIN + 49.
    EXPECT_EQ(INT_MIN + 49, ModelGetGlobalTime());
}

TEST_F(MdlUpdate, ThePreloadTickSeesTheNewTime) {
    // The lambda captures nothing, so it can be passed as a plain callback; the static is what
    // lets it report back.
    static int32_t seen;
    seen = -1;
    ModelSetPreloadTick([] { seen = ModelGetGlobalTime(); });
    ModelSetGlobalTime(1000);
    ModelAdvanceTime(0.25f);
    ModelSetPreloadTick(nullptr);
    // 1000 + 0.25 s * 100000 = 26000: the tick runs after the clock has moved.
    EXPECT_EQ(26000, seen);
    EXPECT_EQ(26000, ModelGetGlobalTime());
}

TEST_F(MdlUpdate, AStaticModelIsAppendedWithoutPosing) {
    Write(L"m.mdl", MdlFrameData());
    HModel h = Create(L"m.mdl");
    ModelInstance* m = ModelFromHandle(h);
    ModelPlaySequence(h, 0, kModelPlayClamp);
    Array<HGrModel> list;
    // Clamped playback past the end of the sequence leaves the model with nothing more to pose, so
    // the next update clears kMdlDirty.
    ModelUpdateAnimation(h, &list, 1.5f, 0);  // past the end of the row
    list.Clear();
    ModelUpdateAnimation(h, &list, 0.0f, 0);
    ASSERT_EQ(1u, list.Count());
    ASSERT_EQ(0u, m->flags & kMdlDirty);
    m->mainSlot.time = 12345;
    list.Clear();
    // A model that is not dirty is appended as it is and the update returns its flags, so the slot
    // time set above must survive.
    EXPECT_EQ(m->flags, ModelUpdateAnimation(h, &list, 0.5f, 0));
    ASSERT_EQ(1u, list.Count());
    EXPECT_EQ(m->grModel, list[0]);
    EXPECT_EQ(12345, m->mainSlot.time);  // nothing advanced
    // Flag 8 keeps an animated model's own models off the list.
    ModelSetScale(h, 2.0f);
    list.Clear();
    ModelUpdateAnimation(h, &list, 0.0f, kModelUpdateNoAppend);
    EXPECT_EQ(0u, list.Count());
    HandleClose(h);
}

TEST_F(MdlUpdate, ADistanceLimitKeepsAFarModelOffTheList) {
    Write(L"m.mdl", MdlFrameData());
    HModel h = Create(L"m.mdl");
    // The camera stands at the origin; the limit is 1000.
    static const struct {
        float limit;
        float distance;
        bool drawn;
    } kCases[] = {{1000, 999, true}, {1000, 1000, true}, {1000, 1001, false},
                  {std::numeric_limits<float>::infinity(), 1e7f, true}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.distance);
        ModelSetDistanceLimit(h, k.limit);
        ModelSetTranslation(h, Vec3{0, k.distance, 0});
        Array<HGrModel> list;
        ModelUpdateAnimation(h, &list, 0.0f, 0);
        EXPECT_EQ(k.drawn, list.Count() > 0);
    }
    // A limit that is no distance is refused and the last one kept.
    ModelSetDistanceLimit(h, 1000);
    LogWatch log;
    ModelSetDistanceLimit(h, -1);
    ModelSetDistanceLimit(h, std::numeric_limits<float>::quiet_NaN());
    // A negative limit and a NaN are each refused with one log line, and the 1000 set before is
    // kept.
    EXPECT_EQ(2, log.Count(L"ModelSetDistanceLimit(): "));
    EXPECT_EQ(1000.0f, ModelFromHandle(h)->distanceLimit);
    HandleClose(h);
}

TEST_F(MdlUpdate, SoundParametersStaySorted) {
    Write(L"m.mdl", MdlFrameData());
    HModel h = Create(L"m.mdl");
    ModelInstance* m = ModelFromHandle(h);
    ModelSetSoundParam(h, 30, 1);
    ModelSetSoundParam(h, 10, 2);
    ModelSetSoundParam(h, 20, 3);
    ModelSetSoundParam(h, 10, 4);
    // Keys are kept in ascending order, and a repeated key replaces its value, so key 10 ends with
    // 4 rather than 2.
    ASSERT_EQ(3u, m->soundParams.Count());
    const uint32_t keys[] = {10, 20, 30}, values[] = {4, 3, 1};
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(keys[k], m->soundParams[k].key);
        EXPECT_EQ(values[k], m->soundParams[k].value);
    }
    HandleClose(h);
}

TEST_F(MdlUpdate, SoundsThatEndAreClosed) {
    MdlModelData data = MdlFrameData();
    data.flags |= kMdlDataSounds;
    MdlSoundRecord s;
    s.time = 100;
    data.sounds = {s};
    data.soundIndices = {0};
    Write(L"m.mdl", data, {}, {L"s.wav"});
    HModel h = Create(L"m.mdl");
    ModelInstance* m = ModelFromHandle(h);
    SndTestClearPlays();
    Array<HGrModel> list;
    // The sound's time of 100 falls within the 0.01 s step (1000 units), so this update starts it.
    ModelUpdateAnimation(h, &list, 0.01f, 0);
    ASSERT_EQ(1u, m->sounds.Count());
    HHandle mine = HandleDuplicate(m->sounds[0].sound);
    CRefObject* sound = HandleGetObject(mine, HandleKey('a', 's', 'n', 'd'));
    EXPECT_EQ(0x400000u, m->flags & 0x400000);
    // Two references: the model's handle and the duplicate taken above.
    EXPECT_EQ(2, sound->RefCount());
    SndTestEndSound(mine);
    ModelUpdateAnimation(h, &list, 0.0f, 0);
    // An update after the sound ends drops it from the list, clears bit 0x400000 and closes the
    // model's handle.
    EXPECT_EQ(0u, m->sounds.Count());
    EXPECT_EQ(0u, m->flags & 0x400000);
    EXPECT_EQ(1, sound->RefCount());  // the model's handle is closed
    HandleClose(mine);
    HandleClose(h);
    SndTestClearPlays();
}

TEST_F(MdlUpdate, ASoundParameterOfTheSameValueLeavesTheSoundsAlone) {
    Write(L"m.mdl", MdlFrameData());
    HModel h = Create(L"m.mdl");
    ModelInstance* m = ModelFromHandle(h);
    ModelSetSoundParam(h, 7, 1);
    // Anything but a sound in the list would be refused by the sound calls:
    // an equal value must not reach them.
    m->sounds.Add(ModelSound{h, {0, 0, 0}});
    ModelSetSoundParam(h, 7, 1);
    EXPECT_EQ(1u, m->soundParams.Count());
    // A changed value does reach the sound calls, which reject the model handle with a report
    // naming Handle.h.
    EXPECT_DEATH(ModelSetSoundParam(h, 7, 2), "Handle\\.h");
    m->sounds.Clear();
    HandleClose(h);
}

}  // namespace
