/*
 * Tests of the scroll bar control, driven through the frame messages and the input fixture's
 * mouse, key and time steps. Each bar is made by Bar under a 1280 x 960 parent, with the Above
 * handler stacked over it: Above copies every box request above the background layer into s_boxes
 * and answers the skin question from s_skin, so both must be set before a bar paints or measures.
 * A hook writes the bar's notifications into notes and, when follow is set, answers a go-to by
 * setting the asked position. Tests then draw, press or step time and compare the recorded boxes,
 * notes and the bar's position.
 */
#include "CtlScroll.h"
#include "CtlTestFrames.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrTime.h"
#include "FrTimer.h"
#include <cmath>
#include <vector>

// Bars under a parent Q that writes down their notifications. A handler
// above each bar writes down its box requests and answers the skin question.
namespace {

using namespace FrTest;
using CtlTest::ExpectRect;

// One box request from a bar: its kind, its rect in the bar's own coordinates and the layer it
// goes to (4 for arrows and track, 5 for the thumb in these tests).
struct Box {
    uint32_t kind;
    FrRect rect;
    uint32_t layer;
};
// One notification the parent heard: its code and its wparam, which for a go-to carries the
// position asked for.
struct Note {
    uint32_t code;
    uintptr_t wparam;
};

// File-wide because Above is a plain handler with no fixture to write into; SetUp and the tests
// clear it.
std::vector<Box> s_boxes;
// As the cases show, the first field sets the thickness and the second the arrow length; zero
// keeps the default of 12.
CtlScrollSkin s_skin;

// Recorded requests are still passed on to FrDefProc, and so is the skin question after s_skin is
// written into it.
uintptr_t Above(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeBoxRequest.code) {
        auto* r = reinterpret_cast<const FrBoxRequest*>(w);
        if (r->layer == 0)
            return FrDefProc(m, w, l);  // the framework's background
        s_boxes.push_back({r->kind, r->rect, r->layer});
    }
    if (m->code == kCtlScrollSkinSize.code)
        *reinterpret_cast<CtlScrollSkin*>(w) = s_skin;
    return FrDefProc(m, w, l);
}

class CtlScroll : public FrInput {
protected:
    HFrame parent = 0;
    std::vector<Note> notes;
    // Off, nobody moves the bar: the bar never changes its own position, so tests read requests
    // from notes while Pos stays put.
    bool follow = false;  // the parent answers 10 by setting the position
    // Handed to the draw event as its data; two zeroed words.
    uint32_t counters[2] = {};

    void SetUp() override {
        FrInput::SetUp();
        s_boxes.clear();
        s_skin = {0, 0};
        parent = Make(0, {0, 0, 1280, 960}, 0, Q, 1);
        // Codes up to the framework's pressed notice are skipped below, so notes keeps only the
        // bar's own codes.
        s_behaviour[3].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t) {
            if (m->code != kFrCodeChildNotify.code)
                return;
            auto* r = reinterpret_cast<const FrNotifyRecord*>(w);
            if (r->code <= kFrNotifyPressed.code)
                return;  // the framework's own
            notes.push_back({r->code, r->wparam});
            // The go-to's position is read back out of the record and sent as the new position, as
            // an owning view would.
            if (follow && r->code == kCtlScrollGoTo.code)
                FrSend(r->frame, kCtlScrollSetPos, FrWParam(kCtlScrollGoTo, r));
        };
    }
    // A bar of rect r with range {min, max}, page and position.
    HFrame Bar(FrRect r, uint32_t style, int32_t min, int32_t max, int32_t page, int32_t position = 0) {
        // Above goes on after CtlScrollProc, so it sees the bar's box requests and skin question.
        HFrame bar = Make(parent, r, style, CtlScrollProc, 2);
        FrAddHandler(bar, Above, 0);
        CtlScrollRange range = {min, max};
        // Range, then page, then position: the position is clamped against the final range and
        // page.
        FrSend(bar, kCtlScrollSetRange, &range);
        FrSend(bar, kCtlScrollSetPage, uint32_t(page));
        FrSend(bar, kCtlScrollSetPos, position);
        // A test starts with nothing heard, whatever the setup sends caused.
        notes.clear();
        return bar;
    }
    // Step advances time by ms first, so timers such as an arrow's repeat fire before the draw
    // event paints.
    void Draw(uint32_t ms = 16) {
        Step(ms);
        EvtInfo info = {0, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&info, &ms);
    }
    // The rect of the one box of the kind painted since the last clear.
    const Box* Find(uint32_t kind) const {
        // More than one box of a kind fails the test; the last one found is returned.
        const Box* found = nullptr;
        for (const Box& b : s_boxes)
            if (b.kind == kind) {
                EXPECT_EQ(nullptr, found) << "kind " << kind << " twice";
                found = &b;
            }
        return found;
    }
    void ExpectBox(uint32_t kind, FrRect rect, uint32_t layer) const {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        const Box* b = Find(kind);
        // ASSERT returns only from this helper, so the calling test goes on.
        ASSERT_NE(nullptr, b);
        ExpectRect(rect, b->rect);
        EXPECT_EQ(layer, b->layer);
    }
    std::vector<uint32_t> Codes() const {
        std::vector<uint32_t> out;
        for (const Note& n : notes)
            out.push_back(n.code);
        return out;
    }
    static int32_t Pos(HFrame bar) { return FrAsk(bar, kCtlScrollGetPos); }
};
using CtlScrollDeathTest = CtlScroll;

