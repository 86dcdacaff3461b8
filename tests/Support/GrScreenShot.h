#pragma once
#include "GrBackEnd.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrTransform.h"
#include "TestPng.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

// The transform slots are process state: a screen test starts and ends
// with depth 0 and an identity on every slot.
inline void GrTestResetTransforms() {
    for (uint32_t slot = 0; slot < kGrTransformSlotCount; ++slot) {
        if (uint32_t depth = GrTransformGetDepth(slot))
            GrTransformPop(slot, depth);
        GrTransformIdentity(slot);
    }
}

// A Direct3D device of its own window, width x height in display mode 2;
// null when there is none.
inline HGrDevice GrTestOpenScreen(uint32_t width, uint32_t height) {
    HGrDevice device = GrDeviceCreate(kGrBackEndDirect3D, 0, nullptr);
    if (device) {
        GrDeviceSetMode(device, 2);
        GrDeviceSetSetting(device, 2, 10, width);
        GrDeviceSetSetting(device, 2, 11, height);
    }
    return device;
}

// Closes the device, then takes away the quit message that its window's
// going posts, which would end the game's loop.
inline void GrTestCloseScreen(HGrDevice device) {
    if (device)
        HandleClose(device);
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

// One frame of the device: cleared to `clear`, the models drawn, then read
// back as width x height ARGB rows before the frame ends.
inline std::vector<uint32_t> GrTestDrawAndRead(HGrDevice device, uint32_t clear, uint32_t count,
                                               const HGrModel* models, uint32_t width, uint32_t height) {
    GrDeviceClear(device, 3, &clear);
    GrDeviceRender(device, count, models, 0);
    GrDeviceFlush(device);
    std::vector<uint32_t> pixels(width * height, 0x12345678);
    EXPECT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {width, height}, pixels.data()));
    GrDeviceEndFrame(device);
    return pixels;
}

// The frame made opaque (the back buffer has no alpha) and saved as a PNG
// file to be looked at.
inline void GrTestSaveOpaque(std::vector<uint32_t>* pixels, const std::string& png, uint32_t width,
                             uint32_t height) {
    for (uint32_t& p : *pixels)
        p |= 0xFF000000u;
    EXPECT_TRUE(TestWritePng(png, width, height, *pixels));
}
