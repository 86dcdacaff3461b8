#include "AgTestSupport.h"
#include "LogWatch.h"
#include "MsgChannel.h"
#include <cstring>

// The agent messages' handlers, reached through the rows the engine
// registered on the game channel, with records as a connection unpacks
// them: the id, then one 32-bit slot per field.
namespace {

uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// What the handlers may change, for both worlds and the clocks.
struct Snapshot {
    std::vector<uint32_t> words;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take() {
    Snapshot s;
    for (uint32_t world : {kAgWorldServer, kAgWorldDisplay}) {
        AgWorld* w = AgWorldGet(world);
        s.words.push_back(w->timers.time);
        for (AgAgentRec* a : w->agents) {
            if (!a) {
                s.words.push_back(0);
                continue;
            }
            for (uint32_t v : {a->id, a->dataWord, a->flags, a->arrivalTime, a->turnEndTime, a->baseTime,
                               Bits(a->base.x), Bits(a->base.y), a->base.plane, Bits(a->goal.x), Bits(a->goal.y),
                               Bits(a->velocity[0]), Bits(a->velocity[1]), Bits(a->facing[0]), Bits(a->facing[1]),
                               Bits(a->speed), Bits(a->speedFactor), a->facingMode, a->allegiance})
                s.words.push_back(v);
        }
    }
    s.words.push_back(uint32_t(AgContextGet()->displayLag));
    s.words.push_back(AgContextGet()->starvation);
    return s;
}

class AgMsg : public AgTest {
protected:
    // The record goes to the handler of its id's row.
    static void Receive(std::vector<uint32_t> record) {
        CMsgChannel* channel = MsgChannelAcquire(kMsgProtocolGame, kMsgSideClient, nullptr);
        ASSERT_TRUE(channel);
        const MsgRecvRow* row = MsgChannelRecvRow(channel, record[0]);
        MsgChannelRelease(channel);
        ASSERT_TRUE(row);
        EXPECT_EQ(1u, row->handler(record.data(), nullptr));  // the connection goes on
    }
    // A creation record of a standing agent at (x, y) on plane 0.
    static std::vector<uint32_t> Create(AgentId id, float x, float y, uint32_t type = 1) {
        return {0x21,    id,      0xD000 + id, type, kAgFlagSolid, Bits(x), Bits(y), 0, Bits(1), Bits(0),
                1,       Bits(200), Bits(1),  Bits(20), 0,       Bits(10), 0,      0, AgGetTime(), 0,
                Bits(0), Bits(0), Bits(0),    Bits(0),  0,       0,        Bits(0), Bits(0), 0};
    }
    static void Moving(AgentId id, float x, float y) {
        const AgPos goal = {x, y, 0, 0};
        AgAgentMoveTo(Server(id), goal, 0, -1);
        AgAgentMoveTo(Display(id), goal, 0, -1);
    }
};

}  // namespace

TEST_F(AgMsg, TimeStepOfZeroResetsStarvationLagAndFlushes) {
    Receive(Create(1, 0, 0));
    RunDisplay(300);
    AgContextGet()->starvation = 900;
    AgNotifyPost(kAgNotifyServerEvent, 1, 1, 5);
    size_t seen = AgTestLog::seen.size();
    Receive({0x1F, 0});
    EXPECT_EQ(0u, AgContextGet()->starvation);
    EXPECT_EQ(-300, AgContextGet()->displayLag);
    ASSERT_EQ(seen + 1, AgTestLog::seen.size());
    EXPECT_EQ(5u, AgTestLog::seen.back().value);
}

// Behind by more than a second the display world catches up at once;
// more than ten seconds ahead it is put behind by the largest step, and
// the next time step levels it.
TEST_F(AgMsg, TimeStepBringsAStrayDisplayClockBack) {
    static const struct {
        uint32_t serverStep, displayAhead;
        uint32_t displayAfter;  // display time after the step
        int32_t lag;
    } kCases[] = {
        {1000, 0, 0, 1000},
        {1001, 0, 1001, 0},
        {0, 10000, 10000, -10000},
        {0, 10001, 10001u + 0x7FFFFFFFu, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.serverStep << " " << c.displayAhead);
        AgWorldSetTime(kAgWorldServer, 0);
        AgWorldSetTime(kAgWorldDisplay, 0);
        RunDisplay(int32_t(c.displayAhead));
        Receive({0x1F, c.serverStep});
        EXPECT_EQ(c.serverStep, AgGetTime());
        EXPECT_EQ(c.displayAfter, AgWorldGet(kAgWorldDisplay)->timers.time);
        EXPECT_EQ(c.lag, AgContextGet()->displayLag);
        if (c.lag == 0) {
            Receive({0x1F, 0});
            EXPECT_EQ(AgGetTime(), AgWorldGet(kAgWorldDisplay)->timers.time);
        }
    }
}

TEST_F(AgMsg, RemovingEveryAgentWaitsForTheNextFlush) {
    for (AgentId id : {1u, 2u, 5u})
        Receive(Create(id, float(id) * 100, 0));
    size_t seen = AgTestLog::seen.size();
    Receive({0x23, 0, 0});
    for (AgentId id : {1u, 2u, 5u}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Server(id)->flags & kAgFlagRemoved);
        EXPECT_TRUE(Display(id)->flags & kAgFlagRemoved);
        EXPECT_FALSE(AgIsAgentActive(id));
    }
    EXPECT_EQ(seen, AgTestLog::seen.size());
    AgNotifyFlush();
    std::vector<AgentId> removed;
    for (size_t i = seen; i < AgTestLog::seen.size(); ++i) {
        EXPECT_EQ(uint32_t(kAgNotifyRemoved), AgTestLog::seen[i].kind);
        removed.push_back(AgTestLog::seen[i].agent);
    }
    EXPECT_EQ((std::vector<AgentId>{5, 2, 1}), removed);  // highest first
    for (AgentId id : {1u, 2u, 5u})
        EXPECT_FALSE(AgFindAgent(kAgWorldServer, id) || AgFindAgent(kAgWorldDisplay, id));
}

