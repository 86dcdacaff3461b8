/*
 * Tests the progress bar skins (the coloured, tinted, pulse and meter frame procs) and the free
 * functions behind them. These are the smooth-step fade curve, the fill edge with its textured bar
 * model, the two-coloured split model, and the pips laid out from the bar's centre. The fixture
 * builds on UiBars, whose Bar, Paint, Layer, Step and Run helpers create a bar, paint it and let
 * time pass. A test reads the models that each paint left in a numbered layer and checks their
 * rectangles, texture coordinates, texture ids and alpha. Fades are checked against Smooth, the
 * curve written out here, at the time left after each step.
 */
#include "FrCodes.h"
#include "UiBarTestSupport.h"
#include "CtlProgress.h"
#include "FrContent.h"
#include "GrBuild.h"
#include "UiProgress.h"
#include "UiProgressLocal.h"
#include <algorithm>
#include <cmath>

namespace {

using namespace UiBarTest;

// The fade curve as stated: 1 for x <= 0, else the smooth step of
// b = 1 - a / x, clamped.
float Smooth(float a, float x) {
    if (x <= 0)
        return 1;
    // The reference is computed in double and then clamped, so it stays within the 1e-6 tolerance
    // and gives 0 or 1 beyond the ends. For example, a = 0.05 and x = 0.2 give b = 0.75, and
    // 3(0.5625) − 2(0.421875) = 0.84375.
    double b = 1.0 - double(a) / double(x);
    double s = 3 * b * b - 2 * b * b * b;
    return float(std::clamp(s, 0.0, 1.0));
}

class UiProgress : public UiBars {
protected:
    // A solid white material that the bar rows below draw with; it is made after the base SetUp
    // and closed before the base TearDown.
    HGrMaterial white = nullptr;
    void SetUp() override {
        UiBars::SetUp();
        white = GrBuildSolidMaterial(0xFFFFFFFFu, 0, 0);
    }
    void TearDown() override {
        HandleClose(white);
        UiBars::TearDown();
    }
    static void SetValue(HFrame f, uint32_t value, uint32_t maximum) {
        FrSend(f, kCtlProgressSetMaximum, maximum);
        FrSend(f, kCtlProgressSetValue, value);
    }
    // Expects exactly one model in the layer and returns nullptr when there is none, so a caller's
    // ASSERT_NE ends the case instead of indexing an empty array.
    static HHandle Only(HFrame f, uint32_t layer) {
        const Array<HHandle>& models = Layer(f, layer);
        EXPECT_EQ(1u, models.Count()) << "layer " << layer;
        return models.Empty() ? nullptr : models[0];
    }
};

TEST(UiProgressCurve, SmoothStepTable) {
    const struct {
        float a, x, want;
    } kCases[] = {
        {0.3f, 0.0f, 1.0f},   {0.3f, -1.0f, 1.0f},  {0.3f, 0.3f, 0.0f},    {0.0f, 0.3f, 1.0f},
        {0.15f, 0.3f, 0.5f},  {0.05f, 0.2f, 0.84375f}, {0.15f, 0.2f, 0.15625f},
        // Past the ends the curve turns back: clamped to 0 and 1.
        {0.6f, 0.3f, 1.0f},   {-0.3f, 0.3f, 0.0f},
    };
    // The first check pins the table and the second ties UiProgressSmoothStep to Smooth, so a
    // change to either one shows up.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "S(" << c.a << ", " << c.x << ")");
        EXPECT_NEAR(c.want, UiProgressSmoothStep(c.a, c.x), 1e-6f);
        EXPECT_NEAR(Smooth(c.a, c.x), UiProgressSmoothStep(c.a, c.x), 1e-6f);
    }
}

