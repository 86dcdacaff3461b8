/*
 * Tests the client's outgoing command calls for the player's own character, judging each by its
 * return value and by the lines the ChCliHeard recorder captures, where sends read "send <code>
 * <words>" and events "event <code> <words>". The base fixture makes player 1, agent 10, the own
 * character in map kind 1; subclasses add a skill table and skill bars, or a default map with
 * straight courses. Cases flip the shared ChCliHeard fields and the character's flags between
 * calls and drain the recorder with Take() after each, so every check sees only its own lines.
 */
#include "ChCliBaseTestSupport.h"
#include "ChCliCommand.h"
#include "ChCliQuery.h"
#include "ChCliSkillBar.h"
#include "ChCliTestSupport.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "Map.h"
#include "MapLocal.h"
#include "MapData.h"
#include <cstring>
#include <optional>

namespace {

using Lines = std::vector<std::string>;

// Float words appear in sent lines as the decimal value of their 32-bit pattern, so expected lines
// build them here; memcpy copies the bits without punning through a pointer. For example
// Bits(1.5f) is "1069547520".
std::string Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return std::to_string(w);
}

// The player's own character: player 1, agent 10, alive, in an explorable
// area.
class ChCliCommandTest : public ChCliTest {
protected:
    // Registers player 1 as agent 10, builds its record under key kChCliRefPlayer + 1 and names
    // player 1 as the own one in map kind 1; the closing Take() discards what setup recorded so
    // each test starts with an empty recorder.
    void SetUp() override {
        ChCliTest::SetUp();
        ASSERT_TRUE(ChCliRecvPlayer(1, 10, 0, 0, 0, 0, L"Me"));
        MakeCharacter(10, kChCliRefPlayer + 1);
        ChCliHeard::playerNumber = 1;
        ChCliHeard::missionMap = 1;
        ChCliHeard::Take();
    }
    static CharBase* Own() { return Character(10); }
};

// Every command that needs the character alive: nothing is sent for a dead
// one (the complement of its state flags comes back), or without one (0).
TEST_F(ChCliCommandTest, AliveCommandsSendNothingForTheDeadOrWithoutACharacter) {
    // Lists go out as their count and then their values, so this one-entry list shows as "1 9" in
    // the expected lines.
    static const uint32_t kOne[1] = {9};
    static const ChCliTabard kTabard = {{1, 2, 3, 4, 5}, 600, 7};
    // Each case pairs a command with the start of the last line it sends while alive; only the
    // start is compared, since some sends carry more words. Wide text goes out one word per
    // character with a closing 0, so "Ab" becomes 65 98 0.
    static const struct {
        const char* name;
        uint32_t (*call)();
        const char* sent;  // while alive: its first words
    } kCases[] = {
        {"2e", [] { return ChCliSend2e(); }, "send 2e"},
        {"39", [] { return ChCliSend39(5); }, "send 39 5"},
        {"3a", [] { return ChCliGuildAddService(1, 2, 1, kOne); }, "send 3a 1 2 1 9"},
        {"3b", [] { return ChCliGuildAdjustFaction(1, 2, 3); }, "send 3b 1 2 3"},
        {"3c", [] { return ChCliGuildRegister(1, L"Ab", L"C"); }, "send 3c 1 65 98 0 67 0"},
        {"3e", [] { return ChCliGuildSetTabard(1, kTabard); }, "send 3e 1 1 2 3 4 5 600 7"},
        {"3f", [] { return ChCliSend3f(5, 6); }, "send 3f 5 6"},
        {"41", [] { return ChCliSend41(4); }, "send 41 4"},
        {"42", [] { return ChCliSend42(4); }, "send 42 4"},
        {"45", [] { return ChCliSend45(5, 1); }, "send 45 5 1"},
        {"4f", [] { return ChCliSend4f(5); }, "send 4f 5"},
        {"50", [] { return ChCliVendorTransact(1, 2, 1, kOne, nullptr, 3, 0, nullptr, nullptr); },
         "send 50 1 2 1 9 3 0"},
        {"51", [] { return ChCliVendorTradeSend51(3); }, "send 51 3"},
        {"52", [] { return ChCliVendorTradeSend52(1, 2, 3, 1, kOne, 4, 0, nullptr); }, "send 52 1 1 3 1 9 4 0"},
        {"54", [] { return ChCliSetAccountName(1, L"A"); }, "send 54 1 65 0"},
        {"57", [] { return ChCliSend57(5, 2); }, "send 57 5 2"},
        {"58", [] { return ChCliSend58(5, 2); }, "send 58 5 2"},
        {"59", [] { return ChCliSend59(8); }, "send 59 8"},
        {"4d", [] { return ChCliSyncPosition(); }, "send 4d"},
    };
    // Each command runs twice: with charFlags 0x11 it must return the complement of those flags
    // and send nothing, then with flags 0 it must return 1 and send.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Own()->charFlags = 0x11;
        // Resetting the last sent position keeps the 4d case from being skipped as a position the
        // server already has.
        Context()->lastSentPos[0] = Context()->lastSentPos[1] = 0x7F800000;  // never sent
        EXPECT_EQ(~0x11u, c.call());
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
        Own()->charFlags = 0;
        EXPECT_EQ(1u, c.call());
        const Lines lines = ChCliHeard::Take();
        ASSERT_FALSE(lines.empty());
        // rfind from position 0 matches only at the very start of the line, returning 0 on a match
        // and npos otherwise.
        EXPECT_EQ(0u, lines.back().rfind(c.sent, 0)) << lines.back();
    }
    // Player number 0 leaves no own character: every command then returns 0 and none sends.
    ChCliHeard::playerNumber = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(0u, c.call());
    }
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
}

