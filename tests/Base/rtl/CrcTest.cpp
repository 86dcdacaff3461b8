#include "Crc.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

// Expected values computed with Python's zlib.crc32, which uses the same
// polynomial and chains the same way.
static const struct { const char* text; uint32_t crc; } kTexts[] = {
    {"", 0x00000000},
    {"a", 0xE8B7BE43},
    {"abc", 0x352441C2},
    {"123456789", 0xCBF43926},
    {"The quick brown fox jumps over the lazy dog", 0x414FA339},
};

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

// The same generator in Python produced the buffers behind these values.
static std::vector<uint8_t> PseudoRandomBytes(uint32_t seed, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

// Lengths around the eight-byte stride, a larger buffer, and the CRC of the
// last two thirds continued from an arbitrary earlier value 0x12345678.
static const struct { uint32_t seed, length, crc, chainedFrom12345678; } kBuffers[] = {
    {1, 1, 0xFD6D930A, 0xA3A15E52},     {2, 7, 0xD29D8114, 0xC1AD3CCC},
    {3, 8, 0x0544C5CF, 0x7CB9D09E},     {4, 9, 0xAD2462B2, 0xF40D318F},
    {5, 63, 0x33853CFB, 0xA081E9B0},    {6, 1000, 0x3CD7D49A, 0x7A2F2280},
    {7, 65537, 0xC0A78ABF, 0x903D261C},
};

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

TEST(Crc, EverySplitChainsToTheWhole) {
    std::vector<uint8_t> bytes = PseudoRandomBytes(6, 1000);
    for (uint32_t split = 0; split <= 40; ++split) {
        SCOPED_TRACE(split);
        uint32_t head = CrcCompute(0, bytes.data(), split);
        EXPECT_EQ(0x3CD7D49Au, CrcCompute(head, bytes.data() + split, 1000 - split));
    }
}

TEST(CrcDeathTest, NullBytesWithLength) {
    EXPECT_EXIT(CrcCompute(0, nullptr, 4), testing::ExitedWithCode(1), "/Crc\\.cpp\\(\\d+\\)");
}
