#include "LiveObjectCheck.h"
#include "TrnLocal.h"
#include <gtest/gtest.h>
#include <cstring>
#include <limits>

class TrnChunkLodTest : public LiveCheckedTest {
protected:
    TrnTerrain* terrain = nullptr;
    TrnChunk* chunk = nullptr;
    void SetUp() override {
        LiveCheckedTest::SetUp();
        const float rect[4] = {0, 0, 9216, 9216};  // 3 x 3 chunks
        terrain = TrnCreateDefault(rect, 0);
        ASSERT_TRUE(terrain);
        TrnSetLodScale(nullptr, 1.0f);
        chunk = TrnChunkGet(&terrain->chunks, 1, 1);
        TrnChunkSetPosition(chunk, 1, 1, terrain->rect);  // x 3072-6144, y 3072-6144
    }
    void TearDown() override {
        TrnSetLodScale(nullptr, 1.0f);
        TrnDestroy(terrain);
        LiveCheckedTest::TearDown();
    }
    uint32_t Ring(float x, float y) {
        const float camera[3] = {x, y, -500};
        return TrnChunkRingUpdate(chunk, terrain, camera);
    }
};

TEST_F(TrnChunkLodTest, LodScaleIsAReciprocalEstimate) {
    TrnSetLodScale(nullptr, 1.0f);
    EXPECT_NEAR(0.99805f, TrnGetLodScale(), 1e-5);
    TrnSetLodScale(nullptr, 10.0f);
    EXPECT_NEAR(0.099844f, TrnGetLodScale(), 1e-6);
    TrnSetLodScale(nullptr, 0.01f);  // at least 0.1
    EXPECT_NEAR(1.0f / 0.1f, TrnGetLodScale(), 0.05);
    EXPECT_EQ(0u, terrain->update.flags & kTrnUpdateRescan);
    TrnSetLodScale(terrain, 1.0f);
    EXPECT_EQ(kTrnUpdateRescan, terrain->update.flags & kTrnUpdateRescan);
}

TEST_F(TrnChunkLodTest, RingsByDistance) {
    // The distance is measured from the chunk's square, scaled by 0.99805.
    static const struct { uint32_t detail; float x, y; int32_t ring; } kCases[] = {
        {2, 4000, 4000, 0},           // inside
        {2, 3072 - 3000, 4000, 0},    // 2994 past the west edge: below 3071.69
        {2, 3072 - 3100, 4000, 1},    // 3094
        {2, 4000, 6144 + 6200, 2},    // 6188: 3116 past the threshold
        {2, 6144 + 20000, 4000, 3},   // capped
        {0, 3072 - 1500, 4000, 0},    // 1497 below 1535.69
        {1, 3072 - 1600, 4000, 1},
        {4, 4000, 3072 - 1e30f, 3},   // no distance reaches the rounding helper's limit
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.detail << " " << c.x << " " << c.y);
        terrain->tex.textureDetail = c.detail;
        Ring(c.x, c.y);
        EXPECT_EQ(c.ring, chunk->ring);
    }
    Ring(4000, 4000);
    EXPECT_EQ(0.0f, chunk->metric);
}

TEST_F(TrnChunkLodTest, NearFormAtDetailTwoAndAbove) {
    terrain->tex.textureDetail = 2;
    EXPECT_EQ(2u, Ring(20000, 4000));  // a new record (-1) gets its ring
    EXPECT_EQ(0u, chunk->state & 0x6001u);
    EXPECT_EQ(0u, Ring(20000, 4000));
    EXPECT_EQ(2u, Ring(6144 + 3500, 4000));  // ring 3 to ring 1
    EXPECT_EQ(1u, Ring(4000, 4000));  // entering ring 0: rebuild
    EXPECT_EQ(0x6001u, chunk->state & 0x6001u);
    EXPECT_EQ(0u, Ring(4100, 4000));
    EXPECT_EQ(1u, Ring(20000, 4000));  // leaving: rebuild
    EXPECT_EQ(0u, chunk->state & 0x6001u);
}

TEST_F(TrnChunkLodTest, NoNearMeshAtDetailZeroOrOne) {
    for (uint32_t detail : {0u, 1u}) {
        SCOPED_TRACE(detail);
        terrain->tex.textureDetail = detail;
        Ring(20000, 4000);
        EXPECT_EQ(2u, Ring(4000, 4000));  // ring 3 to 0: only a new texture
        EXPECT_EQ(0x4000u, chunk->state & 0x6001u);  // fully refined, no near mesh
        EXPECT_EQ(2u, Ring(20000, 4000));
        EXPECT_EQ(0u, chunk->state & 0x6001u);
    }
}

// ---- Distance factor and selection --------------------------------------

