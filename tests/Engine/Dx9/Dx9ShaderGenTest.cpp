// The generated vertex shaders against listings written by hand as vs_1_1
// assembly and turned into tokens by an outside assembler (d3dcompiler_47
// under Wine, loaded by these tests only), then handed to a real
// CreateVertexShader.
#include "Dx9ShaderGen.h"
#include "Dx9ShaderGenLocal.h"
#include "LogWatch.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <d3d9.h>
#include <d3dcommon.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Tokens = std::vector<uint32_t>;

// d3dcompiler's assembler and disassembler, bound at run time.
class ShaderTools {
public:
    static ShaderTools& Get() {
        static ShaderTools tools;
        return tools;
    }
    bool Ready() const { return assemble_ && disassemble_; }

    // Tokens of a vs_1_1 listing, with its def instructions moved back to
    // follow the version token (the assembler puts them after the dcls).
    Tokens Assemble(const std::string& listing, std::string* error) {
        // Every listing in the cases starts after the version line, so the version is prefixed
        // here and every case is assembled as vs_1_1.
        std::string text = "vs_1_1\n" + listing;
        ID3DBlob* code = nullptr;
        ID3DBlob* messages = nullptr;
        // No macros, no include handler and no flags are passed; "listing" is only the source name
        // that appears in the assembler's messages.
        HRESULT hr = assemble_(text.data(), text.size(), "listing", nullptr, nullptr, 0, &code, &messages);
        // Messages can come back alongside code as well as on failure, so they are copied into
        // error for the caller's assertion to print, and the blob is released either way.
        if (messages) {
            *error = std::string(static_cast<const char*>(messages->GetBufferPointer()), messages->GetBufferSize());
            messages->Release();
        }
        Tokens tokens;
        // An empty vector is the failure signal; ExpectListing asserts on it and prints the
        // messages gathered above.
        if (FAILED(hr) || !code)
            return tokens;
        const auto* words = static_cast<const uint32_t*>(code->GetBufferPointer());
        // The blob size is in bytes, so dividing by 4 gives the count of whole 32-bit tokens.
        tokens.assign(words, words + code->GetBufferSize() / 4);
        code->Release();
        // The generator writes its defs right after the version token, so the assembled order is
        // rearranged to match before the two are compared.
        return DefsFirst(tokens);
    }

    // Used only to build failure messages, so empty tokens or a failed call give a placeholder
    // text instead of stopping the message.
    std::string Disassemble(const Tokens& tokens) {
        ID3DBlob* text = nullptr;
        // The disassembler takes a byte count, hence four bytes per token.
        if (tokens.empty() || FAILED(disassemble_(tokens.data(), tokens.size() * 4, 0, nullptr, &text)) || !text)
            return "(no disassembly)";
        std::string result(static_cast<const char*>(text->GetBufferPointer()), text->GetBufferSize());
        text->Release();
        // Building the returned string from c_str() cuts the text at its first NUL, so a
        // terminator counted in the blob's size is not carried into the failure message.
        return result.c_str();
    }

private:
    using AssembleFn = HRESULT(WINAPI*)(const void*, SIZE_T, const char*, const D3D_SHADER_MACRO*, ID3DInclude*,
                                        UINT, ID3DBlob**, ID3DBlob**);
    using DisassembleFn = HRESULT(WINAPI*)(const void*, SIZE_T, UINT, const char*, ID3DBlob**);

    // If the DLL or either export is missing, the matching pointer stays null and Ready reports
    // false, which makes every fixture test fail in SetUp.
    ShaderTools() {
        HMODULE module = LoadLibraryW(L"d3dcompiler_47.dll");
        if (module) {
            assemble_ = reinterpret_cast<AssembleFn>(reinterpret_cast<void*>(GetProcAddress(module, "D3DAssemble")));
            disassemble_ = reinterpret_cast<DisassembleFn>(reinterpret_cast<void*>(GetProcAddress(module, "D3DDisassemble")));
        }
    }

    // A vs_1_1 instruction is its opcode token and the parameter tokens
    // after it (bit 31 set), except def, whose four values are raw floats.
    static Tokens DefsFirst(const Tokens& tokens) {
        // Whole instructions are copied into one of the two lists, each keeping the order in which
        // the assembler emitted them.
        Tokens defs, rest;
        // Index 0 is the version token; it is left out of the walk and put back in front at the
        // end.
        size_t i = 1;
        while (i < tokens.size()) {
            size_t length = 1;
            // The low 16 bits hold the opcode, and 81 is def, which always spans six tokens:
            // opcode, destination and four floats. Its floats cannot be measured by the bit-31
            // scan below, because 1.0f is 0x3F800000 with bit 31 clear and would end the
            // instruction too early, while -1.0f has it set.
            if ((tokens[i] & 0xFFFF) == 81)
                length = 6;
            else
                while (i + length < tokens.size() && (tokens[i + length] & 0x80000000u))
                    ++length;
            // Only def moves; for example, version, dcl, dcl, def, m4x4, end becomes version, def,
            // dcl, dcl, m4x4, end.
            Tokens& into = (tokens[i] & 0xFFFF) == 81 ? defs : rest;
            into.insert(into.end(), tokens.begin() + i, tokens.begin() + i + length);
            i += length;
        }
        // Reads tokens[0] unconditionally; Assemble only gets here once the assembler has returned
        // code.
        Tokens result{tokens[0]};
        result.insert(result.end(), defs.begin(), defs.end());
        result.insert(result.end(), rest.begin(), rest.end());
        return result;
    }

    // Both pointers stay null unless the constructor found the export.
    AssembleFn assemble_ = nullptr;
    DisassembleFn disassemble_ = nullptr;
};

// One constant-map entry.
constexpr uint32_t M(uint32_t first, uint32_t count) { return first | count << 16; }

// One generator request together with the shader and constant map it must produce.
struct Case {
    const char* name;
    // Passed to the generator unchanged; the tests only pick values and compare the outputs.
    uint32_t key;
    uint32_t format;  // device vertex format
    // One entry per texture output in order, as the listings show: three sources in
    // ZeroSourceBetweenTwoSets write oT0, oT1 and oT2. The count goes to the generator next to the
    // pointer.
    std::vector<uint32_t> sources;
    // The skinned cases map the palette to register 53 with three registers per bone: 4 bones give
    // M(53, 12), 2 give M(53, 6) and 1 gives M(53, 3).
    uint32_t bones;
    const char* listing;  // after the version line
    // Ids appear in the order the generator first asks for them. Blocks below the palette follow
    // one another from c0, so in the first case id 5 takes c0 to c3 and id 52 starts at c4.
    std::vector<uint32_t> map;  // (id, first | count << 16) pairs
};

