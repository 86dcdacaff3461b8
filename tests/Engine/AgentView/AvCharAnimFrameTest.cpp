/*
 * Tests the animation side of a character view: the bits a kind change sets and clears, the
 * triggers armed by the first frame of a sequence, the kind chosen when a sequence ends, fidgets,
 * footsteps, cast kinds and skill effects, attack streaks, projectile launches, dying and poses.
 * The fixtures swap the game-state and plugin hooks for captureless lambdas that record into
 * static vectors, so each test reads back exactly what the view asked for. Because lookupKind
 * answers every kind with key 0x1000 plus the kind and an index equal to the kind, tests can
 * expect a seqKey of 0x1000 + kind. AvCharLaunchTest records launches and flight sounds the same
 * way and maps effect files to 1000 + effect and item models to 5000 + item.
 */
#include "AvApi.h"
#include "AvCharAnim.h"
#include "AvCharTestSupport.h"
#include "ChCli.h"
#include "ConstEffect.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include <gtest/gtest.h>
#include <bit>
#include <vector>

// A character's body between the server's reports: kind bits, the frame
// that starts a sequence, what follows its end, fidgets, footsteps, casts
// and the streaks of attacks.

namespace {

// One attackStreak plugin call: the streak kind drawn and the seconds it was given.
struct Streak {
    uint32_t kind;
    float seconds;
};

// One footstep plugin call: the foot that landed and the surface the view worked out for it.
struct Step {
    uint32_t foot, surface;
};

// One skill-times broadcast; the cast test compares first against the release delay it expects.
struct Times {
    uint32_t skill;
    float first, second;
};

class AvCharAnimFrame : public AvCharTest {
protected:
    // Static so the captureless plugin lambdas installed in SetUp can reach them; SetUp and
    // TearDown clear them because they outlive each test.
    static inline std::vector<Streak> streaks;
    static inline std::vector<Step> steps;
    static inline std::vector<AvCharGhostRequest> ghosts;
    static inline std::vector<Times> times;
    // Defaults put back in every SetUp; the footstep test changes surface and mapId per case and
    // the hooks read them at call time.
    static inline uint32_t surface = 4;
    static inline uint32_t mapId = 877;
    static inline uint32_t missionMap = 1;

    // wparam carries a pointer to an AvCharSkillTimesEvent; only its skill and two times are kept.
    static void HearTimes(uint32_t, uintptr_t wparam, uintptr_t) {
        const auto* e = reinterpret_cast<const AvCharSkillTimesEvent*>(wparam);
        times.push_back({e->skill, e->first, e->second});
    }

    // Recordings and map values are reset before the base SetUp, and the map snapshot is taken
    // only after the game-state hooks are in place.
    void SetUp() override {
        streaks.clear();
        steps.clear();
        ghosts.clear();
        times.clear();
        surface = 4;
        mapId = 877;
        missionMap = 1;
        AvCharTest::SetUp();
        FrRegisterBroadcast(HearTimes, kAvEventSkillTimes.code);
        AvGameState& g = AvGetGameState();
        g.surface = [](const AgPos&) { return surface; };
        g.mapId = [] { return mapId; };
        g.missionMap = [] { return missionMap; };
        AvMapSnapshotTake();
        // Each hook only records its arguments, so no real model, sound or effect is needed.
        AvCharPlugins& p = AvCharGetPlugins();
        // Every kind has a stand-in sequence: its index is the kind.
        p.lookupKind = [](AvCharView*, uint32_t kind, uint32_t* key, int32_t* index) {
            *key = 0x1000 + kind;
            *index = int32_t(kind);
            return true;
        };
        p.attackStreak = [](AvCharView*, uint32_t kind, float seconds) { streaks.push_back({kind, seconds}); };
        p.footstep = [](AvCharView*, uint32_t foot, uint32_t s, Vec3) { steps.push_back({foot, s}); };
        p.requestGhost = [](const AvCharGhostRequest& r) { ghosts.push_back(r); };
    }
    // Unregisters the listener before the base teardown, the reverse of the order SetUp registered
    // it in.
    void TearDown() override {
        FrUnregisterBroadcast(HearTimes, kAvEventSkillTimes.code);
        AvCharTest::TearDown();
        streaks.clear();
        steps.clear();
        ghosts.clear();
        times.clear();
    }

