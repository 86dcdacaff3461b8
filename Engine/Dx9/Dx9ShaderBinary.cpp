/*
 * Validates a material's precompiled shader chunk and builds from it a shader object that applies
 * each pass's render, sampler and stage states and pixel shader. The chunk is a set of records
 * linked by self-relative 32-bit offsets. ChunkValid walks all of it through Bounds once, after
 * which the unchecked readers (Follow, TechniqueOf, PassOf, SamplerOf, ProgramOf) reach into it
 * directly. The CDx9ShaderBinary constructor checks the chunk, picks a technique from the
 * adapter's shader versions and the quality setting, and turns each pass into a CPass holding
 * cached program indices, texture and matrix indices and a prebuilt sampler-state table. BeginPass
 * applies these to the device and fills Dx9PassInfo for the draw loop.
 */
#include "Dx9ShaderBinary.h"
#include "Dx9Bind.h"
#include "Dx9Dev.h"
#include "Dx9DevLocal.h"
#include "Dx9Shader.h"
#include "Dx9ShaderCache.h"
#include "Dx9ShaderGen.h"
#include "Dx9ShaderLocal.h"
#include "EdError.h"
#include "GrDdi.h"
#include "Log.h"
#include <windows.h>
#include <d3d9.h>
#include <bit>
#include <cstring>

namespace {

// Reads a 32-bit word at any alignment.
uint32_t Word(const uint8_t* at) {
    uint32_t v;
    memcpy(&v, at, 4);
    return v;
}

// The field holds a signed offset from the field's own address. No check is made here; this is
// used only on chunks that ChunkValid accepted.
const uint8_t* Follow(const uint8_t* field) {
    int32_t offset;
    memcpy(&offset, field, 4);
    return field + offset;
}

// Every reach into the chunk goes through here: offsets land inside it,
// arrays fit whole, names end inside it.
struct Bounds {
    const uint8_t* begin;
    const uint8_t* end;

