#include "Mp3Api.h"
#include "Mp3Local.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

// Debian's encoders write neither intensity stereo nor mixed blocks: these
// stages are checked one granule at a time against the standard's formulas.

namespace {

const double kPi = 3.14159265358979323846;

// Scale factor band starts of the standard (44100 Hz, and 22050 Hz long).
const int kLong44[23] = {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576};
const int kShort44[14] = {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192};
const int kLong22[23] = {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576};

float Signal(uint32_t channel, uint32_t line) {
    return float(std::sin(line * 0.37 + channel * 1.3) * (1.0 + line % 7) * 0.1);
}

Mp3Decoder* FreshDecoder(uint32_t version, uint32_t modeExtension) {
    Mp3InitTables();
    static Mp3Decoder d;
    memset(&d, 0, sizeof(d));
    d.header.version = uint8_t(version);
    d.header.rateIndex = 0;
    d.header.mode = 1;
    d.header.modeExtension = uint8_t(modeExtension);
    d.channels = 2;
    d.granules = version ? 2 : 1;
    return &d;
}

void ExpectNear(const float (&expected)[2][576], const float (&actual)[2][576]) {
    for (uint32_t ch = 0; ch < 2; ++ch)
        for (uint32_t k = 0; k < 576; ++k)
            ASSERT_NEAR(expected[ch][k], actual[ch][k], 1e-5) << "channel " << ch << " line " << k;
}

// The MPEG-1 intensity rule for one line; ms for the lines it leaves.
void Mpeg1Line(int isPos, bool ms, float l, float r, float* outL, float* outR) {
    if (isPos >= 0 && isPos < 7) {
        double ratio = std::tan(isPos * kPi / 12);
        *outL = float(isPos == 6 ? l : l * ratio / (1 + ratio));
        *outR = float(isPos == 6 ? 0 : l / (1 + ratio));
    } else if (ms) {
        *outL = float((l + r) / std::sqrt(2.0));
        *outR = float((l - r) / std::sqrt(2.0));
    } else {
        *outL = l, *outR = r;
    }
}

}  // namespace

TEST(Mp3, IntensityStereoLongBlocks) {
    for (uint32_t modeExtension : {1u, 3u}) {
        SCOPED_TRACE(modeExtension);
        Mp3Decoder* d = FreshDecoder(1, modeExtension);
        for (uint32_t sfb = 0; sfb < 21; ++sfb)
            d->scale[1].l[sfb] = uint8_t((sfb * 3) % 8);  // 7 is no intensity position
        float xr[2][576], expected[2][576];
        // The right channel holds lines up to band 8 (line 44).
        for (uint32_t k = 0; k < 576; ++k) {
            xr[0][k] = Signal(0, k);
            xr[1][k] = k < 40 ? Signal(1, k) : 0.0f;
        }
        for (int sfb = 0; sfb < 22; ++sfb)
            for (int k = kLong44[sfb]; k < kLong44[sfb + 1]; ++k) {
                int pos = sfb >= 9 ? d->scale[1].l[sfb < 21 ? sfb : 20] : -1;
                Mpeg1Line(pos, modeExtension & 2, xr[0][k], xr[1][k], &expected[0][k], &expected[1][k]);
            }
        IMp3::Stereo(d, 0, xr);
        ExpectNear(expected, xr);
    }
}

TEST(Mp3, IntensityStereoShortBlocks) {
    Mp3Decoder* d = FreshDecoder(1, 1);
    IMp3::Granule& g = d->granule[0][1];
    g.window_switching_flag = 1;
    g.block_type = 2;
    for (uint32_t sfb = 0; sfb < 12; ++sfb)
        for (uint32_t w = 0; w < 3; ++w)
            d->scale[1].s[sfb][w] = uint8_t((sfb + 2 * w) % 8);
    // Right channel: window 0 up to band 4, window 1 nothing, window 2 up
    // to band 9 (lines in band-window-line order).
    const int lastBand[3] = {4, -1, 9};
    float xr[2][576], expected[2][576];
    for (int sfb = 0; sfb < 13; ++sfb) {
        int start = kShort44[sfb], width = kShort44[sfb + 1] - start;
        for (int w = 0; w < 3; ++w)
            for (int j = 0; j < width; ++j) {
                int k = 3 * start + w * width + j;
                xr[0][k] = Signal(0, k);
                xr[1][k] = sfb <= lastBand[w] ? Signal(1, k) : 0.0f;
                int pos = sfb > lastBand[w] ? d->scale[1].s[sfb < 12 ? sfb : 11][w] : -1;
                Mpeg1Line(pos, false, xr[0][k], xr[1][k], &expected[0][k], &expected[1][k]);
            }
    }
    IMp3::Stereo(d, 0, xr);
    ExpectNear(expected, xr);
}

