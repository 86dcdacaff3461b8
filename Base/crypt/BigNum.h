#pragma once
#include <cstdint>

// Non-negative multi-precision integers for the key exchange. A number is
// normalised when count is 0 (the value zero) or its top limb is non-zero;
// every operation leaves its results normalised. Limbs are 32-bit, least
// significant first.
//
// A borrowed number's limb buffer belongs to someone else (a temporary on
// the stack) and is never freed; growing past it moves the number to the
// heap. Numbers made with BigNumInit own their limbs.
struct BigNum {
    uint32_t* limbs;
    uint32_t capacity;
    uint32_t count;
    uint32_t borrowed;
};

void BigNumInit(BigNum* number);  // zero
void BigNumInitU32(BigNum* number, uint32_t value);
void BigNumInitBorrowed(BigNum* number, uint32_t* buffer, uint32_t capacity);
void BigNumFree(BigNum* number);  // frees the limbs unless borrowed; leaves zero

void BigNumSetU32(BigNum* number, uint32_t value);
// length little-endian bytes; a final partial limb takes the last 1-3 bytes
// as its low bytes.
void BigNumFromBytes(BigNum* number, uint32_t length, const void* bytes);
// The limbs as little-endian bytes, 4 per limb: the length is always a
// multiple of 4 (high bytes of the top limb may be zero) and zero is empty.
// Valid until the number next changes.
const uint8_t* BigNumToBytes(const BigNum* number, uint32_t* length);

int BigNumCompare(const BigNum* a, const BigNum* b);  // 1, 0 or -1
void BigNumCopy(BigNum* dest, const BigNum* source);
// Shifts by 0 to 31 bits; result may be the operand.
void BigNumShiftLeft(BigNum* result, const BigNum* a, uint32_t bits);
void BigNumShiftRight(BigNum* result, const BigNum* a, uint32_t bits);
// ORs ones into bits first .. first + count - 1 (zero, then one bit at b,
// makes 2^b).
void BigNumSetBits(BigNum* number, uint32_t first, uint32_t count);
// Schoolbook; the result may be an operand.
void BigNumMul(BigNum* result, const BigNum* a, const BigNum* b);
void BigNumSquare(BigNum* result, const BigNum* a);
// The divisor must be non-zero; remainder and quotient (either may be null)
// must be different objects; either may be the dividend or the divisor.
void BigNumDivMod(const BigNum* dividend, const BigNum* divisor, BigNum* remainder, BigNum* quotient);
// result = base^exponent mod modulus; any operand may be the result.
// Exponent 0 gives 1 for every modulus, 1 included.
void BigNumModExp(BigNum* result, const BigNum* base, const BigNum* exponent, const BigNum* modulus);
// A number of at most bits bits from the generator state in seed's limbs,
// which is updated (and rotated so the next call goes on where this one
// stopped). A seed of count 0 becomes one limb. result and seed must differ.
void BigNumRandom(BigNum* result, uint32_t bits, BigNum* seed);
