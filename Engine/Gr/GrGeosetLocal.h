#pragma once
#include "Array.h"
#include "GrGeoset.h"
#include "GrId.h"

// The geometry behind a geoset, shared with the back end: never changed
// after it is made; new indices come in a new data object.
class GrGeosetData final : public CRefObject {
public:
    Array<uint16_t> indices;        // three per triangle
    uint32_t activeGroups = 0;      // leading groups in use
    uint32_t activeVertices = 0;    // leading vertices in use
    Array<uint8_t> vertices;        // vertexCount x stride bytes
    Array<uint32_t> groupSizes;     // vertices per group, stored group after group
    Array<uint32_t> matrixCounts;   // palette entries per group, 1 to 4
    Array<uint32_t> matrixIndices;  // palette indices, group after group
    GrFvf format = 0;
    uint32_t vertexCount = 0;
    uint32_t stride = 0;
    uint32_t matrixLimit = 0;       // 1 + the largest palette index
};

class GrGeoset final : public CIGrIdObject {
public:
    ~GrGeoset() override;
    GrGeosetData* data = nullptr;  // one reference held
};
