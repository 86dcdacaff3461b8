/*
 * Wraps the file, folder, window-text and error-message calls so callers always pass and receive
 * wide text. Each wrapper calls the wide system function unless s_ansi is set. When it is set, the
 * wrapper converts path arguments through AnsiPath, calls the ANSI function with MAX_PATH byte
 * buffers and converts the result back. AnsiResult turns the returned byte count into what the
 * wide function would report. s_ansi is read by every wrapper without a lock, and OsAnsiForceMode
 * changes it for all later calls.
 */
#include "OsAnsi.h"
#include "OsLocal.h"
#include "OsStr.h"
#include "EdError.h"
#include "Mem.h"
#include "Str.h"
#include <shlobj.h>

// GetVersion has its top bit set on the 9x family only. Set before main and
// never changed afterwards (tests aside), so it is read without a lock.
static bool s_ansi = (GetVersion() & 0x80000000u) != 0;

bool OsAnsiMode() {
    return s_ansi;
}

void OsAnsiForceMode(bool ansi) {
    s_ansi = ansi;
}

namespace {

// A wide path argument in its ANSI form, as the 9x functions want it.
struct AnsiPath {
    // Fixed at MAX_PATH bytes, the size every ANSI call here is given; the conversion is bounded
    // by the same size.
    char text[MAX_PATH];
    explicit AnsiPath(const wchar_t* path) { OsWideToAnsi(text, path, MAX_PATH); }
};

}  // namespace

// The 9x functions report lengths in bytes; what the caller sees is the
// length of the wide text (and the needed size when the buffer was short).
static DWORD AnsiResult(DWORD result, const char* ansi, wchar_t* out, DWORD capacity) {
    // Zero (failure) and results of MAX_PATH or more (the ANSI buffer was too short) go back
    // unchanged as byte counts.
    if (!result || result >= MAX_PATH)
        return result;
    // With no room in out, the answer is the needed size counting the terminator, the way the wide
    // functions report it; the byte count is used as the character count here.
    if (!capacity)
        return result + 1;
    return OsAnsiToWide(out, ansi, int32_t(capacity));
}

DWORD OsGetModuleFileName(HMODULE module, wchar_t* out, DWORD capacity) {
    if (!s_ansi)
        return GetModuleFileNameW(module, out, capacity);
    char ansi[MAX_PATH];
    DWORD result = GetModuleFileNameA(module, ansi, MAX_PATH);
    return AnsiResult(result, ansi, out, capacity);
}

DWORD OsGetFullPathName(const wchar_t* path, DWORD capacity, wchar_t* out, wchar_t** filePart) {
    if (!s_ansi)
        return GetFullPathNameW(path, capacity, out, filePart);
    AnsiPath ansiPath(path);
    char ansi[MAX_PATH];
    char* ansiPart = nullptr;
    // The ANSI call always gets the whole MAX_PATH buffer; the caller's capacity applies only when
    // the text is converted back.
    DWORD result = GetFullPathNameA(ansiPath.text, MAX_PATH, ansi, &ansiPart);
    result = AnsiResult(result, ansi, out, capacity);
    if (filePart) {
        // The file part is found again in the wide text: its offset in
        // bytes differs from the one in characters.
        *filePart = nullptr;
        // Set only when the converted path fit in out. Example: for C:\dir\a.txt the part points
        // at a; cutting the text there leaves C:\dir\, which converts to 7 wide characters, so
        // filePart becomes out + 7.
        if (ansiPart && result && result < capacity) {
            wchar_t head[MAX_PATH];
            char saved = *ansiPart;
            *ansiPart = 0;
            int32_t offset = OsAnsiToWide(head, ansi, MAX_PATH);
            *ansiPart = saved;
            *filePart = out + offset;
        }
    }
    return result;
}

DWORD OsGetTempPath(DWORD capacity, wchar_t* out) {
    if (!s_ansi)
        return GetTempPathW(capacity, out);
    char ansi[MAX_PATH];
    return AnsiResult(GetTempPathA(MAX_PATH, ansi), ansi, out, capacity);
}

bool OsGetPersonalFolder(wchar_t* out, uint32_t capacity) {
    // out is emptied first so that a failed call leaves an empty string.
    ASSERT(out && capacity >= MAX_PATH);
    out[0] = 0;
    if (!s_ansi)
        return SHGetSpecialFolderPathW(nullptr, out, CSIDL_PERSONAL, TRUE) != FALSE;
    char ansi[MAX_PATH];
    if (!SHGetSpecialFolderPathA(nullptr, ansi, CSIDL_PERSONAL, TRUE))
        return false;
    OsAnsiToWide(out, ansi, int32_t(capacity));
    return true;
}

DWORD OsGetCurrentDirectory(DWORD capacity, wchar_t* out) {
    if (!s_ansi)
        return GetCurrentDirectoryW(capacity, out);
    char ansi[MAX_PATH];
    return AnsiResult(GetCurrentDirectoryA(MAX_PATH, ansi), ansi, out, capacity);
}

BOOL OsSetCurrentDirectory(const wchar_t* path) {
    if (!s_ansi)
        return SetCurrentDirectoryW(path);
    // The AnsiPath temporary lives until the end of the statement, so its text stays valid through
    // the call.
    return SetCurrentDirectoryA(AnsiPath(path).text);
}

