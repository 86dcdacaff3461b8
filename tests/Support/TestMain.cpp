#include "CrashFolder.h"
#include "EdCrashDialog.h"
#include "EdLocal.h"
#include "TestChild.h"
#include "TestShard.h"
#include "TestStartMark.h"
#include <gtest/gtest.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// CI reads the closing line of every test executable: "N passed, N failed".
class CountLine : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest& unit) override {
        printf("%d passed, %d failed", unit.successful_test_count(), unit.failed_test_count());
        if (unit.skipped_test_count())
            printf(", %d skipped", unit.skipped_test_count());
        printf("\n");
        fflush(stdout);
    }
};

// Every test gets a fresh crash-file folder, which its children (death-test
// children among them) inherit through the environment: a report never lands
// beside the test executable, where the log would grow on every run and an
// old dump could pass for a new one. The folders a test made go when it
// passed; a failed test's stay for a look at its reports.
class CrashFolders : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override {
        std::wstring tag;
        for (const char* part : {test.test_suite_name(), ".", test.name()})
            for (const char* c = part; *c; ++c)
                tag += isalnum(uint8_t(*c)) || *c == '.' ? wchar_t(*c) : L'_';
        CrashFolderMake(tag.c_str());
    }
    void OnTestEnd(const testing::TestInfo& test) override {
        for (const std::wstring& folder : CrashFoldersMade()) {
            if (test.result()->Passed())
                CrashFolderRemove(folder);
            else
                fprintf(stderr, "Crash reports of this test: %ls\n", folder.c_str());
        }
        CrashFoldersMade().clear();
        SetEnvironmentVariableW(kCrashFolderVariable, nullptr);
    }
};

// The test in progress, for a process that ends inside it: copied at its
// start so that the exception filter reads plain memory, not GoogleTest's.
char s_runningTest[512];

class RunningTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override {
        snprintf(s_runningTest, sizeof(s_runningTest), "%s.%s", test.test_suite_name(), test.name());
    }
    void OnTestEnd(const testing::TestInfo&) override { s_runningTest[0] = 0; }
};

LPTOP_LEVEL_EXCEPTION_FILTER s_crashReporter;

