/*
 * Checks how server reports about a character reach the screen: floating damage numbers, the
 * attacker's spark and the victim's flinch, and bar maxima. The fixture listens to three
 * broadcasts and replaces the game-state and plugin hooks with capture-free lambdas. These lambdas
 * append to static lists, which SetUp and TearDown clear. Pair creates a victim with a health
 * maximum of 100 and an attacker 300 units east. Swing queues an attack together with the recorded
 * damage. Frame then advances time, and the tests read the damage record, the view's bar and the
 * captured calls to see what was shown and when.
 */
#include "AvApi.h"
#include "AvCharTestSupport.h"
#include <gtest/gtest.h>
#include <bit>
#include <vector>

// What the server says happened to a character, as the player sees it:
// damage numbers, blows, flinches, bar maxima.

namespace {

// The state word sent with effect type 18 that marks the victim dead; the "other state" case sends
// a different word, which does not.
constexpr uint32_t kDead = 0x10;
// lookupKind returns this index for kind 53 and the next one for kind 54, so an overlay's index
// shows which kind flinched.
constexpr uint32_t kFlinchIndex = 530;  // the stand-in sequence of kind 53
// Ghost requests for either of these files count as sparks; requests for other files are ignored.
constexpr uint32_t kSparkFile = 9172, kCriticalSparkFile = 80843;

// Effect words carry floats by their bits, not their values, so the damage fraction survives the
// queue unchanged.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// One damage number as the tests read it from an AvFloatEvent.
struct Posted {
    AgentId agent;
    int32_t points;
    AgentId source;
    uint32_t skill;
};

// One overlay plugin call: the view's agent, the sequence index and the overlay settings.
struct Overlaid {
    AgentId agent;
    int32_t index;
    AvCharOverlay overlay;
};

class AvCharEffects : public AvCharTest {
protected:
    // Every list here is static, so that the capture-free callbacks and plugin lambdas can fill
    // it.
    static inline std::vector<Posted> posted;
    static inline std::vector<Overlaid> overlays;
    static inline std::vector<AvCharGhostRequest> ghosts;
    static inline std::vector<std::vector<uint32_t>> taken;   // 0x1000000B
    static inline std::vector<std::vector<uint32_t>> unseen;  // 0x1000001F
    // Returned by the mapEntryFlag hook, so that each case can say whether the map has been
    // entered.
    static inline uint32_t mapEntry = 0;

    // Broadcast handler for kAvEventPostCombat; its wparam points at the event.
    static void HearPost(uint32_t, uintptr_t wparam, uintptr_t) {
        const auto* e = reinterpret_cast<const AvFloatEvent*>(wparam);
        // Numbers without a skill carry it in word 6 with no name; with a
        // skill, word 3 names it.
        posted.push_back({e->agent, int32_t(e->words[6]), e->words[5], e->text ? e->words[3] : 0});
    }
    // One handler serves both word events. It sends each to its own list by code and keeps only
    // the first two words.
    static void HearWords(uint32_t code, uintptr_t wparam, uintptr_t) {
        const auto* w = reinterpret_cast<const uint32_t*>(wparam);
        (code == kAvEventDamageTaken.code ? taken : unseen).push_back({w[0], w[1]});
    }

