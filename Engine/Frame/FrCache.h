#pragma once
#include <cstdint>
#include "FrApi.h"
#include "Handle.h"

// The render cache: every drawable frame in back-to-front order (the draw
// list, with a draw level per frame) and, built from it, a flat program of
// viewport changes, render callbacks and batched model draws that runs at
// every draw event. Both are rebuilt only after something they depend on
// changed.

// Code 49's record (FrCodes.h).
struct FrRenderInfo {
    float seconds;
    float viewport[4];  // the device viewport in 0..1, y upward
};

// Hide-UI mode leaves out the frames with state 0x4000 (their children
// still draw). Nested hides need as many shows.
void FrShowUi(int show);
int FrIsUiShown();

// The program, for the tools that show what the cache draws.
enum : uint32_t {
    kFrStepModels = 0,          // index: first of the flat models, count of them
    kFrStepCallback = 1,        // index: the step frame to hear code 49
    kFrStepClientViewport = 2,  // index: the step frame whose clip rect it is
    kFrStepFrameViewport = 3,   // index: the step frame whose parent's clip rect it is
};
struct FrCacheStep {
    uint32_t kind;
    uint32_t index;
    uint32_t count;
};
// The steps as they stand (empty until the next draw builds them).
const FrCacheStep* FrCacheGetSteps(uint32_t* count);
HFrame FrCacheGetStepFrame(uint32_t index);
const HHandle* FrCacheGetStepModels(uint32_t* count);

// The draw list, made current first; mouse routing walks it from the end.
struct FrFrame;
FrFrame* const* FrCacheGetDrawList(uint32_t* count);
int32_t FrCacheGetDrawLevel(FrFrame* frame);
