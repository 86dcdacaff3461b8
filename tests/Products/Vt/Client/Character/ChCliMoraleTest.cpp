#include "Agent.h"
#include "ChCliMorale.h"
#include "ChCliTestSupport.h"
#include <cmath>
#include <limits>

// The agents' value pools as the value messages drive them, on the agent
// clock, and the morale table.

namespace {

using Lines = std::vector<std::string>;

class ChCliPoolTest : public ChCliTest {
protected:
    void SetUp() override {
        ChCliTest::SetUp();
        // The values are kept without reaching any view.
        ChCliRecvDisplayFlags(kChCliDisplayNoViews);
        AgWorldSetTime(kAgWorldServer, 50000);
        ChCliHeard::Take();
    }
    static CharPool Pool(AgentId agent, uint32_t pool) {
        CharPool copy = {-1, -1, -1, 0};
        EXPECT_EQ(1u, ChCliGetAgentPool(agent, pool, &copy));
        return copy;
    }
    static void Advance(uint32_t ms) { AgWorldSetTime(kAgWorldServer, AgGetTime() + ms); }
};

}  // namespace

// The rates move the value on the agent clock, never past the maximum.
TEST_F(ChCliPoolTest, RatesMoveThePoolUpToItsMaximum) {
    ASSERT_TRUE(ChCliAgentValue(41, 7, 0, 400));
    ASSERT_TRUE(ChCliAgentFloat(33, 7, 0, 0.5f));
    ASSERT_TRUE(ChCliAgentFloat(43, 7, 0, 0.1f));
    EXPECT_FLOAT_EQ(200.0f, Pool(7, 0).value);
    EXPECT_FLOAT_EQ(40.0f, Pool(7, 0).rate);
    Advance(1000);
    EXPECT_FLOAT_EQ(240.0f, Pool(7, 0).value);
    Advance(4000);
    EXPECT_EQ(400.0f, Pool(7, 0).value);
    Advance(10000);
    EXPECT_EQ(400.0f, Pool(7, 0).value);
    EXPECT_EQ(400.0f, Pool(7, 0).maximum);
    // Pool 1 took the same maximum, grown from full.
    EXPECT_EQ(400.0f, Pool(7, 1).value);
    EXPECT_EQ(400.0f, Pool(7, 1).maximum);
    // Pool 2 was left alone.
    EXPECT_EQ(1.0f, Pool(7, 2).maximum);
}

// Kinds 41 and 42 grow the value with the maximum unless flag 0x10 holds it.
TEST_F(ChCliPoolTest, NewMaximaGrowTheValueUnlessFlagBit4IsSet) {
    const struct {
        const char* what;
        uint32_t kind, pool, flags;
        float value;
    } kCases[] = {
        {"kind 41, flags clear", 41, 0, 0, 500.0f},
        {"kind 41, flag bit 4", 41, 0, 0x10, 400.0f},
        {"kind 42, flags clear", 42, 2, 0, 500.0f},
        {"kind 42, flag bit 4", 42, 2, 0x10, 400.0f},
    };
    AgentId agent = 10;
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        ++agent;
        ASSERT_TRUE(ChCliRecvAgentState(agent, k.flags));
        // A full pool of 400.
        ASSERT_TRUE(ChCliAgentValue(k.kind, agent, 0, 400));
        ASSERT_TRUE(ChCliAgentFloat(k.pool ? 34 : 33, agent, 0, 1.0f));
        ASSERT_EQ(400.0f, Pool(agent, k.pool).value);
        ASSERT_TRUE(ChCliAgentValue(k.kind, agent, 0, 500));
        EXPECT_EQ(k.value, Pool(agent, k.pool).value);
        EXPECT_EQ(500.0f, Pool(agent, k.pool).maximum);
    }
}