    // Counts triggers of one kind on the view, so a test can tell one armed trigger from none or a
    // duplicate.
    static uint32_t Pending(AvCharView* v, uint32_t kind) {
        uint32_t n = 0;
        for (auto* t = ListFirstAs<IAgentView::CTrigger>(&v->triggers); t;
             t = ListNextAs<IAgentView::CTrigger>(&v->triggers, t))
            n += t->kind == kind;
        return n;
    }
};

}  // namespace

// AvCharAnimKindBits(current, next) returns the bits to set and to clear for a change of kind; for
// example 2 to 56 sets 0x410 and clears 0x20.
TEST(AvCharAnimKindBits, StartAndAttackBitsSetAndTheCurrentKindsStartBitsClear) {
    static const struct {
        uint32_t current, next;
        uint32_t set, clear;
    } kCases[] = {
        {kAvCharKindNone, 2, 0, 0x20},        // nothing playing: attacking ends
        {kAvCharKindNone, 3, 0, 0},           // combat idle keeps attacking
        {2, 41, 0x20, 0x20},                  // an attack sets attacking
        {41, 35, 0x20, 0x20},                 // the wind-up too
        {17, 2, 0, 0x28},                     // moving ends with the move
        {46, 53, 0, 0x21},                    // a cast's casting bit ends with it
        {2, 56, 0x410, 0x20},                 // a fall knocks down and keeps the queue waiting
        {56, 58, 0x410, 0x430},
        {12, 7, 0, 0x2},                      // an emote ends; the combat idle keeps attacking
        {62, 61, 0, 0x420},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.current << " -> " << c.next);
        const AvCharKindBits bits = AvCharAnimKindBits(c.current, c.next);
        EXPECT_EQ(c.set, bits.set);
        EXPECT_EQ(c.clear, bits.clear);
    }
}

// The first GatherModels after PlayKind clears the restart and new-sequence flags and arms exactly
// one sequence-end trigger whose user1 is the kind; with no model its due time is one second
// ahead.
TEST_F(AvCharAnimFrame, TheFrameAfterAKindStartsItsEndAndFootstepTriggers) {
    AvCharView* v = Char(1, 0, 0);
    ASSERT_TRUE(v);
    v->charFlags |= kAvCharParty;  // leaves footprints on an explorable map
    AvCharPlayKind(v, 41, 0x1000 + 41, 41, INFINITY);  // an attack, played once
    EXPECT_NE(0u, v->charFlags & (kAvCharRestart | kAvCharNewSequence));
    EXPECT_EQ(0u, Pending(v, kAvTrigSequenceEnd));
    // GatherModels fills this list with model handles, which are closed at the end of the test.
    Array<HModel> list{4};
    v->GatherModels(0, 0.02f, &list);
    EXPECT_EQ(0u, v->charFlags & (kAvCharRestart | kAvCharNewSequence));
    EXPECT_EQ(0u, v->animBits & kAvAnimLoops);
    ASSERT_EQ(1u, Pending(v, kAvTrigSequenceEnd));
    EXPECT_NE(0u, v->animBits & kAvAnimEndPending);
    const IAgentView::CTrigger* end = AvCharFindTrigger(v, kAvTrigSequenceEnd);
    EXPECT_EQ(41u, end->user1);
    EXPECT_NEAR(AvClockNow() + 1.0, end->due, 1e-4);  // no model: one second
    // A looping kind replaces the end trigger rather than adding one.
    AvCharPlayKind(v, 2, 0x1000 + 2, 2, INFINITY);
    v->GatherModels(0, 0.02f, &list);
    EXPECT_NE(0u, v->animBits & kAvAnimLoops);
    ASSERT_EQ(1u, Pending(v, kAvTrigSequenceEnd));
    EXPECT_EQ(2u, AvCharFindTrigger(v, kAvTrigSequenceEnd)->user1);
    // The attack's end was cancelled: it enters no combat stance now.
    Frame(1.1f);
    EXPECT_EQ(0u, v->charFlags & kAvCharCombat);
    EXPECT_EQ(2u, v->animKind);  // the idle kind plays again after its end
    for (HModel m : list)
        HandleClose(m);
}

