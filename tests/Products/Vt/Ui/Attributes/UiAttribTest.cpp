/*
 * Tests the character attribute tooltip and the character stat rows by comparing their text with
 * words encoded independently from the same text ids and arguments. The fixture swaps in a
 * three-row attribute table and blank profession rows, serves a string file whose every entry is
 * "x", sizes the frame system's window and gives both agents professions 1 and 2; TearDown undoes
 * this in reverse order. Each attribute test creates an agent's attributes, builds a tip frame
 * through Tip, reads it with Shown and checks it against a buffer built with TextAppendToBuffer.
 * The stat tests feed values through SetStats and read a row's label, value and tip.
 */
#include "UiAttrib.h"
#include "Array.h"
#include "ChCli.h"
#include "ChCliAttrib.h"
#include "ChCliHero.h"
#include "ConstChar.h"
#include "ConstItem.h"
#include "ConstTableSwap.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "EncodedWords.h"
#include "ExeTime.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "FrTime.h"
#include "FrTip.h"
#include "LiveObjectCheck.h"
#include "LogLines.h"
#include "MsCli.h"
#include "Prop.h"
#include "StringFileWriter.h"
#include "TextMemoryFile.h"
#include "TextApi.h"
#include "UiGroup.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr AgentId kAgent = 7, kOtherAgent = 8;
constexpr uint32_t kAttrib = 1;
constexpr uint32_t kName = 801, kDescription = 802;
constexpr uint32_t kStrings = 1024;  // every id the tips show lies below

// Attribute 1 belongs to profession 1 and is not its primary one, so that
// agent 7 (profession 1/2) can raise it.
const ConstItem::CAttrib kAttribs[] = {
    {1, 0, 803, 804, 1}, {1, 1, kName, kDescription, 0}, {2, 2, 805, 806, 1},
};

class UiAttrib : public testing::Test {
protected:
    PropContext* props = nullptr;
    LiveObjectCheck live;
    // Eleven zero-filled profession rows replace the profession table while the fixture lives, as
    // kAttribs replaces the attribute table on the next line.
    std::vector<ConstChar::CProfession> professionRows = std::vector<ConstChar::CProfession>(11);
    ConstTableSwap<ConstItem::CAttrib> attribs{ConstAttribTable(), kAttribs};
    ConstTableSwap<ConstChar::CProfession> professions{ConstCharProfessionTable(), professionRows};

    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        TestTextFile::ServeOneFile(7103, kStrings);
        StringFileWriter writer;
        // Every id below kStrings gets the text "x", so each id that the tips and the expected
        // buffers encode resolves to a string.
        for (uint32_t id = 0; id < kStrings; ++id)
            writer.Packed(L"x");
        TestTextFile::s_file = {writer.Bytes(), true};
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        int32_t size[2] = {1280, 960};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        // A 1280 by 960 window-size event gives the frames a screen to lay out and show tips on.
        FrOnWindowSize(&info, size);
        // Both agents get professions 1 and 2, which the comment on kAttribs needs for attribute 1
        // to be raisable.
        ChCliProfSet(kAgent, 1, 2, 0);
        ChCliProfSet(kOtherAgent, 1, 2, 0);
    }
    void TearDown() override {
        // Teardown runs in reverse of SetUp: the frames go first, then the text cache is ticked
        // and loses its file ops before the live-object check finishes.
        FrShutdown();
        TextCacheTick(32);
        TextCacheSetFileOps(nullptr);
        live.Finish();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    static HFrame Tip(uint32_t style, AgentId agent = kAgent) {
        // The record names the agent and attribute 1; the tip proc receives its address as
        // creation data.
        GmTipCharAttribRecord record = {agent, kAttrib};
        return FrCreate(0, style, 3, GmTipCharAttribProc, uintptr_t(&record), nullptr);
    }
    // Reads the source of the tip's first child, the multi-line text control, and widens each
    // wchar_t to a 16-bit word so it compares with encoded text.
    static Words Shown(HFrame tip) {
        Array<wchar_t> text;
        CtlTextMlGetSource(FrGetChild(tip, 0), &text);
        Words words;
        for (wchar_t c : text)
            words.push_back(uint16_t(c));
        return words;
    }
    // Appends the line break that separates two lines of the expected text.
    static void NewLine(Array<uint16_t>* text) { TextAppendToBuffer(text, 8, 7, L"\n", 0); }
};

