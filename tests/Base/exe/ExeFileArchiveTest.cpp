#include "ExeFileArchive.h"
#include "Cmp.h"
#include "ExeFileLocal.h"
#include "Log.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(uint32_t size, uint32_t seed) {
    Bytes b(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = uint8_t(x >> 24);
    }
    return b;
}

class ExeFileArchiveTest : public testing::Test {
protected:
    std::wstring dir;

    void SetUp() override {
        wchar_t temp[MAX_PATH], full[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        GetFullPathNameW(temp, MAX_PATH, full, nullptr);
        dir = std::wstring(full) + L"ExeFileArchiveTest" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(dir.c_str(), nullptr);
    }
    void TearDown() override {
        ExeFileSetThrottle(0);
        for (const wchar_t* name : {L"a.dat", L"b.dat"})
            DeleteFileW((dir + name).c_str());
        RemoveDirectoryW(dir.c_str());
    }
    std::wstring Path(const wchar_t* name) { return dir + name; }

    ExeArchiveFile* Open(const wchar_t* name, uint32_t flags = kExeFileWrite) {
        uint32_t error = 99;
        ExeArchiveFile* file = ExeFileArchiveOpen(Path(name).c_str(), flags, &error, nullptr, nullptr);
        EXPECT_TRUE(file);
        EXPECT_EQ(0u, error);
        return file;
    }
    // Waits until the caller's is the last reference (commits and stream
    // writes hold others), so that the disk file is closed on return.
    static void Close(ExeArchiveFile* file) {
        ExeFileObject* object = ExeFileArchiveObjectOf(file);
        // Bounded, so that a reference that never goes fails the test
        // instead of hanging the run.
        for (int ms = 0; object->refs.load() > 1 && ms < 30000; ++ms)
            Sleep(1);
        EXPECT_EQ(1, object->refs.load());
        std::wstring path = object->path;
        ExeFileArchiveRelease(file);
        // The request that dropped the last other reference may still be
        // finishing on a worker, with the system file open: wait (bounded)
        // until the file can be had alone.
        for (int ms = 0; ms < 10000; ++ms) {
            HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
                break;
            }
            if (GetLastError() != ERROR_SHARING_VIOLATION)
                break;
            Sleep(1);
        }
    }
    static void Write(ExeArchiveFile* file, uint32_t id, uint32_t stream, const Bytes& bytes, uint32_t flags = 0) {
        uintptr_t token = 0;
        ExeFileArchiveWrite(file, id, stream, bytes.data(), uint32_t(bytes.size()), flags, &token);
        ExeFileArchiveCloseEntry(file, id, stream, &token);
    }
    // The content of (id, stream) as a fresh handle reads it; "<none>" when
    // the entry cannot be opened.
    static std::string Read(ExeArchiveFile* file, uint32_t id, uint32_t stream) {
        uintptr_t token = 0;
        if (!ExeFileArchiveOpenEntry(file, id, stream, kExeArchiveEntryRead, &token))
            return "<none>";
        uint32_t length = 0;
        const void* bytes = ExeFileArchiveGetData(file, id, stream, &length);
        std::string s(static_cast<const char*>(bytes), length);
        ExeFileFreeData(bytes);
        ExeFileArchiveCloseEntry(file, id, stream, &token);
        return s;
    }
    static std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }
    // Stored size plus trailer length of (id, stream), as enumerated.
    static uint32_t ByteCount(ExeArchiveFile* file, uint32_t id, uint32_t stream) {
        Array<ExeArchiveStreamRecord> records;
        ExeFileArchiveEnumerate(file, &records);
        for (const auto& r : records)
            if (r.stream == stream && r.lowestId <= id && id <= r.highestId)
                return r.byteCount;
        return 0;
    }
};

// 100 bytes that our coder packs into exactly want bytes: a run of zeros
// followed by noise, the run lengthened until the size fits.
Bytes PacksTo(uint32_t want) {
    for (uint32_t run = 0; run < 100; ++run) {
        Bytes b = Pattern(100, 7);
        std::fill(b.begin(), b.begin() + run, 0);
        Bytes out(100);
        uint32_t packed = 0;
        CmpCompress(out.data(), &packed, b.data(), 100, nullptr, 0, 0);
        if (packed == want)
            return b;
    }
    ADD_FAILURE() << "no input packs to " << want;
    return {};
}

std::vector<std::wstring> LinesSince(LogReader* reader) {
    std::vector<std::wstring> lines;
    int level;
    while (const wchar_t* text = LogReaderNext(reader, &level))
        lines.push_back(text);
    return lines;
}

}  // namespace

