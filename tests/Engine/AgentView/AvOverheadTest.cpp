/*
 * Tests the overhead health bar and marker drawn above character views. The first tests work on
 * bar records alone. They cover the four quads and two texture coordinate sets built for a fill
 * and mode, the change below which the vertices are kept, and the marker's phase. AvOverheadView
 * puts a camera over the origin and checks when a view draws its bar. AvOverheadDrawn adds a
 * graphics device so bars own models and vertices, and checks what is gathered and that health
 * reaches the vertices. The last test starts the module with and without a device, checking that
 * nothing of the bars outlives a stop.
 */
#include "AvApi.h"
#include "AvCharTestSupport.h"
#include "AvManager.h"
#include "AvOverhead.h"
#include "AvModelSupport.h"
#include "AvUtil.h"
#include "GrDyn.h"
#include "GrModel.h"
#include <gtest/gtest.h>
#include <cmath>

// A bar is four quads of four vertices: left cap, filled middle, right cap, then the empty rest
// from the fill to the end.
TEST(AvOverhead, TheBarsQuadsFollowItsFillAndNarrowCapsTakeHalfTheFill) {
    static const struct {
        float fill;
        uint32_t mode;
        float cap, middle;  // widths as fractions of the bar
    } kCases[] = {
        {1.0f, 0, kAvBarCapWidth, 1.0f - 2 * kAvBarCapWidth},
        {0.5f, 1, kAvBarCapWidth, 0.5f - 2 * kAvBarCapWidth},
        {kAvBarNarrowFill, 0, kAvBarCapWidth, 0},  // exactly at the boundary: full caps
        {0.02f, 0, 0.01f, 0},                       // below 1/31.5: half the fill each
        {0.0f, 1, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.fill << " mode " << c.mode);
        AvCharBarVertex v[kAvBarVertexCount];
        AvCharBarBuildVertices(c.fill, c.mode, v);
        // Start and width of each quad along the 27 units of the bar.
        const float start[4] = {0, c.cap, c.fill - c.cap, c.fill};
        const float width[4] = {c.cap, c.middle, c.cap, 1 - c.fill};
        // The right cap samples the texture's far end, 1 - cap, while the empty rest samples from
        // the fill onwards; for fill 0.5 the rest's u0 is (252 * 0.5 + 2) / 256 = 0.5.
        const float texStart[4] = {0, c.cap, 1 - c.cap, c.fill};
        for (uint32_t q = 0; q < 4; ++q) {
            SCOPED_TRACE(q);
            const AvCharBarVertex* quad = v + 4 * q;
            // Bar positions 0..1 map onto y from -13.5 to 13.5, so fill 0.5 starts the empty quad
            // at 27 * 0.5 - 13.5 = 0; vertices 0 and 2 share a start, 1 and 3 an end, and z runs
            // from 1.5 down to -1.5.
            EXPECT_NEAR(27 * start[q] - 13.5f, quad[0].y, 1e-4f);
            EXPECT_NEAR(27 * (start[q] + width[q]) - 13.5f, quad[1].y, 1e-4f);
            EXPECT_EQ(quad[0].y, quad[2].y);
            EXPECT_EQ(quad[1].y, quad[3].y);
            EXPECT_FLOAT_EQ(1.5f, quad[0].z);
            EXPECT_FLOAT_EQ(-1.5f, quad[3].z);
            EXPECT_FLOAT_EQ(0, quad[0].x);
            // First set: the texture's row 2 (filled) or 3 (empty).
            EXPECT_NEAR((252 * texStart[q] + 2) / 256, quad[0].u0, 1e-5f);
            EXPECT_NEAR((252 * texStart[q] + 2) / 256 + 252 * width[q] / 256, quad[1].u0, 1e-5f);
            // Rows are 32 texels of a 128-texel-high texture, inset by 2 and 28 texels tall, which
            // gives the 0.21875; u likewise uses 252 of 256 texels after a 2-texel inset.
            const float row = q < 3 ? 2 : 3;
            EXPECT_FLOAT_EQ((32 * row + 2) / 128, quad[0].v0);
            EXPECT_FLOAT_EQ((32 * row + 2) / 128 + 0.21875f, quad[2].v0);
            // Second set: the place along the bar, the mode's row.
            EXPECT_NEAR((252 * start[q] + 2) / 256, quad[0].u1, 1e-5f);
            // The mode picks the second set's row, so mode 1 samples one row below mode 0.
            EXPECT_FLOAT_EQ((32.0f * float(c.mode) + 2) / 128, quad[1].v1);
            EXPECT_FLOAT_EQ((32.0f * float(c.mode) + 2) / 128 + 0.21875f, quad[3].v1);
        }
    }
    uint16_t indices[kAvBarIndexCount];
    AvCharBarIndices(indices);
    // Two triangles per quad, 0 2 1 and 1 2 3, offset by 4 for each quad; the 24th index is the
    // last quad's vertex 3, 12 + 3 = 15.
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7}),
              std::vector<uint16_t>(indices, indices + 12));
    EXPECT_EQ(15, indices[23]);
}

