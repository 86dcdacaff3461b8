#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdint>
#include <cstdio>

// Held for a whole test by tests that use what every process of the Wine
// prefix shares (the clipboard): test executables, and the shards of one,
// run side by side. Waits a bounded time; a test that still finds the
// resource busy fails, naming the lock, rather than going on without it.
// A process that holds a lock and waits for its child (a death test, a test
// child) must leave the lock to the child: the child would wait for its own
// parent until the bound.
class TestMachineLock {
public:
    static constexpr uint32_t kWaitMs = 120000;

    explicit TestMachineLock(const wchar_t* name, uint32_t waitMs = kWaitMs)
        : m_mutex(CreateMutexW(nullptr, FALSE, name)) {
        if (!m_mutex) {
            DWORD error = GetLastError();
            ADD_FAILURE() << "The lock " << testing::PrintToString(std::wstring(name)) << " could not be made (error "
                          << error << ")";
            return;
        }
        DWORD result = WaitForSingleObject(m_mutex, waitMs);
        // An abandoned lock is ours: its holder ended without giving it back.
        m_owned = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
        if (!m_owned) {
            // Also on the error output: a death test's parent shows its
            // child's error output, not the child's failures.
            fprintf(stderr, "The lock %ls was still held after %u ms\n", name, unsigned(waitMs));
            ADD_FAILURE() << "The lock " << testing::PrintToString(std::wstring(name)) << " was still held after "
                          << waitMs << " ms (wait result " << result << ")";
        }
    }
    ~TestMachineLock() {
        if (m_owned)
            ReleaseMutex(m_mutex);
        if (m_mutex)
            CloseHandle(m_mutex);
    }
    TestMachineLock(const TestMachineLock&) = delete;
    TestMachineLock& operator=(const TestMachineLock&) = delete;

    bool Owned() const { return m_owned; }

private:
    HANDLE m_mutex;
    bool m_owned = false;
};