    void SetUp() override {
        posted.clear();
        overlays.clear();
        ghosts.clear();
        taken.clear();
        unseen.clear();
        mapEntry = 0;
        // The static lists and mapEntry are reset before the base setup, so nothing left from an
        // earlier test is seen.
        AvCharTest::SetUp();
        FrRegisterBroadcast(HearPost, kAvEventPostCombat.code);
        FrRegisterBroadcast(HearWords, kAvEventDamageTaken.code);
        FrRegisterBroadcast(HearWords, kAvEventDamageUnseen.code);
        // Read at call time, so that a change to mapEntry within a test takes effect.
        AvGetGameState().mapEntryFlag = [] { return mapEntry; };
        AvCharPlugins& p = AvCharGetPlugins();
        // Only the flinches have sequences: attacks run on without a model.
        p.lookupKind = [](AvCharView*, uint32_t kind, uint32_t* key, int32_t* index) {
            *key = 0xFFFFFFFFu;
            *index = -1;
            // Any other kind reports failure with key 0xFFFFFFFF and index -1, so attacks run on
            // without a sequence.
            if (kind != 53 && kind != 54)
                return false;
            *key = kind;
            *index = int32_t(kFlinchIndex + (kind - 53));
            return true;
        };
        p.overlay = [](AvCharView* v, int32_t index, const AvCharOverlay& o) {
            overlays.push_back({v->agentId, index, o});
        };
        p.requestGhost = [](const AvCharGhostRequest& r) { ghosts.push_back(r); };
    }
    void TearDown() override {
        // The controlled agent is reset before the base teardown, because several tests set it.
        AvSetControlledAgent(0);
        AvCharTest::TearDown();
        FrUnregisterBroadcast(HearPost, kAvEventPostCombat.code);
        FrUnregisterBroadcast(HearWords, kAvEventDamageTaken.code);
        FrUnregisterBroadcast(HearWords, kAvEventDamageUnseen.code);
        posted.clear();
        overlays.clear();
        ghosts.clear();
    }

    static uint32_t Sparks() {
        uint32_t n = 0;
        for (const AvCharGhostRequest& g : ghosts)
            n += g.file == kSparkFile || g.file == kCriticalSparkFile;
        return n;
    }

    // A victim with 100 health points and an attacker 300 units east.
    void Pair(AgentId victim, AgentId attacker, uint32_t relation = 4) {
        // The relation is passed only for the victim; the attacker keeps Char's default.
        ASSERT_TRUE(Char(victim, 0, 0, relation));
        ASSERT_TRUE(Char(attacker, 300, 0));
        // Effect 14 with word 100 sets the health maximum to 100, so a change of -0.25 later shows
        // as -25 points. The Frame applies the effect.
        AvQueueRecordedEffect(victim, 14, 1, 100, 0, 0);
        Frame();
    }

    // The attacker swings (release 0.5 s after it begins, impact 0.45 s)
    // and the server reports the victim's damage and, when fatal, its
    // death behind the swing's impact.
    static void Swing(AvCharView* attacker, AgentId victim, float change, bool fatal) {
        // Both factors are set to 1, so the swing's timing is the plain one given above.
        attacker->attackFactors[0] = 1.0f;
        attacker->attackFactors[1] = 1.0f;
        AvQueueAction(attacker->agentId, 3, victim, 0, 0, 0);
        AvQueueAction(attacker->agentId, 0, 0, 0, 0, 0);
        // Effect 2 carries the attacker's id and the change as a fraction of the maximum, sent as
        // float bits.
        AvQueueRecordedEffect(victim, 2, attacker->agentId, Bits(change), 0, 0);
        // The death is queued after the damage, so it runs up behind the same blow.
        if (fatal)
            AvQueueRecordedEffect(victim, 18, kDead, 0, 0, 0);
    }
};

}  // namespace

TEST_F(AvCharEffects, DamageReportedBeforeTheSwingShowsWithItsImpact) {
    ASSERT_NO_FATAL_FAILURE(Pair(1, 2));
    AvCharView* victim = AvCharOf(AvGetCharView(1));
    AvCharView* attacker = AvCharOf(AvGetCharView(2));
    // The attacker is made the controlled agent, so its own blow shows a number. Marking its model
    // drawn lets its impact play the blow.
    AvSetControlledAgent(2);
    attacker->flags |= kAvFlagModelDrawn;
    Swing(attacker, 1, -0.25f, false);
    // The record takes the damage at once; the view waits for the blow.
    EXPECT_FLOAT_EQ(0.75f, AvCharFindData(1)->health.current);
    Frame(0.02f);
    // 0.02 + 0.4 = 0.42 s, still short of the 0.45 s impact.
    Frame(0.4f);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(0u, Sparks());
    EXPECT_FLOAT_EQ(1.0f, victim->current.health.current);
    // 0.57 s in all, past both the 0.45 s impact and the 0.5 s release.
    Frame(0.15f);  // past the impact and the release
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ(1u, posted[0].agent);
    // -0.25 of a maximum of 100 gives -25.
    EXPECT_EQ(-25, posted[0].points);
    EXPECT_EQ(2u, posted[0].source);
    EXPECT_FLOAT_EQ(0.75f, victim->current.health.current);
    // Played once, at the impact: one spark and one flinch.
    EXPECT_EQ(1u, Sparks());
    ASSERT_EQ(1u, overlays.size());
    EXPECT_EQ(1u, overlays[0].agent);
}

