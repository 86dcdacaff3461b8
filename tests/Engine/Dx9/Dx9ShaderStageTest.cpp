#include "Dx9Shader.h"
#include "Dx9ShaderCache.h"
#include "Dx9ShaderStage.h"
#include "Dx9TestDevice.h"
#include "GrMatLocal.h"
#include "GrMatShader.h"
#include <gtest/gtest.h>
#include <algorithm>
#include "LogWatch.h"
#include <bit>
#include <map>
#include <vector>

namespace {

using Calls = std::vector<Dx9Recorder::Call>;
using States = std::map<uint32_t, uint32_t>;

constexpr uint32_t kNone = 0xFFFFFFFFu;

GrMatStageRecord Stage(uint32_t arguments, uint32_t colourOp, uint32_t alphaOp, uint32_t flags = 0,
                       uint32_t texture = 0, int32_t set = 0, uint32_t transform = kNone) {
    return {int32_t(arguments), int32_t(colourOp), int32_t(alphaOp), int32_t(flags), int32_t(texture), set,
            int32_t(transform), -1, -1};
}
// As the material writes it: no set and no transform.
GrMatStageRecord End(uint32_t blend, uint32_t flags = 0) {
    return {0, int32_t(blend), kGrMatPassEnd, int32_t(flags), -1, kGrMatNoSet, kGrMatNoSet, -1, -1};
}

// The pass data of a translation, taken apart.
struct Pass {
    uint32_t blend, passFlags, shaderFlags;
    std::vector<uint32_t> sources, textures, matrices;
    std::vector<std::vector<uint32_t>> stageBlocks, samplerBlocks;
    std::vector<uint32_t> render;
    States RenderStates() const {
        States s;
        const uint32_t* v = render.data() + 2;
        for (uint32_t w = 0; w < 2; ++w)
            for (uint32_t bits = render[w]; bits; bits &= bits - 1)
                s[32 * w + uint32_t(std::countr_zero(bits))] = *v++;
        return s;
    }
};

Pass Read(const std::vector<uint32_t>& words, uint32_t stages) {
    Pass p;
    size_t at = 0;
    p.blend = words[at++];
    p.passFlags = words[at++];
    p.shaderFlags = words[at++];
    for (auto* list : {&p.sources, &p.textures, &p.matrices})
        for (uint32_t i = 0; i <= stages; ++i)
            list->push_back(words[at++]);
    for (uint32_t i = 0; i <= stages; ++i)
        for (auto* blocks : {&p.stageBlocks, &p.samplerBlocks}) {
            size_t length = 1 + size_t(std::popcount(words[at]));
            blocks->emplace_back(words.begin() + long(at), words.begin() + long(at + length));
            at += length;
        }
    p.render.assign(words.begin() + long(at), words.end());
    EXPECT_EQ(p.render.size(), 2u + size_t(std::popcount(p.render[0]) + std::popcount(p.render[1])));
    return p;
}

const Dx9StageDevice kPlain = {0, 0, 0};

bool Translate(std::vector<uint32_t>* out, std::vector<GrMatStageRecord> records, uint32_t shaderFlags,
               const Dx9StageDevice& device = kPlain, uint32_t pass = 0) {
    Array<uint32_t> words{32};
    words.Add(0x5EED);  // translations append
    bool done = Dx9ShaderStageTranslate(&words, records.data(), uint32_t(records.size()), pass, shaderFlags, device);
    EXPECT_EQ(0x5EEDu, words.data[0]);
    out->assign(words.data + 1, words.data + words.count);
    words.Free();
    return done;
}

TEST(Dx9ShaderStage, AModulatingStageKeepsOnlyWhatDiffersFromStage0) {
    std::vector<uint32_t> words;
    ASSERT_TRUE(Translate(&words, {Stage(0x1 | 0x2, 13, 0), End(0)}, 0x4));
    Pass p = Read(words, 1);
    EXPECT_EQ(0u, p.blend);
    EXPECT_EQ((std::vector<uint32_t>{0, kNone}), p.sources);
    EXPECT_EQ((std::vector<uint32_t>{0, kNone}), p.textures);
    EXPECT_EQ((std::vector<uint32_t>{kNone, kNone}), p.matrices);
    EXPECT_EQ((std::vector<uint32_t>{0}), p.stageBlocks[0]);
    // Linear magnification and minification, point mip levels.
    EXPECT_EQ((std::vector<uint32_t>{1u << 5 | 1u << 6 | 1u << 7, 2, 2, 1}), p.samplerBlocks[0]);
    EXPECT_EQ((std::vector<uint32_t>{0}), p.stageBlocks[1]);
    EXPECT_EQ((std::vector<uint32_t>{0}), p.samplerBlocks[1]);
    EXPECT_EQ((States{{55, 3}}), p.RenderStates());
}

TEST(Dx9ShaderStage, AdditiveBlendCarriesCullAndStencil) {
    std::vector<uint32_t> words;
    ASSERT_TRUE(Translate(&words, {Stage(0x1, 13, 0), End(3)}, 0x4));
    EXPECT_EQ((States{{20, 2}, {27, 1}, {55, 3}}), Read(words, 1).RenderStates());
    ASSERT_TRUE(Translate(&words, {Stage(0x1, 13, 0), End(3)}, 0x10));
    EXPECT_EQ((States{{20, 2}, {22, 1}, {27, 1}, {55, 3}}), Read(words, 1).RenderStates());
    static const struct {
        uint32_t flags;
        States states;
    } kStencils[] = {{0x8 | 0x800000, {{22, 2}, {55, 4}}},
                     {0x4 | 0x1000000, {{55, 5}}},
                     {0x4 | 0x2000000, {{56, 2}}}};
    for (const auto& c : kStencils) {
        SCOPED_TRACE(c.flags);
        ASSERT_TRUE(Translate(&words, {Stage(0x1, 13, 0), End(0)}, c.flags));
        EXPECT_EQ(c.states, Read(words, 1).RenderStates());
    }
    // Wireframe from the pass-end record's flags.
    ASSERT_TRUE(Translate(&words, {Stage(0x1, 13, 0), End(0, 0x400000)}, 0x4));
    EXPECT_EQ((States{{8, 2}, {55, 3}}), Read(words, 1).RenderStates());
}

TEST(Dx9ShaderStage, AlphaTestsOfTheBlendModes) {
    static const struct {
        uint32_t blend;
        bool alphaRef;
        uint32_t func, reference;
    } kCases[] = {{1, false, 7, 128}, {2, false, 4, 127}, {5, false, 7, 0},  {8, false, 4, 254},
                  {1, true, 7, 192},  {2, true, 4, 63},   {5, true, 7, 0},   {8, true, 4, 63},
                  {4, false, 7, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.blend << (c.alphaRef ? " ref" : ""));
        std::vector<uint32_t> words;
        ASSERT_TRUE(Translate(&words, {Stage(0x1, 13, 0, c.alphaRef ? 0x40000 : 0), End(c.blend)}, 0x4));
        States s = Read(words, 1).RenderStates();
        EXPECT_EQ(1u, s[15]);  // ALPHATESTENABLE
        EXPECT_EQ(c.func, s[25]);
        EXPECT_EQ(c.reference, s.count(24) ? s[24] : 0u);  // a reference of 0 is the default
    }
}

TEST(Dx9ShaderStage, SourcesAndMatrixIds) {
    std::vector<uint32_t> words;
    ASSERT_TRUE(Translate(&words,
                          {Stage(0x1, 13, 0, 0x1000000, 0, -3, 2), Stage(0x1 | 0x2 | 0x40, 15, 0, 0x800000, 1, -1, 5),
                           Stage(0x1 | 0x2, 13, 0, 0x1000 | 0x1000000, 2, -2), Stage(0x4, 16, 16, 0, kNone, 1), End(0)},
                          0x4, kPlain, 1));
    Pass p = Read(words, 4);
    EXPECT_EQ((std::vector<uint32_t>{0x12028, 0x2C | 0x8000, 0x2B | 0x100 | 0x200, kNone, kNone}), p.sources);
    EXPECT_EQ((std::vector<uint32_t>{2, 0x105, kNone, kNone, kNone}), p.matrices);
    EXPECT_EQ(0x800u | 0x400u, p.passFlags);
    // Op 15 expects a complement: argument flag 0x40 takes it off again.
    EXPECT_EQ(4u, p.stageBlocks[1][1]);  // COLOROP modulate (COLORARG1 2 is the default)
    EXPECT_EQ(1u << 1 | 1u << 4, p.stageBlocks[1][0]);
    // Projected stage: four components.
    EXPECT_EQ((std::vector<uint32_t>{1u << 1 | 1u << 4 | 1u << 24, 4, 2, 0x100}), p.stageBlocks[2]);
    // Op 16 selects the second argument: colour and alpha.
    EXPECT_EQ((std::vector<uint32_t>{1u << 1 | 1u << 2 | 1u << 4, 3, 3, 3}), p.stageBlocks[3]);
}

TEST(Dx9ShaderStage, PassAndShaderFlags) {
    static const struct {
        uint32_t pass, shaderFlags, stageFlags, arguments;
        uint32_t passFlags, vertexFlags;
    } kCases[] = {
        {1, 0x40000000, 0, 0x1, 0x10, 0},  {0, 0x40000000, 0, 0x1, 0, 0},       {1, 0x4000000, 0x80000, 0x1, 0, 0},
        {0, 0x20, 0, 0x1, 0x4, 0},         {0, 0x40, 0, 0x1, 0x8, 0},          {0, 0, 0x20, 0x1, 0, 1},
        {0, 0, 0, 0x1 | 0x10, 0, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.pass << " " << c.shaderFlags);
        std::vector<uint32_t> words;
        ASSERT_TRUE(Translate(&words, {Stage(c.arguments, 13, 0, c.stageFlags), End(0)}, c.shaderFlags, kPlain, c.pass));
        Pass p = Read(words, 1);
        EXPECT_EQ(c.passFlags, p.passFlags);
        EXPECT_EQ(c.vertexFlags, p.shaderFlags);
    }
}

TEST(Dx9ShaderStage, Samplers) {
    static const struct {
        uint32_t flags;
        Dx9StageDevice device;
        std::vector<uint32_t> block;
    } kCases[] = {
        {0x8000, {}, {1u << 5 | 1u << 6 | 1u << 7 | 1u << 8, 2, 2, 1, 0xBF000000}},
        {0x4000 | 0x20000, {}, {1u << 5 | 1u << 6 | 1u << 7 | 1u << 8, 2, 2, 2, 0x3F000000}},
        {0x2000, {0, 0x2 | 0x4, 0}, {1u << 5 | 1u << 6 | 1u << 7 | 1u << 10, 2, 3, 1, 8}},
        {0, {0, 0x2 | 0x8, 1}, {1u << 5 | 1u << 6 | 1u << 7 | 1u << 10, 2, 3, 2, 16}},
        {0x10000, {0, 0x2, 1}, {1u << 5 | 1u << 6 | 1u << 7 | 1u << 10, 2, 3, 1, 4}},
        {0x2000, {0, 0, 0}, {1u << 5 | 1u << 6 | 1u << 7, 2, 2, 1}},  // no anisotropy on the device
        {0x80 | 0x100, {}, {1u << 1 | 1u << 2 | 1u << 5 | 1u << 6 | 1u << 7, 3, 3, 2, 2, 1}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        std::vector<uint32_t> words;
        ASSERT_TRUE(Translate(&words, {Stage(0x1, 13, 0, c.flags), End(0)}, 0x4, c.device));
        EXPECT_EQ(c.block, Read(words, 1).samplerBlocks[0]);
    }
}

// Stage records come from material files: what cannot be drawn is refused.
TEST(Dx9ShaderStage, StagesThatCannotBeDrawn) {
    static const struct {
        const char* what;
        std::vector<GrMatStageRecord> records;
        Dx9StageDevice device;
    } kCases[] = {
        {"colour op 1", {Stage(0x1, 1, 0), End(0)}, {}},
        {"alpha op 2", {Stage(0x1, 13, 2), End(0)}, {}},
        {"op 24", {Stage(0x1, 24, 0), End(0)}, {}},
        {"bump map under 0x400", {Stage(0x1, 23, 0), End(0)}, {0x400, 0, 0}},
        {"current in stage 0", {Stage(0x0, 13, 0), End(0)}, {}},
        {"projected without a generated set", {Stage(0x1, 13, 0, 0x1000, 0, -1), End(0)}, {}},
        {"projected vertex set", {Stage(0x1, 13, 0, 0x1000 | 0x1000000, 0, 2), End(0)}, {}},
        {"set -4", {Stage(0x1, 13, 0, 0, 0, -4), End(0)}, {}},
        {"programs in the pass end", {Stage(0x1, 13, 0), {0, 0, kGrMatPassEnd, 0, -1, kGrMatNoSet, kGrMatNoSet, 3, -1}}, {}},
        {"texture set 8", {Stage(0x1, 13, 0, 0, 0, 8), End(0)}, {}},
        {"no stage", {End(0)}, {}},
        {"blend mode 24", {Stage(0x1, 13, 0), End(24)}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> words;
        EXPECT_FALSE(Translate(&words, c.records, 0x4, c.device));
        EXPECT_TRUE(words.empty());
    }
    std::vector<uint32_t> words;
    EXPECT_TRUE(Translate(&words, {Stage(0x1, 23, 0), End(0)}, 0x4));
    EXPECT_TRUE(Translate(&words, {Stage(0x1, 13, 0), Stage(0x0, 13, 0), End(0)}, 0x4));  // current after stage 0
}

class Dx9ShaderStageDevice : public Dx9TestDevice {};

TEST_F(Dx9ShaderStageDevice, BeginningAPassReplaysItsBlocks) {
    std::vector<uint32_t> words;
    ASSERT_TRUE(Translate(&words, {Stage(0x1, 13, 0), End(3)}, 0x4));
    device->fog.enabled = 1;
    device->fog.colour = 0xFF405060;
    Dx9SetRenderStateCached(device, 34, device->fog.colour);
    Dx9SetPixelShaderInUse(device, true);  // left by a precompiled pass
    recorder->calls.clear();
    Dx9PassInfo info = {};
    Dx9ShaderStageBeginPass(device, words.data(), 1, &info);
    // Stage 0 takes alpha from the current colour; stage 1 stays off; the
    // blend's block, which first puts the fog colour back to its default
    // (black, as an additive blend wants it: the colour is set after the
    // block, and is already right); no pixel shader.
    Calls expected = {StageCall(0, 5, 1),   SamplerCall(0, 5, 2), SamplerCall(0, 6, 2), SamplerCall(0, 7, 1),
                      RenderCall(34, 0),    RenderCall(20, 2),    RenderCall(27, 1),    RenderCall(55, 3),
                      {Dx9Recorder::SetPixelShaderCall, 0, 0, 0, {}, nullptr}};
    EXPECT_EQ(expected, recorder->calls);
    EXPECT_FALSE(Dx9PixelShaderInUse(device));
    EXPECT_EQ(1u, info.stageCount);
    EXPECT_EQ(0u, info.textureIndices[0]);
    EXPECT_EQ(nullptr, info.pixelConstants);
    // The shadow keeps the rest: again, nothing is sent.
    recorder->calls.clear();
    Dx9ShaderStageBeginPass(device, words.data(), 1, &info);
    EXPECT_EQ(Calls{}, recorder->calls);
}

// A blend that keeps the device's own fog colour: the pass leaves it set,
// though the blend's block puts every state it does not name back to its
// default (black fog) on the way.
TEST_F(Dx9ShaderStageDevice, APassLeavesItsOwnFogColourSet) {
    std::vector<uint32_t> words;
    ASSERT_TRUE(Translate(&words, {Stage(0x1, 13, 0), End(0)}, 0x4));
    device->fog.enabled = 1;
    device->fog.colour = 0xFF405060;
    Dx9SetRenderStateCached(device, 27, 1);  // a blend left on by an earlier pass
    recorder->calls.clear();
    Dx9PassInfo info = {};
    Dx9ShaderStageBeginPass(device, words.data(), 1, &info);
    const Calls& calls = recorder->calls;
    const auto own = std::find(calls.begin(), calls.end(), RenderCall(34, 0xFF405060));
    ASSERT_NE(calls.end(), own);
    EXPECT_EQ(calls.end(), std::find(own, calls.end(), RenderCall(34, 0)));
    EXPECT_EQ(calls.end(), std::find(own, calls.end(), RenderCall(27, 0)));  // the block came first
}

}  // namespace

// The material's passes as the test serves them through slot 23: records
// per pass, and every request it was given.
struct Material {
    std::vector<std::vector<GrMatStageRecord>> passes;
    uint32_t shaderFlags = 0x4;
    std::vector<std::pair<uint32_t, uint32_t>> asked;  // pass, room
};
Material* s_material;

uint32_t GetPass(uint32_t, uint32_t pass, uint32_t* counts, GrMatStageRecord* records, uint32_t* shaderFlags,
                 uint32_t* last) {
    s_material->asked.push_back({pass, counts[pass]});
    *shaderFlags = s_material->shaderFlags;
    *last = pass + 1 >= s_material->passes.size() ? 1 : 0;
    const auto& wanted = s_material->passes[pass];
    if (wanted.size() > counts[pass]) {
        // Like the material: its default pass when there is no room.
        records[0] = Stage(0x10, 0, 0x10, 0, kNone, -1);
        records[1] = End(0);
        counts[pass] = 2;
        return 0;
    }
    std::copy(wanted.begin(), wanted.end(), records);
    counts[pass] = uint32_t(wanted.size());
    return 1;
}

class Dx9ShaderStageObject : public Dx9TestDevice {
protected:
    Material material;
    void Prepare() override {
        s_material = &material;
        callbacks.shaderGetPass = GetPass;
        callbacks.markResident = [](uint32_t, uint32_t type, uint32_t id) { Resident().push_back({type, id}); };
        Resident().clear();
    }
    static std::vector<std::pair<uint32_t, uint32_t>>& Resident() {
        static std::vector<std::pair<uint32_t, uint32_t>> resident;
        return resident;
    }
    void TearDown() override {
        Dx9TestDevice::TearDown();
        s_material = nullptr;
    }
};

TEST_F(Dx9ShaderStageObject, PassesWithFewerStagesWhenOneCannotBeDrawn) {
    device->adapter.textureStages = 2;
    // Pass 0 fits; pass 1 has a third stage of an op that stages cannot draw.
    material.passes = {{Stage(0x1, 13, 0), Stage(0x1, 14, 0, 0, 1), End(3)},
                       {Stage(0x1, 13, 0), Stage(0x1, 13, 0, 0, 1), Stage(0x1, 1, 0, 0, 2), End(0)}};
    CDx9ShaderObject* object = Dx9ShaderStageCreate(device, 6);
    EXPECT_EQ(object, Dx9ShaderObjectFind(device, 6));
    // Room for two stages and the pass end, for each pass; pass 1 does not
    // fit, and the material's default pass comes back instead.
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0, 3}, {1, 3}}), material.asked);
    EXPECT_EQ(2u, object->PassCount());  // pass 1 is the material's default pass
    EXPECT_TRUE(object->Ready());
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{7, 6}}), Resident());
    Dx9VertexInputs inputs = {};
    object->VertexInputs(1, &inputs);
    EXPECT_EQ(kDx9NoProgram, inputs.programIndex);
    EXPECT_EQ(1u, inputs.sourceCount);
    EXPECT_EQ(1u, inputs.shaderFlags);  // the default pass's stage reads the lit colour
    Dx9PassInfo info = {};
    EXPECT_TRUE(object->BeginPass(0, &info));
    EXPECT_EQ(2u, info.stageCount);
    EXPECT_FALSE(object->BeginPass(2, &info));
}

