#pragma once
#include <cstdint>
#include "ImgBlt.h"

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
