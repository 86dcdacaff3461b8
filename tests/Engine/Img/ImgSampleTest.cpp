#include "ImgSample.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "ImgDxt.h"

namespace {

// "DXT5" blocks with only their alpha parts filled: endpoints and sixteen
// 3-bit indices per block; the colour parts are 0.
struct CBlock {
    uint32_t e0, e1;
    uint32_t indices[16];
};

std::vector<uint8_t> Texture(std::initializer_list<CBlock> blocks) {
    std::vector<uint8_t> out;
    for (const CBlock& b : blocks) {
        uint64_t bits = b.e0 | b.e1 << 8;
        for (uint32_t k = 0; k < 16; ++k)
            bits |= uint64_t(b.indices[k]) << (16 + 3 * k);
        for (int k = 0; k < 8; ++k)
            out.push_back(uint8_t(bits >> (8 * k)));
        out.insert(out.end(), 8, 0);
    }
    return out;
}

CBlock Uniform(uint32_t e0, uint32_t e1, uint32_t index) {
    CBlock b{e0, e1, {}};
    for (uint32_t& i : b.indices)
        i = index;
    return b;
}

// Texel k holds index k % 8 of the sevenths between e0 and 0.
CBlock Ramp(uint32_t e0) {
    CBlock b{e0, 0, {}};
    for (uint32_t k = 0; k < 16; ++k)
        b.indices[k] = k % 8;
    return b;
}

}  // namespace

TEST(ImgSample, CornersAndBlocks) {
    // 8 x 8: blocks 0 and 1 in the top row, 2 and 3 below.
    const std::vector<uint8_t> t = Texture({Ramp(70), Uniform(55, 55, 0), Uniform(65, 65, 0), Ramp(140)});
    static const struct {
        float u, v;
        uint32_t alpha;
    } kCases[] = {
        {0, 0, 70},  // texel 0 of block 0: index 0
        // Texel (7, 7): texel 15 of block 3, index 7: (140 + 6 x 0 + 3) / 7.
        {1, 1, 20},
        {0.5f, 0, 50},     // x 3: texel 3, index 3: (5 x 70 + 3) / 7
        {0.6f, 0, 55},     // x 4: block 1
        {0, 0.6f, 65},     // y 4: block 2
        {0.3f, 0.3f, 60},  // x 2, y 2: texel 10, index 2: (6 x 70 + 3) / 7
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "{" << c.u << ", " << c.v << "}");
        EXPECT_EQ(c.alpha, ImgSampleAlpha(t.data(), IMG_FORMAT_DXT5, {8, 8}, c.u, c.v));
    }
}

TEST(ImgSample, NarrowTextureHasOneBlockPerRow) {
    const std::vector<uint8_t> t = Texture({Uniform(10, 10, 0), Uniform(200, 200, 0)});
    EXPECT_EQ(10u, ImgSampleAlpha(t.data(), IMG_FORMAT_DXT5, {2, 8}, 1, 0));
    EXPECT_EQ(200u, ImgSampleAlpha(t.data(), IMG_FORMAT_DXT5, {2, 8}, 0, 1));
    EXPECT_EQ(200u, ImgSampleAlpha(t.data(), IMG_FORMAT_DXT5, {2, 8}, 1, 1));
}

TEST(ImgSample, InterpolatedAlphas) {
    static const struct {
        uint32_t e0, e1, index, sampled, decoded;
    } kCases[] = {
        {10, 20, 2, 12, 12},    // (4 x 10 + 20 + 3) / 5; the decoder adds 2
        {10, 22, 2, 13, 12},    // (62 + 3) / 5 against (62 + 2) / 5
        {200, 100, 7, 114, 114},  // (200 + 6 x 100 + 3) / 7
        {10, 20, 6, 0, 0},
        {10, 20, 7, 255, 255},
        {10, 20, 1, 20, 20},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.e0 << ", " << c.e1 << ", index " << c.index);
        const std::vector<uint8_t> t = Texture({Uniform(c.e0, c.e1, c.index)});
        EXPECT_EQ(c.sampled, ImgSampleAlpha(t.data(), IMG_FORMAT_DXT5, {4, 4}, 0.5f, 0.5f));
        uint8_t values[8];
        ImgDxtAlphaPalette(c.e0 | c.e1 << 8, values);
        EXPECT_EQ(c.decoded, values[c.index]);
    }
}

TEST(ImgSample, AnythingElseIsOpaque) {
    // Texture formats and coordinates come from content: no assertion.
    const std::vector<uint8_t> t = Texture({Uniform(10, 10, 0)});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(10u, ImgSampleAlpha(t.data(), IMG_FORMAT_DXT5, {4, 4}, 0, 0));
    EXPECT_EQ(255u, ImgSampleAlpha(t.data(), IMG_FORMAT_DXT3, {4, 4}, 0, 0));
    EXPECT_EQ(255u, ImgSampleAlpha(t.data(), IMG_FORMAT_ARGB_8888, {4, 4}, 0, 0));
    EXPECT_EQ(255u, ImgSampleAlpha(nullptr, IMG_FORMAT_DXT5, {4, 4}, 0, 0));
    EXPECT_EQ(255u, ImgSampleAlpha(t.data(), IMG_FORMAT_DXT5, {0, 4}, 0, 0));
    EXPECT_EQ(255u, ImgSampleAlpha(t.data(), IMG_FORMAT_DXT5, {4, 0}, 0, 0));
    for (float bad : {-0.001f, 1.001f, 2.0f, -1.0f, nan, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(255u, ImgSampleAlpha(t.data(), IMG_FORMAT_DXT5, {4, 4}, bad, 0));
        EXPECT_EQ(255u, ImgSampleAlpha(t.data(), IMG_FORMAT_DXT5, {4, 4}, 0, bad));
    }
}