TEST_F(AvCharEffects, DamageWithoutAnAttackerViewShowsAtOnce) {
    ASSERT_TRUE(Char(1, 0, 0));
    // A maximum of 200 this time, so -0.1 gives -20 points.
    AvQueueRecordedEffect(1, 14, 1, 200, 0, 0);
    // The victim is controlled, so its own damage is shown.
    AvSetControlledAgent(1);
    AvQueueRecordedEffect(1, 2, 77, Bits(-0.1f), 0, 0);  // agent 77 has no view
    Frame();
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ(-20, posted[0].points);
    EXPECT_EQ(77u, posted[0].source);
    EXPECT_FLOAT_EQ(0.9f, AvCharOf(AvGetCharView(1))->current.health.current);
    EXPECT_EQ(0u, Sparks());  // no attacker: no blow
}

TEST_F(AvCharEffects, AFatalBlowMakesNoFlinchWhetherPlayedAtTheImpactOrWithItsEffects) {
    static const struct {
        const char* name;
        bool drawn;  // the attacker was drawn: its impact plays the blow
        bool fatal;
        bool flinch;
    } kCases[] = {
        {"played at the impact", true, false, true},
        {"fatal, played at the impact", true, true, false},
        {"played with the effects", false, false, true},
        {"fatal, played with the effects", false, true, false},
    };
    // Each case takes two fresh ids (11 and 12, then 13 and 14, and so on), and both views are
    // destroyed at its end, so no case sees another's effects.
    AgentId id = 10;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        overlays.clear();
        ghosts.clear();
        const AgentId victim = ++id, attacker = ++id;
        ASSERT_NO_FATAL_FAILURE(Pair(victim, attacker));
        AvCharView* a = AvCharOf(AvGetCharView(attacker));
        if (c.drawn)
            a->flags |= kAvFlagModelDrawn;
        Swing(a, victim, -0.5f, c.fatal);
        Frame(0.02f);
        // 0.62 s in all, past the impact and the release in every case.
        Frame(0.6f);
        EXPECT_EQ(c.flinch ? 1u : 0u, overlays.size());
        // Marked as played at the impact, the blow is not played again.
        EXPECT_EQ(1u, Sparks());
        EXPECT_EQ(c.fatal, (AvCharOf(AvGetCharView(victim))->charFlags & kAvCharDead) != 0);
        AvDestroyCharView(victim);
        AvDestroyCharView(attacker);
    }
}

TEST_F(AvCharEffects, RunningUpToADeathOrKnockDownKeepsTheDamageBeforeItFromFlinching) {
    static const struct {
        const char* name;
        uint32_t type;
        uint32_t word;
        bool flinch;
    } kCases[] = {
        {"death", 18, kDead, false},
        {"knock-down", 19, Bits(2.0f), false},
        {"other state", 18, 0x4, true},
    };
    AgentId id = 20;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        overlays.clear();
        const AgentId victim = ++id, attacker = ++id;
        ASSERT_NO_FATAL_FAILURE(Pair(victim, attacker));
        AvCharView* v = AvCharOf(AvGetCharView(victim));
        AvCharView* a = AvCharOf(AvGetCharView(attacker));
        // The blow waits for the attacker's impact, which is never drawn.
        AvQueueAction(attacker, 0, 0, 0, 0, 0);
        AvQueueRecordedEffect(victim, 2, attacker, Bits(-0.3f), 0, 0);
        // AvQueueEffect, unlike the recorded form, puts the state effect on the view's list. The
        // assertion that follows checks that the effect was linked to a cause.
        AvQueueEffect(victim, c.type, c.word, 0, 0, 0);
        auto* last = ListLastAs<IAgentView::EffectChar>(&v->effects);
        ASSERT_TRUE(last && last->type == c.type && last->cause);
        // Everything up to and including the last effect runs at once, so the list must end empty.
        AvCharRunEffectsUpTo(v, last);
        EXPECT_TRUE(ListEmpty(&v->effects));
        EXPECT_EQ(c.flinch ? 1u : 0u, overlays.size());
        a->Flush();
        AvDestroyCharView(victim);
        AvDestroyCharView(attacker);
    }
}