// Device vertex formats: position (0x2), normal (0x10), diffuse (0x40),
// position with one blend weight and the index as a colour (0x8006),
// tangent (0x10000), binormal (0x20000), packed frame (0x40000) and the
// texture set count in bits 8-11.
const Case kCases[] = {
    {"Key0PositionAndOneSet", 0x0, 0x102, {}, 0,
     "dcl_position v0\n"
     "dcl_texcoord v7\n"
     "m4x4 oPos, v0, c0\n"
     "dp4 r0.z, v0, c7\n"
     "mad oFog, -r0.z, c4.z, c4.w\n",
     {5, M(0, 4), 52, M(4, 1), 4, M(5, 3)}},
    {"NoFogKeepsOnlyThePosition", 0x80, 0x102, {}, 0,
     "dcl_position v0\n"
     "dcl_texcoord v7\n"
     "m4x4 oPos, v0, c0\n",
     {5, M(0, 4)}},
    {"OneDirectionalLightDiffuseAndFog", 0x101, 0x112, {0}, 0,
     "def c14, 0, 1, 0, 0\n"
     "dcl_position v0\n"
     "dcl_normal v2\n"
     "dcl_texcoord v7\n"
     "m4x4 oPos, v0, c0\n"
     "mov r0, c4\n"
     "m3x3 r1.xyz, v2, c5\n"
     "dp3 r1.w, r1, r1\n"
     "rsq r1.w, r1.w\n"
     "mul r1.xyz, r1, r1.w\n"
     "dp3 r2.x, r1, -c8\n"
     "max r2.x, r2.x, c14.x\n"
     "mad r0, r2.x, c9, r0\n"
     "mov oD0.xyz, r0\n"
     "mov oD0.w, c14.y\n"
     "mov oT0.xy, v7\n"
     "dp4 r0.z, v0, c13\n"
     "mad oFog, -r0.z, c10.z, c10.w\n",
     {5, M(0, 4), 6, M(4, 1), 3, M(5, 3), 15, M(8, 1), 7, M(9, 1), 52, M(10, 1), 4, M(11, 3)}},
    {"AmbientAndOneDirectionalLightIntoDiffuse", 0x181, 0x12, {}, 0,
     "def c10, 0, 1, 0, 0\n"
     "dcl_position v0\n"
     "dcl_normal v2\n"
     "m4x4 oPos, v0, c0\n"
     "mov r0, c4\n"
     "m3x3 r1.xyz, v2, c5\n"
     "dp3 r1.w, r1, r1\n"
     "rsq r1.w, r1.w\n"
     "mul r1.xyz, r1, r1.w\n"
     "dp3 r2.x, r1, -c8\n"
     "max r2.x, r2.x, c10.x\n"
     "mad r0, r2.x, c9, r0\n"
     "mov oD0.xyz, r0\n"
     "mov oD0.w, c10.y\n",
     {5, M(0, 4), 6, M(4, 1), 3, M(5, 3), 15, M(8, 1), 7, M(9, 1)}},
    {"SecondOutputLeavesLightZeroToThePixelStage", 0x281, 0x12, {}, 0,
     "def c8, 1, 0, 0, 0\n"
     "dcl_position v0\n"
     "dcl_normal v2\n"
     "m4x4 oPos, v0, c0\n"
     "mov r0, c4\n"
     "m3x3 r1.xyz, v2, c5\n"
     "dp3 r1.w, r1, r1\n"
     "rsq r1.w, r1.w\n"
     "mul r1.xyz, r1, r1.w\n"
     "mov oD1.xyz, r0\n"
     "mov oD1.w, c8.x\n",
     {5, M(0, 4), 6, M(4, 1), 3, M(5, 3)}},
    {"BothOutputsWithoutLights", 0x380, 0x12, {}, 0,
     "def c8, 0, 1, 0, 0\n"
     "dcl_position v0\n"
     "dcl_normal v2\n"
     "m4x4 oPos, v0, c0\n"
     "mov r0, c8.x\n"
     "mov r1, c4\n"
     "m3x3 r2.xyz, v2, c5\n"
     "dp3 r2.w, r2, r2\n"
     "rsq r2.w, r2.w\n"
     "mul r2.xyz, r2, r2.w\n"
     "min r3, r1, c8.x\n"
     "add oD0, r0, r3\n"
     "mov oD1.xyz, r1\n"
     "mov oD1.w, c8.y\n",
     {5, M(0, 4), 6, M(4, 1), 3, M(5, 3)}},
    {"BothOutputsTwoLightsHalved", 0x1382, 0x12, {}, 0,
     "def c12, 0, 0.5, 1, 0\n"
     "dcl_position v0\n"
     "dcl_normal v2\n"
     "m4x4 oPos, v0, c0\n"
     "mov r0, c12.x\n"
     "mov r1, c4\n"
     "m3x3 r2.xyz, v2, c5\n"
     "dp3 r2.w, r2, r2\n"
     "rsq r2.w, r2.w\n"
     "mul r2.xyz, r2, r2.w\n"
     "dp3 r3.x, r2, -c8\n"
     "max r3.x, r3.x, c12.x\n"
     "mad r0, r3.x, c9, r0\n"
     "dp3 r3.x, r2, -c10\n"
     "max r3.x, r3.x, c12.x\n"
     "mad r1, r3.x, c11, r1\n"
     "min r3, r1, c12.x\n"
     "add r3, r0, r3\n"
     "mul oD0, r3, c12.y\n"
     "mul oD1.xyz, r1, c12.y\n"
     "mov oD1.w, c12.z\n",
     {5, M(0, 4), 6, M(4, 1), 3, M(5, 3), 15, M(8, 1), 7, M(9, 1), 16, M(10, 1), 8, M(11, 1)}},
    {"BothOutputsOneLightHalved", 0x1381, 0x12, {}, 0,
     "def c10, 0, 0.5, 1, 0\n"
     "dcl_position v0\n"
     "dcl_normal v2\n"
     "m4x4 oPos, v0, c0\n"
     "mov r0, c10.x\n"
     "mov r1, c4\n"
     "m3x3 r2.xyz, v2, c5\n"
     "dp3 r2.w, r2, r2\n"
     "rsq r2.w, r2.w\n"
     "mul r2.xyz, r2, r2.w\n"
     "dp3 r3.x, r2, -c8\n"
     "max r3.x, r3.x, c10.x\n"
     "mad r0, r3.x, c9, r0\n"
     "mul oD0, r0, c10.y\n"
     "mul oD1.xyz, r1, c10.y\n"
     "mov oD1.w, c10.z\n",
     {5, M(0, 4), 6, M(4, 1), 3, M(5, 3), 15, M(8, 1), 7, M(9, 1)}},
    {"PointLightHalfLambertOnlyOnDirectional", 0x1989, 0x12, {}, 0,
     "def c12, 0.5, 0, 1, 0\n"
     "dcl_position v0\n"
     "dcl_normal v2\n"
     "m4x4 oPos, v0, c0\n"
     "mov r0, c4\n"
     "m3x3 r1.xyz, v2, c5\n"
     "dp3 r1.w, r1, r1\n"
     "rsq r1.w, r1.w\n"
     "mul r1.xyz, r1, r1.w\n"
     "dp3 r2.x, r1, -c8\n"
     "mad r2.x, r2.x, c12.x, c12.x\n"
     "mul r2.x, r2.x, r2.x\n"
     "max r2.x, r2.x, c12.y\n"
     "mad r0, r2.x, c9, r0\n"
     "m4x3 r2.xyz, v0, c5\n"
     "mov r2.w, c12.z\n"
     "add r3, c10, -r2\n"
     "dp3 r3.w, r3, r3\n"
     "rsq r3.w, r3.w\n"
     "mul r3.xyz, r3, r3.w\n"
     "dp3 r4.x, r1, r3\n"
     "max r4.x, r4.x, c12.y\n"
     "mul r4.x, r4.x, r3.w\n"
     "rcp r3.w, r3.w\n"
     "mul r4.x, r4.x, c10.w\n"
     "slt r5.x, r3.w, c11.w\n"
     "mul r4.x, r4.x, r5.x\n"
     "mad r0, r4.x, c11, r0\n"
     "mul oD0.xyz, r0, c12.x\n"
     "mov oD0.w, c12.z\n",
     {5, M(0, 4), 6, M(4, 1), 3, M(5, 3), 15, M(8, 1), 7, M(9, 1), 31, M(10, 1), 23, M(11, 1)}},
    {"FacingFactorWeighsTheLight", 0x581, 0x12, {}, 0,
     "def c11, 1, 0, 0, 0\n"
     "dcl_position v0\n"
     "dcl_normal v2\n"
     "m4x4 oPos, v0, c0\n"
     "m4x3 r0.xyz, v0, c4\n"
     "mov r0.w, c11.x\n"
     "add r1.xyz, c7, -r0\n"
     "dp3 r1.w, r1, r1\n"
     "rsq r1.w, r1.w\n"
     "mul r1.xyz, r1, r1.w\n"
     "m3x3 r2.xyz, v2, c4\n"
     "dp3 r2.w, r2, r2\n"
     "rsq r2.w, r2.w\n"
     "mul r2.xyz, r2, r2.w\n"
     "dp3 r3.x, r1, r2\n"
     "mov r4, c8\n"
     "dp3 r5.x, r2, -c9\n"
     "mul r5.x, r5.x, r3.x\n"
     "mad r4, r5.x, c10, r4\n"
     "mov oD0.xyz, r4\n"
     "mov oD0.w, c11.x\n",
     {5, M(0, 4), 3, M(4, 3), 47, M(7, 1), 6, M(8, 1), 15, M(9, 1), 7, M(10, 1)}},
    {"DiffuseColourFormatIsNotLit", 0x380, 0x52, {}, 0,
     "dcl_position v0\n"
     "dcl_normal v2\n"
     "dcl_color v5\n"
     "m4x4 oPos, v0, c0\n"
     "mov oD0, v5\n"
     "mov oD1, v5\n",
     {5, M(0, 4)}},
    {"NoNormalGivesWhite", 0x380, 0x102, {}, 0,
     "def c4, 1, 0, 0, 0\n"
     "dcl_position v0\n"
     "dcl_texcoord v7\n"
     "m4x4 oPos, v0, c0\n"
     "mov oD0, c4.x\n"
     "mov oD1, c4.x\n",
     {5, M(0, 4)}},
    {"SkinnedFourBones", 0x0, 0x8116, {0}, 4,
     "def c8, 768, 1, 0, 0\n"
     "dcl_position v0\n"
     "dcl_blendindices v1\n"
     "dcl_normal v2\n"
     "dcl_texcoord v7\n"
     "mul r0.x, v1.z, c8.x\n"
     "mov a0.x, r0.x\n"
     "m4x3 r0.xyz, v0, c[a0.x + 53]\n"
     "mov r0.w, c8.y\n"
     "m4x4 oPos, r0, c0\n"
     "mov oT0.xy, v7\n"
     "dp4 r1.z, r0, c7\n"
     "mad oFog, -r1.z, c4.z, c4.w\n",
     {53, M(53, 12), 2, M(0, 4), 52, M(4, 1), 1, M(5, 3)}},
    {"SkinnedEyeInTangentSpace", 0x80, 0x38116, {0x18}, 2,
     "def c5, 768, 1, 0, 0\n"
     "dcl_position v0\n"
     "dcl_blendindices v1\n"
     "dcl_normal v2\n"
     "dcl_tangent v3\n"
     "dcl_binormal v4\n"
     "dcl_texcoord v7\n"
     "mul r0.x, v1.z, c5.x\n"
     "mov a0.x, r0.x\n"
     "m4x3 r0.xyz, v0, c[a0.x + 53]\n"
     "mov r0.w, c5.y\n"
     "m4x4 oPos, r0, c0\n"
     "add r1.xyz, c4, -r0\n"
     "dp3 r1.w, r1, r1\n"
     "rsq r1.w, r1.w\n"
     "mul r1.xyz, r1, r1.w\n"
     "mul r2, r1.x, c[a0.x + 53]\n"
     "mad r2, r1.y, c[a0.x + 54], r2\n"
     "mad r2, r1.z, c[a0.x + 55], r2\n"
     "dp3 r3.x, v3, -r2\n"
     "dp3 r3.y, v4, -r2\n"
     "dp3 r3.z, v2, -r2\n"
     "dp3 r3.w, r3, r3\n"
     "rsq r3.w, r3.w\n"
     "mul r3.xyz, r3, r3.w\n"
     "mov oT0.xyz, r3\n",
     {53, M(53, 6), 2, M(0, 4), 47, M(4, 1)}},
    {"PackedFrameUnpackedBeforeThePosition", 0x101, 0x40102, {}, 0,
     "def c14, 2, -1, 0, 1\n"
     "dcl_position v0\n"
     "dcl_normal v2\n"
     "dcl_tangent v3\n"
     "dcl_binormal v4\n"
     "dcl_texcoord v7\n"
     "mad r0.xyz, v3, c14.x, c14.y\n"
     "mad r1.xyz, v4, c14.x, c14.y\n"
     "mad r2.xyz, v2, c14.x, c14.y\n"
     "m4x4 oPos, v0, c0\n"
     "mov r3, c4\n"
     "m3x3 r4.xyz, r2, c5\n"
     "dp3 r4.w, r4, r4\n"
     "rsq r4.w, r4.w\n"
     "mul r4.xyz, r4, r4.w\n"
     "dp3 r5.x, r4, -c8\n"
     "max r5.x, r5.x, c14.z\n"
     "mad r3, r5.x, c9, r3\n"
     "mov oD0.xyz, r3\n"
     "mov oD0.w, c14.w\n"
     "dp4 r3.z, v0, c13\n"
     "mad oFog, -r3.z, c10.z, c10.w\n",
     {5, M(0, 4), 6, M(4, 1), 3, M(5, 3), 15, M(8, 1), 7, M(9, 1), 52, M(10, 1), 4, M(11, 3)}},
    {"HeightFog", 0x40, 0x102, {}, 0,
     "def c12, 1, 0, 0, 0\n"
     "dcl_position v0\n"
     "dcl_texcoord v7\n"
     "m4x4 oPos, v0, c0\n"
     "m4x3 r0.xyz, v0, c5\n"
     "mov r0.w, c12.x\n"
     "dp4 r1.z, v0, c10\n"
     "mad r2.x, -r1.z, c4.z, c4.w\n"
     "mad r2.y, -r0.z, c11.z, c11.w\n"
     "mov r2.w, c12.x\n"
     "mad r2.z, -r1.z, c11.y, r2.w\n"
     "min r2.x, r2.x, r2.y\n"
     "max oFog, r2.x, r2.z\n",
     {5, M(0, 4), 52, M(4, 1), 3, M(5, 3), 4, M(8, 3), 51, M(11, 1)}},
    {"ToColourThenTextureCoordinate", 0x80, 0x102, {0x20000, 0}, 0,
     "def c4, 0.5, 0, 0, 0\n"
     "dcl_position v0\n"
     "dcl_texcoord v7\n"
     "m4x4 oPos, v0, c0\n"
     "mad oD0, v7, c4.x, c4.x\n"
     "mov oT0.xy, v7\n",
     {5, M(0, 4)}},
    {"ZeroSourceBetweenTwoSets", 0x80, 0x202, {0, 0xFFFFFFFF, 1}, 0,
     "def c4, 0, 0, 0, 0\n"
     "dcl_position v0\n"
     "dcl_texcoord v7\n"
     "dcl_texcoord1 v8\n"
     "m4x4 oPos, v0, c0\n"
     "mov oT0.xy, v7\n"
     "mov oT1.xy, c4.x\n"
     "mov oT2.xy, v8\n",
     {5, M(0, 4)}},
    {"MissingSetsWriteZero", 0x80, 0x102, {2, 0x20001}, 0,
     "def c4, 0, 0, 0, 0\n"
     "dcl_position v0\n"
     "dcl_texcoord v7\n"
     "m4x4 oPos, v0, c0\n"
     "mov oT0.xy, c4.x\n"
     "mov oD0, c4.x\n",
     {5, M(0, 4)}},
    {"ReflectInObjectSpaceAboutN", 0x80, 0x12, {0x220C}, 0,
     "dcl_position v0\n"
     "dcl_normal v2\n"
     "m4x4 oPos, v0, c0\n"
     "dp3 r0, -v0, v2\n"
     "add r0, r0, r0\n"
     "mad r1.xyz, -r0, v2, -v0\n"
     "mov oT0.xyz, r1\n",
     {5, M(0, 4)}},
    {"Matrix2AndMatrix3ThroughTheStageBlock", 0x80, 0x202, {0x8000, 0x10201, 0x8100}, 0,
     "def c13, 1, 0, 0, 0\n"
     "dcl_position v0\n"
     "dcl_texcoord v7\n"
     "dcl_texcoord1 v8\n"
     "m4x4 oPos, v0, c0\n"
     "mov r0.xy, v7\n"
     "mov r0.zw, c13.x\n"
     "dp4 r1.x, r0, c4\n"
     "dp4 r1.y, r0, c5\n"
     "mov oT0.xy, r1\n"
     "mov r0.xyz, v8\n"
     "mov r0.w, c13.x\n"
     "dp4 r1.x, r0, c7\n"
     "dp4 r1.y, r0, c8\n"
     "dp4 r1.zw, r0, c9\n"
     "mov oT1.xyz, r1\n"
     "mov r0.xy, v7\n"
     "mov r0.zw, c13.x\n"
     "dp4 r1.x, r0, c10\n"
     "dp4 r1.y, r0, c11\n"
     "dp4 r1.zw, r0, c12\n"
     "mov oT2, r1\n",
     {5, M(0, 4), 39, M(4, 3), 40, M(7, 3), 41, M(10, 3)}},
    {"ViewAndObjectSpaceVectors", 0x80, 0x30112, {0x28, 0x19, 0x29, 0x0A, 0x3A, 0x1B, 0x12C}, 0,
     "def c15, 1, 0, 0, 0\n"
     "dcl_position v0\n"
     "dcl_normal v2\n"
     "dcl_tangent v3\n"
     "dcl_binormal v4\n"
     "dcl_texcoord v7\n"
     "m4x4 oPos, v0, c0\n"
     "m4x3 r0.xyz, v0, c4\n"
     "mov r0.w, c15.x\n"
     "dp3 r1.w, r0, r0\n"
     "rsq r1.w, r1.w\n"
     "mul r1.xyz, -r0, r1.w\n"
     "mov oT0.xy, r1\n"
     "m4x3 r2.xyz, v0, c7\n"
     "mov r2.w, c15.x\n"
     "add r3.xyz, c10, -r2\n"
     "dp3 r3.w, r3, r3\n"
     "rsq r3.w, r3.w\n"
     "mul r3.xyz, r3, r3.w\n"
     "add r4.xyz, r3, -c11\n"
     "dp3 r4.w, r4, r4\n"
     "rsq r4.w, r4.w\n"
     "mul r4.xyz, r4, r4.w\n"
     "mul r5, r4.x, c7\n"
     "mad r5, r4.y, c8, r5\n"
     "mad r5, r4.z, c9, r5\n"
     "dp3 r6.x, v3, r5\n"
     "dp3 r6.y, v4, r5\n"
     "dp3 r6.z, v2, r5\n"
     "dp3 r6.w, r6, r6\n"
     "rsq r6.w, r6.w\n"
     "mul r6.xyz, r6, r6.w\n"
     "mov oT1.xyz, r6\n"
     "dp3 r7.x, r4, c12\n"
     "dp3 r7.y, r4, c13\n"
     "dp3 r7.z, r4, c14\n"
     "mov oT2.xyz, r7\n"
     "mov r8, c11\n"
     "mul r9, -r8.x, c7\n"
     "mad r9, -r8.y, c8, r9\n"
     "mad r9, -r8.z, c9, r9\n"
     "mov oT3.xy, r9\n"
     "mov r8, c11\n"
     "mov r8, -r8\n"
     "mov oT4.xyz, r8\n"
     "mov r10.xy, c15.y\n"
     "mov r10.zw, c15.x\n"
     "mov oT5.xy, r10\n"
     "mov oT6, r0\n",
     {5, M(0, 4), 4, M(4, 3), 3, M(7, 3), 47, M(10, 1), 15, M(11, 1), 1, M(12, 3)}},
    {"SkinnedViewSpaceAndFogFromTheViewPosition", 0x0, 0x8116, {0x2B, 0x2C}, 1,
     "def c8, 768, 1, 0, 0\n"
     "dcl_position v0\n"
     "dcl_blendindices v1\n"
     "dcl_normal v2\n"
     "dcl_texcoord v7\n"
     "mul r0.x, v1.z, c8.x\n"
     "mov a0.x, r0.x\n"
     "m4x3 r0.xyz, v0, c[a0.x + 53]\n"
     "mov r0.w, c8.y\n"
     "m4x4 oPos, r0, c0\n"
     "m3x3 r1.xyz, v2, c[a0.x + 53]\n"
     "dp3 r1.w, r1, r1\n"
     "rsq r1.w, r1.w\n"
     "mul r1.xyz, r1, r1.w\n"
     "m3x3 r2.xyz, r1, c4\n"
     "dp3 r2.w, r2, r2\n"
     "rsq r2.w, r2.w\n"
     "mul r2.xyz, r2, r2.w\n"
     "mov oT0.xy, r2\n"
     "m4x3 r3.xyz, r0, c4\n"
     "mov r3.w, c8.y\n"
     "mov oT1.xy, r3\n"
     "mad oFog, -r3.z, c7.z, c7.w\n",
     {53, M(53, 3), 2, M(0, 4), 1, M(4, 3), 52, M(7, 1)}},
    {"ScreenMapOfTheViewNormal", 0x80, 0x12, {0x42B}, 0,
     "def c7, 0.5, 0, 0, 0\n"
     "dcl_position v0\n"
     "dcl_normal v2\n"
     "m4x4 oPos, v0, c0\n"
     "m3x3 r0.xyz, v2, c4\n"
     "dp3 r0.w, r0, r0\n"
     "rsq r0.w, r0.w\n"
     "mul r0.xyz, r0, r0.w\n"
     "mad r1.x, r0.x, c7.x, c7.x\n"
     "mad r1.y, -r0.y, c7.x, c7.x\n"
     "mov oT0.xy, r1\n",
     {5, M(0, 4), 4, M(4, 3)}},
    {"DerivedQuantitiesEmittedOnce", 0x80, 0x12, {0x3B, 0x38, 0x3B, 0x39}, 0,
     "def c9, 1, 0, 0, 0\n"
     "dcl_position v0\n"
     "dcl_normal v2\n"
     "m4x4 oPos, v0, c0\n"
     "m3x3 r0.xyz, v2, c4\n"
     "dp3 r0.w, r0, r0\n"
     "rsq r0.w, r0.w\n"
     "mul r0.xyz, r0, r0.w\n"
     "mov oT0.xy, r0\n"
     "m4x3 r1.xyz, v0, c4\n"
     "mov r1.w, c9.x\n"
     "add r2.xyz, c7, -r1\n"
     "dp3 r2.w, r2, r2\n"
     "rsq r2.w, r2.w\n"
     "mul r2.xyz, r2, r2.w\n"
     "mov oT1.xy, r2\n"
     "mov oT2.xy, r0\n"
     "add r3.xyz, r2, -c8\n"
     "dp3 r3.w, r3, r3\n"
     "rsq r3.w, r3.w\n"
     "mul r3.xyz, r3, r3.w\n"
     "mov oT3.xyz, r3\n",
     {5, M(0, 4), 3, M(4, 3), 47, M(7, 1), 15, M(8, 1)}},
    {"EyeAndLightInTangentSpace", 0x80, 0x30112, {0x18, 0x1A}, 0,
     "def c9, 1, 0, 0, 0\n"
     "dcl_position v0\n"
     "dcl_normal v2\n"
     "dcl_tangent v3\n"
     "dcl_binormal v4\n"
     "dcl_texcoord v7\n"
     "m4x4 oPos, v0, c0\n"
     "m4x3 r0.xyz, v0, c4\n"
     "mov r0.w, c9.x\n"
     "add r1.xyz, c7, -r0\n"
     "dp3 r1.w, r1, r1\n"
     "rsq r1.w, r1.w\n"
     "mul r1.xyz, r1, r1.w\n"
     "mul r2, r1.x, c4\n"
     "mad r2, r1.y, c5, r2\n"
     "mad r2, r1.z, c6, r2\n"
     "dp3 r3.x, v3, -r2\n"
     "dp3 r3.y, v4, -r2\n"
     "dp3 r3.z, v2, -r2\n"
     "dp3 r3.w, r3, r3\n"
     "rsq r3.w, r3.w\n"
     "mul r3.xyz, r3, r3.w\n"
     "mov oT0.xyz, r3\n"
     "mov r4, c8\n"
     "mul r5, -r4.x, c4\n"
     "mad r5, -r4.y, c5, r5\n"
     "mad r5, -r4.z, c6, r5\n"
     "dp3 r4.x, v3, r5\n"
     "dp3 r4.y, v4, r5\n"
     "dp3 r4.z, v2, r5\n"
     "dp3 r4.w, r4, r4\n"
     "rsq r4.w, r4.w\n"
     "mul r4.xyz, r4, r4.w\n"
     "mov oT1.xy, r4\n",
     {5, M(0, 4), 3, M(4, 3), 47, M(7, 1), 15, M(8, 1)}},
    {"ProjectedDepthKeepsTheClipPosition", 0x80, 0x102, {13}, 0,
     "dcl_position v0\n"
     "dcl_texcoord v7\n"
     "m4x4 r0, v0, c0\n"
     "mov oPos, r0\n"
     "rcp r1.y, r0.w\n"
     "mul r1.x, r0.z, r1.y\n"
     "mov oT0.xy, r1\n",
     {5, M(0, 4)}},
};

