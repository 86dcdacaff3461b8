/*
 * Keeps the seven team rows and the sixteen cape colour ranges as constant tables behind
 * ConstTable wrappers. Each team lookup goes through TeamRow, so team 0 and any number past the
 * last row answer with the last row. Cape colours travel as one byte between Pack and Unpack, and
 * TabardTint turns a colour and level into a CTint whose t0 lies inside that colour's brightness
 * range.
 */
#include "ConstColor.h"
#include "EdError.h"
#include "Log.h"
#include <iterator>

using ConstColor::CTabardColor;
using ConstColor::CTabardRange;
using ConstColor::CTeam;
using ConstColor::CTint;

// By team 1..7.
static constexpr CTeam kTeams[] = {
    {0xFF0000FF, 0xFF99CCFF, 2174, {{0.0f, 1.0f, 3.89f, 0.59f, 1.0f}}},
    {0xFFFF0000, 0xFFFF9999, 2175, {{0.0f, 1.0f, 0.0f, 1.01f, 1.0f}}},
    {0xFFFFFF00, 0xFFFFFF99, 2176, {{0.0f, 1.0f, 1.05f, 1.18f, 1.08f}}},
    {0xFF00FFFF, 0xFF99FFFF, 2177, {{0.0f, 1.0f, 3.0f, 0.73f, 1.0f}}},
    {0xFFFF00FF, 0xFFFF99FF, 2178, {{0.0f, 1.0f, 4.68f, 0.66f, 1.09f}}},
    {0xFF00FF00, 0xFF99FF99, 2179, {{0.0f, 1.0f, 1.89f, 0.73f, 1.0f}}},
    {0xFF606060, 0xFFCCCCCC, 2180, {{0.0f, 1.0f, 0.0f, 0.0f, 1.0f}}},
};
static_assert(std::size(kTeams) == 7);

// Indexed by cape colour 0..15, the full range of the four bits that ConstColorTabardPack gives
// the colour.
static constexpr CTabardRange kTabardRanges[16] = {
    {-0.4f, 0.4f, {1.0f, 0.0f, 1.0f, 1.0f}},    {-0.1f, 0.3f, {1.0f, 0.6f, 1.0f, 1.0f}},
    {-0.15f, 0.3f, {1.0f, 0.73f, 0.8f, 0.7f}},  {-0.1f, 0.7f, {1.0f, 0.96f, 1.0f, 0.5f}},
    {-1.0f, 0.1f, {1.0f, 1.41f, 1.0f, 0.2f}},   {-0.1f, 0.3f, {1.0f, 1.8f, 0.6f, 1.0f}},
    {0.1f, 0.5f, {1.0f, 0.9f, 1.0f, 1.0f}},     {-0.1f, 0.35f, {1.0f, 2.78f, 0.8f, 0.8f}},
    {-0.3f, 0.3f, {1.0f, 4.16f, 1.0f, 1.0f}},   {-0.5f, 0.0f, {1.0f, 3.84f, 0.9f, 0.8f}},
    {-0.1f, 0.6f, {1.0f, 3.42f, 1.0f, 1.0f}},   {-0.3f, 0.3f, {1.0f, 5.32f, 0.8f, 0.4f}},
    {-0.1f, 0.5f, {1.0f, 4.83f, 0.8f, 0.69f}},  {-0.4f, 0.7f, {1.0f, 5.55f, 1.0f, 0.15f}},
    {-0.05f, 0.5f, {1.0f, 5.9f, 0.8f, 0.6f}},   {-0.2f, 0.6f, {1.0f, 0.0f, 0.0f, 1.0f}},
};

static constinit ConstTable<CTeam> s_teams{kTeams};
static constinit ConstTable<CTabardRange> s_tabardRanges{kTabardRanges};

ConstTable<CTeam>& ConstColorTeamTable() {
    return s_teams;
}

ConstTable<CTabardRange>& ConstColorTabardTable() {
    return s_tabardRanges;
}

// The row of a team number from the game server.
static const CTeam& TeamRow(uint32_t team, const char* function) {
    uint32_t last = s_teams.Count();
    // Without a row the index below would be 0 - 1, which wraps around.
    ASSERT(last);
    if (!team) {
        LogPrintfA(2, "%s(): team 0 is no team; answered as team %u", function, last);
        team = last;
    }
    // Clamped to the last row, then made zero-based: team 3 reads row 2, and team 9 with seven
    // rows reads row 6, as does team 0 after the step above.
    return s_teams[(team < last ? team : last) - 1];
}

uint32_t* ConstColorTeamPrimary(uint32_t* out, uint32_t team) {
    ASSERT(out);
    *out = TeamRow(team, "ConstColorTeamPrimary").primary;
    return out;
}

uint32_t* ConstColorTeamSecondary(uint32_t* out, uint32_t team) {
    ASSERT(out);
    *out = TeamRow(team, "ConstColorTeamSecondary").secondary;
    return out;
}

uint32_t ConstColorTeamNameId(uint32_t team) {
    return TeamRow(team, "ConstColorTeamNameId").nameId;
}

const CTint* ConstColorTeamTint(uint32_t team) {
    return &TeamRow(team, "ConstColorTeamTint").tint;
}

uint32_t ConstColorTabardPack(const CTabardColor& color) {
    ASSERT(color.color <= 15 && color.level <= 15);
    // Colour in the high four bits and level in the low four: colour 3 at level 5 packs to 0x35
    // (53), and Unpack gives {3, 5} back.
    return color.color << 4 | color.level;
}

CTabardColor ConstColorTabardUnpack(uint32_t value) {
    ASSERT(value < 256);
    return {value >> 4, value & 15};
}

void ConstColorTabardTint(const CTabardColor& color, CTint* out) {
    ASSERT(color.level <= 15 && color.color < s_tabardRanges.Count());
    ASSERT(out);
    const CTabardRange& r = s_tabardRanges[color.color];
    // Single precision throughout, in this order, as the cape textures
    // have always been tinted.
    float span = r.maximum - r.minimum;
    // 0.06666667f is about 1/15, so level 0 gives exactly the minimum and level 15 about the
    // maximum: colour 0 (-0.4..0.4) at level 15 gives 0.8 * 1.0 - 0.4, about 0.4.
    float fraction = float(color.level) * 0.06666667f;
    out->t[0] = span * fraction + r.minimum;
    for (int i = 0; i < 4; ++i)
        out->t[i + 1] = r.t[i];
}

void ConstColorTabardTintPacked(uint32_t value, CTint* out) {
    ConstColorTabardTint(ConstColorTabardUnpack(value), out);
}
