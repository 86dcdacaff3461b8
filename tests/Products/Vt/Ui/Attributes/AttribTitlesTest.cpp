#include "UiAllStrings.h"
#include "Attrib.h"
#include "ChCli.h"
#include "ChCliHero.h"
#include "ConstChar.h"
#include "ConstTableSwap.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlPage.h"
#include "CtlProgress.h"
#include "CtlView.h"
#include "GmSkHelpersLocal.h"
#include "InvLocal.h"
#include "Prop.h"
#include "TextApi.h"
#include <cstring>
#include <string>
#include <vector>

// The titles page of the Attributes window over a character client of the
// test's own: its order, bars, texts and the displayed title's button.

namespace {

using Words = std::vector<uint32_t>;  // flags, points, track, start, next, threshold, max, display
constexpr uint32_t kDone = 0xFFFFFFFFu;

TEST(AttribTitleRules, ProgressByKind) {
    static const struct {
        Words words;
        uint32_t value, maximum;
    } kCases[] = {
        {{1, 1234, 1, 0, 2, 2000, 0, 0}, 1000, 1000},    // tenths stop at 1000
        {{1, 500, 1, 0, 2, 2000, 0, 0}, 500, 1000},
        {{0, 800, 2, 500, 0, kDone, 0, 0}, 1, 1},        // complete
        {{2, 800, 2, 500, 0, kDone, 0, 0}, 1, 1},
        {{0, 150, 1, 100, 2, 500, 0, 0}, 50, 400},       // points into the track
        {{0, 50, 1, 100, 2, 500, 0, 0}, 0, 400},         // server values out of order: empty, not wrapped
        {{0, 150, 1, 100, 2, 90, 0, 0}, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.words[0] << " " << c.words[1] << " " << c.words[5]);
        const AttribTitleFill fill = AttribTitleProgress(c.words.data());
        EXPECT_EQ(c.value, fill.value);
        EXPECT_EQ(c.maximum, fill.maximum);
    }
}

TEST(AttribTitleRules, OrderCompleteThenClassThenThresholdThenProgress) {
    const Words done = {0, 800, 2, 500, 0, kDone, 0, 0};
    const Words whole = {0, 150, 1, 100, 2, 500, 0, 0};     // 50 of 400
    const Words wholeFar = {0, 300, 1, 100, 2, 500, 0, 0};  // 200 of 400
    const Words tenths = {1, 150, 1, 100, 2, 500, 0, 0};
    static const struct {
        const Words* a;
        uint32_t thresholdA;
        const Words* b;
        uint32_t thresholdB;
        bool after;
    } kCases[] = {
        {&whole, 100, &done, 100, true},     {&done, 100, &whole, 100, false},  // complete first
        {&tenths, 100, &whole, 100, true},   {&whole, 100, &tenths, 100, false},  // classes 0, 1, 2
        {&whole, 0, &tenths, 100, true},     {&done, 0, &done, 100, true},
        {&whole, 100, &whole, 500, true},    {&whole, 500, &whole, 100, false},  // higher threshold first
        {&whole, 100, &wholeFar, 100, true}, {&wholeFar, 100, &whole, 100, false},  // further along first
        {&whole, 100, &whole, 100, true},  // equal: a after b
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << (&c - kCases));
        EXPECT_EQ(c.after, AttribTitleCompare(c.a->data(), c.thresholdA, c.b->data(), c.thresholdB));
    }
}

std::u16string Str(const uint16_t* encoded) {
    return encoded ? std::u16string(reinterpret_cast<const char16_t*>(encoded)) : u"(none)";
}
const wchar_t* Wide(const uint16_t* encoded) { return reinterpret_cast<const wchar_t*>(encoded); }

class AttribTitles : public UiTest::UiAllTexts {
protected:
    static inline std::vector<std::pair<uint32_t, Words>> s_sent;
    ConstTableSwap<ConstChar::CTitle> titleRows{ConstTitleTable(), TitleRows()};
    int32_t savedPage = 0;