// A vertical bar 12 x 224: arrows of the thickness (12), the track 12..212
// (200 long). Page 10 of {0, 99}: the thumb 20 by proportion, raised to 32,
// and a step of 168 / 90 per position, downward from the top.
TEST_F(CtlScroll, PaintsArrowsTrackAndThumbWhereTheGeometryPutsThem) {
    // Travel 200 - 32 = 168 over positions 0..90: at 45 the thumb moves 45 * 168 / 90 = 84 down
    // from 180..212 to 96..128; at 90 it sits at 12..44. Range {10, 109} at 55 is 45 from its
    // start, so it lands where 45 does. Skin arrows 20: track 184, page 50 of 100 gives a thumb of
    // 92, 112..204 at 0. The short bar is 20 long: each arrow takes 10 and the thumb has no
    // length.
    static const struct {
        const char* name;
        FrRect rect;
        uint32_t style;
        int32_t min, max, page, position;
        CtlScrollSkin skin;
        FrRect thumb, track, back, forward;
    } kCases[] = {
        {"top", {100, 100, 112, 324}, 0, 0, 99, 10, 0, {0, 0},
         {0, 180, 12, 212}, {0, 12, 12, 212}, {0, 212, 12, 224}, {0, 0, 12, 12}},
        {"middle", {100, 100, 112, 324}, 0, 0, 99, 10, 45, {0, 0},
         {0, 96, 12, 128}, {0, 12, 12, 212}, {0, 212, 12, 224}, {0, 0, 12, 12}},
        {"largest", {100, 100, 112, 324}, 0, 0, 99, 10, 90, {0, 0},
         {0, 12, 12, 44}, {0, 12, 12, 212}, {0, 212, 12, 224}, {0, 0, 12, 12}},
        {"reversed", {100, 100, 112, 324}, kCtlScrollReversed, 0, 99, 10, 0, {0, 0},
         {0, 12, 12, 44}, {0, 12, 12, 212}, {0, 212, 12, 224}, {0, 0, 12, 12}},
        {"page covers range", {100, 100, 112, 324}, 0, 0, 9, 10, 0, {0, 0},
         {0, 12, 12, 212}, {0, 12, 12, 212}, {0, 212, 12, 224}, {0, 0, 12, 12}},
        // Range {10, 109}: the thumb stands in the same place as for {0, 99}.
        {"range from 10", {100, 100, 112, 324}, 0, 10, 109, 10, 55, {0, 0},
         {0, 96, 12, 128}, {0, 12, 12, 212}, {0, 212, 12, 224}, {0, 0, 12, 12}},
        // Skin arrows 20 long: track 20..204 (184), page 50 of 100: thumb 92.
        {"skin arrows", {100, 100, 112, 324}, 0, 0, 99, 50, 0, {0, 20},
         {0, 112, 12, 204}, {0, 20, 12, 204}, {0, 204, 12, 224}, {0, 0, 12, 20}},
        // Horizontal 224 x 12: backward arrow left, thumb from the left.
        {"horizontal", {100, 100, 324, 112}, kCtlScrollHorizontal, 0, 99, 10, 45, {0, 0},
         {96, 0, 128, 12}, {12, 0, 212, 12}, {0, 0, 12, 12}, {212, 0, 224, 12}},
        // Arrows longer than half the bar meet in the middle.
        {"short", {100, 100, 112, 120}, 0, 0, 99, 10, 0, {0, 0},
         {0, 10, 12, 10}, {0, 10, 12, 10}, {0, 10, 12, 20}, {0, 0, 12, 10}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_skin = c.skin;
        HFrame bar = Bar(c.rect, c.style, c.min, c.max, c.page, c.position);
        // Cleared after Bar so the last case's boxes never count for this one.
        s_boxes.clear();
        Draw();
        // Kinds as these expectations use them: 1 forward arrow, 2 backward arrow, 3 track, 4
        // thumb.
        ExpectBox(2, c.back, 4);
        ExpectBox(1, c.forward, 4);
        // A thumb of no length means neither a track nor a thumb box is painted.
        if (c.thumb.y1 > c.thumb.y0) {
            ExpectBox(3, c.track, 4);
            ExpectBox(4, c.thumb, 5);
        } else {
            EXPECT_EQ(nullptr, Find(3));
            EXPECT_EQ(nullptr, Find(4));
        }
        FrDestroy(bar);
    }
}

TEST_F(CtlScroll, ArrowsOnlyBarDrawsItsTwoArrows) {
    HFrame bar = Bar({100, 100, 112, 324}, kCtlScrollArrowsOnly, 0, 99, 10, 0);
    Draw();
    // Exactly the two arrows: no track or thumb box at all.
    ASSERT_EQ(2u, s_boxes.size());
    ExpectBox(2, {0, 212, 12, 224}, 4);
    ExpectBox(1, {0, 0, 12, 12}, 4);
    // A position change repaints only the thumb layer, which stays empty.
    s_boxes.clear();
    FrSend(bar, kCtlScrollSetPos, 30);
    Draw();
    EXPECT_TRUE(s_boxes.empty());
}

TEST_F(CtlScroll, ClampKeepsThePositionInsideWhatThePageAllows) {
    // The largest position is max - page + 1, never below min: {0, 99} with page 10 allows 0..90,
    // so 91 and 200 give 90; page 20 over {0, 9} leaves only 0; {7, 7} with page 3 gives 5, raised
    // to min 7.
    static const struct {
        int32_t p, page, min, max, want;
    } kCases[] = {
        {5, 10, 0, 9, 0},     {-3, 10, 0, 9, 0},   {5, 20, 0, 9, 0},     {200, 10, 0, 99, 90},
        {90, 10, 0, 99, 90},  {91, 10, 0, 99, 90}, {-1, 10, 0, 99, 0},   {45, 10, 0, 99, 45},
        {0, 10, 10, 109, 10}, {5, 1, -5, 5, 5},    {-9, 1, -5, 5, -5},   {7, 3, 7, 7, 7},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.p << " page " << c.page << " {" << c.min << ", " << c.max << "}");
        EXPECT_EQ(c.want, CtlScrollClamp(c.p, c.page, c.min, c.max));
    }
}

