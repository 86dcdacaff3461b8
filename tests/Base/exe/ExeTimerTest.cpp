#include "ExeTimer.h"
#include "CrashFolder.h"
#include "ExeIo.h"
#include "ExePump.h"
#include "ExeThread.h"
#include "ExeTime.h"
#include "Log.h"
#include "OsTime.h"
#include "TestChild.h"
#include "W9xThread.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <string>
#include <vector>

namespace {

// A frozen millisecond clock that only the test moves, so that due times
// are exact. The timer thread's waits are real time, so every move is
// followed by a timer due long ago (which wakes the thread) and a sentinel
// due now (which runs after everything that is due).
std::atomic<uint32_t> s_fakeMs;
uint32_t FakeMs() {
    return s_fakeMs;
}
const ExeTimeSource kFakeClock = {FakeMs, OsTimeCounter, OsTimeCounterFrequency, OsTimeGetSystemFileTime};

bool WaitFor(const std::atomic<int>& value, int wanted) {
    for (int i = 0; i < 30000 && value < wanted; ++i)
        Sleep(1);
    return value >= wanted;
}

// Destroys itself: user is the heap word that holds the timer.
int32_t SelfDestroying(uintptr_t user) {
    auto* slot = reinterpret_cast<HExeTimer*>(user);
    ExeTimerDestroy(*slot, 0);
    delete slot;
    return kExeTimerUnscheduled;
}

std::atomic<int> s_sentinels;
int32_t Sentinel(uintptr_t user) {
    ++s_sentinels;
    return SelfDestroying(user);
}

// Every timer due by the fake clock's present has run when this returns,
// the kick too: one left behind when the test puts the real clock back
// would be due at a fake time that may never come, and the exit check
// would find it scheduled.
void Sync() {
    int before = s_sentinels;
    auto* sentinel = new HExeTimer;
    ExeTimerCreate(sentinel, Sentinel, 0, uintptr_t(sentinel), nullptr);
    auto* kick = new HExeTimer;
    ExeTimerCreate(kick, Sentinel, -0x40000000, uintptr_t(kick), nullptr);
    ASSERT_TRUE(WaitFor(s_sentinels, before + 2));
}

class ExeTimerTest : public testing::Test {
protected:
    // The timer thread reads the clock whenever it likes: the clock source
    // is swapped only while no test of the suite runs, so that the thread
    // never mixes a reading of one source with due times of the other.
    static void SetUpTestSuite() {
        s_fakeMs = 0xFF70;
        ExeTimeSetSource(&kFakeClock);
    }
    static void TearDownTestSuite() { ExeTimeSetSource(nullptr); }
    void SetUp() override {
        // Every test starts 143 ms below the wrap of the clock.
        s_fakeMs = 0xFF70;
        m_start = ExeTimeGetMs();
        ASSERT_EQ(0xFFFFFF71u, m_start);
    }
    void Advance(uint32_t ms) {
        s_fakeMs += ms;
        Sync();
    }
    uint32_t m_start = 0;
};

// A callback that answers from a script of intervals, counting its runs.
struct Scripted {
    std::vector<int32_t> answers;  // the last one repeats
    std::atomic<int> runs{0};
};
int32_t RunScript(uintptr_t user) {
    auto* s = reinterpret_cast<Scripted*>(user);
    size_t i = size_t(s->runs);
    ++s->runs;
    return s->answers[i < s->answers.size() ? i : s->answers.size() - 1];
}

}  // namespace

namespace {
struct Where {
    std::wstring thread;
    void* slots = nullptr;
    std::atomic<int> done{0};
};
void NoteWhere(Where* where) {
    where->slots = ExeThreadGetSlots();
    List* list = ExeThreadListLock();
    for (auto* info = ListFirstAs<ExeThreadInfo>(list); info; info = ListNextAs(list, info))
        if (GetThreadId(info->handle) == GetCurrentThreadId())
            where->thread = info->name;
    ExeThreadListUnlock();
    ++where->done;
}
int32_t RecordWhere(uintptr_t user) {
    NoteWhere(reinterpret_cast<Where*>(user));
    return kExeTimerUnscheduled;
}
void RecordFinalWhere(uintptr_t user) {
    NoteWhere(reinterpret_cast<Where*>(user));
}
}  // namespace

