#pragma once
#include "Array.h"
#include <cstdint>

// Tagged sub-chunks inside a map chunk. Raw and Bloated headers are
// {u8 tag, u32 size} (5 bytes, little-endian); a Stripped header is the tag
// byte alone, its reader knowing the payload's length, so Stripped
// sub-chunks can be neither skipped nor patched. Reads never pass end and
// answer 0 instead; the caller takes that as a corrupt chunk.

constexpr uint32_t kMsChunkHeaderSize = 5;

// 1 when the next header carries tag and (Raw, Bloated) its payload fits.
// With at least a header's bytes left the cursor moves past the header
// whether or not the tag matched. size must be null for Stripped.
uint32_t MsChunkExpect(uint32_t form, const uint8_t** cursor, const uint8_t* end, uint32_t tag, uint32_t* size);
// 1 when a header was read (and, Raw and Bloated, its payload fits).
uint32_t MsChunkReadHeader(uint32_t form, const uint8_t** cursor, const uint8_t* end, uint32_t* tag,
                           uint32_t* size);
// Appends a header; for Raw and Bloated sizePos (may be null) receives the
// offset of its size field, for MsChunkEnd to patch.
void MsChunkBegin(uint32_t form, uint32_t tag, uint32_t size, uint32_t* sizePos, Array<uint8_t>* out);
// Sets the size at sizePos to the bytes appended after it. Not Stripped.
void MsChunkEnd(uint32_t form, uint32_t sizePos, Array<uint8_t>* out);
// 1 when a whole sub-chunk lay within end; a payload running past end
// leaves the cursor at end. Not Stripped.
uint32_t MsChunkSkip(uint32_t form, const uint8_t** cursor, const uint8_t* end);
