#include "TestMachineLock.h"
#include <gtest/gtest-spi.h>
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

}  // namespace
