#include "GrDevice.h"
#include "OsInput.h"
#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(GrDevice, WindowFramesAndInputCompaction) {
    EXPECT_EQ(0u, GrDeviceExists());
    EXPECT_EQ(nullptr, GrDeviceGetWindow(nullptr));
    GrDevice* device = GrDeviceCreate(L"Veltrane", 320, 240);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(1u, GrDeviceExists());
    auto window = static_cast<HWND>(GrDeviceGetWindow(nullptr));
    ASSERT_TRUE(IsWindow(window));
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(320, client.right);
    EXPECT_EQ(240, client.bottom);
    // Its procedure feeds the input buffer.
    OsInputReset();
    SendMessageW(window, 0x8000, 0, 0);
    EXPECT_EQ(sizeof(OsInputRaw), OsInputBufferedBytes());
    // No window while a frame is drawn; every presented frame compacts the
    // input, so unread records go after two frames.
    GrDeviceBeginFrame(device);
    EXPECT_EQ(nullptr, GrDeviceGetWindow(device));
    GrDeviceEndFrame(device);
    EXPECT_EQ(window, GrDeviceGetWindow(device));
    GrDeviceBeginFrame(device);
    GrDeviceEndFrame(device);
    EXPECT_EQ(sizeof(OsInputRaw), OsInputBufferedBytes());
    GrDeviceBeginFrame(device);
    GrDeviceEndFrame(device);
    EXPECT_EQ(0u, OsInputBufferedBytes());
    // A close request is carried out by the input layer, not the default handler.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    OsInputRecord record;
    while (OsInputNextRecord(&record)) {
        // What the window's going sends (deactivation, focus) is input too.
    }
    EXPECT_FALSE(IsWindow(window));
    GrDeviceDestroy(device);
    EXPECT_EQ(0u, GrDeviceExists());
    EXPECT_EQ(0u, GrPerfReport(4, 3));
}

}  // namespace
