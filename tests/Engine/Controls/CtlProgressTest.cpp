/*
 * Tests the progress bar by stacking Spy on it to capture its box and text requests, and by
 * reading the content its paint leaves. Each test makes a bar in the parent that SetUp creates.
 * Paint clears the captures and then runs one content update, so they hold exactly that frame's
 * requests. Step feeds elapsed time to drive rate animation. Stopped notifications reach s_stops
 * through the behaviour hook. The bar's model sits on layer 4, and its transform shows whether the
 * bar was turned upright.
 */
#include "CtlProgress.h"
#include "CtlTestFrames.h"
#include "EvtApi.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrText.h"
#include "FrTime.h"
#include "GrModel.h"
#include "GrTransform.h"
#include <string>
#include <vector>

namespace {

using namespace CtlTest;

// One captured box request: its kind, rect and layer.
struct Box {
    uint32_t kind;
    FrRect rect;
    uint32_t layer;
};

// One captured text request; the text is copied into a wstring when captured.
struct TextSent {
    std::wstring text;
    FrRect rect;
    uint32_t align;
    uint32_t effects;
};

std::vector<Box> s_boxes;
std::vector<TextSent> s_texts;
// The wparam of each stopped notification, in order.
std::vector<uint32_t> s_stops;

// Sits on top of the bar: notes its box and text requests and answers the
// box requests itself with a model, as a skin would.
uintptr_t Spy(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Every message, captured or not, still goes to FrDefProc, so the bar draws as it would
    // without the spy.
    if (m->code == kFrCodeBoxRequest.code) {
        auto* r = reinterpret_cast<const FrBoxRequest*>(w);
        s_boxes.push_back({r->kind, r->rect, r->layer});
    }
    if (m->code == kCtlProgressTextRequest.code) {
        auto* r = reinterpret_cast<const FrTextRequest*>(w);
        s_texts.push_back({std::wstring(r->text), r->rect, r->align, r->effects});
    }
    return FrDefProc(m, w, l);
}

class CtlProgress : public CtlFrames {
protected:
    HFrame parent = 0;

