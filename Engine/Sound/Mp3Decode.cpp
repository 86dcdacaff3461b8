#include "Mp3Local.h"
#include "EdError.h"
#include "Log.h"
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <initializer_list>

using namespace IMp3;

// Every index below comes from the stream: a corrupt frame must decode to
// what its bits allow or to silence, never outside a table or buffer.

constexpr uint32_t kId3v1Bytes = 128;

namespace {

// Reads bits most significant first; past the end it reads zeros.
struct BitReader {
    const uint8_t* bytes;
    uint32_t pos;  // bits
    uint32_t end;  // bits

    // count: 0 to 24.
    uint32_t Peek(uint32_t count) const {
        if (count && pos + 32 <= end) {
            // Well before the end: one big-endian load, nothing to mask.
            uint32_t word;
            memcpy(&word, bytes + (pos >> 3), 4);
            return (__builtin_bswap32(word) << (pos & 7)) >> (32 - count);
        }
        if (!count || pos >= end)
            return 0;
        uint32_t byte = pos >> 3, limit = (end + 7) >> 3;
        uint32_t word = 0;
        if (byte + 4 <= limit) {
            // The usual case, away from the end: one big-endian load.
            memcpy(&word, bytes + byte, 4);
            word = __builtin_bswap32(word);
        } else {
            for (uint32_t i = 0; i < 4; ++i)
                word = (word << 8) | (byte + i < limit ? bytes[byte + i] : 0u);
        }
        uint32_t value = (word << (pos & 7)) >> (32 - count);
        if (pos + count > end)
            value &= ~((1u << (pos + count - end)) - 1);  // bits past the end read as 0
        return value;
    }
    uint32_t Get(uint32_t count) {
        uint32_t value = Peek(count);
        pos += count;
        return value;
    }
};

const uint32_t kBitrates[2][15] = {
    {0, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000, 160000},
    {0, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000, 320000},
};
const uint32_t kRates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

// Sfb counts of the MPEG-2 scale factor partitions: [table][block kind][partition],
// block kind 0 long, 1 short, 2 mixed.
const uint8_t kPartitions[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

const uint8_t kSlen[2][16] = {
    {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
    {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3},
};

bool IsShort(const Granule& g) {
    return g.window_switching_flag && g.block_type == 2;
}

// First short band of a mixed block and the long bands before it: the
// lowest two subbands (36 lines) are long.
uint32_t MixedLongBands(uint32_t sfbIndex) {
    uint32_t n = 0;
    while (n < 22 && kSfbLong[sfbIndex][n] < 36)
        ++n;
    return n;
}
uint32_t MixedShortStart(uint32_t sfbIndex) {
    uint32_t n = 0;
    while (n < 13 && kSfbShort[sfbIndex][n] * 3 < 36)
        ++n;
    return n;
}

float Gain(int32_t quarters) {
    static const float kQuarter[4] = {1.0f, 1.18920712f, 1.41421356f, 1.68179283f};
    // Quarters range far below float's range only for broken frames.
    if (quarters < -4 * 120)
        return 0.0f;
    return std::ldexp(kQuarter[quarters & 3], quarters >> 2);
}

}  // namespace

uint32_t IMp3::SfbIndex(const Mp3Decoder* d) {
    uint32_t rateIndex = d->header.rateIndex < 3 ? d->header.rateIndex : 0;
    if (d->header.version)
        return rateIndex;
    return (d->header.mpeg25 ? 6 : 3) + rateIndex;
}

// ---- Frame search and side information ----

static bool ParseHeader(const uint8_t* b, Header* h) {
    h->mpeg25 = !((b[1] >> 4) & 1);
    h->version = (b[1] >> 3) & 1;
    uint32_t layerCode = (b[1] >> 1) & 3;
    h->layer = uint8_t(layerCode ? 4 - layerCode : 0);
    h->protection = b[1] & 1;
    h->bitrateIndex = b[2] >> 4;
    h->rateIndex = (b[2] >> 2) & 3;
    h->padding = (b[2] >> 1) & 1;
    h->privateBit = b[2] & 1;
    h->mode = b[3] >> 6;
    h->modeExtension = (b[3] >> 4) & 3;
    h->copyright = (b[3] >> 3) & 1;
    h->original = (b[3] >> 2) & 1;
    h->emphasis = b[3] & 3;
    return h->bitrateIndex != 15 && h->rateIndex != 3 && h->layer == 3;
}

static void ParseSideInfo(Mp3Decoder* d) {
    BitReader r{d->headerBytes, (d->header.protection ? 4u : 6u) * 8, (d->header.protection ? 4u : 6u) * 8 + d->sideInfoBytes * 8};
    uint32_t channels = d->channels;
    if (d->header.version) {
        d->main_data_begin = uint16_t(r.Get(9));
        r.Get(channels == 1 ? 5 : 3);
        for (uint32_t ch = 0; ch < channels; ++ch)
            for (uint32_t band = 0; band < 4; ++band)
                d->scfsi[ch][band] = uint8_t(r.Get(1));
    } else {
        d->main_data_begin = uint16_t(r.Get(8));
        r.Get(channels == 1 ? 1 : 2);
    }
    for (uint32_t gr = 0; gr < d->granules; ++gr) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            Granule& g = d->granule[gr][ch];
            g.part2_3_length = uint16_t(r.Get(12));
            g.big_values = uint16_t(r.Get(9));
            g.global_gain = uint16_t(r.Get(8));
            g.scalefac_compress = uint16_t(r.Get(d->header.version ? 4 : 9));
            g.window_switching_flag = uint8_t(r.Get(1));
            if (g.window_switching_flag) {
                g.block_type = uint8_t(r.Get(2));
                g.mixed_block_flag = uint8_t(r.Get(1));
                g.table_select[0] = uint8_t(r.Get(5));
                g.table_select[1] = uint8_t(r.Get(5));
                g.table_select[2] = 0;
                for (uint32_t w = 0; w < 3; ++w)
                    g.subblock_gain[w] = uint8_t(r.Get(3));
                if (g.block_type == 0) {
                    // Not allowed with window switching: decoded as the
                    // normal long block that the bits describe.
                    g.window_switching_flag = 0;
                    g.mixed_block_flag = 0;
                    g.region0_count = 7;
                    g.region1_count = 13;
                } else {
                    g.region0_count = (g.block_type == 2 && !g.mixed_block_flag) ? 8 : 7;
                    g.region1_count = 20 - g.region0_count;
                }
            } else {
                g.block_type = 0;
                g.mixed_block_flag = 0;
                for (uint32_t i = 0; i < 3; ++i)
                    g.table_select[i] = uint8_t(r.Get(5));
                g.subblock_gain[0] = g.subblock_gain[1] = g.subblock_gain[2] = 0;
                g.region0_count = uint8_t(r.Get(4));
                g.region1_count = uint8_t(r.Get(3));
            }
            g.preflag = d->header.version ? uint8_t(r.Get(1)) : 0;
            g.scalefac_scale = uint8_t(r.Get(1));
            g.count1table_select = uint8_t(r.Get(1));
        }
    }
}

