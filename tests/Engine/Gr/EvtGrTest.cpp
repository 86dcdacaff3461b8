/*
 * Checks how the event system holds the graphics device. EvtGrSetDevice takes a handle of its own
 * and applies pending settings, and EvtGrShutdown releases that handle. Misuse and a failed apply
 * each assert in EvtGr.cpp.
 */
#include "EvtGr.h"
#include "GrTestSupport.h"
#include <gtest/gtest.h>

namespace {

// The hook holds a handle of its own: the device outlives the caller's.
TEST(EvtGr, TheHeldHandleKeepsTheDeviceUntilShutdown) {
    GrBackEndDouble backEnd;
    HGrDevice device = GrDeviceCreate(2, 0, nullptr);
    ASSERT_TRUE(device);
    // The setting is left pending so the hook's apply packet shows after the clear.
    GrDeviceSetSetting(device, 2, 3, 30);  // pending: the hook applies it
    backEnd.Clear();
    EvtGrSetDevice(device);
    ASSERT_TRUE(backEnd.Last(kGrPacketApplySettings));
    // The hook's handle outlives this close, and the shutdown's release destroys the device.
    HandleClose(device);
    EXPECT_EQ(1u, GrDeviceExists());
    EvtGrShutdown();
    EXPECT_EQ(0u, GrDeviceExists());
    EXPECT_EQ(uint32_t(kGrPacketDestroyDevice), backEnd.packets.back().Type());
}

TEST(EvtGrDeathTest, ContractsAndTheFailedApply) {
    GrBackEndDouble backEnd;
    GrTest::Devices devices;
    HGrDevice device = devices.Add();
    EXPECT_DEATH(EvtGrSetDevice(nullptr), "EvtGr\\.cpp");
    EXPECT_DEATH(EvtGrShutdown(), "EvtGr\\.cpp");
    EXPECT_DEATH(
        {
            EvtGrSetDevice(device);
            EvtGrSetDevice(device);
        },
        "EvtGr\\.cpp");
    // The double fails only the settings apply, which makes the hook's validation assert.
    backEnd.answer = [](uint32_t, const std::vector<GrBackEndDouble::Packet>& packets, uint32_t* result) {
        if (packets[0].Type() != kGrPacketApplySettings)
            return false;
        *result = kGrResultSettingsFailed;
        return true;
    };
    GrDeviceSetSetting(device, 2, 3, 30);
    EXPECT_DEATH(EvtGrSetDevice(device), "Assertion: Failed to validate Gr device\\s+\\S*EvtGr\\.cpp");
}

}  // namespace
