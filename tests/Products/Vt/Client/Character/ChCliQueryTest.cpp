/*
 * Checks the character client's read-only queries over its own tables: agent, player and hero
 * names, player lookup by name, the player table's bound, equipment slot order, relations,
 * skill-target kinds, heroes and pets, professions, costs, stats, titles, notes, minions, levels
 * and single server values. Tests fill the tables through the ChCliRecv handlers and test-support
 * helpers. They then compare each query's answer, the lines ChCliHeard recorded and the LogWatch
 * log lines. Names that come back as encoded text are compared as word sequences through WordsOf,
 * the same way for every source.
 */
#include "ChCliHero.h"
#include "ChCliQuery.h"
#include "ChCliTestSupport.h"
#include "ConstChar.h"
#include "ConstTableSwap.h"
#include "EncodedWords.h"
#include "TextApi.h"

namespace {

const uint32_t kNoWords[5] = {};

// Packs four characters big-endian with the first in the top byte, so bytes 1, 2, 3, 4 give
// 0x01020304. Each char goes through uint8_t first, so a negative char fills no bits above its own
// byte.
uint32_t Code(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// Adds the NPC with only the fifth appearance word set to flags, the word the minion test reads as
// kChCliAppearanceFlags.
void Npc(uint32_t npc, uint32_t flags, const wchar_t* name) {
    const uint32_t words[5] = {0, 0, 0, 0, flags};
    // ASSERT inside this void helper returns only from the helper; the calling test goes on.
    ASSERT_TRUE(ChCliRecvNpc(npc, words, 0, 0, name));
}

// The encoded text of a text id as words, for comparing with a name that a query answers with
// encoded text.
Words WordsOfText(uint32_t id) { return WordsOf(TextEncodeString(id)); }
Words WordsOfName(const wchar_t* name) { return WordsOf(reinterpret_cast<const uint16_t*>(name)); }

// Names come from the agent's own reference, never from its disguise; the
// server's name for the agent and the player's own name go first.
TEST_F(ChCliTest, AgentNamesInTheirOrder) {
    Npc(1, 0, L"Guard");
    Npc(2, 0, L"Wolf");
    ASSERT_TRUE(ChCliRecvPlayer(4, 44, 0, 0, 0, 0, L"Ryn"));
    // Agent 41 refers to NPC 1 and is then disguised as NPC 2, so its name and its appearance come
    // from different NPCs.
    MakeCharacter(41, kChCliRefNpc + 1);
    ASSERT_TRUE(ChCliRecvAgentDisguise(41, 2));
    MakeCharacter(42, kChCliRefNpc + 2);
    ASSERT_TRUE(ChCliRecvAgentName(42, L"Named"));
    MakeCharacter(44, kChCliRefPlayer + 4);

    EXPECT_STREQ(L"Guard", ChCliGetAgentName(41));
    // The appearance follows the disguise while the name above stays that of NPC 1.
    EXPECT_EQ(Context()->npcs[2].appearance[0], ChCliGetAgentAppearance(41)[0]);
    EXPECT_STREQ(L"Named", ChCliGetAgentName(42));
    // A player's agent answers with the player's encoded display name, not the raw "Ryn".
    EXPECT_EQ(WordsOfName(Context()->players[4].displayName), WordsOfName(ChCliGetAgentName(44)));
    // An agent unknown to the engine answers with encoded text 3.
    EXPECT_EQ(WordsOfText(3), WordsOfName(ChCliGetAgentName(999)));  // the engine does not know it

    // The controlled agent shows the player's own name once it is set.
    ChCliHeard::playerNumber = 4;
    ChCliStrSet(&Context()->guildText, L"Me");
    EXPECT_STREQ(L"Me", ChCliGetAgentName(44));
    EXPECT_STREQ(L"Me", ChCliGetPlayerName(4));
    ASSERT_TRUE(ChCliRecvPlayerName(2, L"Tal"));
    // Another player's name query gives the encoded display name, while the raw query below gives
    // back the plain string.
    EXPECT_EQ(WordsOfName(Context()->players[2].displayName), WordsOfName(ChCliGetPlayerName(2)));
    EXPECT_STREQ(L"Tal", ChCliGetPlayerRawName(2));
}

TEST_F(ChCliTest, HeroesAreNamedByTheHeroTable) {
    // Four rows with only row 3 filled, so hero 3 has a name id and hero 4 lies beyond the rows.
    std::vector<ConstChar::CHero> rows(4);
    rows[3].id = 3;
    rows[3].nameId = 4321;
    ConstTableSwap heroes(ConstHeroTable(), rows);
    HeroActivate(3, 70, 0, 0);
    HeroActivate(4, 71, 0, 0);  // beyond the table's rows
    EXPECT_EQ(WordsOfText(4321), WordsOfName(ChCliGetAgentName(70)));
    LogWatch log;
    // A hero the table lacks falls back to the same text 3 as an unknown agent, with a log line.
    EXPECT_EQ(WordsOfText(3), WordsOfName(ChCliGetAgentName(71)));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliGetAgentName(): agent 71 is hero 4, which the hero table lacks"));
    // Both activated heroes count, even the one the table lacks, and the iterator yields two
    // heroes before null.
    EXPECT_EQ(2u, ChCliGetHeroCount());
    uint32_t index = 0;
    ASSERT_NE(nullptr, ChCliNextHero(&index));
    ASSERT_NE(nullptr, ChCliNextHero(&index));
    EXPECT_EQ(nullptr, ChCliNextHero(&index));
}

TEST_F(ChCliTest, PlayersByNameNeverPlayerZero) {
    ASSERT_TRUE(ChCliRecvPlayerName(0, L"Ann"));
    ASSERT_TRUE(ChCliRecvPlayerName(3, L"Bo"));
    // Player 0 holds "Ann" but is never found, so the lookup answers 0, the same as no match.
    EXPECT_EQ(0u, ChCliFindPlayerByName(L"Ann"));
    ASSERT_TRUE(ChCliRecvPlayerName(5, L"Ann"));
    ASSERT_TRUE(ChCliRecvPlayerName(7, L"Ann"));
    // With players 5 and 7 both named Ann, the lookup gives 5. The match is exact and
    // case-sensitive: "An", "Anne" and "bo" fail, and null gives 0.
    static const struct {
        const wchar_t* name;
        uint32_t player;
    } kCases[] = {{L"Ann", 5}, {L"Bo", 3}, {L"An", 0}, {L"Anne", 0}, {L"bo", 0}, {nullptr, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(ChCliHeard::Narrow(c.name));
        EXPECT_EQ(c.player, ChCliFindPlayerByName(c.name));
    }
    EXPECT_STREQ(L"Bo", ChCliGetPlayerRawName(3));
    EXPECT_STREQ(L"Bo", ChCliGetPlayerNameText(3));
    // The highest player received is 7, so player 8 lies outside the table and every query on it
    // gives null or 0.
    EXPECT_EQ(nullptr, ChCliGetPlayerRawName(8));  // beyond the table
    EXPECT_EQ(nullptr, ChCliGetPlayerName(8));
    EXPECT_EQ(0u, ChCliGetPlayerRank(8));
}

TEST_F(ChCliTest, PlayerQueriesStopAtTheTablesBound) {
    LogWatch log;
    // Both indexes lie at or above the table's bound. Each query logs one line, and neither makes
    // the table grow.
    EXPECT_EQ(nullptr, ChCliGetPlayerAppearance(kChCliPlayerMax));
    EXPECT_EQ(0u, ChCliGetPlayerAgentId(0x0FFFFFFF));
    EXPECT_EQ(0u, Context()->players.count);
    EXPECT_EQ(2, log.Count(L"ChCliApi: ChCliGetPlayer"));
}

TEST_F(ChCliTest, EquipmentSlotsInTheUisOrder) {
    MakeCharacter(40, kChCliRefNpc);
    for (uint32_t i = 0; i < kChCliEquipSlots; ++i)
        Character(40)->slots[i] = 100 + i;
    // The UI order as record slots: UI slot 3 reads record slot 4, UI 4 reads 6, UI 5 reads 3 and
    // UI 6 reads 5; the others match.
    static const uint32_t kRecordSlot[kChCliEquipSlots] = {0, 1, 2, 4, 6, 3, 5, 7, 8};
    for (uint32_t slot = 0; slot < kChCliEquipSlots; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(100 + kRecordSlot[slot], ChCliGetAgentEquipment(40, slot));
    }
}

// The local player's allegiance is 7.
TEST_F(ChCliTest, RelationCodes) {
    Context()->valueF3 = 7;
    ASSERT_TRUE(ChCliRecvPlayer(2, 0, 0, 0, 0, 0, L"Pal"));
    static const struct {
        uint32_t allegiance;
        uint32_t ref;
        uint32_t flags;  // of the NPC's appearance
        uint32_t relation;
        uint32_t friendly;
    } kCases[] = {
        {Code("mina"), kChCliRefNpc + 1, 0, 2, 1},     {Code("nonc"), kChCliRefNpc + 1, 0, 6, 1},
        {Code("nonn"), kChCliRefNpc + 1, 0, 6, 1},     {Code("nona"), kChCliRefNpc + 1, 0, 3, 0},
        {9, kChCliRefNpc + 1, 0x30, 3, 0},             {9, kChCliRefPlayer + 2, 0, 3, 0},
        {7, kChCliRefPlayer + 2, 0, 1, 1},             {7, kChCliRefNpc + 1, 0x10, 1, 1},
        {7, kChCliRefNpc + 1, 0x20, 1, 1},             {7, kChCliRefNpc + 1, 0x300, 6, 1},
        {7, kChCliRefNpc + 1, 0x100, 5, 1},            {7, kChCliRefNpc + 1, 0x4008, 4, 1},
    };
    // Each case gets a new agent from 100 up, while NPC 1 is received again with that case's flags
    // before the agent is made.
    AgentId agent = 100;
    for (const auto& c : kCases) {
        SCOPED_TRACE(agent);
        Npc(1, c.flags, L"N");
        MakeCharacter(agent, c.ref, 1, c.allegiance);
        EXPECT_EQ(c.relation, ChCliGetAgentRelation(agent));
        // Relations 1, 2, 4, 5 and 6 count as friendly in these cases and 3 does not; the two
        // lines below add 0 and 7 as unfriendly.
        EXPECT_EQ(c.friendly, ChCliIsRelationFriendly(ChCliGetAgentRelation(agent)));
        ++agent;
    }
    EXPECT_EQ(0u, ChCliIsRelationFriendly(0));
    EXPECT_EQ(0u, ChCliIsRelationFriendly(7));
}

// Agents: 10 the player's own (player 1), 20 a party player, 30 a dead
// ally player, 40 a hostile NPC (flags 0x4200), 50 an allied NPC (0x4100)
// owned as a pet by someone else, 60 a dead hostile NPC (0x8), 70 an allied
// NPC in the party and the player's pet. Player entries carry flag 0x8.
class ChCliTargetTest : public ChCliTest {
protected:
    void SetUp() override {
        ChCliTest::SetUp();
        // Allegiance 7 is the local side; the hostile NPCs 40 and 60 get 9.
        Context()->valueF3 = 7;
        for (uint32_t p : {1u, 2u, 3u})
            ASSERT_TRUE(ChCliRecvPlayer(p, 0, 0, 0, 0, 0, L"P"));
        Npc(4, 0x4200, L"Foe");
        Npc(5, 0x4100, L"Friend");
        Npc(6, 0x8, L"Corpse");
        Npc(7, 0, L"Pet");
        MakeCharacter(10, kChCliRefPlayer + 1, 1, 7);
        MakeCharacter(20, kChCliRefPlayer + 2, 1, 7);
        MakeCharacter(30, kChCliRefPlayer + 3, 1, 7);
        MakeCharacter(40, kChCliRefNpc + 4, 1, 9);
        MakeCharacter(50, kChCliRefNpc + 5, 1, 7);
        MakeCharacter(60, kChCliRefNpc + 6, 1, 9);
        MakeCharacter(70, kChCliRefNpc + 7, 1, 7);
        // Receiving player 1 again with agent 10 links the local player to agent 10.
        ASSERT_TRUE(ChCliRecvPlayer(1, 10, 0, 0, 0, 0, L"Me"));
        // charFlags 0x10 is what makes 30 and 60 the dead ones in the fixture's list.
        Character(30)->charFlags = 0x10;
        Character(60)->charFlags = 0x10;
        ChCliHeard::playerNumber = 1;
        ChCliHeard::partyPlayers = {2, 3};
        ChCliHeard::partyAgents = {70, 40};
        PetAdd(70, 10, L"Pet", 0, 0, 0);
        // Agent 50's pet owner, 999, is no agent made here, so only 70 is the local player's pet.
        PetAdd(50, 999, L"Pet", 0, 0, 0);
    }
};

TEST_F(ChCliTargetTest, TargetKindsOverEveryKindOfAgent) {
    // The order of these agents is the order of each case's valid columns.
    static const AgentId kAgents[] = {10, 20, 30, 40, 50, 60, 70};
    static const struct {
        uint32_t kind;
        uint8_t valid[7];
    } kCases[] = {
        {0, {1, 0, 0, 0, 0, 0, 0}},  {1, {1, 1, 0, 1, 1, 0, 1}},  {2, {0, 1, 0, 1, 1, 0, 1}},
        {3, {1, 1, 0, 0, 1, 0, 1}},  {4, {0, 1, 0, 0, 1, 0, 1}},  {5, {0, 0, 0, 1, 0, 0, 0}},
        {6, {0, 1, 0, 1, 0, 0, 1}},  {7, {0, 0, 0, 0, 0, 0, 1}},  {8, {0, 0, 0, 0, 0, 0, 0}},
        {9, {0, 0, 0, 1, 0, 0, 0}},  {10, {0, 0, 0, 0, 0, 0, 0}}, {11, {0, 0, 1, 0, 0, 1, 0}},
        {12, {1, 1, 0, 0, 0, 0, 0}},
        {13, {0, 1, 0, 0, 0, 0, 0}}, {14, {0, 0, 0, 0, 1, 0, 0}}, {15, {0, 0, 1, 0, 0, 0, 0}},
        {16, {0, 0, 0, 1, 0, 0, 0}}, {18, {0, 0, 0, 0, 1, 0, 0}}, {19, {0, 0, 0, 1, 1, 0, 0}},
    };
    // Every kind from 0 to 19 but 17 is tried on all seven agents; kinds 17 and 20 end in the
    // death tests below.
    for (const auto& c : kCases) {
        for (size_t i = 0; i < std::size(kAgents); ++i) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " agent " << kAgents[i]);
            EXPECT_EQ(uint32_t(c.valid[i]), ChCliIsValidSkillTarget(c.kind, kAgents[i]));
        }
    }
}

// Kind 11 wants the dead: flag 0x4 clear and appearance flag 0x8 (the living
// are no target of it, above).
TEST_F(ChCliTargetTest, KindElevenWantsAnUnmarkedDeadWithFlag8) {
    // NPC 8 has appearance flags 0, so dead agent 80 lacks the 0x8 flag.
    Npc(8, 0, L"Plain");
    MakeCharacter(80, kChCliRefNpc + 8, 1, 9);
    Character(80)->charFlags = 0x10;
    MakeCharacter(81, kChCliRefNpc + 6, 1, 9);
    // Agent 81 has NPC 6's 0x8 flag, but 0x14 sets the 0x4 bit, which rules it out.
    Character(81)->charFlags = 0x14;
    static const struct {
        AgentId agent;
        uint32_t valid;
    } kCases[] = {{30, 1}, {60, 1}, {80, 0}, {81, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.agent);
        EXPECT_EQ(c.valid, ChCliIsValidSkillTarget(11, c.agent));
    }
}

TEST_F(ChCliTargetTest, NoTargetWithoutACharacterOnEitherSide) {
    EXPECT_EQ(0u, ChCliIsValidSkillTarget(1, 999));  // unknown agent
    // A dead own character is not a kind-15 target of its own.
    Character(10)->charFlags = 0x10;
    EXPECT_EQ(0u, ChCliIsValidSkillTarget(15, 10));
    EXPECT_EQ(1u, ChCliIsValidSkillTarget(15, 30));
    // With the local player unknown there is no own character, and even kind 1, valid for 20
    // above, fails.
    ChCliHeard::playerNumber = 2 + 1000;  // a player who is not in this map
    EXPECT_EQ(0u, ChCliIsValidSkillTarget(1, 20));
}

TEST_F(ChCliTargetTest, OwnCharacterAndPlayerFlag11) {
    EXPECT_EQ(Character(10), ChCliGetOwnCharacter());
    EXPECT_EQ(0u, ChCliIsOwnPlayerFlag11());
    // The fifth argument 0x800 is bit 11, the bit this query tests.
    ASSERT_TRUE(ChCliRecvPlayer(1, 10, 0, 0, 0x800, 0, L"Me"));
    EXPECT_EQ(1u, ChCliIsOwnPlayerFlag11());
    // With no local player there is no own character, and the flag query answers 0.
    ChCliHeard::playerNumber = 0;
    EXPECT_EQ(nullptr, ChCliGetOwnCharacter());
    EXPECT_EQ(0u, ChCliIsOwnPlayerFlag11());
}

// The kind is checked before anything is read.
TEST(ChCliQueryDeathTest, KindSeventeen) {
    // The death output has to name ChCliQuery.cpp, so the check that fails lies in the query's own
    // file.
    EXPECT_DEATH(ChCliIsValidSkillTarget(17, 20), "ChCliQuery.cpp");
}

TEST(ChCliQueryDeathTest, KindTwenty) {
    EXPECT_DEATH(ChCliIsValidSkillTarget(20, 20), "ChCliQuery.cpp");
}

// Only the player's own character and a live target.
class ChCliTargetLiveTest : public ChCliTest {
protected:
    void SetUp() override {
        ChCliTest::SetUp();
        ASSERT_TRUE(ChCliRecvPlayer(1, 10, 0, 0, 0, 0, L"Me"));
        MakeCharacter(10, kChCliRefPlayer + 1);
        // Agent 20 refers to the same player but is a separate character that is alive.
        MakeCharacter(20, kChCliRefPlayer + 1);
        ChCliHeard::playerNumber = 1;
    }
};

// A skill for the dead used on a living character (the server says who
// lives) finds no target, without an assertion.
TEST_F(ChCliTargetLiveTest, KindElevenOnALiveCharacterIsNoTarget) {
    // A kind-11 skill finds no target on either a live other character or the live own one.
    EXPECT_EQ(0u, ChCliIsValidSkillTarget(11, 20));
    EXPECT_EQ(0u, ChCliIsValidSkillTarget(11, 10));
}

// ---- Heroes, professions, costs, stats and titles -------------------------

TEST_F(ChCliTest, HeroesJoinAndLeaveOnlyInAnOutpost) {
    static const struct {
        uint32_t kind;
        uint32_t result;
        std::vector<std::string> lines;
    } kCases[] = {
        {0, 1, {"send 23 5", "send 24 6"}},
        {1, 1, {}},
        {2, 2, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        // Only map kind 0, the outpost, sends the 23 and 24 messages and answers 1; kind 1 answers
        // 1 and kind 2 answers 2, and neither sends anything.
        ChCliHeard::missionMap = c.kind;
        EXPECT_EQ(c.result, ChCliAddHero(5));
        EXPECT_EQ(c.result, ChCliKickHero(6));
        EXPECT_EQ(c.lines, ChCliHeard::Take());
    }
}

TEST_F(ChCliTest, ProfessionsCostsAndStats) {
    // An agent without professions reads 11 for both.
    EXPECT_EQ(11u, ChCliGetPrimaryProfession(40));
    EXPECT_EQ(11u, ChCliGetSecondaryProfession(40));
    ChCliProfSet(40, 3, 5, 0);
    EXPECT_EQ(3u, ChCliGetPrimaryProfession(40));
    EXPECT_EQ(5u, ChCliGetSecondaryProfession(40));

    static const struct {
        uint32_t index, cost;
    } kCosts[] = {{0, 50}, {5, 100}, {6, 125}, {14, 475}, {19, 900}, {20, 1000}, {25, 1000}};
    for (const auto& c : kCosts) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(c.cost, ChCliGetLearnCost(c.index));
    }

    static const struct {
        int32_t stat1, stat3;
        uint32_t result;
    } kCompare[] = {{5, 5, 4}, {5, 6, 1}, {6, 5, 0}, {0, 0, 4}};
    for (const auto& c : kCompare) {
        SCOPED_TRACE(testing::Message() << c.stat1 << " " << c.stat3);
        Context()->stats[1].shown = c.stat1;
        Context()->stats[3].shown = c.stat3;
        EXPECT_EQ(c.result, ChCliCompareStats13());
        EXPECT_EQ(c.stat3, ChCliGetCharStat(3));
    }
}

TEST_F(ChCliTest, NextTitleSkipsTitlesWithoutAValue) {
    const uint32_t words[8] = {};
    // Titles 0, 1, 2, 4 and 5 exist, but only 0, 2 and 4 get a value below, so iteration skips 1
    // and 5.
    for (uint32_t t : {0u, 1u, 2u, 4u, 5u})
        ASSERT_TRUE(ChCliRecvTitle(t, words, L"T", L"D"));
    for (const auto& [title, value] : {std::pair{0u, 5u}, {2u, 7u}, {4u, 1u}})
        ASSERT_TRUE(ChCliRecvTitleValue(title, value));
    std::vector<uint32_t> seen;
    uint32_t index = 0;
    // ~0u marks the end of the iteration.
    for (uint32_t t; (t = ChCliNextTitle(&index)) != ~0u;)
        seen.push_back(t);
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 4}), seen);
    // Once at the end, the iterator keeps answering ~0u.
    EXPECT_EQ(~0u, ChCliNextTitle(&index));
    EXPECT_EQ(7u, ChCliGetTitleValue(2));
    // An unknown title reads value 0 and a null description.
    EXPECT_EQ(0u, ChCliGetTitleValue(40));
    EXPECT_STREQ(L"T", ChCliGetTitleName(5));
    EXPECT_EQ(nullptr, ChCliGetTitleDescription(40));
}

