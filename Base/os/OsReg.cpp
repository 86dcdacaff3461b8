/*
 * Wraps registry calls in wide-text functions that choose, on each call and by OsAnsiMode, between
 * the system's ANSI and wide entry points. In ANSI mode each wide name goes through the local Ansi
 * type, a 260-byte converted copy that lasts for that one call; a null name stays null, so the
 * key's default value is addressed. Key handles pass straight through as HRegKey. Every function
 * that takes an opened key treats a null one as a missing key and makes no system call.
 */
#include "OsReg.h"
#include "OsAnsi.h"
#include "OsStr.h"
#include "EdError.h"
#include "Mem.h"
#include "Str.h"

// HRegKey is declared without the system headers, so this checks that it has HKEY's size; the
// functions pass and return it directly as HKEY.
static_assert(sizeof(HRegKey) == sizeof(HKEY));

// Windows 9x registries have no wide functions: texts go through the ANSI
// code page there (OsAnsiMode, fixed at start-up).
namespace {

struct Ansi {
    char text[260];
    // Converts at most 260 bytes, terminator included; a null wide text leaves the text empty.
    explicit Ansi(const wchar_t* wide) {
        text[0] = 0;
        if (wide)
            OsWideToAnsi(text, wide, sizeof(text));
    }
    // A pointer taken from a temporary, as in Ansi(name).Get(name), stays valid because the
    // temporary lives until the end of the full expression that holds the system call.
    const char* Get(const wchar_t* wide) const { return wide ? text : nullptr; }
};

}  // namespace

HRegKey OsRegRootLocalMachine() {
    return HKEY_LOCAL_MACHINE;
}

HRegKey OsRegRootCurrentUser() {
    return HKEY_CURRENT_USER;
}

HRegKey OsRegCreateKey(HRegKey root, const wchar_t* subkey, uint32_t access) {
    ASSERT(root && subkey);
    HKEY key = nullptr;
    LONG result;
    if (OsAnsiMode())
        result = RegCreateKeyExA(root, Ansi(subkey).text, 0, nullptr, 0, access, nullptr, &key, nullptr);
    else
        result = RegCreateKeyExW(root, subkey, 0, nullptr, 0, access, nullptr, &key, nullptr);
    return result == ERROR_SUCCESS ? key : nullptr;
}

HRegKey OsRegOpenKey(HRegKey root, const wchar_t* subkey, uint32_t access) {
    ASSERT(root && subkey);
    HKEY key = nullptr;
    LONG result;
    if (OsAnsiMode())
        result = RegOpenKeyExA(root, Ansi(subkey).text, 0, access, &key);
    else
        result = RegOpenKeyExW(root, subkey, 0, access, &key);
    return result == ERROR_SUCCESS ? key : nullptr;
}

int32_t OsRegDeleteKey(HRegKey key, const wchar_t* subkey) {
    ASSERT(subkey);
    if (!key)
        return ERROR_INVALID_HANDLE;
    return OsAnsiMode() ? RegDeleteKeyA(key, Ansi(subkey).text) : RegDeleteKeyW(key, subkey);
}

void OsRegCloseKey(HRegKey key) {
    if (key)
        RegCloseKey(key);
}

// The value comes from outside: it need not be terminated, and its size
// need not be even.
int32_t OsRegGetString(HRegKey key, const wchar_t* name, uint32_t capacity, wchar_t* out) {
    ASSERT(out && capacity);
    out[0] = 0;
    if (!key)
        return ERROR_INVALID_HANDLE;
    DWORD type = 0;
    LONG result;
    if (OsAnsiMode()) {
        char* narrow = static_cast<char*>(MEM_ALLOC(capacity, 0));
        DWORD size = capacity;
        result = RegQueryValueExA(key, Ansi(name).Get(name), nullptr, &type, reinterpret_cast<BYTE*>(narrow), &size);
        if (result == ERROR_SUCCESS && type == REG_SZ) {
            // The ANSI size counts bytes and may not include a terminator. With capacity 8, a
            // 5-byte value is ended at byte 5, while an 8-byte value is cut to 7.
            narrow[size < capacity ? size : capacity - 1] = 0;
            OsAnsiToWide(out, narrow, int32_t(capacity));
        }
        MemFree(narrow);
        return result;
    }
    DWORD size = capacity * sizeof(wchar_t);
    result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size);
    if (result != ERROR_SUCCESS || type != REG_SZ) {
        out[0] = 0;
        return result;
    }
    // An odd byte count drops its last byte. With capacity 10, a stored "abc" with its terminator
    // is 8 bytes, which gives 4 and a second terminator at index 4. An unterminated 6-byte value
    // is ended at index 3, and a 20-byte value is cut at index 9.
    uint32_t length = size / sizeof(wchar_t);
    out[length < capacity ? length : capacity - 1] = 0;
    return result;
}

bool OsRegGetDword(HRegKey key, const wchar_t* name, uint32_t* value) {
    ASSERT(value);
    *value = 0;
    if (!key)
        return false;
    DWORD type = 0, data = 0, size = sizeof(data);
    LONG result = OsAnsiMode()
        ? RegQueryValueExA(key, Ansi(name).Get(name), nullptr, &type, reinterpret_cast<BYTE*>(&data), &size)
        : RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    // A REG_DWORD whose stored size is not 4 bytes is refused as well, so value stays 0.
    if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(data))
        return false;
    *value = data;
    return true;
}

void OsRegSetString(HRegKey key, const wchar_t* name, const wchar_t* text) {
    ASSERT(text);
    if (!key)
        return;
    if (OsAnsiMode()) {
        Ansi narrow(text);
        RegSetValueExA(key, Ansi(name).Get(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(narrow.text),
                       StrSizeA(narrow.text));
        return;
    }
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), StrSizeW(text));
}

void OsRegSetDword(HRegKey key, const wchar_t* name, uint32_t value) {
    if (!key)
        return;
    DWORD data = value;
    if (OsAnsiMode())
        RegSetValueExA(key, Ansi(name).Get(name), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
    else
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
}

int32_t OsRegDeleteValue(HRegKey key, const wchar_t* name) {
    if (!key)
        return ERROR_INVALID_HANDLE;
    return OsAnsiMode() ? RegDeleteValueA(key, Ansi(name).Get(name)) : RegDeleteValueW(key, name);
}

void OsRegGetSoftwareString(const wchar_t* keyPath, const wchar_t* name, wchar_t* out, uint32_t capacity) {
    ASSERT(keyPath && out && capacity);
    out[0] = 0;
    wchar_t path[260];
    StrCopyW(path, L"Software\\", 260);
    StrCatW(path, keyPath, 260);
    // Once the HKEY_LOCAL_MACHINE key opens it is used even if it lacks the value;
    // HKEY_CURRENT_USER is then not asked, and out stays empty.
    HRegKey key = OsRegOpenKey(HKEY_LOCAL_MACHINE, path, KEY_READ);
    if (!key)
        key = OsRegOpenKey(HKEY_CURRENT_USER, path, KEY_READ);
    if (!key)
        return;
    OsRegGetString(key, name, capacity, out);
    OsRegCloseKey(key);
}
