/*
 * Checks ImgUnpack, which rewrites the alpha of ARGB 8888 pixels and of DXT5 alpha blocks in
 * place, level by level, under one of two modes. The helpers build single DXT5 blocks bit by bit,
 * decode their alpha half with ImgDxtDecodeAlpha8 and wrap a byte vector as a one-level image, so
 * each test packs its input, unpacks it and reads it back. The expected values fit two rules.
 * IMG_UNPACK_LOW doubles alpha and clamps at 255. IMG_UNPACK_HIGH doubles the amount above 128 and
 * clamps at 0, so 200 gives 255 and 144 respectively. Colour bytes, transparent blocks and formats
 * with no registered unpacker must come out unchanged.
 */
#include "ImgUnpack.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "ImgDxt.h"
#include "ImgMem.h"

namespace {

// One "DXT5" block: the alpha part from endpoints and sixteen 3-bit indices,
// then a colour part that unpacking must not touch.
std::vector<uint8_t> Dxt5Block(uint32_t e0, uint32_t e1, const uint32_t (&indices)[16]) {
    // Alpha0 fills bits 0-7 and alpha1 bits 8-15, and texel k's 3-bit index starts at bit 16 + 3k,
    // so texel 15 ends at bit 63 and the whole alpha half fits one 64-bit word.
    uint64_t bits = e0 | e1 << 8;
    for (uint32_t k = 0; k < 16; ++k)
        bits |= uint64_t(indices[k]) << (16 + 3 * k);
    std::vector<uint8_t> block(16);
    // Bytes 0 to 7 take the word low byte first; bytes 8 to 15 are the colour half.
    for (int k = 0; k < 8; ++k)
        block[k] = uint8_t(bits >> (8 * k));
    // Fixed colour bytes give the later tests something to compare byte for byte after unpacking.
    const uint8_t colour[8] = {0x1f, 0xf8, 0xe0, 0x07, 0xe4, 0x1b, 0x72, 0x8d};
    memcpy(&block[8], colour, 8);
    return block;
}

// The sixteen alphas the block's alpha part decodes to.
std::vector<uint32_t> Alphas(const uint8_t* block) {
    uint32_t part[2];
    // The eight alpha bytes are copied into two 32-bit words, the form ImgDxtDecodeAlpha8 takes,
    // instead of casting the byte pointer.
    memcpy(part, block, 8);
    uint32_t texels[16] = {};
    ImgDxtDecodeAlpha8(texels, part);
    std::vector<uint32_t> out;
    for (uint32_t t : texels)
        out.push_back(t >> 24);
    return out;
}

void Unpack(std::vector<uint8_t>& bytes, ImgFormat format, ImgSize size, uint32_t mode) {
    // A one-entry level array makes a single-level image, matching the level count of 1 passed on.
    uint8_t* levels[1] = {bytes.data()};
    ImgUnpack(levels, format, size, 1, mode);
}

}  // namespace

TEST(ImgUnpack, FourRegistrations) {
    // Two formats times two modes: the loop checks that only ARGB 8888 and DXT5 resolve in each
    // mode, and that each unpacker found carries the format and mode it was looked up with.
    EXPECT_EQ(4u, ImgUnpackRegistry()->Count());
    for (ImgFormat f = 0; f < IMG_FORMAT_COUNT; ++f) {
        for (uint32_t mode : {IMG_UNPACK_HIGH, IMG_UNPACK_LOW}) {
            SCOPED_TRACE(testing::Message() << ImgFormatName(f) << " mode " << mode);
            const ImgUnpacker* u = ImgUnpackLookup(f, mode);
            EXPECT_EQ(f == IMG_FORMAT_ARGB_8888 || f == IMG_FORMAT_DXT5, u != nullptr);
            if (u) {
                EXPECT_EQ(f, u->format);
                EXPECT_EQ(mode, u->mode);
            }
        }
    }
}

