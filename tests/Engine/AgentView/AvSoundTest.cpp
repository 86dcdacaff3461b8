/*
 * Tests agent-view sounds, combat music, character-view sound hooks and sounds that models list
 * under keys, all against a mute device that records each play instead of sounding it. Every
 * fixture makes a MutedSound after its base set-up, so each test starts with an empty record.
 * Tests then read that record through SndTestPlayCount, SndTestPlayAt and SndTestFindPlay and
 * check file names, flags, positions and ranges. Music tests run AvMusicUpdate in time steps over
 * hostile views placed along the y axis from a camera at the origin. Model tests write temporary
 * model files that list sound names under keys.
 */
#include "AvCharAnim.h"
#include "AvCharTestSupport.h"
#include "AvItem.h"
#include "AvModelSupport.h"
#include "AvMusic.h"
#include "AvProj.h"
#include "AvSound.h"
#include "ConstTableSwap.h"
#include "File.h"
#include "SndTest.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

// The mute device: sounds are made (and recorded) but heard nowhere.
struct MutedSound {
    // The device must be chosen before SndInit. Clearing after the first update leaves the record
    // empty, whatever starting the system recorded.
    MutedSound() {
        SndTestSetStandInData(true);
        SndSetDeviceChoice(kSndDeviceMute);
        SndInit(1);
        SndUpdate();
        SndTestClearPlays();
    }
    // Undoes the constructor in reverse: shutdown first, then the recorder's state and record are
    // reset and the data flag is turned back off, so the next fixture starts from defaults.
    ~MutedSound() {
        SndShutdown();
        SndTestResetState();
        SndTestClearPlays();
        SndTestSetStandInData(false);
    }
};

// Tests compare recorded names with the name FileIdToName gives for an id, never with the id
// itself.
std::wstring FileName(uint32_t file) {
    wchar_t name[16];
    FileIdToName(file, name);
    return name;
}

// The content file ids of every sound recorded, in order.
std::vector<std::wstring> Played() {
    std::vector<std::wstring> out;
    for (uint32_t i = 0; i < SndTestPlayCount(); ++i)
        out.push_back(SndTestPlayAt(i)->name);
    return out;
}

// The sound is made after AvTest::SetUp and deleted after AvTest::TearDown, so the sound system
// outlives the base fixture on both ends.
class AvSound : public AvTest {
protected:
    MutedSound* sound_ = nullptr;
    void SetUp() override {
        AvTest::SetUp();
        sound_ = new MutedSound;
    }
    void TearDown() override {
        AvTest::TearDown();
        delete sound_;
    }
};

// Every positioned play in these tests expects these two flags on top of its own.
constexpr uint32_t k3d = kSndFlag3d | kSndFlagRange;

}  // namespace

TEST_F(AvSound, ImpactByKindAndDamageBit) {
    static const struct {
        uint32_t kind, mask;
        uint32_t file;  // 0: nothing plays
    } kCases[] = {
        {1, 0x1, 79815},   {1, 0x200, 79839},  {2, 0x20, 111855}, {7, 0x100, 175320},
        {9, 0x1, 107746},  {9, 0x80, 107746},  // no table row: the kind's fallback
        {8, 0x4, 111858},  {14, 0x2, 111860}, {11, 0x1, 107738},
        {0, 0x1, 78959},   // no model sound: as kind 3
        {4, 0x400, 0},     // a bit past the table, and kind 4 has no fallback
        {6, 0x800, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " mask " << c.mask);
        SndTestClearPlays();
        // The position and the range of 750 are passed through; the record keeps both, as the
        // checks below show.
        AvSoundPlayImpact(nullptr, c.kind, c.mask, {10, 20, -30}, 750, false, false, false);
        if (!c.file) {
            EXPECT_EQ(0u, SndTestPlayCount());
            continue;
        }
        ASSERT_EQ(1u, SndTestPlayCount());
        const SndTestPlay* p = SndTestPlayAt(0);
        EXPECT_EQ(FileName(c.file), p->name);
        // A quiet impact records flag 1 plus the positioned pair.
        EXPECT_EQ(1u | k3d, p->flags);
        EXPECT_EQ(10.0f, p->position[0]);
        EXPECT_EQ(-30.0f, p->position[2]);
        EXPECT_EQ(750.0f, p->range);
    }
    SndTestClearPlays();
    // With the three trailing flags set, the expected flags are 8193, which is 8192 more than the
    // quiet impact's 1.
    AvSoundPlayImpact(nullptr, 1, 0x1, {0, 0, 0}, 0, true, true, true);
    ASSERT_EQ(1u, SndTestPlayCount());
    EXPECT_EQ(8193u | k3d, SndTestPlayAt(0)->flags) << "loud";
}

