/*
 * Tests the character view through the AvCharTest fixture, which makes characters with Char,
 * advances time with Frame and keeps what the hooks and the UI received in fills, heard, logged,
 * relations and water. Most tests set an agent's state with the AvSetChar* calls, sometimes before
 * its view exists, then run frames and check flags, colours, events or hook calls. Hooks put into
 * AvCharGetPlugins or AvGetGameState are lambdas without captures, so what they see or answer
 * lives in static storage. Table-driven tests give each case a fresh agent id and x position, and
 * usually destroy its view before the next case.
 */
#include "AvCharTestSupport.h"
#include "ConstColor.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include <algorithm>

// The character view's life: the kept record, death and resurrection,
// water, the overhead bar, the filter query and the UI events.

namespace {

// Adds nothing to AvCharTest; it only gives these tests their own suite name.
class AvCharView_ : public AvCharTest {};

// What the ghost service was asked: files started, ghosts ended after.
struct Ghosts {
    // File ids passed to requestGhost, in call order.
    static inline std::vector<uint32_t> files;
    // Seconds passed to ghostEndAfter, in call order; static because the hooks capture nothing.
    static inline std::vector<float> endedAfter;
};

}  // namespace

TEST_F(AvCharView_, ACharacterCreatedDeadLiesAtOnceWithoutDyingAndShowsGrey) {
    // Dead before its view exists, against one that dies in view.
    AvSetCharState(7, kAvStateDead);
    // The dead state is set before this view exists, so the view starts from the kept dead record
    // and never sees a change of state.
    AvCharView* born = Char(7, 100, 0, 3);
    AvCharView* alive = Char(8, 200, 0, 3);
    ASSERT_TRUE(born && alive);
    // Set after creation, so this character sees the change and plays its death.
    AvSetCharState(8, kAvStateDead);

    EXPECT_NE(0u, born->charFlags & kAvCharDead);
    EXPECT_EQ(0u, born->charFlags & kAvCharDying);
    EXPECT_NE(0u, born->flags & kAvFlagAlignGround);
    // 0xFFA0A0A0 is the dead grey; the colour test below expects it for a dead foe as well.
    EXPECT_EQ(0xFFA0A0A0u, AvCharGetNameColor(born, false));
    // Animation kind 62 is the death that alive plays; it must not start for born on any of these
    // frames.
    for (int i = 0; i < 3; ++i) {
        Frame();
        EXPECT_NE(62u, born->animKind) << "frame " << i;
    }
    EXPECT_NE(0u, born->charFlags & kAvCharDead);
    EXPECT_EQ(0u, born->charFlags & kAvCharDying);

    // The one that died in view plays its death.
    EXPECT_EQ(62u, alive->animKind);
    EXPECT_NE(0u, alive->charFlags & kAvCharDead);
    EXPECT_EQ(0xFFA0A0A0u, AvCharGetNameColor(alive, false));
}

