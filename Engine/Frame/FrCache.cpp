#include "FrCache.h"
#include "FrCodes.h"
#include "FrLocal.h"
#include "EdError.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrModel.h"
#include "Log.h"
#include <algorithm>

namespace {

// The draw list: a count of 0 means it is built again before its next use.
Array<FrFrame*> s_drawList(64);
uint32_t s_liveFrames;
// The UI shows while this is 0 or more.
int32_t s_hideUi;
uint32_t s_invalidations;

// The program: steps, the frames they name, and the models they draw,
// each holding a render reference while it is listed.
Array<FrCacheStep> s_steps(21);
Array<FrFrame*> s_stepFrames(64);
Array<HHandle> s_models(64);
// Bumped by every reset, so that a run of the program notices when a
// render callback changed what it runs.
uint32_t s_resets;

// While building: one slot per layer position, so that the n-th non-empty
// layer of every frame in one level and viewport draws in one call.
Array<HHandle> s_slots[kFrContentLayers]{Array<HHandle>(64), Array<HHandle>(64), Array<HHandle>(64),
                                         Array<HHandle>(64), Array<HHandle>(64), Array<HHandle>(64),
                                         Array<HHandle>(64), Array<HHandle>(64), Array<HHandle>(64),
                                         Array<HHandle>(64)};

FrFrame* Parent(const FrFrame* frame) {
    return frame->relations.parent ? FrFrameOfRelations(frame->relations.parent) : nullptr;
}

bool Drawable(const FrFrame* frame) {
    for (; frame; frame = Parent(frame))
        if (FrStateTest(frame, kFrStateNotDrawable))
            return false;
    return true;
}

bool UiShown() { return s_hideUi >= 0; }

void FrCacheShowUi(int show) {
    bool was = UiShown();
    s_hideUi += show ? 1 : -1;
    if (UiShown() != was)
        FrCacheInvalidate();
}

void FrCacheWalkTree(FrFrame* frame, int32_t level, int32_t* highest) {
    if (FrStateTest(frame, kFrStateNotDrawable))
        return;
    if (UiShown() || !FrStateTest(frame, kFrStateHideWithUi)) {
        frame->cache.drawLevel = level;
        s_drawList.Add(frame);
    }
    // Children of one priority share a level; a child of another priority
    // than the one before it starts a band above everything drawn so far
    // in this subtree.
    int32_t top = level;
    int32_t childLevel = level + 1;
    bool first = true;
    int32_t lastPriority = 0;
    List* order = &frame->relations.order;
    for (auto* child = static_cast<FrRelations*>(ListFirst(order)); child;
         child = static_cast<FrRelations*>(ListNext(order, child))) {
        if (!child->parent)
            continue;
        FrFrame* f = FrFrameOfRelations(child);
        if (f->style & (kFrStyleWindow | kFrStyleOverlay))
            continue;
        if (!first && child->priority != lastPriority)
            childLevel = top + 1;
        first = false;
        lastPriority = child->priority;
        int32_t reached = childLevel;
        FrCacheWalkTree(f, childLevel, &reached);
        top = std::max(top, reached);
    }
    *highest = std::max(*highest, top);
}

void FrCacheBuildDrawList() {
    FrCacheResetSteps();
    s_drawList.SetCount(0);
    FrFrame* root = FrGetRoot();
    if (!root)
        return;
    Array<HFrame> windows(64), overlays(64);
    FrGetWindows(&windows);
    FrGetOverlays(&overlays);
    int32_t highest = 0;
    FrCacheWalkTree(root, 0, &highest);
    for (HFrame w : windows) {
        FrFrame* f = FrGetRecord(w);
        if (Drawable(f))
            FrCacheWalkTree(f, highest + 1, &highest);
    }
    std::stable_sort(overlays.Data(), overlays.Data() + overlays.Count(),
                     [](HFrame a, HFrame b) { return FrGetPriority(a) < FrGetPriority(b); });
    for (HFrame o : overlays) {
        FrFrame* f = FrGetRecord(o);
        if (Drawable(f))
            FrCacheWalkTree(f, highest + 1, &highest);
    }
    std::stable_sort(s_drawList.Data(), s_drawList.Data() + s_drawList.Count(),
                     [](const FrFrame* a, const FrFrame* b) { return a->cache.drawLevel < b->cache.drawLevel; });
}

void FrCacheEnsureDrawList() {
    if (!s_drawList.Count())
        FrCacheBuildDrawList();
}

FrRect SnapOut(const FrRect& r) {
    return {-FrScaleRound(-r.x0), -FrScaleRound(-r.y0), FrScaleRound(r.x1), FrScaleRound(r.y1)};
}

FrRect FrameViewport(const FrFrame* frame) { return FrRectParentClip(frame); }
FrRect ClientViewport(const FrFrame* frame) { return SnapOut(frame->rect.clip); }

struct PassRow {
    uint32_t firstLayer;
    uint32_t lastLayer;
    FrRect (*viewport)(const FrFrame*);
    uint32_t stepKind;
};
// A frame's layers in drawing order, each run of them in its viewport.
const PassRow FrCachePass[] = {
    {0, 3, FrameViewport, kFrStepFrameViewport},
    {4, 8, ClientViewport, kFrStepClientViewport},
    {9, 9, FrameViewport, kFrStepFrameViewport},
};
constexpr uint32_t kClientPass = 1;

void AddFrameStep(uint32_t kind, FrFrame* frame) {
    ASSERT(frame);
    s_steps.Add({kind, s_stepFrames.Count(), 0});
    s_stepFrames.Add(frame);
}

void FrCacheAddModelStep(uint32_t count, const HHandle* models) {
    s_steps.Add({kFrStepModels, s_models.Count(), count});
    for (uint32_t i = 0; i < count; ++i)
        s_models.Add(models[i]);
    GrModelsCache(count, models);
}

void FrCacheFlushSlots() {
    for (auto& slot : s_slots) {
        if (!slot.Count())
            continue;
        FrCacheAddModelStep(slot.Count(), slot.Data());
        slot.SetCount(0);
    }
}

bool SameRect(const FrRect& a, const FrRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

void FrCacheBuildSteps() {
    Vec2 screen = FrScreenSize();
    int32_t level = 0;
    FrRect last = {0, 0, 0, 0};
    bool visible = false;
    for (FrFrame* frame : s_drawList) {
        if (frame->cache.drawLevel != level) {
            FrCacheFlushSlots();
            level = frame->cache.drawLevel;
        }
        uint32_t k = 0;
        bool callback = (frame->style & kFrStyleViewport) != 0;
        bool nextFrame = false;
        for (uint32_t row = 0; row < std::size(FrCachePass) && !nextFrame; ++row) {
            const PassRow& pass = FrCachePass[row];
            FrRect r = pass.viewport(frame);
            if (!SameRect(r, last)) {
                last = r;
                visible = std::max(r.x0, 0.0f) < std::min(r.x1, screen.x) &&
                          std::max(r.y0, 0.0f) < std::min(r.y1, screen.y);
                if (visible) {
                    FrCacheFlushSlots();
                    AddFrameStep(pass.stepKind, frame);
                }
            }
            if (!visible)
                continue;
            if (callback && row == kClientPass) {
                AddFrameStep(kFrStepCallback, frame);
                callback = false;
            }
            for (uint32_t layer = pass.firstLayer; layer <= pass.lastLayer; ++layer) {
                uint32_t before = s_slots[k].Count();
                if (!FrContentGatherLayer(frame, layer, &s_slots[k])) {
                    // Past the frame's last layer: only a pending callback
                    // keeps it going.
                    nextFrame = !callback;
                    break;
                }
                if (s_slots[k].Count() != before)
                    ++k;
            }
        }
    }
    if (visible)
        FrCacheFlushSlots();
    // What a frame left behind an invisible viewport is not drawn.
    for (auto& slot : s_slots)
        slot.SetCount(0);
}

// The rect in 0..1 of the screen, clamped; false when it is inverted.
bool DeviceViewport(const FrRect& r, float out[4]) {
    Vec2 screen = FrScreenSize();
    out[0] = std::max(r.x0 / screen.x, 0.0f);
    out[1] = std::max(r.y0 / screen.y, 0.0f);
    out[2] = std::min(r.x1 / screen.x, 1.0f);
    out[3] = std::min(r.y1 / screen.y, 1.0f);
    return !(out[0] > out[2] || out[1] > out[3]);
}

// The viewport steps: the rect becomes the current viewport record and the
// device's; an inverted one is logged and the device keeps the one it has.
void SetViewport(HGrDevice device, bool drawing, bool client, const FrRect& r, float viewport[4]) {
    if (!DeviceViewport(r, viewport))
        LogPrintfW(1, client ? L"FrCache: ignored invalid client viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)"
                             : L"FrCache: ignored invalid frame viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)",
                   double(viewport[0]), double(viewport[1]), double(viewport[2]), double(viewport[3]));
    else if (drawing)
        GrDeviceSetViewport(device, viewport);
}

void FrCacheSetClientViewport(HGrDevice device, bool drawing, const FrFrame* frame, float viewport[4]) {
    SetViewport(device, drawing, true, ClientViewport(frame), viewport);
}

void FrCacheSetFrameViewport(HGrDevice device, bool drawing, const FrFrame* frame, float viewport[4]) {
    SetViewport(device, drawing, false, FrameViewport(frame), viewport);
}

void FrCacheExecute(float seconds) {
    HGrDevice device = FrDrawDevice();
    bool drawing = GrDeviceExists() != 0;
    FrRenderInfo info = {seconds, {0, 0, 0, 0}};
    uint32_t resets = s_resets;
    // A render callback may change the content: the rest of this program
    // is stale then, and the next draw builds a new one.
    for (uint32_t i = 0; i < s_steps.Count() && resets == s_resets; ++i) {
        FrCacheStep step = s_steps[i];
        switch (step.kind) {
        case kFrStepModels:
            if (drawing)
                GrDeviceRender(device, step.count, &s_models[step.index], 1);
            break;
        case kFrStepCallback: {
            FrFrame* frame = s_stepFrames[step.index];
            if (!FrStateTest(frame, kFrStateNoRenderPass))
                FrSendToFrame(frame, kFrCodeRender.code, uintptr_t(&info), 0);
            break;
        }
        case kFrStepClientViewport:
            FrCacheSetClientViewport(device, drawing, s_stepFrames[step.index], info.viewport);
            break;
        default:
            FrCacheSetFrameViewport(device, drawing, s_stepFrames[step.index], info.viewport);
            break;
        }
    }
    if (drawing) {
        const float whole[4] = {0, 0, 1, 1};
        GrDeviceSetViewport(device, whole);
    }
}

}  // namespace

void FrCacheOnFrameCreate(FrFrame* frame) {
    s_drawList.SetCount(0);
    frame->cache.drawLevel = 0;
    ++s_liveFrames;
}

void FrCacheOnStateChange(FrFrame*, uint32_t state, uint32_t changed) {
    if (FrDrawableChanged(state, changed))
        FrCacheInvalidate();
}

void FrCacheOnFrameDestroy(FrFrame*) {
    // The steps may name the frame: they go with the draw list.
    FrCacheResetSteps();
    s_drawList.SetCount(0);
    ASSERT(s_liveFrames > 0);
    if (!--s_liveFrames)
        s_drawList.Free();
}

void FrCacheInvalidate() {
    s_drawList.SetCount(0);
    ++s_invalidations;
}

uint32_t FrCacheInvalidations() { return s_invalidations; }

void FrCacheResetSteps() {
    ++s_resets;
    GrModelsUncache(s_models.Count(), s_models.Data());
    s_models.SetCount(0);
    s_steps.SetCount(0);
    s_stepFrames.SetCount(0);
}

void FrCacheDraw(float t) {
    FrCacheEnsureDrawList();
    if (!s_steps.Count())
        FrCacheBuildSteps();
    FrCacheExecute(t);
}

void FrShowUi(int show) {
    FrCacheShowUi(show);
}

int FrIsUiShown() { return UiShown() ? 1 : 0; }

const FrCacheStep* FrCacheGetSteps(uint32_t* count) {
    ASSERT(count);
    *count = s_steps.Count();
    return s_steps.Data();
}

HFrame FrCacheGetStepFrame(uint32_t index) {
    ASSERT(index < s_stepFrames.Count());
    return s_stepFrames[index]->chain.handle;
}

const HHandle* FrCacheGetStepModels(uint32_t* count) {
    ASSERT(count);
    *count = s_models.Count();
    return s_models.Data();
}

FrFrame* const* FrCacheGetDrawList(uint32_t* count) {
    ASSERT(count);
    FrCacheEnsureDrawList();
    *count = s_drawList.Count();
    return s_drawList.Data();
}

int32_t FrCacheGetDrawLevel(FrFrame* frame) {
    ASSERT(frame);
    FrCacheEnsureDrawList();
    return frame->cache.drawLevel;
}
