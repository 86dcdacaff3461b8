#include "CharacterViewsTest.h"
#include "../Mission/MsCliTestSupport.h"
#include "AvChar.h"
#include "ChCliLocal.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "PyCliTestSupport.h"

// The party and character clients and the agent views together on an
// explorable map: which characters the views mark as the own party's (the
// targetable allies), as the party client holds them and the character
// client's party check accepts them, and the mark a member gains when it
// joins after its view was made.

using namespace PartyMsg;

namespace {

constexpr uint32_t kExplorable = 1, kMap = 40;
constexpr uint32_t kOwnParty = 7, kOtherParty = 8;
constexpr uint32_t kOwnPlayer = 3, kMatePlayer = 4, kStrangerPlayer = 5;
constexpr AgentId kOwn = 41, kMate = 42, kStranger = 43, kHenchman = 44, kHero = 45, kMinion = 46, kLoner = 47;
constexpr uint32_t kHenchmanNpc = 1, kHeroNpc = 2, kMinionNpc = 3;
constexpr uint32_t kMinionTeam = 2;
constexpr uint32_t kControl = 1;  // the server's control flags: the player steers it
// Appearance flags of the NPC records: a henchman, a hero.
constexpr uint32_t kHenchmanFlag = 0x10, kHeroFlag = 0x20;

class PyCliViews : public CharacterViewsTest {
protected:
    ConstTableSwap<ConstMission::CMap> maps{ConstMissionTable(), std::vector<ConstMission::CMap>(kMap + 1)};
    static inline ChCliLinks links{};

    void SetUp() override {
        CharacterViewsTest::SetUp();
        // The map client's own answers, and the party client's own party
        // checks (the character client's defaults); only the minions' team
        // is the test's: its one party is the own party.
        ChCliSetLinks(nullptr);
        links = ChCliGetLinks();
        links.missionMap = MsCliGetMissionMap;
        links.playerNumber = MsCliGetPlayerNumber;
        links.teamParty = [](uint32_t team, uint32_t index) {
            return team == kMinionTeam && index == 0 ? kOwnParty : 0u;
        };
        ChCliSetLinks(&links);
        // An explorable map, as the server's map info says before the views start.
        MsCliOnMsg19E(MsCliRecord(MissionMsg::k19E).U32(1, kOwnPlayer).U32(2, kMap).U32(3, kExplorable).Data(),
                      nullptr);
        AgentViewShutdown();
        AgentViewInit();
        ASSERT_NO_FATAL_FAILURE(Npc(kHenchmanNpc, kHenchmanFlag));
        ASSERT_NO_FATAL_FAILURE(Npc(kHeroNpc, kHeroFlag));
        ASSERT_NO_FATAL_FAILURE(Npc(kMinionNpc, 0));
    }
    void TearDown() override {
        AvSetControlledAgent(0);
        CharacterViewsTest::TearDown();
    }

    // The server sends a party whole: its players, then the own party's id.
    static void Party(uint32_t id, std::initializer_list<uint32_t> players) {
        PyCliDeliver(PyCliOnMsg1D7, kS1D7, {id});
        for (uint32_t p : players)
            PyCliDeliver(PyCliOnMsg1D0, kS1D0, {id, p, 0});
        PyCliDeliver(PyCliOnMsg1D8, kS1D8, {id});
    }
    static void Henchman() { PyCliDeliver(PyCliOnMsg1C4, kS1C4, {kOwnParty, kHenchman, L"Hench", 1, 2}); }
    static void Hero() { PyCliDeliver(PyCliOnMsg1C7, kS1C7, {kOwnParty, kOwnPlayer, kHero, 9, 0}); }
    static void Minion() { ASSERT_TRUE(ChCliRecvMinionAdd(kMinion, kMinionTeam, kChCliRefNpc + kMinionNpc)); }

