#include "ImgAdj.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include "ImgDxt.h"
#include "ImgMem.h"

namespace {

// A one-level image in a plain vector: the level table holds its address.
struct CImage {
    std::vector<uint8_t> bytes;
    uint8_t* levels[1];
    explicit CImage(std::vector<uint8_t> b) : bytes(std::move(b)) { levels[0] = bytes.data(); }
};

ImgAdjMatrix Identity() {
    ImgAdjMatrix m;
    ImgAdjMatrixIdentity(&m);
    return m;
}

ImgAdjMatrix Rows(std::initializer_list<float> values) {
    ImgAdjMatrix m{};
    auto v = values.begin();
    for (auto& row : m.m)
        for (float& x : row)
            x = *v++;
    return m;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out)
        b = uint8_t(rng());
    return out;
}

uint8_t AdjustOne(ImgFormat format, uint8_t value, const ImgAdjMatrix& m) {
    CImage image({value});
    ImgAdjImage(image.levels, format, {1, 1}, 1, &m);
    return image.bytes[0];
}

uint16_t AdjustOne16(ImgFormat format, uint16_t value, const ImgAdjMatrix& m) {
    CImage image({uint8_t(value), uint8_t(value >> 8)});
    ImgAdjImage(image.levels, format, {1, 1}, 1, &m);
    return uint16_t(image.bytes[0] | image.bytes[1] << 8);
}

void ExpectMatrix(const ImgAdjMatrix& expected, const ImgAdjMatrix& actual) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(expected.m[i][j], actual.m[i][j]) << "row " << i << " column " << j;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int k = 0; k < 4; ++k)
            out.push_back(uint8_t(w >> (8 * k)));
    return out;
}

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

// Swaps red and blue.
const ImgAdjMatrix kSwapRedBlue = Rows({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0});

}  // namespace

TEST(ImgAdj, SeventeenFormatsHaveAdjusters) {
    static const ImgFormat kWith[] = {
        IMG_FORMAT_ARGB_8888, IMG_FORMAT_XRGB_8888, IMG_FORMAT_ARGB_4444, IMG_FORMAT_ARGB_1555, IMG_FORMAT_RGB_888,
        IMG_FORMAT_RGB_565,   IMG_FORMAT_RGB_555,   IMG_FORMAT_AL_88,     IMG_FORMAT_AL_44,     IMG_FORMAT_AL_8,
        IMG_FORMAT_L_8,       IMG_FORMAT_DXT1,      IMG_FORMAT_DXT2,      IMG_FORMAT_DXT3,      IMG_FORMAT_DXT4,
        IMG_FORMAT_DXT5,      IMG_FORMAT_DXTL,
    };
    EXPECT_EQ(17u, ImgAdjRegistry()->Count());
    for (ImgFormat f = 0; f < IMG_FORMAT_COUNT; ++f) {
        SCOPED_TRACE(f);
        bool listed = std::find(std::begin(kWith), std::end(kWith), f) != std::end(kWith);
        const ImgAdjuster* adjuster = ImgAdjLookup(f);
        EXPECT_EQ(listed, adjuster != nullptr);
        if (adjuster) {
            EXPECT_EQ(f, adjuster->format);
        }
    }
}

TEST(ImgAdj, StepsApplyAfterTheAccumulatedMatrix) {
    // Scale first, then brightness: the offset is not scaled.
    ImgAdjMatrix m = Identity();
    ImgAdjScale(&m, 2, 3, 4);
    ImgAdjBrightnessContrast(&m, 0.5f, 1);
    ExpectMatrix(Rows({2, 0, 0, 128, 0, 3, 0, 128, 0, 0, 4, 128}), m);
    // Brightness first, then scale: the scale multiplies the offsets too.
    m = Identity();
    ImgAdjBrightnessContrast(&m, 0.5f, 1);
    ImgAdjScale(&m, 2, 3, 4);
    ExpectMatrix(Rows({2, 0, 0, 256, 0, 3, 0, 384, 0, 0, 4, 512}), m);
    // Contrast c and brightness b: c on the diagonal, 128 (2b + 1 - c).
    m = Identity();
    ImgAdjChannelBrightness(&m, 0.25f, -0.5f, 0, 0.5f);
    ExpectMatrix(Rows({0.5f, 0, 0, 128, 0, 0.5f, 0, -64, 0, 0, 0.5f, 64}), m);
    // A general product: rows of the step times columns of the accumulated.
    m = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ImgAdjMatrix step = Rows({1, 0, 2, 1, 0, 1, 0, -1, 3, 1, 0, 2});
    ImgAdjMatrixConcat(&step, &m);
    ExpectMatrix(Rows({19, 22, 25, 29, 5, 6, 7, 7, 8, 12, 16, 22}), m);
}

