#include "ImgBlt.h"
#include "ImgDxt.h"
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>

namespace {

uint32_t BlockBytes(ImgFormat format) {
    return format == IMG_FORMAT_DXT1 || format == IMG_FORMAT_DXTA ? 8 : 16;
}

// Converts one level of a block image given as words.
std::vector<uint8_t> Convert(ImgFormat to, ImgFormat from, const std::vector<uint32_t>& blocks, ImgSize size,
                             uint32_t* kind = nullptr, uint32_t flags = 0) {
    uint32_t toBytes = ImgFormatBitsPerPixel(to) / 8;
    std::vector<uint8_t> out(size.width * size.height * toBytes, 0xcd);
    uint8_t* destination[1] = {out.data()};
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(blocks.data())};
    ImgBltImage(destination, nullptr, to, nullptr, source, nullptr, from, nullptr, size, 1, flags, kind);
    return out;
}

std::vector<uint32_t> Decode(ImgFormat from, const std::vector<uint32_t>& blocks, ImgSize size = {4, 4}) {
    std::vector<uint8_t> bytes = Convert(IMG_FORMAT_ARGB_8888, from, blocks, size);
    std::vector<uint32_t> texels(size.width * size.height);
    memcpy(texels.data(), bytes.data(), bytes.size());
    return texels;
}

// An interpolated part from two values and the sixteen indices.
uint32_t AlphaWord0(uint32_t e0, uint32_t e1, uint64_t indices) {
    return e0 | e1 << 8 | uint32_t(indices & 0xffff) << 16;
}

uint32_t AlphaWord1(uint64_t indices) {
    return uint32_t(indices >> 16);
}

// Texels 0 to 7 take indices 0 to 7.
constexpr uint64_t kRamp = 0 | 1 << 3 | 2 << 6 | 3 << 9 | 4 << 12 | 5 << 15 | 6 << 18 | 7 << 21;

constexpr uint32_t kRed565 = 0xf800, kBlue565 = 0x001f;

}  // namespace

TEST(ImgBltDxt, Dxt1FourAndThreeColours) {
    std::vector<uint32_t> texels = Decode(IMG_FORMAT_DXT1, {kRed565 | kBlue565 << 16, 0xe4});
    EXPECT_EQ(0xffff0000u, texels[0]);
    EXPECT_EQ(0xff0000ffu, texels[1]);
    EXPECT_EQ(0xffaa0055u, texels[2]);
    EXPECT_EQ(0xff5500aau, texels[3]);
    EXPECT_EQ(0xffff0000u, texels[4]);  // index 0 elsewhere
    // Swapped endpoints: three colours, the fourth transparent but keeping
    // the average colour.
    texels = Decode(IMG_FORMAT_DXT1, {kBlue565 | kRed565 << 16, 0xe4});
    EXPECT_EQ(0xff0000ffu, texels[0]);
    EXPECT_EQ(0xffff0000u, texels[1]);
    EXPECT_EQ(0xff800080u, texels[2]);
    EXPECT_EQ(0x00800080u, texels[3]);
}

// Three colours hold in every block format, under the block's own alpha.
TEST(ImgBltDxt, Dxt3KeepsThreeColourMode) {
    std::vector<uint32_t> texels = Decode(IMG_FORMAT_DXT3, {0x8888, 0, kBlue565 | kRed565 << 16, 0xc0});
    EXPECT_EQ(0x880000ffu, texels[0]);
    EXPECT_EQ(0x88800080u, texels[3]);  // index 3, nibble 8: the average at 0x88
    texels = Decode(IMG_FORMAT_DXT5, {AlphaWord0(255, 255, 0), 0, kBlue565 | kRed565 << 16, 0xc0});
    EXPECT_EQ(0xff800080u, texels[3]);
    // Four colours keep both thirds under an alpha part.
    texels = Decode(IMG_FORMAT_DXT5, {AlphaWord0(255, 255, 0), 0, kRed565 | kBlue565 << 16, 0xe4});
    EXPECT_EQ(0xffaa0055u, texels[2]);
    EXPECT_EQ(0xff5500aau, texels[3]);
}

TEST(ImgBltDxt, Dxt5AlphaPalettes) {
    static const struct { uint32_t e0, e1; uint8_t values[8]; } kCases[] = {
        {255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.e0);
        std::vector<uint32_t> texels =
            Decode(IMG_FORMAT_DXT5, {AlphaWord0(c.e0, c.e1, kRamp), AlphaWord1(kRamp), 0xffff, 0});
        for (uint32_t k = 0; k < 8; ++k)
            EXPECT_EQ(c.values[k], texels[k] >> 24) << k;
        // The second group of indices, texels 8 to 15, starts at byte 5.
        texels = Decode(IMG_FORMAT_DXT5,
                        {AlphaWord0(c.e0, c.e1, kRamp << 24), AlphaWord1(kRamp << 24), 0xffff, 0});
        for (uint32_t k = 0; k < 8; ++k)
            EXPECT_EQ(c.values[k], texels[8 + k] >> 24) << k;
    }
}

