#include "Dx9ShaderCache.h"
#include "Array.h"
#include "Dx9Dev.h"
#include "Dx9ShaderGen.h"
#include "Dx9ShaderLocal.h"
#include "EdError.h"
#include "GrDdi.h"
#include "Hash.h"
#include "Log.h"
#include <windows.h>
#include <d3d9.h>
#include <algorithm>
#include <cstring>

namespace {

struct Entry;

struct Program {
    HashLink link;
    volatile LONG references;
    Dx9ShaderProgram* blob;  // owned copy of size + 8 bytes
    uint32_t index;
    uint32_t pixel;
    IDirect3DPixelShader9* pixelShader;
    uint32_t pixelTried;
    Array<uint32_t> map{16};
    Array<Entry*> instances{8};  // vertex shaders made from a vertex program
};

struct Request {
    uint32_t key, format, program, count;
    uint32_t sources[7];
};

struct Entry {
    HashLink link;
    Request request;  // as asked, not as reduced
    Array<uint32_t> map{16};
    IDirect3DVertexShader9* shader;
};

// A generated shader as the device has it, made from the generated tokens
// less the declarations of inputs the code never reads. Requests whose
// programs differ only in such declarations (one format with a normal or a
// texture set the item's shader does not use, another without) share it,
// so that a change of vertex format alone does not change the shader: on
// Wine every change of shader is a change of GL program, which costs far
// more than the change of vertex declaration.
struct Shared {
    HashLink link;
    Array<uint32_t> tokens{64};
    Array<uint32_t> map{16};
    IDirect3DVertexShader9* shader;  // one reference of its own; each entry holds another
};

uint32_t RequestHash(const Request& r) {
    uint32_t h = r.key ^ r.format ^ r.program;
    for (uint32_t i = 0; i < r.count; ++i)
        h ^= r.sources[i];
    return h;
}

bool RequestEqual(const Request& a, const Request& b) {
    return a.key == b.key && a.format == b.format && a.program == b.program && a.count == b.count &&
           !memcmp(a.sources, b.sources, a.count * 4);
}

uint32_t ProgramHash(const Dx9ShaderProgram* p) {
    uint32_t h = HashBytes(Dx9ProgramTokens(p), p->tokenCount * 4);
    if (p->constantCount)
        h ^= HashBytes(Dx9ProgramRegisters(p), p->constantCount * 4) * 31;
    for (uint32_t i = 0; i < p->constantCount; ++i) {
        const char* name = Dx9ProgramName(p, i);
        h = h * 33 ^ HashBytes(name, uint32_t(strlen(name)));
    }
    return h;
}

bool ProgramEqual(const Dx9ShaderProgram* a, const Dx9ShaderProgram* b) {
    if (a->tokenCount != b->tokenCount || a->constantCount != b->constantCount)
        return false;
    if (memcmp(Dx9ProgramTokens(a), Dx9ProgramTokens(b), a->tokenCount * 4))
        return false;
    if (a->constantCount && memcmp(Dx9ProgramRegisters(a), Dx9ProgramRegisters(b), a->constantCount * 4))
        return false;
    for (uint32_t i = 0; i < a->constantCount; ++i)
        if (strcmp(Dx9ProgramName(a, i), Dx9ProgramName(b, i)))
            return false;
    return true;
}

}  // namespace

struct Dx9ShaderCache {
    Dx9Device* device;
    Array<uint32_t> tokens{64};
    Hash<Entry> entries;
    Array<Program*> slots{64};
    Array<uint32_t> freeIndices{64};
    Hash<Program> pixelPrograms;
    Hash<Program> vertexPrograms;
    Hash<Shared> shared;
    Array<uint32_t> reading{64};  // the generated tokens less unread declarations
};

