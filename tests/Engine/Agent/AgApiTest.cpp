/*
 * Tests the agent API against per-thread property contexts: each test makes a slot set current
 * with ExeThreadSetSlots before calling the Ag functions, and sets the slots back to null before
 * PropContextDestroy. The AgApi tests use the AgTest fixture, which makes agents through Make and
 * reaches each agent's server and display world copies through Server and Display. Notifications
 * reach AgTestLog only when AgNotifyFlush runs. Refusals are checked through LogWatch, which
 * counts the log lines carrying a given text.
 */
#include "Agent.h"
#include "ExeTime.h"
#include "Prop.h"
#include <gtest/gtest.h>

namespace {

// The connection lives in the agent context of the current slot set: each
// set has its own, and taking it back leaves null.
TEST(Ag, GameConnectionIsKeptPerContext) {
    PropContext* first = PropContextCreate(kPropInteractive | kPropNoCreate);
    PropContext* second = PropContextCreate(kPropInteractive | kPropNoCreate);
    // The test only stores this address through AgSetConnection and compares what AgGetConnection
    // returns.
    auto* connection = reinterpret_cast<CMsgConn*>(uintptr_t(0x1000));

    ExeThreadSetSlots(first);
    EXPECT_EQ(nullptr, AgGetConnection());
    AgSetConnection(nullptr);  // nothing to take back: no context made
    EXPECT_EQ(nullptr, PropGet(kPropSlotAgents));
    // A non-null connection creates the agent context, which the next check sees in kAgSlotAgents.
    AgSetConnection(connection);
    EXPECT_EQ(connection, AgGetConnection());
    EXPECT_NE(nullptr, PropGet(kPropSlotAgents));

    ExeThreadSetSlots(second);
    // The second set has no agent context yet, so it reports no connection even though the first
    // set holds one.
    EXPECT_EQ(nullptr, AgGetConnection());

    ExeThreadSetSlots(first);
    AgSetConnection(nullptr);
    EXPECT_EQ(nullptr, AgGetConnection());

    // Neither context is current on this thread when it is destroyed.
    ExeThreadSetSlots(nullptr);
    // The context made for the first set goes with it.
    PropContextDestroy(first);
    PropContextDestroy(second);
}

}  // namespace

#include "AgTestSupport.h"
#include "LogWatch.h"