TEST_F(UiProgress, BarModelLaysTheEdgeColumnOnTheFillPosition) {
    const struct {
        const char* name;
        FrRect rect;
        uint32_t width;
        int32_t e0, e1;
        uint32_t value, maximum;
        float edge;  // the fill position g
    } kCases[] = {
        // 306 wide with an edge of 6: g = round(10 + fraction x 300).
        {"empty", {10, 0, 316, 16}, 256, 180, 186, 0, 100, 10},
        {"quarter", {10, 0, 316, 16}, 256, 180, 186, 25, 100, 85},
        {"half", {10, 0, 316, 16}, 256, 180, 186, 50, 100, 160},
        {"full", {10, 0, 316, 16}, 256, 180, 186, 100, 100, 310},
        {"maximum 0", {10, 0, 316, 16}, 256, 180, 186, 40, 0, 10},
        // A texture wider than the bar: clipped at both ends.
        {"narrow", {0, 0, 100, 8}, 256, 180, 186, 1, 2, 47},
        // Ends given the other way round are the same edge: g = round(0.3 x 99).
        {"swapped", {0, 0, 100, 10}, 16, 6, 5, 30, 100, 30},
        // No width at all: still a model, of no width. g = round(10 - 0.5 x 6).
        {"no width", {10, 0, 10, 16}, 256, 180, 186, 50, 100, 7},
    };
    // With rect 10..316 and edge columns 180..186, the track is 306 − 6 = 300 wide, so a quarter
    // gives round(10 + 75) = 85. In "narrow", 100 − 6 leaves 94 and half of it is 47. In "swapped"
    // the edge is one column wide, leaving a track of 99.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        UiProgressBarRow row = {white, 0, 0, 1, 1, c.width, 16, c.e0, c.e1};
        // The smaller end is taken as the edge's first column whatever the order, so "swapped"
        // expects the same placement as ends given in order.
        int32_t e0 = std::min(c.e0, c.e1);
        EXPECT_FLOAT_EQ(c.edge, UiProgressFillEdge(c.rect, row, c.value, c.maximum));
        HHandle model = UiProgressBarModel(c.rect, row, c.value, c.maximum);
        ASSERT_NE(nullptr, model);
        std::vector<Corner> corners = Corners(model);
        ExpectRect(c.rect, Bounds(corners, false));
        // Column c of the texture at g - e0 + c, the first and last columns
        // held out to the ends.
        for (float x = c.rect.x0 + 0.5f; x < c.rect.x1; x += 1.0f) {
            // For each pixel centre the wanted texel is x − (g − e0): in "quarter", x = 10.5 gives
            // 10.5 − (85 − 180) = 105.5 of 256. The clamp to half a texel from either end is what
            // stretches the first and last columns. In "no width" this loop never runs, so only
            // the model and its bounds are checked.
            float want = std::clamp(x - (c.edge - float(e0)), 0.5f, float(c.width) - 0.5f);
            float u = UAt(corners, x);
            ASSERT_FALSE(std::isnan(u)) << "nothing drawn at " << x;
            ASSERT_NEAR(want, u * float(c.width), 1e-3f) << "at " << x;
        }
        HandleClose(model);
    }
}

TEST_F(UiProgress, SplitModelIsMagentaUpToTheFillAndPurpleAfter) {
    const struct {
        uint32_t value, maximum;
        float fill;
    } kCases[] = {{30, 100, 70}, {0, 100, 10}, {5, 0, 10}, {100, 100, 210}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.value << " of " << c.maximum);
        // In this 200-wide rect starting at x = 10, the split falls at 10 + 200 × value / maximum,
        // so 30 of 100 gives 70. A maximum of 0 is treated as empty, and a full bar leaves the
        // second part zero wide at 210.
        HHandle model = UiProgressSplitModel({10, 0, 210, 12}, c.value, c.maximum);
        std::vector<std::vector<Corner>> parts = PartCorners(model);
        ASSERT_EQ(2u, parts.size());
        ExpectRect({10, 0, c.fill, 12}, Bounds(parts[0], false));
        ExpectRect({c.fill, 0, 210, 12}, Bounds(parts[1], false));
        HandleClose(model);
    }
    HHandle model = UiProgressSplitModel({0, 0, 100, 10}, 1, 2);
    // The parts' solid textures, by material.
    for (uint32_t part : {0u, 1u}) {
        GrModel* m = GrModelFromHandle(model);
        GrMaterialInfo info = {};
        GrMaterialGetInfo(m->parts[part].material, &info);
        uint32_t count = 0;
        const uint32_t* ids = nullptr;
        DdiMaterialGetTextureIds(info.textureSetId, &count, &ids);
        ASSERT_EQ(1u, count);
        uint32_t pixels[16] = {};
        GrDdiGetCallbacks()->textureBlt(ids[0], pixels, IMG_FORMAT_ARGB_8888, 16, 0);
        ExpectColourNear(part ? 0xFF800080u : 0xFFFF00FFu, pixels[0]);
    }
    HandleClose(model);
}

