/*
 * Runs a graphics device by turning each call into a command packet appended with GrDeviceAppend
 * and sent with GrDeviceFlushDevice. Two flags drive the order of work: frameOpen is set by the
 * first drawing call and cleared at the end of frame, and batchOpen brackets the packets sent
 * between GrDeviceBeginBatch and GrDeviceEndBatch. State packets made outside a frame, and setting
 * or mode changes, add bits to the device's dirty mask. GrDeviceApplyDirty sends that mask as one
 * packet when a batch opens or before a setting is read. Process-wide statics hold the default
 * device, the live count and the smoothed frame time.
 */
#include "GrDevice.h"
#include "EdError.h"
#include "FntColor.h"
#include "GrBackEnd.h"
#include "GrDeviceLocal.h"
#include "GrLight.h"
#include "GrMatFile.h"
#include "GrMaterial.h"
#include "GrModelQueue.h"
#include "GrPacket.h"
#include "GrPerf.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "GrTexCube.h"
#include "GrTextModel.h"
#include "GrView.h"
#include "ImgBlt.h"
#include "Mem.h"
#include "OsStr.h"
#include "Prop.h"
#include "Space.h"
#include "Str.h"
#include "Time.h"
#include <cstring>

static constexpr uint32_t kDeviceKey = HandleKey('g', 'r', 'd', 'v');

// Process-wide, on the device thread.
static CIGrDevice* s_default;
// Counts constructed devices not yet destroyed; when it drops to 0, the view module shuts down and
// the font colour tables are aged with argument 1.
static uint32_t s_liveDevices;
static void (*s_hookTrace)(uint32_t hook, uint32_t argument);

// The smoothed frame time of the frame-time graph, in seconds.
static float s_frameAverage = 0.03f;
// The part of real frame time not yet reported, carried from frame to frame until a long frame
// hands it over whole.
static float s_frameResidual = 0.0f;

// The dirty bit of each setting written for the current mode; 23 and 24
// cannot be written.
static constexpr uint32_t kSettingDirtyBits[kGrDeviceSettingCount] = {
    0x1,    0x4,    0x8,    0x10,    0x20, 0x100, 0x400, 0x400, 0x800, 0x1000, 0x2000, 0x2000, 0x4000,
    0x8000, 0x20000, 0x800, 0x82400, 0,   0,     0,     0,     0,     0,      0,      0,      0,
};

void GrDeviceSetHookTrace(void (*trace)(uint32_t hook, uint32_t argument)) { s_hookTrace = trace; }

void GrDeviceTraceHook(uint32_t hook, uint32_t argument) {
    if (s_hookTrace)
        s_hookTrace(hook, argument);
}

// Settings 17 to 25 give 0, so writing them marks nothing dirty. Several settings share a bit (6
// and 7, 10 and 11, 8 and 15), and setting 16 sets three bits at once.
uint32_t GrDeviceSettingDirtyBit(uint32_t setting) {
    ASSERT(setting < kGrDeviceSettingCount);
    return kSettingDirtyBits[setting];
}

// A null handle means the default device, which must exist.
CIGrDevice* GrDeviceResolve(HGrDevice device) {
    if (!device) {
        ASSERT(s_default);
        return s_default;
    }
    return static_cast<CIGrDevice*>(GrIdFromHandle(kGrIdDevice, device));
}

CIGrDevice* GrDeviceFromId(uint32_t deviceId) {
    ASSERT(GrIdIsLive(kGrIdDevice, deviceId));
    return static_cast<CIGrDevice*>(GrIdDeref(kGrIdDevice, deviceId));
}

// Each state packet carries this, so the back end can tell a change made during drawing from one
// only to be recorded.
static uint32_t InFrame(const CIGrDevice* device) { return device->frameOpen ? 1 : 0; }

// Changes made outside a frame reach the back end with the next packet 17.
static void MarkIfOutsideFrame(CIGrDevice* device, uint32_t bits) {
    if (!device->frameOpen)
        device->dirty |= bits;
}

// Returns 1 at once when nothing is pending. Otherwise the mask goes out with everything already
// queued, and the mask is cleared only when the flush succeeds.
static uint32_t GrDeviceApplyDirty(CIGrDevice* device) {
    if (!device->dirty)
        return 1;
    auto* packet = static_cast<GrPacketWordRecord*>(GrDeviceAppend(device, sizeof(GrPacketWordRecord)));
    packet->header.type = kGrPacketApplySettings;
    packet->value = device->dirty;
    if (!GrDeviceFlushDevice(device))
        return 0;  // kept, so that the next attempt sends it again
    device->dirty = 0;
    return 1;
}

