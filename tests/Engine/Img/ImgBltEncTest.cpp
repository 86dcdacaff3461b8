/*
 * Checks that ImgBltImage, when it writes block formats, gives the same words as the shared block
 * encoder applied to the texels each test computes by hand. The cases cover edge handling, blends
 * from pixels and from blocks, the preserve flags and premultiplied sources. Each test builds a
 * destination with Encode, runs Blit (which returns the path kind, expected to be 1), then decodes
 * the inputs with Decode or ImgDxtDecodeBlock. It combines the texels with Mix, Add and Larger and
 * compares the blit's output against Encode of the result. Because Encode is the reference, these
 * tests check the blend and selection rules, not encoder quality.
 */
#include "ImgBltBlockSupport.h"
#include <gtest/gtest.h>

using namespace ImgBltBlockTest;

namespace {

// Short names for the formats, so the case tables fit on a line.
constexpr ImgFormat A8888 = IMG_FORMAT_ARGB_8888, D1 = IMG_FORMAT_DXT1, D2 = IMG_FORMAT_DXT2,
                    D3 = IMG_FORMAT_DXT3, D4 = IMG_FORMAT_DXT4, D5 = IMG_FORMAT_DXT5, DN = IMG_FORMAT_DXTN;

// Block number index of an image stored as consecutive blocks of the given word count: 2 for DXT1,
// 4 for DXT5.
std::vector<uint32_t> Block(const std::vector<uint32_t>& image, uint32_t index, uint32_t words) {
    return std::vector<uint32_t>(image.begin() + index * words, image.begin() + (index + 1) * words);
}

// The channels mixed as the blend rule says, alpha 0.
uint32_t Mix(uint32_t d, uint32_t s, uint32_t level) {
    // Each colour byte is ImgBlendTable.entry[level] of the source plus entry[15 - level] of the
    // destination. The alpha byte stays 0 so the caller can OR in whichever alpha the case
    // expects.
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8)
        out |= uint32_t(ImgBlendTable.entry[level][(s >> shift) & 255] +
                        ImgBlendTable.entry[15 - level][(d >> shift) & 255])
               << shift;
    return out;
}

// The source channel as stored plus the destination's share, at most 255.
uint32_t Add(uint32_t d, uint32_t s, uint32_t level) {
    // Unlike Mix, the source byte is added unscaled. For example, 200 plus a destination share of
    // 80 would be 280, which clamps to 255.
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        uint32_t v = ((s >> shift) & 255) + ImgBlendTable.entry[15 - level][(d >> shift) & 255];
        out |= (v > 255 ? 255 : v) << shift;
    }
    return out;
}

uint32_t Larger(uint32_t a, uint32_t b) {
    return a > b ? a : b;
}

}  // namespace

// Texels outside the image repeat the last pixel taken in scan order.
TEST(ImgBltEnc, EncodersRepeatTheEdge) {
    // 6 x 6 pixels fill 2 x 2 DXT1 blocks, and the blocks on the right and at the bottom are
    // partly outside. The multiplier gives every pixel its own colour, so a wrong repeat changes
    // the encoded words.
    std::vector<uint32_t> image(36);
    for (uint32_t i = 0; i < 36; ++i)
        image[i] = 0xFF000000u | (i * 0x070B0Du + 0x102030u);
    auto pixel = [&](uint32_t row, uint32_t column) { return image[row * 6 + column]; };
    std::vector<uint32_t> out(8, 0xCDCDCDCDu);
    EXPECT_EQ(1u, Blit(&out, D1, image, A8888, {6, 6}, 0));
    for (uint32_t by = 0; by < 2; ++by) {
        for (uint32_t bx = 0; bx < 2; ++bx) {
            SCOPED_TRACE(testing::Message() << "block " << bx << ", " << by);
            uint32_t texels[16];
            for (uint32_t r = 0; r < 4; ++r) {
                for (uint32_t c = 0; c < 4; ++c) {
                    uint32_t row = 4 * by + r, column = 4 * bx + c;
                    // In the bottom blocks, block rows 2 and 3 fall below the image. They copy
                    // texel 7, which is the last texel taken from image row 5.
                    if (row >= 6)  // the last texel of row 1 of the block
                        texels[4 * r + c] = texels[7];
                    else
                        texels[4 * r + c] = pixel(row, column < 6 ? column : 5);
                }
            }
            EXPECT_EQ(Encode(texels, D1), Block(out, 2 * by + bx, 2));
        }
    }
}

