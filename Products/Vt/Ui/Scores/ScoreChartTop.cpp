/*
 * Lays out the chart window from a form table: a drop list that picks the plotted column, the
 * history graph, and a horizontal scroll bar. The chosen column is stored in a file-wide value
 * that outlives any one window, and it seeds both the list's selection and the graph's creation
 * parameter. Scroll notifications become graph offsets. The graph's extent notifications resize
 * the scroll range and keep the view at the end when it was already there.
 */
#include "FrCodes.h"
#include "Score.h"
#include "CtlDropList.h"
#include "CtlScroll.h"
#include "EdError.h"
#include "FrForm.h"
#include "TextApi.h"
#include "UiCtlLook.h"
#include <iterator>

// The chart window: a choice of the plotted value, the graph and a
// horizontal scroll bar whose range follows the graph's extent.

namespace {

struct Column {
    uint32_t value;
    uint32_t textId;
};
// In drop-list order: entry 0 plots column 2, then come columns 0 and 1.
constexpr Column kColumns[] = {{2, 53736}, {0, 53227}, {1, 53228}};
static_assert(std::size(kColumns) == kScoreColumns);

constexpr uint32_t kStartColumn = 2;
// Shared by every chart window, so a new window opens on the last column chosen.
uint32_t s_column = kStartColumn;

// The range kept past the graph's extent; it is also how close to the end a view must be to follow
// growth.
constexpr int32_t kFollowSlack = 32;
constexpr uint32_t kScrollStyle = kCtlScrollHorizontal;

// The children's places in a window of 536 x 320.
constexpr int32_t kDesign[2] = {536, 320};
constexpr uint32_t kAll = kFrFormLeft | kFrFormRight | kFrFormTop | kFrFormBottom;
// Each row gives a child's rectangle in the design size and the edges it is anchored to; the graph
// is anchored on all four sides, so it takes any resize.
const FrFormTableRecord kForm[] = {
    {kScoreChartDropList, 12, 8, 180, 22, kFrFormLeft | kFrFormTop, 120, 22},
    {kScoreChartHistory, 12, 38, 512, 256, kAll, 128, 64},
    {kScoreChartScroll, 12, 298, 512, 16, kFrFormLeft | kFrFormRight | kFrFormBottom, 128, 16},
};

// Per-window state kept in the frame's user data from create to destroy.
struct CScoreChart {
    HFrame frame;
};

HFrame Child(HFrame window, int32_t id) {
    HFrame child = FrGetChild(window, id);
    ASSERT(child);
    return child;
}

int32_t Position(HFrame scroll) { return FrAsk(scroll, kCtlScrollGetPos); }

CtlScrollRange Range(HFrame scroll) {
    FrCodePair pair = {0, 0};
    FrSend(scroll, kCtlScrollGetRange, &pair);
    return {int32_t(pair.first), int32_t(pair.second)};
}

void Create(HFrame window) {
    HFrame list = FrCreate(window, 0, kScoreChartDropList, UiCtlDropListProc, 0, L"ScoreDroplist");
    uint32_t selected = 0;
    for (uint32_t i = 0; i < std::size(kColumns); ++i) {
        CtlDropListAddItem(list, TextEncodeString(kColumns[i].textId), kColumns[i].value);
        // selected is the drop-list index of s_column, e.g. 0 for column 2.
        if (kColumns[i].value == s_column)
            selected = i;
    }
    FrCreate(window, 0, kScoreChartHistory, ScoreHistoryProc, s_column, L"History");
    HFrame scroll = FrCreate(window, kScrollStyle, kScoreChartScroll, UiCtlScrollProc, 0, L"Scrollbar");
    // A page of one keeps every position within {minimum, maximum}.
    FrSend(scroll, kCtlScrollSetPage, 1);
    const CtlScrollRange range = {0, 0};
    // The range starts empty and grows through OnExtent once the graph reports its extent.
    FrSend(scroll, kCtlScrollSetRange, &range);
    FrSend(scroll, kCtlScrollSetPos, 0);
    FrSend(list, kCtlDropListSelect, selected);
    FrSetLayoutTable(window, L"ScoreChart", kDesign, uint32_t(std::size(kForm)), kForm);
}

void OnColumnChosen(HFrame window, uintptr_t index) {
    // The notification carries a drop-list index; the graph and s_column receive the column value
    // looked up from it.
    const uint32_t value = CtlDropListGetValue(Child(window, kScoreChartDropList), uint32_t(index));
    ASSERT(value < kScoreColumns);
    s_column = value;
    FrSend(Child(window, kScoreChartHistory), kScoreHistorySetColumn, value);
}

void OnScroll(HFrame window, const FrNotifyRecord* n) {
    HFrame scroll = Child(window, kScoreChartScroll);
    int32_t step = 0;
    switch (n->code) {
    case kCtlScrollLineForward.code:
        step = kScoreChartLineStep;
        break;
    case kCtlScrollLineBack.code:
        step = -kScoreChartLineStep;
        break;
    case kCtlScrollPageForward.code:
        step = kScoreChartPageStep;
        break;
    case kCtlScrollPageBack.code:
        step = -kScoreChartPageStep;
        break;
    case kCtlScrollGoTo.code:
        FrSend(scroll, kCtlScrollSetPos, FrWParam(kCtlScrollGoTo, n));
        break;
    default:
        break;
    }
    if (step)
        FrSend(scroll, kCtlScrollSetPos, Position(scroll) + step);
    // The position is read back after setting, so the graph gets the bar's own value; a negative
    // value is sent as 0.
    const int32_t position = Position(scroll);
    FrSend(Child(window, kScoreChartHistory), kScoreHistoryScroll, position > 0 ? position : 0);
}

// The history grew or shrank: the range follows it, and a view that was at
// the end stays at the end.
void OnExtent(HFrame window, uint32_t extent) {
    HFrame scroll = Child(window, kScoreChartScroll);
    // An extent of 400 gives a maximum of 432. An unchanged maximum returns before the bar is
    // touched.
    const int32_t maximum = int32_t(extent) + kFollowSlack;
    const CtlScrollRange old = Range(scroll);
    if (maximum == old.max)
        return;
    const int32_t position = Position(scroll);
    const CtlScrollRange range = {0, maximum};
    FrSend(scroll, kCtlScrollSetRange, &range);
    // The view follows only when it was within 32 of the old maximum and the new maximum is more
    // than 32 past it. For example, with an old maximum of 320, position 300 and a new maximum of
    // 432, 300 >= 288 and 332 < 432, so the bar and the graph are sent 464. A shrinking extent
    // never meets both conditions.
    if (position >= old.max - kFollowSlack && position + kFollowSlack < maximum) {
        FrSend(scroll, kCtlScrollSetPos, maximum + kFollowSlack);
        FrSend(Child(window, kScoreChartHistory), kScoreHistoryScroll, maximum + kFollowSlack);
    }
}

void OnChildNotify(HFrame window, const FrNotifyRecord* n) {
    switch (n->childId) {
    case kScoreChartDropList:
        if (n->code == kCtlDropListNotifyChosen.code)
            OnColumnChosen(window, n->wparam);
        break;
    case kScoreChartScroll:
        // Codes from line-forward through go-to, inclusive, count as scrolling.
        if (n->code >= kCtlScrollLineForward.code && n->code <= kCtlScrollGoTo.code)
            OnScroll(window, n);
        break;
    case kScoreChartHistory:
        if (n->code == kScoreHistoryNotifyExtent.code)
            OnExtent(window, FrWParam(kScoreHistoryNotifyExtent, n));
        break;
    default:
        break;
    }
}

}  // namespace

