/*
 * Checks the environment as the map sees it: loading with and without its chunk, corrupt chunks,
 * rectangle limits, the fog scale preference, the frame table, sky colours, water level and
 * fireworks. Each fixture test writes a minimal client map file, appends environment chunks and
 * loads it with Load. Map calls read the prop context that SetUp installs in the thread's slots,
 * so it must be in place before any map call and removed only after the map is released. TearDown
 * releases the map through MapSetCurrent when it is current and through MapDestroy otherwise. It
 * then puts the detail preference and the fog scale back to their defaults.
 */
#include "Env.h"
#include "EnvChunkWriter.h"
#include "ExeTime.h"
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include "Map.h"
#include "MapData.h"
#include "MapFileWriter.h"
#include "MapFrame.h"
#include "MapLocal.h"
#include "WaterLocal.h"
#include "Prop.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>

// The environment as a kind of the map file and through the map's calls.

namespace {

// Fog colour for the region that Tagged builds.
const uint8_t kRed[3] = {0, 0, 200};

// Tests that set `map` leave its release to TearDown, which relies on the prop slot to tell a
// current map from one that is not current.
class EnvMap : public LiveCheckedTest {
protected:
    PropContext* props = nullptr;
    MsProgress progress;
    // Null until a test loads a map; TearDown skips the release when it stays null.
    MapRecord* map = nullptr;

    void SetUp() override {
        LiveCheckedTest::SetUp();
        // The context goes into the thread's slots because map calls such as PropGet(kPropSlotMap)
        // read it from there.
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        MsProgressInit(&progress, nullptr, nullptr);
        // The fog scale is set to 1 before each test, so a test that runs after a changed scale
        // still starts from 1.
        EnvSetFogScale(1);
    }
    void TearDown() override {
        // The current map goes with MapSetCurrent; another is destroyed.
        if (map && PropGet(kPropSlotMap) == map)
            MapSetCurrent(nullptr);
        else if (map)
            MapDestroy(map);
        // The preference and the fog scale are put back, so the 1.55 high-detail scale does not
        // carry into later tests.
        MapSetPreference(kMapPrefHighDetail, 0);
        EnvSetFogScale(1);
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        LiveCheckedTest::TearDown();
    }
    // Loads under the name "env.map", which is the name the corrupt-chunk log line quotes. The
    // result is null when the load fails.
    MapRecord* Load(const MapFileWriter& file) {
        std::string bytes = file.Bytes();
        return MapFileLoad(kMapContextClient, L"env.map", 0, uint32_t(bytes.size()),
                           reinterpret_cast<const uint8_t*>(bytes.data()), &progress);
    }
    // Builds one region at (100, 100) with radii 10 and 20, a fog entry in table 2 and a water
    // entry in table 6. Tag 40 names region 0, which is the field ACorruptChunkFailsTheLoad
    // breaks.
    static EnvChunkWriter Tagged() {
        EnvChunkWriter w;
        EnvChunkWriter::Region r = {};
        r.x = 100, r.y = 100, r.inner = 10, r.outer = 20;
        r.indices[2] = w.AddEntry(2, EnvChunkWriter::Fog(kRed, 10, 20, 0, 0));
        // The water entry starts as a copy of table 6's first entry, so after the next line only
        // its kind differs.
        r.indices[6] = w.AddEntry(6, w.tables[6][0]);
        w.tables[6][1][0] = 3;  // water kind 3
        w.regions = {r};
        w.tags = {{40, 0, 1}};
        return w;
    }
};

}  // namespace

// Without an environment chunk the context has no regions, and its default record carries the
// built-in fog, cloud, water and sun values.
TEST_F(EnvMap, AMapWithoutTheChunkHasTheBuiltInEnvironment) {
    map = Load(MapMinimalClientFile());
    ASSERT_TRUE(map);
    auto* context = static_cast<EnvContext*>(map->environment);
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->regions.Empty());
    const EnvRecord& d = context->defaultRegion.record;
    EXPECT_EQ(5000.0f, d.fog.start);
    EXPECT_EQ(15000.0f, d.fog.end);
    EXPECT_EQ(1600.0f, d.cloud.altitude);
    EXPECT_EQ(1u, d.water.kind);
    EXPECT_EQ(7u, d.water.flags);
    // A sun angle of 0.7853982 is pi / 4.
    EXPECT_NEAR(0.7853982f, d.sunAngle, 1e-7);
    // MapGetWaterKind reads the current map, so this map has to be made current first.
    MapSetCurrent(map);
    EXPECT_EQ(1u, MapGetWaterKind());
}