TEST(Mp3, IntensityStereoMpeg2) {
    for (uint32_t compress : {0x100u, 0x101u}) {  // the low bit is intensity_scale
        SCOPED_TRACE(compress);
        Mp3Decoder* d = FreshDecoder(0, 3);
        d->granule[0][1].scalefac_compress = uint16_t(compress);
        for (uint32_t sfb = 0; sfb < 21; ++sfb) {
            d->isMax[1][sfb] = sfb < 11 ? 7 : 3;  // the largest value of the band's bits: no position
            d->scale[1].l[sfb] = uint8_t(sfb % (d->isMax[1][sfb] + 1));
        }
        double io = compress & 1 ? std::pow(2.0, -0.5) : std::pow(2.0, -0.25);
        float xr[2][576], expected[2][576];
        for (uint32_t k = 0; k < 576; ++k) {
            xr[0][k] = Signal(0, k);
            xr[1][k] = k < 30 ? Signal(1, k) : 0.0f;  // up to band 5
        }
        for (int sfb = 0; sfb < 22; ++sfb) {
            int ref = sfb < 21 ? sfb : 20;
            int pos = d->scale[1].l[ref];
            bool intensity = sfb >= 5 && pos != d->isMax[1][ref];
            for (int k = kLong22[sfb]; k < kLong22[sfb + 1]; ++k) {
                float l = xr[0][k], r = xr[1][k];
                if (intensity) {
                    double kl = 1, kr = 1;
                    if (pos & 1)
                        kl = std::pow(io, (pos + 1) / 2);
                    else if (pos)
                        kr = std::pow(io, pos / 2);
                    expected[0][k] = float(l * kl);
                    expected[1][k] = float(l * kr);
                } else {
                    expected[0][k] = float((l + r) / std::sqrt(2.0));
                    expected[1][k] = float((l - r) / std::sqrt(2.0));
                }
            }
        }
        IMp3::Stereo(d, 0, xr);
        ExpectNear(expected, xr);
    }
}

TEST(Mp3, MixedBlockFilterBank) {
    Mp3Decoder* d = FreshDecoder(1, 0);
    IMp3::Granule& g = d->granule[0][0];
    g.window_switching_flag = 1;
    g.block_type = 2;
    g.mixed_block_flag = 1;
    float xr[576];
    for (uint32_t k = 0; k < 576; ++k)
        xr[k] = Signal(0, k);

    // The standard's steps: the short bands from band 3 reordered to
    // subband-window-line, alias reduction only between the two long
    // subbands, 36-point transforms with the normal window below, three
    // 12-point transforms above, then frequency inversion.
    double spectrum[576];
    for (int k = 0; k < 36; ++k)
        spectrum[k] = xr[k];
    double windows[3][192] = {};
    for (int sfb = 3; sfb < 13; ++sfb) {
        int start = kShort44[sfb], width = kShort44[sfb + 1] - start;
        for (int w = 0; w < 3; ++w)
            for (int j = 0; j < width; ++j)
                windows[w][start + j] = xr[3 * start + w * width + j];
    }
    static const double kC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int i = 0; i < 8; ++i) {
        double cs = 1 / std::sqrt(1 + kC[i] * kC[i]), ca = kC[i] / std::sqrt(1 + kC[i] * kC[i]);
        double a = spectrum[17 - i], b = spectrum[18 + i];
        spectrum[17 - i] = a * cs - b * ca;
        spectrum[18 + i] = b * cs + a * ca;
    }
    double expected[18][32];
    for (int sb = 0; sb < 32; ++sb) {
        double z[36] = {};
        if (sb < 2) {
            for (int i = 0; i < 36; ++i) {
                double sum = 0;
                for (int k = 0; k < 18; ++k)
                    sum += spectrum[18 * sb + k] * std::cos(kPi / 72 * (2 * i + 1 + 18) * (2 * k + 1));
                z[i] = sum * std::sin(kPi / 36 * (i + 0.5));
            }
        } else {
            for (int w = 0; w < 3; ++w)
                for (int i = 0; i < 12; ++i) {
                    double sum = 0;
                    for (int k = 0; k < 6; ++k)
                        sum += windows[w][6 * sb + k] * std::cos(kPi / 24 * (2 * i + 1 + 6) * (2 * k + 1));
                    z[6 + 6 * w + i] += sum * std::sin(kPi / 12 * (i + 0.5));
                }
        }
        for (int t = 0; t < 18; ++t)
            expected[t][sb] = (sb & 1) && (t & 1) ? -z[t] : z[t];
    }
    float out[18][32];
    IMp3::Hybrid(d, 0, 0, xr, 32, out);
    for (int t = 0; t < 18; ++t)
        for (int sb = 0; sb < 32; ++sb)
            ASSERT_NEAR(expected[t][sb], out[t][sb], 2e-4) << "slot " << t << " subband " << sb;
}

