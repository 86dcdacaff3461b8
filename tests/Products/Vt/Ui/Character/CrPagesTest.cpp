/*
 * Tests of the creation root's chapter, profession, sex and name pages, and of CrStateFraming. The
 * fixture reaches a page's card strip and asks the strip which card is selected. It copies the
 * professions the profession page offers and makes the strip report a pick, plain or
 * double-clicked. It also reads a text frame's source as words, so the source can be compared with
 * encoded strings. The checks read the context and the records the root sends, such as 'P' and
 * 'G'.
 */
#include "UiArt.h"
#include "CrPages.h"
#include "CrRootTestSupport.h"
#include "CtlText.h"
#include "EncodedWords.h"
#include "TextApi.h"
#include "UiCardSelect.h"
#include <algorithm>

namespace {

using namespace CrTest;

class CrPages : public CrRootTest {
protected:
    HFrame Strip(int32_t page) const { return FrGetChild(Child(page), kCrPageStrip); }
    int32_t Selected(int32_t page) const {
        // -2 is what comes back if the strip does not write an index.
        int32_t index = -2;
        FrSend(Strip(page), kUiCardGetSelected, {}, &index);
        return index;
    }
    std::vector<uint32_t> Offered() const {
        uint32_t count = 0;
        const uint32_t* list = CrProfessionList(Child(kCharCreateProfession), &count);
        return std::vector<uint32_t>(list, list + count);
    }
    // The strip tells its page of a pick: activate 1 for a double click.
    void Pick(int32_t page, uint32_t index, uint32_t activate) {
        FrNotify(Strip(page), kUiCardNotifySelected, activate, index);
    }
    static Words SourceOf(HFrame text) {
        Array<wchar_t> source;
        FrSend(text, kCtlTextGetSource, {}, &source);
        Words words;
        for (uint32_t i = 0; i < source.Count(); ++i)
            words.push_back(uint16_t(source[i]));
        // An empty source gives a single 0 word rather than no words.
        if (words.empty())
            words.push_back(0);
        return words;
    }
};

// Every test runs once for each start value.
INSTANTIATE_TEST_SUITE_P(Starts, CrPages, testing::Values(kStartBelowHalf, kStartBelowWrap));

// Open leaves chapter 3 chosen: card 2 is selected and the set is 2. A plain pick of card 0 then
// gives chapter 1 and set 0 without leaving the page.
TEST_P(CrPages, TheChapterPageStartsOnChapter3) {
    Open();
    ASSERT_TRUE(Strip(kCharCreateChapter));
    EXPECT_EQ(2, Selected(kCharCreateChapter));
    EXPECT_EQ(3u, Context()->chapter);
    EXPECT_EQ(2u, Context()->set);
    for (uint32_t c = 0; c < 3; ++c) {
        UiCardState state = {};
        EXPECT_TRUE(UiCardGetState(Strip(kCharCreateChapter), c, &state)) << c;
    }
    // A plain pick changes the chapter and stays on the page.
    Pick(kCharCreateChapter, 0, 0);
    EXPECT_EQ(1u, Context()->chapter);
    EXPECT_EQ(0u, Context()->set);
    EXPECT_EQ(uint32_t(kCrPageChapter), Context()->page);
}

// Changing the chapter swaps the offered professions and puts the selection back on card 0. Every
// offered profession has a card with a state.
TEST_P(CrPages, EachChapterOffersItsProfessions) {
    Open();
    static const struct {
        uint32_t chapter;
        std::vector<uint32_t> offered;
    } kCases[] = {
        {1, {1, 2, 3, 4, 5, 6}},
        {2, {1, 2, 3, 4, 5, 6, 7, 8}},
        {3, {1, 2, 3, 4, 5, 6, 9, 10}},
    };
    GoTo(kCrPageProfession);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.chapter);
        CrContextSetChapter(Context(), c.chapter);
        EXPECT_EQ(c.offered, Offered());
        EXPECT_EQ(0, Selected(kCharCreateProfession));
        for (uint32_t i = 0; i < c.offered.size(); ++i) {
            UiCardState state = {};
            EXPECT_TRUE(UiCardGetState(Strip(kCharCreateProfession), i, &state)) << i;
        }
    }
}

TEST_P(CrPages, AChapterChangeRebuildsTheCardsOnProfessionOne) {
    Open();
    GoTo(kCrPageProfession);
    CrContextSetChapter(Context(), 2);
    CrContextOnProfession(Context(), 1);
    Advance(100);
    // Profession 8 is the last card of chapter 2.
    Pick(kCharCreateProfession, 7, 0);
    std::vector<Sent> p = SentOf('P');
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(8u, p.back().b);
    CrContextOnProfession(Context(), 8);
    EXPECT_EQ(Words(WordsOf(TextEncodeString(1008))), SourceOf(FrGetChild(Child(kCharCreateProfession),
                                                                           kCrProfessionNameText)));
    EXPECT_EQ(Words(WordsOf(TextEncodeStringArgs(0x1AB, 10, TextEncodeString(1008), 0))),
              SourceOf(FrGetChild(Child(kCharCreateProfession), kCrProfessionText)));
    HFrame before = Strip(kCharCreateProfession);
    // Back to chapter 3, which has no profession 8: profession 1 again.
    GoTo(kCrPageChapter);
    Advance(100);
    // Card 2 is chapter 3, which does not offer profession 8. The request therefore falls back to
    // profession 1 in chapter 3, and the profession strip is built anew.
    Pick(kCharCreateChapter, 2, 0);
    p = SentOf('P');
    EXPECT_EQ(1u, p.back().b);
    EXPECT_EQ(3u, p.back().a);
    EXPECT_NE(before, Strip(kCharCreateProfession));
    EXPECT_EQ(0, Selected(kCharCreateProfession));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 9, 10}), Offered());
}

