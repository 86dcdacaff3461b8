/*
 * Keeps an in-memory event log as a list of heap blocks filled with packed records, writes it to a
 * private file after a two-word header, and reads it back. EvtRecAppend encodes a record into the
 * last block, or into a new one when it does not fit, and refuses it once the recorder's limit
 * would be passed. EvtRecSave writes the header and then each block's used bytes in list order.
 * EvtRecParseHeader checks that header, and EvtRecParse decodes one record at a time from a
 * buffer. EvtRecFree drops every block and resets the byte total.
 */
#include "EvtLocal.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "OsPrivateFile.h"
#include "Path.h"
#include <cstring>
#include <iterator>

// The event log: "rtve", the build id, then the records back to back with
// no padding. The sizes below are the file format: a kind's payload is
// stored exactly as sent.
static const uint16_t kPayloadSizes[] = {
    4,  4,  4,  12, kEvtRecVariable, 4,  0,  16, 0,  0,  4,  4,  28, 8,  8,  kEvtRecVariable, 0,  kEvtRecVariable,
    12, 12, kEvtRecVariable, 0, 12, kEvtRecVariable, 4, 12, 12, 0, 24, 24, 0, 24, 24, 24, 8, kEvtRecVariable, 0,
    8,  0,  8,  4,  8,
};
static_assert(std::size(kPayloadSizes) == kEvtTypeCount);

// Answers the stored payload size of a kind, or kEvtRecVariable for kinds whose records carry
// their own length.
uint32_t EvtRecPayloadSize(uint32_t kind) {
    ASSERT(kind < kEvtTypeCount);
    return kPayloadSizes[kind];
}

// A block's bytes start right after its header struct, in the same allocation.
static uint8_t* BlockData(EvtRecBlock* block) { return reinterpret_cast<uint8_t*>(block + 1); }

uint32_t EvtRecAppend(EvtRecorder* recorder, uint32_t kind, uint32_t size, const void* payload, bool external) {
    ASSERT(recorder && kind < kEvtTypeCount && (payload || !size));
    uint32_t fixed = kPayloadSizes[kind];
    bool variable = fixed == kEvtRecVariable;
    ASSERT(variable ? size <= 0xFFFF : size == fixed);
    // The encoded size is one type byte, then a two-byte length for variable kinds, then the
    // payload: a 12-byte fixed payload takes 13 bytes, and a variable one of 100 bytes takes 103.
    uint32_t bytes = 1 + (variable ? 2 : 0) + size;
    // The first test keeps limit - total from wrapping. A record that would pass the limit is
    // dropped whole, and the caller gets 0.
    if (recorder->total > recorder->limit || bytes > recorder->limit - recorder->total)
        return 0;
    auto* block = ListLastAs<EvtRecBlock>(&recorder->blocks);
    if (!block || bytes > block->capacity - block->used) {
        // A record larger than a standard block gets a block of its own, rounded up to a multiple
        // of 1024, so 5000 bytes get 5120.
        uint32_t capacity = bytes > kEvtRecBlockBytes ? (bytes + 1023) & ~1023u : kEvtRecBlockBytes;
        block = static_cast<EvtRecBlock*>(MemAlloc(sizeof(EvtRecBlock) + capacity, 0, "EvtRec", __LINE__));
        ListLinkConstruct(&block->link, LIST_OFFSET(EvtRecBlock, link));
        block->used = 0;
        block->capacity = capacity;
        ListInsert(&recorder->blocks, block, kListBefore, nullptr);
    }
    // The external flag shares the type byte with the kind, and EvtRecParse masks it off again.
    uint8_t* at = BlockData(block) + block->used;
    *at++ = uint8_t(kind | (external ? kEvtRecExternalBit : 0));
    if (variable) {
        uint16_t length = uint16_t(size);
        // The length is copied unaligned in host byte order, which is how EvtRecParse reads it
        // back.
        memcpy(at, &length, 2);
        at += 2;
    }
    if (size)
        memcpy(at, payload, size);
    block->used += bytes;
    recorder->total += bytes;
    return 1;
}

