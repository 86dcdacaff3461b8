#pragma once
#include <cstdint>
#include "ImgFmt.h"

// The alpha of a "DXT5" texture at texture coordinate {u, v} (0 to 1 each,
// {1, 1} the last texel), read from the one block that holds the texel
// without decoding the texture. blocks is level 0. Textures come from
// content and coordinates from tiled surfaces run past 1: another format,
// null blocks, a zero side or a coordinate outside 0 to 1 (or not a
// number) answers 255, opaque. Interpolated alphas between a larger and a
// smaller endpoint round as the decoder does; between a smaller and a
// larger one they may come out 1 above the decoder's.
uint32_t ImgSampleAlpha(const void* blocks, ImgFormat format, ImgSize size, float u, float v);
