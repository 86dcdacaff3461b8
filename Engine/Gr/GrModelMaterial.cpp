#include "GrModelMaterial.h"
#include "EdError.h"
#include "GrMaterial.h"

static constexpr uint32_t kMaterialKey = HandleKey('g', 'r', 'm', 't');

// No material can be made yet, so no handle resolves to one and none of
// the queries below can be reached with a material.
GrMaterial* GrModelMaterialResolve(HHandle material) {
    ASSERT(HandleGetObject(material, kMaterialKey));
    ASSERT(false);
    return nullptr;
}

void GrModelMaterialAddRef(GrMaterial* material) { ASSERT(!material); }
void GrModelMaterialRelease(GrMaterial* material) { ASSERT(!material); }

void GrModelMaterialFill(GrModelPart*, GrMaterial* material) { ASSERT(material && false); }

uint32_t GrModelMaterialTransformCount(GrMaterial* material) {
    ASSERT(material && false);
    return 0;
}

uint32_t GrModelMaterialTexCoordCount(GrMaterial* material) {
    ASSERT(material && false);
    return 0;
}

uint32_t GrModelMaterialIsDrawable(GrMaterial* material) {
    ASSERT(material && false);
    return 0;
}

void GrModelMaterialRequestTextures(GrMaterial* material, uint32_t, uint32_t, float) { ASSERT(material && false); }