TEST_F(UiProgress, TallBarIsDrawnLyingDownAndStoodUp) {
    // The bar is 20 wide and 100 high, so it is drawn as a tall bar.
    HFrame f = Bar(UiProgressColourProc, 0, {20, 100});
    SetValue(f, 30, 100);
    Paint();
    HHandle model = Only(f, 4);
    ASSERT_NE(nullptr, model);
    // Colour none: the stand-in, laid out over {y0, -x1, y1, -x0}.
    std::vector<std::vector<Corner>> parts = PartCorners(model);
    ASSERT_EQ(2u, parts.size());
    // The fill covers 30 % of the 100-unit length, measured along the laid-down x axis.
    ExpectRect({0, -20, 30, 0}, Bounds(parts[0], false));
    ExpectRect({30, -20, 100, 0}, Bounds(parts[1], false));
    // A quarter turn: (30, -20) lands on (20, 30), the fill reaching 30 %
    // up from the lower edge.
    Vec2 p = ModelPoint(model, {30, -20});
    EXPECT_NEAR(20.0f, p.x, 1e-4f);
    EXPECT_NEAR(30.0f, p.y, 1e-4f);
}

TEST_F(UiProgress, PipsPointAwayFromTheCentre) {
    HFrame f = Bar(UiProgressTintProc, 0, {200, 40});
    const float h = FrGetFontHeight(f);
    ASSERT_GT(h, 0.0f);
    const float w = 10.0f / 16.0f * h;  // a pip: the cell's shape at the font's height
    const struct {
        int32_t count;
        std::vector<float> starts;  // x0 of each pip
        uint32_t cell;
    } kCases[] = {
        // Three widths clear in the middle, then outward.
        {-3, {100 - 1.5f * w - w, 100 - 1.5f * w - 2 * w, 100 - 1.5f * w - 3 * w}, 0},
        {2, {100 + 1.5f * w, 100 + 2.5f * w}, 1},
        // More than fit: the run is held inside the bar, and the first pip
        // that would still leave it ends the row.
        {40, {}, 1},
    };
    // For −3 on a bar 200 wide, the nearest pip starts 1.5w left of the centre at 100, and each
    // further pip starts one width farther out. For 2, the first pip starts 1.5w right of the
    // centre. In these cases left pips use cell 0 and right pips use cell 1.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.count);
        FrSend(f, kUiProgressTintPips, c.count);
        Paint();
        const Array<HHandle>& pips = Layer(f, 6);
        ASSERT_EQ(c.starts.size(), pips.Count());
        for (uint32_t i = 0; i < pips.Count(); ++i) {
            SCOPED_TRACE(i);
            std::vector<Corner> corners = Corners(pips[i]);
            FrRect at = Bounds(corners, false);
            // Content edges are snapped to whole pixels.
            EXPECT_NEAR(FrScaleRound(c.starts[i]), at.x0, 1e-3f);
            EXPECT_NEAR(FrScaleRound(c.starts[i] + w), at.x1, 1e-3f);
            // The pips are centred vertically on the 40-high bar, from 20 − h/2 to 20 + h/2.
            EXPECT_NEAR(FrScaleRound(20 - 0.5f * h), at.y0, 1e-3f);
            EXPECT_NEAR(FrScaleRound(20 + 0.5f * h), at.y1, 1e-3f);
            // Cells 10 texels wide side by side in a 32-texel page.
            FrRect uv = Bounds(corners, true);
            if (c.cell == 0) {
                EXPECT_LE(uv.x1, 10.0f / 32 + 1e-4f);
            } else {
                EXPECT_GE(uv.x0, 10.0f / 32 - 1e-4f);
                EXPECT_LE(uv.x1, 20.0f / 32 + 1e-4f);
            }
        }
    }
    // Pips stay within the bar when pushed by the run: five to the left of
    // a narrow bar start at x0 + the run.
    FrSetRect(f, {100, 350}, {8 * w, 40});
    FrLayoutAll();
    // Five pips need a run of 6w, which fits in the 8w bar, so the run is pushed to start at the
    // bar's left edge. That leaves the outermost width empty and puts the first pip at 5w.
    FrSend(f, kUiProgressTintPips, -5);
    Paint();
    ASSERT_EQ(5u, Layer(f, 6).Count());
    EXPECT_NEAR(FrScaleRound(5 * w), Bounds(Corners(Layer(f, 6)[0]), false).x0, 1e-3f);
}

