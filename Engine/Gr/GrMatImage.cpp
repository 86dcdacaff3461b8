/*
 * Builds a complete material file image in memory. It has the AMAT header, a GRMT chunk whose four
 * level masks ask for every texture, an optional GRSN stage list, and a DX9S chunk. That chunk
 * holds sampler records, each distinct program once, and one technique with a record for each
 * pass. Writer appends 32-bit words and returns their positions, and offset fields are filled in
 * by Point once their targets are known. The GRMT and GRSN layouts are the ones GrMatFile reads
 * back.
 */
#include "GrMatImage.h"
#include "EdError.h"
#include "GrMatProgram.h"
#include "GrMatShader.h"
#include <cstring>

// Every offset inside the shader chunk counts from its own field, so the
// chunk is written front to back with its offset fields filled in once
// their targets are known.

namespace {

constexpr uint32_t kVersion = 4;
constexpr uint32_t kGrmtSize = 24;
constexpr uint32_t kOpDef = 81;
constexpr uint32_t kDefConstant = 0xA00F0000u;  // c#, all four components written
constexpr uint32_t kShaderModel11 = 0x0101;
// Direct3D states the passes and samplers set.
constexpr uint32_t kAddressU = 1, kAddressV = 2, kMagFilter = 5, kMinFilter = 6, kMipFilter = 7;
constexpr uint32_t kWrap = 1, kClamp = 3, kPoint = 1, kLinear = 2;
constexpr uint32_t kSrcBlend = 19, kDestBlend = 20, kAlphaBlendEnable = 27;
constexpr uint32_t kBlendOne = 2, kBlendSrcColour = 3, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kBlendDestColour = 9;

class Writer {
public:
    explicit Writer(Array<uint8_t>* out) : m_out(out) {}

