/*
 * Tests the map API against a scratch archive. It covers loading by id, by plain path and by the
 * "(null)" name, the single re-bloat when a bloated stream is missing or bad, and the fallback to
 * a default map. It also covers writing bloated streams and the detail preferences passed to the
 * model and terrain code. The fixture opens the archive, makes it the default, then installs a
 * fresh property set as the thread's slots; each property set holds its own current map. TearDown
 * undoes this in reverse order and then checks that no graphics objects are left live.
 */
#include "ArchiveStreamIo.h"
#include "EvtApi.h"
#include "ExeTime.h"
#include "FileCloseWait.h"
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include "Map.h"
#include "MapData.h"
#include "MapFileWriter.h"
#include "MdlDetail.h"
#include "MdlMapFormat.h"
#include "Prop.h"
#include "SndTest.h"
#include "TempFolderTest.h"
#include "Trn.h"
#include "TrnTex.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Each test has a scratch archive of its own as the default, made before
// its property set is current, and a map slot that starts empty.
class MapApiTest : public TempFolderTest {
protected:
    // Archive in Vt.dat under the temp folder; it is null while Reopen has it closed.
    HArchive archive = nullptr;
    // Property set installed as the thread's slots; TearDown only unloads a map and clears the
    // slots when this is non-null.
    PropContext* props = nullptr;

    MapApiTest() : TempFolderTest(L"MapApiTest") {}
    // Records graphics object kinds from SetUp and, in TearDown, fails the test if any are still
    // live.
    LiveObjectCheck live;