// Draws pips of the test's choosing into layer 6 when painted.
struct PipRequest {
    // The arguments handed to UiProgressPips. The sign of count picks the side, height sets the
    // pip size (its width is 10/16 of it), and gap adds clearance.
    int32_t count;
    float height, gap;
};
// Shared with PipPainter, which as a plain frame proc has no other way to get the test's request
// or to hand back what it drew.
PipRequest s_pipRequest;
std::vector<FrRect> s_pipRects;

uintptr_t PipPainter(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Draws only when the paint includes layer 6 (bit 0x40), the layer passed to UiProgressPips.
    if (m->code == kFrCodePaint.code && (reinterpret_cast<const FrPaintInfo*>(w)->layers & 0x40)) {
        Array<HHandle> made;
        const FrRect& own = reinterpret_cast<const FrPaintInfo*>(w)->own;
        UiProgressPips(m->frame, 6, own, s_pipRequest.count, s_pipRequest.height, s_pipRequest.gap, &made);
        // Each made model is measured and then closed at once, so nothing the call made outlives
        // the paint.
        for (uint32_t i = 0; i < made.Count(); ++i) {
            s_pipRects.push_back(Bounds(Corners(made[i]), false));
            HandleClose(made[i]);
        }
    }
    return FrDefProc(m, w, l);
}

TEST_F(UiProgress, PipsKeepTheirClearanceAndStayInside) {
    UiProgressPipsAcquire();
    const struct {
        const char* name;
        float width;
        PipRequest request;
        std::vector<float> starts;  // x0 of each pip; pips 10 wide at a height of 16
    } kCases[] = {
        // With a gap the clearance is the gap and two pip widths.
        {"gap, right", 200, {2, 16, 20}, {120, 130}},
        {"gap, left", 200, {-2, 16, 20}, {70, 60}},
        // Without, three pip widths.
        {"no gap", 200, {1, 16, 0}, {115}},
        // The run (n + 1 widths) pushed back inside the bar.
        {"pushed in", 100, {4, 16, 0}, {50, 60, 70, 80}},
        // A run wider than the bar: the first pip already leaves it.
        {"too many", 60, {-6, 16, 0}, {}},
        // Height 8: pips 5 wide.
        {"small", 200, {-2, 8, 0}, {87.5f, 82.5f}},
    };
    // With a gap of 20 and pips 10 wide, the inner edges are 20 + 2 × 10 = 40 apart, so on a 200
    // bar they sit at 80 and 120, and the left pip spans 70..80. Without a gap the space is 30, so
    // the right pip starts at 115. In "pushed in", a run of 5 widths from 115 would pass 100, so
    // it starts at 50. In "too many", 7 widths exceed 60 and nothing is drawn.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_pipRequest = c.request;
        s_pipRects.clear();
        HFrame f = FrCreate(parent, 0, 3, PipPainter, 0, nullptr);
        FrSetRect(f, {10, 10}, {c.width, 40});
        FrLayoutAll();
        Paint();
        ASSERT_EQ(c.starts.size(), s_pipRects.size());
        const float w = 10.0f / 16.0f * c.request.height;
        for (size_t i = 0; i < s_pipRects.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(FrScaleRound(c.starts[i]), s_pipRects[i].x0, 1e-3f);
            EXPECT_NEAR(FrScaleRound(c.starts[i] + w), s_pipRects[i].x1, 1e-3f);
        }
        FrDestroy(f);
    }
    UiProgressPipsRelease();
}

TEST(UiProgressPipsDeathTest, CountZeroIsTheCallersError) {
    Array<HHandle> out;
    // A count of zero aborts rather than drawing nothing, and the death message must name
    // UiProgress.cpp.
    EXPECT_DEATH(UiProgressPips(1, 6, {0, 0, 100, 10}, 0, 16, 0, &out), "UiProgress\\.cpp");
}

