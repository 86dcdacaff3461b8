#include "SndApi.h"
#include "SndLocal.h"
#include "SndMix.h"
#include "SndTest.h"
#include "LogWatch.h"
#include "Param.h"
#include "TestChild.h"
#include "TestMachineLock.h"
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>
#include <gtest/gtest.h>
#include <string>

// The client's sound start-up on the machine itself, each in a child
// process of its own with the system's "dsound.dll": the window, the
// switches, SndInit(0). The test prefix has no audio driver, so DirectSound
// does not open there; where it does, sound starts.

namespace {

// Whether DirectSound opens its default device on this machine.
bool DirectSoundOpens() {
    HMODULE library = LoadLibraryA("dsound.dll");
    if (!library)
        return false;
    auto create = reinterpret_cast<HRESULT(WINAPI*)(LPCGUID, IDirectSound8**, IUnknown*)>(
        reinterpret_cast<void*>(GetProcAddress(library, "DirectSoundCreate8")));
    IDirectSound8* ds = nullptr;
    bool opens = create && SUCCEEDED(create(nullptr, &ds, nullptr)) && ds;
    if (ds)
        ds->Release();
    FreeLibrary(library);
    return opens;
}

// Log lines at level 2 and above, the client's errors.
struct Errors {
    static inline std::vector<std::wstring> lines;
    static void Sink(int level, const wchar_t* text) {
        if (level >= 2)
            lines.push_back(text);
    }
    static int Count(const wchar_t* text) {
        int n = 0;
        for (const auto& l : lines)
            n += l.find(text) != std::wstring::npos;
        return n;
    }
};

// Bits of what went wrong, 0 when all is as expected.
int StartSound(bool dsoundSwitch) {
    LogAddSink(Errors::Sink);
    HWND window = CreateWindowExW(0, L"STATIC", L"SndClient", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
    bool opens = DirectSoundOpens();
    SndSetWindow(window);
    if (dsoundSwitch)
        ParamSetFlag(kParamDsound, 1);
    SndApplySwitches();
    SndInit(0);
    int wrong = 0;
    ISndDevice* expected = !opens ? SndGetNoneDevice() : dsoundSwitch ? SndGetDsDevice() : SndGetFModDevice();
    if (SndCurrentDevice() != expected)
        wrong |= 1;
    size_t expectedLines = 0;
    if (!opens) {
        if (Errors::Count(L"Sound failed to init") != 1)
            wrong |= 2;
        if (!dsoundSwitch && Errors::Count(L"Unable to initialize FMod.") != 1)
            wrong |= 4;
        expectedLines = dsoundSwitch ? 1 : 2;
    } else if (!dsoundSwitch) {
        // Silence goes out through the mixer.
        DWORD start = GetTickCount();
        while (SndMixTestFramesMixed(SndFModTestSystem()) == 0 && GetTickCount() - start < 20000)
            Sleep(10);
        if (SndMixTestFramesMixed(SndFModTestSystem()) == 0)
            wrong |= 8;
    }
    for (int i = 0; i < 3; ++i) {
        SndUpdate();
        Sleep(20);
    }
    SndShutdown();
    if (Errors::lines.size() != expectedLines)
        wrong |= 16;
    LogRemoveSink(Errors::Sink);
    DestroyWindow(window);
    return wrong;
}

}  // namespace

TEST_CHILD(SoundWithDsoundSwitch) { return StartSound(true); }
TEST_CHILD(SoundWithAutomaticChoice) { return StartSound(false); }

TEST(SndClient, DsoundSwitchStartsDirectSoundOrNoSound) {
    TestMachineLock machine(L"VtTestDirectSound");
    EXPECT_EQ(0u, TestRunChild("SoundWithDsoundSwitch"));
}

TEST(SndClient, AutomaticChoiceStartsTheMixerOrNoSound) {
    TestMachineLock machine(L"VtTestDirectSound");
    EXPECT_EQ(0u, TestRunChild("SoundWithAutomaticChoice"));
}
