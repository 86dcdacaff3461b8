#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdint>
#include <string>

// A fresh folder per test under the temporary folder (as a full path), with
// its files removed afterwards, and plain Win32 access to what the code
// under test wrote there.
class TempFolderTest : public testing::Test {
protected:
    std::wstring dir;

    explicit TempFolderTest(const wchar_t* name) : m_name(name) {}

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        wchar_t full[MAX_PATH];
        GetFullPathNameW(temp, MAX_PATH, full, nullptr);
        dir = std::wstring(full) + m_name + std::to_wstring(GetCurrentProcessId()) + L"\\";
        // Process ids come round again, and a file still held when an
        // earlier test of the same id ended stayed behind: start empty.
        RemoveTree(dir);
        CreateDirectoryW(dir.c_str(), nullptr);
    }
    void TearDown() override { RemoveTree(dir); }
    // Removes a folder (ending in a backslash) with everything in it, as far
    // as nothing holds it.
    static void RemoveTree(const std::wstring& folder) {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = data.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                std::wstring path = folder + name;
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(path + L"\\");
                    continue;
                }
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
        RemoveDirectoryW(folder.c_str());
    }
    std::wstring Path(const wchar_t* name) { return dir + name; }
    void Make(const wchar_t* name, const std::string& bytes, DWORD attributes = 0) {
        // The code under test may still be closing the file on a worker.
        HANDLE h = INVALID_HANDLE_VALUE;
        for (int ms = 0; ms < 20000; ++ms) {
            h = CreateFileW(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION)
                break;
            Sleep(1);
        }
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        DWORD done;
        WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
        CloseHandle(h);
        if (attributes)
            SetFileAttributesW(Path(name).c_str(), attributes);
    }
    // Works while the file is held without sharing.
    uint64_t Size(const wchar_t* name) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(Path(name).c_str(), GetFileExInfoStandard, &data))
            return ~0ull;
        return uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    }
    // Once nobody holds the file; polls for a close that completes on a
    // worker, for as long as a loaded machine may take (a file that stays
    // held reads as it is then).
    std::string Read(const wchar_t* name) {
        for (const DWORD start = GetTickCount(); GetTickCount() - start < 20000;) {
            HANDLE h = CreateFileW(Path(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
                Sleep(1);
                continue;
            }
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
            break;
        }
        HANDLE h = CreateFileW(Path(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return "<missing>";
        std::string bytes(GetFileSize(h, nullptr), '\0');
        DWORD done = 0;
        if (!bytes.empty())
            ReadFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
        CloseHandle(h);
        return bytes;
    }

private:
    const wchar_t* m_name;
};