// A double click (activate 1) picks and moves on one page each time. Card 1 gives chapter 2, card
// 3 of chapter 2's list gives profession 4, and card 1 gives sex 1. The server's answers are fed
// in after the chapter and profession picks.
TEST_P(CrPages, ADoubleClickOnTheFirstThreePagesChoosesAndMovesOn) {
    Open();
    static const struct {
        int32_t page;
        uint32_t index;
    } kCases[] = {{kCharCreateChapter, 1}, {kCharCreateProfession, 3}, {kCharCreateSex, 1}};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(i, Context()->page);
        Advance(100);
        Pick(kCases[i].page, kCases[i].index, 1);
        EXPECT_EQ(i + 1, Context()->page);
        // The server answers what the pick asked for.
        if (i == 0)
            CrContextOnProfession(Context(), 1);
        if (i == 1)
            CrContextOnProfession(Context(), 4);
    }
    EXPECT_EQ(2u, Context()->chapter);
    EXPECT_EQ(4u, SentOf('P').back().b);
    EXPECT_EQ(1u, Context()->sex);
}

TEST_P(CrPages, TheSexPageStartsOnTheContextsSexAndSetsIt) {
    // With sex 1 drawn, the strip starts on card 1; a plain pick of card 0 sets sex 0, stays on
    // the page and sends a 'G' record with 0.
    s_random = {1};  // the creation draws sex 1
    Open();
    GoTo(kCrPageSex);
    EXPECT_EQ(1, Selected(kCharCreateSex));
    Pick(kCharCreateSex, 0, 0);
    EXPECT_EQ(0u, Context()->sex);
    EXPECT_EQ(uint32_t(kCrPageSex), Context()->page);
    const std::vector<Sent> g = SentOf('G');
    ASSERT_FALSE(g.empty());
    EXPECT_EQ(0u, g.back().a);
    for (uint32_t i = 0; i < 2; ++i) {
        UiCardState state = {};
        ASSERT_TRUE(UiCardGetState(Strip(kCharCreateSex), i, &state));
        EXPECT_EQ(uint32_t(kUiCardEnabled), state.flags & kUiCardEnabled) << i;
    }
}

TEST_P(CrPages, TheNamePageTellsTheLengthAndHandsOutTheName) {
    Open();
    GoTo(kCrPageName);
    TypeName(L"Kes");
    // Three typed characters make nameTyped 3 and enable Create. Asking with a 20-character buffer
    // returns the typed text.
    EXPECT_EQ(3u, Context()->nameTyped);
    EXPECT_TRUE(FrIsEnabled(Child(kCharCreateCreate)));
    wchar_t name[20] = {};
    FrSend(Child(kCharCreateName), kCrNameGetText, 20, name);
    EXPECT_EQ(std::wstring(L"Kes"), std::wstring(name));
    EXPECT_TRUE(std::any_of(s_sent.begin(), s_sent.end(), [](const Sent& s) { return s.kind == 'S' && s.a == 175334; }));
}

TEST_P(CrPages, TheDescriptionIsHalfThePageWideAndCentredAbove68) {
    Open();
    GoTo(kCrPageProfession);
    HFrame page = Child(kCharCreateProfession);
    // On a page 800 wide, the description stays within 400 and its centre, at.x + size.x / 2, sits
    // at x 400; its top is at 68.
    FrSetRect(page, {0, 0}, {800, 500});
    FrLayoutAll();
    HFrame text = FrGetChild(page, kCrProfessionText);
    Vec2 at{}, size{};
    FrGetPlacementInfo(text, &at, &size, nullptr, nullptr);
    EXPECT_EQ(68.0f, at.y);
    EXPECT_LE(size.x, 400.0f);
    EXPECT_FLOAT_EQ(400.0f, at.x + size.x * 0.5f);
}

TEST_P(CrPages, TheCameraHelpShowsItsTextAndPicture) {
    Open();
    GoTo(kCrPageName);
    HFrame help = Child(kCharCreateCameraHelp);
    ASSERT_TRUE(help);
    EXPECT_TRUE(FrGetChild(help, 0));
    EXPECT_TRUE(FrGetChild(help, 1));
}

// The camera help and the name page stand on the pre-game panel: its
// handler is on their chains.
TEST_P(CrPages, TheNameAndCameraHelpStandOnThePanel) {
    Open();
    GoTo(kCrPageName);
    for (int32_t id : {kCharCreateCameraHelp, kCharCreateName}) {
        SCOPED_TRACE(id);
        HFrame page = Child(id);
        ASSERT_TRUE(page);
        EXPECT_TRUE(FrHasHandler(page, UiPanelSkinProc));
    }
}

// Each case gives a page and a visit value with the framing expected. Pages 0 to 2 give 0
// unvisited and 3 visited, and pages 3, 4 and 5 unvisited give 2, 1 and 3.
TEST(CrStateFraming, ByPageAndVisits) {
    static const struct {
        uint32_t page, visited, framing;
    } kCases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 3}, {2, 1, 3}, {3, 0, 2}, {4, 0, 1}, {5, 0, 3}};
    for (const auto& c : kCases)
        EXPECT_EQ(c.framing, CrStateFraming(c.page, c.visited)) << c.page << " " << c.visited;
}

}  // namespace
