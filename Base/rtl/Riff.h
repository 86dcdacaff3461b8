#pragma once
#include "Array.h"
#include "Handle.h"
#include <cstdint>

// The chunked container of map, model, sound and several data files: the
// magic "ffvb", a file-type byte 1 to 8, then chunks {u32 id, u32 size,
// bytes} to the end, little-endian and unpadded. A container is read from a
// buffer, gives its chunks by id, lets chunks be replaced or added and
// writes itself back. One thread at a time uses a container.

using HRiff = HHandle;

enum : uint32_t {  // RiffOpen flags
    kRiffBorrowed = 1,       // the data is the caller's: used in place, never freed
    kRiffWritable = 2,       // chunks may be begun
    kRiffNewChunksOnly = 4,  // only chunks the container lacks may be begun
};

constexpr uint32_t kRiffMagic = 0x62766666;  // "ffvb" read as a little-endian word
constexpr uint32_t kRiffHeaderSize = 5;
constexpr uint32_t kRiffMaxType = 8;

// The file type 1 to 8 when data is a container's header, else 0.
uint32_t RiffIdentify(uint32_t size, const void* data);
// An empty, writable container; 0 for a type out of range.
HRiff RiffCreate(uint32_t type);
// A container over data; 0 when data or size is missing or the header is
// not a container's (test with RiffIdentify first). A chunk of size 0 is
// dropped with a log line, a truncated last chunk silently; an id met twice
// keeps the later chunk's data at the earlier one's place. A borrowed
// buffer must outlive the container.
HRiff RiffOpen(uint32_t flags, uint32_t size, const void* data);
// Appends the serialised container: header, then every non-empty chunk in
// the order its id was first added.
void RiffWrite(HRiff riff, Array<uint8_t>* out);
// The chunk's bytes locked for reading until RiffReleaseChunk, or null with
// size 0 when the chunk is absent or empty. size may be null.
const void* RiffFindChunk(HRiff riff, uint32_t id, uint32_t* size);
void RiffReleaseChunk(HRiff riff, uint32_t id);
// The chunk's own array, emptied, for the caller to fill until RiffEndChunk;
// the pointer is valid until then. A chunk ended empty is not written.
Array<uint8_t>* RiffBeginChunk(HRiff riff, uint32_t id);
void RiffEndChunk(HRiff riff, uint32_t id);
// The serialised size: 5 + (8 + size) for every non-empty chunk.
uint32_t RiffGetSize(HRiff riff);
uint32_t RiffGetType(HRiff riff);
