/*
 * Stores the lights of light packets, picks the item's lights into a draw-state cache, and uploads
 * vertex and pixel shader constants through per-register copies so that an unchanged value makes
 * no driver call. Lights, the constant copies and the register caches live in the device's shader
 * state (Dx9ShaderStateOf). Dx9SelectLights fills the cache's light lists and ambient sum, which
 * Dx9SetPixelConstants then reads, so selection must come first for each item. Named constants
 * come from the item's sorted list, then from the device callback's table. Texture and bump
 * matrices are fetched by the item's model through device callbacks.
 */
#include "Dx9ShaderConst.h"
#include "Dx9Bind.h"
#include "Dx9Dev.h"
#include "Dx9ShaderLocal.h"
#include "EdError.h"
#include "GrDdi.h"
#include "GrPacket.h"
#include "Log.h"
#include "Time.h"
#include <windows.h>
#include <d3d9.h>
#include <cstddef>
#include <cstring>

namespace {

// Eight hours of 100-ns units: the time constant starts again from 0 three
// times a day, so that a float keeps a useful precision.
constexpr uint64_t kTimePeriod = 288000000000ull;

// Sixteen bytes of zero, sent for constants that are unselected, suppressed or missing.
const float kZero[4] = {};

// As floats: 0.0 equals -0.0, and a NaN never equals anything.
bool DiffersAsFloats(const float* a, const float* b) {
    return !(a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3]);
}

// ARGB word into RGBA floats in [0, 1], alpha last; for example 0x80FF0000 gives (1, 0, 0,
// 128/255, about 0.502).
void ItemColour(uint32_t colour, float* out) {
    out[0] = float(colour >> 16 & 0xFF) * (1.0f / 255.0f);
    out[1] = float(colour >> 8 & 0xFF) * (1.0f / 255.0f);
    out[2] = float(colour & 0xFF) * (1.0f / 255.0f);
    out[3] = float(colour >> 24) * (1.0f / 255.0f);
}

}  // namespace

// Lower-bound binary search, so the list must be sorted by index. With indices {2, 5, 9} and index
// 5: middle 1 holds 5, so high becomes 1; middle 0 holds 2 < 5, so low becomes 1, and list[1]
// matches. An empty list gives null. With duplicate indices the first one is found.
const Dx9ItemConstant* Dx9FindItemConstant(const Dx9ItemConstant* list, uint32_t count, uint32_t index) {
    uint32_t low = 0, high = count;
    while (low < high) {
        // Written as low + half the gap so that the sum cannot wrap for counts near 2^32.
        uint32_t middle = low + (high - low) / 2;
        if (list[middle].index < index)
            low = middle + 1;
        else
            high = middle;
    }
    return low < count && list[low].index == index ? &list[low] : nullptr;
}

uint32_t Dx9SetLight(Dx9Device* device, const GrPacket* packet) {
    GrPacketLightRecord record;
    // The packet is copied into a local record before any field is read.
    memcpy(&record, packet, sizeof record);
    ASSERT(record.slot < kDx9LightSlots);
    Dx9Light& light = Dx9ShaderStateOf(device)->lights[record.slot];
    // The eleven floats in a row: colour, ambient term, vector, the unused
    // start of the range, its end.
    float f[11];
    // Makes the eleven floats cover exactly the record from color to its end, so the copy below
    // reads nothing beyond the record.
    static_assert(sizeof f == sizeof record - offsetof(GrPacketLightRecord, color));
    memcpy(f, record.color, sizeof f);
    light.type = record.lightType;
    // The packet's first three colour floats, and likewise the three ambient floats, are stored in
    // reverse order: colour[0] takes f[2]. The w of each is set to 0.
    light.colour[0] = f[2];
    light.colour[1] = f[1];
    light.colour[2] = f[0];
    light.colour[3] = 0.0f;
    light.ambient[0] = f[5];
    light.ambient[1] = f[4];
    light.ambient[2] = f[3];
    light.ambient[3] = 0.0f;
    light.vector[0] = f[6];
    light.vector[1] = f[7];
    light.vector[2] = f[8];
    // For a range of 64, rangeScale is 0.5. Above 1e19 the stored range is capped, and the scale
    // tends to 0.
    light.rangeScale = 32.0f / f[10];
    light.range = f[10] < 1e19f ? f[10] : 1e19f;
    return 0;
}

