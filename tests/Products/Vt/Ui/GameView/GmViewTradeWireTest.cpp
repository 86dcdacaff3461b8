#include "../../Client/Server/GcGameLibraries.h"
#include "../../Client/Server/GcGameMapLoad.h"
#include "../../Client/Server/GcGameTestSupport.h"
#include "Agent.h"
#include "ArchiveStreamIo.h"
#include "AtTestSupport.h"
#include "AvApi.h"
#include "ChCli.h"
#include "ChCliLocal.h"
#include "ChCliQuery.h"
#include "FrBroadcast.h"
#include "GameServerCharRows.h"
#include "GameServerEnterWorld.h"
#include "GmCoreAction.h"
#include "GmViewLocal.h"
#include "LiveObjectCheck.h"
#include "Map.h"
#include "MapFileWriter.h"
#include "MsCli.h"
#include "MsProgress.h"
#include "TrdCli.h"
#include <string>
#include <vector>

// The player asks another player for a trade from the action menu: the
// view's answer to the request goes through the character client over a
// game connection, and the game server double decodes the request with
// the agent it names. The player's own character is entered into the world
// by the double first, as the server does. Waits are bounded pumps.
namespace {

class GmViewTradeWire : public GcGame {
protected:
    LiveObjectCheck live;
    GameServerWorld world;
    GameServerWorld partner;
    // The connection's set makes no contexts; the text module's comes from
    // a full set made beside it.
    PropContext* full = nullptr;
    HFrame view = 0;
    static inline uint32_t s_loaded = 0, s_controlled = 0;
    static uint32_t Language() { return 0; }
    static constexpr MsCliHooks kHooks = {Language, Language};
    // The character client asks the map client which player is local.
    static ChCliLinks Links() {
        ChCliLinks links{};
        links.missionMap = MsCliGetMissionMap;
        links.playerNumber = MsCliGetPlayerNumber;
        return links;
    }
    ChCliLinks links = Links();
    static constexpr uint8_t kCharacter[16] = {0xC1, 0xC2, 0xC3, 0xC4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

    // The screen manager's part of a map entry: the map loads and the agent
    // engine takes its rectangle.
    static void OnMapFile(uint32_t, uintptr_t wparam, uintptr_t) {
        if (GcGameLoadMapFile(reinterpret_cast<const MsCliMapFileEvent*>(wparam)))
            ++s_loaded;
    }
    static void OnControlled(uint32_t, uintptr_t, uintptr_t) { ++s_controlled; }
    static uintptr_t ViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
        if (GmViewOnNpcEvent(m->frame, m->code, w))
            return 0;
        return FrDefProc(m, w, l);
    }

    void SetUp() override {
        GcGame::SetUp();
        GameServerDouble::RegisterAgentRows();
        GameServerCharRowsRegister();
        full = GcGameMakeLibraries(props);
        PropSet(kPropSlotTrade, TrdCliContextCreate());
        s_loaded = s_controlled = 0;
        FrInitialize(nullptr);
        FrRegisterBroadcast(OnMapFile, kMsCliEventMapFile.code);
        FrRegisterBroadcast(OnControlled, kChCliEventControlled.code);
        MsCliSetHooks(&kHooks);
        MsCliSetCharacterId(kCharacter);
        MsCliHookGameEvents();
        ChCliSetLinks(&links);
        ArchiveStreamPut(world.fileId, 1, MapMinimalClientFile().Bytes());
        partner.player = 4;
        partner.agent = 11;
        partner.name = L"Wren";
        partner.x = 300;
        // Whether an agent has a view is the labels' world, held here: the
        // request asks it only that.
        AtTest::ResetWorld();
        AtSetServices(&AtTest::kFakeServices);
        live.Start(LiveGraphicsKinds());
    }
    void TearDown() override {
        if (view && FrIsValid(view))
            FrDestroy(view);
        FrUnregisterBroadcast(OnMapFile, kMsCliEventMapFile.code);
        FrUnregisterBroadcast(OnControlled, kChCliEventControlled.code);
        FrShutdown();
        AtSetServices(nullptr);
        AtTest::ResetWorld();
        GmCoreActionSetServices(nullptr);
        AvSetControlledAgent(0);
        ChCliSetLinks(nullptr);
        EvtUnhookEvent(kEvtPosted, MsCliOnGameEvent);
        MsCliSetHooks(nullptr);
        if (MapIsLoaded())
            MapUnload();
        live.Finish();
        Stop();
        PropSet(kPropSlotText, nullptr);
        GcGame::TearDown();
        GcGameFreeFullSet(full);
    }

    // Connects through the map client, enters the player's character and
    // then the partner's, another player's character near it.
    void EnterWorld() {
        StartWith();
        ExeNetAddr a = TravelAddress();
        MsCliConnectGameServer(kHelloA, world.map, 1, reinterpret_cast<const uint8_t*>(&a), kHelloC, kHelloE, 1);
        ASSERT_TRUE(Pump([] { return MsCliIsInGame() != 0; }));
        AgRegisterType(1, ChCliCharacterCreate);
        GameServerEnterMap(*game, world);
        ASSERT_TRUE(Pump([] { return s_loaded != 0; }));
        world.agentTime = partner.agentTime = AgGetTime();
        game->Send(partner.AgentCreation());
        game->Send(partner.Player());
        GameServerEnterCharacter(*game, world, true, 1);
        ASSERT_TRUE(Pump([] { return s_controlled != 0; }));
        ASSERT_EQ(partner.agent, ChCliGetPlayerAgentId(partner.player));
        ASSERT_TRUE(ChCliGetOwnCharacter());
    }
    // The game view's frame with its NPC and trade events.
    void MakeView() {
        view = FrCreate(0, kFrStyleFillParent, 6, ViewProc, 0, nullptr);
        GmViewRegisterNpcEvents(view);
    }
    std::vector<AuthMessage> Decoded(uint32_t id) {
        std::vector<AuthMessage> out;
        for (const AuthMessage& m : game->Messages())
            if (m.id == id)
                out.push_back(m);
        return out;
    }
};

}  // namespace

// The action menu's trade on the partner reaches the server as a trade
// request naming the partner's agent, once per choice.
TEST_F(GmViewTradeWire, TheActionMenusTradeReachesTheServerWithThePartnersAgent) {
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    MakeView();
    AtTest::PutAgent(partner.agent, 500, 300);
    // The menu asks the world what kind of view the agent has (a player's)
    // and whether the call-out key is held (no).
    GmCoreActionServices actions = *GmCoreActionGetServices();
    actions.viewType = [](AgentId) { return 219u; };
    actions.calloutHeld = [] { return 0u; };
    GmCoreActionSetServices(&actions);
    ASSERT_TRUE(Decoded(0x4F).empty());
    GmCoreActionDo(kGmCoreTrade, partner.agent, 1);
    ASSERT_TRUE(PumpFor(0x4F));
    std::vector<AuthMessage> asked = Decoded(0x4F);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(partner.agent, asked[0].U32(0));
    // A second choice is a second request: nothing on the client side
    // holds the first open.
    GmCoreActionDo(kGmCoreTrade, partner.agent, 1);
    ASSERT_TRUE(PumpFor(0x4F, 2));
    EXPECT_EQ(partner.agent, Decoded(0x4F)[1].U32(0));
    EXPECT_FALSE(game->ParseFailed());
}
