/*
 * Computes SHA-1 and SHA-256 over streamed data, with a scalar block function for each hash and a
 * second one built on the processor's SHA instructions, chosen on each batch of blocks by
 * g_shaExtensions. ShaUpdate and ShaPad serve both hashes and call a per-hash lambda that runs
 * whole 64-byte blocks. The context's bitCount both measures the message and tells how full its
 * 64-byte buffer is. SHA-1 keeps its running words in the caller's digest and loads and stores
 * them around every batch, while SHA-256 keeps them in the context and writes the digest only at
 * the end. The Buffers functions run init, one update per buffer and final in a single call.
 */
#include "CptSha.h"
#include "CptLocal.h"
#include "EdError.h"
#include <cpuid.h>
#include <cstring>
#include <immintrin.h>

using namespace CptSha;

// n must lie in 1..31, or one shift would cover the whole word. Every caller passes a constant in
// that range.
static inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
static inline uint32_t Ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Reads big-endian whatever the host order or the pointer's alignment: bytes 01 02 03 04 give
// 0x01020304.
static inline uint32_t LoadBe(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

static inline void StoreBe(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The plain forms keep the message schedule in a ring of 16 words, each
// word made just before the round that needs it, and rotate the state's
// names instead of moving values: the rounds stay scalar, and the compiler
// has no long expansion loop to turn into vector code that stalls.
#define SHA1_ROUND(a, b, c, d, e, f, k, wi) \
    e += Rol(a, 5) + (f) + (k) + (wi);      \
    b = Rol(b, 30);
// Builds schedule word i in place of word i-16 from words i-3, i-8 and i-14, all taken modulo 16.
// For i = 16 it reads w[13], w[8], w[2] and w[0], then overwrites w[0].
#define SHA1_NEXT(i) \
    (w[(i) & 15] = Rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
// Each round adds into the slot that plays e and rotates b, and the next round receives the names
// shifted by one. After five rounds every name is back in its starting role, so the call sites can
// follow one another with no moves.
#define SHA1_FIVE(i, F, k, W)               \
    SHA1_ROUND(a, b, c, d, e, F(b, c, d), k, W(i)) \
    SHA1_ROUND(e, a, b, c, d, F(a, b, c), k, W(i + 1)) \
    SHA1_ROUND(d, e, a, b, c, F(e, a, b), k, W(i + 2)) \
    SHA1_ROUND(c, d, e, a, b, F(d, e, a), k, W(i + 3)) \
    SHA1_ROUND(b, c, d, e, a, F(c, d, e), k, W(i + 4))
// Both selection forms give the same bits as the textbook formulas with fewer operations: CH picks
// y where x is set and z elsewhere, and MAJ takes the majority of the three.
#define SHA1_CH(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define SHA1_PARITY(x, y, z) ((x) ^ (y) ^ (z))
#define SHA1_MAJ(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
#define SHA1_LOADED(i) w[i]

// Runs count consecutive 64-byte blocks and leaves the five chaining words updated in h.
static void Sha1BlocksPlain(uint32_t* h, const uint8_t* block, uint32_t count) {
    for (; count; --count, block += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = LoadBe(block + 4 * i);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        // Rounds 0 to 14 read the loaded words. Round 15 is written out on its own because a
        // five-round group starting at 15 would mix the loaded w[15] with schedule words 16 to 19,
        // which must be computed.
        SHA1_FIVE(0, SHA1_CH, 0x5A827999, SHA1_LOADED)
        SHA1_FIVE(5, SHA1_CH, 0x5A827999, SHA1_LOADED)
        SHA1_FIVE(10, SHA1_CH, 0x5A827999, SHA1_LOADED)
        SHA1_ROUND(a, b, c, d, e, SHA1_CH(b, c, d), 0x5A827999, w[15])
        SHA1_ROUND(e, a, b, c, d, SHA1_CH(a, b, c), 0x5A827999, SHA1_NEXT(16))
        SHA1_ROUND(d, e, a, b, c, SHA1_CH(e, a, b), 0x5A827999, SHA1_NEXT(17))
        SHA1_ROUND(c, d, e, a, b, SHA1_CH(d, e, a), 0x5A827999, SHA1_NEXT(18))
        SHA1_ROUND(b, c, d, e, a, SHA1_CH(c, d, e), 0x5A827999, SHA1_NEXT(19))
#pragma GCC unroll 4
        for (int i = 20; i < 40; i += 5) {
            // From round 20 on every round computes its schedule word, so each group of five can
            // take SHA1_NEXT whole.
            SHA1_FIVE(i, SHA1_PARITY, 0x6ED9EBA1, SHA1_NEXT)
        }
#pragma GCC unroll 4
        for (int i = 40; i < 60; i += 5) {
            SHA1_FIVE(i, SHA1_MAJ, 0x8F1BBCDC, SHA1_NEXT)
        }
#pragma GCC unroll 4
        for (int i = 60; i < 80; i += 5) {
            SHA1_FIVE(i, SHA1_PARITY, 0xCA62C1D6, SHA1_NEXT)
        }
        // Feeding the block's input words forward into its result makes each block build on the
        // last.
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
}

// One constant for each of the 64 rounds. The plain path indexes it per round, and the extension
// path reads four at a time for each step.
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

// t1 enters d, which takes the role of the new e, and the result is written into h, which takes
// the role of the new a. SHA256_EIGHT rotates the names so that no values move.
#define SHA256_ROUND(a, b, c, d, e, f, g, h, i, W)                                        \
    {                                                                                     \
        uint32_t t1 = h + (Ror(e, 6) ^ Ror(e, 11) ^ Ror(e, 25)) + (g ^ (e & (f ^ g))) +   \
                      kSha256K[i] + W(i);                                                 \
        d += t1;                                                                          \
        h = t1 + (Ror(a, 2) ^ Ror(a, 13) ^ Ror(a, 22)) + ((a & b) | (c & (a | b)));       \
    }
// Adds to the old word i-16, already in the slot, the sigma terms of words i-2 and i-15 and the
// plain word i-7, all modulo 16. For i = 16 that is w[0] += s1(w[14]) + w[9] + s0(w[1]).
#define SHA256_NEXT(i)                                                                          \
    (w[(i) & 15] += (Ror(w[((i) + 14) & 15], 17) ^ Ror(w[((i) + 14) & 15], 19) ^ (w[((i) + 14) & 15] >> 10)) + \
                    w[((i) + 9) & 15] +                                                         \
                    (Ror(w[((i) + 1) & 15], 7) ^ Ror(w[((i) + 1) & 15], 18) ^ (w[((i) + 1) & 15] >> 3)))
#define SHA256_LOADED(i) w[(i) & 15]
#define SHA256_EIGHT(i, W)                          \
    SHA256_ROUND(a, b, c, d, e, f, g, h, i, W)     \
    SHA256_ROUND(h, a, b, c, d, e, f, g, i + 1, W) \
    SHA256_ROUND(g, h, a, b, c, d, e, f, i + 2, W) \
    SHA256_ROUND(f, g, h, a, b, c, d, e, i + 3, W) \
    SHA256_ROUND(e, f, g, h, a, b, c, d, i + 4, W) \
    SHA256_ROUND(d, e, f, g, h, a, b, c, i + 5, W) \
    SHA256_ROUND(c, d, e, f, g, h, a, b, i + 6, W) \
    SHA256_ROUND(b, c, d, e, f, g, h, a, i + 7, W)

// Runs count 64-byte blocks into the eight state words held in host order.
static void Sha256BlocksPlain(uint32_t* state, const uint8_t* block, uint32_t count) {
    for (; count; --count, block += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = LoadBe(block + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        // Rounds 0 to 15 use the loaded words. The loop covers rounds 16 to 63, eight per pass,
        // six passes in all.
        SHA256_EIGHT(0, SHA256_LOADED)
        SHA256_EIGHT(8, SHA256_LOADED)
#pragma GCC unroll 6
        for (int i = 16; i < 64; i += 8) {
            SHA256_EIGHT(i, SHA256_NEXT)
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

// The processor's SHA instructions, where it has them. They are chosen at
// run time and compiled for that target alone, so the rest of the program
// still runs on processors without them (the client is a 32-bit program:
// nothing here needs 64-bit registers). The 32-bit system promises callers
// only a 4-byte aligned stack: the entry realigns it for vector spills.
#define SHA_TARGET __attribute__((target("sha,sse4.1,ssse3,sse2"), force_align_arg_pointer))

// Reaches the same result as Sha1BlocksPlain, holding a, b, c, d in one vector and e in the top
// lane of another.
SHA_TARGET static void Sha1BlocksExt(uint32_t* h, const uint8_t* block, uint32_t count) {
    const __m128i swap = _mm_set_epi64x(0x0001020304050607ll, 0x08090a0b0c0d0e0fll);
    // Reversing the lane order puts a in the top lane, where the round instructions want it.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(h[4]), 0, 0, 0);
    for (; count; --count, block += 64) {
        // Kept so the block's input can be added back at the end.
        const __m128i abcdSaved = abcd, eSaved = e0;
        __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), swap);
        __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16)), swap);
        __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 32)), swap);
        __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 48)), swap);
        __m128i e1;
        // Four rounds per step. Step g takes schedule words from m[g % 4]
        // and advances the schedule: m[g+1] is finished, m[g+2] takes its
        // XOR, m[g+3] its first half.
