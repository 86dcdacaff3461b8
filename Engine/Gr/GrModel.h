#pragma once
#include "GrBound.h"
#include "GrLight.h"
#include "GrMatrix.h"
#include "Handle.h"
#include "RtlMath.h"
#include <cstdint>

// Models: what the graphics layer draws. A model is a list of parts, each a
// piece of geometry (a geometry set or a dynamic geometry object) with a
// material, a colour and an enabled flag, and a palette of world matrices
// that game code fills from transform slot 2 before each frame; groups of
// vertices that follow several palette entries get blended records. The
// frame's render call queues models per device, culling their parts into
// seventeen buckets by material sort order; the back end reads the parts by
// model id (type 5). Interactive thread only. Every misuse (unresolved
// handles, indices out of range, changes while queued, a sheared world
// matrix) is fatal; only a non-finite or huge world matrix is forgiven:
// logged at most 8 times and replaced by the identity.

using HGrModel = HHandle;  // type "HGrModel", access key 'grmd'
using HGrMaterial = HHandle;
class GrModel;
class GrView;

// geometry: 'grgm' handles (geometry sets or dynamic geometry); enabled and
// colours (blue, green, red, alpha bytes as one word) may be null: all 1 and
// 0xFFFFFFFF.
HGrModel GrModelCreate(uint32_t partCount, const HHandle* geometry, const HGrMaterial* materials,
                       const uint32_t* enabled, const uint32_t* colours);
// One part whose geometry is the geosets merged, each placed by its matrix
// (rows 0 to 2, four floats per geoset each) with its texture transform
// (rows u and v: two factors and an offset). modes: a nibble per texture set
// from set 0 up: 1 fills that set with the geoset's world x and y, 2
// clears it. Every geoset must have a single group.
HGrModel GrModelCreateFromGeosets(uint32_t geosetCount, const HHandle* geosets, HGrMaterial material,
                                  const float (*row0)[4], const float (*row1)[4], const float (*row2)[4],
                                  const Vec3* textureRowU, const Vec3* textureRowV, uint32_t modes);
// Tag 0, layer 0, not queued or cached; the view and light zone shared.
HGrModel GrModelClone(HGrModel model);
// As GrModelCreate on resolved geometry objects, for text models: no
// handle, one reference for the caller (GrModelRelease).
GrModel* GrModelCreateObject(uint32_t partCount, void* const* geometry, const HGrMaterial* materials,
                             const uint32_t* enabled, const uint32_t* colours);
void GrModelRelease(GrModel* model);
GrModel* GrModelFromHandle(HGrModel model);

void GrModelSetColor(HGrModel model, uint32_t colour);
void GrModelSetPartColor(HGrModel model, uint32_t part, uint32_t colour);
void GrModelSetAlpha(HGrModel model, uint8_t alpha);
void GrModelSetUserTag(HGrModel model, uint32_t tag);
// The low 5 bits pick the bit of the render call's layer mask.
void GrModelSetLayer(HGrModel model, uint32_t layer);
void GrModelSetLayerObject(GrModel* model, uint32_t layer);
void GrModelSetPartFlag(HGrModel model, uint32_t part, uint32_t value);
void GrModelSetPartsFlag(HGrModel model, uint32_t value);
// The current view object (held by the model until the next attach).
void GrModelAttachCurrentView(HGrModel model);
void GrModelsAttachCurrentView(uint32_t count, const HGrModel* models);
// zone null: none.
void GrModelsSetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone);
void GrModelsSetCurrentLightZone(uint32_t count, const HGrModel* models);
void GrModelSetMaterial(HGrModel model, uint32_t part, HGrMaterial material);
void GrModelSetMaterialAll(HGrModel model, HGrMaterial material);
void GrModelSetPartGeometry(HGrModel model, uint32_t part, HHandle geometry);
// Parts 0 to count - 1; the palette entries the new palette still has keep
// their matrices.
void GrModelSetGeometry(HGrModel model, uint32_t count, const HHandle* geometry);
void GrModelSetPartConstant(HGrModel model, uint32_t part, uint32_t constantIndex, const uint32_t values[4]);
// Slot 2's current matrix into palette entry index.
void GrModelSetTransform(HGrModel model, uint32_t index);
// Palette entry index becomes slot 2's current matrix.
void GrModelLoadTransform(HGrModel model, uint32_t index);
void GrModelResetTransform(GrModel* model, uint32_t index);
// Slot 3's current record into texture transform index (the array grows
// with zero records); returns slot 3's record.
const GrXform* GrModelSetTextureTransform(HGrModel model, uint32_t index);
// Slot 4's current record into bump transform index.
void GrModelSetBumpTransform(HGrModel model, uint32_t index);
// Frame-content caches: a cached model may not be closed.
void GrModelsCache(uint32_t count, const HGrModel* models);
void GrModelsUncache(uint32_t count, const HGrModel* models);
// A ray (slope 0) or cone cast along a unit direction against the enabled
// parts of geometry sets; flags bit 0 skips translucent parts. The distance
// comes in as the furthest that counts and goes out lowered to the nearest
// hit; nonzero when it was lowered.
uint32_t GrModelIntersect(HGrModel model, Vec3 origin, Vec3 direction, float slope, float* distance, uint32_t flags);

