#pragma once
#include "Array.h"
#include "GrDyn.h"
#include "GrGeoset.h"
#include "GrId.h"
#include "GrLight.h"
#include "GrModel.h"
#include <cmath>
#include <xmmintrin.h>

// The model's records: read by the render queue, the draw batch and the
// back end's callbacks.

class GrView;

// A named material constant of a part.
struct GrModelConstant {
    uint32_t index;  // named-constant index
    uint32_t values[4];
};
static_assert(sizeof(GrModelConstant) == 20);

struct GrModelPart {
    uint32_t modelId;
    uint32_t index;
    int32_t dynamicId;  // -1 for a geometry set
    int32_t geosetId;   // -1 for dynamic geometry
    uint32_t sortOrder;  // 1 to 16: the render bucket
    float distance;      // from the last culling; never negative
    uint32_t shaderId;
    uint32_t shaderFlags;  // 0x4000 bump-environment stage, 0x4000000 translucent
    uint32_t textureSetId;
    uint32_t materialFlags;
    int32_t viewId;  // of the last queuing; -1 before
    uint8_t colour[4];  // blue, green, red, alpha
    CIGrLightZone* lightZone;  // the model's, copied when queued
    CIGrLightZone* ownLightZone;
    GrBounds bounds;  // world bounds, from the palette update
    uint32_t lightMask;  // written by the render call: the light slots of the part
    Array<GrModelConstant> constants;  // ascending by index
    CIGrDynGeometry* dynamic;  // one reference, or null
    GrGeoset* geoset;  // one reference, or null
    GrGeoset* intersectGeoset;  // the same geoset, a reference of its own
    HHandle material;  // a handle of the part's own
    uint32_t enabled;
};
#if UINTPTR_MAX == 0xffffffffu
static_assert(sizeof(GrModelPart) == 31 * 4);
#endif

enum : uint32_t {
    kGrShaderFlagBumpEnv = 0x4000,
    kGrShaderFlagTranslucent = 0x4000000,
};

// A part of dynamic geometry: its object and the record-bounds entry of its
// first group, refreshed at every update.
struct GrModelDynamicLink {
    CIGrDynGeometry* object;
    uint32_t boundsIndex;
};

struct GrModelSphere {
    float v[4];  // centre x, y, z, radius
};

struct GrModelPalette {
    Array<GrModelDynamicLink> dynamicLinks{4};
    Array<GrBounds> recordBounds{4};  // local bounds of each group record
    uint32_t dirty = 1;
    Array<uint32_t> partOffsets{4};  // part p's group records: [offset p, offset p + 1)
    Array<GrXform> records{4};  // the group records, then the extras
    Array<GrModelSphere> spheres{4};  // world centre and radius per group record
    Array<uint32_t> combine{16};  // the blend list: four sections, each ended by 0xFFFFFFFF
    Array<int32_t> map{4};  // palette entry -> record
};

class GrModel final : public CIGrIdObject {
public:
    ~GrModel() override;

    uint32_t cacheCount = 0;
    GrModelPalette palette;
    uint32_t tag = 0;
    GrView* view = nullptr;
    CIGrLightZone* lightZone = nullptr;
    CIGrLightZone* ownLightZone = nullptr;
    uint32_t layer = 0;
    Array<GrXform> bumpTransforms{4};
    uint32_t queuedCount = 0;
    Array<GrModelPart> parts{4};
    Array<GrXform> textureTransforms{4};
};

// The log line of a blend list that names a record it does not have, then
// the palette built again. position: the word of the bad entry.
void GrCombinerReport(GrModel* model, uint32_t position);
// For tests: how many bad world matrices have been logged so far.
uint32_t GrModelBadTransformCount();
// GrModelSetTransform with the matrix given: for a caller that composes a
// skeleton's matrices itself and has the model already resolved.
void GrModelStoreTransform(GrModel* model, uint32_t index, const GrXform* matrix);

// The same with the matrix by columns in registers, for a skeleton's inner
// loop: c[0..2] the 3x3 part's columns and c[3] the translation, the fourth
// lane of each the implied last row (0, 0, 0, 1). A matrix that passes the
// checks (finite row lengths, translations within a million) is stored
// here; any other goes to GrModelStoreTransform, which logs it and stores
// the identity.
inline void GrModelStoreColumns(GrModel* model, uint32_t index, const __m128 c[4], uint32_t flags) {
    ASSERT(model && !(flags & kGrXformSheared));
    GrModelPalette& palette = model->palette;
    ASSERT(index < palette.map.count);
    // Lane r holds row r's squared length, summed in the order the checked
    // store sums it, so that both refuse the same matrices.
    const __m128 lengths =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(c[0], c[0]), _mm_mul_ps(c[1], c[1])), _mm_mul_ps(c[2], c[2]));
    const __m128 size = _mm_andnot_ps(_mm_set1_ps(-0.0f), c[3]);
    const __m128 ok =
        _mm_and_ps(_mm_cmplt_ps(lengths, _mm_set1_ps(HUGE_VALF)), _mm_cmplt_ps(size, _mm_set1_ps(1000000.0f)));
    __m128 r0 = c[0], r1 = c[1], r2 = c[2], r3 = c[3];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    GrXform m;
    GrXform* out = _mm_movemask_ps(ok) == 0xF ? &palette.records[uint32_t(palette.map[index])] : &m;
    _mm_storeu_ps(out->m[0], r0);
    _mm_storeu_ps(out->m[1], r1);
    _mm_storeu_ps(out->m[2], r2);
    out->flags = flags;
    if (out == &m)
        GrModelStoreTransform(model, index, &m);
    else
        palette.dirty = 1;
}