TEST_F(AgMsg, ServerEventReachesOnlyAnAgentThatExists) {
    Receive(Create(3, 0, 0));
    size_t seen = AgTestLog::seen.size();
    {
        LogWatch log;
        Receive({0x23, 4, 0x99});
        Receive({0x23, 400, 0x99});
        EXPECT_EQ(seen, AgTestLog::seen.size());
        EXPECT_TRUE(LogWatch::lines.empty());  // ignored, not refused
    }
    Receive({0x23, 3, 0x99});
    ASSERT_EQ(seen + 1, AgTestLog::seen.size());
    const AgSeen& s = AgTestLog::seen.back();
    EXPECT_EQ(uint32_t(kAgNotifyServerEvent), s.kind);
    EXPECT_EQ(3u, s.agent);
    EXPECT_EQ(3u, s.other);
    EXPECT_EQ(0x99u, s.value);
}

// While the player drives an agent (or drove it last), the server's
// facing and turns leave its display copy alone; stops and speeds do not.
TEST_F(AgMsg, FacingAndTurnsLeaveTheDrivenDisplayCopyAlone) {
    enum Driving { kNot, kDriven, kDrivenLast };
    static const struct {
        uint32_t id;
        Driving driving;
        bool displayChanges;
    } kCases[] = {
        {0x26, kNot, true},   {0x26, kDriven, false}, {0x26, kDrivenLast, false},
        {0x2E, kNot, true},   {0x2E, kDriven, false}, {0x2E, kDrivenLast, false},
        {0x2F, kNot, true},   {0x2F, kDriven, false}, {0x2F, kDrivenLast, false},
        {0x29, kDriven, true}, {0x29, kDrivenLast, true},
        {0x28, kDriven, true}, {0x28, kDrivenLast, true},
    };
    AgentId id = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " " << c.driving);
        Receive(Create(++id, 0, float(id) * 100));
        if (c.id == 0x2E) {
            AgAgentTurn(Server(id), 2.0f, 1.0f);
            AgAgentTurn(Display(id), 2.0f, 1.0f);
        }
        if (c.id == 0x29)
            Moving(id, 1000, float(id) * 100);
        if (c.driving != kNot)
            AgTrackSetLocal(id);
        if (c.driving == kDrivenLast)
            AgTrackRelease(id);
        ASSERT_EQ(c.driving != kNot, AgTrackIsLocal(id) != 0);
        struct Motion {
            float facing[2];
            uint32_t turnEnd, arrival;
            float speed;
            bool operator==(const Motion&) const = default;
        };
        auto motion = [](const AgAgentRec* a) {
            return Motion{{a->facing[0], a->facing[1]}, a->turnEndTime, a->arrivalTime, a->speed};
        };
        const Motion server = motion(Server(id)), display = motion(Display(id));
        switch (c.id) {
        case 0x26: Receive({0x26, id, Bits(0), Bits(1), 1}); break;
        case 0x2E: Receive({0x2E, id}); break;
        case 0x2F: Receive({0x2F, id, Bits(-2.0f), Bits(1.0f)}); break;
        case 0x29: Receive({0x29, id}); break;
        case 0x28: Receive({0x28, id, Bits(50)}); break;
        }
        EXPECT_EQ(c.displayChanges, !(display == motion(Display(id))));
        EXPECT_FALSE(server == motion(Server(id)));  // the server world takes every one
    }
}

