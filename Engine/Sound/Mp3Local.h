#pragma once
#include "Mp3Api.h"

// Shared by the decoder's files and its tests; not for other modules.

namespace IMp3 {

// Processor features that choose the stage variants.
enum : uint32_t {
    kFeatureSse = 1u << 0,
    kFeature3dNow = 1u << 1,
};

// One node of a Huffman tree: children are node indices (0 = none, the root
// is never a child); a leaf has no children and holds x and y.
struct HuffNode {
    uint16_t child[2];
    uint8_t x, y;
};

// A first-level entry for the next 8 bits: a code of at most 8 bits gives
// its length and its value (x low nibble, y high nibble); a longer one only
// its length (9 or more) and the tree node those 8 bits lead to, where
// decoding goes on.
struct HuffFirst {
    uint8_t length;
    uint8_t value;
    uint16_t node;
};

// Whole values from the next kHuffFastBits bits: a code with its sign bits,
// where they fit. Bits 0-4 the bits taken (0: the code is longer, is not
// a code, or has linbits to read: the first-level entry and the tree
// decide); bits 8-15 x and 16-23 y as signed bytes, or for a count1
// table four 2-bit signed values from bit 8 (v, w, x, y).
constexpr uint32_t kHuffFastBits = 10;

struct HuffTable {
    uint8_t linbits;
    uint8_t present;  // 0 for the table numbers that the standard leaves out
    HuffFirst first[256];
    HuffNode* tree;  // heap, up to 512 nodes
    const uint32_t* fast;  // 2^kHuffFastBits entries in Tables::fastBlock
};

// The stage variants in use, chosen once from the features.
struct Stages {
    // 18 spectral lines in, 36 windowed outputs.
    void (*imdctLong)(const float* in, float* out, const float* window);
    // 18 interleaved lines (3 windows) in, 36 outputs.
    void (*imdctShort)(const float* in, float* out, const float* window);
    // count (1 to 4) time slots of 32 subband samples each into 64 values
    // of the synthesis ring each.
    void (*matrix)(const float (*in)[32], uint32_t count, float (*v)[64]);
    // The window over the ring at offset: 32 samples, every step-th of out.
    void (*window)(const float* ring, uint32_t offset, int16_t* out, uint32_t step);
};

struct Tables {
    HuffTable huff[34];  // 0..31 big values, 32 and 33 count1
    float* pow43;  // 8208 values, heap
    float pow43Small[31];  // |v|^(4/3) with v's sign for v from -15 to 15
    uint32_t* fastBlock;  // heap: the tables' whole-value entries (tables with the same codes share theirs)
    float window[4][36];  // IMDCT windows by block type (2: the 12-point one)
    float synthWindow[512];  // D[i] of the standard, scaled to 16-bit units
    float dctWeights[31];  // the DCT's 2 cos weights, by transform size
    float aliasCs[8], aliasCa[8];  // alias-reduction butterflies
    float dct4Long[18][18];  // cos((2j + 1)(2k + 1) pi / 72)
    float dct4LongByK[18][20];  // the same by k, then j (two zero lanes of padding)
    float dct4Short[6][6];  // cos((2j + 1)(2k + 1) pi / 24)
    float gainA[256];  // 2^(-i/2)
    float gainB[256];  // 2^(-2i)
    uint32_t features;
    Stages stages;
    bool built;
};

extern Tables g_tables;

// Scale factor band starts for the nine sampling rates (index: MPEG-1
// 44100/48000/32000, MPEG-2 22050/24000/16000, MPEG-2.5 11025/12000/8000).
extern const uint16_t kSfbLong[9][23];
extern const uint16_t kSfbShort[9][14];
extern const uint8_t kPretab[22];

// The processor's features as the decoder reads them (MMX gate first).
uint32_t ReadFeatures();
// Puts the stage variants of these features in place; tests force a path.
void SelectStages(uint32_t features);

// Stages of one granule, exposed for the tests.
uint32_t SfbIndex(const Mp3Decoder* d);
void Stereo(Mp3Decoder* d, uint32_t gr, float xr[2][576]);
// Reorder, alias reduction, IMDCT with overlap-add and frequency inversion:
// out[t][sb] for 18 time slots. sblimit: subbands that may hold data.
void Hybrid(Mp3Decoder* d, uint32_t gr, uint32_t ch, float* xr, uint32_t sblimit, float out[18][32]);

// The scalar (x87) and SSE stage variants.
void ImdctLongScalar(const float* in, float* out, const float* window);
void ImdctLongSse(const float* in, float* out, const float* window);
void ImdctShortScalar(const float* in, float* out, const float* window);
void MatrixScalar(const float (*in)[32], uint32_t count, float (*v)[64]);
void MatrixSse(const float (*in)[32], uint32_t count, float (*v)[64]);
void WindowScalar(const float* ring, uint32_t offset, int16_t* out, uint32_t step);
void WindowSse(const float* ring, uint32_t offset, int16_t* out, uint32_t step);

}  // namespace IMp3

// Tests: the features in use, and a way to force another set (returns the
// previous one). Only features that the processor has should be forced.
uint32_t Mp3GetFeatures();
uint32_t Mp3ForceFeatures(uint32_t features);