    uint32_t At() const { return m_out->Count(); }
    // Writes the value low byte first and returns its position, so the field can be patched later.
    uint32_t Put(uint32_t value) {
        const uint32_t at = At();
        for (uint32_t k = 0; k < 4; ++k)
            m_out->Add(uint8_t(value >> (8 * k)));
        return at;
    }
    // Overwrites a word already written; at must leave four bytes before the end.
    void Set(uint32_t at, uint32_t value) { memcpy(m_out->Data() + at, &value, 4); }
    // The offset field at points to target.
    void Point(uint32_t at, uint32_t target) { Set(at, target - at); }
    // Reserves n zero words for an offset table and returns its start.
    uint32_t Table(uint32_t n) {
        const uint32_t at = At();
        for (uint32_t i = 0; i < n; ++i)
            Put(0);
        return at;
    }
    // Writes the text with its terminator, then pads to 4 bytes: "high" takes 5 bytes plus 3 of
    // padding.
    uint32_t Text(const char* text) {
        const uint32_t at = At();
        m_out->AddRange(reinterpret_cast<const uint8_t*>(text), uint32_t(strlen(text)) + 1);
        Align();
        return at;
    }
    void Align() {
        while (At() % 4)
            m_out->Add(0);
    }

private:
    Array<uint8_t>* m_out;
};

// The program in the form the device's shader cache keeps: header, tokens
// (fixed vectors defined right after the version, the fog instruction
// expanded), register words, name offsets, names.
void WriteProgram(Writer* w, const GrMatImageProgram& program) {
    ASSERT(program.tokens && program.tokenCount >= 2 && (program.constants || !program.constantCount));
    Array<uint8_t> code(4 * program.tokenCount);
    code.AddRange(reinterpret_cast<const uint8_t*>(program.tokens), 4 * program.tokenCount);
    GrMatProgramExpandFog(&code);
    Array<uint32_t> tokens(code.Count() / 4 + 6 * program.constantCount);
    // Output order: the version token, one def for each constant that has a value, then the
    // expanded code without its own version token.
    tokens.Add(program.tokens[0]);
    uint32_t named = 0;
    for (uint32_t i = 0; i < program.constantCount; ++i) {
        const GrMatImageConstant& c = program.constants[i];
        if (!c.value) {
            ++named;
            continue;
        }
        // Six tokens: the opcode, the destination register with all four components, and the four
        // floats copied from value.
        uint32_t def[6] = {kOpDef, kDefConstant | c.reg};
        memcpy(def + 2, c.value, 16);
        tokens.AddRange(def, 6);
    }
    const auto* rest = reinterpret_cast<const uint32_t*>(code.Data()) + 1;
    tokens.AddRange(rest, code.Count() / 4 - 1);

    // Seven header words: kind, size, token count, token offset, named count, register offset and
    // names offset.
    const uint32_t start = w->Put(0);  // kind
    const uint32_t sizeField = w->Put(0);
    w->Put(tokens.Count());
    const uint32_t tokensField = w->Put(0);
    w->Put(named);
    const uint32_t registersField = w->Put(0);
    const uint32_t namesField = w->Put(0);
    w->Point(tokensField, w->At());
    for (uint32_t t : tokens)
        w->Put(t);
    w->Point(registersField, w->At());
    for (uint32_t i = 0; i < program.constantCount; ++i) {
        const GrMatImageConstant& c = program.constants[i];
        ASSERT(c.name && c.count);
        if (!c.value)
            w->Put(c.reg | c.count << 16);
    }
    // The names field points at an offset table. Each entry points at its own name's text, in the
    // same order as the register words.
    const uint32_t offsets = w->Table(named);
    w->Point(namesField, offsets);
    for (uint32_t i = 0, k = 0; i < program.constantCount; ++i)
        if (!program.constants[i].value)
            w->Point(offsets + 4 * k++, w->Text(program.constants[i].name));
    // The size leaves out the kind and size words.
    w->Set(sizeField, w->At() - start - 8);
}

// The programs of all passes, each once, in order of first use.
struct Programs {
    // Eight slots cover at most four passes of two programs each.
    const GrMatImageProgram* list[8];
    uint32_t count = 0;
    // Programs match by pointer. Passes (V, P) then (V, Q) give V 0, P 1 and Q 2, so V is written
    // once.
    uint32_t IndexOf(const GrMatImageProgram* p) {
        for (uint32_t i = 0; i < count; ++i)
            if (list[i] == p)
                return i;
        ASSERT(count < 8);
        list[count] = p;
        return count++;
    }
};

void WriteShaderChunk(Writer* w, const GrMatImageDesc& desc) {
    // One sampler record per pass stage; the texture of a stage and its
    // addressing are its own.
    uint32_t samplerCount = 0;
    Programs programs;
    // Four entries match the limit of four passes asserted in GrMatImageWrite.
    uint32_t vertexIndex[4], pixelIndex[4];
    for (uint32_t p = 0; p < desc.passCount; ++p) {
        const GrMatImagePass& pass = desc.passes[p];
        ASSERT(pass.vertex && pass.pixel && pass.textureCount <= 7 && (pass.textures || !pass.textureCount));
        samplerCount += pass.textureCount;
        vertexIndex[p] = programs.IndexOf(pass.vertex);
        pixelIndex[p] = programs.IndexOf(pass.pixel);
    }
    // The chunk header holds the tag, size, then count and offset pairs for samplers, programs and
    // the single technique. The three offset tables follow.
    const uint32_t start = w->Put(GrMatChunkTag('D', 'X', '9', 'S'));
    const uint32_t sizeField = w->Put(0);
    w->Put(samplerCount);
    const uint32_t samplersField = w->Put(0);
    w->Put(programs.count);
    const uint32_t programsField = w->Put(0);
    w->Put(1);
    const uint32_t techniquesField = w->Put(0);
    const uint32_t samplers = w->Table(samplerCount);
    w->Point(samplersField, samplers);
    const uint32_t programTable = w->Table(programs.count);
    w->Point(programsField, programTable);
    const uint32_t techniques = w->Table(1);
    w->Point(techniquesField, techniques);

    uint32_t sampler = 0;
    for (uint32_t p = 0; p < desc.passCount; ++p) {
        const GrMatImagePass& pass = desc.passes[p];
        for (uint32_t s = 0; s < pass.textureCount; ++s, ++sampler) {
            ASSERT(pass.textures[s] < desc.textureCount);
            // Each record holds the texture index, the state count, an offset to the state block,
            // and the block itself. The block is a mask of the five states, then their values in
            // bit order: U, V, magnification, minification, mip.
            w->Point(samplers + 4 * sampler, w->At());
            w->Put(pass.textures[s]);
            w->Put(5);  // states
            const uint32_t blockField = w->Put(0);
            w->Point(blockField, w->At());
            // Bit s of the pass's clampMask clamps that stage; otherwise it wraps.
            const uint32_t address = (pass.clampMask >> s & 1) ? kClamp : kWrap;
            w->Put(1u << kAddressU | 1u << kAddressV | 1u << kMagFilter | 1u << kMinFilter | 1u << kMipFilter);
            // Linear within a level, the nearest level between them, as
            // texture stages sample by default (forced anisotropy
            // replaces both).
            for (uint32_t v : {address, address, kLinear, kLinear, kPoint})
                w->Put(v);
        }
    }
    // Programs follow all sampler records, and each table entry points at its program.
    for (uint32_t i = 0; i < programs.count; ++i) {
        w->Point(programTable + 4 * i, w->At());
        WriteProgram(w, *programs.list[i]);
    }

    // The technique record holds its tag, a zero, the name offset, a zero, the pass count and the
    // passes offset. Its last word carries shader model 1.1 in both halves.
    w->Point(techniques, w->Put(GrMatChunkTag('T', 'E', 'C', 'H')));
    w->Put(0);
    const uint32_t nameField = w->Put(0);
    w->Put(0);
    w->Put(desc.passCount);
    const uint32_t passesField = w->Put(0);
    w->Put(kShaderModel11 | kShaderModel11 << 16);
    w->Point(nameField, w->Text("high"));
    const uint32_t passes = w->Table(desc.passCount);
    w->Point(passesField, passes);
    sampler = 0;
    for (uint32_t p = 0; p < desc.passCount; ++p) {
        const GrMatImagePass& pass = desc.passes[p];
        w->Point(passes + 4 * p, w->Put(GrMatChunkTag('P', 'A', 'S', 'S')));
        w->Put(0);
        const bool blends = pass.blend != kGrMatImageOpaque;
        // An opaque pass writes no render states, and its offset points at itself.
        w->Put(blends ? 5 : 0);  // two mask words and three values
        const uint32_t renderField = w->Put(0);
        w->Put(pass.textureCount);
        const uint32_t samplerIndicesField = w->Put(0);
        w->Put(pixelIndex[p]);
        w->Put(vertexIndex[p]);
        w->Put(0);  // no stage sources: the vertex program makes the coordinates
        const uint32_t sourcesField = w->Put(0);
        const uint32_t transformsField = w->Put(0);
        w->Put(0);  // shader flags
        w->Put(pass.passFlags);
        // Both counts are zero, so each offset points at its own field, storing 0.
        w->Point(sourcesField, sourcesField);
        w->Point(transformsField, transformsField);
        if (blends) {
            w->Point(renderField, w->At());
            w->Put(1u << kSrcBlend | 1u << kDestBlend | 1u << kAlphaBlendEnable);
            w->Put(0);
            // blend picks a row of source and destination factors. For example, row 2 writes
            // source alpha and inverse source alpha, and a final 1 turns blending on.
            static const uint32_t kFactors[4][2] = {
                {0, 0}, {kBlendOne, kBlendOne}, {kBlendSrcAlpha, kBlendInvSrcAlpha}, {kBlendDestColour, kBlendSrcColour}};
            ASSERT(pass.blend < 4);
            w->Put(kFactors[pass.blend][0]);
            w->Put(kFactors[pass.blend][1]);
            w->Put(1);
        } else {
            w->Point(renderField, renderField);
        }
        if (pass.textureCount) {
            w->Point(samplerIndicesField, w->At());
            for (uint32_t s = 0; s < pass.textureCount; ++s)
                w->Put(sampler++);
        } else {
            w->Point(samplerIndicesField, samplerIndicesField);
        }
    }
    // The size leaves out the tag and size words.
    w->Set(sizeField, w->At() - start - 8);
}

}  // namespace

