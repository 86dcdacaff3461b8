#pragma once
#include "ConstTable.h"
#include <cstdint>

// The colours that tell teams apart in competitive maps, and the cape
// colours from which a guild composes its cape. Read-only static data.
//
// Teams are 1..7. Team numbers arrive from the game server: 0 (no team) is
// logged and, like every number past the last team (7 shipped), answered as
// the last team.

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

// A team: its colours (0xAARRGGBB), the lighter second one for plates,
// the text id of its name and the tint of its capes.
struct CTeam {
    uint32_t primary;
    uint32_t secondary;
    uint32_t nameId;
    CTint tint;
};

// A cape colour: the brightness range that its levels run through (t0),
// and its t1..t4.
struct CTabardRange {
    float minimum;
    float maximum;
    float t[4];
};

}  // namespace ConstColor

// The rows behind the lookups: teams by team - 1 (at least one row), cape
// colours by colour.
ConstTable<ConstColor::CTeam>& ConstColorTeamTable();
ConstTable<ConstColor::CTabardRange>& ConstColorTabardTable();

// 0xAARRGGBB. Write the colour to *out and return out.
uint32_t* ConstColorTeamPrimary(uint32_t* out, uint32_t team);
uint32_t* ConstColorTeamSecondary(uint32_t* out, uint32_t team);
uint32_t ConstColorTeamNameId(uint32_t team);
const ConstColor::CTint* ConstColorTeamTint(uint32_t team);

// Assert colour and level <= 15 and value < 256, and a row for the colour.
uint32_t ConstColorTabardPack(const ConstColor::CTabardColor& color);
ConstColor::CTabardColor ConstColorTabardUnpack(uint32_t value);
// t0 is the colour's brightness range at the level (level / 15 of the way
// from its minimum to its maximum); t1..t4 are the colour's own.
void ConstColorTabardTint(const ConstColor::CTabardColor& color, ConstColor::CTint* out);
void ConstColorTabardTintPacked(uint32_t value, ConstColor::CTint* out);
