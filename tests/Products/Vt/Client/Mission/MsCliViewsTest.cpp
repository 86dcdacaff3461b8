#include "CharacterViewsTest.h"
#include "MissionMsgLocal.h"
#include "MsCli.h"
#include "MsCliTestSupport.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include <vector>

// The map client and the agent views together: the views take the kind of
// map the server said was entered when they start, and colour the names of
// other players by it.
namespace {

constexpr uint32_t kOwnPlayer = 3;
constexpr uint32_t kMap = 40, kTeamMap = 41;
constexpr uint32_t kTeamFlag = 0x40000;  // the map's characters belong to teams

// The maps of the test: 0 to 41, of which only 41 has teams.
std::vector<ConstMission::CMap> Maps() {
    std::vector<ConstMission::CMap> rows(kTeamMap + 1);
    rows[kTeamMap].flags = kTeamFlag;
    return rows;
}

class MsCliViews : public CharacterViewsTest {
protected:
    ConstTableSwap<ConstMission::CMap> maps{ConstMissionTable(), Maps()};
    // The server's map info, then the views' start as the map entry has it.
    static void Entered(uint32_t missionMap, uint32_t map = kMap) {
        MsCliOnMsg19E(MsCliRecord(MissionMsg::k19E).U32(1, kOwnPlayer).U32(2, map).U32(3, missionMap).Data(),
                      nullptr);
        AgentViewShutdown();
        AgentViewInit();
    }
    // Another player's character, of the own allegiance group.
    static void OtherPlayer(uint32_t player, AgentId agent) {
        ownPlayer = kOwnPlayer;
        ASSERT_TRUE(ChCliRecvPlayer(player, agent, 0, 0, 0, 0, L"Wren"));
        ChCliTestMakeCharacter(agent, kChCliRefPlayer + player);
        AgNotifyFlush();
        ASSERT_EQ(kAvTypeChar, AvGetViewType(agent));
    }
};

}  // namespace

// In a town another player's name is light blue; in an explorable area it
// keeps the colour of its relation.
TEST_F(MsCliViews, AnotherPlayersNameTakesTheColourOfTheMapKindEntered) {
    static const struct {
        uint32_t missionMap;
        uint32_t player;
        AgentId agent;
        uint32_t colour;
    } kCases[] = {{0, 4, 42, 0xFF9BBEFF}, {1, 5, 43, 0xFF00FF00}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "map kind " << c.missionMap);
        Entered(c.missionMap);
        ASSERT_EQ(c.missionMap, MsCliGetMissionMap());
        ASSERT_NO_FATAL_FAILURE(OtherPlayer(c.player, c.agent));
        uint32_t colour = 0;
        ASSERT_TRUE(AvGetNameColor(&colour, c.agent, false));
        EXPECT_EQ(c.colour, colour);
    }
}

// On a team map a foe without a team is red, or grey while the mission's
// value, as the server sets it, is above 1.
TEST_F(MsCliViews, AFoeWithoutATeamGreysByTheMissionsValue) {
    Entered(1, kTeamMap);
    Npc(9, 0);
    static const struct {
        uint32_t value;
        AgentId agent;
        uint32_t colour;
    } kCases[] = {{1, 51, 0xFFFF0000}, {2, 52, 0xFFA0A0A0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        MsCliOnMsg18C(MsCliRecord(MissionMsg::k18C).U32(1, c.value).Data(), nullptr);
        ChCliTestMakeCharacter(c.agent, kChCliRefNpc + 9, 1, kEnemyGroup);
        AgNotifyFlush();
        ASSERT_EQ(kAvTypeChar, AvGetViewType(c.agent));
        uint32_t colour = 0;
        ASSERT_TRUE(AvGetNameColor(&colour, c.agent, false));
        EXPECT_EQ(c.colour, colour);
    }
}
