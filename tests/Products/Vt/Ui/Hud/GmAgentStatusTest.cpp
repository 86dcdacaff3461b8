/*
 * Tests the agent status window in two layers. First come pure rules (measured size per style, bar
 * fill, health colour kind and name colour), checked over tables. Then windows are built with
 * GmAgentStatusProc over doubled services. The fixture installs name-label lookups, dot services,
 * a text file whose string 8 prints its argument, and a copy of the real status services with the
 * agent, health, energy, map, key and action lookups replaced. The statics s_health, s_mission,
 * s_keyHeld, s_dotState and s_callOuts tie the doubles to each test, which drives the window
 * through FrSend, broadcasts, Step and Click and reads the progress values back.
 */
#include "UiBarTestSupport.h"
#include "UiTestNames.h"
#include "GmAgentStatus.h"
#include "PyCli.h"
#include "GmAgentStatusDot.h"
#include "FrImgList.h"
#include "ImgFmt.h"
#include "GmAgentName.h"
#include "StringFileWriter.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "CtlProgress.h"
#include "FrBroadcast.h"
#include <array>
#include <utility>
#include <vector>

namespace {

using namespace UiBarTest;

TEST(GmAgentStatusRules, MeasureByStyle) {
    static const struct {
        uint32_t style;
        float w, h, outW, outH;
    } kCases[] = {
        {kGmStatusHud, 300, 100, 300, 24},
        {kGmStatusHud, 30, 100, 8, 100},
        {kGmStatusHud, 40, 20, 40, 4},
        {0, 300, 100, 300, 22},
        {0, 30, 100, 30, 22},
        {kGmStatusEnergy | kGmStatusHealth, 300, 100, 300, 34},
        {kGmStatusHud | kGmStatusEnergy | kGmStatusHealth, 300, 100, 300, 36},
        {kGmStatusHud | kGmStatusHealth, 300, 100, 300, 24},
    };
    // In most rows the height comes from the style rather than the offered height: a HUD style
    // offered 300 by 100 measures 300 by 24, plain gives 22, both bars give 34 and all three give
    // 36. A HUD offered 30 wide shrinks to 8 and keeps the height of 100.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.style << std::dec << " " << c.w << " x " << c.h);
        const Vec2 size = GmAgentStatusMeasure(c.style, c.w, c.h);
        EXPECT_FLOAT_EQ(c.outW, size.x);
        EXPECT_FLOAT_EQ(c.outH, size.y);
    }
}

TEST(GmAgentStatusRules, BarFill) {
    static const struct {
        const char* what;
        GmStatusBarRecord r;
        // The fourth record field caps the fraction before value and number are taken, so 0.9
        // under a cap of 0.6 gives a limit and value of 0.6 × 2048 = 1229 and a number of 0.6 ×
        // 100 = 60. The override only lowers the limit, to 0.8 × 2048 = 1638, and leaves the full
        // number of 480.
        float divisor, minimum, override;
        GmStatusBarFill want;
    } kCases[] = {
        {"half health", {0.5f, 480, 0, 1.0f, 0}, 2.0f, 1, 0, {1024, 2048, 240, 0}},
        {"dead", {0, 480, 0, 1.0f, 0x10}, 2.0f, 1, 0, {0, 2048, 0, 0}},
        {"a sliver shows 1", {0.001f, 480, 0, 1.0f, 0}, 2.0f, 1, 0, {2, 2048, 1, 0}},
        {"capped at 80%", {1.0f, 480, 0, 1.0f, 0x20}, 2.0f, 1, 0.8f, {1638, 1638, 480, 0}},
        {"half, capped at 80%", {0.5f, 480, 0, 1.0f, 0x20}, 2.0f, 1, 0.8f, {819, 1638, 240, 0}},
        {"energy regenerating", {0.25f, 40, 0.99f, 1.0f, 0}, 0.33f, 0, 0, {512, 2048, 10, 120}},
        {"above the cap", {0.9f, 100, -4.0f, 0.6f, 0}, 2.0f, 1, 0, {1229, 1229, 60, -200}},
    };
    // The rows work out as value = first field × limit, number = first field × second field, and
    // pips = third field × second field / divisor. Half health gives 0.5 × 2048 = 1024 and 0.5 ×
    // 480 = 240, and energy gives 0.99 × 40 / 0.33 = 120 pips. A sliver's 0.48 is raised to the
    // minimum of 1, but a fraction of 0 still shows 0.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const GmStatusBarFill f = GmAgentStatusFill(c.r, c.divisor, c.minimum, c.override);
        EXPECT_EQ(c.want.value, f.value);
        EXPECT_EQ(c.want.limit, f.limit);
        EXPECT_EQ(c.want.number, f.number);
        EXPECT_EQ(c.want.pips, f.pips);
        EXPECT_LE(f.value, f.limit);
    }
}