// Moves and gaits act on the server world at once; the display world
// takes them over through the tracker on its next frame.
TEST_F(AgMsg, MovesAndGaitsReachTheDisplayThroughTheTracker) {
    static const struct {
        std::vector<uint32_t> gait;  // empty: none
        std::vector<uint32_t> move;
        float speedFactor;
        AgentId target;
    } kCases[] = {
        {{}, {0x2A, 1, Bits(800), Bits(0), 0, 0}, 1, 0},
        {{0x2C, 1, Bits(0.25f), 1}, {0x2A, 1, Bits(0), Bits(800), 0, 0}, 0.25f, 0},
        {{}, {0x2B, 1, Bits(-800), Bits(0), 0, 0, 2}, 1, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.move[2]);
        Receive(Create(1, 0, 0));
        Receive(Create(2, 0, 2000));
        if (!c.gait.empty())
            Receive(c.gait);
        Receive(c.move);
        AgPos goal = kAgNoPos;
        memcpy(&goal.x, &c.move[2], 4);
        memcpy(&goal.y, &c.move[3], 4);
        EXPECT_TRUE(AgSamePoint(goal, Server(1)->goal));
        EXPECT_EQ(c.speedFactor, Server(1)->speedFactor);
        EXPECT_EQ(c.target, Server(1)->target);
        EXPECT_FALSE(AgPosIsSet(Display(1)->goal));
        EXPECT_EQ(0u, Display(1)->arrivalTime);
        EXPECT_EQ(1.0f, Display(1)->speedFactor);
        AgAdvance(16);
        EXPECT_TRUE(AgSamePoint(goal, Display(1)->goal));
        EXPECT_EQ(c.speedFactor, Display(1)->speedFactor);
        EXPECT_NE(0u, Display(1)->arrivalTime);
        AgRemoveAll(1);
    }
}

TEST_F(AgMsg, RemoveDeliversTheRemovalThenDeletesBothRecords) {
    Receive(Create(4, 0, 0));
    Receive({0x22, 4});
    ASSERT_TRUE(Last(4));
    EXPECT_EQ(uint32_t(kAgNotifyRemoved), Last(4)->kind);
    EXPECT_TRUE(Last(4)->recordsAlive);
    EXPECT_FALSE(AgFindAgent(kAgWorldServer, 4));
    EXPECT_FALSE(AgFindAgent(kAgWorldDisplay, 4));
}

// The display copy's arrival and turn end move by the display world's
// distance from the server world; a result of 0 is kept as 1.
TEST_F(AgMsg, CreateShiftsTheTimesPerWorld) {
    static const struct {
        uint32_t serverTime, displayTime, arrival, turnEnd;
        uint32_t displayArrival, displayTurnEnd;
    } kCases[] = {
        {1000, 900, 1500, 1100, 1400, 1000},
        {100, 0, 100, 150, 1, 50},
        {500, 700, 600, 0, 800, 0},
    };
    AgentId id = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(++id);
        AgWorldSetTime(kAgWorldServer, c.serverTime);
        AgWorldSetTime(kAgWorldDisplay, c.displayTime);
        std::vector<uint32_t> r = Create(id, 0, float(id) * 200);
        r[16] = c.arrival;
        r[17] = c.turnEnd;
        r[20] = Bits(10);                              // velocity x
        r[22] = Bits(10), r[23] = Bits(float(id) * 200);  // goal
        r[26] = Bits(10), r[27] = Bits(float(id) * 200);  // destination
        Receive(r);
        EXPECT_EQ(c.arrival, Server(id)->arrivalTime);
        EXPECT_EQ(c.turnEnd, Server(id)->turnEndTime);
        EXPECT_EQ(c.displayArrival, Display(id)->arrivalTime);
        EXPECT_EQ(c.displayTurnEnd, Display(id)->turnEndTime);
    }
}

