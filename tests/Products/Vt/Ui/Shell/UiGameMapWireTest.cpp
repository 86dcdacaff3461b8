#include "../../Client/Server/GcGameLibraries.h"
#include "../../Client/Server/GcGameTestSupport.h"
#include "UiShellRecorder.h"
#include "ArchiveStreamIo.h"
#include "ChCli.h"
#include "GameServerEnterWorld.h"
#include "Map.h"
#include "MapFileWriter.h"
#include "MsCli.h"
#include <string>
#include <vector>

// The screen manager on a game connection to the game server double: the
// server's map entry reaches it through the map client, and its map load
// and the map's id are the map module's own; the rest of what it calls is
// written down. The clock is the system's: waits are bounded pumps.
namespace {

using namespace UiShellTest;

class UiGameMapWire : public GcGame {
protected:
    LiveObjectCheck live;
    GameServerWorld world;
    // The connection's set makes no contexts; the text module's comes from
    // a full set made beside it.
    PropContext* full = nullptr;
    HFrame manager = 0;  // the screen manager
    static uint32_t Language() { return 0; }
    static constexpr MsCliHooks kHooks = {Language, Language};
    static constexpr uint8_t kCharacter[16] = {0xC1, 0xC2, 0xC3, 0xC4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

    void SetUp() override {
        GcGame::SetUp();
        GameServerDouble::RegisterMissionRows();
        full = GcGameMakeLibraries(props);
        s_lines.clear();
        s_answers = {};
        s_settings = {};
        UiShellServices services = Recorder();
        const UiShellServices& real = UiShellRealServices();
        services.mapLoad = real.mapLoad;
        services.mapIsLoaded = real.mapIsLoaded;
        services.mapUnload = real.mapUnload;
        services.mapSetMapId = real.mapSetMapId;
        services.mapGetRect = real.mapGetRect;
        *UiShellGetServices() = services;
        MsCliSetHooks(&kHooks);
        MsCliSetCharacterId(kCharacter);
        MsCliHookGameEvents();
        // An outpost: a later entry into the same one keeps its map.
        world.missionMap = 0;
        ArchiveStreamPut(world.fileId, 1, MapMinimalClientFile().Bytes());
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        manager = FrCreate(0, 0, kUiRootChildGame, UiGameProc, 0, L"Game");
    }
    void TearDown() override {
        if (manager && FrIsValid(manager))
            FrDestroy(manager);
        FrShutdown();
        live.Finish();
        EvtUnhookEvent(kEvtPosted, MsCliOnGameEvent);
        MsCliSetHooks(nullptr);
        if (MapIsLoaded())
            MapUnload();
        *UiShellGetServices() = UiShellRealServices();
        Stop();
        PropSet(kPropSlotText, nullptr);
        GcGame::TearDown();
        GcGameFreeFullSet(full);
        s_lines.clear();
    }

    static bool Heard(const std::string& prefix) {
        for (const std::string& line : s_lines)
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    // Connects through the map client; the server then enters the map.
    void EnterMap() {
        StartWith();
        ExeNetAddr a = TravelAddress();
        MsCliConnectGameServer(kHelloA, world.map, 1, reinterpret_cast<const uint8_t*>(&a), kHelloC, kHelloE, 1);
        ASSERT_TRUE(Pump([] { return MsCliIsInGame() != 0; }));
        GameServerEnterMap(*game, world);
        ASSERT_TRUE(Pump([] { return Heard("AgSetWorldBounds"); }));
    }
    // The server hands the player over to an outpost's server: the loading
    // screens the screen manager then makes.
    std::vector<std::string> HandedOverTo(uint32_t map) {
        s_lines.clear();
        const ExeNetAddr a = TravelAddress();
        game->Send({0x1AA, reinterpret_cast<uintptr_t>(&a), 0x5A5A, 0xFE, map, 1, 0x6B6B});
        EXPECT_TRUE(Pump([] { return Heard("loading create"); }));
        std::vector<std::string> loading;
        for (const std::string& line : s_lines)
            if (line.rfind("loading create", 0) == 0)
                loading.push_back(line);
        return loading;
    }
};

}  // namespace

// The map the server enters is loaded and carries the server's id for it:
// the map client, the path finder's lines and the cinematics read it back.
TEST_F(UiGameMapWire, TheEnteredMapCarriesTheServersId) {
    ASSERT_NO_FATAL_FAILURE(EnterMap());
    ASSERT_TRUE(MapIsLoaded());
    EXPECT_EQ(world.map, MapGetId());
}

// A handover to the outpost the player stands in keeps its map: the map
// client tells the screen manager so from the id the map carries, and the
// loading screen is made knowing it. One to another map does not.
TEST_F(UiGameMapWire, AHandoverToTheSameOutpostKeepsTheMap) {
    ASSERT_NO_FATAL_FAILURE(EnterMap());
    EXPECT_EQ(std::vector<std::string>{"loading create 0 0x80 40 1 1"}, HandedOverTo(world.map));
}

TEST_F(UiGameMapWire, AHandoverToAnotherMapLoadsIt) {
    ASSERT_NO_FATAL_FAILURE(EnterMap());
    EXPECT_EQ(std::vector<std::string>{"loading create 0 0x80 41 0 1"}, HandedOverTo(41));
}

// A map entry on the connection played on, with the game view up, is
// refused before anything loads: the map entered stays, with its id, and
// the agents keep their bounds.
TEST_F(UiGameMapWire, AMapEntryWhileTheGameViewIsUpIsRefused) {
    ASSERT_NO_FATAL_FAILURE(EnterMap());
    // A guild hall's type: the view comes up without the district
    // preferences, which this fixture does not load.
    s_answers.mapType = 4;
    FrBroadcast(kChCliEventMapReset.code, 0, 0);
    ASSERT_NE(0u, FrGetChild(manager, kUiGameChildView));
    GameServerWorld other = world;
    other.map = 41;
    s_lines.clear();
    GameServerEnterMap(*game, other);
    EXPECT_TRUE(Pump([this] { return Logged(L"UiGameOnMapLoad(): map 41 entered while the game view is up; not loaded"); }));
    EXPECT_EQ(world.map, MapGetId());
    EXPECT_FALSE(Heard("AgSetWorldBounds"));
}
