#pragma once
#include "RtlMath.h"
#include <cstdint>

// Vertex format code: which components a vertex carries. Present components
// lie in the order of these bits, tightly packed, so the code alone fixes
// the stride and every offset. Codes are plain values; nobody owns them.
using GrFvf = uint32_t;
enum : GrFvf {
    GR_FVF_POSITION = 0x1,      // 3 floats
    GR_FVF_MATRIX_INDEX = 0x2,  // u32: index in bits 0-7, bits 8-31 kept zero; only with the position
    GR_FVF_NORMAL = 0x4,        // 3 floats
    GR_FVF_COLOR = 0x8,         // ARGB word
    GR_FVF_TANGENT = 0x10,      // 3 floats
    GR_FVF_BINORMAL = 0x20,     // 3 floats
    // Normal, tangent and binormal as three packed words (GrFvfPackUnit);
    // never together with the three float vectors.
    GR_FVF_PACKED_FRAME = 0x40,
    // Texture coordinate set i (two floats) is bit 0x100 << i. Sets are used
    // as a run from set 0: the device counts them by the highest bit.
    GR_FVF_TEXCOORD_MASK = 0xFF00,
};
constexpr GrFvf GrFvfTexcoord(uint32_t set) { return 0x100u << set; }

// Bytes per vertex: 0 for code 0, at most 132. Bit 0x80 and bits 16-31
// carry nothing and are ignored.
uint32_t GrFvfStride(GrFvf code);
// Byte offset of one component (a single bit of the code) in a vertex of
// that code: the size of the components before it.
uint32_t GrFvfOffset(GrFvf code, GrFvf component);

// The usual code of generated geometry: position, texture sets 0 to
// textureSetCount - 1 (0-8), the normal when withNormals is non-zero and the
// matrix index when there is more than one matrix.
void GrFvfMake(uint32_t withNormals, uint32_t textureSetCount, uint32_t matrixCount, GrFvf* code, uint32_t* stride);

// The packed frame's encoding of a unit vector, read by the device as a
// colour: x in bits 16-23, y in 8-15, z in 0-7, each component mapped from
// [-1, 1] to 0-255 (0 to 128); bits 24-31 are zero. Components outside
// [-1, 1] give bytes of no meaning.
uint32_t GrFvfPackUnit(Vec3 unit);