const Dx9Light* Dx9GetLight(const Dx9Device* device, uint32_t slot) {
    ASSERT(slot < kDx9LightSlots && device->shader);
    return &device->shader->lights[slot];
}

void Dx9SelectLights(Dx9Device* device, uint32_t lightMask, uint32_t drawFlags, Dx9DrawStateCache* cache) {
    const Dx9Light* lights = Dx9ShaderStateOf(device)->lights;
    cache->directionalCount = cache->pointCount = 0;
    for (uint32_t i = 0; i < kDx9LightsPerKind; ++i)
        cache->directional[i] = cache->point[i] = kDx9NoRegister;
    cache->ambient[0] = cache->ambient[1] = cache->ambient[2] = cache->ambient[3] = 0.0f;
    // Slots run from 31 down to 0, so when more than eight lights of one kind are in the mask, the
    // lowest slots are the ones left out.
    for (int32_t slot = kDx9LightSlots - 1; slot >= 0; --slot) {
        if (!(lightMask >> slot & 1))
            continue;
        const Dx9Light& light = lights[slot];
        if (light.type == 0) {
            if (cache->directionalCount < kDx9LightsPerKind && !(drawFlags & kDx9DrawNoDirectional))
                cache->directional[cache->directionalCount++] = uint32_t(slot);
        } else if (light.type == 1) {
            if (cache->pointCount < kDx9LightsPerKind)
                cache->point[cache->pointCount++] = uint32_t(slot);
        } else {
            ASSERT(false);  // packet 29 is our own front end's
        }
        // The ambient term is added for every masked light, including those past the
        // eight-per-kind limit and directional lights suppressed by kDx9DrawNoDirectional.
        // ambient[3] stays 0.
        cache->ambient[0] += light.ambient[0];
        cache->ambient[1] += light.ambient[1];
        cache->ambient[2] += light.ambient[2];
    }
}

void Dx9SetVertexConstant(Dx9Device* device, uint32_t reg, const float* v) {
    ASSERT(reg < kDx9VertexRegisters);
    float* cached = Dx9ShaderStateOf(device)->vertexConstants[reg];
    // Bitwise compare: 0.0 against -0.0 counts as a change, and an identical NaN pattern counts as
    // no change.
    if (!memcmp(cached, v, 16))
        return;
    memcpy(cached, v, 16);
    device->d3dDevice->SetVertexShaderConstantF(reg, v, 1);
}

void Dx9SetVertexConstants(Dx9Device* device, uint32_t registerWord, const float* v) {
    if (registerWord == kDx9NoRegister)
        return;  // the current shader does not read this constant
    // The register word packs first register | count << 16; for example 0x0003002A is three
    // registers from c42.
    uint32_t reg = registerWord & 0xFFFF, count = registerWord >> 16;
    // Bone palettes change with every item: comparing them would cost more
    // than sending them.
    if (reg >= kDx9VertexCachedFrom) {
        device->d3dDevice->SetVertexShaderConstantF(reg, v, count);
        return;
    }
    ASSERT(count <= kDx9VertexRegisters - reg);
    float* cached = Dx9ShaderStateOf(device)->vertexConstants[reg];
    // One differing register anywhere in the block sends the whole block again.
    if (!memcmp(cached, v, 16 * count))
        return;
    memcpy(cached, v, 16 * count);
    device->d3dDevice->SetVertexShaderConstantF(reg, v, count);
}

void Dx9SetNamedVertexConstant(Dx9Device* device, uint32_t reg, const float* v) {
    ASSERT(reg < kDx9VertexRegisters);
    float* cached = Dx9ShaderStateOf(device)->vertexConstants[reg];
    if (!DiffersAsFloats(cached, v))
        return;
    memcpy(cached, v, 16);
    device->d3dDevice->SetVertexShaderConstantF(reg, v, 1);
}

void Dx9SetPixelConstant(Dx9Device* device, uint32_t reg, const float* v) {
    ASSERT(reg < kDx9PixelRegisters);
    float* cached = Dx9ShaderStateOf(device)->pixelConstants[reg];
    if (!DiffersAsFloats(cached, v))
        return;
    memcpy(cached, v, 16);
    device->d3dDevice->SetPixelShaderConstantF(reg, v, 1);
}

