#pragma once
#include "GrFvf.h"
#include <cstdint>

// Model files number vertex components their own way: position 0x0001,
// group index 0x0002, normal 0x0004, texture set k 0x0010 << k, tangent
// 0x1000, binormal 0x2000. The engine's code (GrFvf) carries the same
// components with tangent 0x10, binormal 0x20 and texture set k 0x100 << k;
// vertices are laid out in the engine's order.
enum : uint32_t {
    kMdlFvfPosition = 0x0001,
    kMdlFvfGroup = 0x0002,
    kMdlFvfNormal = 0x0004,
    kMdlFvfTexcoord0 = 0x0010,
    kMdlFvfTangent = 0x1000,
    kMdlFvfBinormal = 0x2000,
};

GrFvf MdlFvfToEngine(uint32_t modelCode);

// The model code of a geoset with texSets (0-8) texture sets and groups
// vertex groups, and the engine size of its vertex. The group index is
// carried when groupFlag is set or there is more than one group.
void MdlFvfBuild(bool normals, bool tangents, bool binormals, bool groupFlag, uint32_t texSets, uint32_t groups,
                 uint32_t* modelCode, uint32_t* vertexSize);

// Fills vertexCount vertices of the engine code, component by component:
// positions, normals, tangents and binormals are three floats per vertex,
// texSets[k] two floats per vertex for each texture set of the code. Arrays
// of components the code lacks may be null. The group index is the ordinal
// of the run of groupCounts a vertex falls in; vertices past the runs get 0.
void MdlFvfFill(void* vertices, GrFvf engineCode, uint32_t vertexSize, uint32_t vertexCount, const float* positions,
                const float* normals, const float* tangents, const float* binormals, const float* const* texSets,
                uint32_t groupCount, const uint16_t* groupCounts);

// 1 when every texture coordinate of the two vertices differs by at most
// 1/256. The code must carry at least one texture set.
int MdlFvfTexCoordsMatch(GrFvf engineCode, uint32_t vertexSize, const void* a, const void* b);
