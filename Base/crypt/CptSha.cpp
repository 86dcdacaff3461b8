#include "CptSha.h"
#include "EdError.h"
#include <cstring>

using namespace CptSha;

static inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
static inline uint32_t Ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

static inline uint32_t LoadBe(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

static inline void StoreBe(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

static void Sha1Block(uint8_t* digest, const uint8_t* block) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = LoadBe(block + 4 * i);
    for (int i = 16; i < 80; ++i)
        w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t h[5];
    for (int i = 0; i < 5; ++i)
        h[i] = LoadBe(digest + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    // One loop per round function keeps the choice out of the inner loop.
    auto step = [&](uint32_t f, uint32_t k, uint32_t wi) {
        uint32_t t = Rol(a, 5) + f + e + k + wi;
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = t;
    };
    for (int i = 0; i < 20; ++i)
        step((b & c) | (~b & d), 0x5A827999, w[i]);
    for (int i = 20; i < 40; ++i)
        step(b ^ c ^ d, 0x6ED9EBA1, w[i]);
    for (int i = 40; i < 60; ++i)
        step((b & c) | (b & d) | (c & d), 0x8F1BBCDC, w[i]);
    for (int i = 60; i < 80; ++i)
        step(b ^ c ^ d, 0xCA62C1D6, w[i]);
    StoreBe(digest + 0, h[0] + a);
    StoreBe(digest + 4, h[1] + b);
    StoreBe(digest + 8, h[2] + c);
    StoreBe(digest + 12, h[3] + d);
    StoreBe(digest + 16, h[4] + e);
}

static constexpr uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

static void Sha256Block(uint32_t* h, const uint8_t* block) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = LoadBe(block + 4 * i);
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = Ror(w[i - 15], 7) ^ Ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = Ror(w[i - 2], 17) ^ Ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t t1 = hh + (Ror(e, 6) ^ Ror(e, 11) ^ Ror(e, 25)) + ((e & f) ^ (~e & g)) + kSha256K[i] + w[i];
        uint32_t t2 = (Ror(a, 2) ^ Ror(a, 13) ^ Ror(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        hh = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
}

// Shared by both hashes: fill the partial block first, then run whole
// blocks straight from the caller's data, then keep the tail.
template <class BlockFn>
static void ShaUpdate(uint64_t* bitCount, uint8_t* buffer, const void* data, uint32_t length, BlockFn block) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t used = uint32_t(*bitCount >> 3) & 63;
    *bitCount += uint64_t(length) << 3;
    if (used) {
        uint32_t take = 64 - used < length ? 64 - used : length;
        memcpy(buffer + used, bytes, take);
        used += take;
        bytes += take;
        length -= take;
        if (used < 64)
            return;
        block(buffer);
    }
    for (; length >= 64; bytes += 64, length -= 64)
        block(bytes);
    if (length)
        memcpy(buffer, bytes, length);
}

template <class BlockFn>
static void ShaPad(uint64_t bitCount, uint8_t* buffer, BlockFn block) {
    uint32_t used = uint32_t(bitCount >> 3) & 63;
    buffer[used++] = 0x80;
    if (used > 56) {
        memset(buffer + used, 0, 64 - used);
        block(buffer);
        used = 0;
    }
    memset(buffer + used, 0, 56 - used);
    StoreBe(buffer + 56, uint32_t(bitCount >> 32));
    StoreBe(buffer + 60, uint32_t(bitCount));
    block(buffer);
}

void CptShaInit(CSha1* context, void* digest) {
    ASSERT(context && digest);
    static constexpr uint32_t kInit[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    context->bitCount = 0;
    context->digest = static_cast<uint8_t*>(digest);
    for (int i = 0; i < 5; ++i)
        StoreBe(context->digest + 4 * i, kInit[i]);
}

void CptShaUpdate(CSha1* context, const void* data, uint32_t length) {
    ASSERT(context && context->digest);
    ASSERT(data || !length);
    uint8_t* digest = context->digest;
    ShaUpdate(&context->bitCount, context->block, data, length,
              [digest](const uint8_t* block) { Sha1Block(digest, block); });
}

void CptShaFinal(CSha1* context) {
    ASSERT(context && context->digest);
    uint8_t* digest = context->digest;
    ShaPad(context->bitCount, context->block, [digest](const uint8_t* block) { Sha1Block(digest, block); });
}

void CptSha256Init(CSha256* context) {
    ASSERT(context);
    static constexpr uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    context->bitCount = 0;
    memcpy(context->state, kInit, sizeof(kInit));
}

void CptSha256Update(CSha256* context, const void* data, uint32_t length) {
    ASSERT(context);
    ASSERT(data || !length);
    uint32_t* state = context->state;
    ShaUpdate(&context->bitCount, context->block, data, length,
              [state](const uint8_t* block) { Sha256Block(state, block); });
}

void CptSha256Final(CSha256* context, void* digest) {
    ASSERT(context && digest);
    uint32_t* state = context->state;
    ShaPad(context->bitCount, context->block, [state](const uint8_t* block) { Sha256Block(state, block); });
    for (int i = 0; i < 8; ++i)
        StoreBe(static_cast<uint8_t*>(digest) + 4 * i, state[i]);
}

void CptSha1Buffers(void* digest, uint32_t count, const uint32_t lengths[], const void* const buffers[]) {
    ASSERT(lengths || !count);
    ASSERT(buffers || !count);
    CSha1 context;
    CptShaInit(&context, digest);
    for (uint32_t i = 0; i < count; ++i)
        CptShaUpdate(&context, buffers[i], lengths[i]);
    CptShaFinal(&context);
}

void CptSha256Buffers(void* digest, uint32_t count, const uint32_t lengths[], const void* const buffers[]) {
    ASSERT(lengths || !count);
    ASSERT(buffers || !count);
    CSha256 context;
    CptSha256Init(&context);
    for (uint32_t i = 0; i < count; ++i)
        CptSha256Update(&context, buffers[i], lengths[i]);
    CptSha256Final(&context, digest);
}