TEST_F(CtlScroll, CodesStoreAndClampAndAnswer) {
    HFrame bar = Bar({100, 100, 112, 324}, 0, 0, 99, 10, 0);
    EXPECT_EQ(1, CtlScrollIsNeeded(bar));
    FrSend(bar, kCtlScrollSetPos, 200);
    EXPECT_EQ(90, Pos(bar));
    // A page that covers the range leaves nothing to scroll.
    FrSend(bar, kCtlScrollSetPage, 100);
    // Page 100 over {0, 99} allows only position 0, so 90 is pulled down to it.
    EXPECT_EQ(0, Pos(bar));
    EXPECT_EQ(0, CtlScrollIsNeeded(bar));
    FrSend(bar, kCtlScrollSetPage, 0);  // at least 1
    EXPECT_EQ(1u, FrAsk(bar, kCtlScrollGetPage));
    EXPECT_EQ(1, CtlScrollIsNeeded(bar));
    FrSend(bar, kCtlScrollSetPos, 99);
    // With page 1 the largest position is 99 - 1 + 1 = 99.
    EXPECT_EQ(99, Pos(bar));
    CtlScrollRange range = {-20, 40};
    FrSend(bar, kCtlScrollSetRange, &range);
    // Range {-20, 40} with page 1 allows at most 40, so 99 comes down to it.
    EXPECT_EQ(40, Pos(bar));
    FrCodePair got;
    FrSend(bar, kCtlScrollGetRange, &got);
    EXPECT_EQ(-20, int32_t(got.first));
    EXPECT_EQ(40, int32_t(got.second));
    FrSend(bar, kCtlScrollSetPos, -50);
    EXPECT_EQ(-20, Pos(bar));
    EXPECT_EQ(0u, FrAsk(bar, kCtlScrollGetPressed));
    // Setting the position is not a request: the parent hears nothing.
    EXPECT_TRUE(notes.empty());
}

