#include "FrTime.h"
#include "EvtGr.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrDump.h"
#include "FrLocal.h"
#include "EdError.h"
#include "GrDevice.h"
#include "GrImage.h"
#include "OsPath.h"
#include "FrRect.h"
#include "Str.h"
#include <cstring>

const FrSize FrCaptureSize = {640, 480};

namespace {

// Framework timing state: main context's worker only.
float s_raw;
float s_smoothed;
constexpr float kStartAverage = 0.03f;
float s_average = kStartAverage;
float s_carry = 0.0f;
uint32_t s_drawn;
bool s_running;
bool s_displayValid;
bool s_clearNeeded;
float s_accumulated;
uint32_t s_imeMode;
HGrDevice s_device;

// Capture state: present only while an event log plays back with a
// "Capture" folder beside the program.
ImgBuffer s_captureArgb;
ImgBuffer s_captureRgb;
uint32_t s_captureCount;

const wchar_t kCaptureFolder[] = L"Capture";

bool CaptureFolderExists() {
    Array<OsPath::CFindEntry> entries;
    PathFindFiles(&entries, kCaptureFolder, OsPath::kFolder);
    return entries.Count() != 0;
}

ImgSize CaptureSize() { return {uint32_t(FrCaptureSize.width), uint32_t(FrCaptureSize.height)}; }

void FreeCapture() {
    if (s_captureArgb)
        GrImageFree(s_captureArgb);
    if (s_captureRgb)
        GrImageFree(s_captureRgb);
    s_captureArgb = s_captureRgb = nullptr;
}

// The n-th drawn frame becomes "Capture\%08u.bmp" of n, from 0.
void Capture() {
    if (!s_captureArgb || !GrDeviceExists())
        return;
    wchar_t name[64];
    StrPrintfW(name, 64, L"%s\\%08u.bmp", kCaptureFolder, s_captureCount++);
    GrDeviceReadPixels(s_device, IMG_FORMAT_ARGB_8888, CaptureSize(), s_captureArgb[0]);
    GrImageBlt(s_captureRgb, nullptr, IMG_FORMAT_RGB_888, s_captureArgb, nullptr, IMG_FORMAT_ARGB_8888,
               CaptureSize(), 1, 0);
    GrImageWriteFile(name, s_captureRgb, nullptr, IMG_FORMAT_RGB_888, CaptureSize(), 1);
}

// The screen's size in pixels becomes the layout's; a zero side (a
// minimised window) leaves the display not valid.
void SetDisplaySize(int32_t width, int32_t height) {
    s_displayValid = width > 0 && height > 0;
    if (s_displayValid)
        FrSetScreenSize(uint32_t(width), uint32_t(height));
}

}  // namespace

HGrDevice FrDrawDevice() { return s_device; }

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
    if (s_smoothed > 0.0f) {
        FrReleaseDestroyedHandles();
        FrTimeStepRecord record = {s_smoothed, s_raw, 0};
        FrBroadcastVia(FrBroadcastFramework, kFrEvtTimeStep, &record);
    }
}

void FrOnDraw(const EvtInfo* info, const void* payload) {
    if (!(s_smoothed > 0.0f))
        return;
    ASSERT(info->extra);
    FrTimeStepRecord step = {s_smoothed, s_raw, info->flags};
    FrBroadcastVia(FrBroadcastFramework, kFrEvtDrawStart, &step);
    FrTimerRun(s_raw);
    if (!s_displayValid) {
        // Nothing to see: the time waits for the window to come back.
        s_accumulated += s_smoothed;
        return;
    }
    float t = s_smoothed;
    if (s_accumulated != 0.0f) {
        t = s_accumulated;
        s_accumulated = 0.0f;
    }
    ASSERT(t >= 0.0f);
    if (t > 1.0f)
        t = 1.0f;
    FrLayoutAll();
    FrMouseRefresh();
    if (GrDeviceExists())
        GrDeviceApplySettings(s_device);
    FrBroadcastVia(FrBroadcastFramework, kFrEvtDrawUpdate, &t);
    FrContentUpdate(t);
    FrCursorUpdate();
    if (s_clearNeeded) {
        if (GrDeviceExists()) {
            const uint32_t black = 0;
            GrDeviceClear(s_device, 1, &black);
        }
        s_clearNeeded = false;
    }
    FrCacheDraw(t);
    FrCursorDraw(t);
    Capture();
    FrBroadcastVia(FrBroadcastFramework, kFrEvtDrawEnd);
    // The frame's drawing opens it; its end sends it.
    if (GrDeviceExists())
        GrDeviceEndFrame(s_device);
    ++s_drawn;
    FrDumpOnDraw();
}

void FrOnWindowSize(const EvtInfo* info, const void* payload) {
    ASSERT(info->size == 8);
    int32_t size[2];
    memcpy(size, payload, 8);
    bool wasValid = s_displayValid;
    SetDisplaySize(size[0], size[1]);
    if (wasValid && !s_displayValid)
        s_accumulated = 0.0f;
    if (!s_displayValid)
        return;
    FrRelayoutAll();
    FrCursorRebuild();
    s_clearNeeded = true;
}

void FrOnPosted(const EvtInfo* info, const void* payload) {
    ASSERT(info->size >= sizeof(EvtPostHeader));
    EvtPostHeader header;
    memcpy(&header, payload, sizeof header);
    ASSERT(info->size - sizeof header >= header.size);
    FrPostedRecord record = {header.code, header.target, header.size,
                             static_cast<const uint8_t*>(payload) + sizeof header};
    FrBroadcastVia(FrBroadcastFramework, kFrEvtPosted, &record);
}

