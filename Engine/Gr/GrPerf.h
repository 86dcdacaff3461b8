#pragma once
#include <cstdint>
#include "ImgFmt.h"

// Eighteen frame counters of the graphics layer with a history of one
// second, for the performance window, the loading screen and the frame
// rate. Counters only grow. The device thread's.
//
//  0 draw calls of the device (1 per render)   8 models rendered
//  2 back-end draw calls                       6, 7 texture-set bindings
//  4 frames (1 per end of frame)               14, 15 vertices drawn
//  16, 17 texture bytes, with render targets   others: their modules

enum : uint32_t { kGrPerfCounterCount = 18 };

// The back end's additions (counters 2, 6, 7 and 14 to 17); the new value.
uint32_t GrPerfAdd(uint32_t counter, uint32_t amount);
// Kinds: 0 average per frame over the history, rounded to nearest (only
// after the first end of frame); 1 since the last end of frame; 2 the last
// frame; 3 the total over the history (so 4, 3 is the frame rate); 4 the
// value at the last end of frame.
uint32_t GrPerfReport(uint32_t counter, uint32_t kind);
// Once per frame, from the device's end of frame: counts the frame and
// takes a snapshot; the history keeps the youngest snapshot that is at
// least 1000 ms old and everything after it.
void GrPerfEndFrame();
// A blit that had no direct converter: a trace line, never logged.
void GrPerfNoteSlowBlit(const char* file, const char* message, ImgFormat source, ImgFormat destination,
                        uint32_t flags);

// The counters' own additions, for the modules of the layer.
void GrPerfCount(uint32_t counter, uint32_t amount);
