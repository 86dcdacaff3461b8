#include "CompassTestSupport.h"
#include "ConstWorld.h"
#include "FrCodes.h"
#include "LogLines.h"

namespace {

using namespace CompassTest;

constexpr uint16_t kDefaultTag = 0x1000, kTileTag = 0x2000, kOwnTag = 0x3000;
constexpr float kTexel = 96;

// World 0's picture is 2 x 2 tiles; the compass asks for level 0.
const wchar_t* const kTileNames[4] = {L"W0T00", L"W0T10", L"W0T01", L"W0T11"};

struct CompassMap : CompassFixture {
    std::optional<ConstTableSwap<ConstWorld::CWorld>> worlds;
    std::optional<ConstTableSwap<ConstWorld::CWorldTiles>> tiles;
    void SetUp() override {
        CompassFixture::SetUp();
        ConstWorld::CWorld world = {{2, 2}, {1, 1}, 512, {1, 1}, {0, 0, 1024, 1024}};
        worlds.emplace(ConstWorldTable(), std::vector<ConstWorld::CWorld>{world});
        ConstWorld::CWorldTiles worldTiles = {{kTileNames, nullptr, nullptr}, {4, 0, 0}};
        tiles.emplace(ConstWorldTileTable(), std::vector<ConstWorld::CWorldTiles>{worldTiles});
        // The default picture: 8 x 8 texels, its blocks tagged.
        g_world.images[Name(0x23C1)] = TaggedDxt1(8, 8, kDefaultTag);
    }
    void TearDown() override {
        tiles.reset();
        worlds.reset();
        CompassFixture::TearDown();
    }
    // A map of w x h texels whose place in world 0 starts at (left, top),
    // with the instance's rectangle in force (explorable).
    void MapOf(uint32_t w, uint32_t h, uint32_t left, uint32_t top, uint32_t own = 0) {
        g_world.mapRect[0] = 0, g_world.mapRect[1] = 0;
        g_world.mapRect[2] = w * kTexel, g_world.mapRect[3] = h * kTexel;
        uint32_t place[4] = {left, top, left + w, top + h};
        memcpy(maps[1].altRect, place, sizeof place);
        maps[1].words28[0] = own;
        UseMaps();
    }
    void MakeAt(float x, float y) {
        g_world.player = 5;
        g_world.positions[5] = {x, y};
        Make();
        FrPaintInfo paint = {0, 200, 220, {0, 0, 200, 220}, {0, 0, 200, 220}, {0, 0}};
        Deliver(kFrCodePaint.code, uintptr_t(&paint));
    }
    void MoveTo(float x, float y) {
        g_world.positions[5] = {x, y};
        Step(0.016f);
    }
    CCompassMap* Map() { return Object()->map; }
    BlockTag At(int32_t c, int32_t r) { return TagOf(Map()->BlockAt(c, r)); }
    static BlockTag DefaultAt(int32_t c, int32_t r) {
        return {uint16_t(kDefaultTag + ((c % 8 + 8) % 8) / 4), uint16_t(kDefaultTag + ((r % 8 + 8) % 8) / 4)};
    }
    void ExpectWindow(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        EXPECT_EQ(x0, Map()->loaded[0]);
        EXPECT_EQ(y0, Map()->loaded[1]);
        EXPECT_EQ(x1, Map()->loaded[2]);
        EXPECT_EQ(y1, Map()->loaded[3]);
    }
};

// The view around the map's top-left corner: three quarters of the window
// lie off the map and show the default picture.
TEST_F(CompassMap, CentreAtTheTopLeftCorner) {
    MapOf(256, 256, 0, 0);
    g_world.images[L"W0T00"] = TaggedDxt1(512, 512, kTileTag);
    MakeAt(0, 256 * kTexel);
    ExpectWindow(-64, -64, 64, 64);
    for (int32_t r = -64; r < 64; r += 4)
        for (int32_t c = -64; c < 64; c += 4) {
            SCOPED_TRACE(testing::Message() << c << ", " << r);
            BlockTag want = c >= 0 && r >= 0 ? BlockTag{uint16_t(kTileTag + c / 4), uint16_t(kTileTag + r / 4)}
                                             : DefaultAt(c, r);
            ASSERT_EQ(want, At(c, r));
        }
}

// The place in the world decides the tiles and the texels within them.
TEST_F(CompassMap, WorldTilesAcrossATileEdge) {
    MapOf(256, 256, 400, 440);
    g_world.images[L"W0T00"] = TaggedDxt1(512, 512, kTileTag);
    g_world.images[L"W0T11"] = TaggedDxt1(512, 512, 0x4000);
    MakeAt(128 * kTexel, 128 * kTexel);
    ExpectWindow(64, 64, 192, 192);
    for (int32_t r = 64; r < 192; r += 4)
        for (int32_t c = 64; c < 192; c += 4) {
            SCOPED_TRACE(testing::Message() << c << ", " << r);
            int32_t wx = c + 400, wy = r + 440;
            BlockTag want;
            if (wx < 512 && wy < 512)
                want = {uint16_t(kTileTag + wx / 4), uint16_t(kTileTag + wy / 4)};
            else if (wx >= 512 && wy >= 512)
                want = {uint16_t(0x4000 + (wx - 512) / 4), uint16_t(0x4000 + (wy - 512) / 4)};
            else
                want = DefaultAt(c, r);  // tiles 1,0 and 0,1 have no picture here
            ASSERT_EQ(want, At(c, r));
        }
}

TEST_F(CompassMap, TheMapsOwnPictureRepeats) {
    MapOf(128, 128, 10, 10, 0x777);
    g_world.images[Name(0x777)] = TaggedDxt1(16, 16, kOwnTag);
    MakeAt(64 * kTexel, 64 * kTexel);
    ExpectWindow(0, 0, 128, 128);
    for (int32_t r = 0; r < 128; r += 4)
        for (int32_t c = 0; c < 128; c += 4) {
            SCOPED_TRACE(testing::Message() << c << ", " << r);
            ASSERT_EQ((BlockTag{uint16_t(kOwnTag + c % 16 / 4), uint16_t(kOwnTag + r % 16 / 4)}), At(c, r));
        }
    EXPECT_TRUE(g_world.tileWorlds.empty()) << "a map with its own picture reads no world tiles";
}

// Places with equal left and right edges, worlds without tiles and a map
// picture that cannot be read all show the default picture.
TEST_F(CompassMap, NoPictureShowsTheDefaultEverywhere) {
    static const struct {
        const char* name;
        uint32_t world, left, right, own;
    } kCases[] = {
        {"equal edges", 0, 40, 40, 0}, {"world 7", 7, 0, 128, 0}, {"world 8", 8, 0, 128, 0}, {"no picture", 0, 0, 128, 0x778},
    };
    g_world.images[L"W0T00"] = TaggedDxt1(512, 512, kTileTag);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MapOf(128, 128, c.left, 0, c.own);
        maps[1].altRect[2] = c.right;
        maps[1].world = c.world;
        UseMaps();
        MakeAt(64 * kTexel, 64 * kTexel);
        for (int32_t r = 0; r < 128; r += 4)
            for (int32_t x = 0; x < 128; x += 4)
                ASSERT_EQ(DefaultAt(x, r), At(x, r)) << x << ", " << r;
        FrDestroy(compass);
        compass = 0;
    }
}

