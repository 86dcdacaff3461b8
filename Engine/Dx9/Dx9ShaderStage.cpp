/*
 * Translates a material pass's stage records into a flat word array and replays that array onto
 * the device. Dx9ShaderStageTranslate checks the records and appends, per pass, the blend mode,
 * pass and vertex flags, and per-record coordinate sources, texture indices and matrix words. It
 * then adds a stage and sampler state block per stage, an empty pair and a render state block.
 * Dx9ShaderStageBeginPass walks exactly this layout, so the two must change together.
 * CDx9ShaderStage builds its passes in order, asks the material for fewer records when a pass
 * cannot be translated, and keeps the passes it built before a failure.
 */
#include "Dx9ShaderStage.h"
#include "Dx9Dev.h"
#include "Dx9ShaderCache.h"
#include "Dx9Shader.h"
#include "Dx9ShaderLocal.h"
#include "Dx9DevLocal.h"
#include "EdError.h"
#include "GrDdi.h"
#include "GrMatShader.h"
#include "Log.h"
#include <windows.h>
#include <d3d9.h>
#include <bit>
#include <iterator>

namespace {

constexpr uint32_t kOps = 24;
constexpr uint32_t kBumpOp = 23;

// Blend modes: source and destination factors, alpha test.
const struct {
    // Indexed by the pass end's colour op, the blend mode. Source and destination are written
    // unchanged as the source and destination blend states, and a nonzero alphaTest turns on the
    // alpha test. Entry 0 is never read, since mode 0 sets no blend.
    uint8_t source, destination, alphaTest;
} kBlends[kOps] = {
    {2, 1, 0}, {2, 1, 1}, {2, 1, 1}, {2, 2, 0}, {5, 2, 1}, {2, 5, 1}, {2, 4, 0}, {5, 6, 1},
    {6, 5, 1}, {3, 4, 0}, {4, 3, 0}, {2, 6, 0}, {6, 2, 1}, {9, 1, 0}, {9, 3, 0}, {1, 4, 0},
    {1, 2, 0}, {2, 1, 1}, {2, 1, 1}, {5, 2, 1}, {2, 5, 1}, {5, 6, 1}, {6, 5, 1}, {1, 1, 0},
};
static_assert(std::size(kBlends) == kOps);

// Fog per blend mode: what the blend needs the fog to add. 1: the device's own.
constexpr uint32_t kOwnFog = 1;
// Any value other than kOwnFog is written as the fog colour itself: mode 3 writes 0 and mode 14
// writes 0xFF7F7F7F.
const uint32_t kFogColours[kOps] = {
    kOwnFog, kOwnFog, kOwnFog, 0, 0, 0, 0, kOwnFog, kOwnFog, 0, 0xFFFFFFFF, 0,
    0, 0xFFFFFFFF, 0xFF7F7F7F, 0, kOwnFog, kOwnFog, kOwnFog, 0, 0, kOwnFog, kOwnFog, kOwnFog,
};

// Stage ops: Direct3D op (1: cannot be drawn with stages), arguments
// swapped, complement expected on the first argument.
const struct {
    // Indexed by colour or alpha op. swap exchanges the two arguments. complement is compared with
    // args bit 0x40 (0x80 for alpha), and the first argument is complemented when they differ: op
    // 15 complements it unless the bit is set.
    uint8_t op, swap, complement;
} kOpsTable[kOps] = {
    {2, 0, 0},  {1, 0, 0},  {1, 0, 0}, {7, 0, 0},  {1, 0, 0},  {18, 0, 0}, {11, 0, 0}, {13, 0, 0},
    {1, 0, 0},  {1, 0, 0},  {1, 0, 0}, {15, 0, 0}, {1, 0, 0},  {4, 0, 0},  {5, 0, 0},  {4, 0, 1},
    {3, 0, 0},  {1, 0, 0},  {1, 0, 0}, {18, 1, 0}, {1, 0, 0},  {16, 0, 0}, {16, 1, 0}, {22, 0, 0},
};
static_assert(std::size(kOpsTable) == kOps);

// Bits of a record's flags: projected coordinates, generated coordinates, a bump transform, and
// the alpha reference 192.
constexpr uint32_t kStageProjected = 0x1000;
constexpr uint32_t kStageGenerated = 0x1000000;
constexpr uint32_t kStageBump = 0x800000;
constexpr uint32_t kStageAlphaRef = 0x40000;

// A block under construction: states by type, dropped where they equal
// their defaults.
struct Block {
    // State s sets bit s & 31 of mask[s >> 5], so render state 55 sets bit 23 of mask[1]; values
    // is indexed by the state number itself.
    uint32_t mask[2] = {};
    uint32_t values[64] = {};
    void Set(uint32_t state, uint32_t value) {
        mask[state >> 5] |= 1u << (state & 31);
        values[state] = value;
    }
    // Write first clears the bits of states equal to defaultOf, then emits the mask words and the
    // remaining values in ascending state order. Its length is maskWords plus the number of set
    // bits, which Dx9ShaderStageBeginPass recomputes with popcount, so only states below 32 *
    // maskWords may be set.
    void Write(Array<uint32_t>* words, uint32_t maskWords, uint32_t (*defaultOf)(uint32_t stage, uint32_t state),
               uint32_t stage) {
        for (uint32_t w = 0; w < maskWords; ++w)
            for (uint32_t bits = mask[w]; bits; bits &= bits - 1) {
                uint32_t state = 32 * w + uint32_t(std::countr_zero(bits));
                if (values[state] == defaultOf(stage, state))
                    mask[w] &= ~(1u << (state & 31));
            }
        for (uint32_t w = 0; w < maskWords; ++w)
            words->Add(mask[w]);
        for (uint32_t w = 0; w < maskWords; ++w)
            for (uint32_t bits = mask[w]; bits; bits &= bits - 1)
                words->Add(values[32 * w + uint32_t(std::countr_zero(bits))]);
    }
};

uint32_t StageDefault(uint32_t stage, uint32_t type) { return Dx9StageStateDefault(stage, type); }
uint32_t SamplerDefault(uint32_t, uint32_t type) { return Dx9SamplerStateDefault(type); }
uint32_t RenderDefault(uint32_t, uint32_t state) { return Dx9RenderStateDefault(state); }

// Pass ends mark their transform as not set rather than none.
bool HasTransform(const GrMatStageRecord& r) { return r.transform != -1 && r.transform != kGrMatNoSet; }

// The texture-coordinate source of a record; false when it cannot be made.
bool Source(const GrMatStageRecord& r, uint32_t* source) {
    // A record without a texture has no coordinate source, written as 0xFFFFFFFF.
    if (uint32_t(r.texture) == 0xFFFFFFFFu) {
        *source = 0xFFFFFFFFu;
        return true;
    }
    int32_t set = r.coordSet;
    uint32_t value;
    if (set >= 0 && set < 8)
        value = uint32_t(set);  // a texture set of the vertex
    else if (set == -1)
        value = 0x2C;  // position in view space
    else if (set == -2)
        value = 0x2B;  // normal in view space
    else if (set == -3)
        value = 0x2028;  // the eye vector reflected about the normal, in view space
    else
        return false;
    // Projection needs generated coordinates from a negative set; with a vertex set the record is
    // refused.
    if (uint32_t(r.flags) & kStageProjected) {
        if (!(uint32_t(r.flags) & kStageGenerated) || set >= 0)
            return false;
        value |= 0x100;
    }
    // Worked values: set -1 with a transform and no generated flag gives 0x2C | 0x8000 = 0x802C,
    // and without a transform 0x2C | 0x200 = 0x22C. A vertex set without a transform keeps its
    // bare number.
    if (HasTransform(r))
        value |= (uint32_t(r.flags) & kStageGenerated) ? 0x10000 : 0x8000;
    else if (set < 0)
        value |= 0x200;
    *source = value;
    return true;
}

// Argument of a stage: texture, diffuse, factor or current.
uint32_t Argument(uint32_t arguments, uint32_t texture, uint32_t diffuse, uint32_t factor) {
    // The first bit set wins, in the order texture, diffuse, factor; with none set the result is
    // the current value.
    if (arguments & texture)
        return D3DTA_TEXTURE;
    if (arguments & diffuse)
        return D3DTA_DIFFUSE;
    if (arguments & factor)
        return D3DTA_TFACTOR;
    return D3DTA_CURRENT;
}

bool StageBlocks(Array<uint32_t>* words, const GrMatStageRecord& r, uint32_t stage, const Dx9StageDevice& device) {
    // An op outside the table refuses the stage, and with it the whole pass.
    if (uint32_t(r.colourOp) >= kOps || uint32_t(r.alphaOp) >= kOps)
        return false;
    bool bump = uint32_t(r.colourOp) == kBumpOp || uint32_t(r.alphaOp) == kBumpOp;
    if (bump && (device.compatFlags & 0x400))
        return false;
    const auto& colour = kOpsTable[uint32_t(r.colourOp)];
    if (colour.op == D3DTOP_DISABLE)
        return false;
    Block stageBlock, samplerBlock;
    uint32_t a = Argument(uint32_t(r.args), 0x1, 0x10, 0x4);
    if (stage == 0 && a == D3DTA_CURRENT)
        return false;  // nothing comes before stage 0
    // The second argument takes diffuse for args bit 0x400, then the factor for 0x100, and
    // otherwise the current value; bit 0x1000 complements it.
    uint32_t b = (uint32_t(r.args) & 0x400) ? D3DTA_DIFFUSE : (uint32_t(r.args) & 0x100) ? D3DTA_TFACTOR : D3DTA_CURRENT;
    if (colour.complement != ((uint32_t(r.args) & 0x40) ? 1 : 0))
        a |= D3DTA_COMPLEMENT;
    if (uint32_t(r.args) & 0x1000)
        b |= D3DTA_COMPLEMENT;
    stageBlock.Set(D3DTSS_COLOROP, colour.op);
    stageBlock.Set(D3DTSS_COLORARG1, colour.swap ? b : a);
    stageBlock.Set(D3DTSS_COLORARG2, colour.swap ? a : b);
    // Alpha op 16 selects the second alpha argument, which the block leaves at its default because
    // it names only the op.
    if (uint32_t(r.alphaOp) == 16) {
        stageBlock.Set(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    } else {
        const auto& alpha = kOpsTable[uint32_t(r.alphaOp)];
        if (alpha.op == D3DTOP_DISABLE)
            return false;
        uint32_t alphaA = Argument(uint32_t(r.args), 0x2, 0x20, 0x8);
        uint32_t alphaB = (uint32_t(r.args) & 0x800) ? D3DTA_DIFFUSE : (uint32_t(r.args) & 0x200) ? D3DTA_TFACTOR : D3DTA_CURRENT;
        if (alpha.complement != ((uint32_t(r.args) & 0x80) ? 1 : 0))
            alphaA |= D3DTA_COMPLEMENT;
        if (uint32_t(r.args) & 0x2000)
            alphaB |= D3DTA_COMPLEMENT;
        stageBlock.Set(D3DTSS_ALPHAOP, alpha.op);
        stageBlock.Set(D3DTSS_ALPHAARG1, alpha.swap ? alphaB : alphaA);
        stageBlock.Set(D3DTSS_ALPHAARG2, alpha.swap ? alphaA : alphaB);
    }
    samplerBlock.Set(D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // Anisotropic minification needs caps bit 0x2 and is never used on bump stages; the limit is
    // 16, 8 or 4 according to caps bits 0x8 and 0x4.
    if (((uint32_t(r.flags) & 0x2000) || device.anisotropyOn) && (device.capsFlags & 0x2) && !bump) {
        samplerBlock.Set(D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        samplerBlock.Set(D3DSAMP_MAXANISOTROPY, (device.capsFlags & 0x8) ? 16 : (device.capsFlags & 0x4) ? 8 : 4);
    } else {
        samplerBlock.Set(D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    }
    // Mips are point-filtered when flag 0x10000 asks for it, or when neither flag 0x20000 nor the
    // anisotropy setting is on.
    bool pointMips = (uint32_t(r.flags) & 0x10000) || (!(uint32_t(r.flags) & 0x20000) && !device.anisotropyOn);
    samplerBlock.Set(D3DSAMP_MIPFILTER, pointMips ? D3DTEXF_POINT : D3DTEXF_LINEAR);
    // The bias values are float bit patterns, and flag 0x8000 takes precedence over 0x4000.
    if (uint32_t(r.flags) & 0x8000)
        samplerBlock.Set(D3DSAMP_MIPMAPLODBIAS, 0xBF000000);  // -0.5f
    else if (uint32_t(r.flags) & 0x4000)
        samplerBlock.Set(D3DSAMP_MIPMAPLODBIAS, 0x3F000000);  // +0.5f
    // Projection and address clamping apply only to stages that have a texture.
    if (uint32_t(r.texture) != 0xFFFFFFFFu) {
        if (uint32_t(r.flags) & kStageProjected) {
            if (!(uint32_t(r.flags) & kStageGenerated) || r.coordSet >= 0)
                return false;
            stageBlock.Set(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
        }
        if (uint32_t(r.flags) & 0x80)
            samplerBlock.Set(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        if (uint32_t(r.flags) & 0x100)
            samplerBlock.Set(D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    // Each stage writes its stage block and then its sampler block, one mask word each, so the
    // states set here must stay below 32.
    stageBlock.Write(words, 1, StageDefault, stage);
    samplerBlock.Write(words, 1, SamplerDefault, stage);
    return true;
}

}  // namespace

bool Dx9ShaderStageTranslate(Array<uint32_t>* words, const GrMatStageRecord* records, uint32_t recordCount,
                             uint32_t pass, uint32_t shaderFlags, const Dx9StageDevice& device) {
    ASSERT(pass < 8 && records);
    // fail truncates words back to where this pass began, so a refused pass leaves nothing behind.
    uint32_t start = words->count;
    auto fail = [&] {
        words->SetCount(start);
        return false;
    };
    // A pass without stages, or with more than the stages there are, comes
    // from a material file: refused.
    if (recordCount < 2 || recordCount > 9)
        return fail();
    // n stages come first, then the pass end at records[n]; its colour op is the blend mode.
    uint32_t n = recordCount - 1;
    const GrMatStageRecord& end = records[n];
    if (end.vertexProgram != -1 || end.pixelProgram != -1 || uint32_t(end.colourOp) >= kOps)
        return fail();
    uint32_t blend = uint32_t(end.colourOp);
    words->Add(blend);
    // Slots for the pass flags and vertex flags are reserved now and patched at the end, since
    // both are known only after every record has been scanned.
    uint32_t passFlagsAt = words->count;
    words->Add(0);
    uint32_t shaderFlagsAt = words->count;
    words->Add(0);
    uint32_t h = 0;
    // Pass flag 0x10 applies only to later passes and is cleared by any record with flag 0x80000;
    // 0x4 or 0x8 follow the shader flags.
    if (pass > 0 && (shaderFlags & 0x44000000))
        h |= 0x10;
    if (shaderFlags & 0x1800020)
        h |= 0x4;
    else if (shaderFlags & 0x40)
        h |= 0x8;
    uint32_t vertexFlags = 0;
    bool alphaRef = false;
    // The pass end takes part as well, so there are n + 1 sources, textures and matrix words.
    for (uint32_t i = 0; i <= n; ++i) {
        const GrMatStageRecord& r = records[i];
        // Args bits 0x30 are the diffuse choices that Argument reads for the colour and alpha
        // first arguments.
        if ((uint32_t(r.flags) & 0x60) || (uint32_t(r.args) & 0x30))
            vertexFlags |= 0x1;
        if (uint32_t(r.flags) & 0x80000)
            h &= ~0x10u;
        if (uint32_t(r.flags) & kStageAlphaRef)
            alphaRef = true;
        uint32_t source;
        if (!Source(r, &source))
            return fail();
        words->Add(source);
    }
    for (uint32_t i = 0; i <= n; ++i)
        words->Add(uint32_t(records[i].texture));
    for (uint32_t i = 0; i <= n; ++i) {
        const GrMatStageRecord& r = records[i];
        if (!HasTransform(r)) {
            words->Add(0xFFFFFFFFu);
            continue;
        }
        // The matrix word is the transform id, plus 0x100 for a bump transform; a record without a
        // transform writes 0xFFFFFFFF.
        words->Add(uint32_t(r.transform) | ((uint32_t(r.flags) & kStageBump) ? 0x100 : 0));
        h |= 0x800 | ((uint32_t(r.flags) & kStageBump) ? 0x400 : 0);
    }
    for (uint32_t i = 0; i < n; ++i)
        if (!StageBlocks(words, records[i], i, device))
            return fail();
    // An empty stage block and sampler block for stage n, the pair that Dx9ShaderStageBeginPass
    // applies after the last stage.
    words->Add(0);
    words->Add(0);
    Block render;
    if (blend) {
        const auto& b = kBlends[blend];
        render.Set(D3DRS_ALPHABLENDENABLE, 1);
        render.Set(D3DRS_SRCBLEND, b.source);
        render.Set(D3DRS_DESTBLEND, b.destination);
        if (b.alphaTest) {
            // Worked values: blend 2 without the alpha reference flag takes reference 128 and
            // compares less-equal against 255 - 128 = 127. Blend 4 uses 1 with greater-equal, and
            // blend 8 with the flag uses 255 - 192 = 63.
            uint32_t reference = blend == 5 ? 0 : alphaRef ? 192 : (blend == 1 || blend == 2) ? 128 : 1;
            render.Set(D3DRS_ALPHATESTENABLE, 1);
            bool lessEqual = blend == 2 || blend == 8;
            render.Set(D3DRS_ALPHAFUNC, lessEqual ? D3DCMP_LESSEQUAL : D3DCMP_GREATEREQUAL);
            render.Set(D3DRS_ALPHAREF, lessEqual ? 255 - reference : reference);
        }
    }
    // Cull and stencil states are always set; when a value equals its default, Write drops it
    // again.
    render.Set(D3DRS_CULLMODE, (shaderFlags & 0x4) ? D3DCULL_CCW : (shaderFlags & 0x8) ? D3DCULL_CW : D3DCULL_NONE);
    // Only one stencil state is set: flag 0x800000 wins over 0x1000000, which wins over 0x2000000,
    // and with none of them the pass op is replace.
    if (shaderFlags & 0x800000)
        render.Set(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
    else if (shaderFlags & 0x1000000)
        render.Set(D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT);
    else if (shaderFlags & 0x2000000)
        render.Set(D3DRS_STENCILFUNC, D3DCMP_LESS);
    else
        render.Set(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    if (end.flags & 0x400000)
        render.Set(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    // The render block uses two mask words, so its states must stay below 64.
    render.Write(words, 2, RenderDefault, 0);
    words->data[passFlagsAt] = h;
    words->data[shaderFlagsAt] = vertexFlags;
    return true;
}

void Dx9ShaderStageBeginPass(Dx9Device* device, const uint32_t* words, uint32_t stageCount, Dx9PassInfo* info) {
    uint32_t blend = words[0];
    ASSERT(blend < kOps);
    // Three header words come first, then stageCount + 1 sources, textures and matrix words, the
    // last of each belonging to the pass end.
    const uint32_t* sources = words + 3;
    const uint32_t* textures = sources + stageCount + 1;
    const uint32_t* matrices = textures + stageCount + 1;
    const uint32_t* at = matrices + stageCount + 1;
    // The stages, then the empty pair that turns the next stage off.
    for (uint32_t stage = 0; stage <= stageCount; ++stage) {
        // A block's length is its mask word plus one value per set bit.
        uint32_t length = 1 + uint32_t(std::popcount(at[0]));
        Dx9ApplyStageStateBlock(device, stage, length, at);
        at += length;
        length = 1 + uint32_t(std::popcount(at[0]));
        Dx9ApplySamplerStateBlock(device, stage, length, at);
        at += length;
    }
    Dx9ApplyRenderStateBlock(device, 2 + uint32_t(std::popcount(at[0]) + std::popcount(at[1])), at);
    // After the block: applying it puts every state it does not name back
    // to its default, the fog colour (black) too.
    if (device->fog.enabled) {
        uint32_t colour = kFogColours[blend];
        // kOwnFog selects the device's own fog colour; any other table value is used as it is.
        Dx9SetRenderStateCached(device, D3DRS_FOGCOLOR, colour == kOwnFog ? device->fog.colour : colour);
    }
    // A stage pass draws without a pixel shader, and info's pixel constants are cleared to match.
    if (Dx9PixelShaderInUse(device)) {
        Dx9SetPixelShaderInUse(device, false);
        device->d3dDevice->SetPixelShader(nullptr);
    }
    info->pixelConstants = nullptr;
    info->pixelConstantCount = 0;
    info->stageCount = stageCount;
    info->textureIndices = textures;
    info->matrixStageCount = stageCount;
    info->stageSources = sources;
    info->matrixIds = matrices;
    info->passFlags = words[1];
}

namespace {

constexpr uint32_t kMaxPasses = 8;
constexpr uint32_t kMaxRecords = 7;  // six stages and the pass end: the shadow holds stages 0-6

class CDx9ShaderStage final : public CDx9ShaderObject {
public:
    CDx9ShaderStage(Dx9Device* device, uint32_t shaderId) : CDx9ShaderObject(device, shaderId) {}
    ~CDx9ShaderStage() override { m_words.Free(); }
    bool BeginPass(uint32_t pass, Dx9PassInfo* info) override {
        if (pass >= m_passCount)
            return false;
        Dx9ShaderStageBeginPass(m_device, m_words.data + m_offsets[pass], m_stageCounts[pass], info);
        return true;
    }
    uint32_t PassCount() override { return m_passCount; }
    void VertexInputs(uint32_t pass, Dx9VertexInputs* inputs) override {
        ASSERT(pass < m_passCount);
        const uint32_t* words = m_words.data + m_offsets[pass];
        inputs->programIndex = kDx9NoProgram;
        inputs->shaderFlags = words[2];
        inputs->sourceCount = m_stageCounts[pass];
        inputs->sources = words + 3;
    }
    bool Ready() override { return m_passCount != 0; }
    // Builds pass p: false when the material has no such pass or it cannot
    // be drawn even with fewer stages. *last tells whether it was the last.
    bool Dx9ShaderStageBuildPass(uint32_t p, bool* last);
    void SetPassCount(uint32_t count) {
        m_passCount = count;
        m_words.SetCapacity(m_words.count);  // immutable from here on
    }

private:
    uint32_t m_passCount = 0;
    uint32_t m_stageCounts[kMaxPasses] = {};
    uint32_t m_offsets[kMaxPasses] = {};
    uint32_t m_counts[kMaxPasses] = {};  // records of each pass, as the material gave them
    Array<uint32_t> m_words{64};
};

bool CDx9ShaderStage::Dx9ShaderStageBuildPass(uint32_t p, bool* last) {
    ASSERT(p < kMaxPasses);
    const GrDdiCallbacks* callbacks = m_device->callbacks;
    ASSERT(callbacks && callbacks->shaderGetPass);
    uint32_t stages = m_device->adapter.textureStages;
    // At most seven records, and no more than the adapter's stages plus the end: an adapter with 4
    // stages gives 5.
    uint32_t limit = stages + 1 < kMaxRecords ? stages + 1 : kMaxRecords;
    Dx9StageDevice device = {m_device->adapter.compatFlags, m_device->adapter.capsFlags,
                             Dx9GetSettingOr(m_device, 12, 0) == 1 ? 1u : 0u};
    m_offsets[p] = m_words.count;
    // The material writes its two-record default pass whatever room it is
    // given: it is never asked with less.
    while (limit >= 2) {
        GrMatStageRecord records[kMaxRecords];
        uint32_t shaderFlags = 0, lastPass = 0;
        m_counts[p] = limit;
        // The call's result is not checked; a count of zero or one beyond the room offered ends
        // the pass.
        callbacks->shaderGetPass(m_shaderId, p, m_counts, records, &shaderFlags, &lastPass);
        uint32_t count = m_counts[p];
        if (count == 0 || count > limit)
            return false;
        *last = lastPass != 0;
        // For example, with limit 5, a material answering with 5 records that fail to translate is
        // asked again with room for 4, and so on down to 2.
        if (Dx9ShaderStageTranslate(&m_words, records, count, p, shaderFlags, device) && count - 1 <= stages) {
            m_stageCounts[p] = count - 1;
            return true;
        }
        // Drops whatever the failed attempt left, so the next attempt starts again at
        // m_offsets[p].
        m_words.SetCount(m_offsets[p]);
        limit = count - 1;
    }
    return false;
}

}  // namespace

CDx9ShaderObject* Dx9ShaderStageCreate(Dx9Device* device, uint32_t shaderId) {
    auto* object = new CDx9ShaderStage(device, shaderId);
    bool last = false;
    uint32_t built = 0;
    // Passes are built until one reports itself last. A failing pass ends the loop but keeps the
    // passes already built, unlike the program shader, which keeps none.
    while (!last) {
        if (built == kMaxPasses) {
            LogPrintfA(2, "Dx9ShaderStageCreate(): shader %u has more than %u passes", shaderId, kMaxPasses);
            break;
        }
        if (!object->Dx9ShaderStageBuildPass(built, &last))
            break;
        ++built;
    }
    // With zero passes the object is not Ready.
    object->SetPassCount(built);
    // The material is marked resident even when no pass was built.
    if (device->callbacks && device->callbacks->markResident)
        device->callbacks->markResident(device->deviceIndex, 7, shaderId);
    return object;
}