    static std::vector<ConstChar::CTitle> TitleRows() {
        std::vector<ConstChar::CTitle> rows(12);
        for (uint32_t i = 0; i < rows.size(); ++i)
            rows[i] = {i, 40000 + i};
        return rows;
    }
    static void Outlet(uint32_t id, uint32_t size, const void* fields) {
        Words words(size / 4);
        if (size >= 4)
            memcpy(words.data(), fields, words.size() * 4);
        s_sent.push_back({id, words});
    }
    void SetUp() override {
        UiAllTexts::SetUp();
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        ChCliAttach(Outlet);
        s_sent.clear();
        savedPage = AttribRememberedPage();
        AttribSetRememberedPage(kAttribPageTitles);
        // Tracks: 1 and 2 ranks with thresholds, 3 a rank without one, 4
        // the track titles show from.
        Track(1, 0, 100, 5101);
        Track(2, 0, 500, 5102);
        Track(3, 0, 0, 5103);
        Track(4, 0, 900, 5104);
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        AttribSetRememberedPage(savedPage);
        ChCliDetach();
        ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
        PropSet(kPropSlotCharacter, nullptr);
        UiAllTexts::TearDown();
    }
    static void Track(uint32_t track, uint32_t flags, uint32_t threshold, uint32_t nameId) {
        ASSERT_TRUE(ChCliRecvNote(track, flags, threshold, Wide(TextEncodeString(nameId))));
    }
    // A title whose bar line is text 5000 + title and tooltip 6000 + title.
    static void Title(uint32_t title, const Words& words) {
        ASSERT_TRUE(ChCliRecvTitle(title, words.data(), Wide(TextEncodeString(5000 + title)),
                                   Wide(TextEncodeString(6000 + title))));
    }
    HFrame OpenPage() {
        HFrame window = FrCreate(parent, 0x20, 17, AttribFrameProc, 0, nullptr);
        FrSetRect(window, {100, 100}, {400, 500});
        FrLayoutAll();
        HFrame page = 0;
        FrSend(FrGetChild(window, kAttribChildPages), kCtlPageGetFrame, uint32_t(kAttribPageTitles), &page);
        return page;
    }
    static HFrame List(HFrame page) { return CtlViewGetContent(FrGetChild(page, kAttribTitlesView)); }
    static std::vector<int32_t> Order(HFrame page) {
        std::vector<int32_t> ids;
        HFrame list = List(page);
        for (HFrame f = FrGetChildByOrder(list, kFrFirstChild, 0); f; f = FrGetChildByOrder(list, kFrNextChild, f))
            ids.push_back(FrGetChildId(f));
        return ids;
    }
    static HFrame Row(HFrame page, uint32_t title) { return CtlFrameListGetItem(List(page), int32_t(title)); }
    static uint32_t Bar(HFrame row, uint32_t code = kCtlProgressGetValue.code) {
        uint32_t v = 9999;
        FrSendMessage(FrGetChild(row, kAttribTitleBar), code, 0, uintptr_t(&v));
        return v;
    }
};