// Expected texts are built line by line from the ids and arguments each
// style shows; rank costs are the rule's: raising from 2 costs 3, from 0
// costs 1; lowering from 2 gives back 2.
TEST_F(UiAttrib, LinesByStyle) {
    ASSERT_NE(0u, MsCliGetMissionMap());  // no map: lowering is not free here
    ASSERT_EQ(0u, MsCliGetStateFlags() & 1);
    const uint16_t* name = TextEncodeString(kName);
    static const struct {
        const char* what;
        int32_t base, current;
        uint32_t unspent, style;
        std::vector<uint32_t> lines;  // text ids, in order
    } kCases[] = {
        {"equal", 2, 2, 50, 0x1000, {707}},
        {"raised by a bonus", 2, 4, 50, 0x1000, {708}},
        {"none yet reads as 0", 0, -2, 50, 0x1000, {707}},
        {"lower", 2, 2, 50, 0x2000, {709, 710}},
        {"raise", 2, 2, 50, 0x4000, {711}},
        {"raise, short of points", 2, 2, 1, 0x4000, {711, 712}},
        {"all three in order", 2, 4, 1, 0x7000, {708, 709, 710, 711, 712}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ChCliAttribCreate(kAgent, c.unspent, 300));
        ASSERT_TRUE(ChCliAttribSetOne(kAgent, kAttrib, uint32_t(c.base), uint32_t(c.current)));
        const ChCliAttribRow* row = ChCliGetAgentAttribute(kAgent, kAttrib);
        ASSERT_TRUE(row);
        uint32_t base = uint32_t(c.base), current = c.current < 0 ? 0 : uint32_t(c.current);
        // Both costs come from the row the client computed: rankCost is what lowering gives back,
        // nextRankCost what raising costs.
        uint32_t refund = uint32_t(row->rankCost), cost = uint32_t(row->nextRankCost);
        Array<uint16_t> expected;
        for (uint32_t id : c.lines) {
            if (expected.count)
                NewLine(&expected);
            if (id == 707 || id == 708)
                TextAppendToBuffer(&expected, id, 1, base, 2, current, 10, name, 0);
            else if (id == 709)
                TextAppendToBuffer(&expected, id, 1, refund, 2, base, 3, base - 1, 10, name, 0);
            else if (id == 711)
                TextAppendToBuffer(&expected, id, 1, cost, 2, base, 3, base + 1, 10, name, 0);
            else if (id == 712)
                TextAppendToBuffer(&expected, id, 10, name, 1, cost - c.unspent, 0);
            else
                TextAppendIdToBuffer(&expected, id);
        }
        HFrame tip = Tip(c.style);
        EXPECT_EQ(WordsOf(expected.data), Shown(tip));
        FrDestroy(tip);
        // Removing the agent lets the next case create its attributes afresh.
        ChCliAttribRemoveAgent(kAgent);
    }
}

TEST_F(UiAttrib, PlainTipIsNameAndDescription) {
    ASSERT_TRUE(ChCliAttribCreate(kAgent, 10, 300));
    Array<uint16_t> expected;
    TextAppendIdToBuffer(&expected, kName);
    // Text id 2 joins the name and the description.
    TextAppendIdToBuffer(&expected, 2);
    TextAppendIdToBuffer(&expected, kDescription);
    HFrame tip = Tip(0);
    EXPECT_EQ(WordsOf(expected.data), Shown(tip));
    FrDestroy(tip);
}

// Only its own agent's changes refill the tip.
TEST_F(UiAttrib, RefreshesOnItsAgentOnly) {
    ASSERT_TRUE(ChCliAttribCreate(kAgent, 50, 300));
    ASSERT_TRUE(ChCliAttribCreate(kOtherAgent, 50, 300));
    ASSERT_TRUE(ChCliAttribSetOne(kAgent, kAttrib, 2, 2));
    ASSERT_TRUE(ChCliAttribSetOne(kOtherAgent, kAttrib, 2, 2));
    HFrame tip = Tip(0x1000);
    Words before = Shown(tip);
    // Changes to agent 8's attribute and points must leave agent 7's tip untouched.
    ASSERT_TRUE(ChCliAttribSetOne(kOtherAgent, kAttrib, 5, 6));
    ASSERT_TRUE(ChCliAttribSetPoints(kOtherAgent, 3));
    EXPECT_EQ(before, Shown(tip));
    ASSERT_TRUE(ChCliAttribSetOne(kAgent, kAttrib, 3, 5));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(708, 1, 3u, 2, 5u, 10, TextEncodeString(kName), 0)), Shown(tip));
    FrDestroy(tip);

    // The points broadcast refills a raise tip, whose shortfall line depends on them.
    HFrame raise = Tip(0x4000);
    // This is read after base became 3, so it is the cost of reaching 4.
    const uint32_t cost = uint32_t(ChCliGetAgentAttribute(kAgent, kAttrib)->nextRankCost);
    Words plenty = Shown(raise);
    ASSERT_TRUE(ChCliAttribSetPoints(kAgent, 0));
    Array<uint16_t> expected;
    TextAppendToBuffer(&expected, 711, 1, cost, 2, 3u, 3, 4u, 10, TextEncodeString(kName), 0);
    NewLine(&expected);
    TextAppendToBuffer(&expected, 712, 10, TextEncodeString(kName), 1, cost, 0);
    EXPECT_NE(plenty, Shown(raise));
    EXPECT_EQ(WordsOf(expected.data), Shown(raise));
    FrDestroy(raise);
}