// Indices 0 and 2 are the across insets and 1 and 3 the down insets, so a coloured bar measures
// its font height + 2, plus 2 above and 2 below. The pulse bar is 3 units of UI scale high with no
// insets.
TEST_F(UiProgress, InsetsAndSizeOfEachSkin) {
    const struct {
        const char* name;
        FrProc proc;
        float insets[4];
        bool fontSized;
    } kCases[] = {
        {"coloured", UiProgressColourProc, {4, 2, 4, 2}, true},
        {"tinted", UiProgressTintProc, {2, 2, 2, 2}, true},
        {"pulse", UiProgressPulseProc, {0, 0, 0, 0}, false},
        {"meter", UiProgressMeterProc, {2, 2, 2, 2}, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame f = Bar(c.proc, 0, {200, 20});
        // The array is prefilled with −1 so that an inset left unwritten shows up.
        float insets[4] = {-1, -1, -1, -1};
        FrGetInsets(insets, f);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.insets[i], insets[i]) << i;
        Vec2 size = {0, 0};
        FrMeasure(&size, f, {300, 300});
        float height = c.fontSized ? FrGetFontHeight(f) + 2 : 3 * FrGetUiScale();
        EXPECT_FLOAT_EQ(height + c.insets[1] + c.insets[3], size.y);
        FrDestroy(f);
    }
}

TEST_F(UiProgress, ColourChangeCrossFadesOnlyBetweenColours) {
    const struct {
        uint32_t from, to;
        bool fades;
    } kCases[] = {{1, 2, true}, {0, 3, true}, {4, 2, false}, {2, 4, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        HFrame f = Bar(UiProgressColourProc, 0, {200, 20});
        SetValue(f, 40, 100);
        FrSend(f, kUiProgressColourSet, c.from);
        // Run(1) lets anything started by the first colour finish, so layer 5 then holds only the
        // fade from this change.
        Run(1);
        Paint();
        FrSend(f, kUiProgressColourSet, c.to);
        Paint();
        HHandle now = Only(f, 4);
        ASSERT_NE(nullptr, now);
        if (c.to < 4)
            EXPECT_EQ(CachedTextureId(205419 + c.to), TextureIdOf(now));
        else
            EXPECT_EQ(2u, GrModelFromHandle(now)->parts.Count());
        if (!c.fades) {
            EXPECT_EQ(0u, Layer(f, 5).Count());
            FrDestroy(f);
            continue;
        }
        HHandle before = Only(f, 5);
        ASSERT_NE(nullptr, before);
        EXPECT_EQ(CachedTextureId(205419 + c.from), TextureIdOf(before));
        EXPECT_NE(TextureIdOf(now), TextureIdOf(before));
        // The old colour goes out along the curve: 1 - S(time left, 0.3).
        EXPECT_EQ(255u, AlphaOf(before));
        Step(0.1f);
        // After 0.1 s of the 0.3 s fade, 0.2 s is left: b = 1/3, S ≈ 0.259, so alpha ≈ 189.
        EXPECT_NEAR((1 - Smooth(0.2f, 0.3f)) * 255, float(AlphaOf(before)), 1.0f);
        Step(0.1f);
        EXPECT_NEAR((1 - Smooth(0.1f, 0.3f)) * 255, float(AlphaOf(before)), 1.0f);
        EXPECT_EQ(255u, AlphaOf(now));
        // A total of 0.35 s passes the end of the 0.3 s fade, and the next paint drops the old
        // model.
        Step(0.15f);
        Paint();
        EXPECT_EQ(0u, Layer(f, 5).Count());
        EXPECT_EQ(1u, Layer(f, 4).Count());
        FrDestroy(f);
    }
}

TEST_F(UiProgress, FlashRisesThenFallsAndGoes) {
    const struct {
        FrCode<> code;
        uint32_t file;
    } kFlashes[] = {{kUiProgressColourFlash0, 205423}, {kUiProgressColourFlash1, 205425}};
    for (const auto& flash : kFlashes) {
        SCOPED_TRACE(flash.file);
        HFrame f = Bar(UiProgressColourProc, 0, {200, 20});
        Paint();
        EXPECT_EQ(0u, Layer(f, 9).Count());
        // Each flash code draws its own texture in layer 9, starting fully transparent.
        FrSend(f, flash.code);
        Paint();
        HHandle model = Only(f, 9);
        ASSERT_NE(nullptr, model);
        EXPECT_EQ(CachedTextureId(flash.file), TextureIdOf(model));
        EXPECT_EQ(0u, AlphaOf(model));
        const struct {
            float step, want;
        } kSteps[] = {
            {0.1f, Smooth(0.1f, 0.2f)},  // rising over 0.2 s
            {0.1f, 1.0f},
            {0.5f, Smooth(0.5f, 1.0f)},  // falling over a second
            {0.4f, Smooth(0.9f, 1.0f)},
        };
        // At 0.1 s into the 0.2 s rise the curve gives 0.5 (alpha ≈ 128). At 0.5 s into the
        // one-second fall it gives 0.5 again, and at 0.9 s about 0.028 (alpha ≈ 7).
        for (const auto& s : kSteps) {
            Step(s.step);
            EXPECT_NEAR(s.want * 255, float(AlphaOf(model)), 1.0f);
        }
        Step(0.2f);  // 1.3 s: over, the layer painted away
        Paint();
        EXPECT_EQ(0u, Layer(f, 9).Count());
        FrDestroy(f);
    }
}

TEST_F(UiProgress, ColouredBarTextNeedsAHorizontalBarOfTheFontsHeight) {
    // This first bar is made only to read the font's height.
    float font = 0;
    {
        HFrame f = Bar(UiProgressColourProc, kCtlProgressPercent, {200, 40});
        font = FrGetFontHeight(f);
        FrDestroy(f);
    }
    ASSERT_GT(font, 0.0f);
    // Frame sizes are whole units: the least that reaches 0.85 of the
    // font's height, and one less.
    const float least = std::ceil(0.85f * font);
    const struct {
        Vec2 size;
        bool text;
    } kCases[] = {
        {{200, least}, true},
        {{200, least - 1}, false},
        {{20, 100}, false},  // vertical
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.size.x << " x " << c.size.y);
        HFrame f = Bar(UiProgressColourProc, kCtlProgressPercent, c.size);
        SetValue(f, 37, 100);
        Paint();
        // The percentage text is drawn in layer 6.
        EXPECT_EQ(c.text, Layer(f, 6).Count() > 0);
        FrDestroy(f);
    }
}

