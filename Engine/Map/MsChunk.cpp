/*
 * Reads and writes the headers of tagged sub-chunks in two encodings: a Stripped header is the tag
 * byte alone, and the others are a tag byte followed by a u32 payload size. Writers call
 * MsChunkBegin, append the payload, then call MsChunkEnd to patch the size in place. Readers move
 * a cursor toward end and answer 0 rather than step past it.
 */
#include "MsChunk.h"
#include "MapData.h"
#include "Mem.h"
#include "Str.h"

static uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    MemCopy(&v, p, 4);  // sub-chunk headers sit at any byte offset
    return v;
}

// Reads a Raw or Bloated header; the cursor moves past it. 1 when the
// payload fits.
static uint32_t ReadSized(const uint8_t** cursor, const uint8_t* end, uint32_t* tag, uint32_t* size) {
    // Callers must first check that kMsChunkHeaderSize bytes remain, since nothing here does.
    // Example: with 12 bytes left after the header, a size of 12 fits and a size of 13 does not.
    const uint8_t* p = *cursor;
    *tag = p[0];
    *size = ReadU32(p + 1);
    *cursor = p + kMsChunkHeaderSize;
    return *size <= uint32_t(end - *cursor);  // by subtraction: no sum to wrap
}

uint32_t MsChunkExpect(uint32_t form, const uint8_t** cursor, const uint8_t* end, uint32_t tag, uint32_t* size) {
    ASSERT(cursor && *cursor && end && *cursor <= end && form < kMapFormCount);
    ASSERT(tag < 256);
    if (form == kMapFormStripped) {
        ASSERT(!size);
        if (end - *cursor < 1)
            return 0;
        // The tag byte is consumed even when it does not match.
        return *(*cursor)++ == tag;
    }
    if (end - *cursor < ptrdiff_t(kMsChunkHeaderSize))
        return 0;
    uint32_t found = 0;
    uint32_t length = 0;
    uint32_t fits = ReadSized(cursor, end, &found, &length);
    if (found != tag)
        return 0;
    if (size)
        *size = length;
    return fits;
}

uint32_t MsChunkReadHeader(uint32_t form, const uint8_t** cursor, const uint8_t* end, uint32_t* tag,
                           uint32_t* size) {
    ASSERT(cursor && *cursor && end && *cursor <= end && tag && form < kMapFormCount);
    if (form == kMapFormStripped) {
        if (end - *cursor < 1)
            return 0;
        *tag = *(*cursor)++;
        return 1;
    }
    if (end - *cursor < ptrdiff_t(kMsChunkHeaderSize))
        return 0;
    uint32_t length = 0;
    uint32_t fits = ReadSized(cursor, end, tag, &length);
    if (size)
        *size = length;
    return fits;
}

void MsChunkBegin(uint32_t form, uint32_t tag, uint32_t size, uint32_t* sizePos, Array<uint8_t>* out) {
    ASSERT(out && tag < 256 && form < kMapFormCount);
    if (form == kMapFormStripped) {
        out->Add(uint8_t(tag));
        return;
    }
    if (sizePos)
        *sizePos = out->Count() + 1;
    uint8_t* p = out->Grow(kMsChunkHeaderSize);
    p[0] = uint8_t(tag);
    MemCopy(p + 1, &size, 4);
}

void MsChunkEnd(uint32_t form, uint32_t sizePos, Array<uint8_t>* out) {
    ASSERT(out && form < kMapFormCount && form != kMapFormStripped);
    ASSERT(sizePos <= out->Count() && out->Count() - sizePos >= 4);
    // Everything after the size field counts. Example: a header appended at offset 0 gives sizePos
    // 1; after 10 payload bytes Count() is 15, and the size becomes 15 - 1 - 4 = 10.
    uint32_t size = out->Count() - sizePos - 4;
    MemCopy(out->Data() + sizePos, &size, 4);
}

uint32_t MsChunkSkip(uint32_t form, const uint8_t** cursor, const uint8_t* end) {
    ASSERT(cursor && *cursor && end && *cursor <= end && form < kMapFormCount);
    ASSERT(form != kMapFormStripped);
    if (end - *cursor < ptrdiff_t(kMsChunkHeaderSize))
        return 0;
    uint32_t tag = 0;
    uint32_t size = 0;
    if (!ReadSized(cursor, end, &tag, &size)) {
        // Never form a pointer past the chunk: the caller stops here anyway.
        *cursor = end;
        return 0;
    }
    *cursor += size;
    return 1;
}
