#include "GrGeoset.h"
#include "TrnChunkWriter.h"
#include "TrnLocal.h"
#include "TrnTable.h"
#include <gtest/gtest.h>

// A 64 x 64 terrain (2 x 2 chunks) with heights from a function of the
// sample, imported through the working form.
template <typename F>
static TrnTerrain* TerrainOf(F height) {
    TrnTestWorking w;
    w.width = 64;
    w.height = 64;
    w.Resize();
    for (uint32_t j = 0; j < 64; ++j)
        for (uint32_t i = 0; i < 64; ++i)
            w.heights[w.At(i, j)] = height(i, j);
    const std::string bytes = w.Bytes();
    const float rect[4] = {1000, -2000, 1000 + 6144, -2000 + 6144};
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    return TrnImport(rect, 0, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), L"\0",
                     &progress);
}

TEST(Trn, FarVerticesSitAtTheirVertexIds) {
    TrnTerrain* t = TerrainOf([](uint32_t i, uint32_t j) { return float(i + 100 * j); });
    ASSERT_TRUE(t);
    static TrnFarVertex v[1089];
    TrnBuildFarVertices(t, 1, 0, v);
    const TrnTable* tables = TrnTableGet();
    for (uint32_t row = 0; row <= 32; ++row)
        for (uint32_t col = 0; col <= 32; ++col) {
            const TrnFarVertex& x = v[tables->vertexId[col + 33 * row]];
            const uint32_t i = 32 + col < 64 ? 32 + col : 63;
            ASSERT_EQ(1000 + float(32 + col) * 96, x.position[0]);
            ASSERT_EQ(4144 - float(row) * 96, x.position[1]);
            ASSERT_EQ(float(i + 100 * row), x.position[2]);
        }
    // Texture coordinates from 1/2048 to 2047/2048.
    EXPECT_EQ(1.0f / 2048, v[tables->vertexId[0]].uv[0]);
    EXPECT_EQ(1.0f / 2048, v[tables->vertexId[0]].uv[1]);
    EXPECT_FLOAT_EQ(2047.0f / 2048, v[tables->vertexId[32 + 33 * 32]].uv[0]);
    EXPECT_FLOAT_EQ(2047.0f / 2048, v[tables->vertexId[32 + 33 * 32]].uv[1]);
    EXPECT_FLOAT_EQ(0.5f, v[tables->vertexId[16 + 33 * 16]].uv[0]);
    TrnDestroy(t);
}

