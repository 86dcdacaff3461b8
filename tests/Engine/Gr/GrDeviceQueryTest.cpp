/*
 * Tests the device queries with and without a query source. With none, a setting reads 0 and the
 * adapter query returns 0, clearing flags, memory and the name's first character. With kSource,
 * each call goes through Setting or Adapter. Setting returns 100 plus the index, so pass-through
 * shows, and index 26 is answered with 0.
 */
#include "GrDevice.h"
#include <gtest/gtest.h>

namespace {

uint32_t Setting(uint32_t setting) { return 100 + setting; }
uint32_t Adapter(uint32_t* flags, uint32_t* memory) {
    *flags = 0x808100;
    *memory = 0x4000000;
    return 1;
}
const GrDeviceQuerySource kSource = {Setting, Adapter};

TEST(GrDevice, QueriesWithoutASourceAnswerNothing) {
    GrDeviceSetQuerySource(nullptr);
    EXPECT_EQ(0u, GrDeviceGetCurrentSetting(nullptr, 19));
    uint32_t flags = 7, memory = 7;
    wchar_t name[4] = L"abc";
    EXPECT_EQ(0u, GrDeviceQueryAdapter(0, 0, 4, name, &flags, &memory));
    EXPECT_EQ(0u, flags);
    EXPECT_EQ(0u, memory);
    EXPECT_EQ(L'\0', name[0]);
}

TEST(GrDevice, QueriesThroughTheSource) {
    GrDeviceSetQuerySource(&kSource);
    EXPECT_EQ(119u, GrDeviceGetCurrentSetting(nullptr, 19));
    EXPECT_EQ(125u, GrDeviceGetCurrentSetting(nullptr, 25));
    EXPECT_EQ(0u, GrDeviceGetCurrentSetting(nullptr, 26));  // out of range
    uint32_t flags = 0, memory = 0;
    EXPECT_EQ(1u, GrDeviceQueryAdapter(0, 0, 0, nullptr, &flags, &memory));
    EXPECT_EQ(0x808100u, flags);
    EXPECT_EQ(0x4000000u, memory);
    EXPECT_EQ(1u, GrDeviceQueryAdapter(0, 0, 0, nullptr, nullptr, nullptr));
    // The source is reset so that later tests start without it.
    GrDeviceSetQuerySource(nullptr);
}

}  // namespace
