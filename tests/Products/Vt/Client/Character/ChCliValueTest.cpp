#include "ChCliViewTestSupport.h"
#include "LogWatch.h"
#include "Map.h"
#include "MapData.h"
#include "MapLocal.h"
#include "TrnLocal.h"
#include "Str.h"
#include <cmath>

// Agent values and the messages beside them: what each kind keeps and
// which view calls it makes, in the order made.

namespace {

using Lines = std::vector<std::string>;

std::string B(float value) { return ChCliViewHeard::Bits(value); }

constexpr float kFaceRate = 2.0943952f;

}  // namespace

TEST_F(ChCliViewTest, IntegerKindsFollowTheTable) {
    MakeAgent(7, 0, 0);
    MakeAgent(8, 300, 0);
    ChCliHeard::Take();
    static const struct {
        uint32_t kind, other;
        Lines lines;
    } kCases[] = {
        {0, 8, {"view 7: rebuild"}},
        {1, 8, {"view 7: act 0 0 0 0"}},
        {2, 8, {"view 7: act 1 0 0 0"}},
        {3, 8, {"view 7: act 2 0 0 0"}},
        {4, 8, {"view 7: act 3 8 0 0"}},
        {5, 8, {}},
        {6, 8, {"view 7: fx 0 5 1 0 0"}},
        {7, 8, {"view 7: fx 0 5 0 0 0"}},
        {9, 8, {"view 7: fx 1 0 0 0 0"}},
        {11, 8, {"view 7: fx 3 5 0 0 0"}},
        {12, 8, {"view 7: clear3"}},
        {13, 8, {"view 7: act 15 0 0 0"}},
        {14, 2, {"view 7: rebuild"}},
        {15, 4, {"view 7: rebuild"}},
        {19, 8, {"view 7: signal"}},
        {20, 8, {"view 7: fx 9 8 5 0 0"}},
        {21, 8, {"view 7: fx 9 7 5 0 0"}},
        {29, 8, {"view 7: glow 5"}},
        {30, 8, {"data 7"}},
        {31, 8, {"data 7"}},
        {32, 8, {"view 7: fx 15 1 0 0 0", "data 7"}},
        {35, 8, {"view 7: fx 19 " + B(0.4f) + " 0 0 0"}},
        {36, 8, {"data 7"}},
        {37, 8, {"view 7: fx 6 5 0 0 0"}},  // a hero's level-up shows on its view in turn
        {38, 8, {"view 7: fx 7 8 5 0 0"}},
        {39, 8, {"view 7: act 13 5 0 0"}},
        {40, 8, {}},
        {41, 8, {"view 7: fx 14 0 5 0 0"}},
        {42, 8, {"view 7: fx 14 1 5 0 0"}},
        {45, 8, {}},
        {46, 8, {"view 7: act 17 0 0 0"}},
        {47, 8, {"view 7: act 18 0 0 0"}},
        {48, 8, {"event 10000025 7 5"}},
        {49, 8, {"view 7: act 19 0 0 0"}},
        {50, 8, {"view 7: act 21 8 5 0"}},
        {54, 8, {"view 7: fx 13 0 5 0 0"}},
        {57, 8, {}},
        {58, 8, {"view 7: act 22 0 0 0"}},
        {59, 8, {"view 7: act 23 0 0 0"}},
        {60, 8, {"view 7: act 25 8 5 0"}},
        {64, 8, {}},
        {65, 8, {"data 7"}},
        {66, 8, {"data 7"}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.kind);
        EXPECT_TRUE(ChCliAgentValue(k.kind, 7, k.other, 5));
        EXPECT_EQ(k.lines, ChCliHeard::Take());
    }
    // What the kinds keep in the agent record and the views' record.
    const ChCli::CAgentRec& r = Context()->agents[7];
    EXPECT_EQ(5u, r.itemWord);
    EXPECT_EQ(5u, r.valuesA[2]);
    EXPECT_EQ(5u, r.valuesB[4]);
    EXPECT_EQ(5u, r.level);
    EXPECT_EQ(5u, AvGetCharLevel(7));
    EXPECT_EQ(7u, Context()->selectedAgent);
    EXPECT_EQ(5u, Character(7)->spare);
}