TEST_F(EnvMap, TheChunkIsImportedWithItsNames) {
    EnvChunkWriter w = Tagged();
    w.defaultIndices[0] = w.AddEntry(0, EnvChunkWriter::Cloud(1, 2, 3, 4, 5, 1));
    MapFileWriter file = MapMinimalClientFile();
    file.Add(MapTestId(kMapKindEnvironment, 2), w.Write());
    // The second chunk, under the same id marked true, lists the names that the entries refer to.
    // The cloud texture comes back as "b.dds", the second name in the list.
    file.Add(MapTestId(kMapKindEnvironment, 2, true), MapDependenciesChunk({L"a.dds", L"b.dds"}));
    map = Load(file);
    ASSERT_TRUE(map);
    auto* context = static_cast<EnvContext*>(map->environment);
    ASSERT_TRUE(context);
    ASSERT_EQ(1u, context->regions.Count());
    EXPECT_EQ(0, context->regions[0]->index);
    EXPECT_STREQ(L"b.dds", context->defaultRegion.record.cloud.texture);

    // The fade through the map: the default takes the template's water.
    MapSetCurrent(map);
    EXPECT_EQ(1u, MapGetWaterKind());
    // The frame target at (-500, -500) lies far outside the region's radius of 20 around (100,
    // 100). The change from kind 1 to kind 3 therefore follows the fade naming tag 40, not the
    // camera's place.
    MapEnvFade(41, 40, 2.0f);
    const float target[3] = {-500, -500, 0}, direction[3] = {1, 0, 0};
    EnvUpdateFrame(context, nullptr, 0.1f, target, direction);
    EXPECT_EQ(3u, MapGetWaterKind());
}

TEST_F(EnvMap, ACorruptChunkFailsTheLoad) {
    EnvChunkWriter w = Tagged();
    // With one region, index 1 is out of range. The import logs it, and the map load as a whole
    // returns null.
    w.tags = {{40, 1, 0}};  // a region that is not there
    MapFileWriter file = MapMinimalClientFile();
    file.Add(MapTestId(kMapKindEnvironment, 2), w.Write());
    LogWatch log;
    EXPECT_EQ(nullptr, Load(file));
    EXPECT_EQ(1, log.Count(L"EnvImportChunk(): tag 40 names region 1 of 1"));
    EXPECT_EQ(1, log.Count(L"Map 'env.map' corrupt chunk 'Environment Bloated Data'"));
}

TEST_F(EnvMap, ARectangleTheGridCannotHoldIsRefused) {
    // The rectangle comes from the file's parameters; the terrain refuses
    // most such files first, so the kind is called here on its own.
    static const struct {
        const char* what;
        float rect[4];
    } kCases[] = {
        {"too wide", {-200000, -3072, 200000, 3072}},
        {"inside out", {3072, -3072, -3072, 3072}},
        {"not a number", {-3072, NAN, 3072, 3072}},
    };
    // An empty chunk is enough, because the rectangle alone decides these cases.
    const std::string bytes = EnvChunkWriter().Write();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        MapRecord record;
        memcpy(record.params.rect, c.rect, sizeof c.rect);
        LogWatch log;
        EXPECT_EQ(0u, EnvKindImport(kMapFormBloated, L"env.map", kMapContextClient, 0, uint32_t(bytes.size()),
                                    reinterpret_cast<const uint8_t*>(bytes.data()), nullptr, &progress, &record));
        // Import and create each refuse and log once, and the record keeps a null environment.
        EXPECT_EQ(0u, EnvKindCreate(nullptr, kMapContextClient, kMapFormBloated, &progress, &record));
        EXPECT_EQ(nullptr, record.environment);
        EXPECT_EQ(1, log.Count(L"EnvImport(): map rectangle"));
        EXPECT_EQ(1, log.Count(L"EnvCreate(): map rectangle"));
    }
    MapRecord record;
    // 380000 units wide, against 400000 in the "too wide" case, which is refused.
    const float rect[4] = {-190000, -3072, 190000, 3072};  // 247.4 cells wide
    memcpy(record.params.rect, rect, sizeof rect);
    ASSERT_EQ(1u, EnvKindImport(kMapFormBloated, L"env.map", kMapContextClient, 0, uint32_t(bytes.size()),
                                reinterpret_cast<const uint8_t*>(bytes.data()), nullptr, &progress, &record));
    EXPECT_TRUE(record.environment);
    // Destroying the kind also clears the record's pointer.
    EnvKindDestroy(kMapFormBloated, &record);
    EXPECT_EQ(nullptr, record.environment);
}