TEST_F(AvSound, ImpactTakesOneOfTheMasksBits) {
    const std::set<std::wstring> allowed = {FileName(79822), FileName(79840)};  // kind 1, bits 0x4 and 0x80
    std::set<std::wstring> seen;
    // Mask 0x84 has two bits set. Each play picks the file of one of them.
    for (int i = 0; i < 64; ++i) {
        SndTestClearPlays();
        AvClockAdvance(10);  // no burst of impacts
        AvSoundPlayImpact(nullptr, 1, 0x84, {0, 0, 0}, 0, false, false, false);
        ASSERT_EQ(1u, SndTestPlayCount());
        seen.insert(SndTestPlayAt(0)->name);
    }
    // Set equality needs each of the two files to appear at least once in the 64 plays and no
    // other file at all.
    EXPECT_EQ(allowed, seen);
}

TEST_F(AvSound, ImpactKindOfAttackType) {
    // Entry t is the kind for attack type t.
    static const uint32_t kKinds[16] = {3, 3, 3, 9, 12, 13, 8, 10, 14, 3, 3, 11, 3, 10, 3, 3};
    for (uint32_t type = 0; type < 16; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(kKinds[type], AvSoundImpactKind(type));
    }
    // A type past the 16 entries gives kind 3, the same as most entries in the table.
    EXPECT_EQ(3u, AvSoundImpactKind(0xFFFFFFFF));
}

TEST_F(AvSound, SurfaceSoundsByQualityAndBit) {
    static const struct {
        int32_t quality;
        bool loud;
        uint32_t kind, bits;
        uint32_t file;
    } kCases[] = {
        {2, false, 1, 0x20, 230128}, {2, false, 0, 0x20, 230139}, {2, false, 1, 0x240, 230095},
        {2, false, 0, 0x42, 230040}, {2, false, 1, 0x1, 0},       {1, true, 1, 0x40, 230062},
        {1, false, 1, 0x40, 0},      {0, true, 1, 0x40, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " loud " << c.loud << " bits " << c.bits);
        SndSetQuality(c.quality);
        SndTestClearPlays();
        // Quality 2 plays quiet and loud sounds. Quality 1 plays only the loud case, and quality 0
        // plays neither.
        AvSoundPlaySurface(c.kind, c.bits, {1, 2, 3}, c.loud);
        if (!c.file) {
            EXPECT_EQ(0u, SndTestPlayCount());
            continue;
        }
        ASSERT_EQ(1u, SndTestPlayCount());
        EXPECT_EQ(FileName(c.file), SndTestPlayAt(0)->name);
        // The loud flags, 8257, are again 8192 above the quiet flags, 65.
        EXPECT_EQ((c.loud ? 8257u : 65u) | k3d, SndTestPlayAt(0)->flags);
    }
}

TEST_F(AvSound, SwingFixedFileAndScriptedSounds) {
    // The swing is heard nine tenths of the way from the origin to the target: 0.9 × (100, -50,
    // 10) gives (90, -45, 9), as checked below.
    AvSoundPlaySwing({0, 0, 0}, {100, -50, 10}, 0.5f, false);
    AvSoundPlayFixed(0, {5, 5, 5}, true);
    AvSoundPlayFile(12345, {6, 6, 6}, false);
    AvSoundPlayScripted(1, 0x10, 3, {7, 7, 7}, true);
    // Each of the four calls records exactly one play, in call order.
    ASSERT_EQ(4u, SndTestPlayCount());
    const SndTestPlay* swing = SndTestPlayAt(0);
    EXPECT_EQ(FileName(301114), swing->name);
    EXPECT_FLOAT_EQ(90.0f, swing->position[0]);
    EXPECT_FLOAT_EQ(-45.0f, swing->position[1]);
    EXPECT_FLOAT_EQ(9.0f, swing->position[2]);
    EXPECT_EQ(1u | k3d, swing->flags);
    EXPECT_EQ(FileName(230194), SndTestPlayAt(1)->name);
    EXPECT_EQ(8257u | k3d, SndTestPlayAt(1)->flags);
    EXPECT_EQ(FileName(12345), SndTestPlayAt(2)->name);
    EXPECT_EQ(65u | k3d, SndTestPlayAt(2)->flags);
    EXPECT_EQ(FileName(276806), SndTestPlayAt(3)->name);
    EXPECT_EQ(8193u | k3d, SndTestPlayAt(3)->flags);
}

