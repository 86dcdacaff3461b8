#include "UiAllStrings.h"
#include "CtlText.h"
#include "MsCliLocal.h"
#include "Attrib.h"
#include "CharData.h"
#include "ChCli.h"
#include "ChCliHero.h"
#include "CtlFrameList.h"
#include "CtlPage.h"
#include "CtlProgress.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "TextApi.h"
#include "FrBroadcast.h"
#include "Prop.h"
#include <vector>

// The Attributes window over a character client of the test's own: the
// experience bar, the remembered page, the account page and the faction
// standing page.

namespace {

TEST(AttribRules, ExperienceBarIsFullAtTheTopLevel) {
    uint32_t start = 0, next = 0;
    CharDataExperienceBounds(0xFFFFFFFFu, &start, &next);
    ASSERT_EQ(0xFFFFFFFFu, next);
    const AttribExperienceFill top = AttribExperienceBar(0xFFFFFFFFu, start, next);
    EXPECT_EQ(1u, top.value);
    EXPECT_EQ(1u, top.maximum);
    CharDataExperienceBounds(1400, &start, &next);
    ASSERT_LT(start, 1400u);
    const AttribExperienceFill mid = AttribExperienceBar(1400, start, next);
    EXPECT_EQ(1400 - start, mid.value);
    EXPECT_EQ(next - start, mid.maximum);
}

TEST(AttribRules, FactionRowsShowInChapterTwoOrWithStanding) {
    static const struct {
        uint32_t chapter;
        int32_t t0, t1, t3;
        bool visible;
    } kCases[] = {{0, 0, 0, 0, false}, {2, 0, 0, 0, true}, {1, 5, 0, 0, true},
                  {3, 0, 7, 0, true},  {1, 0, 0, 1, true}, {4, 0, 0, 0, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.chapter * 1000 + c.t0 + c.t1 + c.t3);
        EXPECT_EQ(c.visible, AttribFactionsVisible(c.chapter, c.t0, c.t1, c.t3));
    }
}

class AttribWindow : public UiTest::UiAllTexts {
protected:
    std::vector<uint32_t> stats = std::vector<uint32_t>(kChCliStatCount);
    int32_t savedPage = 0;

