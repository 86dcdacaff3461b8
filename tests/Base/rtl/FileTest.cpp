#include "File.h"
#include "ExeBackEnd.h"
#include "FailingWrites.h"
#include "ExeFileArchive.h"
#include "ExeFileLocal.h"
#include "FileCloseWait.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <optional>
#include <string>

namespace {

class FileTest : public testing::Test {
protected:
    std::wstring dir;

    void SetUp() override {
        wchar_t temp[MAX_PATH], full[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        GetFullPathNameW(temp, MAX_PATH, full, nullptr);
        // A folder of its own for each test: the folder of the test before
        // may still be on its way out while a worker lets go of a handle,
        // and a folder of that name cannot be made again until it is gone.
        static uint32_t s_count;
        dir = std::wstring(full) + L"FileTest" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(++s_count) + L"\\";
        ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
            << GetLastError();
    }
    void TearDown() override {
        for (const wchar_t* name : {L"Vt.dat", L"plain.txt", L"other.bin"})
            DeleteFileW((dir + name).c_str());
        RemoveDirectoryW(dir.c_str());
    }
    std::wstring Path(const wchar_t* name) { return dir + name; }
    void Make(const wchar_t* name, const std::string& bytes) {
        HANDLE h = CreateFileW(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        DWORD done;
        WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
        CloseHandle(h);
    }
    // Closes a file or archive handle once the loads and commits that hold
    // its disk file on a worker are done, so that the disk file is closed on
    // return.
    static void CloseAndWait(HHandle handle) {
        CloseFileAndWait(handle);
    }
    static std::string ReadAll(HFile file) {
        uint32_t size = 0;
        const void* bytes = FileReadAll(file, &size);
        std::string s(static_cast<const char*>(bytes), size);
        FileFreeData(file, bytes);
        return s;
    }
};

}  // namespace

TEST_F(FileTest, ErrorCodes) {
    uint32_t error = 0;
    EXPECT_EQ(nullptr, FileOpen(nullptr, kFileRead, &error));
    EXPECT_EQ(1u, error);
    wchar_t name[4];
    FileIdToName(7, name);
    EXPECT_EQ(nullptr, FileOpen(name, kFileRead, &error));  // no default archive
    EXPECT_EQ(1u, error);
    EXPECT_EQ(nullptr, FileOpen(name, kFileRead, nullptr));  // a null code is allowed
    EXPECT_EQ(nullptr, FileOpen(Path(L"missing.txt").c_str(), kFileRead, &error));
    EXPECT_EQ(2u, error);
    std::wstring tooLong = dir + std::wstring(300, L'x');
    EXPECT_EQ(nullptr, FileOpen(tooLong.c_str(), kFileRead, &error));
    EXPECT_EQ(3u, error);

    // Not an archive, and no leave to make it one.
    Make(L"other.bin", std::string(100, 'q'));
    EXPECT_EQ(nullptr, FileArchiveOpen(Path(L"other.bin").c_str(), 0, &error, nullptr));
    EXPECT_EQ(6u, error);

    HArchive archive = FileArchiveOpen(Path(L"Vt.dat").c_str(), kFileWrite, &error, nullptr);
    ASSERT_TRUE(archive);
    EXPECT_EQ(0u, error);
    FileArchiveSetDefault(archive);
    EXPECT_EQ(nullptr, FileOpen(name, kFileRead, &error));
    EXPECT_EQ(2u, error);
    EXPECT_EQ(nullptr, FileOpenId(7, kFileRead, &error));
    EXPECT_EQ(2u, error);

    // A disk file that is open cannot be deleted.
    Make(L"plain.txt", "abc");
    HFile open = FileOpen(Path(L"plain.txt").c_str(), kFileRead, &error);
    ASSERT_TRUE(open);
    EXPECT_FALSE(FileDelete(Path(L"plain.txt").c_str(), &error));
    EXPECT_EQ(5u, error);
    EXPECT_EQ("abc", ReadAll(open));
    CloseAndWait(open);
    // The last release may still be closing the disk file on a worker.
    bool deleted = false;
    for (int ms = 0; ms < 20000 && !deleted; ++ms) {
        deleted = FileDelete(Path(L"plain.txt").c_str(), &error);
        if (!deleted)
            Sleep(1);
    }
    EXPECT_TRUE(deleted);
    EXPECT_EQ(0u, error);
    // The system refuses to delete a read-only file.
    SetFileAttributesW(Path(L"other.bin").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(FileDelete(Path(L"other.bin").c_str(), &error));
    EXPECT_EQ(4u, error);
    SetFileAttributesW(Path(L"other.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
    CloseAndWait(archive);
}

TEST_F(FileTest, IdNamesReachTheDefaultArchive) {
    HArchive archive = FileArchiveOpen(Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
    ASSERT_TRUE(archive);
    FileArchiveSetDefault(archive);
    wchar_t name[4];
    FileIdStreamToName(70000, 2, name);
    HFile file = FileOpen(name, kFileWrite, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, "streamed", 8);
    HandleClose(file);
    EXPECT_TRUE(FileExistsName(0, name));
    EXPECT_TRUE(FileExistsId(archive, 70000, 2));
    EXPECT_FALSE(FileExistsId(0, 70000, 0));

    file = FileOpenArchiveId(0, 70000, 2, kFileRead, nullptr);
    ASSERT_TRUE(file);
    EXPECT_EQ("streamed", ReadAll(file));
    HandleClose(file);

    // Deleting by name removes the id, whatever stream the name carries.
    uint32_t error = 9;
    EXPECT_TRUE(FileDelete(name, &error));
    EXPECT_EQ(0u, error);
    EXPECT_FALSE(FileExistsName(0, name));
    EXPECT_FALSE(FileDelete(name, &error));
    CloseAndWait(archive);

    // Without a default archive, an id name has nowhere to go.
    EXPECT_FALSE(FileDelete(name, &error));
    EXPECT_EQ(1u, error);
}

TEST_F(FileTest, ArchiveOpenedForReadingLendsNoWriteAccess) {
    HArchive archive = FileArchiveOpen(Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
    ASSERT_TRUE(archive);
    EXPECT_TRUE(FileArchiveCanWrite(archive));
    CloseAndWait(archive);
    EXPECT_FALSE(FileArchiveCanWrite(nullptr));  // no default archive

    archive = FileArchiveOpen(Path(L"Vt.dat").c_str(), kFileRead, nullptr, nullptr);
    ASSERT_TRUE(archive);
    FileArchiveSetDefault(archive);
    EXPECT_FALSE(FileArchiveCanWrite(archive));
    EXPECT_FALSE(FileArchiveCanWrite(nullptr));
    CloseAndWait(archive);
}

TEST_F(FileTest, ReadTextBeginsWithTheByteOrderMark) {
    Make(L"plain.txt", "abc");
    HFile file = FileOpen(Path(L"plain.txt").c_str(), kFileRead, nullptr);
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileGetTime(file) != 0);
    uint32_t length = 0;
    const wchar_t* text = FileReadText(file, &length);
    EXPECT_EQ(8u, length);
    EXPECT_EQ(0xFEFF, text[0]);
    EXPECT_EQ(0, memcmp(text + 1, L"abc", 8));  // with the zero unit after it
    FileFreeData(file, text);
    HandleClose(file);
}

TEST_F(FileTest, DiskFilesReadAndWrite) {
    std::wstring path = Path(L"plain.txt");
    HFile file = FileOpen(path.c_str(), kFileWrite | kFileExact, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, "0123456789", 10);
    HandleClose(file);
    file = FileOpen(path.c_str(), kFileRead, nullptr);
    ASSERT_TRUE(file);
    EXPECT_EQ("0123456789", ReadAll(file));
    HandleClose(file);
}

// A write is queued and reaches the disk later: the wait is what tells a
// caller whether it got there.
TEST_F(FileTest, WaitForWritesTellsWhetherTheyReachedTheDisk) {
    std::wstring path = Path(L"plain.txt");
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "working");
        Make(L"plain.txt", "old content");
        HFile file = FileOpen(path.c_str(), kFileWrite | kFileExact, nullptr);
        ASSERT_TRUE(file);
        uint32_t error = 0;
        {
            std::optional<FailingWrites> fail;
            if (failing)
                fail.emplace();
            FileWrite(file, "0123456789", 10);
            error = FileWaitWrites(file);
        }
        WIN32_FILE_ATTRIBUTE_DATA data{};
        // Still open (without sharing): the size is what the system holds.
        ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
        if (failing) {
            EXPECT_NE(0u, error);
        } else {
            EXPECT_EQ(0u, error);
            EXPECT_EQ(10u, data.nFileSizeLow);
        }
        CloseAndWait(file);
    }
}

using FileDeathTest = FileTest;

TEST_F(FileDeathTest, MisuseOfHandles) {
    Make(L"plain.txt", "abc");
    std::wstring path = Path(L"plain.txt");
    EXPECT_EXIT({
        HFile file = FileOpen(path.c_str(), kFileRead, nullptr);
        uint32_t size;
        FileReadAll(file, &size);
        HandleClose(file);  // a buffer is still lent
        exit(0);
    }, testing::ExitedWithCode(1), "/File\\.cpp\\(\\d+\\)");
    EXPECT_EXIT({
        HFile file = FileOpen(path.c_str(), kFileRead, nullptr);
        FileWrite(file, "x", 1);  // not opened for writing
        exit(0);
    }, testing::ExitedWithCode(1), "/File\\.cpp\\(\\d+\\)");
    EXPECT_EXIT({
        FileExistsId(0, 1, 0);  // no default archive
        exit(0);
    }, testing::ExitedWithCode(1), "/File\\.cpp\\(\\d+\\)");
}

TEST_F(FileTest, ArchivesTellWhetherTheyLendWriteAccess) {
    EXPECT_FALSE(FileArchiveIsWritable(0));  // no default archive
    HArchive archive = FileArchiveOpen(Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
    ASSERT_TRUE(archive);
    EXPECT_TRUE(FileArchiveIsWritable(archive));
    FileArchiveSetDefault(archive);
    EXPECT_TRUE(FileArchiveIsWritable(0));
    CloseAndWait(archive);
    EXPECT_FALSE(FileArchiveIsWritable(0));
    archive = FileArchiveOpen(Path(L"Vt.dat").c_str(), 0, nullptr, nullptr);
    ASSERT_TRUE(archive);
    EXPECT_FALSE(FileArchiveIsWritable(archive));
    CloseAndWait(archive);
}