// Pairs without code: logged, and zero in place of the vector.
const Case kUnhandled[] = {
    {"EyeInObjectSpace", 0x80, 0x102, {0x08}, 0,
     "def c4, 0, 0, 0, 0\n"
     "dcl_position v0\n"
     "dcl_texcoord v7\n"
     "m4x4 oPos, v0, c0\n"
     "mov oT0.xy, c4.x\n",
     {5, M(0, 4)}},
    // The zero still goes through the stage's matrix.
    {"PositionInSpace5ThroughMatrix2", 0x80, 0x102, {0x805C}, 0,
     "def c7, 0, 1, 0, 0\n"
     "dcl_position v0\n"
     "dcl_texcoord v7\n"
     "m4x4 oPos, v0, c0\n"
     "mov r0.xy, c7.x\n"
     "mov r0.zw, c7.y\n"
     "dp4 r1.x, r0, c4\n"
     "dp4 r1.y, r0, c5\n"
     "mov oT0.xy, r1\n",
     {5, M(0, 4), 39, M(4, 3)}},
    // Written with a negation and a swizzle, the zero still reads its
    // pool register plainly.
    {"EyeInObjectSpaceReflectedAndScreenMapped", 0x80, 0x12, {0x2408}, 0,
     "def c4, 0, 0.5, 0, 0\n"
     "dcl_position v0\n"
     "dcl_normal v2\n"
     "m4x4 oPos, v0, c0\n"
     "dp3 r0, c4.x, v2\n"
     "add r0, r0, r0\n"
     "mad r1.xyz, -r0, v2, c4.x\n"
     "mad r0.x, r1.x, c4.y, c4.y\n"
     "mad r0.y, -r1.y, c4.y, c4.y\n"
     "mov oT0.xy, r0\n",
     {5, M(0, 4)}},
};

