/*
 * Times SHA-1 and SHA-256 over a 1 MB buffer, first with the SHA extension setting as found and
 * then with the plain code forced, then RC4 over the same buffer and a 512-bit modular
 * exponentiation. Each BenchRun body repeats its operation n times and hands the last result to
 * BenchKeep, so the work's output is used after the loop.
 */
#include "Bench.h"
#include "BigNum.h"
#include "CptApi.h"
#include "CptLocal.h"
#include "CptRc4.h"
#include <vector>

// The same operations are measured on OpenSSL's library by OpensslSpeed.py,
// which the bench target runs after this program: same buffer size, same
// kind of 512-bit operands.
static constexpr uint32_t kBufferSize = 1 << 20;

BENCH(Cpt) {
    std::vector<uint8_t> data(kBufferSize);
    // Byte i is the low 8 bits of i * 131 + (i >> 9): byte 1 is 131, and byte 512 is 1, since 512
    // * 131 is a multiple of 256.
    for (uint32_t i = 0; i < kBufferSize; ++i)
        data[i] = uint8_t(i * 131 + (i >> 9));
    uint8_t digest[32];
    BenchRun("SHA-1, 1 MB buffers", kBufferSize, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            CptHashBuffer(kCptSha1, digest, {kBufferSize, data.data()});
        BenchKeep(digest);
    });
    BenchRun("SHA-256, 1 MB buffers", kBufferSize, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            CptHashBuffer(kCptSha256, digest, {kBufferSize, data.data()});
        BenchKeep(digest);
    });
    // The plain code, which processors without SHA instructions run.
    bool extensions = CptShaSetExtensions(false);
    BenchRun("SHA-1, 1 MB buffers, plain code", kBufferSize, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            CptHashBuffer(kCptSha1, digest, {kBufferSize, data.data()});
        BenchKeep(digest);
    });
    BenchRun("SHA-256, 1 MB buffers, plain code", kBufferSize, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            CptHashBuffer(kCptSha256, digest, {kBufferSize, data.data()});
        BenchKeep(digest);
    });
    // Passes back the value CptShaSetExtensions returned above, so the benchmarks after these run
    // with the setting they found.
    CptShaSetExtensions(extensions);
    CptRc4::CState state;
    CptRc4Init(&state, "0123456789abcdef", 16);
    std::vector<uint8_t> out(kBufferSize);
    // The state is set up once and never reset, so each pass continues the keystream where the
    // previous one stopped; out is simply overwritten each time.
    BenchRun("RC4, 1 MB buffers", kBufferSize, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            CptRc4Crypt(&state, out.data(), data.data(), kBufferSize);
        BenchKeep(out.data());
    });
}

BENCH(BigNum) {
    // Full-size 512-bit base, exponent and odd modulus, as in a key exchange.
    uint32_t seedLimbs[4] = {0x12345678, 0x9abcdef0, 0x0fedcba9, 0x87654321};
    BigNum seed, base, exponent, modulus, result;
    BigNumInit(&seed);
    BigNumInit(&base);
    BigNumInit(&exponent);
    BigNumInit(&modulus);
    BigNumInit(&result);
    BigNumFromBytes(&seed, sizeof(seedLimbs), seedLimbs);
    BigNumRandom(&base, 512, &seed);
    BigNumRandom(&exponent, 512, &seed);
    BigNumRandom(&modulus, 512, &seed);
    // Bit 0 makes the modulus odd, and bit 511 holds the modulus and exponent at the full 512 bits
    // whatever BigNumRandom drew; the base is left as drawn.
    BigNumSetBits(&modulus, 0, 1);
    BigNumSetBits(&modulus, 511, 1);
    BigNumSetBits(&exponent, 511, 1);
    BenchRun("BigNumModExp, 512-bit operands", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            BigNumModExp(&result, &base, &exponent, &modulus);
        BenchKeep(result.limbs);
    });
    BigNumFree(&seed);
    BigNumFree(&base);
    BigNumFree(&exponent);
    BigNumFree(&modulus);
    BigNumFree(&result);
}
