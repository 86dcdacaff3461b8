#pragma once
#include <cstdint>
#include "ImgBlt.h"
#include <cstring>

// The converters behind the registry's entries, each with the contract of
// ImgBlitter::Blt. They keep no state and read only constant tables.
using ImgBltProc = void(void* destination, const uint32_t* destinationPalette, const ImgPaletteLookup* lookup,
                        uint32_t destinationPitch, const void* source, const uint32_t* sourcePalette,
                        uint32_t sourcePitch, const ImgSize* size);

ImgBltProc ImgBltCopy8, ImgBltCopy16, ImgBltCopy24, ImgBltCopy32;
ImgBltProc ImgBltCopyBlocks8, ImgBltCopyBlocks16;

ImgBltProc ImgBltArgb4444ToArgb8888, ImgBltArgb1555ToArgb8888, ImgBltRgb888ToArgb8888,
    ImgBltRgb565ToArgb8888, ImgBltRgb555ToArgb8888, ImgBltAl88ToArgb8888, ImgBltAl44ToArgb8888,
    ImgBltAl8ToArgb8888, ImgBltL8ToArgb8888, ImgBltA8ToArgb8888, ImgBltR32fToArgb8888, ImgBltP8ToArgb8888,
    ImgBltVu88ToArgb8888, ImgBltXrgb8888ToArgb8888;

ImgBltProc ImgBltArgb8888ToXrgb8888, ImgBltArgb8888ToArgb4444, ImgBltArgb8888ToArgb1555,
    ImgBltArgb8888ToRgb888, ImgBltArgb8888ToRgb565, ImgBltArgb8888ToRgb555, ImgBltArgb8888ToAl88,
    ImgBltArgb8888ToAl44, ImgBltArgb8888ToL8, ImgBltArgb8888ToA8, ImgBltArgb8888ToP8, ImgBltArgb8888ToVu88;

ImgBltProc ImgBltP8ToRgb888, ImgBltA8ToArgb4444, ImgBltL8ToRgb565;

ImgBltProc ImgBltDxt1ToArgb8888, ImgBltDxt2ToArgb8888, ImgBltDxt3ToArgb8888, ImgBltDxt4ToArgb8888,
    ImgBltDxt5ToArgb8888, ImgBltDxtaToArgb8888, ImgBltDxtlToArgb8888, ImgBltDxtnToArgb8888;
ImgBltProc ImgBltDxt1ToRgb565, ImgBltDxt1ToL8, ImgBltDxt1ToA8, ImgBltDxt1ToArgb1555;
ImgBltProc ImgBltDxt2ToArgb4444, ImgBltDxt3ToArgb4444, ImgBltDxt4ToArgb4444, ImgBltDxt5ToArgb4444;
ImgBltProc ImgBltDxtlToRgb565, ImgBltDxtaToArgb4444;
ImgBltProc ImgBltDxtaToDxt5PreserveRgb, ImgBltDxtaToDxt3PreserveRgb, ImgBltDxtaToDxt5;

// Blends into uncompressed formats.
ImgBltProc ImgBltBlendArgb8888, ImgBltBlendArgb8888ToXrgb8888, ImgBltBlendArgb4444, ImgBltBlendArgb8888ToArgb4444,
    ImgBltBlendArgb1555, ImgBltBlendArgb8888ToArgb1555, ImgBltBlendArgb8888ToRgb888, ImgBltBlendArgb8888ToRgb565,
    ImgBltBlendArgb8888ToRgb555, ImgBltBlendAl88, ImgBltBlendAl44, ImgBltBlendArgb8888ToAl88,
    ImgBltBlendArgb8888ToAl44, ImgBltBlendAl8, ImgBltBlendArgb8888ToAl8, ImgBltBlendArgb8888ToL8, ImgBltBlendA8,
    ImgBltBlendArgb8888ToA8, ImgBltBlendP8, ImgBltBlendArgb8888ToP8;

// Encoders into block formats and the writers of part of a block.
ImgBltProc ImgBltArgb8888ToDxt1, ImgBltArgb8888ToDxt2, ImgBltArgb8888ToDxt3, ImgBltArgb8888ToDxt4,
    ImgBltArgb8888ToDxt5, ImgBltArgb8888ToDxta, ImgBltArgb8888ToDxtl, ImgBltArgb8888ToDxtn, ImgBltArgb4444ToDxt5;