void GrMatImageWrite(const GrMatImageDesc& desc, Array<uint8_t>* out) {
    ASSERT(out && desc.coordSets <= 8 && desc.textureCount && desc.passCount && desc.passCount <= 4 && desc.passes);
    // Any earlier contents of out are dropped.
    out->SetCount(0);
    Writer w(out);
    w.Put(GrMatChunkTag('A', 'M', 'A', 'T'));
    w.Put(kVersion);
    w.Put(GrMatChunkTag('G', 'R', 'M', 'T'));
    w.Put(kGrmtSize);
    // Byte 0 is the coordinate sets, byte 1 the texture count, and byte 3 the sort code. Byte 2
    // stays 0, so the header names no transforms.
    w.Put(uint32_t(desc.coordSets) | uint32_t(desc.textureCount) << 8 | uint32_t(desc.sortCode) << 24);
    // The low half is read back as the GRMT flags and the high half as the texture types.
    w.Put(uint32_t(desc.flags) | uint32_t(desc.cubeMask) << 16);
    // Every level asks for every texture.
    const uint32_t all = desc.textureCount >= 32 ? 0xFFFFFFFFu : (1u << desc.textureCount) - 1;
    for (uint32_t level = 0; level < 4; ++level)
        w.Put(all);
    if (const GrMatImageStages* s = desc.stages) {
        ASSERT(s->count && s->ops && s->flags && s->coordSets && s->textures);
        w.Put(GrMatChunkTag('G', 'R', 'S', 'N'));
        // The body is a 24-byte header, the count and five offsets, followed by five arrays of
        // count words each.
        w.Put(24 + 20 * s->count);
        w.Put(s->count);
        // The five arrays follow in order; each offset counts from its own
        // field, the k-th of which stands 4 k bytes after the first.
        for (uint32_t k = 0; k < 5; ++k)
            w.Put(20 - 4 * k + 4 * s->count * k);
        for (uint32_t i = 0; i < s->count; ++i)
            w.Put(s->ops[i]);
        for (uint32_t i = 0; i < s->count; ++i)
            w.Put(uint32_t(s->coordSets[i]));
        // Read back as -1, which the stage-list reader treats as no transform.
        for (uint32_t i = 0; i < s->count; ++i)
            w.Put(0xFFFFFFFFu);  // no transforms
        for (uint32_t i = 0; i < s->count; ++i)
            w.Put(s->flags[i]);
        for (uint32_t i = 0; i < s->count; ++i)
            w.Put(uint32_t(s->textures[i]));
    }
    WriteShaderChunk(&w, desc);
}
