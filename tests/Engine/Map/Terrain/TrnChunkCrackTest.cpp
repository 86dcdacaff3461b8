/*
 * Tests level-of-detail selection across whole grids of chunks, so that neighbouring chunks join
 * without cracks. Grid owns one imported terrain. Make imports generated heights at 32 samples per
 * chunk side, and Load builds each loaded chunk's record and links its neighbours. Round then runs
 * one scheduler pass for a camera position. Triangles and ExpectNoCracks turn the index lists into
 * terrain-wide sample coordinates and check coverage and T-junctions. Further tests cover
 * near-mesh chunks, unloaded neighbours, coarsening after forced splits, the assertion on
 * decimating a chunk that is not due, and the overlay parts.
 */
#include "Mem.h"
#include "TrnChunkWriter.h"
#include "TrnLocal.h"
#include "TrnTable.h"
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

// Grids of loaded chunks run through the level of detail in the order of
// the scheduler (ring test, predecimate, decimate list, edge requests,
// finalize), then checked as one surface: no vertex of any triangle may
// lie inside an edge of another, in a chunk or across a border.

namespace {

struct Grid {
    TrnTerrain* terrain = nullptr;
    uint32_t size[2] = {};
    std::vector<bool> loaded;

    // The rounds free index lists only for chunks that finalize, and no commit ever takes the
    // lists. So each remaining list is freed here, before TrnDestroy.
    ~Grid() {
        if (terrain) {
            for (uint32_t y = 0; y < size[1]; ++y)
                for (uint32_t x = 0; x < size[0]; ++x)
                    if (TrnChunk* c = At(x, y))
                        MemFree(c->indices), c->indices = nullptr;
            TrnDestroy(terrain);
        }
    }
    template <typename F>
    void Make(uint32_t w, uint32_t h, F height) {
        TrnTestWorking work;
        // Each chunk spans 32 samples per axis and 3072 units in rect, so one sample step is 96
        // units.
        work.width = 32 * w;
        work.height = 32 * h;
        work.Resize();
        for (uint32_t j = 0; j < work.height; ++j)
            for (uint32_t i = 0; i < work.width; ++i)
                work.heights[work.At(i, j)] = height(i, j);
        const std::string bytes = work.Bytes();
        const float rect[4] = {0, 0, 3072.0f * float(w), 3072.0f * float(h)};
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        terrain = TrnImport(rect, 0, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), L"\0",
                            &progress);
        ASSERT_TRUE(terrain);
        size[0] = w;
        size[1] = h;
        // Every chunk starts out loaded; a test clears entries before Load to leave tiles
        // unloaded.
        loaded.assign(w * h, true);
    }
    TrnChunk* At(uint32_t x, uint32_t y) { return terrain->chunks.tiles[x + size[0] * y]; }
    float Height(uint32_t x, uint32_t y) { return TrnTileGridAt(&terrain->map.heights, x, y); }
    // Makes the records of the loaded tiles and links the neighbours.
    void Load() {
        for (uint32_t y = 0; y < size[1]; ++y)
            for (uint32_t x = 0; x < size[0]; ++x) {
                if (!loaded[x + size[0] * y])
                    continue;
                TrnChunk* c = TrnChunkGet(&terrain->chunks, x, y);
                TrnChunkSetPosition(c, x, y, terrain->rect);
                // Corner samples sit at multiples of 32, so neighbouring chunks share their corner
                // heights.
                const float corners[4] = {Height(32 * x, 32 * y), Height(32 * x + 32, 32 * y),
                                          Height(32 * x, 32 * y + 32), Height(32 * x + 32, 32 * y + 32)};
                TrnChunkSetValues(c, corners);
                TrnBuildErrorPyramid(terrain, c);
            }
        for (uint32_t y = 0; y < size[1]; ++y)
            for (uint32_t x = 0; x < size[0]; ++x)
                if (TrnChunk* c = At(x, y)) {
                    // Neighbour order is west, east, north, south. A tile never fetched by
                    // TrnChunkGet is read as null here, just as ExpectNoCracks skips it.
                    c->neighbours[0] = x > 0 ? At(x - 1, y) : nullptr;
                    c->neighbours[1] = x + 1 < size[0] ? At(x + 1, y) : nullptr;
                    c->neighbours[2] = y > 0 ? At(x, y - 1) : nullptr;
                    c->neighbours[3] = y + 1 < size[1] ? At(x, y + 1) : nullptr;
                }
    }
    // One round of the four steps.
    void Round(const float camera[3]) {
        TrnChunkList decimate{16};
        TrnEdgeRequestList requests{16};
        std::vector<TrnChunk*> all;
        for (uint32_t y = 0; y < size[1]; ++y)
            for (uint32_t x = 0; x < size[0]; ++x)
                if (TrnChunk* c = At(x, y))
                    all.push_back(c);
        for (TrnChunk* c : all)
            TrnChunkRingUpdate(c, terrain, camera);
        for (TrnChunk* c : all)
            TrnChunkPredecimate(c, camera, &decimate);
        std::vector<TrnChunk*> done;
        // Count() is read on every pass because TrnChunkDecimate may append more chunks to the
        // same list, and those are decimated in this loop too.
        for (uint32_t k = 0; k < decimate.Count(); ++k) {
            TrnChunkDecimate(decimate[k], size, &decimate, &requests);
            done.push_back(decimate[k]);
        }
        // Edge requests are queued only after every decimation, so each chunk's selection is final
        // before its edges are matched.
        for (TrnChunk* c : done)
            TrnChunkQueueEdgeRequests(c, &requests);
        // TrnChunkApplyEdge can append further requests, which this loop also reaches.
        for (uint32_t k = 0; k < requests.Count(); ++k) {
            const TrnEdgeRequest r = requests[k];
            TrnChunk* c = At(r.cx, r.cy);
            TrnChunkApplyEdge(c, size, c->neighbours[r.side], r.side, &requests);
        }
        // Only chunks flagged for finalizing run that step. Their lists are freed first, standing
        // for the commit that would normally take them.
        for (TrnChunk* c : all)
            if (c->state & kTrnChunkFinalizeDue) {
                MemFree(c->indices);  // what the commit would have taken
                c->indices = nullptr;
                TrnChunkFinalize(c);
            }
        // After a full round, each chunk's count of handled sides must be back at zero.
        for (TrnChunk* c : all)
            EXPECT_EQ(0u, c->sidesHandled);
    }
    // Every triangle in sample coordinates of the whole terrain.
    std::vector<std::array<std::pair<int, int>, 3>> Triangles(uint32_t x, uint32_t y) {
        std::vector<std::array<std::pair<int, int>, 3>> out;
        const TrnChunk* c = At(x, y);
        const TrnTable* t = TrnTableGet();
        // A chunk with no index list, such as one drawn with the near mesh, gives no triangles. k
        // + 2 < indexCount keeps every read inside whole triangles.
        for (uint32_t k = 0; k + 2 < c->indexCount + 0 && c->indices; k += 3) {
            std::array<std::pair<int, int>, 3> tri;
            for (uint32_t v = 0; v < 3; ++v) {
                const uint16_t id = c->indices[k + v];
                // The shared table maps a vertex id to its sample offset inside the chunk; 32 x
                // and 32 y shift it into terrain-wide samples.
                tri[v] = {int(32 * x + t->vertexX[id]), int(32 * y + t->vertexY[id])};
            }
            out.push_back(tri);
        }
        return out;
    }
    // Checks coverage of each chunk and that no vertex lies inside an edge.
    void ExpectNoCracks() {
        std::set<std::pair<int, int>> vertices;
        std::vector<std::array<std::pair<int, int>, 3>> all;
        for (uint32_t y = 0; y < size[1]; ++y)
            for (uint32_t x = 0; x < size[0]; ++x) {
                if (!At(x, y))
                    continue;
                SCOPED_TRACE(testing::Message() << "chunk " << x << " " << y);
                const auto tris = Triangles(x, y);
                // An empty list fails here, so callers skip this check when a near-mesh chunk
                // would have none.
                ASSERT_FALSE(tris.empty());
                EXPECT_EQ(uint32_t(tris.size() * 3), At(x, y)->indexCount);
                uint32_t highest = 0;
                for (uint32_t k = 0; k < At(x, y)->indexCount; ++k)
                    highest = std::max<uint32_t>(highest, At(x, y)->indices[k]);
                // indexEnd must be exactly one past the highest index used, as the commit relies
                // on.
                EXPECT_EQ(highest + 1, At(x, y)->indexEnd);
                long twiceArea = 0;
                for (const auto& tri : tris) {
                    const long ax = tri[1].first - tri[0].first, ay = tri[1].second - tri[0].second;
                    const long bx = tri[2].first - tri[0].first, by = tri[2].second - tri[0].second;
                    // The absolute cross product is twice each triangle's area. For a 32 x 32
                    // chunk the sum must be 2048; overlaps or holes change it.
                    twiceArea += std::labs(ax * by - ay * bx);
                    for (const auto& v : tri) {
                        vertices.insert(v);
                        EXPECT_TRUE(v.first >= int(32 * x) && v.first <= int(32 * x + 32));
                        EXPECT_TRUE(v.second >= int(32 * y) && v.second <= int(32 * y + 32));
                    }
                    all.push_back(tri);
                }
                EXPECT_EQ(2 * 32 * 32, twiceArea);  // the chunk's square, covered once
            }
        uint32_t cracks = 0;
        for (const auto& tri : all)
            for (uint32_t e = 0; e < 3; ++e) {
                const auto a = tri[e];
                const auto b = tri[(e + 1) % 3];
                const int dx = b.first - a.first, dy = b.second - a.second;
                // For the edge (0, 0)-(4, 4), steps is 4, and the points (1, 1), (2, 2) and (3, 3)
                // are tested against all known vertices.
                const int steps = std::max(std::abs(dx), std::abs(dy));
                for (int s = 1; s < steps; ++s) {  // edges run along a row, a column or a diagonal
                    const std::pair<int, int> p{a.first + dx * s / steps, a.second + dy * s / steps};
                    // Only the first five cracks are reported, but cracks counts them all for the
                    // final check.
                    if (vertices.count(p) && cracks++ < 5)
                        ADD_FAILURE() << "vertex (" << p.first << ", " << p.second << ") inside edge (" << a.first
                                      << ", " << a.second << ")-(" << b.first << ", " << b.second << ")";
                }
            }
        EXPECT_EQ(0u, cracks);
    }
};

