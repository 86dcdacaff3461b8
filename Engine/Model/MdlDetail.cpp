/*
 * Three nesting counters and a debug switch kept in file statics: a Push call raises its counter
 * on nonzero and lowers it on 0, and each query stays true while that counter is above 0, until
 * every raise is matched by a lowering.
 */
#include "MdlDetail.h"
#include "EdError.h"

static int32_t s_fullDetail;
static int32_t s_fullRate;
static int32_t s_textureCounter;
static bool s_animDebug;

static void Count(int32_t* counter, uint32_t on) {
    if (on) {
        ++*counter;
    } else {
        ASSERT(*counter > 0);  // a lowering without its raising
        --*counter;
    }
}

void ModelPushFullDetail(uint32_t on) {
    Count(&s_fullDetail, on);
}

void ModelPushFullRateAnimation(uint32_t on) {
    Count(&s_fullRate, on);
}

void ModelPushTextureCounter(uint32_t on) {
    Count(&s_textureCounter, on);
}

bool ModelIsFullDetail() {
    return s_fullDetail > 0;
}

bool ModelIsFullRateAnimation() {
    return s_fullRate > 0;
}

bool ModelIsTextureCounterRaised() {
    return s_textureCounter > 0;
}

void ModelToggleAnimDebug() {
    s_animDebug = !s_animDebug;
}

bool ModelIsAnimDebugShown() {
    return s_animDebug;
}