// Blends from pixels keep the destination beyond the image's edge.
TEST(ImgBltEnc, BlendsKeepTheDestinationOutsideTheImage) {
    // The destination is four identical opaque red DXT5 blocks. The source is 6 x 6 opaque blue,
    // so the blend replaces exactly the texels inside the image.
    uint32_t red[16];
    for (uint32_t& t : red)
        t = 0xFFFF0000u;
    std::vector<uint32_t> block = Encode(red, D5);
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < 4; ++i)
        out.insert(out.end(), block.begin(), block.end());
    std::vector<uint32_t> image(36, 0xFF0000FFu);
    EXPECT_EQ(1u, Blit(&out, D5, image, A8888, {6, 6}, IMG_BLT_BLEND));
    for (uint32_t by = 0; by < 2; ++by) {
        for (uint32_t bx = 0; bx < 2; ++bx) {
            SCOPED_TRACE(testing::Message() << "block " << bx << ", " << by);
            uint32_t texels[16];
            // Texels outside the image keep the decoded red. Only those inside become blue before
            // the block is re-encoded.
            Decode(texels, block.data(), D5);
            for (uint32_t k = 0; k < 16; ++k) {
                if (4 * by + k / 4 < 6 && 4 * bx + k % 4 < 6)
                    texels[k] = 0xFF0000FFu;
            }
            EXPECT_EQ(Encode(texels, D5), Block(out, 2 * by + bx, 4));
        }
    }
}

TEST(ImgBltEnc, DxtnMovesRedIntoAlpha) {
    // In the expected texel, the source red 0x40 becomes the alpha and the other bytes are 0x80,
    // 0x60, 0x80. It is encoded as DXT5 because the expected output is a DXT5 block.
    std::vector<uint32_t> image(16, 0x20406080u), out(4);
    EXPECT_EQ(1u, Blit(&out, DN, image, A8888, {4, 4}, 0));
    uint32_t prepared[16];
    for (uint32_t& t : prepared)
        t = 0x40806080u;
    EXPECT_EQ(Encode(prepared, D5), out);
}

TEST(ImgBltEnc, PreserveRgbWritesOnlyTheAlphaPart) {
    std::vector<uint32_t> image(32);
    // Alpha 8i varies across all 32 pixels, so both blocks get alpha parts of their own; the
    // colour stays constant.
    for (uint32_t i = 0; i < 32; ++i)
        image[i] = (i * 8) << 24 | 0x123456u;
    for (ImgFormat format : {D3, D5}) {
        SCOPED_TRACE(format);
        // Recognisable colour words (indices 2, 3, 6 and 7) must come through untouched; only
        // words 0, 1, 4 and 5 are rewritten.
        std::vector<uint32_t> out = {1, 2, 0xAAAA5555u, 0x0F0F0F0Fu, 3, 4, 0x5555AAAAu, 0xF0F0F0F0u};
        EXPECT_EQ(1u, Blit(&out, format, image, A8888, {8, 4}, IMG_BLT_PRESERVE_RGB));
        for (uint32_t b = 0; b < 2; ++b) {
            uint32_t texels[16];
            for (uint32_t k = 0; k < 16; ++k)
                texels[k] = image[(k / 4) * 8 + 4 * b + k % 4];
            std::vector<uint32_t> want = Encode(texels, format);
            EXPECT_EQ(want[0], out[4 * b]);
            EXPECT_EQ(want[1], out[4 * b + 1]);
        }
        EXPECT_EQ(0xAAAA5555u, out[2]);
        EXPECT_EQ(0x0F0F0F0Fu, out[3]);
        EXPECT_EQ(0x5555AAAAu, out[6]);
        EXPECT_EQ(0xF0F0F0F0u, out[7]);
    }
}