namespace {

// Pairs (constant id, register word) of a program's named constants, by
// id: well-known names take their ids, other names the index of the
// material constant after the well-known ones.
void BuildMap(Dx9ShaderCache* cache, const Dx9ShaderProgram* p, Array<uint32_t>* map) {
    map->Clear();
    const GrDdiCallbacks* callbacks = cache->device->callbacks;
    for (uint32_t i = 0; i < p->constantCount; ++i) {
        const char* name = Dx9ProgramName(p, i);
        uint32_t word = Dx9ProgramRegisters(p)[i];
        uint32_t id = Dx9ShaderConstIdByName(name);
        if (id == kDx9ShaderConstCount) {
            ASSERT(callbacks && callbacks->matConstRegister);
            id = kDx9ShaderConstCount + callbacks->matConstRegister(name, word >> 16);
        }
        map->Add(id);
        map->Add(word);
    }
    struct Pair {
        uint32_t id, word;
    };
    auto* pairs = reinterpret_cast<Pair*>(map->data);
    std::sort(pairs, pairs + map->count / 2, [](const Pair& a, const Pair& b) { return a.id < b.id; });
}

void DestroyEntry(Dx9ShaderCache* cache, Entry* entry) {
    cache->entries.Remove(entry);
    if (entry->shader)
        entry->shader->Release();
    entry->map.Free();
    delete entry;
}

void DestroyProgram(Program* program) {
    if (program->pixelShader)
        program->pixelShader->Release();
    program->map.Free();
    program->instances.Free();
    delete[] reinterpret_cast<uint8_t*>(program->blob);
    delete program;
}

Program* Slot(const Dx9ShaderCache* cache, uint32_t index) {
    ASSERT(index < cache->slots.count && cache->slots.data[index]);
    return cache->slots.data[index];
}

// Shader token fields (vs_1_1: an instruction token, then its parameter
// tokens, each with bit 31 set; no relative-address tokens).
constexpr uint32_t kTokenOpcode = 0xFFFF, kOpDcl = 31, kOpDef = 81, kOpEnd = 0xFFFF;
constexpr uint32_t kOpM4x4 = 20, kOpM4x3 = 21, kOpM3x4 = 22, kOpM3x3 = 23, kOpM3x2 = 24;
constexpr uint32_t kParamBit = 0x80000000u, kRegInput = 1, kVersionVs11 = 0xFFFE0101u;

uint32_t RegisterType(uint32_t param) { return (param >> 28 & 0x7) | (param >> 8 & 0x18); }

// Rows a matrix instruction reads from its second source, else 1.
uint32_t RowsRead(uint32_t opcode) {
    switch (opcode) {
    case kOpM4x4: case kOpM4x3: return 4;
    case kOpM3x4: case kOpM3x3: case kOpM3x2: return 3;
    default: return 1;
    }
}

// Copies a generated vs_1_1 program into out without the declarations of
// input registers that no instruction reads. The generator puts the defs
// right after the version token and the declarations after them; a
// program laid out otherwise is copied whole.
void StripUnreadInputs(const Array<uint32_t>& tokens, Array<uint32_t>* out) {
    out->Clear();
    const uint32_t* t = tokens.data;
    const uint32_t n = tokens.count;
    uint32_t declarations = 1;
    while (declarations + 6 <= n && (t[declarations] & kTokenOpcode) == kOpDef)
        declarations += 6;
    uint32_t code = declarations;
    while (code + 3 <= n && (t[code] & kTokenOpcode) == kOpDcl)
        code += 3;
    bool whole = !n || t[0] != kVersionVs11;
    uint32_t read = 0;  // input registers v0-v31
    uint32_t at = code;
    while (!whole) {
        if (at >= n || (t[at] & kParamBit)) {
            whole = true;  // no end token, or a parameter where an instruction belongs
            break;
        }
        const uint32_t opcode = t[at] & kTokenOpcode;
        if (opcode == kOpEnd)
            break;
        if (opcode == kOpDcl || opcode == kOpDef) {
            whole = true;
            break;
        }
        uint32_t param = at + 1;
        for (uint32_t k = 0; param < n && (t[param] & kParamBit); ++param, ++k) {
            // The first parameter is the destination.
            if (k == 0 || RegisterType(t[param]) != kRegInput)
                continue;
            const uint32_t first = t[param] & 0x7FF;
            const uint32_t rows = k == 2 ? RowsRead(opcode) : 1;
            for (uint32_t r = 0; r < rows && first + r < 32; ++r)
                read |= 1u << (first + r);
        }
        at = param;
    }
    if (whole) {
        out->AddRange(t, n);
        return;
    }
    out->AddRange(t, declarations);
    for (uint32_t d = declarations; d < code; d += 3) {
        const uint32_t reg = t[d + 2];
        const uint32_t number = reg & 0x7FF;
        if (RegisterType(reg) == kRegInput && number < 32 && !(read & 1u << number))
            continue;
        out->AddRange(t + d, 3);
    }
    out->AddRange(t + code, n - code);
}

uint32_t SharedHash(const Array<uint32_t>& tokens) { return HashBytes(tokens.data, tokens.count * 4); }

bool SameWords(const Array<uint32_t>& a, const Array<uint32_t>& b) {
    return a.count == b.count && !memcmp(a.data, b.data, a.count * 4);
}

void DestroyShared(Shared* shared) {
    if (shared->shader)
        shared->shader->Release();
    shared->tokens.Free();
    shared->map.Free();
    delete shared;
}

// The shader of the program in cache->tokens and map: one made before
// from the same reading form, or a new one. Null when the device refuses.
IDirect3DVertexShader9* SharedShader(Dx9ShaderCache* cache, const Array<uint32_t>& map) {
    StripUnreadInputs(cache->tokens, &cache->reading);
    const uint32_t hash = SharedHash(cache->reading);
    Shared* shared = cache->shared.Find(hash, [&](const Shared* r) {
        return SameWords(r->tokens, cache->reading) && SameWords(r->map, map);
    });
    if (!shared) {
        IDirect3DVertexShader9* shader = nullptr;
        HRESULT result =
            cache->device->d3dDevice->CreateVertexShader(reinterpret_cast<const DWORD*>(cache->reading.data), &shader);
        if (FAILED(result) || !shader)
            return nullptr;
        shared = new Shared{};
        shared->tokens.AddRange(cache->reading.data, cache->reading.count);
        shared->map.AddRange(map.data, map.count);
        shared->shader = shader;
        cache->shared.Insert(shared, hash);
    }
    shared->shader->AddRef();
    return shared->shader;
}

// One more point light less, then one directional light less, then the
// unlit shader without fog; false when even that was refused.
bool ReduceKey(uint32_t* key) {
    if (*key & Dx9VertexShaderKey::PointLightCount) {
        *key -= 1u << Dx9VertexShaderKey::PointLightShift;
        return true;
    }
    if (*key & Dx9VertexShaderKey::DirLightCount) {
        *key -= 1;
        return true;
    }
    if ((*key & Dx9VertexShaderKey::HazeMode) >> Dx9VertexShaderKey::HazeModeShift == 2)
        return false;
    *key = (*key & ~0x7Fu) | 0x80u;
    return true;
}

}  // namespace

