#include "GmApi.h"
#include "GmCam.h"
#include "ChCli.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "EvtBareContext.h"
#include "Prop.h"
#include "MsCliLocal.h"
#include "PyCli.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

TEST(GmApi, ItemTypeTextByFlags) {
    constexpr uint32_t A = 0x10000, B = 0x100000, kNone = 100298;
    static const struct {
        uint32_t type, flags, text;
    } kCases[] = {
        {0, A, 53717},      {4, B, 8629},        {7, 0, 8629},         {13, A | B, 53717},  {16, 0, 8629},
        {19, B, 8629},      {2, A, 8624},        {2, B, 8636},         {2, 0, kNone},       {5, A | B, 8625},
        {5, B, 8637},       {15, A, 8626},       {15, B, 8638},        {26, A, 8627},       {26, B, 8639},
        {27, A, 8628},      {27, B, 8640},       {32, A, 21694},       {32, B, 21697},      {35, A, 39535},
        {35, B, 39539},     {36, A, 39536},      {36, B, 39540},       {36, 0, kNone},      {12, B, 39659},
        {12, A | B, 39659}, {12, A, kNone},      {22, B, 39660},       {24, A | B, 39661},  {24, 0, kNone},
        {1, A | B, kNone},  {40, A, kNone},
        // The item's own text outranks every type, known or not.
        {2, 0x4000000, 39906}, {12, 0x4000000 | B, 39906}, {99, 0x4000000, 39906}, {0, 0x4000000 | A, 39906},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " flags " << std::hex << c.flags);
        EXPECT_EQ(c.text, GmApiItemTypeText(c.type, c.flags));
    }
}

// The options' choices of a number preference: the party list's mode
// (preference 0) as the tournament window's pairs {1, 0} and {0, 1}, the
// skill list's three preferences as its tables, nothing for the others.
TEST(GmApi, PrefChoicesByPreference) {
    static const struct {
        uint32_t index;
        std::vector<uint32_t> words;  // the pairs, value then code; empty: none
        uint32_t count;
    } kCases[] = {{0, {1, 0, 0, 1}, 2}, {16, {}, 3}, {17, {}, 8}, {18, {}, 3}, {1, {}, 0}, {19, {}, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        const uint32_t* list = reinterpret_cast<const uint32_t*>(1);
        uint32_t count = 99;
        GmApiGetPrefChoices(c.index, &list, &count);
        EXPECT_EQ(c.count, count);
        EXPECT_EQ(c.count != 0, list != nullptr);
        if (!c.words.empty() && list)
            EXPECT_EQ(c.words, std::vector<uint32_t>(list, list + 2 * count));
    }
}

TEST(GmApi, TextReadTimeGrowsWithTheCharacters) {
    EXPECT_FLOAT_EQ(1.0f, GmApiTextReadTime(L""));
    EXPECT_FLOAT_EQ(1.75f, GmApiTextReadTime(L"Ten chars!"));
}

TEST(GmApi, CameraForwardersTakeDegrees) {
    EXPECT_EQ(45.0f, GmApiSetCameraFov(45.0f));
    // A reset camera's view has the field of view the preferences set.
    GmCamResetRequests();
    float eye[3], target[3], fov = 0;
    GmCamGetView(eye, target, &fov);
    EXPECT_NEAR(0.785398f, fov, 1e-5f);
    GmApiSetCameraFov(75.0f);
    GmCamResetRequests();

    // Without a map the ground is at z = 0: the target stands 80 above it,
    // the eye 400 back along the facing and up at 0.224 radians.
    float point[2] = {100, 200};
    GmApiGetGroundPoint(point, 0.0f, eye, target);
    EXPECT_EQ(100.0f, target[0]);
    EXPECT_EQ(200.0f, target[1]);
    EXPECT_EQ(-80.0f, target[2]);
    EXPECT_NEAR(100.0f - 400.0f * cosf(0.224f), eye[0], 1e-3f);
    EXPECT_EQ(200.0f, eye[1]);
    EXPECT_NEAR(-80.0f - 400.0f * sinf(0.224f), eye[2], 1e-3f);
}

// The character's map bits live in its context; the map rows come from the test.
struct GmMapTypeFixture : EvtBareContext {
    void SetUp() override {
        EvtBareContext::SetUp();
        PropSet(kPropSlotCharacter, ChCliContextCreate());
    }
    void TearDown() override {
        ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
        PropSet(kPropSlotCharacter, nullptr);
        EvtBareContext::TearDown();
    }
    // Sets: first, second, unlock; bits are set in that set.
    static void Bits(std::vector<uint32_t> first, std::vector<uint32_t> second, std::vector<uint32_t> unlock,
                     uint32_t words = 32) {
        std::vector<uint32_t> sets[kChCliMapBitSets];
        for (auto& set : sets)
            set.assign(words, 0);
        auto mark = [](std::vector<uint32_t>& set, const std::vector<uint32_t>& bits) {
            for (uint32_t bit : bits)
                set[bit / 32] |= 1u << bit % 32;
        };
        mark(sets[0], first);
        mark(sets[1], second);
        mark(sets[4], unlock);
        uint32_t counts[kChCliMapBitSets];
        const uint32_t* data[kChCliMapBitSets];
        for (uint32_t i = 0; i < kChCliMapBitSets; ++i)
            counts[i] = words, data[i] = sets[i].data();
        ASSERT_TRUE(ChCliRecvMapBits(counts, data));
    }
};

TEST_F(GmMapTypeFixture, LockedOnlyWhenEveryRuleHolds) {
    std::vector<ConstMission::CMap> rows(60);
    auto row = [&](uint32_t map, uint32_t world, uint32_t flags, uint32_t unlock) {
        rows[map].world = world;
        rows[map].flags = flags;
        rows[map].word15 = unlock;
        rows[map].type = 7;
    };
    row(50, 4, 0x100, 300);   // locked
    row(51, 5, 0x100, 301);   // locked
    row(52, 3, 0x100, 300);   // another world
    row(53, 4, 0x000, 300);   // no 0x100
    row(54, 4, 0x100, 1440);  // no unlock index: never locked on that account
    row(55, 5, 0x100, 1440);
    row(56, 4, 0x100, 302);   // its unlock bit is set
    row(57, 4, 0x100, 300);   // the map is in the first set
    row(58, 4, 0x100, 300);   // the map is in the second set
    ConstTableSwap maps(ConstMissionTable(), rows);
    Bits({57}, {58}, {302});
    static const struct {
        uint32_t map, type;
    } kCases[] = {{50, 10}, {51, 10}, {52, 7}, {53, 7}, {54, 7}, {55, 7}, {56, 7}, {57, 7}, {58, 7}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.map);
        EXPECT_EQ(c.type, GmApiGetMapType(c.map));
    }
}