TEST_F(ChCliTest, TitleValuesAndNotesAsText) {
    static const struct {
        uint32_t flags, value;
        Words text;
    } kCases[] = {
        {1, 57, WordsOf(TextEncodeStringArgs(33145, 1, 5u, 2, 7u, 0))},
        {3, 9, WordsOf(TextEncodeStringArgs(33145, 1, 0u, 2, 9u, 0))},
        {0, 57, WordsOf(TextEncodeStringArgs(4, 1, 57u, 0))},
        {2, 0, WordsOf(TextEncodeStringArgs(4, 1, 0u, 0))},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.value);
        EXPECT_EQ(c.text, WordsOf(ChCliFormatTitleValue(c.flags, c.value)));
    }
    const uint16_t* noteText = TextEncodeString(700);
    ChCli::CNote* note = ChCliNoteAt(Context(), 2, "test");
    ASSERT_NE(nullptr, note);
    // Word 1 is 25, which appears below as the 2 and 5 of the 33145 text.
    note->words[0] = 1;
    note->words[1] = 25;
    ChCliStrSet(&note->text, reinterpret_cast<const wchar_t*>(noteText));
    // With the last argument 0 the note's own text comes back unchanged.
    EXPECT_EQ(WordsOf(noteText), WordsOfName(ChCliGetNoteText(2, 1, 0)));
    for (uint32_t choice : {0u, 1u}) {
        SCOPED_TRACE(choice);
        // With the last argument 1, choice picks text 10 or 11 as the base. The note text and the
        // split value 25 are appended to it through 33146.
        const Words expected = WordsOf(TextEncodeAppendArgs(TextEncodeString(choice ? 10 : 11), 33146, 10, noteText,
                                                            11, TextEncodeStringArgs(33145, 1, 2u, 2, 5u, 0), 0));
        EXPECT_EQ(expected, WordsOfName(ChCliGetNoteText(2, choice, 1)));
    }
    // Note 1 exists, since the table grew to three entries when note 2 was made, but it has no
    // text.
    EXPECT_EQ(nullptr, ChCliGetNoteText(1, 0, 1));  // no text
    EXPECT_EQ(nullptr, ChCliGetNoteText(9, 0, 0));  // beyond the table
}