// Only the expected keys are compared here; how the keys are built is left to AvSoundSelectedKey.
TEST_F(AvSound, SelectedKeysAndMissingSounds) {
    static const struct {
        uint32_t index, a, b, key;
    } kCases[] = {
        {0, 1, 1, 0xd5197425}, {1, 1, 1, 0xd51974af}, {0, 2, 1, 0xd5197636}, {1, 2, 1, 0xd51976c0},
        {0, 0, 1, 0xd5197636},  // a 0 counts as 2
        {1, 10, 12, 0x3634f798}, {0, 1, 13, 0},  {2, 10, 12, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.a << " " << c.b);
        EXPECT_EQ(c.key, AvSoundSelectedKey(c.index, c.a, c.b));
    }
    // No model lists no sounds: nothing plays.
    AvSoundPlaySelected(nullptr, 0, 1, 1, {0, 0, 0}, false);
    AvSoundPlayModelKey(nullptr, 2, {0, 0, 0}, false);
    // Even an impact of kind 5 with bit 0x1000 records nothing when no model is given.
    AvSoundPlayImpact(nullptr, 5, 0x1000, {0, 0, 0}, 0, false, false, false);
    EXPECT_EQ(0u, SndTestPlayCount());
}

TEST(AvSoundDeathTest, FixedSoundPastTheList) {
    // Index 1 lies past the fixed list, so the call aborts with an assertion that names
    // AvSound.cpp.
    EXPECT_DEATH(AvSoundPlayFixed(1, {0, 0, 0}, false), "AvSound\\.cpp");
}

TEST(AvSoundDeathTest, SelectedSoundWithoutSurface) {
    // A zero as the last number before the position aborts the call.
    EXPECT_DEATH(AvSoundPlaySelected(nullptr, 0, 1, 0, {0, 0, 0}, false), "AvSound\\.cpp");
}

TEST(AvSoundDeathTest, ImpactWithoutDamageType) {
    // An impact with an empty mask aborts rather than playing nothing.
    EXPECT_DEATH(AvSoundPlayImpact(nullptr, 1, 0, {0, 0, 0}, 0, false, false, false), "AvSound\\.cpp");
}

// ---- Combat music ------------------------------------------------------------------

namespace {

// This relation is passed to Char so that the view counts toward the danger.
constexpr uint32_t kHostile = 3;  // the relation the danger counts

class AvMusic : public AvCharTest {
protected:
    // Static, so the captureless lambda given to the game state can read it. It is reset in every
    // set-up because it outlives tests.
    static inline uint32_t missionMap = 1;
    MutedSound* sound_ = nullptr;
    void SetUp() override {
        missionMap = 1;
        AvCharTest::SetUp();
        sound_ = new MutedSound;
        AvGetGameState().missionMap = [] { return missionMap; };
        // The snapshot is taken after the mission-map reader is set. Shutting down and starting
        // again clears music state left by earlier tests.
        AvMapSnapshotTake();
        AvMusicShutdown();
        AvMusicInit();
        // The camera's eye at the origin.
        AvCameraSet({0, 0, 0}, {0, 100, 0});
    }
    void TearDown() override {
        // Removes every engagement a test added, so that none leaks into the next test.
        while (AvIsEngaged())
            AvEngagedRemove();
        AvCharTest::TearDown();
        delete sound_;
    }
    // Puts a hostile view on the y axis at the given distance from the camera, sets its level and
    // glow, and checks that it passes the music's danger filter.
    AvCharView* Hostile(AgentId id, float distance, uint8_t level, bool glow = false) {
        AvCharView* v = Char(id, 0, distance, kHostile);
        EXPECT_TRUE(v);
        v->position = {0, distance, 0};
        v->current.level = level;
        if (glow)
            v->charFlags |= kAvCharGlow;
        EXPECT_TRUE(AvMatchesFilter(id, kAvMusicDangerMask));
        return v;
    }
    // Seconds of music updates in steps of a tenth.
    static void Run(float seconds) {
        // Rounding rather than truncating gives exactly seconds × 10 steps even when the float
        // product lands a hair under a whole number; 4.5 gives 45 updates.
        for (int i = 0; i < int(std::lround(seconds * 10)); ++i)
            AvMusicUpdate(0.1f);
    }
};

}  // namespace

TEST_F(AvMusic, DangerOfTheHostilesAroundTheCamera) {
    static const struct {
        const char* name;
        float distance;
        uint8_t level;
        bool glow;
        // Near, the ratio equals the level, and a glowing hostile counts four times (40). At 1500
        // the cases fit a third of the near value, taken down to a whole number: 10 gives 3, 40
        // gives 13.
        float ratio;  // with no party: a strength of 1
    } kCases[] = {
        {"near", 500, 10, false, 10},      {"glowing counts four times", 500, 10, true, 40},
        {"a third farther", 1500, 10, false, 3},  {"glowing and farther", 1500, 10, true, 13},
        {"at 1200 still near", 1200, 10, false, 10}, {"beyond 2400 nothing", 2500, 10, true, 0},
    };
    AgentId id = 10;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        AvCharView* v = Hostile(id, c.distance, c.level, c.glow);
        // A full second reaches the once-a-second sample, so the ratio reflects this case's
        // hostile.
        AvMusicUpdate(1.0f);
        EXPECT_EQ(c.ratio, AvMusicGetRatio());
        // Each case removes its view and moves to a new id, so every sample sees only one hostile.
        AvDestroyCharView(id++);
        (void)v;
    }
}

