#include "W9xThread.h"
#include "CrashFolder.h"
#include "ExeIo.h"
#include "ExePump.h"
#include "OsLocal.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <vector>

namespace {

// Records the order in which its requests start, taking its own lock before
// it leaves the queue lock as every owner must.
class Recorder : public W9xRequestOwner {
public:
    explicit Recorder(std::atomic<int>* destroyed = nullptr) : m_destroyed(destroyed) { OsLockInit(&m_lock); }
    ~Recorder() override {
        OsLockDelete(&m_lock);
        if (m_destroyed)
            ++*m_destroyed;
    }
    void Run(void*, OsLock* queueLock, uint32_t id) override {
        OsLockEnter(&m_lock);
        OsLockLeave(queueLock);
        ran.push_back(id);
        threads.push_back(GetCurrentThreadId());
        OsLockLeave(&m_lock);
    }
    void Complete(void*) override { ++completed; }

    std::vector<uint32_t> ran;
    std::vector<DWORD> threads;
    std::atomic<int> completed{0};

private:
    OsLock m_lock;
    std::atomic<int>* m_destroyed;
};

// Holds a worker in Run until released.
class Blocker : public W9xRequestOwner {
public:
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> entered{0};
    ~Blocker() override { CloseHandle(release); }
    void Run(void*, OsLock* queueLock, uint32_t) override {
        OsLockLeave(queueLock);
        ++entered;
        WaitForSingleObject(release, INFINITE);
    }
    void Complete(void*) override {}
};

bool WaitFor(const std::atomic<int>& value, int wanted) {
    for (int i = 0; i < 30000 && value < wanted; ++i)
        Sleep(1);
    return value >= wanted;
}

}  // namespace

TEST(W9xThread, RequestsOfOneOwnerRunInQueueOrder) {
    ExeIoStart();
    std::atomic<int> destroyed{0};
    auto* owner = new Recorder(&destroyed);
    std::vector<uint32_t> ids;
    for (int i = 0; i < 200; ++i)
        ids.push_back(W9xQueueRequest(owner, nullptr));
    // Two workers take the requests in queue order, but one may finish
    // after a later one: every request is waited for.
    for (uint32_t id : ids)
        EXPECT_EQ(1u, W9xWaitRequest(id, 20000));
    EXPECT_EQ(200, owner->completed);
    EXPECT_EQ(ids, owner->ran);
    // Each request held a reference; the creator's is the last.
    EXPECT_EQ(0, destroyed);
    W9xRequestOwnerRelease(owner);
    EXPECT_EQ(1, destroyed);
}

TEST(W9xThread, WaitingForRequests) {
    ExeIoStart();
    // Both workers held, so that a third request stays pending.
    auto* blocker = new Blocker;
    uint32_t held[2] = {W9xQueueRequest(blocker, nullptr), W9xQueueRequest(blocker, nullptr)};
    ASSERT_TRUE(WaitFor(blocker->entered, 2));
    auto* owner = new Recorder;
    uint32_t pending = W9xQueueRequest(owner, nullptr);

    EXPECT_EQ(0u, W9xWaitRequest(pending, 0));
    EXPECT_EQ(0u, W9xWaitRequest(held[0], 0));  // running counts as not done
    EXPECT_EQ(0u, W9xWaitRequest(pending, 20));
    EXPECT_EQ(1u, W9xWaitRequest(pending + 1000000, 0));  // never issued
    EXPECT_EQ(0, owner->completed);

    SetEvent(blocker->release);
    EXPECT_EQ(1u, W9xWaitRequest(pending, INFINITE));
    EXPECT_EQ(1, owner->completed);
    EXPECT_EQ(1u, W9xWaitRequest(held[0], INFINITE));
    EXPECT_EQ(1u, W9xWaitRequest(held[1], INFINITE));
    W9xRequestOwnerRelease(owner);
    W9xRequestOwnerRelease(blocker);
}

TEST(W9xThread, RequestIdsSkipZero) {
    ExeIoStart();
    auto* owner = new Recorder;
    W9xRequestSetLastId(0xfffffffeu);
    EXPECT_EQ(0xffffffffu, W9xQueueRequest(owner, nullptr));
    EXPECT_EQ(1u, W9xQueueRequest(owner, nullptr));
    EXPECT_EQ(2u, W9xQueueRequest(owner, nullptr));
    EXPECT_EQ(1u, W9xWaitRequest(2, INFINITE));
    EXPECT_EQ(1u, W9xWaitRequest(1, INFINITE));
    EXPECT_EQ(1u, W9xWaitRequest(0xffffffffu, INFINITE));
    EXPECT_EQ(3, owner->completed);
    W9xRequestOwnerRelease(owner);
}

