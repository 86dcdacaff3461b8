/*
 * Exercises GmMapView over the synthetic tile world from the support header: which tiles load or
 * stream, when Update evicts them, the order and alpha of the groups a Draw produces at each
 * detail blend, how the span rounds, where the quest marker's arrow points and how it fades, and
 * how the frame rect grows. The fixture's Open must run before a test touches the view; DrawFrame
 * paints and flushes as a frame would, and Groups then reads the last Draw back. The view is
 * destroyed before the base teardown closes the device and drops the world tables. The last test
 * uses a separate fixture and checks only the explored alpha block.
 */
#include "GmMapViewTestSupport.h"
#include "GmMapTestSupport.h"
#include <algorithm>
#include <cmath>

using namespace GmMapTest;

namespace {

constexpr float kPi = 3.14159265f;

// The same direction, whichever turn names it.
void ExpectDirection(float expected, float angle) {
    // Comparing cosine and sine rather than the raw angles lets π and −π, or −π/2 and 3π/2, count
    // as equal.
    EXPECT_NEAR(std::cos(expected), std::cos(angle), 1e-5f) << angle;
    EXPECT_NEAR(std::sin(expected), std::sin(angle), 1e-5f) << angle;
}

struct GmMapViewTest : MapTileWorld {
    GmMapView view;
    void TearDown() override {
        view.Destroy();
        MapTileWorld::TearDown();
    }
    // The default blend of 1 is the detail level alone; the first SetViewRect loads its visible
    // tiles at once, which the first test relies on.
    void Open(float z = 1) {
        view.Create(0, true);
        view.SetOpacity(1);
        view.SetDetailBlend(z);
        view.SetViewRect(0, 0, 1024, 512);
        view.ExtendFrame(0, 0, 1024, 512);
    }
    // One paint as the window does it; the flush ends the device's batch,
    // as the end of the frame would.
    void DrawFrame() {
        view.Draw();
        view.DrawMarker();
        GrDeviceFlush(device);
    }
    // The groups of the last Draw: each a list of (model, alpha byte).
    std::vector<std::vector<std::pair<HGrModel, uint32_t>>> Groups() const {
        std::vector<std::vector<std::pair<HGrModel, uint32_t>>> groups;
        const Array<uint32_t>& ends = view.LastGroupEnds();
        // LastGroupEnds holds boundaries into LastDrawn, so n ends make n − 1 groups: ends {0, 1,
        // 7} give [0, 1) and [1, 7), and fewer than two ends give no groups.
        for (uint32_t g = 0; g + 1 < ends.Count(); ++g) {
            groups.emplace_back();
            for (uint32_t k = ends[g]; k < ends[g + 1]; ++k) {
                const HGrModel m = view.LastDrawn()[k].model;
                groups.back().push_back({m, AlphaOf(m)});
            }
        }
        return groups;
    }
    // A linear search over every world cell, because a model handle alone does not say whether it
    // belongs to a tile.
    bool IsTile(HGrModel m) {
        for (uint32_t y = 0; y < kWorldRows; ++y)
            for (uint32_t x = 0; x < kWorldColumns; ++x)
                if (const MapTile* t = view.Tiles().Find({x, y}); t && t->model == m)
                    return true;
        return false;
    }
};

TEST_F(GmMapViewTest, TheFirstLookLoadsTheVisibleTilesAtOnce) {
    Open();
    uint32_t columns = 0, rows = 0;
    view.GetSpan(&columns, &rows);
    // A 1024 × 512 view over 512-unit tiles spans one column and one row more than it covers: 3 ×
    // 2.
    EXPECT_EQ(3u, columns);
    EXPECT_EQ(2u, rows);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x) {
            const MapTile* tile = view.Tiles().Find({x, y});
            ASSERT_NE(nullptr, tile) << x << ", " << y;
            EXPECT_NE(nullptr, tile->model) << x << ", " << y;
            EXPECT_EQ(0.0f, tile->fade);
        }
    // Column 3 starts at 1536, outside the span of the first look, so it has no entry yet.
    EXPECT_EQ(nullptr, view.Tiles().Find({3, 0}));
    // Later looks stream.
    view.SetViewRect(1024, 0, 2048, 512);
    const MapTile* late = view.Tiles().Find({3, 0});
    ASSERT_NE(nullptr, late);
    // After the first look a tile that enters the span gets an entry at once, but its read is
    // still in flight.
    EXPECT_TRUE(view.Tiles().IsLoading(late));
}

