#include "GrDebug.h"
#include "EdError.h"
#include "GrDevice.h"
#include "GrId.h"
#include "GrPacket.h"

CIGrDebugView::~CIGrDebugView() {
    for (GrDebugVariant& variant : variants)
        if (variant.material)
            variant.material->Release();
}

uint32_t GrDebugViewVariant(const CIGrDebugView* view, uint32_t shaderFlags, uint32_t drawFlags) {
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
    // The variants' solid-colour textures and materials are made once
    // materials and textures exist; until then every variant draws with
    // shader and texture set 0.
    return view;
}