// The SSE long-block IMDCT sums each output in the scalar order: the same
// bits for any lines (zeros of both signs and spread magnitudes included).
TEST(Mp3, LongImdctPathsGiveTheSameBits) {
    Mp3InitTables();
    if (!(IMp3::ReadFeatures() & IMp3::kFeatureSse))
        GTEST_SKIP() << "no SSE";
    uint32_t seed = 3;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (uint32_t round = 0; round < 2000; ++round) {
        float in[18];
        for (float& x : in) {
            uint32_t r = next();
            x = r % 7 == 0 ? (r & 8 ? -0.0f : 0.0f) : float(int32_t(r % 20001) - 10000) * std::ldexp(1.0f, int(r % 40) - 30);
        }
        const float* window = IMp3::g_tables.window[round % 4];
        float scalar[36], sse[36];
        IMp3::ImdctLongScalar(in, scalar, window);
        IMp3::ImdctLongSse(in, sse, window);
        ASSERT_EQ(0, memcmp(scalar, sse, sizeof scalar)) << "round " << round;
    }
}

// The SSE matrix runs four slots side by side, each lane taking the scalar
// steps: the same bits for any count of slots and any samples.
TEST(Mp3, MatrixPathsGiveTheSameBits) {
    Mp3InitTables();
    if (!(IMp3::ReadFeatures() & IMp3::kFeatureSse))
        GTEST_SKIP() << "no SSE";
    uint32_t seed = 11;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (uint32_t round = 0; round < 400; ++round) {
        float in[4][32];
        for (auto& slot : in)
            for (float& x : slot) {
                uint32_t r = next();
                x = r % 5 == 0 ? (r & 8 ? -0.0f : 0.0f) : float(int32_t(r % 20001) - 10000) * std::ldexp(1.0f, int(r % 30) - 20);
            }
        const uint32_t count = 1 + round % 4;
        float scalar[4][64], sse[4][64];
        IMp3::MatrixScalar(in, count, scalar);
        IMp3::MatrixSse(in, count, sse);
        ASSERT_EQ(0, memcmp(scalar, sse, count * sizeof scalar[0])) << "round " << round;
    }
}

// The whole-value lookup of each Huffman table against a walk of its tree:
// every 10-bit pattern with an entry decodes there to the same values,
// signs and length, and every code that fits with its signs has one (pairs
// with a 15 in a table with linbits excepted: their linbits come first).
TEST(Mp3, HuffmanLookupAgreesWithTheTree) {
    Mp3InitTables();
    const uint32_t bits = IMp3::kHuffFastBits;
    for (uint32_t n = 1; n < 34; ++n) {
        const IMp3::HuffTable& table = IMp3::g_tables.huff[n];
        if (!table.present)
            continue;
        SCOPED_TRACE(n);
        const bool quad = n >= 32;
        uint32_t entries = 0, fitting = 0;
        for (uint32_t pattern = 0; pattern < (1u << bits); ++pattern) {
            uint32_t at = bits, node = 0;
            auto next = [&] { return (pattern >> --at) & 1; };
            bool leaf = false;
            for (;;) {
                const IMp3::HuffNode& here = table.tree[node];
                if (!here.child[0] && !here.child[1]) {
                    leaf = true;
                    break;
                }
                if (!at)
                    break;  // a longer code
                node = here.child[next()];
                if (!node)
                    break;  // no code begins so
            }
            const uint32_t entry = table.fast[pattern];
            if (!leaf) {
                EXPECT_EQ(0u, entry & 31) << "pattern " << pattern;  // no code within these bits
                continue;
            }
            int32_t values[4];
            const uint32_t count = quad ? 4 : 2;
            const uint32_t value = table.tree[node].x | (table.tree[node].y << 4);
            for (uint32_t k = 0; k < count; ++k)
                values[k] = quad ? int32_t((value >> (3 - k)) & 1) : int32_t(k ? table.tree[node].y : table.tree[node].x);
            bool fits = !(table.linbits && (values[0] == 15 || values[1] == 15));
            for (uint32_t k = 0; k < count && fits; ++k)
                if (values[k]) {
                    if (!at) {
                        fits = false;
                        break;
                    }
                    values[k] = next() ? -values[k] : values[k];
                }
            if (!fits) {
                EXPECT_EQ(0u, entry & 31) << "pattern " << pattern;
                continue;
            }
            ++fitting;
            ASSERT_EQ(bits - at, entry & 31) << "pattern " << pattern;
            ++entries;
            for (uint32_t k = 0; k < count; ++k) {
                const int32_t got = quad ? int32_t(entry << (22 - 2 * k)) >> 30 : int32_t(int8_t(entry >> (8 + 8 * k)));
                EXPECT_EQ(values[k], got) << "pattern " << pattern << " value " << k;
            }
        }
        EXPECT_EQ(fitting, entries);
        EXPECT_GT(entries, 0u);
    }
}

