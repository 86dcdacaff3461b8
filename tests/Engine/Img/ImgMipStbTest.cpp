// Debian's stb_image_resize (libstb-dev) as an outside yardstick for the
// resampler and the 2:1 reductions. It rounds halves upward where we round
// them to even, so agreement is within 1 per channel, and only on opaque
// images: stb always weighs colour by alpha, we only where the result is
// translucent.
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "ImgMip.h"
#include "ImgScale.h"

#include "StbWarningsOff.h"
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include "stb_image_resize.h"
#include "StbWarningsOn.h"

namespace {

// Random colours with alpha forced to 255, since stb is only expected to agree on opaque images; a
// fixed seed makes failures repeatable.
std::vector<uint32_t> Opaque(uint32_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> out(count);
    for (uint32_t& p : out)
        p = 0xff000000u | (rng() & 0xffffff);
    return out;
}

// Rows are packed (stride 0), with four channels and the alpha in channel 3, edges wrapping and
// colour treated as linear.
std::vector<uint32_t> Stb(const std::vector<uint32_t>& source, ImgSize from, ImgSize to, stbir_filter filter) {
    std::vector<uint32_t> out(to.width * to.height);
    int ok = stbir_resize_uint8_generic(reinterpret_cast<const unsigned char*>(source.data()), int(from.width),
                                        int(from.height), 0, reinterpret_cast<unsigned char*>(out.data()),
                                        int(to.width), int(to.height), 0, 4, 3, 0, STBIR_EDGE_WRAP, filter,
                                        STBIR_COLORSPACE_LINEAR, nullptr);
    // A failed stb call is reported here and the zeroed output then fails the comparison too.
    EXPECT_TRUE(ok);
    return out;
}

// Compares each of the four bytes of every pixel separately, allowing a difference of 1 for
// rounding.
void ExpectWithinOne(const std::vector<uint32_t>& expected, const std::vector<uint32_t>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        for (uint32_t shift = 0; shift < 32; shift += 8) {
            int e = int((expected[i] >> shift) & 0xff), a = int((actual[i] >> shift) & 0xff);
            EXPECT_LE(std::abs(e - a), 1) << "pixel " << i << " byte " << shift / 8 << std::hex << ": "
                                          << expected[i] << " against " << actual[i];
        }
    }
}

}  // namespace

// Enlargements, including one from a single column, compared with stb's Catmull-Rom filter.
TEST(ImgMipStb, EnlargingMatchesCatmullRom) {
    static const struct { ImgSize from, to; } kCases[] = {
        {{5, 4}, {9, 7}}, {{8, 8}, {13, 11}}, {{3, 7}, {16, 9}}, {{16, 16}, {24, 24}}, {{1, 5}, {4, 12}},
    };
    uint32_t seed = 1;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.from.width << " x " << c.from.height << " to " << c.to.width << " x "
                                        << c.to.height);
        std::vector<uint32_t> source = Opaque(c.from.width * c.from.height, seed++);
        std::vector<uint32_t> ours(c.to.width * c.to.height);
        ImgResample(ours.data(), c.to, source.data(), c.from, 0.5f);
        ExpectWithinOne(Stb(source, c.from, c.to, STBIR_FILTER_CATMULLROM), ours);
    }
}

TEST(ImgMipStb, HalvingMatchesTheBox) {
    static const ImgSize kSizes[] = {{8, 8}, {16, 4}, {32, 32}, {2, 16}};
    uint32_t seed = 100;
    for (ImgSize size : kSizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        // Only even sizes are used, so halving loses no row or column and the box filter covers
        // exactly 2 x 2 source pixels.
        ImgSize half = {size.width / 2, size.height / 2};
        std::vector<uint32_t> source = Opaque(size.width * size.height, seed++);
        std::vector<uint32_t> box = Stb(source, size, half, STBIR_FILTER_BOX);
        std::vector<uint32_t> scaled(half.width * half.height);
        ImgScaleHalf(scaled.data(), source.data(), size, 0.0f);
        ExpectWithinOne(box, scaled);
        std::vector<uint32_t> mip(half.width * half.height);
        // A two-entry level table: the source is level 0, and first = 1, end = 2 asks for level 1
        // only, written into mip.
        uint8_t* levels[2] = {reinterpret_cast<uint8_t*>(source.data()), reinterpret_cast<uint8_t*>(mip.data())};
        ImgMipGenerate(levels, IMG_FORMAT_ARGB_8888, &size, nullptr, 1, 2);
        ExpectWithinOne(box, mip);
    }
}