TEST(ImgAdj, HueRotationUsesTheFixedConstants) {
    // Saturation 0 and value 1 leave only the grey axis: every entry is the
    // square of the float 0x3f13cd36, and the offsets stay 0.
    float third;
    uint32_t bits = 0x3f13cd36;
    memcpy(&third, &bits, 4);
    const float expected = third * third;
    ImgAdjMatrix m = Identity();
    ImgAdjHueSaturation(&m, 1.25f, 0, 1);
    ExpectMatrix(Rows({expected, expected, expected, 0, expected, expected, expected, 0, expected, expected,
                       expected, 0}),
                 m);
}

TEST(ImgAdj, FixedPointTruncatesTowardZeroAndClamps) {
    // An offset of -0.00001 is 0 in 16.16 when truncated (floor would give
    // -1 and turn 1 into 0).
    EXPECT_EQ(1, AdjustOne(IMG_FORMAT_L_8, 1, Rows({1, 0, 0, -0.00001f, 0, 1, 0, -0.00001f, 0, 0, 1, -0.00001f})));
    // 0.99999 is 65535: 255 becomes 254 (255 x 65535 = 0xfeff01).
    EXPECT_EQ(254, AdjustOne(IMG_FORMAT_L_8, 255, Rows({0.99999f, 0, 0, 0, 0, 0.99999f, 0, 0, 0, 0, 0.99999f, 0})));
    // Below 0 and above 255 clamp.
    EXPECT_EQ(0, AdjustOne(IMG_FORMAT_L_8, 200, Rows({1, 0, 0, -300, 0, 1, 0, -300, 0, 0, 1, -300})));
    EXPECT_EQ(255, AdjustOne(IMG_FORMAT_L_8, 200, Rows({1, 0, 0, 300, 0, 1, 0, 300, 0, 0, 1, 300})));
    // Huge coefficients clamp instead of wrapping.
    EXPECT_EQ(255, AdjustOne(IMG_FORMAT_L_8, 255, Rows({20000, 0, 0, 0, 0, 20000, 0, 0, 0, 0, 20000, 0})));
}

TEST(ImgAdj, IdentityKeepsEveryByte) {
    const ImgAdjMatrix m = Identity();
    static const struct {
        ImgFormat format;
        uint32_t bytesPerPixel;
    } kCases[] = {{IMG_FORMAT_ARGB_8888, 4}, {IMG_FORMAT_XRGB_8888, 4}, {IMG_FORMAT_RGB_888, 3},
                  {IMG_FORMAT_RGB_565, 2},   {IMG_FORMAT_ARGB_4444, 2}, {IMG_FORMAT_ARGB_1555, 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(ImgFormatName(c.format));
        // Every 16-bit value once; random pixels for the wider formats.
        std::vector<uint8_t> bytes;
        if (c.bytesPerPixel == 2) {
            for (uint32_t v = 0; v < 65536; ++v) {
                bytes.push_back(uint8_t(v));
                bytes.push_back(uint8_t(v >> 8));
            }
        } else {
            bytes = RandomBytes(65536 * c.bytesPerPixel, c.format);
        }
        CImage image(bytes);
        ImgAdjImage(image.levels, c.format, {256, 256}, 1, &m);
        EXPECT_TRUE(bytes == image.bytes);
    }
    // "DXT1" blocks of either mode keep their endpoints, and so every byte.
    std::vector<uint8_t> blocks = RandomBytes(8 * 256, 1);
    CImage image(blocks);
    ImgAdjImage(image.levels, IMG_FORMAT_DXT1, {64, 64}, 1, &m);
    EXPECT_TRUE(blocks == image.bytes);
}

TEST(ImgAdj, BrightnessAndContrast) {
    ImgAdjMatrix m = Identity();
    ImgAdjBrightnessContrast(&m, 0.5f, 1);
    EXPECT_EQ(228, AdjustOne(IMG_FORMAT_L_8, 100, m));
    m = Identity();
    ImgAdjBrightnessContrast(&m, 1, 1);
    EXPECT_EQ(255, AdjustOne(IMG_FORMAT_L_8, 100, m));

    // Contrast 0: every colour channel mid-grey, alpha kept.
    m = Identity();
    ImgAdjBrightnessContrast(&m, 0, 0);
    std::vector<uint8_t> bytes = RandomBytes(4 * 64, 7);
    CImage image(bytes);
    ImgAdjImage(image.levels, IMG_FORMAT_ARGB_8888, {8, 8}, 1, &m);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        SCOPED_TRACE(i / 4);
        EXPECT_EQ(0x80, image.bytes[i]);
        EXPECT_EQ(0x80, image.bytes[i + 1]);
        EXPECT_EQ(0x80, image.bytes[i + 2]);
        EXPECT_EQ(bytes[i + 3], image.bytes[i + 3]);
    }
}

