#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Shader program blobs as the device's shader cache and "DX9S" chunks hold
// them: kind, size, token count and offset, constant count, register-word
// and name offsets (each counted from its own field), then the tokens, the
// register words, the name offsets and the names.
struct Dx9ProgramConstant {
    uint32_t registerWord;  // first register | count << 16
    std::string name;
};

inline std::vector<uint8_t> Dx9WriteProgram(const std::vector<uint32_t>& tokens,
                                            const std::vector<Dx9ProgramConstant>& constants, uint32_t kind = 0) {
    uint32_t n = uint32_t(tokens.size()), m = uint32_t(constants.size());
    uint32_t tokensAt = 28, registersAt = tokensAt + 4 * n, offsetsAt = registersAt + 4 * m, namesAt = offsetsAt + 4 * m;
    std::vector<uint8_t> blob(namesAt);
    auto put = [&blob](uint32_t at, uint32_t value) { memcpy(&blob[at], &value, 4); };
    put(0, kind);
    put(8, n);
    put(12, tokensAt - 12);
    put(16, m);
    put(20, registersAt - 20);
    put(24, offsetsAt - 24);
    for (uint32_t i = 0; i < n; ++i)
        put(tokensAt + 4 * i, tokens[i]);
    for (uint32_t i = 0; i < m; ++i) {
        put(registersAt + 4 * i, constants[i].registerWord);
        uint32_t at = uint32_t(blob.size());
        put(offsetsAt + 4 * i, at - (offsetsAt + 4 * i));
        blob.insert(blob.end(), constants[i].name.begin(), constants[i].name.end());
        blob.push_back(0);
    }
    while (blob.size() % 4)
        blob.push_back(0);
    put(4, uint32_t(blob.size() - 8));
    return blob;
}

// ps_1_1: mov r0, c0.
inline std::vector<uint32_t> Dx9PixelTokensMovC0() { return {0xFFFF0101, 0x00000001, 0x800F0000, 0xA0E40000, 0x0000FFFF}; }
// ps_1_1: mov r0, c1.
inline std::vector<uint32_t> Dx9PixelTokensMovC1() { return {0xFFFF0101, 0x00000001, 0x800F0000, 0xA0E40001, 0x0000FFFF}; }