// Both arrays belong to the caller, which lets tests fill them before a call to see whether the
// generator empties or appends.
struct Generated {
    Array<uint32_t> tokens;
    Array<uint32_t> map;
};

// Generate passes the source count together with sources.data(), which may be null when the vector
// is empty; the count of 0 is what tells the generator there are no sources.
void Generate(const Case& c, Generated* out) {
    Dx9ShaderGenGenerate(&out->tokens, &out->map, c.key, c.format, uint32_t(c.sources.size()),
                         c.sources.data(), c.bones);
}

// The arrays are copied into std::vector so that gtest can compare and print them.
Tokens ToVector(const Array<uint32_t>& a) { return Tokens(a.begin(), a.end()); }

// Each token becomes a space and eight hex digits, nine characters plus the NUL, which fits the
// 12-byte buffer; 0xFFFE0101 becomes " fffe0101".
std::string Hex(const Tokens& tokens) {
    std::string text;
    char word[12];
    for (uint32_t t : tokens) {
        snprintf(word, sizeof(word), " %08x", t);
        text += word;
    }
    return text;
}

class Dx9ShaderGenTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps gtest from running the test body, so no fixture test runs
    // without the assembler.
    void SetUp() override {
        if (!ShaderTools::Get().Ready())
            GTEST_FAIL() << "d3dcompiler_47.dll has no D3DAssemble here";
    }

    // The shader of the case equals the assembled listing, token for token.
    void ExpectListing(const Case& c) {
        // The listing tests loop over many cases inside one test, so the trace names the case a
        // failure belongs to.
        SCOPED_TRACE(c.name);
        std::string error;
        Tokens expected = ShaderTools::Get().Assemble(c.listing, &error);
        // On failure the ASSERT returns only from ExpectListing, so the caller's loop goes on to
        // the next case.
        ASSERT_FALSE(expected.empty()) << error;
        Generated g;
        Generate(c, &g);
        Tokens actual = ToVector(g.tokens);
        // On a mismatch, both shaders are printed as disassembly and then as raw hex, which shows
        // the exact token that differs.
        EXPECT_EQ(expected, actual) << "expected:\n"
                                    << ShaderTools::Get().Disassemble(expected) << "\ngenerated:\n"
                                    << ShaderTools::Get().Disassemble(actual) << "\nexpected:" << Hex(expected)
                                    << "\ngenerated:" << Hex(actual);
        // The map must match exactly, order included, because each position is an id or its packed
        // range.
        EXPECT_EQ(c.map, ToVector(g.map));
    }
};

