#include "Crc.h"
#include "CrcLocal.h"
#include "EdError.h"
#include <array>
#include <cpuid.h>
#include <immintrin.h>

// Built by the compiler: no start-up order to get wrong, and any thread may
// call CrcCompute without a lock. Table 0 is the byte table of the
// polynomial; table k advances a byte's remainder through k more zero
// bytes, so that eight bytes fold in with eight independent lookups.
static constexpr auto kTables = [] {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        t[0][i] = c;
    }
    for (uint32_t k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}();

static inline uint32_t CrcLoad(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The running remainder, not inverted: the tables' own form.
static uint32_t CrcTableRun(uint32_t crc, const uint8_t* p, uint32_t length) {
    for (; length >= 8; length -= 8, p += 8) {
        uint32_t low = crc ^ CrcLoad(p);
        uint32_t high = CrcLoad(p + 4);
        crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^
              kTables[5][(low >> 16) & 0xFF] ^ kTables[4][low >> 24] ^
              kTables[3][high & 0xFF] ^ kTables[2][(high >> 8) & 0xFF] ^
              kTables[1][(high >> 16) & 0xFF] ^ kTables[0][high >> 24];
    }
    for (; length; --length)
        crc = kTables[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Carry-less multiplication folds 16 bytes at a time into a 128-bit
// remainder that the polynomial leaves congruent to the data: each pair of
// constants is x^(d+32) and x^(d-32) modulo the polynomial, bit-reflected
// and shifted by one, for a fold across d bits (512 with four lanes, 128
// with one). The folded 16 bytes then go through the tables like data.
// length is a multiple of 16, at least 64.
// The 32-bit system promises callers only a 4-byte aligned stack: the entry
// realigns it for the vector registers the compiler may spill.
#define CRC_FOLD_TARGET __attribute__((target("pclmul,sse2")))

CRC_FOLD_TARGET static inline __m128i CrcLoad16(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

CRC_FOLD_TARGET static inline __m128i CrcFold(__m128i x, __m128i k, __m128i next) {
    __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

CRC_FOLD_TARGET __attribute__((force_align_arg_pointer)) static uint32_t CrcFoldRun(uint32_t crc, const uint8_t* p, uint32_t length) {
    const __m128i k512 = _mm_set_epi64x(0x1C6E41596ll, 0x154442BD4ll);
    const __m128i k128 = _mm_set_epi64x(0x0CCAA009Ell, 0x1751997D0ll);
    __m128i x0 = _mm_xor_si128(CrcLoad16(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x1 = CrcLoad16(p + 16), x2 = CrcLoad16(p + 32), x3 = CrcLoad16(p + 48);
    p += 64;
    length -= 64;
    for (; length >= 64; length -= 64, p += 64) {
        x0 = CrcFold(x0, k512, CrcLoad16(p));
        x1 = CrcFold(x1, k512, CrcLoad16(p + 16));
        x2 = CrcFold(x2, k512, CrcLoad16(p + 32));
        x3 = CrcFold(x3, k512, CrcLoad16(p + 48));
    }
    x0 = CrcFold(x0, k128, x1);
    x0 = CrcFold(x0, k128, x2);
    x0 = CrcFold(x0, k128, x3);
    for (; length; length -= 16, p += 16)
        x0 = CrcFold(x0, k128, CrcLoad16(p));
    uint8_t rest[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x0);
    return CrcTableRun(0, rest, 16);
}

static bool CrcHasFold() {
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) && (d & bit_SSE2);
}

// Decided once: the processor does not change under a running program.
static const bool g_crcFold = CrcHasFold();

uint32_t CrcComputeTable(uint32_t crc, const void* bytes, uint32_t length) {
    ASSERT(bytes || !length);
    return ~CrcTableRun(~crc, static_cast<const uint8_t*>(bytes), length);
}

uint32_t CrcCompute(uint32_t crc, const void* bytes, uint32_t length) {
    ASSERT(bytes || !length);  // only our own caller can get this wrong
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    crc = ~crc;
    if (g_crcFold && length >= 128) {
        uint32_t bulk = length & ~15u;
        crc = CrcFoldRun(crc, p, bulk);
        p += bulk;
        length -= bulk;
    }
    return ~CrcTableRun(crc, p, length);
}