    void SetUp() override {
        texts[2729] = L"%str1%";  // a player's display name
        UiAllTexts::SetUp();
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        savedPage = AttribRememberedPage();
        AttribSetRememberedPage(kAttribPageFactions);
        for (uint32_t f = 0; f < 4; ++f)
            (f == 0 ? ChCliRecvFaction0 : f == 1 ? ChCliRecvFaction1 : f == 2 ? ChCliRecvFaction2 : ChCliRecvFaction3)(
                10000 * (f + 1));
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        AttribSetRememberedPage(savedPage);
        ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
        PropSet(kPropSlotCharacter, nullptr);
        UiAllTexts::TearDown();
    }
    // The server's increment; without a view to wait for it is announced
    // at once.
    void Stat(uint32_t stat, uint32_t value) {
        ChCliRecvCharStatAdd(stat, int32_t(value - stats[stat]));
        stats[stat] = value;
    }
    HFrame Open() {
        HFrame window = FrCreate(parent, 0x20, 17, AttribFrameProc, 0, nullptr);
        FrSetRect(window, {100, 100}, {400, 500});
        FrLayoutAll();
        return window;
    }
    static uint32_t Value(HFrame bar, uint32_t code = kCtlProgressGetValue.code) {
        uint32_t v = 9999;
        FrSendMessage(bar, code, 0, uintptr_t(&v));
        return v;
    }
    static HFrame Page(HFrame window, int32_t page) {
        HFrame frame = 0;
        FrSend(FrGetChild(window, kAttribChildPages), kCtlPageGetFrame, uint32_t(page), &frame);
        return frame;
    }
    static int32_t Current(HFrame window) {
        int32_t page = -1;
        FrSend(FrGetChild(window, kAttribChildPages), kCtlPageGetCurrent, {}, &page);
        return page;
    }
};

// The faction page shows first; a picked page shows when the window opens
// again.
TEST_F(AttribWindow, ReopeningShowsTheLastPickedPage) {
    HFrame window = Open();
    EXPECT_EQ(kAttribPageFactions, Current(window));
    FrNotify(FrGetChild(window, kAttribChildPages), kCtlPageNotifySelected, kAttribPageAccount);
    FrDestroy(window);
    window = Open();
    EXPECT_EQ(kAttribPageAccount, Current(window));
}

// Below the top level the bar runs over the level; at the top it is full.
// Only stat 0 refills it.
TEST_F(AttribWindow, ExperienceBarFollowsStatZeroOnly) {
    Stat(0, 1400);
    HFrame window = Open();
    HFrame bar = FrGetChild(FrGetChild(window, kAttribChildStats), kAttribStatsBar);
    uint32_t start = 0, next = 0;
    CharDataExperienceBounds(1400, &start, &next);
    EXPECT_EQ(1400 - start, Value(bar));
    EXPECT_EQ(next - start, Value(bar, kCtlProgressGetMaximum.code));
    FrSend(bar, kCtlProgressSetValue, 7);
    Stat(9, 16);
    EXPECT_EQ(7u, Value(bar)) << "another stat leaves the bar alone";
    Stat(0, 0xFFFFFFFFu);
    EXPECT_EQ(1u, Value(bar));
    EXPECT_EQ(1u, Value(bar, kCtlProgressGetMaximum.code));
}

// An empty account name hides the name line; a name shows it.
TEST_F(AttribWindow, AccountNameLine) {
    const uint32_t values[6] = {1, 2, 3, 4, 5, 6};
    ChCliRecvAccountCreate(L"", values);
    HFrame window = Open();
    HFrame page = Page(window, kAttribPageAccount);
    ASSERT_TRUE(page);
    HFrame name = FrGetChild(page, 1);
    ASSERT_TRUE(name);
    EXPECT_FALSE(FrIsShown(name));
    ChCliRecvAccountRename(L"Wren Harbour");
    EXPECT_TRUE(FrIsShown(name));
}

// The window names the played character with the character client's
// encoded display name.
TEST_F(AttribWindow, NameLineShowsThePlayersDisplayName) {
    MsCli::CContext* mission = MsCliContextCreate();
    PropSet(kPropSlotMission, mission);
    mission->playerNumber = 2;
    ASSERT_TRUE(ChCliRecvPlayerName(2, L"Kestrel [Vane]"));
    HFrame window = Open();
    for (int i = 0; i < 3; ++i)
        TextCacheTick(32);
    Array<wchar_t> text;
    FrSend(FrGetChild(window, kAttribChildName), kCtlTextGetDisplay, {}, &text);
    EXPECT_EQ(std::wstring(L"Kestrel [Vane]"), std::wstring(text.Count() ? text.Data() : L""));
    text.Free();
    FrDestroy(window);
    PropSet(kPropSlotMission, nullptr);
    MsCliContextDestroy(mission);
}

// Outside chapter 2 with no standing only faction 2 shows, first and last;
// the first standing with faction 0, 1 or 3 shows all four in the order 2,
// 0, 1, 3. A change of faction 1's current standing refreshes only its row.
TEST_F(AttribWindow, FactionRowsByStanding) {
    HFrame window = Open();
    HFrame tab = Page(window, kAttribPageFactions);
    ASSERT_TRUE(tab);
    HFrame list = FrGetChild(tab, kAttribFactionList);
    auto row = [&](int32_t f) { return CtlFrameListGetItem(list, f); };
    auto shownOrder = [&] {
        std::vector<int32_t> ids;
        HFrame frame = 0;
        int32_t id = 0;
        CtlFrameListFindShownItem(list, kCtlFrameListFirst, 0, &frame, &id);
        while (frame) {
            ids.push_back(id);
            CtlFrameListFindShownItem(list, kCtlFrameListAfter, id, &frame, &id);
        }
        return ids;
    };
    EXPECT_EQ((std::vector<int32_t>{2}), shownOrder());
    EXPECT_EQ(0u, FrGetChild(row(2), kAttribFactionDivider)) << "the only row is the last";

    Stat(4, 120);  // total standing with faction 1
    EXPECT_EQ((std::vector<int32_t>{2, 0, 1, 3}), shownOrder());
    EXPECT_NE(0u, FrGetChild(row(2), kAttribFactionDivider));
    EXPECT_EQ(0u, FrGetChild(row(3), kAttribFactionDivider));

    for (int32_t f : {0, 1, 2, 3})
        FrSend(FrGetChild(row(f), kAttribFactionBar), kCtlProgressSetValue, 7);
    Stat(3, 50);  // current standing with faction 1
    EXPECT_EQ(50u, Value(FrGetChild(row(1), kAttribFactionBar)));
    EXPECT_EQ(20000u, Value(FrGetChild(row(1), kAttribFactionBar), kCtlProgressGetMaximum.code));
    for (int32_t f : {0, 2, 3})
        EXPECT_EQ(7u, Value(FrGetChild(row(f), kAttribFactionBar))) << f;
}

}  // namespace

#include "../../../../Engine/Controls/CtlScreenFixture.h"

