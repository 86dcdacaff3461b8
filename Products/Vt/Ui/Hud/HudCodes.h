#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes of the HUD family's windows that the game view and the party
// windows send (the compass, the weapon bar and its slots, the agent status
// bars), declared once with what they carry (FrPayload.h). The compass's
// click code is beside it in Compass.h.

// The compass (CompassFrameProc).
struct CompassPath;
// The world point {x, y}: the armed flag is placed there.
inline constexpr FrCode<const float*> kCompassPlaceAtWorld{71};
inline constexpr FrCode<FrNone, uint32_t*> kCompassIsArmed{72};
inline constexpr FrCode<const CompassPath*> kCompassShowPath{73};
inline constexpr FrCode<uint32_t> kCompassKeyCommand{74};  // a flag mode 0-7, 8 disarms
// Every placed flag cleared, disarmed, the drag cancelled.
inline constexpr FrCode<> kCompassClearAll{75};
inline constexpr FrCode<FrNone, uint32_t*> kCompassGetArmed{76};  // the armed mode
inline constexpr FrCode<uint32_t, uint32_t*> kCompassIsFlagPlaced{77};  // the flag, the answer

// The weapon bar (GmWeaponBarProc) and its slots (GmWeaponSlotProc).
struct GmWeaponBarState;
struct GmWeaponSlotState;
inline constexpr FrCode<uint32_t> kGmWeaponBarSelect{70};  // the set 0 to 3
inline constexpr FrCode<uint32_t> kGmWeaponBarCycle{71};   // non-zero forward, 0 backward
inline constexpr FrCode<FrNone, GmWeaponBarState*> kGmWeaponBarGetState{72};  // answers 1
inline constexpr FrCode<FrNone, GmWeaponSlotState*> kGmWeaponSlotGetState{72};  // answers 1

// The agent status bars (GmAgentStatusProc).
inline constexpr FrCode<uint32_t> kGmStatusSetAgent{70};     // the agent, 0 for none
inline constexpr FrCode<uint32_t> kGmStatusSetPresent{71};   // 0 when the member is away
inline constexpr FrCode<uint32_t> kGmStatusSetPlayer{72};    // the player number
inline constexpr FrCode<uint32_t> kGmStatusSetSelected{73};  // 0 or 1