TEST(GmAgentStatusRules, HealthColourKinds) {
    static const struct {
        uint32_t status, kind;
    } kCases[] = {{0x40, 7}, {0x41, 7}, {0x1, 0}, {0x401, 0}, {0x400, 1}, {0, 5}, {0x20, 5}};
    // The rows rank the bits: 0x40 gives 7 even with 0x1, 0x1 gives 0 even with 0x400, 0x400 alone
    // gives 1, and anything else, 0 or 0x20, gives 5.
    for (const auto& c : kCases)
        EXPECT_EQ(c.kind, GmAgentStatusHealthKind(c.status)) << std::hex << c.status;
}

// Read by the fixture's health double on each query, so a change shows once the window reads
// health again, as after a Step.
GmStatusBarRecord s_health;
// Read by the action-key and mission-map doubles; SetUp resets them to 0 and 1.
uint32_t s_keyHeld, s_mission = 1;
// Collects each agentAction call: the action for agent 7, or 99 for any other agent, so a wrong
// agent shows up in the list.
std::vector<uint32_t> s_callOuts;

// The name child's lookups: a player 3 and an agent 7 with names.
const GmNameLabelServices kNames = {
    [](uint32_t agent) -> uint32_t { return agent == 7 ? 219 : 0; },
    [](uint32_t, uint32_t* primary, uint32_t* secondary) { *primary = *secondary = 0; },
    [](uint32_t) -> uint32_t { return 20; },
    [](uint32_t player) -> uint32_t { return player == 3 ? 7 : 0; },
    [](uint32_t player) -> const wchar_t* { return player == 3 ? UiTestEncodedName(L"Player Three") : nullptr; },
    [](uint32_t agent) -> const wchar_t* { return agent == 7 ? UiTestEncodedName(L"Agent Seven") : nullptr; },
    [](uint32_t) -> const wchar_t* { return nullptr; },
    [](uint32_t) -> uint32_t { return 0; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
};

// The first bit that holds picks the name's colour; selection lights it
// only with the highlight style.
TEST(GmAgentStatusRules, NameColour) {
    static const struct {
        uint32_t state, style, colour;
    } kCases[] = {
        {0, 0, 0xFFFFFFFFu},
        {kGmStatusStateAbsent | kGmStatusStateDead | kGmStatusStateSelected, kGmStatusHighlight, 0xFF808080u},
        {kGmStatusStateDead | kGmStatusStateNoView, 0, 0xFFA0A0A0u},
        {kGmStatusStateNoView | kGmStatusStateSelected, kGmStatusHighlight, 0xFFC0C0C0u},
        {kGmStatusStateSelected, kGmStatusHighlight, 0xFFFFEB46u},
        {kGmStatusStateSelected, 0, 0xFFFFFFFFu},
        {kGmStatusStateHover, kGmStatusHighlight, 0xFFFFFFFFu},
    };
    // The rows set the order: absent beats dead and selected (0xFF808080), dead beats no view
    // (0xFFA0A0A0), and no view beats selected (0xFFC0C0C0). Hover alone stays white.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(c.colour, GmAgentStatusNameColour(c.state, c.style));
    }
}

