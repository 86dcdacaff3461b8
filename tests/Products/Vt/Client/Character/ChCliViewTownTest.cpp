#include "CharacterViewsTest.h"
#include "../Mission/MsCliTestSupport.h"
#include "AvManager.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "MsCli.h"

// The character client and the agent views in a town, where the name
// colours tell characters apart: the client hands control of a character
// to the views when the server says so, after the character's view was
// made, and tells them each player's rank.
namespace {

constexpr uint32_t kOwnPlayer = 3, kOtherPlayer = 4;
constexpr AgentId kOwn = 41, kOther = 42;
constexpr uint32_t kTown = 0, kMap = 40;
constexpr uint32_t kControl = 1;  // the server's control flags: the player steers it
// Names in a town: the controlled character's, another player's below
// rank 2 and from rank 2 on.
constexpr uint32_t kControlledColour = 0xFF40FF40, kPlayerColour = 0xFF9BBEFF, kRankedColour = 0xFF6060FF;

class ChCliViewTown : public CharacterViewsTest {
protected:
    // The maps of the test: 0 to 40, none with teams.
    ConstTableSwap<ConstMission::CMap> maps{ConstMissionTable(), std::vector<ConstMission::CMap>(kMap + 1)};
    void SetUp() override {
        CharacterViewsTest::SetUp();
        // In a town, as the server's map info says before the views start.
        MsCliOnMsg19E(MsCliRecord(MissionMsg::k19E).U32(1, kOwnPlayer).U32(2, kMap).U32(3, kTown).Data(), nullptr);
        AgentViewShutdown();
        AgentViewInit();
        ownPlayer = kOwnPlayer;
    }
    void TearDown() override {
        AvSetControlledAgent(0);
        CharacterViewsTest::TearDown();
    }
    static void PlayerCharacter(uint32_t player, AgentId agent) {
        ASSERT_TRUE(ChCliRecvPlayer(player, agent, 0, 0, 0, 0, L"Wren"));
        ChCliTestMakeCharacter(agent, kChCliRefPlayer + player);
        AgNotifyFlush();
        ASSERT_EQ(kAvTypeChar, AvGetViewType(agent));
    }
    static uint32_t NameColour(AgentId agent) {
        uint32_t colour = 0;
        EXPECT_TRUE(AvGetNameColor(&colour, agent, false));
        return colour;
    }
};

}  // namespace

// The server's control word makes the player's character the controlled
// one; when the server then has the player watch another player (observer
// mode), that character's view takes the controlled colour and the
// player's own gives it up.
TEST_F(ChCliViewTown, WatchingAnotherPlayerMovesTheControlledColour) {
    ASSERT_NO_FATAL_FAILURE(PlayerCharacter(kOwnPlayer, kOwn));
    ASSERT_NO_FATAL_FAILURE(PlayerCharacter(kOtherPlayer, kOther));
    AgNotifyPost(kAgNotifyServerEvent, kOwn, kOwn, kControl);
    AgNotifyFlush();
    ASSERT_EQ(kOwn, ChCliGetControlledAgentId());
    EXPECT_EQ(kControlledColour, NameColour(kOwn));
    EXPECT_EQ(kPlayerColour, NameColour(kOther));
    ASSERT_TRUE(ChCliRecvObserveAgent(kOther, 0));
    EXPECT_EQ(kPlayerColour, NameColour(kOwn));
    EXPECT_EQ(kControlledColour, NameColour(kOther));
}

// Another player's name darkens from rank 2 on, as the server ranks it.
TEST_F(ChCliViewTown, AnotherPlayersRankDarkensItsName) {
    ASSERT_NO_FATAL_FAILURE(PlayerCharacter(kOtherPlayer, kOther));
    static const struct {
        uint32_t rank, colour;
    } kCases[] = {{0, kPlayerColour}, {1, kPlayerColour}, {2, kRankedColour}, {7, kRankedColour}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.rank);
        ASSERT_TRUE(ChCliRecvPlayerRank(kOtherPlayer, c.rank));
        EXPECT_EQ(c.colour, NameColour(kOther));
    }
}
