#pragma once
#include <cstdint>
#include "FrApi.h"
#include "Handle.h"
#include "GmDollCodes.h"

// The equipment doll: one composite character drawn as a small 3-D figure
// in its frame with a camera, two lights and no fog of its own. The player
// turns it by dragging and zooms it with the wheel; its owner dresses it
// slot by slot, gives it a look, a cape, a camera preset and, with frame
// style kGmDollGlow, a coloured glow behind the figure. Create it as a
// frame's procedure (FrCreate with GmDollProc) or put it on top of another
// frame's chain (FrAddHandler (frame, GmDollProc, 0)); either way its
// codes (GmDollCodes.h) reach it with FrSend. Main event context only.

// Frame style bits the doll reads.
enum : uint32_t {
    kGmDollGlow = 0x1000,       // the glow behind the figure
    kGmDollGlowShader = 0x8000, // the glow drawn after the depth clear
    kGmDollSkeleton2 = 0x10000, // the composite of the second skeleton kind
    kGmDollUndressed = 0x20000, // dressing codes are kept but never shown
};

// Bytes blue, green, red, alpha; immediate non-zero jumps to the colour.
struct GmDollColour {
    uint8_t bgra[4];
    uint32_t immediate;
};
static_assert(sizeof(GmDollColour) == 8);
struct GmDollItem {
    uint32_t item;  // 0 empties the slot
    uint32_t slot;  // equipment slot 0 to 8
    uint32_t dye;   // a dye word in place of the item's own, 0 for none
};
static_assert(sizeof(GmDollItem) == 12);
struct GmDollFraming {
    uint32_t rotation;  // the player may turn and zoom the figure
    uint32_t cursor;    // the rotation cursor over the doll
    uint32_t preset;    // camera preset, kGmDollNoPreset for none
};
static_assert(sizeof(GmDollFraming) == 12);
struct GmDollPose {
    uint32_t preset;
    uint32_t immediate;  // the camera jumps instead of gliding
};
static_assert(sizeof(GmDollPose) == 8);
// A composite record with its dye word and dye value, on the doll's own
// player composite.
struct GmDollModel {
    uint32_t index;  // composite record, below 3803
    uint32_t dyeWord;
    uint32_t dyeValue;
};
static_assert(sizeof(GmDollModel) == 12);
struct GmDollOptions {
    uint32_t clear;
    uint32_t set;
};
static_assert(sizeof(GmDollOptions) == 8);
// Option bits: the cape hidden, slots 4, 7 and 8 shown empty.
enum : uint32_t {
    kGmDollHideCape = 0x1,
    kGmDollHideSlot4 = 0x2,
    kGmDollHideSlot7 = 0x4,
    kGmDollHideSlot8 = 0x8,
};

constexpr uint32_t kGmDollPresets = 14;
constexpr uint32_t kGmDollNoPreset = 14;

uintptr_t GmDollProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// What the doll's camera does, for tests: angles in radians.
struct GmDollView {
    float rotation, rotationTarget;
    float zoom, zoomTarget;
    float viewAngle, viewAngleTarget;
    float lookAt[3], lookAtTarget[3];
    uint32_t preset;
    uint32_t rotationAllowed;
    uint32_t items[9];
    uint32_t dyes[9];
    uint32_t options;
    uint32_t partMask;
    uint32_t appearance;
    uint8_t glow[4];  // the glow's target colour, blue first
    HHandle composite;  // the composite shown (the own or an override), not a new reference
};
// 0 when the frame carries no doll.
uint32_t GmDollGetView(HFrame frame, GmDollView* out);
uint32_t GmDollLiveCount();