// At (100, 100), 12 x 224: forward arrow y 100..112, backward 312..324;
// page 10 of {0, 99} at 0 puts the thumb at 280..312.
TEST_F(CtlScroll, HeldForwardArrowRepeatsAfterHalfASecondThenEveryTenth) {
    // Time is counted by Draw's steps: the press notifies at once, nothing in the next 400 ms, a
    // repeat at 500 ms, then one per 100 ms while the mouse stays on the arrow.
    HFrame bar = Bar({100, 100, 112, 324}, 0, 0, 99, 10, 0);
    Draw();
    Down(0, {106, 106}, 1);
    EXPECT_EQ(std::vector<uint32_t>{6}, Codes());
    EXPECT_EQ(uint32_t(kCtlScrollPartForward), FrAsk(bar, kCtlScrollGetPressed));
    Draw(400);
    EXPECT_EQ(1u, notes.size());
    Draw(100);  // half a second
    EXPECT_EQ((std::vector<uint32_t>{6, 6}), Codes());
    Draw(100);
    Draw(100);
    EXPECT_EQ((std::vector<uint32_t>{6, 6, 6, 6}), Codes());
    // Off the arrow (held) the timer runs on but steps nothing.
    Move({106, 200}, 1);
    Draw(100);
    Draw(100);
    EXPECT_EQ(4u, notes.size());
    // Back on it, the repeats go on; release stops them.
    Move({106, 104}, 1);
    Draw(100);
    EXPECT_EQ(5u, notes.size());
    Up(0, {106, 104}, 0);
    EXPECT_EQ(0u, FrAsk(bar, kCtlScrollGetPressed));
    Draw(100);
    Draw(600);
    EXPECT_EQ(5u, notes.size());
    // Without follow the notes are only requests; the position is the one Bar set.
    EXPECT_EQ(0, Pos(bar));  // the bar never moves itself
}

