#include "ExeTime.h"
#include "EdError.h"
#include "OsTime.h"

static const ExeTimeSource kSystemSource = {OsTimeGetTickMs, OsTimeCounter, OsTimeCounterFrequency,
                                            OsTimeGetSystemFileTime};
static const ExeTimeSource* s_source = &kSystemSource;

// Set by the first reading, during start-up before other threads use the
// clock, so it needs no lock. Odd, hence never 0 once set.
static uint32_t s_offset;

// Per thread: the executive's threads and the event pump switch it.
static thread_local void* t_slots;

void ExeTimeSetSource(const ExeTimeSource* source) {
    s_source = source ? source : &kSystemSource;
    s_offset = 0;
}

// Puts the first reading just below 0x80000000 or 2^32 (bit 31 is the
// inverse of bit 7 of t; bits 0-15 stay those of t), so that code comparing
// readings with < instead of a signed difference fails in the first minute
// of a run rather than after 24 days.
static uint32_t MakeOffset(uint32_t t) {
    uint32_t v = ((t << 24) ^ 0xFFFF0000u) | (t & 0xFFFFu) | 0x7FFF0000u;
    return (v - t) | 1u;
}

uint32_t ExeTimeGetMs() {
    uint32_t t = s_source->ms();
    if (!s_offset)
        s_offset = MakeOffset(t);
    return t + s_offset;
}

uint64_t ExeTimeGetFileTime() {
    return s_source->fileTime();
}

void ExeStopwatchStart(ExeStopwatch* stopwatch) {
    ASSERT(stopwatch);
    stopwatch->frequency = s_source->frequency();
    ASSERT(stopwatch->frequency);
    stopwatch->baseCount = s_source->counter();
    stopwatch->baseMs = stopwatch->lastMs = ExeTimeGetMs();
}

uint32_t ExeStopwatchRead(ExeStopwatch* stopwatch) {
    ASSERT(stopwatch && stopwatch->frequency);
    uint64_t c = s_source->counter();
    uint32_t m = ExeTimeGetMs();
    uint32_t f = uint32_t((c - stopwatch->baseCount) * 1000 / stopwatch->frequency);
    uint32_t d = m - stopwatch->baseMs;
    if (f - d <= 100 || d - f <= 100) {
        // The clocks agree: the counter's finer reading stands. Moving the
        // base on each second keeps the product above far from overflow.
        stopwatch->lastMs = stopwatch->baseMs + f;
        if (f > 1000 && d > 1000) {
            stopwatch->baseCount += stopwatch->frequency;
            stopwatch->baseMs += 1000;
        }
        return stopwatch->lastMs;
    }
    // The counter jumped: follow the millisecond clock, but never go back.
    uint32_t result = stopwatch->lastMs - m < 0x7FFFFFFFu ? stopwatch->lastMs : m;
    stopwatch->baseCount = c;
    stopwatch->baseMs = result;
    stopwatch->lastMs = result;
    return result;
}

void* ExeThreadGetSlots() {
    return t_slots;
}

void ExeThreadSetSlots(void* slots) {
    t_slots = slots;
}