// The state the dot double reports for agent 7, the only agent it takes as a character.
uint32_t s_dotState = 0;
const GmDotServices kDots = {
    [](uint32_t agent) { return agent == 7; },
    [](uint32_t) { return uint32_t(kGmDotCharView); },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return s_dotState; },
    [](uint32_t, uint32_t) -> HHandle { return FrImageListCreate(IMG_FORMAT_ARGB_8888, 0, 0, {16, 16}); },
};

class GmAgentStatusFixture : public UiBars {
protected:
    void SetUp() override {
        UiBars::SetUp();
        // The name child writes texts: a text context whose string 8 shows
        // its argument.
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        // The loop writes one entry per id, up to the 100352 that ServeOneFile is given below.
        StringFileWriter writer;
        for (uint32_t id = 0; id < 100352; ++id) {
            if (id == 8)
                writer.Packed(L"%str1%");
            else
                writer.Empty();
        }
        TestTextFile::s_file = {writer.Bytes(), true};
        TestTextFile::ServeOneFile(7102, 100352);
        TextCacheTick(32);
        GmNameLabelSetServices(&kNames);
        // A window set by player asks the party client about the player.
        PropSet(kPropSlotParty, PyCliContextCreate());
        // Starts from the real services, so any lookup not replaced here keeps its real behaviour.
        // isCharacter and playerAgent accept only agent 7 and player 3.
        GmAgentStatusServices d = GmAgentStatusRealServices();
        d.isCharacter = [](uint32_t agent) { return agent == 7; };
        d.hasView = [](uint32_t) { return true; };
        d.health = [](uint32_t, GmStatusBarRecord* out) { *out = s_health; };
        // Energy is always half of 40, so a shown energy bar reads 1024.
        d.energy = [](uint32_t, GmStatusBarRecord* out) { *out = {0.5f, 40, 0, 1.0f, 0}; };
        d.selected = [] { return 0u; };
        d.missionMap = [] { return s_mission; };
        d.actionKeyDown = [] { return s_keyHeld; };
        d.agentAction = [](uint32_t action, uint32_t agent) { s_callOuts.push_back(agent == 7 ? action : 99); };
        // The statics outlive tests, so they are reset before any window is made.
        s_keyHeld = 0;
        s_mission = 1;
        s_callOuts.clear();
        d.playerAgent = [](uint32_t player) { return player == 3 ? 7u : 0u; };
        *GmAgentStatusGetServices() = d;
        s_dotState = 0;
        GmDotSetServices(&kDots);
    }
    void TearDown() override {
        // The windows go first, while the name and dot services are still installed.
        FrDestroyChildren(parent);
        GmNameLabelSetServices(nullptr);
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        UiBars::TearDown();
        TextCacheSetFileOps(nullptr);
        *GmAgentStatusGetServices() = GmAgentStatusRealServices();
        GmDotSetServices(nullptr);
        // Frees the party context made in SetUp and clears its slot.
        PyCliContextDestroy(static_cast<PyCliContext*>(PropGet(kPropSlotParty)));
        PropSet(kPropSlotParty, nullptr);
    }
    static uint32_t Value(HFrame status, int32_t bar) {
        // 9999 marks a reply that wrote nothing.
        uint32_t value = 9999;
        FrSend(FrGetChild(status, bar), kCtlProgressGetValue, {}, &value);
        return value;
    }
};

