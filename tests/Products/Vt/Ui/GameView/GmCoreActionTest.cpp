/*
 * Tests the core action table against doubles. Each agent's facts come from s_agents, and each
 * send the library would make is logged as "name agent value" in s_sent. Tests set the globals,
 * then call the build, default, label, do or run-entry function and compare the result or the log.
 * Trade requests come back instead as a kGmEvtTradeRequest broadcast, which OnTrade catches.
 */
#include "GmCoreAction.h"
#include "UiFrameTest.h"
#include <map>
#include <string>
#include <vector>

// The core actions over doubles of the agent facts and of the client
// library's sends, which record what would go to the server.
namespace {

struct Facts {
    // Field order matches the rows of the table set up in SetUp.
    uint32_t viewType, allegiance, stateFlags, playerNumber, recordFlag4;
};
std::map<AgentId, Facts> s_agents;
AgentId s_own, s_hovered, s_selected;
uint32_t s_canAttack, s_missionMap, s_mapEntry, s_callout;
std::vector<std::string> s_sent;

// An unknown agent gives nullptr, so for kGone every double falls back to its fallback value.
const Facts* Of(AgentId agent) {
    auto found = s_agents.find(agent);
    return found == s_agents.end() ? nullptr : &found->second;
}
void Say(const std::string& what, AgentId agent, uint32_t value) {
    s_sent.push_back(what + " " + std::to_string(agent) + " " + std::to_string(value));
}

// Allegiance comes from the table only for view type 219. Other view types and unknown agents read
// 7, and the last double reports the hovered agent.
const GmCoreActionServices kDoubles = {
    [](AgentId a) { return Of(a) ? Of(a)->viewType : 0u; },
    [](AgentId a) { return Of(a) && Of(a)->viewType == 219 ? Of(a)->allegiance : 7u; },
    [](AgentId a) { return Of(a) ? Of(a)->stateFlags : 0u; },
    [](AgentId a) { return Of(a) ? Of(a)->playerNumber : 0u; },
    [](AgentId a) { return Of(a) ? Of(a)->recordFlag4 : 0u; },
    [] { return s_own; },
    [] { return s_canAttack; },
    [] { return s_missionMap; },
    [] { return s_mapEntry; },
    [] { return s_callout; },
    [] { return s_hovered; },
    [](AgentId a) { s_selected = a; },
    [](AgentId a) { Say("walk", a, 0); },
    [](AgentId a, uint32_t f) { Say("attack", a, f); },
    [](AgentId a) { Say("follow", a, 0); },
    [](AgentId a, uint32_t f) { Say("talk", a, f); },
    [](AgentId a, uint32_t f) { Say("pickup", a, f); },
    [](AgentId a, uint32_t f) { Say("use", a, f); },
    [](uint32_t kind, AgentId a) { Say("callout", a, kind); },
};

// kGone has no row in s_agents, so its view type reads 0.
constexpr AgentId kOwn = 1, kFoe = 2, kGadget = 3, kItem = 4, kFriend = 5, kPlayer = 6, kBusy = 7, kNpc = 8,
                  kGone = 9, kOther = 10;

std::vector<AgentId> s_trades;
// The broadcast's wparam carries the agent asked to trade.
void OnTrade(uint32_t, uintptr_t wparam, uintptr_t) { s_trades.push_back(*FrWParam(kGmEvtTradeRequest, wparam)); }

class GmCoreAction : public UiFrameTest {
protected:
    void SetUp() override {
        UiFrameTest::SetUp();
        // kBusy's stateFlags 0x10 and kNpc's recordFlag4 of 1 drive the cases in which the default
        // action is dropped.
        s_agents = {
            {kOwn, {219, 1, 0, 1, 0}},    {kFoe, {219, 3, 0, 0, 0}},  {kGadget, {512, 7, 0, 0, 0}},
            {kItem, {1024, 7, 0, 0, 0}},  {kFriend, {219, 6, 0, 0, 0}}, {kPlayer, {219, 1, 0, 4, 0}},
            {kBusy, {219, 3, 0x10, 0, 0}}, {kNpc, {219, 4, 0, 0, 1}},  {kOther, {300, 7, 0, 0, 0}},
        };
        s_own = kOwn;
        s_hovered = s_selected = 0;
        s_canAttack = 1;
        s_missionMap = 1;
        s_mapEntry = s_callout = 0;
        s_sent.clear();
        s_trades.clear();
        GmCoreActionSetServices(&kDoubles);
        FrRegisterBroadcast(OnTrade, kGmEvtTradeRequest.code);
    }
    void TearDown() override {
        FrUnregisterBroadcast(OnTrade, kGmEvtTradeRequest.code);
        GmCoreActionSetServices(nullptr);
        UiFrameTest::TearDown();
    }
    static std::vector<uint32_t> List(AgentId agent) {
        uint32_t out[kGmCoreMenuMax];
        // Only the first n of the kGmCoreMenuMax slots are filled and kept.
        uint32_t n = GmCoreActionBuildList(agent, out);
        return std::vector<uint32_t>(out, out + n);
    }
};

// Agent -> the menu's values (default first, call-out last) and default.
TEST_F(GmCoreAction, MenuByAgent) {
    static const struct {
        const char* what;
        AgentId agent;
        uint32_t canAttack, missionMap;
        std::vector<uint32_t> list;
        uint32_t defaultAction;
    } kCases[] = {
        {"own character", kOwn, 1, 1, {3}, kGmCoreNone},
        {"hostile, armed", kFoe, 1, 1, {24, 25, 3}, kGmCoreAttack},
        {"hostile, holding a bundle", kFoe, 0, 1, {25, 3}, kGmCoreFollow},
        {"gadget", kGadget, 1, 1, {29, 25, 3}, kGmCoreUse},
        {"item", kItem, 1, 1, {27, 25, 3}, kGmCorePickUp},
        {"friendly", kFriend, 1, 1, {26, 25, 3}, kGmCoreTalk},
        {"another player", kPlayer, 1, 1, {25, 28, 3}, kGmCoreFollow},
        {"a character that cannot act", kBusy, 1, 1, {25, 3}, kGmCoreFollow},
        {"an NPC with its record flag in an instance", kNpc, 1, 1, {25, 3}, kGmCoreFollow},
        {"the same NPC in a town", kNpc, 1, 0, {26, 25, 3}, kGmCoreTalk},
        {"another kind of agent", kOther, 1, 1, {25, 3}, kGmCoreNone},
        {"no view", kGone, 1, 1, {}, kGmCoreNone},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        s_canAttack = c.canAttack;
        s_missionMap = c.missionMap;
        // For example, kFoe with canAttack 1 gives {24, 25, 3}, while canAttack 0 drops 24 and
        // makes follow the default. kNpc offers talk (26) only when missionMap is 0.
        EXPECT_EQ(c.list, List(c.agent));
        // No default is checked for kGone or kOwn.
        if (c.agent != kGone && c.agent != kOwn)
            EXPECT_EQ(c.defaultAction, GmCoreActionGetDefault(c.agent));
    }
}

TEST_F(GmCoreAction, MapEntryOrAnOwnCharacterThatCannotActLimitTheMenu) {
    s_mapEntry = 1;
    // A non-zero mapEntry empties even a foe's menu.
    EXPECT_TRUE(List(kFoe).empty());
    s_mapEntry = 0;
    s_agents[kOwn].stateFlags = 0x10;
    // When the own agent has state flag 0x10, only the call-out (3) is left.
    EXPECT_EQ(std::vector<uint32_t>{3}, List(kFoe));
}

TEST_F(GmCoreAction, EntryLabels) {
    static const struct {
        uint32_t value;
        AgentId agent;
        uint32_t label;
    } kCases[] = {{3, kFoe, 38888},  {31, kFoe, 38889},  {24, kFoe, 38887}, {25, kFoe, 38890}, {25, kBusy, 38891},
                  {25, kGadget, 38891}, {25, kGone, 38891}, {26, kFriend, 38892}, {27, kItem, 38893},
                  {28, kPlayer, 38894}, {29, kGadget, 38895}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        // Value 25 gives 38890 only for the foe; kBusy, kGadget and kGone give 38891. The label of
        // an entry can therefore depend on the agent as well as the value.
        EXPECT_EQ(c.label, GmCoreActionEntryLabel(c.value, c.agent));
    }
}

// What each action sends, with and without the call-out key.
TEST_F(GmCoreAction, ActionsAndTheirCallouts) {
    static const struct {
        uint32_t action;
        AgentId agent;
        uint32_t callout, noCallout;
        std::vector<std::string> sent;
    } kCases[] = {
        {kGmCoreAttack, kFoe, 0, 0, {"attack 2 0"}},
        {kGmCoreAttack, kFoe, 1, 0, {"attack 2 1"}},
        {kGmCoreAttack, kFoe, 1, 1, {"attack 2 0"}},
        {kGmCoreTalk, kFriend, 1, 0, {"talk 5 1"}},
        {kGmCorePickUp, kItem, 1, 0, {"pickup 4 1"}},
        {kGmCoreUse, kGadget, 1, 0, {"use 3 1"}},
        {kGmCoreFollow, kPlayer, 0, 0, {"follow 6 0"}},
        {kGmCoreFollow, kPlayer, 1, 0, {"follow 6 0", "callout 6 3"}},
        {kGmCoreFollow, kBusy, 0, 0, {"walk 7 0"}},
        {kGmCoreFollow, kGadget, 0, 0, {"walk 3 0"}},
        {kGmCoreTrade, kPlayer, 1, 0, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.action << " " << c.agent << " " << c.callout << c.noCallout);
        s_sent.clear();
        s_callout = c.callout;
        // The flag sent is 1 only when the call-out is on and noCallout is 0. Follow sends no flag
        // but adds "callout agent 3" when the call-out is on, and on kBusy or kGadget it walks
        // instead.
        GmCoreActionDo(c.action, c.agent, c.noCallout);
        EXPECT_EQ(c.sent, s_sent);
    }
    // Trade sends nothing; its one request arrives only through the broadcast.
    EXPECT_EQ(std::vector<AgentId>{kPlayer}, s_trades);
}

TEST_F(GmCoreAction, AttackSelectsTheHoveredAgentAndCalloutEntryByState) {
    s_hovered = kFoe;
    // With the foe hovered, an attack on it also selects it.
    GmCoreActionDo(kGmCoreAttack, kFoe, 0);
    EXPECT_EQ(kFoe, s_selected);
    s_sent.clear();
    GmCoreActionRunEntry(kGmCoreMenuCallout, kBusy);
    GmCoreActionRunEntry(kGmCoreMenuCallout, kFoe);
    GmCoreActionRunEntry(kGmCoreMenuCallout, kGadget);
    GmCoreActionRunEntry(kGmCoreMenuFirst + kGmCoreUse, kGadget);
    // The call-out kind is 0 for kBusy and 10 for the foe and the gadget. kGmCoreMenuFirst plus an
    // action runs that action, here with flag 0 because s_callout is 0.
    EXPECT_EQ((std::vector<std::string>{"callout 7 0", "callout 2 10", "callout 3 10", "use 3 0"}), s_sent);
}

// Only the doubles: the statement needs no frames.
struct GmCoreActionDeathTest : testing::Test {
    void SetUp() override {
        s_agents = {{kFoe, {219, 3, 0, 0, 0}}};
        GmCoreActionSetServices(&kDoubles);
    }
    void TearDown() override { GmCoreActionSetServices(nullptr); }
};

TEST_F(GmCoreActionDeathTest, ActionOutOfRange) {
    // kGmCoreNone is not a runnable action, so Do aborts with a message naming GmCoreAction.cpp.
    EXPECT_DEATH(GmCoreActionDo(kGmCoreNone, kFoe, 0), "GmCoreAction.cpp");
}

}  // namespace