void EvtRecFree(EvtRecorder* recorder) {
    while (auto* block = ListFirstAs<EvtRecBlock>(&recorder->blocks)) {
        ListUnlink(&block->link);
        MemFree(block);
    }
    recorder->total = 0;
}

uint32_t EvtRecSave(const EvtRecorder* recorder, const wchar_t* path) {
    ASSERT(recorder && path);
    // The log holds every keystroke and the session's key material: only
    // the user who recorded it may read it.
    uint32_t error = 0;
    OsPrivateFile* file = OsPrivateFileCreate(path, &error);
    if (!file) {
        LogPrintfW(2, L"EvtRecSave(): cannot create '%s' (error %u)", path, error);
        return 0;
    }
    uint32_t header[2] = {kEvtRecMagic, GetBuildId()};
    bool written = OsPrivateFileWrite(file, header, sizeof header);
    if (written) {
        for (auto* block = ListFirstAs<EvtRecBlock>(&recorder->blocks); block;
             block = ListNextAs(&recorder->blocks, block)) {
            if (!OsPrivateFileWrite(file, BlockData(block), block->used)) {
                written = false;
                break;
            }
        }
    }
    // The file is closed even after a failed write, and a failed close also fails the save.
    bool closed = OsPrivateFileClose(file);
    if (!written || !closed) {
        LogPrintfW(2, L"EvtRecSave(): cannot write '%s'", path);
        return 0;
    }
    return 1;
}

EvtRecParseResult EvtRecParse(const uint8_t** cursor, const uint8_t* end, const void** payload, uint32_t* kind,
                              uint32_t* size, bool* external) {
    ASSERT(cursor && *cursor && end && payload && kind && size && external);
    // On an incomplete or invalid answer nothing is written through the outputs and *cursor stays
    // put, so the caller can retry once more bytes arrive; only a parsed record moves the cursor
    // past its payload.
    const uint8_t* at = *cursor;
    // Lengths are compared by subtraction: no sum can wrap past end.
    if (at >= end)
        return kEvtRecIncomplete;
    uint8_t type = *at++;
    uint32_t k = type & ~kEvtRecExternalBit;
    // A kind past the table means a corrupt file, not a short read.
    if (k >= kEvtTypeCount) {
        LogPrintfA(2, "Event log file invalid");
        return kEvtRecInvalid;
    }
    uint32_t length = kPayloadSizes[k];
    if (length == kEvtRecVariable) {
        // A variable record whose type byte is the buffer's last byte has end - at == 1 and comes
        // back incomplete.
        if (end - at < 2)
            return kEvtRecIncomplete;
        uint16_t word;
        memcpy(&word, at, 2);
        at += 2;
        length = word;
    }
    if (uint32_t(end - at) < length)
        return kEvtRecIncomplete;
    *payload = at;
    *kind = k;
    *size = length;
    *external = (type & kEvtRecExternalBit) != 0;
    *cursor = at + length;
    return kEvtRecParsed;
}

EvtRecHeaderResult EvtRecParseHeader(const void* data, uint32_t size, uint32_t* buildId) {
    ASSERT(buildId && (data || !size));
    *buildId = 0;
    // *buildId stays 0 for a short header or a wrong magic. A wrong build still reports the stored
    // id, so the caller can name it.
    if (size < kEvtRecHeaderBytes)
        return kEvtRecHeaderInvalid;
    uint32_t header[2];
    memcpy(header, data, sizeof header);
    if (header[0] != kEvtRecMagic)
        return kEvtRecHeaderInvalid;
    *buildId = header[1];
    return header[1] == GetBuildId() ? kEvtRecHeaderOk : kEvtRecHeaderWrongBuild;
}
