#include "Time.h"
#include "EdError.h"
#include "ExeTime.h"
#include "Mem.h"
#include "Prop.h"

namespace {

struct Override {
    uint64_t fileTime;  // 0: not set
    uint32_t ms;
};

}  // namespace

static constexpr uint64_t kFileTime2001 = 126227808000000000ull;
static constexpr uint64_t kSeconds1601To2001 = 12622780800ull;

// Written by the event system only (mode 1 when its pump is first
// registered); a plain word because it changes once, before contexts run.
enum : uint32_t { kModeContext = 1, kModeReal = 2 };
static uint32_t s_mode;

static Override* ContextOverride() {
    return static_cast<Override*>(PropGet(kPropSlotTimeOverride));
}

// The override counts in context mode once this context has set one; every
// context has the slot, and most never set it (only playback does).
static Override* ActiveOverride() {
    if (s_mode != kModeContext)
        return nullptr;
    Override* o = ContextOverride();
    return o && o->fileTime ? o : nullptr;
}

uint32_t TimeGetMs() {
    Override* o = ActiveOverride();
    return o ? o->ms : ExeTimeGetMs();
}

uint32_t TimeGetRealMs() {
    return ExeTimeGetMs();
}

uint64_t TimeGetFileTime() {
    Override* o = ActiveOverride();
    return o ? o->fileTime : ExeTimeGetFileTime();
}

// 11,644,473,600 seconds lie between 1601-01-01 and 1970-01-01.
uint32_t TimeGetUnixSeconds() {
    return uint32_t(TimeGetFileTime() / 10000000ull - 11644473600ull);
}

uint32_t TimeGetMinutes() {
    return uint32_t(TimeGetFileTime() / 600000000ull - 210379680ull);
}

uint32_t TimeGetSeconds2001() {
    return uint32_t((TimeGetFileTime() - kFileTime2001) / 10000000ull);
}

uint64_t TimeSecondsToFileTime(uint32_t seconds2001) {
    return (uint64_t(seconds2001) + kSeconds1601To2001) * 10000000ull;
}

void TimeOverrideSet(uint32_t ms, uint64_t fileTime) {
    Override* o = ContextOverride();
    ASSERT(o && fileTime && !o->fileTime);
    o->fileTime = fileTime;
    o->ms = ms;
}

uint32_t TimeOverrideAdvance(uint32_t ms) {
    Override* o = ContextOverride();
    ASSERT(o && o->fileTime);
    o->fileTime += uint64_t(ms) * 10000;
    o->ms += ms;
    return o->ms;
}

void TimeUseContextClock() {
    s_mode = kModeContext;
}

void TimeUseRealClock() {
    s_mode = kModeReal;
}

static void* CreateOverride() {
    return MemAlloc(sizeof(Override), kMemZero, "Time", __LINE__);
}

static void DestroyOverride(void* object) {
    MemFree(object);
}

static const bool s_registered = [] {
    PropRegisterCreate(kPropSlotTimeOverride, CreateOverride);
    PropRegisterDestroy(kPropSlotTimeOverride, DestroyOverride);
    return true;
}();

void TimeSplitDuration(uint32_t seconds, TimeDuration* duration) {
    ASSERT(duration);
    static const struct { uint32_t seconds, unit; } kUnits[] = {
        {31556926, 6}, {2629744, 5}, {604800, 4}, {86400, 3}, {3600, 2}, {60, 1},
    };
    for (const auto& u : kUnits) {
        if (seconds >= u.seconds) {
            duration->unit = u.unit;
            duration->count = seconds / u.seconds;
            return;
        }
    }
    duration->unit = 0;
    duration->count = seconds;
}
