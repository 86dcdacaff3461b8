/*
 * Checks the character client's queries that answer from other stores: releasing and assigning
 * mercenary heroes in the hero pool, the skill-bar reads, the module stores attached through
 * ChCliSetStoreQueries, and professions, titles and notes. Each fixture builds its state in SetUp
 * through the stores' own add calls. Each test then runs the ChCli call and compares the lines
 * ChCliHeard recorded (sent messages and heard broadcasts) with the expected ones. Every test that
 * installs store queries clears them again with ChCliSetStoreQueries(nullptr), so the next test
 * starts with no module attached.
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
    void SetUp() override {
        ChCliTest::SetUp();
        // Routes every hero-disabled broadcast into Disabled, which records it as a line; TearDown
        // unregisters it again.
        FrRegisterBroadcast(Disabled, kChCliEventHeroDisabled.code);
        static const uint32_t kValues[5] = {};
        HeroDataAdd(5, 1, kValues, 0, 0, nullptr, nullptr, nullptr);
        HeroDataAdd(6, 1, kValues, 0, 0, nullptr, nullptr, nullptr);
        // Only the first three words are given and the rest are zero; hero 5 starts with equipment
        // so the release tests can see it cleared.
        const uint32_t lent[kChCliHeroEquipmentWords] = {0x1234, 1, 77};
        ChCliHeroSetEquipment(5, lent);
    }
    void TearDown() override {
        // Clears any queries a test installed before the base teardown runs.
        ChCliSetStoreQueries(nullptr);
        FrUnregisterBroadcast(Disabled, kChCliEventHeroDisabled.code);
        ChCliTest::TearDown();
    }
    static void Disabled(uint32_t code, uintptr_t wparam, uintptr_t) {
        // The broadcast's wparam carries a pointer to the hero's record; the line shows its id and
        // its flags word.
        auto* r = reinterpret_cast<const ChCliHeroPetRecord*>(wparam);
        ChCliHeard::Add("event " + ChCliHeard::Hex(code) + " hero " + std::to_string(r->id) + " flags " +
                        std::to_string(r->words[kChCliHeroPetFlags]));
    }
    // The player's composite as the composite library lists it.
    static uint32_t PlayerItems(CpsPlayerItems* out) {
        *out = {};
        // Two item slots are filled, with dye data only on the second, so the byte comparison in
        // the assign test covers nonzero words at several offsets.
        out->appearance = 0xABCD;
        out->count = 2;
        out->ids[0] = 300;
        out->ids[1] = 301;
        out->dyeWords[1] = 57400;
        out->dyeValues[1] = 43;
        return 1;
    }
};

TEST_F(ChCliMercenaryTest, ReleaseDisablesClearsKicksThenTellsTheServer) {
    static const struct {
        const char* name;
        uint32_t map;
        Lines lines;
    } kCases[] = {
        {"outpost", 0, {"event 1000003c hero 5 flags 1", "send 24 5", "send 5c 5 0"}},
        {"explorable area: no kick", 1, {"event 1000003c hero 5 flags 1", "send 5c 5 0"}},
    };
    // Each case enables hero 5 and gives it equipment again, because the previous case's release
    // left it disabled with none.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HeroEnable(5);
        const uint32_t lent[kChCliHeroEquipmentWords] = {1};
        ChCliHeroSetEquipment(5, lent);
        // Map 0 is the outpost case, where the release also sends the 24 message; with map 1 only
        // the 5c message goes out.
        ChCliHeard::missionMap = c.map;
        EXPECT_EQ(1u, ChCliReleaseMercenary(5));
        // The event line comes first, so the disable is broadcast before anything is sent to the
        // server.
        EXPECT_EQ(c.lines, ChCliHeard::Take());
        EXPECT_EQ(1u, ChCliIsHeroDisabled(5));
        EXPECT_EQ(nullptr, ChCliGetHeroEquipment(5));
        // Hero 6 is the control: only the released hero's disabled bit changes.
        EXPECT_EQ(0u, ChCliIsHeroDisabled(6));
    }
}

// The store's own log line; the rest of the release goes on.
TEST_F(ChCliMercenaryTest, ReleasingAHeroOutsideThePoolIsLogged) {
    ChCliHeard::missionMap = 0;
    LogWatch log;
    // The release still answers 1 and still sends both messages, although the pool has no hero 9.
    EXPECT_EQ(1u, ChCliReleaseMercenary(9));
    EXPECT_EQ(1, log.Count(L"HeroDisable (hero 9): Hero not in hero pool"));
    EXPECT_EQ((Lines{"send 24 9", "send 5c 9 0"}), ChCliHeard::Take());
    // The failed disable leaves the heroes that are in the pool as they were.
    EXPECT_EQ(0u, ChCliIsHeroDisabled(5));
    EXPECT_NE(nullptr, ChCliGetHeroEquipment(5));
}

TEST_F(ChCliMercenaryTest, AssignCopiesThePlayersCompositeItems) {
    // Only the second query, the player's items, is given; the first stays null.
    static const ChCliStoreQueries kQueries = {nullptr, PlayerItems};
    ChCliSetStoreQueries(&kQueries);
    ChCliHeard::missionMap = 0;
    // The 5c message carries the second argument plus one: 3 goes out as 4 here, and 0 goes out as
    // 1 below.
    EXPECT_EQ(1u, ChCliAssignMercenary(6, 3));
    EXPECT_EQ((Lines{"send 24 6", "send 5c 6 4"}), ChCliHeard::Take());
    CpsPlayerItems expected;
    PlayerItems(&expected);
    const uint32_t* copy = ChCliGetHeroEquipment(6);
    ASSERT_NE(nullptr, copy);
    // The stored equipment matches the CpsPlayerItems the query filled, byte for byte.
    EXPECT_EQ(0, std::memcmp(&expected, copy, sizeof expected));
    EXPECT_EQ(0u, ChCliIsHeroDisabled(6));

    // Without the player's composite the copy is empty, as the composite
    // library answers for none.
    ChCliSetStoreQueries(nullptr);
    // Map 1 is no outpost, so no 24 message comes before the 5c one.
    ChCliHeard::missionMap = 1;
    EXPECT_EQ(1u, ChCliAssignMercenary(5, 0));
    EXPECT_EQ((Lines{"send 5c 5 1"}), ChCliHeard::Take());
    copy = ChCliGetHeroEquipment(5);
    ASSERT_NE(nullptr, copy);
    // All 17 listed words are compared with a zero-filled array, which is the empty answer.
    EXPECT_EQ((std::array<uint32_t, kChCliHeroEquipmentWords>{}),
              (std::array<uint32_t, kChCliHeroEquipmentWords>{copy[0], copy[1], copy[2], copy[3], copy[4], copy[5],
                                                              copy[6], copy[7], copy[8], copy[9], copy[10], copy[11],
                                                              copy[12], copy[13], copy[14], copy[15], copy[16]}));
}

// ---- Skill bars -----------------------------------------------------------

// Agent 10's bar: slot 0 skill 1, slot 1 skill 2, both copy 0, the rest
// empty. The character client's reads answer from the skill store.
class ChCliBarTest : public ChCliTest {
protected:
    void SetUp() override {
        ChCliTest::SetUp();
        const uint32_t skills[2] = {1, 2}, copies[2] = {0, 0};
        // ASSERT in SetUp ends the test if the store refuses the bar, so no read runs against a
        // bar that was never set.
        ASSERT_TRUE(SkillBarSetAll(10, 2, skills, copies, 1));
    }
};

TEST_F(ChCliBarTest, ReadsAnswerFromTheSkillStore) {
    // Puts 7 where the slot-word read of slot 0 finds it below; slot 1 gets nothing and reads 0.
    ASSERT_TRUE(SkillBarSetCharge(10, 1, 0, 7));
    // Skill 1 sits in slot 0, and the state read of slot 0 below answers 1 while slot 1 answers 0.
    ASSERT_TRUE(PendingSkillAdd(10, 1, 0));
    ASSERT_TRUE(SkillBarActivationStart(10, 2, 0));
    ASSERT_TRUE(SkillBarSetSlotBit(10, 3, 1));
    ASSERT_TRUE(SkillBarDisable(10, 2, 0));
    // Both start at 9, so the test shows that the read overwrites them.
    uint32_t skill = 9, copy = 9;
    ChCliGetSkillBarSlot(10, 1, &skill, &copy);
    EXPECT_EQ(2u, skill);
    EXPECT_EQ(0u, copy);
    EXPECT_EQ(7u, ChCliGetSkillBarSlotWord(10, 0));
    EXPECT_EQ(0u, ChCliGetSkillBarSlotWord(10, 1));
    EXPECT_EQ(1u, ChCliGetSkillBarSlotState(10, 0));
    EXPECT_EQ(0u, ChCliGetSkillBarSlotState(10, 1));
    EXPECT_EQ(1u, ChCliIsSkillBarMode(10, 1));
    EXPECT_EQ(0u, ChCliIsSkillBarMode(10, 0));
    EXPECT_EQ(1u, ChCliIsSkillBarSlotFlagged(10, 3));
    EXPECT_EQ(0u, ChCliIsSkillBarSlotFlagged(10, 2));
    EXPECT_EQ(0u, ChCliGetSkillBarSlotTimer(10, 0));
    // The two timer reads differ: 0 for slot 0 and 0x7FFFFFFF for slot 1.
    EXPECT_EQ(0x7FFFFFFFu, ChCliGetSkillBarSlotTimer(10, 1));
    // Without a bar: nothing, and no slot is the activating one.
    ChCliGetSkillBarSlot(11, 1, &skill, &copy);
    EXPECT_EQ(0u, skill);
    EXPECT_EQ(0u, ChCliGetSkillBarSlotWord(11, 0));
    // Asking a missing bar whether kSkillBarNoSlot is the active slot still answers 0.
    EXPECT_EQ(0u, ChCliIsSkillBarMode(11, kSkillBarNoSlot));
}

// Agent 0 is a bar only while the views take no per-agent updates; while
// they take them it is a window asking before the server named its agent.
TEST_F(ChCliBarTest, AgentZeroWhileTheViewsTakeUpdatesReadsNothing) {
    LogWatch log;
    // By default the views take per-agent updates, so agent 0 is refused with a log line and 0.
    EXPECT_EQ(0u, ChCliGetSkillBarSlotWord(0, 0));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliGetSkillBarSlotWord(): agent 0 names no skill bar"));
}

TEST_F(ChCliBarTest, AgentZeroWhileTheViewsAreKeptOut) {
    // With kChCliDisplayNoViews agent 0 is read as a bar; SetUp filled only agent 10, so both
    // reads answer 0.
    Context()->displayFlags = kChCliDisplayNoViews;
    EXPECT_EQ(0u, ChCliGetSkillBarSlotWord(0, 0));
    EXPECT_EQ(0u, ChCliIsSkillBarMode(0, 0));
}

// ---- Stores of their own modules ------------------------------------------

// The observer module's answer, recorded as asked.
struct Modules {
    // The fixed answer 6 tells the observer query's result apart from the 0 given before the query
    // is attached.
    static uint32_t Observer() { return 6; }
    static constexpr ChCliStoreQueries kQueries = {Observer, nullptr};
};

// Walks an effect iterator: next returns an effect and moves *index, or returns null at the end.
// The first word of each effect is collected, and the tests compare these words with skill ids.
std::vector<uint32_t> EffectsOf(AgentId agent, const void* (*next)(AgentId, uint32_t*)) {
    std::vector<uint32_t> out;
    uint32_t index = 0;
    while (const void* e = next(agent, &index))
        out.push_back(*static_cast<const uint32_t*>(e));
    return out;
}

TEST_F(ChCliTest, ModuleStoresAnswerThroughTheirQueries) {
    // Before the modules attach: nothing.
    EXPECT_EQ(std::vector<uint32_t>{}, EffectsOf(10, ChCliNextAgentEffectA));
    uint32_t index = 0;
    EXPECT_EQ(0u, ChCliGetMorale(10));
    EXPECT_EQ(0u, ChCliGetObserverState());

    ChCliSetStoreQueries(&Modules::kQueries);
    // The buffs and morale are the character client's own: agent 10 keeps
    // skills 31 and 32 on others and has 41 on itself.
    BuffSourceAdd(20, 10, 32, 0, 8);
    BuffSourceAdd(21, 10, 31, 0, 2);
    BuffTargetAdd(10, 20, 41, 0, 5);
    MoraleSet(10, 80);
    // Effect A lists 31 before 32, although 32 was added first.
    EXPECT_EQ((std::vector<uint32_t>{31, 32}), EffectsOf(10, ChCliNextAgentEffectA));
    EXPECT_EQ((std::vector<uint32_t>{41}), EffectsOf(10, ChCliNextAgentEffectB));
    EXPECT_EQ(std::vector<uint32_t>{}, EffectsOf(11, ChCliNextAgentEffectA));
    // An index past the end gives null and keeps its value.
    index = 5;  // at the end the index stays
    EXPECT_EQ(nullptr, ChCliNextAgentEffectA(10, &index));
    EXPECT_EQ(5u, index);
    EXPECT_EQ(80u, ChCliGetMorale(10));
    // An agent without morale reads 0, not an error.
    EXPECT_EQ(0u, ChCliGetMorale(11));
    EXPECT_EQ(6u, ChCliGetObserverState());
    ChCliSetStoreQueries(nullptr);
}

// ---- Professions, titles and notes ----------------------------------------

TEST_F(ChCliTest, SecondaryProfessionBitsOutliveTheProfessions) {
    EXPECT_EQ(0u, ChCliGetSecondaryProfessionBits(5));
    // The bits can arrive before the professions and are kept.
    ASSERT_TRUE(ChCliRecvProfessionValue(5, 0x1FE));  // before the professions
    EXPECT_EQ(0x1FEu, ChCliGetSecondaryProfessionBits(5));
    // The professions message leaves the bits alone.
    ASSERT_TRUE(ChCliRecvProfessions(5, 3, 4, 1));
    EXPECT_EQ(0x1FEu, ChCliGetSecondaryProfessionBits(5));
    EXPECT_EQ(3u, ChCliGetPrimaryProfession(5));
    EXPECT_EQ(4u, ChCliGetSecondaryProfession(5));
    // A later value replaces the bits instead of adding to them: 0x1FE then 0x6 reads 0x6.
    ASSERT_TRUE(ChCliRecvProfessionValue(5, 0x6));
    EXPECT_EQ(0x6u, ChCliGetSecondaryProfessionBits(5));
    EXPECT_EQ(3u, ChCliGetPrimaryProfession(5));
    ChCliHeard::Take();
    // Only the low byte goes out: 0x104 is sent as 4.
    EXPECT_EQ(1u, ChCliSetSecondaryProfession(5, 0x104));  // the profession goes as a byte
    EXPECT_EQ((Lines{"send 47 5 4"}), ChCliHeard::Take());
    // The agent leaving clears the bits and puts the primary profession back to 11, the value an
    // unknown agent reads in ProfessionsCostsAndStats.
    ASSERT_TRUE(ChCliRecvAgentGone(5));
    EXPECT_EQ(0u, ChCliGetSecondaryProfessionBits(5));
    EXPECT_EQ(11u, ChCliGetPrimaryProfession(5));
}

TEST_F(ChCliTest, TitleAndNoteRecordsByNumber) {
    // Words 3 to 7 are zero; the title value below replaces words[1], so 2 becomes 44.
    const uint32_t words[8] = {1, 2, 3};
    ASSERT_TRUE(ChCliRecvTitle(3, words, L"Name", L"Desc"));
    ASSERT_TRUE(ChCliRecvTitleValue(3, 44));
    const ChCli::CTitle* title = ChCliGetTitle(3);
    ASSERT_NE(nullptr, title);
    // The answer points into the context's titles table itself, at index 3.
    EXPECT_EQ(&Context()->titles[3], title);
    EXPECT_STREQ(L"Name", title->name);
    EXPECT_EQ(44u, title->words[1]);
    // Creates note 2, which makes the notes table three entries long.
    ChCli::CNote* note = ChCliNoteAt(Context(), 2, "test");
    ASSERT_NE(nullptr, note);
    EXPECT_EQ(note, ChCliGetNote(2));

    LogWatch log;
    EXPECT_EQ(nullptr, ChCliGetTitle(4));
    // Title 3 made the table four long and note 2 made the notes three long, so 4 and 3 are the
    // first numbers out of range, and the log lines name those counts.
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliGetTitle(): title 4 beyond the 4 known"));
    EXPECT_EQ(nullptr, ChCliGetNote(3));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliGetNote(): note 3 beyond the 3 known"));
}

}  // namespace