// Each case plays a kind and ends it at once; next 99 means the kind is unchanged and 100 means a
// combat idle, e.g. the end of attack 41 picks 3 or 7 and sets the combat flag.
TEST_F(AvCharAnimFrame, TheEndOfASequenceChoosesTheNext) {
    static const struct {
        uint32_t ended;
        uint32_t next;  // 99: the kind stays as it was; 100: a combat idle (3 or 7)
        bool combat;    // enters combat stance
    } kCases[] = {
        {0, 0, false},   {2, 2, false},   {4, 0, false},   {5, 1, false},  {6, 2, false},  {7, 3, false},
        {8, 2, false},   {14, 2, false},  {33, 2, false},  {55, 2, false}, {12, 2, false}, {59, 2, false},
        {13, 13, false}, {60, 60, false}, {17, 17, false}, {30, 30, false}, {21, 99, false}, {53, 99, false},
        {61, 99, false}, {36, 36, false}, {40, 40, false}, {56, 57, false}, {57, 57, false}, {58, 2, false},
        {41, 100, true}, {46, 100, true}, {52, 100, true},
    };
    AgentId id = 10;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.ended);
        // A fresh agent id per case keeps one case's flags and triggers out of the next; the view
        // is destroyed at the end of the iteration.
        AvCharView* v = Char(++id, 0, 0);
        ASSERT_TRUE(v);
        AvCharPlayKind(v, c.ended, 0x1000 + c.ended, int32_t(c.ended), INFINITY);
        // Called directly, so the result does not depend on the clock or on a trigger firing.
        AvCharSequenceEnds(v, c.ended);
        if (c.next == 100) {
            EXPECT_TRUE(v->animKind == 3 || v->animKind == 7) << v->animKind;
        } else {
            EXPECT_EQ(c.next == 99 ? c.ended : c.next, v->animKind);
        }
        EXPECT_EQ(c.combat, (v->charFlags & kAvCharCombat) != 0);
        // Ending kind 13 or 17 restarts the same sequence key rather than looking up another.
        if (c.ended == 13 || c.ended == 17) {
            EXPECT_EQ(0x1000 + c.ended, v->seqKey);  // the same sequence again
        }
        AvDestroyCharView(id);
    }
}

// A new view is armed with one fidget trigger due 5 to 15 s ahead; fidgeting from kind 2 plays 6,
// a busy kind 41 is left alone, and during a cinematic nothing plays and arming adds no trigger.
TEST_F(AvCharAnimFrame, AnIdleCharacterFidgetsAndRearmsUnlessACinematicRuns) {
    AvCharView* v = Char(1, 0, 0);
    ASSERT_TRUE(v);
    ASSERT_EQ(1u, Pending(v, kAvTrigFidget));  // armed at creation
    const double due = AvCharFindTrigger(v, kAvTrigFidget)->due;
    EXPECT_GE(due, AvClockNow() + 5.0);
    EXPECT_LE(due, AvClockNow() + 15.0);
    AvCharPlayKind(v, 2, 0x1002, 2, INFINITY);
    AvCharFidget(v);
    EXPECT_EQ(6u, v->animKind);
    EXPECT_EQ(1u, Pending(v, kAvTrigFidget));
    // Busy characters do not fidget, but stay armed.
    AvCharPlayKind(v, 41, 0x1000 + 41, 41, INFINITY);
    AvCharFidget(v);
    EXPECT_EQ(41u, v->animKind);
    EXPECT_EQ(1u, Pending(v, kAvTrigFidget));
    AvCinematicBegin();
    AvCharPlayKind(v, 0, 0x1000, 0, INFINITY);
    AvCharFidget(v);
    EXPECT_EQ(0u, v->animKind);
    AvCharArmFidget(v);
    EXPECT_EQ(0u, Pending(v, kAvTrigFidget));
    AvCinematicEnd();
    AvCharFidget(v);
    // After the cinematic, a fidget from kind 0 plays 4 and rearms one trigger.
    EXPECT_EQ(4u, v->animKind);
    EXPECT_EQ(1u, Pending(v, kAvTrigFidget));
}