// The "DXT1" writers combine the destination texel's palette colour with
// the source pixel, one side each.
TEST(ImgBltEnc, Dxt1KeepsOneSide) {
    // c0 0x001F is not above c1 0xF800, so the palette has three colours and index 3 is
    // transparent. Indices 0xFFE4 give texels 0 to 3 indices 0, 1, 2, 3, texels 4 to 7 index 3,
    // and the rest index 0.
    const uint32_t destination[2] = {0x001Fu | 0xF800u << 16, 0x0000FFE4u};  // three-colour
    uint32_t colours[4];
    ImgDxtColorPalette(destination[0], colours);
    std::vector<uint32_t> image(16);
    for (uint32_t k = 0; k < 16; ++k)
        image[k] = (k % 3 ? 0xF0u : 0x30u) << 24 | (k * 0x0F0E0Du);
    for (uint32_t flags : {IMG_BLT_PRESERVE_RGB, IMG_BLT_PRESERVE_ALPHA}) {
        SCOPED_TRACE(flags);
        std::vector<uint32_t> out(destination, destination + 2);
        EXPECT_EQ(1u, Blit(&out, D1, image, A8888, {4, 4}, flags));
        uint32_t texels[16];
        for (uint32_t k = 0; k < 16; ++k) {
            uint32_t d = colours[(destination[1] >> 2 * k) & 3];
            // PRESERVE_RGB takes the destination palette colour and the source alpha.
            // PRESERVE_ALPHA takes the source colour and the destination alpha.
            texels[k] = flags == IMG_BLT_PRESERVE_RGB ? (d & 0xFFFFFFu) | (image[k] & 0xFF000000u)
                                                      : (image[k] & 0xFFFFFFu) | (d & 0xFF000000u);
        }
        EXPECT_EQ(Encode(texels, D1), out);
    }
}