// Every case is checked in one test; the traces tell the failing cases apart.
TEST_F(Dx9ShaderGenTest, ListingsTokenForToken) {
    for (const Case& c : kCases)
        ExpectListing(c);
}

// kLines pairs with kUnhandled by index, so the two arrays must keep the same length and order.
TEST_F(Dx9ShaderGenTest, UnhandledPairIsLoggedAndReadsZero) {
    static const wchar_t* const kLines[] = {
        L"Unhandled vector / space combination 8, 0.",
        L"Unhandled vector / space combination 12, 5.",
        L"Unhandled vector / space combination 8, 0.",
    };
    for (size_t i = 0; i < std::size(kUnhandled); ++i) {
        // A new watch for each case makes each count cover only that case's generation, which must
        // log its line exactly once.
        LogWatch log;
        ExpectListing(kUnhandled[i]);
        EXPECT_EQ(1, log.Count(kLines[i]));
    }
}

// One Generated is reused for every case, so the map keeps growing by appending; only the log is
// checked here.
TEST_F(Dx9ShaderGenTest, HandledPairsLogNothing) {
    LogWatch log;
    Generated g;
    for (const Case& c : kCases)
        Generate(c, &g);
    EXPECT_EQ(0, log.Count(L"Unhandled vector"));
}