// Each case sets the flags, plane, map id and map surface before one step and checks the reported
// surface and any splash file; for example deep water reports 36 where the map says 24, and only
// observed characters get a splash.
TEST_F(AvCharAnimFrame, AFootstepFindsItsSurfaceAndSplashesForTheObserved) {
    static const struct {
        const char* name;
        uint32_t charFlags;
        uint32_t plane;
        uint32_t map, mapSurface;
        uint32_t surface;
        uint32_t splash;  // 0 none
    } kCases[] = {
        {"ground", 0, 0, 877, 24, 24, 0},
        {"ground, observed", kAvCharObserved, 0, 877, 24, 24, 74041},
        {"deep water", kAvCharInWater | kAvCharDeepWater, 0, 877, 24, 36, 0},
        {"shallow water", kAvCharInWater | kAvCharObserved, 0, 877, 24, 32, 0},
        {"shallow water where it is no water", kAvCharInWater | kAvCharObserved, 0, 677, 44, 44, 51367},
        {"no surface on the ground", 0, 0, 877, 0, 4, 0},
        {"no surface on a plane", 0, 2, 877, 0, 12, 0},
    };
    AvCharView* v = Char(1, 0, 0);
    ASSERT_TRUE(v);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        ghosts.clear();
        v->charFlags = c.charFlags;
        v->plane = c.plane;
        mapId = c.map;
        surface = c.mapSurface;
        // Foot 1; the recorded step must carry the same foot.
        AvCharFootstep(v, 1);
        ASSERT_EQ(1u, steps.size());
        EXPECT_EQ(1u, steps[0].foot);
        EXPECT_EQ(c.surface, steps[0].surface);
        ASSERT_EQ(c.splash ? 1u : 0u, ghosts.size());
        if (c.splash) {
            EXPECT_EQ(c.splash, ghosts[0].file);
        }
    }
    // The view's flags and plane are put back to zero after the cases.
    v->charFlags = 0;
    v->plane = 0;
}

