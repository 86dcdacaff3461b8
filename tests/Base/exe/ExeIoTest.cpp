#include "ExeIo.h"
#include "CrashFolder.h"
#include "EvtApi.h"
#include "EdError.h"
#include "ExeBackEnd.h"
#include "Log.h"
#include "TestChild.h"
#include "W9xThread.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <string>

TEST(ExeIo, EverySlotOfTheBackEndTableIsFilled) {
    const ExeBackEndOps* ops = ExeIoGetBackEndOps();
    void (*slots[kExeBackEndSlotCount])();
    memcpy(slots, ops, sizeof(slots));
    for (uint32_t i = 0; i < kExeBackEndSlotCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(nullptr, slots[i]);
    }
    EXPECT_EQ(1u, ops->returnsOne());
    EXPECT_EQ(0u, ops->zero27(nullptr, nullptr, nullptr));
    ops->nothing25();
    ops->nothing28();
    ops->nothing29(nullptr);
    void* block = ops->alloc(24);
    ASSERT_NE(nullptr, block);
    memset(block, 0x5a, 24);
    ops->free(block);
}

TEST_CHILD(SlotFive) {
    CrashFolderUse();
    ExeIoGetBackEndOps()->notImplemented();
    return 0;
}

TEST_CHILD(SlotTwentyFour) {
    CrashFolderUse();
    ExeIoGetBackEndOps()->socketSetNotifyProc();
    return 0;
}

TEST(ExeIo, SlotsWithoutAnOperationAssertWithTheirMessage) {
    static const struct {
        const char* child;
        const char* message;
    } kCases[] = {{"SlotFive", "Not implemented"}, {"SlotTwentyFour", "SocketSetNotifyProc"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.child);
        std::wstring folder = CrashFolderMake(L"slot");
        EXPECT_EQ(1u, TestRunChild(c.child));
        std::string log = CrashFolderRead(folder, L"Brimvale.log");
        EXPECT_EQ(0u, log.find(std::string("*--> Crash <--*\r\nAssertion: ") + c.message + "\r\n"))
            << log.substr(0, 200);
    }
}

TEST(ExeIo, MapsTheLastSystemError) {
    static const struct {
        uint32_t win32;
        ExeIoError code;
    } kCases[] = {
        {0, kExeIoOk},        {2, kExeIoNotFound},    {3, kExeIoFailed},         {53, kExeIoFailed},
        {67, kExeIoFailed},   {123, kExeIoFailed},    {1231, kExeIoFailed},      {1232, kExeIoFailed},
        {1351, kExeIoFailed}, {5, kExeIoAccessDenied}, {80, kExeIoAccessDenied}, {183, kExeIoAccessDenied},
        {32, kExeIoInUse},
    };
    LogReader* reader = LogReaderOpen(0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.win32);
        SetLastError(c.win32);
        EXPECT_EQ(c.code, ExeIoMapLastError());
    }
    int level = 0;
    EXPECT_EQ(nullptr, LogReaderNext(reader, &level));  // known codes log nothing

    // Any other code fails, and says which.
    for (uint32_t unknown : {6u, 0x1234u}) {
        SetLastError(unknown);
        EXPECT_EQ(kExeIoFailed, ExeIoMapLastError());
    }
    const wchar_t* line = LogReaderNext(reader, &level);
    ASSERT_NE(nullptr, line);
    EXPECT_STREQ(L"Unexpected Win32 error [0x6]", line);
    EXPECT_EQ(1, level);
    line = LogReaderNext(reader, &level);
    ASSERT_NE(nullptr, line);
    EXPECT_STREQ(L"Unexpected Win32 error [0x1234]", line);
    LogReaderClose(reader);
}

namespace {

// The entry sequence's calls, in order.
std::string s_calls;
bool s_rangeOk;
uint32_t s_minimum, s_maximum;
bool s_beginOk;

const ExeTimerPeriodOps kFakePeriod = {
    [](uint32_t* minimum, uint32_t* maximum) {
        s_calls += "range ";
        *minimum = s_minimum;
        *maximum = s_maximum;
        return s_rangeOk;
    },
    [](uint32_t ms) {
        s_calls += "begin" + std::to_string(ms) + " ";
        return s_beginOk;
    },
    [](uint32_t ms) { s_calls += "end" + std::to_string(ms) + " "; },
};

void QuittingStartup() {
    s_calls += "startup ";
    ExeIoStart();
    ExeQuit();
}

void RecordShutdown() {
    s_calls += "shutdown ";
}

}  // namespace

TEST(ExeIo, EntrySequenceRaisesTheTimerResolutionAroundTheClient) {
    static const struct {
        bool rangeOk;
        uint32_t minimum, maximum;
        bool beginOk;
        const char* calls;
    } kCases[] = {
        {true, 1, 1000000, true, "range begin1 startup shutdown end1 "},
        {true, 5, 1000000, true, "range begin5 startup shutdown end5 "},  // 1 ms is not offered
        {true, 1, 1000000, false, "range begin1 startup shutdown "},      // nothing begun, nothing to end
        {false, 1, 1000000, true, "range startup shutdown "},             // no capabilities: leave it alone
    };
    ExeMainSetPeriodOps(&kFakePeriod);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.calls);
        s_calls.clear();
        s_rangeOk = c.rangeOk;
        s_minimum = c.minimum;
        s_maximum = c.maximum;
        s_beginOk = c.beginOk;
        EXPECT_EQ(0u, ExeMainRun(QuittingStartup, RecordShutdown));
        EXPECT_EQ(c.calls, s_calls);
    }
    ExeMainSetPeriodOps(nullptr);
}