// The two entries placed first are still first afterwards, with the first case's map right after
// them, so the generator appends to the map instead of clearing it.
TEST_F(Dx9ShaderGenTest, ConstantMapIsAppendedTo) {
    Generated g;
    g.map.Add(48);
    g.map.Add(M(7, 1));
    Generate(kCases[0], &g);
    EXPECT_EQ((Tokens{48, M(7, 1), 5, M(0, 4), 52, M(4, 1), 4, M(5, 3)}), ToVector(g.map));
}

// The 40 prefilled tokens must be gone: the result starts with the vs_1_1 version token and ends
// with the end token.
TEST_F(Dx9ShaderGenTest, TokenArrayIsEmptiedAndKeeps512Tokens) {
    Generated g;
    for (uint32_t i = 0; i < 40; ++i)
        g.tokens.Add(0xDEADBEEF);
    Generate(kCases[1], &g);
    EXPECT_EQ(0xFFFE0101u, g.tokens[0]);
    EXPECT_EQ(0x0000FFFFu, g.tokens.Last());
    // At least 512 tokens of room are kept both when the array is reused and when it starts empty,
    // as in the call below with no sources and a null pointer.
    EXPECT_GE(g.tokens.capacity, 512u);
    Array<uint32_t> fresh;
    Array<uint32_t> map;
    Dx9ShaderGenGenerate(&fresh, &map, 0x80, 0x102, 0, nullptr, 0);
    EXPECT_GE(fresh.capacity, 512u);
}