TEST_F(AvCharEffects, TheDeadAndTheKnockedDownDoNotFlinchAndACriticalHitFlinchesHarder) {
    static const struct {
        const char* name;
        uint32_t flags;
        bool dead, down, kind54;
        bool flinch;
        AvCharOverlay overlay;
        uint32_t spark;
    } kCases[] = {
        {"plain", 0, false, false, false, true, {0, 0.25f, 0.05f, 0.2f, 0.5f}, kSparkFile},
        {"critical", 1, false, false, false, true, {0, 0.4f, 0.1f, 0.3f, 0.8f}, kCriticalSparkFile},
        {"state bit 0x4000", 0, false, false, true, true, {0, 0.25f, 0.05f, 0.2f, 0.5f}, kSparkFile},
        {"dead", 0, true, false, false, false, {}, kSparkFile},
        {"knocked down", 1, false, true, false, false, {}, kCriticalSparkFile},
        {"told not to", 0x10000, false, false, false, false, {}, kSparkFile},
    };
    // The attacker stands at x = 300 and each victim at the origin, so "towards the attacker"
    // means +x.
    AvCharView* a = Char(2, 300, 0);
    ASSERT_TRUE(a);
    AgentId id = 30;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        overlays.clear();
        ghosts.clear();
        AvCharView* v = Char(++id, 0, 0);
        ASSERT_TRUE(v);
        // Dead and knocked-down victims still get a spark, but no overlay.
        if (c.dead)
            v->charFlags |= kAvCharDead;
        if (c.down)
            v->animBits |= kAvAnimKnockedDown;
        // This state bit makes the flinch look up kind 54, so the expected index is kFlinchIndex +
        // 1.
        if (c.kind54)
            v->current.state |= kAvStateKind8;
        // Flag 1 marks a critical hit, with the larger overlay and the critical spark. Flag
        // 0x10000 suppresses the flinch.
        AvCharPlayHit(a, id, c.flags, 0);
        ASSERT_EQ(1u, ghosts.size());
        // Each case expects exactly one ghost, whether or not it flinches.
        EXPECT_EQ(c.spark, ghosts[0].file);
        // Half the pick radius from the target towards the attacker.
        EXPECT_NEAR(v->PickRadius() / 2, ghosts[0].position.x, 1e-4f);
        // The spark is checked 0.45 of the pick height below the victim's position.
        EXPECT_NEAR(-0.45f * v->PickHeight(), ghosts[0].position.z - v->position.z, 1e-4f);
        ASSERT_EQ(c.flinch ? 1u : 0u, overlays.size());
        if (!c.flinch)
            continue;
        EXPECT_EQ(int32_t(kFlinchIndex + (c.kind54 ? 1 : 0)), overlays[0].index);
        // Only these four overlay fields are compared; the first field is not.
        EXPECT_FLOAT_EQ(c.overlay.end, overlays[0].overlay.end);
        EXPECT_FLOAT_EQ(c.overlay.fadeIn, overlays[0].overlay.fadeIn);
        EXPECT_FLOAT_EQ(c.overlay.fadeOut, overlays[0].overlay.fadeOut);
        EXPECT_FLOAT_EQ(c.overlay.weight, overlays[0].overlay.weight);
    }
}

