#include "Bench.h"
#include "ImgDxt.h"
#include "TrnTexBlend.h"
#include <cstdio>
#include <cstring>
#include <vector>

// The far terrain's block codec on a 1,024 x 1,024 chunk texture of three
// layers, beside stb_dxt's DXT1 encoder (Debian's libstb-dev, compiled
// into this program by ImgDxtBench.cpp) on the same decoded texels.
#include <stb_dxt.h>

namespace {

constexpr uint32_t kBlocks = 256 * 256;

uint32_t Next(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    return *state;
}

// Layer blocks: the bottom opaque, the middle and top with alpha patterns
// that are opaque, clear or mixed, as the pattern sheets give them.
std::vector<uint8_t> Layer(uint32_t seed, uint32_t layer) {
    std::vector<uint8_t> blocks(16 * kBlocks);
    uint32_t state = seed;
    for (uint32_t b = 0; b < kBlocks; ++b) {
        uint8_t* p = &blocks[16 * b];
        const uint32_t kind = layer == 0 ? 0 : Next(&state) >> 30;  // 0 opaque, 1 clear, 2 and 3 mixed
        for (uint32_t k = 0; k < 8; ++k)
            p[k] = kind == 0 ? 0xFF : kind == 1 ? 0 : uint8_t(Next(&state) >> 24);
        for (uint32_t k = 8; k < 16; ++k)
            p[k] = uint8_t(Next(&state) >> 24);
    }
    return blocks;
}

}  // namespace

BENCH(TrnTexBlendCodec) {
    const std::vector<uint8_t> layers[3] = {Layer(1, 0), Layer(2, 1), Layer(3, 2)};
    std::vector<uint8_t> composed(8 * kBlocks);
    BenchRun("DxtComposeLayers, 1,024 x 1,024 of three layers (blocks/s)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            const uint32_t b = uint32_t(i % kBlocks);
            const uint8_t* const sources[3] = {&layers[0][16 * b], &layers[1][16 * b], &layers[2][16 * b]};
            DxtComposeLayers(sources, &composed[8 * b]);
        }
        BenchKeep(composed.data());
    });
    for (uint32_t b = 0; b < kBlocks; ++b) {
        const uint8_t* const sources[3] = {&layers[0][16 * b], &layers[1][16 * b], &layers[2][16 * b]};
        DxtComposeLayers(sources, &composed[8 * b]);
    }

    // Re-encoding: each composed block read back and encoded again, as
    // an opaque DXT3 block alone.
    std::vector<uint8_t> wrapped(16 * kBlocks, 0xFF);
    for (uint32_t b = 0; b < kBlocks; ++b)
        memcpy(&wrapped[16 * b + 8], &composed[8 * b], 8);
    BenchRun("DxtBlendLayers, one block re-encoded (blocks/s)", 0, [&](uint64_t n) {
        uint8_t out[8];
        for (uint64_t i = 0; i < n; ++i) {
            const uint8_t* const first[1] = {&wrapped[16 * (i % kBlocks)]};
            DxtBlendLayers(first, first + 1, out);
            BenchKeep(out);
        }
    });
    BenchRun("DxtDownsample2x2 of the chunk texture (output blocks/s)", 0, [&](uint64_t n) {
        uint8_t out[8];
        for (uint64_t i = 0; i < n; ++i) {
            const uint32_t k = uint32_t(i % (kBlocks / 4));
            const uint32_t bx = 2 * (k % 128), by = 2 * (k / 128);
            DxtDownsample2x2(&composed[8 * (by * 256 + bx)], 256, out);
            BenchKeep(out);
        }
    });

    // The same composed texels decoded, then stb_dxt's encoder on them.
    std::vector<uint8_t> rgba(64 * size_t(kBlocks));
    for (uint32_t b = 0; b < kBlocks; ++b) {
        uint32_t texels[16];
        uint32_t words[2];
        memcpy(words, &composed[8 * b], 8);
        ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_NONE, IMG_DXT_COLOR_PLAIN);
        for (uint32_t k = 0; k < 16; ++k) {
            uint8_t* t = &rgba[64 * size_t(b) + 4 * k];
            t[0] = uint8_t(texels[k] >> 16);
            t[1] = uint8_t(texels[k] >> 8);
            t[2] = uint8_t(texels[k]);
            t[3] = 255;
        }
    }
    BenchRun("stb_dxt DXT1 of the decoded chunk texels (blocks/s)", 0, [&](uint64_t n) {
        unsigned char out[8];
        for (uint64_t i = 0; i < n; ++i) {
            stb_compress_dxt_block(out, &rgba[64 * size_t(i % kBlocks)], 0, STB_DXT_NORMAL);
            BenchKeep(out);
        }
    });
}
