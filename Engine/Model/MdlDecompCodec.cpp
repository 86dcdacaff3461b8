#include "MdlDecompCodec.h"
#include "EdError.h"
#include "Log.h"
#include <cmath>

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
    uint32_t a = 0, b = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t t;
        if (!ExpandUnsignedDeltaDeltaVLEToDword(cursor, end, &t, a, b))
            return 0;
        ASSERT(t >= a);  // the decoder refuses anything below its prediction base
        times[i] = t;
        b = a;
        a = t;
    }
    return 1;
}

void MdlRotationFromCodes(uint16_t ax, uint16_t ay, uint16_t az, float rotation[4]) {
    float angles[3] = {ax * 9.5875264e-5f - 3.1415927f, ay * 9.5875264e-5f - 3.1415927f,
                       az * 9.5875264e-5f - 3.1415927f};
    float c[3], s[3];
    for (int i = 0; i < 3; ++i) {
        c[i] = cosf(angles[i]);
        s[i] = sinf(angles[i]);
    }
    const float rx[9] = {1, 0, 0, 0, c[0], s[0], 0, -s[0], c[0]};
    const float ry[9] = {c[1], 0, -s[1], 0, 1, 0, s[1], 0, c[1]};
    const float rz[9] = {c[2], s[2], 0, -s[2], c[2], 0, 0, 0, 1};
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float* factors[3] = {rx, ry, rz};
    for (const float* r : factors) {
        float p[9];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                p[row * 3 + col] = m[row * 3] * r[col] + m[row * 3 + 1] * r[3 + col] + m[row * 3 + 2] * r[6 + col];
        for (int i = 0; i < 9; ++i)
            m[i] = p[i];
    }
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
    float length2 = x * x + y * y + z * z + w * w;
    ASSERT(fabsf(length2 - 1) <= 0.1f);
    rotation[0] = x;
    rotation[1] = y;
    rotation[2] = z;
    rotation[3] = w;
}

int MdlDecodeRotationKeys(const uint8_t** cursor, const uint8_t* end, uint32_t count, uint32_t* times,
                          float (*rotations)[4]) {
    if (!MdlDecodeKeyTimes(cursor, end, count, times))
        return 0;
    uint16_t codes[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k)
            if (!ExpandSignedDeltaVLEToWord(cursor, end, &codes[k], codes[k]))
                return 0;
        float* q = rotations[i];
        MdlRotationFromCodes(codes[0], codes[1], codes[2], q);
        // Interpolation takes the short way only between keys on one side.
        bool negate;
        if (i == 0) {
            negate = !(q[3] >= 0);
        } else {
            const float* p = rotations[i - 1];
            negate = p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3] < 0;
        }
        if (negate)
            for (int k = 0; k < 4; ++k)
                q[k] = -q[k];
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

float MdlDecodeTexCoord(int16_t integer, uint16_t fraction) {
    return float(integer) + fraction / 65535.0f;
}