Dx9ShaderCache* Dx9ShaderCacheCreate(Dx9Device* device) {
    auto* cache = new Dx9ShaderCache{};
    cache->device = device;
    cache->entries.Init(HASH_OFFSET(Entry, link));
    cache->pixelPrograms.Init(HASH_OFFSET(Program, link));
    cache->vertexPrograms.Init(HASH_OFFSET(Program, link));
    cache->shared.Init(HASH_OFFSET(Shared, link));
    return cache;
}

void Dx9ShaderCacheDestroy(Dx9ShaderCache* cache) {
    if (!cache)
        return;
    while (Entry* entry = cache->entries.First())
        DestroyEntry(cache, entry);
    for (Hash<Program>* table : {&cache->pixelPrograms, &cache->vertexPrograms})
        while (Program* program = table->First()) {
            table->Remove(program);
            DestroyProgram(program);
        }
    while (Shared* shared = cache->shared.First()) {
        cache->shared.Remove(shared);
        DestroyShared(shared);
    }
    cache->tokens.Free();
    cache->reading.Free();
    cache->slots.Free();
    cache->freeIndices.Free();
    delete cache;
}

uint32_t Dx9ShaderCacheAddProgram(Dx9ShaderCache* cache, const Dx9ShaderProgram* blob) {
    ASSERT(blob);
    bool pixel = Dx9ProgramIsPixel(blob);
    Hash<Program>& table = pixel ? cache->pixelPrograms : cache->vertexPrograms;
    uint32_t hash = ProgramHash(blob);
    Program* program = table.Find(hash, [blob](const Program* p) { return ProgramEqual(p->blob, blob); });
    if (!program) {
        program = new Program{};
        auto* copy = new uint8_t[blob->size + 8];
        memcpy(copy, blob, blob->size + 8);
        program->blob = reinterpret_cast<Dx9ShaderProgram*>(copy);
        program->pixel = pixel ? 1 : 0;
        if (cache->freeIndices.count) {
            program->index = cache->freeIndices.data[--cache->freeIndices.count];
        } else {
            program->index = cache->slots.count;
            cache->slots.Add(nullptr);
        }
        cache->slots.data[program->index] = program;
        table.Insert(program, hash);
    }
    InterlockedIncrement(&program->references);
    return program->index;
}

void Dx9ShaderCacheReleaseProgram(Dx9ShaderCache* cache, uint32_t index) {
    Program* program = Slot(cache, index);
    if (program->references == 1) {
        cache->slots.data[index] = nullptr;
        cache->freeIndices.Add(index);
        (program->pixel ? cache->pixelPrograms : cache->vertexPrograms).Remove(program);
        for (Entry* entry : program->instances)
            DestroyEntry(cache, entry);
        program->instances.Clear();
    }
    if (InterlockedDecrement(&program->references) == 0)
        DestroyProgram(program);
}

const Dx9ShaderProgram* Dx9ShaderCacheProgram(const Dx9ShaderCache* cache, uint32_t index) {
    return Slot(cache, index)->blob;
}

uint32_t Dx9ShaderCacheVertexEntryCount(const Dx9ShaderCache* cache) { return cache->entries.Count(); }