// Premultiplied colours are divided by the alpha, saturating at 255. The
// colour here is red 33, green 65, blue 16 (5-bit 4, 6-bit 16, 5-bit 2).
TEST(ImgBltDxt, PremultipliedFormats) {
    const uint32_t colour = 4 << 11 | 16 << 5 | 2;
    const uint32_t bright = 4 << 11 | 50 << 5 | 2;  // green 203
    // Alpha values 128 and 0 and 100 at texels 0, 1, 2.
    const uint64_t indices = 0 | 1 << 3 | 2 << 6;
    std::vector<uint32_t> texels =
        Decode(IMG_FORMAT_DXT4, {AlphaWord0(128, 0, indices), AlphaWord1(indices), colour | colour << 16, 0});
    EXPECT_EQ(0x80428120u, texels[0]);  // (33, 65, 16) at 128 -> (66, 129, 32)
    EXPECT_EQ(0x00214110u, texels[1]);  // alpha 0: as decoded
    texels = Decode(IMG_FORMAT_DXT4, {AlphaWord0(100, 100, 0), 0, bright | bright << 16, 0});
    EXPECT_EQ(0xffu, (texels[0] >> 8) & 0xff);  // 203 at 100 saturates
    EXPECT_EQ(100u, texels[0] >> 24);
    // Nibble 8 is alpha 136.
    texels = Decode(IMG_FORMAT_DXT2, {0x8, 0, colour | colour << 16, 0});
    EXPECT_EQ(0x883e7a1eu, texels[0]);  // (62, 122, 30)
}

TEST(ImgBltDxt, OwnBlockFormats) {
    // Intensity: colour 0 is (255, 130, 0), the value 128.
    std::vector<uint32_t> texels = Decode(IMG_FORMAT_DXTL, {AlphaWord0(128, 128, 0), 0, 0xfc00, 0});
    EXPECT_EQ(0xff804100u, texels[0]);
    // Red from the interpolated part, green and blue from the palette: c0
    // black and c1 (255, 199, 99) in three-colour mode average to
    // (128, 100, 50) at index 2, and the red 128 is never read.
    const uint32_t c1 = 31 << 11 | 49 << 5 | 12;
    texels = Decode(IMG_FORMAT_DXTN, {AlphaWord0(200, 200, 0), 0, 0 | c1 << 16, 0xaaaaaaaa});
    EXPECT_EQ(0xffc86432u, texels[0]);
    // Alpha only: white under the value.
    texels = Decode(IMG_FORMAT_DXTA, {AlphaWord0(77, 77, 0), 0});
    EXPECT_EQ(0x4dffffffu, texels[5]);
}

// A 5 x 3 image: two blocks in the row, fifteen texels written and nothing
// past them.
TEST(ImgBltDxt, PartialBlocksWriteOnlyTheImage) {
    std::vector<uint32_t> blocks = {kRed565 | kBlue565 << 16, 0, kBlue565 | kRed565 << 16, 0};
    std::vector<uint8_t> out(4 * 16, 0xcd);  // room for more than the image
    uint8_t* destination[1] = {out.data()};
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(blocks.data())};
    ImgBltImage(destination, nullptr, IMG_FORMAT_ARGB_8888, nullptr, source, nullptr, IMG_FORMAT_DXT1, nullptr,
                {5, 3}, 1, 0, nullptr);
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 5; ++x) {
            uint32_t texel;
            memcpy(&texel, &out[4 * (5 * y + x)], 4);
            EXPECT_EQ(x < 4 ? 0xffff0000u : 0xff0000ffu, texel) << x << "," << y;
        }
    }
    for (uint32_t i = 4 * 15; i < out.size(); ++i)
        EXPECT_EQ(0xcd, out[i]) << i;
}

