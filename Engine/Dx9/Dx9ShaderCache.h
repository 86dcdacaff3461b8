#pragma once
#include <cstdint>

// The shader programs of one device: precompiled programs kept once by
// content under a small index, their Direct3D shaders and constant maps,
// and the generated vertex shaders by the request that made them. A
// generated shader the device refuses is made again with fewer lights,
// then without lights and fog. Everything runs on the thread that executes
// the device's packets; only reference counts are interlocked.

struct Dx9Device;
struct Dx9ShaderCache;
struct IDirect3DPixelShader9;
struct IDirect3DVertexShader9;

// A program blob: this header, then the blob's data. Offsets count from
// the address of their own field; everything they reach lies inside the
// blob's size + 8 bytes, which is all the cache copies.
struct Dx9ShaderProgram {
    uint32_t kind;
    uint32_t size;  // bytes after kind and size
    uint32_t tokenCount;
    int32_t tokensOffset;  // tokenCount words, the version token first
    uint32_t constantCount;
    int32_t registersOffset;  // constantCount words: first register | count << 16
    int32_t namesOffset;      // constantCount offsets, each to a NUL-terminated name
};
static_assert(sizeof(Dx9ShaderProgram) == 28);

constexpr uint32_t kDx9NoProgram = 0xFFFFFFFFu;

inline const uint32_t* Dx9ProgramTokens(const Dx9ShaderProgram* p) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(&p->tokensOffset) + p->tokensOffset);
}
inline const uint32_t* Dx9ProgramRegisters(const Dx9ShaderProgram* p) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(&p->registersOffset) +
                                             p->registersOffset);
}
inline const char* Dx9ProgramName(const Dx9ShaderProgram* p, uint32_t i) {
    auto* offsets = reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(&p->namesOffset) +
                                                     p->namesOffset);
    return reinterpret_cast<const char*>(&offsets[i]) + offsets[i];
}
// Version tokens from 0xFFFF0000 on are pixel shaders'.
inline bool Dx9ProgramIsPixel(const Dx9ShaderProgram* p) { return Dx9ProgramTokens(p)[0] >= 0xFFFF0000u; }

// The cache makes its shaders on the device's current Direct3D device.
Dx9ShaderCache* Dx9ShaderCacheCreate(Dx9Device* device);
void Dx9ShaderCacheDestroy(Dx9ShaderCache* cache);  // null is ignored

// The index of the program, registering a copy on first sight; every call
// takes a reference that Dx9ShaderCacheReleaseProgram gives back. The blob
// must be well formed (checked where it came in).
uint32_t Dx9ShaderCacheAddProgram(Dx9ShaderCache* cache, const Dx9ShaderProgram* blob);
void Dx9ShaderCacheReleaseProgram(Dx9ShaderCache* cache, uint32_t index);
// The pixel shader of a pixel program, made on first request, with its
// constant map (pairs constant id, register word, by id). Null, logged
// once, when the device refuses it.
IDirect3DPixelShader9* Dx9ShaderCacheGetPixelShader(Dx9ShaderCache* cache, uint32_t index, const uint32_t** map,
                                                    uint32_t* pairCount);
// The vertex shader of a precompiled program (programIndex) or of a
// generated request (programIndex kDx9NoProgram: key, device vertex
// format and at most seven texture-coordinate sources), with its constant
// map. Null when the device refuses the program, or even the least
// generated shader; the same request then answers null at once.
IDirect3DVertexShader9* Dx9ShaderCacheGetVertexShader(Dx9ShaderCache* cache, const uint32_t** map,
                                                      uint32_t* pairCount, uint32_t programIndex, uint32_t key,
                                                      uint32_t format, uint32_t sourceCount, const uint32_t* sources,
                                                      uint32_t boneCount);
// The blob of a live program (tests and the shader objects).
const Dx9ShaderProgram* Dx9ShaderCacheProgram(const Dx9ShaderCache* cache, uint32_t index);
uint32_t Dx9ShaderCacheVertexEntryCount(const Dx9ShaderCache* cache);

// The device's cache: made by the state reset, gone with the shader objects.
Dx9ShaderCache* Dx9ShaderCacheOf(Dx9Device* device);

// Binds the vertex shader of the item's pass (Dx9ShaderSetVertexShader),
// from the generated key of the item's lights and the device's haze, or
// the pass's precompiled program. False, logged, when there is none: the
// item is not drawn.
bool Dx9ShaderBindVertex(Dx9Device* device, uint32_t shaderId, uint32_t drawFlags, uint32_t pass, uint32_t format,
                         uint32_t directionalLights, uint32_t pointLights, const struct Dx9ItemConstant* constants,
                         uint32_t constantCount, uint32_t* registers);
