/*
 * Keeps the effect state that both sides of the manager share and advances it once per frame. The
 * setters move each effect's goal and, the first time an effect is switched on, place its spring
 * so it does not start from a stale value. PostProcUpdate steps the master weight and each active
 * spring, blends every output between its ambient default and its spring by the master, and
 * derives passMask from thresholds. PostProcChooseComposite turns that mask and the effect flags
 * into the composite the drawing side runs.
 */
#include "PostProcLocal.h"
#include "EdError.h"
#include <cstring>

using namespace IPostProc;

// Outputs at or below 1/512 count as off, both for the master fade and for whether an effect needs
// a pass.
static constexpr float kOff = 1.0f / 512.0f;
// Below this saturation the grade is worth a pass.
static constexpr float kSaturationPass = 0.98f;

static State s_state;

State& PostProcState() { return s_state; }

static void Step(Spring1* s, float dt) { SpringStep(&s->value, s->goal, &s->velocity, s->time, dt); }

static void Step(Spring3* s, float dt) {
    for (int i = 0; i < 3; ++i)
        SpringStep(&s->value[i], s->goal[i], &s->velocity[i], s->time, dt);
}

// Red, green and blue of an ARGB word, 0..1.
static void ColorOf(uint32_t colour, float rgb[3]) {
    rgb[0] = float(colour >> 16 & 0xFF) / 255.0f;
    rgb[1] = float(colour >> 8 & 0xFF) / 255.0f;
    rgb[2] = float(colour & 0xFF) / 255.0f;
}

void PostProcStateClear() { s_state = State{}; }

// Turns every effect off and drops the master to 0 at once; the springs' values, goals and
// velocities are otherwise left as they were.
void PostProcReset() {
    State& s = s_state;
    s.effectFlags = 0;
    s.alternateBloom = 0;
    s.master.goal = s.master.value = 0;
    s.bloomDefault = 0;
    s.motionBlurDefault[0] = 0;
    s.motionBlurDefault[1] = 1;
    s.colorGradeDefault[0] = 0;
    s.colorGradeDefault[1] = 1;
    for (float& t : s.tintDefault)
        t = 1;
}

uint32_t PostProcIsInitialised() { return s_state.initialised; }

void PostProcFadeIn(float time) {
    ASSERT(time > 0);
    s_state.master.goal = 1;
    s_state.master.time = time;
}

void PostProcFadeOut(float time) {
    ASSERT(time >= 0);
    s_state.master.goal = 0;
    if (time != 0)
        s_state.master.time = time;
    else
        s_state.master.value = 0;  // the velocity stays as it was
}

// The first call after bloom was off starts the spring at the ambient default, so the effect eases
// from what was already on screen.
void PostProcSetBloom(float amount) {
    State& s = s_state;
    if (!(s.effectFlags & kPostProcBloom))
        s.bloom.value = s.bloomDefault;
    s.bloom.goal = amount;
    s.effectFlags |= kPostProcBloom;
}

void PostProcSetDistortion(float amplitude, float frequency, float phaseSpeed) {
    State& s = s_state;
    // On first enable the amplitude starts at 0, while frequency and phase speed jump straight to
    // their goals and the phase restarts.
    if (!(s.effectFlags & kPostProcDistortion)) {
        s.distortion.value[0] = 0;
        s.distortion.value[1] = frequency;
        s.distortion.value[2] = phaseSpeed;
        s.phase = 0;
    }
    s.distortion.goal[0] = amplitude;
    s.distortion.goal[1] = frequency;
    s.distortion.goal[2] = phaseSpeed;
    s.effectFlags |= kPostProcDistortion;
}

void PostProcSetVector2(float blendAmount, float secondParameter) {
    State& s = s_state;
    s.motionBlur.goal[0] = blendAmount;
    s.motionBlur.goal[1] = secondParameter;
    // Motion blur, and the colour grade below, jump straight to their goals when first enabled;
    // later calls ease through the spring.
    if (!(s.effectFlags & kPostProcMotionBlur)) {
        s.motionBlur.value[0] = blendAmount;
        s.motionBlur.value[1] = secondParameter;
    }
    s.effectFlags |= kPostProcMotionBlur;
}

void PostProcSetColor(uint32_t colour, float tintAmount, float saturation) {
    State& s = s_state;
    s.colorGrade.goal[0] = tintAmount;
    s.colorGrade.goal[1] = saturation;
    ColorOf(colour, s.tint.goal);
    if (!(s.effectFlags & kPostProcColorGrade)) {
        memcpy(s.colorGrade.value, s.colorGrade.goal, sizeof s.colorGrade.value);
        memcpy(s.tint.value, s.tint.goal, sizeof s.tint.value);
    }
    s.effectFlags |= kPostProcColorGrade;
}

void PostProcSetBloomDefault(uint32_t alternateMode, float bloom) {
    s_state.alternateBloom = alternateMode;
    s_state.bloomDefault = bloom;
}

