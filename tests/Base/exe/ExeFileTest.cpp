#include "ExeFile.h"
#include "ExeFileLocal.h"
#include "ExeIo.h"
#include "ExeIoFile.h"
#include "Str.h"
#include "TempFolderTest.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <string>
#include <thread>

namespace {

class ExeFileTest : public TempFolderTest {
protected:
    ExeFileTest() : TempFolderTest(L"ExeFileTest") {}
    void TearDown() override {
        ExeFileSetThrottle(0);
        TempFolderTest::TearDown();
    }
    static void WaitIdle(ExeDiskFile* file) {
        ExeFileLock();
        ExeFileWaitIdle(ExeFileObjectOf(file));
        ExeFileUnlock();
    }
    static std::string Data(ExeDiskFile* file) {
        uint32_t length = 77;
        auto* bytes = static_cast<const char*>(ExeFileGetData(file, &length));
        std::string s(bytes, length);
        EXPECT_EQ(0, bytes[length]);
        EXPECT_EQ(0, bytes[length + 1]);
        ExeFileFreeData(bytes);
        return s;
    }
};

// A stand-in archive kind: the open of a path held as a disk file must
// refuse before making one.
struct NoArchive : ExeFileObject {
    void OnRequestDone(uint32_t, uint32_t) override {}
};
ExeFileObject* CreateNoArchive() {
    ADD_FAILURE() << "an archive object was created";
    return new NoArchive;
}

}  // namespace

TEST_F(ExeFileTest, LoadsWholeFilesAndSharesOpenPaths) {
    std::string content(100000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 251);
    Make(L"big.bin", content);
    Make(L"empty.bin", "");
    uint32_t error = 77;
    ExeDiskFile* file = ExeFileOpen(Path(L"big.bin").c_str(), kExeFileRead, &error);
    ASSERT_TRUE(file);
    EXPECT_EQ(0u, error);
    EXPECT_EQ(content, Data(file));
    EXPECT_TRUE(ExeFileIsReady(file));

    std::wstring upper = Path(L"BIG.BIN");
    ExeDiskFile* again = ExeFileOpen(upper.c_str(), kExeFileRead, &error);
    EXPECT_EQ(file, again);
    EXPECT_EQ(0u, error);

    ExeFileLock();
    EXPECT_EQ(nullptr, ExeFileOpenObject(Path(L"big.bin").c_str(), kExeFileKindArchive, 0, &error, CreateNoArchive));
    ExeFileUnlock();
    EXPECT_EQ(5u, error);

    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(Path(L"big.bin").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime,
              ExeFileGetTime(ExeFileObjectOf(file)));
    ExeFileRelease(again);
    ExeFileRelease(file);

    file = ExeFileOpen(Path(L"empty.bin").c_str(), kExeFileRead, &error);
    ASSERT_TRUE(file);
    EXPECT_EQ("", Data(file));
    ExeFileRelease(file);

    EXPECT_EQ(nullptr, ExeFileOpen(Path(L"none").c_str(), kExeFileRead, &error));
    EXPECT_EQ(2u, error);
}

