#include "TestMachineLock.h"
#include <gtest/gtest-spi.h>
#include <optional>
#include <string>
#include <thread>

namespace {

// A name of this process alone, so that shards running side by side do not meet.
std::wstring LockName(const wchar_t* what) {
    return L"VtTestLockCheck-" + std::wstring(what) + L"-" + std::to_wstring(GetCurrentProcessId());
}

// What another thread finds when it tries the lock without waiting.
DWORD TryFromAnotherThread(const std::wstring& name) {
    DWORD result = WAIT_FAILED;
    std::thread([&] {
        HANDLE mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
        if (!mutex)
            return;
        result = WaitForSingleObject(mutex, 0);
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
            ReleaseMutex(mutex);
        CloseHandle(mutex);
    }).join();
    return result;
}

TEST(TestMachineLock, AFreeLockIsHeldUntilItGoes) {
    const std::wstring name = LockName(L"free");
    HANDLE keep = CreateMutexW(nullptr, FALSE, name.c_str());  // keeps the name alive after the lock
    ASSERT_TRUE(keep);
    {
        TestMachineLock lock(name.c_str(), 1000);
        EXPECT_TRUE(lock.Owned());
        EXPECT_EQ(DWORD(WAIT_TIMEOUT), TryFromAnotherThread(name));
    }
    EXPECT_EQ(DWORD(WAIT_OBJECT_0), TryFromAnotherThread(name));
    CloseHandle(keep);
}

// A holder that keeps the lock past the bound: the test that wanted it fails
// and says which lock, rather than running on without it.
std::wstring s_heldName;
bool s_heldOwned = true;

TEST(TestMachineLock, ALockHeldPastTheBoundFailsTheTest) {
    s_heldName = LockName(L"held");
    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(taken && done);
    std::thread holder([&] {
        HANDLE mutex = CreateMutexW(nullptr, TRUE, s_heldName.c_str());
        SetEvent(taken);
        WaitForSingleObject(done, 30000);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    ASSERT_EQ(DWORD(WAIT_OBJECT_0), WaitForSingleObject(taken, 30000));
    EXPECT_NONFATAL_FAILURE(
        {
            TestMachineLock lock(s_heldName.c_str(), 50);
            s_heldOwned = lock.Owned();
        },
        "VtTestLockCheck-held");
    EXPECT_FALSE(s_heldOwned);
    SetEvent(done);
    holder.join();
    CloseHandle(taken);
    CloseHandle(done);
}

// A holder that ended without giving the lock back leaves it to the next.
TEST(TestMachineLock, AnAbandonedLockIsTaken) {
    const std::wstring name = LockName(L"abandoned");
    HANDLE keep = CreateMutexW(nullptr, FALSE, name.c_str());
    ASSERT_TRUE(keep);
    std::thread([&] { EXPECT_EQ(DWORD(WAIT_OBJECT_0), WaitForSingleObject(keep, 30000)); }).join();
    {
        TestMachineLock lock(name.c_str(), 1000);
        EXPECT_TRUE(lock.Owned());
        EXPECT_EQ(DWORD(WAIT_TIMEOUT), TryFromAnotherThread(name));
    }
    CloseHandle(keep);
}


// A holder on another thread that keeps the lock until told to let go.
class Holder {
public:
    Holder(const std::wstring& name, TestMachineLock::Mode mode)
        : m_taken(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        m_thread = std::thread([this, name, mode] {
            TestMachineLock lock(name.c_str(), mode, 20000);
            m_owned = lock.Owned();
            SetEvent(m_taken);
            WaitForSingleObject(m_done, 30000);
        });
    }
    ~Holder() {
        LetGo();
        CloseHandle(m_taken);
        CloseHandle(m_done);
    }
    // Whether the lock was taken (false also when it was not in 30 s).
    bool Taken() { return WaitForSingleObject(m_taken, 30000) == WAIT_OBJECT_0 && m_owned; }
    void LetGo() {
        SetEvent(m_done);
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    HANDLE m_taken, m_done;
    std::thread m_thread;
    bool m_owned = false;
};

std::wstring s_modeName;
TestMachineLock::Mode s_modeWanted;
bool s_modeOwned = true;

// Shared holders meet; anything else waits for the holder.
TEST(TestMachineLock, OnlySharedHoldersHoldTogether) {
    using M = TestMachineLock;
    static const struct {
        M::Mode held, wanted;
        bool together;
    } kCases[] = {
        {M::kShared, M::kShared, true},
        {M::kShared, M::kExclusive, false},
        {M::kExclusive, M::kShared, false},
        {M::kExclusive, M::kExclusive, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "held " << c.held << ", wanted " << c.wanted);
        s_modeName = LockName(L"mode");
        Holder holder(s_modeName, c.held);
        ASSERT_TRUE(holder.Taken());
        s_modeWanted = c.wanted;
        if (c.together) {
            TestMachineLock lock(s_modeName.c_str(), c.wanted, 1000);
            EXPECT_TRUE(lock.Owned());
        } else {
            EXPECT_NONFATAL_FAILURE(
                {
                    TestMachineLock lock(s_modeName.c_str(), s_modeWanted, 50);
                    s_modeOwned = lock.Owned();
                },
                "VtTestLockCheck-mode");
            EXPECT_FALSE(s_modeOwned);
        }
        holder.LetGo();
        TestMachineLock after(s_modeName.c_str(), c.wanted, 1000);
        EXPECT_TRUE(after.Owned());
    }
}

// A holder waiting to hold alone keeps shared holders arriving after it
// out, so that a stream of them cannot starve it; a shared holder that
// ended without letting go gives its place back.
TEST(TestMachineLock, AWaitingExclusiveHolderGoesBeforeLaterSharedOnes) {
    s_modeName = LockName(L"queue");
    Holder first(s_modeName, TestMachineLock::kShared);
    ASSERT_TRUE(first.Taken());
    std::optional<TestMachineLock> ended;
    // Its thread ends holding a slot: the slot's mutex is abandoned.
    std::thread([&] { ended.emplace(s_modeName.c_str(), TestMachineLock::kShared, 1000); }).join();
    ASSERT_TRUE(ended->Owned());
    Holder alone(s_modeName, TestMachineLock::kExclusive);
    // The exclusive holder has the gate once nobody else can take it.
    bool queued = false;
    for (int i = 0; i < 2000 && !queued; ++i) {
        queued = TryFromAnotherThread(s_modeName) == WAIT_TIMEOUT;
        if (!queued)
            Sleep(10);
    }
    ASSERT_TRUE(queued);
    s_modeWanted = TestMachineLock::kShared;
    EXPECT_NONFATAL_FAILURE(
        {
            TestMachineLock lock(s_modeName.c_str(), s_modeWanted, 50);
            s_modeOwned = lock.Owned();
        },
        "VtTestLockCheck-queue");
    EXPECT_FALSE(s_modeOwned);
    first.LetGo();
    EXPECT_TRUE(alone.Taken());
}

}  // namespace
