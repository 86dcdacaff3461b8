#include "EdError.h"
#include "GrBackEnd.h"
#include "GrDeviceLocal.h"
#include "GrPacket.h"
#include "GrTex2d.h"
#include <cstring>

static void* AppendTo(CIGrDevice* device, uint32_t queue, uint32_t size) {
    ASSERT(size >= 8 && size % 4 == 0);
    uint8_t* bytes = device->queues[queue].Grow(size);
    memset(bytes, 0, size);
    memcpy(bytes, &size, 4);
    return bytes;
}

void* GrDeviceAppend(CIGrDevice* device, uint32_t size) {
    // What the device makes while queue 2 is being sent waits in queue 0
    // for the next flush, where it still comes before queues 1 and 2.
    return AppendTo(device, device->phase == 2 ? 0 : 2, size);
}

void* GrDeviceAllocPacket(uint32_t deviceId, uint32_t queue, uint32_t size) {
    ASSERT(queue <= 2);
    CIGrDevice* device = GrDeviceFromId(deviceId);
    if (queue == device->phase)
        queue = (queue + 1) % 3;
    return AppendTo(device, queue, size);
}

uint32_t GrDeviceFlushDevice(CIGrDevice* device) {
    ASSERT(device->phase == kGrPhaseIdle);
    GrIdSendRequests(device->id);
    GrDeviceTraceHook(kGrHookTexFlushDirty, 0);
    GrTexFlushDirty();
    uint32_t accepted = 1;
    for (uint32_t queue = 0; queue < 3; ++queue) {
        device->phase = queue;
        // Packets that the back end's callbacks add now go to the next
        // queue, so this one neither grows nor moves while it is read.
        Array<uint8_t>& bytes = device->queues[queue];
        if (!bytes.count)
            continue;
        uint32_t result = GrBackEndExecute(uint32_t(device->backEnd), device->id, bytes.count, bytes.data);
        bytes.Clear();
        accepted = result == kGrResultDone ? 1 : 0;
    }
    device->phase = kGrPhaseIdle;
    GrIdClearRequests(device->id);
    return accepted;
}

uint32_t GrDeviceFlushQueues(HGrDevice device) { return GrDeviceFlushDevice(GrDeviceResolve(device)); }
