#include "AcctCliApi.h"
#include "ArchiveStreamIo.h"
#include "AvManager.h"
#include "ChCli.h"
#include "ChCliBaseTestSupport.h"
#include "ChCliCommand.h"
#include "ChCliLocal.h"
#include "ChCliQuery.h"
#include "FrBroadcast.h"
#include "GameServerCharRows.h"
#include "GameServerEnterWorld.h"
#include "GcGameLibraries.h"
#include "GcGameMapLoad.h"
#include "GcGameTestSupport.h"
#include "GuCli.h"
#include "ItCli.h"
#include "LiveObjectCheck.h"
#include "Map.h"
#include "MapFileWriter.h"
#include "MsCli.h"
#include "MsProgress.h"
#include "PyCli.h"
#include <cmath>
#include <string>
#include <vector>

// The controlled character end to end: the double enters the player's
// character into the world, the client steers it, turns it and sends it to
// a clicked point, and the double decodes what the client told it.

namespace {

float Float(uint32_t w) {
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

class ChCliBaseWire : public GcGame {
protected:
    LiveObjectCheck live;
    GameServerWorld world;
    // The connection's set makes no contexts; the text module's (names of
    // players) comes from a full set made beside it.
    PropContext* full = nullptr;
    static inline std::vector<std::string> heard;
    static inline uint32_t loaded = 0;
    static constexpr uint32_t kCodes[] = {kMsCliEventMapFile.code, kChCliEventControlled.code, kChCliEventCharStopped.code};
    static uint32_t Language() { return 0; }
    static constexpr MsCliHooks kHooks = {Language, Language};
    static constexpr ChCliLinks kLinks = {MsCliGetMissionMap, MsCliGetPlayerNumber};
    static constexpr uint8_t kCharacter[16] = {0xC1, 0xC2, 0xC3, 0xC4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

    // The screen manager's part of a map entry: the map loads and the agent
    // engine takes its rectangle.
    static void OnBroadcast(uint32_t code, uintptr_t wparam, uintptr_t) {
        if (code != kMsCliEventMapFile.code) {
            heard.push_back(std::to_string(code - 0x10000000) + " " + std::to_string(wparam));
            return;
        }
        if (GcGameLoadMapFile(reinterpret_cast<const MsCliMapFileEvent*>(wparam)))
            ++loaded;
    }

    void SetUp() override {
        GcGame::SetUp();
        GameServerDouble::RegisterAgentRows();
        GameServerCharRowsRegister();
        full = GcGameMakeLibraries(props);
        heard.clear();
        loaded = 0;
        for (uint32_t code : kCodes)
            FrRegisterBroadcast(OnBroadcast, code);
        MsCliSetHooks(&kHooks);
        MsCliSetCharacterId(kCharacter);
        MsCliHookGameEvents();
        ChCliSetLinks(&kLinks);
        // The map file carries no path data: the character's courses are
        // straight.
        CharBaseSetTrack(&ChCliStraightTrack::kTrack);
        ArchiveStreamPut(world.fileId, 1, MapMinimalClientFile().Bytes());
        live.Start(LiveGraphicsKinds());
    }
    void TearDown() override {
        // The views' controlled agent and modes are the process's.
        AvSetControlledAgent(0);
        AvClearMode(kAvModeObserving);
        CharBaseSetTrack(nullptr);
        ChCliSetLinks(nullptr);
        EvtUnhookEvent(kEvtPosted, MsCliOnGameEvent);
        MsCliSetHooks(nullptr);
        for (uint32_t code : kCodes)
            FrUnregisterBroadcast(OnBroadcast, code);
        if (MapIsLoaded())
            MapUnload();
        live.Finish();
        Stop();
        PropSet(kPropSlotText, nullptr);
        GcGame::TearDown();
        GcGameFreeFullSet(full);
        heard.clear();
    }

    // Connects through the map client and enters the character.
    void EnterWorld() {
        StartWith();
        ExeNetAddr a = TravelAddress();
        MsCliConnectGameServer(kHelloA, world.map, 1, reinterpret_cast<const uint8_t*>(&a), kHelloC, kHelloE, 1);
        ASSERT_TRUE(Pump([] { return MsCliIsInGame() != 0; }));
        // The game connection made the agent engine's context: characters
        // are the character client's from here.
        AgRegisterType(1, ChCliCharacterCreate);
        GameServerEnterMap(*game, world);
        ASSERT_TRUE(Pump([] { return loaded != 0; }));
        world.agentTime = AgGetTime();
        GameServerEnterCharacter(*game, world, true, 1);
        ASSERT_TRUE(Pump([] { return !heard.empty(); }));
        // The record came before the control, on the same connection.
        ASSERT_EQ(world.agent, ChCliGetPlayerAgentId(world.player));
    }
    // The messages of id the double decoded since count of them.
    std::vector<AuthMessage> Decoded(uint32_t id) {
        std::vector<AuthMessage> out;
        for (const AuthMessage& m : game->Messages())
            if (m.id == id)
                out.push_back(m);
        return out;
    }
    static AgPos At(AgentId agent) {
        AgPos at;
        AgGetAgentPlane(&at, agent);
        return at;
    }
    static void Walk(int32_t ms) {
        for (int32_t t = 0; t < ms; t += 50)
            AgAdvance(50);
    }
};

TEST_F(ChCliBaseWire, TheEnteredCharacterIsSteeredTurnedAndClickedAcrossTheMap) {
    EnterWorld();
    // Entering made the player's character the controlled one.
    EXPECT_EQ(std::vector<std::string>{"33 3"}, heard);
    CharBase* own = ChCliGetOwnCharacter();
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(own, ChCliContextGet()->ownCharacter);
    EXPECT_EQ(world.Key(), own->key);

    // Steering forward and left: the track walks at once, the server hears
    // where from, the step and move type 2.
    const AgPos start = At(world.agent);
    const float ahead[2] = {0, 1};
    ChCliMoveDirection(ahead, 1, 40, -1, 1);
    EXPECT_EQ(2u, own->pathMoveType);
    EXPECT_FLOAT_EQ(1.0f, own->speedFactor);
    float target[2];
    EXPECT_EQ(2u, AgGetAgentTarget(world.agent, target));
    EXPECT_EQ(40.0f, target[1]);
    Walk(200);
    EXPECT_GT(At(world.agent).y, start.y);
    // A keyboard turn while walking turns, but is not told.
    ChCliTurn(0.5f);
    ChCliTurn(0);
    ASSERT_TRUE(PumpFor(0x43));
    // The first steering has no earlier direction to keep: it walks at the
    // least turn factor, a third of the speed.
    Walk(2000);
    EXPECT_NEAR(start.y + 40, At(world.agent).y, 0.01);

    // Standing: the keyboard turn is told, once for each new pair.
    ChCliTurn(-0.5f);
    ChCliTurn(-0.5f);
    ChCliTurn(0);
    ASSERT_TRUE(PumpFor(0x46, 2));
    float facing[2];
    AgGetAgentFacing(facing, world.agent);

    // A click: the character walks there, the server hears the point.
    // (The display world keeps near the server's, which does not move here:
    // the walks stay short.)
    const ChCliPoint point = {start.x + 50, start.y + 40, start.plane};
    ChCliMoveToPoint(point);
    ASSERT_TRUE(PumpFor(0x44));
    Walk(2000);
    EXPECT_NEAR(point.x, At(world.agent).x, 0.01);
    EXPECT_NEAR(point.y, At(world.agent).y, 0.01);
    EXPECT_FALSE(game->ParseFailed());

    const std::vector<AuthMessage> steered = Decoded(0x43);
    ASSERT_EQ(1u, steered.size());
    EXPECT_EQ(GameServerCharRecordSize(0x43), steered[0].record.size());
    EXPECT_EQ(start.x, Float(steered[0].U32(0)));
    EXPECT_EQ(start.y, Float(steered[0].U32(1)));
    EXPECT_EQ(start.plane, steered[0].U32(2));
    EXPECT_EQ(0.0f, Float(steered[0].U32(3)));
    EXPECT_EQ(40.0f, Float(steered[0].U32(4)));
    EXPECT_EQ(2u, steered[0].U32(5));

    const std::vector<AuthMessage> turns = Decoded(0x46);
    ASSERT_EQ(2u, turns.size());
    EXPECT_EQ(-INFINITY, Float(turns[0].U32(0)));
    EXPECT_EQ(0.5f, Float(turns[0].U32(1)));
    EXPECT_NEAR(std::atan2(facing[1], facing[0]), Float(turns[1].U32(0)), 1e-5);
    EXPECT_EQ(1.0f, Float(turns[1].U32(1)));

    const std::vector<AuthMessage> clicked = Decoded(0x44);
    ASSERT_EQ(1u, clicked.size());
    EXPECT_EQ(point.x, Float(clicked[0].U32(0)));
    EXPECT_EQ(point.y, Float(clicked[0].U32(1)));
    EXPECT_EQ(point.plane, clicked[0].U32(2));
}

}  // namespace
