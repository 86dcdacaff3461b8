#pragma once
#include <cstdint>

// The colours that tell teams apart in competitive maps, and the cape
// colours from which a guild composes its cape. Read-only static data.
//
// Teams are 1..7. Team numbers arrive from the game server: 0 (no team) is
// logged and, like every number of 8 or more, answered as team 7.

namespace ConstColor {

// Tint parameters for the texture colour adjustment: t[2] is an angle in
// radians.
struct CTint {
    float t[5];
};
static_assert(sizeof(CTint) == 20);

// A cape colour value: colour index in the high four bits, brightness level
// in the low four.
struct CTabardColor {
    uint32_t color;  // 0..15
    uint32_t level;  // 0..15
};

}  // namespace ConstColor

// 0xAARRGGBB. Write the colour to *out and return out.
uint32_t* ConstColorTeamPrimary(uint32_t* out, uint32_t team);
uint32_t* ConstColorTeamSecondary(uint32_t* out, uint32_t team);
uint32_t ConstColorTeamNameId(uint32_t team);
const ConstColor::CTint* ConstColorTeamTint(uint32_t team);

// Assert colour and level <= 15, and value < 256.
uint32_t ConstColorTabardPack(const ConstColor::CTabardColor& color);
ConstColor::CTabardColor ConstColorTabardUnpack(uint32_t value);
// t0 is the colour's brightness range at the level (level / 15 of the way
// from its minimum to its maximum); t1..t4 are the colour's own.
void ConstColorTabardTint(const ConstColor::CTabardColor& color, ConstColor::CTint* out);
void ConstColorTabardTintPacked(uint32_t value, ConstColor::CTint* out);