TEST_F(AvMusic, PartyStrengthDividesTheDanger) {
    // A hostile of level 30 over a party strength of 10 gives 30 / 10 = 3. The stranger's level 20
    // is left out because it is not flagged as party.
    Hostile(2, 500, 30);
    AvCharView* friendOne = Char(3, 0, 50, 1);
    friendOne->current.level = 10;
    friendOne->charFlags |= kAvCharParty;
    AvCharView* stranger = Char(4, 0, 60, 1);  // an ally outside the party
    stranger->current.level = 20;
    ASSERT_TRUE(AvMatchesFilter(3, kAvMusicPartyMask));
    AvMusicUpdate(1.0f);
    EXPECT_EQ(3.0f, AvMusicGetRatio());
}

TEST_F(AvMusic, RatioIsResampledOnceASecond) {
    AvCharView* v = Hostile(2, 500, 10);
    AvMusicUpdate(1.0f);
    EXPECT_EQ(10.0f, AvMusicGetRatio());
    v->current.level = 20;
    // Half a second does not reach the next sample, so the old ratio of 10 stays. The second half
    // does reach it and gives 20.
    AvMusicUpdate(0.5f);
    EXPECT_EQ(10.0f, AvMusicGetRatio());
    AvMusicUpdate(0.5f);
    EXPECT_EQ(20.0f, AvMusicGetRatio());
}

TEST_F(AvMusic, InATownTheRatioIsZeroAndCombatNeverStarts) {
    // With mission map 0 and the snapshot taken again, the map counts as a town. Even a glowing,
    // engaged hostile then leaves the ratio at 0.
    missionMap = 0;
    AvMapSnapshotTake();
    Hostile(2, 100, 50, true);
    AvEngagedAdd();
    Run(3);
    EXPECT_EQ(0.0f, AvMusicGetRatio());
    EXPECT_FALSE(AvMusicInCombat());
    EXPECT_EQ(0, SndGetMusicState());
}

TEST_F(AvMusic, EnteringNeedsAnEngagedAgentARecentEventAndDanger) {
    static const struct {
        const char* name;
        bool engaged;
        float sinceEvent;
        uint8_t level;  // the ratio with no party
        bool enters;
    } kCases[] = {
        {"all three", true, 0, 1, true},
        {"no agent engaged", false, 0, 10, false},
        {"the last event 30 s ago", true, 30, 10, false},
        {"ratio below a half", true, 0, 0, false},
    };
    AgentId id = 10;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Music state and the music engine's state are reset so that each case enters combat from
        // scratch.
        AvMusicInit();
        SndSetMusicState(0, 0);
        // With no party the ratio is the level: level 1 gives 1 (enough), and level 0 gives 0
        // (below a half).
        Hostile(id, 500, c.level);
        if (c.engaged)
            AvEngagedAdd();
        // An update of sinceEvent seconds ages the last event before the sample. At 30 s the event
        // is too old for combat to start.
        AvMusicUpdate(c.sinceEvent);
        AvMusicUpdate(1.0f);  // a sample; the event is a second older
        EXPECT_EQ(c.enters, AvMusicInCombat());
        // Entering sets music state 2 and the combat variable to 1. Staying out leaves both at 0.
        EXPECT_EQ(c.enters ? 2 : 0, SndGetMusicState());
        EXPECT_EQ(c.enters ? 1 : 0, SndGetVar(kAvMusicVarCombat));
        if (c.engaged)
            AvEngagedRemove();
        AvDestroyCharView(id++);
    }
}

TEST_F(AvMusic, CombatEndsFiveSecondsAfterTheLastEventOnceTheDangerIsLow) {
    AvCharView* v = Hostile(2, 500, 10);
    AvEngagedAdd();
    AvMusicUpdate(1.0f);
    ASSERT_TRUE(AvMusicInCombat());
    // The event starts the five-second count. The level dropping to 0 makes the danger low while
    // the agent stays engaged.
    AvMusicCombatEvent();
    v->current.level = 0;  // the danger is gone, the agent still engaged
    Run(4.5f);
    EXPECT_TRUE(AvMusicInCombat()) << "4.5 s after the event";
    AvMusicCombatEvent();
    Run(4.5f);
    EXPECT_TRUE(AvMusicInCombat()) << "an event starts the seconds again";
    // 4.5 + 0.6 = 5.1 s after the last event passes five seconds, so combat ends, and the music
    // state and the combat variable go back to 0.
    Run(0.6f);
    EXPECT_FALSE(AvMusicInCombat());
    EXPECT_EQ(0, SndGetMusicState());
    EXPECT_EQ(0, SndGetVar(kAvMusicVarCombat));
}

