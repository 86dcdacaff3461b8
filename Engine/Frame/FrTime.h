#pragma once
#include <cstdint>
#include "EvtApi.h"
#include "GrDevice.h"

// The frame framework's hold on the event system: the time step and the
// draw event of the main context. Frames, broadcasts and drawing grow here.

// Hooks the time-step and draw events of the current (main) context at
// priority 0, draws through the given graphics device (null: the default)
// and makes the root frame. FrShutdown destroys the root and with it every
// frame; nothing when the framework is not running.
void FrInitialize(HGrDevice device);
void FrShutdown();

// Kind 1: u32 ms. Smooths the step: steps of 0.25 s or more pass unchanged
// plus the carried remainder; smaller ones are averaged with weight 1/8 and
// the difference is carried, so the smoothed steps add up to the raw ones.
// A step above 0 frees the handles of frames destroyed since the last one.
void FrOnTimeStep(const EvtInfo* info, const void* payload);
// Kind 2: u32 ms, extra = the context's two frame counters. Draws a frame
// when the smoothed step is above 0.
void FrOnDraw(const EvtInfo* info, const void* payload);

// The last step in seconds: smoothed and raw.
void FrGetTimeStep(float* smoothed, float* raw);
uint32_t FrGetDrawnFrames();

// The size of frames captured while an event log plays back.
struct FrSize {
    int32_t width;
    int32_t height;
};
extern const FrSize FrCaptureSize;