// frameOpen is set on every call, but pending settings are applied only when a batch actually
// opens, so they reach the back end ahead of the batch's drawing.
void GrDeviceBeginBatch(CIGrDevice* device) {
    device->frameOpen = 1;
    if (device->batchOpen)
        return;
    GrDeviceApplyDirty(device);
    device->batchOpen = 1;
}

// The result is the flush's, yet the model queue and light slots are cleared in either case. This
// is the one place besides teardown where a batch's per-draw state is dropped.
static uint32_t GrDeviceEndBatch(CIGrDevice* device) {
    ASSERT(device->batchOpen);
    uint32_t result = GrDeviceFlushDevice(device);
    GrDeviceTraceHook(kGrHookModelQueueClear, device->id);
    GrModelQueueClear(device->id);
    GrDeviceTraceHook(kGrHookLightReleaseSlots, 0);
    GrLightReleaseSlots();
    device->batchOpen = 0;
    return result;
}

// Registering first gives the device its id before anything else uses it. The fog stack starts
// with one entry, so Last() always has an element. Setting 9 is marked set with the value 3 in
// every mode.
CIGrDevice::CIGrDevice() {
    GrIdRegister(this, kGrIdDevice);
    ++s_liveDevices;
    fogStack.Add(GrFogState{});
    for (Array<uint8_t>& queue : queues)
        queue.step = 0x10000;
    for (uint32_t mode = 0; mode < kGrDeviceModeCount; ++mode) {
        settings[mode][9] = 3;
        settingsSet[mode] = 1u << 9;
    }
}

// The model queue and font frame are wound down before the destroy packet, then the queues are
// flushed before the id is freed. The held handles and the debug view go after the back end has
// let the device go.
CIGrDevice::~CIGrDevice() {
    GrDeviceTraceHook(kGrHookModelQueueClear, id);
    GrModelQueueClear(id);
    GrDeviceTraceHook(kGrHookFontEndFrame, 0);
    GrFontEndFrame();
    static_cast<GrPacket*>(GrDeviceAppend(this, sizeof(GrPacket)))->type = kGrPacketDestroyDevice;
    GrDeviceFlushDevice(this);
    GrIdFreeDevice(id);
    if (debugView)
        debugView->Release();
    HandleCloseIfSet(cursorTexture);
    HandleCloseIfSet(renderTarget);
    HandleCloseIfSet(frameTimeGraph);
    MemFree(title);
    if (s_default == this)
        s_default = nullptr;
    if (--s_liveDevices == 0) {
        GrDeviceTraceHook(kGrHookViewShutdown, 0);
        GrViewShutdown();
        GrDeviceTraceHook(kGrHookFntColorAgeTables, 1);
        FntColorAgeTables(1);
    }
}

// Back end 0 defers to GrBackEndChoose. A copied title is duplicated so that each device frees its
// own. The result is the flush of the create packet, which GrDeviceCreate treats as refusal when
// it is 0.
static uint32_t Initialise(CIGrDevice* device, uint32_t backEnd, uint32_t adapter, const CIGrDevice* copy) {
    if (!backEnd)
        backEnd = GrBackEndChoose();
    ASSERT(backEnd == kGrBackEndDirect3D || backEnd == kGrBackEndNull);
    device->backEnd = int32_t(backEnd);
    if (copy) {
        memcpy(device->settings, copy->settings, sizeof device->settings);
        memcpy(device->settingsSet, copy->settingsSet, sizeof device->settingsSet);
        device->mode = copy->mode;
        device->title = copy->title ? StrDupA(copy->title) : nullptr;
    }
    auto* packet =
        static_cast<GrPacketCreateDeviceRecord*>(GrDeviceAppend(device, sizeof(GrPacketCreateDeviceRecord)));
    packet->header.type = kGrPacketCreateDevice;
    packet->adapter = adapter;
    packet->callbacks = GrDdiGetCallbacks();
    return GrDeviceFlushDevice(device);
}

