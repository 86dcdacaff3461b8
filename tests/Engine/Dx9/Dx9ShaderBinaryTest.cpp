/*
 * Tests the loading of DX9 shader chunks. Dx9ChunkWriter turns a Dx9Chunk description from
 * ValidChunk into bytes. Each test either edits that description or patches the written bytes,
 * then hands them to Dx9ShaderChunkCheck, Dx9ShaderChooseTechnique, Dx9ShaderSamplerTable or
 * Dx9ShaderBinaryCreate. The Dx9ShaderBinaryTest fixture runs on a recording test device, so tests
 * can compare the recorder's calls and LogWatch's line counts against expected values. Its
 * resident list is a function-level static, so Prepare must clear it before each test.
 */
#include "Dx9ChunkWriter.h"
#include "Dx9ProgramWriter.h"
#include "Dx9Shader.h"
#include "Dx9ShaderBinary.h"
#include "Dx9ShaderCache.h"
#include "Dx9ShaderConst.h"
#include "Dx9ShaderGen.h"
#include "Dx9TestDevice.h"
#include "GrMatConst.h"
#include "LogWatch.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<Dx9Recorder::Call>;

// These serve both as bit positions in a sampler block's mask word and as the state type passed to
// SamplerCall.
constexpr uint32_t kMin = 6, kMip = 7, kAniso = 10, kAddressU = 1;

// Generates vertex tokens for key 0x180 and format 0x12 with no sources and no bones, then copies
// them out before freeing the generator's arrays; the constant map it fills is thrown away.
std::vector<uint32_t> VertexTokens() {
    Array<uint32_t> tokens{64}, map{16};
    Dx9ShaderGenGenerate(&tokens, &map, 0x180, 0x12, 0, nullptr, 0);
    std::vector<uint32_t> out(tokens.data, tokens.data + tokens.count);
    tokens.Free();
    map.Free();
    return out;
}

// Programs 0 (pixel) and 1 (vertex); samplers 0 and 1; one technique
// "high" of one pass that reads both samplers.
Dx9Chunk ValidChunk() {
    Dx9Chunk c;
    // Each sampler is a texture index (3 and 5 come back as info.textureIndices) and a block: a
    // mask word, then one value per set bit in bit order, so sampler 0 sets kMin to 2 and sampler
    // 1 sets nothing.
    c.samplers = {{3, {1u << kMin, 2}}, {5, {}}};
    // A register word is the register in the low 16 bits and the count in the high 16, so 10 | 4u
    // << 16 is four registers from 10; index 0 must stay the pixel program and index 1 the vertex
    // one.
    c.programs = {Dx9WriteProgram(Dx9PixelTokensMovC0(), {{0 | 1u << 16, "grModelColor"}}),
                  Dx9WriteProgram(VertexTokens(), {{10 | 4u << 16, "grWorldViewProj"}, {20 | 1u << 16, "grTime"}})};
    Dx9ChunkPass pass;
    // Two mask words precede the values, which follow in set-bit order; the cases below refuse
    // both an extra trailing word and a set bit with no default.
    pass.render = {1u << 19 | 1u << 27, 0, 5, 1};  // SRCBLEND 5, ALPHABLENDENABLE 1
    pass.samplers = {0, 1};
    pass.pixel = 0;
    pass.vertex = 1;
    pass.sources = {0, 0x12C};  // texture set 0; view-space position, four components
    // The low byte of a reference indexes the material's remap table and the bits above are kept,
    // so with remap {7, 8, 9} the 0x101 comes back as 0x108; 0xFFFFFFFF passes through unchanged.
    pass.transforms = {0xFFFFFFFFu, 0x101};
    pass.shaderFlags = 0x3;
    pass.passFlags = 0x1;
    // 0x200 is the pixel version the technique needs, as TechniqueChoice shows.
    c.techniques = {{"high", 0x200, 0x101, {pass}}};
    return c;
}

// The word at 20 is an offset counted from its own position to the array of program offsets, and
// entry i lies 4 * i beyond it. Each entry in turn holds an offset counted from itself, which
// ProgramAt adds.
uint32_t ProgramOffsetField(const std::vector<uint8_t>& chunk, uint32_t i) {
    return 20 + Dx9ChunkWord(chunk, 20) + 4 * i;
}
// Follows the same two self-relative hops from the field at 28 to the first technique.
uint32_t TechniqueAt(const std::vector<uint8_t>& chunk) {
    uint32_t field = 28 + Dx9ChunkWord(chunk, 28);
    return field + Dx9ChunkWord(chunk, field);
}
uint32_t ProgramAt(const std::vector<uint8_t>& chunk, uint32_t i) {
    uint32_t field = ProgramOffsetField(chunk, i);
    return field + Dx9ChunkWord(chunk, field);
}

