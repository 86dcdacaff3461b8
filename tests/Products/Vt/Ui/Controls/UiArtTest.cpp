/*
 * Tests the art helpers: which highlight file a flag and status pick, how the loading band is cut
 * and built at several widths, which image a window or small button shows, and the geometry of a
 * shape built from sizes and offsets. The first tests call the pure functions over tables of
 * cases. The skin and look tests build frames in their fixtures and read the insets, measured
 * sizes or painted models back.
 */
#include "FrCodes.h"
#include "UiArt.h"
#include "UiFrameTest.h"
#include "UiCtlTestLook.h"
#include <cmath>
#include "FrRect.h"
#include "GrGeosetLocal.h"

namespace {

TEST(UiArt, HighlightArtByFlagAndStatus) {
    static const struct {
        uint32_t flag, status, file;
    } kCases[] = {{0, 0, 0}, {0, 1, 122679}, {1, 0, 122681}, {1, 1, 122683}, {7, 0, 122681}, {0, 9, 122679}};
    for (auto c : kCases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << " status " << c.status);
        EXPECT_EQ(c.file, UiArtHighlightFileId(c.flag, c.status));
    }
    // The rectangle grows by 2 on every side: 10 to 8, 20 to 18, 110 to 112, 60 to 62.
    FrRect grown = UiArtHighlightRect({10, 20, 110, 60});
    EXPECT_EQ(8.0f, grown.x0);
    EXPECT_EQ(18.0f, grown.y0);
    EXPECT_EQ(112.0f, grown.x1);
    EXPECT_EQ(62.0f, grown.y1);
}

TEST(UiArt, BandSlices) {
    static const struct {
        float width, end, middle, scale;
    } kCases[] = {
        {1024, 384, 256, 1}, {768, 384, 0, 1}, {767, 383.5f, 0, 767.0f / 768}, {400, 200, 0, 400.0f / 768},
    };
    for (auto c : kCases) {
        SCOPED_TRACE(c.width);
        UiArtBandSlices s = UiArtBandMeasure(c.width);
        EXPECT_FLOAT_EQ(c.end, s.endWidth);
        EXPECT_FLOAT_EQ(c.middle, s.middleWidth);
        EXPECT_FLOAT_EQ(c.scale, s.textureScale);
    }
}

// One geometry of two rows of four points: the end pieces take the texture's
// halves, the middle stretches its centre column, every edge inset by 1/256.
TEST(UiArt, BandGeometry) {
    const float in = 1.0f / 256;
    static const struct {
        FrRect rect;
        float xs[4];
    } kCases[] = {
        {{0, 0, 1200, 768}, {0, 384, 816, 1200}},
        {{10, 40, 778, 400}, {10, 394, 394, 778}},  // exactly 768: no middle
        {{0, 0, 400, 300}, {0, 200, 200, 400}},     // narrower: half each
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.rect.x1 - c.rect.x0);
        const UiArtBandGeometry g = UiArtBandBuild(c.rect);
        // Only the outer edges are inset; both inner points take u 0.5, so the whole middle piece
        // samples the texture's centre column.
        const float us[4] = {in, 0.5f, 0.5f, 1 - in};
        for (uint32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const UiArtVertex& bottom = g.vertices[i];
            const UiArtVertex& top = g.vertices[4 + i];
            EXPECT_EQ(c.xs[i], bottom.x);
            EXPECT_EQ(c.xs[i], top.x);
            EXPECT_EQ(c.rect.y0, bottom.y);
            // The top row is always 128 above y0, whatever the rectangle's height (300 or 768
            // here).
            EXPECT_EQ(c.rect.y0 + 128, top.y);
            EXPECT_FLOAT_EQ(us[i], bottom.u);
            EXPECT_FLOAT_EQ(us[i], top.u);
            // v runs from 1 - in on the bottom row to in on the top row.
            EXPECT_FLOAT_EQ(1 - in, bottom.v);
            EXPECT_FLOAT_EQ(in, top.v);
        }
        // Bottom points are 0 to 3 and top points 4 to 7; each piece is two triangles, such as 0,
        // 4, 1 and 1, 4, 5 for the left end.
        const uint16_t kIndices[18] = {0, 4, 1, 1, 4, 5, 1, 5, 2, 2, 5, 6, 2, 6, 3, 3, 6, 7};
        EXPECT_TRUE(std::equal(std::begin(kIndices), std::end(kIndices), g.indices));
    }
}

TEST(UiArt, ButtonImages) {
    static const struct {
        uint32_t style;
        bool hovered;
        uint32_t image;
    } kWindow[] = {
        {kUiWindowButtonMinimise, true, 5}, {kUiWindowButtonMinimise, false, 4}, {kUiWindowButtonRestore, true, 3},
        {kUiWindowButtonRestore, false, 2}, {0, true, 1},                        {0, false, 0},
        {kUiWindowButtonMinimise | kUiWindowButtonRestore, true, 5},
    };
    for (auto c : kWindow) {
        SCOPED_TRACE(testing::Message() << std::hex << c.style << " hovered " << c.hovered);
        EXPECT_EQ(c.image, UiWindowButtonImage(c.style, c.hovered));
    }
    static const struct {
        bool enabled, pressed, hovered;
        uint32_t image;
    } kSmall[] = {{false, true, true, 2}, {true, true, false, 1}, {true, false, true, 1}, {true, false, false, 0}};
    for (auto c : kSmall) {
        SCOPED_TRACE(testing::Message() << c.enabled << c.pressed << c.hovered);
        EXPECT_EQ(c.image, UiSmallButtonImage(c.enabled, c.pressed, c.hovered));
    }
}

