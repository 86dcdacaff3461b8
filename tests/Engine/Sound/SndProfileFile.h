/*
 * Gives each sound test its own temp folder, named from a stem, the process id and the running
 * test's name, and writes settings files into it, either UTF-16LE text behind a byte-order mark or
 * raw bytes. The destructor deletes the files, then the folder.
 */
#pragma once
#include <windows.h>
#include <string>

// Settings files for the sound tests: UTF-16LE text with a byte-order mark,
// as the profile reader takes them, in a folder of the test's own.
struct SndTestFolder {
    std::wstring dir;

    explicit SndTestFolder(const wchar_t* stem) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // Outside a running test there is no test info, so "none" goes into the folder name.
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string test = info ? info->name() : "none";
        // Each char of the test name is widened on its own, which keeps ASCII names unchanged.
        dir = std::wstring(temp) + stem + std::to_wstring(GetCurrentProcessId()) +
              std::wstring(test.begin(), test.end()) + L"\\";
        CreateDirectoryW(dir.c_str(), nullptr);
    }
    ~SndTestFolder() {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((dir + L"*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do
                DeleteFileW((dir + data.cFileName).c_str());
            while (FindNextFileW(find, &data));
            FindClose(find);
        }
        // Succeeds only once the folder is empty.
        RemoveDirectoryW(dir.c_str());
    }
    std::wstring WriteText(const wchar_t* name, const std::wstring& text) {
        std::wstring path = dir + name;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        const wchar_t bom = 0xFEFF;
        // 0xFEFF stored little-endian gives the bytes FF FE, the UTF-16LE mark; the text follows
        // at two bytes per wchar_t.
        WriteFile(h, &bom, 2, &written, nullptr);
        WriteFile(h, text.data(), DWORD(text.size() * 2), &written, nullptr);
        CloseHandle(h);
        return path;
    }
    std::wstring WriteBytes(const wchar_t* name, const void* bytes, size_t size) {
        std::wstring path = dir + name;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(h, bytes, DWORD(size), &written, nullptr);
        CloseHandle(h);
        return path;
    }
};