// Source blocks that are wholly opaque are copied and wholly transparent
// ones skipped, in every form of each class; mixed blocks are decoded,
// mixed and encoded.
TEST(ImgBltEnc, Dxt5OntoDxt5) {
    uint32_t gradient[16];
    for (uint32_t k = 0; k < 16; ++k)
        gradient[k] = (k * 16) << 24 | (k * 0x0F0A05u);
    const std::vector<uint32_t> destination = Encode(gradient, D5);
    // Colour words shared by every case; only the alpha part varies.
    const uint32_t colourPart[2] = {0x001Fu | 0xF800u << 16, 0x1B1B1B1Bu};
    const struct {
        uint32_t e0, e1;
        uint64_t indices;
        int kind;  // 0 copied, 1 left, 2 mixed
    } kCases[] = {
        {255, 0, 0, 0},   {10, 20, AllIndices(7), 0}, {200, 200, AllIndices(7), 0}, {0, 0, 0, 1},
        {50, 0, AllIndices(1), 1}, {128, 128, 0, 2}, {255, 0, AllIndices(2), 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.e0 << " " << c.e1 << " " << std::hex << c.indices);
        std::vector<uint32_t> source(4);
        AlphaPart(source.data(), c.e0, c.e1, c.indices);
        source[2] = colourPart[0];
        source[3] = colourPart[1];
        std::vector<uint32_t> out = destination;
        EXPECT_EQ(1u, Blit(&out, D5, source, D5, {4, 4}, IMG_BLT_BLEND));
        if (c.kind == 0) {
            EXPECT_EQ(source, out);
        } else if (c.kind == 1) {
            EXPECT_EQ(destination, out);
        } else {
            uint32_t s[16], d[16];
            // The source colour is decoded with IMG_DXT_COLOR_PLAIN and mixed at the level of each
            // texel's own alpha. The result keeps the larger of the two alphas.
            ImgDxtDecodeBlock(s, source.data(), IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
            Decode(d, destination.data(), D5);
            for (uint32_t k = 0; k < 16; ++k)
                d[k] = Mix(d[k], s[k], ImgBlendLevel(s[k] >> 24)) | Larger(s[k] >> 24, d[k] >> 24) << 24;
            EXPECT_EQ(Encode(d, D5), out);
        }
    }
}

// The premultiplied sources add their colour as stored to the
// destination's share (un-premultiplied first when the destination is
// premultiplied), saturating at 255.
TEST(ImgBltEnc, PremultipliedSourcesAdd) {
    const struct {
        ImgFormat destination, source;
        bool preserveAlpha;
    } kCases[] = {{D2, D2, false}, {D4, D4, false}, {D3, D2, false}, {D1, D2, false},
                  {D2, D2, true},  {D4, D4, true},  {D3, D2, true}};
    uint32_t picture[16], wash[16];
    for (uint32_t k = 0; k < 16; ++k) {
        // The source alpha rises from 0x40 and the destination alpha falls from 0xC0, so they
        // cross inside the block and both branches of Larger are used.
        picture[k] = (0x40u + k * 12) << 24 | (0xFF0000u + k * 0x000C11u);
        wash[k] = (0xC0u - k * 8) << 24 | (0x204080u + k * 0x0A0000u);
    }
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.destination << " from " << c.source << " " << c.preserveAlpha);
        std::vector<uint32_t> source = Encode(picture, c.source), destination = Encode(wash, c.destination);
        std::vector<uint32_t> out = destination;
        uint32_t flags = IMG_BLT_BLEND | (c.preserveAlpha ? uint32_t(IMG_BLT_PRESERVE_ALPHA) : 0u);
        EXPECT_EQ(1u, Blit(&out, c.destination, source, c.source, {4, 4}, flags));
        uint32_t s[16], d[16];
        // The source is decoded as stored (IMG_DXT_COLOR_PLAIN), which is the colour that gets
        // added. Decode of the destination gives its colours as that format's decoder produces
        // them.
        ImgDxtDecodeBlock(s, source.data(), ImgDxtFormatAlphaType(c.source), IMG_DXT_COLOR_PLAIN);
        Decode(d, destination.data(), c.destination);
        for (uint32_t k = 0; k < 16; ++k) {
            uint32_t sa = s[k] >> 24, da = d[k] >> 24;
            // "DXT2" alpha comes from nibbles widened by 17, so sa / 17 recovers the nibble. Other
            // formats round, for example (136 x 15 + 128) / 255 = 8.
            uint32_t level = c.source == D2 ? sa / 17 : (sa * 15 + 128) / 255;
            d[k] = Add(d[k], s[k], level) | (c.preserveAlpha ? da : Larger(sa, da)) << 24;
        }
        EXPECT_EQ(Encode(d, c.destination), out);
    }
}

TEST(ImgBltEnc, Dxt1OntoDxt1) {
    // c0 0x07E0 is above c1 0, so the block is in four-colour mode and index 0 makes all texels
    // green.
    const std::vector<uint32_t> destination = {0x07E0u, 0};  // green, four-colour
    std::vector<uint32_t> out = destination;
    const std::vector<uint32_t> opaque = {0xF800u | 0x001Fu << 16, 0x1B1B1B1Bu};
    // A four-colour source has no transparent texel, so the whole block is copied.
    EXPECT_EQ(1u, Blit(&out, D1, opaque, D1, {4, 4}, IMG_BLT_BLEND));
    EXPECT_EQ(opaque, out);
    out = destination;
    // Three-colour mode with every index 3: all transparent, so the destination stays as it was.
    Blit(&out, D1, {0x001Fu | 0xF800u << 16, 0xFFFFFFFFu}, D1, {4, 4}, IMG_BLT_BLEND);
    EXPECT_EQ(destination, out);
    // Even texels index 0 (blue), odd ones index 3 (transparent).
    const std::vector<uint32_t> holes = {0x001Fu | 0xF800u << 16, 0xCCCCCCCCu};
    out = destination;
    Blit(&out, D1, holes, D1, {4, 4}, IMG_BLT_BLEND);
    uint32_t texels[16];
    for (uint32_t k = 0; k < 16; ++k)
        texels[k] = k % 2 ? 0xFF00FF00u : 0xFF0000FFu;
    EXPECT_EQ(Encode(texels, D1), out);
}