// The bars follow the agent every step: a dead character's health is
// empty, and a character under status 0x20 never gets past 80%.
TEST_F(GmAgentStatusFixture, HealthFollowsTheAgentsState) {
    s_health = {1.0f, 480, 0, 1.0f, 0};
    const uint32_t agent = 7;
    // The create value is the address of the agent id, while kGmStatusSetAgent below takes the id
    // itself.
    HFrame status = FrCreate(parent, kGmStatusHud | kGmStatusHealth | kGmStatusEnergy, 2, GmAgentStatusProc,
                             uintptr_t(&agent), nullptr);
    FrSetRect(status, {100, 350}, {300, 36});
    FrLayoutAll();
    // Full health fills the 2048 limit, and the energy double's 0.5 gives 1024.
    EXPECT_EQ(2048u, Value(status, kGmStatusHealthBar));
    EXPECT_EQ(1024u, Value(status, kGmStatusEnergyBar));
    s_health = {1.0f, 480, 0, 1.0f, 0x20};
    // One Step makes the window read health again: status 0x20 caps the bar at 1638, that is 0.8 ×
    // 2048.
    Step(0.02f);
    EXPECT_EQ(1638u, Value(status, kGmStatusHealthBar));
    s_health = {0, 480, 0, 1.0f, 0x10};
    Step(0.02f);
    EXPECT_EQ(0u, Value(status, kGmStatusHealthBar));
    // Agent 8 fails isCharacter, so the energy bar empties at once, without a Step.
    FrSend(status, kGmStatusSetAgent, 8u);  // no character: empty bars
    EXPECT_EQ(0u, Value(status, kGmStatusEnergyBar));
}

// The agent views announce a view made or gone with the agent id as the
// event's value; the window takes it so for its own agent and for others
// (it once read the value as the address of a record and crashed on the
// first character that came into view).
TEST_F(GmAgentStatusFixture, ViewEventsCarryTheAgentId) {
    s_health = {0.5f, 480, 0, 1.0f, 0};
    const uint32_t agent = 7;
    HFrame status = FrCreate(parent, kGmStatusHealth | kGmStatusNoView, 2, GmAgentStatusProc, uintptr_t(&agent),
                             nullptr);
    // Both codes go out for the window's own agent 7 and for another agent 11, each with the id as
    // a plain value.
    for (uint32_t code : {0x10000007u, 0x10000008u})
        for (uintptr_t who : {uintptr_t(7), uintptr_t(11)})
            FrBroadcast(code, who, 0);
    ASSERT_TRUE(FrIsValid(status));
    FrLayoutAll();
    // The bar still shows half health after all four events.
    EXPECT_EQ(1024u, Value(status, kGmStatusHealthBar));
}

std::vector<std::pair<uint32_t, std::array<uint32_t, 2>>> s_clicks;
// The broadcast value points at two or more words; the first two are kept along with the code.
void OnClick(uint32_t code, uintptr_t w, uintptr_t) {
    auto* r = reinterpret_cast<const uint32_t*>(w);
    s_clicks.push_back({code, {r[0], r[1]}});
}

// A window set by player follows the player's agent and names the player
// when clicked; one set by agent names the agent.
TEST_F(GmAgentStatusFixture, ByPlayerOrByAgent) {
    s_health = {0.5f, 480, 0, 1.0f, 0};
    s_clicks.clear();
    FrRegisterBroadcast(OnClick, 0x100000B1);
    FrRegisterBroadcast(OnClick, 0x100000B2);
    // Created with 0, so the window has no agent and the bar reads 0 until a player is set.
    HFrame status = FrCreate(parent, kGmStatusHealth, 2, GmAgentStatusProc, 0, nullptr);
    FrSetRect(status, {100, 350}, {300, 22});
    FrLayoutAll();
    EXPECT_EQ(0u, Value(status, kGmStatusHealthBar)) << "no agent";
    // Player 3 maps to agent 7 through playerAgent, and the bar then shows that agent's health.
    FrSend(status, kGmStatusSetPlayer, 3u);
    EXPECT_EQ(1024u, Value(status, kGmStatusHealthBar));
    // The same point is clicked once while set by player and once while set by agent.
    Click({250, 80 + 361});
    FrSend(status, kGmStatusSetAgent, 7u);
    Click({250, 80 + 361});
    FrUnregisterBroadcast(OnClick, 0x100000B1);
    FrUnregisterBroadcast(OnClick, 0x100000B2);
    // One broadcast per click: code 0x100000B2 with player 3 in the second word for the player
    // window, then 0x100000B1 with agent 7 for the agent window.
    ASSERT_EQ(2u, s_clicks.size());
    EXPECT_EQ(0x100000B2u, s_clicks[0].first);
    EXPECT_EQ(3u, s_clicks[0].second[1]);
    EXPECT_EQ(6u, s_clicks[0].second[0]) << "a left click";
    EXPECT_EQ(0x100000B1u, s_clicks[1].first);
    EXPECT_EQ(7u, s_clicks[1].second[1]);
}