// The pool through the building blocks: one entry per value, the sign
// kept, padded to whole registers after the blocks.
TEST_F(Dx9ShaderGenTest, PoolIsDeduplicatedPaddedAndPlacedAfterTheBlocks) {
    // Five distinct scalars make two pool registers. Block 5 takes c0 to c3 and block 48 takes c4,
    // so the pool starts at c5 and the last value, 4, fills a second register padded with zeros.
    Array<uint32_t> tokens, map;
    ::Dx9ShaderGen gen;
    Dx9ShaderGenBegin(&gen, &tokens, &map, 0, 0x102, 0);
    uint32_t block = Dx9ShaderGenBlock(&gen, 5, 4);
    // Asking for the same id and size again returns the same block and adds no second map entry,
    // as the map check at the end shows.
    EXPECT_EQ(block, Dx9ShaderGenBlock(&gen, 5, 4));  // the same block on reuse
    Dx9ShaderGenBlock(&gen, 48, 1);
    uint32_t one = Dx9ShaderGenScalar(&gen, 1.0f);
    uint32_t minusOne = Dx9ShaderGenScalar(&gen, -1.0f);
    // 1 and -1 get separate entries; the sign is part of the value.
    EXPECT_NE(one, minusOne);
    EXPECT_EQ(one, Dx9ShaderGenScalar(&gen, 1.0f));
    for (float f : {2.0f, 3.0f, 4.0f})
        Dx9ShaderGenScalar(&gen, f);
    Dx9ShaderGenFinish(&gen);
    std::string error;
    Tokens expected = ShaderTools::Get().Assemble("def c5, 1, -1, 2, 3\ndef c6, 4, 0, 0, 0\n", &error);
    // With no instructions emitted, the whole shader is the version token, the two defs and the
    // end token, which is exactly what assembling the two defs gives.
    EXPECT_EQ(expected, ToVector(tokens)) << error;
    EXPECT_EQ((Tokens{5, M(0, 4), 48, M(4, 1)}), ToVector(map));
}

// A skinned shader whose blocks fill every register below the palette
// would put the pool's defs over the bones: the pool goes after the
// palette instead.
TEST_F(Dx9ShaderGenTest, PoolNeverOverlapsTheBonePalette) {
    Array<uint32_t> tokens, map;
    ::Dx9ShaderGen gen;
    // Five bones give a palette from c53 to c67 (M(53, 15)). Blocks 2 and 6 then fill c0 to c52,
    // and the first pool register is 53 + 15 = 68.
    Dx9ShaderGenBegin(&gen, &tokens, &map, 0, 0x8006, 5);
    Dx9ShaderGenBlock(&gen, 53, 15);
    Dx9ShaderGenBlock(&gen, 2, 4);
    Dx9ShaderGenBlock(&gen, 6, 49);  // ends at 53, as far as a block may
    Dx9ShaderGenScalar(&gen, 1.0f);
    Dx9ShaderGenFinish(&gen);
    std::string error;
    EXPECT_EQ(ShaderTools::Get().Assemble("def c68, 1, 0, 0, 0\n", &error), ToVector(tokens)) << error;
    EXPECT_EQ((Tokens{53, M(53, 15), 2, M(0, 4), 6, M(4, 49)}), ToVector(map));

    // Unskinned, register 53 is free and the pool takes it.
    Dx9ShaderGenBegin(&gen, &tokens, &map, 0, 0x102, 0);
    // 53 registers of block fill c0 to c52; with no palette, c53 is the first free register.
    Dx9ShaderGenBlock(&gen, 5, 53);
    Dx9ShaderGenScalar(&gen, 1.0f);
    Dx9ShaderGenFinish(&gen);
    EXPECT_EQ(ShaderTools::Get().Assemble("def c53, 1, 0, 0, 0\n", &error), ToVector(tokens)) << error;
}

TEST_F(Dx9ShaderGenTest, ThirtyTwoTemporariesAreTheLimit) {
    Array<uint32_t> tokens, map;
    ::Dx9ShaderGen gen;
    Dx9ShaderGenBegin(&gen, &tokens, &map, 0, 0x102, 0);
    uint32_t last = 0;
    // All 32 temporaries are taken; each call returns a temporary as a source token.
    for (uint32_t i = 0; i < 32; ++i)
        last = Dx9ShaderGenTempTake(&gen);
    EXPECT_EQ(0x80E4001Fu, last);  // r31 as a source
    // Releasing r4 and taking again gives back r4, not a register above r31, so the lowest free
    // temporary is handed out first.
    Dx9ShaderGenTempRelease(&gen, 0x80E40004);
    EXPECT_EQ(0x80E40004u, Dx9ShaderGenTempTake(&gen));  // the lowest free one again
}