// Every direct decoder against decoding into "ARGB 8888" and converting.
TEST(ImgBltDxt, DirectDecodersMatchTwoSteps) {
    static const struct { ImgFormat to, from; } kPairs[] = {
        {IMG_FORMAT_RGB_565, IMG_FORMAT_DXT1},   {IMG_FORMAT_L_8, IMG_FORMAT_DXT1},
        {IMG_FORMAT_A_8, IMG_FORMAT_DXT1},       {IMG_FORMAT_ARGB_1555, IMG_FORMAT_DXT1},
        {IMG_FORMAT_ARGB_4444, IMG_FORMAT_DXT2}, {IMG_FORMAT_ARGB_4444, IMG_FORMAT_DXT3},
        {IMG_FORMAT_ARGB_4444, IMG_FORMAT_DXT4}, {IMG_FORMAT_ARGB_4444, IMG_FORMAT_DXT5},
        {IMG_FORMAT_RGB_565, IMG_FORMAT_DXTL},   {IMG_FORMAT_ARGB_4444, IMG_FORMAT_DXTA},
    };
    std::mt19937 random(37);
    const ImgSize size = {12, 8};
    for (const auto& p : kPairs) {
        SCOPED_TRACE(ImgFormatName(p.to));
        SCOPED_TRACE(ImgFormatName(p.from));
        std::vector<uint32_t> blocks(6 * BlockBytes(p.from) / 4);
        for (uint32_t& w : blocks)
            w = random();
        uint32_t kind = 0;
        std::vector<uint8_t> direct = Convert(p.to, p.from, blocks, size, &kind);
        EXPECT_EQ(1u, kind);
        std::vector<uint8_t> argb = Convert(IMG_FORMAT_ARGB_8888, p.from, blocks, size);
        std::vector<uint32_t> words(argb.size() / 4);
        memcpy(words.data(), argb.data(), argb.size());
        std::vector<uint8_t> twoSteps = Convert(p.to, IMG_FORMAT_ARGB_8888, words, size);
        EXPECT_EQ(twoSteps, direct);
    }
}

TEST(ImgBltDxt, DxtaIntoOtherBlocks) {
    // Value 8 narrows to nibble 0 by (a x 15 + 128) / 255, where the
    // narrowing rule would give 1; 9 gives 1 both ways, 255 gives 15.
    const uint64_t indices = 1 << 3 | 2 << 6;  // texels 1 and 2 take e1 and the first fifth
    std::vector<uint32_t> dxta = {AlphaWord0(8, 255, 0), 0, AlphaWord0(9, 255, indices), AlphaWord1(indices)};
    std::vector<uint32_t> dxt3(8, 0x12345678);
    uint8_t* destination[1] = {reinterpret_cast<uint8_t*>(dxt3.data())};
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(dxta.data())};
    uint32_t kind = 0;
    ImgBltImage(destination, nullptr, IMG_FORMAT_DXT3, nullptr, source, nullptr, IMG_FORMAT_DXTA, nullptr, {8, 4},
                1, IMG_BLT_PRESERVE_RGB, &kind);
    EXPECT_EQ(1u, kind);
    EXPECT_EQ(0u, dxt3[0]);
    EXPECT_EQ(0u, dxt3[1]);
    EXPECT_EQ(0x12345678u, dxt3[2]);  // the colour part stays
    EXPECT_EQ(0x12345678u, dxt3[3]);
    // Texel 0: 9 -> 1; texel 1: 255 -> 15; texel 2: (4 x 9 + 255 + 2) / 5 = 58 -> 3.
    EXPECT_EQ(0x111113f1u, dxt3[4]);
    EXPECT_EQ(0x11111111u, dxt3[5]);

    std::vector<uint32_t> dxt5(8, 0x12345678);
    destination[0] = reinterpret_cast<uint8_t*>(dxt5.data());
    ImgBltImage(destination, nullptr, IMG_FORMAT_DXT5, nullptr, source, nullptr, IMG_FORMAT_DXTA, nullptr, {8, 4},
                1, IMG_BLT_PRESERVE_RGB, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{dxta[0], dxta[1], 0x12345678, 0x12345678, dxta[2], dxta[3], 0x12345678,
                                     0x12345678}),
              dxt5);
    ImgBltImage(destination, nullptr, IMG_FORMAT_DXT5, nullptr, source, nullptr, IMG_FORMAT_DXTA, nullptr, {8, 4},
                1, 0, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{dxta[0], dxta[1], 0xfffeffff, 0, dxta[2], dxta[3], 0xfffeffff, 0}), dxt5);
}

// The shared block decoder leaves "DXTA" colour at 0 (blending reads the
// destination's alpha from it); the converter writes white.
TEST(ImgBltDxt, BlockDecoderLeavesDxtaColourZero) {
    const uint32_t words[2] = {AlphaWord0(77, 77, 0), 0};
    uint32_t texels[16];
    ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE);
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(0x4d000000u, texels[k]) << k;
    EXPECT_EQ(0x4dffffffu, Decode(IMG_FORMAT_DXTA, {words[0], words[1]})[0]);
}
