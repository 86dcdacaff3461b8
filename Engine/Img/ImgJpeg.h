#pragma once
#include <cstdint>
#include "Array.h"
#include "ImgFmt.h"
#include "ImgMem.h"

// JPEG files are written by the system's GDI+ ("gdiplus.dll", loaded on
// the first write and kept until the process ends) at quality 95; they
// are never read. Without GDI+ or its JPEG encoder every write gives 0.
// One thread at a time.

// Appends a JPEG file of level 0 to the output. Only "XRGB 8888", one
// level and a size with a side above 0; anything else gives 0 without
// touching GDI+. 0 also when GDI+ fails; bytes it had already written
// stay in the output.
int ImgJpegWrite(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                 Array<uint8_t>* out);
