/*
 * Checks the state shadow that sits between the engine and a Direct3D 9 device: render, sampler
 * and stage-state blocks, single cached render states, the overlay state, the reset, and the
 * shader-constant caches. Each fixture test clears the recorder's call list, drives the functions
 * under test and compares the exact sequence of recorded device calls, so the order of calls
 * matters as much as their content. A block is one or more mask words followed by one value per
 * set bit, in ascending state order. Render blocks have two mask words, low then high; sampler and
 * stage blocks have one. The block's total length in words is passed alongside it.
 */
#include "Dx9Shader.h"
#include "Dx9ShaderConst.h"
#include "Dx9TestDevice.h"
#include "Log.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

using Calls = std::vector<Dx9Recorder::Call>;

// Render states, sampler and stage types by their Direct3D numbers.
constexpr uint32_t kFill = 8, kAlphaTest = 15, kSrc = 19, kDest = 20, kCull = 22, kAlphaRef = 24, kAlphaFunc = 25,
                   kBlend = 27, kFogColour = 34, kStencilPass = 55, kStencilFunc = 56;
constexpr uint32_t kAddressU = 1, kAddressV = 2, kMag = 5, kMin = 6, kMip = 7, kLodBias = 8, kAniso = 10;
constexpr uint32_t kColorOp = 1, kColorArg1 = 2, kColorArg2 = 3, kAlphaOp = 4, kAlphaArg1 = 5, kAlphaArg2 = 6,
                   kBump00 = 7, kBump01 = 8, kBump10 = 9, kBump11 = 10, kTexCoord = 11, kTransformFlags = 24;

class Dx9State : public Dx9TestDevice {};

TEST_F(Dx9State, ARenderBlockSendsOnlyWhatChanged) {
    // A low mask with three bits and an empty high mask, then the values 5, 6 and 1 for Src, Dest
    // and Blend in that order; the count 5 is the block's word count.
    const uint32_t block[] = {1u << kSrc | 1u << kDest | 1u << kBlend, 0, 5, 6, 1};
    recorder->calls.clear();
    Dx9ApplyRenderStateBlock(device, 5, block);
    EXPECT_EQ((Calls{RenderCall(kSrc, 5), RenderCall(kDest, 6), RenderCall(kBlend, 1)}), recorder->calls);
    recorder->calls.clear();
    // The same block finds every value already in the shadow, so nothing reaches the device.
    Dx9ApplyRenderStateBlock(device, 5, block);
    EXPECT_EQ(Calls{}, recorder->calls);
    // The empty block takes every state back to its default, lowest first.
    const uint32_t empty[] = {0, 0};
    Dx9ApplyRenderStateBlock(device, 2, empty);
    EXPECT_EQ((Calls{RenderCall(kSrc, 2), RenderCall(kDest, 1), RenderCall(kBlend, 0)}), recorder->calls);
}

// Values of the high mask follow those of the low one; a state that stays
// in the block with another value is sent, one that leaves goes back.
TEST_F(Dx9State, RenderBlocksSpanBothMasks) {
    // Cull is in the low mask, and stencil states 55 and 56 are bits 23 and 24 of the high mask,
    // so the values read 1 for cull, 3 for pass and 2 for func.
    const uint32_t first[] = {1u << kCull, 1u << (kStencilPass - 32) | 1u << (kStencilFunc - 32), 1, 3, 2};
    Dx9ApplyRenderStateBlock(device, 5, first);
    recorder->calls.clear();
    const uint32_t second[] = {1u << kCull, 1u << (kStencilPass - 32), 2, 3};
    Dx9ApplyRenderStateBlock(device, 4, second);
    // Stencil pass keeps 3 and is not sent. Stencil func leaves the block and goes back to its
    // default 8 before the changed cull is sent, so reverted states come ahead of new ones.
    EXPECT_EQ((Calls{RenderCall(kStencilFunc, 8), RenderCall(kCull, 2)}), recorder->calls);
}

