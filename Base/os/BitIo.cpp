/*
 * Reads and writes values of up to 32 bits through a 64-bit accumulator between the byte stream
 * and the caller. The reader pulls bytes from cursor into the accumulator, each above the bits
 * still held, and hands out the low n bits. The writer places each value above the pending bits
 * and appends every whole byte to the target array. Init comes before any read or write; Flush
 * ends a written stream.
 */
#include "BitIo.h"
#include "EdError.h"

void BitReaderConstruct(BitReader* reader) {
    ASSERT(reader);
    *reader = BitReader{};
}

void BitReaderInit(BitReader* reader, const void* data, uint32_t length) {
    ASSERT(reader);
    ASSERT(data || !length);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    reader->error = 0;
    reader->bits = 0;
    reader->accumulator = 0;
    reader->cursor = bytes;
    reader->start = bytes;
    reader->end = bytes + length;
}

void BitReaderInitFromArray(BitReader* reader, const Array<uint8_t>* bytes) {
    ASSERT(bytes);
    BitReaderInit(reader, bytes->Data(), bytes->Count());
}

uint32_t BitReaderRead(BitReader* reader, uint32_t n) {
    ASSERT(reader);
    ASSERT(n <= 32);
    // With nothing held and no bytes left, the read returns 0 at once; a zero-bit read here leaves
    // error clear.
    if (!reader->bits && reader->cursor == reader->end) {
        if (n)
            reader->error = 1;
        return 0;
    }
    // Bytes are fetched only while fewer than n bits are held, so at most 31 + 8 = 39 bits are
    // ever held.
    while (reader->bits < n) {
        if (reader->cursor == reader->end) {
            // The missing high bits read as zero.
            reader->error = 1;
            // Claiming n bits lets the shift below consume them and leave none held; the bits
            // above the real ones are zero because every earlier shift brought in zeros.
            reader->bits = n;
            break;
        }
        ASSERT(reader->bits + 8 <= 64);
        reader->accumulator |= uint64_t(*reader->cursor++) << reader->bits;
        reader->bits += 8;
    }
    // Example: with accumulator 0b1011 and n = 2, the read returns 3 and keeps 0b10; with n = 0
    // the mask is 0 and the read returns 0.
    uint32_t value = uint32_t(reader->accumulator & ((uint64_t(1) << n) - 1));
    reader->accumulator >>= n;
    reader->bits -= n;
    return value;
}

bool BitReaderIsAtEnd(const BitReader* reader) {
    ASSERT(reader);
    return !reader->bits && reader->cursor == reader->end;
}

// Counts every byte fetched into the accumulator, including bits not yet read.
uint32_t BitReaderBytesUsed(const BitReader* reader) {
    ASSERT(reader);
    return uint32_t(reader->cursor - reader->start);
}

void BitWriterConstruct(BitWriter* writer) {
    ASSERT(writer);
    *writer = BitWriter{};
}

void BitWriterInit(BitWriter* writer, Array<uint8_t>* target) {
    ASSERT(writer && target);
    writer->bits = 0;
    writer->accumulator = 0;
    writer->target = target;
}

void BitWriterWrite(BitWriter* writer, uint32_t n, uint32_t value) {
    ASSERT(writer);
    ASSERT(n <= 32);
    ASSERT(n == 32 || (value >> n) == 0);
    ASSERT(writer->target);
    // With fewer than 8 bits pending between calls, a 32-bit value needs at most 39.
    ASSERT(writer->bits + n <= 64);
    writer->accumulator |= uint64_t(value) << writer->bits;
    writer->bits += n;
    while (writer->bits >= 8) {
        writer->target->Add(uint8_t(writer->accumulator));
        writer->accumulator >>= 8;
        writer->bits -= 8;
    }
}

void BitWriterFlush(BitWriter* writer) {
    ASSERT(writer && writer->target);
    ASSERT(writer->bits < 8);
    // The pending bits sit at the bottom and everything above them is zero, so the last byte is
    // padded with zero bits.
    if (writer->bits)
        writer->target->Add(uint8_t(writer->accumulator));
    writer->accumulator = 0;
    writer->bits = 0;
}