// The handle exists before Initialise, so that on failure closing it, as the only handle, takes
// the device down with it.
HGrDevice GrDeviceCreate(uint32_t backEnd, uint32_t adapter, HGrDevice copy) {
    if (!PropIsInteractive())
        AssertFail("PropIsInteractive()", __FILE__, __LINE__);
    const CIGrDevice* source = copy ? GrDeviceResolve(copy) : nullptr;
    auto* device = new CIGrDevice;
    HGrDevice handle = HandleCreate(device, "HGrDevice", kDeviceKey, nullptr, nullptr);
    if (!Initialise(device, backEnd, adapter, source)) {
        HandleClose(handle);
        return nullptr;
    }
    static const wchar_t* const kSeries[] = {L"Time", L"Smooth time"};
    static const uint32_t kColours[] = {0xFF4040FFu, 0xFFFFFF00u};  // bytes FF 40 40 FF and 00 FF FF FF
    static const float kRange[] = {0.0f, 100.0f};
    // Two series, raw and smoothed frame time, on a 0 to 100 ms scale.
    device->frameTimeGraph = GrPerfGraphCreate(L"Frame Time (ms)", 2, kSeries, kColours, kRange, 0, nullptr);
    // Seeding the clock here makes the first end of frame measure from creation.
    device->lastFrameTime = TimeGetFileTime();
    device->creationHandle = handle;
    if (!s_default)
        s_default = device;
    return handle;
}

uint32_t GrDeviceExists() { return s_default ? 1 : 0; }

void GrDeviceSetDefault(HGrDevice device) { s_default = GrDeviceResolve(device); }

uint32_t GrDeviceGetDefaultId() { return s_default ? s_default->id : kGrIdNone; }

uint32_t GrDeviceGetId(HGrDevice device) { return GrDeviceResolve(device)->id; }

uint32_t GrDeviceGetBackEnd(HGrDevice device) {
    if (!device && !s_default)
        return 3;
    return uint32_t(GrDeviceResolve(device)->backEnd);
}

// Seconds in, seconds out: short frames are averaged with weight 1/8 and
// the difference is carried; a long frame (a stall, a load) passes whole
// with the carry, so the reported times add up to the real ones.
static float SmoothFrameTime(float x) {
    // Example from the starting average 0.03 and a residual of 0: a frame of 0.05 s gives an
    // average of 0.03 + 0.02 / 8 = 0.0325, reports 0.0325 and carries 0.0175. A following frame of
    // 0.3 s reports 0.3175 and clears the carry, so the reports add up to 0.35 s.
    if (x >= 0.25f) {
        float result = s_frameResidual + x;
        s_frameResidual = 0.0f;
        return result;
    }
    s_frameAverage = s_frameAverage + (x - s_frameAverage) * 0.125f;
    // An eighth of the carry is paid back on each short frame, so the carry shrinks instead of
    // building up.
    float result = s_frameResidual * 0.125f + s_frameAverage;
    s_frameResidual = s_frameResidual + (x - result);
    return result;
}

void GrDeviceEndFrame(HGrDevice handle) {
    // Opening a batch first makes an end of frame with no drawing still a complete frame, and it
    // applies pending settings before the frame is sent.
    CIGrDevice* device = GrDeviceResolve(handle);
    GrDeviceBeginBatch(device);
    ASSERT(device->frameOpen);
    if (device->frameTimeGraph) {
        uint64_t now = TimeGetFileTime();
        // File time counts in 100 ns ticks: 166667 ticks give 16.6667 ms through the 0.0001
        // factor. A clock that goes backwards gives 0.
        float elapsed = now > device->lastFrameTime ? float(now - device->lastFrameTime) : 0.0f;  // 100 ns
        float values[2] = {elapsed * 0.0001f, SmoothFrameTime(elapsed * 1e-7f) * 1000.0f};
        GrPerfGraphSetValues(device->frameTimeGraph, values);
        device->lastFrameTime = now;
    }
    auto* packet = static_cast<GrPacketWordRecord*>(GrDeviceAppend(device, sizeof(GrPacketWordRecord)));
    packet->header.type = kGrPacketEndFrame;
    packet->value = device->skipPresent;
    // Cleared once sent, so it affects only this frame.
    device->skipPresent = 0;
    if (device->batchOpen)
        GrDeviceEndBatch(device);
    // From here on, state packets count as outside a frame and mark the device dirty again.
    device->frameOpen = 0;
    // The per-frame work of the other modules runs after the frame has been sent, in the order the
    // trace hooks report.
    GrDeviceTraceHook(kGrHookFontEndFrame, 0);
    GrFontEndFrame();
    GrDeviceTraceHook(kGrHookLightEndFrame, 0);
    GrLightEndFrame();
    GrDeviceTraceHook(kGrHookPerfEndFrame, 0);
    GrPerfEndFrame();
    GrDeviceTraceHook(kGrHookTexResetWorkBudget, 0);
    GrTexResetWorkBudget();
    GrDeviceTraceHook(kGrHookMatPollFileLoads, 0);
    GrMatPollFileLoads();
    GrDeviceTraceHook(kGrHookTexFrameWork, 0);
    GrTexFrameWork();
    GrDeviceTraceHook(kGrHookTexCubePollFileLoads, 0);
    GrTexCubePollFileLoads();
    GrDeviceTraceHook(kGrHookFntColorAgeTables, 0);
    FntColorAgeTables(0);
}