TEST_F(CtlScroll, PressesNotifyByPartAndDirection) {
    // Parts as the cases show them: 1 forward arrow, 2 backward arrow, 3 and 4 the track past
    // either side of the thumb, 5 the thumb. The thumb sends nothing on press, and reversed swaps
    // the direction each part's code names.
    static const struct {
        const char* name;
        uint32_t style;
        FrRect rect;
        Vec2 at;
        uint32_t part;
        uint32_t code;
    } kCases[] = {
        {"forward arrow", 0, {100, 100, 112, 324}, {106, 106}, 1, 6},
        {"backward arrow", 0, {100, 100, 112, 324}, {106, 318}, 2, 7},
        {"page forward", 0, {100, 100, 112, 324}, {106, 200}, 3, 8},
        {"page backward", 0, {100, 100, 112, 324}, {106, 310}, 5, 0},
        {"reversed arrow", kCtlScrollReversed, {100, 100, 112, 324}, {106, 106}, 1, 7},
        {"reversed page", kCtlScrollReversed, {100, 100, 112, 324}, {106, 200}, 4, 8},
        {"h forward arrow", kCtlScrollHorizontal, {100, 100, 324, 112}, {320, 106}, 1, 6},
        {"h backward arrow", kCtlScrollHorizontal, {100, 100, 324, 112}, {104, 106}, 2, 7},
        {"h page forward", kCtlScrollHorizontal, {100, 100, 324, 112}, {250, 106}, 3, 8},
        {"h thumb", kCtlScrollHorizontal, {100, 100, 324, 112}, {120, 106}, 5, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame bar = Bar(c.rect, c.style, 0, 99, 10, 0);
        Draw();
        Down(0, c.at, 1);
        EXPECT_EQ(c.part, FrAsk(bar, kCtlScrollGetPressed));
        EXPECT_EQ(c.code ? std::vector<uint32_t>{c.code} : std::vector<uint32_t>{}, Codes());
        Up(0, c.at, 0);
        FrDestroy(bar);
    }
}

TEST_F(CtlScroll, PageBackwardAboveTheThumb) {
    // The press at y 260 falls in the track between the thumb and the backward arrow.
    HFrame bar = Bar({100, 100, 112, 324}, 0, 0, 99, 10, 45);  // thumb at 196..228
    Draw();
    Down(0, {106, 260}, 1);
    EXPECT_EQ(uint32_t(kCtlScrollPartPageBack), FrAsk(bar, kCtlScrollGetPressed));
    EXPECT_EQ(std::vector<uint32_t>{9}, Codes());
}

TEST_F(CtlScroll, PressWithASecondButtonHeldDoesNothing) {
    HFrame bar = Bar({100, 100, 112, 324}, 0, 0, 99, 10, 0);
    Draw();
    // The second Down carries a mask with button 2 still held; the bar ignores that press
    // entirely.
    Down(2, {106, 106}, 4);
    Down(0, {106, 106}, 5);
    EXPECT_EQ(0u, FrAsk(bar, kCtlScrollGetPressed));
    EXPECT_TRUE(notes.empty());
}

// Grabbed 12 below its top (212 - 200 in the bar), the thumb's position is
// (212 - y - 12) / (168 / 90) rounded.
TEST_F(CtlScroll, DraggedThumbNotifiesOnlyNewPositionsAndFollowsTheMouse) {
    HFrame bar = Bar({100, 100, 112, 324}, 0, 0, 99, 10, 0);
    Draw();
    Down(0, {106, 300}, 1);
    ASSERT_EQ(uint32_t(kCtlScrollPartThumb), FrAsk(bar, kCtlScrollGetPressed));
    EXPECT_TRUE(notes.empty());
    static const struct {
        float y;  // in the bar
        int32_t goTo;  // -1: nothing
    } kMoves[] = {{199.5f, -1}, {199, 1}, {198.8f, -1}, {150, 27}, {150.2f, -1}, {-40, 90}, {-80, -1}, {300, 0}};
    size_t heard = 0;
    for (const auto& mv : kMoves) {
        SCOPED_TRACE(mv.y);
        Move({106, 100 + mv.y}, 1);
        if (mv.goTo < 0) {
            EXPECT_EQ(heard, notes.size());
            continue;
        }
        ASSERT_EQ(heard + 1, notes.size());
        EXPECT_EQ(uint32_t(kCtlScrollGoTo.code), notes.back().code);
        EXPECT_EQ(mv.goTo, int32_t(notes.back().wparam));
        heard = notes.size();
    }
    // Nobody answered, yet the thumb is drawn under the mouse (y 150).
    Move({106, 250}, 1);
    EXPECT_EQ(0, Pos(bar));
    s_boxes.clear();
    Draw();
    // Bar y 150 plus the 12 grab offset puts the thumb's top at 162, so it is drawn at 130..162.
    ExpectBox(4, {0, 130, 12, 162}, 5);
    // Released, it goes back to where the position puts it.
    Up(0, {106, 250}, 0);
    s_boxes.clear();
    Draw();
    ExpectBox(4, {0, 180, 12, 212}, 5);
}

TEST_F(CtlScroll, KeysNotifyByDirection) {
    static const struct {
        uint32_t key, code, reversed;
    } kKeys[] = {{26, 8, 9}, {27, 9, 8}, {28, 6, 7}, {30, 6, 7}, {29, 7, 6}, {31, 7, 6}, {60, 0, 0}};
    for (uint32_t style : {0u, uint32_t(kCtlScrollReversed)}) {
        HFrame bar = Bar({100, 100, 112, 324}, style, 0, 99, 10, 40);
        ASSERT_EQ(1, FrSetFocus(bar));
        for (const auto& k : kKeys) {
            SCOPED_TRACE(testing::Message() << "key " << k.key << " style " << style);
            notes.clear();
            KeyDown(k.key);
            KeyUp(k.key);
            uint32_t want = style ? k.reversed : k.code;
            EXPECT_EQ(want ? std::vector<uint32_t>{want} : std::vector<uint32_t>{}, Codes());
        }
        // Without follow no key moves the bar.
        EXPECT_EQ(40, Pos(bar));
        FrDestroy(bar);
    }
}

// The moves of an animated scroll, worked out from f(x) = 1 - (1 - 4x)^2
// over the steps the framework broadcast.
TEST_F(CtlScroll, AnimatedScrollSpreadsOverAQuarterSecondLargestMovesFirst) {
    static const struct {
        int32_t from, delta, to;
    } kCases[] = {{0, 30, 30}, {40, -30, 10}, {80, 30, 90}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.from << " + " << c.delta);
        follow = true;
        HFrame bar = Bar({100, 100, 112, 324}, 0, 0, 99, 10, c.from);
        // Step(1000) clears the smoothing's carry, so each Step(16) below gives a smoothed step
        // the test can read back.
        Step(1000);  // empties the step smoothing's carry
        notes.clear();
        FrSend(bar, kCtlScrollAnimate, c.delta);
        float t = 0;
        int32_t expected = c.from;
        // f rises from 0 to 1 over x in 0..0.25, steepest at 0, so the early steps carry the
        // largest moves.
        auto f = [](float x) { return 1 - (1 - 4 * x) * (1 - 4 * x); };
        std::vector<int32_t> moves;
        for (int n = 0; n < 40 && t < 0.25; ++n) {
            Step(16);
            float smoothed, raw;
            FrGetTimeStep(&smoothed, &raw);
            float before = t;
            t = std::min(0.25f, t + smoothed);
            // Whole positions of the eased path: the moves add up to the delta.
            int32_t move = int32_t(std::nearbyint(float(c.delta) * f(t))) - int32_t(std::nearbyint(float(c.delta) * f(before)));
            // The follower sets each go-to, so the bar clamps like any position: 80 + 30 stops at
            // 90.
            expected = CtlScrollClamp(expected + move, 10, 0, 99);
            // Every step is heard once, even one whose move rounds to 0.
            ASSERT_EQ(size_t(n + 1), notes.size());
            EXPECT_EQ(expected, int32_t(notes.back().wparam));
            moves.push_back(std::abs(move));
        }
        EXPECT_EQ(c.to, Pos(bar));
        ASSERT_FALSE(moves.empty());
        EXPECT_GT(moves.front(), moves.back());  // fast at first, slow at the end
        size_t heard = notes.size();
        Step(16);
        Step(16);
        // Past the quarter second the animation has ended: further steps bring no go-to.
        EXPECT_EQ(heard, notes.size());
        FrDestroy(bar);
    }
}

