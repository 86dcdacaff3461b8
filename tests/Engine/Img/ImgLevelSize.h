#pragma once
#include "ImgFmt.h"
#include <algorithm>
#include <cstdint>

// The size of a level of a chain: halved per level, never below 1.
inline ImgSize LevelSize(ImgSize size, uint32_t level) {
    return {std::max(size.width >> level, 1u), std::max(size.height >> level, 1u)};
}