TEST_F(ChCliTest, HeroRecordsByIdWithTheirDisabledBit) {
    static const struct {
        uint32_t id, disabled;
    } kRecords[] = {{30, 1}, {4, 0}, {17, 3}, {4, 2}};  // the second 4 is refused
    LogWatch log;
    static const uint32_t kValues[5] = {};
    for (const auto& r : kRecords)
        HeroDataAdd(r.id, 9, kValues, r.disabled, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(1, log.Count(L"HeroDataAdd (hero 4, level 9): Hero already added"));
    static const struct {
        uint32_t id, disabled;
        bool found;
    } kCases[] = {{30, 1, true}, {4, 0, true}, {17, 1, true}, {5, 0, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        // Any nonzero disabled value reads back as 1, as 17's 3 shows.
        EXPECT_EQ(c.disabled, ChCliIsHeroDisabled(c.id));
        EXPECT_EQ(c.found, ChCliFindHeroRecord(c.id) != nullptr);
    }
    std::vector<uint32_t> ids;
    uint32_t index = 0;
    // Iteration gives ascending ids, not the order in which the records were added.
    while (const ChCliHeroPetRecord* r = ChCliNextHeroRecord(&index))
        ids.push_back(r->id);
    EXPECT_EQ((std::vector<uint32_t>{4, 17, 30}), ids);
    // Hero 4 keeps the refused record's disabled value of 0, not 2.
    EXPECT_EQ(0u, ChCliFindHeroRecord(4)->words[kChCliHeroPetFlags]);
}

TEST_F(ChCliTest, PetsByAgent) {
    LogWatch log;
    PetAdd(30, 3, L"Rex", 1, 0, 0);
    PetAdd(10, 1, L"Max", 0, 0, 0);
    // One pet per agent: the second add for 30 is refused, and 30 keeps owner 3.
    PetAdd(30, 4, L"Bo", 2, 0, 0);  // refused: agent 30 has its pet
    EXPECT_EQ(1, log.Count(L"PetAdd (agent 30, aiMode 0): Pet already added"));
    std::vector<AgentId> pets;
    uint32_t index = 0;
    // An id of 0 ends the iteration, and the pets come in ascending agent order.
    for (AgentId a; (a = ChCliNextPet(&index)) != 0;)
        pets.push_back(a);
    EXPECT_EQ((std::vector<AgentId>{10, 30}), pets);
    ChCliPetRecord copy = {};
    ASSERT_EQ(1u, ChCliFindPet(30, &copy));
    EXPECT_EQ(3u, copy.owner);
    EXPECT_EQ(1u, copy.valueA);
    EXPECT_STREQ(L"Rex", copy.name);
    // Agent 20 has no pet, so the find answers 0.
    EXPECT_EQ(0u, ChCliFindPet(20, &copy));
}

// ---- Minions, levels and single values ------------------------------------

// NPC 3 (flags 0x100, level 12) stands behind minion 50; minion 52 names a
// player entry, which no minion may.
TEST_F(ChCliTest, MinionsAndLevels) {
    const uint32_t words[5] = {0, 0, 0, 0, 0x100};
    ASSERT_TRUE(ChCliRecvNpc(3, words, 0, 12, L"Minion"));
    ASSERT_TRUE(ChCliRecvMinionAdd(50, 0, kChCliRefNpc + 3));
    // The minion add accepts a player reference; only the appearance read below refuses it.
    ASSERT_TRUE(ChCliRecvMinionAdd(52, 0, kChCliRefPlayer + 1));
    EXPECT_EQ(1u, ChCliIsMinion(50));
    EXPECT_EQ(0u, ChCliIsMinion(51));
    const uint32_t* block = ChCliGetMinionAppearance(50);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0x100u, block[kChCliAppearanceFlags]);
    EXPECT_EQ(nullptr, ChCliGetMinionAppearance(51));
    LogWatch log;
    EXPECT_EQ(nullptr, ChCliGetMinionAppearance(52));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliGetMinionAppearance(): minion 52 has reference 30000001, no NPC"));

    // The level of the appearance until the server gives the agent its own.
    MakeCharacter(60, kChCliRefNpc + 3);
    // Agent 60 reads NPC 3's level 12 until the server's own level 20 replaces it.
    EXPECT_EQ(12u, ChCliGetAgentLevel(60));
    ASSERT_TRUE(ChCliRecvAgentLevel(60, 20));
    EXPECT_EQ(20u, ChCliGetAgentLevel(60));
    EXPECT_EQ(0u, ChCliGetAgentLevel(61));  // no character
}

TEST_F(ChCliTest, SingleValuesAsTheServerSetThem) {
    EXPECT_EQ(nullptr, ChCliGetOwnDisplayName());
    EXPECT_EQ(0u, ChCliGetTaggedValue(4));
    ASSERT_TRUE(ChCliRecvPartyValue(7));
    ASSERT_TRUE(ChCliRecvValue7C(9));
    ASSERT_TRUE(ChCliRecvTaggedValue(4, 44));
    ASSERT_TRUE(ChCliRecvTaggedValue(6, 66));
    // A second value for tag 4 replaces the first, so 45 is read, not 44.
    ASSERT_TRUE(ChCliRecvTaggedValue(4, 45));
    const std::wstring own = reinterpret_cast<const wchar_t*>(TextEncodeString(1643));
    ASSERT_TRUE(ChCliRecvGuildText(own.c_str()));
    // 0x84 sets bits 2 and 7, the two bits the loop expects to read as set.
    ASSERT_TRUE(ChCliRecvFeatureFlags(0x84, 0));
    EXPECT_EQ(7u, ChCliGetPartyValue());
    EXPECT_EQ(9u, ChCliGetValue7c());
    EXPECT_EQ(45u, ChCliGetTaggedValue(4));
    EXPECT_EQ(66u, ChCliGetTaggedValue(6));
    EXPECT_EQ(0u, ChCliGetTaggedValue(5));
    EXPECT_STREQ(own.c_str(), ChCliGetOwnDisplayName());
    EXPECT_EQ(0x84u, ChCliGetFeatureFlags());
    for (uint32_t bit = 0; bit < 8; ++bit) {
        SCOPED_TRACE(bit);
        EXPECT_EQ(bit == 2 || bit == 7 ? 1u : 0u, ChCliTestFeatureFlag(bit));
    }
}

// The experience reached lies in its level: from the level's start up to
// the next level's start.
TEST_F(ChCliTest, LevelProgressBracketsTheExperience) {
    // The values lie on both sides of 2000, plus zero and two large amounts.
    for (uint32_t xp : {0u, 1u, 1999u, 2000u, 2001u, 140000u, 5000000u}) {
        SCOPED_TRACE(xp);
        uint32_t start = 7, next = 7;
        ChCliGetLevelProgress(xp, &start, &next);
        EXPECT_LE(start, xp);
        EXPECT_GT(next, xp);
        uint32_t again, after;
        // The next level's start is itself the start of a level, whose own next start lies beyond
        // it.
        ChCliGetLevelProgress(next, &again, &after);
        EXPECT_EQ(next, again);
        EXPECT_GT(after, next);
    }
}

}  // namespace