    // The target of the offset field at, with room for count words (or
    // bytes) from there.
    const uint8_t* Target(const uint8_t* field, uint32_t count, uint32_t size = 4) const {
        // The field's own four bytes must lie inside the range.
        if (field < begin || end - field < 4)
            return nullptr;
        int32_t offset;
        memcpy(&offset, field, 4);
        // Compared as distances, so that no sum can wrap.
        if (offset < 0 ? uint32_t(-int64_t(offset)) > uint32_t(field - begin) : uint32_t(offset) >= uint32_t(end - field))
            return nullptr;
        // Example: with begin 0, end 100 and the field at 40, offset -50 fails (50 > 40), and
        // offset 56 lands at 96, which has room for one word but fails for a count of 2. Offset 0
        // targets the field itself.
        const uint8_t* target = field + offset;
        // Dividing instead of multiplying count by size keeps a huge count from overflowing.
        if (count > uint32_t(end - target) / size)
            return nullptr;
        return target;
    }
    // A length of zero at end itself is accepted.
    bool Has(const uint8_t* at, uint32_t bytes) const { return at >= begin && at <= end && bytes <= uint32_t(end - at); }
    // Requires at least one byte and a NUL before end, so the name can be read as a C string.
    bool Name(const uint8_t* at) const { return Has(at, 1) && memchr(at, 0, size_t(end - at)); }
};

// A block of a mask word per maskWords and a value per set bit: the
// length must match, and every state must have a default.
bool BlockValid(const uint8_t* block, uint32_t length, uint32_t maskWords, bool (*hasDefault)(uint32_t)) {
    // Example: render mask words 0x5 and 0x1 set states 0, 2 and 32, so the length must be 2 + 3 =
    // 5.
    if (length < maskWords)
        return false;
    uint32_t bits = 0;
    for (uint32_t w = 0; w < maskWords; ++w) {
        uint32_t mask = Word(block + 4 * w);
        bits += uint32_t(std::popcount(mask));
        for (; mask; mask &= mask - 1)
            if (!hasDefault(32 * w + uint32_t(std::countr_zero(mask))))
                return false;
    }
    return length == maskWords + bits;
}

bool SamplerHasDefault(uint32_t type) { return Dx9SamplerStateHasDefault(type); }
bool RenderHasDefault(uint32_t state) { return Dx9RenderStateHasDefault(state); }

// Ids whose constant goes to one register; the others are blocks.
bool SingleRegister(uint32_t id) {
    // Covers the light, camera, model colour, time and haze ids and every named constant; the
    // matrices 0-5, the texture matrices 39-46 and the bones are blocks.
    return (id >= kDx9ConstLightAmbient && id < kDx9ConstTexTrans0) || (id >= kDx9ConstCameraPosition && id < kDx9ConstBones) ||
           id >= kDx9ShaderConstCount;
}

// A program record: its own size bounds everything in it, since the
// shader cache copies only size + 8 bytes.
bool ProgramValid(const Bounds& chunk, const uint8_t* record) {
    // Record layout: +4 size of everything after the first 8 bytes, +8 token count, +12 token
    // offset, +16 constant count, +20 register-word offset, +24 name-offset offset.
    if (!chunk.Has(record, sizeof(Dx9ShaderProgram)))
        return false;
    uint32_t size = Word(record + 4);
    // The size must cover the record's fixed fields, and record + 8 + size must stay inside the
    // chunk.
    if (size < sizeof(Dx9ShaderProgram) - 8 || !chunk.Has(record, size) || size > uint32_t(chunk.end - record) - 8)
        return false;
    // From here every offset must land inside the record's own bytes.
    Bounds blob = {record, record + 8 + size};
    uint32_t tokenCount = Word(record + 8), constantCount = Word(record + 16);
    const uint8_t* tokens = blob.Target(record + 12, tokenCount);
    // The token stream needs at least a version token first and the Direct3D 9 end token
    // 0x0000FFFF last.
    if (!tokens || tokenCount < 2 || Word(tokens + 4 * (tokenCount - 1)) != 0x0000FFFF)
        return false;
    // A Direct3D 9 version token of 0xFFFF0000 or above belongs to a pixel shader; vertex shaders
    // carry 0xFFFE in the top half.
    bool pixel = Word(tokens) >= 0xFFFF0000u;
    const uint8_t* registers = blob.Target(record + 20, constantCount);
    const uint8_t* names = blob.Target(record + 24, constantCount);
    if (constantCount && (!registers || !names))
        return false;
    for (uint32_t i = 0; i < constantCount; ++i) {
        uint32_t word = Word(registers + 4 * i);
        const uint8_t* name = blob.Target(names + 4 * i, 1, 1);
        // A register word has the first register in its low 16 bits and the register count in its
        // high 16 bits; a count of 0 is refused.
        if (word < 0x10000 || !name || !blob.Name(name))
            return false;
        // Registers the constant caches do not hold would be written past them.
        uint32_t first = word & 0xFFFF, count = word >> 16;
        uint32_t id = Dx9ShaderConstIdByName(reinterpret_cast<const char*>(name));
        // Pixel constants and single-register vertex constants must start inside their register
        // range. A vertex block that starts below kDx9VertexCachedFrom must fit wholly within
        // kDx9VertexRegisters.
        if (pixel) {
            if (first >= kDx9PixelRegisters)
                return false;
        } else if (SingleRegister(id)) {
            if (first >= kDx9VertexRegisters)
                return false;
        } else if (first < kDx9VertexCachedFrom && count > kDx9VertexRegisters - first) {
            return false;
        }
    }
    return true;
}

// Unchecked: called only after every program has passed ProgramValid.
bool ProgramIsPixel(const uint8_t* record) { return Word(Follow(record + 12)) >= 0xFFFF0000u; }

bool SourceValid(uint32_t source) {
    if (source == Dx9TexCoordSource::Zero)
        return true;
    // Vector values 14 and 15 are refused, and the projected-depth vector is accepted only with no
    // other bits set.
    uint32_t vector = source & Dx9TexCoordSource::SourceVector;
    if (vector == 14 || vector == 15)
        return false;
    return vector != Dx9TexCoordSource::VectorProjectedDepth || source == Dx9TexCoordSource::VectorProjectedDepth;
}

struct Chunk {
    Bounds bounds;
    uint32_t samplerCount, programCount, techniqueCount;
    const uint8_t* samplers;  // offset arrays
    const uint8_t* programs;
    const uint8_t* techniques;
};

// The header's arrays; false when they do not fit.
bool OpenChunk(const void* data, Chunk* chunk) {
    // Header layout: +0 tag, +4 size of the rest, then count/offset pairs at +8/+12 for samplers,
    // +16/+20 for programs and +24/+28 for techniques. A size of 24 is exactly those six words.
    auto* at = static_cast<const uint8_t*>(data);
    uint32_t size = Word(at + 4);
    chunk->bounds = {at, at + 8 + size};
    // Bounds are set before the checks, so a rejected chunk still leaves them filled in.
    if (Word(at) != kDx9ChunkTag || size < 24)
        return false;
    chunk->samplerCount = Word(at + 8);
    chunk->programCount = Word(at + 16);
    chunk->techniqueCount = Word(at + 24);
    // An empty array points at the header, so that only a failed Target yields null.
    chunk->samplers = chunk->samplerCount ? chunk->bounds.Target(at + 12, chunk->samplerCount) : at;
    chunk->programs = chunk->programCount ? chunk->bounds.Target(at + 20, chunk->programCount) : at;
    chunk->techniques = chunk->techniqueCount ? chunk->bounds.Target(at + 28, chunk->techniqueCount) : at;
    return chunk->samplers && chunk->programs && chunk->techniques;
}

const uint8_t* Entry(const uint8_t* offsets, uint32_t i) { return Follow(offsets + 4 * i); }

bool PassValid(const Chunk& c, const uint8_t* pass) {
    const Bounds& b = c.bounds;
    // A pass has 13 words: +0 tag, +8/+12 render block length and offset, +16/+20 sampler count
    // and index array, +24 pixel program, +28 vertex program, +32 stage count, +36 source array,
    // +40 matrix-reference array, +44 shader flags, +48 pass flags.
    if (!b.Has(pass, 52) || Word(pass) != kDx9PassTag)
        return false;
    uint32_t renderLength = Word(pass + 8);
    if (renderLength) {
        const uint8_t* block = b.Target(pass + 12, renderLength);
        // Render blocks carry two mask words, covering states 0-63.
        if (!block || !BlockValid(block, renderLength, 2, RenderHasDefault))
            return false;
    }
    uint32_t samplerCount = Word(pass + 16);
    // Sampler and stage counts must fit the fixed arrays of a CPass.
    if (samplerCount > kDx9MaxStages)
        return false;
    if (samplerCount) {
        const uint8_t* indices = b.Target(pass + 20, samplerCount);
        if (!indices)
            return false;
        for (uint32_t i = 0; i < samplerCount; ++i)
            if (Word(indices + 4 * i) >= c.samplerCount)
                return false;
    }
    uint32_t pixel = Word(pass + 24), vertex = Word(pass + 28);
    // A pixel program is required. A vertex index past the program list means a generated vertex
    // shader, while one inside it must not point at a pixel program.
    if (pixel >= c.programCount || !ProgramIsPixel(Entry(c.programs, pixel)))
        return false;
    if (vertex < c.programCount && ProgramIsPixel(Entry(c.programs, vertex)))
        return false;
    uint32_t stageCount = Word(pass + 32);
    if (stageCount > kDx9MaxStages)
        return false;
    if (stageCount) {
        const uint8_t* sources = b.Target(pass + 36, stageCount);
        // The matrix-reference array only has to fit; its values are checked when the pass is
        // built.
        if (!sources || !b.Target(pass + 40, stageCount))
            return false;
        for (uint32_t i = 0; i < stageCount; ++i)
            if (!SourceValid(Word(sources + 4 * i)))
                return false;
    }
    return true;
}

bool ChunkValid(const void* data) {
    Chunk c;
    if (!OpenChunk(data, &c))
        return false;
    const Bounds& b = c.bounds;
    for (uint32_t i = 0; i < c.samplerCount; ++i) {
        // Sampler record: +0 texture index, +4 state count, +8 block offset.
        const uint8_t* record = b.Target(c.samplers + 4 * i, 3);
        if (!record)
            return false;
        uint32_t states = Word(record + 4);
        if (states) {
            // The block length is states + 1, and BlockValid's equality forces states to equal the
            // number of bits set in the block's one mask word.
            if (states > 31)
                return false;
            const uint8_t* block = b.Target(record + 8, states + 1);
            if (!block || !BlockValid(block, states + 1, 1, SamplerHasDefault))
                return false;
        }
    }
    // Every program first: passes look at the kinds of theirs.
    for (uint32_t i = 0; i < c.programCount; ++i) {
        const uint8_t* record = b.Target(c.programs + 4 * i, 7);
        if (!record || !ProgramValid(b, record))
            return false;
    }
    for (uint32_t i = 0; i < c.techniqueCount; ++i) {
        // Technique record: +0 tag, +8 name offset, +16 pass count, +20 pass offsets, and 16-bit
        // minimum pixel and vertex shader versions at +24 and +26.
        const uint8_t* technique = b.Target(c.techniques + 4 * i, 7);
        if (!technique || Word(technique) != kDx9TechniqueTag)
            return false;
        const uint8_t* name = b.Target(technique + 8, 1, 1);
        if (!name || !b.Name(name))
            return false;
        uint32_t passCount = Word(technique + 16);
        // A technique without passes is accepted, with the same non-null placeholder as in
        // OpenChunk.
        const uint8_t* passes = passCount ? b.Target(technique + 20, passCount) : technique;
        if (!passes)
            return false;
        for (uint32_t p = 0; p < passCount; ++p) {
            const uint8_t* pass = b.Target(passes + 4 * p, 13);
            if (!pass || !PassValid(c, pass))
                return false;
        }
    }
    return true;
}

// This reader and the three below do no checks and are valid only on a validated chunk with
// indices in range.
const uint8_t* TechniqueOf(const void* chunk, uint32_t technique) {
    auto* at = static_cast<const uint8_t*>(chunk);
    return Entry(Follow(at + 28), technique);
}

const uint8_t* PassOf(const void* chunk, uint32_t technique, uint32_t pass) {
    const uint8_t* t = TechniqueOf(chunk, technique);
    return Entry(Follow(t + 20), pass);
}

const uint8_t* SamplerOf(const void* chunk, uint32_t index) {
    auto* at = static_cast<const uint8_t*>(chunk);
    return Entry(Follow(at + 12), index);
}

const Dx9ShaderProgram* ProgramOf(const void* chunk, uint32_t index) {
    auto* at = static_cast<const uint8_t*>(chunk);
    return reinterpret_cast<const Dx9ShaderProgram*>(Entry(Follow(at + 20), index));
}

}  // namespace