TEST_F(ExeFileArchiveTest, StoredCompressedOnlyWhenEightBytesAreSaved) {
    ExeArchiveFile* a = Open(L"a.dat");
    ASSERT_TRUE(a);
    Bytes saves4 = PacksTo(96), saves8 = PacksTo(92), zeros(5000, 0), noise = Pattern(300, 3);
    Write(a, 10, 0, saves4);
    Write(a, 11, 0, saves8);
    Write(a, 12, 0, zeros, kExeArchiveStoreRaw);
    Write(a, 13, 0, zeros);
    Write(a, 14, 0, noise);
    Write(a, 15, 0, {});
    EXPECT_EQ(100u, ByteCount(a, 10, 0));        // raw: 4 saved leave no room for the trailer
    EXPECT_EQ(92u + 8 + 8, ByteCount(a, 11, 0)); // 92 + the 8-byte record, counted with its trailer
    EXPECT_EQ(5000u, ByteCount(a, 12, 0));       // raw on request
    EXPECT_GT(5000u, ByteCount(a, 13, 0));
    EXPECT_EQ(300u, ByteCount(a, 14, 0));
    EXPECT_EQ(Str(saves4), Read(a, 10, 0));
    EXPECT_EQ(Str(saves8), Read(a, 11, 0));
    EXPECT_EQ(Str(zeros), Read(a, 12, 0));
    EXPECT_EQ(Str(zeros), Read(a, 13, 0));
    EXPECT_EQ(Str(noise), Read(a, 14, 0));
    EXPECT_EQ("", Read(a, 15, 0));
    Close(a);

    // And after the archive was closed and opened again.
    a = Open(L"a.dat", 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(Str(saves8), Read(a, 11, 0));
    EXPECT_EQ(Str(zeros), Read(a, 13, 0));
    Close(a);
}

TEST_F(ExeFileArchiveTest, HandlesShareOneLoadAndOneDecompression) {
    ExeArchiveFile* a = Open(L"a.dat");
    ASSERT_TRUE(a);
    Bytes text(4000, 'x');
    Write(a, 20, 3, text);
    uintptr_t t1 = 0, t2 = 0;
    ASSERT_TRUE(ExeFileArchiveOpenEntry(a, 20, 3, kExeArchiveEntryRead, &t1));
    ASSERT_TRUE(ExeFileArchiveOpenEntry(a, 20, 3, kExeArchiveEntryRead, &t2));
    EXPECT_EQ(t1, t2);  // one record
    uint32_t n1 = 0, n2 = 0;
    const void* b1 = ExeFileArchiveGetData(a, 20, 3, &n1);
    const void* b2 = ExeFileArchiveGetData(a, 20, 3, &n2);
    EXPECT_EQ(4000u, n1);
    EXPECT_EQ(4000u, n2);
    EXPECT_EQ(b1, b2);  // the second reader gets the decompressed buffer itself
    EXPECT_EQ(0, memcmp(b1, text.data(), 4000));
    EXPECT_TRUE(ExeFileArchiveIsReady(a, 20, 3));
    ExeFileFreeData(b1);
    ExeFileFreeData(b2);
    // A write through one handle is what the other reads next.
    Bytes next(3000, 'y');
    ExeFileArchiveWrite(a, 20, 3, next.data(), 3000, 0, &t1);
    b2 = ExeFileArchiveGetData(a, 20, 3, &n2);
    EXPECT_EQ(3000u, n2);
    EXPECT_EQ(0, memcmp(b2, next.data(), 3000));
    ExeFileFreeData(b2);
    ExeFileArchiveCloseEntry(a, 20, 3, &t1);
    ExeFileArchiveCloseEntry(a, 20, 3, &t2);
    EXPECT_EQ(0u, t1);
    Close(a);
}

TEST_F(ExeFileArchiveTest, OpeningEntries) {
    ExeArchiveFile* a = Open(L"a.dat");
    ASSERT_TRUE(a);
    Write(a, 30, 0, {1, 2, 3});
    uintptr_t token = 0;
    EXPECT_FALSE(ExeFileArchiveOpenEntry(a, 31, 0, kExeArchiveEntryRead, &token));
    EXPECT_EQ(0u, token);
    // Read and write: succeeds, loads nothing, holds nothing.
    EXPECT_TRUE(ExeFileArchiveOpenEntry(a, 31, 0, kExeArchiveEntryRead | kExeArchiveEntryWrite, &token));
    EXPECT_EQ(0u, token);
    EXPECT_TRUE(ExeFileArchiveOpenEntry(a, 31, 0, kExeArchiveEntryWrite, &token));
    EXPECT_TRUE(ExeFileArchiveOpenEntry(a, 30, 0, 0, &token));   // existence only
    EXPECT_FALSE(ExeFileArchiveOpenEntry(a, 30, 1, 0, &token));
    EXPECT_TRUE(ExeFileArchiveExists(a, 30, 0));
    EXPECT_FALSE(ExeFileArchiveExists(a, 31, 0));
    Close(a);
}

TEST_F(ExeFileArchiveTest, BadCrcGivesLengthZeroAndRequestsRepair) {
    ExeArchiveFile* a = Open(L"a.dat");
    ASSERT_TRUE(a);
    Bytes noise = Pattern(700, 9);
    Write(a, 40, 0, noise);
    Array<ExeArchiveStreamRecord> records;
    ExeFileArchiveEnumerate(a, &records);
    ASSERT_EQ(1u, records.Count());
    uint64_t offset = records[0].offset;
    Close(a);

    // Flip one byte of the stored stream behind the archive's back.
    HANDLE h = CreateFileW(Path(L"a.dat").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    LONG high = LONG(offset >> 32);
    SetFilePointer(h, LONG(offset + 5), &high, FILE_BEGIN);
    uint8_t flipped = uint8_t(noise[5] ^ 0xff);
    DWORD done;
    WriteFile(h, &flipped, 1, &done, nullptr);
    CloseHandle(h);

    for (uint32_t flags : {0u, uint32_t(kExeFileWrite)}) {
        SCOPED_TRACE(flags);
        a = Open(L"a.dat", flags);
        ASSERT_TRUE(a);
        LogReader* reader = LogReaderOpen(0);
        EXPECT_EQ("", Read(a, 40, 0));
        std::vector<std::wstring> lines = LinesSince(reader);
        LogReaderClose(reader);
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(L"File 0x28 stream 0x0 is corrupt", lines[0]);
        ExeArchiveState state;
        ExeFileArchiveGetState(a, &state);
        EXPECT_EQ(flags ? 2u : 0u, state.headerFlags & 2);
        Close(a);
    }
}

TEST_F(ExeFileArchiveTest, DamagedTrailerLengthsAreCorrupt) {
    ExeArchiveFile* a = Open(L"a.dat");
    ASSERT_TRUE(a);
    // Payload 16 bytes, then the {8, 0x8001, length} record.
    auto stored = [](uint32_t length) {
        Bytes b(16, 0x41);
        uint8_t rec[8] = {8, 0, 1, 0x80, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                          uint8_t(length >> 24)};
        b.insert(b.end(), rec, rec + 8);
        return b;
    };
    static const uint32_t kLengths[] = {kExeArchiveMaxUncompressed + 1, 0xffffffff, 15};
    uint32_t id = 50;
    for (uint32_t length : kLengths) {
        SCOPED_TRACE(length);
        Bytes b = stored(length);
        ExeFileArchiveWriteStored(a, id, 0, b.data(), uint32_t(b.size()), 8);
        EXPECT_EQ("", Read(a, id, 0));
        ++id;
    }
    // A length of 0 in the record: the payload is the content, stored raw.
    Bytes b = stored(0);
    ExeFileArchiveWriteStored(a, id, 0, b.data(), uint32_t(b.size()), 8);
    EXPECT_EQ(std::string(16, 'A'), Read(a, id, 0));
    Close(a);
}

namespace {

struct CopyLog {
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    uint32_t stopAfter = 0xffffffff;
};

uint32_t CopyProgress(void* user, uint64_t done, uint64_t total) {
    auto* log = static_cast<CopyLog*>(user);
    log->calls.emplace_back(done, total);
    return log->calls.size() < log->stopAfter ? 1 : 0;
}

}  // namespace

// Source: file 5 (also named 9) with streams 0 and 1, file 7 with stream 0.
class ExeFileArchiveCopyTest : public ExeFileArchiveTest {
protected:
    ExeArchiveFile* source = nullptr;
    ExeArchiveFile* destination = nullptr;
    Bytes s50 = Pattern(600, 50), s51 = Pattern(40, 51), s70 = Pattern(90, 70);

    void SetUp() override {
        ExeFileArchiveTest::SetUp();
        source = Open(L"a.dat");
        destination = Open(L"b.dat");
        ASSERT_TRUE(source && destination);
        Write(source, 5, 0, s50);
        Write(source, 5, 1, s51);
        ASSERT_TRUE(ExeFileArchiveAlias(source, 9, 5));
        Write(source, 7, 0, s70);
    }
    void TearDown() override {
        Close(source);
        Close(destination);
        ExeFileArchiveTest::TearDown();
    }
    void Copy(CopyLog* log, bool* cancelled) {
        Array<ExeArchiveStreamRecord> list;
        ExeFileArchiveEnumerate(source, &list);
        ExeFileArchiveCopy(source, destination, &list, CopyProgress, log, cancelled);
    }
    void ExpectRange(uint32_t id, uint32_t lowest, uint32_t highest) {
        uint32_t lo = 0, hi = 0;
        EXPECT_TRUE(ExeFileArchiveGetIdRange(destination, id, &lo, &hi));
        EXPECT_EQ(lowest, lo);
        EXPECT_EQ(highest, hi);
    }
};

TEST_F(ExeFileArchiveCopyTest, MissingFileIsStagedThenNamedSharedOneSkipped) {
    Bytes other = Pattern(30, 99);
    Write(destination, 7, 0, other);  // held already: not copied, though it differs
    CopyLog log;
    bool cancelled = true;
    Copy(&log, &cancelled);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(Str(s50), Read(destination, 5, 0));
    EXPECT_EQ(Str(s51), Read(destination, 9, 1));
    ExpectRange(5, 5, 9);
    EXPECT_FALSE(ExeFileArchiveExists(destination, 0x80000009, 0));
    EXPECT_EQ(Str(other), Read(destination, 7, 0));
    // Two streams copied, counted as stored size plus trailer.
    ASSERT_EQ(2u, log.calls.size());
    uint64_t total = ByteCount(source, 5, 0) + ByteCount(source, 5, 1);
    EXPECT_EQ(total, log.calls[1].first);
    EXPECT_EQ(total, log.calls[1].second);
    ExeArchiveState state;
    ExeFileArchiveGetState(destination, &state);
    EXPECT_TRUE(state.autoCommit);
}

TEST_F(ExeFileArchiveCopyTest, FileHeldInPartEndsWholeUnderItsIds) {
    Write(destination, 5, 0, Pattern(20, 1));  // the destination's old content of file 5
    Write(destination, 5, 2, Pattern(20, 2));
    Write(destination, 0x80000005, 0, Pattern(20, 3));  // its delta source
    CopyLog log;
    bool cancelled = true;
    Copy(&log, &cancelled);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(Str(s50), Read(destination, 5, 0));
    EXPECT_EQ(Str(s51), Read(destination, 5, 1));
    EXPECT_EQ("<none>", Read(destination, 5, 2));  // the source's file, whole
    EXPECT_EQ(Str(s50), Read(destination, 9, 0));
    ExpectRange(9, 5, 9);
    EXPECT_FALSE(ExeFileArchiveExists(destination, 0x80000005, 0));
    EXPECT_FALSE(ExeFileArchiveExists(destination, 0x80000009, 0));
    EXPECT_EQ(Str(s70), Read(destination, 7, 0));
}

TEST_F(ExeFileArchiveCopyTest, CancelStopsAfterTheCurrentStream) {
    CopyLog log;
    log.stopAfter = 1;
    bool cancelled = false;
    Copy(&log, &cancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(1u, log.calls.size());
    // Nothing half-copied stays behind, under any id.
    Array<ExeArchiveStreamRecord> records;
    ExeFileArchiveEnumerate(destination, &records);
    for (const auto& r : records)
        EXPECT_TRUE(r.lowestId == 7 && r.highestId == 7) << r.lowestId;
    EXPECT_FALSE(ExeFileArchiveExists(destination, 5, 0));
    ExeArchiveState state;
    ExeFileArchiveGetState(destination, &state);
    EXPECT_TRUE(state.autoCommit);
}

using ExeFileArchiveDeathTest = ExeFileArchiveTest;

// The test's own release is the last (the header write that the entry's
// commit started holds a reference until it completes on a worker), so the
// assertion is the main thread's, inside its release.
TEST_F(ExeFileArchiveDeathTest, ClosingWithOpenEntriesIsAnAssertion) {
    EXPECT_EXIT({
        ExeArchiveFile* a = Open(L"a.dat");
        Write(a, 60, 0, {1});
        uintptr_t token = 0;
        ExeFileArchiveOpenEntry(a, 60, 0, kExeArchiveEntryRead, &token);
        ExeFileObject* object = ExeFileArchiveObjectOf(a);
        ExeFileLock();
        ExeFileWaitIdle(object);
        ExeFileUnlock();
        ExeFileArchiveRelease(a);  // the entry's reference keeps it open
        for (int ms = 0; object->refs.load() > 1 && ms < 30000; ++ms)
            Sleep(1);
        if (object->refs.load() != 1) {
            fprintf(stderr, "references left: %d\n", int(object->refs.load()));
            exit(2);
        }
        ExeFileLock();
        ExeFileObjectRelease(object);  // as if the last reference went
        ExeFileUnlock();
        fprintf(stderr, "not destroyed\n");
        exit(0);
    }, testing::ExitedWithCode(1), "/ExeFileArchive\\.cpp\\(\\d+\\)");
}