TEST_F(TrnChunkLodTest, DistanceFactorPerCornerAndBlended) {
    // Camera 3072 above the NW corner (all corner heights 0): the corners lie
    // 3072, 3072 sqrt 2 (twice) and 3072 sqrt 3 away; factor = (e + e^4 1e-13)
    // / (0.99805 x 5000), worked by hand: 0.61739, 0.87773, 0.87773, 1.08231.
    const float camera[3] = {3072, 6144, 3072};
    float factors[4];
    TrnChunkDistanceFactors(chunk, camera, factors);
    const float expected[4] = {0.61739f, 0.87773f, 0.87773f, 1.08231f};
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_NEAR(expected[k], factors[k], expected[k] * 0.01f) << k;  // table estimates: about 8 bits
    const float fixed[4] = {1, 2, 3, 4};
    EXPECT_FLOAT_EQ(1.0f, TrnChunkFactorAt(fixed, 0));
    EXPECT_FLOAT_EQ(2.5f, TrnChunkFactorAt(fixed, 4));   // SE quadrant: origin (16, 16), the mean
    EXPECT_FLOAT_EQ(1.5f, TrnChunkFactorAt(fixed, 2));   // NE quadrant: (16, 0)
    EXPECT_FLOAT_EQ(2.0f, TrnChunkFactorAt(fixed, 3));   // SW quadrant: (0, 16), halfway from 1 to 3
}

class TrnChunkSelectTest : public TrnChunkLodTest {
protected:
    TrnChunkList list{8};
    TrnChunk* around[4] = {};  // west, east, north, south
    void SetUp() override {
        TrnChunkLodTest::SetUp();
        const uint32_t at[4][2] = {{0, 1}, {2, 1}, {1, 0}, {1, 2}};
        for (uint32_t k = 0; k < 4; ++k) {
            around[k] = TrnChunkGet(&terrain->chunks, at[k][0], at[k][1]);
            TrnChunkSetPosition(around[k], at[k][0], at[k][1], terrain->rect);
            chunk->neighbours[k] = around[k];
        }
        memset(chunk->pyramid, 0, 341);
        chunk->state &= ~uint32_t(kTrnChunkNew);
    }
    void Predecimate(float x, float y, float z) {
        const float camera[3] = {x, y, z};
        list.Clear();
        TrnChunkPredecimate(chunk, camera, &list);
    }
    void Far() { Predecimate(1e6f, 1e6f, 0); }
    void Near() { Predecimate(4608, 4608, 0); }  // factor about 0.436 everywhere: side 1 wanted
};

TEST_F(TrnChunkSelectTest, ErrorAboveFortySplitsOneLevelFurther) {
    chunk->pyramid[0] = 40;
    Far();
    EXPECT_EQ(1u, chunk->box.leafCount);
    chunk->pyramid[0] = 41;
    Far();
    EXPECT_EQ(4u, chunk->box.leafCount);
    EXPECT_EQ(4u, chunk->box.signature);  // (0 xor 4) or (0 << 16)
    EXPECT_TRUE(TrnChunkBoxIsSplit(&chunk->box, 0));
}

TEST_F(TrnChunkSelectTest, SignatureFollowsDepthFirstOrder) {
    // Splits 0, 1, 5 (inside 1's subtree) and only then 2: counts 4, 7, 10, 13.
    for (uint32_t n : {0u, 1u, 2u, 5u})
        chunk->pyramid[n] = 41;
    Far();
    EXPECT_EQ(13u, chunk->box.leafCount);
    const uint32_t expected = 4 + ((1 ^ 7) | (1 << 16)) + ((5 ^ 10) | (5 << 16)) + ((2 ^ 13) | (2 << 16));
    EXPECT_EQ(expected, chunk->box.signature);
}

TEST_F(TrnChunkSelectTest, ChildrenWithinSixOfTheirParentMerge) {
    // Wanted side 1 everywhere; a flat chunk merges up to the tile.
    Near();
    EXPECT_EQ(1u, chunk->box.leafCount);
    // Node 1 at 10 over children at 4 (difference 6) merges; the root at 0
    // under node 1 (a larger child error) stops: the tile splits once.
    chunk->pyramid[1] = 10;
    for (uint32_t n = 5; n <= 8; ++n)
        chunk->pyramid[n] = 4;
    Near();
    EXPECT_EQ(4u, chunk->box.leafCount);
    // Children at 3 (difference 7) keep node 1 split too.
    for (uint32_t n = 5; n <= 8; ++n)
        chunk->pyramid[n] = 3;
    Near();
    EXPECT_EQ(7u, chunk->box.leafCount);
    EXPECT_EQ(4u + ((1 ^ 7) | (1 << 16)), chunk->box.signature);
    EXPECT_TRUE(TrnChunkBoxIsSplit(&chunk->box, 1));
    EXPECT_FALSE(TrnChunkBoxIsSplit(&chunk->box, 5));
}

