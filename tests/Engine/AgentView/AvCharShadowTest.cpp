#include "AvCharTestSupport.h"
#include "AvManager.h"
#include "AvModelSupport.h"
#include "AvShadowLocal.h"
#include "AvUtil.h"
#include "GrDevice.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The shadow a character view lays under its agent: made once the view is
// drawn, kept in step with it, closed when it is no longer wanted or the
// view goes, and shown fully again when the character rises.

namespace {

class AvCharShadow : public AvCharTest {
protected:
    AvModelFiles files;
    std::vector<HModel> models;  // one for each character

    void SetUp() override {
        AvCharTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvCharShadow"));
        // Blobs only: every shadow is an overlay with the blob texture.
        GrDeviceSetSetting(nullptr, 2, 19, 0);
        // The views started before the device existed.
        AvShadowInit();
        AvManagerUsePartition(false);
    }
    void TearDown() override {
        for (AgentId a : made_)
            if (AvGetCharView(a))
                AvDestroyCharView(a);
        made_.clear();
        for (HModel m : models)
            HandleCloseIfSet(m);
        models.clear();
        AvShadowShutdown();
        AvManagerShutdown();
        files.End();
        AvCharTest::TearDown();
    }
    // A character at (x, y) wearing a model of its own.
    AvCharView* Walker(AgentId id, float x, float y) {
        MdlModelData data;
        data.flags = kMdlDataTracks;
        data.tracks = {MdlBoneTrack()};
        data.sequences = {{0, 1, 0, 100000}};
        data.bounds = {{0, 30, 70, 0}, {1, 40, 0, 0}};
        HModel m = files.Create((L"walker" + std::to_wstring(id) + L".mdl").c_str(), data);
        EXPECT_TRUE(m && ModelIsLoaded(m));
        models.push_back(m);
        AvCharView* v = Char(id, x, y);
        EXPECT_TRUE(v);
        if (v)
            AvViewSetModel(v, m);
        return v;
    }
    // One frame of the views: update, then gather their models (the
    // frame's references closed again).
    static void Draw(float dt = 0.02f) {
        Frame(dt);
        Array<HHandle> models;
        AvGatherModels(dt, &models);
        for (HHandle m : models)
            HandleCloseIfSet(m);
    }
    static uint32_t Registered() {
        AvShadowPoolInfo info{};
        AvShadowTestPool(&info);
        return info.registered;
    }
};

}  // namespace

TEST_F(AvCharShadow, ADrawnViewGetsAShadowThatFollowsIt) {
    AvCharView* v = Walker(7, 100, 50);
    ASSERT_TRUE(v);
    Draw();
    // Not before its models were in a frame.
    EXPECT_EQ(nullptr, v->shadow);
    Draw();
    ASSERT_NE(nullptr, v->shadow);
    CAvShadow* s = AvShadowOf(v->shadow);
    EXPECT_TRUE(s->overlay);
    EXPECT_EQ(v->position.x, s->position.x);
    EXPECT_EQ(v->position.y, s->position.y);
    EXPECT_GT(s->alpha, 0.0f);
    // The same shadow frame after frame.
    const HHandle first = v->shadow;
    Draw();
    EXPECT_EQ(first, v->shadow);
}

TEST_F(AvCharShadow, AnUnwantedShadowIsClosed) {
    struct Case {
        const char* name;
        void (*make)(AvCharView* v);
        void (*undo)(AvCharView* v);
    };
    const Case cases[] = {
        {"beyond the shadows' reach", [](AvCharView*) { AvCameraSet({0, 5000, -1000}, {0, 5100, 0}); },
         [](AvCharView*) { AvCameraSet({0, 0, -1000}, {0, 100, 0}); }},
        {"posing", [](AvCharView* v) { AvCharSetState(v, kAvStatePose); },
         [](AvCharView* v) { AvCharSetState(v, 0); }},
        {"without a model", [](AvCharView* v) { AvViewSetModel(v, nullptr); },
         [](AvCharView*) {}},
    };
    AgentId id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AvCharView* v = Walker(++id, 0, 0);
        ASSERT_TRUE(v);
        Draw();
        Draw();
        ASSERT_NE(nullptr, v->shadow);
        c.make(v);
        Draw();
        EXPECT_EQ(nullptr, v->shadow);
        EXPECT_EQ(0u, Registered()) << "the shadow itself is gone";
        c.undo(v);
        AvDestroyCharView(id);
    }
}

TEST_F(AvCharShadow, ADestroyedViewTakesItsShadowAlong) {
    AvCharView* v = Walker(11, 0, 0);
    ASSERT_TRUE(v);
    Draw();
    Draw();
    ASSERT_NE(nullptr, v->shadow);
    ASSERT_EQ(1u, Registered());
    AvDestroyCharView(11);
    EXPECT_EQ(0u, Registered());
}

TEST_F(AvCharShadow, RisingShowsTheShadowFullyAgain) {
    AvCharView* v = Walker(13, 0, 0);
    ASSERT_TRUE(v);
    Draw();
    Draw();
    ASSERT_NE(nullptr, v->shadow);
    // Fading out over a second: half way after half a second.
    AvShadowFadeOut(v->shadow, 1);
    Draw(0.5f);
    CAvShadow* s = AvShadowOf(v->shadow);
    EXPECT_NEAR(0.5f, s->fade, 1e-4);
    // A dead character keeps its shadow; rising shows it fully at once.
    AvCharSetState(v, kAvStateDead);
    Draw();
    ASSERT_NE(nullptr, v->shadow);
    EXPECT_LT(AvShadowOf(v->shadow)->fade, 1.0f);
    AvCharSetState(v, 0);
    ASSERT_NE(nullptr, v->shadow);
    EXPECT_EQ(1.0f, AvShadowOf(v->shadow)->fade);
    EXPECT_EQ(0.0f, AvShadowOf(v->shadow)->fadeRate);
}
