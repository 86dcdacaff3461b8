/*
 * Tests the cube map chunk. Each entry's position, flags and embedded DDS cube are imported into a
 * record. Broken images fall back to a white cube with one log line each, and malformed chunks are
 * refused. The nearest-entry and entry-texture lookups are checked both directly and through the
 * map's forwarders. SizeOf and FirstBlock read textures back through the graphics driver
 * callbacks, so comparisons are made on the stored size and the first DXT1 block of a face.
 * Records are released with CubeMapDestroy and extra texture handles with HandleClose.
 */
#include "CubeMap.h"
#include "GrBuild.h"
#include "GrDdi.h"
#include "GrTex.h"
#include "LogWatch.h"
#include "Map.h"
#include "MapFileWriter.h"
#include "MapSmallChunkTest.h"
#include "MapSmallChunkWriter.h"
#include <gtest/gtest.h>
#include <vector>

using CubeMapTest = MapSmallChunkTest;

static ImgSize SizeOf(HGrTextureCube cube) {
    ImgSize size = {0, 0};
    uint32_t levels = 0, flags = 0;
    // Only the size is returned; the level count and flags are read and dropped.
    GrDdiGetCallbacks()->textureGetInfo(GrTextureGetDataId(cube), &size, &levels, &flags);
    return size;
}

// The face's whole top level goes out as "DXT1" rows of blocks; the first
// block of it is kept.
static std::vector<uint8_t> FirstBlock(HGrTextureCube cube, uint32_t face) {
    const ImgSize size = SizeOf(cube);
    // Rows of 4 × 4 blocks take 8 bytes per block: width 8 gives 2 blocks, so a 16-byte pitch, and
    // height 8 gives 2 rows, 32 bytes in all.
    const uint32_t pitch = (size.width + 3) / 4 * 8;
    // The buffer is filled with 0x11 beforehand, so a face the blit did not write still reads as
    // that filler.
    std::vector<uint8_t> level(pitch * ((size.height + 3) / 4), 0x11);
    GrDdiGetCallbacks()->textureCubeBlt(GrTextureGetDataId(cube), face, level.data(), IMG_FORMAT_DXT1, pitch, 0);
    return std::vector<uint8_t>(level.begin(), level.begin() + 8);
}

static CubeMapRecord* Import(const std::string& chunk) {
    return CubeMapImport(uint32_t(chunk.size()), reinterpret_cast<const uint8_t*>(chunk.data()), nullptr);
}

TEST_F(CubeMapTest, EntriesHoldTheirDecodedCubes) {
    const std::string chunk = MapCubeMapChunk({{MapTestDdsCube(8, 8), 1, 2, 3, 1}, {MapTestDdsCube(4, 4), -4, 5, -6, 0}});
    CubeMapRecord* record = Import(chunk);
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(2u, record->entries.Count());
    const CubeMapEntry& a = record->entries[0];
    EXPECT_EQ(1.0f, a.x);
    EXPECT_EQ(2.0f, a.y);
    EXPECT_EQ(3.0f, a.z);
    EXPECT_EQ(1u, a.flags);
    // The 48 is 32 bytes for the 8 × 8 level plus 8 each for 4 × 4 and 2 × 2. The expected bytes
    // equal their offsets, so face 1's first block reads back as 48 to 55.
    EXPECT_EQ(8u, SizeOf(a.texture).width);
    // One face of 8 x 8 with 3 levels is 48 bytes: face 1 starts at 48.
    EXPECT_EQ((std::vector<uint8_t>{48, 49, 50, 51, 52, 53, 54, 55}), FirstBlock(a.texture, 1));
    EXPECT_EQ(-6.0f, record->entries[1].z);
    EXPECT_EQ(4u, SizeOf(record->entries[1].texture).width);
    CubeMapDestroy(record);
}