// Titles with points, complete first, then by class; a title that gains
// points joins at its place and one that moves on is sorted again.
TEST_F(AttribTitles, RowsInOrderAndResortedOnChanges) {
    Title(3, {0, 150, 1, 100, 2, 500, 1000, 1});
    Title(5, {0, 800, 2, 500, 0, kDone, 1000, 1});
    Title(7, {1, 1234, 3, 0, 4, 900, 1000, 1});
    Title(9, {0, 0, 1, 100, 2, 500, 1000, 1});  // no points: not listed
    HFrame page = OpenPage();
    ASSERT_TRUE(page);
    EXPECT_EQ((std::vector<int32_t>{5, 3, 7}), Order(page));
    EXPECT_EQ(0u, FrGetChild(Row(page, 7), kAttribTitleDivider)) << "the last row has no divider";
    EXPECT_NE(0u, FrGetChild(Row(page, 5), kAttribTitleDivider));
    EXPECT_EQ(50u, Bar(Row(page, 3)));
    EXPECT_EQ(400u, Bar(Row(page, 3), kCtlProgressGetMaximum.code));
    EXPECT_EQ(1u, Bar(Row(page, 5)));
    EXPECT_EQ(1u, Bar(Row(page, 5), kCtlProgressGetMaximum.code));
    EXPECT_EQ(1000u, Bar(Row(page, 7)));

    Title(9, {0, 300, 1, 100, 2, 500, 1000, 1});  // 200 of 400: ahead of title 3
    EXPECT_EQ((std::vector<int32_t>{5, 9, 3, 7}), Order(page));
    ASSERT_TRUE(ChCliRecvTitleValue(3, 480));  // 380 of 400
    EXPECT_EQ((std::vector<int32_t>{5, 3, 9, 7}), Order(page));
    EXPECT_EQ(380u, Bar(Row(page, 3)));
    EXPECT_EQ(0u, FrGetChild(Row(page, 7), kAttribTitleDivider));
    EXPECT_NE(0u, FrGetChild(Row(page, 9), kAttribTitleDivider));
}

// The bar line takes the title's first text as its format; the track line
// decorates the track reached; the tooltip tells what the next track needs
// and, below the display track, from which track it can be displayed.
TEST_F(AttribTitles, TextsOfATitle) {
    Title(3, {0, 150, 1, 100, 2, 500, 1000, 1});
    Title(4, {2, 150, 1, 100, 2, 500, 1000, 4});  // points and threshold; shown from track 4
    Title(5, {0, 800, 2, 500, 0, kDone, 1000, 1});
    Title(6, {2, 800, 2, 500, 0, kDone, 1000, 1});
    Title(7, {1, 1234, 3, 0, 4, 900, 1000, 1});
    auto idWords = [](uint32_t id) { return TextEncodeString(id); };
    auto bar = [&](uint32_t title, const uint16_t* p) {
        return Str(TextEncodeIdWordsArgs(idWords(5000 + title), 10, p, 0));
    };
    EXPECT_EQ(bar(3, TextEncodeStringArgs(4, 1, 150, 0)), Str(AttribTitleBarText(3)));
    EXPECT_EQ(bar(4, TextEncodeStringArgs(32924, 1, 150, 2, 500, 0)), Str(AttribTitleBarText(4)));
    EXPECT_EQ(bar(6, TextEncodeStringArgs(32924, 1, 800, 2, 500, 0)), Str(AttribTitleBarText(6)))
        << "a complete title shows its track's start";
    EXPECT_EQ(bar(7, TextEncodeStringArgs(33145, 1, 123, 2, 4, 0)), Str(AttribTitleBarText(7)));

    EXPECT_EQ(Str(reinterpret_cast<const uint16_t*>(ChCliGetNoteText(1, 0, 1))), Str(AttribTitleTrackText(3)));
    EXPECT_EQ(Str(TextEncodeStringArgs(30909, 10, TextEncodeString(40007), 0)), Str(AttribTitleTrackText(7)))
        << "a track without a threshold shows the title's name";

    const uint16_t* next = TextEncodeString(5102);
    EXPECT_EQ(Str(TextEncodeIdWordsArgs(idWords(6003), 10, next, 11, TextEncodeStringArgs(4, 1, 500, 0), 0)),
              Str(AttribTitleTipText(3)));
    const uint16_t* tip4 =
        TextEncodeIdWordsArgs(idWords(6004), 10, next, 11, TextEncodeStringArgs(4, 1, 500, 0), 0);
    EXPECT_EQ(Str(TextEncodeAppendArgs(TextEncodeAppend(tip4, 7), 32619, 10, TextEncodeString(5104), 0)),
              Str(AttribTitleTipText(4)));
    EXPECT_EQ(Str(TextEncodeStringArgs(27531, 10, TextEncodeString(5102), 11, TextEncodeString(40005), 0)),
              Str(AttribTitleTipText(5)));
}