// Rough where the hash says so, flat elsewhere: mixed selections.
float Rough(uint32_t i, uint32_t j) {
    // Flat blocks are where (i / 9) * 7 + (j / 11) * 3 is a multiple of 4. For example, sample (0,
    // 0) is flat with height 0, while (9, 0) gives 7 % 4 = 3 and so is rough, with a hashed height
    // from 0 to 1999.
    const uint32_t h = (i * 2654435761u) ^ (j * 2246822519u);
    const bool rough = ((i / 9) * 7 + (j / 11) * 3) % 4 != 0;
    return rough ? float((h >> 7) % 2000) : float(i % 3);
}

}  // namespace

TEST(TrnChunkCrack, MixedRingsAndRoughHeightsLeaveNoCrack) {
    static const struct { uint32_t detail; float camera[3]; } kCases[] = {
        {1, {4608, 7680, -300}},      // inside chunk (1, 0): full resolution there
        {1, {100, 9000, -3000}},      // over the north-west corner
        {0, {13000, -4000, -1000}},   // off the map's south-east
        {2, {7680, 4608, -200}},      // rings 0 (drawn with the near mesh), 1 and 2
        {1, {-40000, 60000, -500}},   // far away: coarse everywhere
    };
    Grid grid;
    grid.Make(4, 3, Rough);
    grid.Load();
    // A null terrain sets the scale for all terrains; 1.0 gives the factor of about 0.998 used by
    // the distances.
    TrnSetLodScale(nullptr, 1.0f);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "camera " << c.camera[0] << " " << c.camera[1]);
        grid.terrain->tex.textureDetail = c.detail;
        grid.Round(c.camera);
        // At detail 2 the chunk under the camera uses the near mesh and keeps no index list, which
        // ExpectNoCracks would reject as empty.
        if (c.detail < 2)
            grid.ExpectNoCracks();
    }
}