TEST(ImgUnpack, Argb8888Alphas) {
    static const struct {
        uint32_t mode;
        uint8_t out[5];
    } kCases[] = {{IMG_UNPACK_LOW, {0, 2, 254, 255, 255}}, {IMG_UNPACK_HIGH, {0, 0, 0, 0, 254}}};
    const uint8_t in[5] = {0, 1, 127, 128, 255};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 5; ++i)
            bytes.insert(bytes.end(), {uint8_t(0x10 + i), uint8_t(0x80 + i), uint8_t(0xf0 + i), in[i]});
        Unpack(bytes, IMG_FORMAT_ARGB_8888, {5, 1}, c.mode);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(0x10 + i, bytes[4 * i]);
            EXPECT_EQ(0x80 + i, bytes[4 * i + 1]);
            EXPECT_EQ(0xf0 + i, bytes[4 * i + 2]);
            EXPECT_EQ(c.out[i], bytes[4 * i + 3]);
        }
    }
}

TEST(ImgUnpack, TransparentDxt5BlocksStayAsTheyAre) {
    const uint32_t zero[16] = {};
    const uint32_t mixed[16] = {0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 0, 1};
    // With both endpoints 0, indices 0 to 6 all decode to alpha 0, which maps to 0 in both modes.
    // Index 7, which reads 255, is left out. The test still demands that the index bits and the
    // colour half stay byte for byte as they were.
    for (const auto& original : {Dxt5Block(0, 0, zero), Dxt5Block(0, 0, mixed)}) {
        for (uint32_t mode : {IMG_UNPACK_HIGH, IMG_UNPACK_LOW}) {
            SCOPED_TRACE(mode);
            std::vector<uint8_t> block = original;
            Unpack(block, IMG_FORMAT_DXT5, {4, 4}, mode);
            EXPECT_TRUE(block == original);
        }
    }
}

