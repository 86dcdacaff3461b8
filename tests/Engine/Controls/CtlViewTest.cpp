/*
 * Tests the scrolling view control through a fixture that places views under a recording parent
 * and drives them with content sizes, layout passes, mouse input and scroll calls. View() sets the
 * content's measured size before the first layout, and Resize() changes it later and lays the view
 * out again. Expectations read back the clip (child 0), the bars (child 2 horizontal, child 3
 * vertical), the content's placement and the scroll state. The parent's hook collects
 * notifications into heard for the resize and pass-through cases. Death tests check that
 * conflicting styles and bad arguments abort with a message naming CtlView.
 */
#include "CtlScroll.h"
#include "CtlTestFrames.h"
#include "CtlView.h"
#include "FrCodes.h"
#include "FrMouse.h"
#include <vector>

// Views at (100, 100), 200 x 120, under a parent Q that writes down their
// notifications. Contents are X frames measuring as the test says.
namespace {

using namespace CtlTest;

// One notification the parent heard: its code, its wparam and, only for kCtlViewNotifyResized, the
// change it carried; for other codes change stays zeroed.
struct Heard {
    uint32_t code;
    uintptr_t wparam;
    CtlViewChange change;
};

class CtlView : public CtlFrames {
protected:
    HFrame parent = 0;
    std::vector<Heard> heard;

    void SetUp() override {
        CtlFrames::SetUp();
        parent = Make(0, {0, 0, 1280, 960}, 0, Q, 1);
        // Installed at s_behaviour[3]. Only kFrCodeChildNotify messages are looked at, and their
        // wparam is the notify record. Codes at or below kFrNotifyPressed are dropped, so heard
        // holds only codes above it.
        s_behaviour[3].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t) {
            if (m->code != kFrCodeChildNotify.code)
                return;
            auto* r = reinterpret_cast<const FrNotifyRecord*>(w);
            if (r->code <= kFrNotifyPressed.code)
                return;
            Heard h = {r->code, r->wparam, {}};
            if (r->code == kCtlViewNotifyResized.code)
                h.change = *FrWParam(kCtlViewNotifyResized, r);
            heard.push_back(h);
        };
    }
    // Creates the view with id 5, passing the CtlViewChild record's address as the creation
    // parameter. The content's size goes into s_measure before FrSetRect, so the first layout
    // already measures it; content 150 x 400 therefore has its bar after the first Settle.
    HFrame View(uint32_t style, Vec2 content) {
        CtlViewChild child = {0, X, 0};
        HFrame view = FrCreate(parent, style, 5, CtlViewProc, uintptr_t(&child), nullptr);
        s_measure[CtlViewGetContent(view)] = content;
        FrSetRect(view, {100, 100}, {200, 120});
        Settle();
        return view;
    }
    // Changes what the content measures, marks its size stale and asks the view for layout; Settle
    // then lets the view remeasure, re-range its bars and, when the size differs, notify the
    // parent.
    void Resize(HFrame view, Vec2 content) {
        HFrame c = CtlViewGetContent(view);
        s_measure[c] = content;
        FrInvalidateSize(c);
        FrRequestLayout(view);
        Settle();
    }
    // One draw event with a 16 ms frame time; tests call it after Step(1000) so the bar has been
    // drawn once before the mouse presses it.
    void Draw() {
        uint32_t ms = 16;
        EvtInfo info = {0, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&info, &ms);
    }
    uint32_t counters[2] = {};
    // Three passes, because one pass can change what the next must place: a vertical bar that
    // appears narrows the clip from 200 to 184, which changes the width the content is measured
    // against.
    static void Settle() {
        for (int n = 0; n < 3; ++n)
            FrLayoutAll();
    }
    static CtlViewScrollState V(HFrame view) {
        CtlViewScrollState s;
        CtlViewGetVScroll(view, &s);
        return s;
    }
    static Vec2 Size(HFrame f) {
        Vec2 size;
        FrGetPlacementInfo(f, nullptr, &size, nullptr, nullptr);
        return size;
    }
    static Vec2 Position(HFrame f) {
        Vec2 p;
        FrGetPlacementInfo(f, &p, nullptr, nullptr, nullptr);
        return p;
    }
    // Where the content's lower-left corner is on the screen.
    static Vec2 OnScreen(HFrame view) {
        Vec2 out;
        // The content's own origin {0, 0} mapped out; y grows upward, so an unscrolled content 400
        // high in a view from y 100 to 220 has it at 100 + 120 - 400 = -180.
        FrScreenToFrame(&out, CtlViewGetContent(view), {0, 0}, 0);
        return out;
    }
};
using CtlViewDeathTest = CtlView;

