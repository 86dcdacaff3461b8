#include "ChCliObserver.h"
#include "ChCliStoreTestSupport.h"
#include "AvAgent.h"
#include "ChCliCharacterInfo.h"

namespace {

using Lines = std::vector<std::string>;

// The views as the ranking drives them, and the rankings it announced, as
// lines of ChCliHeard in order.
struct ObserverViews {
    static inline AgentId selected = 0;
    static void Follow(AgentId agent) { ChCliHeard::Add("follow " + std::to_string(agent)); }
    static void FollowRecord(AgentId agent) { ChCliHeard::Add("follow record " + std::to_string(agent)); }
    static AgentId Selected() { return selected; }
    static constexpr ChCliObserverViews kViews = {Follow, FollowRecord, Selected};

    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t) {
        std::string line;
        if (code == kChCliEventObserverRanking.code) {
            const auto* r = reinterpret_cast<const ChCliObserverRanking*>(wparam);
            line = "rank";
            for (uint32_t i = 0; i < r->count; ++i)
                line += " " + std::to_string(r->groups[i]);
        } else {
            // The views' own announcement of an agent followed by its record.
            struct Placement {
                AgentId agent;
                float x, y;
                uint32_t plane, word;
            };
            const auto* p = reinterpret_cast<const Placement*>(wparam);
            line = "observe " + std::to_string(p->agent) + " at " + std::to_string(int(p->x)) + "," +
                   std::to_string(int(p->y)) + " plane " + std::to_string(p->plane);
        }
        ChCliHeard::Add(line);
    }
};

class ChCliObserverTest : public ChCliTest {
protected:
    static constexpr AgentId kRecordAgent = 50;

    void SetUp() override {
        ChCliTest::SetUp();
        ChCliStores::Start();
        ObserverViews::selected = 0;
        ChCliSetObserverViews(&ObserverViews::kViews);
        FrRegisterBroadcast(ObserverViews::Receive, kChCliEventObserverRanking.code);
        FrRegisterBroadcast(ObserverViews::Receive, kAvEventObserveAgent.code);
    }
    void TearDown() override {
        FrUnregisterBroadcast(ObserverViews::Receive, kAvEventObserveAgent.code);
        FrUnregisterBroadcast(ObserverViews::Receive, kChCliEventObserverRanking.code);
        ChCliSetObserverViews(nullptr);
        ChCliStores::Stop();
        ChCliTest::TearDown();
    }

    // A player's character agent in a group (its allegiance word) at (x, 0).
    static void Player(uint32_t number, AgentId agent, uint32_t group, float x) {
        ASSERT_TRUE(ChCliRecvPlayer(number, agent, 0, 0, 0, 0, L"Player"));
        Character(agent, kChCliRefPlayer + number, group, x);
    }
    static void Character(AgentId agent, uint32_t nameRef, uint32_t group, float x) {
        AgCreateInfo info = ChCliTestCharacterInfo(agent, nameRef, 1, group);
        info.position = {x, 0, 0, 0};
        ASSERT_TRUE(AgCreateAgent(&info));
    }
    // The info record the watched-by-record agent is known by, at (x, y).
    static void Record(AgentId agent, float x, float y) {
        ASSERT_TRUE(ChCliRecvMarker(agent, x, y, 2, 0, 0, 0, L""));
    }
    static float ScoreOf(uint32_t group) {
        for (const ChCli::CObserverGroup& g : Context()->observer.groups)
            if (g.key == group)
                return g.score;
        return -1.0f;
    }
};

TEST_F(ChCliObserverTest, NothingWatchedAnnouncesNothingAndArmsNoTimer) {
    Player(1, 11, 7, 0);
    ObserverRank();
    // A watched agent that is not in the world and no info record: no spot
    // to rank around.
    ASSERT_TRUE(ChCliRecvObserveAgent(99, 0));
    EXPECT_EQ(Lines{"follow 99"}, ChCliHeard::Take());
    EXPECT_FALSE(ObserverIsTimerArmed(nullptr));
    AgWorldAdvance(kAgWorldServer, 3 * kChCliObserverPeriod);
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
}

