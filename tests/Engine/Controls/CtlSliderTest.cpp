/*
 * Tests a slider control created under a parent frame, driven through its value and range
 * messages, keys, mouse presses, drags and time steps. The fixture's SetUp clears the two shared
 * logs and installs a parent hook that records the slider's own notifications in s_notes. Each
 * slider made by Slider gets BoxSpy as an extra handler, which logs the box requests of its paint
 * into s_boxes. Slider also lays out and paints once, so every test starts from a drawn slider
 * whose thumb model can be read back.
 */
#include "CtlSlider.h"
#include "CtlTestFrames.h"
#include "EvtApi.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrTime.h"
#include "FrTimer.h"
#include "GrModel.h"
#include "GrTransform.h"
#include <utility>
#include <vector>

namespace {

using namespace CtlTest;

// One slider notification as the parent saw it: its code and the wparam taken as a value.
struct Note {
    uint32_t code;
    int32_t value;
};

// Both logs are cleared in SetUp, so each test reads only its own entries.
std::vector<Note> s_notes;
std::vector<std::pair<uint32_t, FrRect>> s_boxes;  // kind and rect

// Logs the boxes a paint asks for and still hands the message to FrDefProc, so the default
// handling that answers the request goes ahead.
uintptr_t BoxSpy(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeBoxRequest.code) {
        auto* r = reinterpret_cast<const FrBoxRequest*>(w);
        // Kind 0 is the frame's own background.
        if (r->kind)
            s_boxes.push_back({r->kind, r->rect});
    }
    return FrDefProc(m, w, l);
}

// Sliders under a parent at {10, 10}: a slider at {10, 10} in it has its
// lower-left corner at {20, 20} on the screen.
class CtlSlider : public CtlFrames {
protected:
    HFrame parent = 0;
    uint32_t counters[2] = {};

    void SetUp() override {
        CtlFrames::SetUp();
        s_notes.clear();
        s_boxes.clear();
        parent = FrCreate(0, 0, 1, P, 0, nullptr);
        FrSetRect(parent, {10, 10}, {600, 400});
        // Codes below kCtlSliderNotifyPressed are dropped, so s_notes holds only the slider's
        // pressed, changed and released notes.
        s_behaviour[0].hook = [](const FrMessage* m, uintptr_t w, uintptr_t) {
            if (m->code != kFrCodeChildNotify.code)
                return;
            auto* r = reinterpret_cast<const FrNotifyRecord*>(w);
            // The framework's own notifications are below the slider's.
            if (r->code >= kCtlSliderNotifyPressed.code)
                s_notes.push_back({r->code, int32_t(r->wparam)});
        };
    }
    HFrame Slider(CtlSliderRange range, Vec2 size, uint32_t style = 0) {
        HFrame f = FrCreate(parent, style, 2, CtlSliderProc, uintptr_t(&range), nullptr);
        // Added before layout and the content update below, so the first paint's box requests
        // already pass through BoxSpy.
        FrAddHandler(f, BoxSpy, 0);
        FrSetRect(f, {10, 10}, size);
        FrLayoutAll();
        FrContentUpdate(0.02f);
        return f;
    }
    // Starts at -1, so a get message that wrote nothing shows up as a value outside any range used
    // here.
    static int32_t Value(HFrame f) {
        int32_t value = -1;
        FrSend(f, kCtlSliderGetValue, &value);
        return value;
    }
    // The thumb model's translation along x and y.
    static Vec2 ThumbOffset(HFrame f) {
        // Layer 5 holds the thumb as one model, and layer 4 the track. An empty layer returns {-1,
        // -1} after the count check has already failed.
        const Array<HHandle>& layer = FrGetRecord(f)->content.layers[5];
        EXPECT_EQ(1u, layer.Count());
        if (layer.Empty())
            return {-1, -1};
        // The push and pop leave the world transform stack as it was; elements [0][3] and [1][3]
        // are the x and y translation.
        GrTransformPush(kGrTransformWorld);
        GrModelLoadTransform(layer[0], 0);
        const GrXform* x = GrTransformGetCurrent(kGrTransformWorld);
        Vec2 out = {x->m[0][3], x->m[1][3]};
        GrTransformPop(kGrTransformWorld, 1);
        return out;
    }
    // Local to the screen.
    static Vec2 At(float x, float y) { return {20 + x, 20 + y}; }
    // Runs a time step of ms before drawing, which is what lets held presses repeat; Draw(200)
    // then Draw(60) means 260 ms have passed.
    void Draw(uint32_t ms) {
        EvtInfo step = {2, kEvtTimeStep, 4, nullptr, nullptr};
        FrOnTimeStep(&step, &ms);
        EvtInfo info = {0, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&info, &ms);
    }
    std::vector<int32_t> Notes(uint32_t code) const {
        std::vector<int32_t> out;
        for (const Note& n : s_notes)
            if (n.code == code)
                out.push_back(n.value);
        return out;
    }
};