TEST_F(AvMusic, CombatEndsThirtySecondsAfterTheLastEventOnceNoAgentIsEngaged) {
    Hostile(2, 500, 10, true);
    AvEngagedAdd();
    AvMusicUpdate(1.0f);
    ASSERT_TRUE(AvMusicInCombat());
    AvMusicCombatEvent();
    // While an agent is engaged, 29.5 s after the event is not enough to leave.
    Run(29.5f);
    EXPECT_TRUE(AvMusicInCombat()) << "still engaged: the danger keeps it";
    AvEngagedRemove();
    // After the removal, 29.9 s still keeps combat, and 30.1 s ends it.
    Run(0.4f);
    EXPECT_TRUE(AvMusicInCombat()) << "29.9 s";
    Run(0.2f);
    EXPECT_FALSE(AvMusicInCombat());
    EXPECT_EQ(0, SndGetMusicState());
    // A glowing level-10 hostile gives a ratio of 40, enough to set the hard-fight variable.
    EXPECT_EQ(1, SndGetVar(kAvMusicVarHardFight)) << "a ratio of 40";
}

TEST_F(AvMusic, LeavingTellsTheScriptsOfAGlowSampledInTheSameUpdate) {
    Hostile(2, 500, 10, true);
    AvEngagedAdd();
    AvMusicUpdate(1.0f);
    ASSERT_TRUE(AvMusicInCombat());
    AvEngagedRemove();
    // 29 s, and then a one-second update, reach the thirty seconds in the same update that samples
    // the glowing hostile. The glow variable is set even though that update leaves combat.
    Run(29.0f);
    AvMusicUpdate(1.0f);  // a sample in the update that leaves
    EXPECT_FALSE(AvMusicInCombat());
    EXPECT_EQ(1, SndGetVar(kAvMusicVarGlow));
}

TEST_F(AvMusic, ScriptCallbackEndsCombatWhenTheDangerIsLow) {
    static const struct {
        uint8_t level;  // the ratio after entering, over a party of 10
        bool ends;
    } kCases[] = {{2, true}, {3, false}};
    AgentId id = 10;
    // A party member of level 10 makes the strength 10 for every case.
    AvCharView* party = Char(3, 0, 50, 1);
    party->current.level = 10;
    party->charFlags |= kAvCharParty;
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.level));
        AvMusicInit();
        SndSetMusicState(0, 0);
        // Level 100 over 10 gives a ratio of 10, enough to enter.
        AvCharView* v = Hostile(id, 500, 100);
        AvEngagedAdd();
        AvMusicUpdate(1.0f);
        ASSERT_TRUE(AvMusicInCombat());
        v->current.level = c.level;
        // This one-second update resamples the lowered level before the callback: 2 gives 0.2 and
        // ends combat, 3 gives 0.3 and keeps it.
        AvMusicUpdate(1.0f);
        SndInvokeCallback(kAvMusicCallbackId);
        EXPECT_EQ(!c.ends, AvMusicInCombat());
        EXPECT_EQ(c.ends ? 0 : 2, SndGetMusicState());
        AvEngagedRemove();
        AvDestroyCharView(id++);
    }
}

TEST_F(AvMusic, StateById) {
    // Row n is the state for id n; id 1 gives the row {3, 7}, so state 3.
    const ConstMusicState::CRow rows[] = {{0, 0}, {3, 7}, {1, 9}};
    // The swap puts these rows in place of the state table for the lifetime of swap.
    ConstTableSwap<ConstMusicState::CRow> swap(AvMusicStateTable(), rows);
    AvMusicSetStateById(1);
    EXPECT_EQ(3, SndGetMusicState());
    AvMusicSetStateById(2);
    EXPECT_EQ(1, SndGetMusicState());
    // An id past the rows, here 3 or 0xFFFFFFFF, leaves the last state as it was.
    AvMusicSetStateById(3);  // no row
    EXPECT_EQ(1, SndGetMusicState());
    AvMusicSetStateById(0xFFFFFFFF);
    EXPECT_EQ(1, SndGetMusicState());
}

// ---- The character views' sounds ------------------------------------------------------

namespace {

class AvSoundChar : public AvCharTest {
protected:
    MutedSound* sound_ = nullptr;
    // Static, so the captureless armour plugin can return it for any view. It is reset on each
    // set-up.
    static inline uint32_t armour = 0;
    void SetUp() override {
        armour = 0;
        AvCharTest::SetUp();
        sound_ = new MutedSound;
        AvCharGetPlugins().armourSoundFlags = [](AvCharView*, uint32_t) { return armour; };
    }
    void TearDown() override {
        AvCharTest::TearDown();
        delete sound_;
    }
};

}  // namespace