// Finds the next Layer III frame that matches the stream's first one and
// reads its header, CRC and side information. False at the end of the data,
// when none lies within 4096 bytes, and when the frame found runs past the
// end of the data.
static bool SearchFrame(Mp3Decoder* d) {
    uint32_t pos = d->nextSearch >= 0 ? uint32_t(d->nextSearch) : d->streamPos;
    uint32_t start = pos;
    uint8_t window[4] = {};
    uint32_t filled = 0;
    for (;;) {
        if (pos >= d->size || pos - start > 4096)
            return false;
        window[0] = window[1];
        window[1] = window[2];
        window[2] = window[3];
        window[3] = d->data[pos++];
        if (++filled < 4)
            continue;
        if (window[0] != 0xff || (window[1] & 0xe0) != 0xe0)
            continue;
        Header h;
        if (!ParseHeader(window, &h))
            continue;
        if (d->referenceSet && (h.version != d->reference.version || h.mpeg25 != d->reference.mpeg25 ||
                                h.rateIndex != d->reference.rateIndex))
            continue;
        if (!d->referenceSet) {
            d->reference = h;
            d->referenceSet = 1;
        }
        d->header = h;
        break;
    }
    Header& h = d->header;
    uint32_t headerAt = pos - 4;
    memcpy(d->headerBytes, window, 4);
    uint32_t headerSize = 4;
    if (!h.protection) {
        if (d->size - pos < 2)
            return false;
        memcpy(d->headerBytes + 4, d->data + pos, 2);  // the CRC is not checked
        pos += 2;
        headerSize = 6;
    }
    d->channels = h.mode == 3 ? 1 : 2;
    d->granules = h.version ? 2 : 1;
    d->sideInfoBytes = h.version ? (d->channels == 1 ? 17 : 32) : (d->channels == 1 ? 9 : 17);
    if (d->size - pos < d->sideInfoBytes)
        return false;
    memcpy(d->headerBytes + headerSize, d->data + pos, d->sideInfoBytes);
    pos += d->sideInfoBytes;
    d->headerBitPos = headerSize * 8;

    uint32_t rateIndex = h.version ? h.rateIndex : (h.mpeg25 ? 6 : 3) + h.rateIndex;
    d->rate = kRates[rateIndex];
    d->bitrate = kBitrates[h.version][h.bitrateIndex];
    d->frameBytes = d->bitrate * (h.version ? 144 : 72) / d->rate;
    int32_t mainBytes = int32_t(d->frameBytes + h.padding) - int32_t(d->sideInfoBytes + headerSize);
    d->mainDataBytes = mainBytes > 0 ? uint32_t(mainBytes) : 0;
    // The last frame of a file cut short would decode partly from zeros:
    // it ends the stream instead, and the file plays what it holds whole.
    if (d->frameBytes && uint64_t(headerAt) + d->frameBytes + h.padding > d->size)
        return false;
    d->streamPos = pos;
    d->readPos = pos;
    d->nextSearch = -1;
    ParseSideInfo(d);
    return true;
}

// Whatever follows the last whole frame (a tag, padding, a cut frame) ends
// the stream: the search is not run over it again.
static bool FindFrame(Mp3Decoder* d) {
    if (d->ended)
        return false;
    if (SearchFrame(d))
        return true;
    d->ended = 1;
    return false;
}

bool Mp3AtEnd(const Mp3Decoder* decoder) {
    ASSERT(decoder);
    return decoder->ended != 0;
}

