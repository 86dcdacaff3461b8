#pragma once
#include <cstdint>
#include "Handle.h"

// Materials ('grmt'): how a model part is drawn, made of interned parts
// that the back ends read by id: a texture set (id type 0) and a shader
// (id type 7). Equal materials are one object, and equal texture sets and
// shaders are shared between materials. Creation runs on the interactive
// thread; each call returns a new handle, or null.
using HGrMaterial = HHandle;
using HGrTexture = HHandle;
using HGrMaterialProgram = HHandle;

enum GrMaterialFlags : uint32_t {  // material flags the material itself reads
    kGrMaterialWaitForTextures = 0x2,  // drawn only once every texture is ready
    kGrMaterialLayerA = 0x100000,      // default sort orders 12, 13, 14
    kGrMaterialLayerB = 0x200000,
    kGrMaterialLayerC = 0x400000,
};

// One combine instruction per texture: ops[i] < 16; an op 0 replaces
// everything below it. stageFlags, coordSets and transforms may be null.
// sortOrder 0 is the default, at most 16; one that does not suit the
// shader's translucency is logged and replaced. Null for a count of 0,
// missing textures or ops, a null texture or a sort order above 16.
HGrMaterial GrMaterialCreate(uint32_t count, const HGrTexture* textures, const uint32_t* ops,
                             const uint32_t* stageFlags, const int32_t* coordSets, const int32_t* transforms,
                             uint32_t materialFlags, uint32_t sortOrder);
// Explicit passes of stages. textures[stage] may be null (a stage without
// texture); the others are numbered in order of appearance.
HGrMaterial GrMaterialCreateStaged(uint32_t passCount, const uint32_t* blends, const uint32_t* passStageCounts,
                                   uint32_t stageCount, const uint32_t* args, const HGrTexture* textures,
                                   const uint32_t* colourOps, const uint32_t* alphaOps, const uint32_t* stageFlags,
                                   const int32_t* coordSets, const int32_t* transforms, uint32_t materialFlags,
                                   uint32_t sortOrder);
// Passes of material programs; pixelPrograms and its entries may be null.
// textures holds the sum of passTextureCounts entries.
HGrMaterial GrMaterialCreateFromPrograms(uint32_t passCount, const HGrMaterialProgram* vertexPrograms,
                                         const HGrMaterialProgram* pixelPrograms, const uint32_t* passTextureCounts,
                                         const HGrTexture* textures, const uint32_t* stageFlags,
                                         const int32_t* coordSets, const int32_t* transforms,
                                         const uint32_t* blends, uint32_t materialFlags, uint32_t sortOrder);
// A material file ("AMAT"), read in the background; transforms is the
// texture transform remap table (required when transformCount is not 0).
HGrMaterial GrMaterialLoad(const wchar_t* name, uint32_t count, const HGrTexture* textures,
                           uint32_t transformCount, const uint32_t* transforms, uint32_t materialFlags);
// The same from the whole file image in memory (copied); checked at once.
HGrMaterial GrMaterialCreateCompiled(uint32_t size, const void* bytes, uint32_t count, const HGrTexture* textures,
                                     uint32_t transformCount, const uint32_t* transforms, uint32_t materialFlags);

struct GrMaterialInfo {
    uint32_t shaderId;
    uint32_t shaderFlags;
    uint32_t textureSetId;
    uint32_t materialFlags;
    uint32_t sortOrder;
};

// The queries below check a file material against its file first (once).
void GrMaterialGetInfo(HGrMaterial material, GrMaterialInfo* info);
uint32_t GrMaterialGetTexCoordCount(HGrMaterial material);
uint32_t GrMaterialGetTransformCount(HGrMaterial material);
// 0 when the material's file is missing, unreadable or does not fit it:
// it is never drawn.
uint32_t GrMaterialIsValid(HGrMaterial material);
// Valid and, with kGrMaterialWaitForTextures, checked and every texture
// ready (cached once true).
uint32_t GrMaterialIsReady(HGrMaterial material);
// Asks the device to hold the textures that the shader uses at the level
// (0..3); all of them with more than 31 textures.
void GrMaterialRequestTextures(HGrMaterial material, uint32_t deviceId, uint32_t level, float priority);
// The id of the material's shader (type 7), or 0 when it has none.
uint32_t GrMaterialGetShaderId(HHandle material);

// Back-end slot 0: the texture count and the texture-data ids of a set,
// refreshed when any texture was retargeted. The ids stay valid until the
// set changes or goes.
void DdiMaterialGetTextureIds(uint32_t textureSetId, uint32_t* count, const uint32_t** ids);
