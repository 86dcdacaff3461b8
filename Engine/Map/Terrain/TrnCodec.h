#pragma once
#include <cstdint>

// The bit streams of the terrain's stored form: a reader that takes bits
// most significant first, byte after byte (unlike the runtime's BitReader),
// canonical Huffman codes over it, the height codec, the run-length codec
// of the per-tile shadow images and the light map's block encoder.

struct TrnBitStore {
    const uint8_t* start;
    const uint8_t* end;
    uint64_t position;  // bits consumed; may pass the end, which reads as zeros
};

// Bits that can still be read, at most 32; 0 once the stream is used up.
uint32_t TrnBitStoreValid(const TrnBitStore* store);
void TrnBitStoreInit(TrnBitStore* store, const uint8_t* begin, const uint8_t* end);
// The next 32 bits, not consumed; missing bits read as 0.
uint32_t TrnBitStorePeek(const TrnBitStore* store);
void TrnBitStoreSkip(TrnBitStore* store, uint32_t n);   // n 0 to 31
uint32_t TrnBitStoreRead(TrnBitStore* store, uint32_t n);  // n 1 to 31
// To the next byte boundary, unless the stream is used up.
void TrnBitStoreAlign(TrnBitStore* store);
// Whole bytes from the start up to and including the last consumed bit,
// never more than the data holds.
uint32_t TrnBitStoreBytesUsed(const TrnBitStore* store);

constexpr uint32_t kTrnHuffmanMaxLength = 18;
constexpr uint32_t kTrnHuffmanMaxSymbols = 1024;

// A code-length description: counts of codes per length and the symbols in
// code order.
struct TrnHuffman {
    uint32_t maxSymbols;
    uint32_t symbolCount;
    uint32_t maxLength;
    uint32_t counts[kTrnHuffmanMaxLength + 1];  // [1 .. maxLength]
    uint16_t symbols[kTrnHuffmanMaxSymbols];
};

struct TrnHuffmanDecoder {
    struct Entry {
        uint32_t symbol;
        uint32_t length;  // 0: a prefix of a longer code
    };
    Entry first[256];
    uint32_t firstIndex[kTrnHuffmanMaxLength + 1];
    int32_t firstCode[kTrnHuffmanMaxLength + 1];
    int32_t lastCode[kTrnHuffmanMaxLength + 1];  // -1: no code of this length
    uint32_t maxLength;
    uint16_t symbols[kTrnHuffmanMaxSymbols];
};

// Reads a table with counts of countWidth bits as the stream says; false
// for a table the stream cannot hold (too wide counts, more symbols than
// maxSymbols, a stream used up by the counts).
bool TrnHuffmanReadTable(TrnBitStore* store, uint32_t countWidth, uint32_t maxSymbols, TrnHuffman* table);
// False when the counts over-subscribe a length.
bool TrnHuffmanBuild(const TrnHuffman* table, TrnHuffmanDecoder* decoder);
// A pattern that matches no code answers symbol 0.
uint32_t TrnHuffmanDecode(const TrnHuffmanDecoder* decoder, TrnBitStore* store);

// Decodes the heights of a whole terrain (width and height multiples of 32)
// into width x height floats tile by tile (each tile 32 rows of 32); the
// cursor moves past the bytes used. False on a bad table or a stream that
// runs out before a block or a coefficient.
bool TrnCodecHeightDecode(uint32_t width, uint32_t height, const uint8_t** cursor, const uint8_t* end, float* out);

// Shadow images: rows of widthBits one-bit samples, most significant bit
// first, stride bytes apart. Compression answers false when the codes do
// not fit between out and outEnd (size then holds what was written).
bool TrnCodecShadowCompress(const uint8_t* image, uint32_t widthBits, uint32_t stride, uint32_t rows, uint8_t* out,
                            const uint8_t* outEnd, uint32_t* size);
// True only when every row decoded to exactly its width.
bool TrnCodecShadowDecompress(const uint8_t* data, uint32_t size, uint8_t* image, uint32_t widthBits, uint32_t stride,
                              uint32_t rows);

constexpr uint32_t kTrnShadowSide = 272;
constexpr uint32_t kTrnShadowStride = 34;
constexpr uint32_t kTrnShadowBytes = kTrnShadowStride * kTrnShadowSide;  // 9248

// One 4 x 4 block of intensities (rows srcStride apart) to a 16-byte block
// with inverted, interpolated alpha and a fixed colour part, and its 2 x 2
// half-size copy (rows halfStride apart). One thread only.
void TrnLightBlockEncode(const uint8_t* source, uint32_t sourceStride, uint32_t colour, uint8_t* block,
                         uint8_t* half, uint32_t halfStride);