using CtlSliderDeathTest = CtlSlider;

// Worked values: 92 x 5 / 10 = 46 across and 84 x 5 / 10 = 42 up; with 10 the thumb reaches the
// full travel.
TEST_F(CtlSlider, ThumbStandsOnWholeValuesAlongTheTravel) {
    // Default metrics: thumb 8 wide and 16 high, so a 100-wide track travels
    // 92 and a 100-high one 84.
    const struct {
        uint32_t style;
        Vec2 size;
        int32_t value;
        Vec2 offset;
    } kCases[] = {
        {0, {100, 16}, 0, {0, 0}},
        {0, {100, 16}, 5, {46, 0}},
        {0, {100, 16}, 10, {92, 0}},
        {kCtlSliderVertical, {16, 100}, 0, {0, 0}},
        {kCtlSliderVertical, {16, 100}, 5, {0, 42}},
        {kCtlSliderVertical, {16, 100}, 10, {0, 84}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " value " << c.value);
        HFrame f = Slider({0, 10}, c.size, c.style);
        FrSend(f, kCtlSliderSetValue, c.value);
        EXPECT_EQ(c.value, Value(f));
        // Moved without a repaint.
        EXPECT_EQ(0u, FrGetRecord(f)->content.invalid);
        Vec2 offset = ThumbOffset(f);
        EXPECT_NEAR(c.offset.x, offset.x, 1e-4f);
        EXPECT_NEAR(c.offset.y, offset.y, 1e-4f);
        FrDestroy(f);
    }
    // Setting the value by message sends no notification.
    EXPECT_TRUE(s_notes.empty());
}

TEST_F(CtlSlider, PaintAsksForTheTrackAndTheThumbBoxes) {
    HFrame f = Slider({0, 10}, {100, 20});
    ASSERT_EQ(2u, s_boxes.size());
    // The thumb box is asked for first. In a 20-high slider it is centred across: (20 - 16) / 2 =
    // 2 gives {0, 2, 8, 18}, and the 4-thick track sits at (20 - 4) / 2 = 8, giving {0, 8, 100,
    // 12}.
    EXPECT_EQ(2u, s_boxes[0].first);
    ExpectRect({0, 2, 8, 18}, s_boxes[0].second);
    EXPECT_EQ(1u, s_boxes[1].first);
    ExpectRect({0, 8, 100, 12}, s_boxes[1].second);
    EXPECT_EQ(1u, FrGetLayerModelCount(f, 4));
    EXPECT_EQ(1u, FrGetLayerModelCount(f, 5));
}

// The size along is the size across times the range's span, halved: a span of 6 gives 16 x 6 / 2 =
// 48, and an empty span gives 0.
TEST_F(CtlSlider, MeasureGivesAlongFromTheRange) {
    const struct {
        uint32_t style;
        CtlSliderRange range;
        Vec2 size;
    } kCases[] = {
        {0, {0, 10}, {80, 16}},                   // across 16 x 10 / 2
        {kCtlSliderVertical, {0, 10}, {8, 40}},   // across 8 x 10 / 2
        {0, {-3, 3}, {48, 16}},
        {0, {5, 5}, {0, 16}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.range.minimum << ".." << c.range.maximum);
        HFrame f = Slider(c.range, {100, 16}, c.style);
        Vec2 size = {0, 0};
        FrMeasure(&size, f, {0, 0});
        EXPECT_FLOAT_EQ(c.size.x, size.x);
        EXPECT_FLOAT_EQ(c.size.y, size.y);
        FrDestroy(f);
    }
}