TEST_F(AvSoundChar, HitPlaysTheImpactOfTheAttackersKindOnTheTargetsArmour) {
    AvCharView* attacker = Char(2, 0, 0);
    AvCharView* target = Char(3, 100, 0);
    ASSERT_TRUE(attacker && target);
    // Kind 1 over armour 0x1 expects file 79815, the same file as the direct impact of kind 1 with
    // bit 0x1.
    attacker->projectileKind = 1;
    armour = 0x1;
    AvCharPlayHit(attacker, 3, 0x10000, 0);
    const SndTestPlay* p = SndTestFindPlay(FileName(79815).c_str());
    ASSERT_NE(nullptr, p);
    // The hit is heard at the target's position, not the attacker's.
    EXPECT_EQ(target->position.x, p->position[0]);
    SndTestClearPlays();
    // Adding 0x40000 to the hit's flags silences it.
    AvCharPlayHit(attacker, 3, 0x10000 | 0x40000, 0);  // silent
    EXPECT_EQ(0u, SndTestPlayCount());
}

TEST_F(AvSoundChar, FootstepPlaysTheArmourOnTheSurface) {
    AvCharView* v = Char(2, 0, 0);
    ASSERT_TRUE(v);
    // Armour 0x20 at quality 2 gives the two files that the surface test expects for kinds 1 and 0
    // with bits 0x20.
    armour = 0x20;
    SndSetQuality(2);
    AvCharFootstep(v, 0);
    EXPECT_NE(nullptr, SndTestFindPlay(FileName(230128).c_str())) << "legs";
    EXPECT_NE(nullptr, SndTestFindPlay(FileName(230139).c_str())) << "chest";
}

TEST_F(AvSoundChar, InterruptedCastPlaysTheFixedSound) {
    AvCharView* v = Char(2, 0, 0);
    ASSERT_TRUE(v);
    // The interrupt plays the same file as AvSoundPlayFixed(0).
    AvCharGetPlugins().playInterruptSound(v);
    EXPECT_NE(nullptr, SndTestFindPlay(FileName(230194).c_str()));
}

// ---- Sounds that models list under keys ------------------------------------------------------

namespace {

// Models whose files list sound names under keys: {key, name} pairs. The
// files and models go when it does.
struct SoundModels {
    std::vector<HModel> models;
    std::vector<std::filesystem::path> paths;

    // Models are closed before their files are removed. The error_code overload keeps a failed
    // removal from throwing in the destructor.
    ~SoundModels() {
        for (HModel m : models)
            HandleClose(m);
        std::error_code ignored;
        for (const auto& p : paths)
            std::filesystem::remove(p, ignored);
    }
    HModel Model(std::vector<std::pair<uint32_t, const wchar_t*>> sounds) {
        // Records are written in key order. Keys that appear more than once, with each of their
        // names, end up next to each other.
        std::sort(sounds.begin(), sounds.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        MdlModelData data;
        data.flags = kMdlDataTracks | kMdlDataSounds;
        data.tracks = {MdlBoneTrack()};
        data.sequences = {{0, 1, 0, 100000}};
        std::vector<std::wstring> names;
        for (const auto& [key, name] : sounds) {
            // Each 12-byte record holds the name's index, a zero and the key. Names are pushed in
            // the same order, so index n names the nth record.
            const uint32_t record[3] = {uint32_t(names.size()), 0, key};
            const auto* bytes = reinterpret_cast<const uint8_t*>(record);
            data.soundExtra.insert(data.soundExtra.end(), bytes, bytes + 12);
            names.push_back(name);
        }
        // A single triangle geoset with one material and one stage gives the file geometry to
        // load.
        MdlWorkingGeometry geometry;
        geometry.shipped.flags = kMdlGeoGeosets;
        MdlMaterialA material;
        material.stageCount = 1;
        geometry.shipped.materialsA.push_back(material);
        geometry.shipped.stagesA.push_back(MdlStageA());
        geometry.shipped.geosets.Add(MdlWorkingGeosetBytes(MdlTriangleGeoset()));
        geometry.geosetCount = 1;
        MdlBytes bytes = MdlRiffContainer({{4000, MdlWorkingGeometryBytes(geometry)},
                                           {4001, MdlWorkingData(data)},
                                           {4005, MdlRiffNames({L"t.dds"})},
                                           {4006, MdlRiffNames(names)}});
        const auto path = std::filesystem::temp_directory_path() /
                          (L"AvSoundModel" + std::to_wstring(_getpid()) + L"_" + std::to_wstring(paths.size()) + L".mdl");
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.bytes.data()), std::streamsize(bytes.Size()));
        // The stream is closed before ModelCreate, so the whole file is on disk when it loads.
        out.close();
        paths.push_back(path);
        HModel m = ModelCreate(path.c_str(), {0, 0, 0}, 0x20, nullptr);
        EXPECT_TRUE(m && ModelIsLoaded(m));
        models.push_back(m);
        return m;
    }
};

