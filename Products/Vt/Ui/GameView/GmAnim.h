#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"
#include "GmViewCodes.h"

// The developer's animation monitor ("Animation Monitor"): one row per
// reported agent with its id, name, sequence and animation. The game view
// makes it on the first report as its child 0 ("AnimMonitor") and hands it
// that report; later reports and the ends of agents reach it as
// broadcasts. It shows itself when a report adds a row, hides when the
// last row goes, and closing it only hides it. Main event context only.

// The encoded strings are the agent view's own and stay valid during the
// broadcast.
struct GmAnimReport {
    uint32_t agent;
    const uint16_t* name;
    const uint16_t* sequence;
    const uint16_t* animation;
};
static_assert(sizeof(GmAnimReport) == (sizeof(void*) == 4 ? 16 : 32));
inline constexpr FrEvent<const GmAnimReport*> kGmAnimEvtReport{0x10000015};
inline constexpr FrEvent<uint32_t> kGmAnimEvtGone{0x10000016};  // the agent id

enum : int32_t {
    kGmAnimChildView = 5,  // a view whose content lists the rows by agent id
    kGmAnimRowAgent = 0,
    kGmAnimRowName = 1,
    kGmAnimRowSequence = 2,
    kGmAnimRowAnimation = 3,
};

uintptr_t GmAnimMonitorProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmAnimRowProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The row of an agent, or 0.
HFrame GmAnimGetRow(HFrame monitor, uint32_t agent);
