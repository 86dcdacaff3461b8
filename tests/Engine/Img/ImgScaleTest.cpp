/*
 * Checks ImgScaleHalf, which halves both sides of a 32-bit pixel image under a parameter a. It
 * compares results with generated tables, hand-worked box averages and alpha cases. Half pre-fills
 * its output with 0xdeadbeef, so any pixel the scaler skips shows up. The death test requires
 * sides that are not powers of two to stop the process.
 */
#include "ImgScale.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

// From MakeImgScaleCases.py.
// Sharp: 8 x 4, a = 1
const uint32_t kSharpSource[] = {0xffa84b6f, 0xff1de2a4, 0xff0aaccb, 0xff91a737, 0xff283d85, 0xff0034ca, 0xff5a5861, 0xff7ecb04, 0xff89f0b7, 0xffdd6226, 0xffbaa18b, 0xff8942bb, 0xff27ceb8, 0xffd0d1b2, 0xfffae286, 0xffc7a8aa, 0xffb0eba4, 0xffca90eb, 0xff7c9330, 0xffc8bd82, 0xff55d770, 0xff3f35cb, 0xfffea99b, 0xff6836d7, 0xff96b09d, 0xff5e722b, 0xfffbc2ce, 0xffa62905, 0xff5644d2, 0xff019e7a, 0xffc55c06, 0xfffd3af3};
const uint32_t kSharpExpected[] = {0xff8b9576, 0xff6e8ba7, 0xff3a85bd, 0xffa3cb43, 0xff97bb94, 0xffdd9244, 0xff0f7ab7, 0xfff135aa};
// Soft: 8 x 4, a = 1/2
const uint32_t kSoftExpected[] = {0xff8a9c79, 0xff738c9b, 0xff4084b6, 0xffa5ba55, 0xff9ab095, 0xffcb9053, 0xff267bac, 0xffdd4aa2};
// Edges: 4 x 4, a = 1
const uint32_t kEdgesSource[] = {0xff000000, 0xff000000, 0xffffffff, 0xffffffff, 0xff000000, 0xff000000, 0xffffffff, 0xffffffff, 0xff000000, 0xff000000, 0xffffffff, 0xffffffff, 0xff000000, 0xff000000, 0xffffffff, 0xffffffff};
const uint32_t kEdgesExpected[] = {0xff000000, 0xffffffff, 0xff000000, 0xffffffff};

std::vector<uint32_t> Half(const uint32_t* source, ImgSize size, float a) {
    // The output count is (width / 2 x height) / 2: 8 x 4 gives 8 pixels and 2 x 2 gives 1.
    std::vector<uint32_t> out(size.width / 2 * size.height / 2, 0xdeadbeef);
    ImgScaleHalf(out.data(), source, size, a);
    return out;
}

}  // namespace

TEST(ImgScale, OneColourStaysThatColour) {
    // The colours include alphas 0x01 and 0x00, and the a values include 0.3. A flat image must
    // halve to itself for every one of them.
    for (uint32_t colour : {0xff336699u, 0x80c0a020u, 0x01ffffffu, 0x00102030u}) {
        for (float a : {0.0f, 0.5f, 1.0f, 0.3f}) {
            SCOPED_TRACE(testing::Message() << std::hex << colour << " a " << a);
            std::vector<uint32_t> source(4 * 4, colour);
            EXPECT_EQ(std::vector<uint32_t>(4, colour), Half(source.data(), {4, 4}, a));
            // The 2 x 2 case reads only the first four of the same sixteen pixels.
            EXPECT_EQ(std::vector<uint32_t>(1, colour), Half(source.data(), {2, 2}, a));
        }
    }
}

// At a = 0 only the 2 x 2 box counts, and halves round to even.
TEST(ImgScale, BoxAverageRoundsHalvesToEven) {
    // The four reds are summed and divided by 4: 2/4 = 0.5 gives 0, 10/4 = 2.5 gives 2, 6/4 = 1.5
    // gives 2, 5/4 = 1.25 gives 1.
    static const struct { uint32_t reds[4]; uint32_t red; } kCases[] = {
        {{0, 0, 0, 2}, 0}, {{0, 0, 4, 6}, 2}, {{0, 0, 0, 6}, 2}, {{1, 1, 1, 2}, 1}, {{0, 1, 2, 3}, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.red);
        uint32_t source[4];
        for (int i = 0; i < 4; ++i)
            source[i] = 0xff000000 | c.reds[i] << 16;
        EXPECT_EQ(0xff000000 | c.red << 16, Half(source, {2, 2}, 0.0f)[0]);
    }
}

TEST(ImgScale, CubicCasesWrapAndClamp) {
    // Sharp halves 8 x 4 to 4 x 2 at a = 1; Soft halves the same source at a = 1/2.
    EXPECT_EQ(std::vector<uint32_t>(std::begin(kSharpExpected), std::end(kSharpExpected)),
              Half(kSharpSource, {8, 4}, 1.0f));
    EXPECT_EQ(std::vector<uint32_t>(std::begin(kSoftExpected), std::end(kSoftExpected)),
              Half(kSharpSource, {8, 4}, 0.5f));
    // Two black columns followed by two white ones halve to one black and one white column in each
    // row.
    EXPECT_EQ(std::vector<uint32_t>(std::begin(kEdgesExpected), std::end(kEdgesExpected)),
              Half(kEdgesSource, {4, 4}, 1.0f));
}

// Transparent pixels lend no colour where the result is translucent.
TEST(ImgScale, ColourComesFromTheOpaquePixels) {
    const uint32_t source[4] = {0xffff8000, 0x000000ff, 0xffff8000, 0x000000ff};
    // Alpha averages 510/4 = 127.5 and rounds to 0x80. The colour 0xff8000 comes only from the two
    // opaque pixels, with no blue from the clear ones.
    EXPECT_EQ(0x80ff8000u, Half(source, {2, 2}, 0.0f)[0]);
    // Fully transparent results keep the plain average.
    const uint32_t clear[4] = {0x00ff0000, 0x000000ff, 0x00ff0000, 0x000000ff};
    // Red and blue each average (255 + 0 + 255 + 0) / 4 = 127.5, which rounds to 0x80.
    EXPECT_EQ(0x00800080u, Half(clear, {2, 2}, 0.0f)[0]);
}

TEST(ImgScaleDeathTest, SidesMustBePowersOfTwo) {
    uint32_t pixels[12] = {};
    // A side of 3 is refused, and so is a side of 1.
    EXPECT_EXIT(ImgScaleHalf(pixels, pixels, {3, 4}, 0.0f), testing::ExitedWithCode(1), "ImgScale");
    EXPECT_EXIT(ImgScaleHalf(pixels, pixels, {1, 4}, 0.0f), testing::ExitedWithCode(1), "ImgScale");
}