TEST(ImgBltEnc, Dxt1PreserveAlphaWritesFourColourSourcesEverywhere) {
    // Texels 0 to 7 transparent, the rest black.
    const std::vector<uint32_t> destination = {0x0000u | 0xFFFFu << 16, 0x0000FFFFu};
    const std::vector<uint32_t> source = {0xF800u | 0x001Fu << 16, 0xE4E4E4E4u};
    std::vector<uint32_t> out = destination;
    EXPECT_EQ(1u, Blit(&out, D1, source, D1, {4, 4}, IMG_BLT_BLEND | IMG_BLT_PRESERVE_ALPHA));
    uint32_t colours[4], d[16];
    ImgDxtColorPalette(source[0], colours);
    Decode(d, destination.data(), D1);
    uint32_t texels[16];
    // Even the transparent destination texels take the source colour, with their own alpha kept.
    for (uint32_t k = 0; k < 16; ++k)
        texels[k] = (colours[(source[1] >> 2 * k) & 3] & 0xFFFFFFu) | (d[k] & 0xFF000000u);
    EXPECT_EQ(Encode(texels, D1), out);
}

TEST(ImgBltEnc, Argb4444IntoDxt5) {
    std::vector<uint16_t> image(16);
    uint32_t texels[16];
    for (uint32_t k = 0; k < 16; ++k) {
        image[k] = uint16_t(k << 12 | (15 - k) << 8 | (k * 7 % 16) << 4 | (k * 3 % 16));
        // Widening each nibble by 17 gives the ARGB 8888 texels the blit should encode. For
        // example, k = 1 gives A 0x11, R 0xEE, G 0x77, B 0x33.
        texels[k] = 17 * k << 24 | 17 * (15 - k) << 16 | 17 * (k * 7 % 16) << 8 | 17 * (k * 3 % 16);
    }
    // Two 16-bit pixels per word: 16 pixels in 8 words.
    std::vector<uint32_t> source((image.size() + 1) / 2);
    memcpy(source.data(), image.data(), image.size() * 2);
    std::vector<uint32_t> out(4);
    EXPECT_EQ(1u, Blit(&out, D5, source, IMG_FORMAT_ARGB_4444, {4, 4}, 0));
    EXPECT_EQ(Encode(texels, D5), out);
    // Blended over the destination block, widened the same way.
    uint32_t wash[16], d[16];
    for (uint32_t k = 0; k < 16; ++k)
        wash[k] = (0xF0u - 9 * k) << 24 | (0x3060F0u + k * 0x040201u);
    const std::vector<uint32_t> destination = Encode(wash, D5);
    out = destination;
    EXPECT_EQ(1u, Blit(&out, D5, source, IMG_FORMAT_ARGB_4444, {4, 4}, IMG_BLT_BLEND));
    Decode(d, destination.data(), D5);
    for (uint32_t k = 0; k < 16; ++k)
        d[k] = Mix(d[k], texels[k], ImgBlendLevel(texels[k] >> 24)) | Larger(texels[k] >> 24, d[k] >> 24) << 24;
    EXPECT_EQ(Encode(d, D5), out);
}

