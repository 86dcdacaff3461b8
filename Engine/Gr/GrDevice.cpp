#include "GrDevice.h"
#include "Dx9Window.h"
#include "EdError.h"
#include "EvtApi.h"
#include "ExeTime.h"
#include "Mem.h"

struct GrDevice {
    void* window;
    uint32_t drawing;       // 1 between begin and end of a frame
    uint32_t secondStartMs;
    uint32_t framesThisSecond;
    uint32_t framesPerSecond;
};

// Touched only on the main context's worker.
static GrDevice* s_default;

static GrDevice* Resolve(GrDevice* device) { return device ? device : s_default; }

// The main context's end releases the device before its slots go.
static void ReleaseOnMainExit() {
    if (s_default)
        GrDeviceDestroy(s_default);
}

GrDevice* GrDeviceCreate(const wchar_t* title, int32_t width, int32_t height) {
    ASSERT(!s_default);
    void* window = Dx9WindowCreate(title, width, height);
    if (!window)
        return nullptr;
    auto* device = static_cast<GrDevice*>(MemAlloc(sizeof(GrDevice), kMemZero, "GrDevice", __LINE__));
    device->window = window;
    device->secondStartMs = ExeTimeGetMs();
    s_default = device;
    EvtSetMainExitHook(ReleaseOnMainExit);
    return device;
}

void GrDeviceDestroy(GrDevice* device) {
    ASSERT(device);
    Dx9WindowDestroy(device->window);
    if (device == s_default)
        s_default = nullptr;
    MemFree(device);
}

uint32_t GrDeviceExists() { return s_default ? 1 : 0; }

void* GrDeviceGetWindow(GrDevice* device) {
    device = Resolve(device);
    return device && !device->drawing ? device->window : nullptr;
}

void GrDeviceBeginFrame(GrDevice* device) {
    device = Resolve(device);
    ASSERT(device && !device->drawing);
    device->drawing = 1;
}

void GrDeviceEndFrame(GrDevice* device) {
    device = Resolve(device);
    ASSERT(device && device->drawing);
    device->drawing = 0;
    Dx9WindowPresent(device->window);
    ++device->framesThisSecond;
    uint32_t now = ExeTimeGetMs();
    if (ExeTimeDiff(now, device->secondStartMs) >= 1000) {
        device->framesPerSecond = device->framesThisSecond;
        device->framesThisSecond = 0;
        device->secondStartMs = now;
    }
}

uint32_t GrPerfReport(uint32_t report, uint32_t item) {
    if (report == 4 && item == 3 && s_default)
        return s_default->framesPerSecond;
    return 0;
}

// The back end does not report capabilities yet: without a double every
// setting is unset and the adapter does not answer.
static const GrDeviceQuerySource* s_querySource;

void GrDeviceSetQuerySource(const GrDeviceQuerySource* source) { s_querySource = source; }

uint32_t GrDeviceGetCurrentSetting(GrDevice* device, uint32_t setting) {
    (void)device;  // one device at a time: the source answers for it
    if (setting >= kGrDeviceSettingCount || !s_querySource || !s_querySource->setting)
        return 0;
    return s_querySource->setting(setting);
}

uint32_t GrDeviceQueryAdapter(uint32_t, uint32_t, uint32_t nameLength, wchar_t* name, uint32_t* capabilityFlags,
                              uint32_t* videoMemoryBytes) {
    if (name && nameLength)
        name[0] = 0;
    if (capabilityFlags)
        *capabilityFlags = 0;
    if (videoMemoryBytes)
        *videoMemoryBytes = 0;
    if (!s_querySource || !s_querySource->adapter)
        return 0;
    uint32_t flags = 0, memory = 0;
    uint32_t answered = s_querySource->adapter(&flags, &memory);
    if (capabilityFlags)
        *capabilityFlags = flags;
    if (videoMemoryBytes)
        *videoMemoryBytes = memory;
    return answered;
}