TEST(Dx9ShaderChunk, AValidChunkPasses) {
    auto chunk = Dx9ChunkWriter::Write(ValidChunk());
    LogWatch log;
    // The 5 is the id that appears in the log line, as in "Invalid shader data for 5.".
    EXPECT_TRUE(Dx9ShaderChunkCheck(chunk.data(), 5));
    EXPECT_EQ(0, log.Count(L"Invalid shader data"));
}

// Everything of a chunk comes from a file: each fault is refused whole.
TEST(Dx9ShaderChunk, FaultsOfTheData) {
    using Edit = std::function<void(Dx9Chunk&)>;
    using Patch = std::function<void(std::vector<uint8_t>&)>;
    // A case sets either edit, which changes the description before writing, or patch, which
    // changes the written bytes; the loop skips whichever is null.
    const struct {
        const char* what;
        Edit edit;
        Patch patch;
    } kCases[] = {
        {"last program offset past the end", nullptr,
         [](auto& b) {
             uint32_t field = ProgramOffsetField(b, 1);
             // Target = field + (size - field + 4) = size + 4, so the last program starts four
             // bytes past the end.
             Dx9ChunkSetWord(b, field, uint32_t(b.size()) - field + 4);
         }},
        {"offset before the chunk", nullptr, [](auto& b) { Dx9ChunkSetWord(b, 12, uint32_t(-40)); }},
        {"array count that overflows", nullptr, [](auto& b) { Dx9ChunkSetWord(b, 16, 0x40000001); }},
        {"name running past the end", nullptr,
         [](auto& b) {
             // Appends the bytes of "high" with no terminator, updates the word at 4 to the new
             // size minus 8, and points the technique's name field at those last four bytes.
             uint32_t technique = TechniqueAt(b);
             b.insert(b.end(), {'h', 'i', 'g', 'h'});
             Dx9ChunkSetWord(b, 4, uint32_t(b.size() - 8));
             Dx9ChunkSetWord(b, technique + 8, uint32_t(b.size() - 4) - (technique + 8));
         }},
        {"tokens without end token", [](auto& c) { c.programs[0] = Dx9WriteProgram({0xFFFF0101, 0, 0}, {}); }, nullptr},
        {"registers outside the program", nullptr,
         [](auto& b) {
             uint32_t program = ProgramAt(b, 0);
             // program + 20 plus (0 - (program + 20)) lands on offset 0.
             Dx9ChunkSetWord(b, program + 20, uint32_t(0) - (program + 20));  // the chunk's header
         }},
        {"register count 0", [](auto& c) { c.programs[0] = Dx9WriteProgram(Dx9PixelTokensMovC0(), {{2, "x"}}); },
         nullptr},
        {"wrong technique tag", [](auto& c) { c.techniques[0].tag = 0x48434554 + 1; }, nullptr},
        {"wrong pass tag", [](auto& c) { c.techniques[0].passes[0].tag = 0; }, nullptr},
        {"pixel index out of range", [](auto& c) { c.techniques[0].passes[0].pixel = 2; }, nullptr},
        {"pixel index of a vertex program", [](auto& c) { c.techniques[0].passes[0].pixel = 1; }, nullptr},
        {"vertex index of a pixel program", [](auto& c) { c.techniques[0].passes[0].vertex = 0; }, nullptr},
        {"sampler index out of range", [](auto& c) { c.techniques[0].passes[0].samplers = {0, 2}; }, nullptr},
        {"eight samplers", [](auto& c) { c.techniques[0].passes[0].samplers = {0, 1, 0, 1, 0, 1, 0, 1}; }, nullptr},
        {"eight stages",
         [](auto& c) {
             // Sources and transforms both get eight entries so that only the stage count differs
             // from the valid pass.
             c.techniques[0].passes[0].sources.assign(8, 0);
             c.techniques[0].passes[0].transforms.assign(8, 0xFFFFFFFFu);
         },
         nullptr},
        {"render block longer than its masks", [](auto& c) { c.techniques[0].passes[0].render.push_back(1); },
         nullptr},
        {"render state without default", [](auto& c) { c.techniques[0].passes[0].render = {1u << 7, 0, 1}; },
         nullptr},
        {"sampler state without default", [](auto& c) { c.samplers[0].block = {1u << 3, 1}; }, nullptr},
        {"source vector 14", [](auto& c) { c.techniques[0].passes[0].sources[0] = 14; }, nullptr},
        {"vector 13 in view space", [](auto& c) { c.techniques[0].passes[0].sources[0] = 0x2D; }, nullptr},
        {"pixel register c8",
         [](auto& c) { c.programs[0] = Dx9WriteProgram(Dx9PixelTokensMovC0(), {{8 | 1u << 16, "grModelColor"}}); },
         nullptr},
        {"named vertex constant at 57",
         [](auto& c) { c.programs[1] = Dx9WriteProgram(VertexTokens(), {{57 | 1u << 16, "waterAbsorption"}}); },
         nullptr},
        {"vertex block from 52 past 56",
         [](auto& c) { c.programs[1] = Dx9WriteProgram(VertexTokens(), {{52 | 6u << 16, "grWorld"}}); }, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh valid chunk, so no fault carries into the next case.
        Dx9Chunk data = ValidChunk();
        if (c.edit)
            c.edit(data);
        auto bytes = Dx9ChunkWriter::Write(data);
        if (c.patch)
            c.patch(bytes);
        LogWatch log;
        EXPECT_FALSE(Dx9ShaderChunkCheck(bytes.data(), 5));
        // Exactly one log line is expected, so a fault must not be reported twice.
        EXPECT_EQ(1, log.Count(L"Invalid shader data for 5."));
    }
    // What the caches hold is fine: a block from 53 on, vector 13 alone.
    Dx9Chunk data = ValidChunk();
    // A grBones block from 53 and grTime at 56 pass, while the cases above refuse grWorld over 52
    // to 57 and a named constant at 57.
    data.programs[1] = Dx9WriteProgram(VertexTokens(), {{53 | 60u << 16, "grBones"}, {56 | 1u << 16, "grTime"}});
    data.techniques[0].passes[0].sources[0] = 13;
    auto bytes = Dx9ChunkWriter::Write(data);
    EXPECT_TRUE(Dx9ShaderChunkCheck(bytes.data(), 5));
}

TEST(Dx9ShaderChunk, TechniqueChoice) {
    Dx9ChunkPass pass;
    pass.pixel = 0;
    pass.vertex = 1;
    Dx9Chunk three = ValidChunk();
    three.techniques = {{"high", 0x200, 0, {pass}}, {"medium", 0x104, 0, {pass}}, {"low", 0x101, 0, {pass}}};
    Dx9Chunk lone = ValidChunk();
    lone.techniques = {{"high", 0x200, 0, {pass}}};
    Dx9Chunk odd = ValidChunk();
    odd.techniques = {{"ultra", 0x300, 0, {pass}}, {"fancy", 0x104, 0, {pass}}, {"low", 0x101, 0, {pass}}};
    auto threeBytes = Dx9ChunkWriter::Write(three), loneBytes = Dx9ChunkWriter::Write(lone),
         oddBytes = Dx9ChunkWriter::Write(odd);
    // With ps 0x200, quality 3 takes index 0, quality 2 index 1 and quality 1 index 2, and quality
    // 0 finds none. With ps 0x104, "high" is skipped and "medium" is taken.
    const struct {
        const std::vector<uint8_t>* chunk;
        uint32_t ps, quality;
        int32_t technique;
        int named;  // "Invalid shader technique name" lines
    } kCases[] = {
        {&threeBytes, 0x104, 3, 1, 0},  // "high" needs 2.0
        {&threeBytes, 0x200, 3, 0, 0},
        {&threeBytes, 0x200, 2, 1, 0},
        {&threeBytes, 0x200, 1, 2, 0},
        {&threeBytes, 0x200, 0, -1, 0},
        {&threeBytes, 0x100, 3, -1, 0},  // no candidate
        {&loneBytes, 0x200, 1, 0, 0},    // the last candidate
        {&oddBytes, 0x200, 3, 1, 1},     // "ultra" is no candidate; "fancy" is taken at once
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.ps << " " << c.quality);
        // The check must pass first; 9 is the id the technique-name log line carries.
        ASSERT_TRUE(Dx9ShaderChunkCheck(c.chunk->data(), 9));
        LogWatch log;
        // 0x101 is passed as the vertex version for every case.
        EXPECT_EQ(c.technique, Dx9ShaderChooseTechnique(c.chunk->data(), c.ps, 0x101, c.quality, 9));
        EXPECT_EQ(c.named, log.Count(L"Invalid shader technique name for 9."));
    }
}