// The information frame that encoders put first: a frame of silence whose
// granules carry no bits, with "Xing" or "Info" where its main data would
// start. Encoders place the tag right after the side information as it
// stands without a CRC, so with one it overlaps the side information's
// last two bytes (never a granule's part2_3_length); both places are tried.
static bool IsInfoFrame(const Mp3Decoder* d) {
    for (uint32_t gr = 0; gr < d->granules; ++gr)
        for (uint32_t ch = 0; ch < d->channels; ++ch)
            if (d->granule[gr][ch].part2_3_length)
                return false;
    uint32_t afterSide = d->streamPos;  // the header, its CRC and the side information read
    uint32_t frameEnd = afterSide + d->mainDataBytes;
    for (uint32_t at : {afterSide - (d->header.protection ? 0u : 2u), afterSide}) {
        if (at + 4 <= frameEnd &&
            (!memcmp(d->data + at, "Xing", 4) || !memcmp(d->data + at, "Info", 4)))
            return true;
    }
    return false;
}

int Mp3Open(Mp3Decoder* decoder, const void* data, uint32_t size, Mp3WaveFormat* format) {
    ASSERT(g_tables.built);
    ASSERT(decoder && (data || !size));
    memset(decoder, 0, sizeof(*decoder));
    decoder->data = static_cast<const uint8_t*>(data);
    // An ID3v1 tag is text: a frame header inside one of its fields must not
    // be taken for a frame.
    if (size >= kId3v1Bytes && !memcmp(decoder->data + size - kId3v1Bytes, "TAG", 3))
        size -= kId3v1Bytes;
    decoder->size = size;
    decoder->nextSearch = 0;
    if (!FindFrame(decoder)) {
        LogPrintfA(2, "Mp3Open(): no whole Layer III frame within the first 4096 of %u bytes", size);
        return 0;
    }
    decoder->nextSearch = 0;
    decoder->streamPos = 0;
    if (format) {
        format->formatTag = 1;
        format->channels = uint16_t(decoder->channels);
        format->samplesPerSec = decoder->rate;
        format->avgBytesPerSec = decoder->rate * decoder->channels * 2;
        format->blockAlign = uint16_t(decoder->channels * 2);
        format->bitsPerSample = 16;
        format->extraSize = 0;
    }
    return 1;
}

// ---- Scale factors ----

static void ReadScaleFactorsMpeg1(Mp3Decoder* d, BitReader& r, uint32_t gr, uint32_t ch) {
    const Granule& g = d->granule[gr][ch];
    ScaleFactors& sf = d->scale[ch];
    uint32_t slen1 = kSlen[0][g.scalefac_compress], slen2 = kSlen[1][g.scalefac_compress];
    if (IsShort(g)) {
        uint32_t sfb = 0;
        if (g.mixed_block_flag) {
            for (; sfb < 8; ++sfb)
                sf.l[sfb] = uint8_t(r.Get(slen1));
            sfb = 3;
        }
        for (; sfb < 12; ++sfb)
            for (uint32_t w = 0; w < 3; ++w)
                sf.s[sfb][w] = uint8_t(r.Get(sfb < 6 ? slen1 : slen2));
        sf.s[12][0] = sf.s[12][1] = sf.s[12][2] = 0;
        return;
    }
    static const uint8_t kGroups[5] = {0, 6, 11, 16, 21};
    for (uint32_t band = 0; band < 4; ++band) {
        bool reuse = gr == 1 && d->scfsi[ch][band] && !IsShort(d->granule[0][ch]);
        for (uint32_t sfb = kGroups[band]; sfb < kGroups[band + 1]; ++sfb)
            if (!reuse)
                sf.l[sfb] = uint8_t(r.Get(band < 2 ? slen1 : slen2));
    }
    sf.l[21] = 0;
}

