#pragma once
#include "Handle.h"
#include <cstdint>

// Full-screen effects after the 3-D scene: bloom, a saturation and tint
// colour grade, a wavy distortion and a motion blur. Each effect follows
// its goal through a critically damped spring, and one master weight
// fades the whole chain in and out. The frame is drawn into an off-screen
// target and run through full-screen passes; a device that cannot do that
// draws the frame plainly. Process-wide state of the default device's
// thread; nothing is locked.
using HGrModel = HHandle;
using HGrTexture = HHandle;

enum : uint32_t {
    kPostProcBloom = 0x1,
    kPostProcDistortion = 0x2,  // effect flag; in the pass mask: the overlay
    kPostProcMotionBlur = 0x4,
    kPostProcColorGrade = 0x8,
    kPostProcTargetCount = 5,   // 0 the screen, 1 and 2 quarter size, 3 and 4 full size
};

// Tests the default device (capability flags 0x80000 and 0x4000 without
// 0x200, at least 32 MiB of video memory) and, when it can, makes the
// targets and pass geometry. Initialised either way.
void PostProcInit();
// 1 when the default device can run the effects (what PostProcInit tests).
uint32_t PostProcCanRun();
void PostProcShutdown();
uint32_t PostProcIsInitialised();

// dt in seconds. Advances the springs and works out the passes needed.
void PostProcUpdate(float dt);
// Draws the frame: the scene models, then, when any pass runs, the overlay
// models (null or count 0: none) over the result. clearColour is the ARGB
// word the screen (or scene target) is cleared with.
void PostProcRender(uint32_t sceneCount, const HGrModel* scene, uint32_t overlayCount, const HGrModel* overlay,
                    uint32_t clear, uint32_t clearColour);

void PostProcReset();
// Smoothing times in seconds. FadeOut(0) drops the master weight at once.
void PostProcFadeIn(float time);
void PostProcFadeOut(float time);
void PostProcSetBloom(float amount);
void PostProcSetDistortion(float amplitude, float frequency, float phaseSpeed);
// secondParameter p scales the previous frame about the centre by 2 - p.
void PostProcSetVector2(float blendAmount, float secondParameter);
// colour: the ARGB word, blue in the low byte (memory order blue, green,
// red, alpha); its alpha is not used.
void PostProcSetColor(uint32_t colour, float tintAmount, float saturation);
// The environment's ambient values, set every frame.
void PostProcSetBloomDefault(uint32_t alternateMode, float bloom);
void PostProcSetColorDefault(uint32_t colour, float tintAmount, float saturation);
// Target 1 to 4 (3 holds the scene); null for 0 or a target not made.
HGrTexture PostProcGetTarget(uint32_t index);

// For diagnostics and tests: what the last update worked out.
struct PostProcOutputs {
    float master;
    float masterGoal;
    float masterVelocity;
    uint32_t effectFlags;
    uint32_t passMask;
    uint32_t enabledMask;
    float bloom;
    float distortion[3];  // amplitude, frequency, phase speed (the spring's value)
    float phase;
    float motionBlur[2];
    float colorGrade[2];  // tint amount, saturation
    float tint[3];        // red, green, blue
};
void PostProcGetOutputs(PostProcOutputs* out);
