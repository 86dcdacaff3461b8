#pragma once
#include <cstdint>

// The compact codes of shipped model chunks, expanded once by the bloat.
// Every decoder reads through a cursor and an end pointer, advances the
// cursor only past what it consumed, and returns 0 (after its level-2 log
// lines) instead of reading past the end or accepting a bad byte.

// A key time predicted from the two before it: a + (a - b) plus or minus a
// magnitude of up to 32 bits in 1 to 5 bytes. a must not be below b (the
// key-time list guarantees it). A result below a is refused.
int ExpandUnsignedDeltaDeltaVLEToDword(const uint8_t** cursor, const uint8_t* end, uint32_t* value, uint32_t a,
                                       uint32_t b);
// A 16-bit value as a signed change of previous, in 1 to 3 bytes; wraps.
int ExpandSignedDeltaVLEToWord(const uint8_t** cursor, const uint8_t* end, uint16_t* value, uint16_t previous);

// count key times (units of 1e-5 s), never decreasing.
int MdlDecodeKeyTimes(const uint8_t** cursor, const uint8_t* end, uint32_t count, uint32_t* times);
// The same into bytes at any alignment (little-endian u32 times, four
// floats per rotation), as the working chunk lays them out.
int MdlDecodeKeyTimesTo(const uint8_t** cursor, const uint8_t* end, uint32_t count, uint8_t* times);
// count key times, then three angle codes per key, each a change of the
// same code of the key before: stored as unit quaternions (x, y, z, w), each
// key on the same side as the one before it.
int MdlDecodeRotationKeys(const uint8_t** cursor, const uint8_t* end, uint32_t count, uint32_t* times,
                          float (*rotations)[4]);
int MdlDecodeRotationKeysTo(const uint8_t** cursor, const uint8_t* end, uint32_t count, uint8_t* times,
                            uint8_t* rotations);
// Three angle codes (u16, a full turn from -pi) to the unit quaternion of
// Rx * Ry * Rz.
void MdlRotationFromCodes(uint16_t ax, uint16_t ay, uint16_t az, float rotation[4]);

// count unit vectors from pairs of u16 (packed[2i], packed[2i + 1]) to three
// floats each; z from the unit length, its sign in bit 15 of the second.
void MdlDecodeNormals(uint32_t count, const uint16_t* packed, float* vectors);
// A texture coordinate component: the integer part of its run plus the
// fraction / 65535.
inline float MdlDecodeTexCoord(int16_t integer, uint16_t fraction) {
    return float(integer) + fraction / 65535.0f;
}