// The hash is the XOR of the raw words of velocity y, velocity x, plane,
// y and x: here 0x00000000 ^ 0x43480000 ^ 3 ^ 0xC2480000 ^ 0x42C80000.
TEST_F(AgMsg, SyncCheckComparesTheHash) {
    std::vector<uint32_t> r = Create(5, 100, -50);
    r[7] = 3;
    Receive(r);
    Server(5)->velocity[0] = 200;
    static const struct {
        uint32_t hash;
        bool suppress;
        int logged;
    } kCases[] = {{0xC3C80003, false, 0}, {0xC3C80002, false, 1}, {0xC3C80002, true, 0}, {0xC3C80003, true, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.hash << " " << c.suppress);
        if (c.suppress)
            AgSuppressSyncWarnings();
        LogWatch log;
        Snapshot before = Take();
        Receive({0x24, 5, c.hash});
        EXPECT_EQ(c.logged, log.Count(L"Agent 5 position out of sync with server"));
        EXPECT_TRUE(before == Take());
    }
}

// Server order alone can leave removals queued when the time is set: they
// are delivered first, and the clocks still move.
TEST_F(AgMsg, SetTimeDeliversWhatIsPendingFirst) {
    Receive(Create(2, 0, 0));
    Receive({0x1F, 300});
    AgContextGet()->starvation = 40;
    Receive({0x23, 0, 0});
    LogWatch log;
    Receive({0x20, 9000});
    ASSERT_TRUE(Last(2));
    EXPECT_EQ(uint32_t(kAgNotifyRemoved), Last(2)->kind);
    EXPECT_FALSE(AgFindAgent(kAgWorldServer, 2));
    EXPECT_EQ(9000u, AgGetTime());
    EXPECT_EQ(9000u, AgWorldGet(kAgWorldDisplay)->timers.time);
    EXPECT_EQ(0, AgContextGet()->displayLag);
    EXPECT_EQ(0u, AgContextGet()->starvation);
    EXPECT_TRUE(LogWatch::lines.empty());
}

// Recorded motion is in the old clock's times: after the clock is set
// back, steering starts from the next record.
TEST_F(AgMsg, SetTimeBackStartsTheRecordsAfresh) {
    Receive(Create(3, 0, 0));
    Receive({0x1F, 60000});
    Receive({0x2A, 3, Bits(1000), Bits(0), 0, 0});
    ASSERT_TRUE(AgTrackGet(3)->head);
    Receive({0x20, 100});
    EXPECT_FALSE(AgTrackGet(3)->head);
    Receive({0x2A, 3, Bits(0), Bits(1000), 0, 0});
    ASSERT_TRUE(AgTrackGet(3)->head);
    EXPECT_EQ(100u, AgTrackGet(3)->head->time);
    EXPECT_FALSE(AgTrackGet(3)->head->older);
    AgAdvance(16);
    EXPECT_TRUE(AgSamePoint(Server(3)->goal, Display(3)->goal));
}

