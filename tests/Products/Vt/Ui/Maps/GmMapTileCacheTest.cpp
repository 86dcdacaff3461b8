/*
 * Checks the world map's tile layer. MapTileMesh turns the explored grid into one tile's mesh of
 * corner weights. MapTileCache keeps tiles keyed by tile position: Touch adds or refreshes a tile,
 * Update builds models from finished reads and advances fades, DrawTile collects what to draw and
 * Evict drops idle tiles. The mesh tests run on MapClients grids. The cache tests run on
 * MapTileWorld, which supplies tile files, with ReadDone finishing a pending read before the next
 * Update.
 */
#include "GmMapViewTestSupport.h"
#include "GmMapTestSupport.h"
#include "GrBackEndDouble.h"
#include "GrGeoset.h"
#include "GrPacket.h"

using namespace GmMapTest;

namespace {

// ---- The tile mesh: what each corner shows of the explored area --------------------

struct GmMapTileMesh : MapClients {
    // Cells 16-31 × 0-15 explored: exactly tile (1, 0) of a 64 × 32 grid.
    static bool Explored(int64_t x, int64_t y) { return x >= 16 && x < 32 && y >= 0 && y < 16; }
    // The corner's own count of explored cells among the four around it.
    static float Expected(float mapX, float mapY) {
        // A corner lies between cells gx - 1 and gx, each 32 units wide. For (544, 32), gx is 17
        // and gy is 1; cells 16-17 × 0-1 are all explored, giving 1.
        const int64_t gx = int64_t(mapX / 32), gy = int64_t(mapY / 32);
        return float(Explored(gx - 1, gy - 1) + Explored(gx, gy - 1) + Explored(gx - 1, gy) + Explored(gx, gy)) / 4;
    }
};

TEST_F(GmMapTileMesh, CornersCountTheExploredCellsAroundThem) {
    // The same area that Explored describes.
    ExploreRect(64, 32, 16, 0, 32, 16);
    const MapExploredGrid grid = MapExploredGridGet();
    Array<MapTileVertex> vertices;
    Array<uint16_t> indices;
    for (MapTileKey key : {MapTileKey{1, 0}, MapTileKey{0, 0}, MapTileKey{3, 1}, MapTileKey{2, 0}}) {
        SCOPED_TRACE(testing::Message() << "tile " << key.x << ", " << key.y);
        MapTileMesh(grid, key, &vertices, &indices);
        // A tile is 16 × 16 cells, each with four vertices and six indices: 1024 and 1536.
        ASSERT_EQ(1024u, vertices.Count());
        ASSERT_EQ(1536u, indices.Count());
        for (const MapTileVertex& v : vertices) {
            // Mesh y grows downward as negative values, so -v.y is the map y.
            EXPECT_EQ(Expected(v.x, -v.y), v.e0) << v.x << ", " << -v.y;
            EXPECT_EQ(v.e0, v.e1);
        }
    }
    // Tile (1, 0) itself: 1 inside, 0.5 along an edge that borders
    // unexplored cells, 0.25 at its corners.
    MapTileMesh(grid, {1, 0}, &vertices, &indices);
    EXPECT_EQ(0.25f, vertices[0].e0);      // (512, 0)
    EXPECT_EQ(0.5f, vertices[1].e0);       // (544, 0) on the top edge
    EXPECT_EQ(1.0f, vertices[3].e0);       // (544, 32) inside
    EXPECT_EQ(0.25f, vertices[1023].e0);   // (1024, 512)
    EXPECT_EQ(512.0f, vertices[0].x);
    EXPECT_EQ(-32.0f, vertices[3].y);
    // u runs from 0 to 1 across the tile's 512 units: 32 / 512 = 1/16.
    EXPECT_EQ(1.0f / 16, vertices[3].u);
    // A tile outside the explored area has nothing at any corner.
    MapTileMesh(grid, {3, 1}, &vertices, &indices);
    for (const MapTileVertex& v : vertices)
        ASSERT_EQ(0.0f, v.e0);
    // Indices: base, base + 3, base + 2, base, base + 1, base + 3.
    EXPECT_EQ((std::vector<uint16_t>{4, 7, 6, 4, 5, 7}), std::vector<uint16_t>(indices.Data() + 6, indices.Data() + 12));
}

TEST_F(GmMapTileMesh, AGridOfAnotherWidthIsReadWithinItsWords) {
    // The server's grid is narrower and holds fewer words than it claims:
    // tiles past it read as unexplored.
    SetExplored(32, 32, {0xFFFFFFFF, 0xFFFFFFFF});
    Array<MapTileVertex> vertices;
    Array<uint16_t> indices;
    // Tile (1, 1) starts at cell (16, 16). The two words cover only rows 0 and 1 of this 32-wide
    // grid, so every corner reads 0.
    MapTileMesh(MapExploredGridGet(), {1, 1}, &vertices, &indices);
    for (const MapTileVertex& v : vertices)
        ASSERT_EQ(0.0f, v.e0);
    MapTileMesh(MapExploredGridGet(), {0, 0}, &vertices, &indices);
    EXPECT_EQ(1.0f, vertices[3].e0);    // corner (1, 1): rows 0 and 1 explored
    EXPECT_EQ(0.5f, vertices[67].e0);   // corner (1, 2): row 2 lies past the words
}

// ---- Streaming, fading and eviction ---------------------------------------------

struct GmMapTileCacheTest : MapTileWorld {
    MapTileCache cache;
    void TearDown() override {
        // The cache is destroyed before the base fixture tears down.
        cache.Destroy();
        MapTileWorld::TearDown();
    }
};

TEST_F(GmMapTileCacheTest, ATileWithoutAFileIsKeptEmptyAndEvicted) {
    cache.Init(0);
    // The true flag loads the tile now. Tile (3, 1) has no file in this world.
    cache.Touch({3, 1}, 1.0f, true);
    const MapTile* tile = cache.Find({3, 1});
    ASSERT_NE(nullptr, tile);
    EXPECT_EQ(nullptr, tile->file);
    EXPECT_EQ(nullptr, tile->model);
    Array<HGrModel> drawn;
    cache.DrawTile({3, 1}, 1.0f, &drawn);
    EXPECT_TRUE(drawn.Empty());
    cache.Touch({3, 1}, 2.0f, false);  // looked at again
    // Last touched at 2.0, the tile survives Evict at 11.9 and goes at 12.0, ten seconds after
    // that Touch.
    cache.Evict(11.9f);
    EXPECT_NE(nullptr, cache.Find({3, 1}));
    cache.Evict(12.0f);
    EXPECT_EQ(nullptr, cache.Find({3, 1}));
    EXPECT_EQ(0u, cache.TileCount());
}

TEST_F(GmMapTileCacheTest, LoadNowShowsAtOnceAndLaterTilesFadeIn) {
    ExploreRect(0, 0, kGridWidth, kGridHeight);
    cache.Init(0);
    cache.Touch({0, 0}, 0, true);
    const MapTile* first = cache.Find({0, 0});
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, first->model);
    // A tile loaded at once starts with no fade.
    EXPECT_EQ(0.0f, first->fade);
    EXPECT_FALSE(cache.IsLoading(first));
    EXPECT_EQ(kMapTileCacheOn, cache.State());
    Array<HGrModel> drawn;
    cache.DrawTile({0, 0}, 0.5f, &drawn);
    ASSERT_EQ(1u, drawn.Count());
    // Drawn at opacity 0.5: 0.5 × 255 = 127.5, floored to 127.
    EXPECT_EQ(127u, AlphaOf(drawn[0]));