TEST_F(UiProgress, TintFadesEachByteAlongTheCurve) {
    HFrame f = Bar(UiProgressTintProc, 0, {200, 20});
    SetValue(f, 50, 100);
    Paint();
    HHandle fill = Only(f, 4);
    HHandle frame = Only(f, 8);
    ASSERT_NE(nullptr, fill);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(0xFFFFFFFFu, ColourOf(fill));
    const uint32_t to = 0xFF204080u;
    FrSend(f, kUiProgressTintFill, to);
    // Each byte moves from 255 towards the target's byte by S(time left, 0.5) and is floored. At
    // 0.4 s left, b = 0.2 and S = 0.104, so the 0x80 byte becomes 255 − 127 × 0.104 = 241.8,
    // giving 241.
    auto expected = [&](float left) {
        float s = Smooth(left, 0.5f);
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            float a = 255, b = float(to >> shift & 0xff);
            out |= uint32_t(std::floor(a + (b - a) * s)) << shift;
        }
        return out;
    };
    const struct {
        float step, left;
    } kSteps[] = {{0.1f, 0.4f}, {0.15f, 0.25f}, {0.2f, 0.05f}};
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.left);
        Step(s.step);
        EXPECT_EQ(expected(s.left), ColourOf(fill));
        // The frame in layer 8 stays white; only the fill is tinted.
        EXPECT_EQ(0xFFFFFFFFu, ColourOf(frame));
    }
    // A total of 0.55 s passes the end of the 0.5 s fade, leaving exactly the target colour.
    Step(0.1f);
    EXPECT_EQ(to, ColourOf(fill));
    // A repainted fill takes the colour reached.
    FrSend(f, kCtlProgressSetValue, 70);
    Paint();
    EXPECT_EQ(to, ColourOf(Only(f, 4)));
}

TEST_F(UiProgress, PulseRelaxesLikeACriticallyDampedSpring) {
    HFrame f = Bar(UiProgressPulseProc, 0, {200, 3});
    FrSend(f, kUiProgressPulseColour, 0xFF000000u);
    Paint();
    HHandle fill = Only(f, 1);
    ASSERT_NE(nullptr, fill);
    EXPECT_EQ(0xFF000000u, ColourOf(fill));
    FrSend(f, kUiProgressPulse);
    // The pulse turns the fill white at once, after which the red byte relaxes back towards black.
    EXPECT_EQ(0xFFFFFFFFu, ColourOf(fill));
    // Small steps follow (1 + 4t) e^(-4t).
    float t = 0;
    for (float until : {0.25f, 0.5f, 1.0f}) {
        Run(until - t);
        t = until;
        SCOPED_TRACE(t);
        // At t = 0.25 the curve is (1 + 1)e^−1 ≈ 0.736, about 188 of 255.
        float pulse = (1 + 4 * t) * std::exp(-4 * t);
        EXPECT_NEAR(255 * pulse, float(ColourOf(fill) >> 16 & 0xff), 1.5f);
    }
}

