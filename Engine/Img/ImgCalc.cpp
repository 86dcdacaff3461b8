/*
 * Computes the sizes of an image's level chain: how many levels a size has, how many bytes each
 * level takes once padded to whole blocks, and whether a whole chain fits the library's side and
 * byte limits. ImgCalcSizeIsAcceptable adds up the per-level bytes over the chain that
 * ImgCalcLevelCount gives, and logs each refusal under the caller's name.
 */
#include "ImgMem.h"
#include "EdError.h"
#include "Log.h"
#include "RtlMath.h"

static bool IsPowerOfTwo(uint32_t n) {
    return n && !(n & (n - 1));
}

uint32_t ImgCalcLevelCount(ImgSize size) {
    ASSERT(size.width && size.height);
    uint32_t m = size.width > size.height ? size.width : size.height;
    uint32_t k = MathHighestSetBit(m);
    // One level more when m is at least one and a half times 2^k.
    uint32_t extra = (!IsPowerOfTwo(m) && ((m >> (k - 1)) & 1)) ? 1 : 0;
    // For m = 6, k is 2 and bit 1 of 6 is set, so the chain has 4 levels. The && keeps the k - 1
    // shift from being reached for m = 1, which is a power of two.
    return k + 1 + extra;
}

uint64_t ImgCalcLevelBytesBits(uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t level) {
    ASSERT(bitsPerPixel);
    ASSERT(IsPowerOfTwo(blockSize.width) && IsPowerOfTwo(blockSize.height));
    ASSERT(size.width && size.height);
    // Shifting a 32-bit side by 32 or more is undefined, so such levels go straight to the 1-pixel
    // floor.
    uint64_t w = level < 32 ? size.width >> level : 0;
    uint64_t h = level < 32 ? size.height >> level : 0;
    w = w ? w : 1;
    h = h ? h : 1;
    // The mask rounds up only because block sides are powers of two. For example, level 1 of 10x6
    // is 5x3; with 4x4 blocks that becomes 8x4, which is 16 bytes at 4 bits per pixel.
    w = (w + blockSize.width - 1) & ~uint64_t(blockSize.width - 1);
    h = (h + blockSize.height - 1) & ~uint64_t(blockSize.height - 1);
    return w * h * bitsPerPixel / 8;
}

uint64_t ImgCalcLevelBytes(ImgFormat format, ImgSize size, uint32_t level) {
    return ImgCalcLevelBytesBits(ImgFormatBitsPerPixel(format), ImgFormatBlockSize(format), size, level);
}

int ImgCalcSizeIsAcceptable(ImgFormat format, ImgSize size, const char* caller) {
    ASSERT(caller);
    if (!size.width || !size.height) {
        LogPrintfA(2, "%s: image of %ux%u has no pixels", caller, size.width, size.height);
        return 0;
    }
    if (size.width > kImgMaxSide || size.height > kImgMaxSide) {
        LogPrintfA(2, "%s: image of %ux%u is wider or taller than %u", caller, size.width, size.height,
                   kImgMaxSide);
        return 0;
    }
    // Every level as the buffer holds it, each rounded up to a word.
    uint64_t total = 0;
    uint32_t levels = ImgCalcLevelCount(size);
    for (uint32_t level = 0; level < levels; ++level)
        total += (ImgCalcLevelBytes(format, size, level) + 3) & ~uint64_t(3);
    if (total > kImgMaxBytes) {
        LogPrintfA(2, "%s: image of %ux%u in format %u needs %llu bytes", caller, size.width, size.height, format,
                   static_cast<unsigned long long>(total));
        return 0;
    }
    return 1;
}