#define SHA1_STEP(f, eIn, eOut, cur, next1, next2, next3, finish, mix, start) \
    eIn = _mm_sha1nexte_epu32(eIn, cur);                                     \
    eOut = abcd;                                                             \
    if (finish)                                                              \
        next1 = _mm_sha1msg2_epu32(next1, cur);                              \
    abcd = _mm_sha1rnds4_epu32(abcd, eIn, f);                                \
    if (start)                                                               \
        next3 = _mm_sha1msg1_epu32(next3, cur);                              \
    if (mix)                                                                 \
        next2 = _mm_xor_si128(next2, cur);
        // Before the first step there is no earlier abcd for sha1nexte to rotate, so e is added
        // straight onto the first four schedule words.
        e0 = _mm_add_epi32(e0, m0);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        // Each step is four rounds, and the first argument selects the round function and constant
        // in turn. The lone first call plus four steps with 0 make 20 rounds, then five steps each
        // take 1, 2 and 3, for 80 rounds in all. The flags switch off schedule work that would
        // only produce words past round 79, or that needs words not made yet.
        SHA1_STEP(0, e1, e0, m1, m2, m3, m0, false, false, true)
        SHA1_STEP(0, e0, e1, m2, m3, m0, m1, false, true, true)
        SHA1_STEP(0, e1, e0, m3, m0, m1, m2, true, true, true)
        SHA1_STEP(0, e0, e1, m0, m1, m2, m3, true, true, true)
        SHA1_STEP(1, e1, e0, m1, m2, m3, m0, true, true, true)
        SHA1_STEP(1, e0, e1, m2, m3, m0, m1, true, true, true)
        SHA1_STEP(1, e1, e0, m3, m0, m1, m2, true, true, true)
        SHA1_STEP(1, e0, e1, m0, m1, m2, m3, true, true, true)
        SHA1_STEP(1, e1, e0, m1, m2, m3, m0, true, true, true)
        SHA1_STEP(2, e0, e1, m2, m3, m0, m1, true, true, true)
        SHA1_STEP(2, e1, e0, m3, m0, m1, m2, true, true, true)
        SHA1_STEP(2, e0, e1, m0, m1, m2, m3, true, true, true)
        SHA1_STEP(2, e1, e0, m1, m2, m3, m0, true, true, true)
        SHA1_STEP(2, e0, e1, m2, m3, m0, m1, true, true, true)
        SHA1_STEP(3, e1, e0, m3, m0, m1, m2, true, true, true)
        SHA1_STEP(3, e0, e1, m0, m1, m2, m3, true, true, true)
        SHA1_STEP(3, e1, e0, m1, m2, m3, m0, true, true, false)
        SHA1_STEP(3, e0, e1, m2, m3, m0, m1, true, false, false)
        SHA1_STEP(3, e1, e0, m3, m0, m1, m2, false, false, false)
