#pragma once
#include <cstdint>

// Compressed streams of archive entries and fetched files.
//
// Restores size bytes whose size the caller knows from its own record. A
// source as long as the destination is stored data and is copied as it is.
// Preset data is needed only by streams coded against it (for example the
// previous version of a file); it may be null when presetSize is 0. The
// destination must not overlap the source or the preset data.
// Returns false for a corrupt stream, including a source longer than the
// destination, after logging one line; the destination then holds whatever
// was produced. Never reads or writes outside the three buffers.
bool CmpDecompress(void* destination, uint32_t destinationSize, const void* source,
                   uint32_t sourceSize, const void* preset, uint32_t presetSize);

// Compresses size bytes into destination, which has room for size bytes and
// overlaps neither the source nor the preset data. *compressedSize receives
// a multiple of 4, or size when the data did not shrink by at least 4 bytes
// and was stored as it is. Preset data of a similar size (each at least half
// the other) lets the coder copy from it. flags must be 0.
void CmpCompress(void* destination, uint32_t* compressedSize, const void* source,
                 uint32_t size, const void* preset, uint32_t presetSize, uint32_t flags);