TEST_F(Dx9ShaderStageObject, AStageThatCannotBeDrawnLowersTheRoom) {
    device->adapter.textureStages = 4;
    material.passes = {{Stage(0x1, 13, 0), Stage(0x1, 13, 0, 0, 1), Stage(0x1, 1, 0, 0, 2), End(0)}};
    CDx9ShaderObject* object = Dx9ShaderStageCreate(device, 6);
    // Four records came back and failed: the next request has room for three,
    // which the material cannot fill, and its default pass is drawn.
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0, 5}, {0, 3}}), material.asked);
    EXPECT_EQ(1u, object->PassCount());
}

TEST_F(Dx9ShaderStageObject, ANinthPassEndsTheBuild) {
    for (int i = 0; i < 9; ++i)
        material.passes.push_back({Stage(0x1, 13, 0), End(0)});
    LogWatch log;
    CDx9ShaderObject* object = Dx9ShaderStageCreate(device, 6);
    EXPECT_EQ(8u, object->PassCount());
    EXPECT_EQ(1, log.Count(L"more than 8 passes"));
}

TEST_F(Dx9ShaderStageObject, ObjectsOnFirstUseAndPreload) {
    callbacks.shaderHasFile = [](uint32_t id) -> uint32_t { return id == 9; };
    callbacks.shaderFindChunk = [](uint32_t, uint32_t tag, uint32_t* flags, uint32_t* count,
                                   const uint32_t** remap) -> const void* {
        EXPECT_EQ(0x53395844u, tag);
        *flags = 0;
        *count = 0;
        *remap = nullptr;
        return nullptr;  // no chunk: texture stages
    };
    material.passes = {{Stage(0x1, 13, 0), End(0)}};
    CDx9ShaderObject* object = Dx9ShaderObjectGet(device, 9);
    EXPECT_EQ(object, Dx9ShaderObjectGet(device, 9));
    EXPECT_EQ(1u, object->PassCount());
    GrPacketIdRecord preload = {{sizeof preload, kGrPacketPreloadShader}, 9};
    EXPECT_EQ(0u, Dx9PreloadShader(device, &preload.header));
    // A material without a pass that stages can draw is not ready.
    material.passes = {{Stage(0x1, 1, 0), End(0)}};
    device->adapter.textureStages = 0;
    preload.id = 12;
    EXPECT_EQ(7u, Dx9PreloadShader(device, &preload.header));
    device->lost = 1;
    EXPECT_EQ(2u, Dx9PreloadShader(device, &preload.header));
    device->lost = 0;
}

