#include "Log.h"
#include "TestMachineLock.h"
#include "OwnWindow.h"
#include "Mem.h"
#include "CrashFolder.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Stand-in heaps over the runtime's: new blocks and grown tails come back
// filled with 0xCD, so a test can see whether the wrapper zeroed them.
void* GarbageAlloc(size_t size) {
    void* block = malloc(size);
    if (block)
        memset(block, 0xCD, size);
    return block;
}

void* GarbageResize(void* block, size_t size) {
    size_t old = _msize(block);
    void* moved = realloc(block, size);
    if (moved && size > old)
        memset(static_cast<char*>(moved) + old, 0xCD, size - old);
    return moved;
}

void* RuntimeExpand(void* block, size_t size) {
    return _expand(block, size);
}

void* NoExpand(void*, size_t) {
    return nullptr;
}

size_t RuntimeSize(const void* block) {
    return _msize(const_cast<void*>(block));
}

void RuntimeFree(void* block) {
    free(block);
}

void* Refuse(size_t size) {
    fprintf(stderr, "asked for %llx\n", static_cast<unsigned long long>(size));
    return nullptr;
}

void* RefuseResize(void*, size_t size) {
    return Refuse(size);
}

const MemHeap kGarbageHeap = {GarbageAlloc, GarbageResize, RuntimeExpand, RuntimeSize, RuntimeFree, nullptr};
const MemHeap kNoExpandHeap = {malloc, realloc, NoExpand, RuntimeSize, RuntimeFree, nullptr};

// Reports one made-up live block, as a heap that tracks blocks would.
void WalkOneBlock(MemReportProc report, void* record) {
    report(record, reinterpret_cast<void*>(0x1234), 48, "Leaky.cpp", 12);
}

const MemHeap kExhaustedHeap = {Refuse, RefuseResize, NoExpand, RuntimeSize, RuntimeFree, WalkOneBlock};

bool AllBytes(const void* block, uint8_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (static_cast<const uint8_t*>(block)[i] != value)
            return false;
    }
    return true;
}

struct StandIn {
    explicit StandIn(const MemHeap* heap) { MemSetHeap(heap); }
    ~StandIn() { MemSetHeap(nullptr); }
};

std::string ReadFile(const char* name) {
    std::string text;
    if (FILE* f = fopen(name, "rb")) {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
            text.append(buffer, n);
        fclose(f);
    }
    return text;
}

}  // namespace

TEST(Mem, ZeroFillOnlyForNewBlocks) {
    StandIn heap(&kGarbageHeap);
    auto* plain = static_cast<uint8_t*>(MEM_ALLOC(64, 0));
    EXPECT_TRUE(AllBytes(plain, 0xCD, 64));
    auto* zeroed = static_cast<uint8_t*>(MEM_ALLOC(64, kMemZero));
    EXPECT_TRUE(AllBytes(zeroed, 0, 64));
    auto* fromNull = static_cast<uint8_t*>(MEM_REALLOC(nullptr, 32, kMemZero));
    EXPECT_TRUE(AllBytes(fromNull, 0, 32));
    // Growing a live block keeps its contents and leaves the tail as it came.
    memset(zeroed, 0x11, 64);
    auto* grown = static_cast<uint8_t*>(MEM_REALLOC(zeroed, 4096, kMemZero));
    EXPECT_TRUE(AllBytes(grown, 0x11, 64));
    EXPECT_TRUE(AllBytes(grown + 64, 0xCD, 4096 - 64));
    MemFree(plain);
    MemFree(grown);
    MemFree(fromNull);
    MemFree(nullptr);  // ignored
}

TEST(Mem, InPlaceResizeFailsWithoutHarm) {
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(100, 0));
    memset(block, 0x5A, 100);
    uint32_t size = MemSize(block);
    EXPECT_GE(size, 100u);
    {
        StandIn heap(&kNoExpandHeap);
        EXPECT_EQ(nullptr, MEM_REALLOC(block, 200, kMemInPlace));
        EXPECT_EQ(nullptr, MEM_REALLOC(block, 50, kMemInPlace));
    }
    EXPECT_EQ(size, MemSize(block));
    EXPECT_TRUE(AllBytes(block, 0x5A, 100));
    // The runtime heap cannot grow a small block by 64 MB where it lies, but
    // can shrink it there.
    EXPECT_EQ(nullptr, MEM_REALLOC(block, 64u << 20, kMemInPlace));
    EXPECT_TRUE(AllBytes(block, 0x5A, 100));
    EXPECT_EQ(block, MEM_REALLOC(block, 40, kMemInPlace));
    EXPECT_GE(MemSize(block), 40u);
    EXPECT_TRUE(AllBytes(block, 0x5A, 40));
    // Size 0 keeps a block: never taken for running out of memory.
    void* tiny = MEM_REALLOC(block, 0, 0);
    ASSERT_NE(nullptr, tiny);
    MemFree(tiny);

    auto* copy = static_cast<char*>(MEM_ALLOC_COPY("copied", 7, 0));
    EXPECT_STREQ("copied", copy);
    MemFree(copy);
}