// The name child follows the window's agent or player; the bars with
// numbers have none.
TEST_F(GmAgentStatusFixture, NameChildFollowsTheAgentOrThePlayer) {
    const uint32_t agent = 7;
    HFrame status = FrCreate(parent, kGmStatusHealth, 2, GmAgentStatusProc, uintptr_t(&agent), nullptr);
    GmNameLabelState name = {};
    ASSERT_TRUE(GmNameLabelGetState(FrGetChild(status, kGmStatusName), &name));
    // A window made by agent sets no player on its name child.
    EXPECT_EQ(7u, name.agent);
    EXPECT_EQ(0u, name.player);
    FrSend(status, kGmStatusSetPlayer, 3u);
    ASSERT_TRUE(GmNameLabelGetState(FrGetChild(status, kGmStatusName), &name));
    // Setting player 3 keeps agent 7, which is that player's agent under playerAgent.
    EXPECT_EQ(7u, name.agent);
    EXPECT_EQ(3u, name.player);
    HFrame numbers = FrCreate(parent, kGmStatusHealth | kGmStatusNumbers, 3, GmAgentStatusProc, uintptr_t(&agent),
                              nullptr);
    EXPECT_EQ(0, FrGetChild(numbers, kGmStatusName));
}

// The status dots (child 5) follow the window's agent and stand at the
// right end beside the name; an absent agent hides them and freezes the
// name. A plain name or numbers on the bars have no dots.
TEST_F(GmAgentStatusFixture, DotsFollowTheAgentBesideTheName) {
    s_dotState = 2;
    const uint32_t agent = 7;
    HFrame status = FrCreate(parent, kGmStatusHealth, 2, GmAgentStatusProc, uintptr_t(&agent), nullptr);
    FrSetRect(status, {100, 350}, {300, 22});
    FrLayoutAll();
    HFrame dots = FrGetChild(status, kGmStatusDots);
    ASSERT_TRUE(dots);
    ASSERT_TRUE(FrIsShown(dots));
    // With s_dotState at 2, the dot double gives agent 7 a state to show.
    EXPECT_TRUE(FrIsShown(FrGetChild(dots, kGmDotState))) << "the agent's state shows";
    Vec2 dotSize{}, dotAt{}, nameSize{}, nameAt{};
    FrGetPlacementInfo(dots, &dotAt, &dotSize, nullptr, nullptr);
    FrGetPlacementInfo(FrGetChild(status, kGmStatusName), &nameAt, &nameSize, nullptr, nullptr);
    EXPECT_GT(dotSize.x, 0.0f);
    EXPECT_FLOAT_EQ(300.0f - 4.0f, dotAt.x + dotSize.x) << "at the right end, 4 in";
    EXPECT_LE(nameAt.x + nameSize.x, dotAt.x) << "the name stops before the dots";
    EXPECT_GE(nameAt.x, 5.0f) << "3 in, and 2 more for a character";

    // Absent hides the dots and freezes the name; present reverses both.
    FrSend(status, kGmStatusSetPresent, 0u);
    EXPECT_FALSE(FrIsShown(dots));
    GmNameLabelState name = {};
    ASSERT_TRUE(GmNameLabelGetState(FrGetChild(status, kGmStatusName), &name));
    EXPECT_TRUE(name.frozen);
    FrSend(status, kGmStatusSetPresent, 1u);
    EXPECT_TRUE(FrIsShown(dots));
    ASSERT_TRUE(GmNameLabelGetState(FrGetChild(status, kGmStatusName), &name));
    EXPECT_FALSE(name.frozen);

    FrSend(status, kGmStatusSetAgent, 8u);  // another agent: its state is not known to the dots
    EXPECT_FALSE(FrIsShown(FrGetChild(dots, kGmDotState)));

    // Each style's window is made and destroyed inside the loop, so none is left behind.
    for (uint32_t style : {kGmStatusPlainName, kGmStatusNumbers}) {
        HFrame other = FrCreate(parent, kGmStatusHealth | style, 3, GmAgentStatusProc, uintptr_t(&agent), nullptr);
        EXPECT_EQ(0, FrGetChild(other, kGmStatusDots)) << style;
        FrDestroy(other);
    }
}

