#include "../../Client/Server/GcGameTestSupport.h"
#include "../../Client/Mission/MsCliTestSupport.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "MsCli.h"
#include "SummaryDataWriter.h"
#include "UiGame.h"
#include "UiGameSummary.h"
#include "UiRootLocal.h"
#include <cstring>

// The root's real services against a game connection to the game server
// double: what the map client is told of the world being left reaches the
// server. The clock is the system's: waits are bounded pumps.
namespace {

class UiRootWire : public GcGame {
protected:
    void SetUp() override {
        GcGame::SetUp();
        GameServerDouble::RegisterChatAndPartyRows();
        PropSet(kPropSlotMission, MsCliContextCreate());
        StartWith();
        Connect();
    }
    // The real play keeps the played character's summary for its store.
    void TearDown() override {
        UiGameSummaryForgetPlayed();
        GcGame::TearDown();
    }
};

// The leave request (to character select, or out of the game) says
// goodbye to the game server; the word that only the view went, and the
// map client's other events, leave the connection alone. A message sent
// after them is the fence: the goodbye would have come before it.
TEST_F(UiRootWire, TheLeaveRequestSaysGoodbyeToTheGameServer) {
    const UiShellServices& real = UiShellRealServices();
    static const uint32_t kViewGone[2] = {0, 0};
    real.msCliPassEvent(kUiEvtWorldReady.code, uintptr_t(kViewGone));
    real.msCliPassEvent(kUiEvtForMapClient.code, 0);
    MsCliSend8F();
    ASSERT_TRUE(PumpFor(0x8F));
    EXPECT_EQ(0u, Count(9));
    static const uint32_t kToSelect[2] = {1, 1};
    real.msCliPassEvent(kUiEvtWorldReady.code, uintptr_t(kToSelect));
    EXPECT_TRUE(PumpFor(9));
}

// The party's travels reach the game server: a target instance with its
// 16 bytes and the flag, a mission as {mission, territory, district,
// language, flag} in the widths of its fields, the way back as the flag.
TEST_F(UiRootWire, PartyTravelsReachTheGameServer) {
    const UiShellServices& real = UiShellRealServices();
    UiTravelRecord record = {{0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00}, 2, 3, 450, 1, kUiTravelTarget};
    real.pyCliTravel(kUiTravelTarget, &record, 1);
    real.pyCliTravel(kUiTravelMission, &record, 0);
    record.language = -1, record.territory = -3;
    real.pyCliTravel(kUiTravelMission, &record, 1);
    real.pyCliTravel(kUiTravelBack, &record, 1);
    ASSERT_TRUE(PumpFor(0xB9));
    std::vector<AuthMessage> got;
    for (const AuthMessage& m : game->Messages())
        if (m.id >= 0xB7 && m.id <= 0xB9)
            got.push_back(m);
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ(0xB7u, got[0].id);
    ASSERT_EQ(24u, got[0].record.size());
    EXPECT_EQ(0, memcmp(record.target, got[0].record.data() + 4, 16));
    EXPECT_EQ(1u, got[0].U32(4));
    static const struct {
        uint32_t mission, territory, district, language, flag;
    } kMissions[] = {{450, 1, 2, 3, 0}, {450, 0xFD, 2, 0xFF, 1}};
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& c = kMissions[i];
        const AuthMessage& m = got[1 + i];
        EXPECT_EQ(0xB8u, m.id);
        EXPECT_EQ((std::vector<uint32_t>{c.mission, c.territory, c.district, c.language, c.flag}),
                  (std::vector<uint32_t>{m.U32(0), m.U32(1), m.U32(2), m.U32(3), m.U32(4)}));
    }
    EXPECT_EQ(0xB9u, got[3].id);
    EXPECT_EQ(1u, got[3].U32(0));
}

// The key the select screen's play record carries reaches the map client,
// which gives it to the travel as game key 2 (the game server's hello then
// carries it); the reconnect question asks about the key it is given; the
// play record's summary gives the character's last map.
TEST_F(UiRootWire, ThePlayedCharacterKeyGoesWithTheTravel) {
    const UiShellServices& real = UiShellRealServices();
    static const uint32_t kKey[4] = {0x03020161, 0x07060504, 0x0B0A0908, 0x0F0E0D0C};
    real.msCliTakeAccount(kKey, L"Aren Vale");
    uint8_t id[16];
    MsCliGetCharacterId(id);
    EXPECT_EQ(0, memcmp(kKey, id, 16));
    UiTravelRecord back = UiTravelBackRecord();
    real.msCliTravel(kUiTravelTarget, 2, &back);
    EXPECT_EQ(0, memcmp(kKey, GcGetGameKey(2), 16));
    // No reconnect file here: no key has one.
    EXPECT_EQ(0u, real.msCliHasReconnectFor(kKey));
    EXPECT_EQ(0u, real.msCliHasReconnectFor(nullptr));

    const std::vector<uint8_t> summary = SummaryHeader(6, 42, 0, 1u << 20, 0, SummaryPacked(1, 20, 0, 0, 0), 0).bytes;
    int32_t mission = 877;
    uint32_t target[4] = {9, 9, 9, 9};
    ASSERT_EQ(1u, real.storeLastLocation(4, uint32_t(summary.size()), uintptr_t(summary.data()), &mission, target));
    EXPECT_EQ(42, mission);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0}), std::vector<uint32_t>(target, target + 4));
    // No summary, or one that cannot be read: no last location.
    mission = 877;
    EXPECT_EQ(0u, real.storeLastLocation(4, 0, 0, &mission, target));
    const uint8_t broken[3] = {99, 0, 0};
    EXPECT_EQ(0u, real.storeLastLocation(4, 3, uintptr_t(broken), &mission, target));
    EXPECT_EQ(877, mission);
}

// A redirect leaves the map client a mission to travel to again, which the
// screens read through the real service; before one there is none (877).
TEST_F(UiRootWire, TheStoredTravelMissionIsTheRedirects) {
    std::vector<ConstMission::CMap> rows(6);
    rows[4].type = 4;
    ConstTableSwap<ConstMission::CMap> maps(ConstMissionTable(), rows);
    const UiShellServices& real = UiShellRealServices();
    EXPECT_EQ(877, real.msCliStoredTravelMission());
    ASSERT_EQ(1u, MsCliOnMsg196(MsCliRecord(MissionMsg::k196).U32(1, 4).Data(), nullptr));
    EXPECT_EQ(4, real.msCliStoredTravelMission());
    MsCliCancelTravel();
}

}  // namespace