// The generator's own checks need no assembler: without the fixture, the
// child that each check starts does not load the shader compiler again.
TEST(Dx9ShaderGenDeathTest, BadRequestsAssert) {
    // Each request must end the process with exit code 1 and output containing "Dx9ShaderGen"; all
    // of them pass zero bones.
    static const struct {
        const char* name;
        uint32_t key;
        uint32_t format;
        std::vector<uint32_t> sources;
    } kBad[] = {
        {"HazeMode3", 0xC0, 0x102, {}},
        {"Vector14", 0x80, 0x102, {0x0E}},
        {"Vector15", 0x80, 0x102, {0x3F}},
        {"Vector13WithoutPlain13", 0x80, 0x102, {0x10D}},
        {"EightSources", 0x80, 0x102, {0, 0, 0, 0, 0, 0, 0, 0}},
        // 7 lights of each kind into both outputs, with height fog and
        // five texture matrices: more than the 53 registers below the
        // palette.
        {"BlocksPastRegister53", 0x37F, 0x112, {0x8000, 0x8000, 0x8000, 0x8000, 0x8000}},
    };
    // Each EXPECT_EXIT runs its call in a child, so one bad request does not stop the checks of
    // the ones after it.
    for (const auto& b : kBad) {
        SCOPED_TRACE(b.name);
        Array<uint32_t> tokens, map;
        EXPECT_EXIT(Dx9ShaderGenGenerate(&tokens, &map, b.key, b.format, uint32_t(b.sources.size()),
                                         b.sources.data(), 0),
                    testing::ExitedWithCode(1), "Dx9ShaderGen");
    }
}

// What runs inside EXPECT_EXIT happens only in the child, so the parent's generator keeps the
// state it had before each check and the test can go on building with it.
TEST(Dx9ShaderGenDeathTest, LimitsOfTheBuildingBlocksAssert) {
    Array<uint32_t> tokens, map;
    ::Dx9ShaderGen gen;
    Dx9ShaderGenBegin(&gen, &tokens, &map, 0, 0x102, 0);
    // Block 5 of 50 registers takes c0 to c49, so a block of 4 would end at 54, past the 53
    // registers below the palette, and must assert, while a block of 3 ends exactly at 53.
    Dx9ShaderGenBlock(&gen, 5, 50);
    EXPECT_EXIT(Dx9ShaderGenBlock(&gen, 3, 4), testing::ExitedWithCode(1), "Dx9ShaderGen");
    Dx9ShaderGenBlock(&gen, 3, 3);  // ends at 53

    // 31 takes leave r0 to r30 in use, so releasing r31, which is not taken, must assert.
    for (uint32_t i = 0; i < 31; ++i)
        Dx9ShaderGenTempTake(&gen);
    EXPECT_EXIT(Dx9ShaderGenTempRelease(&gen, 0x80E4001F), testing::ExitedWithCode(1), "Dx9ShaderGen");
    // The 32nd take is allowed and returns r31; a 33rd has no temporary left and must assert.
    Dx9ShaderGenTempTake(&gen);
    EXPECT_EXIT(Dx9ShaderGenTempTake(&gen), testing::ExitedWithCode(1), "Dx9ShaderGen");

    // 53 registers of blocks and 459 of pool make 512, the most there may be.
    for (uint32_t i = 0; i < 4 * 459; ++i)
        Dx9ShaderGenScalar(&gen, float(i + 1));
    // -1 is new to the pool and would need a 460th register; the check accepts the assertion
    // coming from either the scalar call or Finish.
    EXPECT_EXIT(
        {
            Dx9ShaderGenScalar(&gen, -1.0f);  // a 460th pool register
            Dx9ShaderGenFinish(&gen);
        },
        testing::ExitedWithCode(1), "Dx9ShaderGen");
    // In the parent the pool never received -1, so Finish succeeds and the next register is 53 +
    // 459 = 512.
    Dx9ShaderGenFinish(&gen);
    EXPECT_EQ(512u, gen.nextRegister);
}

// Wine's device parses every shader these tests generate.
TEST_F(Dx9ShaderGenTest, DeviceAcceptsEveryGeneratedShader) {
    // d3d9 is bound at run time, like the compiler, and the test stops at the first missing step.
    HMODULE d3d9 = LoadLibraryW(L"d3d9.dll");
    ASSERT_NE(nullptr, d3d9);
    using CreateFn = IDirect3D9*(WINAPI*)(UINT);
    auto create = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(d3d9, "Direct3DCreate9")));
    ASSERT_NE(nullptr, create);
    IDirect3D9* d3d = create(D3D_SDK_VERSION);
    ASSERT_NE(nullptr, d3d);

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VtDx9ShaderGenTest";
    RegisterClassW(&wc);
    // A small window is enough, because the device only needs a window to be created; nothing is
    // drawn.
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"shader generator", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, window);

    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // In windowed mode, D3DFMT_UNKNOWN lets Direct3D 9 use the desktop's format for the back
    // buffer.
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.hDeviceWindow = window;
    IDirect3DDevice9* device = nullptr;
    HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                   &pp, &device);
    ASSERT_EQ(D3D_OK, hr) << std::hex << hr;

    // The unhandled cases are included, so the shaders that write zero in place of a vector are
    // parsed by the device as well.
    std::vector<const Case*> all;
    for (const Case& c : kCases)
        all.push_back(&c);
    for (const Case& c : kUnhandled)
        all.push_back(&c);
    for (const Case* c : all) {
        SCOPED_TRACE(c->name);
        Generated g;
        Generate(*c, &g);
        IDirect3DVertexShader9* shader = nullptr;
        // The array's uint32_t tokens are passed as the DWORDs Direct3D 9 expects; the device
        // reads up to the end token that the generator writes last.
        EXPECT_EQ(D3D_OK, device->CreateVertexShader(reinterpret_cast<const DWORD*>(g.tokens.Data()), &shader));
        // Only a shader that was created is released; a failed call leaves the pointer null.
        if (shader)
            shader->Release();
    }
    // The device is released before the Direct3D object it was created from, and the window is
    // destroyed last.
    device->Release();
    d3d->Release();
    DestroyWindow(window);
}

}  // namespace
