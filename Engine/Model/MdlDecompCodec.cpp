#include "MdlDecompCodec.h"
#include "EdError.h"
#include "Log.h"
#include <cmath>
#include <cstring>

static const char kDeltaDeltaLevel[] = "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)";
static const char kSignedDeltaLevel[] = "ExpandSignedDeltaVLEToWord() parse error lvl(%d)";

int ExpandUnsignedDeltaDeltaVLEToDword(const uint8_t** cursor, const uint8_t* end, uint32_t* value, uint32_t a,
                                       uint32_t b) {
    ASSERT(cursor && *cursor && end && value);
    const uint8_t* p = *cursor;
    if (p >= end)
        return 0;  // the end of a list is met here: not worth a line
    uint32_t byte = *p++;
    bool add = (byte & 0x40) != 0;
    uint32_t d = byte & 0x3F;
    static const uint32_t kShifts[3] = {6, 13, 20};
    for (int level = 0; (byte & 0x80) && level < 4; ++level) {
        if (p >= end) {
            LogPrintfA(2, kDeltaDeltaLevel, level);
            return 0;
        }
        byte = *p++;
        if (level == 3) {
            if (byte >= 32) {
                LogPrintfA(2, kDeltaDeltaLevel, 4);
                return 0;
            }
            d |= byte << 27;
            break;
        }
        d |= (byte & 0x7F) << kShifts[level];
    }
    ASSERT(a >= b);
    uint32_t predicted = a + (a - b);
    uint32_t result = add ? predicted + d : predicted - d;
    if (result < a) {
        LogPrintfA(2, "ExpandUnsignedDeltaDeltaVLEToDword() decomp error %u %u %u %u", result, a, b, d);
        LogPrintfA(2, kDeltaDeltaLevel, 5);
        return 0;
    }
    *value = result;
    *cursor = p;
    return 1;
}

int ExpandSignedDeltaVLEToWord(const uint8_t** cursor, const uint8_t* end, uint16_t* value, uint16_t previous) {
    ASSERT(cursor && *cursor && end && value);
    const uint8_t* p = *cursor;
    if (p >= end) {
        LogPrintfA(2, kSignedDeltaLevel, 0);
        return 0;
    }
    uint32_t byte = *p++;
    bool subtract = (byte & 0x40) != 0;
    uint32_t c = byte & 0x3F;
    if (byte & 0x80) {
        if (p >= end) {
            LogPrintfA(2, kSignedDeltaLevel, 1);
            return 0;
        }
        byte = *p++;
        c |= (byte & 0x7F) << 6;
        if (byte & 0x80) {
            if (p >= end) {
                LogPrintfA(2, kSignedDeltaLevel, 2);
                return 0;
            }
            byte = *p++;
            if (byte > 7) {
                LogPrintfA(2, kSignedDeltaLevel, 3);
                return 0;
            }
            c |= byte << 13;
        }
    }
    *value = uint16_t(subtract ? previous - c : previous + c);
    *cursor = p;
    return 1;
}

int MdlDecodeKeyTimes(const uint8_t** cursor, const uint8_t* end, uint32_t count, uint32_t* times) {
    return MdlDecodeKeyTimesTo(cursor, end, count, reinterpret_cast<uint8_t*>(times));
}

int MdlDecodeKeyTimesTo(const uint8_t** cursor, const uint8_t* end, uint32_t count, uint8_t* times) {
    uint32_t a = 0, b = 0;
    const uint8_t* p = *cursor;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t t;
        // One-byte codes (the common case: keys at a steady pace) are read
        // here; longer ones, the chunk's end and a result below the
        // prediction base go through the checked decoder, which logs.
        if (p < end && (p[0] & 0x80) == 0) {
            uint32_t d = p[0] & 0x3F, negative = ((p[0] >> 6) & 1) - 1;
            t = a + (a - b) + ((d ^ negative) - negative);
            if (t < a) {
                *cursor = p;
                if (!ExpandUnsignedDeltaDeltaVLEToDword(cursor, end, &t, a, b))
                    return 0;
                p = *cursor;
            } else {
                ++p;
            }
        } else {
            *cursor = p;
            if (!ExpandUnsignedDeltaDeltaVLEToDword(cursor, end, &t, a, b))
                return 0;
            p = *cursor;
        }
        ASSERT(t >= a);  // the decoder refuses anything below its prediction base
        memcpy(times + 4 * i, &t, 4);
        b = a;
        a = t;
    }
    *cursor = p;
    return 1;
}

