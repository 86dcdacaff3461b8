#include "Mp3Local.h"
#include "EdError.h"
#include "Mem.h"
#include <cmath>
#include <cpuid.h>
#include <emmintrin.h>
#include <initializer_list>

using namespace IMp3;

namespace IMp3 {

Tables g_tables;

#include "Mp3HuffCodes.inc"

const uint16_t kSfbLong[9][23] = {
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
};

const uint16_t kSfbShort[9][14] = {
    {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192},
    {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192},
    {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192},
    {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192},
};

const uint8_t kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

// The standard's synthesis window D[0..256] in units of 2^-16; the rest
// mirrors it, and the sign flips every 64 coefficients.
static const int32_t kWindowBase[257] = {
    0, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -3, -3, -4, -4, -5, -5, -6, -7, -7, -8, -9, -10, -11, -13, -14,
    -16, -17, -19, -21, -24, -26, -29, -31, -35, -38, -41, -45, -49, -53, -58, -63, -68, -73, -79, -85, -91,
    -97, -104, -111, -117, -125, -132, -139, -147, -154, -161, -169, -176, -183, -190, -196, -202, -208,
    -213, -218, -222, -225, -227, -228, -228, -227, -224, -221, -215, -208, -200, -189, -177, -163, -146,
    -127, -106, -83, -57, -29, 2, 36, 72, 111, 153, 197, 244, 294, 347, 401, 459, 519, 581, 645, 711, 779,
    848, 919, 991, 1064, 1137, 1210, 1283, 1356, 1428, 1498, 1567, 1634, 1698, 1759, 1817, 1870, 1919, 1962,
    2001, 2032, 2057, 2075, 2085, 2087, 2080, 2063, 2037, 2000, 1952, 1893, 1822, 1739, 1644, 1535, 1414,
    1280, 1131, 970, 794, 605, 402, 185, -45, -288, -545, -814, -1095, -1388, -1692, -2006, -2330, -2663,
    -3004, -3351, -3705, -4063, -4425, -4788, -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597, -7910,
    -8209, -8491, -8755, -8998, -9219, -9416, -9585, -9727, -9838, -9916, -9959, -9966, -9935, -9863, -9750,
    -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134, -6574, -5959, -5288, -4561, -3776, -2935, -2037,
    -1082, -70, 998, 2122, 3300, 4533, 5818, 7154, 8540, 9975, 11455, 12980, 14548, 16155, 17799, 19478,
    21189, 22929, 24694, 26482, 28289, 30112, 31947, 33791, 35640, 37489, 39336, 41176, 43006, 44821, 46617,
    48390, 50137, 51853, 53534, 55178, 56778, 58333, 59838, 61289, 62684, 64019, 65290, 66494, 67629, 68692,
    69679, 70590, 71420, 72169, 72835, 73415, 73908, 74313, 74630, 74856, 74992, 75038,
};

}  // namespace IMp3

static constexpr double kPi = 3.14159265358979323846;

uint32_t IMp3::ReadFeatures() {
    unsigned int a, b, c, d;
    // Answers 0 when the ID flag of EFLAGS cannot be toggled (no CPUID).
    if (__get_cpuid_max(0, nullptr) < 1)
        return 0;
    __cpuid(1, a, b, c, d);
    if (!(d & (1u << 23)))  // no MMX: neither of the others is asked
        return 0;
    uint32_t features = 0;
    if (d & (1u << 25))
        features |= kFeatureSse;
    if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000001u) {
        __cpuid(0x80000001u, a, b, c, d);
        if (d & (1u << 31))
            features |= kFeature3dNow;
    }
    return features;
}

// 3DNow! variants are not built: a processor with 3DNow! runs the scalar
// stages, which give the same samples.
void IMp3::SelectStages(uint32_t features) {
    g_tables.features = features;
    g_tables.stages.imdctLong = (features & kFeatureSse) ? ImdctLongSse : ImdctLongScalar;
    g_tables.stages.imdctShort = ImdctShortScalar;
    g_tables.stages.matrix = (features & kFeatureSse) ? MatrixSse : MatrixScalar;
    g_tables.stages.window = (features & kFeatureSse) ? WindowSse : WindowScalar;
}