TEST_F(CtlScroll, PressStopsARunningAnimation) {
    follow = true;
    HFrame bar = Bar({100, 100, 112, 324}, 0, 0, 99, 10, 40);
    Draw();
    FrSend(bar, kCtlScrollAnimate, 30);
    Step(16);
    ASSERT_EQ(1u, notes.size());
    int32_t at = Pos(bar);
    ASSERT_GT(at, 40);
    Down(0, {106, 106}, 1);  // the forward arrow: one line
    Up(0, {106, 106}, 0);
    Step(16);
    Step(16);
    // One go-to (code 10) from the animation's first step, then the arrow's line code 6; the steps
    // after the press bring no more go-tos.
    EXPECT_EQ((std::vector<uint32_t>{10, 6}), Codes());
    EXPECT_EQ(at, Pos(bar));
}

// Page 10 at position 40: 40..50 shows.
TEST_F(CtlScroll, EnsureVisibleMovesTheLeastToShowTheSpan) {
    static const struct {
        int32_t a, c, goTo;  // -1: nothing
    } kCases[] = {
        {45, 48, -1}, {40, 50, -1}, {30, 60, -1}, {35, 80, -1}, {30, 35, 30},  {60, 62, 52},
        {35, 45, 35}, {45, 70, 45}, {95, 99, 89}, {-5, 0, 0},   {120, 130, 90},
    };
    HFrame bar = Bar({100, 100, 112, 324}, 0, 0, 99, 10, 40);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.c);
        notes.clear();
        CtlScrollSpan span = {c.a, c.c};
        FrSend(bar, kCtlScrollEnsure, &span);
        if (c.goTo < 0) {
            EXPECT_TRUE(notes.empty());
            continue;
        }
        ASSERT_EQ(1u, notes.size());
        EXPECT_EQ(uint32_t(kCtlScrollGoTo.code), notes[0].code);
        EXPECT_EQ(c.goTo, int32_t(notes[0].wparam));
    }
    // Without follow the go-tos are only requests.
    EXPECT_EQ(40, Pos(bar));
}