    cache.Touch({1, 0}, 0, false);
    const MapTile* late = cache.Find({1, 0});
    ASSERT_NE(nullptr, late);
    EXPECT_TRUE(cache.IsLoading(late));
    EXPECT_EQ(nullptr, late->model);
    ASSERT_TRUE(ReadDone(late));
    cache.Update(0.05f);  // loaded, and the frame's time already counts
    ASSERT_NE(nullptr, late->model);
    EXPECT_TRUE(cache.IsFading(late));
    cache.Update(0.1f);
    drawn.Clear();
    cache.DrawTile({1, 0}, 1.0f, &drawn);
    ASSERT_EQ(1u, drawn.Count());
    // 0.05 + 0.1 = 0.15 s of a 0.25 s fade. 1 - 0.1 / 0.25 = 0.6, and floor(0.6 × 255) = 153.
    EXPECT_EQ(uint32_t(std::floor((1 - 0.1f / 0.25f) * 255)), AlphaOf(drawn[0]));
    // 0.3 s in total passes 0.25, so the fade ends at full alpha.
    cache.Update(0.15f);
    EXPECT_FALSE(cache.IsFading(late));
    drawn.Clear();
    cache.DrawTile({1, 0}, 1.0f, &drawn);
    EXPECT_EQ(255u, AlphaOf(drawn[0]));
}