// ---- stat rows

Words TextSource(HFrame text) {
    Array<wchar_t> source;
    FrSend(text, kCtlTextGetSource, {}, &source);
    Words words;
    for (wchar_t c : source)
        words.push_back(uint16_t(c));
    return words;
}

void SetStats(std::initializer_list<std::pair<uint32_t, uint32_t>> values) {
    // The array is static, so its values persist between calls and tests: a later call changes
    // only the stats it names, and the others keep what earlier calls set.
    static uint32_t stats[kChCliStatCount] = {};
    for (auto [stat, value] : values)
        stats[stat] = value;
    ASSERT_TRUE(ChCliRecvCharStats(stats));
}

TEST_F(UiAttrib, StatRowLabelValueAndTip) {
    static const struct {
        uint32_t stat, label, tip;
        bool logs;
    } kCases[] = {{9, 768, 769, false}, {13, 772, 773, false}, {5, 3, 3, true}};
    // Stat 13 reads 300 against a mark of 1000 in stat 14, so its tip shows 1000 - 300 = 700 and
    // the mark.
    SetStats({{5, 11}, {9, 22}, {13, 300}, {14, 1000}});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stat);
        LogLines log;
        HFrame stat = FrCreate(0, 0, 4, GmCharStatProc, uintptr_t(&c.stat), nullptr);
        FrSetRect(stat, {100, 100}, {200, 20});
        HFrame row = FrGetChild(stat, 0);
        ASSERT_NE(0u, row);
        EXPECT_EQ(WordsOf(TextEncodeString(c.label)), TextSource(FrGetChild(row, 0)));
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(kUiStatPositiveText, 1, ChCliGetCharStat(c.stat), 0)),
                  TextSource(FrGetChild(row, 1)));
        // Only stat 5, which has no name, logs, and its label and tip fall back to text id 3.
        EXPECT_EQ(c.logs ? 1 : 0, log.Count(L"GmCharStat has no name for stat 5.", 2));
        FrShowTip(row);
        HFrame tip = FrGetChild(0, -1);
        ASSERT_NE(0u, tip);
        Array<wchar_t> text;
        CtlTextMlGetSource(FrGetChild(tip, 0), &text);
        Words words;
        for (wchar_t ch : text)
            words.push_back(uint16_t(ch));
        const uint16_t* expected =
            c.stat == 13 ? TextEncodeStringArgs(773, 1, 700u, 2, 1000u, 0) : TextEncodeString(c.tip);
        EXPECT_EQ(WordsOf(expected), words);
        // Hiding the tip before destroying the frame leaves no tip open for the next case.
        FrShowTip(0);
        FrDestroy(stat);
    }
}

TEST_F(UiAttrib, StatValueAndExperienceTipFollowTheStats) {
    SetStats({{13, 300}, {14, 1000}});
    const uint32_t stat = 13;
    HFrame frame = FrCreate(0, 0, 4, GmCharStatProc, uintptr_t(&stat), nullptr);
    FrSetRect(frame, {100, 100}, {200, 20});
    HFrame row = FrGetChild(frame, 0);
    FrShowTip(row);
    HFrame tip = FrGetChild(0, -1);
    ASSERT_NE(0u, tip);
    auto shown = [&] {
        Array<wchar_t> text;
        CtlTextMlGetSource(FrGetChild(tip, 0), &text);
        Words words;
        for (wchar_t ch : text)
            words.push_back(uint16_t(ch));
        return words;
    };
    // With stat 14 raised to 1500, the open tip refills to 1500 - 300 = 1200 while the value row
    // keeps 300.
    SetStats({{14, 1500}});  // only the next level's mark moves
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(773, 1, 1200u, 2, 1500u, 0)), shown());
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(kUiStatPositiveText, 1, 300u, 0)), TextSource(FrGetChild(row, 1)));
    // Stat 13 moving to 400 gives 1500 - 400 = 1100 in the tip, and the value row follows to 400.
    SetStats({{13, 400}});
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(773, 1, 1100u, 2, 1500u, 0)), shown());
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(kUiStatPositiveText, 1, 400u, 0)), TextSource(FrGetChild(row, 1)));
    FrShowTip(0);
    FrDestroy(frame);
}

}  // namespace