namespace {

// cos and sin of every angle code, each worked out once by the same float
// steps a direct call would take, so that the table gives the same bits.
// Built on first use (512 KB): a model holds tens of thousands of keys of
// three codes each, and the library's sine and cosine cost far more than a
// lookup.
struct AngleTable {
    float cosine, sine;  // side by side: a key reads both of three codes
};

const AngleTable* Angles() {
    static const AngleTable* table = [] {
        static AngleTable t[65536];
        for (uint32_t code = 0; code < 65536; ++code) {
            float angle = code * 9.5875264e-5f - 3.1415927f;
            t[code].cosine = cosf(angle);
            t[code].sine = sinf(angle);
        }
        return t;
    }();
    return table;
}

}  // namespace

static void RotationFromCodes(const AngleTable* table, uint16_t ax, uint16_t ay, uint16_t az,
                                     float rotation[4]) {
    const uint16_t codes[3] = {ax, ay, az};
    float c[3], s[3];
    for (int i = 0; i < 3; ++i) {
        c[i] = table[codes[i]].cosine;
        s[i] = table[codes[i]].sine;
    }
    // Rx * Ry * Rz, term by term in the order of the plain 3 x 3 products
    // (identity times Rx, then Ry, then Rz). Their other terms are products
    // with the matrices' zeros: signed zeros, which leave a non-zero sum
    // exactly as it is. No code gives an angle of 0 or a right angle, so
    // no sine or cosine is 0, and no product of three is small enough to
    // lose bits: the sums below are those of the plain products, bit for bit.
    const float s0s1 = s[0] * s[1], s0c1 = s[0] * c[1], c0s1 = c[0] * s[1], c0c1 = c[0] * c[1];
    const float m[9] = {
        c[1] * c[2],
        c[1] * s[2],
        -s[1],
        s0s1 * c[2] + c[0] * -s[2],
        s0s1 * s[2] + c[0] * c[2],
        s0c1,
        c0s1 * c[2] + -s[0] * -s[2],
        c0s1 * s[2] + -s[0] * c[2],
        c0c1,
    };
    float x, y, z, w;
    float t = m[0] + m[4] + m[8];
    if (t > 0) {
        float r = sqrtf(t + 1);
        float k = 0.5f / r;
        w = r / 2;
        x = (m[5] - m[7]) * k;
        y = (m[6] - m[2]) * k;
        z = (m[1] - m[3]) * k;
    } else if (m[4] < m[0] && m[8] < m[0]) {
        float r = sqrtf(m[0] - (m[4] + m[8]) + 1);
        float k = r != 0 ? 0.5f / r : 0;
        x = r / 2;
        w = (m[5] - m[7]) * k;
        y = (m[3] + m[1]) * k;
        z = (m[6] + m[2]) * k;
    } else if (m[4] > m[8]) {
        float r = sqrtf(m[4] - (m[8] + m[0]) + 1);
        float k = r != 0 ? 0.5f / r : 0;
        y = r / 2;
        w = (m[6] - m[2]) * k;
        z = (m[7] + m[5]) * k;
        x = (m[3] + m[1]) * k;
    } else {
        float r = sqrtf(m[8] - (m[0] + m[4]) + 1);
        float k = r != 0 ? 0.5f / r : 0;
        z = r / 2;
        w = (m[1] - m[3]) * k;
        x = (m[6] + m[2]) * k;
        y = (m[7] + m[5]) * k;
    }
    // A rotation matrix always gives a unit quaternion; anything else is a
    // fault in the arithmetic above.
    // (Two comparisons rather than fabsf, which the compiler takes through
    // the x87 stack.)
    float error = x * x + y * y + z * z + w * w - 1;
    ASSERT(error <= 0.1f && error >= -0.1f);
    rotation[0] = x;
    rotation[1] = y;
    rotation[2] = z;
    rotation[3] = w;
}

