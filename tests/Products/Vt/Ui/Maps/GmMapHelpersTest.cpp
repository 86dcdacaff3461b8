/*
 * Checks the map helpers against map rows, visits, the current map and the guild counter, all set
 * through MapClients. Each test writes Row entries and then calls UseRows before any helper reads
 * them. Visit replaces the whole visited set on each call: in the hub test, maps visited earlier
 * drop out when a later Visit leaves them out.
 */
#include "GmMapTestSupport.h"
#include "GmMapView.h"
#include <cmath>

using namespace GmMapTest;

namespace {

// Adds nothing to MapClients.
struct GmMapHelpers : MapClients {};

TEST_F(GmMapHelpers, RectOnWorldPrefersTheRectangleOfTheMode) {
    Row(5).rect[0] = 10, Row(5).rect[1] = 20, Row(5).rect[2] = 30, Row(5).rect[3] = 40;
    // Row 6 takes row 5's first rectangle and then gets a second of its own, so map 6 is the only
    // one whose answer changes with the instance.
    Row(6) = Row(5);
    Row(6).altRect[0] = 1, Row(6).altRect[1] = 2, Row(6).altRect[2] = 3, Row(6).altRect[3] = 4;
    Row(7).altRect[2] = 9;  // the first rectangle all zero
    UseRows();
    // Each case gives the map, the instance passed to SetMap and the expected rectangle. kMapNone
    // expects all zeros.
    static const struct {
        uint32_t map, missionMap;
        uint32_t rect[4];
    } kCases[] = {
        {5, 0, {10, 20, 30, 40}}, {5, 1, {10, 20, 30, 40}},  // the second all zero: the first in an instance too
        {6, 0, {10, 20, 30, 40}}, {6, 1, {1, 2, 3, 4}},       {7, 0, {0, 0, 9, 0}},
        {7, 1, {0, 0, 9, 0}},     {kMapNone, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "map " << c.map << " instance " << c.missionMap);
        SetMap(1, c.missionMap);
        // Prefilled with 7s so that a rectangle left unwritten shows up. The kMapNone case shows
        // that the zeros are written, not left.
        uint32_t rect[4] = {7, 7, 7, 7};
        MapRectOnWorld(c.map, rect);
        EXPECT_EQ(std::vector<uint32_t>(c.rect, c.rect + 4), std::vector<uint32_t>(rect, rect + 4));
    }
}

TEST_F(GmMapHelpers, TagStateByTypeVisitAndFlags) {
    struct Case {
        uint32_t type, flags;
        bool visited, point;
        uint32_t state;
    };
    // Case i uses row 10 + i, and the second loop walks the rows in the same order.
    static const Case kCases[] = {
        {7, 0, true, true, 7},            // an ordinary visited map
        {7, 0, false, true, 0},           // not visited
        {7, 0x10000, false, true, 7},     // special maps show without a visit
        {7, 0x20, true, true, 0},         // hidden by its flags
        {7, 0, true, false, 0},           // no point on the world map
        {2, 0, true, false, 4},           // type 2 needs no point; never travelled to
        {14, 0, true, true, 0},           // never travelled to, never shown
        {14, 0x10000, false, false, 0},
        {17, 0, true, true, 2},           // a place, not shown by itself
        {18, 0, false, true, 0},
    };
    uint32_t map = 10;
    std::vector<uint32_t> visited;
    for (const Case& c : kCases) {
        ConstMission::CMap& r = Row(map);
        // World 0 is set here because the fixture starts every row on world 9.
        r.world = 0, r.type = c.type, r.flags = c.flags;
        // A point of (0, 0) is the "no point" case; (100, 50) stands for any point.
        r.worldX = c.point ? 100 : 0, r.worldY = c.point ? 50 : 0;
        if (c.visited)
            visited.push_back(map);
        ++map;
    }
    UseRows();
    // Called once with every visited row, because a later Visit would replace the set.
    Visit(visited);
    map = 10;
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " flags " << std::hex << c.flags);
        EXPECT_EQ(c.state, MapTagState(map++));
    }
}

TEST_F(GmMapHelpers, TagStateFollowsTheRedirect) {
    // Row 20 carries the redirect flag and names row 21. Row 20 has no world point of its own.
    Row(20).flags = 0x8000000, Row(20).standsFor = 21, Row(20).type = 7;
    Row(21).type = 7, Row(21).worldX = 5, Row(21).worldY = 5;
    UseRows();
    // Map 20 reads 0 until 21 is visited and 7 after, so its state comes from row 21 and 21's
    // visit.
    EXPECT_EQ(0u, MapTagState(20));
    Visit({21});
    EXPECT_EQ(7u, MapTagState(20));
    EXPECT_EQ(21u, MapRedirect(20));
    // A row without the flag redirects to itself.
    EXPECT_EQ(21u, MapRedirect(21));
}

