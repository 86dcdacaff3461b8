/*
 * Unit tests for the block encoder and decoders. Fixed texel blocks go through Encode, which hands
 * ImgDxtEncodeBlock a writable copy, and the words that come back are checked for endpoint order,
 * index bits or exact values. Some tests decode the result again to check what a texel turns into.
 * GoldenBlocks compares whole blocks in all seven block kinds with stored vectors, and the death
 * test expects every rejected argument to end the process with code 1 and a message matching
 * "ImgDxt".
 */
#include "ImgDxt.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// Only the first `count` words are filled by the encoder: 4 for the DXT5 case here and 2 for the
// DXT1 cases without alpha. Zero-initialising the block in Encode keeps the rest defined.
struct Block {
    uint32_t words[4];
    uint32_t count;
};

Block Encode(const uint32_t (&texels)[16], ImgDxtAlphaType alphaType, ImgDxtColorKind colorKind) {
    uint32_t copy[16];
    memcpy(copy, texels, sizeof(copy));
    Block b = {};
    ImgDxtEncodeBlock(b.words, &b.count, copy, alphaType, colorKind);
    return b;
}

void Fill(uint32_t (&texels)[16], uint32_t value) {
    for (uint32_t& t : texels)
        t = value;
}

// The sixteen 3-bit indices of an interpolated alpha part start at bit 16 of word 0. Joining its
// upper half with word 1 gives 48 bits with texel k at bits 3k to 3k+2, so texel 5 reads bits 15
// to 17.
uint32_t AlphaIndex(const uint32_t part[2], uint32_t k) {
    uint64_t bits = uint64_t(part[0] >> 16) | uint64_t(part[1]) << 16;
    return uint32_t(bits >> (3 * k)) & 7;
}

}  // namespace

TEST(ImgDxt, OpaqueWhiteInDxt5) {
    uint32_t texels[16];
    Fill(texels, 0xffffffff);
    Block b = Encode(texels, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
    ASSERT_EQ(4u, b.count);
    // Endpoint 0xffff above 0xfffe keeps the four-colour mode, and words[3] of zero means every
    // texel takes index 0, which is color0.
    EXPECT_EQ(0xfffeffffu, b.words[2]);  // color0 0xffff, color1 0xfffe
    EXPECT_EQ(0u, b.words[3]);
}

// Nothing opaque enough: one colour step apart, every index transparent.
TEST(ImgDxt, Dxt1AllTranslucent) {
    // color1 is the texel's 565 value and color0 is one less, so color0 < color1 selects
    // three-colour mode. Grey 0x80 gives 16<<11 | 32<<5 | 16 = 0x8410. Black, at 0, takes 0 and 1
    // instead.
    static const struct { uint32_t texel, c0, c1; } kCases[] = {
        {0x7fff0000, 0xf7ff, 0xf800},  // red: d = 0xf800
        {0x00000000, 0x0000, 0x0001},  // black: 0 and 1
        {0x10808080, 0x8410 - 1, 0x8410},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.texel);
        uint32_t texels[16];
        Fill(texels, c.texel);
        Block b = Encode(texels, IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PLAIN);
        ASSERT_EQ(2u, b.count);
        // color0 is in the low half of word 0 and color1 in the high half.
        EXPECT_EQ(c.c0 | c.c1 << 16, b.words[0]);
        EXPECT_EQ(0xffffffffu, b.words[1]);
    }
}

// Every third texel from k = 1 is half-transparent green. The others are opaque red in the first
// eight texels and opaque blue after them.
TEST(ImgDxt, Dxt1SomeTranslucent) {
    uint32_t texels[16];
    for (uint32_t k = 0; k < 16; ++k)
        texels[k] = k % 3 == 1 ? 0x7f00ff00 : (k < 8 ? 0xffff0000 : 0xff0000ff);
    Block b = Encode(texels, IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PLAIN);
    // Strictly below, because index 3 means transparent only in three-colour mode.
    EXPECT_LT(b.words[0] & 0xffff, b.words[0] >> 16);  // three colours
    for (uint32_t k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        uint32_t index = (b.words[1] >> (2 * k)) & 3;
        if (k % 3 == 1)
            EXPECT_EQ(3u, index);
        else
            EXPECT_NE(3u, index);
    }
    // Decoded, the translucent texels are transparent and the others opaque.
    uint32_t decoded[16];
    ImgDxtDecodeBlock(decoded, b.words, IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PLAIN);
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(k % 3 == 1 ? 0u : 255u, decoded[k] >> 24) << k;
}

