/*
 * Tests of the agent cell map, which sorts agents into 2048-unit cells. AgCellsOf turns a point
 * and extent into a cell rectangle, and AgCellsClip cuts such a rectangle to the map's grid. Each
 * agent keeps a body and a presence rectangle, and these are searched through two query layers:
 * layer 0 finds only agents with a body, and layer 1 also finds bodiless ones. AgAgentUpdateCells
 * moves those rectangles when a new position crosses a cell edge, and it sets crossTime to when
 * the current velocity will next cross one.
 */
#include "AgTestSupport.h"

// The cell map of 2048-unit cells, in the test rectangle's grid
// {-2, -2, 3, 3}.

namespace {

using AgCellMap = AgTest;

// Flattens a cell rectangle into a vector, so that EXPECT_EQ can compare and print all four
// bounds; AgCellRect and AgCells are separate types, so each needs its own overload.
static std::vector<int> Rect(const AgCellRect& r) {
    return {r.r[0], r.r[1], r.r[2], r.r[3]};
}
static std::vector<int> Rect(const AgCells& r) {
    return {r.r[0], r.r[1], r.r[2], r.r[3]};
}

// High bounds are exclusive, and an edge lying exactly on a cell boundary also takes the cell
// beyond it: 4095 with extent 1 spans 4094 to 4096, so it reaches into cell 2. Negative
// coordinates round down: y from -3050 to -2950 lies in cell -2.
TEST_F(AgCellMap, CellsOfASquare) {
    static const struct {
        float x, y, extent;
        std::vector<int> cells;
    } kCases[] = {
        {1000, 1000, 100, {0, 0, 1, 1}},
        {2040, 500, 100, {0, 0, 2, 1}},       // straddles x = 2048
        {2148, 1000, 100, {0, 0, 2, 1}},      // low edge on a boundary: one cell of margin
        {-10, -3000, 50, {-1, -2, 1, -1}},
        {4095, 4095, 1, {1, 1, 3, 3}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.extent);
        EXPECT_EQ(c.cells, Rect(AgCellsOf({c.x, c.y, 0, 0}, c.extent)));
    }
}

// An empty result is always {0, 0, 0, 0}, whether the input lies outside the grid or has zero
// width, as {1, 1, 1, 2} does.
TEST_F(AgCellMap, RectanglesAreClippedToTheGrid) {
    static const struct {
        AgCellRect rect;
        std::vector<int> clipped;
    } kCases[] = {
        {{{0, 0, 1, 1}}, {0, 0, 1, 1}},
        {{{-5, -5, 1, 1}}, {-2, -2, 1, 1}},
        {{{2, 2, 7, 7}}, {2, 2, 3, 3}},
        {{{4, 4, 6, 6}}, {0, 0, 0, 0}},     // wholly outside: empty
        {{{-9, 0, -3, 1}}, {0, 0, 0, 0}},
        {{{1, 1, 1, 2}}, {0, 0, 0, 0}},
    };
    const AgMap* map = &AgWorldGet(kAgWorldServer)->map;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rect.r[0] << " " << c.rect.r[1] << " " << c.rect.r[2] << " "
                                        << c.rect.r[3]);
        EXPECT_EQ(c.clipped, Rect(AgCellsClip(map, c.rect)));
    }
}

// Queries one layer over the given cells and tests the agent's bit in the bit array that comes
// back.
static bool Finds(uint32_t world, uint32_t layer, AgCells cells, AgentId agent) {
    return ArrayBitsTest(AgMapQuery(world, layer, cells), agent);
}

// Extent = half the margin (28) + the collision radius.
TEST_F(AgCellMap, AgentsOccupyTheirCells) {
    // A radius of 72 gives an extent of 100, the same squares as the first two CellsOfASquare
    // cases: agent 3 spans 900 to 1100 (cell 0), and agent 4 spans 1940 to 2140 (cells 0 and 1).
    AgCreateInfo a = Standing(3, 1000, 1000);
    a.collisionRadius = 72;
    a.allyRadius = 0;
    Make(a);
    AgCreateInfo b = Standing(4, 2040, 500);
    b.collisionRadius = 72;
    Make(b);
    // Each world keeps its own map, so both of them must hold the same rectangles.
    for (uint32_t world : {kAgWorldServer, kAgWorldDisplay}) {
        SCOPED_TRACE(world);
        EXPECT_EQ((std::vector<int>{0, 0, 1, 1}), Rect(AgNeedAgent(world, 3)->presence));
        EXPECT_EQ((std::vector<int>{0, 0, 1, 1}), Rect(AgNeedAgent(world, 3)->body));
        EXPECT_EQ((std::vector<int>{0, 0, 2, 1}), Rect(AgNeedAgent(world, 4)->body));
        for (uint32_t layer : {0u, 1u}) {
            EXPECT_TRUE(Finds(world, layer, {{0, 0, 1, 1}}, 3));
            EXPECT_FALSE(Finds(world, layer, {{1, 0, 2, 1}}, 3));
            EXPECT_TRUE(Finds(world, layer, {{0, 0, 1, 1}}, 4));
            EXPECT_TRUE(Finds(world, layer, {{1, 0, 2, 1}}, 4));
            EXPECT_FALSE(Finds(world, layer, {{-2, -2, 0, 3}}, 4));
        }
    }
}

