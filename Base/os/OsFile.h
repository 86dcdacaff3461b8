#pragma once
#include <cstdint>

// The process command line as the system holds it; lives as long as the
// process.
const wchar_t* OsGetCommandLine();

// The bytes become the file's whole content in one step: they are written
// to the path with ".tmp" added and that file then replaces the path, so a
// reader in another process sees the old content or the new, never a part.
// False, with the temporary file removed, when either step failed.
bool OsFileWriteReplacing(const wchar_t* path, const void* bytes, uint32_t size);
