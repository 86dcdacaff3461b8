#include "Dx9ProgramWriter.h"
#include "Dx9Shader.h"
#include "Dx9ShaderCache.h"
#include "Dx9ShaderConst.h"
#include "Dx9ShaderGen.h"
#include "Dx9TestDevice.h"
#include "GrMatConst.h"
#include "LogWatch.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kXyz = 0x2, kXyzNormal = 0x12;

std::vector<uint32_t> Generated(uint32_t key, uint32_t format, std::vector<uint32_t> sources = {},
                                std::vector<uint32_t>* map = nullptr, uint32_t bones = 0) {
    Array<uint32_t> tokens{64}, pairs{16};
    Dx9ShaderGenGenerate(&tokens, &pairs, key, format, uint32_t(sources.size()), sources.data(), bones);
    std::vector<uint32_t> out(tokens.data, tokens.data + tokens.count);
    if (map)
        map->assign(pairs.data, pairs.data + pairs.count);
    tokens.Free();
    pairs.Free();
    return out;
}

const Dx9ShaderProgram* Blob(const std::vector<uint8_t>& bytes) {
    return reinterpret_cast<const Dx9ShaderProgram*>(bytes.data());
}

class Dx9ShaderCacheTest : public Dx9TestDevice {
protected:
    void Prepare() override { callbacks.matConstRegister = GrMatConstRegister; }
    Dx9ShaderCache* Cache() { return Dx9ShaderCacheOf(device); }
    IDirect3DVertexShader9* Get(uint32_t program, uint32_t key, uint32_t format, std::vector<uint32_t> sources = {},
                                uint32_t bones = 0, std::vector<uint32_t>* map = nullptr) {
        const uint32_t* pairs = nullptr;
        uint32_t count = 0;
        IDirect3DVertexShader9* shader = Dx9ShaderCacheGetVertexShader(
            Cache(), &pairs, &count, program, key, format, uint32_t(sources.size()), sources.data(), bones);
        if (map)
            map->assign(pairs, pairs + 2 * count);
        return shader;
    }
};

TEST_F(Dx9ShaderCacheTest, ProgramsAreKeptOnceAndTheirIndicesReused) {
    // Lit colour with no, one and two directional lights: three programs.
    auto first = Dx9WriteProgram(Generated(0x180, kXyzNormal), {});
    auto copy = first;
    auto second = Dx9WriteProgram(Generated(0x181, kXyzNormal), {});
    uint32_t a = Dx9ShaderCacheAddProgram(Cache(), Blob(first));
    EXPECT_EQ(a, Dx9ShaderCacheAddProgram(Cache(), Blob(copy)));  // equal content: one program
    uint32_t b = Dx9ShaderCacheAddProgram(Cache(), Blob(second));
    EXPECT_NE(a, b);
    Dx9ShaderCacheReleaseProgram(Cache(), a);
    EXPECT_EQ(0, memcmp(Dx9ShaderCacheProgram(Cache(), a), first.data(), first.size()));  // still held
    Dx9ShaderCacheReleaseProgram(Cache(), a);
    // The freed index goes to the next new program.
    auto third = Dx9WriteProgram(Generated(0x182, kXyzNormal), {});
    EXPECT_EQ(a, Dx9ShaderCacheAddProgram(Cache(), Blob(third)));
    // Equal tokens with other constants are another program.
    auto named = Dx9WriteProgram(Generated(0x182, kXyzNormal), {{10 | 1u << 16, "grTime"}});
    EXPECT_NE(a, Dx9ShaderCacheAddProgram(Cache(), Blob(named)));
}