// Row 7 of a swapped skill table gives the cast time, flags and type; a finite pending cast time
// replaces the skill's time once, e.g. skill time 2.0 with 0.5 pending gives release 0.5, while a
// negative one plays nothing (63) and reports 0.
TEST_F(AvCharAnimFrame, CastsChooseTheirKindByTimeAndTarget) {
    static const struct {
        const char* name;
        float time;
        uint32_t flags, type;
        bool other;
        float pending;  // +infinity none
        uint32_t kind;  // 63: nothing plays
        float release;
    } kCases[] = {
        {"short, own", 0.5f, 0, 0, false, INFINITY, 36, 0.5f},
        {"short, other", 0.6f, 0, 0, true, INFINITY, 37, 0.6f},
        {"middle, own", 1.0f, 0, 0, false, INFINITY, 36, 1.0f},
        {"long, other", 2.0f, 0, 0, true, INFINITY, 37, 2.0f},
        {"channelled", 2.0f, 0x100, 22, true, INFINITY, 38, 2.0f},
        {"channelled, not type 22", 2.0f, 0x100, 3, true, INFINITY, 39, 2.0f},
        {"instant", 0.05f, 0, 0, true, INFINITY, 63, 0.05f},
        {"the server's time once", 2.0f, 0, 0, false, 0.5f, 36, 0.5f},
        {"the server's time is negative", 2.0f, 0, 0, false, -1.0f, 63, 0},
    };
    // Zeroed rows; only index 7 is filled, matching skill 7 queued below.
    ConstSkill::CSkill rows[8] = {};
    AgentId id = 20;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        times.clear();
        rows[7].time = c.time;
        rows[7].flags = c.flags;
        rows[7].type = c.type;
        // The swap object lives for one loop iteration, so each case sees only its own row.
        ConstTableSwap<ConstSkill::CSkill> skills(ConstSkillTable(), rows);
        AvCharView* v = Char(++id, 0, 0);
        // A second character as the other target; after this increment id is its agent id, used
        // when the case casts on another.
        ASSERT_TRUE(Char(++id, 100, 0));
        // Set to none so the kind seen after the frame comes only from the cast.
        v->animKind = kAvCharKindNone;
        AvCharSetPendingCastTime(c.pending);
        AvCharQueueSkillCast(v, c.other ? id : v->agentId, 7);
        Frame(0.001f);
        // No sequence has an impact here: the loop plays until the cast.
        EXPECT_EQ(c.kind, v->animKind);
        ASSERT_EQ(1u, times.size());
        EXPECT_EQ(7u, times[0].skill);
        EXPECT_FLOAT_EQ(c.release, times[0].first);
        // The pending time is spent by the cast and reads back as non-finite.
        EXPECT_FALSE(std::isfinite(AvCharGetPendingCastTime()));  // used once
        const IAgentView::CTrigger* release = AvCharFindTrigger(v, kAvTrigRelease);
        // The release trigger is only checked when something plays and the release is at least 0.1
        // s, so the 0.05 s instant case skips it.
        if (c.kind != kAvCharKindNone && c.release >= 0.1f) {
            ASSERT_TRUE(release);
            EXPECT_NEAR(AvClockNow() + c.release, release->due, 1e-4);
        }
        v->Flush();
        AvDestroyCharView(id - 1);
        AvDestroyCharView(id);
    }
}

// A skill's activation or cast starts the effect of its type: an attack
// skill (type 14) effect 620 on anyone, type 27 on a player, hero or
// henchman effect 1587 below 1.5 s of activation and 1588 from there, and
// on any other character nothing; other types nothing.
TEST_F(AvCharAnimFrame, ASkillsActivationAndCastStartTheEffectOfItsType) {
    // The henchman and the hero are NPC records of the character client.
    const uint32_t henchman[5] = {0, 0, 0, 0, 0x10}, hero[5] = {0, 0, 0, 0, 0x20}, other[5] = {0, 0, 0, 0, 0x8};
    // NPC records 1 to 3 differ only in the fifth word; the views below refer to them as
    // kChCliRefNpc plus 1, 2 or 3.
    ASSERT_TRUE(ChCliRecvNpc(1, henchman, 0, 0, L"Henchman"));
    ASSERT_TRUE(ChCliRecvNpc(2, hero, 0, 0, L"Hero"));
    ASSERT_TRUE(ChCliRecvNpc(3, other, 0, 0, L"Other"));
    enum Who { kPlayer, kHenchman, kHero, kOther };
    static const struct {
        const char* name;
        uint32_t type;
        float time;
        Who who;
        bool cast;
        uint32_t effect;  // 0 none
    } kCases[] = {
        {"attack skill of a monster", 14, 1.0f, kOther, false, 620},
        {"type 27 of a player, quick", 27, 1.0f, kPlayer, false, 1587},
        {"type 27 of a player, slow", 27, 1.5f, kPlayer, false, 1588},
        {"type 27 of a henchman, cast", 27, 0.75f, kHenchman, true, 1587},
        {"type 27 of a hero, cast", 27, 3.0f, kHero, true, 1588},
        {"type 27 of another", 27, 1.0f, kOther, true, 0},
        {"another type of a player", 3, 1.0f, kPlayer, true, 0},
    };
    AgentId id = 60;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ConstSkill::CSkill rows[8] = {};
        rows[7].type = c.type;
        rows[7].time = c.time;
        ConstTableSwap<ConstSkill::CSkill> skills(ConstSkillTable(), rows);
        ++id;
        // Not type 1: the character client would read the test's agents as
        // its own records.
        const AgCreateInfo info = Standing(id, 0, 0, 4);
        ASSERT_TRUE(AgCreateAgent(&info));
        // A player gets a player view; the other cases get a character view tied to one of the NPC
        // records above.
        if (c.who == kPlayer)
            AvCreatePlayerView(id, 0, 2);
        else
            AvCreateCharView(id, kChCliRefNpc + (c.who == kHenchman ? 1 : c.who == kHero ? 2 : 3));
        made_.push_back(id);
        AvCharView* v = AvCharOf(AvGetCharView(id));
        ASSERT_TRUE(v);
        // Cleared so the queued activation or cast alone decides what plays.
        v->animKind = kAvCharKindNone;
        ghosts.clear();
        if (c.cast)
            AvCharQueueSkillCast(v, id, 7);
        else
            AvCharQueueSkillActivation(v, id, 7);
        Frame(0.001f);
        // The expected file comes from the effect table; ghost requests are filtered by owner so
        // only this view's count.
        const uint32_t file = c.effect ? ConstEffectGet(c.effect)->fileId : 0;
        std::vector<uint32_t> files;
        for (const AvCharGhostRequest& r : ghosts)
            if (r.owner == v)
                files.push_back(r.file);
        EXPECT_EQ(c.effect ? std::vector<uint32_t>{file} : std::vector<uint32_t>{}, files);
        v->Flush();
        AvDestroyCharView(id);
    }
}