static void ReadScaleFactorsMpeg2(Mp3Decoder* d, BitReader& r, uint32_t ch) {
    const Granule& g = d->granule[0][ch];
    ScaleFactors& sf = d->scale[ch];
    uint32_t slen[4] = {};
    uint32_t table;
    uint32_t sfc = g.scalefac_compress;
    bool intensity = ch == 1 && (d->header.mode == 1) && (d->header.modeExtension & 1);
    if (!intensity) {
        if (sfc < 400) {
            slen[0] = (sfc >> 4) / 5, slen[1] = (sfc >> 4) % 5, slen[2] = (sfc & 15) >> 2, slen[3] = sfc & 3;
            table = 0;
        } else if (sfc < 500) {
            sfc -= 400;
            slen[0] = (sfc >> 2) / 5, slen[1] = (sfc >> 2) % 5, slen[2] = sfc & 3;
            table = 1;
        } else {
            sfc -= 500;
            slen[0] = sfc / 3, slen[1] = sfc % 3;
            table = 2;
            d->granule[0][ch].preflag = 1;
        }
    } else {
        uint32_t isc = sfc >> 1;
        if (isc < 180) {
            slen[0] = isc / 36, slen[1] = (isc % 36) / 6, slen[2] = (isc % 36) % 6;
            table = 3;
        } else if (isc < 244) {
            isc -= 180;
            slen[0] = (isc & 63) >> 4, slen[1] = (isc & 15) >> 2, slen[2] = isc & 3;
            table = 4;
        } else {
            isc -= 244;
            slen[0] = isc / 3, slen[1] = isc % 3;
            table = 5;
        }
    }
    uint32_t kind = IsShort(g) ? (g.mixed_block_flag ? 2 : 1) : 0;
    // Values in stream order; then spread over the bands.
    uint8_t values[39] = {};
    uint8_t maxima[39] = {};
    uint32_t n = 0;
    for (uint32_t part = 0; part < 4; ++part) {
        uint32_t count = kPartitions[table][kind][part];
        for (uint32_t i = 0; i < count && n < 39; ++i, ++n) {
            values[n] = uint8_t(r.Get(slen[part]));
            maxima[n] = uint8_t((1u << slen[part]) - 1);
        }
    }
    memset(d->isMax[ch], 0, sizeof(d->isMax[ch]));
    n = 0;
    if (kind == 0) {
        for (uint32_t sfb = 0; sfb < 21; ++sfb, ++n) {
            sf.l[sfb] = values[n];
            d->isMax[ch][sfb] = maxima[n];
        }
        sf.l[21] = 0;
        return;
    }
    uint32_t sfb = 0;
    if (kind == 2) {
        for (; sfb < 6; ++sfb, ++n) {
            sf.l[sfb] = values[n];
            d->isMax[ch][sfb] = maxima[n];
        }
        sfb = 3;
    }
    for (; sfb < 12; ++sfb)
        for (uint32_t w = 0; w < 3; ++w, ++n) {
            sf.s[sfb][w] = n < 39 ? values[n] : 0;
            d->isMax[ch][22 + sfb * 3 + w] = n < 39 ? maxima[n] : 0;
        }
    for (uint32_t w = 0; w < 3; ++w)
        sf.s[12][w] = 0;
}

// ---- Huffman decoding ----

// Returns x | y << 4 (or the count1 value), reading at most the bits that
// a code of the table has.
static uint32_t DecodeCode(BitReader& r, const HuffTable& table) {
    const HuffFirst& first = table.first[r.Peek(8)];
    if (first.length && first.length <= 8) {
        r.pos += first.length;
        return first.value;
    }
    // A longer code goes on from the node its first 8 bits reach; bits
    // that begin no code are walked from the root, to where they fail.
    uint32_t node = 0, steps = 0;
    if (first.length) {
        r.pos += 8;
        node = first.node;
        steps = 8;
    }
    for (; steps < 24; ++steps) {
        const HuffNode& n = table.tree[node];
        if (!n.child[0] && !n.child[1])
            return n.x | (n.y << 4);
        uint32_t next = n.child[r.Get(1)];
        if (!next)
            return 0;
        node = next;
    }
    return 0;
}

// A nonzero magnitude is followed by its sign bit (1 negative); zero has
// none. Without branches: the signs are as good as random.
static int32_t Signed(BitReader& r, int32_t magnitude) {
    const uint32_t present = magnitude != 0;
    // One bit: Peek(1) without its general case.
    const uint32_t bit = r.pos < r.end ? (r.bytes[r.pos >> 3] >> (7 - (r.pos & 7))) & 1u : 0u;
    const int32_t negative = -int32_t(bit & present);
    r.pos += present;
    return (magnitude ^ negative) - negative;
}

