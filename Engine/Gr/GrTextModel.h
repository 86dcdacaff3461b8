#pragma once
#include <cstdint>

// Text models: once per frame, and when a device goes, their pages age.
void GrFontEndFrame();

// The build statistics: builds of the current frame, frames in a row over
// the limit, the decaying load and the clock of the last frame end.
struct GrFontBuildStats {
    uint32_t frameBuilds;
    uint32_t overLimit;
    uint32_t load;
    uint32_t lastFrameMs;
    uint32_t haveLastFrame;
};
GrFontBuildStats GrFontGetBuildStats();
// Counts one build of a text model in the current frame.
void GrFontNoteBuild();
// For tests: every statistic back to 0, no frame seen.
void GrFontResetBuildStats();