bool Dx9ShaderChunkCheck(const void* chunk, uint32_t programId) {
    if (chunk && ChunkValid(chunk))
        return true;
    LogPrintfA(2, "Invalid shader data for %u.", programId);
    return false;
}

int32_t Dx9ShaderChooseTechnique(const void* chunk, uint32_t pixelVersion, uint32_t vertexVersion,
                                 uint32_t quality, uint32_t programId) {
    // Quality 0 allows no technique.
    if (!quality)
        return -1;
    uint32_t count = Word(static_cast<const uint8_t*>(chunk) + 24);
    int32_t candidate = -1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* t = TechniqueOf(chunk, i);
        uint16_t minPixel, minVertex;
        memcpy(&minPixel, t + 24, 2);
        memcpy(&minVertex, t + 26, 2);
        // Techniques that need a higher shader version than the adapter has are skipped.
        if (minPixel > pixelVersion || minVertex > vertexVersion)
            continue;
        // Each runnable technique becomes the candidate, and its name's first letter decides
        // whether the search stops: 'h' stops at quality 3 and above, 'm' at 2 and above, 'l'
        // always, and any other letter is logged and stops. Example: for h, m, l at quality 2, h
        // is passed over and m is chosen. If nothing stops the search, the last runnable technique
        // stays.
        candidate = int32_t(i);
        char first = *reinterpret_cast<const char*>(Follow(t + 8));
        if (first == 'h') {
            if (quality > 2)
                break;
        } else if (first == 'm') {
            if (quality > 1)
                break;
        } else if (first == 'l') {
            break;
        } else {
            LogPrintfA(2, "Invalid shader technique name for %u.", programId);
            break;
        }
    }
    return candidate;
}