TEST_F(AvCharView_, ValuesReceivedBeforeTheViewShowAndANonPartyViewForgetsThem) {
    // Away from missions every player's character counts as the party's.
    struct Case {
        const char* name;
        uint32_t playerNumber;
        bool party;
    } kCases[] = {{"a monster", 0, false}, {"a player", 3, true}};
    // Ids start at 21 and rise per case, so one case's record never meets the other's.
    AgentId id = 20;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ++id;
        AvSetCharLevel(id, 17);
        AvSetCharTeam(id, 3);
        AvSetCharPose(id, 2);
        // Index 1 is the health bar and index 0 the energy bar, as the reads below show: fraction,
        // then 1.0f, then the maximum.
        AvSetCharBar(id, 1, 0.5f, 1.0f, 480);
        AvSetCharBar(id, 0, 0.25f, 1.0f, 90);

        AvCharView* v = Char(id, 100 * float(id), 0, 4, c.playerNumber);
        ASSERT_TRUE(v);
        // The party column of the table holds only away from mission map 1.
        ASSERT_NE(1u, AvMapGetMissionMap());
        EXPECT_EQ(c.party, (v->charFlags & kAvCharParty) != 0);
        EXPECT_EQ(17u, AvGetCharLevel(id));
        EXPECT_EQ(3u, v->current.team);
        AvBarInfo health{}, energy{};
        AvGetCharHealthBar(id, &health);
        AvGetCharEnergyBar(id, &energy);
        EXPECT_FLOAT_EQ(0.5f, health.fraction);
        EXPECT_EQ(480u, health.maximum);
        EXPECT_FLOAT_EQ(0.25f, energy.fraction);
        EXPECT_EQ(90u, energy.maximum);

        AvDestroyCharView(id);
        const IAgentView::CCharData* kept = AvCharFindData(id);
        ASSERT_TRUE(kept);
        // On destroy a party record keeps its values; a non-party one drops back to level 255,
        // team 0 and a health maximum of 0 at 1.0, while the pose stays in both.
        EXPECT_EQ(c.party ? 17u : 255u, AvGetCharLevel(id));
        EXPECT_EQ(c.party ? 3u : 0u, kept->team);
        EXPECT_EQ(c.party ? 480u : 0u, kept->health.maximum);
        EXPECT_FLOAT_EQ(c.party ? 0.5f : 1.0f, kept->health.current);
        EXPECT_EQ(2u, kept->pose);  // the pose is never forgotten
    }
}

TEST_F(AvCharView_, WaterDeeperThan24SetsTheDeepFlagAndLeavingStopsTheRipple) {
    AvCharView* v = Char(5, 100, 0);
    ASSERT_TRUE(v);
    AvCharSetObserved(v, true);
    Ghosts::files.clear();
    Ghosts::endedAfter.clear();
    AvCharPlugins& p = AvCharGetPlugins();
    p.requestGhost = [](const AvCharGhostRequest& r) { Ghosts::files.push_back(r.file); };
    // The ghost the service keeps for the agent: an object of the test's
    // own, gone with the handle the view closes.
    p.ghostOfAgent = [](AgentId) { return HandleCreate(new CRefObject, "HGhost", 0, nullptr, nullptr); };
    p.ghostEndAfter = [](HHandle, float seconds) { Ghosts::endedAfter.push_back(seconds); };
    Frame();
    const float z = v->position.z;  // z grows downwards

    // The deep flag needs more than 24: a surface exactly 24 above leaves the character in water
    // but not deep.
    struct Case {
        const char* name;
        float surface;  // above the position by this much
        bool inWater;
        bool deep;
    } kCases[] = {
        {"ankle deep", 10, true, false},
        {"just 24 under", 24, true, false},
        {"deeper than 24", 30, true, true},
        {"out again", -5, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // water is the surface's z and z grows downwards, so z - 30 puts the surface 30 above the
        // feet and z + 5 puts it below them.
        water = z - c.surface;
        Frame();
        EXPECT_EQ(c.inWater, (v->charFlags & kAvCharInWater) != 0);
        EXPECT_EQ(c.deep, (v->charFlags & kAvCharDeepWater) != 0);
    }
    // Entered once (splash and ripple of water kind 1), left once: the
    // ripple ends at once.
    EXPECT_EQ((std::vector<uint32_t>{43043, 42631}), Ghosts::files);
    EXPECT_EQ((std::vector<float>{0}), Ghosts::endedAfter);
    // Emptied so no values stay behind in the statics.
    Ghosts::files.clear();
    Ghosts::endedAfter.clear();
}

TEST_F(AvCharView_, FullHealthHidesTheBarUnlessSelectedMarkedOrHighlighted) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool shownAtFull;
    } kCases[] = {
        {"plain", 0, false},
        {"selected", kAvFlagSelected, true},
        {"marked", kAvFlagMarked, true},
        {"highlighted", kAvFlagHighlighted, true},
    };
    AgentId id = 30;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        AvCharView* v = Char(++id, 100 * float(id - 30), 0);
        ASSERT_TRUE(v);
        // The emphasis flags are set before any bar value, so every frame below draws with them.
        v->flags |= c.flags;
        AvSetCharBarValue(id, 1, 0.6f, 0);
        fills.clear();
        Frame();
        // fills gets one entry per drawn bar fill: here one frame at 0.6.
        EXPECT_EQ((std::vector<float>{0.6f}), fills);
        // Health climbs to full and stays there.
        AvSetCharBarValue(id, 1, 0.95f, 10.0f);
        fills.clear();
        Frame(0.1f);
        Frame(0.1f);
        EXPECT_FLOAT_EQ(1.0f, AvCharShownValue(v->current.health));
        const std::vector<float> expected = c.shownAtFull ? std::vector<float>{1.0f, 1.0f} : std::vector<float>{};
        // At full a plain bar draws nothing; each of the three emphasis flags keeps one fill per
        // frame.
        EXPECT_EQ(expected, fills);
        AvDestroyCharView(id);
    }
}