TEST(MemDeathTest, SizeLimitAndOutOfMemory) {
    // 0x7ffffffe is attempted (the stand-in is asked for it), 0x7fffffff asserts.
    EXPECT_EXIT(MemAlloc(0x7fffffff, 0, "Caller.cpp", 77), testing::ExitedWithCode(1), "ExeHeapCliRelease");
    EXPECT_EXIT(
        {
            MemSetHeap(&kExhaustedHeap);
            MemAlloc(0x7ffffffe, 0, "Caller.cpp", 77);
        },
        testing::ExitedWithCode(1), "asked for 7ffffffe\\s*Assertion: Out of memory\\s*Caller\\.cpp\\(77\\)");
    void* block = MEM_ALLOC(16, 0);
    EXPECT_EXIT(MemRealloc(block, 0x7fffffff, 0, "Caller.cpp", 78), testing::ExitedWithCode(1),
                "ExeHeapCliRelease");
    EXPECT_EXIT(
        {
            MemSetHeap(&kExhaustedHeap);
            MemRealloc(block, 4096, 0, "Mover.cpp", 5);
        },
        testing::ExitedWithCode(1), "Out of memory\\s*Mover\\.cpp\\(5\\)");
    MemFree(block);
    // The children's reports of the stand-in's one block.
    DeleteFileA("MemErr.log");
}

TEST(MemDeathTest, OutOfMemoryWritesTheErrorLog) {
    DeleteFileA("MemErr.log");
    EXPECT_EXIT(
        {
            MemSetHeap(&kExhaustedHeap);
            MEM_ALLOC(10, 0);
        },
        testing::ExitedWithCode(1), "Out of memory");
    std::string expected = "offset " + std::string(sizeof(void*) * 2 - 4, '0') + "1234 size 48 Leaky.cpp:12\r\n";
    EXPECT_EQ(expected, ReadFile("MemErr.log"));
    DeleteFileA("MemErr.log");
}

// Kept apart: a death test's child runs the test body again up to its statement.
TEST(MemDeathTest, ErrorLogThatCannotBeCreated) {
    // Reported once at level 2, and the report goes on. A report left by an
    // earlier test of the same folder would take the folder's place.
    DeleteFileA("MemErr.log");
    EXPECT_EXIT(
        {
            LogAddSink(LogStandardErrorSink);  // where the death test can see the line
            CreateDirectoryA("MemErr.log", nullptr);  // a folder where the log should go
            MemSetHeap(&kExhaustedHeap);
            MEM_ALLOC(10, 0);
        },
        testing::ExitedWithCode(1), "Unable to create file 'MemErr\\.log' \\(\\d+\\)\\s*Assertion: Out of memory");
    RemoveDirectoryA("MemErr.log");
}

namespace {

volatile LONG s_walks;
DWORD WINAPI RunOutToo(void*) {
    MEM_ALLOC(10, 0);
    return 0;  // not reached: this thread ends itself
}

// Runs while the first thread reports: a second thread running out must
// end itself with exit code 1 and write nothing.
void WalkAndRaceAnotherThread(MemReportProc, void*) {
    if (InterlockedIncrement(&s_walks) != 1)
        ExitProcess(43);
    HANDLE thread = CreateThread(nullptr, 0, RunOutToo, nullptr, 0, nullptr);
    DWORD code = 0;
    if (WaitForSingleObject(thread, 30000) != WAIT_OBJECT_0 || !GetExitCodeThread(thread, &code))
        ExitProcess(44);
    ExitProcess(code == 1 && s_walks == 1 ? 42 : 45);
}

const MemHeap kRacingHeap = {Refuse, RefuseResize, NoExpand, RuntimeSize, RuntimeFree, WalkAndRaceAnotherThread};

}  // namespace

TEST_CHILD(SecondThreadOutOfMemory) {
    MemSetHeap(&kRacingHeap);
    MEM_ALLOC(10, 0);
    return 0;
}

TEST(Mem, SecondThreadOutOfMemoryEndsItself) {
    EXPECT_EQ(42u, TestRunChild("SecondThreadOutOfMemory"));
}

namespace {

void WalkTwoBlocks(MemReportProc report, void* record) {
    report(record, reinterpret_cast<void*>(0x1000), 16, "A.cpp", 1);
    report(record, reinterpret_cast<void*>(0x2000), 32, "B.cpp", 2);
}

const MemHeap kLeakyHeap = {malloc, realloc, NoExpand, RuntimeSize, RuntimeFree, WalkTwoBlocks};

// Answers the first "Memory error" box with Cancel, and no other.
DWORD WINAPI CancelFirstPrompt(void*) {
    for (;;) {
        if (HWND box = TestFindOwnWindow(L"#32770", L"Memory error")) {
            PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
            return 0;
        }
        Sleep(20);
    }
}

}  // namespace