uint32_t GrDeviceFlush(HGrDevice handle) {
    // Opening the batch satisfies EndBatch's assert and sends pending settings along. frameOpen
    // stays set until the next end of frame.
    CIGrDevice* device = GrDeviceResolve(handle);
    GrDeviceBeginBatch(device);
    return GrDeviceEndBatch(device);
}

void GrDeviceResetBackEnd(HGrDevice handle) {
    CIGrDevice* device = GrDeviceResolve(handle);
    // Queued packets must reach the back end before it resets.
    GrDeviceFlushDevice(device);
    GrPacket packet = {sizeof packet, kGrPacketReset};  // handed over directly, never queued
    GrBackEndExecute(uint32_t(device->backEnd), device->id, sizeof packet, &packet);
    // Incremented whatever the back end answered, so readers compare counts rather than expect a
    // fixed value.
    ++device->resetCount;
}

uint32_t GrDeviceGetResetCount(HGrDevice device) {
    if (!device && !s_default)
        return 0;
    return GrDeviceResolve(device)->resetCount;
}

void GrDeviceClear(HGrDevice handle, uint32_t flags, const uint32_t* colour) {
    CIGrDevice* device = GrDeviceResolve(handle);
    GrDeviceBeginBatch(device);
    // A null colour clears to 0.
    uint32_t argb = colour ? *colour : 0;
    // Modes 2 and 3 force a colour clear even when the caller asked only for depth or stencil.
    if (device->debugView && device->debugView->clearHook) {
        flags |= 1;
        argb = 0x00000080;
    }
    auto* packet = static_cast<GrPacketClearRecord*>(GrDeviceAppend(device, sizeof(GrPacketClearRecord)));
    packet->header.type = kGrPacketClear;
    packet->flags = flags;
    packet->colour = argb;
}

static void AppendFog(CIGrDevice* device) {
    // The fog stack's top entry is the current fog; the packet copies its colour and distances.
    const GrFogState& fog = device->fogStack.Last();
    auto* packet = static_cast<GrPacketFogRecord*>(GrDeviceAppend(device, sizeof(GrPacketFogRecord)));
    packet->header.type = kGrPacketFog;
    packet->colour = fog.colour;
    packet->start = fog.start;
    packet->end = fog.end;
    packet->inFrame = InFrame(device);
    MarkIfOutsideFrame(device, kGrDirtyFog);
}

static void AppendFogRange(CIGrDevice* device) {
    const GrFogState& fog = device->fogStack.Last();
    auto* packet = static_cast<GrPacketFogRangeRecord*>(GrDeviceAppend(device, sizeof(GrPacketFogRangeRecord)));
    packet->header.type = kGrPacketFogRange;
    packet->start = fog.rangeStart;
    packet->end = fog.rangeEnd;
    packet->inFrame = InFrame(device);
    MarkIfOutsideFrame(device, kGrDirtyFog);
}

void GrDeviceSetFog(HGrDevice handle, uint32_t colour, float start, float end) {
    CIGrDevice* device = GrDeviceResolve(handle);
    // The top entry is changed in place, so a later pop restores the values saved by the matching
    // push.
    GrFogState& fog = device->fogStack.Last();
    fog.colour = colour;
    fog.start = start;
    fog.end = end;
    AppendFog(device);
}

void GrDeviceSetFogRange(HGrDevice handle, float start, float end) {
    CIGrDevice* device = GrDeviceResolve(handle);
    GrFogState& fog = device->fogStack.Last();
    fog.rangeStart = start;
    fog.rangeEnd = end;
    AppendFogRange(device);
}

