#pragma once
#include "GmCtlSkProgress.h"
#include "FrRect.h"

// What the three controls use of windows that come later, as one table that
// tests fill with recorders.
struct GmCtlSkProgressServices {
    // The highlight frame around rect in the look of the two flags.
    void (*drawHighlight)(HFrame frame, const FrRect& rect, uint32_t status, uint32_t flag);
    float (*skillActivation)(uint32_t skill);             // seconds
    const uint16_t* (*formatSeconds)(float seconds);      // encoded
    FrProc tipSkill;  // the skill tooltip's procedure; null for none yet
};

GmCtlSkProgressServices* GmCtlSkProgressGetServices();
const GmCtlSkProgressServices& GmCtlSkProgressRealServices();
