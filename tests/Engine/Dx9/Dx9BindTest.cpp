/*
 * Tests the reference-counted binding to Direct3D 9: Dx9BindAcquire counts a user and binds,
 * Dx9BindGet binds without counting one, and the last Dx9BindRelease releases the object.
 * Dx9BindSetTestHook swaps the library, the entry point or the create function, so that binding
 * can be made to fail, fault or throw. Dx9Proxy counts live objects and scripts their answers.
 * Each test must end with no user and no live proxy, and the death tests expect exit code 1.
 */
#include "Dx9Adapter.h"
#include "Dx9Bind.h"
#include "Dx9Proxy.h"
#include "GrPacket.h"
#include "LogWatch.h"
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

IDirect3D9* CreateNothing(uint32_t) { return nullptr; }

// Writes through a null pointer, which raises an access fault rather than a C++ exception.
IDirect3D9* CreateFaulting(uint32_t) {
    *static_cast<volatile int*>(nullptr) = 1;
    return nullptr;
}

IDirect3D9* CreateThrowing(uint32_t) { throw std::runtime_error("driver"); }

// A proxy whose adapter enumeration faults half way.
IDirect3D9* CreateFaultingLater(uint32_t sdkVersion) {
    // The proxy is made first and only its caps query faults, so one object already exists when
    // the fault is caught.
    Dx9Proxy::Answers().caps = [](D3DCAPS9&) { *static_cast<volatile int*>(nullptr) = 1; };
    return Dx9Proxy::Create(sdkVersion);
}

// A driver that takes a fault of its own and handles it: the system's
// pointer check does that inside.
IDirect3D9* CreateAfterAHandledFault(uint32_t sdkVersion) {
    // IsBadReadPtr catches its own fault on address 16 and reports the address as unreadable;
    // otherwise the create returns null.
    if (!IsBadReadPtr(reinterpret_cast<const void*>(16), 4))
        return nullptr;
    return Dx9Proxy::Create(sdkVersion);
}

const Dx9BindTestHook kProxy = {nullptr, nullptr, Dx9Proxy::Create};
const Dx9BindTestHook kMissingLibrary = {"vt_no_such_d3d9.dll", nullptr, nullptr};
const Dx9BindTestHook kMissingEntry = {nullptr, "Direct3DCreate9Missing", nullptr};
const Dx9BindTestHook kNullObject = {nullptr, nullptr, CreateNothing};

uint32_t AdapterQuery(uint32_t adapter) {
    uint32_t flags = 0xDEAD;
    // Dx9AdapterInfo answers 0 when Direct3D is bound and kGrResultNoDirect3D when it is not.
    GrPacketAdapterQueryRecord packet = {{sizeof packet, kGrPacketAdapterQuery}, adapter, 0, nullptr, &flags, nullptr};
    return Dx9AdapterInfo(&packet);
}

class Dx9Bind : public testing::Test {
protected:
    void SetUp() override { Dx9Proxy::Answers() = {}; }
    // Every test leaves the binding without users; this also unbinds.
    void TearDown() override {
        Dx9BindSetTestHook(nullptr);
        Dx9Proxy::Answers() = {};
        EXPECT_EQ(0, Dx9Proxy::Live());
    }
};

TEST_F(Dx9Bind, LastReleaseReleasesTheObjectOnce) {
    Dx9BindSetTestHook(&kProxy);
    // A second acquire reuses the bound object, so one proxy stays live until the second release.
    EXPECT_EQ(1u, Dx9BindAcquire());
    IDirect3D9* d3d = Dx9BindGet();
    ASSERT_NE(nullptr, d3d);
    EXPECT_EQ(1u, Dx9BindAcquire());
    EXPECT_EQ(d3d, Dx9BindGet());
    EXPECT_EQ(1, Dx9Proxy::Live());
    Dx9BindRelease();
    EXPECT_EQ(1, Dx9Proxy::Live());
    Dx9BindRelease();
    EXPECT_EQ(0, Dx9Proxy::Live());
}

TEST_F(Dx9Bind, GetBindsWithoutCountingAUser) {
    Dx9BindSetTestHook(&kProxy);
    ASSERT_NE(nullptr, Dx9BindGet());
    EXPECT_EQ(1, Dx9Proxy::Live());
    // Changing the hook asserts while a user is counted: none is.
    Dx9BindSetTestHook(nullptr);
    EXPECT_EQ(0, Dx9Proxy::Live());
}