// When a bar's maximum changes, the points that were gained or lost are added to the current and
// the cap, and the results are clamped. For example, 0.5 of 100 is 50 points, and adding the 100
// gained gives 150 of 200, which is 0.75. Shrinking from 100 to 20 takes 80 points away, leaving
// the 50 at 0. Both rates scale by old over new: 100/80 gives 1.25.
TEST(AvCharBarMaximum, PointsCarryOverAndRatesScale) {
    static const struct {
        const char* name;
        uint32_t from, to;
        float current, cap;
        bool frozen;
        float newCurrent, newCap, rateScale;
    } kCases[] = {
        {"doubled", 100, 200, 0.5f, 1.0f, false, 0.75f, 1.0f, 0.5f},
        {"shrunk", 100, 80, 0.5f, 1.0f, false, 0.375f, 1.0f, 1.25f},
        {"grown, gain capped at the new maximum", 100, 150, 0.9f, 1.0f, false, 140.0f / 150, 1.0f, 100.0f / 150},
        {"shrunk below the points", 100, 20, 0.5f, 0.5f, false, 0, 0, 5.0f},
        {"dead: kept as fractions", 100, 200, 0.5f, 1.0f, true, 0.5f, 1.0f, 1.0f},
        {"first maximum", 0, 300, 0.5f, 1.0f, false, 0.5f, 1.0f, 1.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The fields are capRate, currentRate, cap, current and maximum, as the checks below pair
        // them.
        IAgentView::CCharData::Bar b{0.01f, 0.02f, c.cap, c.current, c.from};
        AvCharSetBarMaximum(&b, c.to, c.frozen);
        EXPECT_EQ(c.to, b.maximum);
        EXPECT_NEAR(c.newCurrent, b.current, 1e-6f);
        EXPECT_NEAR(c.newCap, b.cap, 1e-6f);
        EXPECT_NEAR(0.02f * c.rateScale, b.currentRate, 1e-7f);
        EXPECT_NEAR(0.01f * c.rateScale, b.capRate, 1e-7f);
    }
    IAgentView::CCharData::Bar b{0.01f, 0.02f, 0.5f, 0.5f, 100};
    // A maximum of 0 fills both fractions to 1 and stops both rates.
    AvCharSetBarMaximum(&b, 0, false);
    EXPECT_EQ(0u, b.maximum);
    EXPECT_EQ(1.0f, b.current);
    EXPECT_EQ(1.0f, b.cap);
    EXPECT_EQ(0.0f, b.currentRate);
    EXPECT_EQ(0.0f, b.capRate);
}

TEST_F(AvCharEffects, ANewMaximumRescalesTheRecordAtOnceAndTheViewInTurn) {
    AvCharView* v = Char(1, 0, 0);
    ASSERT_TRUE(v);
    AvQueueRecordedEffect(1, 14, 1, 100, 0, 0);
    // Effect 15 sets the health rate to 0.02.
    AvQueueRecordedEffect(1, 15, 1, Bits(0.02f), 0, 0);
    AvQueueRecordedEffect(1, 2, 0, Bits(-0.5f), 0, 0);
    // Frames of 0.0001 s let almost no regeneration in, hence the 1e-3 tolerance.
    Frame(0.0001f);
    EXPECT_NEAR(0.5f, v->current.health.current, 1e-3f);
    // The maximum goes from 100 to 200 with 50 points left: (50 + 100) / 200 = 0.75, and the rate
    // becomes 0.02 × 100 / 200 = 0.01.
    AvQueueRecordedEffect(1, 14, 1, 200, 0, 0);
    // The record is rescaled at once, before any frame; the view follows only at the next frame.
    const IAgentView::CCharData* d = AvCharFindData(1);
    EXPECT_EQ(200u, d->health.maximum);
    EXPECT_NEAR(0.75f, d->health.current, 1e-3f);
    EXPECT_NEAR(0.01f, d->health.currentRate, 1e-6f);
    Frame(0.0001f);
    EXPECT_EQ(200u, v->current.health.maximum);
    EXPECT_NEAR(0.75f, v->current.health.current, 1e-3f);
    EXPECT_NEAR(0.01f, v->current.health.currentRate, 1e-6f);
}

// Each case sets which player is controlled, whether the victim is observed, whether the map has
// been entered, the relation and the visibility. It then checks three things: whether a number is
// posted, whether the damage-taken words are heard, and whether the unseen words are heard.
TEST_F(AvCharEffects, NumbersShowOnlyForThePlayerConcerned) {
    enum Who { kNobody, kVictim, kSource };
    static const struct {
        const char* name;
        Who controlled;
        bool observed;
        uint32_t entered;
        uint32_t relation;
        uint8_t visibility;
        bool shown;
        bool takenHeard;
        bool unseenHeard;
    } kCases[] = {
        {"another player's fight", kNobody, false, 0, 4, 255, false, false, false},
        {"the own character", kVictim, false, 0, 3, 255, true, false, false},
        {"the own character, hostile colour", kVictim, false, 0, 4, 255, true, true, false},
        {"the own blow", kSource, false, 0, 4, 255, true, true, false},
        {"observed on the map", kNobody, true, 1, 3, 255, true, true, false},
        {"observed before the map is entered", kNobody, true, 0, 4, 255, false, false, false},
        {"the own blow on an unseen target", kSource, false, 0, 4, 0, false, true, true},
        {"observed and unseen", kNobody, true, 1, 4, 0, false, true, false},
    };
    AgentId id = 40;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        taken.clear();
        unseen.clear();
        // mapEntry reaches the game-state hook that SetUp installed.
        mapEntry = c.entered;
        const AgentId victim = ++id, source = ++id;
        ASSERT_NO_FATAL_FAILURE(Pair(victim, source, c.relation));
        AvCharView* v = AvCharOf(AvGetCharView(victim));
        AvSetControlledAgent(c.controlled == kVictim ? victim : c.controlled == kSource ? source : 0);
        if (c.observed)
            v->charFlags |= kAvCharObserved;
        v->visibility = c.visibility;
        // A change of -0.25 on a maximum of 100 gives the 25 that the taken words carry.
        AvCharShowDamage(v, source, -0.25f, -0.25f, 0, 0);
        EXPECT_EQ(c.shown ? 1u : 0u, posted.size());
        ASSERT_EQ(c.takenHeard ? 1u : 0u, taken.size());
        if (c.takenHeard) {
            EXPECT_EQ((std::vector<uint32_t>{25, 0}), taken[0]);
        }
        ASSERT_EQ(c.unseenHeard ? 1u : 0u, unseen.size());
        if (c.unseenHeard) {
            EXPECT_EQ((std::vector<uint32_t>{0xFFFF8080, 1}), unseen[0]);
        }
        // Shown or not, the view's bar takes the change.
        EXPECT_FLOAT_EQ(0.75f, v->current.health.current);
        // The flag and the controlled agent are reset, and both views destroyed, so the next case
        // starts clean.
        v->charFlags &= ~kAvCharObserved;
        AvSetControlledAgent(0);
        AvDestroyCharView(victim);
        AvDestroyCharView(source);
    }
}

TEST_F(AvCharEffects, ASkillNamesItsNumberAndTheDeadKeepTheirBar) {
    ASSERT_NO_FATAL_FAILURE(Pair(1, 2));
    AvCharView* v = AvCharOf(AvGetCharView(1));
    AvSetControlledAgent(1);
    // The fifth argument is the skill; it reaches the number through the event's word 3.
    AvCharShowDamage(v, 2, -0.1f, -0.1f, 5, 0);
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ(5u, posted[0].skill);
    EXPECT_EQ(-10, posted[0].points);
    EXPECT_FLOAT_EQ(0.9f, v->current.health.current);
    v->charFlags |= kAvCharDead;
    // A dead character still posts the number, but its bar stays at 0.9.
    AvCharShowDamage(v, 2, -0.1f, -0.1f, 0, 0);
    EXPECT_EQ(2u, posted.size());
    EXPECT_FLOAT_EQ(0.9f, v->current.health.current);
    v->charFlags &= ~kAvCharDead;
}
