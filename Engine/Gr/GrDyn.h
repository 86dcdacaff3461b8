#pragma once
#include "Array.h"
#include "GrBound.h"
#include "GrFvf.h"
#include "GrId.h"
#include "GrMatrix.h"
#include "Handle.h"
#include <cstdint>

// Dynamic geometry: objects whose vertices change from frame to frame
// (vertex sets that game code rewrites, cloth, particle and streak effects).
// They keep their vertices on the front end; the back end asks them, by id
// (type 2), for their format and counts, sizes its buffers and lets them
// write straight into them. Their handles carry the key 'grgm', like
// geometry sets. Drawing thread only.

// The base of every kind. Matrix groups as for geometry sets: matrixCounts
// palette entries per group, taken in order from matrixIndices.
class CIGrDynGeometry : public CIGrIdObject {
public:
    // One group of one palette entry.
    explicit CIGrDynGeometry(uint32_t matrixIndex);
    // groupCount 0 means 1; missing counts are 1, missing indices 0; at
    // least groupCount indices.
    CIGrDynGeometry(uint32_t groupCount, const uint32_t* counts, uint32_t indexCount, const uint32_t* indices);

    // The tag of the model the object follows; 0 unless a kind says.
    virtual uint32_t GetModelTag() { return 0; }
    virtual GrFvf GetVertexFormat() = 0;
    // Writes the vertices (and indices) into back-end memory. palette: the
    // draw item's records, the object's world matrix first; view: the view
    // object's camera matrix; *preTransformed: 1 when the vertices were
    // placed in world space (drawn with an identity world matrix).
    virtual void OutputVertices(uint32_t vertexCount, void* vertices, GrFvf format, uint32_t indexCount,
                                uint16_t* indices, const GrXform* palette, const GrXform* view,
                                uint32_t* preTransformed, uint32_t extra) = 0;
    // 0: a draw without indices.
    virtual uint32_t GetIndexCount() { return 0; }
    virtual uint32_t GetVertexCount() = 0;

    GrBounds bounds{};  // all zero when not set
    Array<uint32_t> matrixCounts;
    Array<uint32_t> matrixIndices;
    uint32_t matrixLimit = 1;  // the largest palette index + 1
    uint32_t groupCount = 1;
};

// Bounds from the corners; cleared when a corner lies beyond +-1,000,000
// (a coordinate of no meaning there gives no bounds rather than wrong ones).
void GrDynGeometrySetBounds(CIGrDynGeometry* object, Vec3 min, Vec3 max);
void GrDynGeometryClearBounds(CIGrDynGeometry* object);
// groupCount copies of the bounds, one per group.
void GrDynGeometryCopyGroupBounds(const CIGrDynGeometry* object, GrBounds* out);
void GrDynGeometryGetMatrixGroups(const CIGrDynGeometry* object, const uint32_t** counts, const uint32_t** indices);

// Dynamic vertex sets: game code locks, writes and unlocks vertices and
// 16-bit indices; the format is fixed at creation. The two locks are
// independent; each is taken at most once at a time.
using HGrDynaset = HHandle;  // type "HGrDynaset", access key 'grgm'

// Interactive thread only. Every caller passes palette index 0.
HGrDynaset GrDynasetCreate(GrFvf format, uint32_t matrixIndex);
// Room for vertexCount vertices; the leading vertices of the last lock
// survive (capacity is never given back).
void* GrDynasetLockVertices(HGrDynaset dynaset, uint32_t vertexCount);
// Sets the bounds from the corners of what was written. Returns 0.
uint32_t GrDynasetUnlockVertices(HGrDynaset dynaset, Vec3 min, Vec3 max);
uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, uint32_t indexCount);
void GrDynasetUnlockIndices(HGrDynaset dynaset);
// A copy of count indices; 0 frees the index storage. Leaves the index
// lock alone.
void GrDynasetSetIndices(HGrDynaset dynaset, uint32_t count, const uint16_t* indices);
// The object behind a handle (type 2 checked).
CIGrDynGeometry* GrDynGeometryFromHandle(HHandle handle);
// The stride by which dynamic vertex sets and the back end size vertices:
// texture sets counted up to the highest one present.
uint32_t GrDynasetStride(GrFvf format);

// A developer switch, on at start: while off, model parts drawn from
// dynamic geometry stay out of every render queue (the scene without its
// cloth, particles and rewritten vertex sets).
void GrSetDynamicGeometry(uint32_t on);
uint32_t GrIsDynamicGeometryOn();

// Back-end callbacks 10 to 13, by id (type 2; the view by its id, type 3).
GrFvf GrDdiGeometryFormat(uint32_t id);
uint32_t GrDdiGeometryIndexCount(uint32_t id);
uint32_t GrDdiGeometryVertexCount(uint32_t id);
void GrDdiGeometryWrite(uint32_t vertexCount, void* vertices, GrFvf format, uint32_t indexCount, uint16_t* indices,
                        uint32_t objectId, uint32_t viewId, const GrXform* palette, uint32_t* preTransformed,
                        uint32_t extra);