using UiArtSkins = UiFrameTest;

TEST_F(UiArtSkins, PanelInsetsAndSmallButtonMeasure) {
    HFrame panel = FrCreate(0, 0, 1, UiPanelSkinProc, 0, nullptr);
    float insets[4] = {};
    FrGetInsets(insets, panel);
    EXPECT_EQ(8.0f, insets[0]);
    EXPECT_EQ(10.0f, insets[1]);
    EXPECT_EQ(16.0f, insets[2]);
    EXPECT_EQ(14.0f, insets[3]);
    HFrame button = FrCreate(0, 0, 2, UiSmallButtonSkinProc, 0, nullptr);
    Vec2 size{};
    FrMeasureRecord measure = {1000, 1000, &size};
    FrMessage m = {button, kFrCodeMeasure.code, nullptr, 0, 0, 0};
    // The skin procedure is called directly with a measure message. Against 1000 by 1000 of room
    // it still answers 32 by 16.
    UiSmallButtonSkinProc(&m, uintptr_t(&measure), 0);
    EXPECT_EQ(32.0f, size.x);
    EXPECT_EQ(16.0f, size.y);
}

// Three rows of count + 1 points: the base at the origin's height, one row
// raised by the sizes, one moved by the offsets; two triangles per cell.
TEST_F(UiArtSkins, ShapeRowsAndCells) {
    const Vec2 sizes[3] = {{0, 10}, {20, 12}, {50, 8}};
    const Vec2 offsets[3] = {{-2, 30}, {0, 32}, {3, 28}};
    // With count 2 the shape has three columns. Each column's x is the origin plus its own size's
    // x, not a running sum, and the third row adds the offset's x as well, as 100 + 50 + 3 = 153.
    HGrGeoset shape = UiArtBuildShape({100, 200}, 2, sizes, offsets);
    ASSERT_TRUE(shape);
    const GrGeosetData* d = GrGeosetFromHandle(shape)->data;
    ASSERT_EQ(9u, d->vertexCount);
    ASSERT_EQ(20u, d->stride);
    // u spreads evenly by column (0, 0.5, 1) rather than by distance, and v drops from 1 to 0 row
    // by row.
    static const float kPoints[9][4] = {
        {100, 200, 0, 1},   {120, 200, 0.5f, 1},   {150, 200, 1, 1},    // base
        {100, 210, 0, 0.5f}, {120, 212, 0.5f, 0.5f}, {150, 208, 1, 0.5f},  // sizes
        {98, 230, 0, 0},    {120, 232, 0.5f, 0},   {153, 228, 1, 0},    // offsets
    };
    for (uint32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        UiArtVertex v;
        // Each vertex is copied out of the byte buffer at the 20-byte stride.
        memcpy(&v, &d->vertices[i * d->stride], sizeof v);
        EXPECT_EQ(kPoints[i][0], v.x);
        EXPECT_EQ(kPoints[i][1], v.y);
        EXPECT_EQ(0.0f, v.z);
        EXPECT_FLOAT_EQ(kPoints[i][2], v.u);
        EXPECT_FLOAT_EQ(kPoints[i][3], v.v);
    }
    // There are two triangles per cell over the two-by-two cells, row by row; the first cell is 0,
    // 3, 1 and 1, 3, 4.
    const std::vector<uint16_t> kIndices = {0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5,
                                            3, 6, 4, 4, 6, 7, 4, 7, 5, 5, 7, 8};
    EXPECT_EQ(kIndices, std::vector<uint16_t>(d->indices.Data(), d->indices.Data() + d->indices.Count()));
    HandleClose(shape);
}

}  // namespace

namespace {

using UiArtLooks = UiTest::UiLooks;
using UiTest::Bounds;
using UiTest::Corners;

// The image a model shows of a list of six 21-unit cells across 128 texels.
int ImageOf(HHandle model) { return int(std::floor(Bounds(Corners(model), true).x0 * 128 / 21)); }

// Each window button draws the image of its style over itself, the lit
// one while the mouse is over it.
TEST_F(UiArtLooks, WindowButtonsDrawTheImageOfTheirStyle) {
    static const struct {
        const char* name;
        uint32_t style;
        int unlit, lit;
    } kCases[] = {
        {"minimise", 0x20000 | kUiWindowButtonMinimise, 4, 5},
        {"restore", 0x20000 | kUiWindowButtonRestore, 2, 3},
        {"close", 0x20000, 0, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame f = Control(UiWindowButtonProc, c.style);
        // At {700, 700} the unlit image is expected, and at {200, 480} the lit one.
        Move({700, 700});
        Paint();
        // Each button paints exactly one model into layer 0.
        ASSERT_EQ(1u, Layer(f, 0).Count());
        EXPECT_EQ(c.unlit, ImageOf(Layer(f, 0)[0]));
        Move({200, 480});
        Paint();
        ASSERT_EQ(1u, Layer(f, 0).Count());
        EXPECT_EQ(c.lit, ImageOf(Layer(f, 0)[0]));
        FrDestroy(f);
    }
}

}  // namespace
