#pragma once
#include "UiTabard.h"
#include "FrApi.h"
#include "GrTex2d.h"
#include "RtlMath.h"

// The services of tabards, as one table of the real functions; tests put
// doubles in their place (no composite painter, no guild).
struct UiTabardServices {
    const uint32_t* (*ownGuildCape)();  // null while the guild has no cape
    // The painted design's material, or null when it cannot be made.
    HGrMaterial (*makeMaterial)(const UiTabardKey* key);
    HGrTexture (*loadMask)();  // a new handle, or null
    // Nonzero when the device takes the material as it is.
    uint32_t (*preloadMaterial)(HGrMaterial material);
};
UiTabardServices* UiTabardGetServices();
const UiTabardServices& UiTabardRealServices();

// The material of a painted texture: masked (two layers) when asked and
// the device takes it, else one layer. Parts of the real makeMaterial.
HGrMaterial UiTabardMaterialOf(HGrTexture texture, uint32_t masked);

enum : uint32_t {
    kUiTabardPaintLayers = 0x20,
    kUiTabardLayer = 5,
};
constexpr float kUiTabardWidest = 64;

// The picture's place in a frame of that size (1 : 2, centred) and the
// natural size for an available size.
void UiTabardPictureRect(float width, float height, FrRect* rect);
void UiTabardNaturalSize(Vec2 available, Vec2* size);
