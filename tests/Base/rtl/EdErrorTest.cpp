#include "EdError.h"
#include "CrashFolder.h"
#include "EdLocal.h"
#include "ExeThread.h"
#include "Log.h"
#include "Mem.h"
#include "Path.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cpuid.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

// Every fatal path runs in a child process that writes its report into a
// fresh folder; the parent reads the report back with the exit code.

namespace {

// The Trace must name this function: the walk starts at the assertion.
__attribute__((noinline)) void AssertingCaller(int value) {
    ASSERT(value == 0);
    asm volatile("");
}

void AddCallerSection() {
    char text[64];
    snprintf(text, sizeof(text), "%p", reinterpret_cast<void*>(&AssertingCaller));
    EdReportAddSection("Caller", text);
}

// Parses the hexadecimal numbers after each "Pc:" of a report.
std::vector<uintptr_t> TracePcs(const std::string& trace) {
    std::vector<uintptr_t> pcs;
    for (size_t at = trace.find("Pc:"); at != std::string::npos; at = trace.find("Pc:", at + 1))
        pcs.push_back(uintptr_t(strtoull(trace.c_str() + at + 3, nullptr, 16)));
    return pcs;
}

// Runs a command with "quit" on its input and gives what it printed; empty
// when it could not be started or did not end within 60 s.
std::string RunWithQuit(std::wstring command) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite;
    CreatePipe(&inRead, &inWrite, &inherit, 0);
    CreatePipe(&outRead, &outWrite, &inherit, 0);
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = outWrite;
    PROCESS_INFORMATION process = {};
    std::string output;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        DWORD written;
        WriteFile(inWrite, "quit\n", 5, &written, nullptr);
        CloseHandle(inWrite);
        inWrite = nullptr;
        CloseHandle(outWrite);
        outWrite = nullptr;
        char chunk[4096];
        DWORD read;
        while (ReadFile(outRead, chunk, sizeof(chunk), &read, nullptr) && read)
            output.append(chunk, read);
        if (WaitForSingleObject(process.hProcess, kTestChildWaitMs) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 1);
            output.clear();
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    for (HANDLE h : {inRead, inWrite, outRead, outWrite})
        if (h)
            CloseHandle(h);
    return output;
}

}  // namespace

TEST_CHILD(AssertWithLogLines) {
    CrashFolderUse();
    LogReaderOpen(0);  // as the start-up does: lines are kept from now on
    // A burst of repeats is written once; an empty line never.
    for (const char* line : {"alpha", "beta", "alpha", "", "gamma", "delta", "epsilon", "alpha"})
        LogPrintfA(2, "%s", line);
    LogPrintfW(1, L"wide %d", 5);
    AddCallerSection();
    EdReportAddSection("Second", "two\r\nlines");
    AssertingCaller(1);
    return 0;
}

