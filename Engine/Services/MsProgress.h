#pragma once
#include "Array.h"
#include <cstdint>

// Progress of one long synchronous job (a map load or bloat), cut into
// nested shares. Each step pushes its share of the range above it, works,
// and pops; the pop moves the value to the share's high end and reports it,
// so a step needs no idea of how much of the whole it is.

using MsProgressProc = void (*)(uint32_t code, void* user, float current);

struct MsProgressRange {
    float low;
    float high;
};

struct MsProgress {
    MsProgressProc callback = nullptr;  // may be null
    void* user = nullptr;
    float current = 0;
    float base = 0;           // where the next pushed share begins
    float lastReported = 0;
    Array<MsProgressRange> stack{4};
};

// One range [0, 1] on the stack; callback may be null.
void MsProgressInit(MsProgress* progress, MsProgressProc callback, void* user);
// share in (0, 1] of the top range, beginning at the base.
void MsProgressPush(MsProgress* progress, float share);
// The current value at fraction 0 to 1 of the top range.
void MsProgressSetFraction(MsProgress* progress, float fraction);
// Keeps at least one range; reports the popped range's high end.
void MsProgressPop(MsProgress* progress);
// Back to the low end of the top range, reported: a job that failed part
// way starts its fallback from where the failing step began.
void MsProgressRestartTop(MsProgress* progress);
