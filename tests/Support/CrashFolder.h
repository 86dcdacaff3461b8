#pragma once
// Crash reports of test children go to a fresh temporary folder that the
// parent names through the environment; the child points the crash-file
// folder there before it fails.
#include "ExeThread.h"
#include <windows.h>
#include <string>
#include <vector>

inline const wchar_t kCrashFolderVariable[] = L"VT_TEST_CRASH_FOLDER";

// Every folder made in this process and not yet removed, so that the test
// main can remove a passed test's folders.
inline std::vector<std::wstring>& CrashFoldersMade() {
    static std::vector<std::wstring> folders;
    return folders;
}

// Parent: a new empty folder, named for the children it starts from now on.
inline std::wstring CrashFolderMake(const wchar_t* tag) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"VtCrash-" + tag + L"-" + std::to_wstring(GetCurrentProcessId()) +
                          L"-" + std::to_wstring(GetTickCount());
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\";
    SetEnvironmentVariableW(kCrashFolderVariable, folder.c_str());
    CrashFoldersMade().push_back(folder);
    return folder;
}

// Removes a folder (its name ends in a separator) with everything in it.
inline void CrashFolderRemove(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                CrashFolderRemove(folder + name + L"\\");
            } else {
                SetFileAttributesW((folder + name).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW((folder + name).c_str());
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

// The folder named for children from now on: the test's own, which the test
// main makes for every test (and which its death-test children write to),
// unless the test made another with CrashFolderMake.
inline std::wstring CrashFolderCurrent() {
    wchar_t folder[MAX_PATH] = {};
    GetEnvironmentVariableW(kCrashFolderVariable, folder, MAX_PATH);
    return folder;
}

// A death-test child reports as if the symbol and dump libraries were
// missing: no stack walk and no "Crash.dmp". A death check reads only the
// child's exit and its error output, and under Wine the symbol set-up and
// the dump are most of what a check costs. A test that reads a death-test
// child's trace or dump asks for the whole report while it runs; the
// children inherit the wish through the environment.
inline const wchar_t kCrashWholeReportVariable[] = L"VT_TEST_WHOLE_CRASH_REPORT";

inline bool CrashWholeReportWanted() {
    wchar_t value[4] = {};
    return GetEnvironmentVariableW(kCrashWholeReportVariable, value, 4) != 0;
}

// While one lives, death-test children write the whole report; a wish the
// run already had (set for every test) outlives it.
class WholeCrashReports {
public:
    WholeCrashReports() : m_before(CrashWholeReportWanted()) {
        SetEnvironmentVariableW(kCrashWholeReportVariable, L"1");
    }
    ~WholeCrashReports() {
        if (!m_before)
            SetEnvironmentVariableW(kCrashWholeReportVariable, nullptr);
    }
    WholeCrashReports(const WholeCrashReports&) = delete;
    WholeCrashReports& operator=(const WholeCrashReports&) = delete;

private:
    bool m_before;
};

// Child: the crash-file folder as the parent named it.
inline void CrashFolderUse() {
    wchar_t folder[MAX_PATH] = {};
    GetEnvironmentVariableW(kCrashFolderVariable, folder, MAX_PATH);
    ExeSetDataFolder(folder);
}

// The whole file as bytes; empty when it does not exist.
inline std::string CrashFolderRead(const std::wstring& folder, const wchar_t* name) {
    std::string bytes;
    HANDLE file = CreateFileW((folder + name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char chunk[65536];
    DWORD read;
    while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read)
        bytes.append(chunk, read);
    CloseHandle(file);
    return bytes;
}

inline bool CrashFolderHas(const std::wstring& folder, const wchar_t* name) {
    return GetFileAttributesW((folder + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The lines of a report section: from after "*--> title <--*\r\n" up to the
// next blank line.
inline std::string CrashSection(const std::string& report, const std::string& title, size_t from = 0) {
    std::string head = "*--> " + title + " <--*\r\n";
    size_t start = report.find(head, from);
    if (start == std::string::npos)
        return "<no section " + title + ">";
    start += head.size();
    // The title's own line end counts, so an empty section is found empty.
    size_t end = report.find("\r\n\r\n", start - 2);
    if (end == std::string::npos)
        return report.substr(start);
    return report.substr(start, end + 2 - start);
}

inline size_t CrashCount(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}