TEST(AvOverhead, SmallFillChangesKeepTheVerticesAndADropToZeroAlwaysRebuilds) {
    // The target is first clamped to 0..1, with a non-number taken as 0. A change under 0.005 then
    // keeps the old fill and vertices unless the new fill is exactly 0, so 0.5 to 7 rebuilds at 1
    // and 0 to 0.004 keeps 0.
    static const struct {
        float from, to;
        bool rebuilt;
        float kept;
    } kCases[] = {
        {1.0f, 0.996f, false, 1.0f},  // 0.004
        {1.0f, 0.994f, true, 0.994f},
        {0.5f, 0.51f, true, 0.51f},
        {0.003f, 0.0f, true, 0.0f},  // less than 0.005, but to exactly 0
        {0.0f, 0.0f, false, 0.0f},
        {0.0f, 0.004f, false, 0.0f},
        {0.5f, -2.0f, true, 0.0f},  // clamped
        {0.5f, 7.0f, true, 1.0f},
        {0.5f, NAN, true, 0.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        AvCharBar bar;
        AvCharBarCreate(&bar);  // no shared material: the record alone
        EXPECT_FLOAT_EQ(1.0f, bar.fill);
        bar.fill = c.from;
        EXPECT_EQ(c.rebuilt, AvCharBarSetFill(&bar, c.to));
        EXPECT_FLOAT_EQ(c.kept, bar.fill);
        // A new bar is in mode 0, so setting 0 changes nothing and answers false, while setting 1
        // answers true.
        EXPECT_FALSE(AvCharBarSetMode(&bar, 0));
        EXPECT_TRUE(AvCharBarSetMode(&bar, 1));
        AvCharBarDestroy(&bar);
    }
}

TEST(AvOverhead, TheMarkerBobsAtEightRadiansASecondAroundOneTurn) {
    // The phase persists across tests, so advancing by minus phase over eight winds it back to 0.
    AvCharAdvanceMarker(-AvCharMarkerPhase() / 8);  // back to 0
    EXPECT_NEAR(0, AvCharMarkerPhase(), 1e-6f);
    AvCharAdvanceMarker(0.25f);
    EXPECT_NEAR(2.0f, AvCharMarkerPhase(), 1e-5f);
    AvCharAdvanceMarker(0.5f);  // 6, still below one turn
    EXPECT_NEAR(6.0f, AvCharMarkerPhase(), 1e-5f);
    AvCharAdvanceMarker(0.25f);  // 8 wraps to 8 - 2 pi
    EXPECT_NEAR(8.0f - 6.2831853f, AvCharMarkerPhase(), 1e-4f);
}

namespace {

class AvOverheadView : public AvCharTest {
protected:
    // Static so the lambda given to the game state, which captures nothing, can read it; SetUp
    // resets it because a case changes it.
    static inline uint32_t missionMap = 2;

    void SetUp() override {
        missionMap = 2;
        AvCharTest::SetUp();
        AvGetGameState().missionMap = [] { return missionMap; };
        // The map is read through a snapshot, so each change of missionMap in these tests is
        // followed by a new snapshot.
        AvMapSnapshotTake();
        // The camera 1000 units above the origin, looking down and north.
        AvCameraSet({0, -1, -1000}, {0, 0, 0});
    }
    void TearDown() override {
        // Clears any controlled agent a case left set.
        AvSetControlledAgent(0);
        AvCharTest::TearDown();
    }
};

}  // namespace

TEST_F(AvOverheadView, TheBarShowsOnlyWhereAndWhenItHelps) {
    enum Condition { kNothing, kOwn, kDead, kTown, kNear, kFar, kHidden };
    // Full health alone hides the bar; selected, marked or highlighted shows it in mode 1, and a
    // wound shows it in mode 0. Each hiding case is wounded and selected, so it hides a bar that
    // would otherwise show, and its mode stays 0.
    static const struct {
        const char* name;
        Condition condition;
        bool wounded;
        uint32_t flags;
        bool shown;
        uint32_t mode;
    } kCases[] = {
        {"full", kNothing, false, 0, false, 0},
        {"full selected", kNothing, false, kAvFlagSelected, true, 1},
        {"full marked", kNothing, false, kAvFlagMarked, true, 1},
        {"full highlighted", kNothing, false, kAvFlagHighlighted, true, 1},
        {"wounded", kNothing, true, 0, true, 0},
        {"own character", kOwn, true, kAvFlagSelected, false, 0},
        {"dead", kDead, true, kAvFlagSelected, false, 0},
        {"town", kTown, true, kAvFlagSelected, false, 0},
        {"too near", kNear, true, kAvFlagSelected, false, 0},
        {"too far", kFar, true, kAvFlagSelected, false, 0},
        {"hidden", kHidden, true, kAvFlagSelected, false, 0},
    };
    AgentId id = 10;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh id per case keeps one case's view from carrying into the next.
        ++id;
        // From the camera 1000 units above the origin, the near view at {0, 0, -950} is about 50
        // units away, the far one at x 4000 about 4123, and the others at x 500 about 1118.
        const float x = c.condition == kNear ? 0 : c.condition == kFar ? 4000 : 500;
        AvCharView* v = Char(id, x, 0);
        ASSERT_TRUE(v);
        v->position = {x, 0, c.condition == kNear ? -950.0f : 0.0f};
        v->current.health.current = c.wounded ? 0.5f : 1.0f;
        v->current.health.cap = 1.0f;
        v->flags |= c.flags;
        if (c.condition == kOwn)
            AvSetControlledAgent(id);
        if (c.condition == kDead)
            v->charFlags |= kAvCharDead;
        if (c.condition == kTown) {
            missionMap = 0;
            AvMapSnapshotTake();
        }
        if (c.condition == kHidden)
            AvHideBegin();
        Array<HModel> list{4};
        EXPECT_EQ(c.shown, AvCharDrawOverhead(v, &list));
        EXPECT_EQ(c.mode, v->bar.mode);
        EXPECT_TRUE(list.Empty());  // no graphics here: nothing to draw
        if (c.condition == kHidden)
            AvHideEnd();
        // Restores map 2, its snapshot and no controlled agent, whatever this case changed.
        missionMap = 2;
        AvMapSnapshotTake();
        AvSetControlledAgent(0);
        AvDestroyCharView(id);
    }
}

