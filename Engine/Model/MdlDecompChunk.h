#pragma once
#include "Array.h"
#include <cstdint>

// The bloat's conversions of shipped model chunks into their working form,
// callable on a chunk's bytes. Each appends the working chunk to out and
// returns 1, or returns 0 on anything the shipped chunk cannot hold (out
// then holds a partial chunk, which the caller empties).

// Shipped geometry (3000) to working geometry (4000). headerWord receives
// the geometry flag word of the header (+36), 0 when the chunk has none.
int ModelDecompGeometry(const void* shipped, uint32_t size, Array<uint8_t>* out, uint32_t* headerWord);

// Whether a reduced level of detail with reducedCount indices is worth
// keeping beside a level of fullCount: fewer than 90 % of them.
bool ModelDecompLevelUsed(uint32_t reducedCount, uint32_t fullCount);