// Setting the clock moves the agents' motion with it: a move under way
// keeps its remaining time (the server copy arrives, never runs past its
// end), and a stop or a removal finds it where it was.
TEST_F(AgMsg, SetTimeCarriesAMoveUnderWay) {
    static const struct {
        const char* what;
        uint32_t setTo;
        std::vector<uint32_t> then;
    } kCases[] = {
        {"forward, then a stop", 1000000, {0x29, 4}},
        {"forward, then a removal", 1000000, {0x22, 4}},
        {"back, then a stop", 10, {0x29, 4}},
        {"forward past the wrap, then a stop", 0xFFFFFF00u, {0x29, 4}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        AgWorldSetTime(kAgWorldServer, 5000);
        AgWorldSetTime(kAgWorldDisplay, 5000);
        Receive(Create(4, 0, 0));
        // 200 units a second: two seconds to the goal.
        Receive({0x2A, 4, Bits(400), Bits(0), 0, 0});
        Receive({0x1F, 500});
        AgPos before = AgAgentPosAt(Server(4), AgGetTime());
        uint32_t left = Server(4)->arrivalTime - AgGetTime();
        Receive({0x20, c.setTo});
        EXPECT_EQ(left, Server(4)->arrivalTime - AgGetTime());
        EXPECT_TRUE(AgSamePoint(before, AgAgentPosAt(Server(4), AgGetTime())));
        Receive(c.then);
        if (c.then[0] == 0x29) {
            EXPECT_TRUE(AgSamePoint(before, Server(4)->base));
            EXPECT_EQ(0u, Server(4)->arrivalTime);
            Receive({0x22, 4});
        }
        EXPECT_FALSE(AgFindAgent(kAgWorldServer, 4));
    }
}

// Without a stop the move ends on time by the new clock.
TEST_F(AgMsg, SetTimeForwardLetsTheMoveArrive) {
    Receive(Create(4, 0, 0));
    Receive({0x2A, 4, Bits(400), Bits(0), 0, 0});
    Receive({0x1F, 500});
    Receive({0x20, 700000});
    Receive({0x1F, 1499});
    EXPECT_NE(0u, Server(4)->arrivalTime);
    Receive({0x1F, 1});
    EXPECT_EQ(0u, Server(4)->arrivalTime);
    EXPECT_EQ(400.0f, Server(4)->base.x);
}

// Server data that the engine could meet only with an assertion: one log
// line naming the message and the agent, and neither world changes.
TEST_F(AgMsg, MessagesTheEngineCannotTakeAreDropped) {
    LoadMap();
    Receive(Create(1, 0, 0));
    Receive(Create(3, 300, 0));
    Receive(Create(6, 600, 0));
    Moving(6, 600, 900);
    Receive(Create(8, 800, 0));
    // Removed, and so until the next flush, which no refused message runs.
    AgAgentRemove(Server(8));
    AgAgentRemove(Display(8));
    const float far = 1e6f, nan = std::nanf("");
    static const struct {
        std::vector<uint32_t> record;
        const wchar_t* log;
    } kCases[] = {
        {{0x22, 2}, L"AgMsgRemove(): message 0x22 for agent 2 dropped: no such agent"},
        {{0x25, 70000, 1}, L"AgMsgDataWord(): message 0x25 for agent 70000 dropped"},
        {{0x29, 8}, L"AgMsgStop(): message 0x29 for agent 8 dropped: no such agent on the map"},
        {{0x2A, 8, Bits(10), Bits(10), 0, 0}, L"AgMsgMove(): message 0x2A for agent 8 dropped"},
        {{0x24, 2, 0}, L"AgMsgSyncCheck(): message 0x24 for agent 2 dropped"},
        {{0x30, 2, 0}, L"AgMsgAllegiance(): message 0x30 for agent 2 dropped"},
        {{0x1F, uint32_t(-5)}, L"AgMsgTimeStep(): message 0x1F for agent 0 dropped: negative time step"},
        {{0x2A, 1, Bits(far), Bits(0), 0, 0}, L"AgMsgMove(): message 0x2A for agent 1 dropped: goal off the map"},
        {{0x2B, 1, Bits(nan), Bits(0), 0, 0, 3}, L"AgMsgMoveToAgent(): message 0x2B for agent 1 dropped: goal off"},
        {{0x2D, 3, Bits(0), Bits(-far), 0}, L"AgMsgPlace(): message 0x2D for agent 3 dropped: position off the map"},
        {{0x27, 6, kAgFlagSolid | kAgFlagNoBody}, L"AgMsgFlags(): message 0x27 for agent 6 dropped: body changes"},
        {{0x2F, 1, Bits(1), Bits(0)}, L"AgMsgTurn(): message 0x2F for agent 1 dropped: angle or turn rate"},
        {{0x2F, 1, Bits(1), Bits(-1)}, L"AgMsgTurn(): message 0x2F for agent 1 dropped: angle or turn rate"},
        {{0x2F, 1, Bits(7), Bits(1)}, L"AgMsgTurn(): message 0x2F for agent 1 dropped: angle or turn rate"},
        {{0x2C, 1, Bits(2), 1}, L"AgMsgGait(): message 0x2C for agent 1 dropped: speed factor"},
        {{0x2C, 1, Bits(0.5f), 16}, L"AgMsgGait(): message 0x2C for agent 1 dropped: speed factor"},
        {{0x28, 3, Bits(-1)}, L"AgMsgSpeed(): message 0x28 for agent 3 dropped: speed out of range"},
        {{0x26, 3, Bits(1), Bits(0), 16}, L"AgMsgFacing(): message 0x26 for agent 3 dropped: direction"},
        {{0x26, 3, Bits(INFINITY), Bits(0), 1}, L"AgMsgFacing(): message 0x26 for agent 3 dropped: direction"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.record[0] << " " << c.record[1]);
        LogWatch log;
        Snapshot before = Take();
        Receive(c.record);
        EXPECT_EQ(1, log.Count(c.log));
        EXPECT_EQ(1u, LogWatch::lines.size());
        EXPECT_TRUE(before == Take());
    }
}

// Creations are checked whole before the server world's copy is made.
TEST_F(AgMsg, CreationsTheEngineCannotTakeAreDropped) {
    Receive(Create(1, 0, 0));
    static const struct {
        std::vector<uint32_t> (*make)();
        const wchar_t* log;
    } kCases[] = {
        {[] { return Create(1, 50, 0); }, L"agent 1 dropped: id already in use"},
        {[] { return Create(2, INFINITY, INFINITY); }, L"agent 2 dropped: position missing or off the map"},
        {[] { return Create(2, 0, 5000); }, L"agent 2 dropped: position missing or off the map"},
        {[] { return Create(2, 0, 0, 7); }, L"agent 2 dropped: type not registered"},
        {[] { return Create(2, 0, 0, 0); }, L"agent 2 dropped: type not registered"},
    };
    for (const auto& c : kCases) {
        std::vector<uint32_t> r = c.make();
        SCOPED_TRACE(r[1]);
        LogWatch log;
        Snapshot before = Take();
        size_t created = AgTestLog::created.size();
        Receive(r);
        EXPECT_EQ(1, log.Count((std::wstring(L"AgMsgCreate(): message 0x21 for ") + c.log).c_str()));
        EXPECT_TRUE(before == Take());
        EXPECT_EQ(created, AgTestLog::created.size());  // no type callback ran
    }
}

// A gait must be followed by its move before the agent's timer may run:
// one still waiting at the next time step is dropped, and the agent
// keeps the gait it had.
TEST_F(AgMsg, GaitWithoutItsMoveIsDroppedAtTheTimeStep) {
    std::vector<uint32_t> r = Create(1, 0, 0);
    r[16] = 500;                                     // arrival
    r[20] = Bits(200);                               // velocity x
    r[22] = Bits(100), r[26] = Bits(100);            // goal and destination x
    Receive(r);
    Receive(Create(2, 0, 500));
    Receive({0x2C, 1, Bits(0.5f), 2});
    Receive({0x2C, 1, Bits(0.25f), 3});
    Receive({0x2C, 2, Bits(0.5f), 2});
    Receive({0x2A, 2, Bits(300), Bits(500), 0, 0});
    LogWatch log;
    Receive({0x1F, 1000});
    EXPECT_EQ(1, log.Count(L"AgMsgTimeStep(): message 0x2C for agent 1 dropped"));
    EXPECT_EQ(1u, LogWatch::lines.size());
    EXPECT_EQ(1.0f, Server(1)->speedFactor);
    EXPECT_EQ(1u, Server(1)->facingMode);
    EXPECT_FALSE(Server(1)->flags & kAgFlagGaitPending);
    EXPECT_EQ(100.0f, Server(1)->base.x);  // arrived on the way
    EXPECT_EQ(0.5f, Server(2)->speedFactor);
    EXPECT_EQ(2u, Server(2)->facingMode);
}
