/*
 * Implements dynamic geometry and the dynamic vertex set kind. CIGrDynGeometry's constructor fills
 * the matrix-group arrays and registers the object with the id system, so the back end can reach
 * it by id. The GrDdi functions look objects up by that id and forward to their virtual methods.
 * CIGrDynaset keeps its vertices as raw bytes in the creation format, plus 16-bit indices; game
 * code fills both through lock/unlock pairs or GrDynasetSetIndices. The back end then asks for the
 * format and counts and has OutputVertices copy the data into its buffers. A file-level switch
 * records whether dynamic geometry is drawn.
 */
#include "GrDyn.h"
#include "EdError.h"
#include "GrFvfConvert.h"
#include "GrViewLocal.h"
#include "Log.h"
#include "Prop.h"
#include <cstring>

static constexpr uint32_t kGeometryKey = HandleKey('g', 'r', 'g', 'm');

// Delegates as one group holding one entry: indexCount 1, pointing at matrixIndex.
CIGrDynGeometry::CIGrDynGeometry(uint32_t matrixIndex) : CIGrDynGeometry(1, nullptr, 1, &matrixIndex) {}

// Every group gets at least one entry, and the index table is padded with 0 to at least
// groupCount. Example: 2 groups, counts {2,1}, indices {4,0,7} give three entries and matrixLimit
// 8. The same groups with no indices give {0,0} and matrixLimit 1.
CIGrDynGeometry::CIGrDynGeometry(uint32_t groups, const uint32_t* counts, uint32_t indexCount,
                                 const uint32_t* indices) {
    groupCount = groups ? groups : 1;
    matrixCounts.Make(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g) {
        matrixCounts[g] = counts ? counts[g] : 1;
        ASSERT(matrixCounts[g]);
    }
    uint32_t entries = indexCount > groupCount ? indexCount : groupCount;
    matrixIndices.Make(entries);
    uint32_t largest = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        uint32_t index = indices && i < indexCount ? indices[i] : 0;
        matrixIndices[i] = index;
        largest = index > largest ? index : largest;
    }
    matrixLimit = largest + 1;
    // Registration comes last, so the arrays are complete before the id system knows the object.
    GrIdRegister(this, kGrIdDynGeometry);
}

void GrDynGeometrySetBounds(CIGrDynGeometry* object, Vec3 min, Vec3 max) {
    ASSERT(object);
    const float kLimit = 1000000.0f;
    // Only min is tested against the lower limit and only max against the upper, so min.x =
    // -2,000,000 clears the bounds. A NaN corner also clears them, since every comparison with NaN
    // is false.
    if (min.x >= -kLimit && min.y >= -kLimit && min.z >= -kLimit && max.x <= kLimit && max.y <= kLimit &&
        max.z <= kLimit)
        GrBoundsFromBox(&object->bounds, min, max);
    else
        GrBoundsClear(&object->bounds);
}

void GrDynGeometryClearBounds(CIGrDynGeometry* object) {
    ASSERT(object);
    GrBoundsClear(&object->bounds);
}

// out needs room for groupCount entries, and each one gets the same box.
void GrDynGeometryCopyGroupBounds(const CIGrDynGeometry* object, GrBounds* out) {
    ASSERT(object && out);
    for (uint32_t g = 0; g < object->groupCount; ++g)
        out[g] = object->bounds;
}

// Hands out the object's own arrays, not copies.
void GrDynGeometryGetMatrixGroups(const CIGrDynGeometry* object, const uint32_t** counts, const uint32_t** indices) {
    ASSERT(object && counts && indices);
    *counts = object->matrixCounts.data;
    *indices = object->matrixIndices.data;
}

static uint32_t s_dynamicGeometryOn = 1;

void GrSetDynamicGeometry(uint32_t on) { s_dynamicGeometryOn = on ? 1 : 0; }

uint32_t GrIsDynamicGeometryOn() { return s_dynamicGeometryOn; }