TEST_F(TrnChunkSelectTest, ChangedSelectionQueuesTheChunkAndItsChangedEdges) {
    chunk->pyramid[0] = 41;
    chunk->pyramid[1] = 41;  // the north-west quadrant: the west and north edges change
    Far();
    EXPECT_EQ(&chunk->previous, chunk->drawn);  // the old selection until decimated
    EXPECT_TRUE(chunk->state & kTrnChunkDecimateDue);
    ASSERT_EQ(5u, list.Count());
    EXPECT_EQ(chunk, list[0]);
    for (uint32_t k = 1; k < 5; ++k)  // the root's split changes all four edges
        EXPECT_TRUE(list[k]->state & kTrnChunkDecimateDue);
    // Already queued: nobody goes on the list twice.
    chunk->pyramid[1] = 0;
    Far();
    EXPECT_EQ(0u, list.Count());
    // Node 1 merged again: only the west and north neighbours follow.
    chunk->state &= ~uint32_t(kTrnChunkDecimateDue);
    for (TrnChunk* n : around)
        n->state &= ~uint32_t(kTrnChunkDecimateDue);
    chunk->pyramid[1] = 41;
    Far();
    chunk->state &= ~uint32_t(kTrnChunkDecimateDue);
    for (TrnChunk* n : around)
        n->state &= ~uint32_t(kTrnChunkDecimateDue);
    chunk->pyramid[1] = 0;
    Far();
    ASSERT_EQ(3u, list.Count());
    EXPECT_EQ(chunk, list[0]);
    EXPECT_EQ(around[0], list[1]);
    EXPECT_EQ(around[2], list[2]);
}

TEST_F(TrnChunkSelectTest, UnchangedSelectionTakesItsLeafListBack) {
    chunk->pyramid[0] = 41;
    for (uint32_t n = 1; n <= 4; ++n)
        chunk->pyramid[n] = 41;  // 16 leaves: a list with a chain
    Far();
    TrnChunkBoxBuildList(&chunk->box);
    const uint16_t chain = chunk->box.chain;
    ASSERT_NE(0u, chain);
    const uint32_t first = TrnChunkBoxLeaf(&chunk->box, 0);
    chunk->state &= ~uint32_t(kTrnChunkDecimateDue);
    for (TrnChunk* n : around)
        n->state &= ~uint32_t(kTrnChunkDecimateDue);
    chunk->drawn = &chunk->box;
    Far();
    EXPECT_EQ(0u, list.Count());
    EXPECT_EQ(chain, chunk->box.chain);
    EXPECT_EQ(0u, chunk->previous.chain);
    EXPECT_EQ(16u, chunk->box.listed);
    EXPECT_EQ(first, TrnChunkBoxLeaf(&chunk->box, 0));
    EXPECT_EQ(&chunk->box, chunk->drawn);
}

TEST_F(TrnChunkSelectTest, NewRecordCountsAllFourEdges) {
    chunk->state |= kTrnChunkNew;
    Far();  // the same single square as the reset record: the chunk itself stays
    ASSERT_EQ(4u, list.Count());
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(around[k], list[k]);
    EXPECT_FALSE(chunk->state & kTrnChunkDecimateDue);
}

TEST_F(TrnChunkSelectTest, FreshVerticesCountAsChanged) {
    chunk->state |= kTrnChunkFresh;
    Far();
    ASSERT_EQ(1u, list.Count());
    EXPECT_EQ(chunk, list[0]);
    EXPECT_FALSE(chunk->state & kTrnChunkFresh);
}

TEST_F(TrnChunkSelectTest, NearRingIsFullResolution) {
    chunk->state |= kTrnChunkNearRing;
    Far();
    EXPECT_EQ(1024u, chunk->box.leafCount);
    EXPECT_EQ(0xffffffffu, chunk->box.signature);
    EXPECT_EQ(5u, list.Count());
}

TEST_F(TrnChunkSelectTest, MapBorderChunkHasNoNeighbourToQueue) {
    chunk->neighbours[0] = nullptr;
    chunk->state |= kTrnChunkNew;
    Far();
    EXPECT_EQ(3u, list.Count());
    EXPECT_FALSE(around[0]->state & kTrnChunkDecimateDue);
}

TEST_F(TrnChunkSelectTest, ContentHeightsNeverReachAnAssertion) {
    // Corner heights from a file: huge, infinite or NaN factors mean far away.
    const float corners[4] = {3e38f, -3e38f, std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    TrnChunkSetValues(chunk, corners);
    Predecimate(4608, 4608, 0);
    EXPECT_EQ(1u, chunk->box.leafCount);
}
