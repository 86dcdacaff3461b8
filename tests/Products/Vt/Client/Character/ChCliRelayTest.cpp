/*
 * Tests the character client's receive relays: what each one hands to its store or raises as a UI
 * event, which input it refuses, and what the client keeps afterwards. The fixture swaps in a
 * four-row attribute table and an eleven-row profession table. It then starts the store recorders
 * and the notice decoder in SetUp and stops them in reverse order in TearDown. Each test drains
 * ChCliHeard::Take before the step it checks, so lines from its own setup do not reach the
 * expectation. Case tables run one check per entry under SCOPED_TRACE, with a fresh LogWatch where
 * a refusal must log exactly once.
 */
#include "ChCliNoticeTestSupport.h"
#include "ChCliSkillBar.h"
#include "ChCliStoreTestSupport.h"
#include "ConstChar.h"
#include "ConstItem.h"
#include "ConstTableSwap.h"
#include <functional>

// The relays: what each hands to its store, in which order, and what the
// character client keeps and announces around them.

namespace {

using Lines = std::vector<std::string>;
using Notices = ChCliNotices;

// Four attributes: 0 and 1 of profession 1, 2 of profession 2, 3 of profession 3.
const ConstItem::CAttrib kAttribs[] = {{1, 0, 0, 0, 1}, {1, 1, 0, 0, 0}, {2, 2, 0, 0, 1}, {3, 3, 0, 0, 0}};
// Eleven all-zero rows, so the profession table counts 11 while a test runs. The profession tests
// take their bounds from that count, and an agent that is gone reads back primary 11, one past the
// last row.
std::vector<ConstChar::CProfession> Professions() {
    return std::vector<ConstChar::CProfession>(11, ConstChar::CProfession{0, 0, 0, 0});
}

// Prints the payload of each subscribed event after its code. The skill-list payload is a plain
// number, so it is printed directly. The scores event carries no payload, and a non-null one
// prints " ?". The other events point at one, two or three 32-bit words. For example, professions
// (7, 3, 1) print " 7 3 1". Any code not listed prints " ?", so an unexpected event shows up in
// the heard lines.
std::string Decode(uint32_t code, uintptr_t payload) {
    switch (code) {
    case kChCliEventSkillList.code:
        return " " + std::to_string(payload);
    case kChCliEventScores.code:
        return payload ? " ?" : "";
    case kChCliEventScoreHistory.code:
        return Notices::Words(reinterpret_cast<const uint32_t*>(payload), 1);
    case kChCliEventTaggedValue.code:
    case kChCliEventProfessionBits.code:
        return Notices::Words(reinterpret_cast<const uint32_t*>(payload), 2);
    case kChCliEventProfessions.code:
        return Notices::Words(reinterpret_cast<const uint32_t*>(payload), 3);
    }
    return " ?";
}

class ChCliRelayTest : public ChCliTest {
protected:
    // Members are built before SetUp runs, so the stores started there already see kAttribs in
    // place of the attribute table.
    ConstTableSwap<ConstItem::CAttrib> attribs{ConstAttribTable(), kAttribs};
    // Same for the profession table: Professions() supplies the eleven rows every profession bound
    // below is measured against.
    ConstTableSwap<ConstChar::CProfession> professions{ConstCharProfessionTable(), Professions()};

    // Order matters: the base fixture first, then the store recorders, then the decoder for
    // exactly these six event codes. An event outside the list is not turned into a heard line.
    void SetUp() override {
        ChCliTest::SetUp();
        ChCliStores::Start();
        Notices::Start({kChCliEventSkillList.code, kChCliEventScores.code, kChCliEventScoreHistory.code, kChCliEventTaggedValue.code,
                        kChCliEventProfessionBits.code, kChCliEventProfessions.code},
                       Decode);
    }
    // Tears down in the reverse of SetUp, so the decoder stops listening before the stores it
    // reports on go away.
    void TearDown() override {
        Notices::Stop();
        ChCliStores::Stop();
        ChCliTest::TearDown();
    }

