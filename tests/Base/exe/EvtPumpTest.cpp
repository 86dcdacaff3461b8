#include "EvtTestSupport.h"
#include "CrashFolder.h"
#include "EdError.h"
#include "ExeIo.h"
#include "ExePump.h"
#include "OsTime.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <string>

// The event system's process-wide state (the quit flag is never cleared)
// makes every scenario a child process of its own. A child answers 0, or
// the line of the first check that failed.
#define CHECK(cond)           \
    do {                      \
        if (!(cond))          \
            return __LINE__;  \
    } while (0)

namespace {

// The executive as the pump sees it, driven by hand.
struct FakeExecutive {
    int registered, unregistered, quits;
    std::string sleeps;
} s_exe;

uint32_t s_ms;  // the fake system millisecond clock
uint32_t FakeMs() { return s_ms; }
// The fake clock of frame pacing, in microseconds: it moves only while the
// worker sleeps, so a frame's period never ends between two calls of a
// test, however slow the machine. A sleep of n ms moves it n + 1 ms (a
// yield takes one), whole milliseconds that never leave a period's last
// quarter millisecond to spin out.
uint64_t s_us;
uint64_t FakeFrameCounter() { return s_us; }
uint64_t FakeFrameFrequency() { return 1000000; }
uint64_t RealCounter() { return OsTimeCounter(); }
uint64_t RealFrequency() { return OsTimeCounterFrequency(); }
uint64_t FakeFileTime() { return 0x01D0000000000000ull; }
const ExeTimeSource kFakeClock = {FakeMs, RealCounter, RealFrequency, FakeFileTime};

const EvtExecutiveOps kFakeOps = {
    [](uint32_t (*)(uint32_t, uint32_t)) { ++s_exe.registered; },
    [](uint32_t (*)(uint32_t, uint32_t)) { ++s_exe.unregistered; },
    [] { ++s_exe.quits; },
    [](uint32_t ms) {
        s_exe.sleeps += std::to_string(ms);
        s_us += 1000ull * (ms + 1);
    },
};

// Starting the clock at 0x12345678 makes its first reading 0xFFFF5679:
// 43,399 ms below 2^32, so the tests cross the wrap.
void UseFakes(uint32_t systemMs = 0x12345678) {
    s_ms = systemMs;
    s_us = 1000000000000ull;
    ExeTimeSetSource(&kFakeClock);
    EvtSetFrameClock(FakeFrameCounter, FakeFrameFrequency);
    EvtSetExecutiveOps(&kFakeOps);
}

std::string s_log;
std::vector<uint32_t> s_steps;
EvtStartHeader s_header;
std::string s_record;

void LogStep(const EvtInfo* info, const void* payload) {
    uint32_t dt;
    memcpy(&dt, payload, 4);
    s_steps.push_back(dt);
}

void MainStart(const EvtInfo* info, const void* payload) {
    memcpy(&s_header, payload, 16);
    s_record.assign(static_cast<const char*>(payload) + 16, info->size - 16);
    s_log += "start;";
    EvtHookEvent(kEvtTimeStep, LogStep, 0);
}

TEST_CHILD(EvtPumpMainContext) {
    UseFakes();
    EvtSetFrameRate(60);
    CHECK(EvtGetFramePeriodUs() == 16666);
    EvtSetFrameRate(0);
    CHECK(EvtGetFramePeriodUs() == 0);
    EvtContext* main = EvtStart(MainStart, 5, "abcde", nullptr);
    CHECK(s_exe.registered == 1);
    uint32_t created = main->createdMs;
    CHECK(created == 0xFFFF5679u);
    // First turn: the start event with its header and record.
    CHECK(EvtPump(created, 1) == 0);
    CHECK(s_log == "start;");
    CHECK(s_header.fileTime == FakeFileTime() && s_header.clockMs == created && s_header.recordSize == 5);
    CHECK(s_record == "abcde");
    CHECK(main->pinnedWorker == 1);
    // Pinned: the other worker runs nothing.
    CHECK(EvtPump(created + 10, 2) == 1);
    CHECK(s_steps.empty());
    // Unpaced: every call runs a turn. The steps cross 2^32; a step of 20
    // minutes is cut to 10.
    CHECK(EvtPump(created + 50000, 1) == 0);
    CHECK(EvtPump(created + 50000, 1) == 0);
    CHECK(EvtPump(created + 50000 + 1200000, 1) == 0);
    CHECK(s_steps == std::vector<uint32_t>({50000, 0, 600000}));
    // A clock that went back: no turn is due, and a turn run then steps 0.
    uint32_t last = main->lastTurnMs;
    CHECK(EvtPump(last - 5, 1) == 0);
    CHECK(s_steps.size() == 3);
    CHECK(EvtTurn(main, last - 5) == 1);
    CHECK(s_steps.size() == 4 && s_steps[3] == 0);
    ExeThreadSetSlots(nullptr);
    // Paced: right after a frame the worker sleeps itself and returns no
    // wait.
    EvtSetFrameRate(1);
    s_exe.sleeps.clear();
    main->frameStamp = s_us;
    CHECK(EvtPump(last, 1) == 0);
    CHECK(s_steps.size() == 4);
    CHECK(s_exe.sleeps == "0");
    EvtSetFrameRate(60);
    // A frame whose period is over runs at once; the next is due at most a
    // period later (less what the turn took), and until then the worker
    // sleeps 1 ms per call.
    main->frameStamp = s_us - FakeFrameFrequency();
    CHECK(EvtPump(last, 1) == 0);
    CHECK(s_steps.size() == 5);
    int32_t ahead = ExeTimeDiff(uint32_t(main->runLink.key), last);
    CHECK(ahead >= 0 && ahead <= 16);
    main->runLink.key = int32_t(last + 16);  // the only queued context: its place stays
    s_exe.sleeps.clear();
    CHECK(EvtPump(last, 1) == 0);
    CHECK(s_steps.size() == 5);
    CHECK(s_exe.sleeps == "1");
    // Ending the last context unregisters the pump and ends the main wait.
    EvtRequestQuit();
    // The shutdown turn waits for its frame like any other.
    for (int i = 0; i < 1000000 && !s_exe.quits; ++i)
        CHECK(EvtPump(last, 1) == 0);
    CHECK(s_exe.quits == 1 && s_exe.unregistered == 1);
    // Quitting: no new context is run.
    EvtContext* late = EvtContextCreate(0, MainStart, 0, nullptr, nullptr);
    CHECK(EvtContextQueue(late) == 0);
    return 0;
}

TEST(EvtPump, MainContextPacingPinningAndSteps) { EXPECT_EQ(0u, TestRunChild("EvtPumpMainContext")); }

TEST_CHILD(EvtPumpQuitWithoutContext) {
    UseFakes();
    EvtRequestQuit();
    CHECK(s_exe.quits == 1);
    return 0;
}

TEST(EvtPump, QuitWithNoContextEndsTheMainWaitAtOnce) {
    EXPECT_EQ(0u, TestRunChild("EvtPumpQuitWithoutContext"));
}

void StartA(const EvtInfo*, const void*) { s_log += "A"; }
void StartB(const EvtInfo*, const void*) { s_log += "B"; }
std::vector<uint32_t> s_fired;
void TimerFired(const EvtInfo*, const void* payload) {
    uint32_t data;
    memcpy(&data, payload, 4);
    s_fired.push_back(data);
}
void StartWithTimer(const EvtInfo*, const void*) {
    s_log += "T";
    EvtTimerCreate(TimerFired, 9, 0.005f);
}

TEST_CHILD(EvtPumpOtherContexts) {
    UseFakes();
    uint32_t now = ExeTimeGetMs();
    // Equal due times: the context queued first runs first.
    EvtContext* b = EvtContextCreate(0, StartB, 0, nullptr, nullptr);
    EvtContext* a = EvtContextCreate(0, StartA, 0, nullptr, nullptr);
    CHECK(EvtContextQueue(b) && EvtContextQueue(a));
    CHECK(b->runLink.key == a->runLink.key);
    CHECK(EvtContextBefore(b, a) && !EvtContextBefore(a, b));  // equal due times: queued first, first
    // Each waits 600,000 ms after its start; the pump asks back within 16.
    CHECK(EvtPump(0, 1) == 16);
    CHECK(s_log == "BA");
    // A timer 5 ms ahead, due across the wrap of the clock.
    s_ms += 0xFFFFFFFEu - now;  // the clock now reads 2^32 - 2
    EvtContext* c = EvtContextCreate(0, StartWithTimer, 0, nullptr, nullptr);
    CHECK(c->lastTurnMs == 0xFFFFFFFEu);
    CHECK(EvtContextQueue(c));
    CHECK(EvtPump(0, 1) == 5);
    CHECK(s_log == "BAT");
    CHECK(uint32_t(c->runLink.key) == 3u);
    // Due 3 ms after the wrap, it comes before the others, due ten minutes
    // after their start, although its key is the smaller number.
    CHECK(uint32_t(a->runLink.key) > 3u && EvtContextBefore(c, a) && !EvtContextBefore(a, c));
    s_ms += 4;
    CHECK(EvtPump(0, 1) == 1);
    CHECK(s_fired.empty());
    s_ms += 1;
    CHECK(EvtPump(0, 1) == 16);
    CHECK(s_fired == std::vector<uint32_t>({9}));
    // A post wakes a context at once.
    CHECK(EvtPost(a, 1, 2, "x", 1) == 1);
    CHECK(uint32_t(a->runLink.key) == ExeTimeGetMs());
    // Ending: every context ends on its next turn and the last one ends
    // the main wait once.
    EvtRequestQuit();
    CHECK(EvtPump(0, 1) == kExePumpNoWish);
    CHECK(s_exe.quits == 1 && s_exe.unregistered == 1);
    return 0;
}

TEST(EvtPump, OtherContextsByDueTimeAndSequenceAcrossTheWrap) {
    EXPECT_EQ(0u, TestRunChild("EvtPumpOtherContexts"));
}

EvtContext* s_other;
void MainEnds(const EvtInfo*, const void*) { EvtPostShutdown(); }
bool s_hookRan;

TEST_CHILD(EvtPumpMainEndsAll) {
    UseFakes();
    s_other = EvtContextCreate(0, StartA, 0, nullptr, nullptr);
    CHECK(EvtContextQueue(s_other));
    EvtContext* main = EvtStart(MainEnds, 0, nullptr, nullptr);
    EvtSetMainExitHook([] { s_hookRan = true; });
    uint32_t now = main->createdMs;
    for (int i = 0; i < 10 && !s_exe.quits; ++i)
        EvtPump(now, 1);
    CHECK(s_hookRan);
    CHECK(s_exe.quits == 1 && s_exe.unregistered == 1 && s_exe.registered == 1);
    return 0;
}

TEST(EvtPump, EndingTheMainContextEndsEveryContext) { EXPECT_EQ(0u, TestRunChild("EvtPumpMainEndsAll")); }

void Crash(const EvtInfo*, const void*) {
    EvtSetMapId(7);
    *static_cast<volatile int*>(nullptr) = 1;
}

TEST_CHILD(EvtPumpCrashInTurn) {
    CrashFolderUse();
    UseFakes();
    EvtContext* main = EvtStart(Crash, 0, nullptr, nullptr);
    // 1 h 2 min 3 s after creation.
    EvtPump(main->createdMs + 3723000, 1);
    return 0;
}

TEST(EvtPump, CrashInATurnAddsTheGameContextSection) {
    std::wstring folder = CrashFolderMake(L"evt");
    // The system ends the process with the access violation's code.
    EXPECT_EQ(0xC0000005u, TestRunChild("EvtPumpCrashInTurn"));
    std::string log = CrashFolderRead(folder, L"Brimvale.log");
    EXPECT_NE(std::string::npos, log.find("Game Context")) << log;
    EXPECT_NE(std::string::npos, log.find("MapId: 7\r\nFlags: 0x41\r\nElapsedTime: 01:02:03\r\n")) << log;
}

// The real executive: the workers run the pump, the main thread waits.
uint32_t s_worker;
void RealStart(const EvtInfo* info, const void*) {
    s_worker = EvtGetContext() && info->size == 16 + 4 ? 1 : 0;
    EvtPostShutdown();
}

TEST_CHILD(EvtPumpOnTheWorkers) {
    EvtStart(RealStart, 4, "abcd", nullptr);
    ExeMainWait();
    CHECK(s_worker == 1);
    return 0;
}

TEST(EvtPump, RunsOnTheWorkersAndEndsTheMainWait) { EXPECT_EQ(0u, TestRunChild("EvtPumpOnTheWorkers")); }

TEST(EvtPumpDeathTest, Misuse) {
    EXPECT_EXIT(EvtStart(nullptr, 0, nullptr, nullptr), testing::ExitedWithCode(1), "/EvtApi\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(EvtPump(0, 0), testing::ExitedWithCode(1), "/EvtApi\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(
        {
            ExeThreadSetSlots(PropContextCreate(kPropInteractive | kPropNoCreate));
            EvtStart(StartA, 0, nullptr, nullptr);
        },
        testing::ExitedWithCode(1), "/EvtApi\\.cpp\\(\\d+\\)");
}

}  // namespace