TEST(TrnChunkCrack, NearMeshChunkRecordsItsFixedCount) {
    Grid grid;
    grid.Make(3, 3, Rough);
    grid.Load();
    grid.terrain->tex.textureDetail = 2;
    const float camera[3] = {1536, 7680, -100};  // inside chunk (0, 0)
    grid.Round(camera);
    // The near mesh keeps a fixed index count of 4096 but no list of its own.
    EXPECT_EQ(4096u, grid.At(0, 0)->indexCount);
    EXPECT_FALSE(grid.At(0, 0)->indices);
    EXPECT_EQ(1, grid.At(2, 2)->ring);  // a far chunk: its own list
    EXPECT_TRUE(grid.At(2, 2)->indices);
}

TEST(TrnChunkCrack, UnloadedNeighboursAndTheMapEdgeForceNothing) {
    Grid grid;
    grid.Make(3, 3, Rough);
    // The middle chunk's four neighbours see a null neighbour on that side and must still join
    // their other neighbours without cracks.
    grid.loaded[1 + 3 * 1] = false;  // the middle chunk is not loaded
    grid.Load();
    grid.terrain->tex.textureDetail = 1;
    const float camera[3] = {1536, 7680, -300};  // inside chunk (0, 0)
    grid.Round(camera);
    grid.ExpectNoCracks();
}