    // Walks the attribute rows of one agent with the index cursor until ChCliAttribNext returns
    // null, collecting attribute ids in the order the store yields them.
    static std::vector<uint32_t> Present(AgentId agent) {
        std::vector<uint32_t> out;
        uint32_t index = 0;
        while (const ChCliAttribRow* row = ChCliAttribNext(agent, &index))
            out.push_back(row->attribute);
        return out;
    }
    // Renders the context's tagged list as "key=value " pairs in stored order, so both duplicate
    // keys and the positions of entries show in one string.
    static std::string Tagged() {
        std::string out;
        for (const ChCli::CTagged& t : Context()->tagged)
            out += std::to_string(t.key) + "=" + std::to_string(t.value) + " ";
        return out;
    }
};

// Each case runs one relay and must return true and produce exactly the listed heard lines, in
// order, for the call alone.
TEST_F(ChCliRelayTest, StoresGetTheFieldsInMessageOrder) {
    static const struct {
        const char* what;
        std::function<bool()> run;
        Lines heard;
    } kCases[] = {
        {"0xb7 kept by the profession table", [] { return ChCliRecvProfessionValue(5, 6); },
         {"event 1000004d 5 6"}},
        {"0x87",
         [] {
             // Three five-word arrays, handed over in this order and expected back in the same
             // order after the three scalars.
             const uint32_t w[5] = {10, 11, 12, 13, 14}, h[5] = {20, 21, 22, 23, 24}, b[5] = {30, 31, 32, 33, 34};
             return ChCliRecvMannequin(2, 3, 4, w, h, b);
         },
         {"op AvBuildMannequin 2 3 4 10 11 12 13 14 20 21 22 23 24 30 31 32 33 34"}},
        {"0x88", [] { return ChCliRecvMannequinRelease(2); }, {"op AvReleaseMannequin 2"}},
        {"0x89", [] { return ChCliRecvMannequinPlace(2, 1.0f, 2.0f, 0.0f, 0x0000000500000006ull); },
         {"op AvPlaceMannequin 2 1065353216 1073741824 0 6 5"}},
    };
    // The place case shows the field order: 1.0f and 2.0f arrive as their bit patterns 1065353216
    // and 1073741824. The 64-bit 0x0000000500000006 is split low word first, giving "6 5".
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.run());
        EXPECT_EQ(c.heard, ChCliHeard::Take());
    }
}

