#pragma once
#include "FrApi.h"
#include "HudCodes.h"
#include <cstdint>

// The effect floater: plays a short keyframed animation of one image. Its
// opacity, position and scale follow three key tracks; when the last key
// is reached it stops, keeps drawing the last values and tells its parent
// (notification 6), which is expected to destroy it. It takes no input.
// Create it with FrCreate(parent, style, id, GmEffectFloaterProc,
// &record, name). Main event context only.

// A key's kind governs the segment that ends at it: 1 linear, 2 ease-in
// (x^3), 3 ease-out (x^(1/3)), any other holds the previous key's value.
// The first key's time and kind count as 0 whatever they say.
struct GmEffectFloaterKey {
    float time;  // seconds since the previous key
    uint32_t kind;
    float value[2];  // scalar tracks use value[0]
};
struct GmEffectFloaterTrack {
    const GmEffectFloaterKey* keys;
    uint32_t count;  // above 0
};
enum : uint32_t {
    kGmFloaterOpacity = 0,
    kGmFloaterPosition = 1,  // the image's centre in the frame
    kGmFloaterScale = 2,
};
struct GmEffectFloaterRecord {
    uintptr_t model;  // a one-quad model handle (the floater holds a duplicate), or 0 to draw nothing
    float rect[4];    // left, bottom, right, top of the image in model units
    float values[2];  // width and height at scale 1
    GmEffectFloaterTrack tracks[3];
};

enum : uint32_t {
    kGmFloaterFractions = 0x1000,  // style: sizes and positions are fractions of the frame
    kGmFloaterLayer = 5,
};

uintptr_t GmEffectFloaterProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The record the floater was made with, its keys as given (owned by the
// floater). The frame must have been made with GmEffectFloaterProc.
const GmEffectFloaterRecord* GmEffectFloaterGetRecord(HFrame floater);

// Where the animation is.
struct GmEffectFloaterState {
    float time;
    float end;  // the largest last key time of the three tracks
    float opacity;
    float position[2];
    float scale;
    uint32_t ended;
};
void GmEffectFloaterGetState(HFrame floater, GmEffectFloaterState* out);
