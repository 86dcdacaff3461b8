/*
 * Checks the shader programs stored in each post-process material image against the tokens that
 * D3DAssemble, loaded at run time from d3dcompiler_47.dll, makes from that pass's text. An image
 * must begin with its 8-byte header and carry a GRMT chunk and a DX9S chunk. In the DX9S chunk's
 * program table, index 0 is the pixel program and index 1 the vertex program. The helpers read
 * 32-bit words with memcpy and follow offsets that count from their own field.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <d3dcommon.h>
#include <cstring>
#include <string>
#include <vector>

#include "PostProcMaterials.inc"
#include "PostProcPassText.inc"

// The pass materials' shader tokens, against what Direct3D's own assembler
// (d3dcompiler, D3DAssemble) makes of the same program text.
namespace {

using AssembleProc = HRESULT(WINAPI*)(const void* data, SIZE_T size, const char* name, const void* defines,
                                      void* include, UINT flags, ID3DBlob** shader, ID3DBlob** errors);

// memcpy allows fields that are not 4-byte aligned.
uint32_t Word(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
// An offset field counts from itself.
const uint8_t* Follow(const uint8_t* field) { return field + int32_t(Word(field)); }

// The chunk of the tag in a material image, or null.
const uint8_t* FindChunk(const uint8_t* image, uint32_t size, const char* tag) {
    // Chunks start after the 8-byte header, each with a 4-byte tag and a 4-byte length, so a chunk
    // at 8 with length 16 puts the next one at 32; the loop stops once fewer than 8 bytes remain.
    for (uint32_t at = 8; at + 8 <= size; at += 8 + Word(image + at + 4))
        if (!memcmp(image + at, tag, 4))
            return image + at;
    return nullptr;
}

std::vector<uint32_t> ProgramTokens(const uint8_t* chunk, uint32_t index) {
    // The word at offset 16 is the chunk's program count.
    EXPECT_LT(index, Word(chunk + 16));
    // Offset 20 leads to a table of 4-byte self-relative offsets, and the one at index leads to
    // the program's record.
    const uint8_t* record = Follow(Follow(chunk + 20) + 4 * index);
    // In the record, offset 12 leads to the tokens and the word at offset 8 is their count.
    const uint8_t* tokens = Follow(record + 12);
    std::vector<uint32_t> out(Word(record + 8));
    memcpy(out.data(), tokens, 4 * out.size());
    return out;
}

std::vector<uint32_t> Assemble(AssembleProc assemble, const char* text) {
    ID3DBlob* shader = nullptr;
    ID3DBlob* errors = nullptr;
    HRESULT hr = assemble(text, strlen(text), nullptr, nullptr, nullptr, 0, &shader, &errors);
    // The error text is copied before the blob is released, so it can be printed if the result is
    // not S_OK.
    std::string message = errors ? std::string(static_cast<const char*>(errors->GetBufferPointer()),
                                               errors->GetBufferSize())
                                 : std::string();
    if (errors)
        errors->Release();
    EXPECT_EQ(S_OK, hr) << message;
    std::vector<uint32_t> out;
    if (shader) {
        // Dividing the byte size by 4 drops any trailing partial word.
        out.resize(shader->GetBufferSize() / 4);
        memcpy(out.data(), shader->GetBufferPointer(), 4 * out.size());
        shader->Release();
    }
    // Stays empty when no shader came back, so the comparison with the stored tokens fails.
    return out;
}

}  // namespace

TEST(PostProcPasses, TokensMatchDirect3DsAssembler) {
    HMODULE module = LoadLibraryW(L"d3dcompiler_47.dll");
    ASSERT_NE(nullptr, module);
    // The cast goes through void* to turn the FARPROC into the assembler's signature.
    auto assemble = reinterpret_cast<AssembleProc>(reinterpret_cast<void*>(GetProcAddress(module, "D3DAssemble")));
    ASSERT_NE(nullptr, assemble);
    for (const PostProcPassText& pass : kPostProcPassTexts) {
        SCOPED_TRACE(pass.name);
        ASSERT_EQ(0, memcmp(pass.image, "AMAT\4\0\0\0", 8));
        ASSERT_NE(nullptr, FindChunk(pass.image, pass.size, "GRMT"));
        const uint8_t* chunk = FindChunk(pass.image, pass.size, "DX9S");
        ASSERT_NE(nullptr, chunk);
        EXPECT_EQ(Assemble(assemble, pass.pixel), ProgramTokens(chunk, 0));
        EXPECT_EQ(Assemble(assemble, pass.vertex), ProgramTokens(chunk, 1));
    }
    FreeLibrary(module);
}
