#pragma once
#include "TestWait.h"
#include "W9xSocket.h"
#include <atomic>
#include <cstdint>
#include <thread>

// The clock the sockets' shutdowns keep their deadlines on, held still for
// one test: a shutdown waiting for peers that stop reading goes on waiting
// until the test moves the clock to its deadline. The system's clock is
// back when it goes.
class DrainClock {
public:
    DrainClock() {
        s_now = 1000;
        s_reads = 0;
        W9xSocketSetClock(Read);
    }
    ~DrainClock() { W9xSocketSetClock(nullptr); }
    DrainClock(const DrainClock&) = delete;
    DrainClock& operator=(const DrainClock&) = delete;
    uint32_t Now() const { return s_now; }
    void Set(uint32_t now) { s_now = now; }
    // How often the shutdowns read the clock: a drain under way reads it at
    // each of its steps.
    uint32_t Reads() const { return s_reads; }

private:
    static inline std::atomic<uint32_t> s_now{0};
    static inline std::atomic<uint32_t> s_reads{0};
    static uint32_t Read() {
        ++s_reads;
        return s_now;
    }
};

// Ends the shutdown the test's thread is in. On a thread of its own it runs
// the test's work for the time of the drain (which bounds its own waits),
// then moves the clock to the deadline, once. A shutdown that keeps that
// deadline returns; one that waits on past it (a connection timed from its
// own start, say) is freed by moving the clock on and on, and Returned then
// says so.
class DeadlineMover {
public:
    template <class Work>
    DeadlineMover(DrainClock& clock, uint32_t deadline, Work work)
        : m_thread([this, &clock, deadline, work] {
              work();
              clock.Set(deadline);
              if (TestWaitUntil([this] { return m_returned.load(); }))
                  return;
              m_movedOn = true;
              while (!m_returned) {
                  clock.Set(clock.Now() + 1000);
                  Sleep(1);
              }
          }) {}
    ~DeadlineMover() { Returned(); }
    DeadlineMover(const DeadlineMover&) = delete;
    DeadlineMover& operator=(const DeadlineMover&) = delete;
    // Called once the shutdown returned: true when the one move sufficed.
    bool Returned() {
        m_returned = true;
        if (m_thread.joinable())
            m_thread.join();
        return !m_movedOn;
    }

private:
    std::atomic<bool> m_returned{false};
    std::atomic<bool> m_movedOn{false};
    std::thread m_thread;  // last: it starts once the flags are made
};