    void SetUp() override {
        TempFolderTest::SetUp();
        live.Start(LiveGraphicsKinds());
        // The archive opens writable, so re-bloats can store their stream 1.
        OpenArchive(kFileWrite);
    }
    void TearDown() override {
        if (props) {
            // The map is unloaded before the slots are cleared, because the current map belongs to
            // the property set in those slots.
            if (MapIsLoaded())
                MapUnload();
            ExeThreadSetSlots(nullptr);
            PropContextDestroy(props);
        }
        if (archive)
            CloseFileAndWait(archive);
        live.Finish();
        TempFolderTest::TearDown();
    }
    // The archive is opened and made the default before the property set is created, the order the
    // class comment requires.
    void OpenArchive(uint32_t flags) {
        archive = FileArchiveOpen(Path(L"Vt.dat").c_str(), flags, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
    }
    // Tears down in the reverse order of OpenArchive (slots, property set, archive) and reopens
    // with new flags, which is how a test switches to a read-only archive.
    void Reopen(uint32_t flags) {
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        props = nullptr;
        CloseFileAndWait(archive);
        archive = nullptr;
        OpenArchive(flags);
    }
    void Put(uint32_t id, uint32_t stream, const std::string& bytes) { ArchiveStreamPut(id, stream, bytes); }
    std::string Get(uint32_t id, uint32_t stream) { return ArchiveStreamGet(id, stream); }
    // Turns an id into the name that map loads take; the log lines print 0x10203 as '0x010203'.
    static std::wstring IdName(uint32_t id) {
        wchar_t name[4];
        FileIdToName(id, name);
        return name;
    }
    static void ExpectRect(float a, float b, float c, float d) {
        float rect[4];
        MapGetRect(rect);
        EXPECT_EQ(a, rect[0]);
        EXPECT_EQ(b, rect[1]);
        EXPECT_EQ(c, rect[2]);
        EXPECT_EQ(d, rect[3]);
    }
};

// A shipped file whose rectangle tells it from the default map.
static std::string ShippedMap(float maxX = 9216) {
    // The default map's rectangle ends at 3072, so any other maxX shows that the shipped file
    // itself was loaded.
    const float rect[4] = {-3072, -3072, maxX, 3072};
    static const uint32_t guid[4] = {1, 1, 1, 1};
    MapFileWriter file(1);
    file.Add(MapTestId(0, 1), MapHeaderChunk()).Add(MapTestId(12, 1), MapParamsChunk(rect, 3u << 24, guid));
    return file.Bytes();
}

TEST_F(MapApiTest, NullNameGivesTheDefaultMap) {
    EXPECT_EQ(0u, MapIsLoaded());
    // The "(null)" name builds the default map: rectangle ±3072, model map format 1, reset to 0 by
    // MapUnload.
    ASSERT_EQ(1u, MapLoadForClient(L"(null)", 0, nullptr, nullptr));
    EXPECT_EQ(1u, MapIsLoaded());
    ExpectRect(-3072, -3072, 3072, 3072);
    EXPECT_EQ(1u, ModelGetMapFormat());
    MapSetId(0x1234);
    EXPECT_EQ(0x1234u, MapGetId());
    // The default map has one mission point for argument 2, at x 0, and a start at z -7000 facing
    // +y.
    ASSERT_EQ(1u, MapGetMissionPointCount(2));
    ASSERT_TRUE(MapGetMissionPoint(2, 0));
    EXPECT_EQ(0.0f, MapGetMissionPoint(2, 0)->x);
    EXPECT_EQ(nullptr, MapGetMissionPoint(2, 1));
    float position[3];
    float direction[3];
    MapGetMissionStart(position, direction);
    EXPECT_EQ(-7000.0f, position[2]);
    EXPECT_EQ(1.0f, direction[1]);
    MapUnload();
    EXPECT_EQ(0u, MapIsLoaded());
    EXPECT_EQ(0u, ModelGetMapFormat());
}

TEST_F(MapApiTest, MissingBloatedStreamLoadsAfterOneRebloat) {
    const uint32_t id = 0x10203;
    // Only stream 0 exists, so the first load finds no bloated data, logs one re-bloat attempt and
    // then loads the re-bloated map, not the default one.
    Put(id, 0, ShippedMap());
    LogWatch log;
    std::wstring name = IdName(id);
    ASSERT_EQ(1u, MapLoadForClient(name.c_str(), 0, nullptr, nullptr));
    ExpectRect(-3072, -3072, 9216, 3072);
    EXPECT_EQ(1, log.Count(L"Map file '0x010203' failed to load.  Attempting to re-bloat."));
    EXPECT_EQ(0, log.Count(L"Map '0x010203' failed to load"));
    EXPECT_EQ(0, log.Count(L"Creating default map"));
    // The bloated stream is there now: a second load reads it at once.
    std::string bloated = Get(id, 1);
    // The re-bloat wrote stream 1, which RiffIdentify must report as kind 3.
    EXPECT_EQ(3u, RiffIdentify(uint32_t(bloated.size()), bloated.data()));
    ASSERT_EQ(1u, MapLoadForClient(name.c_str(), 0, nullptr, nullptr));
    // The second load leaves the re-bloat count at one, so it read stream 1 directly.
    EXPECT_EQ(1, log.Count(L"Attempting to re-bloat."));
}

// A shipped file that bloats but whose Mission chunk does not load.
static std::string ShippedBadMission() {
    // The text "bad mission" as chunk kind 7 passes bloating but cannot be loaded.
    static const float rect[4] = {0, 0, 3072, 3072};
    static const uint32_t guid[4] = {};
    MapFileWriter file(1);
    file.Add(MapTestId(0, 1), MapHeaderChunk())
        .Add(MapTestId(12, 1), MapParamsChunk(rect, 0, guid))
        .Add(MapTestId(7, 1), "bad mission");
    return file.Bytes();
}

TEST_F(MapApiTest, SecondFailureGivesUp) {
    const uint32_t id = 0x777;
    Put(id, 0, ShippedBadMission());
    LogWatch log;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    std::wstring name = IdName(id);
    // The bloated data fails, the one re-bloat rewrites it and fails again, and MapLoadNamed then
    // returns null with no third try and no current map.
    EXPECT_EQ(nullptr, MapLoadNamed(name.c_str(), 0, 0, nullptr, &progress));
    EXPECT_EQ(1, log.Count(L"Attempting to re-bloat."));
    EXPECT_EQ(1, log.Count(L"Map '0x000777' corrupt chunk 'Mission Bloated Data'"));
    EXPECT_EQ(1, log.Count(L"Map '0x000777' failed to load"));
    EXPECT_NE("<none>", Get(id, 1));  // the re-bloat itself went through
    EXPECT_EQ(0u, MapIsLoaded());
}

TEST_F(MapApiTest, PlainPathIsReadOnce) {
    Make(L"plain.map", MapMinimalClientFile().Bytes());
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    Array<uint8_t> buffer;
    // A plain path is read from disk into buffer, which keeps the raw file bytes afterwards.
    MapRecord* map = MapLoadNamed(Path(L"plain.map").c_str(), 0, 0, &buffer, &progress);
    ASSERT_TRUE(map);
    MapSetCurrent(map);
    ExpectRect(-3072, -3072, 3072, 3072);
    EXPECT_EQ(MapMinimalClientFile().Bytes(), std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Count()));

