#include "PtTestSupport.h"
#include "FrRect.h"

// The party helpers over the seeded party client and the test's world.
namespace {

using namespace PtTest;

class PtUtil : public PtFixture {};

TEST_F(PtUtil, MemberKeysPackAndUnpack) {
    EXPECT_EQ(0x00030010u, PtPackMemberKey(3, 16));
    EXPECT_EQ(0xFFFEFFFEu, PtPackMemberKey(0xFFFE, 0xFFFE));
    uint32_t high = 0, low = 0;
    PtUnpackMemberKey(0x00120034, &high, &low);
    EXPECT_EQ(0x12u, high);
    EXPECT_EQ(0x34u, low);
    PtUnpackMemberKey(0x00120034, nullptr, &low);
    EXPECT_EQ(0x34u, low);
}

TEST(PtUtilDeathTest, KeyHalfAboveLimit) {
    EXPECT_DEATH(PtPackMemberKey(0xFFFF, 1), "PtUtil\\.cpp");
    EXPECT_DEATH(PtPackMemberKey(1, 0xFFFF), "PtUtil\\.cpp");
}

TEST_F(PtUtil, PartyEventSet) {
    for (uint32_t code : {0x10000119u, 0x1000011Au, 0x1000011Bu, 0x1000011Cu, 0x1000011Du, 0x10000121u, 0x10000126u,
                          0x10000130u})
        EXPECT_EQ(1u, PtIsPartyEvent(code)) << std::hex << code;
    for (uint32_t code : {0x10000118u, 0x1000011Eu, 0x10000120u, 0x10000122u, 0x1000012Fu, 0x10000131u})
        EXPECT_EQ(0u, PtIsPartyEvent(code)) << std::hex << code;
}

TEST_F(PtUtil, SearchTypesOrderAndTexts) {
    const uint32_t order[] = {1, 2, 0, 4, 3, 5, 5};
    const uint32_t texts[] = {57782, 57784, 57785, 57786, 57833, 100298, 100298};
    for (uint32_t type = 0; type < 7; ++type) {
        EXPECT_EQ(order[type], PtSearchTypeOrder(type == 6 ? 0xFFFFFFFF : type)) << type;
        EXPECT_EQ(texts[type], PtSearchTypeText(type == 6 ? 0xFFFFFFFF : type)) << type;
    }
}

// Players, heroes and henchmen count, and so does the server's extra word
// (the henchmen only in the full size).
TEST_F(PtUtil, PartySizes) {
    Party(9, {{1, 1}, {2, 1}}, {{1, 30, 5}}, {40, 41});
    EXPECT_EQ(5u, PtGetPartySize(0));
    EXPECT_EQ(3u, PtGetPartySizeWithoutHenchmen(0));
    Deliver(PyCliOnMsg1DF, PartyMsg::kS1DF, {9, 2});
    EXPECT_EQ(7u, PtGetPartySize(0));
    EXPECT_EQ(5u, PtGetPartySizeWithoutHenchmen(9));
    EXPECT_EQ(0u, PtGetPartySize(77));
}

TEST_F(PtUtil, MissionButtonByMapTypeAndFlag) {
    const std::set<uint32_t> shown = {0, 1, 4, 5, 6, 7, 8, 9, 11, 12, 15};
    for (uint32_t type = 0; type < 22; ++type) {
        world.mapType = type;
        world.mapFlags = 0;
        EXPECT_EQ(shown.count(type) ? 1u : 0u, PtHasMissionButton()) << type;
        world.mapFlags = 0x1000000;
        EXPECT_EQ(0u, PtHasMissionButton()) << type;
    }
}

TEST_F(PtUtil, MapTests) {
    static const struct {
        uint32_t type, missionMap, battle;
    } kCases[] = {{4, 0, 1}, {15, 0, 1}, {4, 1, 0}, {15, 2, 0}, {3, 0, 0}, {0, 0, 0}};
    for (const auto& c : kCases) {
        world.mapType = c.type, world.missionMap = c.missionMap;
        EXPECT_EQ(c.battle, PtIsBattleOutpost()) << c.type << " " << c.missionMap;
    }
    world.mapFlags = 0x80000;
    EXPECT_EQ(0u, PtIsPartyFormingAllowed());
    world.mapFlags = 0x7FFFF;
    EXPECT_EQ(1u, PtIsPartyFormingAllowed());
    world.territory = 2;
    EXPECT_EQ(1u, PtIsAltTerritory());
    world.territory = 1;
    EXPECT_EQ(0u, PtIsAltTerritory());
    world.partyLimit = 6;
    EXPECT_EQ(6u, PtGetMapPartySizeLimit());
}

// A player's character is invited unless he is in the own party or was
// invited already; another character needs its name-record bit and must
// not be a henchman of the own party.
TEST_F(PtUtil, InviteTargets) {
    Party(9, {{1, 1}, {2, 1}}, {}, {50});
    Party(12, {{7, 1}}, {}, {}, false);
    Invited(12);
    world.charPlayer = {{100, 2}, {101, 7}, {102, 8}};
    world.flag4 = {50, 51};
    static const struct {
        uint32_t agent, result, target;
    } kCases[] = {
        {100, 0, 2},  // in the own party
        {101, 0, 7},  // in a party the own one invited
        {102, 1, 8},  // anyone else
        {50, 0, 0},   // a henchman of the own party
        {51, 1, 0},   // an invitable character
        {52, 0, 0},   // without the name-record bit
    };
    for (const auto& c : kCases) {
        uint32_t target = 0xDEAD;
        EXPECT_EQ(c.result, PtGetInviteTarget(c.agent, &target)) << c.agent;
        EXPECT_EQ(c.target, target) << c.agent;
        EXPECT_EQ(c.result, PtGetInviteTarget(c.agent, nullptr)) << c.agent;
    }
}

TEST_F(PtUtil, MemberBarStyleFollowsTheEntry) {
    static const struct {
        uint32_t entry, bar;
    } kCases[] = {{0, 0x468000}, {0x1000, 0x469000}, {0x2000, 0x568000}, {0x4000, 0x668000}, {0x7000, 0x769000}};
    for (const auto& c : kCases) {
        HFrame entry = FrCreate(parent, c.entry, 9, [](const FrMessage* m, uintptr_t w, uintptr_t l) {
            return FrDefProc(m, w, l);
        }, 0, nullptr);
        EXPECT_EQ(c.bar, PtMemberBarStyle(entry)) << std::hex << c.entry;
        FrDestroy(entry);
    }
}

// At a UI scale of 1 the bar measures as the status bar; above it, 4 units
// taller, on the UI grid.
TEST_F(PtUtil, MemberBarMeasure) {
    Vec2 screen;
    FrGetScreenSize(&screen);
    ASSERT_EQ(1.0f, FrGetUiScale());
    const uint32_t agent = 0, style = 0x468000 | 0x300;
    HFrame plain = FrCreate(parent, style, 7, GmAgentStatusProc, uintptr_t(&agent), nullptr);
    HFrame bar = FrCreate(parent, style, 8, PtMemberBarProc, uintptr_t(&agent), nullptr);
    Vec2 a, b;
    FrMeasure(&a, plain, {200, 0});
    FrMeasure(&b, bar, {200, 0});
    EXPECT_EQ(FrScaleRound(a.y), b.y);
    EXPECT_EQ(a.y, b.y);

    FrSetScreenSize(1000, 700);
    const float scale = FrGetUiScale();
    FrMeasure(&a, plain, {200, 0});
    FrMeasure(&b, bar, {200, 0});
    const float expected = FrScaleRound(a.y + 4);
    FrSetScreenSize(uint32_t(screen.x), uint32_t(screen.y));
    ASSERT_GT(scale, 1.0f);
    EXPECT_EQ(expected, b.y);
    EXPECT_GE(b.y, a.y + 4);
}

}  // namespace