TEST_F(ExeFileTest, ReadOnlyStatusAndLaterOpenForWriting) {
    Make(L"held", "abc");
    Make(L"shared", "xyz");
    // Another process's reader: read-write is refused, reading falls back.
    HANDLE other = CreateFileW(Path(L"held").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    uint32_t error = 77;
    ExeDiskFile* held = ExeFileOpen(Path(L"held").c_str(), kExeFileRead, &error);
    ASSERT_TRUE(held);
    EXPECT_EQ(5u, error);
    EXPECT_EQ("abc", Data(held));
    CloseHandle(other);
    // Still the read-only object: writing is refused with its status.
    EXPECT_EQ(nullptr, ExeFileOpen(Path(L"held").c_str(), kExeFileWrite, &error));
    EXPECT_EQ(5u, error);
    ExeFileRelease(held);

    ExeDiskFile* shared = ExeFileOpen(Path(L"shared").c_str(), kExeFileRead | kExeFileShareRead, &error);
    ASSERT_TRUE(shared);
    EXPECT_EQ(5u, error);
    EXPECT_EQ(nullptr, ExeFileOpen(Path(L"shared").c_str(), kExeFileWrite, &error));
    EXPECT_EQ(5u, error);
    ExeDiskFile* reader = ExeFileOpen(Path(L"shared").c_str(), kExeFileRead, &error);
    EXPECT_EQ(shared, reader);
    EXPECT_EQ(0u, error);
    ExeFileRelease(reader);
    ExeFileRelease(shared);

    // Write asked on a missing file creates it; once closed, the held file
    // opens for writing too.
    ExeDiskFile* made = ExeFileOpen(Path(L"made").c_str(), kExeFileWrite, &error);
    ASSERT_TRUE(made);
    EXPECT_EQ(0u, error);
    ExeFileRelease(made);
    EXPECT_EQ("", Read(L"made"));
    held = ExeFileOpen(Path(L"held").c_str(), kExeFileWrite, &error);
    EXPECT_TRUE(held);
    EXPECT_EQ(0u, error);
    if (held)
        ExeFileRelease(held);
}

TEST_F(ExeFileTest, ExactAndLooseWrites) {
    std::string hundred(100, 'h');
    std::string ten = "0123456789";
    static const struct {
        const char* label;
        size_t before, written;
        bool exact;
        size_t sizeWhileOpen;  // after the writes have completed
    } kCases[] = {
        {"exact shrink", 100, 10, true, 10},
        {"exact grow", 10, 100, true, 100},
        {"loose shrink", 100, 10, false, 100},
        {"loose grow", 10, 100, false, 100},
        {"exact same", 100, 100, true, 100},
        {"exact to empty", 100, 0, true, 0},
        {"exact from empty", 0, 10, true, 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        std::string old(c.before, 'o');
        std::string bytes(c.written, '\0');
        for (size_t i = 0; i < c.written; ++i)
            bytes[i] = char('A' + i % 26);
        Make(L"w", old);
        uint32_t error;
        ExeDiskFile* file = ExeFileOpen(Path(L"w").c_str(), kExeFileRead | kExeFileWrite, &error);
        ASSERT_TRUE(file);
        EXPECT_EQ(old, Data(file));
        ExeFileWrite(file, bytes.data(), uint32_t(bytes.size()), c.exact);
        EXPECT_EQ(bytes, Data(file));  // the new content at once
        WaitIdle(file);
        EXPECT_EQ(c.sizeWhileOpen, Size(L"w"));
        EXPECT_EQ(0u, ExeFileGetWriteError(ExeFileObjectOf(file)));
        ExeFileRelease(file);
        EXPECT_EQ(bytes, Read(L"w"));  // closing cuts to the content
    }
}

// Contents of several megabytes go to the disk in pieces while the rest is
// still being copied: sizes around the piece size, growing, shrinking and
// from nothing, must end as the same bytes in memory and on disk.
TEST_F(ExeFileTest, LargeWritesInPieces) {
    const size_t mb = 1u << 20;
    static const struct {
        const char* label;
        size_t before, written;
        bool exact;
    } kCases[] = {
        {"exact grow", 5 * mb + 7, 13 * mb + 3, true},
        {"exact shrink", 13 * mb, 9 * mb + 1, true},
        {"loose grow from empty", 0, 8 * mb, false},
        {"loose shrink", 9 * mb, 4 * mb + 1, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        std::string old(c.before, 'o');
        std::string bytes(c.written, '\0');
        for (size_t i = 0; i < c.written; ++i)
            bytes[i] = char('A' + (i * 7 + i / 4093) % 26);
        Make(L"w", old);
        uint32_t error;
        ExeDiskFile* file = ExeFileOpen(Path(L"w").c_str(), kExeFileRead | kExeFileWrite, &error);
        ASSERT_TRUE(file);
        EXPECT_EQ(c.before, Data(file).size());
        ExeFileWrite(file, bytes.data(), uint32_t(bytes.size()), c.exact);
        EXPECT_TRUE(bytes == Data(file));
        WaitIdle(file);
        EXPECT_EQ(uint64_t(c.exact ? c.written : std::max(c.before, c.written)), Size(L"w"));
        EXPECT_EQ(0u, ExeFileGetWriteError(ExeFileObjectOf(file)));
        ExeFileRelease(file);
        EXPECT_TRUE(bytes == Read(L"w"));
    }
}

TEST_F(ExeFileTest, QueuedWritesKeepTheirOrder) {
    Make(L"w", "");
    uint32_t error;
    ExeDiskFile* file = ExeFileOpen(Path(L"w").c_str(), kExeFileWrite, &error);
    ASSERT_TRUE(file);
    std::string last;
    // Sizes go up and down so that exact writes queue size changes, grows
    // and after-flush writes behind each other.
    for (uint32_t i = 1; i <= 60; ++i) {
        std::string bytes((i * 37) % 200 + (i % 3 ? 0 : 5000), char('a' + i % 26));
        ExeFileWrite(file, bytes.data(), uint32_t(bytes.size()), i % 2 == 0);
        last = bytes;
    }
    // The queue holds the file until it has drained; the handle (opened
    // without sharing) closes then, and only then can others open the file.
    ExeFileRelease(file);
    std::string disk = Read(L"w");
    for (int i = 0; i < 20000 && disk == "<missing>"; ++i) {
        Sleep(1);
        disk = Read(L"w");
    }
    EXPECT_EQ(0u, ExeFileGetBytesInFlight());
    EXPECT_EQ(last, disk);
}

TEST_F(ExeFileTest, FailedWriteIsKeptOnTheFile) {
    Make(L"ro", "abc");
    uint32_t error;
    ExeDiskFile* file = ExeFileOpen(Path(L"ro").c_str(), kExeFileRead | kExeFileShareRead, &error);
    ASSERT_TRUE(file);
    EXPECT_EQ(5u, error);
    ExeFileWrite(file, "xyz", 3, false);
    WaitIdle(file);
    EXPECT_EQ(4u, ExeFileGetWriteError(ExeFileObjectOf(file)));  // access denied, not success
    ExeFileRelease(file);
    EXPECT_EQ("abc", Read(L"ro"));
}

// The system would not fail a read here on demand, so the completion is
// handed the failed result the back end reports.
TEST_F(ExeFileTest, FailedReadLeavesAnEmptyBufferInError) {
    ExeFileLock();
    ExeFileObject* owner = new NoArchive;
    owner->path = StrDupW(L"C:\\failed.bin");
    ExeFileData* data = ExeFileDataCreate("abcdef", 6);
    data->trailer = 2;
    data->expectedCrc = 0x1234;
    uint64_t before = ExeFileGetBytesInFlight();
    // As a started read leaves it.
    ExeFileDataAddRef(data);
    ExeFileObjectAddRef(owner);
    ++owner->transfers;
    data->owner = owner;
    data->state = kExeDataReading;
    ExeFileAddBytesInFlight(6);
    IoFile::CRequestInfo info{};
    info.result = 3;
    info.buffer = ExeFileDataBytes(data);
    info.length = 6;
    ExeFileUnlock();
    ExeFileOnRequestDone(nullptr, IoFile::kRead, &info, &owner);
    ExeFileLock();
    uint32_t length = 77, trailer = 77, failed = 77;
    ExeFileDataLock(data, &length, &trailer, &failed);
    EXPECT_EQ(0u, length);
    EXPECT_EQ(0u, trailer);
    EXPECT_EQ(1u, failed);
    EXPECT_EQ(0u, data->expectedCrc);
    EXPECT_EQ(kExeDataIdle, data->state);
    EXPECT_EQ(1, owner->refs.load());  // the request's hold on the owner is gone
    EXPECT_EQ(0u, owner->transfers);
    ExeFileDataUnlock(data);
    ExeFileDataRelease(data);
    ExeFileObjectRelease(owner);
    ExeFileUnlock();
    EXPECT_EQ(before, ExeFileGetBytesInFlight());
}

// A read with an expected CRC-32 keeps its bytes only when they match
// (0xCBF43926 is the published check value of "123456789").
TEST_F(ExeFileTest, ReadCheckedAgainstItsCrc) {
    Make(L"c", "123456789");
    uint32_t error;
    ExeDiskFile* file = ExeFileOpen(Path(L"c").c_str(), 0, &error);
    ASSERT_TRUE(file);
    static const struct { uint32_t crc; uint32_t length, failed; } kCases[] = {
        {0xCBF43926u, 9, 0},
        {0xCBF43927u, 0, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.crc);
        ExeFileLock();
        ExeFileData* data = ExeFileDataCreate(kExeFileDataUnset, 9);
        data->expectedCrc = c.crc;
        data->trailer = 1;
        ExeFileDataStartRead(data, ExeFileObjectOf(file), 0);
        uint32_t length = 77, trailer = 77, failed = 77;
        const uint8_t* bytes = ExeFileDataLock(data, &length, &trailer, &failed);
        EXPECT_EQ(c.length, length);
        EXPECT_EQ(c.failed, failed);
        EXPECT_EQ(c.failed ? 0u : 1u, trailer);
        EXPECT_EQ(0u, data->expectedCrc);
        if (!c.failed) {
            EXPECT_EQ(0, memcmp("123456789", bytes, 9));
        }
        ExeFileDataUnlock(data);
        ExeFileDataRelease(data);
        ExeFileUnlock();
    }
    ExeFileRelease(file);
}

TEST_F(ExeFileTest, DeleteRefusesOpenPaths) {
    Make(L"d", "x");
    uint32_t error = 77;
    ExeDiskFile* file = ExeFileOpen(Path(L"d").c_str(), kExeFileRead, &error);
    ASSERT_TRUE(file);
    EXPECT_FALSE(ExeFileDelete(Path(L"D").c_str(), &error));
    EXPECT_EQ(5u, error);
    EXPECT_EQ(1u, Size(L"d"));
    EXPECT_EQ("x", Data(file));
    ExeFileRelease(file);
    Read(L"d");  // waits until the worker that ran the load has let the handle go
    EXPECT_TRUE(ExeFileDelete(Path(L"d").c_str(), &error));
    EXPECT_EQ(0u, error);
    EXPECT_EQ("<missing>", Read(L"d"));
    EXPECT_FALSE(ExeFileDelete(Path(L"d").c_str(), &error));
    EXPECT_EQ(4u, error);
}

TEST_F(ExeFileTest, WideTextFromEachEncoding) {
    static const struct {
        const char* label;
        std::string in;
        std::string out;
    } kCases[] = {
        {"little-endian kept", std::string("\xff\xfe\x41\x00", 4), std::string("\xff\xfe\x41\x00", 4)},
        {"big-endian swapped", std::string("\xfe\xff\x00\x41\x00\x42", 6), std::string("\xff\xfe\x41\x00\x42\x00", 6)},
        {"ansi converted", "abc", std::string("\xff\xfe" "a\0b\0c\0", 8)},
        // Every byte counts, a zero among them: the text goes on after it.
        {"ansi with a zero inside", std::string("a\0bc", 4), std::string("\xff\xfe" "a\0\0\0b\0c\0", 10)},
        {"ansi ending in a zero", std::string("ab\0", 3), std::string("\xff\xfe" "a\0b\0\0\0", 8)},
        {"one byte", "z", std::string("\xff\xfe" "z\0", 4)},
        {"empty", "", std::string("\xff\xfe", 2)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        ExeFileLock();
        ExeFileData* data = ExeFileDataCreate(c.in.data(), uint32_t(c.in.size()));
        const void* bytes = ExeFileDataLock(data, nullptr, nullptr, nullptr);
        ExeFileDataRelease(data);  // the lock holds it
        ExeFileUnlock();
        uint32_t length = 77;
        const wchar_t* text = ExeFileToWideText(bytes, uint32_t(c.in.size()), &length);
        EXPECT_EQ(c.out.size(), length);
        EXPECT_EQ(c.out, std::string(reinterpret_cast<const char*>(text), length));
        EXPECT_EQ(0, text[length / 2]);  // a zero unit follows
        ExeFileFreeData(text);
    }
}

TEST_F(ExeFileTest, ThrottleHoldsOpensWhileTooMuchIsInFlight) {
    Make(L"t", "t");
    ExeFileSetThrottle(64u << 20);
    ExeFileAddBytesInFlight(70ll << 20);
    std::atomic<bool> opened{false};
    // The opener has checked the limit (again) once the count of waits has
    // risen past a reading taken after the last change.
    auto waitedSince = [](uint32_t before) {
        for (int i = 0; i < 30000 && ExeFileGetThrottleWaits() <= before; ++i)
            Sleep(1);
        return ExeFileGetThrottleWaits() > before;
    };
    uint32_t waits = ExeFileGetThrottleWaits();
    std::thread opener([&] {
        uint32_t error;
        ExeDiskFile* file = ExeFileOpen(Path(L"t").c_str(), kExeFileRead, &error);
        opened = true;
        if (file)
            ExeFileRelease(file);
    });
    EXPECT_TRUE(waitedSince(waits));
    EXPECT_FALSE(opened.load());  // still waiting at 70 MB
    ExeFileAddBytesInFlight(-(5ll << 20));
    EXPECT_TRUE(waitedSince(ExeFileGetThrottleWaits()));
    EXPECT_FALSE(opened.load());  // 65 MB is still at or above the limit
    ExeFileAddBytesInFlight(-(65ll << 20));
    opener.join();
    EXPECT_TRUE(opened.load());
}