// A quit that comes before the main thread waits must not be lost, even
// when something starts the executive again in between.
TEST_CHILD(QuitBeforeTheWait) {
    ExeIoStart();
    ExeQuit();
    ExeIoStart();
    ExeMainWait();
    return 0;
}

TEST(ExeIo, QuitBeforeTheWaitEndsTheWait) {
    EXPECT_EQ(0u, TestRunChild("QuitBeforeTheWait", 20000));
}

// The start-up's early exits quit before anything has started the workers:
// the wait must still end, and the process with it, cleanly.
TEST_CHILD(QuitBeforeThePoolStarts) {
    CrashFolderUse();
    ExeQuit();
    ExeMainWait();
    return 0;
}

// With no event context the event system's quit goes straight to ExeQuit.
TEST_CHILD(EventQuitBeforeThePoolStarts) {
    CrashFolderUse();
    EvtRequestQuit();
    ExeMainWait();
    return 0;
}

TEST(ExeIo, QuitBeforeThePoolStartsEndsTheWait) {
    for (const char* child : {"QuitBeforeThePoolStarts", "EventQuitBeforeThePoolStarts"}) {
        SCOPED_TRACE(child);
        std::wstring folder = CrashFolderMake(L"early-quit");
        EXPECT_EQ(0u, TestRunChild(child, 20000));
        EXPECT_FALSE(CrashFolderHas(folder, L"Brimvale.log"));
    }
}

// A worker fails in a request's completion once the main thread has begun a
// normal exit. Its report is written whole and the process ends with the
// assertion's code, neither hanging in the exit nor ending with the exit's 0.
static HANDLE s_exiting;

class FailsDuringTheExit : public W9xRequestOwner {
public:
    explicit FailsDuringTheExit(bool crash) : m_crash(crash) {}
    void Run(void*, OsLock* queueLock, uint32_t) override { OsLockLeave(queueLock); }
    void Complete(void*) override {
        WaitForSingleObject(s_exiting, INFINITE);
        if (m_crash)
            *static_cast<volatile int*>(nullptr) = 1;
        ASSERT(!"failed during the exit");
    }

private:
    bool m_crash;
};

static void ExitWhileAWorkerFails(bool crash) {
    // As the client's start-up does, so that the report has the log.
    LogReaderOpen(0);
    LogPrintfA(2, "ExeIoTest: before the exit");
    ExeIoStart();
    s_exiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Runs before the executive's shutdown, which was registered first.
    atexit([] { SetEvent(s_exiting); });
    W9xQueueRequest(new FailsDuringTheExit(crash), nullptr);
    exit(0);
}

TEST(ExeIoDeathTest, AWorkerFailingDuringTheExitIsReportedWhole) {
    WholeCrashReports whole;
    EXPECT_EXIT(ExitWhileAWorkerFails(false), testing::ExitedWithCode(1), "/ExeIoTest\\.cpp\\(\\d+\\)");
    std::wstring folder = CrashFolderCurrent();
    std::string log = CrashFolderRead(folder, L"Brimvale.log");
    EXPECT_EQ(0u, log.find("*--> Crash <--*\r\nAssertion: \r\n")) << log.substr(0, 300);
    EXPECT_NE(std::string::npos, log.find("ExeIoTest.cpp(")) << log.substr(0, 300);
    EXPECT_NE(std::string::npos, CrashSection(log, "Error Logs").find("(2) ExeIoTest: before the exit\r\n"))
        << CrashSection(log, "Error Logs");
    // The dump is the report's last step.
    EXPECT_EQ("MDMP", CrashFolderRead(folder, L"Crash.dmp").substr(0, 4));
}

// The same with a crash: the report is written whole and the process ends
// with the exception's code.
TEST_CHILD(WorkerCrashesDuringTheExit) {
    CrashFolderUse();
    ExitWhileAWorkerFails(true);
    return 0;
}

TEST(ExeIo, AWorkerCrashingDuringTheExitIsReportedWhole) {
    std::wstring folder = CrashFolderMake(L"crash-at-exit");
    EXPECT_EQ(0xC0000005u, TestRunChild("WorkerCrashesDuringTheExit"));
    std::string log = CrashFolderRead(folder, L"Brimvale.log");
    EXPECT_EQ(0u, log.find("*--> Crash <--*\r\nException: c0000005 \r\nMemory at address ")) << log.substr(0, 300);
    EXPECT_NE(std::string::npos, CrashSection(log, "Error Logs").find("(2) ExeIoTest: before the exit\r\n"))
        << CrashSection(log, "Error Logs");
    EXPECT_EQ("MDMP", CrashFolderRead(folder, L"Crash.dmp").substr(0, 4));
}
