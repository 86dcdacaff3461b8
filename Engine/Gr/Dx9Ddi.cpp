#include "Dx9Ddi.h"
#include "Array.h"
#include "Dx9Adapter.h"
#include "Dx9Buffer.h"
#include "Dx9Dev.h"
#include "Dx9Draw.h"
#include "Dx9PerfHud.h"
#include "Dx9Shader.h"
#include "Dx9ShaderConst.h"
#include "Dx9Texture.h"
#include "EdError.h"
#include "GrDdi.h"
#include "GrId.h"
#include "GrPacket.h"
#include "OsFpu.h"
#include <cstring>

// The back end is bound to one thread at a time and locks nothing. A
// thread is told by the address of its own copy of this marker.
static thread_local char t_threadMarker;
static const char* s_owner;

// Indexed by front-end device id; grows zero-filled to any index asked for.
static Array<Dx9Device*> s_devices{64};
static GrDdiCallbacks s_callbacks;
static bool s_haveCallbacks;
static void (*s_observer)(uint32_t deviceIndex, const GrPacket* packet);

void Dx9DdiSetObserver(void (*observer)(uint32_t, const GrPacket*)) { s_observer = observer; }

const GrDdiCallbacks* Dx9DdiGetCallbacks() { return s_haveCallbacks ? &s_callbacks : nullptr; }
uint32_t Dx9DdiDeviceTableLength() { return s_devices.count; }
bool Dx9DdiHasOwner() { return s_owner != nullptr; }

// After a device goes and after an adapter query: trailing empty entries
// go, and an empty table frees the back end for another thread.
static void TrimDevices() {
    while (s_devices.count && !s_devices.data[s_devices.count - 1])
        s_devices.SetCount(s_devices.count - 1);
    if (!s_devices.count)
        s_owner = nullptr;
}