TEST_F(ExeTimerTest, RunsOnTheTimerThreadWithItsPropertySet) {
    Where where;
    int slots = 0;
    HExeTimer timer = nullptr;
    ExeTimerCreate(&timer, RecordWhere, 0, uintptr_t(&where), &slots);
    ASSERT_NE(nullptr, timer);
    ASSERT_TRUE(WaitFor(where.done, 1));
    EXPECT_EQ(L"ExeTimer", where.thread);
    EXPECT_EQ(&slots, where.slots);
    ExeTimerDestroy(timer, 0);
}

// The final callback belongs to the timer's end: once, on the timer thread
// with the timer's property set, and never before the destroy. A destroyed
// timer that was still scheduled does not run again.
TEST_F(ExeTimerTest, FinalCallbackRunsOnceWhenTheDestroyedTimerGoes) {
    Where where;
    int slots = 0;
    HExeTimer timer = nullptr;
    ExeTimerCreate(&timer, RecordWhere, 1000, uintptr_t(&where), &slots, RecordFinalWhere);
    Sync();
    EXPECT_EQ(0, where.done);
    ExeTimerDestroy(timer, 0);
    ASSERT_TRUE(WaitFor(where.done, 1));
    EXPECT_EQ(L"ExeTimer", where.thread);
    EXPECT_EQ(&slots, where.slots);
    Advance(2000);
    EXPECT_EQ(1, where.done);  // neither the callback nor the final callback again
}

TEST_F(ExeTimerTest, ZeroRunsAgainAtOnceAndMinusOneLeavesItUnscheduled) {
    Scripted script{{0, 0, 0, kExeTimerUnscheduled}};
    HExeTimer timer;
    ExeTimerCreate(&timer, RunScript, 0, uintptr_t(&script), nullptr);
    // The clock stands still: only "at once" can run it again. A rerun is
    // queued behind timers already due in the same millisecond, so the
    // sentinel of Sync may come between the runs: wait for the fourth.
    ASSERT_TRUE(WaitFor(script.runs, 4));
    Sync();
    EXPECT_EQ(4, script.runs);
    Advance(1000000);
    EXPECT_EQ(4, script.runs);
    // Still allocated: it can be scheduled again.
    ExeTimerSet(timer, 10, 0);
    Advance(9);
    EXPECT_EQ(4, script.runs);
    Advance(1);
    EXPECT_EQ(5, script.runs);
    ExeTimerDestroy(timer, 0);
}

TEST_F(ExeTimerTest, NegativeSleepWaitsTwoMinutesAndIsLoggedOnce) {
    LogReader* reader = LogReaderOpen(0);
    Scripted script{{-5, -5, kExeTimerUnscheduled}};
    HExeTimer timer;
    ExeTimerCreate(&timer, RunScript, 0, uintptr_t(&script), nullptr);
    Sync();
    EXPECT_EQ(1, script.runs);
    Advance(119999);
    EXPECT_EQ(1, script.runs);
    Advance(1);
    EXPECT_EQ(2, script.runs);
    Advance(120000);
    EXPECT_EQ(3, script.runs);
    // ExeTimerSet takes a negative delay the same way, and the timer was
    // already named.
    ExeTimerSet(timer, -2, 0);
    Advance(119999);
    EXPECT_EQ(3, script.runs);
    Advance(1);
    EXPECT_EQ(4, script.runs);
    ExeTimerDestroy(timer, 0);

    char expected[64];
    _snprintf(expected, sizeof(expected), "ExeTimer: negative sleep from %p", reinterpret_cast<void*>(RunScript));
    std::wstring wide(expected, expected + strlen(expected));
    int lines = 0, level = 0;
    while (const wchar_t* line = LogReaderNext(reader, &level)) {
        if (wcsstr(line, L"negative sleep")) {
            ++lines;
            EXPECT_EQ(wide, line);
            EXPECT_EQ(2, level);
        }
    }
    EXPECT_EQ(1, lines);
    LogReaderClose(reader);
}

namespace {
std::vector<char> s_order;
int32_t RecordOrder(uintptr_t user) {
    s_order.push_back(char(user));
    return kExeTimerUnscheduled;
}
}  // namespace