// Blends of pixels into every block format, keeping the destination's
// alpha or the larger one.
TEST(ImgBltEnc, PixelsBlendIntoEveryBlockFormat) {
    uint32_t picture[16], wash[16];
    for (uint32_t k = 0; k < 16; ++k) {
        picture[k] = (k * 17) << 24 | (0xFF0000u + k * 0x000C11u);
        wash[k] = (0xC0u - k * 8) << 24 | (0x204080u + k * 0x0A0000u);
    }
    const std::vector<uint32_t> source(picture, picture + 16);
    // ImgFormat() wraps the DXTA and DXTL enumerators so the initializer list has a single element
    // type.
    for (ImgFormat format : {D1, D2, D3, D4, D5, ImgFormat(IMG_FORMAT_DXTA), ImgFormat(IMG_FORMAT_DXTL)}) {
        for (bool keepAlpha : {false, true}) {
            SCOPED_TRACE(testing::Message() << format << " " << keepAlpha);
            const std::vector<uint32_t> destination = Encode(wash, format);
            std::vector<uint32_t> out = destination;
            uint32_t flags = IMG_BLT_BLEND | (keepAlpha ? uint32_t(IMG_BLT_PRESERVE_ALPHA) : 0u);
            EXPECT_EQ(1u, Blit(&out, format, source, A8888, {4, 4}, flags));
            uint32_t d[16];
            Decode(d, destination.data(), format);
            for (uint32_t k = 0; k < 16; ++k) {
                uint32_t sa = picture[k] >> 24, da = d[k] >> 24;
                // When keepAlpha is set, the destination alpha is kept; otherwise the larger of
                // the two alphas is taken. Colour always mixes at the level of the source alpha.
                d[k] = Mix(d[k], picture[k], ImgBlendLevel(sa)) | (keepAlpha ? da : Larger(sa, da)) << 24;
            }
            EXPECT_EQ(Encode(d, format), out);
        }
    }
}

// The blends between block formats that mix: the colour by the table, the
// alpha the larger one, the destination's, or (keeping the colour) the
// destination's colour with the larger alpha.
TEST(ImgBltEnc, BlockBlendsThatMix) {
    const struct {
        ImgFormat destination, source;
        uint32_t flags;
    } kCases[] = {
        {D3, D3, IMG_BLT_BLEND | IMG_BLT_PRESERVE_ALPHA}, {D5, D5, IMG_BLT_BLEND | IMG_BLT_PRESERVE_ALPHA},
        {D5, D5, IMG_BLT_BLEND | IMG_BLT_PRESERVE_RGB},   {D3, D3, IMG_BLT_BLEND},
        {D1, D3, IMG_BLT_BLEND},                          {D1, D5, IMG_BLT_BLEND | IMG_BLT_PRESERVE_ALPHA},
    };
    uint32_t picture[16], wash[16];
    for (uint32_t k = 0; k < 16; ++k) {
        picture[k] = (0x30u + k * 9) << 24 | (0x10F040u + k * 0x0B0503u);
        // The destination alpha alternates between 0x20 and 0xFF, so Larger picks each side
        // somewhere in the block.
        wash[k] = (k % 2 ? 0xFFu : 0x20u) << 24 | (0x806040u + k * 0x030507u);
    }
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.destination << " from " << c.source << " flags " << c.flags);
        std::vector<uint32_t> source = Encode(picture, c.source), destination = Encode(wash, c.destination);
        std::vector<uint32_t> out = destination;
        EXPECT_EQ(1u, Blit(&out, c.destination, source, c.source, {4, 4}, c.flags));
        uint32_t s[16], d[16];
        Decode(s, source.data(), c.source);
        Decode(d, destination.data(), c.destination);
        for (uint32_t k = 0; k < 16; ++k) {
            uint32_t sa = s[k] >> 24, da = d[k] >> 24;
            if (c.flags & IMG_BLT_PRESERVE_RGB)
                d[k] = (d[k] & 0xFFFFFFu) | Larger(sa, da) << 24;
            else
                d[k] = Mix(d[k], s[k], ImgBlendLevel(sa)) |
                       (c.flags & IMG_BLT_PRESERVE_ALPHA ? da : Larger(sa, da)) << 24;
        }
        EXPECT_EQ(Encode(d, c.destination), out);
    }
}