// Around an info record at the origin: each group holds one agent at a
// distance, and its score is that agent's share.
TEST_F(ChCliObserverTest, ScoresByDistanceFromTheWatchedSpot) {
    static const struct {
        float x;
        float score;
    } kCases[] = {
        {0, 1.0f},         {1250, 1.0f},  {1251, 0.5f},  {-2000, 0.5f},
        {2001, 0.25f},     {3000, 0.25f},
    };
    Record(kRecordAgent, 0, 0);
    uint32_t n = 1;
    for (const auto& c : kCases) {
        Player(n, 100 + n, n, c.x);
        ++n;
    }
    ASSERT_TRUE(ChCliRecvObserveStop(kRecordAgent, 0));
    n = 1;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(c.score, ScoreOf(n++));
    }
}

TEST_F(ChCliObserverTest, OneNearAgentRanksAboveThreeFarOnes) {
    Record(kRecordAgent, 0, 0);
    Player(1, 11, 300, 2500);  // three far: 0.75
    Player(2, 12, 300, 2600);
    Player(3, 13, 300, -2700);
    Player(4, 14, 200, 1000);   // one near: 1.0
    Player(5, 15, 100, 1500);   // one in the middle: 0.5
    Player(6, 16, 0, 10);       // no group: never ranked
    ChCliHeard::Take();
    ASSERT_TRUE(ChCliRecvObserveStop(kRecordAgent, 1));
    EXPECT_EQ((Lines{"select 0", "follow record 50", "rank 200 300 100"}), ChCliHeard::Take());
    EXPECT_EQ(0.75f, ScoreOf(300));
    EXPECT_EQ(-1.0f, ScoreOf(0));
    EXPECT_EQ(kRecordAgent, ObserverGetWatchedRecord());
    EXPECT_EQ(0u, ObserverGetWatchedAgent());
}

// The watched agent and the selected one count 100 each, whatever the crowd.
TEST_F(ChCliObserverTest, WatchedAndSelectedAgentsOutweighAnyCrowd) {
    Player(1, 11, 1, 0);
    for (uint32_t i = 0; i < 5; ++i)
        Player(2 + i, 12 + i, 2, float(10 * i));
    Player(8, 20, 3, 2900);
    ChCliHeard::Take();
    ASSERT_TRUE(ChCliRecvObserveAgent(11, 0));
    EXPECT_EQ((Lines{"follow 11", "rank 1 2 3"}), ChCliHeard::Take());
    EXPECT_EQ(100.0f, ScoreOf(1));
    EXPECT_EQ(5.0f, ScoreOf(2));

    ObserverViews::selected = 20;
    ObserverRank();
    EXPECT_EQ(Lines{"rank 1 3 2"}, ChCliHeard::Take());
    EXPECT_EQ(100.0f, ScoreOf(3));

    // Selection comes with the message after the watch.
    ObserverViews::selected = 0;
    ASSERT_TRUE(ChCliRecvObserveAgent(20, 1));
    EXPECT_EQ((Lines{"follow 20", "rank 3 2 1", "select 20"}), ChCliHeard::Take());
}

// Non-player characters count only with one of the three state bits.
TEST_F(ChCliObserverTest, OnlyMarkedNonPlayerCharactersCount) {
    Record(kRecordAgent, 0, 0);
    Player(1, 11, 4, 100);
    Character(30, kChCliRefNpc + 1, 4, 200);
    Character(31, kChCliRefNpc + 2, 4, 300);
    Character(32, kChCliRefNpc + 3, 4, 400);
    Character(33, kChCliRefNpc + 4, 4, 500);
    ChCliTest::Character(31)->state |= kCharBaseKeepCache;
    ChCliTest::Character(32)->state |= kCharBaseNpcFlag5;
    ChCliTest::Character(33)->state |= kCharBaseInParty;
    ASSERT_TRUE(ChCliRecvObserveStop(kRecordAgent, 0));
    EXPECT_EQ(4.0f, ScoreOf(4));
}