// The texture is made again only when the view's edge crosses a 32-texel
// boundary outside the loaded window; only the new strip is filled.
TEST_F(CompassMap, MovesInsideTheLoadedWindowMakeNoTexture) {
    MapOf(256, 256, 0, 0);
    g_world.images[L"W0T00"] = TaggedDxt1(512, 512, kTileTag);
    MakeAt(128 * kTexel, 128 * kTexel);
    ExpectWindow(64, 64, 192, 192);
    EXPECT_EQ(1u, Map()->texturesMade);
    static const struct {
        float dx;
        uint32_t textures;
    } kMoves[] = {{0.5f * kTexel, 1}, {-3 * kTexel, 1}, {4 * kTexel, 1}, {20 * kTexel, 2}, {21 * kTexel, 2}};
    for (const auto& m : kMoves) {
        SCOPED_TRACE(m.dx);
        MoveTo(128 * kTexel + m.dx, 128 * kTexel);
        EXPECT_EQ(m.textures, Map()->texturesMade);
    }
    // 21 texels on: the right edge (128 + 21 + 46.875) passed 192.
    ExpectWindow(96, 64, 224, 192);
    // The strip from 192 to 224 went where 64 to 96 was; the rest stayed.
    EXPECT_EQ((BlockTag{uint16_t(kTileTag + 192 / 4), uint16_t(kTileTag + 100 / 4)}), At(192, 100));
    EXPECT_EQ((BlockTag{uint16_t(kTileTag + 100 / 4), uint16_t(kTileTag + 100 / 4)}), At(100, 100));
}

