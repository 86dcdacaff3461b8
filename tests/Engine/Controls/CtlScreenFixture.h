#pragma once
#include "CtlTestSupport.h"
#include "FrContent.h"
#include "FrCursor.h"
#include "FrFont.h"
#include "FrLocal.h"
#include "FrText.h"
#include "GrBackEnd.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrTransform.h"
#include "TestMachineLock.h"
#include "TestPng.h"
#include <windows.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

// Whole windows of controls drawn by the framework's own render cache on
// Wine's Direct3D, read back and saved beside the test as "<name>.png" for
// a person to look at. The screen is made 1024 x 768, a back buffer that
// fits the test display whole: one layout unit is one pixel, y upward. The
// parent P of the controls covers it. A fixture built on the control
// fixture (strings, clients of its own) gets the screen as CtlScreenOn<It>.
namespace CtlTest {

constexpr uint32_t kScreenWidth = 1024, kScreenHeight = 768;

template <class Base>
class CtlScreenOn : public Base {
protected:
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    HGrDevice device = nullptr;
    std::vector<uint32_t> pixels;
    std::map<uint32_t, HGrMaterial> materials;  // solid colours of the test's skins

    void SetUp() override {
        for (uint32_t slot = 0; slot < kGrTransformSlotCount; ++slot)
            ResetSlot(slot);
        device = GrDeviceCreate(kGrBackEndDirect3D, 0, nullptr);
        ASSERT_NE(nullptr, device);
        GrDeviceSetMode(device, 2);
        GrDeviceSetSetting(device, 2, 10, kScreenWidth);
        GrDeviceSetSetting(device, 2, 11, kScreenHeight);
        GrDeviceSetDefault(device);
        Base::SetUp();
        int32_t size[2] = {int32_t(kScreenWidth), int32_t(kScreenHeight)};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
        // The input fixture turns layout points into the event's fractions
        // of the screen it measured: it must measure this one.
        FrGetScreenSize(&this->screen);
        FrSetRect(this->parent, {0, 0}, {float(kScreenWidth), float(kScreenHeight)});
        FrFontClearDefs();
        FrTextClearStyles();
        FrFontDropCache();
        FrTextDefineStyle(0, 0, 0, 0xfff0f0f0u, L"Body");
        ASSERT_EQ(1.0f, FrGetUiScale());
    }
    void TearDown() override {
        // The frames' models hold the skins' materials too: they go with
        // the last frame.
        for (auto& m : materials)
            HandleClose(m.second);
        materials.clear();
        Base::TearDown();
        FrFontClearDefs();
        FrTextClearStyles();
        GrDeviceSetDefault(nullptr);
        if (device)
            HandleClose(device);
        MSG quit;  // the last device window's going ends the game's loop
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        for (uint32_t slot = 0; slot < kGrTransformSlotCount; ++slot)
            ResetSlot(slot);
    }
    static void ResetSlot(uint32_t slot) {
        if (uint32_t depth = GrTransformGetDepth(slot))
            GrTransformPop(slot, depth);
        GrTransformIdentity(slot);
    }
    HGrMaterial Solid(uint32_t colour) {
        HGrMaterial& m = materials[colour];
        if (!m)
            m = GrBuildSolidMaterial(colour, 992, 0);
        return m;
    }
    // One draw as the framework's draw event makes it: layout, paint, the
    // cache's program (viewports, render passes, batched models) and the
    // cursor; the picture is read back before the frame ends and saved.
    void Draw(const char* name, float seconds = 0.02f) {
        FrLayoutAll();
        FrBroadcastFramework(kFrCodeDrawUpdate, uintptr_t(&seconds), 0);
        FrContentUpdate(seconds);
        const uint32_t black = 0xff000000u;
        GrDeviceClear(device, 3, &black);
        FrCacheDraw(seconds);
        FrCursorDraw(seconds);
        GrDeviceFlush(device);
        pixels.assign(kScreenWidth * kScreenHeight, 0);
        ASSERT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kScreenWidth, kScreenHeight}, pixels.data()));
        GrDeviceEndFrame(device);
        std::vector<uint32_t> opaque = pixels;
        for (uint32_t& p : opaque)
            p |= 0xff000000u;
        EXPECT_TRUE(TestWritePng(std::string(name) + ".png", kScreenWidth, kScreenHeight, opaque));
    }
    // The pixel at layout point (x, y), without alpha: the picture's rows
    // run downward.
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[(kScreenHeight - 1 - y) * kScreenWidth + x] & 0xffffffu; }
    static uint32_t Red(uint32_t rgb) { return rgb >> 16 & 0xff; }
    static uint32_t Green(uint32_t rgb) { return rgb >> 8 & 0xff; }
    static uint32_t Blue(uint32_t rgb) { return rgb & 0xff; }
    static uint32_t Bright(uint32_t rgb) { return std::max({Red(rgb), Green(rgb), Blue(rgb)}); }
    // Each channel within tolerance of the colour's.
    static bool Near(uint32_t want, uint32_t got, uint32_t tolerance = 6) {
        for (int shift : {16, 8, 0}) {
            int a = int(want >> shift & 0xff), b = int(got >> shift & 0xff);
            if ((a > b ? a - b : b - a) > int(tolerance))
                return false;
        }
        return true;
    }
    // The runs of pixels of one colour along a row (or a column), as
    // {first, last + 1}, between from and to.
    std::vector<std::pair<uint32_t, uint32_t>> Runs(bool column, uint32_t across, uint32_t from, uint32_t to,
                                                    uint32_t colour) const {
        std::vector<std::pair<uint32_t, uint32_t>> runs;
        for (uint32_t t = from; t < to; ++t) {
            bool in = Near(colour, column ? At(across, t) : At(t, across));
            if (!in)
                continue;
            if (!runs.empty() && runs.back().second == t)
                runs.back().second = t + 1;
            else
                runs.push_back({t, t + 1});
        }
        return runs;
    }
    // Pixels brighter than the threshold in a rect {x0, y0, x1, y1}, ends excluded.
    uint32_t Ink(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t threshold = 160) const {
        uint32_t count = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                count += Bright(At(x, y)) > threshold;
        return count;
    }
};

using CtlScreen = CtlScreenOn<CtlControls>;

}  // namespace CtlTest
