#include "OsFpu.h"
#include "OsCmd.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdint>

static uint16_t ControlWord() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

static void SetControlWord(uint16_t word) {
    __asm__ volatile("fldcw %0" : : "m"(word));
}

TEST(OsFpu, RestoresOnlyThePrecisionBits) {
    uint16_t original = ControlWord();
    uint32_t saved = OsFpuPrecisionSave();
    EXPECT_EQ(original & 0x300u, saved);

    // A driver leaves single precision (00) and its own rounding mode
    // (toward zero). Unmasking an exception here instead would let the
    // 32-bit calling convention's x87 returns trap inside the test itself.
    uint16_t changed = uint16_t((original & ~0x300u) | 0xC00u);
    SetControlWord(changed);
    EXPECT_EQ(0u, OsFpuPrecisionSave());
    EXPECT_EQ(0u, OsFpuPrecisionRestore(saved));
    // Precision back, every other bit as the driver left it.
    EXPECT_EQ(uint16_t((changed & ~0x300u) | saved), ControlWord());
    // Nothing to do when the bits agree; the answer is still the bits found.
    EXPECT_EQ(saved, OsFpuPrecisionRestore(saved));
    EXPECT_EQ(uint16_t((changed & ~0x300u) | saved), ControlWord());
    SetControlWord(original);
}

TEST(OsCmd, CommandLineIsTheProcessOwn) {
    ASSERT_NE(nullptr, OsCmdGetCommandLine());
    EXPECT_STREQ(GetCommandLineW(), OsCmdGetCommandLine());
    EXPECT_EQ(OsCmdGetCommandLine(), OsCmdGetCommandLine());
}
