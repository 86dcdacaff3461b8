/*
 * Tests the client's store calls for mercenary heroes, skill bars, queries answered by attached
 * modules, professions, titles and notes. Each test drives the calls through a ChCliTest fixture
 * and checks three things: the returned values, the log lines counted by LogWatch, and the events
 * and sends collected by ChCliHeard. The mercenary and bar fixtures seed hero and bar state in
 * SetUp. ChCliHeard::missionMap is set per case, and it decides which sends appear. Module queries
 * are attached with ChCliSetStoreQueries and set back to null by the end of each test, so the next
 * test starts with none. Every step drains ChCliHeard::Take so that it reads only the lines that
 * step produced.
 */
#include "ChCliCommand.h"
#include "ChCliHero.h"
#include "ChCliMorale.h"
#include "ChCliQuery.h"
#include "ChCliSkillBar.h"
#include "ChCliTestSupport.h"
#include "Cps.h"
#include <array>

namespace {

using Lines = std::vector<std::string>;

// ---- Mercenaries ----------------------------------------------------------

// Hero 5 is in the pool with a lent look; the roster's event is heard with
// the record's id and its disabled bit.
class ChCliMercenaryTest : public ChCliTest {
protected:
    // Registers Disabled before adding the heroes so the release's disabled event reaches the
    // heard lines. Heroes 5 and 6 go into the pool, and only hero 5 gets a lent look; its first
    // three equipment words are set and the rest stay zero.
    void SetUp() override {
        ChCliTest::SetUp();
        FrRegisterBroadcast(Disabled, kChCliEventHeroDisabled);
        static const uint32_t kValues[5] = {};
        HeroDataAdd(5, 1, kValues, 0, 0, nullptr, nullptr, nullptr);
        HeroDataAdd(6, 1, kValues, 0, 0, nullptr, nullptr, nullptr);
        const uint32_t lent[kChCliHeroEquipmentWords] = {0x1234, 1, 77};
        ChCliHeroSetEquipment(5, lent);
    }
    // Clears any attached store queries first, so a test that attached PlayerItems cannot leave it
    // for the next one. Then it undoes SetUp in reverse order.
    void TearDown() override {
        ChCliSetStoreQueries(nullptr);
        FrUnregisterBroadcast(Disabled, kChCliEventHeroDisabled);
        ChCliTest::TearDown();
    }
    // The event's wparam carries a pointer to the released record. It is heard as, for example,
    // "event 1000003c hero 5 flags 1", where the code is in hex and the flags are the record's pet
    // flags word.
    static void Disabled(uint32_t code, uintptr_t wparam, uintptr_t) {
        auto* r = reinterpret_cast<const ChCliHeroPetRecord*>(wparam);
        ChCliHeard::Add("event " + ChCliHeard::Hex(code) + " hero " + std::to_string(r->id) + " flags " +
                        std::to_string(r->words[kChCliHeroPetFlags]));
    }
    // The player's composite as the composite library lists it.
    static uint32_t PlayerItems(CpsPlayerItems* out) {
        *out = {};
        // Only these fields are set over the zeroed struct. The assign test compares the hero's
        // copy byte for byte with a second call, so every other field must stay zero. Returning 1
        // reports that a composite exists.
        out->appearance = 0xABCD;
        out->count = 2;
        out->ids[0] = 300;
        out->ids[1] = 301;
        out->dyeWords[1] = 57400;
        out->dyeValues[1] = 43;
        return 1;
    }
};

// Each case must leave hero 5 disabled with its equipment gone, and hero 6 untouched. Map 0 adds
// the "send 24" line before the final send; map 1 leaves it out.
TEST_F(ChCliMercenaryTest, ReleaseDisablesClearsKicksThenTellsTheServer) {
    static const struct {
        const char* name;
        uint32_t map;
        Lines lines;
    } kCases[] = {
        {"outpost", 0, {"event 1000003c hero 5 flags 1", "send 24 5", "send 5c 5 0"}},
        {"explorable area: no kick", 1, {"event 1000003c hero 5 flags 1", "send 5c 5 0"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Re-enables and re-equips hero 5 on every pass, because the previous case left it
        // disabled with no equipment.
        HeroEnable(5);
        const uint32_t lent[kChCliHeroEquipmentWords] = {1};
        ChCliHeroSetEquipment(5, lent);
        ChCliHeard::missionMap = c.map;
        EXPECT_EQ(1u, ChCliReleaseMercenary(5));
        EXPECT_EQ(c.lines, ChCliHeard::Take());
        EXPECT_EQ(1u, ChCliIsHeroDisabled(5));
        EXPECT_EQ(nullptr, ChCliGetHeroEquipment(5));
        EXPECT_EQ(0u, ChCliIsHeroDisabled(6));
    }
}

// The store's own log line; the rest of the release goes on.
TEST_F(ChCliMercenaryTest, ReleasingAHeroOutsideThePoolIsLogged) {
    // Hero 9 was never added. The release still answers 1 and sends both lines, while hero 5's
    // state is left as SetUp made it.
    ChCliHeard::missionMap = 0;
    LogWatch log;
    EXPECT_EQ(1u, ChCliReleaseMercenary(9));
    EXPECT_EQ(1, log.Count(L"HeroDisable (hero 9): Hero not in hero pool"));
    EXPECT_EQ((Lines{"send 24 9", "send 5c 9 0"}), ChCliHeard::Take());
    EXPECT_EQ(0u, ChCliIsHeroDisabled(5));
    EXPECT_NE(nullptr, ChCliGetHeroEquipment(5));
}

TEST_F(ChCliMercenaryTest, AssignCopiesThePlayersCompositeItems) {
    // Only the sixth slot, the player's composite, is filled; the other queries stay null.
    static const ChCliStoreQueries kQueries = {nullptr, nullptr, nullptr, nullptr, nullptr, PlayerItems};
    ChCliSetStoreQueries(&kQueries);
    ChCliHeard::missionMap = 0;
    // With map 0 the assign sends "send 24 6" first. The hero's equipment then becomes a copy of
    // the composite, and the hero is not disabled.
    EXPECT_EQ(1u, ChCliAssignMercenary(6, 3));
    EXPECT_EQ((Lines{"send 24 6", "send 5c 6 4"}), ChCliHeard::Take());
    CpsPlayerItems expected;
    PlayerItems(&expected);
    const uint32_t* copy = ChCliGetHeroEquipment(6);
    ASSERT_NE(nullptr, copy);
    // The copy must match the zeroed-then-filled struct exactly, including the fields PlayerItems
    // never set.
    EXPECT_EQ(0, std::memcmp(&expected, copy, sizeof expected));
    EXPECT_EQ(0u, ChCliIsHeroDisabled(6));

    // Without the player's composite the copy is empty, as the composite
    // library answers for none.
    ChCliSetStoreQueries(nullptr);
    // Map 1 drops the "send 24" line. The assign replaces hero 5's lent look (0x1234, 1, 77) with
    // an all-zero copy.
    ChCliHeard::missionMap = 1;
    EXPECT_EQ(1u, ChCliAssignMercenary(5, 0));
    EXPECT_EQ((Lines{"send 5c 5 1"}), ChCliHeard::Take());
    copy = ChCliGetHeroEquipment(5);
    ASSERT_NE(nullptr, copy);
    // Checks every equipment word, so no word of the earlier look survives.
    EXPECT_EQ((std::array<uint32_t, kChCliHeroEquipmentWords>{}),
              (std::array<uint32_t, kChCliHeroEquipmentWords>{copy[0], copy[1], copy[2], copy[3], copy[4], copy[5],
                                                              copy[6], copy[7], copy[8], copy[9], copy[10], copy[11],
                                                              copy[12], copy[13], copy[14], copy[15], copy[16]}));
}

// ---- Skill bars -----------------------------------------------------------

// Agent 10's bar: slot 0 skill 1 (word 100, slot word 7, state 2), slot 1
// skill 2 (word 101), slot 2 empty, the rest empty; mode 3.
class ChCliBarTest : public ChCliTest {
protected:
    // Each slot is given as {skill, word, 0, slot word, state}, so slot 0 has slot word 7 and
    // state 2. Map 1 is the default for every bar test.
    void SetUp() override {
        ChCliTest::SetUp();
        ChCliSkillSlot bar[kChCliSkillBarSlots] = {{1, 100, 0, 7, 2}, {2, 101, 0, 0, 0}};
        ASSERT_TRUE(ChCliSkillBarSet(10, bar));
        ASSERT_TRUE(ChCliSkillBarSetMode(10, 3));
        ChCliHeard::missionMap = 1;
    }
    // Collects only the skill id of each of the kChCliSkillBarSlots slots; the second word is
    // ignored here.
    static std::vector<uint32_t> Skills(AgentId agent) {
        std::vector<uint32_t> out;
        for (uint32_t slot = 0; slot < kChCliSkillBarSlots; ++slot) {
            uint32_t skill, word;
            ChCliGetSkillBarSlot(agent, slot, &skill, &word);
            out.push_back(skill);
        }
        return out;
    }
};

// Reads slot 0's slot word and state and slot 1's state, then the mode match, from the bar made in
// SetUp.
TEST_F(ChCliBarTest, SlotWordsStatesAndTheMode) {
    EXPECT_EQ(7u, ChCliGetSkillBarSlotWord(10, 0));
    EXPECT_EQ(2u, ChCliGetSkillBarSlotState(10, 0));
    EXPECT_EQ(0u, ChCliGetSkillBarSlotState(10, 1));
    EXPECT_EQ(1u, ChCliIsSkillBarMode(10, 3));
    EXPECT_EQ(0u, ChCliIsSkillBarMode(10, 0));
    // Without a bar: nothing, and no mode matches, 0 included.
    EXPECT_EQ(0u, ChCliGetSkillBarSlotWord(11, 0));
    // Agent 11 has no bar, so even mode 0 does not match.
    EXPECT_EQ(0u, ChCliIsSkillBarMode(11, 0));
    LogWatch log;
    // Setting a mode without a bar fails and logs a line naming the agent.
    EXPECT_FALSE(ChCliSkillBarSetMode(11, 1));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliSkillBarSetMode(): agent 11 has no skill bar"));
    // A new bar for the agent keeps its mode.
    ChCliSkillSlot bar[kChCliSkillBarSlots] = {};
    // Replacing the bar with an empty one keeps mode 3.
    ASSERT_TRUE(ChCliSkillBarSet(10, bar));
    EXPECT_EQ(1u, ChCliIsSkillBarMode(10, 3));
}

// Slot 1 holds skill 2 with word 101. In an explorable area (map 1) the targeted use sends skill,
// word and target 55, the plain use sends without a target, and both answer 1. An outpost answers
// 0, map 2 answers 2, and an empty slot answers 0; none of these sends anything.
TEST_F(ChCliBarTest, UsesOfABarSlot) {
    static const struct {
        const char* name;
        uint32_t map;
        uint32_t slot;
        uint32_t result;
        Lines on, plain;
    } kCases[] = {
        {"explorable", 1, 1, 1, {"send 20 10 2 101 55"}, {"send 21 10 2 101"}},
        {"outpost", 0, 1, 0, {}, {}},
        {"no map", 2, 1, 2, {}, {}},
        {"empty slot", 1, 2, 0, {}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Resetting the bar on every pass clears the flag the previous case may have left on slot
        // 1.
        ChCliSkillSlot bar[kChCliSkillBarSlots] = {{1, 100, 0, 7, 2}, {2, 101, 0, 0, 0}};
        ASSERT_TRUE(ChCliSkillBarSet(10, bar));  // no slot in use
        ChCliHeard::missionMap = c.map;
        EXPECT_EQ(c.result, ChCliUseBarSkillOn(10, c.slot, 55));
        EXPECT_EQ(c.on, ChCliHeard::Take());
        EXPECT_EQ(c.result, ChCliUseBarSkill(10, c.slot));
        EXPECT_EQ(c.plain, ChCliHeard::Take());
        // A slot is flagged only when the targeted use actually sent.
        EXPECT_EQ(c.on.empty() ? 0u : 1u, ChCliIsSkillBarSlotFlagged(10, c.slot));
    }
    ChCliHeard::missionMap = 1;
    // Agent 12 has no bar: the use answers 0 and sends nothing.
    EXPECT_EQ(0u, ChCliUseBarSkill(12, 0));  // no bar
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
}

TEST_F(ChCliBarTest, SetLoadAndMoveChangeTheBarThenSend) {
    // Puts skill 9 with word 109 into slot 4.
    EXPECT_EQ(1u, ChCliSetBarSkill(10, 4, 9, 109));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 0, 0, 9, 0, 0, 0}), Skills(10));
    // A move onto an empty slot empties the source slot.
    EXPECT_EQ(1u, ChCliMoveBarSkill(10, 4, 6));  // onto an empty slot
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 0, 0, 0, 0, 9, 0}), Skills(10));
    // A move onto a held slot swaps the two, so slot 0 gets 9 and slot 6 gets 1.
    EXPECT_EQ(1u, ChCliMoveBarSkill(10, 0, 6));  // onto a held one
    EXPECT_EQ((std::vector<uint32_t>{9, 2, 0, 0, 0, 0, 1, 0}), Skills(10));
    uint32_t skill, word;
    ChCliGetSkillBarSlot(10, 6, &skill, &word);
    EXPECT_EQ(100u, word);  // the second word goes with its skill
    const uint32_t load[3] = {20, 21, 22};
    // Loading three skills fills slots 0 to 2 and clears every other slot, including slot 0's
    // earlier 9.
    EXPECT_EQ(1u, ChCliLoadSkillBar(10, 3, load));
    EXPECT_EQ((std::vector<uint32_t>{20, 21, 22, 0, 0, 0, 0, 0}), Skills(10));
    // A skill onto an empty slot names the skill and where it goes; two
    // skills trading places name both.
    EXPECT_EQ((Lines{"send 62 10 4 9 109", "send 65 10 9 109 6", "send 64 10 1 100 9 109",
                     "send 63 10 3 20 21 22"}),
              ChCliHeard::Take());
    // Moving between two empty slots changes nothing and tells nothing.
    EXPECT_EQ(0u, ChCliMoveBarSkill(10, 4, 5));
    // An agent without a bar has no skills to name.
    LogWatch log;
    // The Take below also proves that the move between the empty slots 4 and 5 sent nothing.
    EXPECT_EQ(0u, ChCliMoveBarSkill(12, 0, 1));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliMoveBarSkill(): agent 12 has no skill bar"));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
}

