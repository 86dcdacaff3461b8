#pragma once
#include <cstdint>

// The graphics device: for now its window and its frame bracket. The device
// lives on the main event context's worker, which owns its window; the main
// context's end releases it.
struct GrDevice;

// The default device with a window of that client size, made on the calling
// thread; null when the window cannot be made. One default device at a time.
GrDevice* GrDeviceCreate(const wchar_t* title, int32_t width, int32_t height);
void GrDeviceDestroy(GrDevice* device);
uint32_t GrDeviceExists();  // 1 while the default device exists
// The device's window (null device: the default one); null while a frame
// is being drawn, or without a device.
void* GrDeviceGetWindow(GrDevice* device);

// The frame bracket of the draw event. Ending a frame presents it, which
// also drops window input left unread for two frames.
void GrDeviceBeginFrame(GrDevice* device);
void GrDeviceEndFrame(GrDevice* device);

// Performance reports: report 4, item 3 is the frames presented in the last
// whole second. Other reports answer 0 until they exist.
uint32_t GrPerfReport(uint32_t report, uint32_t item);

// What the device and the adapter can do. Settings 0-25 of the current
// display mode; preferences read 19 (capability flags), 20 and 21
// (capability levels) and 25 (video memory in bytes). 0 when unset, out of
// range or without a device.
enum : uint32_t { kGrDeviceSettingCount = 26 };
uint32_t GrDeviceGetCurrentSetting(GrDevice* device, uint32_t setting);
// The default adapter, without a device: fills the outputs that are given
// (cleared first) and returns 1 when the back end answered.
uint32_t GrDeviceQueryAdapter(uint32_t backEnd, uint32_t adapter, uint32_t nameLength, wchar_t* name,
                              uint32_t* capabilityFlags, uint32_t* videoMemoryBytes);

// Where the answers come from: the Direct3D back end fills its own once it
// can report them; tests install a double (null restores the default).
struct GrDeviceQuerySource {
    uint32_t (*setting)(uint32_t setting);
    uint32_t (*adapter)(uint32_t* capabilityFlags, uint32_t* videoMemoryBytes);
};
void GrDeviceSetQuerySource(const GrDeviceQuerySource* source);