TEST_F(Dx9ShaderCacheTest, PixelProgramsGetTheirShaderAndASortedMap) {
    std::string name = "vtCacheTestAbsorption";
    uint32_t k = GrMatConstRegister(name.c_str(), 1);
    auto bytes = Dx9WriteProgram(Dx9PixelTokensMovC0(),
                                 {{2 | 1u << 16, name}, {0 | 1u << 16, "grLightAmbient"}, {1 | 1u << 16, "grModelColor"}});
    uint32_t index = Dx9ShaderCacheAddProgram(Cache(), Blob(bytes));
    const uint32_t* map = nullptr;
    uint32_t pairs = 0;
    IDirect3DPixelShader9* shader = Dx9ShaderCacheGetPixelShader(Cache(), index, &map, &pairs);
    ASSERT_NE(nullptr, shader);
    ASSERT_EQ(3u, pairs);
    EXPECT_EQ((std::vector<uint32_t>{6, 0x10000, 48, 0x10001, 54 + k, 0x10002}), std::vector<uint32_t>(map, map + 6));
    EXPECT_EQ(1u, recorder->pixelShadersAsked);
    EXPECT_EQ(shader, Dx9ShaderCacheGetPixelShader(Cache(), index, &map, &pairs));
    EXPECT_EQ(1u, recorder->pixelShadersAsked);
}

// A refused pixel program is asked for once and answers null.
TEST_F(Dx9ShaderCacheTest, ARefusedPixelProgram) {
    auto bytes = Dx9WriteProgram(Dx9PixelTokensMovC1(), {});
    uint32_t index = Dx9ShaderCacheAddProgram(Cache(), Blob(bytes));
    recorder->refusePixelShaders = 1;
    const uint32_t* map = nullptr;
    uint32_t pairs = 0;
    EXPECT_EQ(nullptr, Dx9ShaderCacheGetPixelShader(Cache(), index, &map, &pairs));
    EXPECT_EQ(nullptr, Dx9ShaderCacheGetPixelShader(Cache(), index, &map, &pairs));
    EXPECT_EQ(1u, recorder->pixelShadersAsked);
}

TEST_F(Dx9ShaderCacheTest, RequestsShareEntries) {
    std::vector<uint32_t> firstMap, secondMap;
    uint32_t key = 0x1 | 0x100;  // one directional light, lit colour, depth haze
    constexpr uint32_t kSkinned = 0x6 | 0x8000 | 0x10 | 0x100;  // matrix index, normal, one texture set
    IDirect3DVertexShader9* shader = Get(kDx9NoProgram, key, kSkinned, {0}, 4, &firstMap);
    ASSERT_NE(nullptr, shader);
    uint32_t entries = Dx9ShaderCacheVertexEntryCount(Cache());
    // Only the bone count differs: the first entry, with its palette.
    EXPECT_EQ(shader, Get(kDx9NoProgram, key, kSkinned, {0}, 9, &secondMap));
    EXPECT_EQ(firstMap, secondMap);
    EXPECT_EQ(entries, Dx9ShaderCacheVertexEntryCount(Cache()));
    std::vector<uint32_t> expectedMap;
    Generated(key, kSkinned, {0}, &expectedMap, 4);
    EXPECT_EQ(expectedMap, firstMap);
    // Another source value is another request.
    EXPECT_NE(shader, Get(kDx9NoProgram, key, kSkinned, {0x2B}, 4));
    EXPECT_EQ(entries + 1, Dx9ShaderCacheVertexEntryCount(Cache()));

    // A precompiled program has one entry whatever lights, haze or format.
    auto bytes = Dx9WriteProgram(Generated(0x80, kXyz), {{53 | 3u << 16, "grBones"}});
    uint32_t program = Dx9ShaderCacheAddProgram(Cache(), Blob(bytes));
    IDirect3DVertexShader9* precompiled = Get(program, 0x1C1, kXyzNormal, {2, 3});
    ASSERT_NE(nullptr, precompiled);
    EXPECT_EQ(precompiled, Get(program, 0x80, kXyz));
    EXPECT_EQ(entries + 2, Dx9ShaderCacheVertexEntryCount(Cache()));
    // Its last release takes its entry; the generated ones stay.
    Dx9ShaderCacheReleaseProgram(Cache(), program);
    EXPECT_EQ(entries + 1, Dx9ShaderCacheVertexEntryCount(Cache()));
    EXPECT_EQ(shader, Get(kDx9NoProgram, key, kSkinned, {0}, 4));
}

