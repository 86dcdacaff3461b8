#pragma once
#include <windows.h>
#include <cstdint>

// The file, folder and window-text calls of the client, taking wide text
// everywhere. Windows 9x has only the ANSI variants of these; there the
// paths go through 260-byte ANSI buffers and text results come back wide.
// For the operating-system layer only: the signatures carry system types.

bool OsAnsiMode();  // the Windows 9x family; fixed at start-up

DWORD OsGetModuleFileName(HMODULE module, wchar_t* out, DWORD capacity);
// filePart (may be null) points into out.
DWORD OsGetFullPathName(const wchar_t* path, DWORD capacity, wchar_t* out, wchar_t** filePart);
DWORD OsGetTempPath(DWORD capacity, wchar_t* out);
// The user's documents folder, created when missing; capacity at least 260.
bool OsGetPersonalFolder(wchar_t* out, uint32_t capacity);
DWORD OsGetCurrentDirectory(DWORD capacity, wchar_t* out);
BOOL OsSetCurrentDirectory(const wchar_t* path);
HANDLE OsFindFirstFile(const wchar_t* pattern, WIN32_FIND_DATAW* data);
BOOL OsFindNextFile(HANDLE find, WIN32_FIND_DATAW* data);
BOOL OsCreateDirectory(const wchar_t* path);
BOOL OsRemoveDirectory(const wchar_t* path);
DWORD OsGetFileAttributes(const wchar_t* path);
BOOL OsSetFileAttributes(const wchar_t* path, DWORD attributes);
HANDLE OsCreateFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
BOOL OsDeleteFile(const wchar_t* path);
BOOL OsMoveFile(const wchar_t* from, const wchar_t* to);
int OsGetWindowText(HWND window, wchar_t* out, int capacity);
BOOL OsSetWindowText(HWND window, const wchar_t* text);
// The system's text for an error code on one line (line breaks become
// blanks); returns its length, 0 when the system has none.
uint32_t OsFormatSystemMessage(DWORD error, wchar_t* out, uint32_t capacity);
