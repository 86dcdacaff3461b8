#pragma once
#include <cstdint>
#include "Handle.h"
#include "ImgFmt.h"

// The graphics device: the one object through which every module draws. It
// keeps the display settings of three display modes, the fog stack, the
// viewport and the shader constants, and hands everything to its back end
// as command packets in three queues. It never talks to Direct3D itself.
// A null device handle means the default device (the first one created);
// every call but the three "without a device" queries asserts that one
// exists. All calls belong to the thread that created the device.

using HGrDevice = HHandle;  // type "HGrDevice", access key 'grdv'
using HGrTexture = HHandle;
using HGrMaterial = HHandle;

enum : uint32_t {
    kGrDeviceSettingCount = 26,
    kGrDeviceModeCount = 3,  // 0 full-screen, 1 no visible window, 2 windowed
    kGrDeviceModeNone = 3,
};

// Back-end kind 0 lets the back-end choice decide; 1 Direct3D 9, 2 the null
// back end. copy, when given, lends its settings, mode and title. Null when
// the back end refuses to create the device. The first device becomes the
// default. Only the interactive thread may create devices. The device goes
// when its last handle is closed; the end of the main event context closes
// the default device's creation handle.
HGrDevice GrDeviceCreate(uint32_t backEnd, uint32_t adapter, HGrDevice copy);
uint32_t GrDeviceExists();  // 1 while a default device exists
void GrDeviceSetDefault(HGrDevice device);
uint32_t GrDeviceGetDefaultId();  // 0xffffffff without a default device
uint32_t GrDeviceGetId(HGrDevice device);  // the id the back end knows it by
uint32_t GrDeviceGetBackEnd(HGrDevice device);  // 1 or 2; 3 without a device

// Frames. The first drawing operation opens a frame; the end of frame sends
// it with the frame-time sample, then runs the per-frame work of the layer.
void GrDeviceEndFrame(HGrDevice device);
// Sends everything queued; 1 when the back end accepted the last queue.
uint32_t GrDeviceFlush(HGrDevice device);
// Flushes, then has the back end reset its device.
void GrDeviceResetBackEnd(HGrDevice device);
// Changes whenever device resources were lost (0 without a device).
uint32_t GrDeviceGetResetCount(HGrDevice device);

// State. Packets made outside a frame only record the state in the back
// end; the device marks it dirty so that the next application re-sends it.
void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t* colour);  // 1 colour, 2 depth, 4 stencil
void GrDeviceSetFog(HGrDevice device, uint32_t colour, float start, float end);
void GrDeviceSetFogRange(HGrDevice device, float start, float end);
uint32_t GrDevicePushFog(HGrDevice device);  // the new depth
void GrDevicePopFog(HGrDevice device);
void GrDeviceSetClipPlanes(HGrDevice device, uint32_t count, const float (*planes)[4]);
// x0, y0, x1, y1 in 0..1 with y upwards from the bottom edge; x0 <= x1, y0 <= y1.
void GrDeviceSetViewport(HGrDevice device, const float rect[4]);
void GrDeviceSetConstant(HGrDevice device, uint32_t index, const float vector[4]);
// A texture, or null with a nonzero flag for the screen.
void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, uint32_t withDepth);
// Null texture: the system cursor.
void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, int32_t hotX, int32_t hotY);
void GrDeviceSetTitle(HGrDevice device, const wchar_t* title);
void GrDeviceDisableCaps(HGrDevice device, uint32_t mask);  // at least one bit of 0xC08000
void GrDeviceCopyToTexture(HGrDevice device, HGrTexture texture);
// The screen in a non-block format, width x height x bits / 8 bytes into
// destination (zeros when the back end has no pixels to give). Ends an open
// batch first. 1 when the back end answered.
uint32_t GrDeviceReadPixels(HGrDevice device, ImgFormat format, ImgSize size, void* destination);
// Input-method operation 0 to 6 on the device window.
uint32_t GrDeviceImeCommand(HGrDevice device, uint32_t operation, uint32_t argument, void* pointer);
// The flush result, 0 when the material has no shader to send.
uint32_t GrDevicePreloadMaterial(HGrDevice device, HGrMaterial material);
void GrDeviceRequestTextures(HGrDevice device, uint32_t count, const HGrTexture* textures);
void GrDeviceSetDebugMode(HGrDevice device, uint32_t mode);  // 0 to 5
uint32_t GrDeviceGetDebugMode(HGrDevice device);
// The map's one-time preparation; nothing to prepare on these back ends.
void GrDeviceMapSetup(HGrDevice device);

// Settings 0 to 25 per display mode; unset settings read 0, and setting 9
// (material detail) starts at 3 in every mode. Reads outside a frame first
// apply pending changes. Settings 23 and 24 cannot be written.
void GrDeviceSetSetting(HGrDevice device, uint32_t mode, uint32_t setting, uint32_t value);
uint32_t GrDeviceGetSetting(HGrDevice device, uint32_t mode, uint32_t setting);
uint32_t GrDeviceGetCurrentSetting(HGrDevice device, uint32_t setting);  // 0 without a mode
void GrDeviceSetMode(HGrDevice device, uint32_t mode);
uint32_t GrDeviceGetMode(HGrDevice device);  // 3 without a mode or a device
// 1 when the back end took the pending changes (or none were pending).
uint32_t GrDeviceApplySettings(HGrDevice device);
// The window the back end draws into; null when it has none.
void* GrDeviceGetWindow(HGrDevice device);
// Material detail level of a device by id: setting 9, 3 when unset.
uint32_t GrDeviceGetDetailLevel(uint32_t deviceId);

// Without a device; back end 0 lets the back-end choice decide. Outputs
// are cleared first; 1 when the back end answered.
uint32_t GrDeviceQueryAdapter(uint32_t backEnd, uint32_t adapter, uint32_t nameLength, wchar_t* name,
                              uint32_t* capabilityFlags, uint32_t* videoMemoryBytes);
uint32_t GrDeviceQueryMode(uint32_t backEnd, uint32_t adapter, uint32_t mode, uint32_t* width, uint32_t* height,
                           uint32_t* bits, uint32_t* refresh);

// Queues: 0 releases, 1 resource traffic, 2 everything else. Another module
// appends a packet of size bytes (size word filled in) to a device's queue;
// while that queue is being sent, the next one ((queue + 1) mod 3) takes it.
void* GrDeviceAllocPacket(uint32_t deviceId, uint32_t queue, uint32_t size);
// Hands the non-empty queues to the back end in order 0, 1, 2, one call
// each; 1 when the last queue sent was accepted or nothing was sent.
uint32_t GrDeviceFlushQueues(HGrDevice device);

// For tests: the device's per-frame and teardown work in the order it runs
// (the hook and its argument). The client never sets it.
enum GrDeviceHook : uint32_t {
    kGrHookModelQueueClear,
    kGrHookLightReleaseSlots,
    kGrHookFontEndFrame,
    kGrHookLightEndFrame,
    kGrHookPerfEndFrame,
    kGrHookTexResetWorkBudget,
    kGrHookMatPollFileLoads,
    kGrHookTexFrameWork,
    kGrHookTexCubePollFileLoads,
    kGrHookFntColorAgeTables,
    kGrHookViewShutdown,
    kGrHookTexFlushDirty,
};
void GrDeviceSetHookTrace(void (*trace)(uint32_t hook, uint32_t argument));
