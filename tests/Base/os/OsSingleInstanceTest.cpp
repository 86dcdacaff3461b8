#include "OsSingleInstance.h"
#include "Log.h"
#include "OsLocal.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <string>

// The child learns the title from the environment, which it inherits.
static std::wstring ChildTitle() {
    wchar_t title[128];
    DWORD length = GetEnvironmentVariableW(L"VT_TEST_TITLE", title, 128);
    return length && length < 128 ? title : L"";
}

static int ResultCode(bool other, bool timedOut, bool logged = false) {
    return (other ? 1 : 0) + (timedOut ? 2 : 0) + (logged ? 4 : 0);
}

// An ordinary second copy finds the mutex as it is: nothing goes wrong on
// the way, so nothing is logged.
TEST_CHILD(SecondInstance) {
    LogReader* reader = LogReaderOpen(0);
    bool timedOut = false;
    bool other = SingleInstanceCheckFor(ChildTitle().c_str(), &timedOut, 1000);
    int level = 0;
    bool logged = LogReaderNext(reader, &level) != nullptr;
    LogReaderClose(reader);
    return ResultCode(other, timedOut, logged);
}

TEST_CHILD(FirstInstanceThatDies) {
    bool timedOut = false;
    if (SingleInstanceCheck(ChildTitle().c_str(), &timedOut))
        return 9;
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"VtTestOwnerReady");
    HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, L"VtTestOwnerGo");
    if (!ready || !go)
        return 8;
    SetEvent(ready);
    WaitForSingleObject(go, 30000);
    return 0;  // ends still holding the mutex
}

static std::wstring UniqueTitle(const wchar_t* what) {
    return std::wstring(L"Veltrane ") + what + L" " + std::to_wstring(GetCurrentProcessId());
}

TEST(OsSingleInstance, SecondCopyActivatesTheFirst) {
    std::wstring title = UniqueTitle(L"activate");
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"BrimvaleTestWindow";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(L"BrimvaleTestWindow", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(window);
    ShowWindow(window, SW_SHOWMINIMIZED);
    EXPECT_TRUE(IsIconic(window));

    bool timedOut = true;
    EXPECT_FALSE(SingleInstanceCheck(title.c_str(), &timedOut));
    EXPECT_FALSE(timedOut);
    SetEnvironmentVariableW(L"VT_TEST_TITLE", title.c_str());
    EXPECT_EQ(uint32_t(ResultCode(true, false)), TestRunChild("SecondInstance"));

    // The restore was posted to this thread's window.
    MSG message;
    for (int i = 0; i < 3000 && IsIconic(window); ++i) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(10);
    }
    EXPECT_FALSE(IsIconic(window));
    DestroyWindow(window);
}

// Anyone who can reach the name may wait on the mutex, and nothing more: no
// null access list that would let another user take it over.
TEST(OsSingleInstance, MutexGrantsOnlySynchronize) {
    std::wstring title = UniqueTitle(L"access");
    bool timedOut = true;
    ASSERT_FALSE(SingleInstanceCheck(title.c_str(), &timedOut));
    std::string name = "BV-Mutex-Window-" + std::string(title.begin(), title.end());
    HANDLE mutex = OpenMutexA(READ_CONTROL, FALSE, name.c_str());  // the owner may read it
    ASSERT_TRUE(mutex);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(DWORD(ERROR_SUCCESS), GetSecurityInfo(mutex, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                                    nullptr, &dacl, nullptr, &descriptor));
    ASSERT_NE(nullptr, dacl);
    ASSERT_EQ(1, dacl->AceCount);
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType);
    EXPECT_EQ(DWORD(SYNCHRONIZE), ace->Mask);
    char* sid = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidA(reinterpret_cast<PSID>(&ace->SidStart), &sid));
    EXPECT_STREQ("S-1-5-11", sid);  // authenticated users
    LocalFree(sid);
    LocalFree(descriptor);
    CloseHandle(mutex);
}

TEST(OsSingleInstance, NoMatchingWindowTimesOut) {
    std::wstring title = UniqueTitle(L"timeout");
    bool timedOut = true;
    EXPECT_FALSE(SingleInstanceCheck(title.c_str(), &timedOut));
    SetEnvironmentVariableW(L"VT_TEST_TITLE", title.c_str());
    EXPECT_EQ(uint32_t(ResultCode(true, true)), TestRunChild("SecondInstance"));
}

static DWORD WINAPI RunOwner(void*) {
    return TestRunChild("FirstInstanceThatDies");
}

TEST(OsSingleInstance, AbandonedMutexMakesThisTheFirst) {
    std::wstring title = UniqueTitle(L"abandoned");
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"VtTestOwnerReady");
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, L"VtTestOwnerGo");
    SetEnvironmentVariableW(L"VT_TEST_TITLE", title.c_str());
    HANDLE thread = CreateThread(nullptr, 0, RunOwner, nullptr, 0, nullptr);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, 30000));
    // Keeps the mutex alive after its owner has gone.
    std::string name = "BV-Mutex-Window-" + std::string(title.begin(), title.end());
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
    ASSERT_TRUE(mutex);
    SetEvent(go);
    WaitForSingleObject(thread, 30000);
    DWORD code = 1;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(0u, code);

    // A time-out of 0 allows the one wait and no second: the abandoned
    // mutex is taken by the first wait.
    bool timedOut = true;
    EXPECT_FALSE(SingleInstanceCheckFor(title.c_str(), &timedOut, 0));
    EXPECT_FALSE(timedOut);
    CloseHandle(mutex);
    CloseHandle(thread);
    CloseHandle(ready);
    CloseHandle(go);
}
