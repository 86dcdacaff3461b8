#include "Crc.h"
#include "CrcLocal.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

// Expected values from MakeCrcCases.py, which runs Python's zlib.crc32 (the
// same polynomial, chained the same way) over texts and over the buffers of
// PseudoRandomBytes below.
#include "CrcCases.inc"

TEST(Crc, KnownTexts) {
    for (const auto& c : kTexts) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.crc, CrcCompute(0, c.text, uint32_t(strlen(c.text))));
    }
}

TEST(Crc, ChainsAcrossCalls) {
    EXPECT_EQ(0x352441C2u, CrcCompute(CrcCompute(0, "ab", 2), "c", 1));
    // No bytes leave any running value unchanged, including with a null pointer.
    EXPECT_EQ(0u, CrcCompute(0, nullptr, 0));
    EXPECT_EQ(0xDEADBEEFu, CrcCompute(0xDEADBEEF, "x", 0));
}

// The generator behind the buffers of kBuffers (lengths around the
// eight-byte stride and a larger one); MakeCrcCases.py has the same.
static std::vector<uint8_t> PseudoRandomBytes(uint32_t seed, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

TEST(Crc, AgreesWithZlibOnPseudoRandomBuffers) {
    for (const auto& c : kBuffers) {
        SCOPED_TRACE(c.length);
        std::vector<uint8_t> bytes = PseudoRandomBytes(c.seed, c.length);
        EXPECT_EQ(c.crc, CrcCompute(0, bytes.data(), c.length));
        uint32_t third = c.length / 3;
        EXPECT_EQ(c.chainedFrom12345678,
                  CrcCompute(0x12345678, bytes.data() + third, c.length - third));
    }
}

// The table-only form, which processors without carry-less multiplication
// run, gives the same values.
TEST(Crc, TableFormAgreesWithZlib) {
    for (const auto& c : kBuffers) {
        SCOPED_TRACE(c.length);
        std::vector<uint8_t> bytes = PseudoRandomBytes(c.seed, c.length);
        EXPECT_EQ(c.crc, CrcComputeTable(0, bytes.data(), c.length));
        uint32_t third = c.length / 3;
        EXPECT_EQ(c.chainedFrom12345678,
                  CrcComputeTable(0x12345678, bytes.data() + third, c.length - third));
    }
}

TEST(Crc, EverySplitChainsToTheWhole) {
    std::vector<uint8_t> bytes = PseudoRandomBytes(6, 1000);
    for (uint32_t split = 0; split <= 200; split += split < 40 ? 1 : 17) {
        SCOPED_TRACE(split);
        uint32_t head = CrcCompute(0, bytes.data(), split);
        EXPECT_EQ(0x3CD7D49Au, CrcCompute(head, bytes.data() + split, 1000 - split));
    }
}

TEST(CrcDeathTest, NullBytesWithLength) {
    EXPECT_EXIT(CrcCompute(0, nullptr, 4), testing::ExitedWithCode(1), "/Crc\\.cpp\\(\\d+\\)");
}
