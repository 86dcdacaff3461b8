/*
 * Writes level 0 as a headerless copy of its bytes, width x height x bits per pixel / 8 long.
 */
#include "ImgRaw.h"
#include "EdError.h"
#include <cstring>

int ImgRawWrite(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                Array<uint8_t>* out) {
    (void)palette;
    ASSERT(out);
    if (levels != 1 || !image || (ImgFormatFlags(format) & IMG_FORMAT_FLAG_PALETTE))
        return 0;
    // Formed in 64 bits: a large level's bit count does not fit 32.
    uint64_t length = uint64_t(size.width) * size.height * ImgFormatBitsPerPixel(format) / 8;
    if (length > 0xFFFFFFFFu)
        return 0;
    out->Clear();
    // A zero-pixel image gives an empty output and copies nothing.
    if (length)
        memcpy(out->Grow(uint32_t(length)), image[0], size_t(length));
    return 1;
}
