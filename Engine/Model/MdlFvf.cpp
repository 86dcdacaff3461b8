/*
 * Converts vertex component codes from the model file's numbering to the engine's, builds a
 * geoset's model code and vertex size, and packs separate component arrays into interleaved engine
 * vertices. MdlFvfBuild makes a model code, and the engine code that MdlFvfToEngine maps it to
 * gives the vertex size. MdlFvfFill then writes each component the code carries at its engine
 * offset, and MdlFvfTexCoordsMatch compares two of those interleaved vertices.
 */
#include "MdlFvf.h"
#include "EdError.h"
#include <cmath>
#include <cstring>

GrFvf MdlFvfToEngine(uint32_t code) {
    // The low four bits pass through unchanged. Tangent and binormal (0x1000, 0x2000) move down to
    // 0x10 and 0x20, and texture set k moves from 0x10 << k to 0x100 << k. Example: 0x1015
    // (position, normal, set 0, tangent) gives 0x5 | 0x10 | 0x100 = 0x115.
    return uint16_t((code & 0x000F) | (((code >> 12) << 4) & 0x30) | (((code >> 4) << 8) & 0xFF00));
}

void MdlFvfBuild(bool normals, bool tangents, bool binormals, bool groupFlag, uint32_t texSets, uint32_t groups,
                 uint32_t* modelCode, uint32_t* vertexSize) {
    ASSERT(texSets <= 8);
    // Texture sets take the low texSets bits from 0x10 up: 3 sets give 0x7 << 4 = 0x70, and 8 sets
    // give 0xFF0, which stays below the tangent bit.
    uint32_t code = kMdlFvfPosition | (((1u << texSets) - 1) << 4);
    if (normals)
        code |= kMdlFvfNormal;
    if (tangents)
        code |= kMdlFvfTangent;
    if (binormals)
        code |= kMdlFvfBinormal;
    if (groupFlag || groups > 1)
        code |= kMdlFvfGroup;
    *modelCode = code;
    *vertexSize = GrFvfStride(MdlFvfToEngine(code));
}

// One component of size bytes per vertex, copied from a packed source array.
static void FillComponent(uint8_t* vertices, GrFvf code, GrFvf bit, uint32_t size, uint32_t vertexSize,
                          uint32_t vertexCount, const void* source) {
    uint32_t offset = GrFvfOffset(code, bit);
    ASSERT(offset + size <= vertexSize && size % 4 == 0);
    ASSERT(source || !vertexCount);
    const uint8_t* from = static_cast<const uint8_t*>(source);
    uint8_t* to = vertices + offset;
    // Copies of a size the compiler knows become plain moves, not calls.
    if (size == 12) {
        for (uint32_t i = 0; i < vertexCount; ++i)
            memcpy(to + i * vertexSize, from + i * 12, 12);
    } else if (size == 8) {
        for (uint32_t i = 0; i < vertexCount; ++i)
            memcpy(to + i * vertexSize, from + i * 8, 8);
    } else {
        for (uint32_t i = 0; i < vertexCount; ++i)
            memcpy(to + i * vertexSize, from + i * size, size);
    }
}

void MdlFvfFill(void* vertices, GrFvf code, uint32_t vertexSize, uint32_t vertexCount, const float* positions,
                const float* normals, const float* tangents, const float* binormals, const float* const* texSets,
                uint32_t groupCount, const uint16_t* groupCounts) {
    uint8_t* out = static_cast<uint8_t*>(vertices);
    if (code & GR_FVF_POSITION)
        FillComponent(out, code, GR_FVF_POSITION, 12, vertexSize, vertexCount, positions);
    if (code & GR_FVF_NORMAL)
        FillComponent(out, code, GR_FVF_NORMAL, 12, vertexSize, vertexCount, normals);
    for (uint32_t k = 0; k < 8; ++k)
        if (code & GrFvfTexcoord(k))
            FillComponent(out, code, GrFvfTexcoord(k), 8, vertexSize, vertexCount, texSets[k]);
    if (code & GR_FVF_TANGENT)
        FillComponent(out, code, GR_FVF_TANGENT, 12, vertexSize, vertexCount, tangents);
    if (code & GR_FVF_BINORMAL)
        FillComponent(out, code, GR_FVF_BINORMAL, 12, vertexSize, vertexCount, binormals);
    if (code & GR_FVF_MATRIX_INDEX) {
        uint32_t offset = GrFvfOffset(code, GR_FVF_MATRIX_INDEX);
        ASSERT(offset + 4 <= vertexSize);
        for (uint32_t i = 0; i < vertexCount; ++i)
            memset(out + i * vertexSize + offset, 0, 4);
        // Groups take consecutive runs of vertices. With groupCounts {3, 2} and 6 vertices,
        // vertices 0-2 get 0, vertices 3-4 get 1, and vertex 5 keeps the 0 written above; the loop
        // stops once the runs cover every vertex.
        uint32_t first = 0;
        for (uint32_t g = 0; g < groupCount && first < vertexCount; ++g) {
            uint32_t last = first + groupCounts[g];
            if (last > vertexCount)
                last = vertexCount;  // a run past the last vertex is cut there
            for (uint32_t i = first; i < last; ++i)
                memcpy(out + i * vertexSize + offset, &g, 4);
            first = last;
        }
    }
}

int MdlFvfTexCoordsMatch(GrFvf code, uint32_t vertexSize, const void* a, const void* b) {
    ASSERT(code & GR_FVF_TEXCOORD_MASK);
    const uint8_t* pa = static_cast<const uint8_t*>(a);
    const uint8_t* pb = static_cast<const uint8_t*>(b);
    // The comparison starts after the components coded in the low byte and runs in 4-byte floats
    // to the end of the vertex, so every float past them is treated as a texture coordinate.
    for (uint32_t offset = GrFvfStride(code & 0xFF); offset + 4 <= vertexSize; offset += 4) {
        float x, y;
        memcpy(&x, pa + offset, 4);
        memcpy(&y, pb + offset, 4);
        // The test is a negated <=, so a NaN on either side counts as a mismatch; 0.00390625 is
        // 1/256.
        if (!(fabsf(x - y) <= 0.00390625f))
            return 0;
    }
    return 1;
}