// 0x10000 is 65536, one past the largest u16 value 65535. Each hero relay must return false, log
// one line naming itself, and hand nothing to any store.
TEST_F(ChCliRelayTest, HeroNumbersBeyondU16AreRefused) {
    static const struct {
        const char* function;
        std::function<bool()> run;
    } kCases[] = {
        {"ChCliRecvHeroActivate", [] { return ChCliRecvHeroActivate(0x10000, 5, 6, 7); }},
        {"ChCliRecvHeroDisable", [] { return ChCliRecvHeroDisable(0x10000); }},
        {"ChCliRecvHeroEnable", [] { return ChCliRecvHeroEnable(0x10000); }},
        {"ChCliRecvHeroValue", [] { return ChCliRecvHeroValue(0x10000, 1); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.function);
        LogWatch log;
        EXPECT_FALSE(c.run());
        // The expected log line is built from the case's function name and widened character by
        // character, which works because the names are plain ASCII.
        const std::string expected = std::string("ChCliApi: ") + c.function + "(): value 65536 is not a u16";
        EXPECT_EQ(1, log.Count(std::wstring(expected.begin(), expected.end()).c_str()));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
    }
}

// The two skill lists are bounded at 128 words each, and both halves of 0xdb at 8 words. Each case
// passes one word more, so 129 and 9 must be refused with one line and nothing heard.
TEST_F(ChCliRelayTest, SkillListsBeyondTheirBoundAreRefused) {
    // Static and zeroed so the lambdas can use it without capture. At 129 words it is large enough
    // for both the 128-word and the 8-word bound.
    static const uint32_t many[kChCliSkillListWordsMax + 1] = {};
    static const struct {
        const char* function;
        std::function<bool()> run;
        const wchar_t* log;
    } kCases[] = {
        {"0xd4", [] { return ChCliRecvSkillListD4(kChCliSkillListWordsMax + 1, many); },
         L"ChCliApi: ChCliRecvSkillListD4(): 129 words, more than 128"},
        {"0xdc", [] { return ChCliRecvSkillListDC(kChCliSkillListWordsMax + 1, many); },
         L"ChCliApi: ChCliRecvSkillListDC(): 129 words, more than 128"},
        {"0xdb first", [] { return ChCliRecvSkillDB(5, kChCliSkillWordsMax + 1, many, 0, nullptr, 0); },
         L"ChCliApi: ChCliRecvSkillDB(): 9 words, more than 8"},
        {"0xdb second", [] { return ChCliRecvSkillDB(5, 0, nullptr, kChCliSkillWordsMax + 1, many, 0); },
         L"ChCliApi: ChCliRecvSkillDB(): 9 words, more than 8"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.function);
        LogWatch log;
        EXPECT_FALSE(c.run());
        EXPECT_EQ(1, log.Count(c.log));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
    }
}

// A skill use by the controlled agent leaves its slot not pending, while the same use by another
// agent marks slot 0 pending. Neither use is announced.
TEST_F(ChCliRelayTest, SkillUseOfTheControlledAgentChangesNothing) {
    ASSERT_TRUE(ChCliRecvPlayer(2, 8, 0, 0, 0, 0, L"Me"));
    // With the support's player number set to 2, the player record just received (player 2, agent
    // 8) makes agent 8 the controlled agent, as the next assert checks.
    ChCliHeard::playerNumber = 2;
    ASSERT_EQ(8u, ChCliGetControlledAgentId());
    const uint32_t skills[1] = {6}, copies[1] = {7};
    ASSERT_TRUE(SkillBarSetAll(8, 1, skills, copies, 1));
    ASSERT_TRUE(SkillBarSetAll(9, 1, skills, copies, 1));
    // Drains the lines from the player record and the two skill bars, so only the E5 relays are
    // checked.
    ChCliHeard::Take();
    EXPECT_TRUE(ChCliRecvSkillE5(8, 6, 7));
    EXPECT_EQ(0u, SkillBarIsPending(8, 0));
    EXPECT_TRUE(ChCliRecvSkillE5(9, 6, 7));
    EXPECT_EQ(1u, SkillBarIsPending(9, 0));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
}

// Professions 1 and 2 give agent 7 attributes 0, 1 and 2 from kAttribs.
TEST_F(ChCliRelayTest, AllAttributesComeAsThreeListsOfTheWordCountOverThree) {
    ChCliProfSet(7, 1, 2, 0);
    ASSERT_TRUE(ChCliRecvAttribCreate(7, 10, 20));
    const uint32_t words[6] = {1, 2, 3, 4, 5, 6};  // attributes 1, 2; bases 3, 4; effectives 5, 6
    // Six words split into three lists of two: ids 1 and 2, bases 3 and 4, effectives 5 and 6. So
    // attribute 1 gets base 3 and effective 5, and attribute 2 gets base 4 and effective 6.
    ASSERT_TRUE(ChCliRecvAttribAll(7, 6, words));
    ASSERT_NE(nullptr, ChCliAttribGetRow(7, 1));
    EXPECT_EQ(3u, ChCliAttribGetRow(7, 1)->baseRank);
    EXPECT_EQ(5u, ChCliAttribGetRow(7, 1)->effectiveRank);
    EXPECT_EQ(4u, ChCliAttribGetRow(7, 2)->baseRank);
    EXPECT_EQ(6u, ChCliAttribGetRow(7, 2)->effectiveRank);

    // kChCliAttribWordsMax + 3 is 51 words, past the bound of 48. The refusal must log once and
    // leave the rows as the six-word message set them, which is why base 3 is checked again.
    uint32_t many[kChCliAttribWordsMax + 3] = {};
    LogWatch log;
    EXPECT_FALSE(ChCliRecvAttribAll(7, kChCliAttribWordsMax + 3, many));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvAttribAll(): 51 words, more than 48"));
    EXPECT_EQ(3u, ChCliAttribGetRow(7, 1)->baseRank);
}

// Primary 1 alone shows attributes 0 and 1 after an explicit refresh.
TEST_F(ChCliRelayTest, ProfessionsAlwaysRefreshTheAttributesShown) {
    ChCliProfSet(7, 1, 0, 0);
    ASSERT_TRUE(ChCliRecvAttribCreate(7, 0, 0));
    ASSERT_TRUE(ChCliAttribRefresh(7));
    ASSERT_EQ((std::vector<uint32_t>{0, 1}), Present(7));
    // The store is told of profession 2 behind the relay's back: only the
    // refresh of an unchanged 0xb8 shows it.
    ChCliProfSet(7, 2, 0, 0);
    // Drains before the relay, so the filtering below sees only lines the two 0xb8 relays raised.
    ChCliHeard::Take();
    // Professions equal to what the store already holds still refresh the list, so the list
    // changes from {0, 1} to {2}.
    EXPECT_TRUE(ChCliRecvProfessions(7, 2, 0, 0));
    EXPECT_EQ((std::vector<uint32_t>{2}), Present(7));
    // Primary 3 with secondary 1 shows attributes 1 and 3. The fourth argument, 5, is read back
    // below as kind flag 1.
    EXPECT_TRUE(ChCliRecvProfessions(7, 3, 1, 5));
    // Each 0xb8 tells the professions, unchanged or not, before the
    // attributes follow them.
    Lines professionLines;
    // rfind with position 0 is a prefix test: it keeps only the profession events and drops the
    // attribute and other lines the refreshes raise.
    for (const std::string& line : ChCliHeard::Take()) {
        if (line.rfind("event 1000004e", 0) == 0)
            professionLines.push_back(line);
    }
    EXPECT_EQ((Lines{"event 1000004e 7 2 0", "event 1000004e 7 3 1"}), professionLines);
    EXPECT_EQ(3u, ChCliProfGetPrimary(7));
    EXPECT_EQ(1u, ChCliProfGetSecondary(7));
    EXPECT_EQ(1u, ChCliProfGetKindFlag(7));
    EXPECT_EQ((std::vector<uint32_t>{1, 3}), Present(7));
}

namespace {

// Copies one column of one score row into a vector. From the test below, the row is the team, and
// the vector holds that value position across samples. For example, with team 0 holding 1..9 over
// 3 samples, column 0 is {1, 4, 7} and column 2 is {3, 6, 9}.
std::vector<uint32_t> Column(uint32_t row, uint32_t column) {
    Array<uint32_t> out;
    ScoreSamplesGetColumn(row, column, &out);
    return std::vector<uint32_t>(out.begin(), out.end());
}

// Sends from..to inclusive as one values message. The words pile up in Context()->scoreList until
// a 0xC2 or 0xC3 consumes them. ASSERT makes a refused batch end the calling test.
void Collect(uint32_t from, uint32_t to) {
    std::vector<uint32_t> words;
    for (uint32_t v = from; v <= to; ++v)
        words.push_back(v);
    ASSERT_TRUE(ChCliRecvScoreValues(uint32_t(words.size()), words.data()));
}

}  // namespace

// 0xC2 with three samples for teams 0 and 2 takes exactly 18 collected
// words, row by row, and leaves row 1 empty; 0xC3 then adds one sample to
// each listed team and tells the new count.
// The server's professions are refused where they enter when they lie
// beyond the value one past the table's rows (which stands for none), or
// when the secondary is the primary itself (a character's two professions
// differ unless it has none): the agent keeps the professions it had, and
// nothing is told.
TEST_F(ChCliRelayTest, ProfessionsPastTheTableOrTwiceTheSameAreRefused) {
    // The profession table has 11 rows here, so rows - 1, rows and rows + 1 are 10, 11 and 12.
    const uint32_t rows = ConstCharProfessionTable().Count();
    ASSERT_GT(rows, 3u);
    const struct {
        uint32_t primary, secondary;
        bool taken;
    } kCases[] = {
        {3, 3, false},       {0xFF, 0, false}, {1, 0xFF, false}, {rows + 1, 0, false},
        {0, 0, true},        {2, 3, true},     {rows - 1, 0, true}, {rows, 0, true},
        {rows, rows, true},  {0, 2, true},
    };
    // Each case checks against the same starting professions, so a refusal can be told apart from
    // a change.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.primary << " " << c.secondary);
        // Resets agent 7 to primary 1, secondary 2, kind flag 0 before every case, then drains
        // what that reset announced.
        ChCliProfSet(7, 1, 2, 0);
        ChCliHeard::Take();
        LogWatch log;
        EXPECT_EQ(c.taken, ChCliRecvProfessions(7, c.primary, c.secondary, 1));
        if (c.taken) {
            EXPECT_EQ(c.primary, ChCliProfGetPrimary(7));
            EXPECT_EQ(c.secondary, ChCliProfGetSecondary(7));
            EXPECT_EQ(0, log.Count(L"ChCliRecvProfessions()"));
            continue;
        }
        // Among the refused cases only (3, 3) has equal professions, so the "twice" line can name
        // profession 3 outright. The others expect the "past the table" line with both numbers.
        const std::wstring line = c.primary == c.secondary
                                      ? L"ChCliApi: ChCliRecvProfessions(): agent 7 has profession 3 twice"
                                      : L"ChCliApi: ChCliRecvProfessions(): agent 7 has professions " +
                                            std::to_wstring(c.primary) + L" and " + std::to_wstring(c.secondary) +
                                            L", past the table";
        EXPECT_EQ(1, log.Count(line.c_str()));
        EXPECT_EQ(1u, ChCliProfGetPrimary(7));
        EXPECT_EQ(2u, ChCliProfGetSecondary(7));
        EXPECT_EQ(0u, ChCliProfGetKindFlag(7));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
    }
}

