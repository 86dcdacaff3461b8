#pragma once
#include "Array.h"
#include <cstdint>

// A kind's Dependencies chunk: u32 signature, u8 version 1, then UTF-16
// names of 1 to 259 characters, each with its NUL. In memory the list is
// the names one after another, each with its NUL.

constexpr uint32_t kMapPathSignature = 0x29939830;
constexpr uint32_t kMapPathSignatureOld = 0x76981124;  // read, never written
constexpr uint32_t kMapPathVersion = 1;
constexpr uint32_t kMapPathMaxName = 259;

// Appends the chunk's names to list; on failure the list is as it was. A
// last name without its NUL is not a name and is passed over.
uint32_t MapPathRead(uint32_t size, const uint8_t* data, Array<wchar_t>* list);
// 1 for a name of 1 to 259 characters (its length stored), else logged.
uint32_t MapPathCheckName(const wchar_t* name, uint32_t* length);
// Appends a Dependencies chunk for a double-NUL list of valid names.
void MapPathWrite(const wchar_t* list, Array<uint8_t>* out);