TEST(ImgAdj, PackedFormatsKeepTheirAlpha) {
    ImgAdjMatrix m = Identity();
    ImgAdjScale(&m, 0, 0, 1);
    // "RGB 565": only red is left.
    for (uint32_t v : {0xffffu, 0x1234u, 0xa5a5u, 0x07ffu}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(v & 0xf800, AdjustOne16(IMG_FORMAT_RGB_565, uint16_t(v), m));
        EXPECT_EQ(v & 0xfc00, AdjustOne16(IMG_FORMAT_ARGB_1555, uint16_t(v), m));  // bit 15 kept
        EXPECT_EQ(v & 0x7c00, AdjustOne16(IMG_FORMAT_RGB_555, uint16_t(v), m));    // bit 15 written 0
        EXPECT_EQ(v & 0xff00, AdjustOne16(IMG_FORMAT_ARGB_4444, uint16_t(v), m));  // alpha nibble kept
    }
    // "XRGB 8888" keeps its top byte like "ARGB 8888"; "RGB 888" has none.
    CImage x(Words({0x5a112233}));
    ImgAdjImage(x.levels, IMG_FORMAT_XRGB_8888, {1, 1}, 1, &m);
    EXPECT_EQ(0x5a110000u, Word(x.bytes, 0));
    CImage rgb({0x33, 0x22, 0x11});
    ImgAdjImage(rgb.levels, IMG_FORMAT_RGB_888, {1, 1}, 1, &m);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0x11}), rgb.bytes);
}

TEST(ImgAdj, LuminanceFormatsStoreTheWeightedLuminance) {
    // (14443 R + 46649 G + 4701 B) >> 16 of the adjusted grey: red alone of
    // 100 is 22 (the plain average would give 33).
    ImgAdjMatrix m = Identity();
    ImgAdjScale(&m, 0, 0, 1);
    EXPECT_EQ(22, AdjustOne(IMG_FORMAT_L_8, 100, m));
    EXPECT_EQ(22, AdjustOne(IMG_FORMAT_AL_8, 100, m));  // its one byte is the alpha too
    EXPECT_EQ(0x7f16, AdjustOne16(IMG_FORMAT_AL_88, 0x7f64, m));
    // "AL 44": luminance 0xa widens to 170, red alone gives 37, narrowed 2;
    // the alpha nibble stays.
    EXPECT_EQ(0x52, AdjustOne(IMG_FORMAT_AL_44, 0x5a, m));
    // Green alone: (46649 x 100) >> 16 = 71.
    m = Identity();
    ImgAdjScale(&m, 0, 1, 0);
    EXPECT_EQ(71, AdjustOne(IMG_FORMAT_L_8, 100, m));
}