    // A buffer with bytes is loaded in place of any file.
    LogWatch log;
    MsProgressInit(&progress, nullptr, nullptr);
    // With buffer already full, the path is not read, so a missing file still loads.
    map = MapLoadNamed(Path(L"nothing.map").c_str(), 0, 0, &buffer, &progress);
    ASSERT_TRUE(map);
    MapSetCurrent(map);

    MsProgressInit(&progress, nullptr, nullptr);
    // With no buffer the missing path fails and logs once; a plain path never triggers a re-bloat.
    EXPECT_EQ(nullptr, MapLoadNamed(Path(L"nothing.map").c_str(), 0, 0, nullptr, &progress));
    EXPECT_EQ(0, log.Count(L"re-bloat"));
    EXPECT_EQ(1, log.Count(L"nothing.map' failed to load"));
}

// Progress values passed to OnProgress; each test that checks them clears the vector first.
static std::vector<float> g_reported;
static void OnProgress(uint32_t, void*, float current) {
    g_reported.push_back(current);
}

TEST_F(MapApiTest, FailedLoadFallsBackToTheDefaultMapFromTheFailingKind) {
    // The Mission chunk (eighth kind) is corrupt, and there is no shipped
    // stream to re-bloat from.
    const uint32_t id = 0x4242;
    MapFileWriter bloated = MapMinimalClientFile();
    bloated.Add(MapTestId(7, 2), "bad mission");
    Put(id, 1, bloated.Bytes());
    LogWatch log;
    g_reported.clear();
    std::wstring name = IdName(id);
    ASSERT_EQ(1u, MapLoadForClient(name.c_str(), 0, OnProgress, nullptr));
    EXPECT_EQ(1, log.Count(L"Map '0x004242' corrupt chunk 'Mission Bloated Data'"));
    EXPECT_EQ(1, log.Count(L"Map '0x004242' failed to load"));
    EXPECT_EQ(1, log.Count(L"Creating default map"));
    ExpectRect(-3072, -3072, 3072, 3072);
    // Seven kinds, the restart at the failing share's low end, then the
    // default map's nineteen kinds inside that share.
    ASSERT_EQ(7u + 1u + 19u, g_reported.size());
    EXPECT_NEAR(7.0 / 19, g_reported[6], 1e-6);
    EXPECT_NEAR(7.0 / 19, g_reported[7], 1e-6);
    EXPECT_NEAR(7.0 / 19 + 1.0 / 361, g_reported[8], 1e-6);
    EXPECT_NEAR(8.0 / 19, g_reported.back(), 1e-6);
}

TEST_F(MapApiTest, FailedLoadWithoutDefaultKeepsThePreviousMap) {
    ASSERT_EQ(1u, MapLoadForClient(L"(null)", 0, nullptr, nullptr));
    MapSetId(5);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    LogWatch log;
    // Loading a missing file returns 0 and keeps the previous map current, its id 5 included; no
    // default map is made.
    EXPECT_EQ(0u, MapLoad(Path(L"none.map").c_str(), 0, 0, 0, &progress));
    EXPECT_EQ(1u, MapIsLoaded());
    EXPECT_EQ(5u, MapGetId());
    EXPECT_EQ(0, log.Count(L"Creating default map"));
}

