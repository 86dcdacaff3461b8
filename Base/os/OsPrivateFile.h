#pragma once
#include <cstdint>

// Files that hold secrets (keystrokes, session keys). Each is created anew
// with an explicit access list that admits the current user alone and
// inherits nothing from its folder, so other accounts of the machine can
// neither read nor replace it.
struct OsPrivateFile;

// A file left at the path is replaced, never reused with its old access
// list. Null on failure, with the system's error code in *systemError (may
// be null).
OsPrivateFile* OsPrivateFileCreate(const wchar_t* path, uint32_t* systemError);
// False when not every byte was written.
bool OsPrivateFileWrite(OsPrivateFile* file, const void* bytes, uint32_t size);
// False when the data may not have reached the file.
bool OsPrivateFileClose(OsPrivateFile* file);

// The self-relative security descriptor the files get: owner and a
// protected access list with one entry allowing the current user all file
// access. Null when the user cannot be read. Freed with MemFree.
void* OsPrivateSecurityBuild(uint32_t* size);
