#pragma once
#include "Array.h"
#include "Handle.h"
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

// A cipher key: a typed handle of type "HCryptKey" whose object holds the
// stream state, so successive CptCrypt calls continue one stream. One thread
// uses a key at a time. Closed with HandleClose.
using HCryptKey = HHandle;
constexpr uint32_t kCptKeyAccess = HandleKey('c', 'r', 'y', 'p');

// kind must be kCptRc4; the key bytes (length at least 1) are not kept.
HCryptKey CptKeyCreate(uint32_t kind, uint32_t length, const void* key);
// out is resized to length bytes and receives data XOR the next length
// bytes of the key's stream.
void CptCrypt(HCryptKey key, Array<uint8_t>* out, uint32_t length, const void* data);
// Folds key bytes of any length to 20: out[i] = key[i mod length] for i
// below 20, then key[i] for i from 20 on is XORed into out[i mod 20]; the 20
// bytes then go through CptKeyMix. kind must be kCptRc4.
void CptKeyFold(uint32_t kind, uint32_t length, const void* key, Array<uint8_t>* out);
// The fixed mixing step of the folded key, in place. Protected text records
// are enciphered with keys made through it, so it is part of their format
// and must never change: the 20 bytes as five little-endian words
// v0..v4 go through ten rounds of
//   t = rol(v0, 5) + (v1 ^ v2 ^ v3) + v4 + K[round mod 4]
//   (v0, v1, v2, v3, v4) = (t, v0, rol(v1, 30), v2, v3)
// with K = {0x7A3C19E5, 0x2B8D64F1, 0xC5E0937B, 0x91F24D6A}; each result word
// is then added to its input word (modulo 2^32) and stored little-endian.
void CptKeyMix(uint8_t bytes[20]);
