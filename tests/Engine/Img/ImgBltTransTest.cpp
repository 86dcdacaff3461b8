#include "ImgBltBlockSupport.h"
#include <gtest/gtest.h>

using namespace ImgBltBlockTest;

namespace {

constexpr ImgFormat D1 = IMG_FORMAT_DXT1, D3 = IMG_FORMAT_DXT3, D5 = IMG_FORMAT_DXT5, DL = IMG_FORMAT_DXTL;

}  // namespace

// Equal colours make a three-colour block: its index-3 texels are
// transparent in the alpha of "DXT3" and "DXT5".
TEST(ImgBltTrans, Dxt1AlphaMovesIntoDxt3AndDxt5) {
    const std::vector<uint32_t> equal = {0x1234u | 0x1234u << 16, 0x000000C3u};  // texels 0 and 3: index 3
    std::vector<uint32_t> out(4, 0xCDCDCDCDu);
    EXPECT_EQ(1u, Blit(&out, D3, equal, D1, {4, 4}, 0));
    EXPECT_EQ((std::vector<uint32_t>{0xFFFF0FF0u, 0xFFFFFFFFu, equal[0], equal[1]}), out);
    out.assign(4, 0xCDCDCDCDu);
    EXPECT_EQ(1u, Blit(&out, D5, equal, D1, {4, 4}, 0));
    uint32_t texels[16];
    Decode(texels, out.data(), D5);
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(k == 0 || k == 3 ? 0u : 255u, texels[k] >> 24) << k;
    EXPECT_EQ(equal[0], out[2]);
    EXPECT_EQ(equal[1], out[3]);
    // Four colours: opaque everywhere, alpha 0 = alpha 1 = 255 with index 7.
    const std::vector<uint32_t> four = {0xF800u | 0x001Fu << 16, 0xE4u};
    Blit(&out, D3, four, D1, {4, 4}, 0);
    EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu, four[0], four[1]}), out);
    Blit(&out, D5, four, D1, {4, 4}, 0);
    EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu, four[0], four[1]}), out);
}