// Slots and counts from the UI beyond the bar: refused before anything
// changes or goes out.
TEST_F(ChCliBarTest, SlotsAndCountsBeyondTheBarAreRefused) {
    // Nine skills, one more than the bar's eight slots, which are numbered 0 to 7.
    const uint32_t nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    static const struct {
        const char* name;
        // A std::function lets the load case use the array while the other cases ignore it.
        std::function<uint32_t(const uint32_t*)> run;
        const wchar_t* line;
    } kCases[] = {
        {"set slot 8", [](const uint32_t*) { return ChCliSetBarSkill(10, 8, 9, 0); },
         L"ChCliApi: ChCliSetBarSkill(): slot 8 above 7"},
        {"move from 8", [](const uint32_t*) { return ChCliMoveBarSkill(10, 8, 0); },
         L"ChCliApi: ChCliMoveBarSkill(): slot 8 above 7"},
        {"move to 9", [](const uint32_t*) { return ChCliMoveBarSkill(10, 0, 9); },
         L"ChCliApi: ChCliMoveBarSkill(): slot 9 above 7"},
        {"load nine", [](const uint32_t* skills) { return ChCliLoadSkillBar(10, 9, skills); },
         L"ChCliApi: ChCliLoadSkillBar(): 9 skills for a bar of 8"},
    };
    // Every case must answer 0, log exactly once, send nothing and leave the bar as it was: {1, 2,
    // 0, 0, 0, 0, 0, 0}.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogWatch log;
        EXPECT_EQ(0u, c.run(nine));
        EXPECT_EQ(1, log.Count(c.line));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
        EXPECT_EQ((std::vector<uint32_t>{1, 2, 0, 0, 0, 0, 0, 0}), Skills(10));
    }
}