#undef SHA1_STEP
        e0 = _mm_sha1nexte_epu32(e0, eSaved);
        // The line above has already folded the saved e into e0, so adding the saved abcd
        // completes the feed-forward for this block.
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    // The lane order goes back to the array order of h, and e comes from lane 3, where the
    // instructions leave it.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
    h[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

// Reaches the same result as Sha256BlocksPlain, holding the state in two vectors as the
// instructions require.
SHA_TARGET static void Sha256BlocksExt(uint32_t* state, const uint8_t* block, uint32_t count) {
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
    // The instructions keep the state as ABEF and CDGH.
    __m128i t = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i s1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    // s0 ends up holding ABEF and s1 CDGH, taken from the two host-order halves of state.
    __m128i s0 = _mm_alignr_epi8(t, s1, 8);
    s1 = _mm_blend_epi16(s1, t, 0xF0);
    for (; count; --count, block += 64) {
        const __m128i s0Saved = s0, s1Saved = s1;
        __m128i m[4];
        for (int i = 0; i < 4; ++i)
            m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), swap);
        // Four rounds per step; step g takes schedule words from m[g % 4],
        // finishes m[g+1] and starts m[g-1] for the steps ahead.
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            __m128i& cur = m[g & 3];
            // Schedule words plus round constants for rounds 4g to 4g+3.
            __m128i x = _mm_add_epi32(cur, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256K + 4 * g)));
            // Each sha256rnds2 runs two rounds on the low two words of x, so the shuffle below
            // feeds the high two to the second call.
            s1 = _mm_sha256rnds2_epu32(s1, s0, x);
            // Step g completes the words for step g+1. The last words, those for step 15, are
            // completed at g = 14, and the first completion, at g = 3, needs the words begun at g
            // = 1. The bounds leave out completions and starts that would only produce words past
            // round 63.
            if (g >= 3 && g <= 14) {
                __m128i& next = m[(g + 1) & 3];
                next = _mm_add_epi32(next, _mm_alignr_epi8(cur, m[(g + 3) & 3], 4));
                next = _mm_sha256msg2_epu32(next, cur);
            }
            s0 = _mm_sha256rnds2_epu32(s0, s1, _mm_shuffle_epi32(x, 0x0E));
            if (g >= 1 && g <= 12)
                m[(g + 3) & 3] = _mm_sha256msg1_epu32(m[(g + 3) & 3], cur);
        }
        s0 = _mm_add_epi32(s0, s0Saved);
        s1 = _mm_add_epi32(s1, s1Saved);
    }
    // Reverses the ABEF and CDGH packing into host-order a..d and e..h.
    t = _mm_shuffle_epi32(s0, 0x1B);
    s1 = _mm_shuffle_epi32(s1, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(t, s1, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(s1, t, 8));
}

