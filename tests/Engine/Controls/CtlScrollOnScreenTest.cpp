#include "CtlScroll.h"
#include "../Frame/FrTestProcs.h"
#include "FrContent.h"
#include "FrRect.h"
#include "GrBackEnd.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrModel.h"
#include "TestMachineLock.h"
#include <windows.h>
#include <cstdlib>
#include <vector>

// Scroll bars drawn by Direct3D into a window's back buffer and read back.
// One layout unit is one pixel, y upward.
namespace {

using namespace FrTest;

constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr uint32_t kArrow = 0x60, kTrack = 0xc8, kThumb = 0x80;

class CtlScrollOnScreen : public FrFixture {
protected:
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    HGrDevice device = nullptr;
    std::vector<HFrame> bars;
    std::vector<uint32_t> pixels;

    void SetUp() override {
        FrFixture::SetUp();
        device = GrDeviceCreate(kGrBackEndDirect3D, 0, nullptr);
        ASSERT_NE(nullptr, device);
        GrDeviceSetMode(device, 2);
        GrDeviceSetSetting(device, 2, 10, kWidth);
        GrDeviceSetSetting(device, 2, 11, kHeight);
        FrSetScreenSize(kWidth, kHeight);
    }
    void TearDown() override {
        for (HFrame f : bars)
            FrDestroy(f);
        if (device)
            HandleClose(device);
        MSG quit;  // the last device window's going ends the game's loop
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        FrFixture::TearDown();
    }
    HFrame Bar(FrRect r, uint32_t style) {
        HFrame f = FrCreate(0, style, 1, CtlScrollProc, 0, nullptr);
        FrSetRect(f, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
        CtlScrollRange range = {0, 99};
        FrSend(f, kCtlScrollSetRange, &range);
        FrSend(f, kCtlScrollSetPage, 10);
        bars.push_back(f);
        return f;
    }
    // Paints the bars, draws their track and thumb layers with their own
    // transforms, as the render cache would, and reads the picture back.
    void Draw() {
        FrLayoutAll();
        FrContentUpdate(0.02f);
        const uint32_t black = 0xff000000u;
        GrDeviceClear(device, 1, &black);
        for (HFrame f : bars) {
            FrSetDrawTransforms(f);
            for (uint32_t layer : {4u, 5u}) {
                const Array<HHandle>& models = FrGetRecord(f)->content.layers[layer];
                if (models.Empty())
                    continue;
                GrModelsAttachCurrentView(models.Count(), models.Data());
                GrDeviceRender(device, models.Count(), models.Data(), 0);
            }
        }
        pixels.assign(kWidth * kHeight, 0);
        ASSERT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kWidth, kHeight}, pixels.data()));
        GrDeviceEndFrame(device);
    }
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[(kHeight - 1 - y) * kWidth + x]; }
    // Every pixel along the line is the grey its band names, each channel
    // within 2 of it (the back buffer may round a channel differently).
    struct Band {
        uint32_t from, to, grey;
    };
    void ExpectLine(bool vertical, uint32_t across, const std::vector<Band>& bands) const {
        for (const Band& b : bands)
            for (uint32_t t = b.from; t < b.to; ++t) {
                uint32_t p = vertical ? At(across, t) : At(t, across);
                uint32_t r = p >> 16 & 0xff, g = p >> 8 & 0xff, bl = p & 0xff;
                auto off = [&b](uint32_t c) { return std::abs(int(c) - int(b.grey)) > 2; };
                if (off(r) || off(g) || off(bl)) {
                    ADD_FAILURE() << (vertical ? "row " : "column ") << t << ": " << std::hex << p << " for grey "
                                  << b.grey;
                    return;
                }
            }
    }
};

// Vertical at (100, 100), 12 x 224; horizontal at (300, 100), 224 x 12.
// Arrows 12 long, the track 200 between them, a thumb of 32 (20 by
// proportion, raised) that moves 168 / 90 per position: 84 at position 45.
TEST_F(CtlScrollOnScreen, TrackArrowsAndThumbInTheirGreysMoveWithThePosition) {
    HFrame v = Bar({100, 100, 112, 324}, 0);
    HFrame h = Bar({300, 100, 524, 112}, kCtlScrollHorizontal);
    Draw();
    {
        SCOPED_TRACE("position 0");
        ExpectLine(true, 106, {{100, 112, kArrow}, {112, 280, kTrack}, {280, 312, kThumb}, {312, 324, kArrow}});
        ExpectLine(false, 106, {{300, 312, kArrow}, {312, 344, kThumb}, {344, 512, kTrack}, {512, 524, kArrow}});
        EXPECT_EQ(0xff000000u, At(106, 325));
        EXPECT_EQ(0xff000000u, At(113, 200));
    }
    FrSend(v, kCtlScrollSetPos, 45);
    FrSend(h, kCtlScrollSetPos, 45);
    Draw();
    {
        SCOPED_TRACE("position 45");
        ExpectLine(true, 106,
                   {{100, 112, kArrow}, {112, 196, kTrack}, {196, 228, kThumb}, {228, 312, kTrack}, {312, 324, kArrow}});
        ExpectLine(false, 106,
                   {{300, 312, kArrow}, {312, 396, kTrack}, {396, 428, kThumb}, {428, 512, kTrack}, {512, 524, kArrow}});
    }
}

}  // namespace