// Agent 0 is a bar only while the views take no per-agent updates.
class ChCliBarDeathTest : public FreshPropsTest {};

// With the default display flags, asking about agent 0 ends the process, and the message names
// ChCliSkillBar.cpp.
TEST_F(ChCliBarDeathTest, AgentZeroWhileTheViewsTakeUpdates) {
    EXPECT_DEATH(ChCliGetSkillBarSlotWord(0, 0), "ChCliSkillBar.cpp");
}

TEST_F(ChCliBarTest, AgentZeroWhileTheViewsAreKeptOut) {
    // kChCliDisplayNoViews turns the same agent 0 calls into plain zero answers.
    Context()->displayFlags = kChCliDisplayNoViews;
    EXPECT_EQ(0u, ChCliGetSkillBarSlotWord(0, 0));
    EXPECT_EQ(0u, ChCliIsSkillBarMode(0, 0));
}

// ---- Stores of their own modules ------------------------------------------

// The modules' answers, recorded as asked: the scores are rows 0 and 1.
struct Modules {
    // NextScore hands out the address of the row at *index and advances it. At 2 it returns null
    // and leaves the index alone.
    static inline const uint32_t scores[2] = {500, 600};
    static const void* NextScore(uint32_t* index) { return *index < 2 ? &scores[(*index)++] : nullptr; }
    // Answers row * 10 + column, so row 1, column 2 gives 12.
    static uint32_t ScoreCell(uint32_t row, uint32_t column, uint32_t* out) {
        *out = row * 10 + column;
        return 1;
    }
    static uint32_t Observer() { return 6; }
    // List 0 yields 900 and then 901. After the second entry it moves to list 1 with index 0, and
    // any later call returns 0.
    static uint32_t NextSkillListEntry(uint32_t* list, uint32_t* index, uint32_t entry[2]) {
        if (*list > 0)
            return 0;
        entry[0] = 900 + *index;
        entry[1] = 0;
        if (++*index == 2) {
            *list = 1;
            *index = 0;
        }
        return 1;
    }
    // Only skill 901 is listed.
    static uint32_t Listed(uint32_t skill) { return skill == 901; }
    // The order of the query slots is: scores, score cells, observer, skill list, listed check,
    // and the player's composite, which is left null.
    static constexpr ChCliStoreQueries kQueries = {NextScore, ScoreCell, Observer, NextSkillListEntry, Listed,
                                                   nullptr};
};

