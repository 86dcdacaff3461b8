/*
 * Thin layer through which the model code reaches a part's material. It checks that a handle
 * carries the material key, and duplicates and closes the part's own handle. It copies the
 * material's shader, texture set, flags and sort order into a part, and forwards count, readiness
 * and texture-request queries to the material module.
 */
#include "GrModelMaterial.h"
#include "EdError.h"
#include "GrMaterial.h"
#include "GrModelLocal.h"

static constexpr uint32_t kMaterialKey = HandleKey('g', 'r', 'm', 't');

void GrModelMaterialCheck(HHandle material) { ASSERT(HandleGetObject(material, kMaterialKey)); }

HHandle GrModelMaterialHold(HHandle material) {
    GrModelMaterialCheck(material);
    // Checked first, so a wrong handle is fatal before any duplicate exists.
    return HandleDuplicate(material);
}

void GrModelMaterialDrop(HHandle material) { HandleCloseIfSet(material); }

void GrModelMaterialFill(GrModelPart* part, HHandle material) {
    ASSERT(part);
    GrMaterialInfo info{};
    GrMaterialGetInfo(material, &info);
    part->shaderId = info.shaderId;
    part->shaderFlags = info.shaderFlags;
    part->textureSetId = info.textureSetId;
    part->materialFlags = info.materialFlags;
    part->sortOrder = info.sortOrder;
}

uint32_t GrModelMaterialTransformCount(HHandle material) { return GrMaterialGetTransformCount(material); }
uint32_t GrModelMaterialTexCoordCount(HHandle material) { return GrMaterialGetTexCoordCount(material); }
uint32_t GrModelMaterialIsDrawable(HHandle material) { return GrMaterialIsReady(material); }

void GrModelMaterialRequestTextures(HHandle material, uint32_t deviceId, uint32_t level, float priority) {
    GrMaterialRequestTextures(material, deviceId, level, priority);
}