// Eighteen collected words feed a reset of 3 samples for mask 0b101, teams 0 and 2. That is 3
// samples times 3 words times 2 teams: team 0 takes 1..9 and team 2 takes 10..18, and team 1 stays
// empty.
TEST_F(ChCliRelayTest, ScoresBuildTheHistoryFromTheCollectedValues) {
    Collect(1, 9);
    Collect(10, 18);
    EXPECT_TRUE(ChCliRecvScores(3, 0b101));
    EXPECT_EQ((Lines{"event 10000159"}), ChCliHeard::Take());
    // A reset uses up the collected words and releases their storage: both count and capacity are
    // 0.
    EXPECT_EQ(0u, Context()->scoreList.count);
    EXPECT_EQ(0u, Context()->scoreList.capacity);
    EXPECT_EQ((std::vector<uint32_t>{1, 4, 7}), Column(0, 0));
    EXPECT_EQ((std::vector<uint32_t>{3, 6, 9}), Column(0, 2));
    EXPECT_EQ((std::vector<uint32_t>{}), Column(1, 0));
    EXPECT_EQ((std::vector<uint32_t>{11, 14, 17}), Column(2, 1));
    // From cursor 1 the next filled row is 2, and the cursor moves to 3, past it. With nothing
    // left, the call returns 0.
    uint32_t cursor = 1;
    EXPECT_EQ(2u, ScoreSamplesNextRow(&cursor));
    EXPECT_EQ(3u, cursor);
    EXPECT_EQ(0u, ScoreSamplesNextRow(&cursor));
    // The score windows read the same through the character client's doors.
    cursor = 1;
    EXPECT_EQ(2u, ChCliNextScore(&cursor));
    EXPECT_EQ(0u, ChCliNextScore(&cursor));
    Array<uint32_t> cells;
    ChCliGetScoreCell(2, 1, &cells);
    EXPECT_EQ((std::vector<uint32_t>{11, 14, 17}), std::vector<uint32_t>(cells.begin(), cells.end()));

    // Six words append sample 3 for teams 0 and 2: 19, 20, 21 go to team 0 and 22, 23, 24 go to
    // team 2. The event then carries the new count 4.
    Collect(19, 24);
    EXPECT_TRUE(ChCliRecvScoreHistory(3, 0b101));
    EXPECT_EQ((Lines{"event 1000015a 4"}), ChCliHeard::Take());
    EXPECT_EQ((std::vector<uint32_t>{1, 4, 7, 19}), Column(0, 0));
    EXPECT_EQ((std::vector<uint32_t>{12, 15, 18, 24}), Column(2, 2));
    EXPECT_EQ(4u, ScoreSamplesGetCount());
    EXPECT_EQ(0u, Context()->scoreList.count);
    EXPECT_NE(0u, Context()->scoreList.capacity);  // kept for the next values

    // A reset replaces every row: team 1 alone now.
    Collect(30, 32);
    EXPECT_TRUE(ChCliRecvScores(1, 0b10));
    ChCliHeard::Take();
    EXPECT_EQ((std::vector<uint32_t>{}), Column(0, 0));
    EXPECT_EQ((std::vector<uint32_t>{31}), Column(1, 1));
    cursor = 0;
    EXPECT_EQ(1u, ScoreSamplesNextRow(&cursor));
}