TEST(ImgBltTrans, Dxt3IntoDxt1) {
    std::vector<uint32_t> out(2);
    // All nibbles 0xF: the colour block as it stands, three-colour or not.
    for (uint32_t endpoints : {0x001Fu | 0xF800u << 16, 0xF800u | 0x001Fu << 16}) {
        const std::vector<uint32_t> opaque = {0xFFFFFFFFu, 0xFFFFFFFFu, endpoints, 0x9C9C9C9Cu};
        EXPECT_EQ(1u, Blit(&out, D1, opaque, D3, {4, 4}, 0));
        EXPECT_EQ((std::vector<uint32_t>{endpoints, 0x9C9C9C9Cu}), out);
    }
    // All nibbles 0: every texel transparent in the source's first colour.
    Blit(&out, D1, {0, 0, 0xF800u | 0x001Fu << 16, 0x12345678u}, D3, {4, 4}, 0);
    EXPECT_EQ((std::vector<uint32_t>{0xF800u | 0xF800u << 16, 0xFFFFFFFFu}), out);
    // Nibbles 7 (alpha 119) on even texels, 8 (alpha 136) on odd ones.
    const std::vector<uint32_t> mixed = {0x87878787u, 0x87878787u, 0x07E0u | 0x001Fu << 16, 0};
    Blit(&out, D1, mixed, D3, {4, 4}, 0);
    uint32_t texels[16];
    Decode(texels, out.data(), D1);
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(k % 2 ? 255u : 0u, texels[k] >> 24) << k;
    uint32_t want[16];
    ImgDxtDecodeBlock(want, mixed.data(), IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(Encode(want, D1), out);
}

TEST(ImgBltTrans, Dxt5AlphaIntoNibbles) {
    std::vector<uint32_t> source(4), out(4);
    AlphaPart(source.data(), 136, 136, 0);
    source[2] = 0x11112222u;
    source[3] = 0x33334444u;
    EXPECT_EQ(1u, Blit(&out, D3, source, D5, {4, 4}, 0));
    EXPECT_EQ((std::vector<uint32_t>{0x88888888u, 0x88888888u, 0x11112222u, 0x33334444u}), out);
    // Values 255, 0, 219, 182, 146, 109, 73, 36 on texels 0 to 7, again on 8 to 15.
    AlphaPart(source.data(), 255, 0, 0xFAC688FAC688ull);
    Blit(&out, D3, source, D5, {4, 4}, 0);
    EXPECT_EQ(0x2469BD0Fu, out[0]);
    EXPECT_EQ(0x2469BD0Fu, out[1]);
}

TEST(ImgBltTrans, DxtlIntoDxt1) {
    std::vector<uint32_t> source(4), out(2);
    source[2] = 0xF800u | 0x07E0u << 16;
    source[3] = 0xE4E4E4E4u;
    // Intensity 0 everywhere, both forms: black.
    AlphaPart(source.data(), 0, 0, 0);
    EXPECT_EQ(1u, Blit(&out, D1, source, DL, {4, 4}, 0));
    EXPECT_EQ((std::vector<uint32_t>{0x0001u, 0x55555555u}), out);
    AlphaPart(source.data(), 90, 0, AllIndices(1));
    Blit(&out, D1, source, DL, {4, 4}, 0);
    EXPECT_EQ((std::vector<uint32_t>{0x0001u, 0x55555555u}), out);
    // Intensity 255 everywhere: the colour block.
    AlphaPart(source.data(), 255, 0, 0);
    Blit(&out, D1, source, DL, {4, 4}, 0);
    EXPECT_EQ((std::vector<uint32_t>{source[2], source[3]}), out);
    // Mixed: the intensity is the texels' alpha, premultiplied with no
    // alpha part, so intensities below 128 end transparent.
    // Columns of values 255, 0, 146 and 109.
    uint64_t indices = 0;
    for (uint32_t k = 0; k < 16; ++k)
        indices |= uint64_t(k % 4 == 0 ? 0 : k % 4 == 1 ? 1 : k % 4 == 2 ? 4 : 5) << 3 * k;
    AlphaPart(source.data(), 255, 0, indices);
    Blit(&out, D1, source, DL, {4, 4}, 0);
    uint32_t texels[16], decoded[16];
    ImgDxtDecodeBlock(texels, source.data(), IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
    uint32_t words[4], count;
    ImgDxtEncodeBlock(words, &count, texels, IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PREMULTIPLIED);
    ASSERT_EQ(2u, count);
    EXPECT_EQ((std::vector<uint32_t>{words[0], words[1]}), out);
    Decode(decoded, out.data(), D1);
    uint8_t values[8];
    ImgDxtAlphaPalette(source[0], values);
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(values[(indices >> 3 * k) & 7] < 128 ? 0u : 255u, decoded[k] >> 24) << k;
}

TEST(ImgBltTrans, Dxt1PreserveRgb) {
    const std::vector<uint32_t> opaque = {0xF800u | 0x001Fu << 16, 0x1B1B1B1Bu};
    // Onto a three-colour block: opaque, in the smaller destination colour.
    std::vector<uint32_t> out = {0x2000u | 0x4000u << 16, 0xFFFF0000u};
    EXPECT_EQ(1u, Blit(&out, D1, opaque, D1, {4, 4}, IMG_BLT_PRESERVE_RGB));
    EXPECT_EQ((std::vector<uint32_t>{0x2000u | 0x4000u << 16, 0}), out);
    // Between two opaque blocks nothing changes.
    out = {0x4000u | 0x2000u << 16, 0x12345678u};
    Blit(&out, D1, opaque, D1, {4, 4}, IMG_BLT_PRESERVE_RGB);
    EXPECT_EQ((std::vector<uint32_t>{0x4000u | 0x2000u << 16, 0x12345678u}), out);
    // The source's transparent texels become transparent.
    out = {0x4000u | 0x2000u << 16, 0x12345678u};
    Blit(&out, D1, {0x001Fu | 0xF800u << 16, 0x0000C00Fu}, D1, {4, 4}, IMG_BLT_PRESERVE_RGB);
    EXPECT_EQ((std::vector<uint32_t>{0x2000u | 0x4000u << 16, 0x0000C00Fu}), out);
}

TEST(ImgBltTrans, Dxt5PreserveRgbKeepsTheColourPart) {
    std::vector<uint32_t> source = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u,
                                    0x55555555u, 0x66666666u, 0x77777777u, 0x88888888u};
    for (ImgFormat format : {D3, D5}) {
        SCOPED_TRACE(format);
        std::vector<uint32_t> out = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(1u, Blit(&out, format, source, format, {8, 4}, IMG_BLT_PRESERVE_RGB));
        EXPECT_EQ((std::vector<uint32_t>{0x11111111u, 0x22222222u, 3, 4, 0x55555555u, 0x66666666u, 7, 8}), out);
    }
}
