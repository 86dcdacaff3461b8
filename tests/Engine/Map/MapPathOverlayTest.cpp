#include "ExeTime.h"
#include "GrDevice.h"
#include "Map.h"
#include "MapData.h"
#include "MapLocal.h"
#include "Prop.h"
#include "TrnLocal.h"
#include "TrnTex.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>

// The path overlay: the picture of the path grid, and the toggle that
// hands it to the terrain.

namespace {

constexpr uint16_t kRed = 0x7800;  // red 15 of 31 in a 5-6-5 texel

uint16_t Red(uint32_t level) {
    return uint16_t(level << 11);
}

}  // namespace

TEST(MapPathOverlay, PictureOfTheGrid) {
    // 8 x 16 cells, the west half unreached.
    std::vector<uint8_t> halves(8 * 16);
    for (uint32_t i = 0; i < halves.size(); ++i)
        halves[i] = i % 8 < 4;
    // 16 x 4 cells, one unreached cell in each row at column row * 3.
    std::vector<uint8_t> wide(16 * 4, 0);
    for (uint32_t row = 0; row < 4; ++row)
        wide[row * 16 + row * 3] = 1;
    // 3 x 3 cells, the middle unreached.
    std::vector<uint8_t> middle(9, 0);
    middle[4] = 1;
    static const struct Probe {
        uint32_t x, y;
        uint16_t texel;
    } kHalves[] = {
        // Texel x samples the grid at x / 2 - 0.25: cells 3 and 4 blend
        // 3/4 : 1/4 at x = 7 (red 11.25) and 1/4 : 3/4 at x = 8 (red 3.75).
        {0, 0, kRed}, {6, 5, kRed}, {7, 9, Red(11)}, {8, 9, Red(4)}, {9, 15, 0}, {15, 15, 0},
    };
    static const Probe kWide[] = {
        // The same size as the grid: cell for texel.
        {0, 0, kRed}, {1, 0, 0}, {3, 1, kRed}, {4, 1, 0}, {6, 2, kRed}, {9, 3, kRed}, {0, 3, 0},
    };
    static const Probe kMiddle[] = {
        // 3 cells over 4 texels: texel t samples (t + 0.5) * 3 / 4 - 0.5,
        // so texels 1 and 2 take 5/8 of the middle cell on each axis:
        // 25/64 of red 15 rounds to 6; the corners see none of it.
        {0, 0, 0}, {1, 1, Red(6)}, {2, 2, Red(6)}, {1, 2, Red(6)}, {3, 3, 0}, {1, 0, 0},
    };
    static const struct {
        const char* what;
        const std::vector<uint8_t>* grid;
        uint32_t columns, rows, width, height;
        const Probe* probes;
        size_t probeCount;
    } kCases[] = {
        {"taller than wide: square picture", &halves, 8, 16, 16, 16, kHalves, std::size(kHalves)},
        {"wider than tall: as the grid", &wide, 16, 4, 16, 4, kWide, std::size(kWide)},
        {"sides raised to powers of two", &middle, 3, 3, 4, 4, kMiddle, std::size(kMiddle)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        uint32_t size[2] = {};
        Array<uint16_t> texels;
        MapPathOverlayTexels(c.grid->data(), c.columns, c.rows, size, &texels);
        EXPECT_EQ(c.width, size[0]);
        EXPECT_EQ(c.height, size[1]);
        ASSERT_EQ(c.width * c.height, texels.Count());
        for (size_t i = 0; i < c.probeCount; ++i) {
            const Probe& p = c.probes[i];
            EXPECT_EQ(p.texel, texels[p.y * c.width + p.x]) << p.x << "," << p.y;
        }
        // Green and blue stay 0 everywhere.
        for (uint16_t t : texels)
            ASSERT_EQ(0, t & 0x7FF);
    }
}

// An empty grid (a map too small for one cell) is all unreached.
TEST(MapPathOverlay, EmptyGridIsAllRed) {
    uint32_t size[2] = {};
    Array<uint16_t> texels;
    MapPathOverlayTexels(nullptr, 0, 0, size, &texels);
    EXPECT_EQ(4u, size[0]);
    EXPECT_EQ(4u, size[1]);
    ASSERT_EQ(16u, texels.Count());
    for (uint16_t t : texels)
        EXPECT_EQ(kRed, t);
}

namespace {

// The default map on a null back-end device. Its path data has no path
// maps: no ground is reached.
class MapPathOverlayToggle : public testing::Test {
protected:
    PropContext* props = nullptr;
    HGrDevice device = nullptr;
    MapRecord* map = nullptr;

    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_TRUE(device);
        GrDeviceSetDefault(device);
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        const MapSize size = {6144, 6144};
        map = MapCreateDefault(kMapContextClient, &size, &progress);
        ASSERT_TRUE(map && map->terrain && map->path);
        MapSetCurrent(map);
    }
    void TearDown() override {
        MapSetCurrent(nullptr);
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        GrDeviceSetDefault(nullptr);
        HandleClose(device);
    }
};

}  // namespace

TEST_F(MapPathOverlayToggle, ShowsAndHidesTheOverlay) {
    TrnTerrain* terrain = map->terrain;
    for (uint32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(1u, MapTogglePathOverlay());
        EXPECT_EQ(1u, map->pathOverlayShown);
        EXPECT_EQ(1u, terrain->tex.textureMode);  // the overlay texture over the ground
        EXPECT_TRUE(terrain->tex.work.overlay);
        EXPECT_EQ(0u, MapTogglePathOverlay());
        EXPECT_EQ(0u, map->pathOverlayShown);
        EXPECT_EQ(0u, terrain->tex.textureMode);
    }
}

// The terrain's debug overlay flips with each call on the current map's
// terrain.
TEST_F(MapPathOverlayToggle, TerrainOverlayFlipsOnTheCurrentTerrain) {
    TrnTerrain* terrain = map->terrain;
    for (uint32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(1u, MapToggleTerrainOverlay());
        EXPECT_EQ(1u, terrain->overlay);
        EXPECT_EQ(0u, MapToggleTerrainOverlay());
        EXPECT_EQ(0u, terrain->overlay);
    }
}
