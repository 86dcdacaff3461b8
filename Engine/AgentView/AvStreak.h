#pragma once
#include "Array.h"
#include "Handle.h"
#include "MdlApi.h"
#include <cstdint>

// Streaks: fading ribbons that follow the two streak link points of a
// moving model (a weapon's swing, a projectile's trail). A running streak
// samples the points every frame and emits ribbon segments at a steady
// rate, smoothing between samples along a three-point curve; every segment
// fades over the streak type's fade time, and the streak ends once its
// last segment has faded or its model loses the points. The creator's
// handle and the list of running streaks each hold a reference, so a
// closed handle does not stop a streak. Main event context only.

using HStreak = HHandle;  // type "HStreak", no key

constexpr uint32_t kAvStreakLinkKey = 0x5D820664;
enum : uint32_t {
    kAvStreakUnowned = 0x1,  // no handle: the streak runs on its own
};

// type 0-11, duration in seconds (below 60) over which the segments are
// emitted. Null without a model, for a duration not above 0, a type that
// emits nothing, or a model without both points (or hidden, at +infinity);
// null also with kAvStreakUnowned, the streak then running on its own.
HStreak AvStreakCreate(uint32_t type, HModel model, float duration, uint32_t flags);
// Once a frame from the views' draw: advances every running streak, ends
// the finished ones and adds the graphics models of the others to list (a
// reference each). True when any was added.
bool AvStreakDrawAll(Array<HHandle>* list, float dt);
void AvStreakShutdown();
uint32_t AvStreakRunningCount();

// What a streak holds now, for tests: segments emitted so far, slots in
// its vertex set, slots whose segment has not faded, and whether it runs.
struct AvStreakState {
    uint32_t emitted;
    uint32_t slots;
    uint32_t alive;
    bool running;
};
AvStreakState AvStreakGetState(HStreak streak);
// The vertices of a slot: six of {x, y, z, colour, u, v}.
struct AvStreakVertex {
    float x, y, z;
    uint32_t colour;  // alpha in the top byte
    float u, v;
};
static_assert(sizeof(AvStreakVertex) == 24);
const AvStreakVertex* AvStreakGetSlot(HStreak streak, uint32_t slot);

void AvStreakPlugIn();
