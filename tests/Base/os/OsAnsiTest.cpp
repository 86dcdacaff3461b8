/*
 * Runs each OS wrapper test twice, once wide and once with the ANSI code paths forced, and expects
 * the same results: folders created and removed, a file written, found, moved and given
 * attributes, full paths, the program path, free disk space, system messages and window text.
 * TearDown switches back to wide mode so later tests run unforced. A separate test compares free
 * disk space with the system's own call.
 */
#include "OsAnsi.h"
#include "OsLocal.h"
#include "OsPath.h"
#include "Str.h"
#include <gtest/gtest.h>
#include <string>

// The Windows 9x code paths, forced on this NT system, must give what the
// wide functions give.
class OsAnsiTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { OsAnsiForceMode(GetParam()); }
    void TearDown() override { OsAnsiForceMode(false); }
};

TEST_P(OsAnsiTest, FoldersFilesAndQueries) {
    wchar_t temp[kPathMax];
    ASSERT_NE(0u, GetTempDir(temp, kPathMax));
    // The é makes ANSI mode convert the name, and the process id keeps processes running side by
    // side apart.
    std::wstring root = std::wstring(temp) + L"VtAnsi\u00e9" + std::to_wstring(GetCurrentProcessId());
    std::wstring deep = root + L"\\a\\b";
    EXPECT_EQ(OsPath::kCreatedOk, PathCreateDirectory(deep.c_str(), 0));
    std::wstring file = deep + L"\\f\u00e9.txt";
    HANDLE handle = OsCreateFile(file.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    DWORD written;
    WriteFile(handle, "abc", 3, &written, nullptr);
    CloseHandle(handle);

    Array<OsPath::CFindEntry> entries;
    // The recursive search from root finds the one .txt file two levels down, with its 3-byte
    // size.
    PathFindFiles(&entries, (root + L"\\*.txt").c_str(), OsPath::kFile | OsPath::kRecurse);
    ASSERT_EQ(1u, entries.Count());
    EXPECT_EQ(file, entries[0].path);
    EXPECT_EQ(3u, entries[0].size);

    wchar_t full[kPathMax];
    wchar_t* filePart = nullptr;
    // The ".." is folded, so the length equals that of the file path, and filePart points at the
    // name.
    DWORD length = OsGetFullPathName((deep + L"\\..\\b\\f\u00e9.txt").c_str(), kPathMax, full, &filePart);
    EXPECT_EQ(file.size(), length);
    EXPECT_EQ(file, full);
    ASSERT_TRUE(filePart);
    EXPECT_STREQ(L"f\u00e9.txt", filePart);

    std::wstring moved = deep + L"\\g.txt";
    EXPECT_TRUE(OsMoveFile(file.c_str(), moved.c_str()));
    EXPECT_TRUE(OsSetFileAttributes(moved.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_READONLY), OsGetFileAttributes(moved.c_str()) & FILE_ATTRIBUTE_READONLY);
    OsSetFileAttributes(moved.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(PathDeleteFile(moved.c_str()));
    // The walk up stops at the first folder that is not empty.
    std::wstring marker = root + L"\\keep";
    ASSERT_TRUE(OsCreateDirectory(marker.c_str()));
    // With keep beside a, removing deep with its parents deletes b and a but stops at root.
    EXPECT_TRUE(PathRemoveDirectory(deep.c_str(), OsPath::kRemoveParents));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, OsGetFileAttributes((root + L"\\a").c_str()));
    EXPECT_TRUE(PathRemoveDirectory(marker.c_str(), 0));
    EXPECT_TRUE(PathRemoveDirectory(root.c_str(), 0));

    wchar_t module[kPathMax];
    GetProgramPath(module, kPathMax);
    EXPECT_STREQ(L".exe", PathGetExtension(module));
    EXPECT_GT(OsGetDiskFreeSpace(temp), 0u);

    wchar_t message[256];
    EXPECT_GT(OsFormatSystemMessage(ERROR_FILE_NOT_FOUND, message, 256), 0u);
    EXPECT_EQ(nullptr, StrChrW(message, L'\n'));
    EXPECT_EQ(nullptr, StrChrW(message, L'\r'));
}

TEST_P(OsAnsiTest, WindowText) {
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    EXPECT_TRUE(OsSetWindowText(window, L"Veltrane \u00e9"));
    wchar_t text[32];
    // The text is 10 characters, é counting once.
    EXPECT_EQ(10, OsGetWindowText(window, text, 32));
    EXPECT_STREQ(L"Veltrane \u00e9", text);
    DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(Modes, OsAnsiTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Ansi" : "Wide"; });

TEST(OsAnsi, DiskFreeSpaceAgreesWithTheSystem) {
    wchar_t temp[kPathMax];
    ASSERT_NE(0u, GetTempDir(temp, kPathMax));
    temp[StrLenW(temp) - 1] = 0;  // without its '\', which the call adds
    ULARGE_INTEGER available, total, free;
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\", &available, &total, &free));
    // The expected value is the smaller of the bytes available to the caller and the disk's free
    // bytes.
    uint64_t expected = available.QuadPart < free.QuadPart ? available.QuadPart : free.QuadPart;
    uint64_t got = OsGetDiskFreeSpace(temp);
    uint64_t difference = got > expected ? got - expected : expected - got;
    EXPECT_LT(difference, 256ull << 20);  // other programs write meanwhile
    // 0 stands for a failed query: the drive does not exist.
    EXPECT_EQ(0u, OsGetDiskFreeSpace(L"Q:\\no\\such\\folder"));
}
