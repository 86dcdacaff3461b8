#include "GrTex.h"
#include "EdError.h"

static constexpr uint32_t kTextureKey = HandleKey('g', 'r', 't', 'x');

// No texture can be created yet, so no handle reaches these with its key.
uint32_t GrTextureGetDataId(HHandle texture) {
    ASSERT(HandleGetObject(texture, kTextureKey));
    return 0xffffffffu;
}

void GrTextureMakeReady(HHandle texture) { ASSERT(HandleGetObject(texture, kTextureKey)); }
