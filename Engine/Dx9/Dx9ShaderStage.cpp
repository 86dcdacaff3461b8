#include "Dx9ShaderStage.h"
#include "Dx9Dev.h"
#include "Dx9Shader.h"
#include "Dx9ShaderLocal.h"
#include "EdError.h"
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
    uint8_t source, destination, alphaTest;
} kBlends[kOps] = {
    {2, 1, 0}, {2, 1, 1}, {2, 1, 1}, {2, 2, 0}, {5, 2, 1}, {2, 5, 1}, {2, 4, 0}, {5, 6, 1},
    {6, 5, 1}, {3, 4, 0}, {4, 3, 0}, {2, 6, 0}, {6, 2, 1}, {9, 1, 0}, {9, 3, 0}, {1, 4, 0},
    {1, 2, 0}, {2, 1, 1}, {2, 1, 1}, {5, 2, 1}, {2, 5, 1}, {5, 6, 1}, {6, 5, 1}, {1, 1, 0},
};
static_assert(std::size(kBlends) == kOps);

// Fog per blend mode: what the blend needs the fog to add. 1: the device's own.
constexpr uint32_t kOwnFog = 1;
const uint32_t kFogColours[kOps] = {
    kOwnFog, kOwnFog, kOwnFog, 0, 0, 0, 0, kOwnFog, kOwnFog, 0, 0xFFFFFFFF, 0,
    0, 0xFFFFFFFF, 0xFF7F7F7F, 0, kOwnFog, kOwnFog, kOwnFog, 0, 0, kOwnFog, kOwnFog, kOwnFog,
};

// Stage ops: Direct3D op (1: cannot be drawn with stages), arguments
// swapped, complement expected on the first argument.
const struct {
    uint8_t op, swap, complement;
} kOpsTable[kOps] = {
    {2, 0, 0},  {1, 0, 0},  {1, 0, 0}, {7, 0, 0},  {1, 0, 0},  {18, 0, 0}, {11, 0, 0}, {13, 0, 0},
    {1, 0, 0},  {1, 0, 0},  {1, 0, 0}, {15, 0, 0}, {1, 0, 0},  {4, 0, 0},  {5, 0, 0},  {4, 0, 1},
    {3, 0, 0},  {1, 0, 0},  {1, 0, 0}, {18, 1, 0}, {1, 0, 0},  {16, 0, 0}, {16, 1, 0}, {22, 0, 0},
};
static_assert(std::size(kOpsTable) == kOps);

constexpr uint32_t kStageProjected = 0x1000;
constexpr uint32_t kStageGenerated = 0x1000000;
constexpr uint32_t kStageBump = 0x800000;
constexpr uint32_t kStageAlphaRef = 0x40000;

