#include "GmMapTestSupport.h"
#include "GmMapFrontier.h"
#include "GrModel.h"
#include "Handle.h"
#include <cmath>

using namespace GmMapTest;

namespace {

// The influence the world map gives the contested world: fall-off 1/20,
// linear from 500 to 1000 units, balanced at 0; cells of 25 units; the
// ribbon shows from a sum of 0.17 and fully from 0.18.
void WorldMapSettings(GmMapFrontier* f) {
    f->SetInfluence(20.0f, 500, 1000, 0);
    f->SetCellSize(25);
    f->SetAlphaRamp(0.17f, 0.18f);
}

struct GmMapFrontierTest : MapClients {
    // Map m of world 2 at (x, y), held by side (4 none) or by the counter.
    void Held(uint32_t map, uint32_t x, uint32_t y, uint32_t side, uint32_t threshold = 0) {
        ConstMission::CMap& r = Row(map);
        r.world = 2, r.worldX = x, r.worldY = y;
        r.words28[1] = side;
        r.allianceControl = threshold;
    }
    static uint32_t CountModels(MapFrontierHolder* holder) {
        Array<HGrModel> models;
        MapFrontierCollectModels(holder, &models);
        const uint32_t n = models.Count();
        for (HGrModel m : models)
            HandleClose(m);
        return n;
    }
};

TEST_F(GmMapFrontierTest, OnlyTheContestedWorldHasOwners) {
    const uint32_t* owners = nullptr;
    EXPECT_EQ(2u, MapFrontierOwners(2, &owners));
    EXPECT_EQ(0u, owners[0]);
    EXPECT_EQ(1u, owners[1]);
    for (uint32_t world : {0u, 1u, 3u, 4u, 8u})
        EXPECT_EQ(0u, MapFrontierOwners(world, &owners)) << world;

    // Maps held on world 0 give no points and no models there.
    Row(3).world = 0, Row(3).worldX = 100, Row(3).worldY = 100, Row(3).words28[1] = 0;
    UseRows();
    MapFrontierHolder holder{};
    MapFrontierCreate(&holder, 0);
    EXPECT_EQ(0u, holder.frontier->PointCount());
    EXPECT_EQ(0u, CountModels(&holder));
    MapFrontierDestroy(&holder);
}

TEST_F(GmMapFrontierTest, OneSideAloneDrawsNothing) {
    GmMapFrontier f;
    WorldMapSettings(&f);
    const float a[2] = {1000, -1000}, b[2] = {1600, -1200};
    f.SetPoint(1, 0, a);
    f.SetPoint(2, 0, b);
    float g[2], w;
    // Its own field is never negative and the other's never positive.
    for (float x : {0.0f, 1000.0f, 1300.0f, 3000.0f}) {
        EXPECT_GE(f.Evaluate(0, x, -1100, g, &w), 0.0f) << x;
        EXPECT_LE(f.Evaluate(1, x, -1100, g, &w), 0.0f) << x;
    }
    for (uint32_t owner : {0u, 1u}) {
        EXPECT_EQ(nullptr, f.GetRegionModel(owner)) << owner;
        EXPECT_EQ(0u, f.RegionVertexCount(owner)) << owner;
    }
}

TEST_F(GmMapFrontierTest, TwoMapsFarApartBalanceHalfwayButShowNoRibbon) {
    GmMapFrontier f;
    WorldMapSettings(&f);
    const float a[2] = {1000, -2000}, b[2] = {1800, -2000};
    f.SetPoint(1, 0, a);
    f.SetPoint(2, 1, b);
    float g[2], w;
    EXPECT_NEAR(0.0f, f.Evaluate(0, 1400, -2000, g, &w), 1e-6f);
    // The other side's sum on the line is 1/21, below the ramp.
    EXPECT_NEAR(1.0f / 21, w, 1e-5f);
    EXPECT_GT(f.Evaluate(0, 1390, -2000, g, &w), 0.0f);
    EXPECT_LT(f.Evaluate(0, 1410, -2000, g, &w), 0.0f);
    // The gradient points away from the side's own map: the ribbon, laid
    // against it, lies on the side's own ground.
    EXPECT_GT(g[0], 0.0f);
    for (uint32_t owner : {0u, 1u})
        EXPECT_EQ(nullptr, f.GetRegionModel(owner)) << owner;
}

TEST_F(GmMapFrontierTest, RibbonFadesWithTheOtherSidesInfluence) {
    GmMapFrontier f;
    WorldMapSettings(&f);
    // A single opposing map reaches 0.18 only within about 91 units.
    const float b[2] = {0, 0};
    f.SetPoint(7, 1, b);
    float g[2], w;
    f.Evaluate(0, 91, 0, g, &w);
    EXPECT_GE(w, 0.18f);
    f.Evaluate(0, 92, 0, g, &w);
    EXPECT_LT(w, 0.18f);
    EXPECT_EQ(0u, f.RampAlpha(0.169f));
    EXPECT_EQ(0u, f.RampAlpha(0.17f));
    EXPECT_EQ(127u, f.RampAlpha(0.175f));
    EXPECT_EQ(255u, f.RampAlpha(0.18f));
    EXPECT_EQ(255u, f.RampAlpha(0.5f));
}

TEST_F(GmMapFrontierTest, CrowdedMapsGiveEachSideARibbon) {
    GmMapFrontier f;
    WorldMapSettings(&f);
    // Off the sample grid: a border through the samples themselves has no
    // sign change to trace.
    const float a[2] = {1000, -1010}, b[2] = {1090, -1010};
    f.SetPoint(1, 0, a);
    f.SetPoint(2, 1, b);
    for (uint32_t owner : {0u, 1u}) {
        SCOPED_TRACE(owner);
        HGrModel model = f.GetRegionModel(owner);
        ASSERT_NE(nullptr, model);
        HandleClose(model);
        // Quads of two new vertices each after the first pair.
        const uint32_t n = f.RegionVertexCount(owner);
        EXPECT_GE(n, 4u);
        EXPECT_EQ(0u, n % 2);
    }
    // Nothing changed: the model is kept, and a move within 0.001 is none.
    HGrModel again = f.GetRegionModel(0);
    HGrModel third = nullptr;
    const float nudged[2] = {1000.0005f, -1010};
    f.SetPoint(1, 0, nudged);
    third = f.GetRegionModel(0);
    EXPECT_EQ(GrModelFromHandle(again), GrModelFromHandle(third));
    HandleClose(again);
    HandleClose(third);
}

TEST_F(GmMapFrontierTest, ReloadFollowsTheHolders) {
    Held(10, 1000, 1000, 0);
    Held(11, 1090, 1010, 4, 60);  // held by the counter
    Held(12, 1010, 1090, 1);
    Held(13, 0, 500, 1);          // no point on the world map
    UseRows();
    SetHolderValue(10);
    MapFrontierHolder holder{};
    MapFrontierCreate(&holder, 2);
    ASSERT_EQ(3u, holder.frontier->PointCount());
    ASSERT_NE(nullptr, holder.frontier->FindPoint(11));
    EXPECT_EQ(1u, holder.frontier->FindPoint(11)->owner);
    EXPECT_EQ(-1000.0f, holder.frontier->FindPoint(10)->y);
    EXPECT_EQ(2u, CountModels(&holder));
    const uint32_t before = holder.frontier->RegionVertexCount(0);

    // The counter passes the threshold: map 11 changes sides and the
    // ribbons are built again around the new border.
    SetHolderValue(60);
    MapFrontierReloadOwners(&holder);
    EXPECT_EQ(0u, holder.frontier->FindPoint(11)->owner);
    EXPECT_EQ(2u, CountModels(&holder));
    EXPECT_NE(before, holder.frontier->RegionVertexCount(0));

    // A map whose holder becomes none leaves the points.
    Row(12).words28[1] = 4;
    UseRows();
    MapFrontierReloadOwners(&holder);
    EXPECT_EQ(nullptr, holder.frontier->FindPoint(12));
    EXPECT_EQ(2u, holder.frontier->PointCount());
    EXPECT_EQ(0u, CountModels(&holder));  // one side alone
    MapFrontierDestroy(&holder);
    EXPECT_EQ(nullptr, holder.frontier);
}

using GmMapFrontierDeathTest = GmMapFrontierTest;

TEST_F(GmMapFrontierDeathTest, CollectIntoAFilledArrayIsABug) {
    MapFrontierHolder holder{};
    MapFrontierCreate(&holder, 2);
    Array<HGrModel> filled;
    filled.Add(nullptr);
    EXPECT_DEATH(MapFrontierCollectModels(&holder, &filled), "GmMapFrontier\\.cpp");
    MapFrontierDestroy(&holder);
}

}  // namespace