class AvSoundModel : public AvTest {
protected:
    AvModelFiles files;
    MutedSound* sound_ = nullptr;
    SoundModels* made_ = nullptr;

    void SetUp() override {
        AvTest::SetUp();
        // If the files cannot start, the test stops here before any sound is made.
        ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvSoundModel"));
        sound_ = new MutedSound;
        made_ = new SoundModels;
    }
    void TearDown() override {
        // The temporary models go first, while the sound system and the files still exist.
        delete made_;
        AvSoundShutdown();  // the emote sounds still playing, before the sound system goes
        delete sound_;
        files.End();
        AvTest::TearDown();
    }
    HModel Model(std::vector<std::pair<uint32_t, const wchar_t*>> sounds) { return made_->Model(std::move(sounds)); }
};

}  // namespace

TEST_F(AvSoundModel, ImpactOfKindZeroTriesTheDamageKeysThenTheFallback) {
    static const struct {
        const char* name;
        std::vector<std::pair<uint32_t, const wchar_t*>> sounds;
        std::wstring played;
    } kCases[] = {
        {"first key", {{0x301369ce, L"first.mp3"}, {0x314ac299, L"second.mp3"}}, L"first.mp3"},
        {"second key", {{0x314ac299, L"second.mp3"}, {kAvSoundFallbackDamageKey, L"any.mp3"}}, L"second.mp3"},
        {"fallback key", {{kAvSoundFallbackDamageKey, L"any.mp3"}, {0x34bcbf43, L"other.mp3"}}, L"any.mp3"},
        {"none: as kind 3", {{0x34bcbf43, L"other.mp3"}}, FileName(78959)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HModel m = Model(c.sounds);
        SndTestClearPlays();
        // Kind 0 with a model tries the first damage key, then the second, then
        // kAvSoundFallbackDamageKey. Without any of them it plays kind 3's file, 78959.
        AvSoundPlayImpact(m, 0, 0x1, {1, 2, 3}, 0, false, false, true);
        ASSERT_EQ(1u, SndTestPlayCount());
        EXPECT_EQ(c.played, SndTestPlayAt(0)->name);
        EXPECT_EQ(8193u | k3d, SndTestPlayAt(0)->flags);
    }
}

TEST_F(AvSoundModel, ModelKeysPlayTheirSoundOrOneOfSeveralOrNothing) {
    HModel m = Model({{AvSoundModelKey(2), L"one.mp3"},
                      {AvSoundModelKey(4), L"a.mp3"},
                      {AvSoundModelKey(4), L"b.mp3"},
                      {AvSoundSelectedKey(0, 1, 1), L"step.mp3"}});
    AvSoundPlayModelKey(m, 2, {0, 0, 0}, false);
    ASSERT_EQ(1u, SndTestPlayCount());
    EXPECT_EQ(std::wstring(L"one.mp3"), SndTestPlayAt(0)->name);
    // A key with one name plays that name, with the quiet flags 65.
    EXPECT_EQ(65u | k3d, SndTestPlayAt(0)->flags);
    SndTestClearPlays();
    AvSoundPlayModelKey(m, 3, {0, 0, 0}, false);
    EXPECT_EQ(0u, SndTestPlayCount()) << "no sound under the key";
    std::set<std::wstring> seen;
    for (int i = 0; i < 64; ++i) {
        SndTestClearPlays();
        // Key 4 lists two names, and each play picks one of them. Over 64 plays both must appear.
        AvSoundPlayModelKey(m, 4, {0, 0, 0}, false);
        ASSERT_EQ(1u, SndTestPlayCount());
        seen.insert(SndTestPlayAt(0)->name);
    }
    EXPECT_EQ((std::set<std::wstring>{L"a.mp3", L"b.mp3"}), seen);
    SndTestClearPlays();
    // The selected key from AvSoundSelectedKey(0, 1, 1) finds the model's step sound. Loud, it
    // records 8257.
    AvSoundPlaySelected(m, 0, 1, 1, {0, 0, 0}, true);
    ASSERT_EQ(1u, SndTestPlayCount());
    EXPECT_EQ(std::wstring(L"step.mp3"), SndTestPlayAt(0)->name);
    EXPECT_EQ(8257u | k3d, SndTestPlayAt(0)->flags);
}

TEST_F(AvSoundModel, EmoteSoundStopsWhenTheEmoteEndsOrAnotherStarts) {
    HModel m = Model({{0x1234, L"wave.mp3"}, {0x5678, L"cheer.mp3"}});
    SndUpdate();
    const uint32_t before = SndGetStat(0);
    AvSoundEmote(7, m, 0x1234, {0, 0, 0}, true);
    SndUpdate();
    ASSERT_NE(nullptr, SndTestFindPlay(L"wave.mp3"));
    // Stat 0 moves as a count of sounds still playing would: it is one higher with the wave on.
    EXPECT_EQ(before + 1, SndGetStat(0));
    AvSoundEmote(7, m, 0x5678, {0, 0, 0}, true);
    SndUpdate();
    ASSERT_NE(nullptr, SndTestFindPlay(L"cheer.mp3"));
    // A new emote from agent 7 replaces the wave, so the count is unchanged.
    EXPECT_EQ(before + 1, SndGetStat(0)) << "the wave stopped";
    AvSoundEmote(8, m, 0x1234, {0, 0, 0}, true);  // another agent's
    SndUpdate();
    // Another agent's emote does not stop agent 7's cheer, so the count rises by one.
    EXPECT_EQ(before + 2, SndGetStat(0));
    AvSoundEmote(7, m, 0, {0, 0, 0}, false);
    SndUpdate();
    // A key of 0 for agent 7 stops its cheer and brings the count back down.
    EXPECT_EQ(before + 1, SndGetStat(0)) << "the cheer stopped";
}

// The sounds' start gives the item and projectile views their sounds: an
// item's sound file, and a shot's impact as its model's first key.
TEST_F(AvSoundModel, ItemAndProjectileViewsPlayThroughTheSounds) {
    // The hooks are saved and cleared so the check below can only pass if AvSoundInit fills them.
    // They are restored at the end.
    const AvItemHooks savedItems = AvItemGetHooks();
    const AvProjHooks savedShots = AvProjGetHooks();
    AvItemGetHooks().playSound = nullptr;
    AvProjGetHooks().impactSound = nullptr;
    AvSoundInit();
    ASSERT_TRUE(AvItemGetHooks().playSound && AvProjGetHooks().impactSound);
    AvItemGetHooks().playSound(12345, {6, 6, 6});
    ASSERT_EQ(1u, SndTestPlayCount());
    EXPECT_EQ(FileName(12345), SndTestPlayAt(0)->name);
    EXPECT_FLOAT_EQ(6.0f, SndTestPlayAt(0)->position[0]);
    SndTestClearPlays();
    HModel arrow = Model({{AvSoundModelKey(0), L"thud.mp3"}});
    // The projectile hook plays the model's key-0 sound at the given position.
    AvProjGetHooks().impactSound(arrow, {1, 2, 3});
    ASSERT_EQ(1u, SndTestPlayCount());
    EXPECT_EQ(std::wstring(L"thud.mp3"), SndTestPlayAt(0)->name);
    AvItemGetHooks() = savedItems;
    AvProjGetHooks() = savedShots;
}

// A bow's shot whistles at nine tenths of its way; the weapon's spark is
// its model's key-5 sound at the character (the body until the view has
// been drawn with its weapons).
TEST_F(AvSoundChar, ShotWhistleAndWeaponSpark) {
    AvCharView* v = Char(2, 0, 0);
    ASSERT_TRUE(v);
    AvCharLaunch launch{};
    launch.origin = {0, 0, 0};
    launch.target = {100, -50, 10};
    launch.flightTime = 0.5f;
    ASSERT_TRUE(AvCharGetPlugins().flightSound);
    AvCharGetPlugins().flightSound(v, launch);
    const SndTestPlay* whistle = SndTestFindPlay(FileName(301114).c_str());
    ASSERT_NE(nullptr, whistle);
    // As with the direct swing, nine tenths of the way to (100, -50) gives (90, -45).
    EXPECT_FLOAT_EQ(90.0f, whistle->position[0]);
    EXPECT_FLOAT_EQ(-45.0f, whistle->position[1]);

    // The body lists the spark (set in place: the view's own model stays
    // its own). Models are made on the files' own device.
    AvModelFiles files;
    ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvSoundSpark"));
    auto* made = new SoundModels;
    const HModel body = v->model;
    // The view's model pointer is swapped for one that lists a key-5 sound, then restored, so the
    // view's own model is never closed.
    v->model = made->Model({{AvSoundModelKey(5), L"spark.mp3"}});
    SndTestClearPlays();
    ASSERT_TRUE(AvCharGetPlugins().weaponSpark);
    AvCharGetPlugins().weaponSpark(v);
    ASSERT_EQ(1u, SndTestPlayCount());
    EXPECT_EQ(std::wstring(L"spark.mp3"), SndTestPlayAt(0)->name);
    // The spark is heard at the character's position.
    EXPECT_EQ(v->position.x, SndTestPlayAt(0)->position[0]);
    v->model = body;
    // The sound models are deleted before the files end.
    delete made;
    files.End();
}
