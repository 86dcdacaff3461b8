#include "Spring.h"
#include "EdError.h"

// The exact damped solution needs exp(-w dt); its third-order Taylor
// reciprocal is close for small steps and stays stable (k in 0..1) for
// any step, so a long frame slows the spring rather than flinging it.
void SpringStep(float* value, float goal, float* velocity, float smoothingTime, float dt) {
    ASSERT(value && velocity && smoothingTime > 0.0f);
    float w = 2.0f / smoothingTime;
    float x = w * dt;
    float k = 1.0f / (1.0f + x + x * x / 2.0f + x * x * x / 6.0f);
    float c = *value - goal;
    float t = (*velocity + w * c) * dt;
    *velocity = (*velocity - w * t) * k;
    *value = goal + (c + t) * k;
}

void SpringStep2(Spring2* spring, float dt) {
    ASSERT(spring);
    for (int i = 0; i < 2; ++i)
        SpringStep(&spring->value[i], spring->goal[i], &spring->velocity[i], spring->time, dt);
}
