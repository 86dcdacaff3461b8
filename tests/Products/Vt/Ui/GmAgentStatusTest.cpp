#include "UiBarTestSupport.h"
#include "GmAgentStatus.h"
#include "CtlProgress.h"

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
    for (const auto& c : kCases)
        EXPECT_EQ(c.kind, GmAgentStatusHealthKind(c.status)) << std::hex << c.status;
}

GmStatusBarRecord s_health;

class GmAgentStatusFixture : public UiBars {
protected:
    void SetUp() override {
        UiBars::SetUp();
        GmAgentStatusServices d = GmAgentStatusRealServices();
        d.isCharacter = [](uint32_t agent) { return agent == 7; };
        d.hasView = [](uint32_t) { return true; };
        d.health = [](uint32_t, GmStatusBarRecord* out) { *out = s_health; };
        d.energy = [](uint32_t, GmStatusBarRecord* out) { *out = {0.5f, 40, 0, 1.0f, 0}; };
        d.selected = [] { return 0u; };
        d.missionMap = [] { return 1u; };
        *GmAgentStatusGetServices() = d;
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        UiBars::TearDown();
        *GmAgentStatusGetServices() = GmAgentStatusRealServices();
    }
    static uint32_t Value(HFrame status, int32_t bar) {
        uint32_t value = 9999;
        FrSendMessage(FrGetChild(status, bar), kCtlProgressGetValue, 0, uintptr_t(&value));
        return value;
    }
};

// The bars follow the agent every step: a dead character's health is
// empty, and a character under status 0x20 never gets past 80%.
TEST_F(GmAgentStatusFixture, HealthFollowsTheAgentsState) {
    s_health = {1.0f, 480, 0, 1.0f, 0};
    const uint32_t agent = 7;
    HFrame status = FrCreate(parent, kGmStatusHud | kGmStatusHealth | kGmStatusEnergy, 2, GmAgentStatusProc,
                             uintptr_t(&agent), nullptr);
    FrSetRect(status, {100, 350}, {300, 36});
    FrLayoutAll();
    EXPECT_EQ(2048u, Value(status, kGmStatusHealthBar));
    EXPECT_EQ(1024u, Value(status, kGmStatusEnergyBar));
    s_health = {1.0f, 480, 0, 1.0f, 0x20};
    Step(0.02f);
    EXPECT_EQ(1638u, Value(status, kGmStatusHealthBar));
    s_health = {0, 480, 0, 1.0f, 0x10};
    Step(0.02f);
    EXPECT_EQ(0u, Value(status, kGmStatusHealthBar));
    FrSendMessage(status, kGmStatusSetAgent, 8, 0);  // no character: empty bars
    EXPECT_EQ(0u, Value(status, kGmStatusEnergyBar));
}

}  // namespace
