#pragma once
#include "FrApi.h"
#include "Handle.h"
#include <cstdint>

// The clock-hand sweep over a recharging icon: a translucent dark sector
// over the part of the icon whose time has not yet passed, shrinking
// clockwise from the middle of the top edge as the time runs out. An icon
// control owns one clock for as long as it shows a recharge and adds the
// clock's model to its content. Main event context only.

using HGrModel = HHandle;

struct GmClock {
    HHandle vertices;  // the dynamic vertex set the sweep is written into
    float elapsed;     // seconds
    FrRect rect;
    float duration;    // seconds
};

// Elapsed 0 and an empty rect. Every clock made is released again.
void GmClockInit(GmClock* clock, float duration);
void GmClockRelease(GmClock* clock);
// elapsed may not exceed the duration: callers keep to their recharge's total.
void GmClockSet(GmClock* clock, float elapsed, float duration);
// Moves on by seconds, up to the duration; 1 while time is left, else 0.
uint32_t GmClockAdvance(GmClock* clock, float seconds);
// A one-part model of the sweep over the rect (the caller closes it); the
// model follows every later set and advance.
HGrModel GmClockCreateModel(GmClock* clock, const FrRect& rect);