TEST_F(CtlSlider, ArrowKeysStepAndNotify) {
    HFrame f = Slider({0, 10}, {100, 16});
    FrSend(f, kCtlSliderSetValue, 5);
    ASSERT_TRUE(FrSetFocus(f));
    const struct {
        uint32_t key;
        int32_t value;
    } kKeys[] = {{28, 6}, {30, 7}, {29, 6}, {31, 5}, {40, 5}};
    for (const auto& k : kKeys) {
        SCOPED_TRACE(k.key);
        KeyDown(k.key);
        KeyUp(k.key);
        EXPECT_EQ(k.value, Value(f));
    }
    EXPECT_EQ((std::vector<int32_t>{6, 7, 6, 5}), Notes(kCtlSliderNotifyChanged.code));
}

TEST_F(CtlSlider, HoldingBesideTheThumbStepsThenRepeatsUntilItReachesThePress) {
    HFrame f = Slider({0, 10}, {100, 16});
    // Pressed at x 60: the target 56 / 92 lies between values 6 and 7, nearer 6.
    Down(0, At(60, 8), 1);
    // The first step comes at once on the press. The pressed note carries the old value, 0.
    EXPECT_EQ(1, Value(f));
    EXPECT_EQ((std::vector<int32_t>{0}), Notes(kCtlSliderNotifyPressed.code));
    Draw(200);
    // No second step at 200 ms; by 260 ms the hold has started repeating.
    EXPECT_EQ(1, Value(f));
    Draw(60);
    EXPECT_EQ(2, Value(f));
    // Then one value every tenth of a second.
    for (int32_t value = 3; value <= 6; ++value) {
        SCOPED_TRACE(value);
        Draw(60);
        EXPECT_EQ(value - 1, Value(f));
        Draw(60);
        EXPECT_EQ(value, Value(f));
    }
    // The repeat stops at 6, the value nearest the press, however long the press is held.
    Draw(200);
    Draw(200);
    EXPECT_EQ(6, Value(f));
    Up(0, At(60, 8), 0);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6}), Notes(kCtlSliderNotifyChanged.code));
    // The released note carries the final value.
    EXPECT_EQ((std::vector<int32_t>{6}), Notes(kCtlSliderNotifyReleased.code));
}

TEST_F(CtlSlider, DraggingNotifiesOnlyWhenTheRoundedValueChangesAndReleaseSetsItExactly) {
    HFrame f = Slider({0, 10}, {100, 16});
    // Grab the thumb 2 right of its centre (x 4).
    Down(0, At(6, 8), 1);
    EXPECT_TRUE(Notes(kCtlSliderNotifyChanged.code).empty());
    // Centre at 4 + 3 = 7: position 3 / 92, still value 0.
    Move(At(9, 8), 1);
    EXPECT_TRUE(Notes(kCtlSliderNotifyChanged.code).empty());
    // Centre at 4 + 6: position 6 / 92 = 0.65 of a step: value 1.
    Move(At(12, 8), 1);
    EXPECT_EQ((std::vector<int32_t>{1}), Notes(kCtlSliderNotifyChanged.code));
    // At x 13: 7 / 92 x 10 = 0.76 still rounds to 1, so no second note is sent.
    Move(At(13, 8), 1);
    EXPECT_EQ(1u, Notes(kCtlSliderNotifyChanged.code).size());
    // Centre at 4 + 30: position 30 / 92 is value 3.26 -> 3, set exactly.
    Move(At(36, 8), 1);
    Up(0, At(36, 8), 0);
    EXPECT_EQ((std::vector<int32_t>{1, 3}), Notes(kCtlSliderNotifyChanged.code));
    EXPECT_EQ((std::vector<int32_t>{3}), Notes(kCtlSliderNotifyReleased.code));
    EXPECT_EQ(3, Value(f));
    // The release sets the value to 3, putting the thumb on the whole-value spot 3 x 92 / 10 =
    // 27.6.
    EXPECT_NEAR(3 * 9.2f, ThumbOffset(f).x, 1e-4f);
}

