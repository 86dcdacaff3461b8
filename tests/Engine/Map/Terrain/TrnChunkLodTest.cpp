#include "TrnLocal.h"
#include <gtest/gtest.h>

class TrnChunkLodTest : public testing::Test {
protected:
    TrnTerrain* terrain = nullptr;
    TrnChunk* chunk = nullptr;
    void SetUp() override {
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