TEST(Dx9ShaderChunk, SamplerTablesWithForcedAnisotropy) {
    Dx9Chunk data = ValidChunk();
    data.samplers = {{0, {1u << kMin, 2}}, {1, {1u << kMin, 1}}, {2, {1u << kAddressU, 3}}};
    data.techniques[0].passes[0].samplers = {0, 1, 2};
    auto bytes = Dx9ChunkWriter::Write(data);
    ASSERT_TRUE(Dx9ShaderChunkCheck(bytes.data(), 1));
    Array<uint32_t> table{16};
    // The table starts with the sampler count and each sampler's word offset, 4, 8 and 12 here.
    // Forcing 8 sets kMin to 3, kMip to 2 and kAniso to 8, and adds their mask bits. Sampler 1's
    // point value 1 is kept with two zero words of room.
    Dx9ShaderSamplerTable(&table, bytes.data(), 0, 0, 8);
    // Each sampler has room for its words and the states it may gain.
    const uint32_t forced = 1u << kMin | 1u << kMip | 1u << kAniso;
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 8, 12,                    //
                                     forced, 3, 2, 8,                //
                                     1u << kMin, 1, 0, 0,            // point sampling kept
                                     forced | 1u << kAddressU, 3, 3, 2, 8}),
              std::vector<uint32_t>(table.data, table.data + table.count));
    // With 0 nothing is forced: each sampler keeps only its mask and value, two words each at
    // offsets 4, 6 and 8.
    Dx9ShaderSamplerTable(&table, bytes.data(), 0, 0, 0);
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 6, 8, 1u << kMin, 2, 1u << kMin, 1, 1u << kAddressU, 3}),
              std::vector<uint32_t>(table.data, table.data + table.count));
    // A finer anisotropy or a point mip filter is kept.
    data.samplers = {{0, {1u << kAniso, 16}}, {1, {1u << kMip, 1}}};
    data.techniques[0].passes[0].samplers = {0, 1};
    bytes = Dx9ChunkWriter::Write(data);
    Dx9ShaderSamplerTable(&table, bytes.data(), 0, 0, 8);
    // Offsets 3 and 7. Anisotropy 16 is above the forced 8 and stays; mip value 1 stays; each
    // sampler still gets two zero words of room.
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 7, 1u << kAniso, 16, 0, 0, 1u << kMip, 1, 0, 0}),
              std::vector<uint32_t>(table.data, table.data + table.count));
    table.Free();
}

