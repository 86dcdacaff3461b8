/*
 * Maps well-known constant names to ids, keeps each device's table of shader objects indexed by
 * shader id, and binds a draw item's vertex shader and constants. Objects enter the table from the
 * CDx9ShaderObject constructor and leave it from its destructor. Creation through
 * Dx9ShaderObjectGet, deletion through the release functions and lookup through
 * Dx9ShaderObjectFind therefore all meet in that one table. Dx9ShaderObjectGet tries a precompiled
 * binary object first, then a programs object, then a texture-stage object. The shadowed vertex
 * shader, vertex format and pixel-shader flag in the device's shader state let binding skip
 * Direct3D calls that would set what is already set; release and unbind clear them so that the
 * next bind sends them again.
 */
#include "Dx9Shader.h"
#include "Dx9Bind.h"
#include "Dx9Dev.h"
#include "Dx9ShaderBinary.h"
#include "Dx9ShaderCache.h"
#include "Dx9ShaderPrograms.h"
#include "Dx9ShaderStage.h"
#include "Dx9ShaderLocal.h"
#include "EdError.h"
#include "GrDdi.h"
#include "GrMatShader.h"
#include "GrPacket.h"
#include "Log.h"
#include <windows.h>
#include <d3d9.h>
#include <cstring>
#include <iterator>

namespace {

// Sorted by name (strcmp) for the bisection.
const struct {
    const char* name;
    uint32_t id;
} kConstNames[] = {
    {"grBones", 53},
    {"grCameraPosition", 47},
    {"grHazeColor", 50},
    {"grHazeHeight", 51},
    {"grHazeParams", 52},
    {"grLightAmbient", 6},
    {"grLightDirDiffuse0", 7},
    {"grLightDirDiffuse1", 8},
    {"grLightDirDiffuse2", 9},
    {"grLightDirDiffuse3", 10},
    {"grLightDirDiffuse4", 11},
    {"grLightDirDiffuse5", 12},
    {"grLightDirDiffuse6", 13},
    {"grLightDirDiffuse7", 14},
    {"grLightDirDir0", 15},
    {"grLightDirDir1", 16},
    {"grLightDirDir2", 17},
    {"grLightDirDir3", 18},
    {"grLightDirDir4", 19},
    {"grLightDirDir5", 20},
    {"grLightDirDir6", 21},
    {"grLightDirDir7", 22},
    {"grLightPtDiffuse0", 23},
    {"grLightPtDiffuse1", 24},
    {"grLightPtDiffuse2", 25},
    {"grLightPtDiffuse3", 26},
    {"grLightPtDiffuse4", 27},
    {"grLightPtDiffuse5", 28},
    {"grLightPtDiffuse6", 29},
    {"grLightPtDiffuse7", 30},
    {"grLightPtPos0", 31},
    {"grLightPtPos1", 32},
    {"grLightPtPos2", 33},
    {"grLightPtPos3", 34},
    {"grLightPtPos4", 35},
    {"grLightPtPos5", 36},
    {"grLightPtPos6", 37},
    {"grLightPtPos7", 38},
    {"grModelColor", 48},
    {"grProjection", 0},
    {"grTexTrans0", 39},
    {"grTexTrans1", 40},
    {"grTexTrans2", 41},
    {"grTexTrans3", 42},
    {"grTexTrans4", 43},
    {"grTexTrans5", 44},
    {"grTexTrans6", 45},
    {"grTexTrans7", 46},
    {"grTime", 49},
    {"grView", 1},
    {"grViewProj", 2},
    {"grWorld", 3},
    {"grWorldView", 4},
    {"grWorldViewProj", 5},
};
// Ties the table's length to the enum, so a constant added to one without the other fails to
// compile.
static_assert(std::size(kConstNames) == kDx9ShaderConstCount);

}  // namespace

uint32_t Dx9ShaderConstIdByName(const char* name) {
    ASSERT(name);
    // Every well-known name starts with "gr", so any other name skips the search and counts as a
    // named material constant.
    if (strncmp(name, "gr", 2) != 0)
        return kDx9ShaderConstCount;
    // Half-open bisection over [low, high), which needs the table in strcmp order: "grTime"
    // compares greater than "grTexTrans7" and less than "grView", and is found with id 49.
    uint32_t low = 0, high = uint32_t(std::size(kConstNames));
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        int order = strcmp(kConstNames[middle].name, name);
        if (order == 0)
            return kConstNames[middle].id;
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    // Also the answer for a name that starts with "gr" but is not in the table.
    return kDx9ShaderConstCount;
}