TEST(EdError, AssertionReportLayout) {
    std::wstring folder = CrashFolderMake(L"assert");
    ASSERT_EQ(1u, TestRunChild("AssertWithLogLines"));
    std::string log = CrashFolderRead(folder, L"Brimvale.log");
    ASSERT_FALSE(log.empty());

    // Title, cause and header, in this order and shape.
    std::string cause = "*--> Crash <--*\r\nAssertion: \r\n";
    ASSERT_EQ(0u, log.find(cause)) << log.substr(0, 300);
    size_t fileLine = log.find("EdErrorTest.cpp(", cause.size());
    ASSERT_NE(std::string::npos, fileLine);
    EXPECT_EQ(std::string::npos, log.substr(cause.size(), fileLine - cause.size()).find('\n'));
    std::string header = log.substr(log.find(")\r\n", fileLine) + 3);
    EXPECT_EQ(0u, header.find("App: Vt.exe\r\nProgramId: 1\r\nBuild: 36882\r\nWhen: ")) << header.substr(0, 100);
    EXPECT_NE(std::string::npos, header.find("\r\nFlags: 0\r\n\r\n*--> System <--*\r\nName: "));
    std::string system = CrashSection(log, "System");
    EXPECT_NE(std::string::npos, system.find("\r\nIpAddr: "));
    // The machine as the system describes it to this parent.
    SYSTEM_INFO machine;
    GetSystemInfo(&machine);
    unsigned int a, b, c, d;
    __cpuid(0, a, b, c, d);
    char vendor[13] = {};
    memcpy(vendor, &b, 4);
    memcpy(vendor + 4, &d, 4);
    memcpy(vendor + 8, &c, 4);
    __cpuid(1, a, b, c, d);
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    auto getVersion = reinterpret_cast<LONG(WINAPI*)(OSVERSIONINFOW*)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll"), "RtlGetVersion")));
    ASSERT_TRUE(getVersion && getVersion(&version) == 0);
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    char expected[160];
    snprintf(expected, sizeof(expected), "\r\nProcessors: %lu [%s:%u:%u:%u]\r\nOSVersion: %lu.%lu (%s bit)\r\n",
             machine.dwNumberOfProcessors, vendor, (a >> 8) & 15, (a >> 4) & 15, a & 15, version.dwMajorVersion,
             version.dwMinorVersion, wow64 ? "64" : "32");
    EXPECT_NE(std::string::npos, system.find(expected)) << system << "\n" << expected;

    // The current thread, its registers and the memory around them.
    EXPECT_NE(std::string::npos, log.find("\r\n*--> Thread 0x"));
    EXPECT_NE(std::string::npos, log.find("\r\neax="));
    EXPECT_NE(std::string::npos, log.find("\r\neip="));
    EXPECT_NE(std::string::npos, log.find(" efl="));
    // Six lines around each register that points at readable memory, in
    // the shape "eax-32 <address>  <four dwords> ".
    size_t memory = log.find("\r\n\r\n", log.find(" efl=")) + 4;
    std::string lines = log.substr(memory, log.find("\r\n*--> Code <--*") - memory);
    std::regex shape("(eax|ebx|ecx|edx|esi|edi)(-32|-16| \\+0|\\+16|\\+32|\\+48) [0-9A-F]{8,16}  ([0-9a-f]{8} ){4}\r\n");
    size_t count = 0;
    for (size_t at = 0; at < lines.size(); ++count) {
        size_t end = lines.find("\r\n", at) + 2;
        EXPECT_TRUE(std::regex_match(lines.substr(at, end - at), shape)) << lines.substr(at, end - at);
        at = end;
    }
    EXPECT_GT(count, 0u);
    EXPECT_FALSE(CrashSection(log, "Code").empty());
    EXPECT_FALSE(CrashSection(log, "Stack").empty());

    // The walk starts at the caller of AssertFail.
    std::string added = CrashSection(log, "Caller");
    uintptr_t caller = uintptr_t(strtoull(added.c_str(), nullptr, 16));
    std::vector<uintptr_t> pcs = TracePcs(CrashSection(log, "Trace"));
    ASSERT_FALSE(pcs.empty()) << CrashSection(log, "Trace");
    EXPECT_LT(pcs[0] - caller, 0x100u) << std::hex << pcs[0] << " " << caller;
    EXPECT_GT(pcs.size(), 2u);

    // Error Logs: each line once within a window of four, no empty line.
    EXPECT_EQ("(2) alpha\r\n(2) beta\r\n(2) gamma\r\n(2) delta\r\n(2) epsilon\r\n(2) alpha\r\n(1) wide 5\r\n",
              CrashSection(log, "Error Logs"));
    // The added sections come last, as they stand.
    EXPECT_EQ(log.size() - std::string("*--> Second <--*\r\ntwo\r\nlines\r\n").size(),
              log.find("*--> Second <--*\r\ntwo\r\nlines\r\n"));
    EXPECT_LT(log.find("*--> Error Logs <--*"), log.find("*--> Caller <--*"));

    // The dump beside it, which the debugger loads.
    std::string dump = CrashFolderRead(folder, L"Crash.dmp");
    EXPECT_EQ("MDMP", dump.substr(0, 4));
    wchar_t debugger[MAX_PATH];
    if (SearchPathW(nullptr, L"winedbg.exe", nullptr, MAX_PATH, debugger, nullptr)) {
        std::string output = RunWithQuit(L"winedbg.exe \"" + folder + L"Crash.dmp\"");
        EXPECT_NE(std::string::npos, output.find("WineDbg starting on minidump")) << output;
    }
}

TEST_CHILD(AssertNullFile) {
    CrashFolderUse();
    AssertFail("why", nullptr, 7);
}

