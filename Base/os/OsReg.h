#pragma once
#include <cstdint>

// Wide-text access to the registry. Keys are the system's key handles;
// the declaration below is the system's own, so callers need no system
// header. Missing keys and values are not errors: they give empty texts,
// 0 or the system's error code, never an assertion.
struct HKEY__;
using HRegKey = HKEY__*;

HRegKey OsRegRootLocalMachine();
HRegKey OsRegRootCurrentUser();

// Null when the key cannot be created or opened.
HRegKey OsRegCreateKey(HRegKey root, const wchar_t* subkey, uint32_t access);
HRegKey OsRegOpenKey(HRegKey root, const wchar_t* subkey, uint32_t access);
int32_t OsRegDeleteKey(HRegKey key, const wchar_t* subkey);  // a null key does nothing
void OsRegCloseKey(HRegKey key);                             // null is ignored

// A REG_SZ value; out is always terminated within capacity and left empty
// for a missing key, a failed query or a value of another type (whose
// query still answers 0).
int32_t OsRegGetString(HRegKey key, const wchar_t* name, uint32_t capacity, wchar_t* out);
// True only for a 4-byte REG_DWORD value; otherwise value is 0.
bool OsRegGetDword(HRegKey key, const wchar_t* name, uint32_t* value);
void OsRegSetString(HRegKey key, const wchar_t* name, const wchar_t* text);  // a null key does nothing
void OsRegSetDword(HRegKey key, const wchar_t* name, uint32_t value);        // a null key does nothing
int32_t OsRegDeleteValue(HRegKey key, const wchar_t* name);                  // a null key does nothing

// "Software\<keyPath>" under HKEY_LOCAL_MACHINE, else under HKEY_CURRENT_USER;
// out is empty when neither opens.
void OsRegGetSoftwareString(const wchar_t* keyPath, const wchar_t* name, wchar_t* out, uint32_t capacity);