uint32_t Dx9ForcedAnisotropy(const Dx9Device* device) {
    // Anisotropy is forced only when setting 12 is 1. Setting 19 holds capability bits, from which
    // the largest supported value of 16, 8 and 4 is taken, else 0.
    if (Dx9GetSettingOr(device, 12, 0) != 1)
        return 0;
    uint32_t caps = Dx9GetSettingOr(device, 19, 0);
    if (caps & kDx9CapsAnisotropy16)
        return 16;
    if (caps & kDx9CapsAnisotropy8)
        return 8;
    if (caps & kDx9CapsAnisotropy4)
        return 4;
    return 0;
}

void Dx9ShaderSamplerTable(Array<uint32_t>* table, const void* chunk, uint32_t technique, uint32_t pass,
                           uint32_t anisotropy) {
    constexpr uint32_t kForced = 1u << D3DSAMP_MINFILTER | 1u << D3DSAMP_MIPFILTER | 1u << D3DSAMP_MAXANISOTROPY;
    const uint8_t* p = PassOf(chunk, technique, pass);
    // Table layout: word 0 is the sampler count n, words 1..n hold each sampler's block offset
    // from the table's start, and each block is a mask word followed by its values in ascending
    // state order.
    uint32_t n = Word(p + 16);
    const uint8_t* indices = n ? Follow(p + 20) : nullptr;
    // Room first: every sampler gets its words and, under forced
    // anisotropy, those of the three states it may gain.
    uint32_t size = 1 + n;
    // First pass sizes the table: each sampler's states, plus, when anisotropy is forced, one word
    // for each of the three forced states its mask lacks.
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* record = SamplerOf(chunk, Word(indices + 4 * i));
        uint32_t states = Word(record + 4);
        uint32_t mask = states ? Word(Follow(record + 8)) : 0;
        size += 1 + states + (anisotropy ? uint32_t(std::popcount(kForced & ~mask)) : 0);
    }
    table->SetCount(0);
    uint32_t* words = table->Grow(size);
    // Zeroed, so any room left unused by a sampler that keeps its own filters holds zeros.
    memset(words, 0, size * 4);
    words[0] = n;
    uint32_t at = 1 + n;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* record = SamplerOf(chunk, Word(indices + 4 * i));
        uint32_t states = Word(record + 4);
        const uint8_t* block = states ? Follow(record + 8) : nullptr;
        uint32_t mask = block ? Word(block) : 0;
        // Values are spread out by state number, so the forced states can overwrite or join them.
        uint32_t values[32] = {};
        for (uint32_t bits = mask, k = 0; bits; bits &= bits - 1, ++k)
            values[std::countr_zero(bits)] = Word(block + 4 + 4 * k);
        uint32_t room = 1 + states + (anisotropy ? uint32_t(std::popcount(kForced & ~mask)) : 0);
        // A sampler that asks for point sampling or a finer anisotropy
        // keeps what it asked.
        bool keeps = (mask >> D3DSAMP_MINFILTER & 1 && values[D3DSAMP_MINFILTER] == D3DTEXF_POINT) ||
                     (mask >> D3DSAMP_MIPFILTER & 1 && values[D3DSAMP_MIPFILTER] <= D3DTEXF_POINT) ||
                     (mask >> D3DSAMP_MAXANISOTROPY & 1 && values[D3DSAMP_MAXANISOTROPY] > anisotropy);
        // Example: a sampler that sets only the magnification filter, with anisotropy 8, gains
        // three bits and writes mask, magnification, ANISOTROPIC, LINEAR, 8 in state order, which
        // fills its 1 + 1 + 3 words.
        if (anisotropy && !keeps) {
            mask |= kForced;
            values[D3DSAMP_MINFILTER] = D3DTEXF_ANISOTROPIC;
            values[D3DSAMP_MIPFILTER] = D3DTEXF_LINEAR;
            values[D3DSAMP_MAXANISOTROPY] = anisotropy;
        }
        words[1 + i] = at;
        uint32_t* out = words + at;
        *out++ = mask;
        for (uint32_t bits = mask; bits; bits &= bits - 1)
            *out++ = values[std::countr_zero(bits)];
        // Advances by the reserved room, which can exceed what was written; BeginPass takes each
        // block's length from its mask.
        at += room;
    }
}

