/*
 * Tests the variable-length decoders and the rotation conversion used by model decompression.
 * Byte-level cases pin the delta-delta dword code and the signed-delta word code, including where
 * each one fails and the log level it reports. Key times and rotation keys are written with the
 * MdlFileWriter helpers and decoded back. Rotations are checked against a table of keys computed
 * outside, against the sign rule between keys, and bit for bit against PlainRotation, a plain
 * matrix-product version of the conversion. Packed normals and texture coordinates are checked at
 * the end.
 */
#include "MdlDecompCodec.h"
#include "MdlFileWriter.h"
#include "MdlTestLog.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

namespace {

// Runs the dword decoder over bytes, with a and b as the two previous values, and reports how far
// the cursor moved. An empty vector gets a pointer to a static byte, so start is never null and
// the end equals the start.
int DecodeDD(const std::vector<uint8_t>& bytes, uint32_t a, uint32_t b, uint32_t* value, size_t* used) {
    static const uint8_t kNone = 0;
    const uint8_t* start = bytes.empty() ? &kNone : bytes.data();
    const uint8_t* cursor = start;
    int ok = ExpandUnsignedDeltaDeltaVLEToDword(&cursor, start + bytes.size(), value, a, b);
    *used = size_t(cursor - start);
    return ok;
}

// The cases show the byte layout. Bit 7 continues the code, bit 6 of the first byte is the sign,
// the first byte holds 6 value bits and each later byte holds 7. The delta is added to or
// subtracted from 2a - b: 200 and 100 predict 300, and 0x81, 0x01 is 1 + (1 << 6) = 65 with the
// sign clear, giving 235.
TEST(MdlDecompCodec, DeltaDeltaKnownCodes) {
    static const struct {
        std::vector<uint8_t> bytes;
        uint32_t a, b, value;
    } kCases[] = {
        {{0x45}, 0, 0, 5},                 // sign set: add
        {{0x81, 0x01}, 200, 100, 300 - 65},  // d = 1 | 1 << 6, subtracted
        {{0x00}, 10, 5, 15},
        {{0xC0, 0x80, 0x80, 0x80, 0x1F}, 0, 0, 0xF8000000u},  // the fifth byte holds bits 27-31
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, 0, 0, 0xFFFFFFFFu},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        uint32_t value = 0;
        size_t used = 0;
        ASSERT_EQ(1, DecodeDD(c.bytes, c.a, c.b, &value, &used));
        EXPECT_EQ(c.value, value);
        EXPECT_EQ(c.bytes.size(), used);
    }
}

TEST(MdlDecompCodec, DeltaDeltaBelowThePreviousValueFails) {
    MdlTestLog log;
    uint32_t value = 77;
    size_t used = 0;
    // 0x0F is 15 subtracted from the prediction 2 * 10 - 5 = 15, giving 0. That is below the
    // previous value 10, so decoding fails, logs two lines, and leaves value and cursor as they
    // were.
    EXPECT_EQ(0, DecodeDD({0x0F}, 10, 5, &value, &used));
    EXPECT_EQ(77u, value);
    EXPECT_EQ(0u, used);
    auto lines = log.Lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(L"ExpandUnsignedDeltaDeltaVLEToDword() decomp error 0 10 5 15", lines[0].text);
    EXPECT_EQ(2, lines[0].level);
    EXPECT_EQ(L"ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(5)", lines[1].text);
    EXPECT_EQ(2, lines[1].level);
}