TEST(ImgUnpack, Dxt5AlphaIsDecodedMappedAndEncoded) {
    const uint32_t zero[16] = {};
    const uint32_t ones[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const uint32_t sevens[16] = {0, 7, 0, 7, 7, 0, 7, 0, 0, 7, 0, 7, 7, 0, 7, 0};
    // Traced: 200 becomes 255 under LOW and (200 - 128) × 2 = 144 under HIGH. With alpha0 0 and
    // alpha1 100, every index-1 texel reads 100, giving 200 or 0. With both endpoints 0, index 0
    // reads 0 and index 7 reads 255, giving 255 or 254.
    static const struct {
        const char* name;
        uint32_t e0, e1;
        const uint32_t* indices;
        uint32_t mode;
        uint32_t zeroIndex, otherIndex;  // the alphas expected at index 0 and elsewhere
    } kCases[] = {
        {"constant 200, low", 200, 200, zero, IMG_UNPACK_LOW, 255, 255},
        {"constant 200, high", 200, 200, zero, IMG_UNPACK_HIGH, 144, 144},
        // Alpha0 0 yet not transparent: index 1 is alpha1, index 7 is 255.
        {"alpha0 0, alpha1 100, low", 0, 100, ones, IMG_UNPACK_LOW, 200, 200},
        {"alpha0 0, alpha1 100, high", 0, 100, ones, IMG_UNPACK_HIGH, 0, 0},
        {"0 and 255, low", 0, 0, sevens, IMG_UNPACK_LOW, 0, 255},
        {"0 and 255, high", 0, 0, sevens, IMG_UNPACK_HIGH, 0, 254},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        uint32_t indices[16];
        memcpy(indices, c.indices, sizeof indices);
        // The indices are copied into a local array because Dxt5Block takes a reference to an
        // array of sixteen, which the table's pointer cannot bind to.
        std::vector<uint8_t> block = Dxt5Block(c.e0, c.e1, indices);
        const std::vector<uint8_t> original = block;
        Unpack(block, IMG_FORMAT_DXT5, {4, 4}, c.mode);
        std::vector<uint32_t> alphas = Alphas(block.data());
        for (uint32_t k = 0; k < 16; ++k)
            EXPECT_EQ(c.indices[k] == 0 ? c.zeroIndex : c.otherIndex, alphas[k]) << "texel " << k;
        // Bytes 8 to 15, the colour half, must survive unpacking untouched.
        EXPECT_TRUE(std::equal(original.begin() + 8, original.end(), block.begin() + 8));
    }
}

TEST(ImgUnpack, EveryLevelIsUnpacked) {
    // "DXT5" 8 x 4: two blocks, then one each for 4 x 2, 2 x 1 and 1 x 1.
    ImgBuffer buffer = ImgAlloc(IMG_FORMAT_DXT5, {8, 4}, 4);
    // Blocks per level: 8 × 4 is two 4 × 4 blocks, and each smaller level still takes one whole
    // block.
    const uint32_t blocks[4] = {2, 1, 1, 1};
    const uint32_t zero[16] = {};
    const std::vector<uint8_t> block = Dxt5Block(200, 200, zero);
    for (uint32_t level = 0; level < 4; ++level)
        for (uint32_t b = 0; b < blocks[level]; ++b)
            memcpy(buffer[level] + 16 * b, block.data(), 16);
    // HIGH maps each block's constant 200 to 144, so finding 144 at every level shows the unpacker
    // reached all four.
    ImgUnpack(buffer, IMG_FORMAT_DXT5, {8, 4}, 4, IMG_UNPACK_HIGH);
    for (uint32_t level = 0; level < 4; ++level) {
        for (uint32_t b = 0; b < blocks[level]; ++b) {
            SCOPED_TRACE(testing::Message() << "level " << level << " block " << b);
            EXPECT_EQ(std::vector<uint32_t>(16, 144), Alphas(buffer[level] + 16 * b));
        }
    }
    ImgFree(buffer);

    // "ARGB 8888" 4 x 2: 8, 2 and 1 pixels.
    buffer = ImgAlloc(IMG_FORMAT_ARGB_8888, {4, 2}, 3);
    const uint32_t pixels[3] = {8, 2, 1};
    for (uint32_t level = 0; level < 3; ++level)
        memset(buffer[level], 100, 4 * pixels[level]);
    ImgUnpack(buffer, IMG_FORMAT_ARGB_8888, {4, 2}, 3, IMG_UNPACK_LOW);
    for (uint32_t level = 0; level < 3; ++level) {
        for (uint32_t i = 0; i < pixels[level]; ++i) {
            SCOPED_TRACE(testing::Message() << "level " << level << " pixel " << i);
            EXPECT_EQ(100, buffer[level][4 * i]);
            EXPECT_EQ(200, buffer[level][4 * i + 3]);
        }
    }
    ImgFree(buffer);
}

TEST(ImgUnpack, FormatsWithoutUnpackerAreLeftAlone) {
    // Formats come from texture files: these are logged and not changed.
    for (ImgFormat f : {IMG_FORMAT_XRGB_8888, IMG_FORMAT_ARGB_4444, IMG_FORMAT_A_8, IMG_FORMAT_DXT3,
                        IMG_FORMAT_DXT4, IMG_FORMAT_DXTA}) {
        SCOPED_TRACE(ImgFormatName(f));
        std::vector<uint8_t> bytes(64);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 37 + 11);
        const std::vector<uint8_t> original = bytes;
        Unpack(bytes, f, {4, 4}, IMG_UNPACK_LOW);
        EXPECT_TRUE(bytes == original);
    }
}

TEST(ImgUnpackDeathTest, Misuse) {
    std::vector<uint8_t> bytes(16);
    uint8_t* levels[1] = {bytes.data()};
    // A mode of 2 and, separately, a level count of 0 must each end the process with status 1 and
    // output naming ImgUnpack.
    EXPECT_EXIT(ImgUnpack(levels, IMG_FORMAT_ARGB_8888, {2, 2}, 1, 2), testing::ExitedWithCode(1), "ImgUnpack");
    EXPECT_EXIT(ImgUnpack(levels, IMG_FORMAT_ARGB_8888, {2, 2}, 0, IMG_UNPACK_LOW), testing::ExitedWithCode(1),
                "ImgUnpack");
}
