#include "CtlFrameList.h"
#include "../Frame/FrTestProcs.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrRect.h"
#include "GrBackEnd.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrModel.h"
#include "TestMachineLock.h"
#include <windows.h>
#include <functional>
#include <map>
#include <vector>

// A frame list drawn by Direct3D into a window's back buffer and
// read back. One layout unit is one pixel, y upward.
namespace {

using namespace FrTest;

constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr uint32_t kRed = 0xffff0000u, kGreen = 0xff00ff00u, kBlue = 0xff0000ffu, kBlack = 0xff000000u;

// Frames that measure as the size given and paint bands of colour on layer
// 1: {height from the top, colour}, the last band down to the bottom.
struct Painted {
    Vec2 size;
    std::vector<std::pair<float, uint32_t>> bands;
};
std::map<HFrame, Painted> s_painted;

uintptr_t PaintedProc(const FrMessage* m, uintptr_t w, uintptr_t) {
    auto it = s_painted.find(m->frame);
    if (it == s_painted.end())
        return 0;
    if (m->code == kFrCodeMeasure.code)
        *reinterpret_cast<const FrMeasureRecord*>(w)->size = it->second.size;
    if (m->code == kFrCodePaint.code) {
        auto* paint = reinterpret_cast<const FrPaintInfo*>(w);
        if (!(paint->layers & 0x2))
            return 0;
        float top = paint->height;
        for (const auto& band : it->second.bands) {
            float bottom = band.first < 0 ? 0 : top - band.first;
            HGrMaterial material = GrBuildSolidMaterial(band.second, 0, 0);
            FrAddModel(m->frame, {0, bottom, paint->width, top}, material, {1, 1}, {0, 0}, 1, nullptr);
            HandleClose(material);
            top = bottom;
        }
    }
    return 0;
}

class CtlFrameListOnScreen : public FrFixture {
protected:
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    HGrDevice device = nullptr;
    std::vector<HFrame> tops;
    std::vector<uint32_t> pixels;

    void SetUp() override {
        FrFixture::SetUp();
        s_painted.clear();
        device = GrDeviceCreate(kGrBackEndDirect3D, 0, nullptr);
        ASSERT_NE(nullptr, device);
        GrDeviceSetMode(device, 2);
        GrDeviceSetSetting(device, 2, 10, kWidth);
        GrDeviceSetSetting(device, 2, 11, kHeight);
        FrSetScreenSize(kWidth, kHeight);
    }
    void TearDown() override {
        for (HFrame f : tops)
            FrDestroy(f);
        s_painted.clear();
        if (device)
            HandleClose(device);
        MSG quit;  // the last device window's going ends the game's loop
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        FrFixture::TearDown();
    }
    // Lays out and paints, then draws layers 1, 4 and 5 of the frames in
    // tree order with their own transforms (clipped to their clip rects),
    // and reads the picture back.
    void Draw() {
        for (int n = 0; n < 3; ++n)
            FrLayoutAll();
        FrContentUpdate(0.02f);
        GrDeviceClear(device, 1, &kBlack);
        std::function<void(HFrame)> draw = [&](HFrame f) {
            FrSetDrawTransforms(f);
            for (uint32_t layer : {1u, 4u, 5u}) {
                const Array<HHandle>& models = FrGetRecord(f)->content.layers[layer];
                if (models.Empty())
                    continue;
                GrModelsAttachCurrentView(models.Count(), models.Data());
                GrDeviceRender(device, models.Count(), models.Data(), 0);
            }
            for (HFrame c = FrGetChildByOrder(f, kFrFirstChild, 0); c; c = FrGetChildByOrder(f, kFrNextChild, c))
                draw(c);
        };
        for (HFrame f : tops)
            draw(f);
        pixels.assign(kWidth * kHeight, 0);
        ASSERT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kWidth, kHeight}, pixels.data()));
        GrDeviceEndFrame(device);
    }
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[(kHeight - 1 - y) * kWidth + x] | 0xff000000u; }
    // Rows y0..y1 (y1 excluded) of column x all have the colour.
    void ExpectRows(uint32_t x, uint32_t y0, uint32_t y1, uint32_t colour) const {
        for (uint32_t y = y0; y < y1; ++y)
            if (At(x, y) != colour) {
                ADD_FAILURE() << "row " << y << ": " << std::hex << At(x, y) << " for " << colour;
                return;
            }
    }
};

// Rows 20 high added as ids 3, 1, 2 (blue, red, green) in a list at
// (400, 100), 100 x 200: stacked from the top edge (300) down.
TEST_F(CtlFrameListOnScreen, FrameListRowsBeforeAndAfterASortAndAHiddenRow) {
    HFrame list = FrCreate(0, 0, 1, CtlFrameListProc, 0, nullptr);
    tops.push_back(list);
    FrSetRect(list, {400, 100}, {100, 200});
    const uint32_t colours[] = {0, kRed, kGreen, kBlue};
    for (int32_t id : {3, 1, 2}) {
        HFrame row = CtlFrameListAddItem(list, id, {0, PaintedProc, 0});
        s_painted[row] = {{40, 20}, {{-1, colours[id]}}};
        FrInvalidateSize(row);
    }
    Draw();
    {
        SCOPED_TRACE("added");
        ExpectRows(450, 280, 300, kBlue);
        ExpectRows(450, 260, 280, kRed);
        ExpectRows(450, 240, 260, kGreen);
        EXPECT_EQ(kBlack, At(450, 239));
    }
    FrSend(list, kCtlFrameListSetCompare, +[](HFrame a, HFrame b) { return FrGetChildId(a) > FrGetChildId(b) ? 1 : 0; });
    Draw();
    {
        SCOPED_TRACE("sorted");
        ExpectRows(450, 280, 300, kRed);
        ExpectRows(450, 260, 280, kGreen);
        ExpectRows(450, 240, 260, kBlue);
    }
    CtlFrameListShowItem(list, 2, 0);
    Draw();
    {
        SCOPED_TRACE("2 hidden");
        ExpectRows(450, 280, 300, kRed);
        ExpectRows(450, 260, 280, kBlue);
        EXPECT_EQ(kBlack, At(450, 250));
    }
}

}  // namespace