TEST(ImgAdj, ColourEndpointsKeepTheBlockMode) {
    static const struct {
        const char* name;
        ImgFormat format;
        std::vector<uint32_t> block;
        ImgAdjMatrix matrix;
        std::vector<uint32_t> expected;
    } kCases[] = {
        // Four colours, red first; swapped to blue first, so the endpoints
        // swap back and every index flips its low bit.
        {"DXT1 four colours swapped", IMG_FORMAT_DXT1, {0x001ff800, 0xe4e4e4e4}, kSwapRedBlue,
         {0x001ff800, 0xb1b1b1b1}},
        // Three colours, blue first; after the swap red would come first:
        // the smaller goes first again and only indices 0 and 1 exchange.
        {"DXT1 three colours swapped", IMG_FORMAT_DXT1, {0xf800001f, 0xe4e4e4e4}, kSwapRedBlue,
         {0xf800001f, 0xe1e1e1e1}},
        {"DXT1 four colours made equal", IMG_FORMAT_DXT1, {0x001ff800, 0xe4e4e4e4},
         Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), {0x00000000, 0x00000000}},
        {"DXT1 three colours made equal", IMG_FORMAT_DXT1, {0xf800001f, 0xe4e4e4e4},
         Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), {0x00000000, 0xe4e4e4e4}},
        // Under an alpha part the larger endpoint goes first, whatever the
        // mode was; the alpha part stays.
        {"DXT3 swapped", IMG_FORMAT_DXT3, {0x12345678, 0x9abcdef0, 0x001ff800, 0xe4e4e4e4}, kSwapRedBlue,
         {0x12345678, 0x9abcdef0, 0x001ff800, 0xb1b1b1b1}},
        {"DXT5 from three colours", IMG_FORMAT_DXT5, {0x12345678, 0x9abcdef0, 0xf800001f, 0xe4e4e4e4}, Identity(),
         {0x12345678, 0x9abcdef0, 0x001ff800, 0xb1b1b1b1}},
        {"DXT5 made equal", IMG_FORMAT_DXT5, {0x12345678, 0x9abcdef0, 0x001ff800, 0xe4e4e4e4},
         Rows({0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9}), {0x12345678, 0x9abcdef0, 0x08410841, 0x00000000}},
        {"DXT2 unchanged", IMG_FORMAT_DXT2, {0x12345678, 0x9abcdef0, 0x001ff800, 0xe4e4e4e4}, Identity(),
         {0x12345678, 0x9abcdef0, 0x001ff800, 0xe4e4e4e4}},
        {"DXT4 swapped", IMG_FORMAT_DXT4, {0x12345678, 0x9abcdef0, 0x001ff800, 0x0000ffff}, kSwapRedBlue,
         {0x12345678, 0x9abcdef0, 0x001ff800, 0x5555aaaa}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes;
        for (uint32_t w : c.block)
            for (int k = 0; k < 4; ++k)
                bytes.push_back(uint8_t(w >> (8 * k)));
        CImage image(bytes);
        ImgAdjImage(image.levels, c.format, {4, 4}, 1, &c.matrix);
        for (size_t w = 0; w < c.expected.size(); ++w)
            EXPECT_EQ(c.expected[w], Word(image.bytes, 4 * w)) << "word " << w;
    }
}

TEST(ImgAdj, IntensityBlocksAreDecodedAdjustedAndEncoded) {
    // A "DXTL" block of strong colours: after contrast 0 it shows mid-grey
    // (within the coding's rounding) at every texel.
    uint32_t texels[16];
    for (uint32_t k = 0; k < 16; ++k)
        texels[k] = 0xff000000u | (k * 16) << 16 | (255 - k * 16) << 8 | 0x40;
    uint32_t words[4];
    uint32_t count = 0;
    ImgDxtEncodeBlock(words, &count, texels, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_INTENSITY);
    ASSERT_EQ(4u, count);
    CImage image(Words({words[0], words[1], words[2], words[3]}));
    ImgAdjMatrix m = Identity();
    ImgAdjBrightnessContrast(&m, 0, 0);
    ImgAdjImage(image.levels, IMG_FORMAT_DXTL, {4, 4}, 1, &m);
    const uint32_t adjusted[4] = {Word(image.bytes, 0), Word(image.bytes, 4), Word(image.bytes, 8),
                                  Word(image.bytes, 12)};
    uint32_t decoded[16];
    ImgDxtDecodeBlock(decoded, adjusted, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_INTENSITY);
    for (uint32_t k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(0x80, int(decoded[k] >> shift & 0xff), 1);
    }
}

TEST(ImgAdj, EveryLevelIsAdjusted) {
    ImgAdjMatrix m = Identity();
    ImgAdjBrightnessContrast(&m, 0.5f, 1);
    ImgBuffer buffer = ImgAlloc(IMG_FORMAT_L_8, {8, 4}, 4);
    const uint32_t pixels[4] = {32, 8, 2, 1};
    for (uint32_t level = 0; level < 4; ++level)
        memset(buffer[level], 100, pixels[level]);
    ImgAdjImage(buffer, IMG_FORMAT_L_8, {8, 4}, 4, &m);
    for (uint32_t level = 0; level < 4; ++level)
        for (uint32_t i = 0; i < pixels[level]; ++i)
            EXPECT_EQ(228, buffer[level][i]) << "level " << level << " pixel " << i;
    ImgFree(buffer);

    // Block levels: 8 x 8 is four blocks, then one block for 4 x 4, 2 x 2
    // and 1 x 1.
    buffer = ImgAlloc(IMG_FORMAT_DXT1, {8, 8}, 4);
    const uint32_t blocks[4] = {4, 1, 1, 1};
    for (uint32_t level = 0; level < 4; ++level)
        for (uint32_t b = 0; b < blocks[level]; ++b)
            memcpy(buffer[level] + 8 * b, Words({0x001ff800, 0xe4e4e4e4}).data(), 8);
    ImgAdjImage(buffer, IMG_FORMAT_DXT1, {8, 8}, 4, &kSwapRedBlue);
    for (uint32_t level = 0; level < 4; ++level) {
        for (uint32_t b = 0; b < blocks[level]; ++b) {
            SCOPED_TRACE(testing::Message() << "level " << level << " block " << b);
            const uint8_t* p = buffer[level] + 8 * b;
            std::vector<uint8_t> got(p, p + 8);
            EXPECT_EQ(0xb1b1b1b1u, Word(got, 4));
        }
    }
    ImgFree(buffer);
}