// The window takes clicks and hovering (flags 17 exactly) while its agent
// is present, or anywhere in an outpost; disabled it takes none.
TEST_F(GmAgentStatusFixture, MouseFlagsFollowPresenceAndMap) {
    const uint32_t agent = 7;
    HFrame status = FrCreate(parent, kGmStatusHealth, 2, GmAgentStatusProc, uintptr_t(&agent), nullptr);
    FrMouseSetFlags(status, kFrMouseDropTarget, 0);
    FrSend(status, kGmStatusSetAgent, 7u);
    // After kGmStatusSetAgent the window takes exactly 17.
    EXPECT_EQ(17u, FrMouseGetFlags(status));
    static const struct {
        uint32_t mission, present, flags;
    } kCases[] = {{1, 0, 0}, {1, 1, 17}, {0, 0, 17}, {0, 1, 17}};
    // Only the mission map with the agent absent takes the mouse away; with s_mission 0 the window
    // keeps 17 whether present or not.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.mission << " " << c.present);
        s_mission = c.mission;
        FrSend(status, kGmStatusSetPresent, uint32_t(!c.present));  // a change first
        FrSend(status, kGmStatusSetPresent, uint32_t(c.present));
        EXPECT_EQ(c.flags, FrMouseGetFlags(status));
    }
    // Disabling clears the flags, and enabling restores 17 while agent 7 is set.
    FrEnable(status, 0);
    EXPECT_EQ(0u, FrMouseGetFlags(status));
    FrEnable(status, 1);
    EXPECT_EQ(17u, FrMouseGetFlags(status));
}

// With the call-out key held a click on the HUD's bars calls out the
// character's health and energy, or that it is dead; other windows and
// clicks without the key call out nothing.
TEST_F(GmAgentStatusFixture, CallOutKeyClicksCallOutTheState) {
    const uint32_t agent = 7;
    static const struct {
        const char* what;
        uint32_t style;
        uint32_t key;
        float health;
        uint32_t status;
        std::vector<uint32_t> calls;
    } kCases[] = {
        {"both bars", kGmStatusNumbers | kGmStatusHealth | kGmStatusEnergy, 1, 0.5f, 0, {5, 1}},
        {"health only", kGmStatusNumbers | kGmStatusHealth, 1, 0.5f, 0, {5}},
        {"dead", kGmStatusNumbers | kGmStatusHealth | kGmStatusEnergy, 1, 0.0f, 0x10, {0}},
        {"no key", kGmStatusNumbers | kGmStatusHealth | kGmStatusEnergy, 0, 0.5f, 0, {}},
        {"no numbers", kGmStatusHealth | kGmStatusEnergy, 1, 0.5f, 0, {}},
    };
    // Each case builds its own 300 by 36 window, clicks it once and expects the agentAction calls
    // in order. Both bars give 5 then 1, health only gives 5, and dead gives a single 0. A missing
    // key or a style without numbers gives none.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        s_health = {c.health, 480, 0, 1.0f, c.status};
        s_keyHeld = c.key;
        s_callOuts.clear();
        HFrame status = FrCreate(parent, c.style, 2, GmAgentStatusProc, uintptr_t(&agent), nullptr);
        FrSetRect(status, {100, 350}, {300, 36});
        FrLayoutAll();
        Click({250, 80 + 350 + 18});
        EXPECT_EQ(c.calls, s_callOuts);
        // Destroyed on each pass, so every case starts with a fresh window.
        FrDestroy(status);
    }
}

}  // namespace
