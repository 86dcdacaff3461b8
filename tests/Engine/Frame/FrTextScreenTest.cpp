#include "FrCodes.h"
#include "FrContent.h"
#include "FrFont.h"
#include "FrRect.h"
#include "FrTestProcs.h"
#include "FrText.h"
#include "GrBackEnd.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrModel.h"
#include "TestMachineLock.h"
#include <windows.h>
#include <algorithm>
#include <vector>

namespace {

using namespace FrTest;

constexpr uint32_t kWidth = 1024, kHeight = 768;

// Text of frames drawn by Direct3D into a window's back buffer and read
// back. The frame covers the whole window, so that one layout unit is one
// pixel; its text layer is drawn with the frame's own transforms.
class FrTextScreen : public FrFixture {
protected:
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    HGrDevice device = nullptr;
    HFrame frame = 0;
    std::vector<uint32_t> pixels;

    void SetUp() override {
        FrFixture::SetUp();
        FrFontClearDefs();
        FrTextClearStyles();
        FrFontDropCache();
        FrTextDefineStyle(0, 0, 0, 0xfff0f0f0u, L"Body");
        device = GrDeviceCreate(kGrBackEndDirect3D, 0, nullptr);
        ASSERT_NE(nullptr, device);
        GrDeviceSetMode(device, 2);
        GrDeviceSetSetting(device, 2, 10, kWidth);
        GrDeviceSetSetting(device, 2, 11, kHeight);
        // The screen in layout units is the back buffer in pixels.
        FrSetScreenSize(kWidth, kHeight);
        ASSERT_EQ(1.0f, FrGetUiScale());
        frame = FrCreate(0, 0, 1, P, 0, nullptr);
        FrSetRect(frame, {0, 0}, {float(kWidth), float(kHeight)});
        FrLayoutAll();
    }
    void TearDown() override {
        if (device) {
            FrDestroy(frame);
            HandleClose(device);
        }
        MSG quit;  // the last device window's going ends the game's loop
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        FrFontClearDefs();
        FrTextClearStyles();
        FrFixture::TearDown();
    }
    // Paints the frame with the given text calls and reads the picture.
    void Draw(const std::function<void(HFrame)>& paint) {
        s_behaviour[0].hook = [&](const FrMessage* m, uintptr_t, uintptr_t) {
            if (m->code == kFrCodePaint.code)
                paint(m->frame);
        };
        FrClearContent(frame);
        FrContentUpdate(0.02f);
        s_behaviour[0].hook = nullptr;
        const uint32_t black = 0xff000000u;
        GrDeviceClear(device, 1, &black);
        FrSetDrawTransforms(frame);
        const Array<HHandle>& layer = FrGetRecord(frame)->content.layers[6];
        ASSERT_NE(0u, layer.Count());
        // What the render cache does for the frame's client layers.
        GrModelsAttachCurrentView(layer.Count(), layer.Data());
        GrDeviceRender(device, layer.Count(), layer.Data(), 0);
        pixels.assign(kWidth * kHeight, 0);
        ASSERT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kWidth, kHeight}, pixels.data()));
        GrDeviceEndFrame(device);
    }
    // The pixel at layout point (x, y): the picture's rows run downward.
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[(kHeight - 1 - y) * kWidth + x]; }
    static uint32_t Red(uint32_t argb) { return argb >> 16 & 0xff; }
    bool Ink(uint32_t x, uint32_t y) const { return Red(At(x, y)) > 48; }
    // The columns with ink between the rows y0 and y1 (layout, y1 excluded).
    std::vector<uint32_t> InkColumns(uint32_t y0, uint32_t y1) const {
        std::vector<uint32_t> columns;
        for (uint32_t x = 0; x < kWidth; ++x)
            for (uint32_t y = y0; y < y1; ++y)
                if (Ink(x, y)) {
                    columns.push_back(x);
                    break;
                }
        return columns;
    }
    std::vector<uint32_t> InkRows(uint32_t x0, uint32_t x1) const {
        std::vector<uint32_t> rows;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                if (Ink(x, y)) {
                    rows.push_back(y);
                    break;
                }
        return rows;
    }
};