TEST_F(AvCharView_, AFilterOfRelationBitsMatchesRelationsOneToSixOnly) {
    // The relations' own bits, all of them together, and each alone.
    struct Case {
        uint32_t relation;
        uint32_t ownBit;  // 0: no bit matches it
    } kCases[] = {{0, 0}, {1, 0x1}, {2, 0x2}, {3, 0x8}, {4, 0x10}, {5, 0x40}, {6, 0x80}, {7, 0}};
    // Relations 0 and 7 own none of these bits, so even the union of all six leaves them
    // unmatched.
    constexpr uint32_t kAllRelations = 0x1 | 0x2 | 0x8 | 0x10 | 0x40 | 0x80;
    AgentId id = 40;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.relation);
        AvCharView* v = Char(++id, 100 * float(id - 40), 0, c.relation);
        ASSERT_TRUE(v);
        ASSERT_EQ(c.relation, v->relation);
        // weight is an output the test never checks; -1 is only its starting value.
        float weight = -1;
        EXPECT_EQ(c.ownBit != 0, v->MatchesFilter(kAllRelations, &weight));
        // Each single bit matches only its own relation; for relation 3 only 0x8 does, and the
        // exclusion below uses 0x40000 << 2 = 0x100000.
        for (uint32_t bit : {0x1u, 0x2u, 0x8u, 0x10u, 0x40u, 0x80u})
            EXPECT_EQ(bit == c.ownBit, v->MatchesFilter(bit, &weight)) << std::hex << bit;
        // A living character is excluded by its relation's bit among
        // 0x40000-0x800000.
        if (c.ownBit)
            EXPECT_FALSE(v->MatchesFilter(kAllRelations | (0x40000u << (c.relation - 1)), &weight));
    }
}

TEST_F(AvCharView_, ResurrectionWithHealthLeftLogsAndPlayGoesOn) {
    struct Case {
        const char* name;
        float health;  // given while dead
        bool logged;
    } kCases[] = {{"health left", 0.4f, true}, {"no health", 0.0f, false}};
    AgentId id = 50;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        AvCharView* v = Char(++id, 100 * float(id - 50), 0);
        ASSERT_TRUE(v);
        AvSetCharState(id, kAvStateDead);
        Frame();
        Frame();
        // Two frames leave the character playing its death before the rise.
        ASSERT_EQ(62u, v->animKind);
        // Health is given while dead; only a nonzero value makes the rise log the line checked
        // below.
        AvSetCharBarValue(id, 1, c.health, 0);
        // Emptied so the check sees only what the rise logs.
        logged.clear();
        AvSetCharState(id, 0);
        Frame();
        EXPECT_EQ(c.logged, Logged(2, L"Health non-zero on resurrect"));
        EXPECT_EQ(0u, v->charFlags & (kAvCharDead | kAvCharDying));
        EXPECT_EQ(0u, v->flags & kAvFlagAlignGround);
        EXPECT_EQ(34u, v->animKind);  // getting up
        EXPECT_EQ(0xFF00FF00u, AvCharGetNameColor(v, false));
        AvDestroyCharView(id);
    }
}