// Requires SSSE3 and SSE4.1 from cpuid leaf 1 and the SHA bit from leaf 7, subleaf 0. A leaf the
// processor lacks counts as no support.
static bool ShaHasExtensions() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3))
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
}

// Decided once: the processor does not change under a running program.
static bool g_shaExtensions = ShaHasExtensions();

// Turning the extensions on is honoured only where the processor has them: on a host without them,
// passing true still leaves the plain code in use.
bool CptShaSetExtensions(bool use) {
    bool was = g_shaExtensions;
    g_shaExtensions = use && ShaHasExtensions();
    return was;
}

// SHA-1 keeps its state in the caller's digest, big-endian between calls.
static void Sha1Blocks(uint8_t* digest, const uint8_t* block, uint32_t count) {
    // The digest holds the words big-endian between calls, so each batch loads them and stores
    // them back.
    uint32_t h[5];
    for (int i = 0; i < 5; ++i)
        h[i] = LoadBe(digest + 4 * i);
    (g_shaExtensions ? Sha1BlocksExt : Sha1BlocksPlain)(h, block, count);
    for (int i = 0; i < 5; ++i)
        StoreBe(digest + 4 * i, h[i]);
}

static void Sha256Blocks(uint32_t* state, const uint8_t* block, uint32_t count) {
    (g_shaExtensions ? Sha256BlocksExt : Sha256BlocksPlain)(state, block, count);
}

