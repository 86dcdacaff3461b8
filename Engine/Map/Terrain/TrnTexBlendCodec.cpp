#include "EdError.h"
#include "TrnTexBlend.h"

// The far terrain's block codec. Channels stay at 5/6/5 bits from decode
// to encode, and the end points are picked by a key (3 R + 5 G + B), with
// the index found by a table-driven division: the blocks it makes are
// what the far ground has always looked like, so none of this may drift
// towards a "better" encoder.

namespace {

DxtEncoderTables s_tables;

struct InitAtStart {
    InitAtStart() { DxtEncoderInitTables(); }
} s_initAtStart;

// One block of texels in planes of blue, green and red; texel n = 4x + y
// (column by column).
struct Planes {
    int32_t c[3][16];
};
Planes s_planes;     // the block being built
Planes s_layer;      // a block decoded to be laid over it
Planes s_quarter[4];  // DxtDownsample2x2's sources

uint32_t Word16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Word32(const uint8_t* p) { return Word16(p) | Word16(p + 2) << 16; }

uint32_t Channel(uint32_t colour, uint32_t k) {
    return k == 0 ? colour & 31 : k == 1 ? (colour >> 5) & 63 : colour >> 11;
}

// The four-colour palette, whatever the order of the two colours.
void Decode(const uint8_t colour[8], Planes* out) {
    const uint32_t c0 = Word16(colour), c1 = Word16(colour + 2), indices = Word32(colour + 4);
    int32_t palette[4][3];
    for (uint32_t k = 0; k < 3; ++k) {
        const int32_t p0 = int32_t(Channel(c0, k)), p1 = int32_t(Channel(c1, k));
        palette[0][k] = p0;
        palette[1][k] = p1;
        palette[2][k] = (2 * p0 + p1 + 1) / 3;
        palette[3][k] = (p0 + 2 * p1 + 1) / 3;
    }
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t i = (indices >> (2 * (4 * y + x))) & 3;
            for (uint32_t k = 0; k < 3; ++k)
                out->c[k][4 * x + y] = palette[i][k];
        }
}

void Encode(const Planes& p, uint8_t out[8]) {
    int32_t keys[16];
    uint32_t lo = 0, hi = 0;
    for (uint32_t n = 0; n < 16; ++n) {
        keys[n] = 3 * p.c[2][n] + 5 * p.c[1][n] + p.c[0][n];
        if (keys[n] < keys[lo])
            lo = n;
        if (keys[n] >= keys[hi])
            hi = n;
    }
    uint32_t range = uint32_t(keys[hi] - keys[lo]);
    if (range >= 440)
        range = 0;
    const int16_t mult = int16_t(s_tables.mult[range]);
    const int32_t bias = s_tables.bias[range];
    static const uint32_t kCodes[4] = {0, 2, 3, 1};
    uint32_t indices = 0;
    for (uint32_t n = 0; n < 16; ++n) {
        // The signed 16 x 16 product's high half: ranges of 1 to 6 read
        // mult as negative and come out flat. Within a range the tables
        // never give more than 3.
        const int16_t v = int16_t(keys[n] - keys[lo] + bias);
        int32_t index = (int32_t(v) * int32_t(mult)) >> 16;
        index = index < 0 ? 0 : index;
        const uint32_t x = n / 4, y = n % 4;
        indices |= kCodes[index] << (2 * (4 * y + x));
    }
    auto pack = [&](uint32_t n) { return uint32_t(p.c[2][n]) << 11 | uint32_t(p.c[1][n]) << 5 | uint32_t(p.c[0][n]); };
    uint32_t c0 = pack(lo), c1 = pack(hi);
    if (c0 < c1) {
        // Always the four-colour reading.
        const uint32_t t = c0;
        c0 = c1;
        c1 = t;
        indices ^= 0x55555555u;
    }
    out[0] = uint8_t(c0);
    out[1] = uint8_t(c0 >> 8);
    out[2] = uint8_t(c1);
    out[3] = uint8_t(c1 >> 8);
    for (uint32_t k = 0; k < 4; ++k)
        out[4 + k] = uint8_t(indices >> (8 * k));
}