// The float kinds, each from a known state of the three pools.
TEST_F(ChCliPoolTest, FloatKindsFollowTheirTable) {
    const struct {
        uint32_t kind;
        float v;
        float pools[3][2];  // value and rate of each pool after
    } kCases[] = {
        {16, 0.25f, {{100, 0}, {50, 0}, {150, 0}}},
        {55, 0.5f, {{100, 0}, {50, 0}, {200, 0}}},  // clamped to the maximum
        {33, 0.75f, {{150, 0}, {50, 0}, {100, 0}}},
        {34, 0.25f, {{100, 0}, {50, 0}, {50, 0}}},
        {43, 0.1f, {{100, 20}, {50, 0}, {100, 0}}},
        {44, -0.2f, {{100, 0}, {50, 0}, {100, -40}}},
        {52, -0.125f, {{25, 0}, {50, 0}, {100, 0}}},  // from pool 1's 50, not pool 0's 100
        {62, 0.25f, {{100, 0}, {50, 0}, {100, 0}}},  // 50 + 50
        {17, 0.9f, {{100, 0}, {50, 0}, {100, 0}}},   // no pool
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.kind);
        const AgentId agent = 100 + k.kind;
        // Pools 0 and 1 of 200, pool 2 of 200: 100, 50 and 100.
        ASSERT_TRUE(ChCliAgentValue(41, agent, 0, 200));
        ASSERT_TRUE(ChCliAgentValue(42, agent, 0, 200));
        ChCliStateRecSetBar(ChCliStateRecAt(Context(), agent, "test"), 0.25f, 0);
        ASSERT_TRUE(ChCliAgentFloat(33, agent, 0, 0.5f));
        ASSERT_TRUE(ChCliAgentFloat(34, agent, 0, 0.5f));
        ASSERT_EQ(50.0f, Pool(agent, 1).value);
        ASSERT_TRUE(ChCliAgentFloat(k.kind, agent, 0, k.v));
        for (uint32_t p = 0; p < 3; ++p) {
            SCOPED_TRACE(p);
            EXPECT_FLOAT_EQ(k.pools[p][0], Pool(agent, p).value);
            EXPECT_FLOAT_EQ(k.pools[p][1], Pool(agent, p).rate);
        }
    }
}

// Message 0x9e sets pool 1 by fractions of its maximum; kind 32 fills pool
// 2 and stops it.
TEST_F(ChCliPoolTest, BarMessageAndKind32) {
    ASSERT_TRUE(ChCliAgentValue(41, 7, 0, 300));
    ASSERT_TRUE(ChCliAgentValue(42, 7, 0, 80));
    ChCliStateRecSetBar(ChCliStateRecAt(Context(), 7, "test"), 0.5f, -0.1f);
    EXPECT_EQ(150.0f, Pool(7, 1).value);
    EXPECT_FLOAT_EQ(-30.0f, Pool(7, 1).rate);
    Advance(2000);
    EXPECT_FLOAT_EQ(90.0f, Pool(7, 1).value);
    ASSERT_TRUE(ChCliAgentFloat(34, 7, 0, 0.25f));
    ASSERT_TRUE(ChCliAgentFloat(44, 7, 0, -0.5f));
    ASSERT_TRUE(ChCliAgentValue(32, 7, 0, 0));
    Advance(1000);
    EXPECT_EQ(80.0f, Pool(7, 2).value);
    EXPECT_EQ(0.0f, Pool(7, 2).rate);
}

// Flags with bit 4 empty and stop every pool; others leave them.
TEST_F(ChCliPoolTest, FlagBit4EmptiesEveryPool) {
    ASSERT_TRUE(ChCliAgentValue(41, 7, 0, 300));
    ASSERT_TRUE(ChCliAgentFloat(43, 7, 0, 0.1f));
    ASSERT_TRUE(ChCliRecvAgentState(7, 0x2));
    EXPECT_EQ(300.0f, Pool(7, 0).value);
    EXPECT_EQ(300.0f, Pool(7, 1).value);
    EXPECT_EQ(1.0f, Pool(7, 2).value);
    EXPECT_EQ(0x2u, ChCliGetAgentFlags(7));
    ASSERT_TRUE(ChCliRecvAgentState(7, 0x12));
    EXPECT_EQ(0x12u, ChCliGetAgentFlags(7));
    Advance(1000);
    for (uint32_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(0.0f, Pool(7, p).value);
        EXPECT_EQ(0.0f, Pool(7, p).rate);
    }
    // No values, no pool.
    CharPool copy = {};
    EXPECT_EQ(0u, ChCliGetAgentPool(7, 3, &copy));
    EXPECT_EQ(0u, ChCliGetAgentPool(5000, 0, &copy));
}