TEST_F(AvCharView_, ChangesAreAnnouncedToTheUi) {
    AvCharView* v = Char(60, 100, 0);
    ASSERT_TRUE(v);
    // words is the event's payload; id 60 has a view and 61 only a record, so the same 0x4 bit is
    // left out of both state payloads while the third word differs.
    struct Case {
        const char* name;
        void (*make)(AvCharView* v);
        uint32_t code;
        std::vector<uint32_t> words;
    } kCases[] = {
        {"state of a view", [](AvCharView*) { AvSetCharState(60, 0x800 | 0x4); }, kAvEventCharState.code,
         {60, 0x800, 0x800}},
        {"state of a record", [](AvCharView*) { AvSetCharState(61, 0x8000 | 0x4); }, kAvEventCharState.code,
         {61, 0x8000, kAvStateAnnounced}},
        {"level", [](AvCharView*) { AvSetCharLevel(60, 12); }, kAvEventCharLevel.code, {60, 12}},
        {"professions", [](AvCharView*) { AvSetCharProfessions(61, 3, 5); }, kAvEventCharProfessions.code, {61, 3, 5}},
        {"skill release",
         [](AvCharView* v) {
             // The release reports 0x123, not the 0x10123 that was queued.
             AvCharQueueSkillActivation(v, 0, 0x10123);
             AvCharQueueSkillRelease(v);
         },
         kAvEventSkillRelease.code, {60, 0x123}},
        {"skill end",
         [](AvCharView* v) {
             AvCharQueueSkillActivation(v, 0, 77);
             AvCharQueueSkillEnd(v);
         },
         kAvEventSkillEnd.code, {60, 77}},
        {"interrupt",
         [](AvCharView* v) {
             // An interrupt is announced with the same code as a skill end.
             AvCharQueueSkillActivation(v, 0, 78);
             AvCharQueueSkillInterrupt(v);
         },
         kAvEventSkillEnd.code, {60, 78}},
        {"observed character rises",
         [](AvCharView* v) {
             AvCharSetObserved(v, true);
             AvSetCharState(60, kAvStateDead);
             Frame();
             Frame();
             // The death's own events are dropped, so only what the rise announces is left for the
             // check.
             heard.clear();
             AvSetCharState(60, 0);
         },
         kAvEventObservedRisen.code, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        c.make(v);
        // Each case runs two frames before the events are read, and only the first event with the
        // case's code is compared.
        Frame();
        Frame();
        const std::vector<AvCharHeard> got = HeardOf(c.code);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(c.words, got.front().words);
    }
}

namespace {
// Values the game-state lambdas return; each case sets them before taking the map snapshot.
struct ColourGame {
    static inline uint32_t missionMap = 2;
    static inline uint32_t mapId = 0;
    static inline uint32_t rank = 0;
    static inline uint32_t missionValue = 0;
    static inline AgentId own = 0;
};
}  // namespace

TEST_F(AvCharView_, NameColoursFollowRelationDeathPlayersAndTeams) {
    // Map 0 plays with team colours, map 1 without.
    ConstMission::CMap maps[2] = {};
    maps[0].flags = 0x40000;
    ConstTableSwap<ConstMission::CMap> mapRows(ConstMissionTable(), maps);
    ConstColor::CTeam teams[7] = {};
    for (uint32_t t = 0; t < 7; ++t) {
        // Team row t gets primary 0xFF, 0x11 times (t + 1), 0x22, 0x33 and secondary 0xFF445566 +
        // t; the team-2 cases expect 0xFF222233 and 0xFF445567, the values of row 1.
        teams[t].primary = 0xFF000000u | (0x11u * (t + 1)) << 16 | 0x22u << 8 | 0x33u;
        teams[t].secondary = 0xFF445566u + t;
    }
    ConstTableSwap<ConstColor::CTeam> teamRows(ConstColorTeamTable(), teams);
    AvGameState& g = AvGetGameState();
    g.missionMap = [] { return ColourGame::missionMap; };
    g.mapId = [] { return ColourGame::mapId; };
    g.playerRank = [](uint32_t) { return ColourGame::rank; };
    g.missionValue = [] { return ColourGame::missionValue; };
    g.playerAgent = [] { return ColourGame::own; };

    // A dead character of team 2 gets each channel of 0xFF222233 cut to three quarters, rounded
    // down: 0x22 becomes 0x19 and 0x33 becomes 0x26, giving 0xFF191926.
    struct Case {
        const char* name;
        uint32_t missionMap, mapId;
        uint32_t relation, player, team;
        bool dead, own, secondary;
        uint32_t rank, missionValue;
        uint32_t colour;
    } kCases[] = {
        {"ally", 2, 1, 4, 0, 0, false, false, false, 0, 0, 0xFF00FF00},
        {"foe", 2, 1, 3, 0, 0, false, false, false, 0, 0, 0xFFFF0000},
        {"relation 6", 2, 1, 6, 0, 0, false, false, false, 0, 0, 0xFFA0FF00},
        {"dead foe", 2, 1, 3, 0, 0, true, false, false, 0, 0, 0xFFA0A0A0},
        {"player in town", 0, 1, 1, 5, 0, false, false, false, 1, 0, 0xFF9BBEFF},
        {"ranked player in town", 0, 1, 1, 5, 0, false, false, false, 2, 0, 0xFF6060FF},
        {"own character in town", 0, 1, 1, 5, 0, false, true, false, 0, 0, 0xFF40FF40},
        {"player away from town", 2, 1, 4, 5, 0, false, false, false, 2, 0, 0xFF00FF00},
        {"team", 1, 0, 3, 0, 2, false, false, false, 0, 0, 0xFF222233},
        {"team, second colour", 1, 0, 3, 0, 2, false, false, true, 0, 0, 0xFF445567},
        {"dead of a team", 1, 0, 3, 0, 2, true, false, false, 0, 0, 0xFF191926},
        {"no team, mission value 2", 1, 0, 3, 0, 0, false, false, false, 0, 2, 0xFFA0A0A0},
        {"no team, mission value 1", 1, 0, 3, 0, 0, false, false, false, 0, 1, 0xFFFF0000},
        {"team on a map without team colours", 1, 1, 3, 0, 2, false, false, false, 0, 0, 0xFFFF0000},
    };
    AgentId id = 70;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ++id;
        ColourGame::missionMap = c.missionMap;
        ColourGame::mapId = c.mapId;
        ColourGame::rank = c.rank;
        ColourGame::missionValue = c.missionValue;
        // Only in the own case does the player agent equal the character's id.
        ColourGame::own = c.own ? id : 0;
        // Taken after the game state is set, so the view reads this case's map.
        AvMapSnapshotTake();
        // Team and death are given before the view exists, so it is created from the record.
        AvSetCharTeam(id, c.team);
        if (c.dead)
            AvSetCharState(id, kAvStateDead);
        AvCharView* v = Char(id, 100 * float(id - 70), 0, c.relation, c.player);
        ASSERT_TRUE(v);
        EXPECT_EQ(c.colour, AvCharGetNameColor(v, c.secondary)) << std::hex << AvCharGetNameColor(v, c.secondary);
        AvDestroyCharView(id);
    }
    AvMapSnapshotDrop();
}