static void BuildHuffman(HuffTable* table, const uint16_t* codes, const uint8_t* lengths, uint32_t count,
                         uint32_t dim, uint32_t linbits) {
    table->linbits = uint8_t(linbits);
    table->present = 1;
    table->tree = static_cast<HuffNode*>(MEM_ALLOC(512 * sizeof(HuffNode), kMemZero));
    uint32_t nodes = 1;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t code = codes[i], length = lengths[i];
        uint8_t x = uint8_t(dim ? i / dim : i), y = uint8_t(dim ? i % dim : 0);
        uint32_t node = 0;
        for (uint32_t bit = length; bit-- > 0;) {
            uint32_t b = (code >> bit) & 1;
            if (!table->tree[node].child[b]) {
                ASSERT(nodes < 512);
                table->tree[node].child[b] = uint16_t(nodes++);
            }
            node = table->tree[node].child[b];
        }
        table->tree[node].x = x;
        table->tree[node].y = y;
        if (length <= 8) {
            uint32_t first = code << (8 - length), last = (code + 1) << (8 - length);
            for (uint32_t e = first; e < last; ++e)
                table->first[e] = {uint8_t(length), uint8_t(x | (y << 4)), 0};
        } else {
            uint32_t at = 0;
            for (uint32_t bit = length; bit-- > length - 8;)
                at = table->tree[at].child[(code >> bit) & 1];
            table->first[code >> (length - 8)] = {9, 0, uint16_t(at)};
        }
    }
}

// The whole-value entries of a table of pairs (dim > 0) or of quadruples
// (dim 0): every code whose sign bits end within kHuffFastBits, except
// pairs with a 15 where the table has linbits, which come between the code
// and its sign.
static void BuildFast(uint32_t* fast, const uint16_t* codes, const uint8_t* lengths, uint32_t count, uint32_t dim,
                      uint32_t linbits) {
    for (uint32_t i = 0; i < count; ++i) {
        int32_t values[4];
        uint32_t n;
        if (dim) {
            values[0] = int32_t(i / dim), values[1] = int32_t(i % dim);
            n = 2;
            if (linbits && (values[0] == 15 || values[1] == 15))
                continue;
        } else {
            for (uint32_t k = 0; k < 4; ++k)
                values[k] = int32_t((i >> (3 - k)) & 1);
            n = 4;
        }
        uint32_t signs = 0;
        for (uint32_t k = 0; k < n; ++k)
            signs += values[k] != 0;
        const uint32_t length = lengths[i] + signs;
        if (length > kHuffFastBits)
            continue;
        for (uint32_t signBits = 0; signBits < (1u << signs); ++signBits) {
            uint32_t entry = length, bit = signs;
            for (uint32_t k = 0; k < n; ++k) {
                int32_t v = values[k];
                if (v && ((signBits >> --bit) & 1))
                    v = -v;
                entry |= dim ? (uint32_t(v) & 0xff) << (8 + 8 * k) : (uint32_t(v) & 3) << (8 + 2 * k);
            }
            const uint32_t prefix = ((uint32_t(codes[i]) << signs) | signBits) << (kHuffFastBits - length);
            for (uint32_t e = 0; e < (1u << (kHuffFastBits - length)); ++e)
                fast[prefix + e] = entry;
        }
    }
}

// The trees and pow43 go at program exit, so that the heap's leak report
// at exit does not list them.
static struct TableRelease {
    ~TableRelease() {
        if (!g_tables.built)
            return;
        for (HuffTable& table : g_tables.huff) {
            MemFree(table.tree);
            table.tree = nullptr;
        }
        MemFree(g_tables.pow43);
        g_tables.pow43 = nullptr;
        MemFree(g_tables.fastBlock);
        g_tables.fastBlock = nullptr;
        for (HuffTable& table : g_tables.huff)
            table.fast = nullptr;
        g_tables.built = false;
    }
} s_tableRelease;