// Duplicates the top entry, so nothing changes and no packet is needed. A fresh device returns 2.
uint32_t GrDevicePushFog(HGrDevice handle) {
    CIGrDevice* device = GrDeviceResolve(handle);
    device->fogStack.Add(device->fogStack.Last());
    return device->fogStack.count;
}

void GrDevicePopFog(HGrDevice handle) {
    CIGrDevice* device = GrDeviceResolve(handle);
    // The base entry is never popped. Both packets are resent because the restored entry may
    // differ in either part.
    ASSERT(device->fogStack.count >= 2);
    device->fogStack.Pop();
    AppendFog(device);
    AppendFogRange(device);
}

void GrDeviceSetClipPlanes(HGrDevice handle, uint32_t count, const float (*planes)[4]) {
    CIGrDevice* device = GrDeviceResolve(handle);
    ASSERT(planes || !count);
    // The bound keeps the size within 32 bits: 0xFFFFFF planes need 0xFFFFFF0 bytes plus the
    // record.
    ASSERT(count < 0x1000000);
    uint32_t size = uint32_t(sizeof(GrPacketClipPlanesRecord)) + 16 * count;
    auto* packet = static_cast<GrPacketClipPlanesRecord*>(GrDeviceAppend(device, size));
    packet->header.type = kGrPacketClipPlanes;
    packet->inFrame = InFrame(device);
    packet->count = count;
    // Each plane's four floats follow the record directly. A count of 0 still sends a packet,
    // which removes the planes.
    if (count)
        memcpy(packet + 1, planes, 16 * size_t(count));
    MarkIfOutsideFrame(device, kGrDirtyClipPlanes);
}

void GrDeviceSetViewport(HGrDevice handle, const float rect[4]) {
    CIGrDevice* device = GrDeviceResolve(handle);
    ASSERT(rect);
    ASSERT(0.0f <= rect[0] && rect[0] <= rect[2] && rect[2] <= 1.0f);
    ASSERT(0.0f <= rect[1] && rect[1] <= rect[3] && rect[3] <= 1.0f);
    auto* packet = static_cast<GrPacketViewportRecord*>(GrDeviceAppend(device, sizeof(GrPacketViewportRecord)));
    packet->header.type = kGrPacketViewport;
    packet->x0 = rect[0];
    packet->y0 = rect[1];
    packet->x1 = rect[2];
    packet->y1 = rect[3];
    packet->inFrame = InFrame(device);
    MarkIfOutsideFrame(device, kGrDirtyViewport);
}

// The constants are only stored on the device; this call queues no packet.
void GrDeviceSetConstant(HGrDevice handle, uint32_t index, const float vector[4]) {
    CIGrDevice* device = GrDeviceResolve(handle);
    ASSERT(vector && index < 0x10000000);
    Array<GrDeviceConstant>& constants = device->constants;
    // Growth zero-fills the gap: with 2 constants and index 5, entries 2 to 5 are added and
    // zeroed.
    if (constants.count <= index) {
        uint32_t old = constants.count;
        constants.Grow(index + 1 - old);
        memset(constants.data + old, 0, sizeof(GrDeviceConstant) * (index + 1 - old));
    }
    memcpy(constants.data[index].v, vector, sizeof(GrDeviceConstant));
}

// A null texture becomes kGrIdNone, which the back end reads as no texture.
static uint32_t TextureId(HGrTexture texture) { return texture ? GrTextureGetDataId(texture) : kGrIdNone; }

// The device keeps a handle of its own on the texture it draws with.
static void HoldTexture(HGrTexture* held, HGrTexture texture) {
    // Duplicating before closing keeps the texture open when the same handle is already held.
    HGrTexture copy = texture ? HandleDuplicate(texture) : nullptr;
    HandleCloseIfSet(*held);
    *held = copy;
}

void GrDeviceSetRenderTarget(HGrDevice handle, HGrTexture texture, uint32_t withDepth) {
    CIGrDevice* device = GrDeviceResolve(handle);
    ASSERT(texture || withDepth);
    // A texture target must start outside a batch. Pending settings and queued packets go first,
    // so the target change begins a batch of its own.
    ASSERT(!texture || !device->batchOpen);
    GrDeviceApplyDirty(device);
    GrDeviceFlushDevice(device);
    HoldTexture(&device->renderTarget, texture);
    auto* packet =
        static_cast<GrPacketRenderTargetRecord*>(GrDeviceAppend(device, sizeof(GrPacketRenderTargetRecord)));
    packet->header.type = kGrPacketRenderTarget;
    packet->textureId = TextureId(texture);
    packet->withDepth = withDepth;
    GrDeviceBeginBatch(device);
    // Returning to the screen ends the batch at once, which sends the change. A texture target
    // leaves the batch open for drawing into it.
    if (!texture && device->batchOpen)
        GrDeviceEndBatch(device);
}