TEST_F(AgCellMap, MovesChangeCellsOnlyAcrossBoundaries) {
    AgCreateInfo a = Standing(3, 1000, 1000);
    a.collisionRadius = 72;
    AgAgentRec* agent = Make(a);
    uint32_t t = AgWorldTime(agent);
    // At 1500 the square spans 1400 to 1600, which is still only cell 0, so nothing changes and
    // the call returns false.
    EXPECT_FALSE(AgAgentUpdateCells(agent, t, {1500, 1200, 0, 0}));
    EXPECT_FALSE(AgMapMoveAgent(&AgWorldGet(kAgWorldDisplay)->map, 1, 3, &agent->presence, {{0, 0, 1, 1}}));
    // At 2000 the square reaches 2100, past 2048, so presence grows to columns 0 and 1; at 3000
    // (2900 to 3100) it leaves column 0 altogether.
    EXPECT_TRUE(AgAgentUpdateCells(agent, t, {2000, 1200, 0, 0}));
    EXPECT_EQ((std::vector<int>{0, 0, 2, 1}), Rect(agent->presence));
    EXPECT_TRUE(AgAgentUpdateCells(agent, t, {3000, 1200, 0, 0}));
    EXPECT_EQ((std::vector<int>{1, 0, 2, 1}), Rect(agent->body));
    EXPECT_FALSE(Finds(kAgWorldDisplay, 0, {{0, 0, 1, 1}}, 3));
    EXPECT_FALSE(Finds(kAgWorldDisplay, 1, {{0, 0, 1, 1}}, 3));
    EXPECT_TRUE(Finds(kAgWorldDisplay, 0, {{1, 0, 2, 1}}, 3));
    // Out of the map's cells: empty, and found nowhere.
    agent->flags &= ~kAgFlagPlaced;
    // With the placed flag cleared, the update empties presence even though the position has not
    // changed.
    EXPECT_TRUE(AgAgentUpdateCells(agent, t, {3000, 1200, 0, 0}));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), Rect(agent->presence));
    EXPECT_FALSE(Finds(kAgWorldDisplay, 1, {{-2, -2, 3, 3}}, 3));
    agent->flags |= kAgFlagPlaced;
}

TEST_F(AgCellMap, AgentWithoutBodyIsOnlyPresent) {
    AgCreateInfo a = Standing(5, 100, 100);
    a.flags |= kAgFlagNoBody;
    Make(a);
    for (uint32_t world : {kAgWorldServer, kAgWorldDisplay}) {
        SCOPED_TRACE(world);
        EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), Rect(AgNeedAgent(world, 5)->body));
        EXPECT_TRUE(Finds(world, 1, {{-2, -2, 3, 3}}, 5));
        EXPECT_FALSE(Finds(world, 0, {{-2, -2, 3, 3}}, 5));
    }
}

// The next crossing comes from the distance to the edge of the cells
// ahead, capped at 60 s; standing agents get none.
TEST_F(AgCellMap, CrossingTimes) {
    static const struct {
        float x, vx, vy;
        uint32_t delay;
    } kCases[] = {
        {1000, 0, 0, 0},
        {1000, 200, 0, 4740},     // (2048 - 1100) / 200 s
        {1000, -200, 0, 4500},    // (900 - 0) / 200 s
        {1000, 0, 300, 3160},     // (2048 - 1100) / 300 s, rounded up
        {1000, 200, 300, 3160},
        {1000, 10, 0, 60000},
        {1947, 200, 0, 5},        // 1 unit to the edge
    };
    AgCreateInfo a = Standing(3, 1000, 1000);
    a.collisionRadius = 72;
    AgAgentRec* agent = Make(a);
    uint32_t t = AgWorldTime(agent);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.vx << " " << c.vy);
        agent->velocity[0] = c.vx;
        agent->velocity[1] = c.vy;
        AgAgentUpdateCells(agent, t, {c.x, 1000, 0, 0});
        // crossTime is absolute, the world time plus the delay, and 0 means that no crossing is
        // scheduled.
        EXPECT_EQ(c.delay ? t + c.delay : 0u, agent->crossTime);
    }
    // The velocity is zeroed again so that the agent ends the test standing.
    agent->velocity[0] = agent->velocity[1] = 0;
}

}  // namespace
