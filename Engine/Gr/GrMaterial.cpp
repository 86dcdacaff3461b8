#include "GrMaterial.h"
#include "EdError.h"

static constexpr uint32_t kMaterialKey = HandleKey('g', 'r', 'm', 't');

// No material can be created yet, so none has a shader.
uint32_t GrMaterialGetShaderId(HHandle material) {
    ASSERT(HandleGetObject(material, kMaterialKey));
    return 0;
}
