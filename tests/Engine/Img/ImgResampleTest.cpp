#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "ImgScale.h"
#include "Crc.h"

namespace {

#include "ImgMipCases.inc"

std::vector<uint32_t> Resample(const std::vector<uint32_t>& source, ImgSize from, ImgSize to, float a) {
    std::vector<uint32_t> out(to.width * to.height, 0xdeadbeef);
    ImgResample(out.data(), to, source.data(), from, a);
    return out;
}

std::vector<uint32_t> Random(uint32_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> out(count);
    for (uint32_t& p : out)
        p = rng();
    return out;
}

}  // namespace

TEST(ImgResample, Cases) {
    for (const auto& c : kImgResampleCases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " to " << c.outWidth << " x "
                                        << c.outHeight << ", a " << c.a);
        EXPECT_EQ(c.expected, Resample(c.source, {c.width, c.height}, {c.outWidth, c.outHeight}, c.a));
    }
}

// Every sample then falls at t = 0, where only the centre weighs.
TEST(ImgResample, SameSizeGivesTheImageBack) {
    for (ImgSize size : {ImgSize{5, 3}, ImgSize{4, 4}, ImgSize{1, 7}}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        std::vector<uint32_t> source = Random(size.width * size.height, size.width);
        EXPECT_EQ(source, Resample(source, size, size, 0.5f));
    }
}

// All the neighbours of a single pixel wrap to that pixel.
TEST(ImgResample, OnePixelGrowsIntoCopies) {
    for (uint32_t pixel : {0xff336699u, 0x80402010u, 0x00ffffffu}) {
        SCOPED_TRACE(testing::Message() << std::hex << pixel);
        EXPECT_EQ(std::vector<uint32_t>(9, pixel), Resample({pixel}, {1, 1}, {3, 3}, 0.5f));
    }
}

TEST(ImgResample, ExactHalvingGoesToTheHalver) {
    std::vector<uint32_t> source = Random(8 * 4, 7);
    for (float a : {0.0f, 0.5f, 1.0f}) {
        std::vector<uint32_t> half(4 * 2);
        ImgScaleHalf(half.data(), source.data(), {8, 4}, a);
        EXPECT_EQ(half, Resample(source, {8, 4}, {4, 2}, a)) << a;
    }
}

// In a 3-wide source, column 0's left neighbour is column 2, and column 2's
// right neighbours are columns 0 and 1: enlarging 3 x 1 to 6 x 1, output 0
// sits at -0.25 (columns 1, 2, 0, 1 at t = 0.75) and output 5 at 2.25
// (columns 1, 2, 0, 1 at t = 0.25). With only column 2 bright, a = 0 gives
// 255 x weight of offset 0: (2 t^3 - 3 t^2 + 1) at 0.75 = 0.15625 -> 40, at
// 0.25 the weight of offset 0 is column 2's: 0.84375 -> 215.
TEST(ImgResample, EdgesWrapAround) {
    const std::vector<uint32_t> source = {0xff000000, 0xff000000, 0xffffffff};
    std::vector<uint32_t> out = Resample(source, {3, 1}, {6, 1}, 0.0f);
    EXPECT_EQ(0xff282828u, out[0]);
    EXPECT_EQ(0xffd7d7d7u, out[5]);
}

// A translucent result takes its colour from the samples by their alpha: a
// transparent red beside opaque blue adds no red.
TEST(ImgResample, TranslucentResultsWeighByAlpha) {
    const std::vector<uint32_t> source = {0x00ff0000, 0xff0000ff};
    std::vector<uint32_t> out = Resample(source, {2, 1}, {4, 1}, 0.0f);
    for (uint32_t p : out) {
        uint32_t alpha = p >> 24;
        if (alpha && alpha != 255) {
            EXPECT_EQ(0x0000ffu, p & 0xffffff) << std::hex << p;
        }
    }
    // Output 1 sits at 0.25 between them: alpha 255 x 0.15625 = 39.84 -> 40.
    EXPECT_EQ(0x280000ffu, out[1]);
}

// Larger resamplings, wider than the taps are worked out for at a time and
// with every alpha, are held by checksums taken from a run of the plain
// per-pixel sums: a faster resampling must give the same pixels.
TEST(ImgResample, LargeImagesGiveTheSamePixels) {
    static const struct {
        ImgSize from, to;
        float a;
        uint32_t crc;
    } kCases[] = {
        {{300, 40}, {517, 61}, 0.5f, 0x2b66b3c7},
        {{700, 9}, {255, 30}, 1.0f, 0x6c687e82},
        {{64, 64}, {96, 96}, 0.0f, 0x07fde077},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.from.width << " x " << c.from.height << " to " << c.to.width << " x "
                                        << c.to.height);
        std::vector<uint32_t> source = Random(c.from.width * c.from.height, c.to.width);
        // A quarter of the pixels opaque, a quarter clear: both straight paths.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = i % 4 == 0 ? source[i] | 0xff000000 : i % 4 == 1 ? source[i] & 0x00ffffff : source[i];
        std::vector<uint32_t> out = Resample(source, c.from, c.to, c.a);
        EXPECT_EQ(c.crc, CrcCompute(0, out.data(), uint32_t(out.size() * 4)));
    }
}