TEST_F(GmMapHelpers, HolderOnlyOnTheContestedWorld) {
    // Sets the row's world, the side stored in words28[1] and the threshold in allianceControl.
    // World 2 is the contested world.
    auto held = [&](uint32_t map, uint32_t world, uint32_t side, uint32_t threshold) {
        Row(map).world = world;
        Row(map).words28[1] = side;
        Row(map).allianceControl = threshold;
    };
    held(30, 0, 1, 0);    // another world: nobody, whatever the record says
    held(31, 2, 1, 0);    // a fixed holder
    held(32, 2, 0, 50);   // a fixed holder outranks the counter
    held(33, 2, 4, 50);   // decided by the counter
    held(34, 2, 4, 0);    // no holder, no counter
    UseRows();
    // At 49, map 33's threshold of 50 is not met and it reads 1. At 50 it reads 0, so the counter
    // decides once it reaches the threshold. A result of 4 means no holder.
    SetHolderValue(49);
    EXPECT_EQ(4u, MapGuildRankState(30));
    EXPECT_EQ(1u, MapGuildRankState(31));
    EXPECT_EQ(0u, MapGuildRankState(32));
    EXPECT_EQ(1u, MapGuildRankState(33));
    EXPECT_EQ(4u, MapGuildRankState(34));
    SetHolderValue(50);
    EXPECT_EQ(0u, MapGuildRankState(33));
    EXPECT_EQ(4u, MapGuildRankState(kMapNone));
}

TEST_F(GmMapHelpers, TagKindFromFlag) {
    // 0 gives 1 and 1 gives 2. The other values tried, up to the largest 32-bit one, give 5.
    EXPECT_EQ(1u, MapTagKindFromFlag(0));
    EXPECT_EQ(2u, MapTagKindFromFlag(1));
    EXPECT_EQ(5u, MapTagKindFromFlag(2));
    EXPECT_EQ(5u, MapTagKindFromFlag(0xFFFFFFFF));
}

// Six chapters with entry maps 40, 41, 42, 43, none and 45. All entries lie on world 3 except 42,
// which shares world 1 with 857.
struct GmMapHubs : MapClients {
    std::vector<ConstMission::CChapterStart> chapters = std::vector<ConstMission::CChapterStart>(6);
    std::unique_ptr<ConstTableSwap<ConstMission::CChapterStart>> swap;
    void SetUp() override {
        MapClients::SetUp();
        const uint32_t entries[6] = {40, 41, 42, 43, kMapNone, 45};
        for (uint32_t i = 0; i < 6; ++i)
            chapters[i] = {{entries[i], kMapNone, kMapNone}, 0, nullptr};
        swap = std::make_unique<ConstTableSwap<ConstMission::CChapterStart>>(ConstMissionChapterStartTable(),
                                                                            chapters);
        for (uint32_t map : {40u, 41u, 42u, 43u, 45u})
            Row(map).world = 3;
        Row(42).world = 1;
        Row(857).world = 1;
        UseRows();
    }
    void TearDown() override {
        // The chapter table is restored before the base fixture tears down.
        swap.reset();
        MapClients::TearDown();
    }
    static std::vector<uint32_t> Hubs(uint32_t world) {
        uint32_t out[kMapHubMax];
        // n is at most kMapHubMax; only the first n slots are copied.
        const uint32_t n = MapChapterHubs(world, out);
        return std::vector<uint32_t>(out, out + n);
    }
};

TEST_F(GmMapHubs, VisitedChapterEntriesFromTheLastChapter) {
    Visit({41, 43, 45});
    // The visited entries come out from the last chapter back to the first. 40, chapter 0's entry,
    // follows although it was not visited.
    EXPECT_EQ((std::vector<uint32_t>{45, 43, 41, 40}), Hubs(3));
    // Map 857 joins when a hub lies on its world and it was visited.
    Visit({41, 42, 857});
    // 42 is listed although its row lies on world 1. Being visited there, it brings 857 in at the
    // end.
    EXPECT_EQ((std::vector<uint32_t>{42, 41, 40, 857}), Hubs(3));
    Visit({41, 857});
    // Without 42, no hub lies on world 1, so 857 stays out although it was visited.
    EXPECT_EQ((std::vector<uint32_t>{41, 40}), Hubs(3));
    // Nothing visited: not even chapter 0's entry.
    Visit({});
    EXPECT_EQ(std::vector<uint32_t>{}, Hubs(3));
}