int Mp3InitTables() {
    if (g_tables.built)
        return 1;
    Tables& t = g_tables;

    // Synthesis window in the standard's order, scaled so that full scale
    // comes out as 32768.
    for (uint32_t i = 0; i < 512; ++i) {
        uint32_t j = i <= 256 ? i : 512 - i;
        double value = kWindowBase[j] / 65536.0 * 32768.0;
        t.synthWindow[i] = float(((i >> 6) & 1) ? -value : value);
    }

    SelectStages(ReadFeatures());

    // IMDCT windows: 0 normal, 1 start, 2 short, 3 stop.
    for (uint32_t i = 0; i < 36; ++i) {
        float longPart = float(std::sin((i + 0.5) * kPi / 36));
        t.window[0][i] = longPart;
        t.window[1][i] = i < 18 ? longPart : i < 24 ? 1.0f : i < 30 ? float(std::sin((i + 0.5 - 18) * kPi / 12)) : 0.0f;
        t.window[3][i] = i < 6 ? 0.0f : i < 12 ? float(std::sin((i + 0.5 - 6) * kPi / 12)) : i < 18 ? 1.0f : longPart;
        t.window[2][i] = i < 12 ? float(std::sin((i + 0.5) * kPi / 12)) : 0.0f;
    }
    for (uint32_t j = 0; j < 18; ++j)
        for (uint32_t k = 0; k < 18; ++k)
            t.dct4Long[j][k] = t.dct4LongByK[k][j] = float(std::cos(kPi / 72 * (2 * j + 1) * (2 * k + 1)));
    for (uint32_t j = 0; j < 6; ++j)
        for (uint32_t k = 0; k < 6; ++k)
            t.dct4Short[j][k] = float(std::cos(kPi / 24 * (2 * j + 1) * (2 * k + 1)));
    static const double kCi[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (uint32_t i = 0; i < 8; ++i) {
        t.aliasCs[i] = float(1 / std::sqrt(1 + kCi[i] * kCi[i]));
        t.aliasCa[i] = float(kCi[i] / std::sqrt(1 + kCi[i] * kCi[i]));
    }
    // Weights of the DCT halving steps: for a transform of n, n/2 of them
    // from index n/2 - 1.
    for (uint32_t n = 2; n <= 32; n *= 2)
        for (uint32_t k = 0; k < n / 2; ++k)
            t.dctWeights[n / 2 - 1 + k] = float(2 * std::cos((2 * k + 1) * kPi / (2 * n)));

    struct Source { const uint16_t* codes; const uint8_t* lengths; uint32_t count, dim; };
    const Source sources[16] = {
        {}, {kCode1, kLen1, 4, 2}, {kCode2, kLen2, 9, 3}, {kCode3, kLen3, 9, 3}, {},
        {kCode5, kLen5, 16, 4}, {kCode6, kLen6, 16, 4}, {kCode7, kLen7, 36, 6}, {kCode8, kLen8, 36, 6},
        {kCode9, kLen9, 36, 6}, {kCode10, kLen10, 64, 8}, {kCode11, kLen11, 64, 8}, {kCode12, kLen12, 64, 8},
        {kCode13, kLen13, 256, 16}, {}, {kCode15, kLen15, 256, 16},
    };
    for (uint32_t n = 0; n < 16; ++n)
        if (sources[n].codes)
            BuildHuffman(&t.huff[n], sources[n].codes, sources[n].lengths, sources[n].count, sources[n].dim, 0);
    static const uint8_t kLinbits16[8] = {1, 2, 3, 4, 6, 8, 10, 13};
    static const uint8_t kLinbits24[8] = {4, 5, 6, 7, 8, 9, 11, 13};
    for (uint32_t n = 0; n < 8; ++n) {
        BuildHuffman(&t.huff[16 + n], kCode16, kLen16, 256, 16, kLinbits16[n]);
        BuildHuffman(&t.huff[24 + n], kCode24, kLen24, 256, 16, kLinbits24[n]);
    }
    BuildHuffman(&t.huff[32], kCode32, kLen32, 16, 0, 0);
    BuildHuffman(&t.huff[33], kCode33, kLen33, 16, 0, 0);

    // Whole-value entries: one set per code table (the linbits variants
    // of 16 and 24 share theirs), and all zeros (the tree decides) for the
    // tables that are left out.
    constexpr uint32_t kFastEntries = 1u << kHuffFastBits;
    t.fastBlock = static_cast<uint32_t*>(MEM_ALLOC(18 * kFastEntries * sizeof(uint32_t), kMemZero));
    uint32_t* next = t.fastBlock + kFastEntries;  // the first set stays zero
    for (uint32_t n = 0; n < 16; ++n) {
        t.huff[n].fast = t.fastBlock;
        if (sources[n].codes) {
            BuildFast(next, sources[n].codes, sources[n].lengths, sources[n].count, sources[n].dim, 0);
            t.huff[n].fast = next;
            next += kFastEntries;
        }
    }
    for (uint32_t base : {16u, 24u}) {
        BuildFast(next, base == 16 ? kCode16 : kCode24, base == 16 ? kLen16 : kLen24, 256, 16, 1);
        for (uint32_t n = 0; n < 8; ++n)
            t.huff[base + n].fast = next;
        next += kFastEntries;
    }
    BuildFast(next, kCode32, kLen32, 16, 0, 0);
    t.huff[32].fast = next;
    next += kFastEntries;
    BuildFast(next, kCode33, kLen33, 16, 0, 0);
    t.huff[33].fast = next;
    next += kFastEntries;
    ASSERT(next == t.fastBlock + 18 * kFastEntries);

    t.pow43 = static_cast<float*>(MEM_ALLOC(8208 * sizeof(float), 0));
    for (uint32_t i = 0; i < 8208; ++i)
        t.pow43[i] = float(std::pow(double(i), 4.0 / 3.0));
    for (int32_t v = -15; v <= 15; ++v)
        t.pow43Small[v + 15] = v < 0 ? -t.pow43[-v] : t.pow43[v];
    for (uint32_t i = 0; i < 256; ++i) {
        t.gainA[i] = float(std::exp2(-0.5 * i));
        t.gainB[i] = float(std::exp2(-2.0 * i));
    }
    t.built = true;
    return 1;
}

uint32_t Mp3GetFeatures() {
    return g_tables.features;
}

uint32_t Mp3ForceFeatures(uint32_t features) {
    uint32_t previous = g_tables.features;
    SelectStages(features);
    return previous;
}

// ---- Scalar stages ----

// The 36-point IMDCT folds onto an 18-point DCT-IV t: outputs 0..8 are
// t[9..17], 9..26 are -t[26 - i] and 27..35 are -t[i - 27].
void IMp3::ImdctLongScalar(const float* in, float* out, const float* window) {
    float t[18];
    for (uint32_t j = 0; j < 18; ++j) {
        const float* c = g_tables.dct4Long[j];
        float sum = 0;
        for (uint32_t k = 0; k < 18; ++k)
            sum += in[k] * c[k];
        t[j] = sum;
    }
    for (uint32_t i = 0; i < 9; ++i)
        out[i] = t[9 + i] * window[i];
    for (uint32_t i = 9; i < 27; ++i)
        out[i] = -t[26 - i] * window[i];
    for (uint32_t i = 27; i < 36; ++i)
        out[i] = -t[i - 27] * window[i];
}

// Four outputs j side by side, each summed over k in the scalar order:
// every lane takes the scalar roundings, so both give the same samples.
// Lines past the last nonzero one are left out: a product with a zero line
// is a zero, and adding a zero to a sum that started at +0 changes no bit.
void IMp3::ImdctLongSse(const float* in, float* out, const float* window) {
    uint32_t lines = 18;
    while (lines && in[lines - 1] == 0)
        --lines;
    // Five named sums, so that they stay in registers across the lines.
    __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps(), s3 = _mm_setzero_ps(),
           s4 = _mm_setzero_ps();
    const float* c = g_tables.dct4LongByK[0];
    for (uint32_t k = 0; k < lines; ++k, c += 20) {
        const __m128 x = _mm_set1_ps(in[k]);
        s0 = _mm_add_ps(s0, _mm_mul_ps(x, _mm_loadu_ps(c)));
        s1 = _mm_add_ps(s1, _mm_mul_ps(x, _mm_loadu_ps(c + 4)));
        s2 = _mm_add_ps(s2, _mm_mul_ps(x, _mm_loadu_ps(c + 8)));
        s3 = _mm_add_ps(s3, _mm_mul_ps(x, _mm_loadu_ps(c + 12)));
        s4 = _mm_add_ps(s4, _mm_mul_ps(x, _mm_loadu_ps(c + 16)));
    }
    float t[20];
    _mm_storeu_ps(t, s0);
    _mm_storeu_ps(t + 4, s1);
    _mm_storeu_ps(t + 8, s2);
    _mm_storeu_ps(t + 12, s3);
    _mm_storeu_ps(t + 16, s4);
    for (uint32_t i = 0; i < 9; ++i)
        out[i] = t[9 + i] * window[i];
    for (uint32_t i = 9; i < 27; ++i)
        out[i] = -t[26 - i] * window[i];
    for (uint32_t i = 27; i < 36; ++i)
        out[i] = -t[i - 27] * window[i];
}

// Each 12-point IMDCT folds the same way onto a 6-point DCT-IV.
void IMp3::ImdctShortScalar(const float* in, float* out, const float* window) {
    for (uint32_t i = 0; i < 36; ++i)
        out[i] = 0;
    for (uint32_t w = 0; w < 3; ++w) {
        float t[6];
        for (uint32_t j = 0; j < 6; ++j) {
            const float* c = g_tables.dct4Short[j];
            float sum = 0;
            for (uint32_t k = 0; k < 6; ++k)
                sum += in[3 * k + w] * c[k];
            t[j] = sum;
        }
        float* z = out + 6 + 6 * w;
        for (uint32_t i = 0; i < 3; ++i)
            z[i] += t[3 + i] * window[i];
        for (uint32_t i = 3; i < 9; ++i)
            z[i] += -t[8 - i] * window[i];
        for (uint32_t i = 9; i < 12; ++i)
            z[i] += -t[i - 9] * window[i];
    }
}

// DCT-II of n values, n a power of two: the even outputs are the half-size
// transform of the folded sums, the odd ones follow from the half-size
// transform of the differences weighted by 2 cos (each odd output is that
// value less the odd output before it). Only multiplies by the cosines, so
// no small divisor amplifies rounding. T is a float or four of them side
// by side (four time slots), each lane taking the same steps.
using Four = float __attribute__((vector_size(16)));

template <uint32_t n, class T>
static void Dct(const T* x, T* out) {
    if constexpr (n == 1) {
        out[0] = x[0];
    } else {
        constexpr uint32_t half = n / 2;
        const float* weights = g_tables.dctWeights + (half - 1);  // 2 cos((2k + 1) pi / 2n)
        T a[half], b[half], evens[half], odds[half];
        for (uint32_t k = 0; k < half; ++k) {
            a[k] = x[k] + x[n - 1 - k];
            b[k] = (x[k] - x[n - 1 - k]) * weights[k];
        }
        Dct<half>(a, evens);
        Dct<half>(b, odds);
        out[0] = evens[0];
        out[1] = odds[0] * 0.5f;
        for (uint32_t p = 1; p < half; ++p) {
            out[2 * p] = evens[p];
            out[2 * p + 1] = odds[p] - out[2 * p - 1];
        }
    }
}

// V[i] = sum over k of S[k] cos((16 + i)(2k + 1) pi / 64), from one 32-point
// DCT-II c: c(64 - m) = -c(m), c(32) = 0 and c(64 + m) = -c(m).
template <class Get>
static void Unfold(Get c, float* v) {
    for (uint32_t i = 0; i < 16; ++i)
        v[i] = c(16 + i);
    v[16] = 0;
    for (uint32_t i = 17; i < 48; ++i)
        v[i] = -c(48 - i);
    for (uint32_t i = 48; i < 64; ++i)
        v[i] = -c(i - 48);
}

void IMp3::MatrixScalar(const float (*in)[32], uint32_t count, float (*v)[64]) {
    for (uint32_t s = 0; s < count; ++s) {
        float c[32];
        Dct<32>(in[s], c);
        Unfold([&](uint32_t i) { return c[i]; }, v[s]);
    }
}

// Four slots at once, one to a lane (lanes past count run on zeros): the
// slots are turned into lanes four values at a time, and back.
void IMp3::MatrixSse(const float (*in)[32], uint32_t count, float (*v)[64]) {
    static const float kZeros[32] = {};
    const float* rows[4];
    for (uint32_t s = 0; s < 4; ++s)
        rows[s] = s < count ? in[s] : kZeros;
    __m128 x[32], c[32];
    for (uint32_t k = 0; k < 32; k += 4) {
        __m128 r0 = _mm_loadu_ps(rows[0] + k), r1 = _mm_loadu_ps(rows[1] + k);
        __m128 r2 = _mm_loadu_ps(rows[2] + k), r3 = _mm_loadu_ps(rows[3] + k);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        x[k] = r0, x[k + 1] = r1, x[k + 2] = r2, x[k + 3] = r3;
    }
    Dct<32>(reinterpret_cast<const Four*>(x), reinterpret_cast<Four*>(c));
    float slots[4][32];
    for (uint32_t i = 0; i < 32; i += 4) {
        __m128 c0 = c[i], c1 = c[i + 1], c2 = c[i + 2], c3 = c[i + 3];
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        _mm_storeu_ps(slots[0] + i, c0);
        _mm_storeu_ps(slots[1] + i, c1);
        _mm_storeu_ps(slots[2] + i, c2);
        _mm_storeu_ps(slots[3] + i, c3);
    }
    for (uint32_t s = 0; s < count; ++s)
        Unfold([&](uint32_t i) { return slots[s][i]; }, v[s]);
}

static inline int16_t ToSample(float value) {
    if (value >= 32767.0f)
        return 32767;
    if (value <= -32768.0f)
        return -32768;
    return int16_t(std::lrint(value));
}

// ring holds V at offset..offset+1023 without wrapping.
void IMp3::WindowScalar(const float* ring, uint32_t offset, int16_t* out, uint32_t step) {
    const float* v = ring + offset;
    const float* d = g_tables.synthWindow;
    for (uint32_t j = 0; j < 32; ++j) {
        float sum = 0;
        for (uint32_t i = 0; i < 8; ++i)
            sum += d[64 * i + j] * v[128 * i + j] + d[64 * i + 32 + j] * v[128 * i + 96 + j];
        out[j * step] = ToSample(sum);
    }
}

void IMp3::WindowSse(const float* ring, uint32_t offset, int16_t* out, uint32_t step) {
    const float* v = ring + offset;
    const float* d = g_tables.synthWindow;
    const __m128 high = _mm_set1_ps(32767.0f), low = _mm_set1_ps(-32768.0f);
    for (uint32_t j = 0; j < 32; j += 8) {
        __m128 sum0 = _mm_setzero_ps(), sum1 = _mm_setzero_ps();
        for (uint32_t i = 0; i < 8; ++i) {
            const float* da = d + 64 * i + j;
            const float* va = v + 128 * i + j;
            sum0 = _mm_add_ps(sum0, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(da), _mm_loadu_ps(va)),
                                               _mm_mul_ps(_mm_loadu_ps(da + 32), _mm_loadu_ps(va + 96))));
            sum1 = _mm_add_ps(sum1, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(da + 4), _mm_loadu_ps(va + 4)),
                                               _mm_mul_ps(_mm_loadu_ps(da + 36), _mm_loadu_ps(va + 100))));
        }
        // Clamped in float first: an out-of-range conversion would give
        // the integer indefinite value, which packs to -32768.
        sum0 = _mm_max_ps(_mm_min_ps(sum0, high), low);
        sum1 = _mm_max_ps(_mm_min_ps(sum1, high), low);
        alignas(16) int16_t samples[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(samples), _mm_packs_epi32(_mm_cvtps_epi32(sum0), _mm_cvtps_epi32(sum1)));
        for (uint32_t k = 0; k < 8; ++k)
            out[(j + k) * step] = samples[k];
    }
}

uint32_t Mp3FrameBytes(uint32_t rate, uint32_t channels, uint32_t bytesPerSample) {
    ASSERT(channels == 1 || channels == 2);
    ASSERT(bytesPerSample == 2);
    return (rate < 32000 ? 576 : 1152) * channels * bytesPerSample;
}