namespace {

// The connection and the timers share one context: handing a connection
// over and taking it back leaves the server world's queue working.
class Node : public AgTimerNode {
public:
    uint32_t fired = 0;
    // Each firing is counted, and the node unschedules itself, so the count at 559 shows how many
    // times the queue delivered it.
    void OnTimer() override {
        ++fired;
        AgUnschedule(this);
    }
};

TEST(Ag, ConnectionAndTimerShareOneContext) {
    PropContext* props = PropContextCreate(kPropInteractive | kPropNoCreate);
    ExeThreadSetSlots(props);
    auto* connection = reinterpret_cast<CMsgConn*>(uintptr_t(0x2000));
    AgSetConnection(connection);
    Node node;
    AgScheduleServer(&node, 5);
    // Handing over the same connection again while the node is queued must leave the server queue
    // as it was.
    AgSetConnection(connection);
    AgScheduleServer(&node, 7);
    // The node is scheduled twice, at 5 and then at 7, yet over the advance to 10 it fires once,
    // and the call returns -1.
    EXPECT_EQ(-1, AgWorldAdvance(kAgWorldServer, 10));
    EXPECT_EQ(1u, node.fired);
    EXPECT_EQ(connection, AgGetConnection());
    AgSetConnection(nullptr);
    EXPECT_EQ(nullptr, AgGetConnection());
    // After the connection is taken back, the server queue still accepts the node.
    AgScheduleServer(&node, 12);
    EXPECT_TRUE(node.IsScheduled());
    // The node lives on the stack, so it leaves the queue before the context is destroyed.
    AgUnschedule(&node);
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
}

using AgApi = AgTest;

TEST_F(AgApi, RegisterTypeSetsTheMargin) {
    // The fixture registered type 3, so registration stored its callback, a zero reserved field
    // and the margin 56; slot 6 was never registered and keeps a null callback.
    const AgTypeRow& row = AgContextGet()->types[3];
    EXPECT_EQ(&AgTestTypeCallback<3>, row.callback);
    EXPECT_EQ(0u, row.reserved);
    EXPECT_EQ(56.0f, row.margin);
    EXPECT_EQ(nullptr, AgContextGet()->types[6].callback);
}

TEST_F(AgApi, MapBoundsGrowAndSetTheGrid) {
    static const struct {
        float rect[4];
        float bounds[4];
        int8_t grid[4];
    } kCases[] = {
        {{-3072, -3072, 3072, 3072}, {-4096, -4096, 4096, 4096}, {-2, -2, 3, 3}},
        {{0, 0, 10000, 5000}, {-1024, -1024, 11024, 6024}, {-1, -1, 6, 3}},
        {{100.5f, -5000, 300, -2000}, {-923.5f, -6024, 1324, -976}, {-1, -3, 1, 0}},
    };
    // The expected values fit bounds 1024 wider than the rectangle on every side and grid cells of
    // 2048 units, with each low edge at floor(bound/2048) and each high edge one above
    // floor(bound/2048). In case two, 11024/2048 floors to 5, giving 6, and -1024 floors to -1.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rect[0] << " " << c.rect[1] << " " << c.rect[2] << " " << c.rect[3]);
        ASSERT_TRUE(AgSetMapBounds(c.rect));
        AgContext* context = AgContextGet();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.bounds[i], context->bounds[i]);
        // Each world's two map layers hold one entry per grid cell; in case one that is 5 by 5, so
        // 25.
        uint32_t cells = uint32_t(c.grid[2] - c.grid[0]) * uint32_t(c.grid[3] - c.grid[1]);
        for (const AgWorld& world : context->worlds) {
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(c.grid[i], world.map.grid.r[i]);
            EXPECT_EQ(cells, world.map.layers[0].count);
            EXPECT_EQ(cells, world.map.layers[1].count);
        }
    }
}

// The rectangle comes from the map's file.
TEST_F(AgApi, MapBoundsRefuseWhatNoGridHolds) {
    static const struct {
        float rect[4];
    } kCases[] = {
        {{-3072, -3072, INFINITY, 3072}},
        {{NAN, 0, 10, 10}},
        {{100, 0, 50, 10}},
        {{0, 0, 300000, 10}},
        {{-300000, 0, 10, 10}},
    };
    // Each refusal writes exactly one log line and leaves the fixture's bounds of plus or minus
    // 4096, and the grid edge 3, unchanged.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rect[0] << " " << c.rect[1] << " " << c.rect[2] << " " << c.rect[3]);
        LogWatch watch;
        EXPECT_FALSE(AgSetMapBounds(c.rect));
        EXPECT_EQ(1, watch.Count(L"AgSetMapBounds(): "));
        EXPECT_EQ(-4096.0f, AgContextGet()->bounds[0]);
        EXPECT_EQ(4096.0f, AgContextGet()->bounds[2]);
        EXPECT_EQ(3, AgContextGet()->worlds[1].map.grid.r[2]);
    }
}

// Creation calls the type callback and posts "created" once, for the
// server world's copy; both worlds hold a record under the same id.
TEST_F(AgApi, TwoWorldsShareTheIds) {
    // The created log entry shows the type callback ran once, with id 7, before anything was
    // posted.
    Make(Standing(7, 100, 200, 2));
    ASSERT_EQ(1u, AgTestLog::created.size());
    EXPECT_EQ(7u, AgTestLog::created[0].first);
    EXPECT_EQ(0xD007u, AgTestLog::created[0].second);
    EXPECT_TRUE(AgTestLog::seen.empty());  // waits for a flush
    AgNotifyFlush();
    ASSERT_EQ(1u, AgTestLog::seen.size());
    EXPECT_EQ(uint32_t(kAgNotifyCreated), AgTestLog::seen[0].kind);
    EXPECT_EQ(2u, AgTestLog::seen[0].type);
    EXPECT_EQ(AgTestUser(2, 7), AgTestLog::seen[0].user);
    for (uint32_t world : {kAgWorldServer, kAgWorldDisplay}) {
        SCOPED_TRACE(world);
        AgAgentRec* agent = AgNeedAgent(world, 7);
        EXPECT_EQ(world, agent->world);
        EXPECT_EQ(7u, agent->id);
        EXPECT_EQ(0xD007u, agent->dataWord);
        EXPECT_TRUE(agent->flags & kAgFlagPlaced);
        // A world's agent table holds entries up to the highest id, so agent 7 makes the count 8.
        EXPECT_EQ(8u, AgWorldGet(world)->agents.count);
    }
}

