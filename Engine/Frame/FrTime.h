#pragma once
#include <cstdint>
#include "EvtApi.h"
#include "GrDevice.h"

// The frame framework's hold on the event system: the time step and the
// draw event of the main context. Frames, broadcasts and drawing grow here.

// Hooks the time-step and draw events of the current (main) context at
// priority 0, draws through the given graphics device (null: the default)
// and makes the root frame; the time-step smoothing starts afresh. FrShutdown
// destroys the root and with it every frame; nothing when the framework is
// not running.
void FrInitialize(HGrDevice device);
void FrShutdown();

// Kind 1: u32 ms. Smooths the step: steps of 0.25 s or more pass unchanged
// plus the carried remainder; smaller ones are averaged with weight 1/8 and
// the difference is carried, so the smoothed steps add up to the raw ones.
// A step above 0 frees the handles of frames destroyed since the last one.
void FrOnTimeStep(const EvtInfo* info, const void* payload);
// Kind 2: u32 ms, extra = the context's two frame counters. Draws a frame
// when the smoothed step is above 0: broadcast 60, the timers, then (while
// the window shows) the layout queue, the mouse refresh, pending display
// settings, broadcast 67 with the step t, content, the cursor, the clear
// after a resize, the render cache, the cursor's drawing, the capture,
// broadcast 68 and the end of the device's frame.
void FrOnDraw(const EvtInfo* info, const void* payload);
// Kind 37: {i32 width, i32 height}. A zero side (minimised) stops drawing
// until the next valid size; a valid one becomes the screen size, lays out
// every frame again and clears the colour buffer at the next draw.
void FrOnWindowSize(const EvtInfo* info, const void* payload);
// Kind 35: EvtPostHeader and its data, broadcast as 66.
void FrOnPosted(const EvtInfo* info, const void* payload);
// Kind 19: {word, flag, mode}; broadcast 62 {old, new} when the mode changes.
void FrOnImeMode(const EvtInfo* info, const void* payload);
// Keyboard, input-method, cursor-lock and pointer events: to the keyboard,
// mouse and cursor modules.
void FrOnInputEvent(const EvtInfo* info, const void* payload);

// The framework's broadcasts about time and drawing.
enum : uint32_t {
    kFrCodeDrawStart = 60,   // wparam FrTimeStepRecord* (flags: the draw event's EvtInfo flags)
    kFrCodeTimeStep = 61,    // wparam FrTimeStepRecord* (flags 0), only for a step above 0
    kFrCodeImeMode = 62,     // wparam old mode, lparam new mode
    kFrCodePosted = 66,      // wparam FrPostedRecord*
    kFrCodeDrawUpdate = 67,  // wparam const float* t, seconds, at most 1
    kFrCodeDrawEnd = 68,     // wparam 0
};
struct FrTimeStepRecord {
    float smoothed;
    float raw;
    uint32_t flags;
};
// An event posted from another thread: its header's words in this order
// and its data.
struct FrPostedRecord {
    uint32_t code;
    uint32_t target;
    uint32_t size;
    const void* data;
};

// The last step in seconds: smoothed and raw.
void FrGetTimeStep(float* smoothed, float* raw);
uint32_t FrGetDrawnFrames();

// The size of frames captured while an event log plays back.
struct FrSize {
    int32_t width;
    int32_t height;
};
extern const FrSize FrCaptureSize;