TEST(TrnChunkCrack, NeighbourCoarsensWhenTheForcedSplitsGo) {
    // Chunk (0, 0) rough, (1, 0) flat: the flat one is split only by its
    // neighbour's full resolution, and coarsens when that ends.
    Grid grid;
    grid.Make(2, 1, [](uint32_t i, uint32_t j) { return i < 32 ? float((i * 7 + j * 13) % 5) : 0.0f; });
    grid.Load();
    grid.terrain->tex.textureDetail = 1;
    const float nearby[3] = {1536, 1536, -100};
    grid.Round(nearby);
    grid.ExpectNoCracks();
    // Full resolution: 32 x 32 squares of two triangles give 2048 triangles, or 6144 indices.
    EXPECT_EQ(2048u * 3, grid.At(0, 0)->indexCount);
    EXPECT_GT(grid.At(1, 0)->indexCount, 6u);
    const float far[3] = {-1e6f, 1536, -100};
    grid.Round(far);
    grid.ExpectNoCracks();
    EXPECT_EQ(6u, grid.At(1, 0)->indexCount);  // its two root triangles
}

TEST(TrnChunkCrackDeathTest, DecimatingWithoutTheDueBitAsserts) {
    Grid grid;
    grid.Make(1, 1, Rough);
    grid.Load();
    TrnChunkList decimate{4};
    TrnEdgeRequestList requests{4};
    TrnChunk* c = grid.At(0, 0);
    // TrnChunkDecimate is called without the decimate-due bit that TrnChunkPredecimate would set;
    // the death message must mention TrnChunkLod.
    EXPECT_DEATH(TrnChunkDecimate(c, grid.size, &decimate, &requests), "TrnChunkLod");
}

