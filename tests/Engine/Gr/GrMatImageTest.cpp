#include "Dx9ShaderBinary.h"
#include "Dx9ShaderCache.h"
#include "GrMatImage.h"
#include "GrMatLocal.h"
#include "GrMatShader.h"
#include "GrMatTestSupport.h"
#include "GrMaterial.h"
#include "LiveObjectCheck.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

// Built-in material images as the terrain writes them: the header and the
// stage list reach the material, and the shader chunk passes the device's
// own check, with its technique, samplers, render states and programs as
// the description gave them.

namespace {

using GrMatTest::Handles;
using GrMatTest::Texture;

uint32_t Word(const uint8_t* at) {
    uint32_t v;
    memcpy(&v, at, 4);
    return v;
}

const uint8_t* Follow(const uint8_t* field) {
    int32_t offset;
    memcpy(&offset, field, 4);
    return field + offset;
}

// vs_1_1: position through c0-c3, the fog instruction (mode 15) into oFog,
// oD0 from c4 (a fixed vector). ps_1_1: tex t0; mov r0, t0.
const uint32_t kVertex[] = {
    0xFFFE0101,
    0x0000001F, 0x80000000, 0x900F0000,              // dcl_position v0
    0x00000014, 0xC00F0000, 0x90E40000, 0xA0E40000,  // m4x4 oPos, v0, c0
    0x0000F000, 15, 0xC0010001,                      // fog 15 -> oFog.x
    0x00000001, 0xD00F0000, 0xA0E40004,              // mov oD0, c4
    0x0000FFFF,
};
const uint32_t kPixel[] = {0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000001, 0x800F0000, 0xB0E40000, 0x0000FFFF};
const float kHalf[4] = {0.5f, 0.5f, 0.5f, 0.5f};
const GrMatImageConstant kConstants[] = {{"grWorldViewProj", 0, 4, nullptr}, {"grHalfFixed", 4, 1, kHalf}};
const GrMatImageProgram kVertexProgram = {kVertex, uint32_t(std::size(kVertex)), kConstants, 2};
const GrMatImageProgram kPixelProgram = {kPixel, uint32_t(std::size(kPixel)), nullptr, 0};

// File op 12 is op 13, file flags 0x2 | 0x4 source 13 with the item
// colour; then a lone add of texture 0 with source 3 and the item alpha.
const uint32_t kOps[2] = {12, 3}, kFlags[2] = {0x2 | 0x4, 0x1 | 0x8};
const int32_t kSets[2] = {1, 0}, kTextures[2] = {1, 0};
const GrMatImageStages kStages = {2, kOps, kFlags, kSets, kTextures};

// Pass 0 samples textures 0 and 1 (1 clamped) opaquely; pass 1 texture 1
// added.
const uint32_t kFirstTextures[2] = {0, 1}, kSecondTextures[1] = {1};
const GrMatImagePass kPasses[2] = {
    {&kVertexProgram, &kPixelProgram, 2, kFirstTextures, 0x2, kGrMatImageOpaque},
    {&kVertexProgram, &kPixelProgram, 1, kSecondTextures, 0, kGrMatImageAdd},
};

std::vector<uint8_t> Image(uint8_t coordSets) {
    GrMatImageDesc desc = {};
    desc.coordSets = coordSets;
    desc.textureCount = 2;
    desc.sortCode = 8;
    desc.stages = &kStages;
    desc.passCount = 2;
    desc.passes = kPasses;
    Array<uint8_t> out(1024);
    GrMatImageWrite(desc, &out);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Count());
}

using GrMatImage = LiveCheckedTest;

}  // namespace

TEST_F(GrMatImage, HeaderAndStageListReachTheMaterial) {
    Handles h;
    HGrTexture t[2] = {h(Texture()), h(Texture())};
    for (uint8_t sets : {2, 3}) {
        SCOPED_TRACE(sets);
        const std::vector<uint8_t> image = Image(sets);
        HGrMaterial m = h(GrMaterialCreateCompiled(uint32_t(image.size()), image.data(), 2, t, 0, nullptr, 0));
        ASSERT_TRUE(m);
        EXPECT_EQ(1u, GrMaterialIsValid(m));
        EXPECT_EQ(uint32_t(sets), GrMaterialGetTexCoordCount(m));
        GrMaterialInfo info{};
        GrMaterialGetInfo(m, &info);
        EXPECT_EQ(11u, info.sortOrder);  // header sort code 8
        const uint32_t id = GrMaterialGetShaderId(m);
        GrMatStageRecord records[8];
        uint32_t counts[2] = {8, 8}, flags = 0, last = 0;
        ASSERT_EQ(1u, DdiShaderGetPass(id, 0, counts, records, &flags, &last));
        // Op 13 with source 13 fits its group: one texture stage, then the
        // pass ends; the add starts pass 1.
        ASSERT_EQ(2u, counts[0]);
        EXPECT_EQ(0u, last);
        EXPECT_EQ(13, records[0].colourOp);
        EXPECT_EQ(1, records[0].texture);
        EXPECT_EQ(1, records[0].coordSet);
        EXPECT_EQ(-1, records[0].transform);
        ASSERT_EQ(1u, DdiShaderGetPass(id, 1, counts, records, &flags, &last));
        EXPECT_EQ(1u, last);
        EXPECT_EQ(0, records[0].texture);
        EXPECT_EQ(0, records[0].coordSet);
    }
}

