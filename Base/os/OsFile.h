#pragma once
#include "Array.h"
#include <cstdint>

// Reads a whole disk file into out (replacing its contents). False when the
// file cannot be opened or read, or is 256 MB or larger; out is then left
// as it was. This is the plain reader for the few start-up files that come
// before the file layer exists (command-line response files).
bool OsFileReadAll(const wchar_t* path, Array<uint8_t>* out);

// The process command line as the system holds it; lives as long as the
// process.
const wchar_t* OsGetCommandLine();