// Services on model objects for the layer's other modules.
// The part's records, after a pending update.
void GrModelGetPartTransforms(GrModel* model, uint32_t part, uint32_t* count, const GrXform** records);
// The dynamic geometry object, else the geoset.
void* GrModelGetPartGeometry(GrModel* model, uint32_t part);
GrXform* GrModelGetPaletteRecord(GrModel* model, uint32_t index);
// Centre and radius per group record, after an update when due.
void GrModelGetSpheres(GrModel* model, uint32_t* count, const float (**spheres)[4]);
void GrModelGetBumpTransforms(GrModel* model, uint32_t* count, const GrXform** records);
void GrModelGetTextureTransforms(GrModel* model, uint32_t* count, const GrXform** records);

// The palette (the blend list runs when something changed).
void GrModelPaletteBuild(GrModel* model);
void GrModelPaletteUpdate(GrModel* model);

// Around a point (x, y): the largest horizontal reach of the parts with
// bounds (distance to the centre plus radius, from 0) and their z range
// (from +infinity, -infinity).
void GrBoundsModelsExtent(uint32_t count, GrModel* const* models, float x, float y, float* radius, float zRange[2]);
// The box around the parts' boxes (parts without bounds left out), with its
// sphere: what the models fill. Their spheres would overstate it, most of
// all for tall, thin parts. No bounds at all clears.
void GrModelsGetBounds(uint32_t count, GrModel* const* models, GrBounds* bounds);

// Back-end callbacks by model id: 19 the tag; 39 to 43 the matrices. The
// outputs belong to the module and stay valid until the same callback runs
// again.
uint32_t DdiGetModelTag(uint32_t modelId);
// Row 2 of projection x view (clip w in world space), expressed in the
// space of each of the part's records; returns the record count.
uint32_t DdiGetPartDepthPlanes(uint32_t viewId, uint32_t modelId, uint32_t part, const float (**planes)[4]);
uint32_t DdiGetPartTransforms(uint32_t modelId, uint32_t part, const GrXform** records);
void DdiGetPartDeviceMatrices(uint32_t modelId, uint32_t part, uint32_t* count, const float (**matrices)[4][4]);
// The part's records as 12 floats each; the draw executor calls it directly.
void DdiGetPartMatrices(uint32_t modelId, uint32_t part, uint32_t* count, const float (**matrices)[12]);
// Per stage value other than -1: its low byte picks a bump transform, whose
// 2x2 part (m00, m10, m01, m11) fills the entry; entries of -1 keep what the
// last call left there.
void DdiGetBumpMatrices(uint32_t modelId, uint32_t count, const int32_t* stageValues, const float (**matrices)[4]);
// Per stage value other than -1: its low byte picks a texture transform, in
// device form when the stage's 3-D flag is set, else in 2-D texture form.
void DdiGetTextureMatrices(uint32_t modelId, uint32_t count, const int32_t* stageValues, const uint32_t* flags3d,
                           const float (**matrices)[4][4]);