TEST_F(ExeTimerTest, DueTimesOrderAcrossTheWrapOfTheClock) {
    s_order.clear();
    HExeTimer a, b, c;
    ExeTimerCreate(&a, RecordOrder, 300, 'a', nullptr);  // due after the wrap
    ExeTimerCreate(&b, RecordOrder, 100, 'b', nullptr);  // before it
    ExeTimerCreate(&c, RecordOrder, 200, 'c', nullptr);  // after it
    Advance(150);
    EXPECT_EQ("b", std::string(s_order.begin(), s_order.end()));
    Advance(100);
    EXPECT_LT(ExeTimeGetMs(), 0x1000u);  // the clock has wrapped
    EXPECT_EQ("bc", std::string(s_order.begin(), s_order.end()));
    Advance(100);
    EXPECT_EQ("bca", std::string(s_order.begin(), s_order.end()));
    for (HExeTimer t : {a, b, c})
        ExeTimerDestroy(t, 0);
}

TEST_F(ExeTimerTest, OnlyEarlierKeepsTheSoonerDueTime) {
    Scripted script{{kExeTimerUnscheduled}};
    HExeTimer timer;
    ExeTimerCreate(&timer, RunScript, 100, uintptr_t(&script), nullptr);
    ExeTimerSet(timer, kExeTimerUnscheduled, kExeTimerOnlyEarlier);  // stays scheduled
    ExeTimerSet(timer, 200, kExeTimerOnlyEarlier);                   // later: ignored
    Advance(100);
    EXPECT_EQ(1, script.runs);

    ExeTimerSet(timer, 50, 0);
    ExeTimerSet(timer, 20, kExeTimerOnlyEarlier);  // sooner: taken
    Advance(20);
    EXPECT_EQ(2, script.runs);

    ExeTimerSet(timer, 50, 0);
    ExeTimerSet(timer, 80, 0);  // without the flag a later time is taken
    Advance(50);
    EXPECT_EQ(2, script.runs);
    Advance(30);
    EXPECT_EQ(3, script.runs);

    ExeTimerSet(timer, 10, 0);
    ExeTimerSet(timer, kExeTimerUnscheduled, 0);
    Advance(1000);
    EXPECT_EQ(3, script.runs);
    ExeTimerDestroy(timer, 0);
}

namespace {
struct Destroyer {
    HExeTimer self = nullptr;
    HExeTimer victim = nullptr;  // destroyed with a wait from inside the callback
    std::atomic<int> returned{0};
};
int32_t DestroyWithWait(uintptr_t user) {
    auto* d = reinterpret_cast<Destroyer*>(user);
    if (d->victim) {
        ExeTimerDestroy(d->victim, kExeTimerWait);
        ++d->returned;
    }
    return kExeTimerUnscheduled;
}
}  // namespace

TEST_F(ExeTimerTest, DestroyWithWaitOnTheTimerThreadReturns) {
    // Its own timer, and another timer of the same function: both would
    // wait for the running callback, that is, for the caller itself.
    Destroyer own;
    ExeTimerCreate(&own.self, DestroyWithWait, kExeTimerUnscheduled, uintptr_t(&own), nullptr);
    own.victim = own.self;
    ExeTimerSet(own.self, 0, 0);
    EXPECT_TRUE(WaitFor(own.returned, 1));

    Destroyer other, killer;
    ExeTimerCreate(&other.self, DestroyWithWait, kExeTimerUnscheduled, uintptr_t(&other), nullptr);
    killer.victim = other.self;
    ExeTimerCreate(&killer.self, DestroyWithWait, 0, uintptr_t(&killer), nullptr);
    EXPECT_TRUE(WaitFor(killer.returned, 1));
    ExeTimerDestroy(killer.self, 0);
}

namespace {
HANDLE s_release;
std::atomic<int> s_inside;
int32_t BlockUntilReleased(uintptr_t) {
    ++s_inside;
    WaitForSingleObject(s_release, INFINITE);
    return kExeTimerUnscheduled;
}
std::atomic<int> s_destroyReturned;
uint32_t DestroyFromAnotherThread(ExeThreadInfo* info) {
    ExeTimerDestroy(static_cast<HExeTimer>(info->data), kExeTimerWait);
    ++s_destroyReturned;
    return 0;
}
}  // namespace

