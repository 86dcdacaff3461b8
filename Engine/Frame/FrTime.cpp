#include "FrTime.h"
#include "EvtGr.h"
#include "FrLocal.h"
#include "EdError.h"
#include "GrDevice.h"
#include <cstring>

const FrSize FrCaptureSize = {640, 480};

// Framework timing state: main context's worker only.
static float s_raw;
static float s_smoothed;
static float s_average = 0.03f;
static float s_carry = 0.0f;
static uint32_t s_drawn;
static bool s_running;
static HGrDevice s_device;

void FrOnTimeStep(const EvtInfo* info, const void* payload) {
    ASSERT(info->size == 4);
    uint32_t ms;
    memcpy(&ms, payload, 4);
    s_raw = float(ms) * 0.001f;
    if (s_raw >= 0.25f) {
        // A long step (a stall, a load) passes whole: averaging it would
        // drag the next many frames.
        s_smoothed = s_raw + s_carry;
        s_carry = 0.0f;
    } else {
        s_average = s_average + (s_raw - s_average) * 0.125f;
        s_smoothed = s_carry * 0.125f + s_average;
        s_carry = s_carry + s_raw - s_smoothed;
    }
    if (s_smoothed > 0.0f)
        FrReleaseDestroyedHandles();
}

void FrOnDraw(const EvtInfo* info, const void* payload) {
    if (!(s_smoothed > 0.0f))
        return;
    ASSERT(info->extra);
    // The frame's drawing opens it; its end sends it.
    if (GrDeviceExists())
        GrDeviceEndFrame(s_device);
    ++s_drawn;
}

void FrGetTimeStep(float* smoothed, float* raw) {
    *smoothed = s_smoothed;
    *raw = s_raw;
}

uint32_t FrGetDrawnFrames() { return s_drawn; }

void FrInitialize(HGrDevice device) {
    ASSERT(!s_running);
    s_device = device;
    // The event system holds the device from here to its shutdown.
    if (device)
        EvtGrSetDevice(device);
    EvtHookEvent(kEvtTimeStep, FrOnTimeStep, 0);
    EvtHookEvent(kEvtDraw, FrOnDraw, 0);
    FrCreateRoot();
    s_running = true;
}

void FrShutdown() {
    if (!s_running)
        return;
    FrDestroyRoot();
    EvtUnhookEvent(kEvtTimeStep, FrOnTimeStep);
    EvtUnhookEvent(kEvtDraw, FrOnDraw);
    s_device = nullptr;
    s_running = false;
}