// Shared by both hashes: fill the partial block first, then run whole
// blocks straight from the caller's data, then keep the tail.
template <class BlockFn>
static void ShaUpdate(uint64_t* bitCount, uint8_t* buffer, const void* data, uint32_t length, BlockFn block) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Bytes already waiting in the buffer come from the count before this call. Example: 10 bytes
    // waiting and length 100. Then 54 bytes fill the buffer and it runs as one block, the
    // remaining 46 are fewer than 64 and go to the buffer, and the new count of 110 bytes again
    // gives 46 as the fill.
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
        block(buffer, 1);
    }
    if (length >= 64) {
        block(bytes, length / 64);
        bytes += length & ~63u;
        length &= 63;
    }
    if (length)
        memcpy(buffer, bytes, length);
}

template <class BlockFn>
static void ShaPad(uint64_t bitCount, uint8_t* buffer, BlockFn block) {
    // used is the message length modulo 64, and the 0x80 byte always fits because used is at most
    // 63.
    uint32_t used = uint32_t(bitCount >> 3) & 63;
    buffer[used++] = 0x80;
    // When fewer than 8 bytes remain for the length, the padding spills into a further block. With
    // 55 bytes waiting, 0x80 lands at 55 and the length fits. With 56 waiting, used becomes 57 and
    // a whole extra block is needed.
    if (used > 56) {
        memset(buffer + used, 0, 64 - used);
        block(buffer, 1);
        used = 0;
    }
    memset(buffer + used, 0, 56 - used);
    // The 64-bit bit count goes out big-endian, high word first.
    StoreBe(buffer + 56, uint32_t(bitCount >> 32));
    StoreBe(buffer + 60, uint32_t(bitCount));
    block(buffer, 1);
}

// The initial words go straight into the caller's digest, which from now on serves as the running
// state.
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
              [digest](const uint8_t* block, uint32_t count) { Sha1Blocks(digest, block, count); });
}

// After the padding, the digest already holds the result, so nothing more needs storing.
void CptShaFinal(CSha1* context) {
    ASSERT(context && context->digest);
    uint8_t* digest = context->digest;
    ShaPad(context->bitCount, context->block, [digest](const uint8_t* block, uint32_t count) { Sha1Blocks(digest, block, count); });
}

void CptSha256Init(CSha256* context) {
    ASSERT(context);
    static constexpr uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    context->bitCount = 0;
    // The state is kept in host order, so a plain copy is enough here, and the byte order is fixed
    // only in CptSha256Final.
    memcpy(context->state, kInit, sizeof(kInit));
}

void CptSha256Update(CSha256* context, const void* data, uint32_t length) {
    ASSERT(context);
    ASSERT(data || !length);
    uint32_t* state = context->state;
    ShaUpdate(&context->bitCount, context->block, data, length,
              [state](const uint8_t* block, uint32_t count) { Sha256Blocks(state, block, count); });
}

void CptSha256Final(CSha256* context, void* digest) {
    ASSERT(context && digest);
    uint32_t* state = context->state;
    ShaPad(context->bitCount, context->block, [state](const uint8_t* block, uint32_t count) { Sha256Blocks(state, block, count); });
    // Each state word goes out big-endian to make the 32-byte digest.
    for (int i = 0; i < 8; ++i)
        StoreBe(static_cast<uint8_t*>(digest) + 4 * i, state[i]);
}

// digest must hold 20 bytes. It doubles as the running state until CptShaFinal.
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