TEST_F(UiProgress, PulseBarIsPixelExact) {
    // The expected numbers are in pixels, so the UI scale must be 1.
    ASSERT_EQ(1.0f, FrGetUiScale());
    const struct {
        uint32_t value;
        float fill;
    } kCases[] = {{30, 59}, {100, 198}, {0, 0.001f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        HFrame f = Bar(UiProgressPulseProc, 0, {200, 3});
        SetValue(f, c.value, 100);
        Paint();
        HHandle back = Only(f, 0), fill = Only(f, 1);
        ASSERT_TRUE(back && fill);
        // The back model is a unit square scaled to the bar, so its (1, 1) corner lands at the
        // bar's size of 200 x 3.
        Vec2 b = ModelPoint(back, {1, 1});
        EXPECT_FLOAT_EQ(200, b.x);
        EXPECT_FLOAT_EQ(3, b.y);
        // Inside a border of one unit: the fill is one unit high.
        Vec2 lo = ModelPoint(fill, {0, 0}), hi = ModelPoint(fill, {1, 1});
        EXPECT_FLOAT_EQ(1, lo.x);
        EXPECT_FLOAT_EQ(1, lo.y);
        // The inner track is 200 − 2 = 198 wide. 30 % of it is 59.4, held to the whole 59; a full
        // bar is 198; an empty bar keeps a width of 0.001.
        EXPECT_NEAR(1 + c.fill, hi.x, 1e-5f);
        EXPECT_FLOAT_EQ(2, hi.y);
        FrDestroy(f);
    }
    // The frame's opacity squared is the alpha of both models.
    HFrame f = Bar(UiProgressPulseProc, 0, {200, 3});
    Paint();
    FrSetAlpha(f, 0.5f);
    // 0.5 squared is 0.25, and 0.25 × 255 = 63.75 gives 64, that is 0x40.
    EXPECT_EQ(64u, ColourOf(Only(f, 0)) >> 24);
    EXPECT_EQ(0x40FFFFFFu, ColourOf(Only(f, 1)));
}

TEST(UiProgressMeterRows, RowOfKindAndTint) {
    const struct {
        uint32_t kind, tint, row;
    } kCases[] = {
        {0, 8, 0}, {6, 8, 6},
        // Row 7 draws the cap: kind 7 has row 8.
        {7, 8, 8}, {8, 8, 9}, {9, 8, 18},
        {5, 0, 10}, {5, 7, 17}, {4, 3, 18}, {0, 0, 18},
    };
    // With tint 8 the row is the kind's own, except that kinds 7 and 8 move one on past the cap
    // row, and kind 9 gives 18. With the other tints listed, kind 5 gives 10 + tint and the other
    // pairs give 18.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " tint " << c.tint);
        EXPECT_EQ(c.row, UiProgressMeterRow(c.kind, c.tint));
    }
}

TEST_F(UiProgress, MeterDrawsTheTextureOfItsKind) {
    const struct {
        uint32_t kind, tint;
        uint32_t file;  // 0: the stand-in
    } kCases[] = {
        {0, 8, 205426}, {6, 8, 205432}, {7, 8, 205434}, {8, 8, 205436}, {9, 8, 0}, {4, 2, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " tint " << c.tint);
        HFrame f = Bar(UiProgressMeterProc, 0, {200, 20});
        SetValue(f, 60, 100);
        FrSend(f, kUiProgressMeterKind, c.kind);
        FrSend(f, kUiProgressMeterTint, c.tint);
        Paint();
        HHandle model = Only(f, 4);
        ASSERT_NE(nullptr, model);
        if (c.file) {
            EXPECT_EQ(CachedTextureId(c.file), TextureIdOf(model));
            EXPECT_NE(CachedTextureId(205433), TextureIdOf(model));  // never the cap's
        } else {
            EXPECT_EQ(2u, GrModelFromHandle(model)->parts.Count());
        }
        FrDestroy(f);
    }
}

