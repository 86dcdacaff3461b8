#include "Bench.h"
#include "GrBound.h"
#include "GrFvf.h"
#include "GrMatrix.h"

// The vertex stride is looked up per draw and per conversion: the four
// table lookups beside a plain loop over the component bits.
BENCH(GrFvfStride) {
    static const uint8_t kSizes[16] = {12, 4, 12, 4, 12, 12, 12, 0, 8, 8, 8, 8, 8, 8, 8, 8};
    static const GrFvf kCodes[8] = {0x1, 0x105, 0x141, 0x135, 0x30F, 0xFF7F, 0x107, 0x3};
    const GrFvf* volatile codes = kCodes;
    uint32_t sink = 0;
    BenchRun("GrFvfStride, 8 codes", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            for (int k = 0; k < 8; ++k)
                sink += GrFvfStride(codes[k]);
        BenchKeep(&sink);
    });
    BenchRun("loop over the bits, 8 codes", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            for (int k = 0; k < 8; ++k)
                for (uint32_t bit = 0; bit < 16; ++bit)
                    if (codes[k] & (1u << bit))
                        sink += kSizes[bit];
        BenchKeep(&sink);
    });
}

// What a model's palette update and the render queue's culling spend per
// item: one affine product, one general inverse, one cull of a sphere.
BENCH(GrMatrixAndCull) {
    GrXform a = {{{0.8f, 0.6f, 0, 1}, {-0.6f, 0.8f, 0, 2}, {0, 0, 1, 3}}, 0x1};
    GrXform b = {{{2, 0, 0, -1}, {0, 2, 0, 0}, {0, 0, 2, 5}}, 0x2};
    GrXform out;
    BenchRun("GrMatrixMultiply", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            GrMatrixMultiply(&out, &a, &b);
            BenchKeep(&out);
        }
    });
    BenchRun("GrMatrixInvert", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            out = a;
            GrMatrixInvert(&out);
            BenchKeep(&out);
        }
    });
    static const GrPlane kView[5] = {
        {1, 0, 0, -10}, {0, 1, 0, -10}, {-1, 0, 0, -10}, {0, -1, 0, -10}, {0, 0, 1, -100}};
    GrBounds bounds = {{3, -2, 50}, 1.5f, {1, 0.8f, 0.9f}};
    float depth;
    uint32_t sink = 0;
    BenchRun("GrBoundsCull, visible sphere", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            sink += GrBoundsCull(&bounds, kView, 100, 0, nullptr, &depth);
            BenchKeep(&depth);
        }
        BenchKeep(&sink);
    });
}