// Walks an agent's effects from index 0, reading the first word of each entry, until the iterator
// returns null.
std::vector<uint32_t> EffectsOf(AgentId agent, const void* (*next)(AgentId, uint32_t*)) {
    std::vector<uint32_t> out;
    uint32_t index = 0;
    while (const void* e = next(agent, &index))
        out.push_back(*static_cast<const uint32_t*>(e));
    return out;
}

// Before any queries attach, every call answers empty, null or 0.
TEST_F(ChCliTest, ModuleStoresAnswerThroughTheirQueries) {
    // Before the modules attach: nothing.
    EXPECT_EQ(std::vector<uint32_t>{}, EffectsOf(10, ChCliNextAgentEffectA));
    uint32_t index = 0, list = 0, entry[2] = {7, 7}, cell = 7;
    EXPECT_EQ(nullptr, ChCliNextScore(&index));
    EXPECT_EQ(0u, ChCliGetScoreCell(1, 2, &cell));
    EXPECT_EQ(0u, ChCliGetMorale(10));
    EXPECT_EQ(0u, ChCliGetObserverState());
    EXPECT_EQ(0u, ChCliNextSkillListEntry(&list, &index, entry));
    EXPECT_EQ(0u, ChCliIsSkillListed(901));

    // From here on the scores, cells, observer and skill list come from Modules. The buffs and
    // morale do not.
    ChCliSetStoreQueries(&Modules::kQueries);
    // The buffs and morale are the character client's own: agent 10 keeps
    // skills 31 and 32 on others and has 41 on itself.
    BuffSourceAdd(20, 10, 32, 0, 8);
    // 32 was added before 31, yet the walk below yields {31, 32}; the order comes from the store,
    // not from the order of adding.
    BuffSourceAdd(21, 10, 31, 0, 2);
    BuffTargetAdd(10, 20, 41, 0, 5);
    MoraleSet(10, 80);
    EXPECT_EQ((std::vector<uint32_t>{31, 32}), EffectsOf(10, ChCliNextAgentEffectA));
    EXPECT_EQ((std::vector<uint32_t>{41}), EffectsOf(10, ChCliNextAgentEffectB));
    EXPECT_EQ(std::vector<uint32_t>{}, EffectsOf(11, ChCliNextAgentEffectA));
    // Past the end, the iterator returns null and leaves the index where it was.
    index = 5;  // at the end the index stays
    EXPECT_EQ(nullptr, ChCliNextAgentEffectA(10, &index));
    EXPECT_EQ(5u, index);
    index = 0;
    std::vector<uint32_t> scores;
    while (const void* s = ChCliNextScore(&index))
        scores.push_back(*static_cast<const uint32_t*>(s));
    EXPECT_EQ((std::vector<uint32_t>{500, 600}), scores);
    EXPECT_EQ(1u, ChCliGetScoreCell(1, 2, &cell));
    EXPECT_EQ(12u, cell);
    EXPECT_EQ(80u, ChCliGetMorale(10));
    // Agent 11 has no morale set and reads 0.
    EXPECT_EQ(0u, ChCliGetMorale(11));
    EXPECT_EQ(6u, ChCliGetObserverState());
    std::vector<uint32_t> listed;
    index = 0;
    // list is not reset here, so the skill list call made before the queries attached must have
    // left it at 0.
    while (ChCliNextSkillListEntry(&list, &index, entry))
        listed.push_back(entry[0]);
    EXPECT_EQ((std::vector<uint32_t>{900, 901}), listed);
    EXPECT_EQ(1u, ChCliIsSkillListed(901));
    EXPECT_EQ(0u, ChCliIsSkillListed(900));
    // Detaches so the next test starts without module queries.
    ChCliSetStoreQueries(nullptr);
}

