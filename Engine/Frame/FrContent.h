#pragma once
#include <cstdint>
#include "FrApi.h"
#include "Handle.h"

// A frame's drawn content: ten layers of models that the frame's handlers
// fill when the framework asks (code 8), kept until a layer is invalidated
// again; and the frame's opacity with its fades.

constexpr uint32_t kFrAllLayers = 0x3ff;
constexpr uint32_t kFrFrameSpaceLayers = 0x20f;
constexpr uint32_t kFrClientSpaceLayers = 0x1f0;

// Code 8's record: the layers to fill, the frame's size, its own rect
// {0, 0, w, h} and the part of it that shows, in its own coordinates.
struct FrPaintInfo {
    uint32_t layers;
    float width;
    float height;
    FrRect own;
    FrRect clip;
    uint32_t nonclient[2];
};

struct FrBoxRequest {
    uint32_t kind;
    uint32_t state;
    FrRect rect;
    uint32_t layer;
    HHandle* model;  // null: into the layer
};

enum : uint32_t {
    kFrFadeDestroy = 1,    // the frame is destroyed at the draw after the fade ends
    kFrFadeFocus = 2,      // the frame takes the focus when the fade ends
    kFrFadeFromStart = 4,  // the own alpha jumps to the start first
};

// Only while the layer is being painted. The layer keeps duplicates; the
// caller keeps its handles.
void FrAddModels(HFrame frame, uint32_t count, const HHandle* models, uint32_t layer);
uint32_t FrGetLayerModelCount(HFrame frame, uint32_t layer);
// Repaint every layer, or the layers of the mask (nonzero), at the next draw.
void FrClearContent(HFrame frame);
void FrClearContentLayers(HFrame frame, uint32_t mask);
void FrSetAlpha(HFrame frame, float alpha);
float FrGetAlpha(HFrame frame);
// Own alpha times its ancestors' up to the first window or overlay.
float FrGetEffectiveAlpha(HFrame frame);
void FrFade(HFrame frame, float start, float end, float seconds, uint32_t flags);