// Score messages that do not fit the history are the server's error: one
// line, no event, the history as it was, and the collected words used up.
TEST_F(ChCliRelayTest, ScoreMessagesThatDoNotFitAreRefused) {
    // Every case starts from 2 samples for teams 0 and 1 built from 1..12, so team 0's column 0 is
    // {1, 4} and team 1's is {7, 10}.
    static const struct {
        const char* name;
        uint32_t words;  // collected before
        bool reset;      // 0xC2 (else 0xC3)
        uint32_t a, mask;
        const wchar_t* logged;
    } kCases[] = {
        {"reset one word short", 17, true, 3, 0b101,
         L"ChCliApi: ScoreSamplesReset(): 3 samples for mask 0x5 need 18 words, 17 came"},
        {"reset one word over", 7, true, 2, 0b1, L"ChCliApi: ScoreSamplesReset(): 2 samples for mask 0x1 need 6 words, 7 came"},
        {"append short", 3, false, 2, 0b11, L"ChCliApi: ScoreSamplesAppend(): mask 0x3 needs 6 words, 3 came"},
        {"append at a gap", 6, false, 5, 0b11, L"ChCliApi: ScoreSamplesAppend(): sample 5 where the history holds 2"},
        {"append again at the last", 6, false, 1, 0b11, L"ChCliApi: ScoreSamplesAppend(): sample 1 where the history holds 2"},
    };
    // The relay still returns true. Its content is refused inside the score store, so the check is
    // the single log line, no event, an emptied word list and an unchanged history.
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        Collect(1, 12);
        ASSERT_TRUE(ChCliRecvScores(2, 0b11));
        ChCliHeard::Take();
        // Collects exactly k.words words. A reset needs an exact match, so seven words for 2
        // samples × 3 × 1 team fail as surely as too few.
        Collect(100, 100 + k.words - 1);
        LogWatch log;
        EXPECT_TRUE(k.reset ? ChCliRecvScores(k.a, k.mask) : ChCliRecvScoreHistory(k.a, k.mask));
        EXPECT_EQ(1, log.Count(k.logged));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
        EXPECT_EQ(0u, Context()->scoreList.count);
        EXPECT_EQ(2u, ScoreSamplesGetCount());
        EXPECT_EQ((std::vector<uint32_t>{1, 4}), Column(0, 0));
        EXPECT_EQ((std::vector<uint32_t>{7, 10}), Column(1, 0));
    }
}

