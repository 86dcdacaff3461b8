/*
 * Checks SndGuardedCall, which runs a callback on a context pointer and returns false instead of
 * crashing when the callback raises a hardware fault such as a null write or an integer division
 * by zero. FaultyDriver counts steps before and after its faulting instruction, so a false result
 * with stepsAfter still 0 shows the call was abandoned exactly at the fault. The child-process
 * tests show the guard covers only the calling thread, and only while the call lasts.
 */
#include "CrashFolder.h"
#include "SndDsGuard.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <stdexcept>
#include <windows.h>

namespace {

// Volatile, so the write through it is kept and faults at run time.
int* volatile g_null = nullptr;

DWORD WINAPI FaultingThread(void*) {
    *g_null = 3;
    return 0;
}

// A driver double whose calls can fault the way a broken driver does.
struct FaultyDriver {
    int* volatile target = nullptr;  // null: the write faults
    // Zero unless a test sets it, so Divide divides by zero.
    volatile int divisor = 0;
    int stepsBefore = 0;
    int stepsAfter = 0;

    static void WriteThrough(void* self) {
        auto* d = static_cast<FaultyDriver*>(self);
        ++d->stepsBefore;
        *d->target = 1;
        ++d->stepsAfter;
    }
    static void Divide(void* self) {
        auto* d = static_cast<FaultyDriver*>(self);
        ++d->stepsBefore;
        d->stepsAfter += 100 / d->divisor;
    }
    static void ThrowsAndCatches(void* self) {
        auto* d = static_cast<FaultyDriver*>(self);
        try {
            ++d->stepsBefore;
            throw std::runtime_error("inside");
        } catch (const std::exception&) {
            ++d->stepsAfter;
        }
    }
};

}  // namespace

TEST(SndDsGuard, CallWithoutAFaultRunsToTheEnd) {
    int value = 0;
    FaultyDriver d;
    d.target = &value;
    EXPECT_TRUE(SndGuardedCall(FaultyDriver::WriteThrough, &d));
    EXPECT_EQ(1, value);
    EXPECT_EQ(1, d.stepsAfter);
}

// Three rounds show the guard works again after each caught fault; stepsBefore grows by one per
// round while stepsAfter stays 0.
TEST(SndDsGuard, AccessViolationAbandonsTheCallEveryTime) {
    FaultyDriver d;
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(SndGuardedCall(FaultyDriver::WriteThrough, &d));
        EXPECT_EQ(i, d.stepsBefore);
        EXPECT_EQ(0, d.stepsAfter);
    }
}

TEST(SndDsGuard, DivisionByZeroIsCaught) {
    FaultyDriver d;
    EXPECT_FALSE(SndGuardedCall(FaultyDriver::Divide, &d));
    EXPECT_EQ(1, d.stepsBefore);
    EXPECT_EQ(0, d.stepsAfter);
}

// A C++ exception thrown and caught inside the call is not a fault to the guard, so the result
// stays true.
TEST(SndDsGuard, ExceptionsTheCallHandlesItselfAreLeftToIt) {
    FaultyDriver d;
    EXPECT_TRUE(SndGuardedCall(FaultyDriver::ThrowsAndCatches, &d));
    EXPECT_EQ(1, d.stepsAfter);
}

// The inner guard catches the inner null write and returns false, Outer carries on (after becomes
// 1), and then its own null write is caught by the outer guard.
TEST(SndDsGuard, NestedGuardsEachCatchTheirOwn) {
    struct Outer {
        bool inner = true;
        int after = 0;
        static void Run(void* self) {
            auto* o = static_cast<Outer*>(self);
            FaultyDriver d;
            o->inner = SndGuardedCall(FaultyDriver::WriteThrough, &d);
            ++o->after;
            *g_null = 2;
        }
    } outer;
    EXPECT_FALSE(SndGuardedCall(Outer::Run, &outer));
    EXPECT_FALSE(outer.inner);
    EXPECT_EQ(1, outer.after);
}

// Once the call is over the guard is gone: a later fault is the process's.
TEST_CHILD(FaultAfterAGuardedCall) {
    CrashFolderUse();
    int value = 0;
    FaultyDriver d;
    d.target = &value;
    if (!SndGuardedCall(FaultyDriver::WriteThrough, &d))
        return 1;
    d.target = nullptr;
    // Keeps the system fault dialog from holding up the child, so it ends with the fault's code;
    // reaching return 2 would mean the fault was absorbed.
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    FaultyDriver::WriteThrough(&d);
    return 2;
}

// Other threads' faults are theirs, even while a guard is armed here.
TEST_CHILD(FaultOnAnotherThread) {
    CrashFolderUse();
    struct Waiter {
        static void Run(void*) {
            SetErrorMode(SEM_NOGPFAULTERRORBOX);
            HANDLE t = CreateThread(nullptr, 0, FaultingThread, nullptr, 0, nullptr);
            // Waits up to 60 seconds; the other thread's fault ends the process before the wait
            // does.
            WaitForSingleObject(t, 60000);
            CloseHandle(t);
        }
    };
    SndGuardedCall(Waiter::Run, nullptr);
    return 4;
}

// Both children must die of the unhandled fault, with the same code, rather than return their own
// values 1, 2 or 4.
TEST(SndDsGuard, FaultsOutsideTheCallAreNotCaught) {
    EXPECT_EQ(0xC0000005u, TestRunChild("FaultAfterAGuardedCall"));
    EXPECT_EQ(0xC0000005u, TestRunChild("FaultOnAnotherThread"));
}
