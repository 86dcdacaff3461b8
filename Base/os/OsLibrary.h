#pragma once
#include <cstdint>

// Libraries loaded at run time. A library whose file came from outside is
// loaded only after its bytes passed the caller's check, and those bytes
// are the ones loaded: the file is held open without write or delete
// sharing from the read until the load is done, so nobody can change it in
// between.

struct OsLibrary;

// The whole file's bytes go to check; a false answer refuses the load.
using OsLibraryCheck = bool (*)(void* user, const void* bytes, uint32_t size);

// Null on failure, with the system's error (or 0 when the check refused).
OsLibrary* OsLibraryLoadChecked(const wchar_t* path, OsLibraryCheck check, void* user, uint32_t* error);
// Null when the library has no such export.
void* OsLibraryGetProc(OsLibrary* library, const char* name);
// The same by export ordinal (1 to 65535).
void* OsLibraryGetOrdinal(OsLibrary* library, uint32_t ordinal);
// 0, or the system's error when the unload failed.
uint32_t OsLibraryFree(OsLibrary* library);

// The executable's own path, terminated within capacity; 0 on failure.
uint32_t OsGetExePath(wchar_t* out, uint32_t capacity);

// Creates or truncates the file (write access, others may read) and writes
// all bytes. 0, or the system's error (5: access denied).
uint32_t OsFileWriteNew(const wchar_t* path, const void* bytes, uint32_t size);
// True when the file exists with exactly these bytes.
bool OsFileHasBytes(const wchar_t* path, const void* bytes, uint32_t size);
// A new empty file of a unique name in the folder (the name begins with
// prefix); the file is the caller's, with the folder's default security.
bool OsCreateTempFile(const wchar_t* folder, const wchar_t* prefix, wchar_t* out, uint32_t capacity);

// Text for an attached debugger.
void OsDebugOutput(const char* text);