// Wine takes shaders a driver refuses: the recorder refuses them here.
TEST_F(Dx9ShaderCacheTest, ARefusedKeyLosesPointLightsThenDirectionalLightsThenHaze) {
    LogWatch log;
    uint32_t asked = 0x200 | 0x100 | 7 << 3 | 7;  // flags 0x3, depth haze, 7 and 7 lights
    recorder->refuseVertexShaders = 15;
    recorder->vertexShaderTokens.clear();
    std::vector<uint32_t> map;
    IDirect3DVertexShader9* shader = Get(kDx9NoProgram, asked, kXyzNormal, {}, 0, &map);
    ASSERT_NE(nullptr, shader);
    std::vector<uint32_t> keys;
    for (uint32_t points = 7; points > 0; --points)
        keys.push_back(0x300 | points << 3 | 7);
    for (uint32_t directionals = 7; directionals > 0; --directionals)
        keys.push_back(0x300 | directionals);
    keys.push_back(0x300);
    keys.push_back(0x380);  // haze mode 2: no fog, no lights
    ASSERT_EQ(keys.size(), recorder->vertexShaderTokens.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        auto expected = Generated(keys[i], kXyzNormal);
        EXPECT_EQ(std::vector<DWORD>(expected.begin(), expected.end()), recorder->vertexShaderTokens[i]);
    }
    EXPECT_EQ(15, log.Count(L"Failed to create vertex shader, reducing complexity."));
    std::vector<uint32_t> finalMap;
    Generated(0x380, kXyzNormal, {}, &finalMap);
    EXPECT_EQ(finalMap, map);
    // The entry holds the request as asked: the same request finds it.
    EXPECT_EQ(shader, Get(kDx9NoProgram, asked, kXyzNormal));
    EXPECT_EQ(keys.size(), recorder->vertexShadersAsked);
}

TEST_F(Dx9ShaderCacheTest, ARefusedUnlitShaderLeavesAnEntryWithoutShader) {
    recorder->refuseVertexShaders = 3;
    uint32_t asked = 0x100 | 1;  // one directional light
    std::vector<uint32_t> map = {1};
    EXPECT_EQ(nullptr, Get(kDx9NoProgram, asked, kXyzNormal, {}, 0, &map));
    EXPECT_EQ(3u, recorder->vertexShadersAsked);  // 1 light, none, haze mode 2
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(nullptr, Get(kDx9NoProgram, asked, kXyzNormal));
    EXPECT_EQ(3u, recorder->vertexShadersAsked);
    // A refused precompiled program draws nothing either, and is asked once.
    auto bytes = Dx9WriteProgram(Generated(0x80, kXyz), {});
    uint32_t program = Dx9ShaderCacheAddProgram(Cache(), Blob(bytes));
    recorder->refuseVertexShaders = 1;
    EXPECT_EQ(nullptr, Get(program, 0, kXyz));
    EXPECT_EQ(nullptr, Get(program, 0, kXyz));
    EXPECT_EQ(4u, recorder->vertexShadersAsked);
}

// A shader object whose passes draw with generated shaders.
class CGeneratedObject final : public CDx9ShaderObject {
public:
    CGeneratedObject(Dx9Device* device, uint32_t id) : CDx9ShaderObject(device, id) {}
    bool BeginPass(uint32_t, Dx9PassInfo*) override { return true; }
    uint32_t PassCount() override { return 1; }
    void VertexInputs(uint32_t, Dx9VertexInputs* inputs) override {
        inputs->programIndex = kDx9NoProgram;
        inputs->shaderFlags = 0x1;
        inputs->sourceCount = 1;
        inputs->sources = m_sources;
    }
    bool Ready() override { return true; }

private:
    uint32_t m_sources[1] = {0};
};