TEST_F(Dx9State, CachedRenderStatesSkipEqualValues) {
    recorder->calls.clear();
    // The shadow starts at the defaults, so setting cull to 3 sends nothing.
    Dx9SetRenderStateCached(device, kCull, 3);  // the default
    Dx9SetRenderStateCached(device, kCull, 1);
    Dx9SetRenderStateCached(device, kCull, 1);
    Dx9SetRenderStateCached(device, kFogColour, 0xFF7F7F7F);
    Dx9SetRenderStateCached(device, kCull, 3);
    EXPECT_EQ((Calls{RenderCall(kCull, 1), RenderCall(kFogColour, 0xFF7F7F7F), RenderCall(kCull, 3)}),
              recorder->calls);
    // Back at its default, the cull mode is not reset by an empty block.
    recorder->calls.clear();
    const uint32_t empty[] = {0, 0};
    Dx9ApplyRenderStateBlock(device, 2, empty);
    // The fog colour was set through the cached call, yet the empty block returns it to 0: cached
    // sets and blocks share one shadow.
    EXPECT_EQ((Calls{RenderCall(kFogColour, 0)}), recorder->calls);
}

TEST_F(Dx9State, SamplerBlocksKeepAShadowPerSampler) {
    const uint32_t block[] = {1u << kMin | 1u << kMip, 2, 2};
    recorder->calls.clear();
    Dx9ApplySamplerStateBlock(device, 2, 3, block);
    // Sampler 3 has a shadow of its own, so the same values are sent again there. The third call
    // repeats sampler 2 and sends nothing.
    Dx9ApplySamplerStateBlock(device, 3, 3, block);
    Dx9ApplySamplerStateBlock(device, 2, 3, block);
    EXPECT_EQ((Calls{SamplerCall(2, kMin, 2), SamplerCall(2, kMip, 2), SamplerCall(3, kMin, 2),
                     SamplerCall(3, kMip, 2)}),
              recorder->calls);
    recorder->calls.clear();
    const uint32_t empty[] = {0};
    // Count 1 is the mask word alone; the states that leave go back to Min 1 and Mip 0.
    Dx9ApplySamplerStateBlock(device, 2, 1, empty);
    EXPECT_EQ((Calls{SamplerCall(2, kMin, 1), SamplerCall(2, kMip, 0)}), recorder->calls);
}

TEST_F(Dx9State, StageBlocksDefaultPerStage) {
    const uint32_t block[] = {1u << kColorOp | 1u << kTexCoord, 7, 0};
    Dx9ApplyStageStateBlock(device, 0, 3, block);
    Dx9ApplyStageStateBlock(device, 3, 3, block);
    recorder->calls.clear();
    const uint32_t empty[] = {0};
    // Stage 0's texture-coordinate value 0 equals its default, yet it is sent on leaving the
    // block: a leaving state is sent back without comparing values.
    Dx9ApplyStageStateBlock(device, 0, 1, empty);
    Dx9ApplyStageStateBlock(device, 3, 1, empty);
    // Stage 0 modulates and reads set 0; stage 3 is off and reads set 3.
    EXPECT_EQ((Calls{StageCall(0, kColorOp, 4), StageCall(0, kTexCoord, 0), StageCall(3, kColorOp, 1),
                     StageCall(3, kTexCoord, 3)}),
              recorder->calls);
}