// Counts the server makes up: a reset of no team with the largest count,
// then the sample that count names (whose next index wraps to 0), a count
// past the history's bound, and words collected past any reset's use.
TEST_F(ChCliRelayTest, ScoreCountsPastTheBoundAreRefused) {
    // A reset of 0xFFFFFFFF samples is past the 4096 bound. An append at index 0xFFFFFFFF does not
    // match a history of 0 samples. Both leave the history empty.
    LogWatch log;
    EXPECT_TRUE(ChCliRecvScores(0xFFFFFFFFu, 0));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ScoreSamplesReset(): 4294967295 samples, at most 4096"));
    Collect(1, 3);
    EXPECT_TRUE(ChCliRecvScoreHistory(0xFFFFFFFFu, 0b1));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ScoreSamplesAppend(): sample 4294967295 where the history holds 0"));
    EXPECT_EQ(0u, ScoreSamplesGetCount());
    EXPECT_EQ((std::vector<uint32_t>{}), Column(0, 0));

    // The last sample the bound allows, then one past it.
    EXPECT_TRUE(ChCliRecvScores(kChCliScoreSampleMax - 1, 0));
    ChCliHeard::Take();
    Collect(1, 3);
    // Appending at index 4095 fills the history to kChCliScoreSampleMax, 4096, as the event's
    // count shows. An append at index 4096 is then refused.
    EXPECT_TRUE(ChCliRecvScoreHistory(kChCliScoreSampleMax - 1, 0b10));
    EXPECT_EQ((Lines{"event 1000015a 4096"}), ChCliHeard::Take());
    Collect(4, 6);
    EXPECT_TRUE(ChCliRecvScoreHistory(kChCliScoreSampleMax, 0b10));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ScoreSamplesAppend(): sample 4096, at most 4095"));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    EXPECT_EQ(kChCliScoreSampleMax, ScoreSamplesGetCount());

    // The collected words stop at what the largest reset uses.
    std::vector<uint32_t> words(kChCliScoreValuesMax, 7);
    for (uint32_t n = 0; n < kChCliScoreWordsMax / kChCliScoreValuesMax; ++n)
        ASSERT_TRUE(ChCliRecvScoreValues(uint32_t(words.size()), words.data()));
    EXPECT_FALSE(ChCliRecvScoreValues(1, words.data()));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvScoreValues(): 1 words on 393216 collected, more than 393216"));
    EXPECT_EQ(kChCliScoreWordsMax, Context()->scoreList.count);
}