// An exception nobody handles ends the process with its code, of which the
// shell sees only the low byte (5 for an access violation), after the crash
// reporter has written its files beside the executable: nothing reaches the
// output. So the output hears of it first, in one line, with what the test
// was doing, and then the reporter runs as before. A breakpoint is the one
// exception the reporter steps over rather than ending the process; the
// guards that recover from a fault (the driver guard) are chained in front
// of this filter when they are first used, long after the test main ran.
LONG WINAPI SayUnhandledException(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (record->ExceptionCode == EXCEPTION_BREAKPOINT)
        return s_crashReporter ? s_crashReporter(pointers) : EXCEPTION_CONTINUE_SEARCH;
    char access[80] = "";
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
        snprintf(access, sizeof(access), " (%s %p)",
                 record->ExceptionInformation[0] == 1   ? "writing"
                 : record->ExceptionInformation[0] == 8 ? "executing"
                                                        : "reading",
                 reinterpret_cast<void*>(record->ExceptionInformation[1]));
    // The address within its module, as a map of the executable names it.
    char where[320] = "";
    HMODULE module = nullptr;
    char path[MAX_PATH] = "";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(record->ExceptionAddress), &module) &&
        GetModuleFileNameA(module, path, sizeof(path))) {
        const char* name = strrchr(path, '\\') ? strrchr(path, '\\') + 1 : path;
        snprintf(where, sizeof(where), " = %s+0x%llx", name,
                 static_cast<unsigned long long>(uintptr_t(record->ExceptionAddress) - uintptr_t(module)));
    }
    wchar_t folder[MAX_PATH] = L"";
    ExeGetDataFolder(MAX_PATH, folder);
    char line[1536];
    snprintf(line, sizeof(line),
             "Unhandled exception %08lx%s at %p%s on thread %lu, %s%s: the process ends with it; its crash report "
             "goes to %ls\n",
             static_cast<unsigned long>(record->ExceptionCode), access, record->ExceptionAddress, where,
             GetCurrentThreadId(), s_runningTest[0] ? "in test " : "outside any test", s_runningTest, folder);
    // What the process wrote before comes first; the line itself goes
    // straight to the handle, past any buffer.
    fflush(stdout);
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, DWORD(strlen(line)), &written, nullptr);
    return s_crashReporter ? s_crashReporter(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

// std::terminate (an exception leaving a thread's function or a noexcept
// one) ends the process through abort, whose code 3 says nothing more.
void SayTerminate() {
    fflush(stdout);
    fprintf(stderr, "std::terminate called %s%s: the process aborts\n",
            s_runningTest[0] ? "in test " : "outside any test", s_runningTest);
    fflush(stderr);
    abort();
}

bool IsDeathTestChild(int argc, char** argv) {
    static const char kSwitch[] = "--gtest_internal_run_death_test";
    for (int i = 1; i < argc; ++i)
        if (!strncmp(argv[i], kSwitch, sizeof(kSwitch) - 1))
            return true;
    return false;
}

std::string ReadWholeFile(const char* path) {
    std::string text;
    if (FILE* file = fopen(path, "rb")) {
        char chunk[65536];
        size_t read;
        while ((read = fread(chunk, 1, sizeof(chunk), file)) > 0)
            text.append(chunk, read);
        fclose(file);
    }
    return text;
}

bool EndsWith(const std::string& text, const char* tail) {
    size_t n = strlen(tail);
    return text.size() >= n && !text.compare(text.size() - n, n, tail);
}

// CTest names this process's shard in VT_SHARD ("K/N") and the record of
// measured times in VT_TEST_TIMES: the shard's tests become the filter.
// A filter given by hand wins, so that one test of a shard can be run alone.
void SelectShard() {
    const char* shard = getenv("VT_SHARD");
    if (!shard || !*shard)
        return;
    uint32_t index, count;
    if (!TestShardParse(shard, &index, &count)) {
        fprintf(stderr, "VT_SHARD=%s is not of the form K/N: running every test\n", shard);
        return;
    }
    if (GTEST_FLAG_GET(filter) != "*") {
        fprintf(stderr, "A test filter was given: it runs in place of shard %s\n", shard);
        return;
    }
    std::map<std::string, uint32_t> times;
    if (const char* path = getenv("VT_TEST_TIMES"); path && *path) {
        uint32_t skipped = 0;
        times = TestShardReadTimes(ReadWholeFile(path), &skipped);
        if (skipped)
            fprintf(stderr, "%s: %u lines are not \"Suite.Test milliseconds\"\n", path, skipped);
    }
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    std::vector<TestShardItem> items;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        bool death = EndsWith(suite.name(), "DeathTest");
        for (int j = 0; j < suite.total_test_count(); ++j)
            items.push_back({std::string(suite.name()) + "." + suite.GetTestInfo(j)->name(), death});
    }
    std::vector<uint32_t> shardOf = TestShardPartition(items, times, count);
    std::vector<std::string> mine;
    uint64_t expected = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (shardOf[i] != index - 1)
            continue;
        mine.push_back(items[i].name);
        expected += TestShardCost(items[i], times);
    }
    GTEST_FLAG_SET(filter, TestShardFilter(mine));
    printf("Shard %u/%u: %u of %u tests, about %.1f s by the record\n", index, count, unsigned(mine.size()),
           unsigned(items.size()), double(expected) / 1000);
    fflush(stdout);
}

// With VT_TEST_XML_DIR set (scripts/test-times does), every run leaves
// GoogleTest's XML report there, named after its CTest test
// ("Engine/Img:3/9" writes Engine+Img@3of9.xml), for the record of times.
void LeaveXmlReport() {
    const char* folder = getenv("VT_TEST_XML_DIR");
    const char* test = getenv("VT_TEST_NAME");
    if (!folder || !*folder || !test || !*test)
        return;
    std::string name;
    for (const char* c = test; *c; ++c)
        name += *c == '/' ? '+' : *c == ':' ? '@' : *c;
    if (size_t last = name.rfind('+'); last != std::string::npos && name.find('@') < last)
        name.replace(last, 1, "of");
    GTEST_FLAG_SET(output, "xml:" + std::string(folder) + "\\" + name + ".xml");
}