void GrDeviceSetCursor(HGrDevice handle, HGrTexture texture, int32_t hotX, int32_t hotY) {
    CIGrDevice* device = GrDeviceResolve(handle);
    ASSERT(!texture || !device->batchOpen);
    GrDeviceApplyDirty(device);
    GrDeviceFlushDevice(device);
    // The texture is made ready before the back end is given its id. The cursor packet itself
    // waits for the next flush.
    if (texture)
        GrTextureMakeReady(texture);
    HoldTexture(&device->cursorTexture, texture);
    auto* packet = static_cast<GrPacketCursorRecord*>(GrDeviceAppend(device, sizeof(GrPacketCursorRecord)));
    packet->header.type = kGrPacketCursor;
    packet->textureId = TextureId(texture);
    packet->hotX = hotX;
    packet->hotY = hotY;
}

void GrDeviceSetTitle(HGrDevice handle, const wchar_t* title) {
    CIGrDevice* device = GrDeviceResolve(handle);
    ASSERT(title);
    // Two bytes a character hold any ANSI code page's text.
    uint32_t capacity = StrLenW(title) * 2 + 1;
    auto* ansi = static_cast<char*>(MEM_ALLOC(capacity, 0));
    OsWideToAnsi(ansi, title, int32_t(capacity));
    MemFree(device->title);
    device->title = ansi;
    // Unlike the state packets, the title is marked dirty even inside a frame.
    device->dirty |= kGrDirtyTitle;
}

void GrDeviceDisableCaps(HGrDevice handle, uint32_t mask) {
    CIGrDevice* device = GrDeviceResolve(handle);
    ASSERT(mask & 0xC08000);
    auto* packet = static_cast<GrPacketWordRecord*>(GrDeviceAppend(device, sizeof(GrPacketWordRecord)));
    packet->header.type = kGrPacketDisableCaps;
    packet->value = mask;
    // Flushed at once so that the back end stops using the capabilities before anything else is
    // queued.
    GrDeviceFlushDevice(device);
}

void GrDeviceCopyToTexture(HGrDevice handle, HGrTexture texture) {
    CIGrDevice* device = GrDeviceResolve(handle);
    ASSERT(texture && !device->batchOpen);
    auto* packet = static_cast<GrPacketIdRecord*>(GrDeviceAppend(device, sizeof(GrPacketIdRecord)));
    packet->header.type = kGrPacketCopyToTexture;
    packet->id = TextureId(texture);
    GrDeviceFlushDevice(device);
}

// Packet 16's routine, run by the back end with its locked pixels. The
// destination holds width x height pixels of the requested format, rows
// back to back.
static void CopyPixels(ImgFormat format, ImgSize size, void* destination, const void* source, uint32_t sourcePitch,
                       ImgFormat sourceFormat, ImgSize sourceSize) {
    // The pitch is the destination's row size: a width of 100 at 32 bits per pixel gives 400
    // bytes.
    uint32_t pitch = size.width * ImgFormatBitsPerPixel(format) / 8;
    if (!source) {
        // Only the destination's own size: a 16- or 24-bit buffer is
        // smaller than four bytes a pixel.
        memset(destination, 0, size_t(pitch) * size.height);
        return;
    }
    // Only the overlap is copied: an 800 x 600 request from a 640 x 480 surface fills 640 x 480,
    // and the rest of the destination is left as it was.
    ImgSize area = {size.width < sourceSize.width ? size.width : sourceSize.width,
                    size.height < sourceSize.height ? size.height : sourceSize.height};
    if (!area.width || !area.height)
        return;
    uint8_t* destinationLevels[1] = {static_cast<uint8_t*>(destination)};
    const uint8_t* sourceLevels[1] = {static_cast<const uint8_t*>(source)};
    ImgBltImage(destinationLevels, nullptr, format, &pitch, sourceLevels, nullptr, sourceFormat, &sourcePitch, area, 1,
                0, nullptr);
}

