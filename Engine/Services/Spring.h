#pragma once
#include <cstdint>

// Critically damped springs: a value that follows its goal smoothly, never
// overshooting, reaching it in about the smoothing time. Used for the map
// window's scrolling and the full-screen effects' fades. Plain records
// stepped by the caller's thread; nothing is shared.

// One component: value and velocity move towards goal over dt seconds.
// smoothingTime above 0.
void SpringStep(float* value, float goal, float* velocity, float smoothingTime, float dt);

// Two components sharing one smoothing time, each stepped as SpringStep.
struct Spring2 {
    float time;
    float value[2];
    float goal[2];
    float velocity[2];
};
void SpringStep2(Spring2* spring, float dt);
