#pragma once
#include <cstdint>

// One numbering of the algorithms for the whole system.
enum CptKind : uint32_t {
    kCptSha1 = 0,
    kCptSha256 = 1,
    kCptRc4 = 2,
};

namespace CptApi {

struct CBuffer {
    uint32_t length;
    const void* data;
};

}  // namespace CptApi

// Digest of the concatenated buffers: 20 bytes for SHA-1, 32 for SHA-256.
// Any other kind is a bug in the caller. Buffers of length 0 may be null.
void CptHash(uint32_t kind, void* digest, uint32_t count, const uint32_t lengths[], const void* const buffers[]);
void CptHashBuffer(uint32_t kind, void* digest, CptApi::CBuffer buffer);