const float* Dx9VertexConstantCache(const Dx9Device* device, uint32_t reg) {
    ASSERT(reg < kDx9VertexRegisters && device->shader);
    return device->shader->vertexConstants[reg];
}

const float* Dx9PixelConstantCache(const Dx9Device* device, uint32_t reg) {
    ASSERT(reg < kDx9PixelRegisters && device->shader);
    return device->shader->pixelConstants[reg];
}

bool Dx9ResolveNamedConstant(float* out, uint32_t constantId, const Dx9ItemConstant* constants,
                             uint32_t constantCount, uint32_t deviceCount, const float (*deviceConstants)[4],
                             uint32_t modelId) {
    ASSERT(constantId >= kDx9ShaderConstCount);
    // k indexes both the item's list and the device table. For id kDx9ShaderConstCount + 3, k is
    // 3. An entry in the item's list wins over the device's entry.
    uint32_t k = constantId - kDx9ShaderConstCount;
    if (const Dx9ItemConstant* found = Dx9FindItemConstant(constants, constantCount, k)) {
        memcpy(out, found->v, 16);
        return true;
    }
    if (k < deviceCount && deviceConstants) {
        memcpy(out, deviceConstants[k], 16);
        return true;
    }
    memcpy(out, kZero, 16);
    (void)modelId;  // a debugger's trace would name the model; this build keeps none
    return false;
}

void Dx9SetPixelConstants(Dx9Device* device, const Dx9DrawStateCache* cache, const uint32_t* pairs,
                          uint32_t pairCount, const Dx9DrawRecord* item) {
    // When the callback or its table is missing, deviceCount is forced to 0, so named constants
    // fall back to the item list and then zero.
    uint32_t deviceCount = 0;
    const GrDeviceConstant* deviceConstants = nullptr;
    if (device->callbacks && device->callbacks->getConstants)
        deviceConstants = device->callbacks->getConstants(device->deviceIndex, &deviceCount);
    if (!deviceConstants)
        deviceCount = 0;
    static_assert(sizeof(GrDeviceConstant) == 16);
    auto* table = reinterpret_cast<const float(*)[4]>(deviceConstants);
    const Dx9Light* lights = Dx9ShaderStateOf(device)->lights;
    for (uint32_t i = 0; i < pairCount; ++i) {
        uint32_t id = pairs[2 * i];
        // Only the low 16 bits are used: each pixel constant fills one register, whatever count
        // the word carries.
        uint32_t reg = pairs[2 * i + 1] & 0xFFFF;
        float v[4];
        switch (id) {
        case kDx9ConstLightAmbient:
            memcpy(v, cache->ambient, 16);
            break;
        case kDx9ConstLightDirDiffuse0:
            // The item's own kDx9DrawNoDirectional flag is checked here as well, so the colour is
            // zero even when the cache's directional list is not empty.
            if (!cache->directionalCount || (item->drawFlags & kDx9DrawNoDirectional))
                memcpy(v, kZero, 16);
            else
                memcpy(v, lights[cache->directional[0]].colour, 16);
            break;
        case kDx9ConstLightDirDir0:
            if (!cache->directionalCount) {
                memcpy(v, kZero, 16);
            } else {
                // Only xyz is copied, and w is 0, so the shader gets a pure direction.
                memcpy(v, lights[cache->directional[0]].vector, 12);
                v[3] = 0.0f;
            }
            break;
        case kDx9ConstModelColor:
            ItemColour(item->colour, v);
            break;
        case kDx9ConstHazeColor:
            memcpy(v, device->fog.colourF, 16);
            break;
        default:
            // Well-known ids that no case above handles are not set by this loop at all.
            if (id < kDx9ShaderConstCount)
                continue;  // not a pixel constant
            // Missing constants go as zero: a pixel shader reads whatever
            // its register holds.
            Dx9ResolveNamedConstant(v, id, item->constants, item->constantCount, deviceCount, table, item->modelId);
            break;
        }
        Dx9SetPixelConstant(device, reg, v);
    }
}