// At exit the leak log lists every block the heap walks; the first line is
// also shown, and Cancel there stops the prompts (a second box would hang
// the child until its time-out).
TEST_CHILD(LeakLogAtExit) {
    MemSetHeap(&kLeakyHeap);
    CloseHandle(CreateThread(nullptr, 0, CancelFirstPrompt, nullptr, 0, nullptr));
    return 5;
}

TEST_CHILD(LeakLogSuppressed) {
    MemSetHeap(&kLeakyHeap);
    MemSuppressLeakReport();  // as after a crash report
    return 6;
}

TEST(Mem, LeakLogAtExit) {
    DeleteFileA("MemLeak.log");
    EXPECT_EQ(6u, TestRunChild("LeakLogSuppressed", 20000));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("MemLeak.log"));
    EXPECT_EQ(5u, TestRunChild("LeakLogAtExit", 20000));
    std::string zeros(sizeof(void*) * 2 - 4, '0');
    EXPECT_EQ("offset " + zeros + "1000 size 16 A.cpp:1\r\noffset " + zeros + "2000 size 32 B.cpp:2\r\n",
              ReadFile("MemLeak.log"));
    DeleteFileA("MemLeak.log");
}

TEST(Mem, StatusFromTheSystem) {
    MemStatus status;
    memset(&status, 0xFF, sizeof(status));
    MemGetStatus(&status);
    EXPECT_GT(status.totalPhysical, 0u);
    EXPECT_LE(status.availablePhysical, status.totalPhysical);
    EXPECT_GT(status.totalVirtual, 0u);
    EXPECT_LE(status.availableVirtual, status.totalVirtual);
    EXPECT_LE(status.loadPercent, 100u);
}

TEST(Mem, ObjectsGoThroughTheHeap) {
    static int s_allocs;
    static const MemHeap kCounting = {
        [](size_t size) { ++s_allocs; return malloc(size); }, realloc, RuntimeExpand, RuntimeSize, RuntimeFree,
        nullptr};
    StandIn heap(&kCounting);
    auto* object = new std::string(100, 'x');
    EXPECT_GE(s_allocs, 2);  // the object and its characters
    delete object;
}

namespace {

HWND MakeWindow(DWORD style, DWORD exStyle) {
    static const ATOM atom = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VtMemTest";
        return RegisterClassW(&wc);
    }();
    if (!atom)
        return nullptr;
    return CreateWindowExW(exStyle, L"VtMemTest", L"game", style, 0, 0, 200, 150, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

}  // namespace

TEST(Mem, HideTopmostGameWindow) {
    static const struct {
        DWORD style;
        bool hidden;
    } kCases[] = {{WS_POPUP, true}, {WS_OVERLAPPEDWINDOW, false}};
    // Windows of other test processes on the one desktop would take the
    // activation this test gives its own.
    TestMachineLock desktop(L"VtTestDesktop");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.hidden);
        HWND window = MakeWindow(c.style, WS_EX_TOPMOST);
        ASSERT_NE(nullptr, window);
        ShowWindow(window, SW_SHOW);
        // A window another test shows without the desktop lock can take the
        // activation for a moment: ask again, within a bound that a loaded
        // machine does not reach.
        for (int i = 0; i < 1000 && GetActiveWindow() != window; ++i) {
            SetForegroundWindow(window);
            SetActiveWindow(window);
            Pump();
            if (GetActiveWindow() != window)
                Sleep(20);
        }
        ASSERT_EQ(window, GetActiveWindow());
        RECT before, after;
        GetWindowRect(window, &before);
        HideTopmostGameWindow();
        Pump();
        GetWindowRect(window, &after);
        EXPECT_EQ(!c.hidden, bool(IsWindowVisible(window)));
        EXPECT_EQ(!c.hidden, bool(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST));
        EXPECT_TRUE(EqualRect(&before, &after));  // not moved, not sized
        DestroyWindow(window);
    }
}

// The exception filter: a hung thread moved onto FaultForever ends the
// process with 1; other faults keep their exception code as the exit code;
// a breakpoint is stepped over.
static DWORD WINAPI RunFaultForever(void*) {
    FaultForever();
}

TEST_CHILD(ThreadOnFaultForever) {
    CrashFolderUse();
    HANDLE thread = CreateThread(nullptr, 0, RunFaultForever, nullptr, 0, nullptr);
    WaitForSingleObject(thread, 30000);
    return 3;
}

TEST_CHILD(FilteredAccessViolation) {
    CrashFolderUse();
    *static_cast<volatile int*>(nullptr) = 1;
    return 0;
}

TEST_CHILD(BreakpointSteppedOver) {
    asm volatile("int3\n\tnop\n\t");
    return 7;
}

TEST(Mem, ExceptionFilter) {
    EXPECT_EQ(1u, TestRunChild("ThreadOnFaultForever"));
    EXPECT_EQ(0xC0000005u, TestRunChild("FilteredAccessViolation"));
    EXPECT_EQ(7u, TestRunChild("BreakpointSteppedOver"));
}
