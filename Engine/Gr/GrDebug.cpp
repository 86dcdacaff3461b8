/*
 * Replaces a draw's material with one of a debug view's own variants. GrDebugViewCreate tells the
 * default device whether to show the performance overlay. For modes 2 to 5 it also builds a view,
 * and each variant of that view owns a material made over a solid-colour 4 x 4 texture. At draw
 * time, Select asks GrDebugViewVariant for an index from the draw's flags. It then overwrites the
 * shader, texture set and draw flags with that variant's recorded ids.
 */
#include "GrDebug.h"
#include "EdError.h"
#include "GrDevice.h"
#include "GrId.h"
#include "GrImage.h"
#include "GrMatLocal.h"
#include "GrPacket.h"
#include "GrTexLocal.h"
#include "ImgDxt.h"
#include <cstring>

CIGrDebugView::~CIGrDebugView() {
    // Slots past variantCount stay null from the zero initialiser, so only the materials that were
    // built are released.
    for (GrDebugVariant& variant : variants)
        if (variant.material)
            variant.material->Release();
}

uint32_t GrDebugViewVariant(const CIGrDebugView* view, uint32_t shaderFlags, uint32_t drawFlags) {
    // Outside mode 5 the result is 0 or 1, which stays within the two variants built. In mode 5,
    // drawFlags 0x80 with shaderFlags bit 26 set and no 0xE0000 bit gives 1 + 2 * 1 = 3; any
    // 0xE0000 bit gives 4 or 5.
    uint32_t variant = (drawFlags >> 7) & 1;
    if (view->mode == 5) {
        uint32_t pair = (drawFlags & 0xE0000) ? 2 : (shaderFlags >> 26) & 1;
        variant += 2 * pair;
    }
    return variant;
}

void CIGrDebugView::Select(uint32_t* shaderId, uint32_t* shaderFlags, uint32_t* textureSetId, uint32_t* drawFlags) {
    const GrDebugVariant& variant = variants[GrDebugViewVariant(this, *shaderFlags, *drawFlags)];
    *shaderId = variant.shaderId;
    *shaderFlags = variant.shaderFlags;
    *textureSetId = variant.textureSetId;
    *drawFlags = variant.materialFlags;
}

// A 4 x 4 "DXT1" texture of one colour (ARGB), one block.
static GrTextureView* SolidTexture(uint32_t colour) {
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_DXT1, {4, 4}, 1, nullptr);
    uint32_t block[2];
    ImgDxtSolidBlock(block, colour, true);
    memcpy(image[0], block, sizeof block);
    return IGrTextureCreate(image, IMG_FORMAT_DXT1, {4, 4}, 1, kGrTexAdopt);
}

// Each pair of variants draws one texture: the first with material flags
// 256, the second with 384.
static void BuildVariants(CIGrDebugView* view) {
    static const uint32_t kColours[4][6] = {
        {0xFF202020, 0xFF202020},
        {0xFF202020, 0xFF202020},
        {0xFFE0E0FF, 0xFF303040},
        {0xFFE0E0E0, 0xFF00A0FF, 0xFFFF0000, 0xFFFF0000, 0xFFE000E0, 0xFFE000E0},
    };
    // The mode is 2 to 5 here, so the row is 0 to 3; only mode 5's row has six colours.
    const uint32_t* colours = kColours[view->mode - 2];
    // Mode 2 draws both variants over one texture of the row's first colour.
    GrTextureView* shared = view->mode == 2 ? SolidTexture(colours[0]) : nullptr;
    for (uint32_t v = 0; v < view->variantCount; ++v) {
        GrTextureView* texture = shared ? shared : SolidTexture(colours[v]);
        const uint32_t op = 0;
        GrMaterial* material =
            GrMaterialCreateInternal(1, &texture, &op, nullptr, nullptr, nullptr, v & 1 ? 384 : 256, 0);
        if (!shared)
            texture->Release();  // the material's texture set holds it
        GrDebugVariant& variant = view->variants[v];
        variant.material = material;
        variant.shaderId = material->shader->id;
        variant.shaderFlags = material->shader->flags;
        variant.textureSetId = material->textureSet->id;
        variant.materialFlags = material->flags;
    }
    if (shared)
        shared->Release();
}

CIGrDebugView* GrDebugViewCreate(uint32_t mode) {
    ASSERT(mode <= 5);
    uint32_t device = GrDeviceGetDefaultId();
    if (device != kGrIdNone) {
        auto* packet = static_cast<GrPacketWordRecord*>(GrDeviceAllocPacket(device, 1, sizeof(GrPacketWordRecord)));
        packet->header.type = kGrPacketPerfOverlay;
        packet->value = mode == 1 ? 1 : 0;
    }
    if (mode < 2)
        return nullptr;
    auto* view = new CIGrDebugView;
    view->AddRef();
    view->mode = mode;
    view->clearHook = mode <= 3 ? 1 : 0;
    view->variantCount = mode == 5 ? 6 : 2;
    BuildVariants(view);
    return view;
}