TEST_F(ExeTimerTest, DestroyWithWaitElsewhereWaitsForTheRunningCallback) {
    s_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HExeTimer timer;
    ExeTimerCreate(&timer, BlockUntilReleased, 0, 0, nullptr);
    ASSERT_TRUE(WaitFor(s_inside, 1));
    uint32_t waits = ExeTimerGetDestroyWaits();
    void* thread = ExeThreadCreate(DestroyFromAnotherThread, timer, L"Destroyer");
    for (int i = 0; i < 30000 && ExeTimerGetDestroyWaits() == waits; ++i)
        Sleep(1);
    EXPECT_NE(waits, ExeTimerGetDestroyWaits());  // the destroyer found the callback running
    EXPECT_EQ(0, s_destroyReturned);
    SetEvent(s_release);
    ExeThreadWaitClose(thread);
    EXPECT_EQ(1, s_destroyReturned);
    CloseHandle(s_release);
}

// Children. Exit codes: 0, or 10 + n when the n-th check failed.
namespace {
uint32_t NoWish(uint32_t, uint32_t) {
    return kExePumpNoWish;
}
uint32_t Sixteen(uint32_t, uint32_t) {
    return 16;
}
uint32_t AtOnce(uint32_t, uint32_t) {
    return 0;
}
int32_t Never(uintptr_t) {
    return kExeTimerUnscheduled;
}
}  // namespace

TEST_CHILD(TimerLeftAtExit) {
    CrashFolderUse();
    ExeIoStart();
    HExeTimer timer;
    ExeTimerCreate(&timer, Never, 100000, 0, nullptr);
    return 0;
}

TEST_CHILD(PumpLeftAtExit) {
    CrashFolderUse();
    ExePumpRegister(NoWish);
    return 0;
}

TEST_CHILD(TimersAndPumpsGoneAtExit) {
    CrashFolderUse();
    HExeTimer timer;
    ExeTimerCreate(&timer, Never, 100000, 0, nullptr);
    ExePumpRegister(NoWish);
    ExePumpUnregister(NoWish);
    ExeTimerDestroy(timer, kExeTimerWait);
    return 0;
}

// Never started the executive: its exit runs no clean-up, so nothing is
// checked either.
TEST_CHILD(TimerWithoutTheExecutive) {
    CrashFolderUse();
    HExeTimer timer;
    ExeTimerCreate(&timer, Never, 100000, 0, nullptr);
    return 0;
}

TEST(ExeTimer, ExitAssertsOnATimerOrPumpLeftBehind) {
    std::wstring folder = CrashFolderMake(L"timer-exit");
    EXPECT_EQ(0u, TestRunChild("TimersAndPumpsGoneAtExit"));
    EXPECT_EQ(0u, TestRunChild("TimerWithoutTheExecutive"));
    EXPECT_FALSE(CrashFolderHas(folder, L"Brimvale.log"));
    EXPECT_EQ(1u, TestRunChild("TimerLeftAtExit"));
    EXPECT_EQ(1u, TestRunChild("PumpLeftAtExit"));
    std::string log = CrashFolderRead(folder, L"Brimvale.log");
    EXPECT_EQ(2u, CrashCount(log, "ExeTimer.cpp(")) << log.substr(0, 300);
}

TEST_CHILD(RunPumpsAnswersTheSmallestWait) {
    if (ExeRunPumps(0, 1) != kExePumpNoWish)
        return 11;
    // Registered in this order; unregistering moves the last into the gap.
    ExePumpRegister(Sixteen);
    ExePumpRegister(NoWish);
    if (ExeRunPumps(0, 1) != 16)
        return 12;
    ExePumpRegister(AtOnce);
    if (ExeRunPumps(0, 1) != 0)
        return 13;
    ExePumpUnregister(Sixteen);
    ExePumpUnregister(AtOnce);
    if (ExePumpCount() != 1 || ExeRunPumps(0, 1) != kExePumpNoWish)
        return 14;
    ExePumpUnregister(NoWish);
    ExePumpUnregister(NoWish);  // not registered: ignored
    return ExePumpCount() == 0 ? 0 : 15;
}