class Dx9ShaderBinaryTest : public Dx9TestDevice {
protected:
    void Prepare() override {
        callbacks.matConstRegister = GrMatConstRegister;
        // The lambda has no capture, so it reaches the list through the static Resident rather
        // than the fixture.
        callbacks.markResident = [](uint32_t, uint32_t type, uint32_t id) { Resident().push_back({type, id}); };
        Resident().clear();
    }
    static std::vector<std::pair<uint32_t, uint32_t>>& Resident() {
        static std::vector<std::pair<uint32_t, uint32_t>> resident;
        return resident;
    }
    // Builds a material with id 11, the given flags and the remap table {7, 8, 9} that matrix
    // references index.
    CDx9ShaderObject* Make(const std::vector<uint8_t>& chunk, uint32_t flags = 0) {
        static const uint32_t remap[3] = {7, 8, 9};
        Dx9ShaderMaterial material = {chunk.data(), flags, 3, remap};
        return Dx9ShaderBinaryCreate(device, 11, material);
    }
    void TearDown() override {
        // Clears the in-use flag and unbinds both shaders before the base teardown releases the
        // device.
        Dx9SetPixelShaderInUse(device, false);
        device->d3dDevice->SetPixelShader(nullptr);
        device->d3dDevice->SetVertexShader(nullptr);
        Dx9TestDevice::TearDown();
    }
};