TEST_F(AvCharView_, TheClientsRecordAfterAnAllegianceChangeRecoloursByTheNewRelation) {
    // Away from towns and teams an ally's name is green and a foe's red.
    AvGameState& g = AvGetGameState();
    g.missionMap = [] { return 2u; };
    g.mapId = [] { return 1u; };
    AvMapSnapshotTake();
    // Static because the barSetColor hook captures nothing.
    static std::vector<uint32_t> colours;
    colours.clear();
    AvCharGetPlugins().barSetColor = [](AvCharView*, uint32_t colour) { colours.push_back(colour); };
    AvCharView* v = Char(31, 100, 0, 4);
    ASSERT_TRUE(v);
    EXPECT_EQ(0xFF00FF00u, AvCharGetNameColor(v, false));
    colours.clear();  // the bar took its first colour with the view
    // The record's words play no part in the checks; the new relation comes from relations[31].
    const uint32_t record[4] = {};

    // The client answers another relation once the word has changed.
    relations[31] = 3;
    AvApplyCacheRecord(31, record);
    EXPECT_EQ(3u, AvGetAllegiance(31));
    EXPECT_EQ(0xFFFF0000u, AvCharGetNameColor(v, false));
    // The relation change calls barSetColor exactly once, with the new red.
    EXPECT_EQ(std::vector<uint32_t>{0xFFFF0000u}, colours);

    // The same relation again leaves the bar as it is.
    AvApplyCacheRecord(31, record);
    // No second call: the relation is unchanged.
    EXPECT_EQ(std::vector<uint32_t>{0xFFFF0000u}, colours);
    AvMapSnapshotDrop();
}

