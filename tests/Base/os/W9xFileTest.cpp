#include "W9xFile.h"
#include "W9xThread.h"
#include "CrashFolder.h"
#include "TempFolderTest.h"
#include "ExeIo.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <string>
#include <vector>

using namespace IoFile;

namespace {

// A fresh folder per test; the workers run for the file requests.
class W9xFileTest : public TempFolderTest {
protected:
    W9xFileTest() : TempFolderTest(L"W9xFileTest") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        ExeIoStart();
    }
};

// What the notify procedure saw, per request id.
struct Seen {
    std::atomic<int> calls{0};
    uint32_t kind = 99;
    CRequestInfo info{};
    uint32_t waitInside = 99;  // W9xWaitRequest(id, 0) from inside the notification
};

void RecordNotify(W9xFileObject*, uint32_t kind, void* info, void* context) {
    auto* seen = *static_cast<Seen**>(context);
    seen->kind = kind;
    seen->info = *static_cast<CRequestInfo*>(info);
    seen->waitInside = W9xWaitRequest(seen->info.id, 0);
    seen->calls++;
}

void IgnoreNotify(W9xFileObject*, uint32_t, void*, void*) {}

}  // namespace

TEST_F(W9xFileTest, OpenFlagsAndFallback) {
    Make(L"plain", "0123456789");
    Make(L"held", "abc");
    // Another reader that shares only reading: read-write is refused with a
    // sharing violation, reading alone still works.
    HANDLE reader = CreateFileW(Path(L"held").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);
    static const struct {
        const wchar_t* name;
        uint32_t flags;
        bool opened;
        uint32_t error;
    } kCases[] = {
        {L"plain", 0, true, 0},
        {L"held", 0, true, 5},       // read-write refused: open for reading, say why
        {L"plain", 8, true, 5},      // read-only asked: 5 tells the caller what it got
        {L"held", 8, true, 5},
        {L"held", 1, false, 5},      // creating never falls back
        {L"missing", 0, false, 2},
        {L"missing", 5, false, 2},   // must exist wins over create
        {L"missing", 4, false, 2},
        {L"missing", 8, false, 2},
        {L"new", 1, true, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)) << " flags " << c.flags);
        uint32_t error = 77;
        uint64_t size = 77, time = 77;
        W9xFileObject* file = W9xFileOpen(Path(c.name).c_str(), IgnoreNotify, &error, c.flags, nullptr, &size, &time);
        EXPECT_EQ(c.opened, file != nullptr);
        EXPECT_EQ(c.error, error);
        if (file) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            ASSERT_TRUE(GetFileAttributesExW(Path(c.name).c_str(), GetFileExInfoStandard, &data));
            EXPECT_EQ(uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow, size);
            EXPECT_EQ(uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime, time);
            W9xFileClose(file, kSizeUnchanged, kSizeUnchanged);
        }
    }
    CloseHandle(reader);
    EXPECT_EQ("", Read(L"new"));  // flags 1 created it
}

