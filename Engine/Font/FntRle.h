#pragma once
#include <cstdint>

// Run-length glyph records. A record is a stream of 4-bit nibbles (low
// nibble of each byte first): three small values (vertical offset in the
// cell, width - 1, height - 1), a mode nibble (0 and 15 alternate runs of
// 0x00 and 0xFF, starting with 0x00 in mode 0 and 0xFF in mode 15; 1 gives
// every run a grey level) and runs that cover exactly width x height
// coverage pixels, rows top to bottom. Records carry no length: a block of
// glyphs is read record after record.
//
// Every reader is bounded by the end of the bytes it may touch. A record
// that breaks the format (an unknown mode, a run past the last pixel, a
// nibble past the bound) makes the reader bad: it then hands out nothing
// more, so data from files can never take it outside its bytes.

// Coverage of the grey levels 0 to 15 in mode 1.
extern const uint8_t FntRleGreyLevels[16];

struct FntRle {
    const uint8_t* current;  // byte of the next nibble
    const uint8_t* limit;    // one past the last byte the record may use
    uint32_t lowUsed;        // the low nibble of *current is consumed
    uint32_t top;            // vertical offset in the cell
    uint32_t width;
    uint32_t height;
    uint32_t pixelsLeft;
    uint32_t runLeft;        // pixels left in the current run
    uint8_t value;           // coverage of the current run
    uint32_t mode;
    uint32_t bad;            // the record broke the format or its bound
};

// Reads the header and the first run. false (and a bad reader) when the
// record is broken there already.
bool FntRleOpen(FntRle* reader, const uint8_t* record, const uint8_t* limit);
// 0 when no pixel is left.
uint32_t FntRleNextPixel(FntRle* reader, uint8_t* coverage);
// The rest of the current run, consumed whole; 0 when no pixel is left.
uint32_t FntRleNextRun(FntRle* reader, uint8_t* coverage, uint32_t* length);
// Consumes count pixels run by run (0xFFFFFFFF: all that are left),
// fewer when the record ends first.
void FntRleSkip(FntRle* reader, uint32_t count);
// The byte after the record: meaningful once every pixel is consumed.
const uint8_t* FntRleEnd(const FntRle* reader);

// The byte length of the record that starts at record, or 0 when it is
// broken or does not end by limit.
uint32_t FntRleRecordLength(const uint8_t* record, const uint8_t* limit);

// The built-in glyph block: records for the codes from its first code on,
// back to back, drawn for a cell of the given width and line height.
struct FntRleBuiltin {
    const uint8_t* data;
    uint32_t bytes;
    uint32_t firstCode;
    uint32_t maxGlyphWidth;
    uint32_t lineHeight;
};
const FntRleBuiltin& FntRleGetBuiltin();
