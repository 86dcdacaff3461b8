#pragma once
#include <cstdint>

// SHA-1 and SHA-256 as published: big-endian words, padding with 0x80,
// zeros and the 64-bit big-endian bit length. Contexts are plain records
// the caller owns; no function keeps any state of its own, so any thread
// may hash with its own context.
namespace CptSha {

constexpr uint32_t kSha1DigestSize = 20;
constexpr uint32_t kSha256DigestSize = 32;

// The SHA-1 state words live in the caller's 20-byte digest while the hash
// runs, already in the digest's big-endian form, so the context points at
// it and the final step only pads.
struct CSha1 {
    uint64_t bitCount;
    uint8_t block[64];
    uint8_t* digest;
};

struct CSha256 {
    uint64_t bitCount;
    uint8_t block[64];
    uint32_t state[8];
};

}  // namespace CptSha

// digest (20 bytes) must stay valid until CptShaFinal.
void CptShaInit(CptSha::CSha1* context, void* digest);
void CptShaUpdate(CptSha::CSha1* context, const void* data, uint32_t length);
// Writes the 20-byte digest into the buffer given to CptShaInit.
void CptShaFinal(CptSha::CSha1* context);

void CptSha256Init(CptSha::CSha256* context);
void CptSha256Update(CptSha::CSha256* context, const void* data, uint32_t length);
void CptSha256Final(CptSha::CSha256* context, void* digest);

// Init, one update per buffer, final. Buffers of length 0 may be null.
void CptSha1Buffers(void* digest, uint32_t count, const uint32_t lengths[], const void* const buffers[]);
void CptSha256Buffers(void* digest, uint32_t count, const uint32_t lengths[], const void* const buffers[]);