IDirect3DPixelShader9* Dx9ShaderCacheGetPixelShader(Dx9ShaderCache* cache, uint32_t index, const uint32_t** map,
                                                    uint32_t* pairCount) {
    Program* program = Slot(cache, index);
    ASSERT(program->pixel);
    if (!program->pixelTried) {
        program->pixelTried = 1;
        BuildMap(cache, program->blob, &program->map);
        HRESULT result = cache->device->d3dDevice->CreatePixelShader(
            reinterpret_cast<const DWORD*>(Dx9ProgramTokens(program->blob)), &program->pixelShader);
        if (FAILED(result)) {
            program->pixelShader = nullptr;
            LogPrintfA(2, "Dx9ShaderCacheGetPixelShader(): the device refused pixel program %u (0x%08x)", index,
                       unsigned(result));
        }
    }
    *map = program->map.data;
    *pairCount = program->map.count / 2;
    return program->pixelShader;
}

IDirect3DVertexShader9* Dx9ShaderCacheGetVertexShader(Dx9ShaderCache* cache, const uint32_t** map,
                                                      uint32_t* pairCount, uint32_t programIndex, uint32_t key,
                                                      uint32_t format, uint32_t sourceCount, const uint32_t* sources,
                                                      uint32_t boneCount) {
    Request request = {};
    request.program = programIndex;
    if (programIndex == kDx9NoProgram) {
        ASSERT(sourceCount < 8 && (sources || !sourceCount));
        request.key = key;
        request.format = format;
        request.count = sourceCount;
        memcpy(request.sources, sources, sourceCount * 4);
    }
    uint32_t hash = RequestHash(request);
    Entry* entry = cache->entries.Find(hash, [&](const Entry* e) { return RequestEqual(e->request, request); });
    if (!entry) {
        entry = new Entry{};
        entry->request = request;
        cache->entries.Insert(entry, hash);
        IDirect3DDevice9* d3d = cache->device->d3dDevice;
        if (programIndex != kDx9NoProgram) {
            Program* program = Slot(cache, programIndex);
            ASSERT(!program->pixel);
            program->instances.Add(entry);
            BuildMap(cache, program->blob, &entry->map);
            HRESULT result = d3d->CreateVertexShader(reinterpret_cast<const DWORD*>(Dx9ProgramTokens(program->blob)),
                                                     &entry->shader);
            if (FAILED(result)) {
                entry->shader = nullptr;
                LogPrintfA(2, "Dx9ShaderCacheGetVertexShader(): the device refused vertex program %u (0x%08x)",
                           programIndex, unsigned(result));
            }
        } else {
            for (uint32_t reduced = key;;) {
                cache->tokens.Clear();
                entry->map.Clear();
                Dx9ShaderGenGenerate(&cache->tokens, &entry->map, reduced, format, sourceCount, sources, boneCount);
                entry->shader = SharedShader(cache, entry->map);
                if (entry->shader)
                    break;
                LogPrintfA(2, "Failed to create vertex shader, reducing complexity.\n");
                if (!ReduceKey(&reduced)) {
                    entry->map.Clear();
                    break;
                }
            }
        }
    }
    *map = entry->map.data;
    *pairCount = entry->map.count / 2;
    return entry->shader;
}

Dx9ShaderCache* Dx9ShaderCacheOf(Dx9Device* device) {
    Dx9ShaderState* s = Dx9ShaderStateOf(device);
    if (!s->cache)
        s->cache = Dx9ShaderCacheCreate(device);
    return s->cache;
}

bool Dx9ShaderBindVertex(Dx9Device* device, uint32_t shaderId, uint32_t drawFlags, uint32_t pass, uint32_t format,
                         uint32_t directionalLights, uint32_t pointLights, const Dx9ItemConstant* constants,
                         uint32_t constantCount, uint32_t* registers) {
    CDx9ShaderObject* object = Dx9ShaderObjectFind(device, shaderId);
    ASSERT(object);
    Dx9VertexInputs inputs = {kDx9NoProgram, 0, 0, nullptr};
    object->VertexInputs(pass, &inputs);
    uint32_t key = Dx9VertexShaderKeyMake(inputs.shaderFlags, drawFlags, device->fog.enabled != 0,
                                          device->fogRange.enabled != 0, pointLights, directionalLights);
    const uint32_t* map = nullptr;
    uint32_t pairCount = 0;
    IDirect3DVertexShader9* shader =
        Dx9ShaderCacheGetVertexShader(Dx9ShaderCacheOf(device), &map, &pairCount, inputs.programIndex, key, format,
                                      inputs.sourceCount, inputs.sources, device->boneCapacity);
    return Dx9ShaderSetVertexShader(device, shader, map, pairCount, format, constants, constantCount, registers);
}
