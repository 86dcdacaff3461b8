#include "GrModelMaterial.h"
#include "EdError.h"
#include "GrMaterial.h"

static constexpr uint32_t kMaterialKey = HandleKey('g', 'r', 'm', 't');

void GrModelMaterialCheck(HHandle material) { ASSERT(HandleGetObject(material, kMaterialKey)); }

HHandle GrModelMaterialHold(HHandle material) {
    GrModelMaterialCheck(material);
    return HandleDuplicate(material);
}

void GrModelMaterialDrop(HHandle material) { HandleCloseIfSet(material); }

// No material can be made yet, so none of the queries below can be reached
// with one.
void GrModelMaterialFill(GrModelPart*, HHandle material) { ASSERT(material && false); }

uint32_t GrModelMaterialTransformCount(HHandle material) {
    ASSERT(material && false);
    return 0;
}

uint32_t GrModelMaterialTexCoordCount(HHandle material) {
    ASSERT(material && false);
    return 0;
}

uint32_t GrModelMaterialIsDrawable(HHandle material) {
    ASSERT(material && false);
    return 0;
}

void GrModelMaterialRequestTextures(HHandle material, uint32_t, uint32_t, float) { ASSERT(material && false); }
