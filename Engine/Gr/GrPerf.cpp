#include "GrPerf.h"
#include "Array.h"
#include "EdError.h"
#include "Log.h"
#include "Time.h"
#include <cstring>

namespace {

struct GrPerfSnapshot {
    uint32_t counters[kGrPerfCounterCount];
    uint32_t timeMs;
};

// The history, oldest first; it keeps its storage, so a steady frame
// allocates nothing. It starts with an all-zero snapshot, so that every
// report has two ends to subtract.
struct GrPerfState {
    uint32_t counters[kGrPerfCounterCount] = {};
    Array<GrPerfSnapshot> history{64};

    GrPerfState() {
        GrPerfSnapshot first = {};
        first.timeMs = TimeGetMs();
        history.Add(first);
    }
};

GrPerfState& State() {
    static GrPerfState state;
    return state;
}

}  // namespace

void GrPerfCount(uint32_t counter, uint32_t amount) {
    ASSERT(counter < kGrPerfCounterCount);
    State().counters[counter] += amount;
}

uint32_t GrPerfAdd(uint32_t counter, uint32_t amount) {
    // What a back end may count; the rest belong to the front end's modules.
    static constexpr uint32_t kBackEndCounters = 1u << 2 | 1u << 6 | 1u << 7 | 1u << 14 | 1u << 15 | 1u << 16 | 1u << 17;
    ASSERT(counter < kGrPerfCounterCount && (kBackEndCounters >> counter & 1));
    return State().counters[counter] += amount;
}

uint32_t GrPerfReport(uint32_t counter, uint32_t kind) {
    ASSERT(counter < kGrPerfCounterCount && kind <= 4);
    const Array<GrPerfSnapshot>& history = State().history;
    const GrPerfSnapshot& oldest = history[0];
    const GrPerfSnapshot& newest = history[history.count - 1];
    switch (kind) {
    case 0: {
        uint32_t frames = newest.counters[4] - oldest.counters[4];
        ASSERT(frames > 0);  // asked only after the first end of frame
        return (newest.counters[counter] - oldest.counters[counter] + frames / 2) / frames;
    }
    case 1:
        return State().counters[counter] - newest.counters[counter];
    case 2: {
        const GrPerfSnapshot& previous = history.count > 1 ? history[history.count - 2] : newest;
        return newest.counters[counter] - previous.counters[counter];
    }
    case 3:
        return newest.counters[counter] - oldest.counters[counter];
    default:
        return newest.counters[counter];
    }
}

void GrPerfEndFrame() {
    GrPerfState& state = State();
    ++state.counters[4];
    GrPerfSnapshot snapshot;
    memcpy(snapshot.counters, state.counters, sizeof snapshot.counters);
    snapshot.timeMs = TimeGetMs();
    ASSERT(snapshot.counters[4] == state.history.Last().counters[4] + 1);
    state.history.Add(snapshot);
    // Unsigned differences: a clock set back (event playback) reads as a
    // long time and prunes, rather than stalling the history.
    while (state.history.count > 2 && snapshot.timeMs - state.history[1].timeMs >= 1000)
        state.history.RemoveAt(0);
}

void GrPerfNoteSlowBlit(const char* file, const char* message, ImgFormat source, ImgFormat destination,
                        uint32_t flags) {
    DebugTrace(file, 0, L"%s: No direct blitter for conversion from %s to %s%s%s%s", message,
               ImgFormatName(source), ImgFormatName(destination), (flags & 1) ? L" (blend)" : L"",
               (flags & 2) ? L" (preserve alpha)" : L"", (flags & 4) ? L" (preserve colour)" : L"");
}