TEST_F(GmMapHubs, EntryFlagEmptiesTheList) {
    Visit({41, 42, 43});
    // The entry flag empties the list even though entries were visited.
    SetMap(1, 0, true);
    EXPECT_EQ(std::vector<uint32_t>{}, Hubs(3));
}

// ---- Explored cells: the grid's size and words come from the server ----------------

TEST_F(GmMapHelpers, ExploredCellsOutsideTheGridOrItsWordsAreUnexplored) {
    // At width 64, words 0 and 1 hold row 0 and word 2 begins row 1. Cell x is bit x % 32, so 0x1
    // is cell 32 of row 0 and 0x80000000 is cell 31 of row 1.
    SetExplored(64, 4, {0xFFFFFFFF, 0x1, 0x80000000});  // row 0 and the start of row 1 only
    const MapExploredGrid grid = MapExploredGridGet();
    EXPECT_TRUE(MapExploredCell(grid, 0, 0));
    EXPECT_TRUE(MapExploredCell(grid, 31, 0));
    EXPECT_TRUE(MapExploredCell(grid, 32, 0));
    EXPECT_FALSE(MapExploredCell(grid, 33, 0));
    EXPECT_TRUE(MapExploredCell(grid, 31, 1));
    // Cell (0, 3) would be word 6, and only three words are held.
    EXPECT_FALSE(MapExploredCell(grid, 0, 3));   // past the words held
    EXPECT_FALSE(MapExploredCell(grid, 64, 0));  // past the width
    EXPECT_FALSE(MapExploredCell(grid, -1, 0));
    EXPECT_FALSE(MapExploredCell(grid, 0, 4));
    SetExplored(0, 0, {});
    EXPECT_FALSE(MapExploredCell(MapExploredGridGet(), 0, 0));
}

// ---- Coordinates -------------------------------------------------------------------

TEST_F(GmMapHelpers, AnchorOfAMap) {
    Row(50).world = 1, Row(50).worldX = 100, Row(50).worldY = 200;
    Row(51).world = 1, Row(51).rect[0] = 10, Row(51).rect[1] = 20, Row(51).rect[2] = 31, Row(51).rect[3] = 41;
    Row(52).world = 1;
    Row(53).world = 0, Row(53).worldX = 100, Row(53).worldY = 200;
    Row(1).world = 1;
    UseRows();
    SetMap(1, 0);
    const float world[4] = {0, 0, 1000, 1000}, empty[4] = {0, 0, 0, 1000};
    float out[2];
    GmMapGetMapAnchor(world, 50, out);
    EXPECT_EQ(100.0f, out[0]);
    EXPECT_EQ(165.0f, out[1]);
    GmMapGetMapAnchor(world, 51, out);  // the rectangle's centre, halved as integers
    // (10 + 31) / 2 = 20 and (20 + 41) / 2 = 30 in integers.
    EXPECT_EQ(20.0f, out[0]);
    EXPECT_EQ(30.0f, out[1]);
    // 52 has neither point nor rectangle. 53 lies on world 0 while the current map 1 is on world
    // 1. kMapNone is no map.
    for (uint32_t map : {52u, 53u, kMapNone}) {
        SCOPED_TRACE(map);
        GmMapGetMapAnchor(world, map, out);
        EXPECT_TRUE(std::isinf(out[0]) && std::isinf(out[1]));
    }
    // A world rectangle of zero width gives infinity as well.
    GmMapGetMapAnchor(empty, 50, out);
    EXPECT_TRUE(std::isinf(out[0]));
}

TEST_F(GmMapHelpers, TrailShownOutsideTownsUnlessTheMapForbidsIt) {
    // With a first argument of 0 the trail is hidden. With 1, flag 0x40000 hides it and 0x20000
    // does not.
    EXPECT_EQ(0u, GmMapIsTrailShown(0, 0));
    EXPECT_EQ(1u, GmMapIsTrailShown(1, 0));
    EXPECT_EQ(0u, GmMapIsTrailShown(1, 0x40000));
    EXPECT_EQ(1u, GmMapIsTrailShown(1, 0x20000));
}

TEST_F(GmMapHelpers, GamePositionOnTheWorldMapWithoutARectangle) {
    const uint32_t none[4] = {300, 400, 300, 500};
    const float game[2] = {5000, -5000};
    float out[2];
    // The rectangle's width is 0 (300 to 300), so the game position does not count and its corner
    // (300, 400) is returned.
    GmMapGamePosToWorld(none, game, out);
    EXPECT_EQ(300.0f, out[0]);
    EXPECT_EQ(400.0f, out[1]);
}

}  // namespace
