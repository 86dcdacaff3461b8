/*
 * Answers team colours, name ids and tints, and cape tints, from constant tables. The team tables
 * hold seven rows, one per team from 1, and every team lookup passes through TeamRow, which folds
 * out-of-range numbers onto the last row. Cape colours travel as one byte, with the colour index
 * high and the level low. The tint builder indexes the 16-row range table by colour, places t0
 * inside that row's range by level, and copies t1..t4 unchanged.
 */
#include "ConstColor.h"
#include "EdError.h"
#include "Log.h"
#include <iterator>

using ConstColor::CTabardColor;
using ConstColor::CTint;

namespace {

// One team's primary and secondary colours, as 0xAARRGGBB, and its name id.
struct CTeam {
    uint32_t primary;
    uint32_t secondary;
    uint32_t nameId;
};

// One cape colour: the range that t0 spans across brightness levels, and the fixed t1..t4.
struct CTabardRange {
    float minimum;
    float maximum;
    float t[4];  // t1..t4
};

}  // namespace

static constexpr uint32_t kLastTeam = 7;

// By team 1..7.
static constexpr CTeam kTeams[] = {
    {0xFF0000FF, 0xFF99CCFF, 2174}, {0xFFFF0000, 0xFFFF9999, 2175}, {0xFFFFFF00, 0xFFFFFF99, 2176},
    {0xFF00FFFF, 0xFF99FFFF, 2177}, {0xFFFF00FF, 0xFFFF99FF, 2178}, {0xFF00FF00, 0xFF99FF99, 2179},
    {0xFF606060, 0xFFCCCCCC, 2180},
};
static constexpr CTint kTeamTints[] = {
    {{0.0f, 1.0f, 3.89f, 0.59f, 1.0f}}, {{0.0f, 1.0f, 0.0f, 1.01f, 1.0f}}, {{0.0f, 1.0f, 1.05f, 1.18f, 1.08f}},
    {{0.0f, 1.0f, 3.0f, 0.73f, 1.0f}},  {{0.0f, 1.0f, 4.68f, 0.66f, 1.09f}}, {{0.0f, 1.0f, 1.89f, 0.73f, 1.0f}},
    {{0.0f, 1.0f, 0.0f, 0.0f, 1.0f}},
};
static_assert(std::size(kTeams) == kLastTeam && std::size(kTeamTints) == kLastTeam);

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

// The row of a team number from the game server.
static uint32_t TeamRow(uint32_t team, const char* function) {
    if (!team) {
        LogPrintfA(2, "%s(): team 0 is no team; answered as team %u", function, kLastTeam);
        team = kLastTeam;
    }
    // Numbers 1 to 6 map to rows 0 to 5. Seven and above, and 0 after the log line, map to row 6.
    return (team < kLastTeam ? team : kLastTeam) - 1;
}

uint32_t* ConstColorTeamPrimary(uint32_t* out, uint32_t team) {
    ASSERT(out);
    *out = kTeams[TeamRow(team, "ConstColorTeamPrimary")].primary;
    return out;
}

uint32_t* ConstColorTeamSecondary(uint32_t* out, uint32_t team) {
    ASSERT(out);
    *out = kTeams[TeamRow(team, "ConstColorTeamSecondary")].secondary;
    return out;
}

uint32_t ConstColorTeamNameId(uint32_t team) {
    return kTeams[TeamRow(team, "ConstColorTeamNameId")].nameId;
}

const CTint* ConstColorTeamTint(uint32_t team) {
    return &kTeamTints[TeamRow(team, "ConstColorTeamTint")];
}

uint32_t ConstColorTabardPack(const CTabardColor& color) {
    ASSERT(color.color <= 15 && color.level <= 15);
    // For example, colour 3 at level 10 packs to 0x3A.
    return color.color << 4 | color.level;
}

CTabardColor ConstColorTabardUnpack(uint32_t value) {
    ASSERT(value < 256);
    // 0x3A unpacks to colour 3, level 10.
    return {value >> 4, value & 15};
}

void ConstColorTabardTint(const CTabardColor& color, CTint* out) {
    ASSERT(color.level <= 15 && color.color <= 15);
    ASSERT(out);
    const CTabardRange& r = kTabardRanges[color.color];
    // Single precision throughout, in this order, as the cape textures
    // have always been tinted.
    float span = r.maximum - r.minimum;
    // 0.06666667 is 1/15 in single precision. Level 0 gives the minimum and level 15 gives
    // fraction 1, so colour 0 at level 15 gets 0.8 * 1 - 0.4 = 0.4.
    float fraction = float(color.level) * 0.06666667f;
    out->t[0] = span * fraction + r.minimum;
    for (int i = 0; i < 4; ++i)
        out->t[i + 1] = r.t[i];
}

void ConstColorTabardTintPacked(uint32_t value, CTint* out) {
    ConstColorTabardTint(ConstColorTabardUnpack(value), out);
}
