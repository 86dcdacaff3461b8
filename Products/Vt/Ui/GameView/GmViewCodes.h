#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of the game view family's windows (the view
// and its labels, the core action and character action menus, the
// cinematic's solid layers, the blurb lines), declared once with what they
// carry (FrPayload.h).

// The small player icon (GmPlayerIconProc).
struct GmPlayerIconState {
    uint32_t player;
    uint32_t colour;
    float side;
};
static_assert(sizeof(GmPlayerIconState) == 12);
inline constexpr FrCode<const uint32_t*> kGmPlayerIconColour{71};  // 0xAARRGGBB
inline constexpr FrCode<FrNone, GmPlayerIconState*> kGmPlayerIconGet{72};
inline constexpr FrCode<uint32_t> kGmPlayerIconSize{73};    // the side in units
inline constexpr FrCode<uint32_t> kGmPlayerIconPlayer{74};  // the player number

// The character action button (GmCharActionProc) and its list's entries.
inline constexpr FrNotice<uint32_t> kGmCharActionNotifyChosen{9};  // the action 0 to 5
inline constexpr FrCode<uint32_t> kGmCharActionEntrySetLit{70};    // 0 or 1
inline constexpr FrNotice<> kGmCharActionEntryNotifyChosen{6};

// The target bar's core action menu (GmCoreActionProc).
inline constexpr FrCode<uint32_t> kGmCoreSetAgent{70};  // the agent; 0 clears every target
// Under 20 characters; null or empty clears.
inline constexpr FrCode<const wchar_t*> kGmCoreSetName{71};
inline constexpr FrCode<uint32_t> kGmCoreSetValueA{72};  // 0 clears
inline constexpr FrCode<uint32_t> kGmCoreSetValueB{73};  // 0 clears

// The cinematic's letterbox bars and fade layer (GmCineSolidProc): its
// creation data and code 70 give the colour and the blend mode.
struct GmCineSolid {
    uint32_t colour;  // 0xAARRGGBB
    uint32_t blend;
};
static_assert(sizeof(GmCineSolid) == 8);
inline constexpr FrCode<const GmCineSolid*> kGmCineSolidSet{70};

// A line of the blurb (GmBlurbLineProc): 1 shows its bullet.
inline constexpr FrCode<uint32_t> kGmBlurbLineSetBullet{70};