uint32_t GrDynasetStride(GrFvf format) {
    // Position, normal, tangent, binormal and packed frame take 12 bytes each, and matrix index
    // and colour 4 each. Texture coordinates take 8 per set. For example, position, normal and
    // colour alone give 12 + 12 + 4 = 28.
    uint32_t stride = 12 * ((format & GR_FVF_POSITION ? 1 : 0) + (format & GR_FVF_NORMAL ? 1 : 0) +
                            (format & GR_FVF_TANGENT ? 1 : 0) + (format & GR_FVF_BINORMAL ? 1 : 0) +
                            (format & GR_FVF_PACKED_FRAME ? 1 : 0)) +
                      4 * ((format & GR_FVF_MATRIX_INDEX ? 1 : 0) + (format & GR_FVF_COLOR ? 1 : 0));
    if (format & GR_FVF_TEXCOORD_MASK)
        stride += 8 * (MathHighestSetBit(format & GR_FVF_TEXCOORD_MASK) - 7);
    return stride;
}

namespace {

class CIGrDynaset final : public CIGrDynGeometry {
public:
    // The stride is fixed with the format, so a vertex byte count is always vertexCount * stride.
    CIGrDynaset(GrFvf f, uint32_t matrixIndex) : CIGrDynGeometry(matrixIndex), format(f), stride(GrDynasetStride(f)) {}

    GrFvf GetVertexFormat() override { return format; }
    uint32_t GetIndexCount() override { return indices.count; }
    uint32_t GetVertexCount() override { return vertexCount; }
    void OutputVertices(uint32_t count, void* out, GrFvf outFormat, uint32_t indexCount, uint16_t* outIndices,
                        const GrXform* palette, const GrXform* view, uint32_t* preTransformed,
                        uint32_t extra) override;

    // Nonzero while the matching lock is held; only ASSERT checks it.
    uint32_t indicesLocked = 0;
    uint32_t verticesLocked = 0;
    Array<uint16_t> indices{128};
    // Raw vertex bytes in the creation format. vertexCount is set at lock time, not from what was
    // written.
    Array<uint8_t> vertices{256};
    uint32_t vertexCount = 0;
    GrFvf format;
    uint32_t stride;
};

// The back end sizes its buffers from this object's own answers, so a
// request of another format or size is a bug on our side, not bad data.
void CIGrDynaset::OutputVertices(uint32_t count, void* out, GrFvf outFormat, uint32_t indexCount,
                                 uint16_t* outIndices, const GrXform* palette, const GrXform* view,
                                 uint32_t* preTransformed, uint32_t extra) {
    ASSERT(outFormat == format);
    ASSERT(indexCount == indices.count);
    ASSERT(count == vertexCount);
    ASSERT(preTransformed && (out || !count));
    // With the same format the bytes are copied straight across and stay in object space.
    // Otherwise ConvertFvf rewrites them through the palette.
    if (outFormat == format) {
        if (count)
            memcpy(out, vertices.data, size_t(count) * stride);
        *preTransformed = 0;
    } else {
        DebugTrace(__FILE__, __LINE__, L"OutputVertices(): Dynaset converting from %x to %x", format, outFormat);
        ConvertFvf(out, 0, outFormat, vertices.data, format, count, palette, 0);
        // Placed by their palette records, the vertices are in world space.
        *preTransformed = (format & GR_FVF_MATRIX_INDEX) && !(outFormat & GR_FVF_MATRIX_INDEX) ? 1 : 0;
    }
    // Indices are 16-bit, so the copy is indexCount * 2 bytes.
    if (indexCount) {
        ASSERT(outIndices);
        memcpy(outIndices, indices.data, size_t(indexCount) * 2);
    }
}

CIGrDynaset* Resolve(HGrDynaset dynaset) { return static_cast<CIGrDynaset*>(GrDynGeometryFromHandle(dynaset)); }

// Looks up a type-2 id; the back-end callbacks below work by id, while game code uses handles.
CIGrDynGeometry* Deref(uint32_t id) { return static_cast<CIGrDynGeometry*>(GrIdDeref(kGrIdDynGeometry, id)); }

}  // namespace