void MdlRotationFromCodes(uint16_t ax, uint16_t ay, uint16_t az, float rotation[4]) {
    RotationFromCodes(Angles(), ax, ay, az, rotation);
}

int MdlDecodeRotationKeys(const uint8_t** cursor, const uint8_t* end, uint32_t count, uint32_t* times,
                          float (*rotations)[4]) {
    return MdlDecodeRotationKeysTo(cursor, end, count, reinterpret_cast<uint8_t*>(times),
                                   reinterpret_cast<uint8_t*>(rotations));
}

int MdlDecodeRotationKeysTo(const uint8_t** cursor, const uint8_t* end, uint32_t count, uint8_t* times,
                            uint8_t* rotations) {
    if (!MdlDecodeKeyTimesTo(cursor, end, count, times))
        return 0;
    // Two passes: the codes (parked in each key's slot), then the rotations
    // and their sides. Apart from the decoding's branches, the rotations of
    // neighbouring keys overlap in the processor.
    // One- and two-byte codes are read here where three bytes are left,
    // their sign applied without a branch (it changes from code to code);
    // longer ones, and the chunk's end, go through the checked decoder.
    uint32_t codes[3] = {0, 0, 0};
    const uint8_t* at = *cursor;
    for (uint32_t i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k) {
            if (end - at >= 3 && (!(at[0] & 0x80) || !(at[1] & 0x80))) {
                uint32_t b0 = at[0], two = b0 >> 7;
                uint32_t d = (b0 & 0x3F) | ((at[1] & 0x7F) << 6 & (0u - two));
                uint32_t negative = 0u - ((b0 >> 6) & 1);
                codes[k] = (codes[k] + ((d ^ negative) - negative)) & 0xFFFF;
                at += 1 + two;
            } else {
                uint16_t value;
                *cursor = at;
                if (!ExpandSignedDeltaVLEToWord(cursor, end, &value, uint16_t(codes[k])))
                    return 0;
                codes[k] = value;
                at = *cursor;
            }
        }
        const uint16_t parked[3] = {uint16_t(codes[0]), uint16_t(codes[1]), uint16_t(codes[2])};
        memcpy(rotations + 16 * i, parked, 6);
    }
    *cursor = at;
    // Interpolation takes the short way only between keys on one side: each
    // rotation is turned to the side of the one before it as it is made (the
    // side's short chain overlaps the next keys' independent arithmetic).
    const AngleTable* table = Angles();
    float p[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t c[3];
        memcpy(c, rotations + 16 * i, 6);
        float q[4];
        RotationFromCodes(table, c[0], c[1], c[2], q);
        bool negate;
        if (i == 0)
            negate = !(q[3] >= 0);
        else
            negate = p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3] < 0;
        if (negate)
            for (int k = 0; k < 4; ++k)
                q[k] = -q[k];
        memcpy(rotations + 16 * i, q, 16);
        memcpy(p, q, 16);
    }
    return 1;
}

void MdlDecodeNormals(uint32_t count, const uint16_t* packed, float* vectors) {
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t p = packed[2 * i], q = packed[2 * i + 1];
        float x = p * (2.0f / 65535.0f) - 1;
        float y = (q & 0x7FFF) * (2.0f / 32767.0f) - 1;
        float d = x * x + y * y;
        if (!(d <= 1))
            d = 1;
        float z = sqrtf(1 - d);
        if (q & 0x8000)
            z = -z;
        vectors[3 * i] = x;
        vectors[3 * i + 1] = y;
        vectors[3 * i + 2] = z;
    }
}

