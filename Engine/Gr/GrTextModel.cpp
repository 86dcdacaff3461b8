#include "GrTextModel.h"
#include "GrFontLocal.h"
#include "GrPerf.h"
#include "Log.h"
#include "Time.h"

namespace {

// More builds than this in one frame means some caller rebuilds its texts
// every frame instead of keeping the models.
constexpr uint32_t kFrameBuildLimit = 50;
constexpr uint32_t kLoadAlarm = 800;
// Frames further apart than this are a pause: the load starts again.
constexpr uint32_t kPauseMs = 100;
constexpr uint32_t kSheetCounter = 3;

GrFontBuildStats s_stats;

}  // namespace

GrFontBuildStats GrFontGetBuildStats() { return s_stats; }

void GrFontNoteBuild() { ++s_stats.frameBuilds; }

void GrFontEndFrame() {
    const uint32_t sheets = GrFontPoolSheetCount();
    GrPerfCount(kSheetCounter, sheets);
    uint32_t calls = s_stats.frameBuilds;
    if (calls > kFrameBuildLimit) {
        // The first frame over the limit is forgiven; a run of them is not.
        if (!s_stats.overLimit)
            calls = 0;
        ++s_stats.overLimit;
    } else if (s_stats.overLimit) {
        --s_stats.overLimit;
    }
    s_stats.frameBuilds = 0;
    s_stats.load += calls;
    const uint32_t now = TimeGetMs();
    if (s_stats.load >= kLoadAlarm) {
        DebugTrace(__FILE__, __LINE__, L"GrFontBuildModel(): Extremely frequent calls. %u pages allocated.", sheets);
        s_stats.load = 0;
    } else if (s_stats.haveLastFrame && uint32_t(now - s_stats.lastFrameMs) > kPauseMs) {
        // The unsigned difference: the clock may wrap between two frames.
        s_stats.load = 0;
    } else if (s_stats.load) {
        --s_stats.load;
    }
    GrFontSetFrameClock(now);
    s_stats.lastFrameMs = now;
    s_stats.haveLastFrame = 1;
}

void GrFontResetBuildStats() { s_stats = {}; }