namespace {

// The window drawn on Wine's Direct3D, saved as "AttribOnScreen.png" to be
// looked at: the faction page with all four rows in the order 2, 0, 1, 3,
// each bar with its standing written on it, top to bottom.
class AttribOnScreen : public CtlTest::CtlScreenOn<AttribWindow> {
protected:
    void SetUp() override {
        texts = {{8, L"%str1%"},          {27539, L"Factions"},      {27540, L"Titles"},
                 {61659, L"Account"},     {27709, L"Wardens"},      {27710, L"Harbour League"},
                 {27711, L"Stone Court"}, {95122, L"Free Towns"},   {31262, L"%num1% / %num2%"},
                 {776, L"%num1% experience"}, {5000, L"%str1% points"}, {4, L"%num1%"},
                 {5101, L"Novice"}, {5102, L"Adept"}, {10, L"%str1%"}, {11, L"%str1%"},
                 {33146, L"%str1% (%str2%)"}};
        CtlScreenOn::SetUp();
        for (uint32_t style : {7u, 8u})
            FrTextDefineStyle(style, 0, 0, 0xfff0f0f0u, L"Header");
    }
};

TEST_F(AttribOnScreen, FactionPageWithItsBars) {
    Stat(0, 1400);
    Stat(2, 900);
    Stat(1, 5000);
    Stat(11, 15000);
    HFrame window = Open();
    Draw("AttribOnScreen");
    HFrame tab = Page(window, kAttribPageFactions);
    HFrame list = FrGetChild(tab, kAttribFactionList);
    // Each bar's text is drawn inside it, the rows going down the page.
    auto lit = [&](int32_t faction) {
        HFrame bar = FrGetChild(CtlFrameListGetItem(list, faction), kAttribFactionBar);
        Vec2 size{}, low{};
        FrGetPlacementInfo(bar, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&low, bar, {0, 0}, 0);
        uint32_t n = 0;
        for (uint32_t y = uint32_t(low.y); y < uint32_t(low.y + size.y); ++y)
            for (uint32_t x = uint32_t(low.x); x < uint32_t(low.x + size.x); ++x)
                n += Bright(At(x, y)) > 40;
        return n;
    };
    float previous = 1e9f;
    for (int32_t faction : {2, 0, 1, 3}) {
        SCOPED_TRACE(faction);
        EXPECT_GT(lit(faction), 20u);
        Vec2 at{};
        FrScreenToFrame(&at, CtlFrameListGetItem(list, faction), {0, 0}, 0);
        EXPECT_LT(at.y, previous);
        previous = at.y;
    }
}


// The titles page, saved as "AttribOnScreen-Titles.png": the finished title
// as the top row, then the one on its way, each with its track's name and
// its bar line written in its bar.
TEST_F(AttribOnScreen, TitlesPageWithItsBars) {
    for (uint32_t track : {1u, 2u})
        ASSERT_TRUE(ChCliRecvNote(track, 0, track * 100, reinterpret_cast<const wchar_t*>(TextEncodeString(5100 + track))));
    const uint32_t done[8] = {0, 800, 2, 500, 0, 0xFFFFFFFFu, 1000, 1};
    const uint32_t half[8] = {0, 300, 1, 100, 2, 500, 1000, 1};
    for (auto [title, words] : {std::pair{4u, half}, std::pair{3u, done}})
        ASSERT_TRUE(ChCliRecvTitle(title, words, reinterpret_cast<const wchar_t*>(TextEncodeString(5000)),
                                   reinterpret_cast<const wchar_t*>(TextEncodeString(5001))));
    AttribSetRememberedPage(kAttribPageTitles);
    HFrame window = Open();
    for (int i = 0; i < 3; ++i)
        TextCacheTick(32);
    Draw("AttribOnScreen-Titles");
    HFrame page = Page(window, kAttribPageTitles);
    ASSERT_TRUE(page);
    HFrame list = CtlViewGetContent(FrGetChild(page, kAttribTitlesView));
    auto lit = [&](uint32_t title, int32_t child) {
        HFrame f = FrGetChild(CtlFrameListGetItem(list, int32_t(title)), child);
        Vec2 size{}, low{};
        FrGetPlacementInfo(f, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&low, f, {0, 0}, 0);
        uint32_t n = 0;
        for (uint32_t y = uint32_t(low.y); y < uint32_t(low.y + size.y); ++y)
            for (uint32_t x = uint32_t(low.x); x < uint32_t(low.x + size.x); ++x)
                n += Bright(At(x, y)) > 40;
        return n;
    };
    for (uint32_t title : {3u, 4u}) {
        SCOPED_TRACE(title);
        EXPECT_GT(lit(title, kAttribTitleBar), 20u);
        EXPECT_GT(lit(title, kAttribTitleTrackName), 20u);
    }
    Vec2 first{}, second{};
    FrScreenToFrame(&first, CtlFrameListGetItem(list, 3), {0, 0}, 0);
    FrScreenToFrame(&second, CtlFrameListGetItem(list, 4), {0, 0}, 0);
    EXPECT_GT(first.y, second.y) << "the finished title is the top row (y grows upward)";
}

}  // namespace