namespace {

// Bars with their graphics: a device, the shared material and marker.
class AvOverheadDrawn : public AvOverheadView {
protected:
    AvModelFiles files;

    void SetUp() override {
        AvOverheadView::SetUp();
        ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvOverheadDrawn"));
        AvCharBarCreateShared();
        AvCharBarPlugIn();
        AvCharGetPlugins().barShared = nullptr;  // made and released here
    }
    void TearDown() override {
        // Views still alive go before the shared bar is released and the files end, so End's
        // counts of models, textures and handles balance.
        for (AgentId a : made_)
            if (AvGetCharView(a))
                AvDestroyCharView(a);
        if (AvCharBarSharedExists())
            AvCharBarReleaseShared();
        files.End();
        AvOverheadView::TearDown();
    }
};

}  // namespace

TEST_F(AvOverheadDrawn, AWoundedCharacterDrawsItsBarAndAMarkedOneItsMarkerToo) {
    static const struct {
        const char* name;
        uint32_t flags;
        // Selected alone draws only the bar; marked adds the marker as a second model.
        uint32_t models;  // bar, then the marker
    } kCases[] = {
        {"wounded", 0, 1},
        {"selected", kAvFlagSelected, 1},
        {"marked", kAvFlagMarked, 2},
    };
    AgentId id = 40;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        AvCharView* v = Char(++id, 500, 0);
        ASSERT_TRUE(v);
        ASSERT_TRUE(v->bar.vertices && v->bar.barModel && v->bar.markerModel);
        v->current.health.current = 0.5f;
        v->current.health.cap = 1.0f;
        v->flags |= c.flags;
        Array<HModel> list{4};
        EXPECT_TRUE(AvCharDrawOverhead(v, &list));
        ASSERT_EQ(c.models, list.Count());
        // The list holds references of its own to the bar's models.
        EXPECT_EQ(GrModelFromHandle(v->bar.barModel), GrModelFromHandle(list[0]));
        if (c.models == 2)
            EXPECT_EQ(GrModelFromHandle(v->bar.markerModel), GrModelFromHandle(list[1]));
        for (HModel m : list)
            HandleClose(m);
        // The health the view shows reaches the vertices.
        AvCharBarSetFill(&v->bar, 0.25f);
        auto* vertices = static_cast<AvCharBarVertex*>(GrDynasetLockVertices(v->bar.vertices, kAvBarVertexCount));
        EXPECT_NEAR(27 * 0.25f - 13.5f, vertices[12].y, 1e-4f);  // the empty rest starts at the fill
        // The bounds given on unlock are the bar's full extent, 13.5 each way along y and 1.5
        // along z.
        GrDynasetUnlockVertices(v->bar.vertices, {0, -13.5f, -1.5f}, {0, 13.5f, 1.5f});
        // 0.252 differs by 0.002, under 0.005, so vertex 12 stays at -6.75.
        AvCharBarSetFill(&v->bar, 0.252f);  // too small a change: kept
        vertices = static_cast<AvCharBarVertex*>(GrDynasetLockVertices(v->bar.vertices, kAvBarVertexCount));
        EXPECT_NEAR(27 * 0.25f - 13.5f, vertices[12].y, 1e-4f);
        GrDynasetUnlockVertices(v->bar.vertices, {0, -13.5f, -1.5f}, {0, 13.5f, 1.5f});
        AvDestroyCharView(id);
    }
}

