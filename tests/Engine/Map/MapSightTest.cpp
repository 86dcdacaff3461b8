/*
 * Checks MapIntersectSegment over flat default ground with one box blocker. The query reports the
 * nearer hit of blocker and ground according to its mask, and the blocker takes part only while
 * its state, set through StSetBlockerState by id, is 1. Blocker swaps the map's sight data for a
 * freshly built chunk, so each test calls it before querying.
 */
#include "Map.h"
#include "MapDefaultGroundTest.h"
#include "St.h"
#include "StChunkWriter.h"
#include <gtest/gtest.h>

// The map's sight line over the default map with its ground flat at z = 0,
// and one blocker: a box over x 10..20, y -5..5, z -5..5 (half above the
// ground, z growing downward) whose only shape blocks in state 1 when it
// has flag 1.

class MapSight : public MapDefaultGroundTest {
protected:
    void SetUp() override {
        MapDefaultGroundTest::SetUp();
        // The height callback returns 0 everywhere, which gives the flat ground at z = 0.
        Open([](uint32_t, uint32_t) { return 0.0f; });
    }
    // Builds one group holding the box, one blocker with id 5 over group 0, and one node that
    // lists the blocker, then replaces the map's sight context with the imported bytes.
    void Blocker(uint32_t flags) {
        StTestChunk c;
        c.groups = {{StTestBox(flags, {10, -5, -5}, {20, 5, 5})}};
        c.blockers = {{0}};
        c.blockers[0].id = 5;
        c.nodes = {{}};
        c.nodes[0].blockers = {0};
        const std::vector<uint8_t> bytes = c.Bytes();
        // The old context is destroyed first because map->sight is overwritten by the import.
        StDestroy(static_cast<StContext*>(map->sight));
        map->sight = StImport(map->params.guid, map->params.rect, uint32_t(bytes.size()), bytes.data());
        ASSERT_TRUE(map->sight);
    }
};

// Fractions run along the segment: the blocker's face at x = 10 on a 0..40 run gives 0.25, its top
// at z = -5 on a -20..20 drop gives 15/40, and the ground at z = 0 gives 0.5. Mask 0x10 brings in
// the ground.
TEST_F(MapSight, TheSmallerFractionOfBlockersAndGroundWins) {
    Blocker(8);
    static const struct {
        const char* what;
        float from[3], to[3];
        uint32_t mask;
        bool hit;
        float fraction;
    } kCases[] = {
        {"blocker only", {0, 0, -1}, {40, 0, -1}, 0, true, 0.25f},
        {"blocker before ground", {15, 0, -20}, {15, 0, 20}, 8 | 0x10, true, 15.0f / 40},
        {"ground only", {100, 0, -20}, {100, 0, 20}, 8 | 0x10, true, 0.5f},
        {"ground not asked", {100, 0, -20}, {100, 0, 20}, 8, false, 0},
        {"ground with no category", {15, 0, -20}, {15, 0, 20}, 0x10, true, 0.5f},
        {"ends equal", {15, 0, 0}, {15, 0, 0}, 8 | 0x10, false, 0},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        // The fraction starts at 7, so the miss cases check that it stays untouched.
        MapSegmentQuery query = {k.mask, 7, 0};
        EXPECT_EQ(k.hit ? 1u : 0u, MapIntersectSegment(k.from, k.to, &query));
        EXPECT_NEAR(k.hit ? k.fraction : 7.0f, query.fraction, 1e-4);
    }
}

TEST_F(MapSight, BlockerStatesGoThroughTheMap) {
    // With flag 1 the shape blocks only in state 1, and the blocker starts out not blocking.
    Blocker(1 | 8);
    const float from[3] = {0, 0, -1}, to[3] = {40, 0, -1};
    MapSegmentQuery query = {0, 7, 0};
    EXPECT_EQ(0u, MapIntersectSegment(from, to, &query));
    StSetBlockerState(5, 1);
    EXPECT_EQ(1u, MapIntersectSegment(from, to, &query));
    EXPECT_NEAR(0.25f, query.fraction, 1e-6);
    // An unknown id changes nothing: the blocker with id 5 still blocks.
    StSetBlockerState(6, 0);  // no such blocker
    EXPECT_EQ(1u, MapIntersectSegment(from, to, &query));
    StSetBlockerState(5, 0);
    EXPECT_EQ(0u, MapIntersectSegment(from, to, &query));
}