TEST(TrnChunkOverlay, GridAndInnerBorderLines) {
    Grid grid;
    // Heights i + 1000 j make every sample distinct, so each overlay position can be traced to its
    // sample.
    grid.Make(4, 4, [](uint32_t i, uint32_t j) { return float(i + 1000 * j); });
    grid.Load();
    // W = H = 4: inner border lines in chunk columns 1 and 2 (not rows 0, 3)
    // and chunk rows 1 and 2 (not columns 0, 3).
    static const struct { uint32_t x, y; bool northSouth, eastWest; } kCases[] = {
        {1, 1, true, true}, {0, 1, false, false}, {1, 0, false, false}, {2, 3, false, false},
        {3, 2, false, false}, {2, 2, true, true}, {1, 2, true, true}, {0, 0, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
        TrnOverlayPart parts[3];
        const uint32_t n = TrnBuildOverlayParts(grid.terrain, grid.At(c.x, c.y), parts);
        // Part 0 is the green outline of the north and west borders, 64 cells. Each inner border
        // line adds a red part of 32 cells, so n is 1, 2 or 3.
        ASSERT_EQ(1u + c.northSouth + c.eastWest, n);
        EXPECT_EQ(64u, parts[0].cells);
        const uint8_t green[4] = {0, 255, 0, 96};
        const uint8_t red[4] = {255, 15, 15, 96};
        EXPECT_EQ(0, memcmp(green, parts[0].colour, 4));
        for (uint32_t k = 1; k < n; ++k) {
            EXPECT_EQ(32u, parts[k].cells);
            EXPECT_EQ(0, memcmp(red, parts[k].colour, 4));
        }
        // North border, cell 3: samples (32x + 3, 32y) to (32x + 4, 32y);
        // the raised points 12 to the north and the south.
        const float(*p)[3] = parts[0].positions + 6 * 3;
        const float x = 96.0f * float(32 * c.x + 3);
        // The y axis runs opposite to sample rows: 12288 is the 4 x 3072 map height, and row 32 y
        // sits 96 units per row below it.
        const float y = 12288.0f - 96.0f * float(32 * c.y);
        const float h = float(32 * c.x + 3 + 1000 * 32 * c.y);
        EXPECT_EQ(x, p[0][0]);
        EXPECT_EQ(y, p[0][1]);
        EXPECT_EQ(h, p[0][2]);
        EXPECT_EQ(x + 96, p[1][0]);
        // The next sample east is i + 1, so its height is one more.
        EXPECT_EQ(h + 1, p[1][2]);
        EXPECT_EQ(y - 12, p[2][1]);
        EXPECT_EQ(x, p[2][0]);
        EXPECT_EQ(h - 50, p[2][2]);
        EXPECT_EQ(y + 12, p[4][1]);
        EXPECT_EQ(h - 50, p[4][2]);
        // West border, cell 32 + 5: the raised points 12 to the west and east.
        const float(*q)[3] = parts[0].positions + 6 * (32 + 5);
        EXPECT_EQ(96.0f * float(32 * c.x) - 12, q[2][0]);
        EXPECT_EQ(96.0f * float(32 * c.x) + 12, q[4][0]);
        EXPECT_EQ(12288.0f - 96.0f * float(32 * c.y + 6), q[1][1]);
        if (c.northSouth) {  // along cell column 16
            EXPECT_EQ(96.0f * float(32 * c.x + 16), parts[1].positions[0][0]);
            EXPECT_EQ(96.0f * float(32 * c.x + 16) - 12, parts[1].positions[2][0]);
        }
        // Four triangles a cell over its own six vertices.
        for (uint32_t k = 0; k < n; ++k) {
            // Each cell has 12 indices, four triangles, and every index must fall within that
            // cell's own six positions: cell i / 12 uses positions 6 (i / 12) to 6 (i / 12) + 5.
            for (uint32_t i = 0; i < 12 * parts[k].cells; ++i) {
                ASSERT_GE(parts[k].indices[i], 6 * (i / 12));
                ASSERT_LT(parts[k].indices[i], 6 * (i / 12) + 6);
            }
            // The parts' buffers belong to the caller and are freed here.
            MemFree(parts[k].positions);
            MemFree(parts[k].indices);
        }
    }
}
