#include "FrTime.h"
#include "EvtLocal.h"
#include "FrTestProcs.h"
#include "ExeIo.h"
#include "GameWindow.h"
#include "GrBackEndDouble.h"
#include "GrDevice.h"
#include "OsInput.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <cmath>
#include <windows.h>

namespace {

void Step(uint32_t ms) {
    EvtInfo info = {2, kEvtTimeStep, 4, nullptr, nullptr};
    FrOnTimeStep(&info, &ms);
}

// The expected values come from MakeFrTimeCases.py, which runs the rule with
// each operation rounded to single precision: the average starts at 0.03
// and the carry at 0. The 300 ms step passes as 0.3 s plus the carry, which
// empties.
#include "FrTimeCases.inc"

// The smoothing keeps its average for the process: the rule is followed
// from the start in a process of its own, whatever ran before in this one.
// The child answers 0, or 1 + the index of the first step that differs.
TEST_CHILD(FrTimeSmoothing) {
    int index = 0;
    for (const auto& s : kFrTimeSteps) {
        ++index;
        Step(s.ms);
        float smoothed, raw;
        FrGetTimeStep(&smoothed, &raw);
        if (raw != float(s.ms) * 0.001f || smoothed != s.smoothed)
            return index;
    }
    // A run of 20 ms steps settles on 20 ms.
    for (int i = 0; i < 200; ++i)
        Step(20);
    float smoothed, raw;
    FrGetTimeStep(&smoothed, &raw);
    return std::fabs(smoothed - 0.02f) <= 1e-6f ? 0 : 1000;
}

TEST(FrTime, SmoothingFollowsTheRule) {
    EXPECT_EQ(0u, TestRunChild("FrTimeSmoothing"));
}

// A framework started again smooths as the program's first start does,
// whatever steps the one before it took.
struct FrTimeStart : FrTest::FrFixture {};

TEST_F(FrTimeStart, SmoothingStartsAfreshWithTheFramework) {
    // Short steps leave a carry and move the average.
    for (uint32_t ms : {5u, 90u, 3u, 70u, 1u})
        Step(ms);
    FrShutdown();
    FrInitialize(nullptr);
    float smoothed = -1, raw = -1;
    FrGetTimeStep(&smoothed, &raw);
    EXPECT_EQ(0.0f, smoothed);
    EXPECT_EQ(0.0f, raw);
    int index = 0;
    for (const auto& s : kFrTimeSteps) {
        SCOPED_TRACE(++index);
        Step(s.ms);
        FrGetTimeStep(&smoothed, &raw);
        EXPECT_EQ(float(s.ms) * 0.001f, raw);
        EXPECT_EQ(s.smoothed, smoothed);
    }
}

void StepOfEightBytes() {
    EvtInfo info = {0, kEvtTimeStep, 8, nullptr, nullptr};
    uint32_t words[2] = {16, 0};
    FrOnTimeStep(&info, words);
}

void DrawWithoutCounters() {
    Step(16);
    EvtInfo info = {0, kEvtDraw, 4, nullptr, nullptr};
    uint32_t ms = 16;
    FrOnDraw(&info, &ms);
}

TEST(FrTimeDeathTest, PayloadSizeAndDrawCounters) {
    EXPECT_EXIT(StepOfEightBytes(), testing::ExitedWithCode(1), "/FrTime\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(DrawWithoutCounters(), testing::ExitedWithCode(1), "/FrTime\\.cpp\\(\\d+\\)");
}

// The game loop end to end on the executive's workers: the start handler
// makes the window and a device on the pump's thread and hooks the
// framework; a real key message to the window arrives as a key event; the
// draws end frames; the shutdown ends the main wait. The window is the
// test's, beside a null device whose double stands for the Direct3D back
// end: it answers the window request, presents every frame and destroys
// the window with the device.
uint32_t s_keys;
uint32_t s_failures;
HWND s_window;
GrBackEndDouble* s_backEnd;

bool ActAsWindowBackEnd(uint32_t, const std::vector<GrBackEndDouble::Packet>& packets, uint32_t*) {
    for (const auto& packet : packets) {
        if (packet.Type() == kGrPacketWindow)
            *packet.As<GrPacketWindowRecord>().window = s_window;
        if (packet.Type() == kGrPacketEndFrame)
            OsInputCompact(s_window);
        if (packet.Type() == kGrPacketDestroyDevice)
            TestGameWindowDestroy(s_window);
    }
    s_backEnd->Clear();  // the packets themselves are not looked at
    return false;
}

HGrDevice s_device;

void OnKey(const EvtInfo* info, const void* payload) {
    EvtKeyInfo key;
    memcpy(&key, payload, sizeof key);
    if (key.key == 0x41 && EvtIsKeyDown(0x41))
        ++s_keys;
    EvtPostShutdown();
}

// The framework stops drawing and the test lets go of its device: the
// event system's own handle is then the last, and the end of the main
// context closes it.
void OnShutdown(const EvtInfo*, const void*) {
    FrShutdown();
    HandleClose(s_device);
    s_device = nullptr;
}

void OnStart(const EvtInfo*, const void*) {
    EvtSetFrameRate(60);
    s_window = TestGameWindowCreate(L"Veltrane", 320, 240);
    HGrDevice device = GrDeviceCreate(2, 0, nullptr);
    if (!s_window || !device || !GrDeviceExists() || GrDeviceGetWindow(nullptr) != s_window) {
        ++s_failures;
        EvtPostShutdown();
        return;
    }
    FrInitialize(device);
    s_device = device;
    EvtHookEvent(kEvtKeyDown, OnKey, 0);
    EvtHookEvent(kEvtShutdown, OnShutdown, 0);
    PostMessageW(s_window, WM_KEYDOWN, 'A', LPARAM(1 | (0x1E << 16)));
}

TEST_CHILD(FrGameLoop) {
    GrBackEndDouble backEnd;
    s_backEnd = &backEnd;
    backEnd.answer = ActAsWindowBackEnd;
    EvtStart(OnStart, 0, nullptr, nullptr);
    ExeMainWait();
    if (s_failures || s_keys != 1 || FrGetDrawnFrames() == 0)
        return 2;
    // The main context's end released the device and its window.
    return GrDeviceExists() || IsWindow(s_window) ? 3 : 0;
}

TEST(FrTime, GameLoopRunsOnTheWorkersWithRealWindowInput) {
    EXPECT_EQ(0u, TestRunChild("FrGameLoop"));
}

}  // namespace