CIGrDynGeometry* GrDynGeometryFromHandle(HHandle handle) {
    return static_cast<CIGrDynGeometry*>(GrIdFromHandle(kGrIdDynGeometry, handle));
}

HGrDynaset GrDynasetCreate(GrFvf format, uint32_t matrixIndex) {
    // Checked with an explicit test rather than ASSERT. The handle carries the geometry key and
    // the type name HGrDynaset.
    if (!PropIsInteractive())
        AssertFail("PropIsInteractive()", __FILE__, __LINE__);
    auto* dynaset = new CIGrDynaset(format, matrixIndex);
    return HandleCreate(dynaset, "HGrDynaset", kGeometryKey, nullptr, nullptr);
}

void* GrDynasetLockVertices(HGrDynaset handle, uint32_t vertexCount) {
    CIGrDynaset* d = Resolve(handle);
    ASSERT(!d->verticesLocked);
    // The product is taken in 64 bits, so a size that would overflow 32 bits fails the check
    // instead of wrapping. For example, 100,000,000 vertices at stride 28 make 2.8e9 bytes, over
    // the limit.
    ASSERT(uint64_t(vertexCount) * d->stride < 0x7fffffffu);
    d->verticesLocked = 1;
    d->vertexCount = vertexCount;
    // Resizing may move the block, so a pointer returned by an earlier lock must not be used after
    // this.
    d->vertices.Resize(vertexCount * d->stride);
    return d->vertices.data;
}

// The bounds come from the caller's corners, not from the written vertices.
uint32_t GrDynasetUnlockVertices(HGrDynaset handle, Vec3 min, Vec3 max) {
    CIGrDynaset* d = Resolve(handle);
    ASSERT(d->verticesLocked);
    d->verticesLocked = 0;
    GrDynGeometrySetBounds(d, min, max);
    return 0;
}

uint16_t* GrDynasetLockIndices(HGrDynaset handle, uint32_t indexCount) {
    CIGrDynaset* d = Resolve(handle);
    ASSERT(!d->indicesLocked);
    d->indicesLocked = 1;
    // The Array's count becomes the index count that GetIndexCount and OutputVertices read.
    d->indices.Resize(indexCount);
    return d->indices.data;
}

void GrDynasetUnlockIndices(HGrDynaset handle) {
    CIGrDynaset* d = Resolve(handle);
    ASSERT(d->indicesLocked);
    d->indicesLocked = 0;
}

void GrDynasetSetIndices(HGrDynaset handle, uint32_t count, const uint16_t* indices) {
    CIGrDynaset* d = Resolve(handle);
    // Releasing the storage leaves GetIndexCount at 0, so the next draw uses no indices.
    if (!count) {
        d->indices.Free();
        return;
    }
    ASSERT(indices);
    // Growing could free the block the indices are read from.
    ASSERT(!d->indices.data || indices + count <= d->indices.data || indices >= d->indices.data + d->indices.capacity);
    d->indices.Resize(count);
    memcpy(d->indices.data, indices, size_t(count) * 2);
}

GrFvf GrDdiGeometryFormat(uint32_t id) { return Deref(id)->GetVertexFormat(); }

uint32_t GrDdiGeometryIndexCount(uint32_t id) { return Deref(id)->GetIndexCount(); }

uint32_t GrDdiGeometryVertexCount(uint32_t id) { return Deref(id)->GetVertexCount(); }

// Resolves both ids and passes the view's camera matrix; extra is passed through unchanged.
void GrDdiGeometryWrite(uint32_t vertexCount, void* vertices, GrFvf format, uint32_t indexCount, uint16_t* indices,
                        uint32_t objectId, uint32_t viewId, const GrXform* palette, uint32_t* preTransformed,
                        uint32_t extra) {
    CIGrDynGeometry* object = Deref(objectId);
    auto* view = static_cast<const GrView*>(GrIdDeref(kGrIdView, viewId));
    object->OutputVertices(vertexCount, vertices, format, indexCount, indices, palette, GrViewGetViewXform(view),
                           preTransformed, extra);
}