TEST_F(GmMapTileCacheTest, TwoReadsDoneTogetherShowOnConsecutiveFrames) {
    cache.Init(0);
    cache.Touch({1, 1}, 0, false);
    cache.Touch({2, 1}, 0, false);
    const MapTile* a = cache.Find({1, 1});
    const MapTile* b = cache.Find({2, 1});
    ASSERT_TRUE(ReadDone(a));
    ASSERT_TRUE(ReadDone(b));
    // Both reads are done, but this Update builds only a. b waits one more Update.
    cache.Update(0.016f);
    EXPECT_NE(nullptr, a->model);
    EXPECT_EQ(nullptr, b->model);
    EXPECT_TRUE(cache.IsLoading(b));
    cache.Update(0.016f);
    EXPECT_NE(nullptr, b->model);
    EXPECT_FALSE(cache.IsLoading(b));
}

TEST_F(GmMapTileCacheTest, DataThatDoesNotDecodeLeavesTheTileEmpty) {
    // In this world tile (2, 0) reads file kTileFileFirst + 2, and tile (0, 1) reads
    // kTileFileFirst + 4.
    Put(kTileFileFirst + 2, 0, "not a picture");
    cache.Init(0);
    cache.Touch({2, 0}, 0, true);
    const MapTile* tile = cache.Find({2, 0});
    ASSERT_NE(nullptr, tile);
    EXPECT_EQ(nullptr, tile->model);
    // A failed decode leaves neither file nor model, and nothing pending.
    EXPECT_EQ(nullptr, tile->file);
    EXPECT_FALSE(cache.IsLoading(tile));
    // A picture whose sides are no texture's is refused too, not asserted.
    Put(kTileFileFirst + 4, 0, DdsSolidBlocksDxt1(12, 8, [](uint32_t, uint32_t) { return 0xFFFFFFu; }));
    cache.Touch({0, 1}, 0, true);
    // The 12 × 8 picture leaves the tile's model null as well.
    EXPECT_EQ(nullptr, cache.Find({0, 1})->model);
}

TEST_F(GmMapTileCacheTest, AFailedPreloadSwitchesTheDetailOff) {
    GrBackEndDouble backEnd;
    // Fails any batch holding a shader preload with kGrResultUnsupported.
    backEnd.answer = [](uint32_t, const std::vector<GrBackEndDouble::Packet>& packets, uint32_t* result) {
        for (const GrBackEndDouble::Packet& p : packets)
            if (p.Type() == kGrPacketPreloadShader) {
                *result = kGrResultUnsupported;
                return true;
            }
        return false;
    };
    cache.Init(0);
    cache.Touch({0, 0}, 0, true);
    EXPECT_EQ(kMapTileCacheOff, cache.State());
    ASSERT_NE(nullptr, cache.Find({0, 0}));  // cached already: it stays
    EXPECT_EQ(nullptr, cache.Find({0, 0})->model);
    cache.Touch({1, 0}, 0, true);
    // Once the cache is off, Touch adds no tile, and the count stays at the one tile cached
    // before.
    EXPECT_EQ(nullptr, cache.Find({1, 0}));
    EXPECT_EQ(1u, cache.TileCount());
}

TEST_F(GmMapTileCacheTest, RebuildTakesTheNewExploredArea) {
    // Nothing explored, so the corner starts at 0.
    ExploreRect(0, 0, 0, 0);
    cache.Init(0);
    cache.Touch({0, 0}, 0, true);
    const MapTile* tile = cache.Find({0, 0});
    ASSERT_NE(nullptr, tile->model);
    auto cornerE = [&] {
        // Vertex 3 of the model's first geometry part is corner (32, 32) of tile (0, 0).
        const GrGeoset* geoset = static_cast<const GrGeoset*>(GrModelGetPartGeometry(GrModelFromHandle(tile->model), 0));
        return static_cast<const MapTileVertex*>(GrGeosetGetVertices(geoset))[3].e0;
    };
    EXPECT_EQ(0.0f, cornerE());
    ExploreRect(0, 0, 16, 16);
    // This range does not include tile (0, 0), so its mesh keeps the old weights. The range from
    // -1 does include it, and then all four cells around the corner are explored.
    cache.RebuildRange(1, 0, 4, 2);  // not this tile
    EXPECT_EQ(0.0f, cornerE());
    cache.RebuildRange(-1, -1, 1, 1);
    EXPECT_EQ(1.0f, cornerE());
}

}  // namespace