TEST(ExePump, RunPumpsAnswersTheSmallestWait) {
    EXPECT_EQ(0u, TestRunChild("RunPumpsAnswersTheSmallestWait"));
}

namespace {
// Counts only the runs of this test's own calls: the workers run the
// registry too, as worker 1 or 2.
constexpr uint32_t kTestWorker = 99;
std::atomic<int> s_counted;
uint32_t Counted(uint32_t, uint32_t worker) {
    if (worker == kTestWorker)
        ++s_counted;
    return kExePumpNoWish;
}
uint32_t CountedTwelve(uint32_t now, uint32_t worker) {
    Counted(now, worker);
    return 12;
}
}  // namespace

// The registry grows with its pumps; each of them runs once per run.
TEST_CHILD(ManyPumps) {
    CrashFolderUse();
    const int kPumps = 40;
    for (int i = 0; i < kPumps; ++i)
        ExePumpRegister(i == kPumps - 1 ? CountedTwelve : Counted);
    if (ExePumpCount() != kPumps)
        return 11;
    if (ExeRunPumps(0, kTestWorker) != 12 || s_counted != kPumps)
        return 12;
    for (int i = 0; i < kPumps; ++i)
        ExePumpUnregister(i == kPumps - 1 ? CountedTwelve : Counted);
    return ExePumpCount() == 0 ? 0 : 13;
}

TEST(ExePump, RegistryGrowsWithItsPumps) {
    CrashFolderMake(L"many-pumps");
    EXPECT_EQ(0u, TestRunChild("ManyPumps"));
}

// A worker that has run the pumps may not block outside them: it would
// stall the game loop. (Any other thread may: see the destroy above.)
namespace {
HANDLE s_blockOther;
std::atomic<int> s_otherBlocked;

class CallsBack : public W9xRequestOwner {
public:
    void (*run)() = nullptr;
    void Run(void*, OsLock* queueLock, uint32_t) override {
        OsLockLeave(queueLock);
        run();
    }
    void Complete(void*) override {}
};

std::atomic<int> s_pumpRuns;
CallsBack* s_waiting;
uint32_t QueueAWaitingRequest(uint32_t, uint32_t) {
    ExePumpUnregister(QueueAWaitingRequest);
    ++s_pumpRuns;
    W9xQueueRequest(s_waiting, nullptr);
    return kExePumpNoWish;
}

HExeTimer s_timer;
void DestroyTheTimerWithWait() {
    ExeTimerDestroy(s_timer, kExeTimerWait);
}
}  // namespace

TEST_CHILD(WorkerOutsideItsPumpWaits) {
    CrashFolderUse();
    s_blockOther = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ExeTimerCreate(&s_timer, Never, kExeTimerUnscheduled, 0, nullptr);
    ExeIoStart();
    // One worker is kept busy, so the other both runs the pump and then
    // takes the request that the pump queued.
    auto* blocker = new CallsBack;
    blocker->run = [] {
        ++s_otherBlocked;
        WaitForSingleObject(s_blockOther, INFINITE);
    };
    W9xQueueRequest(blocker, nullptr);
    while (!s_otherBlocked)
        Sleep(1);
    s_waiting = new CallsBack;
    s_waiting->run = DestroyTheTimerWithWait;
    ExePumpRegister(QueueAWaitingRequest);
    auto* wake = new CallsBack;
    wake->run = [] {};
    W9xQueueRequest(wake, nullptr);
    Sleep(30000);
    return 11;  // the assertion should have ended the process
}

TEST(ExeTimer, AssertCanWaitOnAWorkerOutsideItsPump) {
    std::wstring folder = CrashFolderMake(L"can-wait");
    EXPECT_EQ(1u, TestRunChild("WorkerOutsideItsPumpWaits"));
    std::string log = CrashFolderRead(folder, L"Brimvale.log");
    EXPECT_EQ(0u, log.find("*--> Crash <--*\r\nAssertion: AssertCanWait\r\n")) << log.substr(0, 300);
    EXPECT_NE(std::string::npos, log.find("ExePump.cpp("));
}