TEST_F(MapApiTest, RebloatNeedsAWritableArchive) {
    const uint32_t id = 0x3003;
    Put(id, 0, ShippedMap());
    std::string shipped = ShippedMap();
    // Reopened read-only, the default archive reports that it cannot write.
    Reopen(kFileRead);
    EXPECT_FALSE(FileArchiveCanWrite(nullptr));
    LogWatch log;
    Array<uint8_t> buffer;
    // MapBloatFileData refuses, logs once that the map could not be opened for writing, and writes
    // no stream 1.
    EXPECT_EQ(0u, MapBloatFileData(id, uint32_t(shipped.size()), reinterpret_cast<const uint8_t*>(shipped.data()),
                                   &buffer, nullptr, nullptr));
    EXPECT_EQ(1, log.Count(L"Map '0x003003' could not be opened for writing"));
    EXPECT_EQ("<none>", Get(id, 1));
}

TEST_F(MapApiTest, BloatFileDataWritesTheBloatedStream) {
    const uint32_t id = 0x3004;
    std::string shipped = ShippedMap(6144);
    EXPECT_TRUE(FileArchiveCanWrite(nullptr));
    g_reported.clear();
    // With no buffer and a callback, bloating reports 19 steps ending at 1.0, and the stored
    // stream then loads with its own maxX of 6144.
    EXPECT_EQ(1u, MapBloatFileData(id, uint32_t(shipped.size()), reinterpret_cast<const uint8_t*>(shipped.data()),
                                   nullptr, OnProgress, nullptr));
    EXPECT_EQ(19u, g_reported.size());
    EXPECT_NEAR(1.0, g_reported.back(), 1e-6);
    ASSERT_EQ(1u, MapLoadForClient(IdName(id).c_str(), 0, nullptr, nullptr));
    ExpectRect(-3072, -3072, 6144, 3072);
}

TEST_F(MapApiTest, HighDetailSwitchActsOnlyOnChange) {
    EXPECT_FALSE(ModelIsFullDetail());
    MapSetPreference(kMapPrefHighDetail, 1);
    // Setting 1 twice counts as one change, so the single 0 below brings detail back down.
    MapSetPreference(kMapPrefHighDetail, 1);
    EXPECT_TRUE(ModelIsFullDetail());
    EXPECT_TRUE(ModelIsFullRateAnimation());
    EXPECT_NEAR(0.099844f, TrnGetLodScale(), 1e-6);  // the terrain's distance scale of 10
    // Raised once, so one change back lowers it to nothing.
    MapSetPreference(kMapPrefHighDetail, 0);
    // Lowered, the terrain's distance scale returns close to 1.
    EXPECT_NEAR(0.99805f, TrnGetLodScale(), 1e-5);
    EXPECT_FALSE(ModelIsFullDetail());
    EXPECT_FALSE(ModelIsFullRateAnimation());
    MapSetPreference(kMapPrefHighDetail, 0);
    EXPECT_FALSE(ModelIsFullDetail());

    MapSetPreference(kMapPrefReflection, 2);
    MapSetPreference(kMapPrefTextureDetail, 4);
    MapSetPreference(kMapPrefDebug, 1);
    MapSetPreference(9, 7);  // ignored
    EXPECT_EQ(2u, MapGetPreference(kMapPrefReflection));
    EXPECT_EQ(4u, MapGetPreference(kMapPrefTextureDetail));
    EXPECT_EQ(1u, MapGetPreference(kMapPrefDebug));
    MapSetPreference(kMapPrefDebug, 0);
    // The terrain keeps the detail preferences for every later map.
    MapSetPreference(kMapPrefReflection, 1);
    MapSetPreference(kMapPrefTextureDetail, 2);
}