TEST_F(Dx9State, ResetSendsEveryDefaultAndTheConstantCaches) {
    const uint32_t block[] = {1u << kSrc, 0, 5};
    Dx9ApplyRenderStateBlock(device, 3, block);
    recorder->calls.clear();
    Dx9ShaderResetState(device);
    // Each of the eleven render states named above, in ascending order with its default.
    Calls expected = {RenderCall(kFill, 3),        RenderCall(kAlphaTest, 0),   RenderCall(kSrc, 2),
                      RenderCall(kDest, 1),        RenderCall(kCull, 3),        RenderCall(kAlphaRef, 0),
                      RenderCall(kAlphaFunc, 8),   RenderCall(kBlend, 0),       RenderCall(kFogColour, 0),
                      RenderCall(kStencilPass, 1), RenderCall(kStencilFunc, 8)};
    // Eight stages, each with its seven sampler defaults followed by its stage defaults.
    for (uint32_t stage = 0; stage < 8; ++stage) {
        for (auto [type, value] : {std::pair{kAddressU, 1u}, {kAddressV, 1u}, {kMag, 1u}, {kMin, 1u}, {kMip, 0u},
                                   {kLodBias, 0u}, {kAniso, 1u}})
            expected.push_back(SamplerCall(stage, type, value));
        bool first = stage == 0;
        for (auto [type, value] :
             {std::pair{kColorOp, first ? 4u : 1u}, {kColorArg1, 2u}, {kColorArg2, 1u}, {kAlphaOp, first ? 2u : 1u},
              {kAlphaArg1, 2u}, {kAlphaArg2, 1u}, {kBump00, 0u}, {kBump01, 0u}, {kBump10, 0u}, {kBump11, 0u},
              {kTexCoord, 0u}, {kTransformFlags, 0u}}) {
            // Only stage 0 gets its texture-coordinate default here; the other stages leave it
            // out.
            if (type == kTexCoord && !first)
                continue;
            expected.push_back(StageCall(stage, type, value));
        }
    }
    // Constant uploads are split off so the state calls can be compared in order.
    Calls states;
    for (const auto& c : recorder->calls)
        if (c.kind != Dx9Recorder::VertexConstant && c.kind != Dx9Recorder::PixelConstant)
            states.push_back(c);
    EXPECT_EQ(expected, states);
    auto pixel = recorder->Of(Dx9Recorder::PixelConstant);
    auto vertex = recorder->Of(Dx9Recorder::VertexConstant);
    // For constant calls the recorder's type field holds a register count, as the register-53 test
    // shows with 4 registers from 52. So the reset uploads 8 pixel and 53 vertex registers, both
    // starting at register 0.
    ASSERT_EQ(1u, pixel.size());
    EXPECT_EQ(0u, pixel[0].index);
    EXPECT_EQ(8u, pixel[0].type);
    ASSERT_EQ(1u, vertex.size());
    EXPECT_EQ(0u, vertex[0].index);
    EXPECT_EQ(53u, vertex[0].type);
    // The shadow is empty again: the old block's state is sent anew.
    recorder->calls.clear();
    Dx9ApplyRenderStateBlock(device, 3, block);
    EXPECT_EQ((Calls{RenderCall(kSrc, 5)}), recorder->calls);
}

TEST_F(Dx9State, TheOverlayDropsAPixelShaderFirst) {
    Dx9SetPixelShaderInUse(device, true);
    recorder->calls.clear();
    Dx9SetOverlayState(device);
    EXPECT_FALSE(Dx9PixelShaderInUse(device));
    // States outside the shadow are sent even at their defaults: the
    // shadow knows only what it set.
    Calls expected = {{Dx9Recorder::SetPixelShaderCall, 0, 0, 0, {}, nullptr},
                      RenderCall(kSrc, 5),
                      RenderCall(kDest, 6),
                      RenderCall(kBlend, 1),
                      SamplerCall(0, kMag, 1),
                      SamplerCall(0, kMin, 1),
                      StageCall(0, kColorOp, 4),
                      StageCall(0, kColorArg1, 2),
                      StageCall(0, kColorArg2, 0),
                      StageCall(0, kAlphaOp, 4),
                      StageCall(0, kAlphaArg1, 2),
                      RenderCall(D3DRS_FOGENABLE, 0)};
    ASSERT_EQ(expected, recorder->calls);
    EXPECT_EQ(nullptr, recorder->calls[0].shader);
    // Without a pixel shader in use none is set, and the fog known off
    // is not sent again.
    Dx9SetRenderStateCached(device, kSrc, 2);
    recorder->calls.clear();
    Dx9SetOverlayState(device);
    EXPECT_EQ((Calls{RenderCall(kSrc, 5)}), recorder->calls);
}

TEST_F(Dx9State, ConstantCachesCompareBitsOrFloats) {
    recorder->calls.clear();
    const float a[4] = {1, 2, 3, 4};
    const float negativeZero[4] = {-0.0f, 0, 0, 0};
    const float nan[4] = {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0};
    // Vertex constants compare bit patterns. The repeat of a is skipped, while -0.0 at register 11
    // differs in bits from the cached 0 and is sent.
    Dx9SetVertexConstant(device, 10, a);
    Dx9SetVertexConstant(device, 10, a);
    Dx9SetVertexConstant(device, 11, negativeZero);  // other bits than the cached zero
    EXPECT_EQ(2u, recorder->Of(Dx9Recorder::VertexConstant).size());
    recorder->calls.clear();
    Dx9SetPixelConstant(device, 3, negativeZero);  // equal as floats
    Dx9SetPixelConstant(device, 3, nan);
    Dx9SetPixelConstant(device, 3, nan);  // a NaN never equals the cache
    // Named vertex constants compare as floats, like pixel constants: -0.0 is skipped and each NaN
    // is sent.
    Dx9SetNamedVertexConstant(device, 12, negativeZero);
    Dx9SetNamedVertexConstant(device, 13, nan);
    Dx9SetNamedVertexConstant(device, 13, nan);
    EXPECT_EQ(2u, recorder->Of(Dx9Recorder::PixelConstant).size());
    EXPECT_EQ(2u, recorder->Of(Dx9Recorder::VertexConstant).size());
}