TEST_F(GmMapViewTest, BlendZeroDrawsNoTilesButUpdateStillTouchesAndEvicts) {
    Open(0);
    view.SetViewRect(1024, 0, 2048, 512);  // tile (3, 0) joins, (0, *) leaves the span
    view.Update(1);
    DrawFrame();
    for (const auto& group : Groups())
        for (const auto& [model, alpha] : group)
            EXPECT_FALSE(IsTile(model));
    const auto groups = Groups();
    ASSERT_GE(groups.size(), 2u);
    // At blend 0 the coarse levels are drawn alone: level 1 first, then level 2 fully opaque.
    EXPECT_EQ(view.Level1Model(), groups[0][0].first);
    EXPECT_EQ(view.Level2Model(), groups[1][0].first);
    EXPECT_EQ(255u, groups[1][0].second);
    // Draw does not refresh lastUsed; only Update does, so the second DrawFrame must leave it
    // unchanged.
    const float touched = view.Tiles().Find({2, 0})->lastUsed;
    DrawFrame();
    EXPECT_EQ(touched, view.Tiles().Find({2, 0})->lastUsed);
    // Ten seconds on: the tiles still in view are kept, the others go.
    view.Update(8.5f);
    EXPECT_NE(nullptr, view.Tiles().Find({0, 0}));  // last looked at 9.5 s ago
    view.Update(0.5f);
    // Ten seconds unused evicts a tile; (2, 1) and (3, 0) are still in the span from 1024 and are
    // refreshed by each Update.
    EXPECT_EQ(nullptr, view.Tiles().Find({0, 0}));
    EXPECT_EQ(nullptr, view.Tiles().Find({1, 1}));
    EXPECT_NE(nullptr, view.Tiles().Find({2, 1}));
    EXPECT_NE(nullptr, view.Tiles().Find({3, 0}));
}

TEST_F(GmMapViewTest, HalfBlendDrawsLevelTwoOverTheTilesAtHalfOpacity) {
    Open(0.5f);
    DrawFrame();
    auto groups = Groups();
    ASSERT_GE(groups.size(), 4u);
    EXPECT_EQ(view.Level1Model(), groups[0][0].first);
    // Six tiles, one per cell of the 3 × 2 span, all in a single group.
    ASSERT_EQ(6u, groups[1].size());
    // The tiles' alpha is the fourth root of the blend: 0.5 → 0.8409 · 255 = 214.4, floored to
    // 214.
    const uint32_t tileAlpha = uint32_t(std::floor(std::sqrt(std::sqrt(0.5f)) * 255));
    for (const auto& [model, alpha] : groups[1]) {
        EXPECT_TRUE(IsTile(model));
        EXPECT_EQ(tileAlpha, alpha);
    }
    EXPECT_EQ(view.Level2Model(), groups[2][0].first);
    // Level 2 takes 1 − blend: 0.5 · 255 = 127.5, floored to 127.
    EXPECT_EQ(127u, groups[2][0].second);
    // The overlay follows with the blend, the frame last.
    EXPECT_EQ(view.OverlayModel(), groups[3][0].first);
    EXPECT_EQ(view.FrameModel(), groups.back().back().first);

    view.SetDetailBlend(1);
    DrawFrame();
    groups = Groups();
    for (const auto& group : groups)
        for (const auto& [model, alpha] : group)
            EXPECT_NE(view.Level2Model(), model);
    // At blend 1 level 2 is dropped and the tiles, now group 1, are fully opaque.
    EXPECT_EQ(255u, groups[1][0].second);
}

TEST_F(GmMapViewTest, ASizeChangeOfAHundredthKeepsTheSpan) {
    Open();
    uint32_t columns = 0, rows = 0;
    view.SetViewRect(0, 0, 1024, 512);
    view.GetSpan(&columns, &rows);
    EXPECT_EQ(3u, columns);
    // A width change under a hundredth of a unit keeps the span; 1024.05 crosses into a fourth
    // column.
    view.SetViewRect(0, 0, 1024.009f, 512);
    view.GetSpan(&columns, &rows);
    EXPECT_EQ(3u, columns);
    view.SetViewRect(0, 0, 1024.05f, 512);
    view.GetSpan(&columns, &rows);
    EXPECT_EQ(4u, columns);
    EXPECT_EQ(2u, rows);
}