TEST_F(ChCliObserverTest, RanksEveryPeriodWhileSomethingIsWatched) {
    Player(1, 11, 1, 0);
    AgWorldSetTime(kAgWorldServer, 1000);
    ASSERT_TRUE(ChCliRecvObserveAgent(11, 0));
    ChCliHeard::Take();
    uint32_t due = 0;
    ASSERT_TRUE(ObserverIsTimerArmed(&due));
    EXPECT_EQ(1000 + kChCliObserverPeriod, due);

    AgWorldAdvance(kAgWorldServer, kChCliObserverPeriod - 1);
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    AgWorldAdvance(kAgWorldServer, 1);
    EXPECT_EQ(Lines{"rank 1"}, ChCliHeard::Take());
    ASSERT_TRUE(ObserverIsTimerArmed(&due));
    EXPECT_EQ(1000 + 2 * kChCliObserverPeriod, due);

    // A request in between moves the next one a whole period on.
    AgWorldAdvance(kAgWorldServer, 2000);
    ObserverRank();
    EXPECT_EQ(Lines{"rank 1"}, ChCliHeard::Take());
    AgWorldAdvance(kAgWorldServer, kChCliObserverPeriod - 1);
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    AgWorldAdvance(kAgWorldServer, 1);
    EXPECT_EQ(Lines{"rank 1"}, ChCliHeard::Take());

    // The game's end watches nothing more.
    ChCliContextReset();
    EXPECT_FALSE(ObserverIsTimerArmed(nullptr));
    EXPECT_EQ(0u, ObserverGetWatchedAgent());
    AgWorldAdvance(kAgWorldServer, 2 * kChCliObserverPeriod);
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
}

// The watched agent leaves: the next ranking finds no spot and the timer
// stops.
TEST_F(ChCliObserverTest, TimerStopsWhenTheWatchedAgentLeaves) {
    Player(1, 11, 1, 0);
    Player(2, 12, 2, 10);
    ASSERT_TRUE(ChCliRecvObserveAgent(12, 0));
    ChCliHeard::Take();
    AgRemoveAgent(12);
    AgNotifyFlush();
    ChCliHeard::Take();
    AgWorldAdvance(kAgWorldServer, kChCliObserverPeriod);
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    EXPECT_FALSE(ObserverIsTimerArmed(nullptr));
}

TEST_F(ChCliObserverTest, WatchingAnAgentWithoutInfoRecordIsRefused) {
    LogWatch log;
    Player(1, 11, 1, 0);
    ASSERT_TRUE(ChCliRecvObserveAgent(11, 0));
    ChCliHeard::Take();
    static const AgentId kAgents[] = {kRecordAgent, kChCliMarkerMax, 0xFFFFFFFF, 0};
    for (AgentId agent : kAgents) {
        SCOPED_TRACE(agent);
        EXPECT_FALSE(ChCliRecvObserveStop(agent, 0));
        const std::wstring line = L"ChCliApi: ChCliRecvObserveStop(): agent " + std::to_wstring(agent) +
                                  L" has no info record";
        EXPECT_EQ(1, log.Count(line.c_str()));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
        EXPECT_EQ(11u, ObserverGetWatchedAgent());
    }
    // A record removed is no record either.
    Record(kRecordAgent, 5, 5);
    ASSERT_TRUE(ChCliRecvMarkerRemove(kRecordAgent));
    EXPECT_FALSE(ObserverWatchAgentRecord(kRecordAgent));
    EXPECT_EQ(1, log.Count(L"ObserverWatchAgentRecord(): agent 50 has no info record"));
    EXPECT_EQ(11u, ObserverGetWatchedAgent());
}

// Without a stand-in the views follow the record themselves and announce
// its placement.
TEST_F(ChCliObserverTest, TheViewsFollowTheInfoRecord) {
    ChCliSetObserverViews(nullptr);
    Record(kRecordAgent, 300, -400);
    ChCliHeard::Take();
    ASSERT_TRUE(ChCliRecvObserveStop(kRecordAgent, 0));
    EXPECT_EQ((Lines{"select 0", "observe 50 at 300,-400 plane 2", "rank"}), ChCliHeard::Take());
}

}  // namespace