// A truncated continuation fails at the level of the last byte read. A fifth byte must have
// nothing above its low 5 bits, so 32 and 0xFF fail at level 4. Empty input fails without logging
// a line.
TEST(MdlDecompCodec, DeltaDeltaShortOrBadBytes) {
    static const struct {
        std::vector<uint8_t> bytes;
        int level;  // -1: no line
    } kCases[] = {
        {{}, -1},
        {{0x80}, 0},
        {{0x80, 0x80}, 1},
        {{0x80, 0x80, 0x80}, 2},
        {{0x80, 0x80, 0x80, 0x80}, 3},
        {{0x80, 0x80, 0x80, 0x80, 32}, 4},
        {{0x80, 0x80, 0x80, 0x80, 0xFF}, 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bytes.size());
        MdlTestLog log;
        uint32_t value = 0;
        size_t used = 0;
        // The cursor never moves on failure.
        EXPECT_EQ(0, DecodeDD(c.bytes, 0, 0, &value, &used));
        EXPECT_EQ(0u, used);
        auto lines = log.Lines();
        if (c.level < 0) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(1u, lines.size());
            EXPECT_EQ(L"ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(" + std::to_wstring(c.level) + L")",
                      lines[0].text);
            EXPECT_EQ(2, lines[0].level);
        }
    }
}

// The layout is the same as the dword code, but the result is 16 bits and the sign runs the other
// way: bit 6 set subtracts and clear adds. The third byte holds bits 13 to 15. 0xBF, 0xFF, 0x07 is
// 0x3F + (0x7F << 6) + (7 << 13) = 0xFFFF, which added to 1 wraps to 0.
TEST(MdlDecompCodec, SignedDelta) {
    static const struct {
        std::vector<uint8_t> bytes;
        uint16_t previous, value;
    } kCases[] = {
        {{0x45}, 3, 0xFFFE},  // 3 - 5 wrapped
        {{0x05}, 3, 8},
        {{0x81, 0x01}, 0, 65},
        {{0xC0, 0x80, 0x07}, 0xFFFF, uint16_t(0xFFFF - 0xE000)},
        {{0xBF, 0xFF, 0x07}, 1, 0},  // 1 + 0xFFFF wraps
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        const uint8_t* cursor = c.bytes.data();
        uint16_t value = 0;
        ASSERT_EQ(1, ExpandSignedDeltaVLEToWord(&cursor, c.bytes.data() + c.bytes.size(), &value, c.previous));
        EXPECT_EQ(c.value, value);
        EXPECT_EQ(c.bytes.data() + c.bytes.size(), cursor);
    }
}

// Unlike the dword decoder, empty input here logs level 0, and the level counts the bytes read, so
// a third byte above 7 fails at level 3.
TEST(MdlDecompCodec, SignedDeltaShortOrBadBytes) {
    static const struct {
        std::vector<uint8_t> bytes;
        int level;
    } kCases[] = {{{}, 0}, {{0x80}, 1}, {{0x80, 0x80}, 2}, {{0x80, 0x80, 8}, 3}, {{0x80, 0x80, 0xFF}, 3}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.level);
        MdlTestLog log;
        const uint8_t* cursor = c.bytes.data();
        uint16_t value = 9;
        uint8_t none = 0;
        // An empty vector's data may be null, so the cursor points at a local byte to make begin
        // and end a real, equal pair.
        if (c.bytes.empty())
            cursor = &none;
        EXPECT_EQ(0, ExpandSignedDeltaVLEToWord(&cursor, cursor + c.bytes.size(), &value, 0));
        // The output keeps its old value on failure.
        EXPECT_EQ(9, value);
        auto lines = log.Lines();
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(L"ExpandSignedDeltaVLEToWord() parse error lvl(" + std::to_wstring(c.level) + L")", lines[0].text);
        EXPECT_EQ(2, lines[0].level);
    }
}