TEST(Trn, SampleNormalsTakeTheirOwnSampleAtTheEdges) {
    // Heights 2i + 3j: inside, east - west = 4 and north - south = -6.
    TrnTerrain* t = TerrainOf([](uint32_t i, uint32_t j) { return float(2 * i + 3 * j); });
    ASSERT_TRUE(t);
    static const struct { uint32_t x, y; float nx, ny; } kCases[] = {
        {10, 10, 4 / 96.0f, -6 / 96.0f},
        {0, 10, 2 / 96.0f, -6 / 96.0f},    // west edge
        {63, 10, 2 / 96.0f, -6 / 96.0f},   // east edge: the apron repeats it
        {64, 10, 0, -6 / 96.0f},           // the apron sample: both sides are column 63
        {10, 0, 4 / 96.0f, -3 / 96.0f},    // north edge
        {10, 63, 4 / 96.0f, -3 / 96.0f},   // south edge
        {10, 64, 4 / 96.0f, 0},
        {0, 0, 2 / 96.0f, -3 / 96.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        float n[3];
        TrnSampleNormal(t, c.x, c.y, n);
        EXPECT_FLOAT_EQ(c.nx, n[0]);
        EXPECT_FLOAT_EQ(c.ny, n[1]);
        EXPECT_EQ(-2.0f, n[2]);
    }
    TrnDestroy(t);
}

class TrnGeoChunk : public testing::Test {
protected:
    TrnTerrain* terrain = nullptr;
    TrnChunk* chunk = nullptr;
    template <typename F>
    void Make(F height, uint32_t cx = 0, uint32_t cy = 1) {
        terrain = TerrainOf(height);
        ASSERT_TRUE(terrain);
        chunk = TrnChunkGet(&terrain->chunks, cx, cy);
        TrnChunkSetPosition(chunk, cx, cy, terrain->rect);
        TrnBuildErrorPyramid(terrain, chunk);
        TrnBuildExtremeTree(terrain, chunk);
    }
    void TearDown() override {
        if (terrain)
            TrnDestroy(terrain);
    }
};

TEST_F(TrnGeoChunk, FlatChunk) {
    Make([](uint32_t, uint32_t) { return -100.0f; });
    for (uint32_t n = 0; n <= 340; ++n)
        ASSERT_EQ(0, chunk->pyramid[n]) << n;
    static TrnFarVertex v[1089];
    TrnBuildFarVertices(terrain, 0, 1, v);
    for (const TrnFarVertex& x : v) {
        ASSERT_EQ(0.0f, x.normal[0]);
        ASSERT_EQ(0.0f, x.normal[1]);
        ASSERT_EQ(-2.0f, x.normal[2]);
    }
    // Ties: the first sample met, and the earlier child going up.
    EXPECT_EQ(TrnTableGet()->vertexId[0], chunk->tree[0]);
    EXPECT_EQ(TrnTableGet()->vertexId[0], chunk->tree[85]);
    EXPECT_EQ(-100.0f, chunk->heightMax);
    EXPECT_EQ(-100.0f, chunk->heightMin);
}

TEST_F(TrnGeoChunk, PlanarChunkHasNoError) {
    // Chunk (0, 0): its last column and row are real samples, not the
    // apron, which would bend the plane.
    Make([](uint32_t i, uint32_t j) { return float(7 * int(i) - 5 * int(j)); }, 0, 0);
    for (uint32_t n = 0; n <= 340; ++n)
        ASSERT_EQ(0, chunk->pyramid[n]) << n;
}

TEST_F(TrnGeoChunk, OneRaisedSample) {
    // Sample (13, 13) of chunk (0, 1) lies inside every node that holds it,
    // never on a corner: those nodes see flat planes and one sample off by
    // H, so error = 4 H / (s + 1)^2 (to the estimates' 8 bits); the rest 0.
    const float h = 2722.5f;
    Make([h](uint32_t i, uint32_t j) { return i == 13 && j == 32 + 13 ? -h : 0.0f; });
    const TrnTable* tables = TrnTableGet();
    for (uint32_t n = 0; n <= 340; ++n) {
        const TrnQuadNode& q = tables->quad[n];
        const bool holds = q.x < 13 && 13 < q.x + q.size && q.y < 13 && 13 < q.y + q.size;
        const float s1 = float(q.size + 1);
        if (holds)
            EXPECT_NEAR(4 * h / (s1 * s1) < 255 ? 4 * h / (s1 * s1) : 255, chunk->pyramid[n], 1.0) << n;
        else
            EXPECT_EQ(0, chunk->pyramid[n]) << n;
    }
    EXPECT_EQ(10, chunk->pyramid[0]);  // 4 x 2722.5 / 1089
    // The raised sample has the smallest height value.
    EXPECT_EQ(tables->vertexId[13 + 33 * 13], chunk->tree[0]);
    EXPECT_EQ(-h, chunk->heightMin);
    EXPECT_EQ(0.0f, chunk->heightMax);
}

TEST_F(TrnGeoChunk, HugeDifferencesAreCapped) {
    Make([](uint32_t i, uint32_t j) { return (i + j) % 2 ? 3e38f : -3e38f; });
    for (uint32_t n = 0; n <= 340; ++n)
        ASSERT_EQ(255, chunk->pyramid[n]) << n;
}

TEST(Trn, NearVerticesGoNorthWestToSouthEastPerCell) {
    TrnTerrain* t = TerrainOf([](uint32_t i, uint32_t j) { return float(i * i + 7 * j); });
    ASSERT_TRUE(t);
    TrnChunk* chunk = TrnChunkGet(&t->chunks, 1, 1);
    TrnChunkSetPosition(chunk, 1, 1, t->rect);
    TrnBuildNearVertices(&t->update, t, chunk);
    const TrnNearVertex* v = t->update.nearVertices;
    ASSERT_TRUE(v);
    static const int kCorner[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};  // NW, NE, SW, SE
    for (uint32_t r = 0; r < 32; ++r)
        for (uint32_t c = 0; c < 32; ++c)
            for (uint32_t k = 0; k < 4; ++k) {
                const TrnNearVertex& x = v[4 * (32 * r + c) + k];
                const uint32_t i = 32 + c + kCorner[k][0];
                const uint32_t j = 32 + r + kCorner[k][1];
                ASSERT_EQ(1000 + float(i) * 96, x.position[0]) << r << " " << c << " " << k;
                ASSERT_EQ(4144 - float(j) * 96, x.position[1]);
                const uint32_t ic = i < 64 ? i : 63;  // the apron repeats the last column and row
                const uint32_t jc = j < 64 ? j : 63;
                ASSERT_EQ(float(ic * ic + 7 * jc), x.position[2]);
                ASSERT_NEAR(float(c + kCorner[k][0]) / 32, x.uv[0], 1e-6);
                ASSERT_NEAR(float(r + kCorner[k][1]) / 32, x.uv[1], 1e-6);
                float n[3];
                TrnSampleNormal(t, i, j, n);
                ASSERT_EQ(n[0], x.normal[0]);
                ASSERT_EQ(n[1], x.normal[1]);
                ASSERT_EQ(-2.0f, x.normal[2]);
                // One surface: the base layer lies in the list's texture
                // (slot 1 of 2, from u = 0.5), the others are absent (the
                // blank slot's centre, u = 0.25).
                ASSERT_GE(x.layers[0][0], 0.5f);
                ASSERT_NEAR(0.25f, x.layers[1][0], 1.0f / 512);
                ASSERT_NEAR(0.25f, x.layers[2][0], 1.0f / 512);
            }
    // A second build frees the first block.
    TrnBuildNearVertices(&t->update, t, chunk);
    ASSERT_TRUE(t->update.nearVertices);
    TrnDestroy(t);
}

TEST(Trn, NearGeosetTakesTheBlockWithTheQuadIndexList) {
    TrnTerrain* t = TerrainOf([](uint32_t, uint32_t) { return 5.0f; });
    ASSERT_TRUE(t);
    TrnChunk* chunk = TrnChunkGet(&t->chunks, 0, 0);
    TrnChunkSetPosition(chunk, 0, 0, t->rect);
    chunk->state |= kTrnChunkNear;
    TrnBuildNearVertices(&t->update, t, chunk);
    TrnMakeNearGeoset(chunk, t->update.nearVertices);
    t->update.nearVertices = nullptr;
    ASSERT_TRUE(chunk->pendingGeometry);
    EXPECT_TRUE(chunk->state & kTrnChunkNearGeometry);
    const GrGeoset* g = GrGeosetFromHandle(chunk->pendingGeometry);
    ASSERT_TRUE(g);
    EXPECT_EQ(4096u, GrGeosetGetVertexCount(g));
    EXPECT_EQ(6144u, GrGeosetGetIndexCount(g));
    EXPECT_EQ(0xF05u, GrGeosetGetFormat(g));
    TrnDestroy(t);
}