uint32_t ScoreChartGetColumn() { return s_column; }
void ScoreChartResetColumn() { s_column = kStartColumn; }

uintptr_t ScoreChartProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // These codes go straight to the default handler without reading user data.
    case kFrCodePreCreate.code:
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return FrDefProc(m, w, l);
    case kFrCodeCreate.code: {
        auto* chart = new CScoreChart{m->frame};
        *m->userData = uintptr_t(chart);
        Create(m->frame);
        return FrDefProc(m, w, l);
    }
    default:
        break;
    }
    // Messages that arrive with no chart object get only default handling.
    auto* chart = m->userData ? reinterpret_cast<CScoreChart*>(*m->userData) : nullptr;
    if (!chart)
        return FrDefProc(m, w, l);
    switch (m->code) {
    case kFrCodeDestroy.code:
        // The object is freed and the slot cleared, so later messages take the no-chart path.
        delete chart;
        *m->userData = 0;
        return FrDefProc(m, w, l);
    case kFrCodeChildNotify.code:
        OnChildNotify(m->frame, FrWParam(kFrCodeChildNotify, w));
        return FrDefProc(m, w, l);
    case kScoreChartSetShown.code:
        // The message is forwarded to the graph and answered with 0, without default handling.
        FrSend(Child(m->frame, kScoreChartHistory), kScoreHistorySetShown, FrWParam(kScoreChartSetShown, w));
        return 0;
    default:
        return FrDefProc(m, w, l);
    }
}