TEST_F(AvCharView_, AFadeMovesTheOpacityTowardsItsTargetAndStopsThere) {
    struct Case {
        const char* name;
        float target;
        float milliseconds;
        float after;  // seconds played
        uint8_t opacity;
        bool translucent;
    } kCases[] = {
        {"at once", 0.2f, 0, 0, 51, true},
        {"half way", 0.0f, 1000, 0.5f, 128, true},
        {"past its end", 0.0f, 1000, 1.5f, 0, true},
        {"back to full", 1.0f, 200, 0.5f, 255, false},
    };
    AgentId id = 90;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        AvCharView* v = Char(++id, 100 * float(id - 90), 0);
        ASSERT_TRUE(v);
        if (c.target == 1.0f)
            AvCharSetFade(v, 0.5f, 0);
        AvCharSetFade(v, c.target, c.milliseconds);
        // Steps of at most 0.25 s until after; the 0.001 margin stops float sums from adding a
        // step, and after 0 runs none.
        for (float t = 0; t < c.after - 0.001f; t += 0.25f)
            Frame(std::min(0.25f, c.after - t));
        // Opacity is the target's share of 255: 0.2 gives 51, and halfway from 255 to 0 gives
        // 127.5, checked as 128.
        EXPECT_EQ(c.opacity, v->opacity);
        // Translucent only below full opacity; the fade back to 255 clears it.
        EXPECT_EQ(c.translucent, (v->flags & kAvFlagTranslucent) != 0);
        AvDestroyCharView(id);
    }
}

TEST_F(AvCharView_, AnAttackPutsItsTargetInCombatStanceForFourSeconds) {
    AvCharView* attacker = Char(101, 100, 0);
    AvCharView* target = Char(102, 200, 0);
    ASSERT_TRUE(attacker && target);
    AvCharQueueAttack(attacker, 102, 0);
    Frame();
    EXPECT_NE(0u, target->charFlags & kAvCharCombat);
    // 3.5 s after the attack the four seconds have not run out.
    Frame(3.5f);
    EXPECT_NE(0u, target->charFlags & kAvCharCombat);
    // A second attack starts the four seconds anew.
    AvCharQueueAttack(attacker, 102, 0);
    Frame();
    Frame(3.5f);
    EXPECT_NE(0u, target->charFlags & kAvCharCombat);
    // 3.5 + 1.0 = 4.5 s after the second attack the stance ends; without the restart it would have
    // ended during the second 3.5 s.
    Frame(1.0f);
    EXPECT_EQ(0u, target->charFlags & kAvCharCombat);
    // Leaving the stance also removes its combat trigger.
    EXPECT_EQ(nullptr, AvCharFindTrigger(target, kAvTrigCombat));
}

namespace {
// The second value is the how argument passed to dropItem.
std::vector<std::pair<AgentId, uint32_t>> s_dropped;  // item agent, how
}

TEST_F(AvCharView_, ACharacterThatDiesDropsWhatItCarries) {
    AvCharView* carrier = Char(111, 100, 0);
    AvCharView* other = Char(112, 200, 0);
    ASSERT_TRUE(carrier && other);
    View(113, 100, 50, kAvTypeItem);
    View(114, 100, 60, kAvTypeItem);
    View(115, 200, 50, kAvTypeItem);
    s_dropped.clear();
    AvCharGetPlugins().dropItem = [](IAgentView* item, uint32_t how) { s_dropped.push_back({item->agentId, how}); };
    AvCharAddCarriedItem(113, 111);
    AvCharAddCarriedItem(115, 112);
    AvCharAddCarriedItem(114, 111);
    // A drop the server announced again: the item still falls once.
    AvCharAddCarriedItem(113, 111);
    AvSetCharState(111, kAvStateDead);
    Frame();
    // Sorted because the test does not fix the order of the drops.
    std::sort(s_dropped.begin(), s_dropped.end());
    EXPECT_EQ((std::vector<std::pair<AgentId, uint32_t>>{{113, 1}, {114, 1}}), s_dropped);
    // Dropped once: the pairs are gone with the drop.
    s_dropped.clear();
    AvDestroyCharView(111);
    // Destroying the dead carrier's view drops nothing more.
    EXPECT_TRUE(s_dropped.empty());
    AvSetCharState(112, kAvStateDead);
    Frame();
    // The other carrier drops only what it carried.
    EXPECT_EQ((std::vector<std::pair<AgentId, uint32_t>>{{115, 1}}), s_dropped);
    s_dropped.clear();
}