TEST_F(Dx9ShaderBinaryTest, APassOfTheChosenTechnique) {
    auto chunk = Dx9ChunkWriter::Write(ValidChunk());
    CDx9ShaderObject* object = Make(chunk, 0x1000);
    ASSERT_EQ(1u, object->PassCount());
    EXPECT_TRUE(object->Ready());
    EXPECT_EQ(object, Dx9ShaderObjectFind(device, 11));
    // Creating a valid object marks it resident once, with type 7 and its id 11.
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{7, 11}}), Resident());
    Dx9VertexInputs inputs = {};
    object->VertexInputs(0, &inputs);
    EXPECT_NE(kDx9NoProgram, inputs.programIndex);
    EXPECT_EQ(0x13u, inputs.shaderFlags);  // 0x10 from the material's 0x1000
    EXPECT_EQ(2u, inputs.sourceCount);

    // Fog is off, so the pass sends no fog colour and the expected list stays short.
    device->fog.enabled = 0;
    recorder->calls.clear();
    Dx9PassInfo info = {};
    ASSERT_TRUE(object->BeginPass(0, &info));
    // The render block, the cull mode of pass flag 0x1, then per sampler its
    // stage block (projected for source 0x12C) and its sampler block.
    Calls expected = {RenderCall(19, 5), RenderCall(27, 1), RenderCall(22, 3), SamplerCall(0, kMin, 2),
                      StageCall(1, 24, 0x100)};
    Calls states;
    for (const auto& c : recorder->calls)
        if (c.kind != Dx9Recorder::SetPixelShaderCall)
            states.push_back(c);
    // Cull 3 is the default: the shadow sends nothing for it.
    expected.erase(expected.begin() + 2);
    // Stage 0's empty block and sampler 1's empty block change nothing.
    EXPECT_EQ(expected, states);
    EXPECT_EQ(1u, recorder->Of(Dx9Recorder::SetPixelShaderCall).size());
    EXPECT_TRUE(Dx9PixelShaderInUse(device));
    EXPECT_EQ(2u, info.stageCount);
    EXPECT_EQ((std::vector<uint32_t>{3, 5}), std::vector<uint32_t>(info.textureIndices, info.textureIndices + 2));
    EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu, 0x108}), std::vector<uint32_t>(info.matrixIds, info.matrixIds + 2));
    EXPECT_EQ(1u, info.pixelConstantCount);
    // 48 is the constant slot that the cache's pixel map gives grModelColor.
    EXPECT_EQ(48u, info.pixelConstants[0]);
    EXPECT_EQ(0x1u, info.passFlags);
    // Again: nothing changed, nothing sent.
    recorder->calls.clear();
    // Every state matches its shadow and the pixel shader is already bound, so nothing is
    // recorded.
    ASSERT_TRUE(object->BeginPass(0, &info));
    EXPECT_EQ(Calls{}, recorder->calls);
    // There is only one pass, so index 1 fails.
    EXPECT_FALSE(object->BeginPass(1, &info));
}

TEST_F(Dx9ShaderBinaryTest, CullModesAndGeneratedVertexShaders) {
    Dx9Chunk data = ValidChunk();
    // A vertex index equal to the program count asks for a generated shader, so programIndex is
    // kDx9NoProgram.
    data.techniques[0].passes[0].vertex = 2;  // the program count: generated
    data.techniques[0].passes[0].passFlags = 0x2;
    auto chunk = Dx9ChunkWriter::Write(data);
    static const struct {
        uint32_t flags, cull;
    } kCases[] = {{0, 2}, {0x4, 3}, {0x8, 2}, {0x10, 1}, {0x14, 3}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        CDx9ShaderObject* object = Make(chunk, c.flags);
        Dx9VertexInputs inputs = {};
        object->VertexInputs(0, &inputs);
        EXPECT_EQ(kDx9NoProgram, inputs.programIndex);
        EXPECT_EQ(0x3u, inputs.shaderFlags);
        Dx9PassInfo info = {};
        recorder->calls.clear();
        ASSERT_TRUE(object->BeginPass(0, &info));
        auto culls = recorder->Of(Dx9Recorder::RenderState);
        // No cull call means the state stays at the default 3.
        uint32_t cull = 3;
        for (const auto& call : culls)
            if (call.type == 22)
                cull = call.value;
        EXPECT_EQ(c.cull, cull);
        // Each object is deleted before the next Make reuses id 11.
        delete object;
    }
}

