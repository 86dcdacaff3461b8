/*
 * Loads a library only after a caller's check has seen its bytes, while the file is held against
 * writes and deletion, and covers the file helpers the loader leans on: whole-file writes, byte
 * comparison, temporary names and the program's own path.
 */
#include "OsLibrary.h"
#include "TempFolderTest.h"
#include <cstring>
#include <vector>

namespace {

// Each test gets its own temporary folder in dir, which ends with a separator, as the joins below
// assume.
class OsLibraryTest : public TempFolderTest {
protected:
    OsLibraryTest() : TempFolderTest(L"OsLibraryTest") {}
};

// An empty vector means the file could not be opened or had no bytes; callers treat either as
// failure.
std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    uint8_t buffer[4096];
    DWORD got = 0;
    // ReadFile succeeds with got 0 at end of file, which ends the loop.
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got)
        bytes.insert(bytes.end(), buffer, buffer + got);
    CloseHandle(h);
    return bytes;
}

// Both flags start true, so if the callback never runs the checks for false fail instead of
// passing.
struct CheckRecord {
    std::wstring path;
    std::vector<uint8_t> seen;
    bool writableDuringCheck = true;
    bool deletableDuringCheck = true;
    bool answer = false;
};

// Opens for writing with full sharing and tries to delete; both fail only while the loader holds
// the file, and a delete that succeeded would leave the second round without its file.
bool Check(void* user, const void* bytes, uint32_t size) {
    auto* r = static_cast<CheckRecord*>(user);
    r->seen.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    HANDLE h = CreateFileW(r->path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    r->writableDuringCheck = h != INVALID_HANDLE_VALUE;
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    r->deletableDuringCheck = DeleteFileW(r->path.c_str()) != 0;
    return r->answer;
}

// The checked bytes are the file's, and nobody can change or remove the
// file between the check and the load.
TEST_F(OsLibraryTest, TheFileIsHeldAgainstWritesWhileChecked) {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    // A real system library gives a loadable image whose exports are known.
    std::vector<uint8_t> library = ReadFileBytes(std::wstring(system) + L"\\version.dll");
    ASSERT_FALSE(library.empty());
    std::wstring path = dir + L"copy.dll";
    ASSERT_EQ(0u, OsFileWriteNew(path.c_str(), library.data(), uint32_t(library.size())));
    EXPECT_TRUE(OsFileHasBytes(path.c_str(), library.data(), uint32_t(library.size())));

    for (bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        CheckRecord record;
        record.path = path;
        record.answer = answer;
        // Seeded with a value the call must overwrite: a refused check reports 0, unlike a system
        // failure.
        uint32_t error = 77;
        OsLibrary* loaded = OsLibraryLoadChecked(path.c_str(), Check, &record, &error);
        EXPECT_EQ(library, record.seen);
        EXPECT_FALSE(record.writableDuringCheck);
        EXPECT_FALSE(record.deletableDuringCheck);
        if (!answer) {
            EXPECT_EQ(nullptr, loaded);
            EXPECT_EQ(0u, error);
        } else {
            ASSERT_NE(nullptr, loaded);
            EXPECT_NE(nullptr, OsLibraryGetProc(loaded, "GetFileVersionInfoW"));
            // A name the library does not export gives null rather than failing the load.
            EXPECT_EQ(nullptr, OsLibraryGetProc(loaded, "PortalInitialize"));
            EXPECT_EQ(0u, OsLibraryFree(loaded));
        }
    }
}

TEST_F(OsLibraryTest, MissingFileReportsTheSystemError) {
    CheckRecord record;
    uint32_t error = 0;
    EXPECT_EQ(nullptr, OsLibraryLoadChecked((dir + L"none.dll").c_str(), Check, &record, &error));
    EXPECT_EQ(uint32_t(ERROR_FILE_NOT_FOUND), error);
    // The callback never ran, since there was no file to read.
    EXPECT_TRUE(record.seen.empty());
}

TEST_F(OsLibraryTest, WritesCompareAndTemporaryNames) {
    std::wstring path = dir + L"data.bin";
    const uint8_t first[] = {1, 2, 3, 4, 5};
    const uint8_t second[] = {9, 8};
    ASSERT_EQ(0u, OsFileWriteNew(path.c_str(), first, sizeof first));
    // A shorter write replaces the whole file.
    ASSERT_EQ(0u, OsFileWriteNew(path.c_str(), second, sizeof second));
    EXPECT_EQ(std::vector<uint8_t>(second, second + 2), ReadFileBytes(path));
    EXPECT_TRUE(OsFileHasBytes(path.c_str(), second, sizeof second));
    EXPECT_FALSE(OsFileHasBytes(path.c_str(), first, 2));
    EXPECT_FALSE(OsFileHasBytes((dir + L"none.bin").c_str(), second, sizeof second));
    // Missing intermediate folders are not created; the system error comes back unchanged.
    EXPECT_EQ(uint32_t(ERROR_PATH_NOT_FOUND), OsFileWriteNew((dir + L"no\\such\\data.bin").c_str(), first, 1));

    // The folder is passed without its trailing separator; the name made still starts with the
    // folder, a separator and the prefix.
    std::wstring folder = dir.substr(0, dir.size() - 1);
    wchar_t name[MAX_PATH];
    ASSERT_TRUE(OsCreateTempFile(folder.c_str(), L"VtA", name, MAX_PATH));
    std::wstring made(name);
    EXPECT_EQ(dir + L"VtA", made.substr(0, dir.size() + 3));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(name));

    wchar_t exe[MAX_PATH];
    ASSERT_GT(OsGetExePath(exe, MAX_PATH), 0u);
    wchar_t expected[MAX_PATH];
    GetModuleFileNameW(nullptr, expected, MAX_PATH);
    EXPECT_STREQ(expected, exe);
}

}  // namespace