// A file that may not be opened for writing is opened for reading: the
// handle reads, refuses writes, and the error word says why writing was
// refused. The refusal here is another reader's sharing, which binds every
// user alike: the read-only attribute and deny entries in the file's access
// list do not stop root under Wine.
TEST_F(W9xFileTest, RefusedReadWriteFallsBackToAReadOnlyHandle) {
    Make(L"held", "abcd");
    HANDLE holder = CreateFileW(Path(L"held").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    uint32_t error = 77;
    Seen seen;
    Seen* context = &seen;
    W9xFileObject* file = W9xFileOpen(Path(L"held").c_str(), RecordNotify, &error, 0, context, nullptr, nullptr);
    ASSERT_TRUE(file);
    EXPECT_EQ(5u, error);  // in use

    char buffer[4] = {'x', 'x', 'x', 'x'};
    uint32_t id = W9xFileRead(file, buffer, 0, 0, 4, kTransferNotify, 0);
    EXPECT_EQ(1u, W9xWaitRequest(id, INFINITE));
    EXPECT_EQ(0u, seen.info.result);
    EXPECT_EQ(0, memcmp("abcd", buffer, 4));
    id = W9xFileWrite(file, "zz", 0, 0, 2, kTransferNotify, 0);
    EXPECT_EQ(1u, W9xWaitRequest(id, INFINITE));
    EXPECT_EQ(kWrite, seen.kind);
    EXPECT_EQ(4u, seen.info.result);
    // Others may still read beside it.
    HANDLE reader = CreateFileW(Path(L"held").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, reader);
    if (reader != INVALID_HANDLE_VALUE)
        CloseHandle(reader);
    W9xFileClose(file, kSizeUnchanged, kSizeUnchanged);

    // Creating never falls back: the refusal and its reason stand.
    error = 77;
    EXPECT_EQ(nullptr, W9xFileOpen(Path(L"held").c_str(), IgnoreNotify, &error, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(5u, error);
    CloseHandle(holder);
    EXPECT_EQ("abcd", Read(L"held"));
}

TEST_F(W9xFileTest, ReadOnlyOpenRefusesWritesWithTheError) {
    Make(L"f", "abcd");
    uint32_t error;
    Seen seen;
    Seen* context = &seen;
    W9xFileObject* file = W9xFileOpen(Path(L"f").c_str(), RecordNotify, &error, 8, context, nullptr, nullptr);
    ASSERT_TRUE(file);
    uint32_t id = W9xFileWrite(file, "zz", 0, 0, 2, kTransferNotify, 5);
    EXPECT_EQ(1u, W9xWaitRequest(id, INFINITE));
    EXPECT_EQ(1, seen.calls.load());
    EXPECT_EQ(kWrite, seen.kind);
    EXPECT_EQ(4u, seen.info.result);  // not accepted as success
    W9xFileClose(file, kSizeUnchanged, kSizeUnchanged);
    EXPECT_EQ("abcd", Read(L"f"));
}

TEST_F(W9xFileTest, DevicesAndPipesAreNotDiskFiles) {
    HANDLE pipe = CreateNamedPipeW(L"\\\\.\\pipe\\W9xFileTest", PIPE_ACCESS_DUPLEX, 0, 1, 64, 64, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, pipe);
    for (const wchar_t* path : {L"\\\\.\\pipe\\W9xFileTest", L"NUL"}) {
        SCOPED_TRACE(testing::Message() << std::string(path, path + wcslen(path)));
        uint32_t error = 77;
        EXPECT_EQ(nullptr, W9xFileOpen(path, IgnoreNotify, &error, 0, nullptr, nullptr, nullptr));
        EXPECT_EQ(2u, error);
    }
    CloseHandle(pipe);
}

TEST_F(W9xFileTest, OpenExReportsTheCallsErrorEvenOnSuccess) {
    Make(L"f", "abc");
    uint32_t error = 77;
    uint64_t size = 0;
    W9xFileObject* file = W9xFileOpenEx(Path(L"f").c_str(), IgnoreNotify, &error, GENERIC_READ, OPEN_ALWAYS,
                                        FILE_SHARE_READ, 0, nullptr, &size, nullptr);
    ASSERT_TRUE(file);
    EXPECT_EQ(4u, error);  // ERROR_ALREADY_EXISTS of OPEN_ALWAYS
    EXPECT_EQ(3u, size);
    W9xFileClose(file, kSizeUnchanged, kSizeUnchanged);
    EXPECT_EQ(nullptr, W9xFileOpenEx(Path(L"none").c_str(), IgnoreNotify, &error, GENERIC_READ, OPEN_EXISTING,
                                     0, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(2u, error);
}

TEST_F(W9xFileTest, ReadsPastTheEndZeroFill) {
    Make(L"f", "hello");
    uint32_t error;
    Seen seen;
    Seen* context = &seen;
    W9xFileObject* file = W9xFileOpen(Path(L"f").c_str(), RecordNotify, &error, 0, context, nullptr, nullptr);
    ASSERT_TRUE(file);
    char buffer[9];
    memset(buffer, 'x', sizeof(buffer));
    uint32_t id = W9xFileRead(file, buffer, 2, 0, 8, kTransferNotify, 0x1234);
    EXPECT_NE(0u, id);
    EXPECT_EQ(1u, W9xWaitRequest(id, INFINITE));
    EXPECT_EQ(0, memcmp("llo\0\0\0\0\0x", buffer, 9));
    EXPECT_EQ(1, seen.calls.load());
    EXPECT_EQ(kRead, seen.kind);
    EXPECT_EQ(0x1234u, seen.info.user);
    EXPECT_EQ(id, seen.info.id);
    EXPECT_EQ(0u, seen.info.result);
    EXPECT_EQ(2u, seen.info.offsetLow);
    EXPECT_EQ(8u, seen.info.length);
    EXPECT_EQ(0u, seen.waitInside);  // notified while still running

    memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(0u, W9xFileRead(file, buffer, 4, 0, 3, kTransferSync | kTransferNotify, 0));
    EXPECT_EQ(0, memcmp("o\0\0x", buffer, 4));
    EXPECT_EQ(1, seen.calls.load());  // synchronous: never notified
    W9xFileClose(file, kSizeUnchanged, kSizeUnchanged);
}

TEST_F(W9xFileTest, FailedReadZeroFillsAndReportsTheError) {
    Make(L"f", "hello");
    uint32_t error;
    Seen seen;
    Seen* context = &seen;
    // Write access only: the read itself fails.
    W9xFileObject* file = W9xFileOpenEx(Path(L"f").c_str(), RecordNotify, &error, GENERIC_WRITE, OPEN_EXISTING, 0,
                                        0, context, nullptr, nullptr);
    ASSERT_TRUE(file);
    char buffer[4] = {'x', 'x', 'x', 'x'};
    uint32_t id = W9xFileRead(file, buffer, 0, 0, 4, kTransferNotify, 0);
    EXPECT_EQ(1u, W9xWaitRequest(id, INFINITE));
    EXPECT_EQ(0, memcmp("\0\0\0\0", buffer, 4));
    EXPECT_EQ(4u, seen.info.result);
    W9xFileClose(file, kSizeUnchanged, kSizeUnchanged);
}

TEST_F(W9xFileTest, CloseAndFlushSetTheSize) {
    Make(L"f", "0123456789");
    uint32_t error;
    Seen seen;
    Seen* context = &seen;
    W9xFileObject* file = W9xFileOpen(Path(L"f").c_str(), RecordNotify, &error, 0, context, nullptr, nullptr);
    ASSERT_TRUE(file);
    uint32_t id = W9xFileFlush(file, 1, 4, 0, 9);
    EXPECT_EQ(1u, W9xWaitRequest(id, INFINITE));
    EXPECT_EQ(kFlush, seen.kind);
    EXPECT_EQ(0u, seen.info.result);
    EXPECT_EQ(9u, seen.info.user);
    EXPECT_EQ(4u, Size(L"f"));
    id = W9xFileFlush(file, 1, 6, 0, 0);  // extends with zeros
    EXPECT_EQ(1u, W9xWaitRequest(id, INFINITE));
    EXPECT_EQ(6u, Size(L"f"));
    char bytes[6];
    W9xFileRead(file, bytes, 0, 0, 6, kTransferSync, 0);
    EXPECT_EQ(0, memcmp("0123\0\0", bytes, 6));
    id = W9xFileFlush(file, 0, kSizeUnchanged, kSizeUnchanged, 0);
    EXPECT_EQ(1u, W9xWaitRequest(id, INFINITE));
    EXPECT_EQ(6u, Size(L"f"));
    EXPECT_EQ(2, seen.calls.load());  // notify flag 0: no call
    W9xFileClose(file, kSizeUnchanged, kSizeUnchanged);
    EXPECT_EQ(std::string("0123\0\0", 6), Read(L"f"));

    file = W9xFileOpen(Path(L"f").c_str(), IgnoreNotify, &error, 0, nullptr, nullptr, nullptr);
    ASSERT_TRUE(file);
    W9xFileClose(file, 2, 0);
    EXPECT_EQ("01", Read(L"f"));
}

TEST_F(W9xFileTest, RequestsOfOneFileRunInQueueOrder) {
    Make(L"f", "");
    uint32_t error;
    Seen seen;
    Seen* context = &seen;
    W9xFileObject* file = W9xFileOpen(Path(L"f").c_str(), RecordNotify, &error, 0, context, nullptr, nullptr);
    ASSERT_TRUE(file);
    // Each read sees exactly the write queued before it, whichever worker
    // runs either.
    constexpr uint32_t kCount = 200;
    std::vector<uint32_t> written(kCount), read(kCount, 0xffffffffu);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < kCount; ++i) {
        written[i] = i * 2654435761u;
        ids.push_back(W9xFileWrite(file, &written[i], 0, 0, 4, 0, 0));
        ids.push_back(W9xFileRead(file, &read[i], 0, 0, 4, 0, 0));
    }
    uint32_t last = W9xFileNotify(file, 1, 42);
    EXPECT_EQ(1u, W9xWaitRequest(last, INFINITE));
    EXPECT_EQ(kNotify, seen.kind);
    EXPECT_EQ(42u, seen.info.user);
    // Runs are ordered; completions of the two workers may still overlap.
    for (uint32_t id : ids)
        EXPECT_EQ(1u, W9xWaitRequest(id, INFINITE));
    EXPECT_EQ(written, read);
    W9xFileClose(file, kSizeUnchanged, kSizeUnchanged);
}

TEST_F(W9xFileTest, HandleClosesAfterTheLastQueuedRequest) {
    Make(L"f", "");
    uint32_t error;
    W9xFileObject* file = W9xFileOpen(Path(L"f").c_str(), IgnoreNotify, &error, 0, nullptr, nullptr, nullptr);
    ASSERT_TRUE(file);
    static const char kBytes[] = "queued";
    uint32_t id = W9xFileWrite(file, kBytes, 0, 0, 6, 0, 0);
    W9xFileClose(file, kSizeUnchanged, kSizeUnchanged);  // before the write has run, maybe
    EXPECT_EQ(1u, W9xWaitRequest(id, INFINITE));
    EXPECT_EQ("queued", Read(L"f"));
    // The handle (opened without sharing) is gone: the file opens again.
    file = W9xFileOpen(Path(L"f").c_str(), IgnoreNotify, &error, 0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(file);
    EXPECT_EQ(0u, error);
    if (file)
        W9xFileClose(file, kSizeUnchanged, kSizeUnchanged);
}

namespace {

// Whether the file opens without sharing, from a notify procedure that
// first closes the file it is called for: the file layer drops its last
// hold on a file from inside the completion of its last transfer.
struct CloseInside {
    std::wstring path;
    W9xFileObject* file = nullptr;
    std::atomic<int> calls{0};
    bool opened = false;
};

void CloseAndOpenInside(W9xFileObject*, uint32_t, void*, void* context) {
    auto* seen = *static_cast<CloseInside**>(context);
    W9xFileClose(seen->file, kSizeUnchanged, kSizeUnchanged);
    HANDLE h = CreateFileW(seen->path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    seen->opened = h != INVALID_HANDLE_VALUE;
    if (seen->opened)
        CloseHandle(h);
    seen->calls++;
}

}  // namespace

// The system handle is closed when the last request has run, before its
// notification and before waiting for it returns, and at once by a close
// that comes after: a file the caller has let go of opens again at once,
// even without sharing.
TEST_F(W9xFileTest, FileLetGoOfOpensAgainAtOnce) {
    Make(L"f", "abcd");
    uint32_t error;
    char buffer[4];
    {
        SCOPED_TRACE("closed inside the last notification");
        CloseInside seen;
        seen.path = Path(L"f");
        CloseInside* context = &seen;
        seen.file = W9xFileOpen(seen.path.c_str(), CloseAndOpenInside, &error, 0, context, nullptr, nullptr);
        ASSERT_TRUE(seen.file);
        uint32_t id = W9xFileRead(seen.file, buffer, 0, 0, 4, kTransferNotify, 0);
        EXPECT_EQ(1u, W9xWaitRequest(id, INFINITE));
        EXPECT_EQ(1, seen.calls.load());
        EXPECT_TRUE(seen.opened);
    }
    for (bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst ? "closed before the wait" : "closed after the wait");
        W9xFileObject* file = W9xFileOpen(Path(L"f").c_str(), IgnoreNotify, &error, 0, nullptr, nullptr, nullptr);
        ASSERT_TRUE(file);
        uint32_t id = W9xFileRead(file, buffer, 0, 0, 4, kTransferNotify, 0);
        if (closeFirst)
            W9xFileClose(file, kSizeUnchanged, kSizeUnchanged);
        EXPECT_EQ(1u, W9xWaitRequest(id, INFINITE));
        if (!closeFirst)
            W9xFileClose(file, kSizeUnchanged, kSizeUnchanged);
        HANDLE h = CreateFileW(Path(L"f").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, h) << GetLastError();
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        EXPECT_EQ(0, memcmp("abcd", buffer, 4));
    }
}

TEST_F(W9xFileTest, SetTimeAtOnce) {
    Make(L"f", "x");
    uint32_t error;
    W9xFileObject* file = W9xFileOpen(Path(L"f").c_str(), IgnoreNotify, &error, 0, nullptr, nullptr, nullptr);
    ASSERT_TRUE(file);
    const uint64_t kTime = 0x01d0000012345670ull;  // 2014, in whole 100 ns steps
    W9xFileSetTime(file, kTime);
    W9xFileClose(file, kSizeUnchanged, kSizeUnchanged);
    uint64_t time = 0;
    file = W9xFileOpen(Path(L"f").c_str(), IgnoreNotify, &error, 0, nullptr, nullptr, &time);
    ASSERT_TRUE(file);
    EXPECT_EQ(kTime, time);
    W9xFileClose(file, kSizeUnchanged, kSizeUnchanged);
}

TEST(W9xFileDeathTest, CreateAndReadOnlyTogether) {
    uint32_t error;
    CrashFolderMake(L"W9xFile");
    EXPECT_EXIT((CrashFolderUse(), W9xFileOpen(L"C:\\x", IgnoreNotify, &error, 9, nullptr, nullptr, nullptr)),
                testing::ExitedWithCode(1), "/W9xFile\\.cpp\\(\\d+\\)");
}