// The world and the default picture are read when the minimap is made, the
// map rectangle at its first update; later changes do not reach it.
TEST_F(CompassMap, WorldDefaultAndRectangleAreReadOnce) {
    MapOf(256, 256, 0, 0);
    g_world.images[L"W0T00"] = TaggedDxt1(512, 512, kTileTag);
    MakeAt(32 * kTexel, 224 * kTexel);
    const uint32_t rectReads = g_world.mapRectReads;
    maps[1].world = 7;
    UseMaps();
    g_world.mapRect[2] = 4 * kTexel;
    g_world.images[Name(0x23C1)] = TaggedDxt1(8, 8, 0x5000);
    for (float y : {180.0f, 120.0f, 60.0f})
        MoveTo(32 * kTexel, y * kTexel);
    EXPECT_GE(Map()->texturesMade, 3u);
    EXPECT_EQ(1u, g_world.reads[Name(0x23C1)]);
    EXPECT_EQ(rectReads, g_world.mapRectReads);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 256, 256}),
              std::vector<int32_t>(Map()->mapTexels, Map()->mapTexels + 4)) << "the first rectangle in force";
    for (uint32_t world : g_world.tileWorlds)
        EXPECT_EQ(0u, world);
    EXPECT_EQ((BlockTag{uint16_t(kTileTag + 32 / 4), uint16_t(kTileTag + 200 / 4)}), At(32, 200));
}

// A default picture of a size that is not a power of two is not used: the
// default is then one transparent block.
TEST_F(CompassMap, DefaultPictureOfAnOddSizeFallsBackToTransparent) {
    g_world.images[Name(0x23C1)] = TaggedDxt1(12, 8, kDefaultTag);
    MapOf(128, 128, 40, 40);
    maps[1].altRect[2] = 40;
    UseMaps();
    MakeAt(64 * kTexel, 64 * kTexel);
    uint32_t block[2];
    memcpy(block, Map()->BlockAt(4, 4), 8);
    EXPECT_EQ(0xFFFFFFFFu, block[0]);
    EXPECT_EQ(0xFFFFFFFFu, block[1]);
}

// A tile of the wrong size (content) is logged and shown as the default.
TEST_F(CompassMap, WorldTileOfAnotherSizeIsRefused) {
    MapOf(256, 256, 0, 0);
    g_world.images[L"W0T00"] = TaggedDxt1(256, 256, kTileTag);
    LogLines log;
    MakeAt(128 * kTexel, 128 * kTexel);
    EXPECT_EQ(1, log.Count(L"CCompassMap::Update(): world tile 0, 0 is 256 x 256, not 512 x 512", 2));
    for (int32_t r = 64; r < 192; r += 4)
        for (int32_t c = 64; c < 192; c += 4)
            ASSERT_EQ(DefaultAt(c, r), At(c, r)) << c << ", " << r;
}

// A map whose texel size is not whole blocks: its last partial block is
// drawn whole, logged once, instead of an unaligned copy.
TEST_F(CompassMap, MapOfUnalignedTexelSizeIsDrawnInWholeBlocks) {
    MapOf(126, 126, 0, 0);
    g_world.images[L"W0T00"] = TaggedDxt1(512, 512, kTileTag);
    LogLines log;
    MakeAt(100 * kTexel, 100 * kTexel);
    MoveTo(100 * kTexel, 20 * kTexel);
    EXPECT_GE(Map()->texturesMade, 2u);
    EXPECT_EQ(1, log.Count(L"are not whole 4-texel blocks", 2));
    EXPECT_EQ((BlockTag{uint16_t(kTileTag + 124 / 4), uint16_t(kTileTag + 60 / 4)}), At(124, 60));
    EXPECT_EQ(DefaultAt(128, 60), At(128, 60));
}

// Pictures in other formats are converted to DXT1 after a log line.
TEST_F(CompassMap, TileInAnotherFormatIsConverted) {
    MapOf(256, 256, 0, 0);
    Image argb = {{512, 512}, IMG_FORMAT_ARGB_8888, std::vector<uint8_t>(512 * 512 * 4, 0)};
    for (size_t i = 0; i < argb.bytes.size(); i += 4)
        argb.bytes[i + 2] = 0xFF, argb.bytes[i + 3] = 0xFF;  // opaque red
    g_world.images[L"W0T00"] = argb;
    LogLines log;
    MakeAt(128 * kTexel, 128 * kTexel);
    EXPECT_EQ(1, log.Count(L"Converting world minimap texture to DXT1.", 1));
    uint16_t colours[2];
    memcpy(colours, Map()->BlockAt(100, 100), 4);
    for (uint16_t colour : colours) {
        EXPECT_EQ(31, colour >> 11) << "red";
        EXPECT_EQ(0, colour & 0x7E0) << "no green";
    }
}

}  // namespace
