#pragma once
#include "FrApi.h"
#include <cstdint>
#include "AvChar.h"

// The damage monitor: one entry per skill that just hurt the player, with
// the skill's icon, name and hit count; new hits refresh their entry, old
// entries fade out and are reused. Main event context only.
uintptr_t GmDamageMonitorProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// One entry; creation parameter a const GmDamageHit*.
uintptr_t GmDamageEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

struct GmDamageHit {
    uint32_t amount;  // health lost
    uint32_t skill;
};

enum : int32_t {
    kGmDamageChildList = 0,  // the monitor's frame list of entries (ids from 0)
    kGmDamageChildIcon = 0,  // an entry's icon floater
    kGmDamageChildName = 1,
    kGmDamageChildCount = 2,
};

// Entry codes.
enum : uint32_t {
    kGmDamageEntryReset = 70,    // count 1, count text hidden
    kGmDamageEntryGetAge = 71,   // lparam float*
    kGmDamageEntryGetHit = 72,   // lparam GmDamageHit* {accumulated amount, skill}
    kGmDamageEntryCountUp = 73,
    kGmDamageEntrySet = 74,      // wparam const GmDamageHit*
    kGmDamageEntryGetCount = 75, // lparam uint32_t*
};

constexpr float kGmDamageShownSeconds = 4.75f;

// The ten-key wobble of a new icon, from a generator state the caller
// keeps; key values are the rest position (16, 16) plus the offsets.
struct GmEffectFloaterKey;
void GmDamageWobble(uint32_t* state, GmEffectFloaterKey keys[10]);