// ChCliSend39 is expected to post event 1000004f 0 ahead of its send, while ChCliSend41 sends at
// once.
TEST_F(ChCliCommandTest, StoppingCommandsStopTheOwnActionFirst) {
    EXPECT_EQ(1u, ChCliSend39(5));
    EXPECT_EQ((Lines{"event 1000004f 0", "send 39 5"}), ChCliHeard::Take());
    EXPECT_EQ(1u, ChCliSend41(5));  // alive only
    EXPECT_EQ((Lines{"send 41 5"}), ChCliHeard::Take());
}

// The result follows the map kind: kinds 0 and 2 return 0 and 2 and send nothing; only kind 1
// sends both hero messages.
TEST_F(ChCliCommandTest, HeroFlagsOnlyInExplorableAreas) {
    const ChCliPoint point = {1.5f, -2, 3};
    static const struct {
        uint32_t kind;
        uint32_t result;
        bool sent;
    } kCases[] = {{0, 0, false}, {2, 2, false}, {1, 1, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        ChCliHeard::missionMap = c.kind;
        EXPECT_EQ(c.result, ChCliFlagHero(33, point));
        EXPECT_EQ(c.result, ChCliFlagAllHeroes(point));
        // Message 1e carries the hero number 33 before the point and 1f the point alone; the third
        // coordinate goes out as the plain integer 3, not as a float pattern.
        const Lines expected = c.sent ? Lines{"send 1e 33 " + Bits(1.5f) + " " + Bits(-2) + " 3",
                                              "send 1f " + Bits(1.5f) + " " + Bits(-2) + " 3"}
                                      : Lines{};
        EXPECT_EQ(expected, ChCliHeard::Take());
    }
}

// After ChCliDetach each send returns 0 and logs one line naming the call and its message code;
// the alive-only 41 is dropped the same way.
TEST_F(ChCliCommandTest, ASendWithoutAConnectionIsDroppedAndLogged) {
    ChCliDetach();
    LogWatch log;
    EXPECT_EQ(0u, ChCliSend35(1));
    EXPECT_EQ(0u, ChCliSend41(1));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliSend35(): no game connection, message 35 dropped"));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliSend41(): no game connection, message 41 dropped"));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
}

// The observe request's field holds a byte: a larger agent is refused, not
// sent as another one.
TEST_F(ChCliCommandTest, ObserveAgentFitsItsByteOrIsRefused) {
    // 255 is the largest value a byte holds. 263 would become 7 if cut to a byte, which is why 7
    // is sent first: the refusal keeps 263 from going out as agent 7.
    EXPECT_EQ(1u, ChCliSendObserveAgent(7));
    EXPECT_EQ(1u, ChCliSendObserveAgent(255));
    EXPECT_EQ((Lines{"send 49 7", "send 49 255"}), ChCliHeard::Take());
    LogWatch log;
    EXPECT_EQ(0u, ChCliSendObserveAgent(256 + 7));
    EXPECT_EQ(1, log.Count(L"ChCliSendObserveAgent(): agent 263 does not fit the message"));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
}

