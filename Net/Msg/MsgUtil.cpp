/*
 * Holds the server key blob, either built in or set by MsgServerKeySet. It runs a Diffie-Hellman
 * exchange against that blob, which yields a shared secret and the client's public value. It also
 * turns a key of up to 20 bytes into RC4 state for MsgCipherApply.
 */
#include "BigNum.h"
#include "CptApi.h"
#include "CptRc4.h"
#include "EdError.h"
#include "Log.h"
#include "MsgConn.h"
#include <cstring>

// The servers' key: format 1, generator 2, a 512-bit safe prime and the
// servers' public value, little-endian. Test servers have keys of their
// own, which MsgServerKeySet puts in its place.
static const uint8_t kBuiltInServerKey[kMsgServerKeySize] = {
    0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
    // prime
    0x87, 0xfa, 0xf6, 0xbb, 0x03, 0x80, 0xd2, 0x35, 0xb9, 0x3a, 0x91, 0x97, 0xe7, 0xcc, 0x38, 0x6f,
    0x54, 0x16, 0xc6, 0x79, 0x4a, 0xc3, 0xd3, 0x60, 0x67, 0x5c, 0xf7, 0xcd, 0x52, 0x35, 0x5d, 0x5e,
    0x31, 0x2a, 0x6f, 0x75, 0xdd, 0xa2, 0xca, 0xf0, 0xab, 0x68, 0x93, 0xc6, 0x38, 0x29, 0x7e, 0x6f,
    0x5a, 0xf3, 0x97, 0x6a, 0x46, 0xb8, 0xcc, 0x9a, 0x0d, 0x60, 0x8c, 0x46, 0xf2, 0x61, 0x40, 0xa2,
    // the servers' public value
    0xea, 0x98, 0x6e, 0x0c, 0x87, 0x99, 0x8a, 0xb4, 0x09, 0x42, 0xbf, 0xac, 0x97, 0x8f, 0x02, 0xbe,
    0xb3, 0x26, 0x01, 0x30, 0x3e, 0xd7, 0x6b, 0xc9, 0xfc, 0x77, 0x22, 0x55, 0xd7, 0x50, 0xa1, 0xc6,
    0x78, 0x2c, 0xd0, 0x1f, 0x6e, 0x7c, 0x62, 0xc7, 0x30, 0xb9, 0xf6, 0x0d, 0xfd, 0xb7, 0x6f, 0xf2,
    0xed, 0xad, 0xb3, 0xcd, 0xfe, 0x01, 0x65, 0x2f, 0x36, 0x17, 0xfd, 0xd1, 0x10, 0x05, 0x47, 0x8d,
};

// A copy, so the caller's buffer need not outlive the call; MsgServerKeyBlob returns it only while
// s_serverKeySet is true.
static uint8_t s_serverKey[kMsgServerKeySize];
static bool s_serverKeySet;

static bool IsServerKey(uint32_t length, const uint8_t* blob) {
    // The first four bytes hold the format word, little-endian 1, and the length must match
    // exactly.
    return length == kMsgServerKeySize && blob[0] == 1 && !blob[1] && !blob[2] && !blob[3];
}

const uint8_t* MsgServerKeyBlob(uint32_t* length) {
    ASSERT(length);
    *length = kMsgServerKeySize;
    return s_serverKeySet ? s_serverKey : kBuiltInServerKey;
}

bool MsgServerKeySet(uint32_t length, const void* blob) {
    // A null blob goes back to the built-in key.
    if (!blob) {
        s_serverKeySet = false;
        return true;
    }
    if (!IsServerKey(length, static_cast<const uint8_t*>(blob))) {
        LogPrintfA(2, "MsgServerKeySet(): not a server key (%u bytes)", length);
        return false;
    }
    memcpy(s_serverKey, blob, kMsgServerKeySize);
    s_serverKeySet = true;
    return true;
}

void MsgKeyExchange(uint32_t blobLength, const void* blob, uint32_t seedLength, const void* seed,
                    uint8_t shared[64], uint32_t* sharedLength, uint8_t publicValue[64], uint32_t* publicLength) {
    ASSERT(shared && sharedLength && publicValue && publicLength);
    ASSERT(seed || !seedLength);
    *sharedLength = 0;
    *publicLength = 0;
    const auto* b = static_cast<const uint8_t*>(blob);
    if (!b || !IsServerKey(blobLength, b))
        return;
    BigNum p, serverPublic, g, x, seedNumber, result;
    BigNumInit(&p);
    BigNumInit(&serverPublic);
    BigNumInit(&x);
    BigNumInit(&seedNumber);
    BigNumInit(&result);
    // Bytes 4 to 7 hold the generator, little-endian; the prime and the server's public value
    // follow at offsets 8 and 72, 64 bytes each.
    uint32_t generator = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
    BigNumInitU32(&g, generator);
    BigNumFromBytes(&p, 64, b + 8);
    BigNumFromBytes(&serverPublic, 64, b + 72);
    BigNumFromBytes(&seedNumber, seedLength, seed);
    // A key with a zero prime would divide by zero: it is no key.
    if (p.count) {
        // x is the private exponent, 512 random bits drawn with the seed as input; it is freed
        // here and never copied out.
        BigNumRandom(&x, 512, &seedNumber);
        uint32_t n = 0;
        // The shared secret is the server's public value raised to x modulo p; the public value
        // sent back is g raised to x modulo p.
        BigNumModExp(&result, &serverPublic, &x, &p);
        const uint8_t* bytes = BigNumToBytes(&result, &n);
        ASSERT(n <= 64);
        memcpy(shared, bytes, n);
        *sharedLength = n;
        BigNumModExp(&result, &g, &x, &p);
        bytes = BigNumToBytes(&result, &n);
        ASSERT(n <= 64);  // a public value longer than the handshake carries
        memcpy(publicValue, bytes, n);
        *publicLength = n;
    } else {
        LogPrintfA(2, "MsgKeyExchange(): the server key's prime is zero");
    }
    for (BigNum* n : {&p, &serverPublic, &g, &x, &seedNumber, &result})
        BigNumFree(n);
}

void MsgCipherInit(CptRc4::CState* state, uint32_t length, const void* key) {
    ASSERT(state && (key || !length));
    ASSERT(length <= 20);
    if (length > 20)
        length = 20;
    // Zero-filled, so a shorter key is padded: a 16-byte key leaves bytes 16 to 19 at 0, and RC4
    // always gets 20 bytes.
    uint8_t mixed[20] = {};
    memcpy(mixed, key, length);
    CptKeyMix(mixed);
    CptRc4Init(state, mixed, sizeof(mixed));
}

void MsgCipherApply(CptRc4::CState* state, uint32_t length, const void* source, void* destination) {
    // RC4 XORs a keystream, so one call both encrypts and decrypts; each call advances the state.
    CptRc4Crypt(state, destination, source, length);
}
