#pragma once
#include <cstdint>

// The values the draw loop feeds to shaders for every item: lights,
// matrices, time, the item's colour and named material constants, through
// caches of the constant registers so that an unchanged value costs no
// driver call. Everything runs on the thread that executes the device's
// packets.

struct Dx9Device;
struct GrPacket;

// One entry of an item's named-constant list; lists are sorted by index.
struct Dx9ItemConstant {
    uint32_t index;  // of the named material constant
    float v[4];
};
static_assert(sizeof(Dx9ItemConstant) == 20);

// A draw sub-packet of a batch (types 23 and 24), as the front end writes it.
struct Dx9DrawRecord {
    uint32_t size;
    uint32_t type;
    uint32_t modelId;
    uint32_t part;
    uint32_t geometryId;
    uint32_t viewId;
    uint32_t drawFlags;
    uint32_t colour;  // ARGB
    uint32_t group;
    uint32_t lightMask;  // bit n: light slot n
    const Dx9ItemConstant* constants;
    uint32_t constantCount;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(Dx9DrawRecord) == 48);
#endif

enum : uint32_t {
    kDx9DrawNoFog = 0x100,
    kDx9DrawShaderFlag8 = 0x800,  // adds 0x8 to the vertex shader's flags
    kDx9DrawNoDirectional = 0x1000,
    kDx9LightSlots = 32,
    kDx9LightsPerKind = 8,
    kDx9PixelRegisters = 8,
    kDx9VertexRegisters = 57,   // 0-52, and blocks from 52 or below run on to 56
    kDx9VertexCachedFrom = 53,  // blocks starting here or above bypass the cache
    kDx9NoRegister = 0xFFFFFFFFu,
};

// What the draw loop last sent and selected for the current item. The
// register table holds, per well-known id, the register word of the
// current vertex shader (first register | count << 16), -1 when unused.
struct Dx9DrawStateCache {
    float eye[4];
    float ambient[4];  // sum of the selected lights' ambient terms
    uint32_t directionalCount;
    uint32_t directional[kDx9LightsPerKind];  // light slots, -1 empty
    uint32_t pointCount;
    uint32_t point[kDx9LightsPerKind];
    uint32_t registers[54];
};

struct Dx9Light {
    uint32_t type;  // 0 directional, 1 point
    float vector[3];  // direction or position
    float colour[4];
    float ambient[4];
    float rangeScale;  // 32 / range
    float range;       // clamped to 1e19
};

// Packet 29: one light slot. A GrResult.
uint32_t Dx9SetLight(Dx9Device* device, const GrPacket* packet);
const Dx9Light* Dx9GetLight(const Dx9Device* device, uint32_t slot);
// Selects the lights of the mask, highest slot first, at most eight of
// each kind (no directional ones under kDx9DrawNoDirectional); every light
// of the mask adds its ambient term.
void Dx9SelectLights(Dx9Device* device, uint32_t lightMask, uint32_t drawFlags, Dx9DrawStateCache* cache);

// Cached uploads. Single vertex registers and blocks compare bits; a
// register word of -1 is not used by the shader and is skipped.
void Dx9SetVertexConstant(Dx9Device* device, uint32_t reg, const float* v);
void Dx9SetVertexConstants(Dx9Device* device, uint32_t registerWord, const float* v);
void Dx9SetPixelConstant(Dx9Device* device, uint32_t reg, const float* v);
// A named vertex constant: sent when it differs from the cache as floats.
void Dx9SetNamedVertexConstant(Dx9Device* device, uint32_t reg, const float* v);
// The caches' contents, for the shader state's reset and for tests.
const float* Dx9VertexConstantCache(const Dx9Device* device, uint32_t reg);
const float* Dx9PixelConstantCache(const Dx9Device* device, uint32_t reg);

// Named constant id (kDx9ShaderConstCount and up): from the item's list,
// else the device's constants; false, with out zero, when neither has it.
bool Dx9ResolveNamedConstant(float* out, uint32_t constantId, const Dx9ItemConstant* constants,
                             uint32_t constantCount, uint32_t deviceCount, const float (*deviceConstants)[4],
                             uint32_t modelId);
// The pass's pixel constants (pairs constant id, register word) for item.
void Dx9SetPixelConstants(Dx9Device* device, const Dx9DrawStateCache* cache, const uint32_t* pairs,
                          uint32_t pairCount, const Dx9DrawRecord* item);

// Seconds of the UTC day's current eight hours.
float Dx9TimeSeconds(uint64_t fileTime);
void Dx9SetTimeConstant(Dx9Device* device, const Dx9DrawStateCache* cache);

// At most 7 stages.
void Dx9SetTextureMatrices(Dx9Device* device, const Dx9DrawRecord* item, const Dx9DrawStateCache* cache,
                           uint32_t stageCount, const uint32_t* stageSources, const uint32_t* matrixIds);
void Dx9SetBumpMatrices(Dx9Device* device, const Dx9DrawRecord* item, uint32_t stageCount,
                        const uint32_t* matrixIds);

// 4 x 4 matrices of 16 floats, row after row, for row vectors: a point p
// becomes p x M.
void Mat4Multiply(float* out, const float* a, const float* b);  // a x b; out may be a or b
// In place; the zero matrix when the determinant is not above 1e-8.
void Mat4Inverse(float* m);
void Mat4Transpose(float* m);
void Vec4TransformPlane(float* v, const float* m);  // v = v x m
bool Vec4Equal(const float* a, const float* b);     // as floats
void Vec4Scale(float* v, float s);
// The projection whose near plane is plane (in world space): what lies on
// its negative side ends behind the near plane.
void Dx9ObliqueProjection(const float* view, const float* projection, const float* plane, float* out);