// Compares the fields one by one so a failure names the one that differs.
void ExpectState(const CtlViewScrollState& want, const CtlViewScrollState& got) {
    EXPECT_EQ(want.page, got.page);
    EXPECT_EQ(want.min, got.min);
    EXPECT_EQ(want.max, got.max);
    EXPECT_EQ(want.position, got.position);
}

// The vertical bar (12 wide by default) and a gap of 4 narrow the room to 184.
TEST_F(CtlView, BarAppearsOnlyWhenTheContentIsTallerByMoreThanATenth) {
    // Heights 120.05 and 120.1 stay within a tenth of the 120-high page and show no bar, and 121
    // gets one. kCtlViewKeepBars keeps the bar even for content 50 high, and style 0 has no bar
    // even at 400.
    static const struct {
        uint32_t style;
        float height;
        bool bar;
        float clipWidth;
    } kCases[] = {
        {kCtlViewVScrollRight, 120.05f, false, 200},
        {kCtlViewVScrollRight, 120.1f, false, 200},
        {kCtlViewVScrollRight, 121, true, 184},
        {kCtlViewVScrollLeft, 400, true, 184},
        {kCtlViewVScrollRight | kCtlViewKeepBars, 50, true, 184},
        {0, 400, false, 200},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.height << " style " << std::hex << c.style);
        HFrame view = View(c.style, {150, c.height});
        HFrame bar = FrGetChild(view, 3);
        EXPECT_EQ(c.bar, bar != 0);
        HFrame clip = FrGetChild(view, 0);
        EXPECT_FLOAT_EQ(c.clipWidth, Size(clip).x);
        EXPECT_FLOAT_EQ(120, Size(clip).y);
        if (bar) {
            // The page is the clip's 120 and the maximum is the content height rounded up: 121 for
            // 121, 400 for 400 and 50 for the kept bar.
            ExpectState({120, 0, uint32_t(std::ceil(c.height)), 0}, V(view));
            // The bar stands at the side its style names, the clip beside it.
            float barX = Position(bar).x;
            // A right bar starts at 200 - 12 = 188; a left bar at 0 pushes the clip to 12 + 4 =
            // 16.
            EXPECT_FLOAT_EQ((c.style & kCtlViewVScrollLeft) ? 0 : 188, barX);
            EXPECT_FLOAT_EQ((c.style & kCtlViewVScrollLeft) ? 16 : 0, Position(clip).x);
            // The scrolled axis is unlimited when the content is measured.
            EXPECT_FLOAT_EQ(184, s_available[CtlViewGetContent(view)].x);
            EXPECT_GT(s_available[CtlViewGetContent(view)].y, 10000);  // no limit
            // Only a view showing a vertical bar takes wheel input.
            EXPECT_NE(0u, FrMouseGetFlags(view) & kFrMouseWheel);
        } else {
            ExpectState({0, 0, 0, 0}, V(view));
            EXPECT_EQ(0u, FrMouseGetFlags(view) & kFrMouseWheel);
        }
        // Destroyed each round so the next case builds a fresh view with the same id.
        FrDestroy(view);
    }
}

TEST_F(CtlView, ShortContentSitsAtTheTopUnlessAlignedToTheBottom) {
    // Positions are in the clip with y up. Short content 50 high sits at 120 - 50 = 70, or at 0
    // when aligned to the bottom. kCtlViewAlignRight moves 150-wide content to x 200 - 150 = 50,
    // but content 250 wide, wider than the clip, stays at x 0. Content 400 high starts at 120 -
    // 400 = -280, so its top meets the clip's top.
    static const struct {
        uint32_t style;
        Vec2 content;
        Vec2 at;  // in the clip frame
    } kCases[] = {
        {kCtlViewVScrollRight, {150, 50}, {0, 70}},
        {kCtlViewVScrollRight | kCtlViewAlignBottom, {150, 50}, {0, 0}},
        {kCtlViewAlignRight, {150, 50}, {50, 70}},
        {kCtlViewAlignRight | kCtlViewAlignBottom, {250, 50}, {0, 0}},
        {kCtlViewVScrollRight, {150, 400}, {0, -280}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.style << std::dec << " " << c.content.y);
        HFrame view = View(c.style, c.content);
        HFrame content = CtlViewGetContent(view);
        EXPECT_FLOAT_EQ(c.at.x, Position(content).x);
        EXPECT_FLOAT_EQ(c.at.y, Position(content).y);
        // In none of these cases is the content stretched; alignment only moves it.
        EXPECT_FLOAT_EQ(c.content.x, Size(content).x);
        EXPECT_FLOAT_EQ(c.content.y, Size(content).y);
        FrDestroy(view);
    }
}

