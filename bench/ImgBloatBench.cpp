/*
 * Times expanding a shipped one-level texture file into its mip chain with DnBloat, against
 * stb_image_resize halving each level from the one above and stb_dxt encoding every new level.
 * Both start from the same synthetic picture made by Picture. Ours first writes level 0 into a
 * file through ImgBltImage and ImgAtexWrite, outside the timed loop, so only the expansion is
 * timed. Both figures count the ARGB bytes of the level-0 picture, so they can be compared
 * directly.
 */
#include "Array.h"
#include "Bench.h"
#include "ImgAtex.h"
#include "ImgBloat.h"
#include "ImgBlt.h"
#include "ImgMem.h"
#include <algorithm>
#include <vector>

// The yardstick: stb_image_resize halves through the chain and stb_dxt
// encodes every new level (Debian's libstb-dev; stb_dxt's code is compiled
// in by the block encoder's benchmark).
#include "StbWarningsOff.h"
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>
#include <stb_dxt.h>
#include "StbWarningsOn.h"

// A picture with gradients, noise and flat areas, as textures have.
static std::vector<uint32_t> Picture(uint32_t side) {
    std::vector<uint32_t> p(side * side);
    uint32_t noise = 1;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            // A linear congruential step; its high bits feed blue and the noisy alpha.
            noise = noise * 1103515245 + 12345;
            // Red and green are gradients across x and y (0 to 254, since x stays below side);
            // blue is 6 bits of noise, 0 to 63.
            uint32_t r = x * 255 / side, g = y * 255 / side, b = (noise >> 24) & 0x3f;
            // Alpha is noisy in the 64-pixel squares whose coordinates sum to a multiple of 3, and
            // opaque everywhere else.
            uint32_t a = (x / 64 + y / 64) % 3 ? 0xff : (noise >> 16) & 0xff;
            // Squares of 32 pixels whose coordinates sum to a multiple of 7 turn flat grey, with
            // their alpha kept.
            if ((x / 32 + y / 32) % 7 == 0)
                r = g = b = 0x40;
            p[y * side + x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return p;
}

// The shipped file: level 0 only.
static std::vector<uint8_t> Shipped(ImgFormat format, const std::vector<uint32_t>& pixels, uint32_t side) {
    ImgBuffer image = ImgAlloc(format, {side, side}, 0);
    const uint8_t* from[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
    ImgBltImage(image, nullptr, format, nullptr, from, nullptr, IMG_FORMAT_ARGB_8888, nullptr, {side, side}, 1, 0,
                nullptr);
    Array<uint8_t> out;
    // Only one level is written, so DnBloat has every smaller level still to make.
    ImgAtexWrite(image, format, {side, side}, 1, "ATEX", &out);
    // The bytes are copied out so that the Array can be freed here.
    std::vector<uint8_t> file(out.Data(), out.Data() + out.Count());
    out.Free();
    ImgFree(image);
    return file;
}

static void Ours(const char* label, ImgFormat format, uint32_t side) {
    std::vector<uint8_t> file = Shipped(format, Picture(side), side);
    Array<uint8_t> out;
    BenchRun(label, uint64_t(side) * side * 4, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            DnBloat(uint32_t(file.size()), file.data(), &out, nullptr);
        BenchKeep(out.Data());
    });
    out.Free();
}

// The same work with stb: each level halved from the one above, then
// encoded block by block (texels past a small level's edge repeat it).
static void Stb(const char* label, bool alpha, uint32_t side) {
    std::vector<uint32_t> pixels = Picture(side);
    // levels[0] is the picture itself, followed by one empty vector per halving down to 1: for
    // 1024 that is 512 to 1, eleven levels in all.
    std::vector<std::vector<uint32_t>> levels(1, pixels);
    for (uint32_t s = side / 2; s; s /= 2)
        levels.emplace_back(s * s);
    // One buffer is reused by every level: side * side bytes is four times the largest new level's
    // DXT5 blocks (512 x 512 texels, 16,384 blocks of 16 bytes, 262,144 bytes at side 1024).
    std::vector<uint8_t> blocks(side * side);
    BenchRun(label, uint64_t(side) * side * 4, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            for (uint32_t level = 1; level < levels.size(); ++level) {
                uint32_t from = side >> (level - 1), to = side >> level;
                // Four channels with alpha at byte 3, which is the top byte of a little-endian
                // ARGB word; wrapped edges and a linear colour space.
                stbir_resize_uint8_generic(reinterpret_cast<const unsigned char*>(levels[level - 1].data()),
                                           int(from), int(from), 0,
                                           reinterpret_cast<unsigned char*>(levels[level].data()), int(to), int(to),
                                           0, 4, 3, 0, STBIR_EDGE_WRAP, STBIR_FILTER_CATMULLROM,
                                           STBIR_COLORSPACE_LINEAR, nullptr);
                uint8_t* out = blocks.data();
                // Levels of 2 and 1 texels still get one block each, because the loops start at 0.
                for (uint32_t by = 0; by < to; by += 4) {
                    for (uint32_t bx = 0; bx < to; bx += 4) {
                        uint32_t texels[16];
                        for (uint32_t k = 0; k < 16; ++k)
                            texels[k] = levels[level][std::min(by + k / 4, to - 1) * to +
                                                      std::min(bx + k % 4, to - 1)];
                        stb_compress_dxt_block(out, reinterpret_cast<const unsigned char*>(texels), alpha ? 1 : 0,
                                               STB_DXT_NORMAL);
                        // DXT5 blocks take 16 bytes and DXT1 blocks take 8.
                        out += alpha ? 16 : 8;
                    }
                }
            }
        }
        BenchKeep(blocks.data());
    });
}

BENCH(DnBloat) {
    // Each of our runs is followed by stb's run on the same format and size.
    Ours("DnBloat DXT1 1024 x 1024 to the chain", IMG_FORMAT_DXT1, 1024);
    Stb("stbir + stb_dxt DXT1 1024 x 1024 chain", false, 1024);
    Ours("DnBloat DXT5 1024 x 1024 to the chain", IMG_FORMAT_DXT5, 1024);
    Stb("stbir + stb_dxt DXT5 1024 x 1024 chain", true, 1024);
}