TEST_F(AvCharView_, TheHighlightTakesTheNameColourAndTheRingOfTheMap) {
    ConstMission::CMap maps[2] = {};
    maps[0].flags = 0x40000;
    ConstTableSwap<ConstMission::CMap> mapRows(ConstMissionTable(), maps);
    // Reads the static that each case sets before its snapshot.
    AvGetGameState().mapId = [] { return ColourGame::mapId; };
    struct Case {
        const char* name;
        uint32_t mapId;
        uint32_t relation;
        uint32_t emphasised;
        uint32_t colour;
        uint32_t ring;
    } kCases[] = {
        {"foe on a team map", 0, 3, 1, 0xC0FF0000, 0},
        {"foe on a team map, plain", 0, 3, 0, 0x60FF0000, 0},
        {"ally on a team map", 0, 4, 1, 0xC000FF00, 1},
        {"foe elsewhere", 1, 3, 0, 0x60FF0000, 1},
    };
    AgentId id = 120;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ColourGame::mapId = c.mapId;
        AvMapSnapshotTake();
        AvCharView* v = Char(++id, 100 * float(id - 120), 0, c.relation);
        ASSERT_TRUE(v);
        AvHighlight h{};
        v->GetHighlight(c.emphasised, &h);
        EXPECT_EQ(c.colour, h.colour);
        // Ring kind 0 only for a foe on a map with team colours; emphasis sets alpha 0xC0, plain
        // 0x60.
        EXPECT_EQ(c.ring, h.ringKind);
        AvDestroyCharView(id);
    }
    AvMapSnapshotDrop();
}

TEST_F(AvCharView_, ACharacterPartPluggedInBeforeTheStartKeepsItsPlaces) {
    // Started with the places empty, the views' own part makes the view.
    AvCharView* own = Char(131, 100, 0);
    ASSERT_TRUE(own);
    AvDestroyCharView(131);
    AgentViewShutdown();
    // After the shutdown the charCreate place is empty again.
    EXPECT_EQ(nullptr, AvGetPlugins().charCreate);

    // A double plugged in first keeps its place through a start and a stop.
    struct Double {
        // The double ignores every argument but the agent and makes a plain test view typed as a
        // character.
        static IAgentView* Create(AgentId agent, uint32_t, uint32_t, uint32_t) {
            return new AvTestView(agent, kAvTypeChar);
        }
    };
    AvGetPlugins().charCreate = Double::Create;
    AgentViewInit();
    EXPECT_NE(nullptr, AvCharGetDefaultView());
    const AgCreateInfo info = Standing(131, 100, 0);  // the stop removed the agents
    ASSERT_TRUE(AgCreateAgent(&info));
    AvCreateCharView(131, 0);
    IAgentView* other = AvGetCharView(131);
    ASSERT_TRUE(other);
    // The view is not a character view, so AvCharOf finds none in it.
    EXPECT_EQ(nullptr, AvCharOf(other));
    AvDestroyCharView(131);
    AgentViewShutdown();
    // The shutdown keeps a creator plugged in before the start.
    EXPECT_EQ(&Double::Create, AvGetPlugins().charCreate);

    // Emptied again, the next start fills them with its own.
    AvGetPlugins().charCreate = nullptr;
    AgentViewInit();
    // The next start fills the emptied place with its own creator, so Char works again.
    EXPECT_NE(nullptr, Char(132, 100, 0));
}