// A shader of the material layer, read through the real slots 23, 26 and 29.
class Dx9ShaderStageMaterial : public Dx9TestDevice {
protected:
    void Prepare() override {
        callbacks.shaderGetPass = DdiShaderGetPass;
        callbacks.shaderFindChunk = DdiShaderFindChunk;
        callbacks.shaderHasFile = DdiShaderHasFile;
        callbacks.markResident = [](uint32_t, uint32_t, uint32_t) {};
    }
};

TEST_F(Dx9ShaderStageMaterial, AnOpShaderOfTheMaterialLayer) {
    // Source 3 with the item colour and a transform, then a modulate with
    // the lit colour on a generated set: two passes of one stage.
    const uint32_t ops[] = {3, 13}, flags[] = {0x809, 0x2 | 0x20 | 0x40};
    const int32_t sets[] = {1, -2}, transforms[] = {2, 7};
    GrMatShader* shader = GrMatBuildOpShader(2, ops, flags, sets, transforms, 0x4);
    shader->AddRef();
    CDx9ShaderObject* object = Dx9ShaderObjectGet(device, shader->id);
    ASSERT_EQ(2u, object->PassCount());
    Dx9VertexInputs inputs = {};
    object->VertexInputs(0, &inputs);
    ASSERT_EQ(1u, inputs.sourceCount);
    EXPECT_EQ(0x8001u, inputs.sources[0]);  // set 1 through a 2-D transform
    EXPECT_EQ(0u, inputs.shaderFlags);
    object->VertexInputs(1, &inputs);
    EXPECT_EQ(0x22Bu, inputs.sources[0]);  // the view-space normal, three components
    EXPECT_EQ(1u, inputs.shaderFlags);     // the lit colour
    Dx9PassInfo info = {};
    ASSERT_TRUE(object->BeginPass(0, &info));
    EXPECT_EQ(2u, info.matrixIds[0]);
    EXPECT_EQ(0x800u, info.passFlags & 0x800);
    // Pass 0 adds: texture plus the texture factor; pass 1 multiplies the
    // destination by the source colour.
    recorder->calls.clear();
    ASSERT_TRUE(object->BeginPass(1, &info));
    auto stage = recorder->Of(Dx9Recorder::StageState);
    ASSERT_FALSE(stage.empty());
    EXPECT_EQ(StageCall(0, 1, 4), stage[0]);  // COLOROP modulate
    bool sourceBlend = false;
    for (const auto& c : recorder->Of(Dx9Recorder::RenderState))
        sourceBlend |= c.type == 19 && c.value == 9;
    EXPECT_TRUE(sourceBlend);
    Dx9ShaderObjectRelease(device, shader->id);
    shader->Release();
}
