#include "ExeIo.h"
#include "EdError.h"
#include "ExeAddr.h"
#include "ExeBackEnd.h"
#include "ExeTimer.h"
#include "ExeWatchdog.h"
#include "Log.h"
#include "OsLock.h"
#include "OsThread.h"
#include "OsTime.h"
#include "Str.h"
#include "W9xBackEnd.h"
#include <atomic>
#include <cstdlib>

// Written by the static initialiser before any other thread exists, then
// only read.
static ExeBackEndOps s_ops;
static uint32_t s_tlsIndex = kOsTlsNone;
static std::atomic<uint32_t> s_firstUse{1};
static OsLock s_startLock;

const ExeBackEndOps* ExeIoGetBackEndOps() {
    return &s_ops;
}

[[noreturn]] static void FailFormatted(const char* format, uint32_t value, int line) {
    char message[256];
    StrPrintfA(message, sizeof(message), format, value);
    AssertFail(message, __FILE__, line);
}

static void ExeIoInitialize() {
    ASSERT(s_tlsIndex == kOsTlsNone);
    s_tlsIndex = OsTlsAlloc();
    ASSERT(s_tlsIndex != kOsTlsNone);
    OsLockInit(&s_startLock);

    uint16_t granted = 0;
    if (uint32_t error = W9xSocketStartup(&granted))
        FailFormatted("WSAStartup %#x", error, __LINE__);
    if (granted != 0x0101)
        FailFormatted("WSA version %#x", granted, __LINE__);

    ASSERT(!s_ops.startWorkers);
    W9xFillBackEndOps(&s_ops);
}

static const bool s_initialized = (ExeIoInitialize(), true);

void ExeQuit() {
    s_ops.quit();
}

void ExeMainWait() {
    s_ops.mainWait();
}

void ExeSleep(uint32_t ms) {
    s_ops.sleep(ms);
}

void ExeIoStopThreads(uint32_t timeoutMs) {
    s_ops.stopWorkers(timeoutMs);
    ExeTimerStop(timeoutMs);
    ExeAddrStop(timeoutMs);
    WatchdogStop(timeoutMs);
}

// From the runtime's exit list: registered by the first ExeIoStart, so a
// process that never started the executive stops nothing.
static void ExeIoShutdown() {
    // A failure on another thread (a worker completing a request, say) is
    // being reported: its report ends the process, with its own code.
    EdAwaitReport();
    // After a failed assertion on this thread the exit comes here with the
    // failing code's locks still held: waiting for workers could hang.
    if (EdIsReporting())
        return;
    ExeIoStopThreads(kOsWaitForever);
    W9xSocketCleanup();
    OsTlsFree(s_tlsIndex);
    s_tlsIndex = kOsTlsNone;
}

void ExeIoStart() {
    if (s_firstUse.exchange(0))
        atexit(ExeIoShutdown);
    OsLockEnter(&s_startLock);
    s_ops.startWorkers();
    OsLockLeave(&s_startLock);
}

void ExeIoSetNoWait(uint32_t marker) {
    if (s_tlsIndex != kOsTlsNone)
        OsTlsSet(s_tlsIndex, reinterpret_cast<void*>(uintptr_t(marker)));
}

uint32_t ExeIoGetNoWait() {
    return s_tlsIndex == kOsTlsNone ? 0 : uint32_t(uintptr_t(OsTlsGet(s_tlsIndex)));
}

ExeIoError ExeIoMapLastError() {
    uint32_t error = OsGetLastError();
    switch (error) {
    case 0:
        return kExeIoOk;
    case 2:  // file not found
        return kExeIoNotFound;
    case 3:     // path not found
    case 53:    // bad network path
    case 67:    // bad network name
    case 123:   // invalid name
    case 1231:  // network unreachable
    case 1232:  // host unreachable
    case 1351:  // cannot access domain information
        return kExeIoFailed;
    case 5:    // access denied
    case 80:   // file exists
    case 183:  // already exists
        return kExeIoAccessDenied;
    case 32:  // sharing violation
        return kExeIoInUse;
    default:
        LogPrintfA(1, "Unexpected Win32 error [%#x]", error);
        return kExeIoFailed;
    }
}

static const ExeTimerPeriodOps kSystemPeriodOps = {OsTimeGetPeriodRange, OsTimeBeginPeriod, OsTimeEndPeriod};
static const ExeTimerPeriodOps* s_periodOps = &kSystemPeriodOps;

void ExeMainSetPeriodOps(const ExeTimerPeriodOps* ops) {
    s_periodOps = ops ? ops : &kSystemPeriodOps;
}

uint32_t ExeMainRun(void (*startup)(), void (*shutdown)()) {
    ASSERT(startup && shutdown);
    // Sleeps and waits of the game loop are only as fine as the system's
    // timer: ask for 1 ms, within what the device offers. 0: nothing begun.
    uint32_t period = 0;
    uint32_t minimum, maximum;
    if (s_periodOps->range(&minimum, &maximum)) {
        period = minimum > 1 ? minimum : 1;
        if (period > maximum)
            period = maximum;
        if (!period || !s_periodOps->begin(period))
            period = 0;
    }
    startup();
    ExeMainWait();
    shutdown();
    if (period)
        s_periodOps->end(period);
    return 0;
}
