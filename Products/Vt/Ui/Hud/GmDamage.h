#pragma once
#include "FrApi.h"
#include "HudCodes.h"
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

// The entries' codes are in HudCodes.h.

constexpr float kGmDamageShownSeconds = 4.75f;

// The ten-key wobble of a new icon, from a generator state the caller
// keeps; key values are the rest position (16, 16) plus the offsets.
struct GmEffectFloaterKey;
void GmDamageWobble(uint32_t* state, GmEffectFloaterKey keys[10]);
