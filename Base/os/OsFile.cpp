/*
 * Provides two file-level helpers: the process command line as the system gives it, and a
 * whole-file write that goes through a temporary file and a rename.
 */
#include "OsFile.h"
#include <windows.h>
#include <string>

const wchar_t* OsGetCommandLine() {
    return GetCommandLineW();
}

bool OsFileWriteReplacing(const wchar_t* path, const void* bytes, uint32_t size) {
    const std::wstring temporary = std::wstring(path) + L".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool whole = WriteFile(file, bytes, size, &written, nullptr) && written == size;
    // Closed before the move: opened with no sharing, the file could not be renamed while the
    // handle stays open.
    CloseHandle(file);
    if (whole && MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING))
        return true;
    DeleteFileW(temporary.c_str());
    return false;
}