// ---- Professions, titles and notes ----------------------------------------

TEST_F(ChCliTest, SecondaryProfessionBitsOutliveTheProfessions) {
    EXPECT_EQ(0u, ChCliGetSecondaryProfessionBits(5));
    // The bits can arrive before the professions and are kept when the professions come.
    ASSERT_TRUE(ChCliRecvProfessionValue(5, 0x1FE));  // before the professions
    EXPECT_EQ(0x1FEu, ChCliGetSecondaryProfessionBits(5));
    ASSERT_TRUE(ChCliRecvProfessions(5, 3, 4, 1));
    EXPECT_EQ(0x1FEu, ChCliGetSecondaryProfessionBits(5));
    EXPECT_EQ(3u, ChCliGetPrimaryProfession(5));
    EXPECT_EQ(4u, ChCliGetSecondaryProfession(5));
    // A later value replaces the bits but leaves the professions alone.
    ASSERT_TRUE(ChCliRecvProfessionValue(5, 0x6));
    EXPECT_EQ(0x6u, ChCliGetSecondaryProfessionBits(5));
    EXPECT_EQ(3u, ChCliGetPrimaryProfession(5));
    // Drains the earlier lines so only the send below is checked.
    ChCliHeard::Take();
    // Only the low byte goes out, so 0x104 is sent as 4.
    EXPECT_EQ(1u, ChCliSetSecondaryProfession(5, 0x104));  // the profession goes as a byte
    EXPECT_EQ((Lines{"send 47 5 4"}), ChCliHeard::Take());
    // Once the agent is gone the bits read 0 and the primary profession reads 11.
    ASSERT_TRUE(ChCliRecvAgentGone(5));
    EXPECT_EQ(0u, ChCliGetSecondaryProfessionBits(5));
    EXPECT_EQ(11u, ChCliGetPrimaryProfession(5));
}