// Opaque sources copy the part the flags leave to them.
TEST(ImgBltEnc, OpaqueBlockSourcesCopyTheirPart) {
    uint32_t wash[16];
    for (uint32_t k = 0; k < 16; ++k)
        wash[k] = (0x20u + k * 12) << 24 | (0x806040u + k * 0x030507u);
    const std::vector<uint32_t> colourPart = {0xF800u | 0x001Fu << 16, 0x1B1B1B1Bu};
    const struct {
        ImgFormat destination, source;
        uint32_t flags;
        int copied;  // 0 the whole block, 1 the colour part, 2 the alpha part, 3 the colour part as "DXT1"
    } kCases[] = {
        {D3, D3, IMG_BLT_BLEND, 0}, {D5, D5, IMG_BLT_BLEND, 0}, {D2, D2, IMG_BLT_BLEND, 0},
        {D4, D4, IMG_BLT_BLEND, 0}, {D3, D2, IMG_BLT_BLEND, 0},
        {D3, D3, IMG_BLT_BLEND | IMG_BLT_PRESERVE_ALPHA, 1}, {D5, D5, IMG_BLT_BLEND | IMG_BLT_PRESERVE_ALPHA, 1},
        {D2, D2, IMG_BLT_BLEND | IMG_BLT_PRESERVE_ALPHA, 1}, {D4, D4, IMG_BLT_BLEND | IMG_BLT_PRESERVE_ALPHA, 1},
        {D3, D2, IMG_BLT_BLEND | IMG_BLT_PRESERVE_ALPHA, 1}, {D5, D5, IMG_BLT_BLEND | IMG_BLT_PRESERVE_RGB, 2},
        {D1, D2, IMG_BLT_BLEND, 3}, {D1, D3, IMG_BLT_BLEND, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.destination << " from " << c.source << " flags " << c.flags);
        // 0xFFFFFFFF in the first two words sets every explicit alpha nibble to 15. For
        // interpolated formats, those words are replaced by e0 255 at index 0, which is also fully
        // opaque.
        std::vector<uint32_t> source = {0xFFFFFFFFu, 0xFFFFFFFFu, colourPart[0], colourPart[1]};
        if (ImgDxtFormatAlphaType(c.source) == IMG_DXT_ALPHA_INTERPOLATED)
            AlphaPart(source.data(), 255, 0, 0);
        const std::vector<uint32_t> destination = Encode(wash, c.destination);
        std::vector<uint32_t> out = destination, want = destination;
        EXPECT_EQ(1u, Blit(&out, c.destination, source, c.source, {4, 4}, c.flags));
        // Case 0 copies all four words, case 1 only the colour words, and case 2 only the alpha
        // words. Case 3 gives a two-word DXT1 block equal to the source colour part.
        if (c.copied == 0)
            want = source;
        if (c.copied == 1)
            want = {destination[0], destination[1], source[2], source[3]};
        if (c.copied == 2)
            want = {source[0], source[1], destination[2], destination[3]};
        if (c.copied == 3)
            want = colourPart;
        EXPECT_EQ(want, out);
    }
    // Onto a four-colour "DXT1" block only, from "DXT5" keeping the alpha.
    std::vector<uint32_t> source(4);
    // The opaque alpha part with indices 0, then the colour part given to the other cases.
    AlphaPart(source.data(), 255, 0, 0);
    source[2] = colourPart[0];
    source[3] = colourPart[1];
    std::vector<uint32_t> out = {0x07E0u, 0};
    Blit(&out, D1, source, D5, {4, 4}, IMG_BLT_BLEND | IMG_BLT_PRESERVE_ALPHA);
    EXPECT_EQ(colourPart, out);
}
