#pragma once
#include <windows.h>

// Held for a whole test by tests that use what every process of the Wine
// prefix shares (the clipboard): test executables, and the shards of one,
// run side by side. Waits a bounded time; a test that still finds the
// resource busy fails on what it reads.
class TestMachineLock {
public:
    explicit TestMachineLock(const wchar_t* name) : m_mutex(CreateMutexW(nullptr, FALSE, name)) {
        if (m_mutex)
            m_owned = WaitForSingleObject(m_mutex, 120000) != WAIT_TIMEOUT;
    }
    ~TestMachineLock() {
        if (m_owned)
            ReleaseMutex(m_mutex);
        if (m_mutex)
            CloseHandle(m_mutex);
    }
    TestMachineLock(const TestMachineLock&) = delete;
    TestMachineLock& operator=(const TestMachineLock&) = delete;

private:
    HANDLE m_mutex;
    bool m_owned = false;
};
