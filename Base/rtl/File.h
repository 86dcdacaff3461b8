#pragma once
#include <cstdint>

// File ids. A content file is named by a nonzero 32-bit id; in any path
// argument an id is written as two wide characters of 0x100 or more (and a
// third for a stream 1 to 255), so one set of operations serves disk paths
// and archive content. Every other string is an ordinary path.

constexpr uint32_t kFileIdMax = 65280u * 65280u;  // the largest id that has a name

// out holds at least 3 characters; id 1 to kFileIdMax.
void FileIdToName(uint32_t id, wchar_t* out);
// out holds at least 4 characters; stream 0 writes no stream character.
void FileIdStreamToName(uint32_t id, uint32_t stream, wchar_t* out);
// 0 for an ordinary path (or null).
uint32_t FileNameToId(const wchar_t* name);
// stream may be null; it receives 0 for an ordinary path.
uint32_t FileNameToIdStream(const wchar_t* name, uint32_t* stream);