uint32_t GrDeviceReadPixels(HGrDevice handle, ImgFormat format, ImgSize size, void* destination) {
    CIGrDevice* device = GrDeviceResolve(handle);
    ASSERT(destination);
    // Block formats are refused because CopyPixels works out its pitch per pixel.
    ASSERT(!(ImgFormatFlags(format) & IMG_FORMAT_FLAG_BLOCK));
    // A capture comes right after the frame's drawing: the open batch goes
    // to the back end first.
    if (device->batchOpen)
        GrDeviceEndBatch(device);
    auto* packet = static_cast<GrPacketReadPixelsRecord*>(GrDeviceAppend(device, sizeof(GrPacketReadPixelsRecord)));
    packet->header.type = kGrPacketReadPixels;
    // The back end calls CopyPixels during the flush below, so the destination is filled by the
    // time this returns.
    packet->copy = CopyPixels;
    packet->format = format;
    packet->width = size.width;
    packet->height = size.height;
    packet->destination = destination;
    return GrDeviceFlushDevice(device);
}

uint32_t GrDeviceImeCommand(HGrDevice handle, uint32_t operation, uint32_t argument, void* pointer) {
    CIGrDevice* device = GrDeviceResolve(handle);
    ASSERT(!device->batchOpen && operation <= 6);
    auto* packet =
        static_cast<GrPacketInputMethodRecord*>(GrDeviceAppend(device, sizeof(GrPacketInputMethodRecord)));
    packet->header.type = kGrPacketInputMethod;
    packet->operation = operation;
    packet->argument = argument;
    packet->pointer = pointer;
    return GrDeviceFlushDevice(device);
}

uint32_t GrDevicePreloadMaterial(HGrDevice handle, HGrMaterial material) {
    CIGrDevice* device = GrDeviceResolve(handle);
    ASSERT(material && !device->batchOpen);
    uint32_t shader = GrMaterialGetShaderId(material);
    if (!shader)
        return 0;
    auto* packet = static_cast<GrPacketIdRecord*>(GrDeviceAppend(device, sizeof(GrPacketIdRecord)));
    packet->header.type = kGrPacketPreloadShader;
    packet->id = shader;
    return GrDeviceFlushDevice(device);
}

void GrDeviceRequestTextures(HGrDevice handle, uint32_t count, const HGrTexture* textures) {
    CIGrDevice* device = GrDeviceResolve(handle);
    ASSERT(textures || !count);
    if (count) {
        auto* ids = static_cast<uint32_t*>(SpaceAlloc(4 * count, false));
        for (uint32_t i = 0; i < count; ++i)
            ids[i] = TextureId(textures[i]);
        // The ids are copied into a temporary buffer that is freed right after the request.
        GrIdRequest(device->id, count, ids, 0xffffffffu, 0.0f);
        SpaceFree(ids);
    }
    // Flushed even with no textures.
    GrDeviceFlushDevice(device);
}

void GrDeviceSetDebugMode(HGrDevice handle, uint32_t mode) {
    CIGrDevice* device = GrDeviceResolve(handle);
    ASSERT(mode < 6);
    // The old view is released before the new one is made. Modes 0 and 1 leave no view, yet the
    // mode is still recorded.
    if (device->debugView)
        device->debugView->Release();
    device->debugView = GrDebugViewCreate(mode);
    device->debugMode = mode;
}

uint32_t GrDeviceGetDebugMode(HGrDevice device) { return GrDeviceResolve(device)->debugMode; }

void GrDeviceMapSetup(HGrDevice) {}

void GrDeviceSetSetting(HGrDevice handle, uint32_t mode, uint32_t setting, uint32_t value) {
    CIGrDevice* device = GrDeviceResolve(handle);
    ASSERT(mode < kGrDeviceModeCount && setting < kGrDeviceSettingCount && setting != 23 && setting != 24);
    device->settings[mode][setting] = value;
    device->settingsSet[mode] |= 1u << setting;
    // Only the current mode's change needs sending. Another mode's values take effect when
    // GrDeviceSetMode marks every bit dirty.
    if (mode == device->mode)
        device->dirty |= kSettingDirtyBits[setting];
}