// Texts from the server that are no encoded strings are refused with a
// line in the log: no bar line, and a tooltip without content.
TEST_F(AttribTitles, UnusableServerTextsAreRefused) {
    const Words words = {0, 150, 1, 100, 2, 500, 1000, 1};
    ASSERT_TRUE(ChCliRecvTitle(3, words.data(), L"\x0001", L"\x0001"));
    EXPECT_EQ(u"(none)", Str(AttribTitleBarText(3)));
    EXPECT_EQ(Str(TextEncodeString(1)), Str(AttribTitleTipText(3)));
    Title(8, {0, 150, 1, 100, 11, 500, 1000, 1});  // its next track was never described
    EXPECT_EQ(Str(TextEncodeString(1)), Str(AttribTitleTipText(8)));
    HFrame page = OpenPage();
    EXPECT_EQ(2u, Order(page).size());
}

// The button shows from the display track on, is checked for the displayed
// track, and sends the choice: a press on the checked one clears it.
TEST_F(AttribTitles, TheButtonChoosesTheDisplayedTitle) {
    Title(3, {0, 150, 1, 100, 2, 500, 1000, 1});
    Title(4, {0, 150, 1, 100, 2, 500, 1000, 4});
    Title(5, {0, 800, 2, 500, 0, kDone, 1000, 1});
    ASSERT_TRUE(ChCliRecvPlayerRank(0, 1));  // the own player (number 0 without a map) displays track 1
    HFrame page = OpenPage();
    auto button = [&](uint32_t title) { return FrGetChild(Row(page, title), kAttribTitleButton); };
    auto checked = [&](uint32_t title) {
        uint32_t c = 9;
        FrSend(button(title), kCtlBtnGetChecked, {}, &c);
        return c;
    };
    EXPECT_EQ(1u, checked(3));
    EXPECT_EQ(0u, checked(5));
    EXPECT_FALSE(FrIsShown(button(4))) << "below its display track";
    EXPECT_TRUE(FrIsShown(button(5)));

    FrSend(button(5), kCtlBtnClick);
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(0x5Eu, s_sent[0].first);
    ASSERT_FALSE(s_sent[0].second.empty());
    EXPECT_EQ(5u, s_sent[0].second[0]);
    s_sent.clear();
    FrSend(button(3), kCtlBtnClick);
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(0x5Fu, s_sent[0].first);

    // The server's answer re-checks the buttons.
    ASSERT_TRUE(ChCliRecvPlayerRank(0, 2));
    EXPECT_EQ(0u, checked(3));
    EXPECT_EQ(1u, checked(5));
}

// Other windows read a held title's rank: the salvage chance takes the
// value of the track a title has reached, the title skills its points of
// the maximum; a title the character lacks gives nothing, and a track that
// is no rank (server data) counts as not held.
TEST_F(AttribTitles, RanksOfHeldTitlesForOtherWindows) {
    Track(8, 0, 3, 5108);
    Track(9, 1, 2, 5109);
    Title(45, {0, 600, 8, 0, 2, 900, 1000, 1});
    Title(47, {0, 600, 9, 0, 2, 900, 1000, 1});
    InvResetServices();
    EXPECT_EQ(3u, InvGetServices().salvageRank(45));
    EXPECT_EQ(0u, InvGetServices().salvageRank(46));
    Title(46, {0, 200, 1, 0, 2, 900, 1000, 1});
    EXPECT_EQ(100u, InvGetServices().salvageRank(46));

    const auto titlePoints = GmSkHelpersRealServices().titlePoints;
    uint32_t points = 0, maximum = 0;
    ASSERT_TRUE(titlePoints(45, &points, &maximum));
    EXPECT_EQ(600u, points);
    EXPECT_EQ(1000u, maximum);
    EXPECT_FALSE(titlePoints(47, &points, &maximum)) << "its track is no rank";
    EXPECT_FALSE(titlePoints(11, &points, &maximum)) << "not held";
}

}  // namespace
