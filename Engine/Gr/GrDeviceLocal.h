#pragma once
#include <cstdint>
#include "Array.h"
#include "GrDdi.h"
#include "GrDebug.h"
#include "GrDevice.h"
#include "GrId.h"
#include "GrPerfGraph.h"

// The device record and what the device's files share: creation and state
// (GrDevice.cpp), the queues and the flush (GrDeviceQueue.cpp), the
// back end's callbacks (GrDdi.cpp).

struct GrFogState {
    uint32_t colour;  // ARGB
    float start;
    float end;
    float rangeEnd;
    float rangeStart;
};

enum : uint32_t {
    kGrDirtyClipPlanes = 0x2,
    kGrDirtyFog = 0x40,
    kGrDirtyTitle = 0x10000,
    kGrDirtyViewport = 0x40000,
    kGrDirtyPlacement = 0x80000,  // only with a change of setting 16
    kGrDirtyAll = ~kGrDirtyPlacement,
    kGrPhaseIdle = 3,
};

class CIGrDevice : public CIGrIdObject {
public:
    CIGrDevice();
    ~CIGrDevice() override;

    CIGrDebugView* debugView = nullptr;
    uint32_t debugMode = 0;
    uint32_t skipPresent = 0;   // the back end reset: the next end of frame presents nothing
    Array<GrFogState> fogStack{12};  // never empty; the last entry is the current fog
    uint32_t frameOpen = 0;
    uint32_t batchOpen = 0;
    int32_t backEnd = -1;
    Array<GrDeviceConstant> constants{16};
    uint32_t settings[kGrDeviceModeCount][kGrDeviceSettingCount] = {};
    uint32_t settingsSet[kGrDeviceModeCount] = {};  // bit n: setting n has a value
    uint32_t mode = kGrDeviceModeNone;
    void* parentWindow = nullptr;  // nothing sets it
    Array<uint8_t> queues[3];
    uint32_t phase = kGrPhaseIdle;  // else the queue being sent
    HGrTexture cursorTexture = nullptr;  // a handle of the device's own
    HGrTexture renderTarget = nullptr;   // likewise; null: the screen
    uint32_t resetCount = 0;
    char* title = nullptr;  // ANSI; the back end sees "Untitled" without one
    uint32_t dirty = kGrDirtyAll;
    uint64_t lastFrameTime = 0;  // 100-ns units
    HGrPerfGraph frameTimeGraph = nullptr;
    float layerTriangles[9] = {};  // the model queue's counters
    HGrDevice creationHandle = nullptr;  // closed by the end of the main context
};

// The device of a handle (null: the default device, which must exist).
CIGrDevice* GrDeviceResolve(HGrDevice device);
CIGrDevice* GrDeviceFromId(uint32_t deviceId);
// The dirty bit of a setting written for the current mode.
uint32_t GrDeviceSettingDirtyBit(uint32_t setting);

// The device's own packets: queue 2, or queue 0 while queue 2 is sent.
// The payload is zero-filled.
void* GrDeviceAppend(CIGrDevice* device, uint32_t size);
uint32_t GrDeviceFlushDevice(CIGrDevice* device);
// Opens the frame and, unless one is open, a batch (pending state first).
void GrDeviceBeginBatch(CIGrDevice* device);
void GrDeviceTraceHook(uint32_t hook, uint32_t argument);