    static void PlayerCharacter(uint32_t player, AgentId agent) {
        ASSERT_TRUE(ChCliRecvPlayer(player, agent, 0, 0, 0, 0, L"Wren"));
        ChCliTestMakeCharacter(agent, kChCliRefPlayer + player);
        AgNotifyFlush();
        ASSERT_EQ(kAvTypeChar, AvGetViewType(agent));
    }
    // The player's own character, steered by the player: the character
    // client's party check reads every other agent against it.
    static void OwnCharacter() {
        ASSERT_NO_FATAL_FAILURE(PlayerCharacter(kOwnPlayer, kOwn));
        AgNotifyPost(kAgNotifyServerEvent, kOwn, kOwn, kControl);
        AgNotifyFlush();
        ASSERT_EQ(kOwn, ChCliGetControlledAgentId());
    }
    // Every character of the tests but the own one.
    static void OtherCharacters() {
        ASSERT_NO_FATAL_FAILURE(PlayerCharacter(kMatePlayer, kMate));
        ASSERT_NO_FATAL_FAILURE(PlayerCharacter(kStrangerPlayer, kStranger));
        ASSERT_NO_FATAL_FAILURE(NpcAgent(kHenchman, kHenchmanNpc));
        ASSERT_NO_FATAL_FAILURE(NpcAgent(kHero, kHeroNpc));
        ASSERT_NO_FATAL_FAILURE(NpcAgent(kMinion, kMinionNpc));
        ASSERT_NO_FATAL_FAILURE(NpcAgent(kLoner, kHenchmanNpc));
    }
    static bool Marked(AgentId agent) {
        IAgentView* view = AvGetCharView(agent);
        EXPECT_NE(nullptr, view) << "agent " << agent << " has no character view";
        return view && (AvCharOf(view)->charFlags & kAvCharParty);
    }
};

}  // namespace

// With the own party whole before the characters enter, each view takes
// its mark as it is made: the own party's players (the player's own
// character too, which the character client's check leaves out), its
// henchman and hero, and its minion, which only the character client's
// check knows; neither a player of another party nor a henchman of none.
TEST_F(PyCliViews, TheOwnPartysMembersAreMarkedAsTheirViewsAreMade) {
    Party(kOwnParty, {kOwnPlayer, kMatePlayer});
    PyCliDeliver(PyCliOnMsg1B7, kS1B7, {kOwnParty, 1});
    Party(kOtherParty, {kStrangerPlayer});
    Henchman();
    Hero();
    ASSERT_NO_FATAL_FAILURE(Minion());
    ASSERT_NO_FATAL_FAILURE(OwnCharacter());
    ASSERT_NO_FATAL_FAILURE(OtherCharacters());
    static const struct {
        const char* name;
        AgentId agent;
        bool marked;
    } kCases[] = {
        {"own character", kOwn, true},
        {"party player", kMate, true},
        {"other party's player", kStranger, false},
        {"party henchman", kHenchman, true},
        {"party hero", kHero, true},
        {"party minion", kMinion, true},
        {"henchman of no party", kLoner, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.marked, Marked(c.agent));
    }
}

// A member that joins after its view was made gains the mark when the
// party client refreshes the views: the party sent whole again with a new
// player, a henchman or hero added, a minion the character client adds.
TEST_F(PyCliViews, AMemberJoiningLaterIsMarked) {
    Party(kOwnParty, {kOwnPlayer});
    PyCliDeliver(PyCliOnMsg1B7, kS1B7, {kOwnParty, 1});
    ASSERT_NO_FATAL_FAILURE(OwnCharacter());
    ASSERT_NO_FATAL_FAILURE(OtherCharacters());
    static const struct {
        const char* name;
        AgentId agent;
        void (*join)();
    } kCases[] = {
        {"player", kMate, [] { Party(kOwnParty, {kOwnPlayer, kMatePlayer}); }},
        {"henchman", kHenchman, Henchman},
        {"hero", kHero, Hero},
        {"minion", kMinion, Minion},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Marked(c.agent));
        c.join();
        EXPECT_TRUE(Marked(c.agent));
    }
    EXPECT_FALSE(Marked(kStranger));
    EXPECT_FALSE(Marked(kLoner));
}
