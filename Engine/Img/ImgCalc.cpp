#include "ImgMem.h"
#include "EdError.h"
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
    return k + 1 + extra;
}

uint64_t ImgCalcLevelBytesBits(uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t level) {
    ASSERT(bitsPerPixel);
    ASSERT(IsPowerOfTwo(blockSize.width) && IsPowerOfTwo(blockSize.height));
    ASSERT(size.width && size.height);
    uint64_t w = level < 32 ? size.width >> level : 0;
    uint64_t h = level < 32 ? size.height >> level : 0;
    w = w ? w : 1;
    h = h ? h : 1;
    w = (w + blockSize.width - 1) & ~uint64_t(blockSize.width - 1);
    h = (h + blockSize.height - 1) & ~uint64_t(blockSize.height - 1);
    return w * h * bitsPerPixel / 8;
}

uint64_t ImgCalcLevelBytes(ImgFormat format, ImgSize size, uint32_t level) {
    return ImgCalcLevelBytesBits(ImgFormatBitsPerPixel(format), ImgFormatBlockSize(format), size, level);
}