// Laid out taller than the thumb, the slider draws the thumb centred
// across the track: a press there grabs it, a press above it steps.
TEST_F(CtlSlider, APressGrabsTheThumbWhereItIsDrawnAcrossTheTrack) {
    static const struct {
        const char* name;
        float height, pressY;
        bool grabs;
    } kCases[] = {
        {"as measured, on the thumb", 16, 8, true},
        {"laid out 40 high, on the drawn thumb", 40, 20, true},
        {"laid out 40 high, on its lower edge", 40, 28, true},
        {"laid out 40 high, above the drawn thumb", 40, 4, false},
        {"laid out 40 high, below the drawn thumb", 40, 34, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_notes.clear();
        HFrame f = Slider({0, 10}, {100, c.height});
        // Pressed 2 right of the thumb's centre and moved 30 further: a
        // dragged thumb follows to value 3 (position 30 / 92); a press
        // beside it only aims there, and no time passes for a step.
        Down(0, At(6, c.pressY), 1);
        Move(At(36, c.pressY), 1);
        Up(0, At(36, c.pressY), 0);
        // A press that does not grab gets no time step here, so the value stays at 0.
        EXPECT_EQ(c.grabs ? 3 : 0, Value(f));
        FrDestroy(f);
    }
}

TEST_F(CtlSlider, NewRangeKeepsThePositionWithoutNotification) {
    HFrame f = Slider({0, 10}, {100, 16});
    FrSend(f, kCtlSliderSetValue, 5);
    CtlSliderRange range = {0, 100};
    FrSend(f, kCtlSliderSetRange, &range);
    // The position is kept in proportion: 5 of 0..10 becomes 50 of 0..100.
    EXPECT_EQ(50, Value(f));
    // Of the two bits, only 0x20 is marked invalid by a range change.
    EXPECT_EQ(0x20u, FrGetRecord(f)->content.invalid & 0x30u);
    EXPECT_TRUE(s_notes.empty());
}

TEST_F(CtlSlider, EmptyRangeStandsAtTheMinimumAndDoesNotStep) {
    // Made with a null range pointer, the slider starts at value 0.
    HFrame f = FrCreate(parent, 0, 2, CtlSliderProc, 0, nullptr);
    FrSetRect(f, {10, 10}, {100, 16});
    FrLayoutAll();
    FrContentUpdate(0.02f);
    EXPECT_EQ(0, Value(f));
    CtlSliderRange range = {7, 7};
    FrSend(f, kCtlSliderSetRange, &range);
    FrContentUpdate(0.02f);
    FrSend(f, kCtlSliderSetValue, 7);
    EXPECT_EQ(7, Value(f));
    Down(0, At(60, 8), 1);
    // With the range 7..7 there is no travel: 300 ms of holding steps nothing, and the thumb stays
    // at offset 0.
    Draw(300);
    Up(0, At(60, 8), 0);
    EXPECT_EQ(7, Value(f));
    EXPECT_TRUE(Notes(kCtlSliderNotifyChanged.code).empty());
    EXPECT_NEAR(0.0f, ThumbOffset(f).x, 1e-6f);
}

TEST_F(CtlSliderDeathTest, MisuseAsserts) {
    HFrame f = Slider({0, 10}, {100, 16});
    // Values outside the range and a null pointer for the value both exit with code 1 and a
    // message containing CtlSlider.
    EXPECT_EXIT(FrSend(f, kCtlSliderSetValue, 11), testing::ExitedWithCode(1), "CtlSlider");
    EXPECT_EXIT(FrSend(f, kCtlSliderSetValue, -1), testing::ExitedWithCode(1), "CtlSlider");
    EXPECT_EXIT(FrSend(f, kCtlSliderGetValue, nullptr), testing::ExitedWithCode(1), "CtlSlider");
}

}  // namespace