TEST_F(GmMapTypeFixture, TheQuestMapNeedsItsThreeBitsInOneSet) {
    static const struct {
        const char* name;
        std::vector<uint32_t> first, second;
        uint32_t words, type;
    } kCases[] = {
        {"all three in the first", {116, 117, 118}, {}, 32, 5},
        {"all three in the second", {}, {116, 117, 118}, 32, 5},
        {"split between the sets", {116, 117}, {118}, 32, 10},
        {"one missing", {116, 118}, {116, 118}, 32, 10},
        {"sets of three words", {}, {}, 3, 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Bits(c.first, c.second, {}, c.words);
        EXPECT_EQ(c.type, GmApiGetMapType(38));
    }
}

}  // namespace

namespace {

// The own side: the local player, everyone on observer maps; nobody
// without a local player, and no player or agent 0.
struct GmPartySideFixture : EvtBareContext {
    void SetUp() override {
        EvtBareContext::SetUp();
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        PropSet(kPropSlotMission, MsCliContextCreate());
        PropSet(kPropSlotParty, PyCliContextCreate());
    }
    void TearDown() override {
        PyCliContextDestroy(static_cast<PyCliContext*>(PropGet(kPropSlotParty)));
        PropSet(kPropSlotParty, nullptr);
        MsCliContextDestroy(static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
        PropSet(kPropSlotMission, nullptr);
        ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
        PropSet(kPropSlotCharacter, nullptr);
        EvtBareContext::TearDown();
    }
};

TEST_F(GmPartySideFixture, TheOwnSideByMapAndLocalPlayer) {
    static const struct {
        uint32_t observer, local, player, agent;
        uint32_t partyPlayer, partyAgent;
    } kCases[] = {
        {0, 0, 5, 77, 0, 0},  // no local player yet
        {0, 5, 5, 77, 1, 0},  // the local player; an agent of nobody's
        {0, 5, 6, 77, 0, 0},  // another player outside any party
        {0, 5, 0, 0, 0, 0},   // none given
        {1, 0, 6, 77, 1, 1},  // observer maps: everyone
        {1, 5, 0, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.observer << " " << c.local << " " << c.player << " " << c.agent);
        MsCli::CContext* ms = MsCliFind();
        ms->stateFlags = c.observer ? uint32_t(MsCli::kStateEntry) : 0u;
        ms->playerNumber = c.local;
        EXPECT_EQ(c.partyPlayer, GmApiIsPartyPlayer(c.player));
        EXPECT_EQ(c.partyAgent, GmApiIsPartyAgent(c.agent));
    }
}

}  // namespace