TEST_F(Dx9State, BlocksFromRegister53BypassTheCache) {
    float m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = float(i + 1);
    recorder->calls.clear();
    // The low 16 bits name the first register and the high bits the count, so this is registers 52
    // to 55. Starting below 53, the block goes through the cache and the repeat sends nothing.
    Dx9SetVertexConstants(device, 52 | 4u << 16, m);
    Dx9SetVertexConstants(device, 52 | 4u << 16, m);
    ASSERT_EQ(1u, recorder->calls.size());
    EXPECT_EQ(4u, recorder->calls[0].type);
    // Register 55 is the block's fourth, m[12..15], so its component 1 is m[13] = 14.
    EXPECT_EQ(14.0f, Dx9VertexConstantCache(device, 55)[1]);
    // Starting at 53, both calls are sent and the block with no register sends nothing: 1 + 2 = 3
    // calls.
    Dx9SetVertexConstants(device, 53 | 3u << 16, m);
    Dx9SetVertexConstants(device, 53 | 3u << 16, m);
    Dx9SetVertexConstants(device, kDx9NoRegister, m);  // not used by the shader
    EXPECT_EQ(3u, recorder->calls.size());
    // One changed register sends the whole block.
    m[15] = 0;
    Dx9SetVertexConstants(device, 52 | 4u << 16, m);
    ASSERT_EQ(4u, recorder->calls.size());
    EXPECT_EQ(52u, recorder->calls[3].index);
    EXPECT_EQ(4u, recorder->calls[3].type);
}

// The Direct3D device is not needed to reach these assertions.
TEST(Dx9StateDeathTest, BlocksThatDoNotMatchTheirMasks) {
    Dx9Device bare = {};
    // The mask claims two states but only one value follows, so the count 3 does not fit it.
    const uint32_t block[] = {1u << kSrc | 1u << kDest, 0, 5};
    EXPECT_EXIT(Dx9ApplyRenderStateBlock(&bare, 3, block), testing::ExitedWithCode(1), "Dx9State\\.cpp");
    // One sampler bit needs one value, but two follow.
    const uint32_t sampler[] = {1u << kMin, 2, 2};
    EXPECT_EXIT(Dx9ApplySamplerStateBlock(&bare, 0, 3, sampler), testing::ExitedWithCode(1), "Dx9State\\.cpp");
}

TEST(Dx9StateDeathTest, AStateWithoutDefaultLogsItsIndex) {
    auto noDefault = [] {
        // The sink is added inside the child, so its log line is part of the output the pattern
        // checks.
        LogAddSink(LogStandardErrorSink);
        Dx9RenderStateDefault(7);  // ZENABLE is not in the shadow
    };
    EXPECT_EXIT(noDefault(), testing::ExitedWithCode(1),
                "index 7\\s+Assertion: state without default\\s+.*Dx9State\\.cpp");
    EXPECT_EXIT(Dx9StageStateDefault(0, 12), testing::ExitedWithCode(1), "Dx9State\\.cpp");
}

TEST(Dx9StateDefaults, Tables) {
    // Stage defaults depend on the stage: color op is 4 only at stage 0, and the
    // texture-coordinate default equals the stage index.
    EXPECT_EQ(3u, Dx9RenderStateDefault(kCull));
    EXPECT_EQ(8u, Dx9RenderStateDefault(kStencilFunc));
    EXPECT_EQ(1u, Dx9SamplerStateDefault(kAniso));
    EXPECT_EQ(4u, Dx9StageStateDefault(0, kColorOp));
    EXPECT_EQ(1u, Dx9StageStateDefault(5, kColorOp));
    EXPECT_EQ(5u, Dx9StageStateDefault(5, kTexCoord));
    EXPECT_FALSE(Dx9RenderStateHasDefault(7));
    EXPECT_FALSE(Dx9SamplerStateHasDefault(3));
    EXPECT_FALSE(Dx9StageStateHasDefault(12));
}

}  // namespace