void FrOnImeMode(const EvtInfo* info, const void* payload) {
    ASSERT(info->size >= 12);
    uint32_t words[3];
    memcpy(words, payload, 12);
    // The input method's full-screen switch: the display setting that
    // keeps its windows visible goes on.
    if (words[2] == 3 && words[0] == 0 && GrDeviceExists() && GrDeviceGetSetting(s_device, 0, 2) == 0) {
        GrDeviceSetSetting(s_device, 0, 2, 1);
        GrDeviceSetSetting(s_device, 0, 5, 0);
    }
    FrKeyOnEvent(info, payload);
    if (words[2] != s_imeMode) {
        uint32_t old = s_imeMode;
        s_imeMode = words[2];
        FrBroadcastVia(FrBroadcastFramework, kFrEvtImeMode, old, words[2]);
    }
}

void FrOnInputEvent(const EvtInfo* info, const void* payload) {
    switch (info->kind) {
    case kEvtMouseLock:
        ASSERT(info->size >= 4);
        uint32_t word;
        memcpy(&word, payload, 4);
        FrCursorOnLock(word);
        break;
    case kEvtMouseLockedMove:
    case kEvtMouseDown:
    case kEvtMouseLeave:
    case kEvtMouseMove:
    case kEvtMouseUp:
    case kEvtMouseWheel:
        FrMouseOnEvent(info, payload);
        break;
    default:
        FrKeyOnEvent(info, payload);
        break;
    }
}

void FrGetTimeStep(float* smoothed, float* raw) {
    *smoothed = s_smoothed;
    *raw = s_raw;
}

uint32_t FrGetDrawnFrames() { return s_drawn; }

namespace {

struct Hook {
    uint32_t kind;
    EvtHandler handler;
};
const Hook kHooks[] = {
    {kEvtTimeStep, FrOnTimeStep},
    {kEvtDraw, FrOnDraw},
    {kEvtChar, FrOnInputEvent},
    {kEvtImeChar, FrOnInputEvent},
    {kEvtMouseLock, FrOnInputEvent},
    {kEvtImeCandidates, FrOnInputEvent},
    {kEvtImeCandidatesClosed, FrOnInputEvent},
    {kEvtImeCandidatesChanged, FrOnInputEvent},
    {kEvtImeReading, FrOnInputEvent},
    {kEvtImeReadingClosed, FrOnInputEvent},
    {kEvtImeState, FrOnInputEvent},
    {kEvtImeComposition, FrOnInputEvent},
    {kEvtImeMode, FrOnImeMode},
    {kEvtKeyDown, FrOnInputEvent},
    {kEvtKeyUp, FrOnInputEvent},
    {kEvtMouseLockedMove, FrOnInputEvent},
    {kEvtMouseDown, FrOnInputEvent},
    {kEvtMouseLeave, FrOnInputEvent},
    {kEvtMouseMove, FrOnInputEvent},
    {kEvtMouseUp, FrOnInputEvent},
    {kEvtMouseWheel, FrOnInputEvent},
    {kEvtPosted, FrOnPosted},
    {kEvtWindowSize, FrOnWindowSize},
};

}  // namespace

void FrInitialize(HGrDevice device) {
    ASSERT(!s_running);
    s_device = device;
    if (EvtIsPlayback()) {
        FrCursorSetShown(0);
        if (CaptureFolderExists() && GrDeviceExists()) {
            GrDeviceSetSetting(s_device, 1, 10, uint32_t(FrCaptureSize.width));
            GrDeviceSetSetting(s_device, 1, 11, uint32_t(FrCaptureSize.height));
            GrDeviceSetMode(s_device, 1);
            s_captureArgb = GrImageAlloc(IMG_FORMAT_ARGB_8888, CaptureSize(), 1, nullptr);
            s_captureRgb = GrImageAlloc(IMG_FORMAT_RGB_888, CaptureSize(), 1, nullptr);
            s_captureCount = 0;
        }
    }
    // The event system holds the device from here to its shutdown.
    if (device)
        EvtGrSetDevice(device);
    for (const Hook& hook : kHooks)
        EvtHookEvent(hook.kind, hook.handler, 0);
    EvtSize size;
    EvtGetWindowSize(&size);
    SetDisplaySize(size.width, size.height);
    if (!s_displayValid)
        FrSetScreenSize(1024, 768);
    // The smoothing starts afresh, as at the program's start: a stopped
    // framework's remainder belongs to time that no longer runs.
    s_raw = s_smoothed = 0.0f;
    s_average = kStartAverage;
    s_carry = 0.0f;
    s_accumulated = 0.0f;
    s_clearNeeded = false;
    FrCreateRoot();
    s_running = true;
}

void FrShutdown() {
    if (!s_running)
        return;
    FrDestroyRoot();
    // No time step comes to a stopped framework: the handles of the frames
    // just destroyed go back now, or a new start would take fresh ones
    // beside them every time.
    FrReleaseAllHandles();
    FrRelationsShrink();
    FreeCapture();
    FrFlushTextureCache();
    FrFontCloseAll();
    for (const Hook& hook : kHooks)
        EvtUnhookEvent(hook.kind, hook.handler);
    s_device = nullptr;
    s_running = false;
}