TEST_F(MapApiTest, DetailPreferencesReachTheTerrain) {
    MapSetPreference(kMapPrefReflection, 3);
    MapSetPreference(kMapPrefTextureDetail, 0);
    // Reflection and texture detail reach the terrain preferences at once, with no map loaded.
    EXPECT_EQ(3u, TrnPrefGet(kTrnPrefReflectionDetail));
    EXPECT_EQ(0u, TrnPrefGet(kTrnPrefTextureDetail));
    // Beyond the ranges: refused and logged, nothing stored.
    LogWatch log;
    // Reflection 4 and texture detail 5 are each one above the largest value accepted elsewhere,
    // so both are refused and logged.
    MapSetPreference(kMapPrefReflection, 4);
    MapSetPreference(kMapPrefTextureDetail, 5);
    EXPECT_EQ(2, log.Count(L"MapSetPreference(): value"));
    EXPECT_EQ(3u, MapGetPreference(kMapPrefReflection));
    EXPECT_EQ(0u, MapGetPreference(kMapPrefTextureDetail));
    EXPECT_EQ(3u, TrnPrefGet(kTrnPrefReflectionDetail));
    EXPECT_EQ(0u, TrnPrefGet(kTrnPrefTextureDetail));
    // Without a map there is no terrain to bring in line.
    EXPECT_EQ(0u, MapApplyTerrainPreference());
    // Puts the preferences back to 1 and 2, the values the other preference test also ends with.
    MapSetPreference(kMapPrefReflection, 1);
    MapSetPreference(kMapPrefTextureDetail, 2);
}

TEST_F(MapApiTest, OcclusionPlanesOnlyLog) {
    LogWatch log;
    // The call only logs the dev-build message and loads no map.
    MapShowOcclusionPlanes();
    EXPECT_EQ(1, log.Count(L"Occlusion plane rendering is only enabled for Dev. build versions."));
    EXPECT_EQ(0u, MapIsLoaded());
}

TEST_F(MapApiTest, UnloadStopsEverySound) {
    // The sound cache reads no file for the stand-in data.
    SndTestSetStandInData(true);
    SndSetDeviceChoice(kSndDeviceMute);
    SndInit(1);
    SndUpdate();
    SndTestSetStandInData(true);  // no file is read: the name stands for silence
    SndTestSetFormat(L"Wind.mp3", 2, 22050, 44100);
    // A looping background sound plays on the mute device, so no audio output is needed.
    HSound wind = SndPlay(L"Wind.mp3", kSndFlagLoop | kSndCatBackground);
    ASSERT_TRUE(wind);
    EXPECT_TRUE(SndIsActive(wind));
    ASSERT_EQ(1u, MapLoadForClient(L"(null)", 0, nullptr, nullptr));
    // Unloading must stop the sound with exactly one new fade, 500 ms long.
    const uint32_t fades = SndTestFadeCount();
    MapUnload();
    EXPECT_FALSE(SndIsActive(wind));
    ASSERT_EQ(fades + 1, SndTestFadeCount());
    int32_t from = 0;
    uint32_t ms = 0;
    SndTestFadeAt(fades, &from, &ms);
    EXPECT_EQ(500u, ms);
    EXPECT_EQ(0u, MapIsLoaded());
    HandleClose(wind);
    SndShutdown();
    SndTestSetStandInData(false);
    SndTestResetState();
    SndTestClearPlays();
    SndTestSetStandInData(false);
}

TEST_F(MapApiTest, EachPropertySetHasItsOwnMap) {
    ASSERT_EQ(1u, MapLoadForClient(L"(null)", 0, nullptr, nullptr));
    MapSetId(11);
    PropContext* other = PropContextCreate(kPropInteractive);
    // A new property set in the slots shows no map; switching back restores the map with its id
    // 11.
    ExeThreadSetSlots(other);
    EXPECT_EQ(0u, MapIsLoaded());
    ExeThreadSetSlots(props);
    EXPECT_EQ(1u, MapIsLoaded());
    EXPECT_EQ(11u, MapGetId());
    PropContextDestroy(other);
}

TEST(MapDeathTest, QueriesNeedACurrentMap) {
    float position[3];
    float direction[3];
    float rect[4];
    // With no current map (and, for MapLoadForClient, a null name), each call ends the process
    // with exit code 1 and a message naming MapApi.cpp.
    EXPECT_EXIT(MapGetMissionStart(position, direction), testing::ExitedWithCode(1), "MapApi.cpp");
    EXPECT_EXIT(MapGetRect(rect), testing::ExitedWithCode(1), "MapApi.cpp");
    EXPECT_EXIT(MapLoadForClient(nullptr, 0, nullptr, nullptr), testing::ExitedWithCode(1), "MapApi.cpp");
    EXPECT_EXIT(MapGetPreference(3), testing::ExitedWithCode(1), "MapApi.cpp");
}
