#pragma once
#include "Array.h"
#include <cstdint>

// Values of 1 to 32 bits packed least-significant bit first: stream bit k
// is bit (k mod 8) of byte k / 8, so writing 3 in 2 bits and then 1 in 1
// bit gives the byte 0x07. A reader or writer belongs to one caller.

// Reading past the end never fails a call: the missing bits read as 0 and
// error is set (and stays set), for the caller to test after decoding.
struct BitReader {
    uint32_t error;
    uint32_t bits;         // valid bits in the accumulator (0-64)
    uint64_t accumulator;  // the next bit to deliver is bit 0
    const uint8_t* cursor;
    const uint8_t* start;
    const uint8_t* end;
};

struct BitWriter {
    uint32_t bits;  // 0-7 between calls
    uint64_t accumulator;
    Array<uint8_t>* target;  // not owned; null until initialised
};

void BitReaderConstruct(BitReader* reader);  // reads report the end at once
void BitReaderInit(BitReader* reader, const void* data, uint32_t length);
// The reader points into the array's storage: the array must not change
// while it is read.
void BitReaderInitFromArray(BitReader* reader, const Array<uint8_t>* bytes);
uint32_t BitReaderRead(BitReader* reader, uint32_t n);  // n 0 to 32
bool BitReaderIsAtEnd(const BitReader* reader);
uint32_t BitReaderBytesUsed(const BitReader* reader);

void BitWriterConstruct(BitWriter* writer);
// Bytes are appended after the array's current contents.
void BitWriterInit(BitWriter* writer, Array<uint8_t>* target);
// n 0 to 32; value must fit in n bits.
void BitWriterWrite(BitWriter* writer, uint32_t n, uint32_t value);
// Appends the partial last byte, high bits zero. Once, after the last value.
void BitWriterFlush(BitWriter* writer);