// Uniform 0 or 255 and the 0/128 mix expect alpha0 < alpha1, the mode whose indices 6 and 7 are 0
// and 255. The spread 10 to 200 expects alpha0 > alpha1 across the range. Its eight values lie
// about (200 - 10) / 7 ≈ 27 apart, so nearest-value error stays within the 14 allowed.
TEST(ImgDxt, InterpolatedAlphaModes) {
    struct Case {
        const char* name;
        uint8_t alphas[16];
        uint32_t alpha0, alpha1;
    };
    static const Case kCases[] = {
        {"all 255", {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}, 254, 255},
        {"all 0", {0}, 254, 255},
        {"0 and 128", {0, 128, 0, 128, 0, 128, 0, 128, 0, 128, 0, 128, 0, 128, 0, 128}, 128, 129},
        {"10 to 200", {10, 200, 50, 100, 150, 10, 200, 73, 10, 10, 10, 10, 10, 10, 10, 10}, 200, 10},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        uint32_t texels[16];
        for (uint32_t k = 0; k < 16; ++k)
            texels[k] = uint32_t(c.alphas[k]) << 24 | 0x123456;
        uint32_t part[2];
        ImgDxtEncodeAlpha8(part, texels);
        EXPECT_EQ(c.alpha0, part[0] & 0xff);
        EXPECT_EQ(c.alpha1, (part[0] >> 8) & 0xff);
        // Every texel decodes to the palette value nearest its alpha; 0 and
        // 255 exactly.
        uint32_t decoded[16] = {};
        ImgDxtDecodeAlpha8(decoded, part);
        for (uint32_t k = 0; k < 16; ++k) {
            SCOPED_TRACE(k);
            int32_t error = int32_t(decoded[k] >> 24) - c.alphas[k];
            if (c.alphas[k] == 0 || c.alphas[k] == 255)
                EXPECT_EQ(0, error);
            else
                EXPECT_LE(std::abs(error), 14);
        }
    }
    // The two uniform blocks: index 7 (255) and index 6 (0) everywhere.
    uint32_t texels[16], part[2];
    Fill(texels, 0xffffffff);
    ImgDxtEncodeAlpha8(part, texels);
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(7u, AlphaIndex(part, k));
    Fill(texels, 0x00ffffff);
    ImgDxtEncodeAlpha8(part, texels);
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(6u, AlphaIndex(part, k));
}

// Four bits per texel, texel k in nibble k of the two words. The expected nibbles round alpha * 15
// / 255: 8 gives 0.47 and becomes 0, 9 gives 0.53 and becomes 1, 255 becomes 15.
TEST(ImgDxt, ExplicitAlpha) {
    uint32_t texels[16] = {};
    const uint32_t alphas[4] = {0, 8, 9, 255};
    for (uint32_t k = 0; k < 4; ++k)
        texels[k] = alphas[k] << 24;
    texels[12] = 255u << 24;
    uint32_t part[2];
    ImgDxtEncodeAlpha4(part, texels);
    EXPECT_EQ(0xf100u, part[0]);  // 0, 0, 1, 15 in the lowest nibbles
    EXPECT_EQ(0xf0000u, part[1]);  // texel 12 is the fifth nibble of word 1
}

