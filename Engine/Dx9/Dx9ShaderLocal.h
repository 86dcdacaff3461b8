#pragma once
#include <cstdint>
#include "Array.h"
#include "Dx9Fvf.h"
#include "Dx9Shader.h"
#include "Dx9ShaderConst.h"

// The shader state of one device: its shader objects, the shadows of the
// render, sampler and stage states, the constant caches and the lights.
// Made with the device's first reset of state, freed with the device.

struct Dx9ShaderCache;
struct IDirect3DVertexShader9;

struct Dx9StateShadow {
    uint32_t mask;  // bit n: state n differs from its default
    uint32_t values[32];
};

struct Dx9ShaderState {
    Array<CDx9ShaderObject*> objects{16};  // by shader id
    Dx9ShaderCache* cache;
    Dx9DeclarationCache declarations;
    uint32_t renderMask[2];
    uint32_t renderValues[64];
    Dx9StateShadow samplers[7];
    Dx9StateShadow stages[7];
    uint32_t pixelShaderInUse;
    struct IDirect3DPixelShader9* pixelShader;  // the last one a pass set
    IDirect3DVertexShader9* vertexShader;
    uint32_t vertexFormat;
    float pixelConstants[kDx9PixelRegisters][4];
    float vertexConstants[kDx9VertexRegisters][4];
    Dx9Light lights[kDx9LightSlots];
};

// The device's record, made on first need.
Dx9ShaderState* Dx9ShaderStateOf(Dx9Device* device);

// Bisection of an item's constant list (sorted by index): null when absent.
const Dx9ItemConstant* Dx9FindItemConstant(const Dx9ItemConstant* list, uint32_t count, uint32_t index);
