#pragma once
#include "GrGeoset.h"
#include "GrTex.h"
#include "MdlLoad.h"
#include <cstdint>

// Shared parts for drawing many copies of simple models in batches, and
// reading model files ahead of their creation. Main thread only.

// Filled for a list of n model names. geosets[i]: a handle of the caller's
// own, 0 for a model that cannot be drawn this way; textureIndex[i] into
// textures, which holds *count distinct textures (handles of the caller's
// own) and 0 up to n; flags[i]: bit 1 the geoset has texture coordinates
// (vertex format bits 0x300), bit 0 geometry flag 0x20.
struct ModelClusterParts {
    HGrGeoset* geosets;
    uint32_t* textureIndex;
    HGrTexture* textures;
    uint32_t* flags;
    uint32_t* count;
};
void ModelBuildClusterParts(uint32_t n, const wchar_t* const* names, const ModelClusterParts& out);
// Whether the geometry can be drawn as a cluster model: one geoset, one
// material of one stage that draws the texture as it is; its name and its
// first texture name when it can.
bool GetClusterInfo(const ModelGeometry* geometry, const wchar_t** modelName, const wchar_t** textureName);

// 1 when the model can be created at once (or there is nothing to read
// ahead: a disk path, a cached geometry, no working stream), 0 while its
// file is still being read. A finished file is held by a hidden model.
uint32_t ModelPreload(const wchar_t* name);
// Finishes what has been read and lets the oldest finished files go while
// more than 32 are held. Called once per frame by the model update.
void ModelPreloadTick();
// Frees every entry; called when the model code shuts down.
void ModelPreloadClear();
// The entries held, pending or finished.
uint32_t ModelPreloadCount();
constexpr uint32_t kModelPreloadKeep = 32;
