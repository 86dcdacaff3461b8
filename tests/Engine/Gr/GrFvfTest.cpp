#include "GrFvf.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

// Sizes by component: position 12, matrix index 4, normal 12, colour 4,
// tangent 12, binormal 12, packed frame 12, each texture set 8.
TEST(GrFvf, Strides) {
    static const struct {
        GrFvf code;
        uint32_t stride;
    } kCases[] = {
        {0x0, 0},    {0x1, 12},   {0x5, 24},   {0x7, 28},  {0x105, 32}, {0x141, 32},
        {0x135, 56}, {0xFF7F, 132}, {0x3, 16}, {0xF, 32}, {0x70, 36}, {0x8000, 8}, {0xFF00, 64}, {0x5A00, 32},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        EXPECT_EQ(c.stride, GrFvfStride(c.code));
        // Bit 0x80 and bits 16-31 carry nothing.
        EXPECT_EQ(c.stride, GrFvfStride(c.code | 0x80));
        EXPECT_EQ(c.stride, GrFvfStride(c.code | 0xFFFF0000u));
        EXPECT_EQ(c.stride, GrFvfStride(c.code | 0x12340080u));
    }
}

// Every combination of the meaningful bits against a plain sum by component.
TEST(GrFvf, StrideIsTheSumOfTheComponents) {
    static const uint32_t kSizes[16] = {12, 4, 12, 4, 12, 12, 12, 0, 8, 8, 8, 8, 8, 8, 8, 8};
    for (uint32_t code = 0; code < 0x10000; ++code) {
        uint32_t sum = 0;
        for (uint32_t bit = 0; bit < 16; ++bit)
            if (code & (1u << bit))
                sum += kSizes[bit];
        ASSERT_EQ(sum, GrFvfStride(code)) << std::hex << code;
    }
}

TEST(GrFvf, Offsets) {
    EXPECT_EQ(48u, GrFvfOffset(0x135, GrFvfTexcoord(0)));  // position, normal, tangent, binormal
    EXPECT_EQ(24u, GrFvfOffset(0x141, GrFvfTexcoord(0)));  // position, packed frame
    EXPECT_EQ(0u, GrFvfOffset(0x135, GR_FVF_POSITION));
    EXPECT_EQ(12u, GrFvfOffset(0x135, GR_FVF_NORMAL));
    EXPECT_EQ(24u, GrFvfOffset(0x135, GR_FVF_TANGENT));
    EXPECT_EQ(16u, GrFvfOffset(0x10F, GR_FVF_NORMAL));  // after the matrix index
    EXPECT_EQ(28u, GrFvfOffset(0x10F, GR_FVF_COLOR));
    // Set k of a run from set 0: the stride without texture sets, plus 8k.
    for (uint32_t k = 0; k < 8; ++k)
        EXPECT_EQ(24u + 8 * k, GrFvfOffset(0xFF05, GrFvfTexcoord(k))) << k;
    // A gap in the sets counts only the sets present below.
    EXPECT_EQ(20u, GrFvfOffset(0x0901, GrFvfTexcoord(3)));
}

TEST(GrFvf, Make) {
    static const struct {
        uint32_t normals, sets, matrices;
        GrFvf code;
        uint32_t stride;
    } kCases[] = {
        {1, 2, 1, 0x305, 40}, {0, 0, 3, 0x3, 16},      {0, 0, 0, 0x1, 12},    {0, 0, 1, 0x1, 12},
        {0, 8, 0, 0xFF01, 76}, {7, 1, 2, 0x107, 36},  {0, 3, 0, 0x701, 36},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.normals << " " << c.sets << " " << c.matrices);
        GrFvf code = 0xDEAD;
        uint32_t stride = 0xDEAD;
        GrFvfMake(c.normals, c.sets, c.matrices, &code, &stride);
        EXPECT_EQ(c.code, code);
        EXPECT_EQ(c.stride, stride);
    }
}

TEST(GrFvf, PackedFrameWords) {
    EXPECT_EQ(0x008080FFu, GrFvfPackUnit({0, 0, 1}));
    EXPECT_EQ(0x00FF8080u, GrFvfPackUnit({1, 0, 0}));
    EXPECT_EQ(0x00800080u, GrFvfPackUnit({0, -1, 0}));
    EXPECT_EQ(0x00000000u, GrFvfPackUnit({-1, -1, -1}));
    EXPECT_EQ(0x00FFFFFFu, GrFvfPackUnit({1, 1, 1}));
}

// The encoding is floor((v x (0.5 - 2^-21) + 0.5) x 256), worked out here in
// double precision; the packer reads it off a float's mantissa instead.
TEST(GrFvf, PackedComponentsFollowTheScaledFloor) {
    const double factor = 0.5 - std::ldexp(1.0, -21);
    for (int i = -4096; i <= 4096; ++i) {
        float v = float(i) / 4096;
        double expected = std::floor((double(v) * factor + 0.5) * 256);
        // Near a step the float sum rounds where the exact one does not:
        // those few values may land on either side.
        double fraction = (double(v) * factor + 0.5) * 256 - expected;
        uint32_t word = GrFvfPackUnit({v, 0, 0});
        uint32_t byte = word >> 16;
        if (fraction > 1e-4 && fraction < 1 - 1e-4)
            ASSERT_EQ(uint32_t(expected), byte) << v;
        else
            ASSERT_LE(std::fabs(double(byte) - expected), 1.0) << v;
        ASSERT_EQ(0x8080u, word & 0xFFFFu) << v;
        ASSERT_EQ(byte, GrFvfPackUnit({0, v, 0}) >> 8 & 0xFF) << v;
        ASSERT_EQ(byte, GrFvfPackUnit({0, 0, v}) & 0xFF) << v;
    }
}

}  // namespace