TEST_F(CtlScroll, MeasuresThicknessAndLength) {
    static const struct {
        const char* name;
        uint32_t style;
        CtlScrollSkin skin;
        // Thickness 12 by default or the skin's, and the whole available length; with little room
        // or arrows only, the length is two arrows: 24, or 2 * 20 = 40 with a skin.
        Vec2 available, want;
    } kCases[] = {
        {"vertical", 0, {0, 0}, {300, 500}, {12, 500}},
        {"horizontal", kCtlScrollHorizontal, {0, 0}, {300, 500}, {300, 12}},
        {"little room", 0, {0, 0}, {5, 10}, {12, 24}},
        {"arrows only", kCtlScrollArrowsOnly, {0, 0}, {300, 500}, {12, 24}},
        {"skin", kCtlScrollArrowsOnly, {16, 20}, {300, 500}, {16, 40}},
        {"skin horizontal", kCtlScrollHorizontal | kCtlScrollArrowsOnly, {16, 20}, {300, 500}, {40, 16}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_skin = c.skin;
        HFrame bar = Bar({100, 100, 112, 324}, c.style, 0, 99, 10, 0);
        // Started at -1 so a measure that writes nothing fails.
        Vec2 size = {-1, -1};
        FrMeasure(&size, bar, c.available);
        EXPECT_FLOAT_EQ(c.want.x, size.x);
        EXPECT_FLOAT_EQ(c.want.y, size.y);
        FrDestroy(bar);
    }
}

TEST_F(CtlScrollDeathTest, BadRangeAndSpanAssert) {
    HFrame bar = Bar({100, 100, 112, 324}, 0, 0, 99, 10, 0);
    CtlScrollRange range = {5, 4};
    // A range or span whose end comes before its start ends the process with code 1 and a message
    // naming CtlScroll.
    EXPECT_EXIT(FrSend(bar, kCtlScrollSetRange, &range), testing::ExitedWithCode(1), "CtlScroll");
    CtlScrollSpan span = {5, 4};
    EXPECT_EXIT(FrSend(bar, kCtlScrollEnsure, &span), testing::ExitedWithCode(1), "CtlScroll");
    // A get-position code sent with FrSend rather than asked with FrAsk ends the process the same
    // way.
    EXPECT_EXIT(FrSend(bar, kCtlScrollGetPos, {}, nullptr), testing::ExitedWithCode(1), "CtlScroll");
}

}  // namespace