namespace {

// Sets only the texture-transform flags, to projected; every other shadowed stage state returns to
// its default.
constexpr uint32_t kProjectedBlock[] = {1u << D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED};
// An empty mask returns every shadowed state of the stage to its default.
constexpr uint32_t kEmptyBlock[] = {0};

class CDx9ShaderBinary final : public CDx9ShaderObject {
public:
    CDx9ShaderBinary(Dx9Device* device, uint32_t programId, const Dx9ShaderMaterial& material);
    ~CDx9ShaderBinary() override;
    bool BeginPass(uint32_t pass, Dx9PassInfo* info) override;
    uint32_t PassCount() override { return m_passes.count; }
    void VertexInputs(uint32_t pass, Dx9VertexInputs* inputs) override;
    bool Ready() override { return m_technique >= 0; }

private:
    // A pass's settings, derived once at construction. record still points into the chunk, and
    // BeginPass reads render states and pass flags through it.
    struct CPass {
        uint32_t cull;
        uint32_t pixelProgram;
        uint32_t vertexProgram;  // kDx9NoProgram: generated
        uint32_t shaderFlags;
        const uint8_t* record;
        uint32_t samplerCount;
        uint32_t textureIndices[kDx9MaxStages];
        uint32_t stageCount;
        uint32_t sources[kDx9MaxStages];
        uint32_t matrixIds[kDx9MaxStages];
        // Built by Dx9ShaderSamplerTable; BeginPass indexes it by sampler.
        Array<uint32_t> samplers{16};
    };
    const void* m_chunk;
    // Stays -1 unless a technique is chosen; Ready reports only this, so a technique without
    // passes still counts as ready.
    int32_t m_technique = -1;
    Array<CPass*> m_passes{4};
};

CDx9ShaderBinary::CDx9ShaderBinary(Dx9Device* device, uint32_t programId, const Dx9ShaderMaterial& material)
    : CDx9ShaderObject(device, programId), m_chunk(material.chunk) {
    // Without a valid chunk or technique, the object stays in the table with no passes, and
    // Dx9ShaderObjectGet deletes it.
    if (!m_chunk || !Dx9ShaderChunkCheck(m_chunk, programId))
        return;
    // Quality comes from setting 9, with 3 when unset.
    uint32_t quality = Dx9GetSettingOr(device, 9, 3);
    // Only the low 16 bits of each adapter version are compared with the techniques' 16-bit
    // minimums.
    m_technique = Dx9ShaderChooseTechnique(m_chunk, device->adapter.pixelShaderVersion & 0xFFFF,
                                           device->adapter.vertexShaderVersion & 0xFFFF, quality, programId);
    if (m_technique < 0)
        return;
    const uint8_t* technique = TechniqueOf(m_chunk, uint32_t(m_technique));
    uint32_t passCount = Word(technique + 16);
    uint32_t programCount = Word(static_cast<const uint8_t*>(m_chunk) + 16);
    uint32_t anisotropy = Dx9ForcedAnisotropy(device);
    Dx9ShaderCache* cache = Dx9ShaderCacheOf(device);
    for (uint32_t p = 0; p < passCount; ++p) {
        const uint8_t* record = PassOf(m_chunk, uint32_t(m_technique), p);
        auto* pass = new CPass{};
        pass->record = record;
        uint32_t passFlags = Word(record + 48), f = material.shaderFlags;
        // Material flags 0x4, 0x8 and 0x10, in that order of precedence, override the pass's own
        // cull flags 0x1 and 0x2; with none set, culling is off.
        pass->cull = f & 0x4    ? D3DCULL_CCW
                     : f & 0x8  ? D3DCULL_CW
                     : f & 0x10 ? D3DCULL_NONE
                     : passFlags & 0x1 ? D3DCULL_CCW
                     : passFlags & 0x2 ? D3DCULL_CW
                                       : D3DCULL_NONE;
        pass->samplerCount = Word(record + 16);
        for (uint32_t s = 0; s < pass->samplerCount; ++s)
            pass->textureIndices[s] = Word(SamplerOf(m_chunk, Word(Follow(record + 20) + 4 * s)));
        pass->stageCount = Word(record + 32);
        for (uint32_t s = 0; s < pass->stageCount; ++s) {
            pass->sources[s] = Word(Follow(record + 36) + 4 * s);
            uint32_t reference = Word(Follow(record + 40) + 4 * s);
            // The low byte of a matrix reference indexes the material's transform remap, and bit
            // 0x100 is carried into the id. A reference of -1, an index past transformCount or a
            // missing remap gives -1. Example: reference 0x102 with remap[2] = 5 gives 0x105.
            uint32_t low = reference & 0xFF;
            if (reference == 0xFFFFFFFFu || low >= material.transformCount || !material.transformRemap)
                pass->matrixIds[s] = 0xFFFFFFFFu;
            else
                pass->matrixIds[s] = material.transformRemap[low] | (reference & 0x100);
        }
        // Each program added to the cache is given back by the destructor; the cache index is what
        // BeginPass and VertexInputs hand on.
        pass->pixelProgram = Dx9ShaderCacheAddProgram(cache, ProgramOf(m_chunk, Word(record + 24)));
        uint32_t vertex = Word(record + 28);
        // A vertex index past the program list means a generated vertex shader.
        pass->vertexProgram =
            vertex < programCount ? Dx9ShaderCacheAddProgram(cache, ProgramOf(m_chunk, vertex)) : kDx9NoProgram;
        // Material flag 0x1000 adds 0x10 to the pass's own shader flags.
        pass->shaderFlags = Word(record + 44) | ((f & 0x1000) ? 0x10 : 0);
        Dx9ShaderSamplerTable(&pass->samplers, m_chunk, uint32_t(m_technique), p, anisotropy);
        m_passes.Add(pass);
    }
    // The callback hears of the program, as kind 7, only when the object has passes.
    if (m_passes.count && device->callbacks && device->callbacks->markResident)
        device->callbacks->markResident(device->deviceIndex, 7, programId);
}

CDx9ShaderBinary::~CDx9ShaderBinary() {
    // Without a shader state or cache, the programs are not handed back; the passes are freed
    // either way.
    Dx9ShaderCache* cache = m_device->shader ? m_device->shader->cache : nullptr;
    for (CPass* pass : m_passes) {
        if (cache) {
            Dx9ShaderCacheReleaseProgram(cache, pass->pixelProgram);
            if (pass->vertexProgram != kDx9NoProgram)
                Dx9ShaderCacheReleaseProgram(cache, pass->vertexProgram);
        }
        pass->samplers.Free();
        delete pass;
    }
    m_passes.Free();
}

bool CDx9ShaderBinary::BeginPass(uint32_t index, Dx9PassInfo* info) {
    if (index >= m_passes.count)
        return false;
    CPass* pass = m_passes.data[index];
    Dx9Device* device = m_device;
    // A pass without a render block still applies two empty masks, which returns every shadowed
    // render state to its default, so no state of an earlier pass carries over.
    uint32_t renderLength = Word(pass->record + 8);
    if (renderLength) {
        Dx9ApplyRenderStateBlock(device, renderLength, reinterpret_cast<const uint32_t*>(Follow(pass->record + 12)));
    } else {
        const uint32_t empty[] = {0, 0};
        Dx9ApplyRenderStateBlock(device, 2, empty);
    }
    // Cull is set after the block, which would otherwise return it to its default.
    Dx9SetRenderStateCached(device, D3DRS_CULLMODE, pass->cull);
    const uint32_t* table = pass->samplers.data;
    for (uint32_t s = 0; s < pass->samplerCount; ++s) {
        // -1 is checked first because it also has bit 0x100 set. A projected source gets projected
        // texture transforms on its stage, and every other sampler's stage is reset.
        bool projected = s < pass->stageCount && pass->sources[s] != 0xFFFFFFFFu && (pass->sources[s] & 0x100);
        if (projected)
            Dx9ApplyStageStateBlock(device, s, 2, kProjectedBlock);
        else
            Dx9ApplyStageStateBlock(device, s, 1, kEmptyBlock);
        // The block's length is its mask word plus one value per set bit.
        const uint32_t* block = table + table[1 + s];
        Dx9ApplySamplerStateBlock(device, s, 1 + uint32_t(std::popcount(block[0])), block);
    }
    const uint32_t* map = nullptr;
    uint32_t pairs = 0;
    // The render, stage and sampler states above are already applied if this fails.
    IDirect3DPixelShader9* shader = Dx9ShaderCacheGetPixelShader(Dx9ShaderCacheOf(device), pass->pixelProgram, &map, &pairs);
    if (!shader)
        return false;  // refused by the device: logged by the cache
    Dx9ShaderState* s = Dx9ShaderStateOf(device);
    // Skips SetPixelShader when the same shader is already in use.
    if (!s->pixelShaderInUse || s->pixelShader != shader) {
        device->d3dDevice->SetPixelShader(shader);
        s->pixelShader = shader;
        s->pixelShaderInUse = 1;
    }
    uint32_t passFlags = Word(pass->record + 48);
    if (device->fog.enabled) {
        // Every pass sets it, so that a black fog of an earlier pass does
        // not stay on a pass that asks for none.
        uint32_t colour = passFlags & 0x80    ? 0
                          : passFlags & 0x100 ? 0xFF7F7F7Fu
                          : passFlags & 0x200 ? 0xFFFFFFFFu
                                              : device->fog.colour;
        // Pass flag 0x80 gives black, 0x100 grey and 0x200 white, checked in that order; otherwise
        // the device's fog colour applies.
        Dx9SetRenderStateCached(device, D3DRS_FOGCOLOR, colour);
    }
    info->pixelConstants = map;
    info->pixelConstantCount = pairs;
    // The info's stage count is the sampler count, while its matrix stage count is the pass's
    // stage count.
    info->stageCount = pass->samplerCount;
    info->textureIndices = pass->textureIndices;
    info->matrixStageCount = pass->stageCount;
    info->stageSources = pass->sources;
    info->matrixIds = pass->matrixIds;
    info->passFlags = passFlags;
    return true;
}

void CDx9ShaderBinary::VertexInputs(uint32_t index, Dx9VertexInputs* inputs) {
    ASSERT(index < m_passes.count);
    CPass* pass = m_passes.data[index];
    // kDx9NoProgram here asks for a generated vertex shader.
    inputs->programIndex = pass->vertexProgram;
    inputs->shaderFlags = pass->shaderFlags;
    inputs->sourceCount = pass->stageCount;
    inputs->sources = pass->sources;
}

}  // namespace

CDx9ShaderObject* Dx9ShaderBinaryCreate(Dx9Device* device, uint32_t programId, const Dx9ShaderMaterial& material) {
    return new CDx9ShaderBinary(device, programId, material);
}
