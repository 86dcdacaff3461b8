/*
 * Checks how the map's light chunk is imported. Whole map files go through the fixture's Load,
 * with the chunk added to the minimal client file by FileWithLights. Single chunks go straight to
 * MapLightImport on a record from MapLightCreate. A good import fills two arrays in step, the
 * decoded entries (lights) and one graphics light per entry (handles). A refused chunk leaves both
 * empty, logs one line, and makes the whole map load fail.
 */
#include "GrLightLocal.h"
#include "LogWatch.h"
#include "MapFileWriter.h"
#include "MapLight.h"
#include "MapSmallChunkTest.h"
#include "MapSmallChunkWriter.h"
#include <gtest/gtest.h>

using MapLightTest = MapSmallChunkTest;

// Adds the chunk under MapTestId(15, 2), so that it is read by the map loader and not by a direct
// import.
static std::string FileWithLights(const std::string& chunk) {
    MapFileWriter file = MapMinimalClientFile();
    file.Add(MapTestId(15, 2), chunk);
    return file.Bytes();
}

TEST_F(MapLightTest, ChunkWithNoLightsLoadsWithNone) {
    MapRecord* map = Load(FileWithLights(MapLightChunk({})));
    ASSERT_NE(nullptr, map);
    auto* record = static_cast<MapLightRecord*>(map->light);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0u, record->lights.Count());
    EXPECT_EQ(0u, record->handles.Count());
    MapDestroy(map);
}

// The light record exists even when the file has no light chunk; it then holds no entries.
TEST_F(MapLightTest, MapWithoutChunkHasAnEmptyLightObject) {
    MapRecord* map = Load(MapMinimalClientFile().Bytes());
    ASSERT_NE(nullptr, map);
    auto* record = static_cast<MapLightRecord*>(map->light);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0u, record->lights.Count());
    MapDestroy(map);
}

// The intensity is code x 0.234375 - 30: exact in single precision.
TEST_F(MapLightTest, IntensityCodes) {
    static const struct {
        uint8_t code;
        float intensity;
    } kCases[] = {{128, 0.0f}, {0, -30.0f}, {1, -29.765625f}, {255, 29.765625f}, {64, -15.0f}};
    // Worked case for code 1: 1 x 0.234375 - 30 = -29.765625. Code 128 lands exactly on zero.
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.code));
        const std::string chunk = MapLightChunk({{0, 0, 0, 1, 2, {10, 20, 30}, c.code}});
        MapLightRecord* record = MapLightCreate();
        ASSERT_EQ(1u, MapLightImport(record, uint32_t(chunk.size()), Bytes(chunk)));
        ASSERT_EQ(1u, record->lights.Count());
        EXPECT_EQ(c.intensity, record->lights[0].intensity);
        MapLightDestroy(record);
    }
}

TEST_F(MapLightTest, EachEntryBecomesAPointLight) {
    const std::string chunk = MapLightChunk({
        {-1000, 2500, -300, 400, 900, {255, 0, 51}, 255},
        {7, -8, 9, 0, 4294967295u, {1, 2, 3}, 128},
    });
    MapLightRecord* record = MapLightCreate();
    ASSERT_EQ(1u, MapLightImport(record, uint32_t(chunk.size()), Bytes(chunk)));
    ASSERT_EQ(2u, record->lights.Count());
    ASSERT_EQ(2u, record->handles.Count());

    const MapLightEntry& a = record->lights[0];
    EXPECT_EQ(-1000.0f, a.x);
    EXPECT_EQ(2500.0f, a.y);
    EXPECT_EQ(-300.0f, a.z);
    EXPECT_EQ(400.0f, a.rangeA);
    EXPECT_EQ(900.0f, a.rangeB);
    EXPECT_EQ(255, a.colour[0]);
    EXPECT_EQ(0, a.colour[1]);
    EXPECT_EQ(51, a.colour[2]);
    // 4294967295 has no exact float; it rounds to 2^32, so the stored range is 4294967296.
    EXPECT_EQ(4294967296.0f, record->lights[1].rangeB);

    CIGrLight* light = GrLightFromHandle(record->handles[0]);
    EXPECT_EQ(uint32_t(kGrLightPoint), light->type);
    EXPECT_EQ(-1000.0f, light->vector.x);
    EXPECT_EQ(2500.0f, light->vector.y);
    EXPECT_EQ(-300.0f, light->vector.z);
    EXPECT_EQ(400.0f, light->rangeStart);
    EXPECT_EQ(900.0f, light->rangeEnd);
    // Each byte / 255 x the intensity, in both colours.
    EXPECT_FLOAT_EQ(29.765625f, light->color.x);
    EXPECT_FLOAT_EQ(0.0f, light->color.y);
    EXPECT_FLOAT_EQ(0.2f * 29.765625f, light->color.z);
    EXPECT_FLOAT_EQ(light->color.x, light->color2.x);
    EXPECT_FLOAT_EQ(light->color.z, light->color2.z);
    EXPECT_EQ(9.0f, GrLightFromHandle(record->handles[1])->vector.z);
    MapLightDestroy(record);
}

TEST_F(MapLightTest, MalformedChunksAreRefusedWithNoLightMade) {
    const std::string one = MapLightChunk({{1, 2, 3, 4, 5, {6, 7, 8}, 9}});
    std::string badSignature = one;
    badSignature[0] = 'l';
    static const uint8_t kNothing[1] = {0};
    const struct {
        const char* name;
        std::string chunk;
    } kCases[] = {
        {"six bytes", one.substr(0, 6)},
        {"signature", badSignature},
        {"version 1", MapLightChunk({{1, 2, 3, 4, 5, {6, 7, 8}, 9}}, 1)},
        {"version 3", MapLightChunk({}, 3)},
        {"one byte short", one.substr(0, one.size() - 1)},
        {"count past the chunk", MapLightChunk({{1, 2, 3, 4, 5, {6, 7, 8}, 9}}, 2, 2)},
        {"count 65535", MapLightChunk({}, 2, 65535)},
    };
    // For every case, import returns 0, both arrays stay empty, and exactly one log line names
    // MapLightImport.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogWatch log;
        MapLightRecord* record = MapLightCreate();
        // Even an empty chunk would hand the import a real pointer, paired with a size of zero.
        const uint8_t* data = c.chunk.empty() ? kNothing : Bytes(c.chunk);
        EXPECT_EQ(0u, MapLightImport(record, uint32_t(c.chunk.size()), data));
        EXPECT_EQ(0u, record->lights.Count());
        EXPECT_EQ(0u, record->handles.Count());
        EXPECT_EQ(1, log.Count(L"MapLightImport()"));
        MapLightDestroy(record);
    }
}

// The same refusal through the loader: Load returns null, and the log names the file and the chunk
// as corrupt.
TEST_F(MapLightTest, MalformedChunkFailsTheLoadAsCorrupt) {
    LogWatch log;
    EXPECT_EQ(nullptr, Load(FileWithLights(MapLightChunk({}, 1))));
    EXPECT_EQ(1, log.Count(L"Map 'Small.map' corrupt chunk 'Light Bloated Data'"));
}