TEST_F(Dx9ShaderBinaryTest, FogColoursOfThePasses) {
    device->fog.enabled = 1;
    device->fog.colour = 0xFF102030;
    static const struct {
        uint32_t passFlags, colour;
    } kCases[] = {{0x80, 0}, {0x100, 0xFF7F7F7F}, {0x200, 0xFFFFFFFF}, {0, 0xFF102030}, {0x80, 0}, {0, 0xFF102030}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.passFlags);
        Dx9Chunk data = ValidChunk();
        data.techniques[0].passes[0].passFlags = c.passFlags;
        auto chunk = Dx9ChunkWriter::Write(data);
        CDx9ShaderObject* object = Make(chunk);
        Dx9PassInfo info = {};
        // The stray cached value shows whether the pass sends its own colour.
        Dx9SetRenderStateCached(device, 34, 0x12345678);  // each pass must set its own
        recorder->calls.clear();
        ASSERT_TRUE(object->BeginPass(0, &info));
        delete object;
        // The render block first takes the colour back to its default; the
        // pass's colour comes last.
        uint32_t last = 0x12345678;
        for (const auto& call : recorder->Of(Dx9Recorder::RenderState))
            if (call.type == 34)
                last = call.value;
        EXPECT_EQ(c.colour, last);
    }
    // Without fog the colour is left alone.
    device->fog.enabled = 0;
    // Caches 0 so that leaving the colour alone is visible as no call at all.
    Dx9SetRenderStateCached(device, 34, 0);
    auto chunk = Dx9ChunkWriter::Write(ValidChunk());
    CDx9ShaderObject* object = Make(chunk);
    Dx9PassInfo info = {};
    recorder->calls.clear();
    ASSERT_TRUE(object->BeginPass(0, &info));
    for (const auto& call : recorder->Of(Dx9Recorder::RenderState))
        EXPECT_NE(34u, call.type);
}

TEST_F(Dx9ShaderBinaryTest, AnInvalidChunkLeavesNoPasses) {
    auto chunk = Dx9ChunkWriter::Write(ValidChunk());
    uint32_t field = ProgramOffsetField(chunk, 1);
    // Same patch as the "last program offset past the end" case.
    Dx9ChunkSetWord(chunk, field, uint32_t(chunk.size()) - field + 4);
    LogWatch log;
    CDx9ShaderObject* object = Make(chunk);
    EXPECT_EQ(0u, object->PassCount());
    EXPECT_FALSE(object->Ready());
    EXPECT_EQ(1, log.Count(L"Invalid shader data for 11."));
    // A refused chunk marks nothing resident, and deleting the object removes it from
    // Dx9ShaderObjectFind.
    EXPECT_TRUE(Resident().empty());
    delete object;
    EXPECT_EQ(nullptr, Dx9ShaderObjectFind(device, 11));
}

// A pixel program the device refuses draws nothing with its pass.
TEST_F(Dx9ShaderBinaryTest, ARefusedPixelProgramFailsThePass) {
    auto chunk = Dx9ChunkWriter::Write(ValidChunk());
    CDx9ShaderObject* object = Make(chunk);
    recorder->refusePixelShaders = 1;
    Dx9PassInfo info = {};
    EXPECT_FALSE(object->BeginPass(0, &info));
    // The second BeginPass fails without asking the device again.
    EXPECT_FALSE(object->BeginPass(0, &info));
    EXPECT_EQ(1u, recorder->pixelShadersAsked);
}

}  // namespace

namespace {

// A reference past the material's remap table names no matrix.
TEST_F(Dx9ShaderBinaryTest, TransformReferencesOutsideTheRemapTable) {
    Dx9Chunk data = ValidChunk();
    // 0x103 indexes past the three-entry table and becomes 0xFFFFFFFF; 0x2 maps to remap[2], which
    // is 9.
    data.techniques[0].passes[0].transforms = {0x103, 0x2};
    auto chunk = Dx9ChunkWriter::Write(data);
    CDx9ShaderObject* object = Make(chunk);
    Dx9PassInfo info = {};
    ASSERT_TRUE(object->BeginPass(0, &info));
    EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu, 9}), std::vector<uint32_t>(info.matrixIds, info.matrixIds + 2));
}

}  // namespace
