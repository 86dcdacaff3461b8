#pragma once
#include <cstdint>
#include "FrApi.h"
#include "Handle.h"

// The equipment doll: one composite character drawn as a small 3-D figure
// in its frame with a camera, two lights and no fog of its own. The player
// turns it by dragging and zooms it with the wheel; its owner dresses it
// slot by slot, gives it a look, a cape, a camera preset and, with frame
// style kGmDollGlow, a coloured glow behind the figure. Create it as a
// frame's procedure (FrCreate with GmDollProc) or put it on top of another
// frame's chain (FrAddHandler (frame, GmDollProc, 0)); either way the
// codes below reach it with FrSendMessage. Main event context only.

// Frame style bits the doll reads.
enum : uint32_t {
    kGmDollGlow = 0x1000,       // the glow behind the figure
    kGmDollGlowShader = 0x8000, // the glow drawn after the depth clear
    kGmDollSkeleton2 = 0x10000, // the composite of the second skeleton kind
    kGmDollUndressed = 0x20000, // dressing codes are kept but never shown
};

// The doll's codes.
enum : uint32_t {
    kGmDollHoldTime = 70,     // wparam const float*: seconds the animation stands still
    kGmDollSetWord = 71,      // wparam the appearance word (0: the default look)
    kGmDollSetColour = 72,    // wparam const GmDollColour*; needs kGmDollGlow
    kGmDollSetPartMask = 73,  // wparam the parts hidden; 0xFFFFFFFF also stops the animation
    kGmDollSetModel = 74,     // wparam const HHandle* (a composite) or null: shown instead of the own
    kGmDollSetModelFixed = 75,  // as 74, with the view angle held at 10 degrees
    kGmDollSetItem = 76,      // wparam const GmDollItem*
    kGmDollSetFraming = 77,   // wparam const GmDollFraming*
    kGmDollSetOpacity = 78,   // wparam const float*, 0 to 1
    kGmDollSetCape = 79,      // wparam const CompositeCapeRecord* or null
    kGmDollSetCapeSource = 80,  // wparam const CompositeCapeRecord* or null
    kGmDollSetOptions = 81,   // wparam const GmDollOptions*
    kGmDollSetPose = 82,      // wparam const GmDollPose*
    kGmDollAddModel = 83,     // wparam const GmDollModel*
    kGmDollNoModel = kGmDollSetModel,  // with wparam 0
};

// Notifications the doll gives its parent: a press (wparam the
// FrMouseMsg*) and the mouse coming or going.
enum : uint32_t {
    kGmDollNotifyPressed = 6,
    kGmDollNotifyHover = 7,
};

// Bytes blue, green, red, alpha; immediate non-zero jumps to the colour.
struct GmDollColour {
    uint8_t bgra[4];
    uint32_t immediate;
};
struct GmDollItem {
    uint32_t item;  // 0 empties the slot
    uint32_t slot;  // equipment slot 0 to 8
    uint32_t dye;   // a dye word in place of the item's own, 0 for none
};
struct GmDollFraming {
    uint32_t rotation;  // the player may turn and zoom the figure
    uint32_t cursor;    // the rotation cursor over the doll
    uint32_t preset;    // camera preset, kGmDollNoPreset for none
};
struct GmDollPose {
    uint32_t preset;
    uint32_t immediate;  // the camera jumps instead of gliding
};
// A composite record with its dye word and dye value, on the doll's own
// player composite.
struct GmDollModel {
    uint32_t index;  // composite record, below 3803
    uint32_t dyeWord;
    uint32_t dyeValue;
};
struct GmDollOptions {
    uint32_t clear;
    uint32_t set;
};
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
