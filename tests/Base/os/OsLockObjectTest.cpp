/*
 * OsLockObjectCreate makes a semaphore that starts at count 0 with a maximum of 1024 and an
 * auto-reset event that starts unsignalled, with waiters at 0; destroying it while waiters is not
 * 0 ends the process with code 1.
 */
#include "OsLockObject.h"
#include <gtest/gtest.h>
#include <windows.h>

TEST(OsLockObject, SemaphoreAndAutoResetEvent) {
    OsLockObject lock;
    OsLockObjectCreate(&lock);
    EXPECT_EQ(0u, lock.waiters);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(lock.semaphore, 0));  // count 0
    EXPECT_TRUE(ReleaseSemaphore(lock.semaphore, 1024, nullptr));
    EXPECT_FALSE(ReleaseSemaphore(lock.semaphore, 1, nullptr));       // at most 1024
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(lock.event, 0));      // not signalled
    SetEvent(lock.event);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(lock.event, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(lock.event, 0));      // auto-reset
    OsLockObjectDestroy(&lock);
}

TEST(OsLockObjectDeathTest, DestroyWithWaiters) {
    OsLockObject lock;
    OsLockObjectCreate(&lock);
    lock.waiters = 1;
    EXPECT_EXIT(OsLockObjectDestroy(&lock), testing::ExitedWithCode(1), "/OsLockObject\\.cpp\\(\\d+\\)");
    // The death check ran in a child process, so this process still owns the handles and must
    // clear waiters to free them.
    lock.waiters = 0;
    OsLockObjectDestroy(&lock);
}