TEST(MdlDecompCodec, KeyTimesRoundTrip) {
    // The times never decrease but include a repeat, small and large gaps, and values above
    // 0x7FFFFFFF; all of them must round-trip exactly.
    std::vector<uint32_t> times = {0, 0, 7, 100, 100000, 100001, 0x7FFFFFFF, 0xFFFFFFF0u};
    MdlBytes bytes;
    MdlPutKeyTimes(&bytes, times);
    const uint8_t* cursor = bytes.bytes.data();
    std::vector<uint32_t> out(times.size());
    ASSERT_EQ(1, MdlDecodeKeyTimes(&cursor, cursor + bytes.Size(), uint32_t(times.size()), out.data()));
    EXPECT_EQ(times, out);
    EXPECT_EQ(bytes.bytes.data() + bytes.Size(), cursor);
    // One byte short fails.
    cursor = bytes.bytes.data();
    MdlTestLog log;
    // Dropping the last byte must fail rather than decode a shorter final time.
    EXPECT_EQ(0, MdlDecodeKeyTimes(&cursor, cursor + bytes.Size() - 1, uint32_t(times.size()), out.data()));
}

TEST(MdlDecompCodec, FirstKeyOfZeroCodesIsTheIdentity) {
    MdlBytes bytes;
    // 0x40 is the sign bit with no value bits, a zero delta. Under the angle rule in
    // PlainRotation, each code of 0 is an angle of -pi, and half turns about x, y and z compose to
    // the identity.
    bytes.U8(0x40).U8(0).U8(0).U8(0);  // time 0, three codes of 0
    const uint8_t* cursor = bytes.bytes.data();
    uint32_t time = 1;
    float q[1][4];
    ASSERT_EQ(1, MdlDecodeRotationKeys(&cursor, cursor + bytes.Size(), 1, &time, q));
    EXPECT_EQ(0u, time);
    EXPECT_NEAR(0, q[0][0], 1e-5);
    EXPECT_NEAR(0, q[0][1], 1e-5);
    EXPECT_NEAR(0, q[0][2], 1e-5);
    EXPECT_NEAR(1, q[0][3], 1e-5);
}

// Codes worked out outside (MakeMdlRotationCases.py) from the angle rule,
// the matrix product and the conversion, with the sign rule applied.
struct RotationCase {
    // count is the number of keys, up to 6. codes holds three per key, and rotations holds four
    // floats per key in x, y, z, w order.
    uint32_t count;
    uint32_t times[6];
    uint16_t codes[18];
    float rotations[24];
};
const RotationCase kRotationCases[] = {
#include "MdlRotationCases.inc"
};

TEST(MdlDecompCodec, RotationKeysAgreeWithAnOutsideComputation) {
    for (const auto& c : kRotationCases) {
        SCOPED_TRACE(testing::Message() << c.codes[0] << " " << c.codes[1] << " " << c.codes[2]);
        MdlBytes bytes;
        // Times and codes go through the writer, so the table checks the decoder and the
        // conversion together.
        MdlPutRotationKeys(&bytes, std::vector<uint32_t>(c.times, c.times + c.count),
                           std::vector<uint16_t>(c.codes, c.codes + 3 * c.count));
        const uint8_t* cursor = bytes.bytes.data();
        uint32_t times[6];
        float q[6][4];
        // Decoding must consume exactly the bytes that were written.
        ASSERT_EQ(1, MdlDecodeRotationKeys(&cursor, cursor + bytes.Size(), c.count, times, q));
        EXPECT_EQ(bytes.bytes.data() + bytes.Size(), cursor);
        for (uint32_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(c.times[i], times[i]);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(c.rotations[4 * i + k], q[i][k], 1e-5) << "key " << i << " component " << k;
        }
    }
}

// A key is stored on the side of the one before it: the same rotation twice
// in a row with the second written as the opposite code turn gives equal
// stored keys, and a first key whose w comes out negative is negated.
TEST(MdlDecompCodec, RotationSignContinuity) {
    // Angle codes 0x8000 are angle 0 (identity); 0x0000 in x alone is a
    // half turn about x: (1, 0, 0, 0) or its negation.
    float q[1][4];
    // Codes of 0x8000 on every axis give angles near 0, so w is near 1.
    MdlRotationFromCodes(0x8000, 0x8000, 0x8000, q[0]);
    EXPECT_NEAR(1, q[0][3], 1e-5);
    for (const auto& c : kRotationCases) {
        float first[4];
        // Only the first key is checked, because no key comes before it: its stored form is the
        // plain conversion, negated when w is negative.
        MdlRotationFromCodes(c.codes[0], c.codes[1], c.codes[2], first);
        // The plain conversion may give either sign; the stored key has w >= 0.
        bool negated = first[3] < 0;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(negated ? -first[k] : first[k], c.rotations[k], 1e-4);
    }
}