CDx9ShaderObject::CDx9ShaderObject(Dx9Device* device, uint32_t shaderId) : m_device(device), m_shaderId(shaderId) {
    Array<CDx9ShaderObject*>& table = Dx9ShaderStateOf(device)->objects;
    // An id past the table grows it, and the new slots are zeroed so that Dx9ShaderObjectFind
    // reports null for every id between the old count and this one. Example: count 3 and shaderId
    // 7 grow the table by 5 and clear slots 3-7.
    if (table.count <= shaderId) {
        uint32_t old = table.count;
        table.Grow(shaderId + 1 - old);
        memset(table.data + old, 0, sizeof(CDx9ShaderObject*) * (shaderId + 1 - old));
    }
    ASSERT(!table.data[shaderId]);  // one object per shader
    table.data[shaderId] = this;
}

CDx9ShaderObject::~CDx9ShaderObject() {
    // Only the slot is cleared; the table keeps its length, and a later Get can make a new object
    // for the same id.
    Array<CDx9ShaderObject*>& table = m_device->shader->objects;
    ASSERT(m_shaderId < table.count && table.data[m_shaderId] == this);
    table.data[m_shaderId] = nullptr;
}

CDx9ShaderObject* Dx9ShaderObjectFind(Dx9Device* device, uint32_t shaderId) {
    Dx9ShaderState* s = device->shader;
    // Null both without a shader state and for an id past the table, so a lookup never grows
    // anything.
    return s && shaderId < s->objects.count ? s->objects.data[shaderId] : nullptr;
}

CDx9ShaderObject* Dx9ShaderObjectGet(Dx9Device* device, uint32_t shaderId) {
    if (CDx9ShaderObject* object = Dx9ShaderObjectFind(device, shaderId))
        return object;
    const GrDdiCallbacks* callbacks = device->callbacks;
    ASSERT(callbacks);
    // A material with precompiled shaders the device can run draws with
    // them; any other with texture stages.
    if (callbacks->shaderHasFile && callbacks->shaderHasFile(shaderId)) {
        ASSERT(callbacks->shaderFindChunk);
        Dx9ShaderMaterial material = {};
        material.chunk = callbacks->shaderFindChunk(shaderId, kDx9ChunkTag, &material.shaderFlags,
                                                    &material.transformCount, &material.transformRemap);
        // The binary object is already in the table, placed there by its base constructor. With no
        // passes (a bad chunk, or no technique the adapter can run) it is deleted, which empties
        // the slot again, and the search falls through.
        CDx9ShaderObject* binary = Dx9ShaderBinaryCreate(device, shaderId, material);
        if (binary->PassCount())
            return binary;
        delete binary;
        ASSERT(!Dx9ShaderObjectFind(device, shaderId));
    }
    // A material of programs draws with them, or not at all.
    if (Dx9ShaderHasPrograms(device, shaderId)) {
        CDx9ShaderObject* programs = Dx9ShaderProgramsCreate(device, shaderId);
        ASSERT(Dx9ShaderObjectFind(device, shaderId) == programs);
        return programs;
    }
    // Any material that is neither binary with passes nor made of programs draws with texture
    // stages.
    CDx9ShaderObject* stage = Dx9ShaderStageCreate(device, shaderId);
    ASSERT(Dx9ShaderObjectFind(device, shaderId) == stage);
    return stage;
}

uint32_t Dx9PreloadShader(Dx9Device* device, const GrPacket* packet) {
    GrPacketIdRecord record;
    // Copied rather than cast, so the packet's alignment does not matter.
    memcpy(&record, packet, sizeof record);
    if (!device->d3dDevice)
        return kGrResultNoDevice;
    if (device->lost || device->resourcesLost)
        return kGrResultDeviceLost;
    // Makes the object when it does not exist yet, so a preload both builds it and reports whether
    // it can draw.
    return Dx9ShaderObjectGet(device, record.id)->Ready() ? kGrResultDone : kGrResultUnsupported;
}

void Dx9ShaderObjectRelease(Dx9Device* device, uint32_t shaderId) {
    // Deleting null does nothing, so an id without an object is a no-op; the destructor empties
    // the slot.
    delete Dx9ShaderObjectFind(device, shaderId);
}

void Dx9ShaderObjectsRelease(Dx9Device* device) {
    Dx9ShaderState* s = device->shader;
    if (!s)
        return;
    // Each delete empties its own slot, and deleting an empty slot is harmless. Objects go before
    // the cache because binary objects hand their programs back to it in their destructors.
    for (uint32_t id = 0; id < s->objects.count; ++id)
        delete s->objects.data[id];
    s->objects.Free();
    Dx9ShaderCacheDestroy(s->cache);
    s->cache = nullptr;
    Dx9ReleaseVertexDeclarations(&s->declarations);
    // The shadow is cleared along with the Direct3D objects, so the first bind afterwards sends
    // shader and format again even if the pointer or format value matches.
    s->vertexShader = nullptr;
    s->vertexFormat = 0;
}