// |v|^(4/3) with v's sign, |v| held to the table (no code gives more).
static float SignedPow43(int32_t v) {
    uint32_t a = uint32_t(v < 0 ? -v : v);
    a = a < 8207 ? a : 8207;
    // The sign by its bit, not by a branch: signs in a spectrum are as
    // good as random to the processor.
    uint32_t bits;
    memcpy(&bits, &g_tables.pow43[a], 4);
    bits ^= uint32_t(v) & 0x80000000u;
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

// Decodes the granule's values into xs[576] as |v|^(4/3) with v's sign
// (the requantisation's first factor: the gains follow by band); returns
// the count of lines up to the last one that may be nonzero.
// up to the last one that may be nonzero.
static uint32_t DecodeHuffman(const Mp3Decoder* d, const Granule& g, BitReader& r, uint32_t end, float* xs) {
    uint32_t sfbIndex = SfbIndex(d);
    uint32_t bigEnd = g.big_values * 2u;
    if (bigEnd > 576)
        bigEnd = 576;
    uint32_t region1, region2;
    if (g.window_switching_flag) {
        region1 = (g.block_type == 2 && !g.mixed_block_flag) ? kSfbShort[sfbIndex][3] * 3u : kSfbLong[sfbIndex][8];
        region2 = 576;
    } else {
        uint32_t a = g.region0_count + 1u, b = g.region0_count + g.region1_count + 2u;
        region1 = kSfbLong[sfbIndex][a < 22 ? a : 22];
        region2 = kSfbLong[sfbIndex][b < 22 ? b : 22];
    }
    uint32_t saved = r.end;
    r.end = end;
    uint32_t i = 0;
    const float* small = g_tables.pow43Small + 15;  // by value, -15 to 15
    // Region by region, each with its one table.
    const uint32_t regionEnds[3] = {region1, region2, 576};
    for (uint32_t region = 0; region < 3; ++region) {
        const HuffTable& table = g_tables.huff[g.table_select[region] & 31];
        const uint32_t regionEnd = regionEnds[region] < bigEnd ? regionEnds[region] : bigEnd;
        if (!table.present) {
            for (; i < regionEnd; i += 2)
                xs[i] = xs[i + 1] = 0;
            continue;
        }
        const uint32_t* fast = table.fast;
        for (; i < regionEnd; i += 2) {
            // Most pairs are short codes: values and signs in one lookup.
            const uint32_t entry = fast[r.Peek(kHuffFastBits)];
            if (entry & 31) {
                r.pos += entry & 31;
                xs[i] = small[int8_t(entry >> 8)];
                xs[i + 1] = small[int8_t(entry >> 16)];
                continue;
            }
            uint32_t value = DecodeCode(r, table);
            int32_t x = int32_t(value & 15), y = int32_t(value >> 4);
            if (x == 15 && table.linbits)
                x += int32_t(r.Get(table.linbits));
            x = Signed(r, x);
            if (y == 15 && table.linbits)
                y += int32_t(r.Get(table.linbits));
            y = Signed(r, y);
            xs[i] = SignedPow43(x);
            xs[i + 1] = SignedPow43(y);
        }
    }
    const HuffTable& quad = g_tables.huff[32 + g.count1table_select];
    while (i + 4 <= 576 && r.pos < end) {
        const uint32_t entry = quad.fast[r.Peek(kHuffFastBits)];
        if (entry & 31) {
            r.pos += entry & 31;
            if (r.pos > end)
                break;  // the last quadruple ran past the granule's bits
            for (uint32_t k = 0; k < 4; ++k)
                xs[i + k] = small[int32_t(entry << (22 - 2 * k)) >> 30];
            i += 4;
            continue;
        }
        uint32_t value = DecodeCode(r, quad);
        int32_t q[4] = {int32_t((value >> 3) & 1), int32_t((value >> 2) & 1), int32_t((value >> 1) & 1), int32_t(value & 1)};
        for (uint32_t k = 0; k < 4; ++k)
            q[k] = Signed(r, q[k]);
        if (r.pos > end)
            break;  // the last quadruple ran past the granule's bits
        for (uint32_t k = 0; k < 4; ++k)
            xs[i + k] = small[q[k]];
        i += 4;
    }
    r.end = saved;
    for (uint32_t k = i; k < 576; ++k)
        xs[k] = 0;
    return i;
}

// ---- Requantisation ----

static void Requantize(const Mp3Decoder* d, const Granule& g, const ScaleFactors& sf, const float* xs, uint32_t count,
                       float* xr) {
    uint32_t sfbIndex = SfbIndex(d);
    // 2^((global_gain - 210) / 4), then 2^(-(1 + scalefac_scale) / 2) per
    // scale factor step (gainA) and 2^-2 per subblock gain step (gainB).
    float global = Gain(int32_t(g.global_gain) - 210);
    uint32_t steps = 1 + g.scalefac_scale;
    // xs holds the signed powers: (-p) * gain is -(p * gain), bit for bit.
    auto put = [&](uint32_t line, float gain) { xr[line] = xs[line] * gain; };
    for (uint32_t k = 0; k < 576; ++k)
        xr[k] = 0;
    uint32_t longEnd = 576, shortStart = 0;
    if (IsShort(g)) {
        longEnd = g.mixed_block_flag ? kSfbLong[sfbIndex][MixedLongBands(sfbIndex)] : 0;
        shortStart = g.mixed_block_flag ? MixedShortStart(sfbIndex) : 0;
    }
    for (uint32_t sfb = 0; sfb < 22 && kSfbLong[sfbIndex][sfb] < longEnd && kSfbLong[sfbIndex][sfb] < count; ++sfb) {
        uint32_t scale = steps * (sf.l[sfb] + (g.preflag ? kPretab[sfb] : 0u));
        float gain = global * g_tables.gainA[scale < 256 ? scale : 255];
        uint32_t end = kSfbLong[sfbIndex][sfb + 1];
        for (uint32_t k = kSfbLong[sfbIndex][sfb]; k < end && k < count; ++k)
            put(k, gain);
    }
    if (!IsShort(g))
        return;
    for (uint32_t sfb = shortStart; sfb < 13; ++sfb) {
        uint32_t start = kSfbShort[sfbIndex][sfb], width = kSfbShort[sfbIndex][sfb + 1] - start;
        for (uint32_t w = 0; w < 3; ++w) {
            uint32_t scale = steps * sf.s[sfb][w];
            float gain = global * g_tables.gainB[g.subblock_gain[w]] * g_tables.gainA[scale < 256 ? scale : 255];
            uint32_t base = start * 3 + w * width;
            for (uint32_t k = base; k < base + width && k < count; ++k)
                put(k, gain);
        }
    }
}

// ---- Stereo ----

// One past the highest long band below bands that holds a nonzero line
// of xr (0 when none does).
static uint32_t LastNonzeroLong(const float* xr, uint32_t sfbIndex, uint32_t bands) {
    uint32_t last = 0;
    for (uint32_t sfb = 0; sfb < bands; ++sfb)
        for (uint32_t k = kSfbLong[sfbIndex][sfb]; k < kSfbLong[sfbIndex][sfb + 1]; ++k)
            if (xr[k] != 0) {
                last = sfb + 1;
                break;
            }
    return last;
}

void IMp3::Stereo(Mp3Decoder* d, uint32_t gr, float xr[2][576]) {
    const float kHalfRoot = 0.70710678118654752f;
    if (d->channels != 2 || d->header.mode != 1)
        return;
    bool ms = d->header.modeExtension & 2;
    bool intensity = d->header.modeExtension & 1;
    if (!intensity) {
        // Mid/side alone, the usual joint stereo: every line the same steps.
        if (ms)
            for (uint32_t k = 0; k < 576; ++k) {
                const float l = xr[0][k], r = xr[1][k];
                xr[0][k] = (l + r) * kHalfRoot;
                xr[1][k] = (l - r) * kHalfRoot;
            }
        return;
    }
    // Lines whose bands are intensity-coded, and their ratios.
    bool isLine[576] = {};
    float kl[576], kr[576];
    if (intensity) {
        const Granule& g = d->granule[gr][1];
        const ScaleFactors& sf = d->scale[1];
        uint32_t sfbIndex = SfbIndex(d);
        bool lsf = !d->header.version;
        auto ratios = [&](uint32_t pos, uint32_t maxPos, float* l, float* r) -> bool {
            if (!lsf) {
                if (pos >= 7)
                    return false;
                if (pos == 6) {
                    *l = 1.0f, *r = 0.0f;
                    return true;
                }
                double t = std::tan(pos * 3.14159265358979323846 / 12);
                *l = float(t / (1 + t)), *r = float(1 / (1 + t));
                return true;
            }
            if (pos == maxPos)
                return false;
            double io = std::exp2(-0.25 * ((g.scalefac_compress & 1) + 1));
            if (pos == 0)
                *l = 1.0f, *r = 1.0f;
            else if (pos & 1)
                *l = float(std::pow(io, (pos + 1) / 2)), *r = 1.0f;
            else
                *l = 1.0f, *r = float(std::pow(io, pos / 2));
            return true;
        };
        auto markLong = [&](uint32_t fromSfb, uint32_t toSfb) {
            for (uint32_t sfb = fromSfb; sfb < toSfb; ++sfb) {
                uint32_t ref = sfb < 21 ? sfb : 20;
                uint32_t maxPos = lsf ? d->isMax[1][ref] : 7;
                float l, r;
                if (!ratios(sf.l[ref], maxPos, &l, &r))
                    continue;
                for (uint32_t k = kSfbLong[sfbIndex][sfb]; k < kSfbLong[sfbIndex][sfb + 1]; ++k)
                    isLine[k] = true, kl[k] = l, kr[k] = r;
            }
        };
        if (!IsShort(g)) {
            markLong(LastNonzeroLong(xr[1], sfbIndex, 22), 22);
        } else {
            uint32_t shortStart = g.mixed_block_flag ? MixedShortStart(sfbIndex) : 0;
            bool anyShort = false;
            for (uint32_t w = 0; w < 3; ++w) {
                uint32_t last = shortStart;
                for (uint32_t sfb = shortStart; sfb < 13; ++sfb) {
                    uint32_t start = kSfbShort[sfbIndex][sfb], width = kSfbShort[sfbIndex][sfb + 1] - start;
                    for (uint32_t k = 0; k < width; ++k)
                        if (xr[1][start * 3 + w * width + k] != 0) {
                            last = sfb + 1;
                            break;
                        }
                }
                anyShort = anyShort || last > shortStart;
                for (uint32_t sfb = last; sfb < 13; ++sfb) {
                    uint32_t ref = sfb < 12 ? sfb : 11;
                    uint32_t maxPos = lsf ? d->isMax[1][22 + ref * 3 + w] : 7;
                    float l, r;
                    if (!ratios(sf.s[ref][w], maxPos, &l, &r))
                        continue;
                    uint32_t start = kSfbShort[sfbIndex][sfb], width = kSfbShort[sfbIndex][sfb + 1] - start;
                    for (uint32_t k = start * 3 + w * width; k < start * 3 + (w + 1) * width; ++k)
                        isLine[k] = true, kl[k] = l, kr[k] = r;
                }
            }
            // The long part of a mixed block is intensity-coded only when
            // no short window holds a nonzero line.
            if (g.mixed_block_flag && !anyShort) {
                uint32_t bands = MixedLongBands(sfbIndex);
                markLong(LastNonzeroLong(xr[1], sfbIndex, bands), bands);
            }
        }
    }
    for (uint32_t k = 0; k < 576; ++k) {
        float l = xr[0][k], r = xr[1][k];
        if (isLine[k]) {
            xr[0][k] = l * kl[k];
            xr[1][k] = l * kr[k];
        } else if (ms) {
            xr[0][k] = (l + r) * kHalfRoot;
            xr[1][k] = (l - r) * kHalfRoot;
        }
    }
}

// ---- Hybrid filter bank ----

void IMp3::Hybrid(Mp3Decoder* d, uint32_t gr, uint32_t ch, float* xr, uint32_t sblimit, float out[18][32]) {
    const Granule& g = d->granule[gr][ch];
    uint32_t sfbIndex = SfbIndex(d);
    float buffer[576];
    if (IsShort(g)) {
        // From band-window-line order to line-window order: line l of
        // window w lands at 3 l + w.
        memcpy(buffer, xr, sizeof(buffer));
        uint32_t startSfb = g.mixed_block_flag ? MixedShortStart(sfbIndex) : 0;
        for (uint32_t sfb = startSfb; sfb < 13; ++sfb) {
            uint32_t start = kSfbShort[sfbIndex][sfb], width = kSfbShort[sfbIndex][sfb + 1] - start;
            for (uint32_t w = 0; w < 3; ++w)
                for (uint32_t k = 0; k < width; ++k)
                    xr[3 * (start + k) + w] = buffer[3 * start + w * width + k];
        }
        sblimit = 32;
    }
    // Alias reduction between long subbands.
    uint32_t aliasBands = IsShort(g) ? (g.mixed_block_flag ? 1 : 0) : (sblimit < 32 ? sblimit : 31);
    // Four butterflies side by side: each lane takes the same products and
    // sum as one butterfly alone. The lines below the boundary run down
    // from it, so they are turned round on the way in and out.
    const __m128 cs0 = _mm_loadu_ps(g_tables.aliasCs), cs1 = _mm_loadu_ps(g_tables.aliasCs + 4);
    const __m128 ca0 = _mm_loadu_ps(g_tables.aliasCa), ca1 = _mm_loadu_ps(g_tables.aliasCa + 4);
    for (uint32_t sb = 1; sb <= aliasBands; ++sb) {
        float* below = xr + 18 * sb - 8;  // below[7 - i] is a of butterfly i
        float* above = xr + 18 * sb;  // above[i] is its b
        const __m128 a0 = _mm_shuffle_ps(_mm_loadu_ps(below + 4), _mm_loadu_ps(below + 4), _MM_SHUFFLE(0, 1, 2, 3));
        const __m128 a1 = _mm_shuffle_ps(_mm_loadu_ps(below), _mm_loadu_ps(below), _MM_SHUFFLE(0, 1, 2, 3));
        const __m128 b0 = _mm_loadu_ps(above), b1 = _mm_loadu_ps(above + 4);
        const __m128 lo0 = _mm_sub_ps(_mm_mul_ps(a0, cs0), _mm_mul_ps(b0, ca0));
        const __m128 lo1 = _mm_sub_ps(_mm_mul_ps(a1, cs1), _mm_mul_ps(b1, ca1));
        _mm_storeu_ps(above, _mm_add_ps(_mm_mul_ps(b0, cs0), _mm_mul_ps(a0, ca0)));
        _mm_storeu_ps(above + 4, _mm_add_ps(_mm_mul_ps(b1, cs1), _mm_mul_ps(a1, ca1)));
        _mm_storeu_ps(below + 4, _mm_shuffle_ps(lo0, lo0, _MM_SHUFFLE(0, 1, 2, 3)));
        _mm_storeu_ps(below, _mm_shuffle_ps(lo1, lo1, _MM_SHUFFLE(0, 1, 2, 3)));
    }
    if (!IsShort(g) && sblimit < 32)
        ++sblimit;  // the alias step may have spread into the next subband
    if (sblimit < 2)
        sblimit = 2;
    const Stages& stages = g_tables.stages;
    const bool shortBlocks = IsShort(g);
    const float* longWindow = g_tables.window[shortBlocks ? 0 : g.block_type];
    // Frequency inversion: odd time slots of odd subbands change sign.
    const __m128 oddLanes = _mm_castsi128_ps(_mm_setr_epi32(0, int32_t(0x80000000u), 0, int32_t(0x80000000u)));
    // Four subbands at a time: their overlap-adds side by side, turned
    // into four time slots' rows. A subband above sblimit adds zeros to
    // what the last granule left (a zero's sign is all that may differ).
    for (uint32_t sb0 = 0; sb0 < 32; sb0 += 4) {
        alignas(16) float z[4][36];
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t sb = sb0 + s;
            if (sb >= sblimit)
                memset(z[s], 0, sizeof(z[s]));
            else if (shortBlocks && !(g.mixed_block_flag && sb < 2))
                stages.imdctShort(xr + 18 * sb, z[s], g_tables.window[2]);
            else
                stages.imdctLong(xr + 18 * sb, z[s], longWindow);
        }
        float* prev[4] = {d->overlap[ch][sb0], d->overlap[ch][sb0 + 1], d->overlap[ch][sb0 + 2], d->overlap[ch][sb0 + 3]};
        for (uint32_t t = 0; t < 16; t += 4) {
            __m128 r0 = _mm_add_ps(_mm_load_ps(z[0] + t), _mm_loadu_ps(prev[0] + t));
            __m128 r1 = _mm_add_ps(_mm_load_ps(z[1] + t), _mm_loadu_ps(prev[1] + t));
            __m128 r2 = _mm_add_ps(_mm_load_ps(z[2] + t), _mm_loadu_ps(prev[2] + t));
            __m128 r3 = _mm_add_ps(_mm_load_ps(z[3] + t), _mm_loadu_ps(prev[3] + t));
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(out[t] + sb0, r0);
            _mm_storeu_ps(out[t + 1] + sb0, _mm_xor_ps(r1, oddLanes));
            _mm_storeu_ps(out[t + 2] + sb0, r2);
            _mm_storeu_ps(out[t + 3] + sb0, _mm_xor_ps(r3, oddLanes));
        }
        for (uint32_t s = 0; s < 4; ++s) {
            out[16][sb0 + s] = z[s][16] + prev[s][16];
            const float last = z[s][17] + prev[s][17];
            out[17][sb0 + s] = (s & 1) ? -last : last;
            memcpy(prev[s], z[s] + 18, 18 * sizeof(float));
        }
    }
}

