/*
 * Routes hash requests to the SHA-1 or SHA-256 routines by kind. Keys of kind kCptRc4 are wrapped
 * in handles, which CptCrypt looks up by kCptKeyAccess to run their Crypt method. CptKeyFold turns
 * a key of any length into 20 bytes and passes them through CptKeyMix, which mixes them in place.
 */
#include "CptApi.h"
#include "CptLocal.h"
#include "CptSha.h"
#include "EdError.h"

void CptHash(uint32_t kind, void* digest, uint32_t count, const uint32_t lengths[], const void* const buffers[]) {
    switch (kind) {
    case kCptSha1:
        CptSha1Buffers(digest, count, lengths, buffers);
        return;
    case kCptSha256:
        CptSha256Buffers(digest, count, lengths, buffers);
        return;
    // Any other kind only asserts, and the digest is not written.
    default:
        ASSERT(!"hash kind");
    }
}

void CptHashBuffer(uint32_t kind, void* digest, CptApi::CBuffer buffer) {
    // The single buffer is passed as arrays of one length and one pointer.
    CptHash(kind, digest, 1, &buffer.length, &buffer.data);
}

HCryptKey CptKeyCreate(uint32_t kind, uint32_t length, const void* key) {
    ASSERT(kind == kCptRc4);
    ASSERT(key && length);
    return HandleCreate(new CCptRc4Key(key, length), "HCryptKey", kCptKeyAccess, nullptr, nullptr);
}

void CptCrypt(HCryptKey key, Array<uint8_t>* out, uint32_t length, const void* data) {
    ICptKey* object = static_cast<ICptKey*>(HandleGetObject(key, kCptKeyAccess));
    ASSERT(object);
    object->Crypt(out, length, data);
}

static constexpr uint32_t kKeyMix[4] = {0x7A3C19E5, 0x2B8D64F1, 0xC5E0937B, 0x91F24D6A};

// n must be 1 to 31, because a shift by 32 is undefined; the callers use 5 and 30.
static inline uint32_t Rol(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

void CptKeyMix(uint8_t bytes[20]) {
    ASSERT(bytes);
    uint32_t w[5], v[5];
    for (int i = 0; i < 5; ++i)
        w[i] = v[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16 |
                      uint32_t(bytes[4 * i + 3]) << 24;
    // Ten rounds over the five little-endian words. Each round moves the words down one place and
    // puts a new mixed word at v[0].
    for (int round = 0; round < 10; ++round) {
        uint32_t t = Rol(v[0], 5) + (v[1] ^ v[2] ^ v[3]) + v[4] + kKeyMix[round & 3];
        v[4] = v[3];
        v[3] = v[2];
        v[2] = Rol(v[1], 30);
        v[1] = v[0];
        v[0] = t;
    }
    for (int i = 0; i < 5; ++i) {
        // Adds the starting words back before storing each word little-endian.
        uint32_t x = v[i] + w[i];
        bytes[4 * i] = uint8_t(x);
        bytes[4 * i + 1] = uint8_t(x >> 8);
        bytes[4 * i + 2] = uint8_t(x >> 16);
        bytes[4 * i + 3] = uint8_t(x >> 24);
    }
}

void CptKeyFold(uint32_t kind, uint32_t length, const void* key, Array<uint8_t>* out) {
    ASSERT(kind == kCptRc4);
    ASSERT(key && length);
    ASSERT(out);
    const uint8_t* k = static_cast<const uint8_t*>(key);
    out->Resize(20);
    uint8_t* o = out->Data();
    // Example: an 8-byte key is repeated to fill 20 bytes; a 25-byte key fills them with its first
    // 20 bytes, then XORs bytes 20 to 24 into o[0] to o[4].
    for (uint32_t i = 0; i < 20; ++i)
        o[i] = k[i % length];
    for (uint32_t i = 20; i < length; ++i)
        o[i % 20] ^= k[i];
    CptKeyMix(o);
}
