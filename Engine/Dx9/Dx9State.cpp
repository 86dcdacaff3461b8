/*
 * Keeps a shadow of the render, sampler and texture-stage states that shader objects set, so that
 * only the states that change reach the device. A block is one or two 32-bit mask words followed
 * by one value per set bit, in ascending bit order. ApplyMasks walks a block against the shadow:
 * it first returns states the block no longer names to their defaults, then sends the named states
 * that differ. The shadow is created lazily by Dx9ShaderStateOf, and Dx9ShaderResetState sets the
 * device to the defaults that an empty shadow stands for.
 */
#include "Dx9Bind.h"
#include "Dx9Dev.h"
#include "Dx9Draw.h"
#include "Dx9ShaderCache.h"
#include "Dx9ShaderLocal.h"
#include "EdError.h"
#include "Log.h"
#include <windows.h>
#include <d3d9.h>
#include <array>
#include <bit>

// The shadow holds only the states that the shader objects set. Each has a
// default that the device is brought to on reset, so a state outside the
// shadow's bits is known to hold its default.

namespace {

// Marks a slot with no default; as an int64_t it cannot equal any 32-bit state value, not even
// 0xFFFFFFFF.
constexpr int64_t kNone = -1;

// Indexed by D3DRENDERSTATETYPE, and each state given here must be below 64, the range of a render
// block's two mask words. A state with no entry reaches NoDefault when a block stops naming it or
// when it is passed to Dx9SetRenderStateCached.
constexpr auto kRenderDefaults = [] {
    std::array<int64_t, 64> t{};
    for (auto& v : t)
        v = kNone;
    t[D3DRS_FILLMODE] = D3DFILL_SOLID;
    t[D3DRS_ALPHATESTENABLE] = 0;
    t[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    t[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    t[D3DRS_CULLMODE] = D3DCULL_CCW;
    t[D3DRS_ALPHAREF] = 0;
    t[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    t[D3DRS_ALPHABLENDENABLE] = 0;
    t[D3DRS_FOGCOLOR] = 0;
    t[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    t[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    return t;
}();

constexpr auto kSamplerDefaults = [] {
    std::array<int64_t, 32> t{};
    for (auto& v : t)
        v = kNone;
    t[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    t[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    t[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    t[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    t[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    t[D3DSAMP_MIPMAPLODBIAS] = 0;
    t[D3DSAMP_MAXANISOTROPY] = 1;
    return t;
}();

// Stage 0 and the other stages differ in their ops; TEXCOORDINDEX is the
// stage number and is filled in by Dx9StageStateDefault.
struct StageDefault {
    // The value for stage 0 is first and for stages 1 and up is other; first alone decides whether
    // the type has a default.
    int64_t first, other;
};
constexpr auto kStageDefaults = [] {
    std::array<StageDefault, 32> t{};
    for (auto& v : t)
        v = {kNone, kNone};
    t[D3DTSS_COLOROP] = {D3DTOP_MODULATE, D3DTOP_DISABLE};
    t[D3DTSS_COLORARG1] = {D3DTA_TEXTURE, D3DTA_TEXTURE};
    t[D3DTSS_COLORARG2] = {D3DTA_CURRENT, D3DTA_CURRENT};
    t[D3DTSS_ALPHAOP] = {D3DTOP_SELECTARG1, D3DTOP_DISABLE};
    t[D3DTSS_ALPHAARG1] = {D3DTA_TEXTURE, D3DTA_TEXTURE};
    t[D3DTSS_ALPHAARG2] = {D3DTA_CURRENT, D3DTA_CURRENT};
    t[D3DTSS_BUMPENVMAT00] = {0, 0};
    t[D3DTSS_BUMPENVMAT01] = {0, 0};
    t[D3DTSS_BUMPENVMAT10] = {0, 0};
    t[D3DTSS_BUMPENVMAT11] = {0, 0};
    t[D3DTSS_TEXCOORDINDEX] = {0, 0};
    t[D3DTSS_TEXTURETRANSFORMFLAGS] = {0, 0};
    return t;
}();

constexpr uint32_t kSamplers = 7;
// Dx9ShaderResetState writes defaults to this many device stages, one more than kSamplers shadows.
constexpr uint32_t kResetStages = 8;

// The overlay: source-alpha blending, point sampling, texture times the
// vertex colour.
constexpr uint32_t kOverlayRender[] = {1u << D3DRS_SRCBLEND | 1u << D3DRS_DESTBLEND | 1u << D3DRS_ALPHABLENDENABLE, 0,
                                       D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1};
// Values follow their mask in ascending bit order. MAGFILTER precedes MINFILTER, so the two POINT
// values map in that order. kOverlayRender likewise has two mask words, the second empty, then the
// values for SRCBLEND, DESTBLEND and ALPHABLENDENABLE.
constexpr uint32_t kOverlaySampler[] = {1u << D3DSAMP_MAGFILTER | 1u << D3DSAMP_MINFILTER, D3DTEXF_POINT,
                                        D3DTEXF_POINT};
// ALPHAARG2 is left out of the mask, so it is at its default of D3DTA_CURRENT, and alpha becomes
// texture alpha times the diffuse alpha at stage 0.
constexpr uint32_t kOverlayStage[] = {1u << D3DTSS_COLOROP | 1u << D3DTSS_COLORARG1 | 1u << D3DTSS_COLORARG2 |
                                          1u << D3DTSS_ALPHAOP | 1u << D3DTSS_ALPHAARG1,
                                      D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE};

// Reached when a state without a table entry needs its default: it logs the index, asserts, and
// returns 0 to the caller.
uint32_t NoDefault(uint32_t index) {
    LogPrintfA(2, "index %u", index);
    AssertFail("state without default", __FILE__, __LINE__);
    return 0;
}

// Mask words of a shadow against those of a block: first the states that
// leave the shadow go back to their defaults (lowest first), then the
// block's states are sent where they differ, and the shadow takes the
// block's masks. Word w covers states 32 w to 32 w + 31.
template <typename Default, typename Send>
void ApplyMasks(uint32_t words, uint32_t* shadowMasks, uint32_t* values, const uint32_t* blockMasks,
                const uint32_t* block, Default defaultOf, Send send) {
    // Example: shadow mask 0b0110 and block mask 0b0011 give gone 0b0100, so state 2 goes back to
    // its default. State 0, absent from the shadow, is then sent, and state 1 only if its stored
    // value differs. The shadow mask becomes 0b0011.
    for (uint32_t w = 0; w < words; ++w)
        for (uint32_t gone = shadowMasks[w] & ~blockMasks[w]; gone; gone &= gone - 1) {
            uint32_t state = 32 * w + uint32_t(std::countr_zero(gone));
            send(state, defaultOf(state));
        }
    for (uint32_t w = 0; w < words; ++w) {
        for (uint32_t present = blockMasks[w]; present; present &= present - 1) {
            uint32_t bit = uint32_t(std::countr_zero(present));
            uint32_t state = 32 * w + bit;
            // block advances across all words, so the values for word 1 follow directly after the
            // last value for word 0.
            uint32_t value = *block++;
            // A state missing from the shadow is sent even when the value equals the stored one,
            // because values[] keeps stale entries after a bit is cleared.
            if (!(shadowMasks[w] >> bit & 1) || values[state] != value)
                send(state, value);
            values[state] = value;
        }
        shadowMasks[w] = blockMasks[w];
    }
}

// Shared path for sampler and stage blocks, which have a single mask word; the stage index is
// passed through to the default and send callbacks.
void ApplyShadowBlock(Dx9StateShadow* shadow, uint32_t length, const uint32_t* block,
                      uint32_t (*defaultOf)(uint32_t stage, uint32_t type), uint32_t stage,
                      HRESULT (*send)(IDirect3DDevice9* d3d, uint32_t stage, uint32_t type, uint32_t value),
                      IDirect3DDevice9* d3d) {
    ASSERT(length >= 1 && block);
    ASSERT(length == 1 + uint32_t(std::popcount(block[0])));
    ASSERT(d3d);
    ApplyMasks(1, &shadow->mask, shadow->values, block, block + 1,
               [&](uint32_t type) { return defaultOf(stage, type); },
               [&](uint32_t type, uint32_t value) { DX9_CHECK(send(d3d, stage, type, value)); });
}

HRESULT SendSampler(IDirect3DDevice9* d3d, uint32_t sampler, uint32_t type, uint32_t value) {
    return d3d->SetSamplerState(sampler, D3DSAMPLERSTATETYPE(type), value);
}
HRESULT SendStage(IDirect3DDevice9* d3d, uint32_t stage, uint32_t type, uint32_t value) {
    return d3d->SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type), value);
}
uint32_t SamplerDefaultOf(uint32_t, uint32_t type) { return Dx9SamplerStateDefault(type); }

}  // namespace

// Indexes past the table answer false, so the Default functions can assert instead of reading out
// of range.
bool Dx9RenderStateHasDefault(uint32_t state) { return state < 64 && kRenderDefaults[state] != kNone; }
bool Dx9SamplerStateHasDefault(uint32_t type) { return type < 32 && kSamplerDefaults[type] != kNone; }
bool Dx9StageStateHasDefault(uint32_t type) { return type < 32 && kStageDefaults[type].first != kNone; }

uint32_t Dx9RenderStateDefault(uint32_t state) {
    if (!Dx9RenderStateHasDefault(state))
        return NoDefault(state);
    return uint32_t(kRenderDefaults[state]);
}

uint32_t Dx9SamplerStateDefault(uint32_t type) {
    if (!Dx9SamplerStateHasDefault(type))
        return NoDefault(type);
    return uint32_t(kSamplerDefaults[type]);
}

uint32_t Dx9StageStateDefault(uint32_t stage, uint32_t type) {
    if (!Dx9StageStateHasDefault(type))
        return NoDefault(type);
    if (type == D3DTSS_TEXCOORDINDEX)
        return stage;
    return uint32_t(stage == 0 ? kStageDefaults[type].first : kStageDefaults[type].other);
}

// The new shadow is zero-initialised: every mask is empty, so each state counts as holding its
// default.
Dx9ShaderState* Dx9ShaderStateOf(Dx9Device* device) {
    if (!device->shader)
        device->shader = new Dx9ShaderState{};
    return device->shader;
}

// The bit stays set only while the value differs from the default. Example: ALPHAREF, whose
// default is 0, set to 128 is sent and sets the bit. Set back to 0 it is sent again and clears the
// bit. A second 0 sends nothing.
void Dx9SetRenderStateCached(Dx9Device* device, uint32_t state, uint32_t value) {
    ASSERT(state < 64 && device->d3dDevice);
    Dx9ShaderState* s = Dx9ShaderStateOf(device);
    uint32_t& mask = s->renderMask[state >> 5];
    uint32_t bit = 1u << (state & 31);
    uint32_t fallback = Dx9RenderStateDefault(state);
    uint32_t current = (mask & bit) ? s->renderValues[state] : fallback;
    if (value == current)
        return;
    DX9_CHECK(device->d3dDevice->SetRenderState(D3DRENDERSTATETYPE(state), value));
    if (value == fallback) {
        mask &= ~bit;
    } else {
        mask |= bit;
        s->renderValues[state] = value;
    }
}

void Dx9ApplyRenderStateBlock(Dx9Device* device, uint32_t length, const uint32_t* block) {
    ASSERT(length >= 2 && block);
    ASSERT(length == 2 + uint32_t(std::popcount(block[0]) + std::popcount(block[1])));
    ASSERT(device->d3dDevice);
    Dx9ShaderState* s = Dx9ShaderStateOf(device);
    IDirect3DDevice9* d3d = device->d3dDevice;
    auto send = [d3d](uint32_t state, uint32_t value) {
        DX9_CHECK(d3d->SetRenderState(D3DRENDERSTATETYPE(state), value));
    };
    ApplyMasks(2, s->renderMask, s->renderValues, block, block + 2, Dx9RenderStateDefault, send);
}

void Dx9ApplySamplerStateBlock(Dx9Device* device, uint32_t sampler, uint32_t length, const uint32_t* block) {
    ASSERT(sampler < kSamplers);
    ApplyShadowBlock(&Dx9ShaderStateOf(device)->samplers[sampler], length, block, SamplerDefaultOf, sampler,
                     SendSampler, device->d3dDevice);
}

void Dx9ApplyStageStateBlock(Dx9Device* device, uint32_t stage, uint32_t length, const uint32_t* block) {
    ASSERT(stage < kSamplers);
    ApplyShadowBlock(&Dx9ShaderStateOf(device)->stages[stage], length, block, Dx9StageStateDefault, stage,
                     SendStage, device->d3dDevice);
}

bool Dx9PixelShaderInUse(const Dx9Device* device) { return device->shader && device->shader->pixelShaderInUse; }

void Dx9SetPixelShaderInUse(Dx9Device* device, bool inUse) { Dx9ShaderStateOf(device)->pixelShaderInUse = inUse; }

// Shadowed render states that the overlay block leaves out return to their defaults, as do sampler
// 0 and stage 0 states outside their blocks; other stages are left as they are.
void Dx9SetOverlayState(Dx9Device* device) {
    ASSERT(device->d3dDevice);
    Dx9ShaderState* s = Dx9ShaderStateOf(device);
    if (s->pixelShaderInUse) {
        s->pixelShaderInUse = 0;
        device->d3dDevice->SetPixelShader(nullptr);
    }
    Dx9ApplyRenderStateBlock(device, std::size(kOverlayRender), kOverlayRender);
    Dx9ApplySamplerStateBlock(device, 0, std::size(kOverlaySampler), kOverlaySampler);
    Dx9ApplyStageStateBlock(device, 0, std::size(kOverlayStage), kOverlayStage);
    // Pre-transformed vertices without a specular colour would be all fog
    // under a fog left on by the scene (or by a reset).
    Dx9DrawStateFogOff(device);
}

// Brings the device to the state an empty shadow describes: the masks are cleared, then defaults
// are sent for the render states and for samplers and stages 0 to 7.
void Dx9ShaderResetState(Dx9Device* device) {
    ASSERT(device->d3dDevice);
    Dx9ShaderState* s = Dx9ShaderStateOf(device);
    IDirect3DDevice9* d3d = device->d3dDevice;
    s->renderMask[0] = s->renderMask[1] = 0;
    memset(s->renderValues, 0, sizeof s->renderValues);
    memset(s->samplers, 0, sizeof s->samplers);
    memset(s->stages, 0, sizeof s->stages);
    // A reset device has no shaders set.
    s->pixelShaderInUse = 0;
    s->vertexShader = nullptr;
    s->vertexFormat = 0;
    Dx9ShaderCacheOf(device);
    for (uint32_t state = 0; state < 64; ++state)
        if (Dx9RenderStateHasDefault(state))
            DX9_CHECK(d3d->SetRenderState(D3DRENDERSTATETYPE(state), Dx9RenderStateDefault(state)));
    for (uint32_t stage = 0; stage < kResetStages; ++stage) {
        for (uint32_t type = 0; type < 32; ++type)
            if (Dx9SamplerStateHasDefault(type))
                DX9_CHECK(d3d->SetSamplerState(stage, D3DSAMPLERSTATETYPE(type), Dx9SamplerStateDefault(type)));
        for (uint32_t type = 0; type < 32; ++type) {
            if (!Dx9StageStateHasDefault(type) || (type == D3DTSS_TEXCOORDINDEX && stage != 0))
                continue;
            DX9_CHECK(d3d->SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type),
                                                Dx9StageStateDefault(stage, type)));
        }
    }
    // The cached constant arrays are not cleared, so sending them again makes the device match the
    // cache.
    d3d->SetPixelShaderConstantF(0, &s->pixelConstants[0][0], kDx9PixelRegisters);
    d3d->SetVertexShaderConstantF(0, &s->vertexConstants[0][0], kDx9VertexCachedFrom);
}