// Death tests and test children start processes with CreateProcessA. Under
// Wine on a loaded machine a start now and then fails: the new process ends
// before it is up. GoogleTest's parent then aborts, with its message written
// into the error output it captures for the death test, which nobody reads:
// the run's output just stops. Every start in a test process comes here
// instead: a failed start is said on the standard output, with its error,
// and is tried again.
using CreateProcessAFn = BOOL(WINAPI*)(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                                       LPVOID, LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION);

BOOL WINAPI StartProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                          LPSECURITY_ATTRIBUTES threadAttributes, BOOL inherit, DWORD flags, LPVOID environment,
                          LPCSTR folder, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION information) {
    static const auto start = reinterpret_cast<CreateProcessAFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateProcessA")));
    constexpr int kAttempts = 4;
    for (int attempt = 1;; ++attempt) {
        if (start(application, commandLine, processAttributes, threadAttributes, inherit, flags, environment, folder,
                  startup, information))
            return TRUE;
        DWORD error = GetLastError();
        printf("A process could not be started (attempt %d of %d, error %lu): %.200s\n", attempt, kAttempts,
               error, commandLine ? commandLine : application ? application : "");
        fflush(stdout);
        // A program that is not there, or is no program, stays so.
        bool lasting = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_BAD_EXE_FORMAT;
        if (lasting || attempt == kAttempts) {
            SetLastError(error);
            return FALSE;
        }
        Sleep(DWORD(200 * attempt));
    }
}

}  // namespace

// The calls reach kernel32 through this import slot; defined here, it is the
// one every object of a test executable (GoogleTest's among them) uses.
#ifdef _WIN64
extern "C" CreateProcessAFn __imp_CreateProcessA;
constinit CreateProcessAFn __imp_CreateProcessA = StartProcessA;
#else
extern "C" CreateProcessAFn ImportCreateProcessA __asm__("__imp__CreateProcessA@40");
constinit CreateProcessAFn ImportCreateProcessA = StartProcessA;
#endif

int main(int argc, char** argv) {
    TestStartMark();
    // Nobody is there to close a crash dialog: every fatal path of a test
    // process ends by itself. The dialog's own tests turn this off.
    CrashDialogSetUnattended(true);
    int result = 0;
    if (TestChildDispatch(argc, argv, &result))
        return result;
    bool deathTestChild = IsDeathTestChild(argc, argv);
    // A process a test started (a death-test child, or this executable run
    // again by a test) finds the test's crash folder in its environment and
    // writes its crash files there, not beside the executable.
    bool startedByATest = deathTestChild || !CrashFolderCurrent().empty();
    if (startedByATest) {
        CrashFolderUse();
        if (!CrashWholeReportWanted())
            EdSetSystemLibraries("VtDeathTestNoImageHlp.dll", "VtDeathTestNoDbgHelp.dll");
    }
    // The report's place is set before the command line is read: GoogleTest
    // opens its report there, and a --gtest_output given by hand still wins.
    if (!startedByATest)
        LeaveXmlReport();
    testing::InitGoogleTest(&argc, argv);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new CountLine);
    if (!deathTestChild) {
        if (!startedByATest)
            listeners.Append(new CrashFolders);
        listeners.Append(new RunningTest);
        // Every line is out as soon as it is written: a process killed from
        // outside leaves no buffer behind.
        setvbuf(stdout, nullptr, _IONBF, 0);
        s_crashReporter = SetUnhandledExceptionFilter(SayUnhandledException);
        std::set_terminate(SayTerminate);
        SelectShard();
    }
    int failed = RUN_ALL_TESTS();
    if (deathTestChild)
        return failed;
    // Wine gives a process half a second, from the moment its last thread
    // has left the server, to be gone, and kills it after that. A normal
    // exit then still runs the host libraries' exit handlers (the GL
    // driver's among them), which on a loaded machine can take longer: the
    // run would see a killed process after every test had passed. Nothing
    // a test checks happens after the closing line, so the process ends
    // here, at once, with its result.
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), UINT(failed));
    return failed;
}