// The filter bank of long blocks runs subbands four at a time; each value
// must still be the one of the plain loop over subbands: alias butterflies
// one by one, the scalar transform, overlap-add, then the odd slots of odd
// subbands negated. Compared by value (a zero's sign may differ: it never
// reaches a sample), over three granules so the overlap carries on.
TEST(Mp3, LongFilterBankGivesThePlainLoopsValues) {
    struct Case {
        uint8_t blockType;
        uint32_t sblimit;
    };
    const Case cases[] = {{0, 32}, {0, 31}, {0, 17}, {0, 5}, {0, 0}, {1, 23}, {3, 32}, {3, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "block type " << int(c.blockType) << ", sblimit " << c.sblimit);
        Mp3Decoder* d = FreshDecoder(1, 0);
        IMp3::Granule& g = d->granule[0][0];
        g.window_switching_flag = c.blockType != 0;
        g.block_type = c.blockType;
        float overlap[32][18] = {};
        for (uint32_t granule = 0; granule < 3; ++granule) {
            float xr[576] = {}, plain[576];
            for (uint32_t k = 0; k < 18 * c.sblimit; ++k)
                xr[k] = (k * 7 + granule) % 5 == 0 ? 0.0f : Signal(granule, k) * float(1 + k % 3);
            memcpy(plain, xr, sizeof(xr));

            uint32_t sblimit = c.sblimit;
            for (uint32_t sb = 1; sb <= (sblimit < 32 ? sblimit : 31); ++sb)
                for (uint32_t i = 0; i < 8; ++i) {
                    const float cs = IMp3::g_tables.aliasCs[i], ca = IMp3::g_tables.aliasCa[i];
                    const float a = plain[18 * sb - 1 - i], b = plain[18 * sb + i];
                    plain[18 * sb - 1 - i] = a * cs - b * ca;
                    plain[18 * sb + i] = b * cs + a * ca;
                }
            sblimit = sblimit < 32 ? sblimit + 1 : 32;
            sblimit = sblimit < 2 ? 2 : sblimit;
            float expected[18][32];
            for (uint32_t sb = 0; sb < 32; ++sb) {
                float z[36] = {};
                if (sb < sblimit)
                    IMp3::ImdctLongScalar(plain + 18 * sb, z, IMp3::g_tables.window[c.blockType]);
                for (uint32_t t = 0; t < 18; ++t) {
                    const float value = z[t] + overlap[sb][t];
                    expected[t][sb] = (sb & 1) && (t & 1) ? -value : value;
                    overlap[sb][t] = z[18 + t];
                }
            }

            float out[18][32];
            IMp3::Hybrid(d, 0, 0, xr, c.sblimit, out);
            for (uint32_t t = 0; t < 18; ++t)
                for (uint32_t sb = 0; sb < 32; ++sb)
                    ASSERT_EQ(expected[t][sb], out[t][sb]) << "granule " << granule << " slot " << t << " subband " << sb;
            for (uint32_t sb = 0; sb < 32; ++sb)
                for (uint32_t t = 0; t < 18; ++t)
                    ASSERT_EQ(overlap[sb][t], d->overlap[0][sb][t]) << "granule " << granule << " subband " << sb;
        }
    }
}