TEST(ImgDxt, SolidBlocks) {
    uint32_t part[2];
    ImgDxtSolidBlock(part, 0xff808080, false);
    uint32_t c0 = part[0] & 0xffff, c1 = part[0] >> 16;
    EXPECT_GT(c0, c1);  // four colours
    uint32_t index = part[1] & 3;
    // Multiplying by 0x55555555 copies one 2-bit index into all sixteen slots, so every texel
    // takes the same index.
    EXPECT_EQ(index * 0x55555555u, part[1]);
    uint32_t decoded[16];
    ImgDxtDecodeBlock(decoded, part, IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PLAIN);
    // One step of 5 bits is 8 or 9, of 6 bits 4 or 5.
    EXPECT_NEAR(0x80, int(decoded[0] >> 16 & 0xff), 9);
    EXPECT_NEAR(0x80, int(decoded[0] >> 8 & 0xff), 5);
    EXPECT_NEAR(0x80, int(decoded[0] & 0xff), 9);
    EXPECT_EQ(0xffu, decoded[0] >> 24);

    ImgDxtSolidBlock(part, 0xff000000, false);
    // color0 = 1 over color1 = 0 keeps four-colour mode, and index 1 everywhere picks color1,
    // which is exact black.
    EXPECT_EQ(0x00000001u, part[0]);
    EXPECT_EQ(0x55555555u, part[1]);

    // A colour each endpoint holds exactly, three colours allowed: equal
    // endpoints, the average index.
    ImgDxtSolidBlock(part, 0xffffffff, true);
    // Both endpoints are 0xffff, and index 2 (0xaaaaaaaa) is the average of two equal colours,
    // which is white again.
    EXPECT_EQ(0xffffffffu, part[0]);
    EXPECT_EQ(0xaaaaaaaau, part[1]);

    ImgDxtSolidAlpha(part, 0x42);
    EXPECT_EQ(0x4242u, part[0]);
    // Both alpha endpoints hold 0x42 and every index is 0.
    EXPECT_EQ(0u, part[1]);
}

// Golden blocks from an outside implementation of the encoder's rules, over
// gradients, noise, two colours and alpha edges, in every block kind.
TEST(ImgDxt, GoldenBlocks) {
    // blocks[f] holds the words expected for kFormats[f], and its length must equal the encoder's
    // count.
    struct Case {
        const char* name;
        uint32_t texels[16];
        std::vector<uint32_t> blocks[7];
    };
    static const Case kCases[] = {
#include "ImgDxtCases.inc"
    };
    static const ImgFormat kFormats[7] = {IMG_FORMAT_DXT1, IMG_FORMAT_DXT2, IMG_FORMAT_DXT3, IMG_FORMAT_DXT4,
                                          IMG_FORMAT_DXT5, IMG_FORMAT_DXTA, IMG_FORMAT_DXTL};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        for (uint32_t f = 0; f < 7; ++f) {
            SCOPED_TRACE(ImgFormatName(kFormats[f]));
            Block b = Encode(c.texels, ImgDxtFormatAlphaType(kFormats[f]), ImgDxtFormatColorKind(kFormats[f]));
            EXPECT_EQ(c.blocks[f], std::vector<uint32_t>(b.words, b.words + b.count));
        }
    }
}

// Each call gets one out-of-range argument: an alpha of 256, alpha type 0, colour kind 4, or a
// format with no block layout.
TEST(ImgDxtDeathTest, Misuse) {
    uint32_t part[2], texels[16] = {}, words[4], count;
    EXPECT_EXIT(ImgDxtSolidAlpha(part, 256), testing::ExitedWithCode(1), "ImgDxt");
    EXPECT_EXIT(ImgDxtEncodeBlock(words, &count, texels, ImgDxtAlphaType(0), IMG_DXT_COLOR_PLAIN),
                testing::ExitedWithCode(1), "ImgDxt");
    EXPECT_EXIT(ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_NONE, ImgDxtColorKind(4)), testing::ExitedWithCode(1),
                "ImgDxt");
    EXPECT_EXIT(ImgDxtFormatAlphaType(IMG_FORMAT_ARGB_8888), testing::ExitedWithCode(1), "ImgDxt");
}
