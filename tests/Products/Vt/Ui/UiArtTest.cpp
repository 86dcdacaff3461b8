/*
 * Checks the art helpers: which highlight file and rectangle a flag and status give, how a band
 * splits into end and middle slices and scales its texture, and which image window and small
 * buttons pick. It also checks the insets and measured size that the panel and small-button skins
 * report. The last test paints real window buttons and reads back the image each one draws, unlit
 * and lit.
 */
#include "UiArt.h"
#include "UiFrameTest.h"
#include "UiCtlTestLook.h"
#include <cmath>
#include "FrRect.h"

namespace {

TEST(UiArt, HighlightArtByFlagAndStatus) {
    static const struct {
        uint32_t flag, status, file;
    } kCases[] = {{0, 0, 0}, {0, 1, 122679}, {1, 0, 122681}, {1, 1, 122683}, {7, 0, 122681}, {0, 9, 122679}};
    // Any nonzero flag picks like 1 and any nonzero status like 1, as the 7 and 9 rows show; a
    // zero flag with a zero status gives file 0.
    for (auto c : kCases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << " status " << c.status);
        EXPECT_EQ(c.file, UiArtHighlightFileId(c.flag, c.status));
    }
    // The highlight grows by 2 on every side: 10,20,110,60 becomes 8,18,112,62.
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
    // Above 768 each end stays 384 and the middle takes the rest (1024 - 2*384 = 256). At or below
    // 768 the middle is 0, each end is half the width and the texture scales by width/768, so 400
    // gives 200 and 400/768.
    for (auto c : kCases) {
        SCOPED_TRACE(c.width);
        UiArtBandSlices s = UiArtBandMeasure(c.width);
        EXPECT_FLOAT_EQ(c.end, s.endWidth);
        EXPECT_FLOAT_EQ(c.middle, s.middleWidth);
        EXPECT_FLOAT_EQ(c.scale, s.textureScale);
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
    // Hovering adds one to the style's unlit image; with both style bits set, minimise wins.
    for (auto c : kWindow) {
        SCOPED_TRACE(testing::Message() << std::hex << c.style << " hovered " << c.hovered);
        EXPECT_EQ(c.image, UiWindowButtonImage(c.style, c.hovered));
    }
    static const struct {
        bool enabled, pressed, hovered;
        uint32_t image;
    } kSmall[] = {{false, true, true, 2}, {true, true, false, 1}, {true, false, true, 1}, {true, false, false, 0}};
    // Disabled gives image 2 whatever else holds; otherwise pressed or hovered gives 1.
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
    FrMessage m = {button, kFrCodeMeasure, nullptr, 0, 0, 0};
    // The measure message goes straight to the proc with 1000 by 1000 offered, and the button
    // still asks for only 32 by 16.
    UiSmallButtonSkinProc(&m, uintptr_t(&measure), 0);
    EXPECT_EQ(32.0f, size.x);
    EXPECT_EQ(16.0f, size.y);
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
        // The first point leaves the button unlit and the second lights it, as the expected images
        // show.
        Move({700, 700});
        Paint();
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
