/*
 * Checks the world table: grid sizes at three levels, tile edge and rectangle for each world, and
 * the map tiles each level names. Tiles are looked up by world, position and level, and worlds
 * without tile rows give null lists and null tiles. One test swaps in its own tile table through
 * ConstTableSwap. The death test fixes which bad indices end the process.
 */
#include "ConstTableSwap.h"
#include "ConstWorld.h"
#include "File.h"
#include "Str.h"
#include <gtest/gtest.h>
#include <set>

namespace {

const struct {
    // Expected values for each world, indexed by world: columns and rows per level, tile edge,
    // rectangle, and tile entries per level. The entries equal columns × rows where a world has
    // tiles (16 × 32 = 512) and are 0 for worlds 7 and 8.
    uint32_t grid[3][2];
    uint32_t tileEdge;
    uint32_t rect[4];
    uint32_t entries[3];
} kWorlds[] = {
    {{{16, 32}, {4, 8}, {2, 4}}, 512, {0, 0, 8192, 9216}, {512, 32, 8}},
    {{{4, 8}, {1, 2}, {1, 2}}, 512, {286, 190, 1536, 1440}, {32, 2, 2}},
    {{{16, 12}, {4, 3}, {2, 2}}, 512, {0, 0, 6144, 4608}, {192, 12, 4}},
    {{{4, 8}, {2, 4}, {1, 2}}, 512, {416, 256, 1632, 1280}, {32, 8, 2}},
    {{{16, 12}, {4, 3}, {2, 2}}, 512, {0, 0, 6144, 4608}, {192, 12, 4}},
    {{{4, 8}, {2, 4}, {1, 2}}, 512, {384, 0, 1664, 960}, {32, 8, 2}},
    {{{8, 16}, {2, 4}, {2, 4}}, 512, {0, 0, 4096, 3072}, {128, 8, 8}},
    {{{16, 32}, {4, 8}, {2, 4}}, 512, {0, 0, 8192, 9216}, {0, 0, 0}},
    {{{4, 8}, {2, 4}, {1, 2}}, 512, {416, 256, 1632, 1280}, {0, 0, 0}},
};

TEST(ConstWorld, Rows) {
    // Indexes kWorlds by w, so kWorlds needs a row for each of the kConstWorldCount worlds.
    for (uint32_t w = 0; w < kConstWorldCount; ++w) {
        SCOPED_TRACE(w);
        const ConstWorld::CWorld* row = ConstWorldGet(w);
        const ConstWorld::CGrid* grids[] = {&row->level0, &row->level1, &row->level2};
        for (int l = 0; l < 3; ++l) {
            EXPECT_EQ(kWorlds[w].grid[l][0], grids[l]->columns) << l;
            EXPECT_EQ(kWorlds[w].grid[l][1], grids[l]->rows) << l;
        }
        EXPECT_EQ(kWorlds[w].tileEdge, row->tileEdge);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(kWorlds[w].rect[i], row->rect[i]) << i;
    }
}

TEST(ConstWorld, TilesInRowMajorOrder) {
    std::set<uint32_t> ids;
    for (uint32_t w = 0; w < kConstWorldCount; ++w)
        for (uint32_t l = 0; l < kConstWorldLevelCount; ++l) {
            SCOPED_TRACE(testing::Message() << w << "/" << l);
            // Starts at 99 so that a lookup which leaves the count untouched cannot pass for zero.
            uint32_t count = 99;
            const wchar_t* const* tiles = ConstWorldMapTiles(w, l, &count);
            EXPECT_EQ(kWorlds[w].entries[l], count);
            // A null list and a zero count go together.
            EXPECT_EQ(count == 0, tiles == nullptr);
            uint32_t columns = kWorlds[w].grid[l][0], rows = kWorlds[w].grid[l][1];
            for (uint32_t y = 0; y < rows; ++y)
                for (uint32_t x = 0; x < columns; ++x) {
                    const wchar_t* tile = ConstWorldMapTile(w, {x, y}, l);
                    if (!tiles) {
                        EXPECT_EQ(nullptr, tile);
                        continue;
                    }
                    EXPECT_EQ(tiles[y * columns + x], tile);
                    if (tile) {
                        // Entries may be null. Named tiles are two characters long, and their
                        // FileNameToId ids are distinct across every world and level.
                        EXPECT_EQ(2u, StrLenW(tile));
                        EXPECT_TRUE(ids.insert(FileNameToId(tile)).second);
                    }
                }
        }
    // Worlds without tiles give null even for positions far outside their grid, where world 0
    // would end the process.
    EXPECT_EQ(nullptr, ConstWorldMapTile(7, {0, 0}, 0));
    EXPECT_EQ(nullptr, ConstWorldMapTile(7, {1000, 1000}, 2));
    EXPECT_EQ(nullptr, ConstWorldMapTile(8, {3, 7}, 1));
}

// A position names the entry y × columns + x of its level, on tiles that a
// test supplies: every entry its own name, one of them empty.
TEST(ConstWorld, TileOfAPositionOnSuppliedTiles) {
    static const wchar_t* const kLevel2[8] = {L"a0", L"a1", L"a2", L"a3", L"a4", L"a5", nullptr, L"a7"};
    static const wchar_t* const kLevel0[2] = {L"b0", L"b1"};
    // Level 0 and level 1 both use the two-entry list; the null at index 6 is position (0, 3) of
    // level 2.
    ConstWorld::CWorldTiles tiles{{kLevel0, kLevel0, kLevel2}, {2, 2, 8}};
    // Installs a tile table with a single row, so world 0 has the supplied tiles and every other
    // world has none.
    ConstTableSwap table(ConstWorldTileTable(), {tiles});
    // World 0's level 2 is a grid of 2 × 4.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            EXPECT_EQ(kLevel2[y * 2 + x], ConstWorldMapTile(0, {x, y}, 2)) << x << "," << y;
    uint32_t count = 99;
    // The list comes back as the same pointer that was supplied, not as a copy.
    EXPECT_EQ(kLevel2, ConstWorldMapTiles(0, 2, &count));
    EXPECT_EQ(8u, count);
    // Worlds past the tile rows have no tiles.
    EXPECT_EQ(nullptr, ConstWorldMapTiles(1, 0, &count));
    // The count is set to 0 even when no list is returned.
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, ConstWorldMapTile(1, {0, 0}, 0));
}

TEST(ConstWorldDeathTest, Bounds) {
    uint32_t count;
    // World 9 is past the table. An x of 2 or a y of 4 is one past world 0's level-2 grid of 2 ×
    // 4, and level 3 is past the three levels.
    EXPECT_EXIT(ConstWorldGet(9), testing::ExitedWithCode(1), "ConstWorld.cpp");
    EXPECT_EXIT(ConstWorldMapTile(9, {0, 0}, 0), testing::ExitedWithCode(1), "ConstWorld.cpp");
    EXPECT_EXIT(ConstWorldMapTile(0, {2, 0}, 2), testing::ExitedWithCode(1), "ConstWorld.cpp");
    EXPECT_EXIT(ConstWorldMapTile(0, {0, 4}, 2), testing::ExitedWithCode(1), "ConstWorld.cpp");
    EXPECT_EXIT(ConstWorldMapTile(0, {0, 0}, 3), testing::ExitedWithCode(1), "ConstWorld.cpp");
    EXPECT_EXIT(ConstWorldMapTiles(0, 3, &count), testing::ExitedWithCode(1), "ConstWorld.cpp");
}

}  // namespace
