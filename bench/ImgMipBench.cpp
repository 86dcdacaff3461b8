/*
 * Times mip chain generation with ImgMipGenerate for ARGB 8888, DXT1 and DXT5, against stb's box
 * filter run level by level on ARGB 8888 chains of the same sizes. A second benchmark times
 * enlarging 1024 to 1536 with ImgResample, against stb's Catmull-Rom filter. Every input is filled
 * with the same seeded random bytes, so each run sees identical data.
 */
#include "Bench.h"
#include "Crc.h"
#include "ImgMem.h"
#include "ImgMip.h"
#include "ImgScale.h"
#include <cstdio>
#include <random>
#include <vector>

// stb_image_resize (Debian's libstb-dev) is the yardstick: its box filter
// for the chains (it has no block formats, so the block chains stand beside
// an "ARGB 8888" chain of the same size), Catmull-Rom for the enlargement.
#include "StbWarningsOff.h"
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>
#include "StbWarningsOn.h"

static void FillRandom(uint8_t* bytes, uint64_t count) {
    // A fixed seed, so every call writes the same bytes.
    std::mt19937 rng(38);
    for (uint64_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(rng());
}

// Our whole chain below level 0.
static void OursChain(const char* label, ImgFormat format, uint32_t side) {
    ImgSize size = {side, side};
    ImgBuffer image = ImgAlloc(format, size, 0);
    // Only level 0 is filled; the lower levels are made again on every iteration. For the block
    // formats the random bytes form arbitrary blocks.
    FillRandom(image[0], ImgCalcLevelBytes(format, size, 0));
    uint32_t levels = ImgCalcLevelCount(size);
    // Throughput is counted in the format's level-0 bytes, so for DXT1 and DXT5 it is their
    // compressed size, not the ARGB size.
    BenchRun(label, ImgCalcLevelBytes(format, size, 0), [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            ImgMipGenerate(image, format, &size, nullptr, 1, levels);
        // The last level is the one written last in the chain.
        BenchKeep(image[levels - 1]);
    });
    ImgFree(image);
}

// stb's box filter, level by level, on an "ARGB 8888" chain.
static void StbChain(const char* label, uint32_t side) {
    ImgSize size = {side, side};
    ImgBuffer image = ImgAlloc(IMG_FORMAT_ARGB_8888, size, 0);
    FillRandom(image[0], uint64_t(side) * side * 4);
    uint32_t levels = ImgCalcLevelCount(size);
    BenchRun(label, uint64_t(side) * side * 4, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            for (uint32_t level = 1; level < levels; ++level) {
                // Each level's side is the previous side halved: at 2048, level 1 goes from 2048
                // to 1024.
                int from = int(side >> (level - 1)), to = int(side >> level);
                stbir_resize_uint8_generic(image[level - 1], from, from, 0, image[level], to, to, 0, 4, 3, 0,
                                           STBIR_EDGE_WRAP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
            }
        }
        BenchKeep(image[levels - 1]);
    });
    ImgFree(image);
}

BENCH(ImgMipGenerate) {
    OursChain("ImgMipGenerate ARGB 8888 chain from 2048 x 2048", IMG_FORMAT_ARGB_8888, 2048);
    StbChain("stbir box ARGB 8888 chain from 2048 x 2048", 2048);
    OursChain("ImgMipGenerate DXT1 chain from 1024 x 1024", IMG_FORMAT_DXT1, 1024);
    OursChain("ImgMipGenerate DXT5 chain from 1024 x 1024", IMG_FORMAT_DXT5, 1024);
    StbChain("stbir box ARGB 8888 chain from 1024 x 1024", 1024);
}

BENCH(ImgResample) {
    const uint32_t from = 1024, to = 1536;
    std::vector<uint32_t> source(from * from), out(to * to);
    // Random bytes fill every channel, alpha included.
    FillRandom(reinterpret_cast<uint8_t*>(source.data()), source.size() * 4);
    BenchRun("ImgResample 1024 x 1024 to 1536 x 1536, a = 0.5", uint64_t(from) * from * 4, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            ImgResample(out.data(), {to, to}, source.data(), {from, from}, 0.5f);
        BenchKeep(out.data());
    });
    // A faster resampling must give the same pixels.
    printf("  %-44s %08x\n", "ImgResample output CRC-32", CrcCompute(0, out.data(), uint32_t(out.size() * 4)));
    // Counted, like ImgResample, in source bytes, so the two figures compare directly.
    BenchRun("stbir Catmull-Rom 1024 x 1024 to 1536 x 1536", uint64_t(from) * from * 4, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            stbir_resize_uint8_generic(reinterpret_cast<const unsigned char*>(source.data()), int(from), int(from),
                                       0, reinterpret_cast<unsigned char*>(out.data()), int(to), int(to), 0, 4, 3,
                                       0, STBIR_EDGE_WRAP, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR,
                                       nullptr);
        BenchKeep(out.data());
    });
}
