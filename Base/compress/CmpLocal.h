#pragma once
#include "CmpIo.h"
#include <cstdint>

// Alphabets of the three code tables. Table A: literals 0-255, back-reference
// lengths 256-284 and, when coding against preset data, preset-copy lengths
// 285-313. Table B: distance classes 0-29. Table C: position symbols
// 2 x class + sign, classes 0-61.
namespace Cmp {
constexpr uint32_t kBlockSymbols = 4096;   // a block's symbol count is a multiple of this
constexpr uint32_t kMaxBlockSymbols = 65536;
constexpr uint32_t kLengthCodes = 29;
constexpr uint32_t kFirstLength = 256;
constexpr uint32_t kFirstCopy = 256 + kLengthCodes;
constexpr uint32_t kAlphabetA0 = kFirstCopy;
constexpr uint32_t kAlphabetA1 = kFirstCopy + kLengthCodes;
constexpr uint32_t kAlphabetB = 30;
constexpr uint32_t kCountsB = 32;
constexpr uint32_t kAlphabetC = 124;
constexpr uint32_t kMaxCodeBits = 31;
constexpr uint32_t kNoCode = 0xFF;  // in a length array read from a stream

// Length codes: value = base + extra bits; lengths are the value plus the
// stream's minimum length.
constexpr uint8_t kLengthBase[kLengthCodes] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20, 24,
    28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 255};
constexpr uint8_t kLengthExtra[kLengthCodes] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// Distance and position classes: 0, 1, then 2, 3, 4, 6, 8, 12, ... with
// k / 2 - 1 extra bits. The base has no bits where the extra bits go.
constexpr uint32_t ClassBase(uint32_t k) {
    return k < 2 ? k : (2 + (k & 1)) << (k / 2 - 1);
}
constexpr uint32_t ClassExtra(uint32_t k) {
    return k < 2 ? 0 : k / 2 - 1;
}

// A decoding table: codes of up to kDirectBits bits are found directly by
// the next kDirectBits bits of the stream, which covers nearly every symbol
// of a real block in one lookup; longer codes by their length group, whose
// codes form one run that counts down from first.
constexpr uint32_t kDirectBits = 10;
// Tables of our own alphabets keep their symbols inside the table; only a
// stream's larger counts need a heap block.
constexpr uint32_t kInlineSymbols = 320;
static_assert(kInlineSymbols >= kAlphabetA1 && kInlineSymbols >= kAlphabetC);

struct CDirect {
    int8_t length;  // -1: no code of up to kDirectBits bits starts with these bits
    uint16_t symbol;
};
struct CLongGroup {
    uint32_t low;     // the group's lowest code, left-aligned in 32 bits
    uint32_t first;   // its highest code
    uint32_t start;   // index of the highest code's symbol in symbols
    uint32_t length;
};
struct CDecodeTable {
    CDirect direct[1u << kDirectBits];
    CLongGroup groups[kMaxCodeBits - kDirectBits];  // by increasing length
    uint32_t groupCount;
    uint16_t* symbols;  // coded symbols by length, then symbol number
    void* block;        // heap block behind symbols when they do not fit inline
    uint16_t inlineSymbols[kInlineSymbols];
};
}  // namespace Cmp

// Reads one transmitted code table. False when the table is invalid or the
// stream holds no valid token; the table then needs no freeing.
bool CmpCodeTableRead(CmpBitReader* reader, Cmp::CDecodeTable* table);
void CmpCodeTableFree(Cmp::CDecodeTable* table);

// Long codes are rare in real blocks: kept out of line.
bool CmpSymbolDecodeLong(CmpBitReader* r, const Cmp::CDecodeTable* t, uint32_t window, uint32_t* symbol);

// False when the next bits match no code of the table.
static inline bool CmpSymbolDecode(CmpBitReader* r, const Cmp::CDecodeTable* t, uint32_t* symbol) {
    uint32_t window = CmpBitReaderWindow(r);
    const Cmp::CDirect& d = t->direct[window >> (32 - Cmp::kDirectBits)];
    if (d.length >= 0) {
        *symbol = d.symbol;
        CmpBitReaderSkip(r, uint32_t(d.length));
        return true;
    }
    return CmpSymbolDecodeLong(r, t, window, symbol);
}

// Huffman code lengths for counts[0..n), the most frequent symbols shortest,
// none above 31 bits; unused symbols get 0, and so does a sole used symbol
// (its code has no bits).
void CmpCodeLengths(const uint32_t* counts, uint32_t n, uint8_t* lengths);

// Writes the table for counts[0..n) and fills codes and lengths of every
// symbol below n for the coder (lengths 0: nothing to write).
void CmpCodeTableWrite(CmpBitWriter* writer, const uint32_t* counts, uint32_t n,
                       uint32_t* codes, uint8_t* lengths);

// The coders behind CmpCompress; they write the whole stream after the coder
// field and stop early once the output area is full.
void CmpDictCompress(CmpBitWriter* writer, const uint8_t* source, uint32_t size,
                     const uint8_t* preset, uint32_t presetSize);