void Dx9ShaderStateFree(Dx9Device* device) {
    if (!device->shader)
        return;
    Dx9ShaderObjectsRelease(device);
    delete device->shader;
    device->shader = nullptr;
}

bool Dx9ShaderBeginPass(Dx9Device* device, uint32_t shaderId, uint32_t pass, Dx9PassInfo* info,
                        uint32_t* lastPass) {
    CDx9ShaderObject* object = Dx9ShaderObjectFind(device, shaderId);
    ASSERT(object);
    uint32_t count = object->PassCount();
    // With no passes, *lastPass is left untouched.
    if (!count)
        return false;
    *lastPass = pass == count - 1 ? 1 : 0;
    return object->BeginPass(pass, info);
}

uint32_t Dx9VertexShaderKeyMake(uint32_t shaderFlags, uint32_t drawFlags, bool hazeOn, bool hazeRangeOn,
                                uint32_t pointLights, uint32_t directionalLights) {
    if (drawFlags & kDx9DrawShaderFlag8)
        shaderFlags |= 0x8;
    uint32_t haze = 0;
    // Haze mode 2 means no fog (haze off, or the item asks for none), 1 means range haze, and 0
    // covers the rest.
    if (!hazeOn || (drawFlags & kDx9DrawNoFog))
        haze = 2;
    else if (hazeRangeOn)
        haze = 1;
    // Multiplying by 4 and shifting by 6 puts haze in bits 6-7 and the flags from bit 8 on.
    // Example: flags 1, haze 1, 2 point and 3 directional lights give (5 << 6) | (2 << 3) | 3 =
    // 339.
    return ((shaderFlags * 4 + haze) << 6) | ((pointLights & 7) << 3) | (directionalLights & 7);
}

bool Dx9ShaderSetVertexShader(Dx9Device* device, IDirect3DVertexShader9* shader, const uint32_t* map,
                              uint32_t pairCount, uint32_t format, const Dx9ItemConstant* constants,
                              uint32_t constantCount, uint32_t* registers) {
    ASSERT(device->d3dDevice && registers && (map || !pairCount));
    if (!shader) {
        LogReportThrottled(2, __FILE__, __LINE__, "Dx9ShaderSetVertexShader(): no vertex shader, item not drawn");
        return false;
    }
    Dx9ShaderState* s = Dx9ShaderStateOf(device);
    IDirect3DDevice9* d3d = device->d3dDevice;
    // The shadow skips SetVertexShader and the declaration when they match the previous bind.
    if (shader != s->vertexShader) {
        DX9_CHECK(d3d->SetVertexShader(shader));
        s->vertexShader = shader;
    }
    if (format != s->vertexFormat) {
        Dx9SetVertexFormat(d3d, &s->declarations, format);
        s->vertexFormat = format;
    }
    // No register of the previous shader may stay behind for an id this
    // one does not use.
    for (uint32_t i = 0; i < kDx9ShaderConstCount; ++i)
        registers[i] = kDx9NoRegister;
    uint32_t deviceCount = 0;
    const GrDeviceConstant* deviceConstants = nullptr;
    if (device->callbacks && device->callbacks->getConstants)
        deviceConstants = device->callbacks->getConstants(device->deviceIndex, &deviceCount);
    // A callback that returns a null array is treated as no device constants, whatever count it
    // wrote.
    if (!deviceConstants)
        deviceCount = 0;
    for (uint32_t i = 0; i < pairCount; ++i) {
        uint32_t id = map[2 * i], word = map[2 * i + 1];
        // Well-known ids are only recorded in registers here, not uploaded.
        if (id < kDx9ShaderConstCount) {
            registers[id] = word;
            continue;
        }
        // For named constant k, the item's own value wins over the device's; with neither, nothing
        // is uploaded and the register keeps its contents. Only the low 16 bits of the word, the
        // first register, are used.
        uint32_t k = id - kDx9ShaderConstCount;
        const float* v = nullptr;
        if (const Dx9ItemConstant* found = Dx9FindItemConstant(constants, constantCount, k))
            v = found->v;
        else if (k < deviceCount)
            v = deviceConstants[k].v;
        if (v)
            Dx9SetNamedVertexConstant(device, word & 0xFFFF, v);
    }
    return true;
}

void Dx9ShaderUnbind(Dx9Device* device) {
    ASSERT(device->d3dDevice);
    Dx9ShaderState* s = Dx9ShaderStateOf(device);
    // Results ignored: nothing is drawn with either until the next bind.
    device->d3dDevice->SetPixelShader(nullptr);
    device->d3dDevice->SetVertexShader(nullptr);
    // Cleared so that the next precompiled pass sets its pixel shader again.
    s->pixelShaderInUse = 0;
    s->vertexShader = nullptr;
}