TEST_F(FrTextScreen, AlignmentsPutTheInkAtTheLeftTheCentreAndTheRight) {
    const FrRect rect = {20, 60, 236, 120};
    Draw([&](HFrame f) {
        FrAddText(f, L"II", -1, &rect, 0, -1, 0, 0, nullptr, nullptr, 6);
        FrAddText(f, L"II", -1, &rect, kFrAlignCentre, -1, 0, 0, nullptr, nullptr, 6);
        FrAddText(f, L"II", -1, &rect, kFrAlignRight, -1, 0, 0, nullptr, nullptr, 6);
    });
    // All on the first line: 120 - 14 up to 120.
    std::vector<uint32_t> columns = InkColumns(106, 120);
    ASSERT_FALSE(columns.empty());
    // Three clusters: split where a gap of more than 10 columns is.
    std::vector<std::pair<uint32_t, uint32_t>> clusters;
    for (uint32_t x : columns) {
        if (clusters.empty() || x > clusters.back().second + 10)
            clusters.push_back({x, x});
        else
            clusters.back().second = x;
    }
    ASSERT_EQ(3u, clusters.size());
    EXPECT_NEAR(20.0, clusters[0].first, 3.0);
    EXPECT_NEAR(128.0, (clusters[1].first + clusters[1].second) / 2.0, 3.0);
    EXPECT_NEAR(236.0, clusters[2].second + 1, 3.0);
    // Nothing above the rect or below the line.
    EXPECT_TRUE(InkColumns(120, kHeight).empty());
    EXPECT_TRUE(InkColumns(0, 104).empty());
}

TEST_F(FrTextScreen, TheSecondLineOfAWrapIsOnePitchLower) {
    FrRect rect = {20, 10, 0, 110};
    Draw([&](HFrame f) {
        // Wide enough for one word.
        Vec2 size;
        const FrRect wide = {0, 0, 1000, 100};
        FrMeasureText(&size, f, L"II", -1, &wide, 0, -1, 0, nullptr);
        rect.x1 = rect.x0 + size.x + 4;
        FrAddText(f, L"II II", -1, &rect, 0, -1, 0, 0, nullptr, nullptr, 6);
    });
    std::vector<uint32_t> rows = InkRows(0, kWidth);
    ASSERT_FALSE(rows.empty());
    // Two runs of rows; the top rows differ by the pitch 14 + 2.
    std::vector<std::pair<uint32_t, uint32_t>> lines;
    for (uint32_t y : rows) {
        if (lines.empty() || y > lines.back().second + 1)
            lines.push_back({y, y});
        else
            lines.back().second = y;
    }
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(16u, lines[1].second - lines[0].second);
    EXPECT_LE(lines[1].second, 110u);
}

TEST_F(FrTextScreen, StyleZerosInkIsItsColour) {
    const FrRect rect = {20, 20, 236, 120};
    Draw([&](HFrame f) { FrAddText(f, L"#MW@%&HBE", -1, &rect, 0, -1, 0, 0, nullptr, nullptr, 6); });
    // Grey everywhere, the ink 240, 240, 240 over black: where strokes
    // cross, the filtered glyph is fully covered.
    uint32_t brightest = 0, coloured = 0;
    for (uint32_t p : pixels) {
        const uint32_t r = Red(p), g = p >> 8 & 0xff, b = p & 0xff;
        coloured += std::max({r, g, b}) - std::min({r, g, b}) > 2;
        brightest = std::max(brightest, r);
    }
    EXPECT_EQ(0u, coloured);
    EXPECT_NEAR(240.0, double(brightest), 4.0);
}

}  // namespace