TEST_F(GmMapViewTest, TheArrowPointsAwayFromTheCentreOrFromThePlayer) {
    Open();
    view.SetMapRect(0, 0, 100, 100);  // centre (50, 50)
    view.SetPlayerPosition(60, 50);
    static const struct {
        float px, py;
        float angle;
    } kCases[] = {
        {55, 50, kPi},        // the player stands between: away from the player
        {80, 50, 0},          // away from the centre
        {50, 0, kPi / 2},     // north of the centre: up on the screen
        {50, 100, -kPi / 2},
    };
    // A secondary marker at kMapNoPosition counts as unset.
    const float none[2] = {kMapNoPosition, kMapNoPosition};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.px << ", " << c.py);
        const float p[2] = {c.px, c.py};
        view.SetQuestMarkers(4, p, none);
        ExpectDirection(c.angle, view.Marker(0).angle);
    }
}

TEST_F(GmMapViewTest, ThePlayersFirstPositionDerivesTheArrowAgain) {
    Open();
    view.SetMapRect(0, 0, 100, 100);
    const float p[2] = {55, 50}, none[2] = {kMapNoPosition, kMapNoPosition};
    // The player is still at (0, 0), so the arrow points away from the centre: (55, 50) lies right
    // of (50, 50), angle 0.
    view.SetQuestMarkers(4, p, none);  // the player is still at (0, 0)
    ExpectDirection(0, view.Marker(0).angle);
    view.SetPlayerPosition(60, 50);
    ExpectDirection(kPi, view.Marker(0).angle);
    view.SetPlayerPosition(40, 50);  // a later move keeps it
    ExpectDirection(kPi, view.Marker(0).angle);
}

TEST_F(GmMapViewTest, TheArrowShowsOnlyOnTheDetailLevel) {
    Open();
    view.SetMapRect(0, 0, 100, 100);
    view.SetPlayerPosition(500, 500);
    const float p[2] = {80, 50}, q[2] = {20, 20}, none[2] = {kMapNoPosition, kMapNoPosition};
    view.SetQuestMarkers(4, p, q);
    static const struct {
        float z;
        int32_t drawn;
        uint32_t alpha;
    } kCases[] = {{1, 0, 255}, {0.999f, 1, uint32_t(std::floor(0.001f * 255))}, {0.5f, 1, 127}, {0, 1, 255}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.z);
        view.SetDetailBlend(c.z);
        DrawFrame();
        EXPECT_EQ(c.drawn, view.LastMarkerDrawn());
        EXPECT_EQ(c.alpha, view.LastMarkerAlpha());
    }
    // Without the secondary marker nothing shows off the detail level.
    view.SetQuestMarkers(4, p, none);
    view.SetDetailBlend(0.5f);
    DrawFrame();
    // LastMarkerDrawn is −1 when no marker was drawn.
    EXPECT_EQ(-1, view.LastMarkerDrawn());
    view.ClearQuestMarkers();
    view.SetDetailBlend(1);
    DrawFrame();
    EXPECT_EQ(-1, view.LastMarkerDrawn());
}

TEST_F(GmMapViewTest, AMarkerNearThePlayerFades) {
    Open();
    view.SetMapRect(0, 0, 100, 100);
    view.SetPlayerPosition(60, 50);
    const float none[2] = {kMapNoPosition, kMapNoPosition};
    static const struct {
        float dx;
        uint32_t alpha;
    } kCases[] = {{18, 127}, {36, 255}, {0, 0}, {40, 255}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.dx);
        const float p[2] = {60 + c.dx, 50};
        view.SetQuestMarkers(4, p, none);
        DrawFrame();
        EXPECT_EQ(0, view.LastMarkerDrawn());
        EXPECT_EQ(c.alpha, view.LastMarkerAlpha());
    }
}

TEST_F(GmMapViewTest, TheSecondaryMarkerSpinsOnlyWhileSet) {
    Open();
    const float none[2] = {kMapNoPosition, kMapNoPosition}, q[2] = {20, 20};
    view.Update(1);
    // Update with no secondary marker set leaves its angle untouched.
    EXPECT_EQ(0.0f, view.Marker(1).angle);
    view.SetQuestMarkers(4, none, q);
    view.Update(1);
    // The secondary marker turns by −π/8 per second from a full turn: 1 s gives 2π − π/8, 3 s in
    // all give 2π − 3π/8.
    EXPECT_NEAR(2 * kPi - kPi / 8, view.Marker(1).angle, 1e-4f);
    view.Update(2);
    EXPECT_NEAR(2 * kPi - 3 * kPi / 8, view.Marker(1).angle, 1e-4f);
}