// Content 400 high in a clip 120 high: position p shows content rows from
// its top down to p + 120; the content's bottom goes up by p.
TEST_F(CtlView, ScrollPositionMovesTheContentUp) {
    HFrame view = View(kCtlViewVScrollRight, {150, 400});
    EXPECT_FLOAT_EQ(100 + 120 - 400, OnScreen(view).y);
    CtlViewSetScrollPos(view, 50);
    Settle();
    EXPECT_EQ(50u, V(view).position);
    EXPECT_FLOAT_EQ(100 + 120 - 400 + 50, OnScreen(view).y);
    CtlViewSetScrollPos(view, 1000);  // clamped to 400 - 120 + 1
    Settle();
    // 281 is the largest position, and the content's origin then stands at 100 + 120 - 400 + 281 =
    // 101 on the screen.
    EXPECT_EQ(281u, V(view).position);
    EXPECT_FLOAT_EQ(100 + 120 - 400 + 281, OnScreen(view).y);
}

// The bar (x 288..300, y 100..220 on the screen) has its thumb at the top,
// 32 long: a press at y 140 is on the page area below it.
TEST_F(CtlView, PageAreaScrollsByThePageLessOneStep) {
    // A page of 120 less one step: 120 - 32 = 88 with the default step and 120 - 20 = 100 with
    // step 20.
    static const struct {
        uint32_t step;
        uint32_t want;
    } kCases[] = {{32, 88}, {20, 100}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.step);
        HFrame view = View(kCtlViewVScrollRight, {150, 400});
        // The step is left unset for 32, so the first case also checks that 32 is the default.
        if (c.step != 32)
            CtlViewSetScrollStep(view, c.step);
        Step(1000);
        Draw();
        Down(0, {294, 140}, 1);
        Up(0, {294, 140}, 0);
        // The position may arrive over several frames, so time is stepped in 16 ms frames, at most
        // 60 times, until it does; the check after the loop reports where it stopped.
        for (int n = 0; n < 60 && V(view).position != c.want; ++n)
            Step(16);
        EXPECT_EQ(c.want, V(view).position);
        Settle();
        EXPECT_FLOAT_EQ(100 + 120 - 400 + float(c.want), OnScreen(view).y);
        FrDestroy(view);
    }
}

// Rolling toward the user (a delta of 0 or less) scrolls down by one step.
TEST_F(CtlView, WheelScrollsTheBarByOneStep) {
    HFrame view = View(kCtlViewVScrollRight, {150, 400});
    CtlViewSetScrollStep(view, 40);
    Step(1000);
    Draw();
    // From 0, two rolls of -120 reach 40 and then 80, +120 goes back to 40, and a delta of 0
    // counts as toward the user and reaches 80 again. The point (150, 150) lies inside the view's
    // 100..300 by 100..220.
    static const struct {
        int32_t delta;
        uint32_t want;
    } kRolls[] = {{-120, 40}, {-120, 80}, {120, 40}, {0, 80}};
    for (const auto& r : kRolls) {
        SCOPED_TRACE(r.delta);
        // The signed delta travels as its unsigned bit pattern.
        Mouse(kEvtMouseWheel, uint32_t(r.delta), {150, 150}, 0);
        for (int n = 0; n < 60 && V(view).position != r.want; ++n)
            Step(16);
        EXPECT_EQ(r.want, V(view).position);
    }
}

TEST_F(CtlView, GrowingContentTellsTheParentOldAndNewSizes) {
    // Content 50 high starts without a bar, so the old vertical state is all zero. At 300 the bar
    // comes with page 120 and maximum 300. The horizontal state stays zero because the style asks
    // for no horizontal bar.
    HFrame view = View(kCtlViewVScrollRight, {150, 50});
    heard.clear();
    Resize(view, {150, 300});
    ASSERT_EQ(1u, heard.size());
    ASSERT_EQ(kCtlViewNotifyResized.code, heard[0].code);
    const CtlViewChange& c = heard[0].change;
    EXPECT_FLOAT_EQ(150, c.oldWidth);
    EXPECT_FLOAT_EQ(50, c.oldHeight);
    ExpectState({0, 0, 0, 0}, c.oldV);
    EXPECT_FLOAT_EQ(150, c.newWidth);
    EXPECT_FLOAT_EQ(300, c.newHeight);
    ExpectState({120, 0, 300, 0}, c.newV);
    ExpectState({0, 0, 0, 0}, c.newH);
    heard.clear();
    FrRequestLayout(view);
    Settle();
    EXPECT_TRUE(heard.empty());  // the same size says nothing
}