// ---- Frames ----

// v: the slot's 64 matrixed values.
static void Synthesize(Mp3Decoder* d, uint32_t ch, const float* v, int16_t* pcm, uint32_t step) {
    uint32_t offset = (d->synthOffset[ch] - 64) & 1023;
    d->synthOffset[ch] = offset;
    float* ring = d->synth[ch];
    memcpy(ring + offset, v, 64 * sizeof(float));
    memcpy(ring + offset + 1024, v, 64 * sizeof(float));
    g_tables.stages.window(ring, offset, pcm, step);
}

static void DecodeGranules(Mp3Decoder* d, uint32_t startBit) {
    BitReader r{d->mainData, startBit, d->mainFill * 8};
    uint32_t channels = d->channels;
    int16_t* pcm = d->pcm;
    for (uint32_t gr = 0; gr < d->granules; ++gr) {
        float xr[2][576];
        float xs[576];
        uint32_t count[2] = {};
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const Granule& g = d->granule[gr][ch];
            uint32_t part2Start = r.pos;
            uint32_t end = part2Start + g.part2_3_length;
            if (end > r.end)
                end = r.end;
            if (d->header.version)
                ReadScaleFactorsMpeg1(d, r, gr, ch);
            else
                ReadScaleFactorsMpeg2(d, r, ch);
            if (r.pos > end)
                r.pos = end;
            count[ch] = DecodeHuffman(d, g, r, end, xs);
            Requantize(d, d->granule[gr][ch], d->scale[ch], xs, count[ch], xr[ch]);
            r.pos = end;
        }
        Stereo(d, gr, xr);
        uint32_t lines = count[0] > count[1] ? count[0] : count[1];
        if (d->channels == 2 && d->header.mode == 1 && (d->header.modeExtension & 1))
            lines = 576;  // intensity fills the right channel up to the left's lines
        uint32_t sblimit = (lines + 17) / 18;
        for (uint32_t ch = 0; ch < channels; ++ch) {
            float slots[18][32];
            Hybrid(d, gr, ch, xr[ch], sblimit, slots);
            d->nonzero[ch] = count[ch];
            // The matrix takes up to four slots at a time; each is then
            // put in the ring and windowed in turn.
            for (uint32_t t = 0; t < 18; t += 4) {
                const uint32_t n = 18 - t < 4 ? 18 - t : 4;
                float v[4][64];
                g_tables.stages.matrix(slots + t, n, v);
                for (uint32_t i = 0; i < n; ++i)
                    Synthesize(d, ch, v[i], pcm + (t + i) * 32 * channels + ch, channels);
            }
        }
        pcm += 576 * channels;
    }
    d->pcmBytes = uint32_t(pcm - d->pcm) * 2;
    d->pcmDelivered = 0;
}