TEST_F(Dx9Bind, UnavailableDirect3DLeavesItUnbound) {
    static const struct {
        const char* name;
        const Dx9BindTestHook* hook;
    } kCases[] = {
        {"missing library", &kMissingLibrary},
        {"missing entry point", &kMissingEntry},
        {"null object", &kNullObject},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Dx9BindSetTestHook(c.hook);
        // A failed acquire counts a user all the same.
        EXPECT_EQ(0u, Dx9BindAcquire());
        EXPECT_EQ(nullptr, Dx9BindGet());
        EXPECT_EQ(uint32_t(kGrResultNoDirect3D), AdapterQuery(0));
        Dx9BindRelease();
    }
}

TEST_F(Dx9Bind, ExceptionWhileBindingIsCaughtAndForgotten) {
    static const struct {
        const char* name;
        Dx9BindTestHook hook;
    } kCases[] = {
        {"fault in the entry", {nullptr, nullptr, CreateFaulting}},
        {"C++ exception in the entry", {nullptr, nullptr, CreateThrowing}},
        {"fault in the adapter enumeration", {nullptr, nullptr, CreateFaultingLater}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogWatch log;
        Dx9BindSetTestHook(&c.hook);
        EXPECT_EQ(0u, Dx9BindAcquire());
        EXPECT_EQ(1, log.Count(L"Direct3D9 initialization exception caught"));
        Dx9BindRelease();
        Dx9BindSetTestHook(nullptr);
        // The object made before the fault is forgotten, never released:
        // what the driver left half made is not touched again.
        bool madeOne = c.hook.create == CreateFaultingLater;
        EXPECT_EQ(madeOne ? 1 : 0, Dx9Proxy::Live());
        Dx9Proxy::Live() = 0;
        Dx9Proxy::Answers() = {};
        // Nothing of the failed attempt stays: the next one binds afresh.
        Dx9BindSetTestHook(&kProxy);
        EXPECT_EQ(1u, Dx9BindAcquire());
        EXPECT_EQ(0u, AdapterQuery(0));
        Dx9BindRelease();
    }
}

TEST_F(Dx9Bind, FaultTheDriverHandlesItselfIsLeftToIt) {
    static const Dx9BindTestHook hook = {nullptr, nullptr, CreateAfterAHandledFault};
    LogWatch log;
    Dx9BindSetTestHook(&hook);
    EXPECT_EQ(1u, Dx9BindAcquire());
    EXPECT_EQ(1, Dx9Proxy::Live());
    // The fault handled inside the driver must not reach the binding's handler, so nothing is
    // logged.
    EXPECT_EQ(0, log.Count(L"Direct3D9 initialization exception caught"));
    Dx9BindRelease();
}

TEST(Dx9BindDeathTest, ThirdReleaseAsserts) {
    // Two acquires allow two releases; the third release finds no user left and asserts.
    EXPECT_EXIT(
        {
            Dx9BindSetTestHook(&kMissingLibrary);
            Dx9BindAcquire();
            Dx9BindAcquire();
            Dx9BindRelease();
            Dx9BindRelease();
            Dx9BindRelease();
        },
        testing::ExitedWithCode(1), "Dx9Bind\\.cpp");
}

TEST(Dx9BindDeathTest, UserLeftAtExitAsserts) {
    // The failed acquire stays counted and no release follows, so the check at process exit
    // asserts.
    EXPECT_EXIT(
        {
            Dx9BindSetTestHook(&kMissingLibrary);
            Dx9BindAcquire();  // failed, but counted
            exit(0);
        },
        testing::ExitedWithCode(1), "Dx9Bind\\.cpp");
}

TEST(Dx9BindDeathTest, FailedResultNamesItselfAndTheCaller) {
    // The message carries the failed expression, the result in hex, and the caller's file and
    // line.
    EXPECT_EXIT(Dx9CheckResult(E_FAIL, "Caller.cpp", 42), testing::ExitedWithCode(1),
                "!FAILED\\(result\\), result = 0x80004005\\sCaller\\.cpp\\(42\\)");
    EXPECT_EXIT(Dx9CheckResult(D3DERR_INVALIDCALL, "Caller.cpp", 7), testing::ExitedWithCode(1),
                "result = 0x8876086c\\sCaller\\.cpp\\(7\\)");
}

}  // namespace