TEST(ImgAdj, FormatsWithoutAdjusterAreLeftAlone) {
    // Formats come from texture files: these are logged and not changed.
    ImgAdjMatrix m = Identity();
    ImgAdjBrightnessContrast(&m, 0.5f, 0.5f);
    for (ImgFormat f : {IMG_FORMAT_R_32F, IMG_FORMAT_A_8, IMG_FORMAT_P_8, IMG_FORMAT_VU_88, IMG_FORMAT_DXTA,
                        IMG_FORMAT_DXTN}) {
        SCOPED_TRACE(ImgFormatName(f));
        std::vector<uint8_t> bytes = RandomBytes(64, f);
        CImage image(bytes);
        ImgAdjImage(image.levels, f, {4, 4}, 1, &m);
        EXPECT_TRUE(bytes == image.bytes);
    }
}

TEST(ImgAdjDeathTest, Misuse) {
    ImgAdjMatrix m = Identity();
    CImage image({1, 2, 3, 4});
    EXPECT_EXIT(ImgAdjImage(image.levels, IMG_FORMAT_L_8, {2, 2}, 0, &m), testing::ExitedWithCode(1), "ImgAdj");
    EXPECT_EXIT(ImgAdjImage(image.levels, IMG_FORMAT_L_8, {2, 2}, 1, nullptr), testing::ExitedWithCode(1),
                "ImgAdj");
}

namespace {

struct CMagickStep {
    int op;  // 0 brightness, contrast; 1 per-channel brightness, contrast; 2 scale; 3 hue
    float a, b, c, d;
};

struct CMagickCase {
    const char* name;
    CMagickStep steps[3];
    int stepCount;
    uint8_t in[96];
    uint8_t out[96];
};

const CMagickCase kMagickCases[] = {
#include "ImgAdjMagickCases.inc"
};

ImgAdjMatrix Chain(const CMagickCase& c) {
    ImgAdjMatrix m = Identity();
    for (int i = 0; i < c.stepCount; ++i) {
        const CMagickStep& s = c.steps[i];
        switch (s.op) {
        case 0: ImgAdjBrightnessContrast(&m, s.a, s.b); break;
        case 1: ImgAdjChannelBrightness(&m, s.a, s.b, s.c, s.d); break;
        case 2: ImgAdjScale(&m, s.a, s.b, s.c); break;
        default: ImgAdjHueSaturation(&m, s.a, s.b, s.c); break;
        }
    }
    return m;
}

}  // namespace

// ImageMagick's -color-matrix rounds where the adjusters truncate: within 1.
TEST(ImgAdj, AgreesWithImageMagick) {
    for (const CMagickCase& c : kMagickCases) {
        SCOPED_TRACE(c.name);
        const ImgAdjMatrix m = Chain(c);
        CImage rgb(std::vector<uint8_t>(c.in, c.in + 96));
        ImgAdjImage(rgb.levels, IMG_FORMAT_RGB_888, {8, 4}, 1, &m);
        std::vector<uint8_t> argb;
        for (int i = 0; i < 32; ++i)
            argb.insert(argb.end(), {c.in[3 * i], c.in[3 * i + 1], c.in[3 * i + 2], 0xff});
        CImage wide(argb);
        ImgAdjImage(wide.levels, IMG_FORMAT_ARGB_8888, {8, 4}, 1, &m);
        for (int i = 0; i < 96; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(c.out[i], rgb.bytes[i], 1);
            EXPECT_NEAR(c.out[i], wide.bytes[i / 3 * 4 + i % 3], 1);
        }
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(0xff, wide.bytes[4 * i + 3]);
    }
}
