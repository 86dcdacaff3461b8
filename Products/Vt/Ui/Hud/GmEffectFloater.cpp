/*
 * Plays a short keyframed animation of one model inside a frame. Creation copies the caller's
 * record and its three key tracks twice: once as given, for GmEffectFloaterGetRecord, and once
 * with the key times summed into running times, for evaluation. The frame registers for time
 * steps. Each step advances its clock by the smoothed delta, re-evaluates opacity, position and
 * scale, and clears the frame's content. At the last key time the clock clamps, the time-step
 * broadcast is dropped and the parent gets the end notification. Paint fits the model's rect onto
 * the current position and size, using the opacity as alpha.
 */
#include "GmEffectFloater.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrTime.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "Handle.h"
#include "Mem.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kSource = "GmEffectFloater";
// Paint draws only when the paint info's layer mask has this bit, and it adds the model on the
// same layer.
constexpr uint32_t kLayerBit = 1u << kGmFloaterLayer;

// Heap object of one floater; its pointer sits in both the instance word and the frame's own user
// data.
struct Floater {
    GmEffectFloaterRecord record;  // as given: its keys are the copies below
    GmEffectFloaterKey* given[3];
    GmEffectFloaterKey* keys[3];   // prepared: running times, the first key's time and kind 0
    HGrModel image;
    float time;
    float end;
    float opacity;
    float position[2];
    float scale;
    bool ended;
};

// A track must have keys and a non-zero count, as asserted; the caller releases the copy with
// MemFree.
GmEffectFloaterKey* CopyKeys(const GmEffectFloaterTrack& track) {
    ASSERT_AS(track.keys && track.count, kSource);
    auto* keys = static_cast<GmEffectFloaterKey*>(
        MemAlloc(sizeof(GmEffectFloaterKey) * track.count, 0, kSource, __LINE__));
    std::copy(track.keys, track.keys + track.count, keys);
    return keys;
}

// Example with the pop's scale track, given relative times 0, 0.2, 0.3: the prepared copy holds 0,
// 0.2, 0.5, and end becomes the largest last time over the three tracks (zeroed allocation starts
// it at 0). The record's key pointers are redirected to the given copies, so the caller's key
// arrays may go away once creation returns.
Floater* Make(const GmEffectFloaterRecord* r) {
    ASSERT_AS(r, kSource);
    ASSERT_AS(r->rect[0] <= r->rect[2] && r->rect[1] <= r->rect[3], kSource);
    auto* f = static_cast<Floater*>(MemAlloc(sizeof(Floater), kMemZero, kSource, __LINE__));
    f->record = *r;
    for (int t = 0; t < 3; ++t) {
        f->given[t] = CopyKeys(r->tracks[t]);
        f->record.tracks[t].keys = f->given[t];
        GmEffectFloaterKey* keys = f->keys[t] = CopyKeys(r->tracks[t]);
        // The first key is forced to time 0 and kind 0, so Evaluate always finds a key at or
        // before any non-negative time.
        keys[0].time = 0.0f;
        keys[0].kind = 0;
        for (uint32_t k = 1; k < r->tracks[t].count; ++k)
            keys[k].time += keys[k - 1].time;
        f->end = std::max(f->end, keys[r->tracks[t].count - 1].time);
    }
    // The handle is duplicated, so the caller keeps and closes its own; a 0 model leaves image
    // null, and Paint then draws nothing.
    f->image = r->model ? HandleDuplicate(reinterpret_cast<HHandle>(r->model)) : nullptr;
    return f;
}

void Free(Floater* f) {
    for (int t = 0; t < 3; ++t) {
        MemFree(f->given[t]);
        MemFree(f->keys[t]);
    }
    HandleCloseIfSet(f->image);
    MemFree(f);
}

float Blend(uint32_t kind, float x, float a, float b) {
    switch (kind) {
    case 1: return a + x * (b - a);
    case 2: return a + x * x * x * (b - a);
    case 3: return a + std::cbrt(x) * (b - a);
    default: return a;
    }
}

// One component of a prepared track at time t.
float Evaluate(const GmEffectFloaterKey* keys, uint32_t count, float t, int axis) {
    // k becomes the first key strictly later than t. With prepared times 0, 0.2, 0.5 and t = 0.1,
    // k is 1, x is 0.5, and an ease-out from 0.25 to 4.0 gives about 0.25 + 0.794 * 3.75 = 3.23.
    uint32_t k = 0;
    while (k < count && !(keys[k].time > t))
        ++k;
    if (k == count)
        return keys[count - 1].value[axis];
    // The first key's time is 0 and t is never negative: k is at least 1.
    const GmEffectFloaterKey& a = keys[k - 1];
    const GmEffectFloaterKey& b = keys[k];
    // a.time <= t < b.time, so the divisor is positive and x stays in [0, 1).
    const float x = (t - a.time) / (b.time - a.time);
    return Blend(b.kind, x, a.value[axis], b.value[axis]);
}

void EvaluateAll(Floater* f) {
    const GmEffectFloaterTrack* tracks = f->record.tracks;
    f->opacity = Evaluate(f->keys[kGmFloaterOpacity], tracks[kGmFloaterOpacity].count, f->time, 0);
    for (int axis = 0; axis < 2; ++axis)
        f->position[axis] = Evaluate(f->keys[kGmFloaterPosition], tracks[kGmFloaterPosition].count, f->time, axis);
    f->scale = Evaluate(f->keys[kGmFloaterScale], tracks[kGmFloaterScale].count, f->time, 0);
}