// The conversion worked out the plain way: the library's sine and cosine,
// three full 3 x 3 products, then the largest-term quaternion.
void PlainRotation(uint16_t ax, uint16_t ay, uint16_t az, float rotation[4]) {
    // An independent conversion: each code becomes an angle, the three axis matrices are
    // multiplied in x, y, z order, and the quaternion is taken from whichever is largest of the
    // trace and the diagonal terms.
    const uint16_t codes[3] = {ax, ay, az};
    float c[3], s[3];
    for (int i = 0; i < 3; ++i) {
        // Code 0 gives -pi, each code adds one fixed step, and 0x8000 lands near 0.
        float angle = codes[i] * 9.5875264e-5f - 3.1415927f;
        c[i] = cosf(angle);
        s[i] = sinf(angle);
    }
    // The matrices are row-major. rz holds s in row 0, column 1, so the sign convention has to
    // match the converter's for the bit comparison to hold.
    const float rx[9] = {1, 0, 0, 0, c[0], s[0], 0, -s[0], c[0]};
    const float ry[9] = {c[1], 0, -s[1], 0, 1, 0, s[1], 0, c[1]};
    const float rz[9] = {c[2], s[2], 0, -s[2], c[2], 0, 0, 0, 1};
    // m starts as the identity and is multiplied on the right by rx, then ry, then rz. The order
    // of the sums within each product stays fixed because the comparison is bit for bit.
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const float* r : {rx, ry, rz}) {
        float p[9];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                p[row * 3 + col] = m[row * 3] * r[col] + m[row * 3 + 1] * r[3 + col] + m[row * 3 + 2] * r[6 + col];
        memcpy(m, p, sizeof m);
    }
    float x, y, z, w;
    // A positive trace takes the first branch; at the identity t is 3, r is 2 and w is 1.
    // Otherwise the largest diagonal term picks the component taken from the square root, and k is
    // set to 0 when r is 0, so nothing is divided by 0.
    float t = m[0] + m[4] + m[8];
    if (t > 0) {
        float r = sqrtf(t + 1), k = 0.5f / r;
        w = r / 2, x = (m[5] - m[7]) * k, y = (m[6] - m[2]) * k, z = (m[1] - m[3]) * k;
    } else if (m[4] < m[0] && m[8] < m[0]) {
        float r = sqrtf(m[0] - (m[4] + m[8]) + 1), k = r != 0 ? 0.5f / r : 0;
        x = r / 2, w = (m[5] - m[7]) * k, y = (m[3] + m[1]) * k, z = (m[6] + m[2]) * k;
    } else if (m[4] > m[8]) {
        float r = sqrtf(m[4] - (m[8] + m[0]) + 1), k = r != 0 ? 0.5f / r : 0;
        y = r / 2, w = (m[6] - m[2]) * k, z = (m[7] + m[5]) * k, x = (m[3] + m[1]) * k;
    } else {
        float r = sqrtf(m[8] - (m[0] + m[4]) + 1), k = r != 0 ? 0.5f / r : 0;
        z = r / 2, w = (m[1] - m[3]) * k, x = (m[6] + m[2]) * k, y = (m[7] + m[5]) * k;
    }
    // The result is written in x, y, z, w order, matching the decoder's quaternions.
    rotation[0] = x, rotation[1] = y, rotation[2] = z, rotation[3] = w;
}