int Mp3DecodeFrame(Mp3Decoder* decoder, uint8_t** output, uint32_t* count) {
    ASSERT(decoder && output && count && *output);
    Mp3Decoder* d = decoder;
    bool first = d->nextSearch == 0;
    if (first)
        d->streamPos = 0;
    if (!FindFrame(d))
        return 0;
    if (first && IsInfoFrame(d)) {
        // No audio, and its bytes are no part of the bit reservoir: the
        // next frame is the stream's first.
        d->streamPos += d->mainDataBytes;
        d->readPos = d->streamPos;
        if (!FindFrame(d))
            return 0;
    }

    // Bit reservoir: drop the older half when this frame would not fit.
    uint32_t bytes = d->mainDataBytes;
    if (bytes > 4096)
        bytes = 4096;
    if (d->mainFill + bytes > 8187) {
        memmove(d->mainData, d->mainData + 4096, 4096);
        d->mainFill = d->mainFill > 4096 ? d->mainFill - 4096 : 0;
        d->mainBitPos = d->mainBitPos > 4096 * 8 ? d->mainBitPos - 4096 * 8 : 0;
    }
    uint32_t before = d->mainFill;
    uint32_t available = d->streamPos < d->size ? d->size - d->streamPos : 0;
    uint32_t copied = bytes < available ? bytes : available;
    memcpy(d->mainData + d->mainFill, d->data + d->streamPos, copied);
    memset(d->mainData + d->mainFill + copied, 0, bytes - copied);
    d->mainFill += bytes;
    d->streamPos += copied;
    d->readPos = d->streamPos;
    if (d->main_data_begin > before)
        return 0;  // its main data began before the stream
    d->mainBitPos = (before - d->main_data_begin) * 8;
    DecodeGranules(d, d->mainBitPos);

    if (d->pcmBytes > *count)
        return -2;
    memcpy(*output, d->pcm, d->pcmBytes);
    *output += d->pcmBytes;
    *count -= d->pcmBytes;
    d->pcmDelivered = d->pcmBytes;
    return 1;
}