// Agents 7 and 8 each get attributes (10 and 30 points, totals 20 and 40), tagged values and a
// skill bar. Agent 9 has only a tagged value.
TEST_F(ChCliRelayTest, AgentGoneLeavesEveryStoreInOrder) {
    ChCliProfSet(7, 1, 0, 0);
    ASSERT_TRUE(ChCliRecvAttribCreate(7, 10, 20));
    ChCliProfSet(8, 2, 0, 0);
    ASSERT_TRUE(ChCliRecvAttribCreate(8, 30, 40));
    ASSERT_TRUE(ChCliRecvTaggedValue(7, 1));
    ASSERT_TRUE(ChCliRecvTaggedValue(8, 2));
    // A second value for key 7 updates both entries for 7, so the list reads 7=3 twice.
    ASSERT_TRUE(ChCliRecvTaggedValue(7, 3));
    ASSERT_TRUE(ChCliRecvTaggedValue(9, 4));
    ASSERT_EQ("7=3 8=2 7=3 9=4 ", Tagged());
    ASSERT_EQ(20, ChCliAttribGetPointsTotal(7));
    const uint32_t skills[1] = {6}, copies[1] = {0};
    ASSERT_TRUE(SkillBarSetAll(7, 1, skills, copies, 1));
    ASSERT_TRUE(SkillBarSetAll(8, 1, skills, copies, 1));
    ChCliHeard::Take();

    // Attributes, professions, buffs, heroes and pets are this module's; the
    // skill store is told in between, and morale, observers and scores are not.
    EXPECT_TRUE(ChCliRecvAgentGone(7));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    uint32_t slot;
    EXPECT_FALSE(SkillBarFindSlot(7, 6, 0, &slot));
    EXPECT_TRUE(SkillBarFindSlot(8, 6, 0, &slot));
    EXPECT_EQ(0, ChCliAttribGetPointsTotal(7));
    EXPECT_EQ(11u, ChCliProfGetPrimary(7));
    // One entry for 7 is removed by moving the last entry, 9=4, into index 0. The second 7=3 entry
    // stays where it was.
    EXPECT_EQ("9=4 8=2 7=3 ", Tagged());  // the last entry took the first 7's place
    EXPECT_EQ(40, ChCliAttribGetPointsTotal(8));
    EXPECT_EQ(2u, ChCliProfGetPrimary(8));

    // An agent no store knows: the other stores are told, nothing kept here changes.
    EXPECT_TRUE(ChCliRecvAgentGone(99));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    EXPECT_TRUE(SkillBarFindSlot(8, 6, 0, &slot));
    EXPECT_EQ("9=4 8=2 7=3 ", Tagged());
    EXPECT_EQ(40, ChCliAttribGetPointsTotal(8));
    EXPECT_EQ(30, ChCliAttribGetPoints(8));
    EXPECT_EQ(2u, ChCliProfGetPrimary(8));
}

}  // namespace