// The vertical range's maximum is the content height (400): content y 100..150
// is rows 250..300 from the top.
TEST_F(CtlView, EnsureVisibleFlipsYAgainstTheRange) {
    // Rows count down from the top, row = 400 - y. The first case's rows 250..300 are brought into
    // view by making row 300 the page's last: 300 - 120 = 180. The fractional edges 100.5..149.5
    // land on the same 180. Rect y 390..400 is rows 0..10, above position 100, so the view scrolls
    // to 0. Rect y 300..350 is rows 50..100, already inside 40..160, so position 40 stays.
    static const struct {
        FrRect rect;
        uint32_t from, want;
    } kCases[] = {
        {{0, 100, 10, 150}, 0, 180},
        {{0, 100.5f, 10, 149.5f}, 0, 180},
        {{0, 390, 10, 400}, 100, 0},
        {{0, 300, 10, 350}, 40, 40},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rect.y0 << ".." << c.rect.y1);
        HFrame view = View(kCtlViewVScrollRight | kCtlViewHScrollBottom, {150, 400});
        CtlViewSetScrollPos(view, int32_t(c.from));
        CtlViewEnsureVisible(view, &c.rect);
        EXPECT_EQ(c.want, V(view).position);
        FrDestroy(view);
    }
}

TEST_F(CtlView, HorizontalBarScrollsTheContentLeft) {
    // Content 500 x 80 fits the height, so only the horizontal bar, child 2, appears. Its page is
    // the view's width of 200 and its maximum the content width of 500.
    HFrame view = View(kCtlViewHScrollBottom, {500, 80});
    ASSERT_NE(0u, FrGetChild(view, 2));
    CtlViewScrollState h;
    CtlViewGetHScroll(view, &h);
    ExpectState({200, 0, 500, 0}, h);
    // The bar (12) and the gap (4) leave 104 of 120 above them.
    EXPECT_FLOAT_EQ(104, Size(FrGetChild(view, 0)).y);
    CtlViewSetHScrollPos(view, 70);
    Settle();
    // The content's left edge moves from the view's x of 100 to 100 - 70 = 30.
    EXPECT_FLOAT_EQ(100 - 70, OnScreen(view).x);
}

TEST_F(CtlView, OtherCodesAndNotificationsPassThrough) {
    HFrame view = View(kCtlViewVScrollRight, {150, 50});
    s_behaviour[6].answer = 1234;
    // Code 200 is not one the view acts on; it is handed on, and the answer configured at
    // s_behaviour[6], 1234, comes back unchanged.
    EXPECT_EQ(1234u, FrSendMessage(view, 200, 0, 0));
    heard.clear();
    // A notification from the content reaches the parent through the view with its code 12 and
    // wparam 77 as sent.
    FrNotifyParent(CtlViewGetContent(view), 12, 77, 0);
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(12u, heard[0].code);
    EXPECT_EQ(77u, heard[0].wparam);
}

TEST_F(CtlView, HeaderTakesTheTopStrip) {
    HFrame view = View(kCtlViewVScrollRight, {150, 400});
    EXPECT_EQ(0u, CtlViewGetHeader(view));
    CtlViewChild header = {0, Y, 0};
    CtlViewSetHeader(view, &header);
    HFrame h = CtlViewGetHeader(view);
    ASSERT_NE(0u, h);
    // The header measures 10 x 20 and takes 20 of the view's 120, so the clip drops to 100 high
    // and the vertical page follows it to 100.
    s_behaviour[7].hook = [](const FrMessage* m, uintptr_t w, uintptr_t) {
        if (m->code == kFrCodeMeasure.code)
            *reinterpret_cast<const FrMeasureRecord*>(w)->size = {10, 20};
    };
    FrInvalidateSize(h);
    FrRequestLayout(view);
    Settle();
    EXPECT_FLOAT_EQ(100, Size(FrGetChild(view, 0)).y);
    EXPECT_EQ(100u, V(view).page);
    // Hiding the header gives its strip back, and the clip is 120 high again.
    CtlViewShowHeader(view, 0);
    Settle();
    EXPECT_FLOAT_EQ(120, Size(FrGetChild(view, 0)).y);
}

TEST_F(CtlViewDeathTest, ConflictingStylesAndAMissingHeaderAssert) {
    // Left and right vertical bars together, or top and bottom horizontal bars together, abort
    // creation.
    EXPECT_EXIT(FrCreate(parent, kCtlViewVScrollLeft | kCtlViewVScrollRight, 5, CtlViewProc, 0, nullptr),
                testing::ExitedWithCode(1), "CtlView");
    EXPECT_EXIT(FrCreate(parent, kCtlViewHScrollBottom | kCtlViewHScrollTop, 5, CtlViewProc, 0, nullptr),
                testing::ExitedWithCode(1), "CtlView");
    HFrame view = View(kCtlViewVScrollRight, {150, 50});
    // Showing a header that was never set aborts, and so does a rect whose y0 of 10 lies above its
    // y1 of 0.
    EXPECT_EXIT(CtlViewShowHeader(view, 1), testing::ExitedWithCode(1), "CtlView");
    FrRect flipped = {0, 10, 5, 0};
    EXPECT_EXIT(CtlViewEnsureVisible(view, &flipped), testing::ExitedWithCode(1), "CtlView");
}

}  // namespace
