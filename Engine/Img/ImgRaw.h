#pragma once
#include <cstdint>
#include "Array.h"
#include "ImgFmt.h"
#include "ImgMem.h"

// A raw file is level 0's bytes as stored in memory, with no header:
// width x height x bits per pixel / 8 bytes (block formats by the same
// rule, so only sides that are multiples of 4 come out whole). There is
// no reader: whoever reads one must know the format and size.

// The output becomes exactly the file. 0, with the output untouched, for a
// level count other than 1, a palette format or a file above 4 GiB.
int ImgRawWrite(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                Array<uint8_t>* out);
