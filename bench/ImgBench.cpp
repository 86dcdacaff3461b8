/*
 * Benchmarks three image routines: building and freeing a palette lookup, converting a 256 x 256
 * image between pixel formats with ImgBltImage, and halving an image with ImgScaleHalf. Each
 * benchmark fills its input once, outside the timed loop, then gives BenchRun a lambda that
 * repeats the operation n times and hands the result to BenchKeep.
 */
#include "Bench.h"
#include "ImgBlt.h"
#include "ImgMem.h"
#include "ImgPal.h"
#include "ImgScale.h"
#include <vector>

// The image library's hot paths: a palette lookup is built for every blit
// into "P 8", and whole images go through the converters and the reducer.

BENCH(ImgPalBuildLookup) {
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xff000000 | (i * 2654435761u) >> 8;
    BenchRun("Palette lookup build (256 opaque entries)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            // A lookup is built and freed on each iteration, so the figure includes its allocation
            // as well as its filling.
            ImgPaletteLookup* lookup = ImgPalBuildLookup(palette);
            BenchKeep(lookup);
            ImgPalFreeLookup(lookup);
        }
    });
}

BENCH(ImgBltImage) {
    const ImgSize size = {256, 256};
    ImgBuffer argb = ImgAlloc(IMG_FORMAT_ARGB_8888, size, 1);
    ImgBuffer rgb565 = ImgAlloc(IMG_FORMAT_RGB_565, size, 1);
    ImgBuffer argb4444 = ImgAlloc(IMG_FORMAT_ARGB_4444, size, 1);
    for (uint32_t i = 0; i < size.width * size.height; ++i)
        reinterpret_cast<uint32_t*>(argb[0])[i] = i * 2654435761u;
    // Throughput is counted in source bytes: 256 x 256 x 4 = 262,144 per conversion.
    BenchRun("ARGB 8888 to RGB 565, 256 x 256 (source MB/s)", size.width * size.height * 4, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            ImgBltImage(rgb565, nullptr, IMG_FORMAT_RGB_565, nullptr, argb, nullptr, IMG_FORMAT_ARGB_8888, nullptr,
                        size, 1, 0, nullptr);
        BenchKeep(rgb565[0]);
    });
    // The source is whatever the previous run left in rgb565, so this run must follow that one; 2
    // bytes a pixel give 131,072 source bytes.
    BenchRun("RGB 565 to ARGB 4444 in two steps, 256 x 256 (source MB/s)", size.width * size.height * 2,
             [&](uint64_t n) {
                 for (uint64_t i = 0; i < n; ++i)
                     ImgBltImage(argb4444, nullptr, IMG_FORMAT_ARGB_4444, nullptr, rgb565, nullptr,
                                 IMG_FORMAT_RGB_565, nullptr, size, 1, 0, nullptr);
                 BenchKeep(argb4444[0]);
             });
    ImgFree(argb);
    ImgFree(rgb565);
    ImgFree(argb4444);
}

BENCH(ImgScaleHalf) {
    const ImgSize size = {256, 256};
    // The destination holds a quarter of the pixels: 128 x 128 = 16,384.
    std::vector<uint32_t> source(size.width * size.height), destination(source.size() / 4);
    for (uint32_t i = 0; i < source.size(); ++i)
        source[i] = i * 2654435761u;
    BenchRun("Half-size cubic, 256 x 256 (source MB/s)", source.size() * 4, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            ImgScaleHalf(destination.data(), source.data(), size, 1.0f);
        BenchKeep(destination.data());
    });
}