TEST(EdError, TwoFailuresTwoReportsAndANullFileIsEdError) {
    std::wstring folder = CrashFolderMake(L"twice");
    EXPECT_EQ(1u, TestRunChild("AssertNullFile"));
    EXPECT_EQ(1u, TestRunChild("AssertNullFile"));
    std::string log = CrashFolderRead(folder, L"Brimvale.log");
    EXPECT_EQ(2u, CrashCount(log, "*--> Crash <--*\r\nAssertion: why\r\nEdError(7)\r\nApp: Vt.exe\r\n"));
}

// A failure off the main thread ends the process itself: the main thread's
// exit would wait for the failing thread for ever.
static uint32_t AssertOnWorker(ExeThreadInfo*) {
    AssertFail("", "Worker.cpp", 12);
}

TEST_CHILD(AssertOnExecutiveThread) {
    CrashFolderUse();
    ExeThreadWaitClose(ExeThreadCreate(AssertOnWorker, nullptr, L"Failing"));
    return 3;
}

// The main thread ends through the runtime's exit: exit handlers run, and one
// that fails again neither hangs nor changes the code.
TEST_CHILD(AssertRunsExitHandlers) {
    CrashFolderUse();
    atexit([] {
        wchar_t folder[260];
        ExeGetDataFolder(260, folder);
        HANDLE file = CreateFileW((std::wstring(folder) + L"AtExit.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, 0, nullptr);
        CloseHandle(file);
        AssertFail("", "AtExit", 1);
    });
    AssertFail("", "Main.cpp", 1);
}

TEST(EdError, AssertionOnWorkerAndOnMainThread) {
    std::wstring folder = CrashFolderMake(L"threads");
    EXPECT_EQ(1u, TestRunChild("AssertOnExecutiveThread", 30000));
    EXPECT_EQ(1u, TestRunChild("AssertRunsExitHandlers", 30000));
    EXPECT_TRUE(CrashFolderHas(folder, L"AtExit.txt"));
    std::string log = CrashFolderRead(folder, L"Brimvale.log");
    EXPECT_EQ(1u, CrashCount(log, "Assertion: \r\nWorker.cpp(12)\r\n"));
    EXPECT_EQ(1u, CrashCount(log, "Assertion: \r\nMain.cpp(1)\r\n"));
    EXPECT_EQ(0u, CrashCount(log, "AtExit(1)"));
}

// A heap that has nothing left: the report of that failure cannot take
// its log reader, and keeps what it wrote before.
static void* Refuse(size_t) {
    return nullptr;
}
static void* RefuseResize(void*, size_t) {
    return nullptr;
}
static size_t RuntimeSize(const void* block) {
    return _msize(const_cast<void*>(block));
}
static const MemHeap kExhaustedHeap = {Refuse, RefuseResize, RefuseResize, RuntimeSize, free, nullptr};

TEST_CHILD(OutOfMemory) {
    CrashFolderUse();
    LogReaderOpen(0);
    MemSetHeap(&kExhaustedHeap);
    MEM_ALLOC(10, 0);
    return 3;
}

TEST(EdError, OutOfMemoryKeepsTheReportUpToItsLogs) {
    std::wstring folder = CrashFolderMake(L"oom");
    EXPECT_EQ(1u, TestRunChild("OutOfMemory"));
    DeleteFileA("MemErr.log");
    std::string log = CrashFolderRead(folder, L"Brimvale.log");
    EXPECT_EQ(0u, log.find("*--> Crash <--*\r\nAssertion: Out of memory\r\n")) << log.substr(0, 200);
    EXPECT_FALSE(TracePcs(CrashSection(log, "Trace")).empty());
    EXPECT_FALSE(CrashSection(log, "Stack").empty());
}

TEST_CHILD(AssertWithoutSystemLibraries) {
    CrashFolderUse();
    EdSetSystemLibraries("NoSuchImageHlp.dll", "NoSuchDbgHelp.dll");
    AssertFail("", "Lib.cpp", 3);
}

TEST(EdError, MissingSymbolAndDumpLibrariesLeaveOutTraceAndDump) {
    std::wstring folder = CrashFolderMake(L"nolibs");
    EXPECT_EQ(1u, TestRunChild("AssertWithoutSystemLibraries"));
    std::string log = CrashFolderRead(folder, L"Brimvale.log");
    EXPECT_NE(std::string::npos, log.find("Lib.cpp(3)"));
    EXPECT_NE(std::string::npos, log.find("*--> Trace <--*\r\n\r\n*--> Stack <--*\r\n"));
    EXPECT_FALSE(CrashFolderHas(folder, L"Crash.dmp"));
}

// A death check's child writes its report without the walk and the dump,
// which no death check reads; a test that reads them asks for them.
TEST(EdErrorDeathTest, ChildLeavesOutTraceAndDumpUnlessTheTestReadsThem) {
    std::wstring lean = CrashFolderMake(L"lean");
    EXPECT_EXIT(AssertingCaller(1), testing::ExitedWithCode(1), "/EdErrorTest\\.cpp\\(\\d+\\)");
    std::string log = CrashFolderRead(lean, L"Brimvale.log");
    EXPECT_EQ(0u, log.find("*--> Crash <--*\r\nAssertion: \r\n")) << log.substr(0, 300);
    EXPECT_NE(std::string::npos, log.find("*--> Trace <--*\r\n\r\n*--> Stack <--*\r\n"));
    EXPECT_FALSE(CrashSection(log, "Stack").empty());
    EXPECT_FALSE(CrashFolderHas(lean, L"Crash.dmp"));

    std::wstring whole = CrashFolderMake(L"whole");
    {
        WholeCrashReports wanted;
        EXPECT_EXIT(AssertingCaller(1), testing::ExitedWithCode(1), "/EdErrorTest\\.cpp\\(\\d+\\)");
    }
    EXPECT_FALSE(CrashWholeReportWanted());
    log = CrashFolderRead(whole, L"Brimvale.log");
    EXPECT_FALSE(TracePcs(CrashSection(log, "Trace")).empty()) << CrashSection(log, "Trace");
    EXPECT_EQ("MDMP", CrashFolderRead(whole, L"Crash.dmp").substr(0, 4));
}

// Kept from the compiler, which would turn a known bad address into a trap.
static volatile uintptr_t s_lowAddress = 0;

TEST_CHILD(WriteViolation) {
    CrashFolderUse();
    *reinterpret_cast<volatile int*>(s_lowAddress + 0x10) = 1;
    return 0;
}

TEST_CHILD(ReadViolation) {
    CrashFolderUse();
    return *reinterpret_cast<volatile int*>(s_lowAddress + 0x20);
}

TEST(EdError, AccessViolationReportsAddressAndKindAndEndsWithItsCode) {
    static const struct {
        const char* child;
        const char* line;
    } kCases[] = {
        {"WriteViolation", "Memory at address %0*x could not be written\r\n"},
        {"ReadViolation", "Memory at address %0*x could not be read\r\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.child);
        std::wstring folder = CrashFolderMake(L"violation");
        EXPECT_EQ(0xC0000005u, TestRunChild(c.child));
        std::string log = CrashFolderRead(folder, L"Brimvale.log");
        char expected[128];
        snprintf(expected, sizeof(expected), c.line, int(2 * sizeof(void*)), c.child[0] == 'W' ? 0x10 : 0x20);
        EXPECT_EQ(0u, log.find(std::string("*--> Crash <--*\r\nException: c0000005 \r\n") + expected))
            << log.substr(0, 200);
        EXPECT_NE(std::string::npos, log.find("*--> Error Logs <--*"));
        EXPECT_EQ("MDMP", CrashFolderRead(folder, L"Crash.dmp").substr(0, 4));
    }
}

static volatile bool s_deeper = true;

static int Recurse(volatile char* previous) {
    volatile char block[4096];
    block[0] = previous ? previous[0] + 1 : 0;
    return s_deeper ? Recurse(block) + block[1] : 0;
}

TEST_CHILD(StackOverflow) {
    CrashFolderUse();
    return Recurse(nullptr);
}

TEST(EdError, StackOverflowStillReports) {
    std::wstring folder = CrashFolderMake(L"overflow");
    EXPECT_EQ(0xC00000FDu, TestRunChild("StackOverflow"));
    std::string log = CrashFolderRead(folder, L"Brimvale.log");
    EXPECT_EQ(0u, log.find("*--> Crash <--*\r\nException: c00000fd \r\nApp: Vt.exe\r\n")) << log.substr(0, 200);
    EXPECT_NE(std::string::npos, log.find("*--> Stack <--*"));
    // The memory around the registers is left out.
    EXPECT_EQ(std::string::npos, log.find("\r\nesp+ 0 "));
}

TEST_CHILD(BreakpointReachesTheFilter) {
    CrashFolderUse();
    asm volatile("int3\n\tnop\n\t");
    return 7;
}

TEST(EdError, BreakpointIsSteppedOverWithoutReport) {
    std::wstring folder = CrashFolderMake(L"breakpoint");
    EXPECT_EQ(7u, TestRunChild("BreakpointReachesTheFilter"));
    EXPECT_FALSE(CrashFolderHas(folder, L"Brimvale.log"));
}

TEST(EdError, BreakpointFilterStepsOverStrayBreakpoints) {
    static const struct {
        DWORD code;
        uint8_t bytes[2];
        long verdict;
        int step;
    } kCases[] = {
        {EXCEPTION_BREAKPOINT, {0xCC, 0x90}, -1, 1},       // stray: step over
        {EXCEPTION_BREAKPOINT, {0xCC, 0xC3}, 1, 0},        // followed by a return
        {EXCEPTION_BREAKPOINT, {0xCC, 0xCC}, 1, 0},        // followed by padding
        {EXCEPTION_ACCESS_VIOLATION, {0x90, 0x90}, 1, 0},  // not a breakpoint
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bytes[1]);
        uint8_t code[2] = {c.bytes[0], c.bytes[1]};
        EXCEPTION_RECORD record = {};
        record.ExceptionCode = c.code;
        record.ExceptionAddress = code;
        CONTEXT context = {};
        Ed::SetInstructionPointer(&context, reinterpret_cast<uintptr_t>(code));
        EXCEPTION_POINTERS pointers = {&record, &context};
        EXPECT_EQ(c.verdict, BreakpointFilter(&pointers));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(code) + c.step, uintptr_t(Ed::RegistersFromContext(&context).ip));
    }
}

// The building blocks, on a report in memory (nothing is written).
TEST(EdError, ReportPrintfMakesLineBreaksCrLf) {
    Ed::CrashReport* report = Ed::ReportOpen();
    ASSERT_NE(nullptr, report);
    Ed::CrashReportPrintf(report, "a\nb\r\nc%s", "\n");
    EXPECT_EQ(std::string("a b\r\nc "), std::string(report->text, report->length));
    Ed::CrashReportPrintf(report, "\nd");  // a line feed at the start of new text follows "c ", not a CR
    EXPECT_EQ(std::string("a b\r\nc  d"), std::string(report->text, report->length));
    Ed::ReportPrintable(report, "x\001\x7f~ ", 5);
    EXPECT_EQ(std::string("a b\r\nc  dx..~ "), std::string(report->text, report->length));
    Ed::ReportRelease(report);
}

TEST(EdError, ReportIsCutAtItsCapacity) {
    Ed::CrashReport* report = Ed::ReportOpen();
    ASSERT_NE(nullptr, report);
    std::string block(1000, 'z');
    while (report->length < Ed::kReportCapacity - 1000)
        Ed::CrashReportPrintf(report, "%s", block.c_str());
    uint32_t before = report->length;
    // A printable copy that would reach the capacity is left out whole.
    Ed::ReportPrintable(report, block.data(), Ed::kReportCapacity - before);
    EXPECT_EQ(before, report->length);
    Ed::ReportPrintable(report, block.data(), Ed::kReportCapacity - before - 1);
    EXPECT_EQ(Ed::kReportCapacity - 1, report->length);
    Ed::CrashReportPrintf(report, "%s", block.c_str());
    EXPECT_EQ(Ed::kReportCapacity - 1, report->length);
    EXPECT_EQ(0, report->text[report->length]);
    Ed::ReportRelease(report);
}

// The deadlock reporter, on executive threads that wait or spin.
static HANDLE s_release;

static uint32_t WaitForRelease(ExeThreadInfo*) {
    WaitForSingleObject(s_release, INFINITE);
    return 0;
}

static uint32_t Spin(ExeThreadInfo*) {
    for (;;)
        Sleep(1);
}

TEST_CHILD(DeadlockCheckGoesOn) {
    CrashFolderUse();
    s_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    void* first = ExeThreadCreate(WaitForRelease, nullptr, L"Alpha");
    void* second = ExeThreadCreate(Spin, nullptr, L"Beta");
    List* list = ExeThreadListLock();
    DeadlockReport(list, nullptr);
    ExeThreadListUnlock();
    // Both threads were resumed: the waiting one ends when released, the
    // spinning one still takes turns.
    SetEvent(s_release);
    if (WaitForSingleObject(first, 30000) != WAIT_OBJECT_0)
        return 11;
    ExeThreadWaitClose(first);
    DWORD code = 0;
    if (!GetExitCodeThread(second, &code) || code != STILL_ACTIVE)
        return 12;
    return 0;
}

TEST(EdError, DeadlockCheckReportsEachThreadAndLetsThemRun) {
    std::wstring folder = CrashFolderMake(L"deadlock-check");
    EXPECT_EQ(0u, TestRunChild("DeadlockCheckGoesOn"));
    std::string log = CrashFolderRead(folder, L"Brimvale.log");
    EXPECT_EQ(0u, log.find("*--> Crash <--*\r\nCheck Deadlock\r\nApp: Vt.exe\r\n")) << log.substr(0, 200);
    size_t alpha = log.find("*--> AlphaThread 0x");
    size_t beta = log.find("*--> BetaThread 0x");
    ASSERT_NE(std::string::npos, alpha);
    ASSERT_NE(std::string::npos, beta);
    EXPECT_LT(alpha, beta);
    // Each thread's stack was walked from its copy.
    EXPECT_FALSE(TracePcs(CrashSection(log, "Trace", alpha)).empty()) << CrashSection(log, "Trace", alpha);
    EXPECT_FALSE(TracePcs(CrashSection(log, "Trace", beta)).empty()) << CrashSection(log, "Trace", beta);
    EXPECT_FALSE(CrashSection(log, "Stack", beta).empty());
    EXPECT_EQ(std::string::npos, log.find("THIS ONE IS DEADLOCKED"));
    EXPECT_EQ(std::string::npos, log.find("Error Logs"));
    EXPECT_FALSE(CrashFolderHas(folder, L"Crash.dmp"));
}

TEST_CHILD(DeadlockWithHungThread) {
    CrashFolderUse();
    s_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ExeThreadCreate(WaitForRelease, nullptr, L"Healthy");
    ExeThreadCreate(Spin, nullptr, L"Hung");
    List* list = ExeThreadListLock();
    ExeThreadInfo* hung = ListLastAs<ExeThreadInfo>(list);
    DeadlockReport(list, hung);
    return 3;
}

TEST(EdError, DeadlockWithHungThreadEndsTheProcess) {
    std::wstring folder = CrashFolderMake(L"deadlock-hung");
    EXPECT_EQ(1u, TestRunChild("DeadlockWithHungThread", 90000));
    std::string log = CrashFolderRead(folder, L"Brimvale.log");
    EXPECT_EQ(0u, log.find("*--> Crash <--*\r\nDeadlock\r\nApp: Vt.exe\r\n")) << log.substr(0, 200);
    EXPECT_EQ(1u, CrashCount(log, "*--> THIS ONE IS DEADLOCKED <--*\r\n*--> HungThread 0x"));
    EXPECT_EQ(1u, CrashCount(log, "*--> HealthyThread 0x"));
    EXPECT_EQ("MDMP", CrashFolderRead(folder, L"Crash.dmp").substr(0, 4));
}

// Without memory for the report or the thread snapshots there is no report,
// but the hung thread still ends the process with code 1.
TEST_CHILD(DeadlockWithoutMemory) {
    CrashFolderUse();
    ExeThreadCreate(Spin, nullptr, L"Hung");
    List* list = ExeThreadListLock();
    ExeThreadInfo* hung = ListLastAs<ExeThreadInfo>(list);
    EdSetNoSystemMemory(true);
    DeadlockReport(list, hung);
    return 3;
}

TEST(EdError, DeadlockWithoutMemoryStillEndsTheProcess) {
    std::wstring folder = CrashFolderMake(L"deadlock-memory");
    EXPECT_EQ(1u, TestRunChild("DeadlockWithoutMemory", 90000));
    EXPECT_FALSE(CrashFolderHas(folder, L"Brimvale.log"));
    EXPECT_FALSE(CrashFolderHas(folder, L"Crash.dmp"));
}
