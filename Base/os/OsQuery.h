#pragma once
#include <cstdint>

// Small one-call queries of the system.

// A new GUID in its 16-byte form; 1 on success. Without "ole32.dll" or its
// CoCreateGuid, or when the call fails, the bytes are zeroed and 0 returned.
int OsCreateGuid(uint8_t out[16]);

// The user's and the computer's names, converted from the ANSI code page,
// cut to capacity - 1 characters; empty when the system cannot tell.
// Return the length written.
uint32_t OsGetUserName(uint32_t capacity, wchar_t* out);
uint32_t OsGetComputerName(uint32_t capacity, wchar_t* out);

// For files that an elevated run creates in the program folder and a later
// run without elevation must still write (data files such as the archive):
// adds one allow entry for the built-in Users group (read, write, execute,
// delete; never the right to change permissions or owner) and keeps every
// entry the file had or inherits. Does nothing on Windows 9x. False, with
// one level-2 log line, when the file's access list could not be changed.
// Executables must not be granted this: any member of Users could replace them.
bool OsFileGrantEveryone(const wchar_t* path);

// The process environment's variable and its length; 0 and an empty text
// when it is not set or does not fit in capacity - 1 characters.
uint32_t OsGetEnvironment(const wchar_t* name, uint32_t capacity, wchar_t* out);