TEST_F(EnvMap, TheHighDetailSwitchScalesTheFog) {
    // High detail scales the fog by 1.55, and turning it off restores 1.
    MapSetPreference(kMapPrefHighDetail, 1);
    EXPECT_FLOAT_EQ(1.55f, EnvGetFogScale());
    MapSetPreference(kMapPrefHighDetail, 0);
    EXPECT_FLOAT_EQ(1.0f, EnvGetFogScale());
}

TEST_F(EnvMap, TheFrameReadsTheEnvironment) {
    map = Load(MapMinimalClientFile());
    ASSERT_TRUE(map);
    // Registration fills the table that MapFrameGetOps returns. Each frame op takes the map rather
    // than the context.
    EnvRegisterFrameOps();
    const MapFrameOps* ops = MapFrameGetOps();
    ASSERT_TRUE(ops->envUpdateFrame && ops->envGetFogColor && ops->envGetWindFactor);
    const float target[3] = {0, 0, 0}, direction[3] = {1, 0, 0};
    ops->envUpdateFrame(map, 0.1f, target, direction);
    EXPECT_EQ(0x608080u, ops->envGetFogColor(map));  // bytes blue 128, green 128, red 96
    EXPECT_EQ(0.0f, ops->envGetWaterAltitude(map));
    EXPECT_EQ(7u, ops->envGetWaterFlags(map));
    // The prop distance equals the built-in fog end of 15000.
    EXPECT_EQ(15000.0f, ops->envGetPropDistance(map));
}

// Which 0 is this frame's blend, 1 the default environment as the file
// gives it; a map without an environment answers the built-in light.
TEST_F(EnvMap, SkyColorsAreTheBlendOrTheDefault) {
    EnvChunkWriter w;
    const uint8_t ambient[3] = {10, 20, 30}, sun[3] = {40, 50, 60};
    const uint8_t fileAmbient[3] = {70, 80, 90}, fileSun[3] = {100, 110, 120};
    // The intensity bytes 64 and 192 come out as 0.25 and 0.75, so each intensity is its byte /
    // 256. The region's 128 and 32 give 0.5 and 0.125 the same way.
    w.defaultIndices[3] = w.AddEntry(3, EnvChunkWriter::Light(fileAmbient, 64, fileSun, 192));
    EnvChunkWriter::Region r = {};
    r.x = 100, r.y = 100, r.inner = 10, r.outer = 20;
    r.indices[3] = w.AddEntry(3, EnvChunkWriter::Light(ambient, 128, sun, 32));
    w.regions = {r};
    MapFileWriter file = MapMinimalClientFile();
    file.Add(MapTestId(kMapKindEnvironment, 2), w.Write());
    map = Load(file);
    ASSERT_TRUE(map);
    MapSetCurrent(map);
    auto* context = static_cast<EnvContext*>(map->environment);
    ASSERT_TRUE(context);
    // The target sits on the region's centre, so the frame's blend is the region's light.
    const float inside[3] = {100, 100, 0}, direction[3] = {1, 0, 0};
    EnvUpdateFrame(context, nullptr, 0.1f, inside, direction);

    static const struct {
        uint32_t which;
        const uint8_t* ambient;
        float ambientIntensity;
        const uint8_t* sun;
        float sunIntensity;
    } kCases[] = {
        {0, ambient, 0.5f, sun, 0.125f},
        {1, fileAmbient, 0.25f, fileSun, 0.75f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.which);
        EnvLightRecord out;
        // 0xCD fills every byte, so a field that MapGetSkyColors leaves unwritten fails the
        // comparisons below.
        memset(&out, 0xCD, sizeof out);
        MapGetSkyColors(c.which, &out);
        EXPECT_EQ(0, memcmp(c.ambient, out.ambient, 3));
        EXPECT_EQ(0, memcmp(c.sun, out.sun, 3));
        EXPECT_FLOAT_EQ(c.ambientIntensity, out.ambientIntensity);
        EXPECT_FLOAT_EQ(c.sunIntensity, out.sunIntensity);
        // Both cases answer the default record's sun angle, not a blended one.
        EXPECT_FLOAT_EQ(context->defaultRegion.record.sunAngle, out.sunAngle);
    }

    EnvRecord builtIn;
    EnvDefaultRecord(&builtIn);
    // With the environment detached, both values of which fall back to the built-in record.
    map->environment = nullptr;
    for (uint32_t which : {0u, 1u}) {
        SCOPED_TRACE(which);
        EnvLightRecord out;
        MapGetSkyColors(which, &out);
        EXPECT_EQ(0, memcmp(builtIn.light.ambient, out.ambient, 3));
        EXPECT_EQ(0, memcmp(builtIn.light.sun, out.sun, 3));
        EXPECT_FLOAT_EQ(builtIn.light.sunIntensity, out.sunIntensity);
        EXPECT_FLOAT_EQ(builtIn.sunAngle, out.sunAngle);
    }
    // The context is put back before TearDown releases the map.
    map->environment = context;
}