using GmMapViewDeathTest = GmMapViewTest;

TEST_F(GmMapViewDeathTest, OpacityOutsideTheRangeIsABug) {
    Open();
    // The death message must name the source file, so the deaths come from the view's own range
    // checks on opacity and blend.
    EXPECT_DEATH(view.SetOpacity(1.5f), "GmMapView\\.cpp");
    EXPECT_DEATH(view.SetDetailBlend(-0.1f), "GmMapView\\.cpp");
}

TEST_F(GmMapViewTest, TheFrameGrowsWithTheViewAndKeepsItsBand) {
    Open();
    float r[4];
    view.GetFrameRect(r);
    // The frame starts as the world's bounds with y negated: 0..1024 becomes −1024..0.
    EXPECT_EQ((std::vector<float>{0, -1024, 2048, 0}), std::vector<float>(r, r + 4));
    EXPECT_EQ(85.0f, view.FrameBandWidth());
    // ExtendFrame forms a union with the frame: y −50..2000 becomes −2000..50, and x 0..2048
    // widens only on the left, to −100.
    view.ExtendFrame(-100, -50, 500, 2000);
    view.GetFrameRect(r);
    EXPECT_EQ((std::vector<float>{-100, -2000, 2048, 50}), std::vector<float>(r, r + 4));
    // Bounds that leave the world's own: the narrow band.
    view.SetWorldBounds(5000, 0, 6000, 1000);
    EXPECT_EQ(16.0f, view.FrameBandWidth());
    view.GetFrameRect(r);
    EXPECT_EQ((std::vector<float>{5000, -1000, 6000, 0}), std::vector<float>(r, r + 4));
}

// ---- The explored area on level 2 ------------------------------------------------

struct GmMapExplored : MapClients {
    // Unpacks the eight bytes into sixteen 4-bit values, low nibble first: byte 0xD9 yields 9,
    // then 13; the shift binds tighter than the mask.
    static std::vector<uint32_t> Nibbles(const uint8_t alpha[8]) {
        std::vector<uint32_t> n;
        for (uint32_t i = 0; i < 16; ++i)
            n.push_back(alpha[i / 2] >> (4 * (i % 2)) & 15);
        return n;
    }
};

TEST_F(GmMapExplored, OpaqueWhereExploredClearWhereNotSoftBetween) {
    ExploreRect(64, 32, 0, 0, 32, 32);  // the left half
    const MapExploredGrid grid = MapExploredGridGet();
    uint8_t alpha[8];
    GmMapExploredAlphaBlock(grid, 10, 10, alpha);
    // Cell (10, 10) lies deep in the explored half, so every value is fully opaque.
    EXPECT_EQ(std::vector<uint32_t>(16, 15), Nibbles(alpha));
    GmMapExploredAlphaBlock(grid, 40, 10, alpha);
    EXPECT_EQ(std::vector<uint32_t>(16, 0), Nibbles(alpha));
    // The last explored column: 1 on its left corners, 0.5 on its right;
    // each row runs 15, 13, 11, 9 (15 · (1 − k/8)).
    GmMapExploredAlphaBlock(grid, 31, 10, alpha);
    const std::vector<uint32_t> row = {15, 13, 11, 9};
    std::vector<uint32_t> expected;
    for (int r = 0; r < 4; ++r)
        expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(expected, Nibbles(alpha));
    // The first unexplored column: 0.5 on its left corners fading to 0.
    GmMapExploredAlphaBlock(grid, 32, 10, alpha);
    // Half coverage floors: 15 · 0.5 = 7.5 → 7.
    EXPECT_EQ(7u, Nibbles(alpha)[0]);
    EXPECT_EQ(1u, Nibbles(alpha)[3]);
    // The grid's top corner cell: outside cells count as unexplored.
    GmMapExploredAlphaBlock(grid, 0, 0, alpha);
    EXPECT_EQ(3u, Nibbles(alpha)[0]);   // 0.25 at the outer corner
    EXPECT_EQ(11u, Nibbles(alpha)[15]);  // towards the explored inside
}

}  // namespace