TEST_F(AvCharAnimFrame, ACastLoopGivesWayToItsCastKindWhenTheCastsImpactIsNear) {
    ConstSkill::CSkill rows[8] = {};
    rows[7].time = 2.0f;
    ConstTableSwap<ConstSkill::CSkill> skills(ConstSkillTable(), rows);
    AvCharView* v = Char(1, 0, 0);
    ASSERT_TRUE(v);
    AvCharQueueSkillCast(v, 1, 7);
    Frame(0.001f);
    EXPECT_EQ(36u, v->animKind);  // own target, long: the loop
    Frame(1.9f);
    EXPECT_EQ(36u, v->animKind);
    // The clock is then about 2.051 s past the cast, beyond the trigger.
    Frame(0.15f);  // the cast kind's trigger at 2.0 - 0 (no impact event)
    EXPECT_EQ(48u, v->animKind);
    EXPECT_EQ(0x1000u + 48, v->seqKey);
}

// attackFactors[0] is the attack time; the held variant sits in the top byte of the state word;
// visibility 0 draws no streak, and variant 2 under main kind 35 draws streak 9 instead of 1.
TEST_F(AvCharAnimFrame, AnAttackDrawsItsStreakUntilTheRelease) {
    static const struct {
        const char* name;
        float attackTime;
        uint32_t heldVariant, mainKind;
        uint8_t visibility;
        uint32_t streak;  // 0: none drawn
        float seconds;
    } kCases[] = {
        {"a scaled attack", 0.002f, 0, 46, 255, 1, 0.001f},
        {"after its wind-up", 1.0f, 0, 46, 255, 1, 0.001f},
        {"unseen", 0.002f, 0, 46, 0, 0, 0},
        {"a held object of variant 2", 0.002f, 2, 35, 255, 9, 0.001f},
        {"a held object of another variant", 0.002f, 1, 35, 255, 1, 0.001f},
    };
    AgentId id = 40;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        streaks.clear();
        AvCharView* v = Char(++id, 0, 0);
        ASSERT_TRUE(v);
        v->visibility = c.visibility;
        v->mainKind = uint8_t(c.mainKind);
        v->current.state = c.heldVariant << 24;
        v->attackFactors[0] = c.attackTime;
        v->attackFactors[1] = 1.0f;
        AvCharQueueAttack(v, 0, 0);
        Frame(0.0001f);
        // With a 1.0 s attack time the wind-up 35 plays first and the streak waits for the
        // release.
        if (c.attackTime > 0.5f) {
            // Release 0.5 s, hit 0.001: the wind-up plays first.
            EXPECT_EQ(35u, v->animKind);
            EXPECT_TRUE(streaks.empty());
            // Stops about 0.01 s short of the release, so no streak yet; the next 0.0105 s crosses
            // it.
            Frame(0.5f - 0.001f - 0.01f);
            EXPECT_TRUE(streaks.empty());
            Frame(0.0105f);
        }
        ASSERT_EQ(c.streak ? 1u : 0u, streaks.size());
        if (c.streak) {
            EXPECT_EQ(c.streak, streaks[0].kind);
            EXPECT_NEAR(c.seconds, streaks[0].seconds, 0.01f);
        }
        v->Flush();
        AvDestroyCharView(id);
    }
}