TEST_F(ChCliTest, TitleAndNoteRecordsByNumber) {
    const uint32_t words[8] = {1, 2, 3};
    ASSERT_TRUE(ChCliRecvTitle(3, words, L"Name", L"Desc"));
    // The title's value lands in words[1], replacing the 2 given with the record.
    ASSERT_TRUE(ChCliRecvTitleValue(3, 44));
    const ChCli::CTitle* title = ChCliGetTitle(3);
    ASSERT_NE(nullptr, title);
    // The title is returned from the context's titles array, indexed by its number.
    EXPECT_EQ(&Context()->titles[3], title);
    EXPECT_STREQ(L"Name", title->name);
    EXPECT_EQ(44u, title->words[1]);
    // ChCliGetNote(2) must return the same note that ChCliNoteAt made.
    ChCli::CNote* note = ChCliNoteAt(Context(), 2, "test");
    ASSERT_NE(nullptr, note);
    EXPECT_EQ(note, ChCliGetNote(2));

    LogWatch log;
    EXPECT_EQ(nullptr, ChCliGetTitle(4));
    // The log line gives the known count, 4 here, so title numbers 0 to 3 are valid.
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliGetTitle(): title 4 beyond the 4 known"));
    EXPECT_EQ(nullptr, ChCliGetNote(3));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliGetNote(): note 3 beyond the 3 known"));
}

}  // namespace