// A block under construction: states by type, dropped where they equal
// their defaults.
struct Block {
    uint32_t mask[2] = {};
    uint32_t values[64] = {};
    void Set(uint32_t state, uint32_t value) {
        mask[state >> 5] |= 1u << (state & 31);
        values[state] = value;
    }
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

// The texture-coordinate source of a record; false when it cannot be made.
bool Source(const Dx9StageRecord& r, uint32_t* source) {
    if (r.texture == 0xFFFFFFFFu) {
        *source = 0xFFFFFFFFu;
        return true;
    }
    int32_t set = r.coordinateSet;
    uint32_t value;
    if (set >= 0)
        value = uint32_t(set);
    else if (set == -1)
        value = 0x2C;  // position in view space
    else if (set == -2)
        value = 0x2B;  // normal in view space
    else if (set == -3)
        value = 0x2028;  // the eye vector reflected about the normal, in view space
    else
        return false;
    if (r.flags & kStageProjected) {
        if (!(r.flags & kStageGenerated) || set >= 0)
            return false;
        value |= 0x100;
    }
    if (r.transform != 0xFFFFFFFFu)
        value |= (r.flags & kStageGenerated) ? 0x10000 : 0x8000;
    else if (set < 0)
        value |= 0x200;
    *source = value;
    return true;
}

// Argument of a stage: texture, diffuse, factor or current.
uint32_t Argument(uint32_t arguments, uint32_t texture, uint32_t diffuse, uint32_t factor) {
    if (arguments & texture)
        return D3DTA_TEXTURE;
    if (arguments & diffuse)
        return D3DTA_DIFFUSE;
    if (arguments & factor)
        return D3DTA_TFACTOR;
    return D3DTA_CURRENT;
}

bool StageBlocks(Array<uint32_t>* words, const Dx9StageRecord& r, uint32_t stage, const Dx9StageDevice& device) {
    if (r.colourOp >= kOps || r.alphaOp >= kOps)
        return false;
    bool bump = r.colourOp == kBumpOp || r.alphaOp == kBumpOp;
    if (bump && (device.compatFlags & 0x400))
        return false;
    const auto& colour = kOpsTable[r.colourOp];
    if (colour.op == D3DTOP_DISABLE)
        return false;
    Block stageBlock, samplerBlock;
    uint32_t a = Argument(r.arguments, 0x1, 0x10, 0x4);
    if (stage == 0 && a == D3DTA_CURRENT)
        return false;  // nothing comes before stage 0
    uint32_t b = (r.arguments & 0x400) ? D3DTA_DIFFUSE : (r.arguments & 0x100) ? D3DTA_TFACTOR : D3DTA_CURRENT;
    if (colour.complement != ((r.arguments & 0x40) ? 1 : 0))
        a |= D3DTA_COMPLEMENT;
    if (r.arguments & 0x1000)
        b |= D3DTA_COMPLEMENT;
    stageBlock.Set(D3DTSS_COLOROP, colour.op);
    stageBlock.Set(D3DTSS_COLORARG1, colour.swap ? b : a);
    stageBlock.Set(D3DTSS_COLORARG2, colour.swap ? a : b);
    if (r.alphaOp == 16) {
        stageBlock.Set(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    } else {
        const auto& alpha = kOpsTable[r.alphaOp];
        if (alpha.op == D3DTOP_DISABLE)
            return false;
        uint32_t alphaA = Argument(r.arguments, 0x2, 0x20, 0x8);
        uint32_t alphaB = (r.arguments & 0x800) ? D3DTA_DIFFUSE : (r.arguments & 0x200) ? D3DTA_TFACTOR : D3DTA_CURRENT;
        if (alpha.complement != ((r.arguments & 0x80) ? 1 : 0))
            alphaA |= D3DTA_COMPLEMENT;
        if (r.arguments & 0x2000)
            alphaB |= D3DTA_COMPLEMENT;
        stageBlock.Set(D3DTSS_ALPHAOP, alpha.op);
        stageBlock.Set(D3DTSS_ALPHAARG1, alpha.swap ? alphaB : alphaA);
        stageBlock.Set(D3DTSS_ALPHAARG2, alpha.swap ? alphaA : alphaB);
    }
    samplerBlock.Set(D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    if (((r.flags & 0x2000) || device.anisotropyOn) && (device.capsFlags & 0x2) && !bump) {
        samplerBlock.Set(D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        samplerBlock.Set(D3DSAMP_MAXANISOTROPY, (device.capsFlags & 0x8) ? 16 : (device.capsFlags & 0x4) ? 8 : 4);
    } else {
        samplerBlock.Set(D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    }
    bool pointMips = (r.flags & 0x10000) || (!(r.flags & 0x20000) && !device.anisotropyOn);
    samplerBlock.Set(D3DSAMP_MIPFILTER, pointMips ? D3DTEXF_POINT : D3DTEXF_LINEAR);
    if (r.flags & 0x8000)
        samplerBlock.Set(D3DSAMP_MIPMAPLODBIAS, 0xBF000000);  // -0.5f
    else if (r.flags & 0x4000)
        samplerBlock.Set(D3DSAMP_MIPMAPLODBIAS, 0x3F000000);  // +0.5f
    if (r.texture != 0xFFFFFFFFu) {
        if (r.flags & kStageProjected) {
            if (!(r.flags & kStageGenerated) || r.coordinateSet >= 0)
                return false;
            stageBlock.Set(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
        }
        if (r.flags & 0x80)
            samplerBlock.Set(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        if (r.flags & 0x100)
            samplerBlock.Set(D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    stageBlock.Write(words, 1, StageDefault, stage);
    samplerBlock.Write(words, 1, SamplerDefault, stage);
    return true;
}

}  // namespace

bool Dx9ShaderStageTranslate(Array<uint32_t>* words, const Dx9StageRecord* records, uint32_t recordCount,
                             uint32_t pass, uint32_t shaderFlags, const Dx9StageDevice& device) {
    ASSERT(pass < 8 && records);
    uint32_t start = words->count;
    auto fail = [&] {
        words->SetCount(start);
        return false;
    };
    // A pass without stages, or with more than the stages there are, comes
    // from a material file: refused.
    if (recordCount < 2 || recordCount > 9)
        return fail();
    uint32_t n = recordCount - 1;
    const Dx9StageRecord& end = records[n];
    if (end.programs[0] != 0xFFFFFFFFu || end.programs[1] != 0xFFFFFFFFu || end.colourOp >= kOps)
        return fail();
    uint32_t blend = end.colourOp;
    words->Add(blend);
    uint32_t passFlagsAt = words->count;
    words->Add(0);
    uint32_t shaderFlagsAt = words->count;
    words->Add(0);
    uint32_t h = 0;
    if (pass > 0 && (shaderFlags & 0x44000000))
        h |= 0x10;
    if (shaderFlags & 0x1800020)
        h |= 0x4;
    else if (shaderFlags & 0x40)
        h |= 0x8;
    uint32_t vertexFlags = 0;
    bool alphaRef = false;
    for (uint32_t i = 0; i <= n; ++i) {
        const Dx9StageRecord& r = records[i];
        if ((r.flags & 0x60) || (r.arguments & 0x30))
            vertexFlags |= 0x1;
        if (r.flags & 0x80000)
            h &= ~0x10u;
        if (r.flags & kStageAlphaRef)
            alphaRef = true;
        uint32_t source;
        if (!Source(r, &source))
            return fail();
        words->Add(source);
    }
    for (uint32_t i = 0; i <= n; ++i)
        words->Add(records[i].texture);
    for (uint32_t i = 0; i <= n; ++i) {
        const Dx9StageRecord& r = records[i];
        if (r.transform == 0xFFFFFFFFu) {
            words->Add(0xFFFFFFFFu);
            continue;
        }
        words->Add(r.transform | ((r.flags & kStageBump) ? 0x100 : 0));
        h |= 0x800 | ((r.flags & kStageBump) ? 0x400 : 0);
    }
    for (uint32_t i = 0; i < n; ++i)
        if (!StageBlocks(words, records[i], i, device))
            return fail();
    words->Add(0);
    words->Add(0);
    Block render;
    if (blend) {
        const auto& b = kBlends[blend];
        render.Set(D3DRS_ALPHABLENDENABLE, 1);
        render.Set(D3DRS_SRCBLEND, b.source);
        render.Set(D3DRS_DESTBLEND, b.destination);
        if (b.alphaTest) {
            uint32_t reference = blend == 5 ? 0 : alphaRef ? 192 : (blend == 1 || blend == 2) ? 128 : 1;
            render.Set(D3DRS_ALPHATESTENABLE, 1);
            bool lessEqual = blend == 2 || blend == 8;
            render.Set(D3DRS_ALPHAFUNC, lessEqual ? D3DCMP_LESSEQUAL : D3DCMP_GREATEREQUAL);
            render.Set(D3DRS_ALPHAREF, lessEqual ? 255 - reference : reference);
        }
    }
    render.Set(D3DRS_CULLMODE, (shaderFlags & 0x4) ? D3DCULL_CCW : (shaderFlags & 0x8) ? D3DCULL_CW : D3DCULL_NONE);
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
    render.Write(words, 2, RenderDefault, 0);
    words->data[passFlagsAt] = h;
    words->data[shaderFlagsAt] = vertexFlags;
    return true;
}

void Dx9ShaderStageBeginPass(Dx9Device* device, const uint32_t* words, uint32_t stageCount, Dx9PassInfo* info) {
    uint32_t blend = words[0];
    ASSERT(blend < kOps);
    if (device->fog.enabled) {
        uint32_t colour = kFogColours[blend];
        Dx9SetRenderStateCached(device, D3DRS_FOGCOLOR, colour == kOwnFog ? device->fog.colour : colour);
    }
    const uint32_t* sources = words + 3;
    const uint32_t* textures = sources + stageCount + 1;
    const uint32_t* matrices = textures + stageCount + 1;
    const uint32_t* at = matrices + stageCount + 1;
    // The stages, then the empty pair that turns the next stage off.
    for (uint32_t stage = 0; stage <= stageCount; ++stage) {
        uint32_t length = 1 + uint32_t(std::popcount(at[0]));
        Dx9ApplyStageStateBlock(device, stage, length, at);
        at += length;
        length = 1 + uint32_t(std::popcount(at[0]));
        Dx9ApplySamplerStateBlock(device, stage, length, at);
        at += length;
    }
    Dx9ApplyRenderStateBlock(device, 2 + uint32_t(std::popcount(at[0]) + std::popcount(at[1])), at);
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