TEST_F(ChCliViewTest, FloatKindsFollowTheTable) {
    MakeAgent(7, 0, 0);
    MakeAgent(8, 300, 0);
    ChCliHeard::Take();
    const std::string h = B(0.5f);
    const struct {
        uint32_t kind;
        Lines lines;
    } kCases[] = {
        {0, {}},
        {16, {"view 7: fx 2 8 " + h + " 0 0"}},
        {17, {"view 7: fx 2 8 " + h + " 0 1"}},
        {18, {"view 7: fx 2 8 " + h + " 0 2"}},
        {33, {"data 7"}},
        {34, {"data 7"}},
        {43, {"view 7: fx 15 0 " + h + " 0 0"}},
        {44, {"view 7: fx 15 1 " + h + " 0 0"}},
        {52, {"view 7: fx 11 8 " + h + " 0 0"}},
        {53, {"view 7: fx 11 8 " + h + " 0 2"}},
        {55, {"view 7: fx 11 8 " + h + " 0 1"}},
        {56, {"view 7: fx 11 8 " + h + " 0 3"}},
        {61, {"view 7: act 24 " + h + " 0 0"}},
        {62, {"view 7: fx 16 0 " + h + " 0 0"}},
        {63, {"view 7: fx 19 " + h + " 0 0 0"}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.kind);
        EXPECT_TRUE(ChCliAgentFloat(k.kind, 7, 8, 0.5f));
        EXPECT_EQ(k.lines, ChCliHeard::Take());
    }
    // The views' record takes each bar change at once: the halves that
    // kinds 33 and 34 set gained 0.5 from kinds 52-56 and 62.
    AvBarInfo energy, health;
    AvGetCharEnergyBar(7, &energy);
    AvGetCharHealthBar(7, &health);
    EXPECT_EQ(1.0f, energy.fraction);
    EXPECT_EQ(1.0f, health.fraction);
    EXPECT_EQ(0.5f, Context()->agentStates[7].pools[0].rate);  // kind 43: half the maximum of 1 a second
    EXPECT_EQ(1.0f, Context()->agentStates[7].pools[0].value);  // 52 and 62 raised kind 33's half
    EXPECT_EQ(0.5f, Context()->agentStates[7].pools[2].rate);
}

