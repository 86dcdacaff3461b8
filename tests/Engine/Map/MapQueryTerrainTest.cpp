/*
 * Checks that the map passes terrain queries through to its terrain on the default ground filled
 * by Open: the sample extent, a row-by-row iterator over a sample rectangle, and the minimum
 * update level that each detail mode sets.
 */
#include "MapDefaultGroundTest.h"

namespace {

// Heights that tell every sample apart.
float Numbered(uint32_t i, uint32_t j) { return float(i) + 100.0f * float(j); }

class MapTerrainForward : public MapDefaultGroundTest {};

TEST_F(MapTerrainForward, ExtentIsTheTerrainsSamples) {
    Open(Numbered);
    // Set to 7 first, so both entries must be overwritten with 64.
    uint32_t size[2] = {7, 7};
    ASSERT_EQ(1u, MapGetTerrainExtent(size));
    EXPECT_EQ(64u, size[0]);
    EXPECT_EQ(64u, size[1]);
}

TEST_F(MapTerrainForward, TheIteratorWalksTheRectangleRowByRow) {
    Open(Numbered);
    // The rectangles sit at a corner, in the middle, and across the edge past sample 63; each
    // value read must equal Numbered of its indices.
    static const MapIterRect kRects[] = {{0, 0, 3, 2}, {30, 31, 34, 34}, {62, 61, 65, 65}};
    for (const auto& rect : kRects) {
        SCOPED_TRACE(testing::Message() << rect.i0 << ", " << rect.j0);
        MapIter<float> it;
        ASSERT_EQ(1u, MapTerrainIterInit(&it, rect));
        for (uint32_t j = rect.j0; j < rect.j1; ++j)
            for (uint32_t i = rect.i0; i < rect.i1; ++i)
                EXPECT_EQ(Numbered(i, j), MapIterNext(&it)) << i << ", " << j;
    }
}

TEST_F(MapTerrainForward, DetailModesSetTheWorkFloor) {
    Open(Numbered);
    static const struct {
        uint32_t mode, level;
    } kCases[] = {{1, 5000}, {2, 5000000}, {0, 3000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        MapSetTerrainDetail(c.mode);
        EXPECT_EQ(c.level, map->terrain->update.minLevel);
    }
}

}  // namespace
