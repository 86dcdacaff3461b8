#pragma once
#include <cstdint>

// Whether a cloth simulation mesh can hang: a non-empty triangle list, at
// least one locked vertex (0 to lockedCount - 1), every locked vertex on a
// triangle, and every edge reachable over edges from a locked vertex. The
// first unreachable edge is logged. Indices must be below vertexCount.
int MdlClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices, uint32_t lockedCount);