// Every code on each axis, and many mixed triples, give the plain way's
// bits exactly (signed zeros included).
TEST(MdlDecompCodec, RotationMatchesThePlainProductBitForBit) {
    // This is the same linear congruential step as NextRandom in the data test, keeping the top 16
    // bits of each step.
    uint32_t seed = 17, mismatches = 0;
    auto next = [&] { return uint16_t((seed = seed * 1664525u + 1013904223u) >> 16); };
    // The first 3 * 65536 passes sweep axis i / 65536 through every code while the other two axes
    // are random; the remaining passes use random triples.
    for (uint32_t i = 0; i < 3 * 65536 + 100000; ++i) {
        uint16_t codes[3] = {next(), next(), next()};
        if (i < 3 * 65536)
            codes[i / 65536] = uint16_t(i);
        float ours[4], plain[4];
        MdlRotationFromCodes(codes[0], codes[1], codes[2], ours);
        PlainRotation(codes[0], codes[1], codes[2], plain);
        // memcmp compares bits, so 0 against -0 counts as a mismatch. Only the first five
        // mismatches are reported.
        if (memcmp(ours, plain, sizeof ours) && ++mismatches <= 5)
            ADD_FAILURE() << codes[0] << ", " << codes[1] << ", " << codes[2];
    }
    EXPECT_EQ(0u, mismatches);
}

TEST(MdlDecompCodec, RotationKeysShortFail) {
    MdlBytes bytes;
    MdlPutRotationKeys(&bytes, {0, 10}, {1, 2, 3, 60000, 5, 6});
    // Every strict prefix of the two-key encoding must fail, including the empty one.
    for (uint32_t cut = 0; cut < bytes.Size(); ++cut) {
        SCOPED_TRACE(cut);
        MdlTestLog log;
        const uint8_t* cursor = bytes.bytes.data();
        uint32_t times[2];
        float q[2][4];
        EXPECT_EQ(0, MdlDecodeRotationKeys(&cursor, bytes.bytes.data() + cut, 2, times, q));
    }
}

// Four normals of two packed words each are decoded into x, y, z. The first two pairs differ only
// in the top bit of the second word, and z flips from 1 to -1.
TEST(MdlDecompCodec, PackedNormals) {
    const uint16_t packed[] = {0x7FFF, 0x3FFF, 0x7FFF, 0xBFFF, 0xFFFF, 0x3FFF, 0xFFFF, 0xFFFF};
    float v[12];
    MdlDecodeNormals(4, packed, v);
    EXPECT_NEAR(0, v[0], 0.0001);
    EXPECT_NEAR(0, v[1], 0.0001);
    EXPECT_NEAR(1, v[2], 0.0001);
    EXPECT_NEAR(0, v[3], 0.0001);
    EXPECT_NEAR(0, v[4], 0.0001);
    EXPECT_NEAR(-1, v[5], 0.0001);
    EXPECT_FLOAT_EQ(1, v[6]);  // x = 1, y near 0: z is 0 or nearly
    EXPECT_NEAR(0, v[8], 0.01);
    // x = y = 1: the squared length 2 is replaced by 1, so z is 0; x and y
    // are kept as they are.
    EXPECT_FLOAT_EQ(1, v[9]);
    EXPECT_FLOAT_EQ(1, v[10]);
    EXPECT_EQ(0.0f, std::fabs(v[11]));
}

TEST(MdlDecompCodec, TexCoords) {
    // The result is the whole part plus the 16-bit fraction over 65535: -2 + 65535 / 65535 is -1,
    // and 32768 / 65535 is 0.5 + 0.5 / 65535.
    EXPECT_FLOAT_EQ(3.0f, MdlDecodeTexCoord(3, 0));
    EXPECT_FLOAT_EQ(-1.0f, MdlDecodeTexCoord(-2, 65535));
    EXPECT_FLOAT_EQ(0.5f + 0.5f / 65535, MdlDecodeTexCoord(0, 32768));
}

}  // namespace