TEST_F(Dx9ShaderCacheTest, BindingAnItemMakesTheShaderOfItsKey) {
    new CGeneratedObject(device, 4);
    device->fog.enabled = 1;
    device->fogRange.enabled = 1;
    uint32_t registers[54];
    recorder->vertexShaderTokens.clear();
    ASSERT_TRUE(Dx9ShaderBindVertex(device, 4, 0, 0, kXyzNormal | 0x100, 2, 1, nullptr, 0, registers));
    // Flags 0x1, height haze, one point and two directional lights.
    uint32_t key = (0x1 * 4 + 1) << 6 | 1 << 3 | 2;
    std::vector<uint32_t> map;
    auto expected = Generated(key, kXyzNormal | 0x100, {0}, &map);
    ASSERT_EQ(1u, recorder->vertexShaderTokens.size());
    EXPECT_EQ(std::vector<DWORD>(expected.begin(), expected.end()), recorder->vertexShaderTokens[0]);
    EXPECT_EQ(map[1], registers[map[0]]);
    // Draw flag 0x100 turns the item's fog off: haze mode 2.
    ASSERT_TRUE(Dx9ShaderBindVertex(device, 4, 0x100, 0, kXyzNormal | 0x100, 2, 1, nullptr, 0, registers));
    expected = Generated((0x1 * 4 + 2) << 6 | 1 << 3 | 2, kXyzNormal | 0x100, {0});
    ASSERT_EQ(2u, recorder->vertexShaderTokens.size());
    EXPECT_EQ(std::vector<DWORD>(expected.begin(), expected.end()), recorder->vertexShaderTokens[1]);
    // Nothing the device takes: the item is not drawn.
    recorder->refuseVertexShaders = 10;
    EXPECT_FALSE(Dx9ShaderBindVertex(device, 4, 0x800, 0, kXyzNormal | 0x100, 0, 0, nullptr, 0, registers));
}

// Haze mode 2 and no colour output: the code reads the position and
// nothing else, whatever else the format declares. The shader made for all
// four formats declares v0 alone (the published vs_1_1 tokens).
TEST_F(Dx9ShaderCacheTest, FormatsWhoseOtherInputsGoUnreadShareOneShader) {
    const std::vector<DWORD> kPositionOnly = {
        0xFFFE0101,                                      // vs_1_1
        0x0000001F, 0x80000000, 0x900F0000,              // dcl_position v0
        0x00000014, 0xC00F0000, 0x90E40000, 0xA0E40000,  // m4x4 oPos, v0, c0
        0x0000FFFF,
    };
    const std::vector<uint32_t> kMap = {5, 0 | 4u << 16};  // world x view x projection in c0-c3
    static const uint32_t kFormats[] = {kXyzNormal, kXyz, 0x42, 0x102};  // + normal; -; + colour; + texture set
    recorder->vertexShaderTokens.clear();
    IDirect3DVertexShader9* first = nullptr;
    for (uint32_t format : kFormats) {
        SCOPED_TRACE(format);
        std::vector<uint32_t> map;
        IDirect3DVertexShader9* shader = Get(kDx9NoProgram, 0x80, format, {}, 0, &map);
        ASSERT_NE(nullptr, shader);
        if (!first)
            first = shader;
        EXPECT_EQ(first, shader);
        EXPECT_EQ(kMap, map);
    }
    EXPECT_EQ(4u, Dx9ShaderCacheVertexEntryCount(Cache()));
    ASSERT_EQ(1u, recorder->vertexShaderTokens.size());
    EXPECT_EQ(kPositionOnly, recorder->vertexShaderTokens[0]);

    // The lit colour output reads the vertex colour: that program is made
    // whole, and is a shader of its own.
    const uint32_t coloured = 0x80 | 0x100;
    IDirect3DVertexShader9* shader = Get(kDx9NoProgram, coloured, 0x42);
    ASSERT_NE(nullptr, shader);
    EXPECT_NE(first, shader);
    ASSERT_EQ(2u, recorder->vertexShaderTokens.size());
    auto expected = Generated(coloured, 0x42);
    EXPECT_EQ(std::vector<DWORD>(expected.begin(), expected.end()), recorder->vertexShaderTokens[1]);
}

TEST(Dx9ShaderCacheDeathTest, MoreThanSevenSources) {
    Dx9Device bare = {};
    Dx9ShaderCache* cache = Dx9ShaderCacheCreate(&bare);
    const uint32_t* map = nullptr;
    uint32_t pairs = 0;
    uint32_t sources[8] = {};
    EXPECT_EXIT(Dx9ShaderCacheGetVertexShader(cache, &map, &pairs, kDx9NoProgram, 0x80, kXyz, 8, sources, 0),
                testing::ExitedWithCode(1), "Dx9ShaderCache\\.cpp");
    Dx9ShaderCacheDestroy(cache);
}

}  // namespace
