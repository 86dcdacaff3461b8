#include "ScoreTestSupport.h"
#include "CtlDropList.h"
#include "CtlScroll.h"

namespace {

using namespace ScoreTest;

struct ScoreChart : ScoreFixture {
    HFrame window = 0;

    void Open() {
        window = FrCreate(parent, 0, 41, ScoreChartProc, 0, L"ScoreChart");
        FrSetRect(window, {100, 100}, {536, 320});
        Draw(16);
    }
    void Close() {
        FrDestroy(window);
        window = 0;
    }
    HFrame Child(int32_t id) const { return FrGetChild(window, id); }
    int32_t Selection() const {
        int32_t index = -1;
        FrSend(Child(kScoreChartDropList), kCtlDropListGetSelection, &index);
        return index;
    }
    ScoreHistoryInfo Graph() const {
        ScoreHistoryInfo info;
        EXPECT_EQ(1u, ScoreHistoryGetInfo(Child(kScoreChartHistory), &info));
        return info;
    }
    int32_t Position() const { return FrAsk(Child(kScoreChartScroll), kCtlScrollGetPos); }
    int32_t Maximum() const {
        FrCodePair range = {0, 0};
        FrSend(Child(kScoreChartScroll), kCtlScrollGetRange, &range);
        return int32_t(range.second);
    }
    // What the children would tell the window.
    void FromScroll(uint32_t code, uintptr_t wparam = 0) { FrNotifyParent(Child(kScoreChartScroll), code, wparam, 0); }
    void Extent(uintptr_t extent) { FrNotify(Child(kScoreChartHistory), kScoreHistoryNotifyExtent, uint32_t(extent)); }
    void SetPosition(int32_t position) {
        FrSend(Child(kScoreChartScroll), kCtlScrollSetPos, position);
    }
};

// The first opening plots column 2, the first item; a choice outlives the
// window.
TEST_F(ScoreChart, KeepsTheChosenColumnAcrossOpenings) {
    Open();
    ASSERT_TRUE(Child(kScoreChartHistory) && Child(kScoreChartDropList) && Child(kScoreChartScroll));
    EXPECT_EQ(0, Selection());
    EXPECT_EQ(2u, Graph().column);
    uint32_t count = 0;
    FrSend(Child(kScoreChartDropList), kCtlDropListGetCount, &count);
    EXPECT_EQ(3u, count);

    FrNotify(Child(kScoreChartDropList), kCtlDropListNotifyChosen, 2);
    EXPECT_EQ(1u, Graph().column);
    EXPECT_EQ(1u, ScoreChartGetColumn());
    Close();
    Open();
    EXPECT_EQ(2, Selection());
    EXPECT_EQ(1u, Graph().column);

    FrNotify(Child(kScoreChartDropList), kCtlDropListNotifyChosen, 1);
    Close();
    Open();
    EXPECT_EQ(1, Selection());
    EXPECT_EQ(0u, Graph().column);
}

// The range is the extent and 32 more; a view at the end follows a growing
// history, one scrolled back stays.
TEST_F(ScoreChart, TheRangeFollowsTheHistory) {
    Open();
    EXPECT_EQ(0, Maximum());
    EXPECT_EQ(0, Position());

    Extent(88);
    EXPECT_EQ(120, Maximum());
    EXPECT_EQ(120, Position());
    EXPECT_EQ(152u, Graph().offset);

    // The same extent changes nothing, wherever the view is.
    SetPosition(50);
    Extent(88);
    EXPECT_EQ(50, Position());
    EXPECT_EQ(120, Maximum());

    // At the end: follows.
    SetPosition(120);
    Extent(200);
    EXPECT_EQ(232, Maximum());
    EXPECT_EQ(232, Position());
    EXPECT_EQ(264u, Graph().offset);

    // Scrolled back: stays.
    SetPosition(10);
    FromScroll(kCtlScrollGoTo.code, 10);
    Extent(300);
    EXPECT_EQ(332, Maximum());
    EXPECT_EQ(10, Position());
    EXPECT_EQ(10u, Graph().offset);
}

// Lines step by 32 and pages by 128, within the range; a dragged position
// goes to the graph as it is (even).
TEST_F(ScoreChart, StepsAreClampedToTheRange) {
    Open();
    Extent(268);  // range {0, 300}
    static const struct {
        uint32_t code;
        uintptr_t wparam;
        int32_t position;
    } kSteps[] = {
        {kCtlScrollGoTo.code, 50, 50},        {kCtlScrollLineForward.code, 0, 82}, {kCtlScrollLineBack.code, 0, 50},
        {kCtlScrollPageForward.code, 0, 178}, {kCtlScrollPageBack.code, 0, 50},    {kCtlScrollLineBack.code, 0, 18},
        {kCtlScrollLineBack.code, 0, 0},      {kCtlScrollPageForward.code, 0, 128}, {kCtlScrollPageForward.code, 0, 256},
        {kCtlScrollPageForward.code, 0, 300}, {kCtlScrollGoTo.code, 77, 77},       {kCtlScrollGoTo.code, 5000, 300},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(testing::Message() << "code " << s.code << " to " << s.position);
        FromScroll(s.code, s.wparam);
        EXPECT_EQ(s.position, Position());
        EXPECT_EQ(uint32_t(s.position) & ~1u, Graph().offset);
    }
}

// Code 70 of the window reaches the graph's teams.
TEST_F(ScoreChart, PassesTeamVisibilityToTheGraph) {
    LoadHistory(3, 0b110, std::vector<uint32_t>(18, 5));
    Open();
    Array<HHandle> before;
    ScoreHistoryListModels(Child(kScoreChartHistory), &before);
    const ScoreTeamShown hide = {1, 0};
    FrSend(window, kScoreChartSetShown, &hide);
    Array<HHandle> after;
    ScoreHistoryListModels(Child(kScoreChartHistory), &after);
    ASSERT_EQ(before.count - 1, after.count);
    HHandle second = nullptr;
    ASSERT_TRUE(ScoreHistoryGetTeam(Child(kScoreChartHistory), 1, nullptr, nullptr, &second));
    EXPECT_EQ(second, before.data[before.count - 1]);
    EXPECT_NE(second, after.data[after.count - 1]);
}

// The first layout of a window over a long history tells the extent, and
// the view starts at the end.
TEST_F(ScoreChart, OpensAtTheEndOfALongHistory) {
    LoadHistory(400, 0b10, Samples(400, [](uint32_t i) { return i % 256; }));
    Open();
    Vec2 size{};
    FrGetPlacementInfo(Child(kScoreChartHistory), nullptr, &size, nullptr, nullptr);
    ASSERT_GT(size.x, 0);
    const int32_t extent = 800 - int32_t(size.x);
    ASSERT_GT(extent, 32);
    EXPECT_EQ(extent + 32, Maximum());
    EXPECT_EQ(extent + 32, Position());
}

}  // namespace