// Kinds 23-27 stage five words for the next kind 22 or 28, which picks its
// action by the first staged word that is set and then clears them all.
TEST_F(ChCliViewTest, StagedWordsServeTheNextKind22Or28) {
    MakeAgent(7, 0, 0);
    static const struct {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> steps;  // kind, value
        Lines lines;
    } kCases[] = {
        {"nothing staged: an emote with words 2 and 1 zero", {{22, 9}}, {"view 7: act 5 9 0 0"}},
        {"words 1 and 2: the emote", {{23, 3}, {24, 4}, {22, 9}}, {"view 7: act 5 9 4 3"}},
        {"word 3: a cheer", {{25, 6}, {22, 9}}, {"view 7: act 6 9 6 0"}},
        {"word 5: a keyed bonus", {{25, 6}, {27, 8}, {22, 9}}, {"view 7: act 8 9 8 0"}},
        {"word 4 wins", {{25, 6}, {27, 8}, {26, 7}, {22, 9}}, {"view 7: act 7 9 7 0"}},
        {"cleared after 22", {{23, 3}, {24, 4}, {22, 9}, {22, 10}}, {"view 7: act 5 9 4 3", "view 7: act 5 10 0 0"}},
        {"28 sets bit 4 of word 1", {{23, 1}, {24, 2}, {28, 9}}, {"view 7: act 5 9 2 17"}},
        {"cleared after 28", {{23, 1}, {28, 9}, {22, 10}}, {"view 7: act 5 9 0 17", "view 7: act 5 10 0 0"}},
        {"kept across other kinds", {{23, 3}, {1, 0}, {22, 9}}, {"view 7: act 0 0 0 0", "view 7: act 5 9 0 3"}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        MemZero(Context()->pendingEffect, sizeof Context()->pendingEffect);
        ChCliHeard::Take();
        for (auto [kind, value] : k.steps)
            EXPECT_TRUE(ChCliAgentValue(kind, 7, 0, value));
        EXPECT_EQ(k.lines, ChCliHeard::Take());
        for (uint32_t w : Context()->pendingEffect)
            EXPECT_EQ(0u, w);
    }
}

// Kind 10 stages an effect source that the next of kinds 16-18, 55 and 56
// takes; the one after it gets 0.
TEST_F(ChCliViewTest, KindTenStagesTheSourceOfOneEffect) {
    MakeAgent(7, 0, 0);
    const std::string h = B(0.25f);
    const struct {
        uint32_t kind;
        std::string first, second;
    } kCases[] = {
        {16, "view 7: fx 2 8 " + h + " 44 0", "view 7: fx 2 8 " + h + " 0 0"},
        {17, "view 7: fx 2 8 " + h + " 44 1", "view 7: fx 2 8 " + h + " 0 1"},
        {18, "view 7: fx 2 8 " + h + " 44 2", "view 7: fx 2 8 " + h + " 0 2"},
        {55, "view 7: fx 11 8 " + h + " 44 1", "view 7: fx 11 8 " + h + " 0 1"},
        {56, "view 7: fx 11 8 " + h + " 44 3", "view 7: fx 11 8 " + h + " 0 3"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.kind);
        EXPECT_TRUE(ChCliAgentValue(10, 7, 0, 44));
        EXPECT_EQ(44u, Context()->stagedEffectSource);
        ChCliHeard::Take();
        EXPECT_TRUE(ChCliAgentFloat(k.kind, 7, 8, 0.25f));
        EXPECT_TRUE(ChCliAgentFloat(k.kind, 7, 8, 0.25f));
        EXPECT_EQ((Lines{k.first, k.second}), ChCliHeard::Take());
    }
    // Kinds that show without a source leave it staged.
    EXPECT_TRUE(ChCliAgentValue(10, 7, 0, 45));
    EXPECT_TRUE(ChCliAgentFloat(52, 7, 8, 0.25f));
    EXPECT_EQ(45u, Context()->stagedEffectSource);
}

// Kinds 4, 50 and 60 turn a character towards the other agent, whatever
// the display flags say; kind 4 with no other agent attacks without turning.
TEST_F(ChCliViewTest, AttackAndSkillKindsTurnTheCharacter) {
    MakeAgent(7, 0, 0);
    MakeAgent(8, 300, 400);
    MakeAgent(9, 0, 0);
    const float toEight = std::atan2(400.0f, 300.0f);
    static const struct {
        const char* name;
        uint32_t kind, other, display;
        uint8_t flags;
        bool turns;
    } kCases[] = {
        {"attack", 4, 8, 0, 0, true},
        {"skill activation", 50, 8, 0, 0, true},
        {"skill cast", 60, 8, 0, 0, true},
        {"attack with the views kept out", 4, 8, kChCliDisplayNoViews, 0, true},
        {"skill activation with the views kept out", 50, 8, kChCliDisplayNoViews, 0, true},
        {"skill cast with the views kept out", 60, 8, kChCliDisplayNoViews, 0, true},
        {"attack with no other agent", 4, 0, 0, 0, false},
        {"an other agent that is not there", 4, 99, 0, 0, false},
        {"an other agent on the same spot", 4, 9, 0, 0, false},
        {"a character that never turns", 60, 8, 0, kCharBaseNoTurn, false},
        {"another kind", 20, 8, 0, 0, false},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        const float east[2] = {1, 0};
        AgSetAgentFacing(7, east, 1);
        const float rateBefore = Shown(7)->turnRate;
        ASSERT_NE(kFaceRate, rateBefore);
        Context()->displayFlags = k.display;
        Character(7)->state = k.flags;
        EXPECT_TRUE(ChCliAgentValue(k.kind, 7, k.other, 1));
        if (k.turns) {
            EXPECT_EQ(kFaceRate, Shown(7)->turnRate);
            EXPECT_FLOAT_EQ(toEight, Shown(7)->turnTarget);
        } else {
            EXPECT_EQ(rateBefore, Shown(7)->turnRate);
        }
        AgStopTurning(7, 0);
        Shown(7)->turnRate = 0;
    }
    Context()->displayFlags = 0;
    Character(7)->state = 0;
    ChCliHeard::Take();
    EXPECT_TRUE(ChCliAgentValue(4, 7, 0, 1));
    EXPECT_EQ((Lines{"view 7: act 3 0 0 0"}), ChCliHeard::Take());
}

// With bit 1 of the display flags, the values are still kept (state record,
// character record, staged source, selected agent) but nothing reaches a
// view and the per-kind table, agent-record writes included, is skipped.
TEST_F(ChCliViewTest, DisplayFlagBitOneKeepsValuesOffTheViews) {
    MakeAgent(7, 0, 0);
    ChCliRecvDisplayFlags(kChCliDisplayNoViews);
    Context()->pendingEffect[0] = 4;
    ChCliHeard::Take();
    static const struct {
        uint32_t kind, other, value;
    } kInts[] = {{0, 0, 5}, {1, 0, 0}, {4, 0, 0}, {6, 0, 3}, {13, 0, 77}, {14, 2, 5}, {15, 3, 5}, {22, 0, 9},
                 {23, 0, 6}, {28, 0, 9}, {29, 0, 1}, {32, 0, 0}, {36, 0, 12}, {37, 0, 13}, {48, 0, 6}, {65, 0, 2}};
    for (const auto& k : kInts) {
        SCOPED_TRACE(k.kind);
        EXPECT_TRUE(ChCliAgentValue(k.kind, 7, k.other, k.value));
    }
    EXPECT_TRUE(ChCliAgentValue(10, 7, 0, 55));
    EXPECT_TRUE(ChCliAgentValue(64, 7, 0, 0));
    for (uint32_t kind : {16u, 33u, 55u, 61u, 63u}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(ChCliAgentFloat(kind, 7, 0, 0.75f));
    }
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    ChCliContext* c = Context();
    EXPECT_EQ(55u, c->stagedEffectSource);  // not taken by 16 or 55
    EXPECT_EQ(7u, c->selectedAgent);
    EXPECT_EQ(4u, c->pendingEffect[0]);  // 23 wrote nothing, 22 and 28 cleared nothing
    // The records were updated.
    EXPECT_EQ(77u, Character(7)->spare);
    EXPECT_EQ(B(0.75f), std::to_string(Character(7)->actionValue));
    EXPECT_EQ(1.0f, c->agentStates[7].pools[2].value);
    EXPECT_EQ(0.75f, c->agentStates[7].pools[0].value);
    // The agent record was grown but not written.
    ASSERT_LT(7u, c->agents.count);
    const ChCli::CAgentRec& r = c->agents[7];
    EXPECT_EQ(0u, r.itemWord);
    EXPECT_EQ(0u, r.valuesA[2]);
    EXPECT_EQ(0u, r.valuesB[3]);
    EXPECT_EQ(0u, r.level);
    EXPECT_EQ(255u, AvGetCharLevel(7));
}

// Values that the tables cannot hold are refused whole, with one line.
TEST_F(ChCliViewTest, ValuesBeyondTheTablesAreRefused) {
    MakeAgent(7, 0, 0);
    ChCliHeard::Take();
    static const struct {
        uint32_t kind;
        AgentId agent, other;
        const wchar_t* log;
    } kCases[] = {
        {14, 7, 5, L"ChCliApi: ChCliAgentValue(): kind 14 for agent 7 names group value 5, at most 4"},
        {15, 7, 9, L"ChCliApi: ChCliAgentValue(): kind 15 for agent 7 names group value 9, at most 4"},
        {36, kChCliAgentMax, 0, L"ChCliApi: ChCliAgentValue(): agent number 65536 beyond the table's bound"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.kind);
        const uint32_t states = Context()->agentStates.count;
        const uint32_t agents = Context()->agents.count;
        LogWatch log;
        EXPECT_FALSE(ChCliAgentValue(k.kind, k.agent, k.other, 3));
        EXPECT_EQ(1, log.Count(k.log));
        EXPECT_EQ(states, Context()->agentStates.count);
        EXPECT_EQ(agents, Context()->agents.count);
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
    }
    LogWatch log;
    EXPECT_FALSE(ChCliAgentFloat(33, kChCliAgentMax, 0, 0.5f));
    EXPECT_FALSE(ChCliRecvAgentBar(kChCliAgentMax, 0.5f, 1));
    EXPECT_FALSE(ChCliRecvAgentState(kChCliAgentMax, 0x10));
    EXPECT_EQ(3, log.Count(L"agent number 65536 beyond the table's bound"));
}

// The bar and flag messages keep the value in the state record and hand it
// to the views; the flags also go to a character's record.
TEST_F(ChCliViewTest, BarAndStateMessages) {
    MakeAgent(7, 0, 0);
    MakeAgent(20, 50, 0, 3);
    ChCliHeard::Take();
    EXPECT_TRUE(ChCliRecvAgentBar(7, 0.5f, 0.75f));
    EXPECT_EQ((Lines{"data 7"}), ChCliHeard::Take());
    EXPECT_EQ(0.5f, Context()->agentStates[7].pools[1].value);
    EXPECT_EQ(0.75f, Context()->agentStates[7].pools[1].rate);
    // The bar shows the fraction and moves at the rate; its cap and
    // maximum stay.
    AvSetCharBar(7, 0, 0.25f, 0.875f, 600);
    ChCliHeard::Take();
    EXPECT_TRUE(ChCliRecvAgentBar(7, 0.5f, 0.0625f));
    EXPECT_EQ((Lines{"data 7"}), ChCliHeard::Take());
    AvBarInfo bar;
    AvGetCharEnergyBar(7, &bar);
    EXPECT_EQ(0.5f, bar.fraction);
    EXPECT_EQ(0.0625f, bar.rate);
    EXPECT_EQ(0.875f, bar.cap);
    EXPECT_EQ(600u, bar.maximum);

    EXPECT_TRUE(ChCliRecvAgentState(7, 0x10));
    EXPECT_EQ((Lines{"view 7: fx 17 16 0 0 0"}), ChCliHeard::Take());
    EXPECT_EQ(0x10u, AvGetCharState(7));
    EXPECT_EQ(0x10u, Character(7)->charFlags);
    EXPECT_EQ(0x10u, Context()->agentStates[7].flags);
    EXPECT_EQ(0.0f, Context()->agentStates[7].pools[1].value);  // cannot act: every pool empty

    EXPECT_TRUE(ChCliRecvAgentState2(7, 0x4));
    EXPECT_EQ((Lines{"view 7: fx 18 4 0 0 0"}), ChCliHeard::Take());
    EXPECT_EQ(0x4u, Character(7)->charFlags);
    // An agent that is no character: the state record only.
    EXPECT_TRUE(ChCliRecvAgentState(20, 0x2));
    EXPECT_EQ(0x2u, Context()->agentStates[20].flags);
}

// 0xa5 and 0xa8 go by the agent's type: 1 the character views, 2 the
// gadget views, anything else nowhere; 0xa2 is an effect at a point.
TEST_F(ChCliViewTest, ProjectilesGoByTheAgentsType) {
    MakeAgent(7, 0, 0);
    MakeAgent(20, 50, 0, 2);
    MakeAgent(30, 90, 0, 3);
    ChCliHeard::Take();
    static const struct {
        AgentId agent;
        Lines launch, hit;
    } kCases[] = {
        {7, {"projectile 7 from 100,-200,3 4 5 6"}, {"view 7: act 12 8 9 0"}},
        {20, {"launch 20 from 100,-200,3 4 5 6"}, {"gadget hit 20 8 9"}},
        {30, {}, {}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.agent);
        EXPECT_TRUE(ChCliRecvProjectile(k.agent, 100, -200, 3, 4, 5, 6, 1));
        EXPECT_EQ(k.launch, ChCliHeard::Take());
        EXPECT_TRUE(ChCliRecvProjectileHit(k.agent, 8, 9));
        EXPECT_EQ(k.hit, ChCliHeard::Take());
    }
    // An agent the agent engine does not know: the projectile is refused,
    // the hit does nothing.
    LogWatch log;
    EXPECT_FALSE(ChCliRecvProjectile(99, 0, 0, 0, 1, 2, 3, 0));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvProjectile(): agent 99 is not known"));
    EXPECT_TRUE(ChCliRecvProjectileHit(99, 1, 2));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    EXPECT_TRUE(ChCliRecvWorldEffect(12, 34, 2, 7, 5, 6, 7));
    EXPECT_EQ((Lines{"world effect at 12,34,2 7 5 6 7"}), ChCliHeard::Take());
}

// Without a map there is no ground to put a sound on: refused, nothing kept.
TEST_F(ChCliViewTest, PositionedSoundWithoutAMapIsRefused) {
    ASSERT_FALSE(MapIsLoaded());
    LogWatch log;
    EXPECT_FALSE(ChCliRecvPositionedSound(100, 200, 0, 70000));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvPositionedSound(): no map to place file 70000 on"));
    EXPECT_EQ(0u, Context()->sounds.count);
}

// The default map with its ground at z = -50 everywhere.
class ChCliSoundTest : public ChCliViewTest {
protected:
    void SetUp() override {
        ChCliViewTest::SetUp();
        const MapSize size = {6144, 6144};
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        MapRecord* map = MapCreateDefault(0, &size, &progress);
        ASSERT_TRUE(map);
        MapSetCurrent(map);
        TrnTerrain* terrain = map->terrain;
        ASSERT_TRUE(terrain);
        for (uint32_t j = 0; j <= 64; ++j)
            for (uint32_t i = 0; i <= 64; ++i)
                TrnTileGridAt(&terrain->map.heights, i, j) = -50;
        TrnMapComputeRanges(terrain, 0, 0, terrain->tilesX, terrain->tilesY);
    }
    void TearDown() override {
        MapSetCurrent(nullptr);
        ChCliViewTest::TearDown();
    }
};

// 0xa9 plays the file at the ground's altitude and keeps the handle until
// the next reset stops it with a fade.
TEST_F(ChCliSoundTest, PositionedSoundPlaysOnTheGroundUntilReset) {
    MuteSound sound;
    ASSERT_TRUE(ChCliRecvPositionedSound(100, 200, 0, 70000));
    wchar_t name[4];
    FileIdToName(70000, name);
    const SndTestPlay* play = SndTestFindPlay(name);
    ASSERT_NE(nullptr, play);
    EXPECT_EQ(100.0f, play->position[0]);
    EXPECT_EQ(200.0f, play->position[1]);
    EXPECT_EQ(-50.0f, play->position[2]);
    EXPECT_EQ(0.0f, play->range);
    EXPECT_EQ(1u | kSndFlag3d | kSndFlagRange, play->flags);
    ASSERT_EQ(1u, Context()->sounds.count);
    EXPECT_EQ(play->handle, Context()->sounds[0]);
    SndUpdate();
    EXPECT_TRUE(SndIsActive(Context()->sounds[0]));
    const uint32_t fades = SndTestFadeCount();
    ChCliContextReset();
    EXPECT_EQ(0u, Context()->sounds.count);
    ASSERT_EQ(fades + 1, SndTestFadeCount());
    int32_t from = 0;
    uint32_t ms = 0;
    SndTestFadeAt(fades, &from, &ms);
    EXPECT_EQ(500u, ms);
    // File ids without a name are refused.
    LogWatch log;
    EXPECT_FALSE(ChCliRecvPositionedSound(0, 0, 0, 0));
    EXPECT_FALSE(ChCliRecvPositionedSound(0, 0, 0, kFileIdMax + 1));
    EXPECT_EQ(2, log.Count(L"ChCliApi: ChCliRecvPositionedSound(): file id"));
    EXPECT_EQ(0u, Context()->sounds.count);
}