    void SetUp() override {
        CtlFrames::SetUp();
        s_boxes.clear();
        s_texts.clear();
        s_stops.clear();
        parent = FrCreate(0, 0, 1, P, 0, nullptr);
        FrSetRect(parent, {10, 10}, {600, 400});
        // Only stopped notifications are kept, by their wparam.
        s_behaviour[0].hook = [](const FrMessage* m, uintptr_t w, uintptr_t) {
            if (m->code != kFrCodeChildNotify.code)
                return;
            auto* r = reinterpret_cast<const FrNotifyRecord*>(w);
            if (r->code == kCtlProgressNotifyStopped.code)
                s_stops.push_back(uint32_t(r->wparam));
        };
    }
    HFrame Bar(uint32_t style, Vec2 size) {
        HFrame f = FrCreate(parent, style, 2, CtlProgressProc, 0, nullptr);
        FrAddHandler(f, Spy, 0);
        FrSetRect(f, {10, 10}, size);
        // Laid out at once, so the bar has its rect before the first paint.
        FrLayoutAll();
        return f;
    }
    static void Paint() {
        // Captures are cleared first, so the asserts see only the requests of this one update.
        s_boxes.clear();
        s_texts.clear();
        FrContentUpdate(0.02f);
    }
    static void Step(uint32_t ms) {
        EvtInfo info = {2, kEvtTimeStep, 4, nullptr, nullptr};
        // The elapsed milliseconds reach the time-step handler by pointer.
        FrOnTimeStep(&info, &ms);
    }
    static uint32_t Value(HFrame f) {
        uint32_t value = 0;
        FrSend(f, kCtlProgressGetValue, {}, &value);
        return value;
    }
    // The rate is in value units per second: 10 adds 10 per 1000 ms step.
    static void SetRate(HFrame f, float rate) { FrSend(f, kCtlProgressSetRate, &rate); }
    // Where the bar model's palette entry 0 sends the point (1, 0).
    static Vec2 UnitX(HFrame f) {
        // Exactly one model is expected on layer 4. On an empty layer, (0, 0) is returned so the
        // caller's checks fail without indexing.
        const Array<HHandle>& layer = FrGetRecord(f)->content.layers[4];
        EXPECT_EQ(1u, layer.Count());
        if (layer.Empty())
            return {0, 0};
        GrTransformPush(kGrTransformWorld);
        GrModelLoadTransform(layer[0], 0);
        const GrXform* x = GrTransformGetCurrent(kGrTransformWorld);
        // The first column of the world matrix is the image of (1, 0).
        Vec2 out = {x->m[0][0], x->m[1][0]};
        GrTransformPop(kGrTransformWorld, 1);
        return out;
    }
    static const Box* BarBox() {
        // The first captured box on layer 4, or null if the paint sent none.
        for (const Box& b : s_boxes)
            if (b.layer == 4)
                return &b;
        return nullptr;
    }
};

using CtlProgressDeathTest = CtlProgress;

TEST_F(CtlProgress, ValueStylesFormatTheText) {
    const struct {
        uint32_t style;
        uint32_t value;
        uint32_t maximum;
        const wchar_t* text;
    } kCases[] = {
        {kCtlProgressPercent, 37, 100, L"37%"},
        {kCtlProgressRatio, 37, 100, L"37 / 100"},
        {kCtlProgressPercent, 1, 3, L"33%"},
        // A maximum of 0 would divide by zero: nothing is done yet.
        {kCtlProgressPercent, 5, 0, L"0%"},
        // value x 100 needs more than 32 bits here.
        {kCtlProgressPercent, 3000000000u, 4000000000u, L"75%"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.value << " of " << c.maximum);
        HFrame f = Bar(c.style, {200, 40});
        FrSend(f, kCtlProgressSetMaximum, c.maximum);
        FrSend(f, kCtlProgressSetValue, c.value);
        Paint();
        ASSERT_EQ(1u, s_texts.size());
        EXPECT_EQ(std::wstring(c.text), s_texts[0].text);
        // The text is laid over the whole 200 x 40 bar.
        ExpectRect({0, 0, 200, 40}, s_texts[0].rect);
        // Centred on one line.
        EXPECT_EQ(kFrAlignCentre | kFrAlignMiddle | kFrAlignOneLine, s_texts[0].align);
        EXPECT_EQ(1u, FrGetLayerModelCount(f, 6));
        FrDestroy(f);
    }
}

TEST_F(CtlProgress, HorizontalBarFillsFromTheLeftByTheFraction) {
    HFrame f = Bar(0, {200, 40});
    FrSend(f, kCtlProgressSetValue, 37);
    Paint();
    const Box* box = BarBox();
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(1u, box->kind);
    // With the default maximum of 100, 37 fills 200 x 0.37 = 74.
    ExpectRect({0, 0, 74, 40}, box->rect);
    Vec2 unit = UnitX(f);
    // (1, 0) stays (1, 0): a wide bar is not turned.
    EXPECT_FLOAT_EQ(1.0f, unit.x);
    EXPECT_NEAR(0.0f, unit.y, 1e-6f);
    // Without a value style there is no text.
    EXPECT_TRUE(s_texts.empty());
}

TEST_F(CtlProgress, MaximumZeroDrawsAnEmptyBar) {
    HFrame f = Bar(0, {200, 40});
    FrSend(f, kCtlProgressSetValue, 37);
    FrSend(f, kCtlProgressSetMaximum, 0);
    // Setting the maximum after the value still leaves it 0, and the fill has no width.
    EXPECT_EQ(0u, FrAsk(f, kCtlProgressGetMaximum));
    Paint();
    const Box* box = BarBox();
    ASSERT_NE(nullptr, box);
    ExpectRect({0, 0, 0, 40}, box->rect);
}

TEST_F(CtlProgress, TallBarFillsUpwardFromItsLowerEdgeWithoutText) {
    HFrame f = Bar(kCtlProgressPercent, {20, 100});
    FrSend(f, kCtlProgressSetValue, 30);
    Paint();
    const Box* box = BarBox();
    ASSERT_NE(nullptr, box);
    // Laid out lying down: {y0, -x1, y1, -x0} with 30 % of its length filled.
    ExpectRect({0, -20, 30, 0}, box->rect);
    // Stood up by a quarter turn: (1, 0) goes to (0, 1), so the filled part
    // covers x 0..20 and y 0..30, the lower edge upward.
    Vec2 unit = UnitX(f);
    EXPECT_NEAR(0.0f, unit.x, 1e-6f);
    EXPECT_NEAR(1.0f, unit.y, 1e-6f);
    EXPECT_TRUE(s_texts.empty());
}

TEST_F(CtlProgress, TextNeedsTheFontHeightAndTwoCharacters) {
    float font = 0;
    {
        HFrame f = Bar(kCtlProgressPercent, {200, 40});
        font = FrGetFontHeight(f);
        FrDestroy(f);
    }
    // The font height comes from a throwaway bar of the same style, so the cases scale with it.
    ASSERT_GT(font, 0.0f);
    const struct {
        float height;
        uint32_t value;
        size_t texts;
    } kCases[] = {
        {0.85f * font, 37, 1},
        {0.8f * font, 37, 0},
        // "5%" is two characters and shows.
        {font, 5, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.height << " high, value " << c.value);
        HFrame f = Bar(kCtlProgressPercent, {200, c.height});
        FrSend(f, kCtlProgressSetValue, c.value);
        Paint();
        EXPECT_EQ(c.texts, s_texts.size());
        FrDestroy(f);
    }
}

TEST_F(CtlProgress, MeasureIsTheAvailableWidthAndOneAndAHalfLines) {
    HFrame f = Bar(0, {200, 40});
    Vec2 size = {0, 0};
    FrMeasure(&size, f, {300, 500});
    // The width is whatever is offered (300), not the bar's own 200.
    EXPECT_FLOAT_EQ(300.0f, size.x);
    EXPECT_FLOAT_EQ(1.5f * FrGetFontHeight(f), size.y);
}

TEST_F(CtlProgress, RateRunsToTheMaximumInTenSecondsAndNotifiesOnce) {
    HFrame f = Bar(0, {200, 40});
    SetRate(f, 10.0f);
    // With the default maximum of 100 and a rate of 10, each second adds 10. The tenth reaches 100
    // and sends one stopped note with wparam 0. A further step stays at 100 and sends no second
    // note.
    for (uint32_t second = 1; second <= 10; ++second) {
        SCOPED_TRACE(second);
        EXPECT_TRUE(s_stops.empty());
        Step(1000);
        EXPECT_EQ(second * 10, Value(f));
    }
    ASSERT_EQ(1u, s_stops.size());
    EXPECT_EQ(0u, s_stops[0]);
    Step(1000);
    EXPECT_EQ(100u, Value(f));
    EXPECT_EQ(1u, s_stops.size());
}

TEST_F(CtlProgress, NegativeRateCountsDownToZero) {
    HFrame f = Bar(0, {200, 40});
    FrSend(f, kCtlProgressSetValue, 25);
    SetRate(f, -10.0f);
    Step(1000);
    // 25 falls to 15 and then 5. The third step would go below zero, so it stops at 0 and sends
    // its one note.
    EXPECT_EQ(15u, Value(f));
    Step(1000);
    EXPECT_EQ(5u, Value(f));
    EXPECT_TRUE(s_stops.empty());
    Step(1000);
    EXPECT_EQ(0u, Value(f));
    EXPECT_EQ(1u, s_stops.size());
}

TEST_F(CtlProgress, LongStallWithAFastRateReachesTheEnd) {
    HFrame f = Bar(0, {200, 40});
    FrSend(f, kCtlProgressSetMaximum, 1000000);
    SetRate(f, 10000.0f);
    // 600 s x 10,000 units is beyond what the floor takes.
    Step(600000);
    EXPECT_EQ(1000000u, Value(f));
    EXPECT_EQ(1u, s_stops.size());
}

TEST_F(CtlProgress, PercentSetsTheValueInSixtyFourBits) {
    HFrame f = Bar(0, {200, 40});
    FrSend(f, kCtlProgressSetMaximum, 400000000);
    // 400,000,000 x 50 is 20,000,000,000, over 32 bits; half gives 200,000,000.
    FrSend(f, kCtlProgressSetPercent, 50);
    EXPECT_EQ(200000000u, Value(f));
}

TEST_F(CtlProgress, ValueChangeDropsTheBarAndWithAValueStyleTheText) {
    const struct {
        uint32_t style;
        uint32_t dropped;
    } kCases[] = {{0, 0x10}, {kCtlProgressPercent, 0x50}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        HFrame f = Bar(c.style, {200, 40});
        Paint();
        EXPECT_EQ(0u, FrGetRecord(f)->content.invalid);
        FrSend(f, kCtlProgressSetValue, 12);
        // 0x10 is set for the bar alone, and 0x50 adds 0x40 under a value style. Setting the same
        // value again marks nothing.
        EXPECT_EQ(c.dropped, FrGetRecord(f)->content.invalid);
        Paint();
        FrSend(f, kCtlProgressSetValue, 12);
        EXPECT_EQ(0u, FrGetRecord(f)->content.invalid);
        FrDestroy(f);
    }
}

TEST_F(CtlProgress, ClearingTheCaptionUnderAValueStyleKeepsTheValueText) {
    HFrame f = Bar(kCtlProgressRatio, {200, 40});
    FrSend(f, kCtlProgressSetValue, 3);
    Paint();
    FrSend(f, kCtlProgressSetCaption, nullptr);
    // Only the text's 0x40 is marked, and the ratio text still comes out as "3 / 100" with the
    // default maximum.
    EXPECT_EQ(0x40u, FrGetRecord(f)->content.invalid);
    Paint();
    ASSERT_EQ(1u, s_texts.size());
    EXPECT_EQ(L"3 / 100", s_texts[0].text);
}

TEST_F(CtlProgressDeathTest, MisuseAsserts) {
    HFrame f = Bar(kCtlProgressPercent, {200, 40});
    const uint16_t caption[] = {'h', 'i', 0};
    // Each misuse exits with code 1 and a message matching "CtlProgress". The cases are a caption
    // under a value style, null out-pointers, a null rate and the draw request built as bad.
    EXPECT_EXIT(FrSend(f, kCtlProgressSetCaption, caption), testing::ExitedWithCode(1),
                "CtlProgress");
    EXPECT_EXIT(FrSend(f, kCtlProgressGetValue, {}, nullptr), testing::ExitedWithCode(1), "CtlProgress");
    EXPECT_EXIT(FrSend(f, kCtlProgressGetMaximum, {}, nullptr), testing::ExitedWithCode(1), "CtlProgress");
    EXPECT_EXIT(FrSend(f, kCtlProgressSetRate, nullptr), testing::ExitedWithCode(1), "CtlProgress");
    CtlProgressDraw bad = {0x10, {10, 0, 0, 10}, {0, 0, 10, 10}, 0, 1, nullptr};
    EXPECT_EXIT(FrSend(f, kCtlProgressDrawRequest, &bad), testing::ExitedWithCode(1),
                "CtlProgress");
}

}  // namespace