namespace {

// Fixture for projectile launches: every launch is recorded and flight sounds only counted.
class AvCharLaunchTest : public AvCharTest {
protected:
    static inline std::vector<AvCharLaunch> launches;
    static inline uint32_t whistles = 0;

    void SetUp() override {
        launches.clear();
        whistles = 0;
        AvCharTest::SetUp();
        AvCharPlugins& p = AvCharGetPlugins();
        p.projectileLaunch = [](AvCharView*, const AvCharLaunch& l) { launches.push_back(l); };
        p.flightSound = [](AvCharView*, const AvCharLaunch&) { ++whistles; };
        p.effectFile = [](uint32_t effect) { return 1000 + effect; };
        p.itemModelFile = [](uint32_t item) { return 5000 + item; };
    }
    void TearDown() override {
        AvCharTest::TearDown();
        launches.clear();
    }
};

}  // namespace

// Effect 7 launches file 1007, the thrown weapon's effect 143 uses the held item's model 5000 +
// 21, only the 0.8 s arrow whistles, and a negative flight is sent as 0 with no projectile trigger
// to wait on.
TEST_F(AvCharLaunchTest, AShotFliesAtItsReleaseAndItsHitWaitsForTheFlight) {
    static const struct {
        const char* name;
        uint32_t effect, mainKind, weaponSet;
        float flight;
        uint32_t file;
        float landsAfter;
        uint32_t whistles;
    } kCases[] = {
        {"an arrow", 7, 46, 4, 0.8f, 1007, 0.8f, 1},
        {"a short arrow", 7, 46, 4, 0.2f, 1007, 0.2f, 0},
        {"a spell", 9, 46, 0, 0.8f, 1009, 0.8f, 0},
        {"a thrown weapon", 143, 36, 0, 0.5f, 5021, 0.5f, 0},
        {"a flight of no time", 7, 46, 4, -3.0f, 1007, 0, 0},
    };
    AgentId id = 10;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        launches.clear();
        whistles = 0;
        AvCharView* v = Char(++id, 0, 0);
        ASSERT_TRUE(v);
        v->mainKind = uint8_t(c.mainKind);
        v->mainItem = 21;
        v->weaponSet = uint8_t(c.weaponSet);
        v->projectileStreak = 3;
        // Key 77 ties the shot to the hit queued next as action type 12 with the same key.
        AvQueueProjectile(id, 77, c.flight, c.effect, 250, 40, 0);
        AvQueueAction(id, 12, 77, 0, 0, 0);
        Frame(0.001f);  // the release trigger fires as the clock moves
        // A second frame so the launch recorded after the release trigger has fired can be read.
        Frame(0.001f);
        ASSERT_EQ(1u, launches.size());
        EXPECT_EQ(77u, launches[0].key);
        EXPECT_EQ(c.file, launches[0].file);
        EXPECT_FLOAT_EQ(250, launches[0].target.x);
        EXPECT_FLOAT_EQ(40, launches[0].target.y);
        EXPECT_FLOAT_EQ(c.flight > 0 ? c.flight : 0, launches[0].flightTime);
        EXPECT_EQ(3u, launches[0].streak);
        EXPECT_EQ(c.whistles, whistles);
        if (c.landsAfter > 0) {
            // The hit waits on the shooter's projectile trigger.
            const IAgentView::CTrigger* t = AvCharFindTrigger(v, kAvTrigProjectile);
            ASSERT_TRUE(t);
            EXPECT_EQ(77u, t->user1);
            EXPECT_FALSE(ListEmpty(&v->activeActions));
            // Lets the flight time pass so the projectile trigger can fire.
            Frame(c.landsAfter);
        }
        // One more frame finishes the hit, after which no trigger or action is left.
        Frame(0.01f);
        EXPECT_EQ(nullptr, AvCharFindTrigger(v, kAvTrigProjectile));
        EXPECT_TRUE(ListEmpty(&v->activeActions) && ListEmpty(&v->actionQueue));
        AvDestroyCharView(id);
    }
}