// Once ended, later steps do nothing. Clamping the time to end makes the last evaluation land
// exactly on each track's final value.
void Step(HFrame frame, Floater* f, float dt) {
    if (f->ended)
        return;
    f->time += dt;
    if (f->time >= f->end) {
        f->time = f->end;
        f->ended = true;
    }
    EvaluateAll(f);
    FrClearContent(frame);
    if (f->ended) {
        // The broadcast is dropped before the parent hears of the end, so a parent that destroys
        // the floater in its handler leaves no registration behind.
        FrUnregisterBroadcast(frame, kFrCodeTimeStep);
        FrNotify(frame, kGmFloaterNotifyEnded);
    }
}

// The image's rect centre lands on the position and the rect spans w x h.
void Paint(HFrame frame, uint32_t style, Floater* f, const FrPaintInfo* p) {
    if (!(p->layers & kLayerBit) || !f->image)
        return;
    // Example with kGmFloaterFractions: values {1, 1}, scale 2, position {0.5, 0.5} on a 52 x 52
    // frame gives a 104 x 104 image centred at (26, 26).
    float w = f->scale * f->record.values[0], h = f->scale * f->record.values[1];
    float x = f->position[0], y = f->position[1];
    if (style & kGmFloaterFractions) {
        w *= p->width, h *= p->height;
        x *= p->width, y *= p->height;
    }
    const float* r = f->record.rect;
    const float rw = r[2] - r[0], rh = r[3] - r[1];
    // Nothing to draw at no size (a scale may pass 0 on its way).
    if (!(w > 0.0f && h > 0.0f && rw > 0.0f && rh > 0.0f))
        return;
    // Read right to left: the rect's centre moves to the origin, is scaled to w x h, then is moved
    // to (x, y).
    GrTransformPush(kGrTransformWorld);
    GrTransformIdentity(kGrTransformWorld);
    GrTransformTranslate(kGrTransformWorld, {x, y, 0.0f});
    GrTransformScale3(kGrTransformWorld, {w / rw, h / rh, 1.0f});
    GrTransformTranslate(kGrTransformWorld, {-(r[0] + rw / 2), -(r[1] + rh / 2), 0.0f});
    // Example: opacity 0.5 gives lround(127.5) = 128, so the colour is 0x80FFFFFF; values outside
    // 0 to 1 are clamped first.
    const float alpha = std::clamp(f->opacity, 0.0f, 1.0f);
    GrModelSetColor(f->image, 0x00FFFFFFu | uint32_t(std::lround(alpha * 255.0f)) << 24);
    GrModelSetTransform(f->image, 0);
    GrTransformPop(kGrTransformWorld, 1);
    FrAddModels(frame, 1, &f->image, kGmFloaterLayer);
}

// Valid only between create and destroy; asserts that the instance word is set.
Floater* ObjectOf(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<Floater*>(*m->userData);
}

}  // namespace

uintptr_t GmEffectFloaterProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        ASSERT_AS(m->userData && !*m->userData, kSource);
        // Clears every mouse flag of the frame: the floater takes no input.
        FrMouseSetFlags(m->frame, 0, ~0u);
        FrRegisterBroadcast(m->frame, kFrCodeTimeStep);
        Floater* f = Make(reinterpret_cast<const GmEffectFloaterRecord*>(*FrWParam(kFrCodeCreate, w)));
        *m->userData = reinterpret_cast<uintptr_t>(f);
        // The frame's own word shows the record to the floater's users.
        FrSetUserData(m->frame, *m->userData);
        // Evaluating at time 0 gives the first paint values before any time step arrives.
        EvaluateAll(f);
        break;
    }
    case kFrCodeDestroy.code:
        // Zeroing both words makes GmEffectFloaterGetRecord return null once the frame is
        // destroyed.
        Free(ObjectOf(m));
        *m->userData = 0;
        FrSetUserData(m->frame, 0);
        break;
    case kFrCodeTimeStep:
        Step(m->frame, ObjectOf(m), FrWParam(kFrEvtTimeStep, w)->smoothed);
        // Time steps are fully handled here and skip the default processing.
        return 0;
    case kFrCodePaint.code:
        Paint(m->frame, m->style, ObjectOf(m), FrWParam(kFrCodePaint, w));
        break;
    }
    return FrDefProc(m, w, l);
}

// Reads the frame's user data, so it gives null before creation and after destruction.
const GmEffectFloaterRecord* GmEffectFloaterGetRecord(HFrame floater) {
    ASSERT_AS(floater, kSource);
    auto* f = reinterpret_cast<Floater*>(FrGetUserData(floater));
    return f ? &f->record : nullptr;
}

// Unlike the record getter, this asserts that a live floater is present.
void GmEffectFloaterGetState(HFrame floater, GmEffectFloaterState* out) {
    ASSERT_AS(floater && out, kSource);
    auto* f = reinterpret_cast<Floater*>(FrGetUserData(floater));
    ASSERT_AS(f, kSource);
    *out = {f->time, f->end, f->opacity, {f->position[0], f->position[1]}, f->scale, f->ended ? 1u : 0u};
}