// The file time is reduced modulo eight hours in integer arithmetic, then scaled to seconds,
// giving [0, 28800). For example, 150000000 past a period boundary gives 15.0.
float Dx9TimeSeconds(uint64_t fileTime) { return float(double(fileTime % kTimePeriod) * 1e-7); }

void Dx9SetTimeConstant(Dx9Device* device, const Dx9DrawStateCache* cache) {
    float t = Dx9TimeSeconds(TimeGetFileTime());
    // All four components carry t, so any swizzle the shader applies reads the time.
    const float v[4] = {t, t, t, t};
    // When the current vertex shader has no time register, the word is -1 and nothing is sent.
    Dx9SetVertexConstants(device, cache->registers[kDx9ConstTime], v);
}

void Dx9SetTextureMatrices(Dx9Device* device, const Dx9DrawRecord* item, const Dx9DrawStateCache* cache,
                           uint32_t stageCount, const uint32_t* stageSources, const uint32_t* matrixIds) {
    ASSERT(stageCount <= 7);
    ASSERT(device->callbacks->getTextureMatrices);
    uint32_t threeD[7] = {};
    float matrices[7][16] = {};
    for (uint32_t i = 0; i < stageCount; ++i)
        threeD[i] = stageSources[i] >> 16 & 1;
    const float (*model)[4][4] = nullptr;
    device->callbacks->getTextureMatrices(item->modelId, stageCount, reinterpret_cast<const int32_t*>(matrixIds),
                                          threeD, &model);
    // Stages whose id is -1 are not copied from the callback's array; they keep the zeroed matrix
    // and are skipped below.
    for (uint32_t i = 0; i < stageCount; ++i)
        if (matrixIds[i] != kDx9NoRegister)
            memcpy(matrices[i], model[i], sizeof matrices[i]);
    for (uint32_t i = 0; i < stageCount; ++i) {
        uint32_t word = cache->registers[kDx9ConstTexTrans0 + i];
        if (matrixIds[i] == kDx9NoRegister || word == kDx9NoRegister)
            continue;
        // The generated code takes dp4 of the coordinate with each register row, while these
        // matrices are for row vectors (p x M). Transposing puts M's columns into the rows. Only
        // as many rows as the register word's count are sent.
        Mat4Transpose(matrices[i]);
        Dx9SetVertexConstants(device, word, matrices[i]);
    }
}

void Dx9SetBumpMatrices(Dx9Device* device, const Dx9DrawRecord* item, uint32_t stageCount,
                        const uint32_t* matrixIds) {
    ASSERT(stageCount <= 8);
    ASSERT(device->callbacks->getBumpMatrices);
    float values[8][4] = {};
    const float (*model)[4] = nullptr;
    device->callbacks->getBumpMatrices(item->modelId, stageCount, reinterpret_cast<const int32_t*>(matrixIds), &model);
    for (uint32_t i = 0; i < stageCount; ++i)
        if (matrixIds[i] != kDx9NoRegister)
            memcpy(values[i], model[i], sizeof values[i]);
    static const D3DTEXTURESTAGESTATETYPE kStates[4] = {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01,
                                                        D3DTSS_BUMPENVMAT10, D3DTSS_BUMPENVMAT11};
    for (uint32_t i = 0; i < stageCount; ++i) {
        // Bit 0x100 of the matrix id selects the stages that get the bump states; other stages
        // have their values fetched but not set.
        if (matrixIds[i] == kDx9NoRegister || !(matrixIds[i] & 0x100))
            continue;
        for (uint32_t k = 0; k < 4; ++k) {
            float v = values[i][k];
            // The water's bump scale comes from map data and may push the
            // values out of the range the device takes.
            if (!(v >= -1.0f && v <= 1.0f)) {
                LogReportThrottled(2, __FILE__, __LINE__, "Dx9SetBumpMatrices(): bump value out of [-1, 1]");
                // Out-of-range values clamp to the nearest bound, for example 1.7 to 1 and -3 to
                // -1. A NaN fails both compares and becomes 0.
                v = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : 0.0f;
            }
            DWORD bits;
            // The stage state takes a DWORD, so the float's bit pattern is passed unchanged.
            memcpy(&bits, &v, 4);
            DX9_CHECK(device->d3dDevice->SetTextureStageState(i, kStates[k], bits));
        }
    }
}