TEST_F(GrMatImage, ShaderChunkPassesTheDevicesCheck) {
    const std::vector<uint8_t> image = Image(2);
    const auto* chunk = static_cast<const uint8_t*>(
        GrMatFindChunk(uint32_t(image.size()), image.data(), GrMatChunkTag('D', 'X', '9', 'S')));
    ASSERT_TRUE(chunk);
    // The chunk ends where the image does.
    EXPECT_EQ(image.data() + image.size(), chunk + 8 + Word(chunk + 4));
    ASSERT_TRUE(Dx9ShaderChunkCheck(chunk, 1));
    // Shader model 1.1 for both: no technique below it.
    EXPECT_EQ(0, Dx9ShaderChooseTechnique(chunk, 0x0101, 0x0101, 3, 1));
    EXPECT_EQ(0, Dx9ShaderChooseTechnique(chunk, 0x0200, 0x0200, 1, 1));
    EXPECT_EQ(-1, Dx9ShaderChooseTechnique(chunk, 0x0100, 0x0101, 3, 1));
    EXPECT_EQ(-1, Dx9ShaderChooseTechnique(chunk, 0x0101, 0x0000, 3, 1));

    // Samplers: the pass's textures in order, clamped where the mask says,
    // linear within a level and the nearest level.
    static const struct { uint32_t pass, stage, texture, address; } kSamplers[] = {
        {0, 0, 0, 1}, {0, 1, 1, 3}, {1, 0, 1, 1}};
    const uint8_t* technique = Follow(Follow(chunk + 28));
    ASSERT_EQ(2u, Word(technique + 16));
    for (const auto& c : kSamplers) {
        SCOPED_TRACE(c.pass * 10 + c.stage);
        const uint8_t* pass = Follow(Follow(technique + 20) + 4 * c.pass);
        const uint8_t* sampler = Follow(Follow(chunk + 12) + 4 * Word(Follow(pass + 20) + 4 * c.stage));
        EXPECT_EQ(c.texture, Word(sampler));
        Array<uint32_t> table(16);
        Dx9ShaderSamplerTable(&table, chunk, 0, c.pass, 0);
        const uint32_t* block = table.Data() + table[1 + c.stage];
        EXPECT_EQ(0xE6u, block[0]);  // address u, v, mag, min and mip filter
        EXPECT_EQ(c.address, block[1]);
        EXPECT_EQ(c.address, block[2]);
        EXPECT_EQ(2u, block[3]);
        EXPECT_EQ(2u, block[4]);
        EXPECT_EQ(1u, block[5]);
    }
    // The first pass draws opaquely (no render states), the second adds:
    // source and destination factor one, blending on.
    const uint8_t* first = Follow(Follow(technique + 20));
    const uint8_t* second = Follow(Follow(technique + 20) + 4);
    EXPECT_EQ(0u, Word(first + 8));
    ASSERT_EQ(5u, Word(second + 8));
    const uint8_t* render = Follow(second + 12);
    const uint32_t expected[5] = {1u << 19 | 1u << 20 | 1u << 27, 0, 2, 2, 1};
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(expected[k], Word(render + 4 * k)) << k;

    // The vertex program: the fixed vector defined after the version, the
    // fog instruction become a move from a defined constant, the matrix
    // named whole over four registers.
    const uint32_t vertexIndex = Word(first + 28);
    const auto* program = reinterpret_cast<const Dx9ShaderProgram*>(Follow(Follow(chunk + 20) + 4 * vertexIndex));
    ASSERT_FALSE(Dx9ProgramIsPixel(program));
    ASSERT_EQ(1u, program->constantCount);
    EXPECT_EQ(0u | 4u << 16, Dx9ProgramRegisters(program)[0]);
    EXPECT_STREQ("grWorldViewProj", Dx9ProgramName(program, 0));
    const std::vector<uint32_t> tokens(Dx9ProgramTokens(program), Dx9ProgramTokens(program) + program->tokenCount);
    ASSERT_GE(tokens.size(), 7u);
    float half[4];
    memcpy(half, &tokens[3], 16);
    EXPECT_EQ(81u, tokens[1]);
    EXPECT_EQ(0xA00F0004u, tokens[2]);
    EXPECT_EQ(0.5f, half[0]);
    EXPECT_EQ(0.5f, half[3]);
    for (uint32_t t : tokens)
        EXPECT_NE(0xF000u, t);
    EXPECT_EQ(0x0000FFFFu, tokens.back());
    EXPECT_EQ(std::size(kVertex) + 6 + 6, tokens.size());  // its def and the fog's
    EXPECT_NE(Word(first + 24), vertexIndex);
    EXPECT_EQ(Word(first + 24), Word(second + 24));  // one copy of each program
}