// The surface's z with the waves of the frame; 0 without water.
TEST_F(EnvMap, WaterLevelIsTheWaterSurface) {
    map = Load(MapMinimalClientFile());
    ASSERT_TRUE(map && map->water);
    MapSetCurrent(map);
    // The level is set directly, with no frame run, so the answer is that level unchanged.
    static_cast<MapWater*>(map->water)->level = -250;
    EXPECT_EQ(-250.0f, MapGetWaterLevel());
    void* water = map->water;
    // With no water, the level answers 0. The pointer is restored so the water is released with
    // the map.
    map->water = nullptr;
    EXPECT_EQ(0.0f, MapGetWaterLevel());
    map->water = water;
}

// This test runs outside the fixture, so it creates and removes its own prop context and slots
// around a default map.
TEST(EnvMapDeathTest, SkyColorsOfAnotherKindAssert) {
    PropContext* props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    const MapSize size = {6144, 6144};
    MapSetCurrent(MapCreateDefault(kMapContextClient, &size, &progress));
    EnvLightRecord out;
    // Only 0 and 1 are valid, so 2 ends the process with code 1 and output naming MapEnv.cpp.
    EXPECT_EXIT(MapGetSkyColors(2, &out), testing::ExitedWithCode(1), "MapEnv.cpp");
    MapSetCurrent(nullptr);
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
}

// The fireworks through the map: the current map's environment lights
// them and puts them out; with no map current both calls do nothing.
TEST_F(EnvMap, FireworksOnTheCurrentMapOnly) {
    static const wchar_t* const kTextures[4] = {L"FwA.dds", L"FwB.dds", L"FwC.dds", L"FwD.dds"};
    // With no map current, start and stop are called only to show that they return without effect.
    MapEnvFireworksStart(kTextures, L"FwNight.dds", nullptr, 1);
    MapEnvFireworksStop();
    map = Load(MapMinimalClientFile());
    ASSERT_TRUE(map);
    auto* context = static_cast<EnvContext*>(map->environment);
    ASSERT_TRUE(context);
    MapSetCurrent(map);
    MapEnvFireworksStart(kTextures, L"FwNight.dds", nullptr, 1);
    EXPECT_NE(nullptr, context->fireworks);
    // -2 is also the starting key in the EnvKeepStrongest test, where it differs from every folded
    // key.
    EXPECT_EQ(-2, context->skyKey);
    MapEnvFireworksStop();
    EXPECT_EQ(nullptr, context->fireworks);
}
