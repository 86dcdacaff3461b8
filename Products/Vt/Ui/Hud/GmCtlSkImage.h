#pragma once
#include "FrApi.h"
#include "FrPayload.h"
#include "FrRect.h"
#include "GmCtlTextureCache.h"
#include "Handle.h"
#include <cstdint>

// The skill image: one skill as a square picture, its icon inside a frame
// whose art follows the skill's type, with overlay children (adrenaline,
// recharge clock, duration bar, key label, requirement icons, highlights
// and flashes) that its owner switches with the codes below. It takes no
// mouse input and sends its parent nothing; clicks and drags are the
// owner's. Create it with FrCreate(parent, style, id, GmCtlSkImageProc, 0,
// name). Main event context only.

using HGrModel = HHandle;
using HGrMaterial = HHandle;

// Creation styles.
enum : uint32_t {
    kGmSkImageColoured = 0x1000,  // frame art and bar colour by the skill's type
    kGmSkImageTracking = 0x2000,  // requirement overlay kept current from the agent and the target
};

// Control codes. Bool codes switch their child on (non-zero) or off.
enum : uint32_t {
    kGmSkImageCapture = 70,        // starts the capture flash
    kGmSkImageCloneModel = 71,     // lparam GmSkImageModelOut*: a clone the caller owns
    kGmSkImageSetAgent = 72,       // wparam agent id
    kGmSkImageAdrenaline = 73,     // wparam const uint32_t[2] {current, cost} or 0
    kGmSkImageAdrenalineTime = 74, // wparam const float* seconds (not null)
    kGmSkImageMarkA = 75,
    kGmSkImageDimmed = 76,
    kGmSkImageDuration = 77,       // wparam const float[2] {remaining, total} or 0
    kGmSkImageUnusable = 78,
    kGmSkImageCover = 79,
    kGmSkImageKey = 80,            // wparam key code 0..117, 117 none
    kGmSkImageHover = 81,
    kGmSkImageActive = 82,
    kGmSkImageMarkB = 83,
    kGmSkImageRecharge = 84,       // wparam const float[2] {remaining, total} or 0
    kGmSkImageDropTarget = 85,
    kGmSkImageIdle = 86,
    kGmSkImageSetSkill = 87,       // wparam skill id 0..3421, 0 none
};

// Child ids of the overlays.
enum : int32_t {
    kGmSkChildMarkA = 0,
    kGmSkChildAdrenaline = 1,
    kGmSkChildCapture = 2,
    kGmSkChildDuration = 3,
    kGmSkChildUnusable = 4,
    kGmSkChildCover = 5,
    kGmSkChildKey = 6,
    kGmSkChildLoading = 7,
    kGmSkChildHover = 8,
    kGmSkChildActive = 9,
    kGmSkChildMarkB = 10,
    kGmSkChildIdle = 11,
    kGmSkChildRecharge = 12,
    kGmSkChildRequirement = 13,
    kGmSkChildDropTarget = 14,
};

constexpr uint32_t kGmSkKeyNone = 117;
constexpr uint32_t kGmSkKindNone = 6;
constexpr uint32_t kGmSkTargetNone = 6;
constexpr uint32_t kGmSkWeaponNone = 9;

// What the skill image tells its requirement overlay (the overlay's code 71).
struct SkillImageState {
    uint32_t kind;    // 0..5, 6 none
    uint32_t target;  // 0..4, 6 none
    uint32_t weapon;  // 0..8, 9 none
    uint32_t unmet;   // 0 or 1
};

struct GmSkImageModelOut {
    HGrModel model;
    FrRect rect;  // always the unit rectangle
};

uintptr_t GmCtlSkImageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The shared icon cache. The skill image's class set-up holds one use and
// the game screen another; the last release destroys it. The cache is
// reached only while some use holds it.
GmCtlTextureCache* GmCtlSkImageAcquireTextureCache();
void GmCtlSkImageReleaseTextureCache();
GmCtlTextureCache* GmCtlSkImageTextureCache();  // asserts that it exists
bool GmCtlSkImageHasTextureCache();

// A one-quad model (the caller owns it) on render layer 6 with the texture
// part {u, v, du, dv} laid over rect, v + dv at the bottom edge.
HGrModel GmCtlSkImageBuildQuad(const FrRect& rect, HGrMaterial material, Vec2 origin, Vec2 size);

// The rules of the picture, each over the skill's constant record.
// Geoset (and so atlas cell) 0..11 of the frame around the icon.
uint32_t GmCtlSkImageGeoset(uint32_t skill, uint32_t style);
// The frame atlas cell n (< 16) as {left, top, right, bottom} texture
// coordinates, half a texel inside the 56 x 56 cell of the 256 x 256 atlas.
FrRect GmCtlSkImageAtlasCell(uint32_t cell);
uint32_t GmCtlSkImageGeosetCell(uint32_t geoset);  // < 12
// 0xAARRGGBB of the duration bar.
uint32_t GmCtlSkImageBarColor(uint32_t skill, uint32_t style);
uint32_t GmCtlSkImageKind(uint32_t skill);

// The requirement of the target (0..4, 6 none) and whether it is unmet,
// from the skill's low five target-condition bits and the satisfied ones.
struct GmSkRequirement {
    uint32_t value;
    uint32_t unmet;
};
GmSkRequirement GmCtlSkImageTargetRequirement(uint32_t skill, uint32_t agent);
GmSkRequirement GmCtlSkImageWeaponRequirement(uint32_t skill, uint32_t agent);
// The weapon kind of a mask (9 none), and the mask bit of an item type.
uint32_t GmCtlSkImageWeaponOfMask(uint32_t mask);
uint32_t GmCtlSkImageWeaponBit(uint32_t itemType);
// The state sent to the requirement overlay, after the style's rule.
SkillImageState GmCtlSkImageState(uint32_t skill, uint32_t agent, uint32_t style);

// Codes other families send here
inline constexpr FrCode<uint32_t> kGmSkImageHoverTyped{81};     // 1 lit, 0 not
inline constexpr FrCode<uint32_t> kGmSkImageSetSkillTyped{87};  // the skill, 0 none
