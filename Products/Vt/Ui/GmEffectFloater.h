#pragma once
#include "FrApi.h"
#include <cstdint>

// The effect floater: draws a model scaled into its frame and animates it
// by three key tracks. Main event context only.
//
// Until the effect windows come this is a stand-in that keeps a copy of
// its creation record (the keys included), so that its users can be built
// and tested against the record; it draws nothing yet.

// Key kinds govern the segment that ends at the key.
struct GmEffectFloaterKey {
    float time;    // seconds since the previous key
    uint32_t kind;
    float value[2];
};
struct GmEffectFloaterTrack {
    const GmEffectFloaterKey* keys;
    uint32_t count;
};
struct GmEffectFloaterRecord {
    uintptr_t model;  // the model handle; 0 while the icon model is not built
    float rect[4];
    float values[2];
    GmEffectFloaterTrack tracks[3];
};

uintptr_t GmEffectFloaterProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The record the floater was made with (its keys owned by the floater).
// The frame must have been made with GmEffectFloaterProc.
const GmEffectFloaterRecord* GmEffectFloaterGetRecord(HFrame floater);
