/*
 * Loads a library only after the caller's check has accepted the file's whole bytes, keeping the
 * file open with read-only sharing until LoadLibraryW has finished. Around it sit small wrappers
 * for looking up exports, unloading, the executable's path, writing or comparing a whole file,
 * unique temporary names and debugger output. Failures come back as system error codes, with a
 * fallback code when GetLastError gives 0.
 */
#include "OsLibrary.h"
#include "EdError.h"
#include "Mem.h"
#include <cstring>
#include <windows.h>

OsLibrary* OsLibraryLoadChecked(const wchar_t* path, OsLibraryCheck check, void* user, uint32_t* error) {
    ASSERT(path && check && error);
    *error = 0;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return nullptr;
    }
    HMODULE module = nullptr;
    LARGE_INTEGER size;
    // Files above 0x7FFFFFFF bytes are refused, so the length fits the uint32_t passed to the
    // check.
    if (!GetFileSizeEx(file, &size) || size.QuadPart > 0x7FFFFFFF) {
        *error = GetLastError() ? GetLastError() : ERROR_FILE_TOO_LARGE;
    } else {
        uint32_t length = uint32_t(size.QuadPart);
        // At least one byte is allocated, so an empty file still has a block to hand to the check
        // with size 0.
        auto* bytes = static_cast<uint8_t*>(MEM_ALLOC(length ? length : 1, 0));
        DWORD got = 0;
        uint32_t done = 0;
        // The loop stops on a failed read or a zero-byte read (end of file), so a file that shrank
        // since GetFileSizeEx leaves done below length.
        while (done < length && ReadFile(file, bytes + done, length - done, &got, nullptr) && got)
            done += got;
        if (done != length) {
            *error = GetLastError() ? GetLastError() : ERROR_READ_FAULT;
        } else if (check(user, bytes, length)) {
            // Our handle shares reading only: the file stays as checked.
            module = LoadLibraryW(path);
            if (!module)
                *error = GetLastError();
        }
        MemFree(bytes);
    }
    // The handle is closed only after the load, so the write and delete sharing it denies lasts
    // through LoadLibraryW.
    CloseHandle(file);
    return reinterpret_cast<OsLibrary*>(module);
}

void* OsLibraryGetProc(OsLibrary* library, const char* name) {
    ASSERT(library && name);
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

void* OsLibraryGetOrdinal(OsLibrary* library, uint32_t ordinal) {
    // An ordinal travels in the low word of the name pointer (MAKEINTRESOURCEA), so only 1 to
    // 65535 can be expressed.
    ASSERT(library && ordinal && ordinal <= 0xFFFF);
    return reinterpret_cast<void*>(
        GetProcAddress(reinterpret_cast<HMODULE>(library), MAKEINTRESOURCEA(static_cast<WORD>(ordinal))));
}

uint32_t OsLibraryFree(OsLibrary* library) {
    ASSERT(library);
    // When FreeLibrary fails without setting an error, 1 is returned, so a failure is never
    // reported as 0.
    return FreeLibrary(reinterpret_cast<HMODULE>(library)) ? 0 : uint32_t(GetLastError() ? GetLastError() : 1);
}

uint32_t OsGetExePath(wchar_t* out, uint32_t capacity) {
    ASSERT(out && capacity);
    DWORD n = GetModuleFileNameW(nullptr, out, capacity);
    // GetModuleFileNameW returns capacity when it truncates: with capacity 260 and a 300-character
    // path it returns 260, and the result is an empty string and 0.
    if (!n || n >= capacity) {
        out[0] = 0;
        return 0;
    }
    return n;
}

uint32_t OsFileWriteNew(const wchar_t* path, const void* bytes, uint32_t size) {
    ASSERT(path && (bytes || !size));
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    uint32_t error = 0;
    uint32_t done = 0;
    while (done < size) {
        DWORD wrote = 0;
        // A successful write of zero bytes counts as a failure, because the loop would otherwise
        // never end; a partly written file stays on disk.
        if (!WriteFile(file, static_cast<const uint8_t*>(bytes) + done, size - done, &wrote, nullptr) || !wrote) {
            error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
            break;
        }
        done += wrote;
    }
    CloseHandle(file);
    return error;
}

bool OsFileHasBytes(const wchar_t* path, const void* bytes, uint32_t size) {
    ASSERT(path && (bytes || !size));
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool same = false;
    LARGE_INTEGER length;
    // Contents are read only when the sizes already match; a different size is a plain false.
    if (GetFileSizeEx(file, &length) && length.QuadPart == size) {
        auto* got = static_cast<uint8_t*>(MEM_ALLOC(size ? size : 1, 0));
        uint32_t done = 0;
        DWORD n = 0;
        while (done < size && ReadFile(file, got + done, size - done, &n, nullptr) && n)
            done += n;
        same = done == size && !memcmp(got, bytes, size);
        MemFree(got);
    }
    CloseHandle(file);
    return same;
}

bool OsCreateTempFile(const wchar_t* folder, const wchar_t* prefix, wchar_t* out, uint32_t capacity) {
    // GetTempFileNameW writes up to MAX_PATH characters, and with a unique number of 0 it creates
    // the file itself.
    ASSERT(folder && prefix && out && capacity >= MAX_PATH);
    return GetTempFileNameW(folder, prefix, 0, out) != 0;
}

void OsDebugOutput(const char* text) {
    ASSERT(text);
    OutputDebugStringA(text);
}