namespace {

// Counts observed-died broadcasts; reset per case.
uint32_t s_died = 0;
void HearDied(uint32_t, uintptr_t, uintptr_t) { ++s_died; }

}  // namespace

// When dying kind 62 ends, the queued emote is dropped, the global list empties, the broadcast
// goes out only for an observed view, and the kind stays 62.
TEST_F(AvCharAnimFrame, TheEndOfDyingFinishesTheQueueAndTellsTheObserver) {
    static const struct {
        const char* name;
        bool observed;
    } kCases[] = {{"observed", true}, {"not observed", false}};
    FrRegisterBroadcast(HearDied, kAvEventObservedDied.code);
    AgentId id = 60;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_died = 0;
        AvCharView* v = Char(++id, 0, 0);
        ASSERT_TRUE(v);
        if (c.observed)
            v->charFlags |= kAvCharObserved;
        AvCharPlayKind(v, 62, 0x1000 + 62, 62, INFINITY);
        AvCharQueueEmote(v, 0x1234, 0, 0);
        AvCharSequenceEnds(v, 62);
        EXPECT_TRUE(ListEmpty(&v->actionQueue));
        EXPECT_TRUE(AvCharGlobalListEmpty());
        EXPECT_EQ(c.observed ? 1u : 0u, s_died);
        EXPECT_EQ(62u, v->animKind);  // it lies as it fell
        v->charFlags &= ~kAvCharObserved;
        AvDestroyCharView(id);
    }
    FrUnregisterBroadcast(HearDied, kAvEventObservedDied.code);
}

// Pose 3 with no model sets the posed flag and plays kind 16; a script without a model changes
// nothing, and ending a script returns kind 60 to the resting kind 2 but leaves 61 alone.
TEST_F(AvCharAnimFrame, AViewMadeInAPoseHoldsItAndScriptsGiveWayToDeath) {
    AvCharView* v = Char(1, 0, 0);
    ASSERT_TRUE(v);
    v->current.pose = 3;  // no model to hold the pose's own sequence
    AvCharEnterPose(v);
    EXPECT_NE(0u, v->charFlags & kAvCharPosed);
    EXPECT_EQ(16u, v->animKind);
    EXPECT_EQ(0x1000u + 16, v->seqKey);
    // Without a model a script has no sequence to play.
    AvCharPlayScripted(v, 0x4321, true, 0);
    EXPECT_EQ(16u, v->animKind);
    AvCharPlayKind(v, 60, 0x4321, 0, INFINITY);
    AvCharEndScripted(v);
    EXPECT_EQ(2u, v->animKind);  // the resting kind
    AvCharPlayKind(v, 61, 0x1000 + 61, 61, INFINITY);
    AvCharEndScripted(v);
    EXPECT_EQ(61u, v->animKind);  // only a looping script ends
}