// Kinds 3-7 come from the display world's copy alone, though the same
// operations run on both copies.
TEST_F(AgApi, MotionNotificationsComeFromTheDisplayCopy) {
    Make(Standing(4, 0, 0));
    AgNotifyFlush();
    static const struct {
        const char* name;
        uint32_t kind;
        void (*act)(AgAgentRec*);
    } kCases[] = {
        {"allegiance", kAgNotifyAllegiance, [](AgAgentRec* a) { AgAgentSetAllegiance(a, 0x55); }},
        {"stop", kAgNotifyMoveEndedShort, [](AgAgentRec* a) { AgAgentStop(a); }},
        {"stop turning", kAgNotifyTurnCancelled, [](AgAgentRec* a) { AgAgentStopTurn(a); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        AgTestLog::seen.clear();
        // The two copies get different cookies, so the posted value shows which copy the
        // notification came from.
        Server(4)->moveCookie = Server(4)->turnCookie = 0x31;
        c.act(Server(4));
        AgNotifyFlush();
        EXPECT_TRUE(AgTestLog::seen.empty());
        Display(4)->moveCookie = Display(4)->turnCookie = 0x32;
        c.act(Display(4));
        AgNotifyFlush();
        ASSERT_EQ(1u, AgTestLog::seen.size());
        EXPECT_EQ(c.kind, AgTestLog::seen[0].kind);
        // Allegiance posts the new allegiance; the other kinds post the display copy's cookie 0x32
        // and never the server's 0x31.
        EXPECT_EQ(c.kind == kAgNotifyAllegiance ? 0x55u : 0x32u, AgTestLog::seen[0].value);
    }
}

// Removal deletes nothing: the id stays in both tables, marked removed,
// until the removal is delivered; then both records go.
TEST_F(AgApi, RemovalDeletesOnDelivery) {
    Make(Standing(3, 10, 10));
    AgNotifyFlush();
    AgRemoveAgent(3);
    for (uint32_t world : {kAgWorldServer, kAgWorldDisplay}) {
        SCOPED_TRACE(world);
        AgAgentRec* agent = AgNeedAgent(world, 3);
        EXPECT_TRUE(agent->flags & kAgFlagRemoved);
        EXPECT_FALSE(agent->flags & kAgFlagPlaced);
        EXPECT_FALSE(agent->IsScheduled());
    }
    EXPECT_EQ(0u, AgIsAgentActive(3));
    uint32_t type = 0;
    void* user = nullptr;
    // A removed agent whose removal has not yet been delivered is no longer active, but its type
    // can still be read.
    EXPECT_EQ(1u, AgGetAgentType(3, &type, &user));
    AgRemoveAgent(3);  // a second time changes nothing
    AgNotifyPost(kAgNotifyServerEvent, 3, 0, 9);  // dropped: removed
    AgNotifyFlush();
    // Two notifications arrive, the creation and the removal; the second removal and the server
    // event add none.
    ASSERT_EQ(2u, AgTestLog::seen.size());
    EXPECT_EQ(uint32_t(kAgNotifyRemoved), AgTestLog::seen[1].kind);
    // The records still exist while the removal is delivered, and are deleted right after it.
    EXPECT_TRUE(AgTestLog::seen[1].recordsAlive);
    EXPECT_EQ(nullptr, AgFindAgent(kAgWorldServer, 3));
    EXPECT_EQ(nullptr, AgFindAgent(kAgWorldDisplay, 3));
    EXPECT_EQ(0u, AgGetAgentType(3, &type, &user));
}

// The cases cover id 0, ids never made, a live agent, an agent whose removal is still pending, and
// ids far past the table.
TEST_F(AgApi, ActiveAndTypeNeverAssert) {
    Make(Standing(5, 0, 0, 4));
    Make(Standing(9, 50, 0, 4));
    AgRemoveAgent(9);
    static const struct {
        AgentId id;
        uint32_t active, known;
    } kCases[] = {{0, 0, 0}, {3, 0, 0}, {5, 1, 1}, {9, 0, 1}, {10, 0, 0}, {100000, 0, 0}, {0xFFFFFFFFu, 0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.active, AgIsAgentActive(c.id));
        // The outputs start as nonzero junk, so the checks prove that unknown ids clear them to 0
        // and null.
        uint32_t type = 77;
        void* user = &type;
        EXPECT_EQ(c.known, AgGetAgentType(c.id, &type, &user));
        EXPECT_EQ(c.known ? 4u : 0u, type);
        EXPECT_EQ(c.known ? AgTestUser(4, c.id) : nullptr, user);
    }
}

// Queries read the display world; the type comes from the server world.
TEST_F(AgApi, QueriesReadTheDisplayWorld) {
    Make(Standing(6, 100, 100));
    Server(6)->allegiance = 1;
    Display(6)->allegiance = 2;
    Server(6)->velocity[0] = 5;
    Display(6)->velocity[0] = 6;
    Server(6)->type = 3;
    // Allegiance and velocity come from the display copy (2 and 6), while the type, 3, comes from
    // the server copy.
    EXPECT_EQ(2u, AgGetAgentAllegiance(6));
    float v[2];
    AgGetAgentVelocity(v, 6);
    EXPECT_EQ(6.0f, v[0]);
    uint32_t type = 0;
    void* user = nullptr;
    AgGetAgentType(6, &type, &user);
    EXPECT_EQ(3u, type);
    Server(6)->type = 1;
    Server(6)->velocity[0] = Display(6)->velocity[0] = 0;

    const AgPos goal = {400, 100, 0, 0};
    AgMoveAgent(6, &goal, 1, 1, 0);
    AgAdvance(500);  // 100 units at 200 a second
    float p[2];
    AgGetAgentPos2(p, 6);
    EXPECT_NEAR(200, p[0], 0.01);
    // Advancing moves only the display copy; the server copy's base stays at x 100.
    EXPECT_EQ(100.0f, Server(6)->base.x);
}

TEST_F(AgApi, TurnRatesAreClamped) {
    Make(Standing(2, 0, 0));
    static const struct {
        float rate, expected;
    } kCases[] = {{100, 62.831856f}, {0.001f, 0.0314159f}, {5, 5}, {62.831856f, 62.831856f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.rate);
        AgTurnAgent(2, 1, 1.0f, c.rate);
        EXPECT_EQ(c.expected, Display(2)->turnRate);
        EXPECT_EQ(0.0f, Server(2)->turnRate);
        // Turning is stopped between cases, so each case starts from a standing agent.
        AgStopTurning(2, 0);
    }
}

TEST_F(AgApi, RemoveAllWithAndWithoutAdvance) {
    for (uint32_t advance : {0u, 1u}) {
        SCOPED_TRACE(advance);
        // The pass without advance ends with a flush that deletes the records, so ids 2, 5 and 9
        // can be made again in the second pass.
        AgTestLog::Reset();
        for (AgentId id : {2u, 5u, 9u})
            Make(Standing(id, float(id) * 100, 0));
        AgRemoveAll(advance);
        std::vector<std::pair<uint32_t, AgentId>> delivered;
        for (const AgSeen& s : AgTestLog::seen)
            delivered.push_back({s.kind, s.agent});
        if (advance) {
            // The creations first, then the removals, highest id first;
            // the records are gone.
            const std::vector<std::pair<uint32_t, AgentId>> expected = {{0, 2}, {0, 5}, {0, 9},
                                                                         {1, 9}, {1, 5}, {1, 2}};
            // Kind 0 is the creation and kind 1 the removal; removals are delivered from the
            // highest id down.
            EXPECT_EQ(expected, delivered);
            for (AgentId id : {2u, 5u, 9u})
                EXPECT_EQ(nullptr, AgFindAgent(kAgWorldDisplay, id));
        } else {
            // Without advance, AgRemoveAll posts nothing; the agents are only flagged as removed
            // until the next flush.
            EXPECT_TRUE(delivered.empty());
            for (AgentId id : {2u, 5u, 9u}) {
                EXPECT_TRUE(Server(id)->flags & kAgFlagRemoved);
                EXPECT_TRUE(Display(id)->flags & kAgFlagRemoved);
            }
            AgNotifyFlush();
            EXPECT_EQ(6u, AgTestLog::seen.size());
            EXPECT_EQ(9u, AgTestLog::seen[3].agent);
            EXPECT_EQ(2u, AgTestLog::seen[5].agent);
            EXPECT_EQ(nullptr, AgFindAgent(kAgWorldServer, 2));
        }
        // The removal depth is back at 0 on both paths.
        EXPECT_EQ(0u, AgContextGet()->removalDepth);
    }
}

// The creation's fields come from the server: what they cannot stand for
// is refused before either world's copy exists, with one log line.
TEST_F(AgApi, CreationRefusesWhatTheServerGetsWrong) {
    Make(Standing(4, 0, 0));
    AgNotifyFlush();
    static const struct {
        const char* what;
        void (*spoil)(AgCreateInfo*);
    } kCases[] = {
        {"id out of range", [](AgCreateInfo* i) { i->id = 0xFFFFFFFFu; }},
        {"id out of range", [](AgCreateInfo* i) { i->id = 0; }},
        {"id out of range", [](AgCreateInfo* i) { i->id = 0x7FFFFFFFu; }},
        // Every table by agent would grow to the id: the bound is the client
        // libraries' own.
        {"id out of range", [](AgCreateInfo* i) { i->id = 0xFFFFF; }},
        {"id out of range", [](AgCreateInfo* i) { i->id = kAgIdLimit; }},
        {"id already in use", [](AgCreateInfo* i) { i->id = 4; }},
        {"type not registered", [](AgCreateInfo* i) { i->type = 9; }},
        {"type not registered", [](AgCreateInfo* i) { i->type = 6; }},
        {"type not registered", [](AgCreateInfo* i) { i->type = 0; }},
        {"ally radius above", [](AgCreateInfo* i) { i->allyRadius = 20.5f; }},
        {"ally radius above", [](AgCreateInfo* i) { i->collisionRadius = NAN; }},
        {"position missing", [](AgCreateInfo* i) { i->position = kAgNoPos; }},
        {"position missing", [](AgCreateInfo* i) { i->position.x = 5000; }},
        {"gait out of range", [](AgCreateInfo* i) { i->facingMode = 16; }},
        {"gait out of range", [](AgCreateInfo* i) { i->speedFactor = 0; }},
        {"move leads off the map", [](AgCreateInfo* i) {
             i->arrivalTime = 50;
             i->goal = i->destination = {9000, 0, 0, 0};
         }},
    };
    for (const auto& c : kCases) {
        // Each case spoils one field of a creation that would otherwise succeed.
        AgCreateInfo info = Standing(8, 100, 100);
        c.spoil(&info);
        SCOPED_TRACE(testing::Message() << c.what << " " << info.id);
        LogWatch watch;
        // Ids 0xFFFFF and kAgIdLimit are refused as well as the extreme values.
        EXPECT_FALSE(AgCreateAgent(&info));
        EXPECT_EQ(1, watch.Count(L"AgCreateAgent(): agent "));
        EXPECT_EQ(1, watch.Count(std::wstring(c.what, c.what + strlen(c.what)).c_str()));
        // The creation log still holds only agent 4, so no type callback ran for a refused
        // creation.
        EXPECT_EQ(1u, AgTestLog::created.size());
        // Both worlds' tables keep the count of 5 set by agent 4; a refused id never grows them.
        EXPECT_EQ(5u, AgWorldGet(kAgWorldServer)->agents.count);
        EXPECT_EQ(5u, AgWorldGet(kAgWorldDisplay)->agents.count);
        // Agent 4's display copy still stands at x 0, so the duplicate-id case did not overwrite
        // it.
        EXPECT_EQ(0.0f, Display(4)->base.x);
        EXPECT_EQ(1u, AgIsAgentActive(4));
        AgNotifyFlush();
        // The flush delivers nothing new, so a refused creation posts no notification.
        EXPECT_EQ(1u, AgTestLog::seen.size());
    }
}

}  // namespace
