#pragma once
#include "PostProc.h"
#include "Spring.h"
#include <cstdint>

// The manager's state, shared by its effect side (PostProcManager.cpp) and
// its drawing side (PostProc.cpp).
namespace IPostProc {

struct Spring1 {
    float time = 1;
    float value = 0;
    float goal = 0;
    float velocity = 0;
};

struct Spring3 {
    float time = 1;
    float value[3] = {};
    float goal[3] = {};
    float velocity[3] = {};
};

struct State {
    Spring1 master;
    uint32_t effectFlags = 0;
    Spring1 bloom;
    float bloomDefault = 0;
    uint32_t alternateBloom = 0;
    float bloomOutput = 0;
    Spring3 distortion;
    float phase = 0;
    Spring2 motionBlur = {1, {}, {}, {}};
    float motionBlurDefault[2] = {0, 1};
    float motionBlurOutput[2] = {0, 1};
    Spring2 colorGrade = {1, {}, {}, {}};
    float colorGradeDefault[2] = {0, 1};
    float colorGradeOutput[2] = {0, 1};
    Spring3 tint;
    float tintDefault[3] = {1, 1, 1};
    float tintOutput[3] = {1, 1, 1};
    uint32_t passMask = 0;
    uint32_t enabledMask = 0;
    uint32_t initialised = 0;
};

// The composites of the bloom chain, chosen per frame.
enum Composite : uint32_t {
    kCompositeBloom,
    kCompositeBloomScreen,
    kCompositeBloomSaturate,
    kCompositeBloomTint,
    kCompositeDistort,
};

}  // namespace IPostProc

IPostProc::State& PostProcState();
// All effects off and every spring at its starting values.
void PostProcStateClear();
IPostProc::Composite PostProcChooseComposite(uint32_t mask);
// The drawing side's own teardown.
void PostProcReleaseDrawing();

// For tests: the pass geometry (null until made), a pass slot's model and
// material, the fallback quad of plain drawing and the failed flag.
void PostProcGetGeometry(HHandle* quad, HHandle* grid);
void PostProcGetSlot(uint32_t slot, HGrModel* model, HHandle* material);
HGrModel PostProcGetFallback();
uint32_t PostProcTargetsFailed();