TEST_F(UiProgress, MeterCapBelowTheMaximumDrawsTheCapRow) {
    HFrame f = Bar(UiProgressMeterProc, 0, {200, 20});
    SetValue(f, 30, 100);
    FrSend(f, kUiProgressMeterCap, 80);
    Paint();
    HHandle cap = Only(f, 5);
    ASSERT_NE(nullptr, cap);
    EXPECT_EQ(CachedTextureId(205433), TextureIdOf(cap));
    // Edge columns 4 to 5 of 16: the edge's first column at round(0.8 x 199).
    const float g = 159;
    std::vector<Corner> corners = Corners(cap);
    // The cap is placed the same way as the bar model: the texel at pixel centre x is x − (g − 4),
    // so 159.5 gives 4.5 and 158.5 gives 3.5.
    EXPECT_NEAR(4.5f, UAt(corners, g + 0.5f) * 16, 1e-3f);
    EXPECT_NEAR(3.5f, UAt(corners, g - 0.5f) * 16, 1e-3f);
    // At the maximum there is no cap.
    FrSend(f, kUiProgressMeterCap, 100);
    Paint();
    EXPECT_EQ(0u, Layer(f, 5).Count());
}

TEST_F(UiProgress, MeterKindChangeFadesUnlessDimmed) {
    for (bool dimmed : {false, true}) {
        SCOPED_TRACE(dimmed ? "dimmed" : "plain");
        HFrame f = Bar(UiProgressMeterProc, dimmed ? uint32_t(kUiProgressMeterDimmed) : 0u, {200, 20});
        SetValue(f, 60, 100);
        FrSend(f, kUiProgressMeterKind, 0);
        Run(1);
        Paint();
        FrSend(f, kUiProgressMeterKind, 1);
        Paint();
        // The fill shows kind 1's texture whether or not the bar is dimmed.
        EXPECT_EQ(CachedTextureId(205427), TextureIdOf(Only(f, 4)));
        if (dimmed) {
            // When dimmed there is no fade model, and the fill and layer 6 are drawn at alpha 60.
            EXPECT_EQ(0u, Layer(f, 5).Count());
            for (uint32_t layer : {4u, 6u}) {
                SCOPED_TRACE(layer);
                ASSERT_FALSE(Layer(f, layer).Empty());
                EXPECT_EQ(60u, AlphaOf(Layer(f, layer)[0]));
            }
            FrDestroy(f);
            continue;
        }
        HHandle old = Only(f, 5);
        ASSERT_NE(nullptr, old);
        EXPECT_EQ(CachedTextureId(205426), TextureIdOf(old));
        EXPECT_EQ(255u, AlphaOf(old));
        Step(0.1f);
        // Half-way through the 0.2 s fade, S = 0.5, so alpha ≈ 128.
        EXPECT_NEAR((1 - Smooth(0.1f, 0.2f)) * 255, float(AlphaOf(old)), 1.0f);
        Step(0.1f);
        Paint();
        EXPECT_EQ(0u, Layer(f, 5).Count());
        FrDestroy(f);
    }
}

TEST_F(UiProgress, MeterHighlightFrameByItsBits) {
    const struct {
        bool bit0, bit1;
        uint32_t file;
    } kCases[] = {{true, false, 205439}, {false, true, 205440}, {true, true, 205441}, {false, false, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        HFrame f = Bar(UiProgressMeterProc, 0, {200, 20});
        FrSend(f, kUiProgressMeterHighlight0, c.bit0);
        FrSend(f, kUiProgressMeterHighlight1, c.bit1);
        Paint();
        // Each bit alone and both together pick their own frame texture; with neither set, nothing
        // is drawn in layer 9.
        if (!c.file) {
            EXPECT_EQ(0u, Layer(f, 9).Count());
        } else {
            HHandle model = Only(f, 9);
            ASSERT_NE(nullptr, model);
            EXPECT_EQ(CachedTextureId(c.file), TextureIdOf(model));
            // Around the bar, two units out on every side.
            ExpectRect({-2, -2, 202, 22}, Bounds(Corners(model), false));
        }
        FrDestroy(f);
    }
}

}  // namespace