namespace {
std::atomic<int> s_pumpRuns;
std::atomic<int> s_stopPump;
std::atomic<DWORD> s_pumpThread;
std::atomic<uint32_t> s_pumpWorker;
std::atomic<int> s_pumpMoved;

// Asks to run again at once until told to stop.
uint32_t Spinner(uint32_t, uint32_t worker) {
    DWORD self = GetCurrentThreadId();
    if (!s_pumpRuns) {
        s_pumpThread = self;
        s_pumpWorker = worker;
    } else if (s_pumpThread != self || s_pumpWorker != worker) {
        ++s_pumpMoved;
    }
    ++s_pumpRuns;
    if (s_stopPump) {
        ExePumpUnregister(Spinner);
        return kExePumpNoWish;
    }
    return 0;
}
}  // namespace

TEST(W9xThread, GateHolderRunsThePumpsTheOtherCompletesRequests) {
    ExePumpRegister(Spinner);
    auto* owner = new Recorder;
    // Wakes a worker, which takes the gate and keeps it.
    uint32_t first = W9xQueueRequest(owner, nullptr);
    ASSERT_TRUE(WaitFor(s_pumpRuns, 1));
    std::vector<uint32_t> ids{first};
    for (int i = 0; i < 20; ++i)
        ids.push_back(W9xQueueRequest(owner, nullptr));
    for (uint32_t id : ids)
        EXPECT_EQ(1u, W9xWaitRequest(id, INFINITE));
    int runsWhileCompleting = s_pumpRuns;
    s_stopPump = 1;
    for (int i = 0; i < 30000 && ExePumpCount(); ++i)
        Sleep(1);
    EXPECT_EQ(0u, ExePumpCount());

    EXPECT_EQ(ids, owner->ran);
    // The first request may have been taken before the pump first ran;
    // every later one came while a worker held the gate.
    for (size_t i = 1; i < owner->threads.size(); ++i)
        EXPECT_NE(s_pumpThread.load(), owner->threads[i]);
    EXPECT_GT(runsWhileCompleting, 1);
    EXPECT_EQ(0, s_pumpMoved);
    EXPECT_TRUE(s_pumpWorker == 1 || s_pumpWorker == 2);
    W9xRequestOwnerRelease(owner);
}

// Exit codes: 0, or 10 + n when the n-th check failed (1 is the assertion).
TEST_CHILD(QueueAfterStop) {
    CrashFolderUse();
    ExeIoStart();
    W9xStopWorkers(INFINITE);
    // Starting again allows queueing again.
    ExeIoStart();
    auto* owner = new Recorder;
    if (W9xWaitRequest(W9xQueueRequest(owner, nullptr), INFINITE) != 1)
        return 11;
    W9xStopWorkers(INFINITE);
    W9xQueueRequest(owner, nullptr);
    return 12;
}

TEST(W9xThread, QueueingAfterStopAsserts) {
    std::wstring folder = CrashFolderMake(L"w9x-stop");
    EXPECT_EQ(1u, TestRunChild("QueueAfterStop"));
    std::string log = CrashFolderRead(folder, L"Brimvale.log");
    EXPECT_NE(std::string::npos, log.find("W9xThread.cpp(")) << log.substr(0, 300);
}

// A request that does not finish does not hold the stop past its time-out;
// the pool stops for good once the request is let go.
TEST_CHILD(StopWithARequestRunning) {
    ExeIoStart();
    auto* blocker = new Blocker;
    uint32_t held = W9xQueueRequest(blocker, nullptr);
    if (!WaitFor(blocker->entered, 1))
        return 11;
    W9xStopWorkers(50);
    if (W9xWaitRequest(held, 0) != 0)
        return 12;
    SetEvent(blocker->release);
    if (W9xWaitRequest(held, INFINITE) != 1)
        return 13;
    W9xStopWorkers(INFINITE);
    W9xRequestOwnerRelease(blocker);
    return 0;
}

TEST(W9xThread, StoppingEndsAtItsTimeout) {
    EXPECT_EQ(0u, TestRunChild("StopWithARequestRunning"));
}
