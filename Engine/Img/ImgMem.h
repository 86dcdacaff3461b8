#pragma once
#include <cstdint>
#include "ImgFmt.h"

// An image with all its mip levels in one heap block: S level slots (slot n
// holds level n's address, the first null slot ends the chain), then a
// 1,024-byte palette when one was asked for, then the levels from the
// smallest to the largest, each at a multiple of 4 from the block start.
// S = max(levels + 5, 12), so levels can be added at the top without moving
// the slots, and the small levels keep their offsets when the top changes.
// Level n of {w, h} is {max(1, w >> n), max(1, h >> n)}; block formats round
// each side up to the block. Rows are packed.
using ImgBuffer = uint8_t**;
// Six face pointers, then six faces, each laid out as an ImgBuffer without
// a palette.
using ImgCubeBuffer = ImgBuffer*;

// Wherever a level count is asked for, 0 means every level of the size and
// a larger count than the size has is cut to it. Sizes must have no zero
// side. Each operation also has a form by bits per pixel and block size
// (sides non-zero powers of two) for layouts that no format names.

uint32_t ImgCalcLevelCount(ImgSize size);
// 64 bits: the largest sizes take more than 4 GiB per level.
uint64_t ImgCalcLevelBytes(ImgFormat format, ImgSize size, uint32_t level);
uint64_t ImgCalcLevelBytesBits(uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t level);

// The largest image that content may ask for: no side above 16,384 and
// 256 MiB for all levels together. Sizes from files pass here before any
// allocation; 0 (with a log line naming the caller) refuses a zero side,
// a longer side or a larger chain. The total binds first: a full chain of
// 16,384 x 16,384 "DXT5" (341 MiB) is refused, of "DXT1" (171 MiB) taken.
constexpr uint32_t kImgMaxSide = 16384;
constexpr uint64_t kImgMaxBytes = uint64_t(256) << 20;
int ImgCalcSizeIsAcceptable(ImgFormat format, ImgSize size, const char* caller);

// Not cleared. With a palette out-pointer, a palette format gets its palette
// (its address stored there); any other format stores null there. A layout
// that would not fit one heap block is an assertion: sizes from files are
// refused before they get here.
ImgBuffer ImgAlloc(ImgFormat format, ImgSize size, uint32_t levels, uint32_t** palette = nullptr);
ImgBuffer ImgAllocBits(uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t levels);
// Also releases a six-face buffer. Null is ignored.
void ImgFree(void* buffer);
ImgCubeBuffer ImgAllocCube(ImgFormat format, ImgSize size, uint32_t levels);
ImgCubeBuffer ImgAllocCubeBits(uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t levels);

// Grows or shrinks the chain at its top to the new size of level 0 (twice
// the old to add a level, half to drop one); levels shared with the old
// chain keep their bytes, new ones are not cleared. Stays where it is when
// the heap can resize the block in place, else moves (the old address is
// then freed). No palette formats.
ImgBuffer ImgResizeLevels(ImgBuffer buffer, ImgFormat format, ImgSize size, uint32_t levels);
ImgBuffer ImgResizeLevelsBits(ImgBuffer buffer, uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size,
                              uint32_t levels);

// 1 when the block is exactly what ImgAlloc builds for these arguments
// (slot count aside), else 0. Null gives 0. The palette flag counts only
// for palette formats.
int ImgIsValid(const void* buffer, ImgFormat format, ImgSize size, uint32_t levels, int palette);
int ImgIsValidBits(const void* buffer, uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t levels);
int ImgIsValidCube(const void* buffer, ImgFormat format, ImgSize size, uint32_t levels);
int ImgIsValidCubeBits(const void* buffer, uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size,
                       uint32_t levels);