// Seventeen zeros, one past the largest bound; each case passes one more than its list allows: 17
// for lists of 16, 5 for the guild's 4, vote count 6 against 5.
TEST_F(ChCliCommandTest, ListsLongerThanTheMessageAreRefused) {
    uint32_t values[17] = {};
    static const struct {
        const char* logged;
        uint32_t (*call)(const uint32_t* values);
    } kCases[] = {
        {"ChCliSend31(): 17 entries in a list of at most 16", [](const uint32_t* v) { return ChCliSend31(1, 17, v); }},
        {"ChCliGuildAddService(): 5 entries in a list of at most 4",
         [](const uint32_t* v) { return ChCliGuildAddService(1, 1, 5, v); }},
        {"ChCliVendorTransact(): 17 entries in a list of at most 16",
         [](const uint32_t* v) { return ChCliVendorTransact(1, 1, 17, v, nullptr, 1, 0, nullptr, nullptr); }},
        {"ChCliVendorTransact(): 17 entries in a list of at most 16",
         [](const uint32_t* v) { return ChCliVendorTransact(1, 1, 0, nullptr, nullptr, 1, 17, v, v); }},
        {"ChCliVendorTradeSend52(): 17 entries in a list of at most 16",
         [](const uint32_t* v) { return ChCliVendorTradeSend52(1, 1, 1, 1, v, 1, 17, v); }},
        {"ChCliVote(): vote count 6 above 5", [](const uint32_t*) { return ChCliVote(L"x", 6); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.logged);
        LogWatch log;
        EXPECT_EQ(0u, c.call(values));
        // The narrow text is widened one char at a time, which holds for these ASCII lines, and
        // given the "ChCliApi: " tag that the logged lines carry.
        EXPECT_EQ(1, log.Count((L"ChCliApi: " + std::wstring(c.logged, c.logged + strlen(c.logged))).c_str()));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
    }
    // The longest lists go.
    EXPECT_EQ(1u, ChCliSend31(1, 16, values));
    EXPECT_EQ(1u, ChCliGuildAddService(1, 1, 4, values));
    EXPECT_EQ(2u, ChCliHeard::Take().size());
}

// The message is the word 0xC7, the first 31 characters one word each, a 0 terminator and then the
// vote count 5, so sent[0] is compared word for word.
TEST_F(ChCliCommandTest, VoteTextIsCutTo31Characters) {
    const std::wstring text(40, L'a');
    EXPECT_EQ(1u, ChCliVote(text.c_str(), 5));
    ASSERT_EQ(1u, ChCliHeard::sent.size());
    std::vector<uint32_t> expected = {0xC7};
    expected.insert(expected.end(), 31, uint32_t(L'a'));
    expected.push_back(0);
    expected.push_back(5);
    EXPECT_EQ(expected, ChCliHeard::sent[0]);
}

// Current item quantities are 3.
TEST_F(ChCliCommandTest, VendorTransactDropsQuantitiesThatChangeNothing) {
    ChCliHeard::itemCount = 3;
    const uint32_t items[2] = {70, 71};
    const uint32_t values[1] = {900};
    const uint32_t same[2] = {3, 3};
    const uint32_t other[2] = {3, 2};
    const uint32_t valueCounts[1] = {4};
    // Message 50 carries no quantities and goes when item quantities are missing or all equal the
    // current 3 and value quantities are missing. Any changed item quantity or any value quantity
    // switches to 53, which appends a count and list after the items and after the values. A list
    // there that was not given or changed nothing goes out as 1s: in "value counts" the unchanged
    // 3 3 become "2 1 1", and in "other" the missing value quantity becomes "1 1".
    static const struct {
        const char* name;
        const uint32_t* itemQuantities;
        const uint32_t* valueQuantities;
        const char* sent;
    } kCases[] = {
        {"none", nullptr, nullptr, "send 50 1 2 2 70 71 5 1 900"},
        {"same", same, nullptr, "send 50 1 2 2 70 71 5 1 900"},
        {"other", other, nullptr, "send 53 1 2 2 70 71 2 3 2 5 1 900 1 1"},
        {"value counts", same, valueCounts, "send 53 1 2 2 70 71 2 1 1 5 1 900 1 4"},
        {"both", other, valueCounts, "send 53 1 2 2 70 71 2 3 2 5 1 900 1 4"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(1u, ChCliVendorTransact(1, 2, 2, items, c.itemQuantities, 5, 1, values, c.valueQuantities));
        EXPECT_EQ(Lines{c.sent}, ChCliHeard::Take());
    }
    LogWatch log;
    const uint32_t huge[2] = {3, 256};
    // 256 passes the 255 limit, so the whole transaction is refused and logged rather than sent
    // with a cut quantity.
    EXPECT_EQ(0u, ChCliVendorTransact(1, 2, 2, items, huge, 5, 1, values, nullptr));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliVendorTransact(): quantity 256 above 255"));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
}

// ---- Skills ---------------------------------------------------------------

// Skill rows: 1 an ordinary skill of chapter 1, 2 an attack (type 14), 3 of
// type 17, 4 of type 0, 5 of type 3, 6 flagged to keep the action, 7 of
// chapter 4. The own bar holds them in slots 0-6, slot 7 empty; agent 11's
// slot 0 is disabled.
class ChCliSkillTest : public ChCliCommandTest {
protected:
    // Row i of the table has id i and row 0 stays blank. Agent 10's slots 0 to 6 get skills 1 to 7
    // with copies 100 to 106; agent 11 gets only skill 1 before its slot is disabled.
    void SetUp() override {
        ChCliCommandTest::SetUp();
        std::vector<ConstSkill::CSkill> rows(8);
        const struct {
            uint32_t type, flags, group;
        } kRows[8] = {{}, {5, 0, 1}, {14, 0, 1}, {17, 0, 1}, {0, 0, 1}, {3, 0, 1}, {5, 0x800000, 1}, {5, 0, 4}};
        for (uint32_t i = 0; i < 8; ++i) {
            rows[i].id = i;
            rows[i].type = kRows[i].type;
            rows[i].flags = kRows[i].flags;
            rows[i].group = uint8_t(kRows[i].group);
        }
        // m_skills holds the table swap built from these rows; TearDown drops it before the base
        // fixture's TearDown runs.
        m_skills.emplace(ConstSkillTable(), rows);
        uint32_t skills[7], copies[7];
        for (uint32_t i = 0; i < 7; ++i) {
            skills[i] = i + 1;
            copies[i] = 100 + i;
        }
        ASSERT_TRUE(SkillBarSetAll(10, 7, skills, copies, 1));
        ASSERT_TRUE(SkillBarSetAll(11, 1, skills, copies, 1));
        ASSERT_TRUE(SkillBarDisable(11, 1, 100));
        // Clearing bit 4 of the first mask locks chapter 4, so skill 7 is refused; clearing bit 1
        // of the second locks chapter 1 once player flag 11 selects that mask.
        ChCliHeard::chapterMask = ~(1u << 4);
        ChCliHeard::chapterMask2 = ~(1u << 1);
    }
    void TearDown() override {
        m_skills.reset();
        ChCliCommandTest::TearDown();
    }
    std::optional<ConstTableSwap<ConstSkill::CSkill>> m_skills;
};

// A sent skill reads "<code> <skill> <copy> 77 9": attacks go as 2d and the rest as 4c, with copy
// 100 + slot. Type 3 and rows flagged 0x800000 send without the stop event. A locked chapter
// returns the mask itself, ~(1 << 4), except on maps 721, 725 and 830; map 726 stays locked. Types
// 17 and 0, an empty slot and an agent without a bar return 0, a disabled slot 0x7FFFFFFF.
TEST_F(ChCliSkillTest, UseSkillByTypeChapterAndSlot) {
    static const struct {
        const char* name;
        AgentId agent;
        uint32_t slot;
        uint32_t map;
        uint32_t result;
        Lines lines;
    } kCases[] = {
        {"ordinary", 10, 0, 1, 1, {"event 1000004f 0", "send 4c 1 100 77 9"}},
        {"attack", 10, 1, 1, 1, {"event 1000004f 0", "send 2d 2 101 77 9"}},
        {"type 17", 10, 2, 1, 0, {}},
        {"type 0", 10, 3, 1, 0, {}},
        {"type 3 keeps the action", 10, 4, 1, 1, {"send 4c 5 104 77 9"}},
        {"flag keeps the action", 10, 5, 1, 1, {"send 4c 6 105 77 9"}},
        {"locked chapter", 10, 6, 1, ~(1u << 4), {}},
        {"locked chapter, open map 721", 10, 6, 721, 1, {"event 1000004f 0", "send 4c 7 106 77 9"}},
        {"locked chapter, open map 725", 10, 6, 725, 1, {"event 1000004f 0", "send 4c 7 106 77 9"}},
        {"locked chapter, map 726", 10, 6, 726, ~(1u << 4), {}},
        {"locked chapter, sealed deck", 10, 6, 830, 1, {"event 1000004f 0", "send 4c 7 106 77 9"}},
        {"empty slot", 10, 7, 1, 0, {}},
        {"disabled", 11, 0, 1, 0x7FFFFFFF, {}},
        {"no bar", 12, 0, 1, 0, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ChCliHeard::mapId = c.map;
        EXPECT_EQ(c.result, ChCliUseSkill(c.agent, c.slot, 77, 9));
        EXPECT_EQ(c.lines, ChCliHeard::Take());
    }
}

// The map kind is checked before the dead flag: with kind 0 the result is 0, not the complement of
// the flags.
TEST_F(ChCliSkillTest, ChecksComeFirstAndTheSlotIsMarkedBeforeTheSend) {
    ChCliHeard::missionMap = 0;
    EXPECT_EQ(0u, ChCliUseSkill(10, 0, 77, 9));
    ChCliHeard::missionMap = 1;
    Own()->charFlags = 0x10;
    EXPECT_EQ(~0x10u, ChCliUseSkill(10, 0, 77, 9));
    Own()->charFlags = 0;
    EXPECT_EQ(Lines{}, ChCliHeard::Take());

    // markedAtSend starts at 9, neither state seen here, so a hook that never fired fails the
    // check; the hook reads the slot state at the moment the send line is recorded, which must
    // already be 1.
    uint32_t markedAtSend = 9;
    ChCliHeard::onLine = [&](const std::string& line) {
        if (line.rfind("send", 0) == 0)
            markedAtSend = ChCliGetSkillBarSlotState(10, 0);
    };
    EXPECT_EQ(0u, ChCliGetSkillBarSlotState(10, 0));
    EXPECT_EQ(1u, ChCliUseSkill(10, 0, 77, 9));
    EXPECT_EQ(1u, markedAtSend);
}

// With flag 11 on the player's appearance the second mask counts: there
// chapter 1 is the locked one.
TEST_F(ChCliSkillTest, PlayerFlag11TakesTheSecondChapterMask) {
    // Appearance 0x800 is 1 << 11. Under the second mask slot 0's chapter 1 is now refused with
    // that mask as result, while slot 6's chapter 4, locked before, goes through.
    ASSERT_TRUE(ChCliRecvPlayer(1, 10, 0, 0, 0x800, 0, L"Me"));
    ChCliHeard::Take();
    EXPECT_EQ(~(1u << 1), ChCliUseSkill(10, 0, 77, 9));
    EXPECT_EQ(1u, ChCliUseSkill(10, 6, 77, 9));
}

// The table has rows 0 to 7, so 3422 and 8 both lie past its end; each slot counts as empty,
// returns 0 and logs its skill id.
TEST_F(ChCliSkillTest, ASkillIdTheTableLacksIsAnEmptySlot) {
    const uint32_t skills[2] = {3422, 8}, copies[2] = {1, 1};
    ASSERT_TRUE(SkillBarSetAll(10, 2, skills, copies, 1));
    LogWatch log;
    EXPECT_EQ(0u, ChCliUseSkill(10, 0, 77, 9));
    EXPECT_EQ(0u, ChCliUseSkill(10, 1, 77, 9));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliUseSkill(): slot 0 of agent 10 holds skill 3422, which the skill table lacks"));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliUseSkill(): slot 1 of agent 10 holds skill 8, which the skill table lacks"));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
}

// ---- Movement -------------------------------------------------------------

TEST(ChCliHeading, CodesBySignsOfTheAxes) {
    static const struct {
        float forward, side;
        uint32_t code;
    } kCases[] = {
        {1, -1, 2}, {1, 0, 1},  {1, 1, 3},  {0, -1, 7}, {0, 0, 1},
        {0, 1, 8},  {-1, -1, 5}, {-1, 0, 4}, {-1, 1, 6}, {0.25f, -3, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.forward << " " << c.side);
        EXPECT_EQ(c.code, ChCliHeadingCode(c.forward, c.side));
    }
}

// The default map: rectangle -3072 .. 3072 on both axes, no path maps (so
// nothing is walkable ground); the character's courses are straight.
class ChCliMoveTest : public ChCliCommandTest {
protected:
    // Each test runs with straight courses on a new default map set as current; TearDown clears
    // both before the base fixture's TearDown.
    void SetUp() override {
        ChCliCommandTest::SetUp();
        CharBaseSetTrack(&ChCliStraightTrack::kTrack);
        const MapSize size = {6144, 6144};
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        MapRecord* map = MapCreateDefault(0, &size, &progress);
        ASSERT_TRUE(map);
        MapSetCurrent(map);
    }
    void TearDown() override {
        CharBaseSetTrack(nullptr);
        MapSetCurrent(nullptr);
        ChCliCommandTest::TearDown();
    }
};

// Message 44 goes even when the held state refuses the local move, then preceded by the stop
// event. The point 4000 lies past the map's 3072 edge and the dead call follows it; the final
// Take() collects both and expects no lines.
TEST_F(ChCliMoveTest, MoveToPointSendsEvenWhenTheLocalMoveIsRefused) {
    const std::string point = Bits(100) + " " + Bits(-50) + " 0";
    ChCliMoveToPoint({100, -50, 0});
    EXPECT_EQ((Lines{"send 44 " + point}), ChCliHeard::Take());
    Own()->state |= kCharBaseHeld;
    ChCliMoveToPoint({100, -50, 0});
    EXPECT_EQ((Lines{"event 1000004f 0", "send 44 " + point}), ChCliHeard::Take());
    ChCliMoveToPoint({4000, 0, 0});  // outside the map
    Own()->charFlags = 0x10;
    ChCliMoveToPoint({100, -50, 0});
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
}

// Only the last argument decides the send. The sent 43 line starts with the agent's position, and
// its last word matches ChCliHeadingCode of the second and fourth arguments: (-1, 1) gives 6 here
// and (0, 0) gives 1 below.
TEST_F(ChCliMoveTest, MoveDirectionSendsOnlyWithTheSendFlag) {
    const float direction[2] = {0, 1};
    ChCliMoveDirection(direction, 1, 50, 0, 0);
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    AgPos at;
    AgGetAgentPlane(&at, 10);
    ChCliMoveDirection(direction, -1, 50, 1, 1);
    EXPECT_EQ((Lines{"send 43 " + Bits(at.x) + " " + Bits(at.y) + " " + std::to_string(at.plane) + " " + Bits(0) +
                     " " + Bits(50) + " 6"}),
              ChCliHeard::Take());
    Own()->state |= kCharBaseHeld;
    ChCliMoveDirection(direction, 0, 50, 0, 1);
    const Lines lines = ChCliHeard::Take();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("event 1000004f 0", lines[0]);
    EXPECT_EQ(0u, lines[1].rfind("send 43 ", 0));
    EXPECT_EQ(" 1", lines[1].substr(lines[1].size() - 2));
}

// While dead the goal setter is ignored but the action flag setter is not: setting 1 adds 4 to
// actionFlags. After the test adds 1, giving 5, setting 0 clears only the 4, and
// ChCliGetOwnCharFlag reads the bit of value 1.
TEST_F(ChCliCommandTest, OwnGoalActionFlagAndRecentSync) {
    uint32_t goal[2] = {9, 9};
    ChCliGetOwnGoal(goal);
    EXPECT_EQ(0u, goal[0] | goal[1]);
    ChCliSetOwnGoal(3, 4);
    Own()->charFlags = 0x10;
    ChCliSetOwnGoal(5, 6);  // not while dead
    ChCliSetOwnCharActionFlag(1);  // but this
    Own()->charFlags = 0;
    ChCliGetOwnGoal(goal);
    EXPECT_EQ(3u, goal[0]);
    EXPECT_EQ(4u, goal[1]);
    EXPECT_EQ(4u, Own()->actionFlags);
    EXPECT_EQ(0u, ChCliGetOwnCharFlag());
    Own()->actionFlags |= 1;
    EXPECT_EQ(1u, ChCliGetOwnCharFlag());
    ChCliSetOwnCharActionFlag(0);
    EXPECT_EQ(1u, Own()->actionFlags);

    // A sync counts as recent through 2499 ms and stops at 2500; it sends 4d with agent 10's x 10,
    // y 0 and plane 0.
    EXPECT_EQ(0u, ChCliIsOwnCharRecent());
    AgWorldSetTime(kAgWorldServer, 1000);  // at 0 the sync would be kept as 1
    ASSERT_EQ(1u, ChCliSyncPosition());
    EXPECT_EQ(1u, ChCliIsOwnCharRecent());
    AgWorldAdvance(kAgWorldServer, 2499);
    EXPECT_EQ(1u, ChCliIsOwnCharRecent());
    AgWorldAdvance(kAgWorldServer, 1);
    EXPECT_EQ(0u, ChCliIsOwnCharRecent());
    EXPECT_EQ(Lines{"send 4d " + Bits(10) + " " + Bits(0) + " 0"}, ChCliHeard::Take());

    // With no own character the getters return 0 and the setters change nothing: actionFlags stays
    // 1 and the goal stays 3, 4.
    ChCliHeard::playerNumber = 0;
    ChCliGetOwnGoal(goal);
    EXPECT_EQ(0u, goal[0] | goal[1]);
    EXPECT_EQ(0u, ChCliGetOwnCharFlag());
    ChCliSetOwnGoal(7, 8);
    ChCliSetOwnCharActionFlag(1);
    EXPECT_EQ(1u, Own()->actionFlags);
    EXPECT_EQ(3u, Own()->goal[0]);
}

// Steering notes the time on the agent clock: the camera's follow counts it
// as recent for 2500 ms; a character never steered was not.
TEST_F(ChCliCommandTest, SteeredRecentlyOnTheAgentClock) {
    EXPECT_EQ(0u, ChCliWasSteeredRecently());
    AgWorldSetTime(kAgWorldServer, 1000);
    Own()->activityTime = AgGetTime();
    EXPECT_EQ(1u, ChCliWasSteeredRecently());
    AgWorldAdvance(kAgWorldServer, 2499);
    EXPECT_EQ(1u, ChCliWasSteeredRecently());
    AgWorldAdvance(kAgWorldServer, 1);
    EXPECT_EQ(0u, ChCliWasSteeredRecently());
    ChCliHeard::playerNumber = 0;  // no own character
    Own()->activityTime = AgGetTime();
    EXPECT_EQ(0u, ChCliWasSteeredRecently());
}

TEST_F(ChCliCommandTest, SyncPositionSkipsWhatTheServerHasAlready) {
    AgPos at;
    AgGetAgentPlane(&at, 10);
    EXPECT_EQ(1u, ChCliSyncPosition());
    EXPECT_EQ(0u, ChCliSyncPosition());
    EXPECT_EQ((Lines{"send 4d " + Bits(at.x) + " " + Bits(at.y) + " " + std::to_string(at.plane)}),
              ChCliHeard::Take());
    // Less than 1 away on both axes and on the same plane: still the same.
    static const struct {
        float dx, dy;
        uint32_t plane;
        uint32_t sent;
    } kCases[] = {{0.5f, -0.9f, 0, 0}, {1.0f, 0, 0, 1}, {0, -1.5f, 0, 1}, {0, 0, 4, 1}};
    // Each case writes the float bits of a position offset by dx and dy, and a plane offset, into
    // the last sent slots. A move under 1 on both axes on the same plane is skipped; exactly 1.0
    // sends, so the test is strictly less than 1.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy << " " << c.plane);
        uint32_t* last = Context()->lastSentPos;
        const float x = at.x - c.dx, y = at.y - c.dy;
        std::memcpy(&last[0], &x, 4);
        std::memcpy(&last[1], &y, 4);
        last[2] = at.plane + c.plane;
        EXPECT_EQ(c.sent, ChCliSyncPosition());
        EXPECT_EQ(c.sent, ChCliHeard::Take().size());
    }
}

}  // namespace