// What the server sends outside the pool rules: a fraction above 1 counts as
// 1, no number and a maximum of 0 are logged and leave the pools.
TEST_F(ChCliPoolTest, ValuesOutsideThePoolRulesAreCaught) {
    ASSERT_TRUE(ChCliAgentValue(41, 7, 0, 300));
    ASSERT_TRUE(ChCliAgentValue(42, 7, 0, 60));
    ASSERT_TRUE(ChCliAgentFloat(33, 7, 0, 0.1f));
    ASSERT_TRUE(ChCliAgentFloat(33, 7, 0, 1.5f));
    EXPECT_EQ(300.0f, Pool(7, 0).value);
    ChCliStateRecSetBar(ChCliStateRecAt(Context(), 7, "test"), 0.1f, 0);
    ChCliStateRecSetBar(ChCliStateRecAt(Context(), 7, "test"), 4.0f, 0);
    EXPECT_EQ(300.0f, Pool(7, 1).value);
    ASSERT_TRUE(ChCliAgentFloat(34, 7, 0, 0.5f));
    ASSERT_TRUE(ChCliAgentFloat(33, 7, 0, 0.5f));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        void (*run)(float nan);
        const wchar_t* log;
    } kCases[] = {
        {"kind 33", [](float n) { ChCliAgentFloat(33, 7, 0, n); },
         L"ChCliStateRecSetFloat(): kind 33 with a fraction that is no number"},
        {"kind 34", [](float n) { ChCliAgentFloat(34, 7, 0, n); },
         L"ChCliStateRecSetFloat(): kind 34 with a fraction that is no number"},
        {"kind 43", [](float n) { ChCliAgentFloat(43, 7, 0, n); },
         L"ChCliStateRecSetFloat(): kind 43 with a value that is no number"},
        {"kind 52", [](float n) { ChCliAgentFloat(52, 7, 0, n); },
         L"ChCliStateRecSetFloat(): kind 52 with a value that is no number"},
        {"0x9e fraction", [](float n) { ChCliStateRecSetBar(ChCliStateRecAt(Context(), 7, "test"), n, 0); },
         L"ChCliStateRecSetBar(): a fraction that is no number"},
        {"0x9e rate", [](float n) { ChCliStateRecSetBar(ChCliStateRecAt(Context(), 7, "test"), 0.5f, n); },
         L"ChCliStateRecSetBar(): a rate that is no number"},
        {"kind 41 of 0", [](float) { ChCliAgentValue(41, 7, 0, 0); },
         L"ChCliStateRecSetInt(): kind 41 with a maximum of 0"},
        {"kind 42 of 0", [](float) { ChCliAgentValue(42, 7, 0, 0); },
         L"ChCliStateRecSetInt(): kind 42 with a maximum of 0"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        LogWatch one;
        k.run(nan);
        EXPECT_EQ(1, one.Count(k.log));
        EXPECT_EQ(150.0f, Pool(7, 0).value);
        EXPECT_EQ(300.0f, Pool(7, 1).value);
        EXPECT_EQ(30.0f, Pool(7, 2).value);
        EXPECT_EQ(300.0f, Pool(7, 0).maximum);
        EXPECT_EQ(60.0f, Pool(7, 2).maximum);
        for (uint32_t p = 0; p < 3; ++p)
            EXPECT_EQ(0.0f, Pool(7, p).rate);
    }
}

// Morale is kept per agent and announced; asking for an agent never
// reported makes no entry.
TEST_F(ChCliPoolTest, MoraleIsKeptPerAgent) {
    std::vector<std::vector<uint32_t>> heard;
    static std::vector<std::vector<uint32_t>>* s_heard;
    s_heard = &heard;
    const auto receive = [](uint32_t, uintptr_t wparam, uintptr_t) {
        const auto* w = reinterpret_cast<const uint32_t*>(wparam);
        s_heard->push_back({w[0], w[1]});
    };
    FrRegisterBroadcast(receive, kChCliEventMorale.code);
    EXPECT_EQ(0u, MoraleGet(9));
    EXPECT_EQ(0u, Context()->morale.Count());
    EXPECT_TRUE(ChCliRecvMorale(9, 80));
    EXPECT_TRUE(ChCliRecvMorale(10, 90));
    EXPECT_TRUE(ChCliRecvMorale(9, 75));
    FrUnregisterBroadcast(receive, kChCliEventMorale.code);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{9, 80}, {10, 90}, {9, 75}}), heard);
    EXPECT_EQ(75u, MoraleGet(9));
    EXPECT_EQ(75u, ChCliGetMorale(9));
    EXPECT_EQ(90u, MoraleGet(10));
    EXPECT_EQ(0u, MoraleGet(11));
    // Enough agents to grow the table keep their own values.
    for (AgentId a = 100; a < 200; ++a)
        MoraleSet(a, a * 3);
    for (AgentId a = 100; a < 200; ++a)
        ASSERT_EQ(a * 3, MoraleGet(a));
    ChCliContextReset();
    EXPECT_EQ(0u, MoraleGet(9));
    EXPECT_EQ(0u, Context()->morale.Count());
}