void PostProcSetColorDefault(uint32_t colour, float tintAmount, float saturation) {
    s_state.colorGradeDefault[0] = tintAmount;
    s_state.colorGradeDefault[1] = saturation;
    ColorOf(colour, s_state.tintDefault);
}

static float Blend(float fallback, float value, float master) { return fallback + (value - fallback) * master; }

// Each call clears passMask and rebuilds it from the outputs.
void PostProcUpdate(float dt) {
    State& s = s_state;
    s.passMask = 0;
    Step(&s.master, dt);
    // Fully faded out with no fade-in wanted: the effects are dropped and every output returns to
    // its default. The distortion spring and the phase are left untouched.
    if (s.master.value <= kOff && s.master.goal <= 0) {
        s.effectFlags = 0;
        s.bloomOutput = s.bloomDefault;
        memcpy(s.motionBlurOutput, s.motionBlurDefault, sizeof s.motionBlurOutput);
        memcpy(s.colorGradeOutput, s.colorGradeDefault, sizeof s.colorGradeOutput);
        memcpy(s.tintOutput, s.tintDefault, sizeof s.tintOutput);
    } else {
        // While effects are on the master moves at twice the rate.
        Step(&s.master, dt);
        const float m = s.master.value;
        if (s.effectFlags & kPostProcDistortion) {
            Step(&s.distortion, dt);
            s.phase += s.distortion.value[2] * dt;
        }
        if (s.effectFlags & kPostProcBloom) {
            Step(&s.bloom, dt);
            // Blend moves from the default toward the spring value by m: a default of 0.2, a
            // spring value of 1 and m = 0.5 give 0.6.
            s.bloomOutput = Blend(s.bloomDefault, s.bloom.value, m);
        } else {
            s.bloomOutput = s.bloomDefault;
        }
        if (s.effectFlags & kPostProcMotionBlur) {
            SpringStep2(&s.motionBlur, dt);
            for (int i = 0; i < 2; ++i)
                s.motionBlurOutput[i] = Blend(s.motionBlurDefault[i], s.motionBlur.value[i], m);
        } else {
            memcpy(s.motionBlurOutput, s.motionBlurDefault, sizeof s.motionBlurOutput);
        }
        if (s.effectFlags & kPostProcColorGrade) {
            SpringStep2(&s.colorGrade, dt);
            Step(&s.tint, dt);
            for (int i = 0; i < 2; ++i)
                s.colorGradeOutput[i] = Blend(s.colorGradeDefault[i], s.colorGrade.value[i], m);
            // The tint eases from where it was, not from the default.
            for (int i = 0; i < 3; ++i)
                s.tintOutput[i] += (s.tint.value[i] - s.tintOutput[i]) * m;
        } else {
            memcpy(s.colorGradeOutput, s.colorGradeDefault, sizeof s.colorGradeOutput);
            memcpy(s.tintOutput, s.tintDefault, sizeof s.tintOutput);
        }
    }
    if (s.bloomOutput > kOff)
        s.passMask |= kPostProcBloom;
    if (s.motionBlurOutput[0] > kOff)
        s.passMask |= kPostProcMotionBlur;
    // Saturation has to fall below the threshold to need a pass: the default 1 needs none, 0.97
    // does, and so does any tint amount above 1/512.
    if (s.colorGradeOutput[0] > kOff || s.colorGradeOutput[1] < kSaturationPass)
        s.passMask |= kPostProcColorGrade;
}

// Distortion wins whenever its effect flag is set, whatever the mask. Otherwise a grade pass picks
// tint when the tint amount is above 0 and saturate-only when it is not, and bloom alone picks the
// screen form under alternate bloom.
Composite PostProcChooseComposite(uint32_t mask) {
    const State& s = s_state;
    if (s.effectFlags & kPostProcDistortion)
        return kCompositeDistort;
    if (mask & kPostProcColorGrade) {
        // The grade has no screen-blend form: callers never combine them.
        ASSERT(!s.alternateBloom);
        return s.colorGradeOutput[0] > 0 ? kCompositeBloomTint : kCompositeBloomSaturate;
    }
    return s.alternateBloom ? kCompositeBloomScreen : kCompositeBloom;
}

void PostProcGetOutputs(PostProcOutputs* out) {
    ASSERT(out);
    const State& s = s_state;
    out->master = s.master.value;
    out->masterGoal = s.master.goal;
    out->masterVelocity = s.master.velocity;
    out->effectFlags = s.effectFlags;
    out->passMask = s.passMask;
    out->enabledMask = s.enabledMask;
    out->bloom = s.bloomOutput;
    memcpy(out->distortion, s.distortion.value, sizeof out->distortion);
    out->phase = s.phase;
    memcpy(out->motionBlur, s.motionBlurOutput, sizeof out->motionBlur);
    memcpy(out->colorGrade, s.colorGradeOutput, sizeof out->colorGrade);
    memcpy(out->tint, s.tintOutput, sizeof out->tint);
}