uint32_t Dx9DdiDispatch(uint32_t deviceIndex, Dx9Device* device, const GrPacket* packet, uint32_t* advance) {
    *advance = GrPacketAdvance(packet);
    switch (packet->type) {
    case kGrPacketClear:
    case kGrPacketClipPlanes:
    case kGrPacketDestroyWindow:
    case kGrPacketCopyToTexture:
    case kGrPacketCursor:
    case kGrPacketDisableCaps:
    case kGrPacketDescription:
    case kGrPacketWindow:
    case kGrPacketFog:
    case kGrPacketFogRange:
    case kGrPacketInputMethod:
    case kGrPacketReset:
    case kGrPacketPerfOverlay:
    case kGrPacketEndFrame:
    case kGrPacketReadPixels:
    case kGrPacketApplySettings:
    case kGrPacketRenderTarget:
    case kGrPacketViewport:
        if (!device)
            return kGrResultNoDevice;  // none was made at this index
        return Dx9DeviceExecute(device, packet);
    case kGrPacketDestroyDevice: {
        uint32_t result = kGrResultDone;
        if (device) {
            result = Dx9DeviceDestroy(device);
            Dx9DeviceFree(device);
        }
        if (deviceIndex < s_devices.count)
            s_devices.data[deviceIndex] = nullptr;
        TrimDevices();
        return result;
    }
    case kGrPacketCreateDevice: {
        // Every device hands over the same table; the back end keeps a copy.
        GrPacketCreateDeviceRecord record;
        memcpy(&record, packet, sizeof record);
        ASSERT(record.callbacks);
        s_callbacks = *record.callbacks;
        s_haveCallbacks = true;
        ASSERT(!device);  // an id is created once
        device = Dx9DeviceNew(deviceIndex, &s_callbacks);
        s_devices.data[deviceIndex] = device;
        return Dx9DeviceCreate(device, record.adapter);
    }
    case kGrPacketDrawBatch:
        // Nothing is drawn into a scene of a lost device.
        if (device && device->sceneOpen && (device->lost || device->resourcesLost))
            return kGrResultDone;
        if (!device)
            return kGrResultNoDevice;
        return Dx9DrawBatchExecute(device, packet);
    case kGrPacketTextureSet:
    case kGrPacketDrawDynamic:
    case kGrPacketDrawGeoset:
        AssertFail("Encountered draw command outside of draw batch", __FILE__, __LINE__);
        return kGrResultDone;
    case kGrPacketAdapterQuery: {
        uint32_t result = Dx9AdapterInfo(reinterpret_cast<const GrPacketAdapterQueryRecord*>(packet));
        TrimDevices();
        return result;
    }
    case kGrPacketModeQuery:
        return Dx9DisplayMode(reinterpret_cast<const GrPacketModeQueryRecord*>(packet));
    case kGrPacketRelease: {
        GrPacketReleaseRecord record;
        memcpy(&record, packet, sizeof record);
        switch (record.idType) {
        case kGrIdShader:
            if (device)
                Dx9ShaderObjectRelease(device, record.id);
            return kGrResultDone;
        case kGrIdGeoset:
            if (device) {
                Dx9BufferReleaseGeosetIndices(device, record.id);
                Dx9BufferReleaseGeosetVertices(device, record.id);
            }
            return kGrResultDone;
        case kGrIdTexture:
            return device ? Dx9TextureRelease(device, record.id) : kGrResultDone;
        case kGrIdPerfGraph:
            if (device && device->perfHud)
                Dx9PerfHudRelease(device->perfHud, record.id);
            return kGrResultDone;
        }
        ASSERT(false);  // nothing else is ever made resident here
        return kGrResultUnknown;
    }
    case kGrPacketLight:
        if (!device)
            return kGrResultNoDevice;
        return Dx9SetLight(device, packet);
    case kGrPacketPerfGraph:
        if (!device)
            return kGrResultNoDevice;
        return Dx9PerfHudSample(device, packet);
    case kGrPacketPreloadShader:
        if (!device)
            return kGrResultNoDevice;
        return Dx9PreloadShader(device, packet);
    case kGrPacketWantedTextures:
        if (!device)
            return kGrResultDone;  // nothing to make resident
        return Dx9TexturesRequest(device, packet);
    case kGrPacketTextureChanged:
        if (!device)
            return kGrResultDone;  // nothing was made of it here
        return Dx9TextureUpdate(device, packet);
    }
    return kGrResultUnknown;  // 19, 25, 31 and above 34
}

uint32_t Dx9DdiExecute(uint32_t deviceIndex, uint32_t byteCount, const void* packets) {
    if (!s_owner)
        s_owner = &t_threadMarker;
    ASSERT(s_owner == &t_threadMarker);
    if (s_devices.count <= deviceIndex) {
        uint32_t old = s_devices.count;
        s_devices.Grow(deviceIndex + 1 - old);
        memset(s_devices.data + old, 0, sizeof(Dx9Device*) * (deviceIndex + 1 - old));
    }
    // Direct3D and its drivers run at single precision.
    uint32_t callerPrecision = OsFpuPrecisionRestore(0);
    auto* bytes = static_cast<const uint8_t*>(packets);
    uint32_t result = kGrResultDone;
    for (uint32_t at = 0; at < byteCount;) {
        ASSERT(byteCount - at >= sizeof(GrPacket));
        uint32_t advance = 0;
        auto* packet = reinterpret_cast<const GrPacket*>(bytes + at);
        // Packets 12 and 5 make and free the record mid-buffer.
        Dx9Device* device = s_devices.data[deviceIndex];
        if (s_observer)
            s_observer(deviceIndex, packet);
        result = Dx9DdiDispatch(deviceIndex, device, packet, &advance);
        ASSERT(advance >= sizeof(GrPacket) && advance <= byteCount - at);
        at += advance;
    }
    OsFpuPrecisionRestore(callerPrecision);
    return result == kGrResultDeviceLost || result == kGrResultTargetFailed ? kGrResultDone : result;
}