TEST_F(CubeMapTest, BrokenImageGivesAWhiteCubeAndOneLineEach) {
    HGrTextureCube white = GrBuildSolidCubeTexture(0xffffffff, 0);
    // Cut to 100 bytes, this image is incomplete. The 8 × 12 image, the one with plain caps and
    // the empty string fail too, so four of the five entries are broken and only entry 1 loads.
    const std::string plain = MapTestDdsCube(8, 8).substr(0, 100);
    std::string notCube = MapTestDdsCube(8, 8);
    notCube[112] = notCube[113] = 0;  // a plain image's caps
    const std::string chunk = MapCubeMapChunk({
        {plain, 0, 0, 0, 0},
        {MapTestDdsCube(8, 8), 0, 0, 0, 0},
        {MapTestDdsCube(8, 12), 0, 0, 0, 0},
        {notCube, 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
    });
    LogWatch log;
    CubeMapRecord* record = Import(chunk);
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(5u, record->entries.Count());
    EXPECT_EQ(4, log.Count(L"Failed to load cubeMap sample cube texture data."));
    for (uint32_t i : {0u, 2u, 3u, 4u}) {
        SCOPED_TRACE(i);
        const HGrTextureCube cube = record->entries[i].texture;
        ASSERT_NE(nullptr, cube);
        // Every fallback cube is 4 wide and matches a solid white cube block for block on all six
        // faces, whatever size the broken image claimed.
        EXPECT_EQ(4u, SizeOf(cube).width);
        for (uint32_t face = 0; face < 6; ++face)
            EXPECT_EQ(FirstBlock(white, face), FirstBlock(cube, face));
    }
    EXPECT_EQ(8u, SizeOf(record->entries[1].texture).width);
    CubeMapDestroy(record);
    HandleClose(white);
}

TEST_F(CubeMapTest, NearestEntryFirstOfEquals) {
    const std::string image = MapTestDdsCube(4, 4);
    CubeMapRecord* record = Import(MapCubeMapChunk({
        {image, 10, 0, 0, 0},
        {image, -10, 0, 0, 0},
        {image, 0, 0, 30, 0},
    }));
    ASSERT_NE(nullptr, record);
    // Traced: (0, 0, 100) is 70 from entry 2 against about 100.5 from the others. (0, 10, 0) is
    // √200 from both entry 0 and entry 1, and the first wins. Moving x to -0.001 tips it to entry
    // 1, and (0, 0, 30) sits on entry 2.
    static const struct {
        float position[3];
        uint32_t entry;
    } kCases[] = {
        {{0, 0, 100}, 2},
        {{0, 10, 0}, 0},  // the first of two at equal distance
        {{-0.001f, 10, 0}, 1},
        {{9, 0, 0}, 0},
        {{0, 0, 30}, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(&record->entries[c.entry], CubeMapFindNearest(record, c.position));
    }
    CubeMapDestroy(record);
    CubeMapRecord* empty = CubeMapCreate();
    const float origin[3] = {0, 0, 0};
    // A record with no entries yields null.
    EXPECT_EQ(nullptr, CubeMapFindNearest(empty, origin));
    CubeMapDestroy(empty);
}

TEST_F(CubeMapTest, EntryTextureOnlyForSelectorOneAndMarkedFirstEntry) {
    const std::string image = MapTestDdsCube(4, 4);
    CubeMapRecord* marked = Import(MapCubeMapChunk({{image, 0, 0, 0, 1}, {image, 0, 0, 0, 1}}));
    CubeMapRecord* unmarked = Import(MapCubeMapChunk({{image, 0, 0, 0, 2}, {image, 0, 0, 0, 1}}));
    CubeMapRecord* empty = CubeMapCreate();
    ASSERT_TRUE(marked && unmarked);
    // Selector 1, with a first entry of flags 1, gives a new handle that differs from the entry's
    // own but points at the same texture data, so the caller closes it.
    HGrTextureCube texture = CubeMapGetEntryTexture(marked, 1);
    ASSERT_NE(nullptr, texture);
    EXPECT_NE(marked->entries[0].texture, texture);
    EXPECT_EQ(GrTextureGetDataId(marked->entries[0].texture), GrTextureGetDataId(texture));
    HandleClose(texture);
    // Selectors 0 and 2 give null. So does a first entry with flags 2, even though the second
    // entry has flags 1, and so does a record with no entries.
    EXPECT_EQ(nullptr, CubeMapGetEntryTexture(marked, 0));
    EXPECT_EQ(nullptr, CubeMapGetEntryTexture(marked, 2));
    EXPECT_EQ(nullptr, CubeMapGetEntryTexture(unmarked, 1));
    EXPECT_EQ(nullptr, CubeMapGetEntryTexture(empty, 1));
    CubeMapDestroy(marked);
    CubeMapDestroy(unmarked);
    CubeMapDestroy(empty);
}

TEST_F(CubeMapTest, MalformedChunksAreRefused) {
    const std::string image = MapTestDdsCube(4, 4);
    const std::string good = MapCubeMapChunk({{image, 0, 0, 0, 0}});
    // Copies the good chunk with one byte replaced, so each such case differs from a valid chunk
    // in one place.
    auto with = [&](size_t at, char byte) {
        std::string s = good;
        s[at] = byte;
        return s;
    };
    const struct {
        const char* name;
        std::string chunk;
    } kCases[] = {
        {"signature", with(0, 'c')},
        {"version 3", with(4, 3)},
        {"tag 1 for the entries", with(8, 1)},
        {"no count", good.substr(0, 10)},
        {"entry head cut short", good.substr(0, 11 + 19)},
        {"image cut short", good.substr(0, good.size() - 2)},
        {"no end", good.substr(0, good.size() - 1)},
        {"end tag 254", with(good.size() - 1, char(254))},
        {"seven bytes", good.substr(0, 7)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogWatch log;
        EXPECT_EQ(nullptr, Import(c.chunk));
        // Each refusal returns null and logs one line naming CubeMapImport().
        EXPECT_EQ(1, log.Count(L"CubeMapImport()"));
    }
    MapFileWriter file = MapMinimalClientFile();
    file.Add(MapTestId(19, 2), with(4, 3));
    LogWatch log;
    // The same bad version inside a map file fails the whole load, logged against the bloated cube
    // map chunk.
    EXPECT_EQ(nullptr, Load(file.Bytes()));
    EXPECT_EQ(1, log.Count(L"Map 'Small.map' corrupt chunk 'CubeMap Bloated Data'"));
}

TEST_F(CubeMapTest, MapForwardersAnswerTheCurrentMap) {
    // With no current map, the index lookup answers null.
    EXPECT_EQ(nullptr, MapGetCubeMapByIndex(1));
    MapFileWriter file = MapMinimalClientFile();
    file.Add(MapTestId(19, 2), MapCubeMapChunk({{MapTestDdsCube(4, 4), 100, 0, 0, 1}, {MapTestDdsCube(8, 8), -100, 0, 0, 0}}));
    MapRecord* map = Load(file.Bytes());
    ASSERT_NE(nullptr, map);
    MapSetCurrent(map);
    auto* record = static_cast<CubeMapRecord*>(map->cubeMap);
    const float west[3] = {-90, 0, 0};
    // (-90, 0, 0) is 10 from entry 1 at -100 and 190 from entry 0, so the second entry's own
    // handle comes back.
    EXPECT_EQ(record->entries[1].texture, MapGetCubeMap(west));
    // Index 1 yields a new handle onto entry 0's data because entry 0 has flags 1; index 0 yields
    // null.
    HGrTextureCube first = MapGetCubeMapByIndex(1);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(GrTextureGetDataId(record->entries[0].texture), GrTextureGetDataId(first));
    HandleClose(first);
    EXPECT_EQ(nullptr, MapGetCubeMapByIndex(0));
    MapSetCurrent(nullptr);

    // Without entries: one grey cube, made once and kept by the map.
    MapRecord* bare = Load(MapMinimalClientFile().Bytes());
    ASSERT_NE(nullptr, bare);
    MapSetCurrent(bare);
    HGrTextureCube grey = MapGetCubeMap(west);
    ASSERT_NE(nullptr, grey);
    // A second call gives the same handle, so the grey cube is built once and kept, and the test
    // does not close it.
    EXPECT_EQ(grey, MapGetCubeMap(west));
    // The reference grey cube is built separately to compare blocks against and is closed
    // afterwards.
    HGrTextureCube expected = GrBuildSolidCubeTexture(0xff808080, 0);
    EXPECT_EQ(4u, SizeOf(grey).width);
    for (uint32_t face = 0; face < 6; ++face)
        EXPECT_EQ(FirstBlock(expected, face), FirstBlock(grey, face));
    HandleClose(expected);
    // Without entries there is no texture for index 1.
    EXPECT_EQ(nullptr, MapGetCubeMapByIndex(1));
    MapSetCurrent(nullptr);
}
