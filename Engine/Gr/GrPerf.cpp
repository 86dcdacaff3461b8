#include "GrPerf.h"
#include "ExeTime.h"

// The device thread's: only the end of frame counts.
static uint32_t s_secondStartMs;
static uint32_t s_framesThisSecond;
static uint32_t s_framesPerSecond;
static bool s_counting;

void GrPerfEndFrame() {
    uint32_t now = ExeTimeGetMs();
    if (!s_counting) {
        s_counting = true;
        s_secondStartMs = now;
    }
    ++s_framesThisSecond;
    if (ExeTimeDiff(now, s_secondStartMs) >= 1000) {
        s_framesPerSecond = s_framesThisSecond;
        s_framesThisSecond = 0;
        s_secondStartMs = now;
    }
}

uint32_t GrPerfReport(uint32_t report, uint32_t item) {
    if (report == 4 && item == 3)
        return s_framesPerSecond;
    return 0;
}
