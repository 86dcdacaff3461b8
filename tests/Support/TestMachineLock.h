#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Held for a whole test by tests that use what every process of the Wine
// prefix shares (the clipboard): test executables, and the shards of one,
// run side by side. Waits a bounded time; a test that still finds the
// resource busy fails, naming the lock, rather than going on without it.
// The bound only catches a holder that hangs: on a loaded machine an
// exclusive holder may queue behind a dozen shared tests of a few tens of
// seconds each, so it is well past what such a queue takes (a holder that
// dies gives its mutexes back at once).
// A process that holds a lock and waits for its child (a death test, a test
// child) must leave the lock to the child: the child would wait for its own
// parent until the bound.
//
// A lock is held alone (exclusive, the default) or beside other holders of
// it (shared): tests that only disturb a resource, without depending on it,
// share it, and a test that depends on it waits until they are gone. The
// desktop is the case: a test that draws into its own device window and
// reads back its own back buffer shares it with other such tests, while a
// test that reads the cursor, the activation or its window's input holds it
// alone. A lock is a gate (a mutex of the lock's name) and kSlots mutexes
// beside it: a shared holder passes the gate and keeps one slot, an
// exclusive holder keeps the gate and every slot, so that shared holders
// arriving after it wait behind it rather than keep it out. Mutexes, not a
// semaphore: a holder that dies (a death test's child) gives its slot back.
//
// With VT_TEST_LOCK_LOG naming a file, every lock taken adds a line to it:
// "lock ctest-test suite.test waited-ms held-ms", from which a run's
// time spent queueing behind the shared resources is summed.
class TestMachineLock {
public:
    static constexpr uint32_t kWaitMs = 600000;
    static constexpr uint32_t kSlots = 16;
    enum Mode { kExclusive, kShared };

    explicit TestMachineLock(const wchar_t* name, uint32_t waitMs = kWaitMs) : TestMachineLock(name, kExclusive, waitMs) {}

    TestMachineLock(const wchar_t* name, Mode mode, uint32_t waitMs = kWaitMs) : m_name(name), m_mode(mode) {
        m_gate = CreateMutexW(nullptr, FALSE, name);
        DWORD error = GetLastError();
        for (uint32_t i = 0; i < kSlots && m_gate; ++i) {
            std::wstring slot = m_name + L"-slot-" + std::to_wstring(i);
            m_slots[i] = CreateMutexW(nullptr, FALSE, slot.c_str());
            if (!m_slots[i]) {
                error = GetLastError();
                Close();
            }
        }
        if (!m_gate) {
            ADD_FAILURE() << "The lock " << testing::PrintToString(std::wstring(name)) << " could not be made (error "
                          << error << ")";
            return;
        }
        m_asked = GetTickCount64();
        DWORD result = Take(waitMs);
        m_got = GetTickCount64();
        if (!m_owned) {
            // Also on the error output: a death test's parent shows its
            // child's error output, not the child's failures.
            fprintf(stderr, "The lock %ls was still held after %u ms\n", name, unsigned(waitMs));
            ADD_FAILURE() << "The lock " << testing::PrintToString(std::wstring(name)) << " was still held after "
                          << waitMs << " ms (wait result " << result << ")";
        }
    }
    ~TestMachineLock() {
        ULONGLONG held = m_owned ? GetTickCount64() - m_got : 0;
        if (m_owned) {
            if (m_mode == kShared) {
                ReleaseMutex(m_slots[m_slot]);
            } else {
                for (HANDLE slot : m_slots)
                    ReleaseMutex(slot);
                ReleaseMutex(m_gate);
            }
        }
        if (m_gate) {
            Log(held);
            Close();
        }
    }
    TestMachineLock(const TestMachineLock&) = delete;
    TestMachineLock& operator=(const TestMachineLock&) = delete;

    bool Owned() const { return m_owned; }

private:
    // An abandoned mutex is ours: its holder ended without giving it back.
    static bool Got(DWORD result, DWORD count) {
        return result < WAIT_OBJECT_0 + count || (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count);
    }
    static DWORD Left(ULONGLONG start, uint32_t waitMs) {
        ULONGLONG spent = GetTickCount64() - start;
        return spent >= waitMs ? 0 : DWORD(waitMs - spent);
    }
    // The wait's result; m_owned says whether the lock is held.
    DWORD Take(uint32_t waitMs) {
        ULONGLONG start = GetTickCount64();
        DWORD result = WaitForSingleObject(m_gate, waitMs);
        if (!Got(result, 1))
            return result;
        result = WaitForMultipleObjects(kSlots, m_slots, m_mode == kExclusive, Left(start, waitMs));
        if (!Got(result, kSlots)) {
            ReleaseMutex(m_gate);
            return result;
        }
        m_owned = true;
        if (m_mode == kShared) {
            m_slot = result >= WAIT_ABANDONED_0 ? result - WAIT_ABANDONED_0 : result - WAIT_OBJECT_0;
            ReleaseMutex(m_gate);
        }
        return result;
    }
    void Close() {
        for (HANDLE& slot : m_slots)
            if (slot) {
                CloseHandle(slot);
                slot = nullptr;
            }
        if (m_gate)
            CloseHandle(m_gate);
        m_gate = nullptr;
    }
    void Log(ULONGLONG held) const {
        const char* path = getenv("VT_TEST_LOCK_LOG");
        if (!path || !*path)
            return;
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        const char* shard = getenv("VT_TEST_NAME");
        char line[768];
        int length = snprintf(line, sizeof line, "%ls%s %s %s.%s %llu %llu\n", m_name.c_str(), m_mode == kShared ? "(shared)" : "", shard && *shard ? shard : "-",
                              test ? test->test_suite_name() : "-", test ? test->name() : "-",
                              static_cast<unsigned long long>(m_got - m_asked),
                              static_cast<unsigned long long>(held));
        if (length <= 0 || size_t(length) >= sizeof line)
            return;
        // Processes of every shard append to one file: one write a line, at
        // its end, keeps lines whole.
        HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return;
        DWORD written;
        WriteFile(file, line, DWORD(length), &written, nullptr);
        CloseHandle(file);
    }

    std::wstring m_name;
    Mode m_mode;
    HANDLE m_gate = nullptr;
    HANDLE m_slots[kSlots] = {};
    uint32_t m_slot = 0;  // the one a shared holder keeps
    bool m_owned = false;
    ULONGLONG m_asked = 0;
    ULONGLONG m_got = 0;
};