TEST_F(AvOverheadDrawn, TheViewsFrameGathersTheBarAfterTheBodyAndBobsTheMarker) {
    MdlModelData data;
    data.flags = kMdlDataTracks;
    data.tracks = {MdlBoneTrack()};
    data.sequences = {{0, 1, 0, 50000}};
    HModel body = files.Create(L"Body.mdl", data);
    ASSERT_TRUE(body);
    AvCharView* v = Char(50, 500, 0);
    ASSERT_TRUE(v);
    AvViewSetModel(v, body);
    v->current.health.current = 0.5f;
    v->current.health.cap = 1.0f;
    Array<HModel> list{8};
    // The call answers 1, yet the list gets at least two models, the bar last after the body.
    EXPECT_EQ(1u, v->GatherModels(0, 0.02f, &list));
    ASSERT_LE(2u, list.Count());
    EXPECT_EQ(GrModelFromHandle(v->bar.barModel), GrModelFromHandle(list.Last()));
    for (HModel m : list)
        HandleClose(m);

    // Phase back to 0, so a 0.25 s frame leaves it at 8 * 0.25 = 2.
    AvCharAdvanceMarker(-AvCharMarkerPhase() / 8);
    Frame(0.25f);
    EXPECT_NEAR(2.0f, AvCharMarkerPhase(), 1e-5f);
    // The view lets go of the body before the test closes its own handle.
    AvViewSetModel(v, nullptr);
    HandleClose(body);
}

TEST_F(AvOverheadView, ViewsStartedWithAGraphicsDeviceMakeTheirBarsAndStopWithThem) {
    // Started without a device (the fixture's start), the bars are records.
    AvCharView* plain = Char(60, 500, 0);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(AvCharBarSharedExists());
    EXPECT_EQ(nullptr, plain->bar.barModel);
    AvDestroyCharView(60);
    // Stops the module so the next start runs with the device Begin creates.
    AgentViewShutdown();

    AvModelFiles files;
    ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvOverheadStart"));
    AvCharGetPlugins().barSetFill = nullptr;  // the fixture's stand-in steps aside
    AgentViewInit();
    EXPECT_TRUE(AvCharBarSharedExists());
    AvMapSnapshotTake();
    AvCharView* drawn = Char(61, 500, 0);
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(drawn->bar.vertices && drawn->bar.barModel && drawn->bar.markerModel);
    // The view's health reaches the bar's fill through the module.
    AvSetCharBarValue(61, 1, 0.5f, 0);
    Frame();
    EXPECT_NEAR(0.5f, drawn->bar.fill, 1e-3f);
    AvDestroyCharView(61);
    AgentViewShutdown();
    EXPECT_FALSE(AvCharBarSharedExists());
    // The stop also clears the bar's create hook.
    EXPECT_EQ(nullptr, AvCharGetPlugins().barCreate);
    files.End();  // nothing of the bars outlives the stop

    // Without the device again, the next start leaves the bars as records.
    AgentViewInit();
    EXPECT_FALSE(AvCharBarSharedExists());
}