ImgBltProc ImgBltArgb8888ToDxt3PreserveRgb, ImgBltArgb8888ToDxt5PreserveRgb, ImgBltArgb8888ToDxt1PreserveRgb,
    ImgBltArgb8888ToDxt1PreserveAlpha;

// Blends into block formats from uncompressed sources.
ImgBltProc ImgBltBlendArgb8888ToDxt1, ImgBltBlendArgb8888ToDxt2, ImgBltBlendArgb8888ToDxt3,
    ImgBltBlendArgb8888ToDxt4, ImgBltBlendArgb8888ToDxt5, ImgBltBlendArgb8888ToDxta, ImgBltBlendArgb8888ToDxtl;
ImgBltProc ImgBltBlendArgb8888ToDxt1PreserveAlpha, ImgBltBlendArgb8888ToDxt2PreserveAlpha,
    ImgBltBlendArgb8888ToDxt3PreserveAlpha, ImgBltBlendArgb8888ToDxt4PreserveAlpha,
    ImgBltBlendArgb8888ToDxt5PreserveAlpha, ImgBltBlendArgb8888ToDxtaPreserveAlpha,
    ImgBltBlendArgb8888ToDxtlPreserveAlpha, ImgBltBlendArgb4444ToDxt5;

// Blends between block formats.
ImgBltProc ImgBltBlendDxt1, ImgBltBlendDxt1PreserveAlpha, ImgBltBlendDxt2, ImgBltBlendDxt2PreserveAlpha,
    ImgBltBlendDxt3, ImgBltBlendDxt3PreserveAlpha, ImgBltBlendDxt4, ImgBltBlendDxt4PreserveAlpha, ImgBltBlendDxt5,
    ImgBltBlendDxt5PreserveAlpha, ImgBltBlendDxt5PreserveRgb, ImgBltBlendDxt2ToDxt3,
    ImgBltBlendDxt2ToDxt3PreserveAlpha, ImgBltBlendDxt2ToDxt1, ImgBltBlendDxt3ToDxt1,
    ImgBltBlendDxt5ToDxt1PreserveAlpha;

// Transcoders that work on blocks only.
ImgBltProc ImgBltDxt1ToDxt3, ImgBltDxt1ToDxt5, ImgBltDxt3ToDxt1, ImgBltDxt5ToDxt3, ImgBltDxtlToDxt1,
    ImgBltDxt1ToDxt1PreserveRgb, ImgBltCopyBlockAlpha16;

#define IMG_BLT_DEFINE(name)                                                                                   \
    void name(void* destination, const uint32_t* destinationPalette, const ImgPaletteLookup* lookup,        \
              uint32_t destinationPitch, const void* source, const uint32_t* sourcePalette,                  \
              uint32_t sourcePitch, const ImgSize* size)

namespace Img {

// The caller's level pitches, or else the tight ones, worked out into local.
inline const uint32_t* LevelPitches(const uint32_t* pitches, ImgFormat format, uint32_t width, uint32_t levels,
                                    uint32_t* local) {
    if (pitches)
        return pitches;
    ImgBltLevelPitches(format, width, levels, local);
    return local;
}

// Pixels as little-endian words of 1 to 4 bytes; rows need not be aligned.
template <uint32_t Bytes>
inline uint32_t Load(const uint8_t* p) {
    uint32_t v = 0;
    memcpy(&v, p, Bytes);
    return v;
}

template <uint32_t Bytes>
inline void Store(uint8_t* p, uint32_t v) {
    memcpy(p, &v, Bytes);
}

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// R and B through 8 to 5 bits, G through 8 to 6.
inline uint32_t ToRgb565(uint32_t p) {
    return uint32_t(ImgPrecTable.from8to5[(p >> 16) & 0xff]) << 11 |
           uint32_t(ImgPrecTable.from8to6[(p >> 8) & 0xff]) << 5 | ImgPrecTable.from8to5[p & 0xff];
}

// The three colour channels mixed at a source level: [level][source] +
// [15 - level][destination]; the alpha byte of the result is 0.
inline uint32_t BlendColour(uint32_t destination, uint32_t source, uint32_t level) {
    const uint8_t* from = ImgBlendTable.entry[level];
    const uint8_t* onto = ImgBlendTable.entry[15 - level];
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8)
        out |= uint32_t(from[(source >> shift) & 0xff] + onto[(destination >> shift) & 0xff]) << shift;
    return out;
}

}  // namespace Img
