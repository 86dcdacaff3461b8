#include "EvtGr.h"
#include "EdError.h"
#include "EvtApi.h"
#include "Handle.h"

static HGrDevice s_device;

void EvtGrShutdown() {
    ASSERT(s_device);
    HGrDevice device = s_device;
    s_device = nullptr;
    HandleClose(device);
}

void EvtGrSetDevice(HGrDevice device) {
    ASSERT(device && !s_device);
    s_device = HandleDuplicate(device);
    // The event system keeps one shutdown callback: this one, from now on.
    EvtSetMainExitHook(EvtGrShutdown);
    if (!GrDeviceApplySettings(s_device))
        AssertFail("Failed to validate Gr device", __FILE__, __LINE__);
}