static uint32_t ReadSetting(CIGrDevice* device, uint32_t mode, uint32_t setting) {
    ASSERT(setting < kGrDeviceSettingCount);
    // Outside a frame, pending changes are applied first, so that the back end agrees with the
    // value returned.
    if (!device->frameOpen)
        GrDeviceApplyDirty(device);
    // Reads 0 for a mode out of range, such as the current mode of a device without one, and for a
    // setting never written.
    if (mode >= kGrDeviceModeCount || !(device->settingsSet[mode] >> setting & 1))
        return 0;
    return device->settings[mode][setting];
}

uint32_t GrDeviceGetSetting(HGrDevice handle, uint32_t mode, uint32_t setting) {
    ASSERT(mode < kGrDeviceModeCount);
    return ReadSetting(GrDeviceResolve(handle), mode, setting);
}

uint32_t GrDeviceGetCurrentSetting(HGrDevice handle, uint32_t setting) {
    CIGrDevice* device = GrDeviceResolve(handle);
    return ReadSetting(device, device->mode, setting);
}

void GrDeviceSetMode(HGrDevice handle, uint32_t mode) {
    CIGrDevice* device = GrDeviceResolve(handle);
    ASSERT(mode < kGrDeviceModeCount);
    if (mode == device->mode)
        return;
    device->mode = mode;
    // Every bit is marked, because any setting of the new mode may differ from the old one.
    device->dirty |= kGrDirtyAll;
}

uint32_t GrDeviceGetMode(HGrDevice handle) {
    if (!handle && !s_default)
        return kGrDeviceModeNone;
    CIGrDevice* device = GrDeviceResolve(handle);
    if (!device->frameOpen)
        GrDeviceApplyDirty(device);
    return device->mode;
}

uint32_t GrDeviceApplySettings(HGrDevice handle) {
    CIGrDevice* device = GrDeviceResolve(handle);
    ASSERT(!device->batchOpen);
    return GrDeviceApplyDirty(device);
}

void* GrDeviceGetWindow(HGrDevice handle) {
    CIGrDevice* device = GrDeviceResolve(handle);
    ASSERT(!device->batchOpen);
    GrDeviceApplyDirty(device);
    void* window = nullptr;
    auto* packet = static_cast<GrPacketWindowRecord*>(GrDeviceAppend(device, sizeof(GrPacketWindowRecord)));
    packet->header.type = kGrPacketWindow;
    // The back end writes through this pointer to the local during the flush, so the flush has to
    // finish before the value is read. The result stays null when the back end writes nothing.
    packet->window = &window;
    GrDeviceFlushDevice(device);
    return window;
}

// Reads the stored value without applying pending changes; 3 matches the default that the
// constructor sets.
uint32_t GrDeviceGetDetailLevel(uint32_t deviceId) {
    const CIGrDevice* device = GrDeviceFromId(deviceId);
    uint32_t mode = device->mode;
    if (mode >= kGrDeviceModeCount || !(device->settingsSet[mode] >> 9 & 1))
        return 3;
    return device->settings[mode][9];
}

uint32_t GrDeviceQueryAdapter(uint32_t backEnd, uint32_t adapter, uint32_t nameLength, wchar_t* name,
                              uint32_t* capabilityFlags, uint32_t* videoMemoryBytes) {
    // The outputs are cleared first, so they hold defined values even when the back end does not
    // answer. Device id 0 is passed because there is no device.
    if (name && nameLength)
        name[0] = 0;
    if (capabilityFlags)
        *capabilityFlags = 0;
    if (videoMemoryBytes)
        *videoMemoryBytes = 0;
    if (!backEnd)
        backEnd = GrBackEndChoose();
    GrPacketAdapterQueryRecord query = {{sizeof query, kGrPacketAdapterQuery}, adapter, nameLength, name,
                                        capabilityFlags, videoMemoryBytes};
    return GrBackEndExecute(backEnd, 0, sizeof query, &query) == kGrResultDone ? 1 : 0;
}

uint32_t GrDeviceQueryMode(uint32_t backEnd, uint32_t adapter, uint32_t mode, uint32_t* width, uint32_t* height,
                           uint32_t* bits, uint32_t* refresh) {
    ASSERT(width && height && bits && refresh);
    if (!backEnd)
        backEnd = GrBackEndChoose();
    GrPacketModeQueryRecord query = {{sizeof query, kGrPacketModeQuery}, adapter, mode, width, height, bits, refresh};
    // The outputs are not cleared here: they hold whatever the back end wrote, or their old values
    // when it did not answer.
    return GrBackEndExecute(backEnd, 0, sizeof query, &query) == kGrResultDone ? 1 : 0;
}
