#include "OsFile.h"
#include "EdError.h"
#include "Log.h"
#include <windows.h>

// Larger files are not start-up text; refusing them keeps a bad path from
// asking for an absurd allocation.
static constexpr uint32_t kMaxReadAll = 256u << 20;

bool OsFileReadAll(const wchar_t* path, Array<uint8_t>* out) {
    ASSERT(path && out);
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        LogPrintfW(2, L"OsFileReadAll(): cannot open \"%s\" (error %u)", path, unsigned(GetLastError()));
        return false;
    }
    bool ok = false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        LogPrintfW(2, L"OsFileReadAll(): cannot size \"%s\" (error %u)", path, unsigned(GetLastError()));
    } else if (size.QuadPart >= kMaxReadAll) {
        LogPrintfW(2, L"OsFileReadAll(): \"%s\" is too large", path);
    } else {
        Array<uint8_t> bytes;
        uint32_t length = uint32_t(size.QuadPart);
        bytes.Make(length);
        DWORD read = 0;
        if (length && (!ReadFile(file, bytes.Data(), length, &read, nullptr) || read != length)) {
            LogPrintfW(2, L"OsFileReadAll(): cannot read \"%s\" (error %u)", path, unsigned(GetLastError()));
        } else {
            out->Clear();
            if (length)
                out->AddRange(bytes.Data(), length);
            ok = true;
        }
    }
    CloseHandle(file);
    return ok;
}

const wchar_t* OsGetCommandLine() {
    return GetCommandLineW();
}