// Copies the ANSI find record field by field into the wide one; each name is converted within its
// own array size, MAX_PATH for the long name and 14 for the short one.
static void FindDataToWide(const WIN32_FIND_DATAA& ansi, WIN32_FIND_DATAW* data) {
    data->dwFileAttributes = ansi.dwFileAttributes;
    data->ftCreationTime = ansi.ftCreationTime;
    data->ftLastAccessTime = ansi.ftLastAccessTime;
    data->ftLastWriteTime = ansi.ftLastWriteTime;
    data->nFileSizeHigh = ansi.nFileSizeHigh;
    data->nFileSizeLow = ansi.nFileSizeLow;
    data->dwReserved0 = ansi.dwReserved0;
    data->dwReserved1 = ansi.dwReserved1;
    OsAnsiToWide(data->cFileName, ansi.cFileName, MAX_PATH);
    OsAnsiToWide(data->cAlternateFileName, ansi.cAlternateFileName, 14);
}

HANDLE OsFindFirstFile(const wchar_t* pattern, WIN32_FIND_DATAW* data) {
    if (!s_ansi)
        return FindFirstFileW(pattern, data);
    WIN32_FIND_DATAA ansi;
    HANDLE find = FindFirstFileA(AnsiPath(pattern).text, &ansi);
    if (find != INVALID_HANDLE_VALUE)
        FindDataToWide(ansi, data);
    return find;
}

BOOL OsFindNextFile(HANDLE find, WIN32_FIND_DATAW* data) {
    if (!s_ansi)
        return FindNextFileW(find, data);
    WIN32_FIND_DATAA ansi;
    if (!FindNextFileA(find, &ansi))
        return FALSE;
    FindDataToWide(ansi, data);
    return TRUE;
}

BOOL OsCreateDirectory(const wchar_t* path) {
    if (!s_ansi)
        return CreateDirectoryW(path, nullptr);
    return CreateDirectoryA(AnsiPath(path).text, nullptr);
}

BOOL OsRemoveDirectory(const wchar_t* path) {
    if (!s_ansi)
        return RemoveDirectoryW(path);
    return RemoveDirectoryA(AnsiPath(path).text);
}

DWORD OsGetFileAttributes(const wchar_t* path) {
    if (!s_ansi)
        return GetFileAttributesW(path);
    return GetFileAttributesA(AnsiPath(path).text);
}

BOOL OsSetFileAttributes(const wchar_t* path, DWORD attributes) {
    if (!s_ansi)
        return SetFileAttributesW(path, attributes);
    return SetFileAttributesA(AnsiPath(path).text, attributes);
}

HANDLE OsCreateFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    if (!s_ansi)
        return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
    return CreateFileA(AnsiPath(path).text, access, share, nullptr, disposition, flags, nullptr);
}

BOOL OsDeleteFile(const wchar_t* path) {
    if (!s_ansi)
        return DeleteFileW(path);
    return DeleteFileA(AnsiPath(path).text);
}

BOOL OsMoveFile(const wchar_t* from, const wchar_t* to) {
    if (!s_ansi)
        return MoveFileW(from, to);
    // Both temporaries live until the call returns, each with its own buffer.
    return MoveFileA(AnsiPath(from).text, AnsiPath(to).text);
}

int OsGetWindowText(HWND window, wchar_t* out, int capacity) {
    ASSERT(out && capacity > 0);
    if (!s_ansi)
        return GetWindowTextW(window, out, capacity);
    // Up to three bytes may stand for one character in the ANSI text.
    char* ansi = static_cast<char*>(MEM_ALLOC(uint32_t(capacity) * 3, 0));
    // Example: capacity 100 gives a 300-byte buffer, and the ANSI call is told its full size.
    int result = GetWindowTextA(window, ansi, capacity * 3);
    // Emptied first so that an empty title or a failed call leaves an empty string in out.
    out[0] = 0;
    if (result > 0)
        result = OsAnsiToWide(out, ansi, capacity);
    MemFree(ansi);
    return result;
}

BOOL OsSetWindowText(HWND window, const wchar_t* text) {
    if (!s_ansi)
        return SetWindowTextW(window, text);
    // Three bytes per character plus the terminator: a 4-character title gets 13 bytes.
    uint32_t size = StrLenW(text) * 3 + 1;
    char* ansi = static_cast<char*>(MEM_ALLOC(size, 0));
    OsWideToAnsi(ansi, text, int32_t(size));
    BOOL result = SetWindowTextA(window, ansi);
    MemFree(ansi);
    return result;
}

// Always the ANSI function: its text comes in the system's own code page on
// every family, and it is only ever shown or logged.
uint32_t OsFormatSystemMessage(DWORD error, wchar_t* out, uint32_t capacity) {
    ASSERT(out && capacity);
    out[0] = 0;
    char text[1024];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  error, 0, text, sizeof(text), nullptr);
    if (!length)
        return 0;
    // Each carriage return and line feed becomes a blank, so a message ending in CR LF ends in two
    // blanks rather than being cut.
    for (DWORD i = 0; i < length; ++i)
        if (text[i] == '\r' || text[i] == '\n')
            text[i] = ' ';
    return uint32_t(OsAnsiToWide(out, text, int32_t(capacity)));
}