bool Opaque(const uint8_t* block) { return Word32(block) == 0xFFFFFFFFu && Word32(block + 4) == 0xFFFFFFFFu; }
bool Clear(const uint8_t* block) { return Word32(block) == 0 && Word32(block + 4) == 0; }

void CopyColour(const uint8_t* block, uint8_t out[8]) {
    for (uint32_t k = 0; k < 8; ++k)
        out[k] = block[8 + k];
}

}  // namespace

void DxtEncoderInitTables() {
    for (uint32_t r = 0; r < 440; ++r) {
        const uint32_t mult = r ? (0x30000u / r < 0xFFFFu ? 0x30000u / r : 0xFFFFu) : 1;
        s_tables.mult[r] = uint16_t(mult);
        s_tables.bias[r] = uint16_t(r ? 0x8000u / mult : 0x8000u);
        s_tables.base[r] = uint16_t(r);
    }
}

const DxtEncoderTables* DxtEncoderGetTables() { return &s_tables; }

void DxtBlendLayers(const uint8_t* const* first, const uint8_t* const* end, uint8_t out[8]) {
    ASSERT(first && end && first < end && out);
    Decode(*first + 8, &s_planes);
    for (const uint8_t* const* b = first + 1; b < end; ++b) {
        const uint8_t* block = *b;
        if (Clear(block))
            continue;
        Decode(block + 8, &s_layer);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                const uint32_t nibble = (block[2 * y + x / 2] >> (4 * (x & 1))) & 15;
                const int32_t a = int32_t(nibble * 17);
                const uint32_t n = 4 * x + y;
                for (uint32_t k = 0; k < 3; ++k) {
                    const int32_t value = (a * s_layer.c[k][n] + (255 - a) * s_planes.c[k][n]) * 258;
                    s_planes.c[k][n] = value >> 16;
                }
            }
    }
    Encode(s_planes, out);
}

void DxtComposeLayers(const uint8_t* const sources[3], uint8_t out[8]) {
    ASSERT(sources && sources[0] && sources[1] && sources[2] && out);
    const uint8_t* bottom = sources[0];
    const uint8_t* middle = sources[1];
    const uint8_t* top = sources[2];
    if (Opaque(top)) {
        CopyColour(top, out);
    } else if (!Clear(top)) {
        if (Opaque(middle))
            DxtBlendLayers(sources + 1, sources + 3, out);
        else
            DxtBlendLayers(sources, sources + 3, out);
    } else if (Opaque(middle)) {
        CopyColour(middle, out);
    } else if (!Clear(middle)) {
        DxtBlendLayers(sources, sources + 2, out);
    } else {
        CopyColour(bottom, out);
    }
}

void DxtDownsample2x2(const uint8_t* source, uint32_t stride, uint8_t out[8]) {
    ASSERT(source && out);
    const uint8_t* const blocks[4] = {source, source + 8, source + 8 * stride, source + 8 * stride + 8};
    DxtDownsampleBlocks(blocks, out);
}

void DxtDownsampleBlocks(const uint8_t* const blocks[4], uint8_t out[8]) {
    ASSERT(blocks && out);
    for (uint32_t q = 0; q < 4; ++q)
        Decode(blocks[q], &s_quarter[q]);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            // Output texel (x, y) halves the 2 x 2 texels at (2x, 2y) of
            // the 8 x 8 square the four blocks make.
            const Planes& q = s_quarter[(y / 2) * 2 + x / 2];
            const uint32_t sx = 2 * (x % 2), sy = 2 * (y % 2);
            for (uint32_t k = 0; k < 3; ++k) {
                const int32_t sum = q.c[k][4 * sx + sy] + q.c[k][4 * (sx + 1) + sy] + q.c[k][4 * sx + sy + 1] +
                                    q.c[k][4 * (sx + 1) + sy + 1];
                s_planes.c[k][4 * x + y] = sum / 4;
            }
        }
    Encode(s_planes, out);
}
