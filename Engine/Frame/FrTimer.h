#pragma once
#include <cstdint>
#include "FrApi.h"

// One-shot frame timers in drawn seconds: every draw advances them by its
// raw step, and a timer that runs out sends code 55 once. A frame that
// wants a steady tick sets its timer again when it fires.

struct FrTimerMsg {
    uint32_t id;
    float elapsed;  // at least the interval
};

// seconds >= 0 and finite. An id already pending gets a second timer.
void FrTimerSet(HFrame frame, uint32_t id, float seconds);
// Removes every pending timer of the frame with that id.
void FrTimerKill(HFrame frame, uint32_t id);
