#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of the score windows (the history graph, the
// chart, the summary bar, the score boxes), declared once with the records
// they carry; senders and receivers both go through these declarations
// (FrPayload.h).

// ---- History graph and chart ------------------------------------------------
struct ScoreTeamShown {
    uint32_t team;  // index among the loaded teams
    uint32_t shown;
};
inline constexpr FrCode<const ScoreTeamShown*> kScoreHistorySetShown{70};
inline constexpr FrCode<uint32_t> kScoreHistorySetColumn{71};  // the column, 0 to 2
inline constexpr FrCode<int32_t> kScoreHistoryScroll{72};      // the offset in pixels, not negative
// To the parent: how many pixels the history is wider than the graph (0
// when it fits).
inline constexpr FrNotice<uint32_t> kScoreHistoryNotifyExtent{6};
inline constexpr FrCode<const ScoreTeamShown*> kScoreChartSetShown{70};

// ---- Summary bar --------------------------------------------------------------
struct ScoreSummary {
    uint32_t teamA;         // 0 = none
    const wchar_t* nameA;   // encoded, or null
    uint32_t teamB;
    const wchar_t* nameB;
};
inline constexpr FrCode<const ScoreSummary*> kScoreSummaryUpdate{70};

// ---- Score boxes --------------------------------------------------------------
enum : uint32_t {
    kScoreBoxValueLarge = 0x1,  // the value in font 10, else font 0
    kScoreBoxTimer = 0x2,
    kScoreBoxTip = 0x4,         // a tooltip; the value wraps within the box
};
struct ScoreBoxData {
    uint32_t flags;
    uint32_t unused;
    const wchar_t* label;  // encoded, or null
    uint32_t labelColour;
    const wchar_t* value;  // encoded, or null
    uint32_t valueColour;
    uint32_t icon;  // 0-10, 14, 16, 17 a cell of the icon sheet; others none
    uint32_t team;
};
struct ScoreBoxRecord {
    uint32_t box;
    const ScoreBoxData* data;
};
static_assert(sizeof(void*) != 4 || (sizeof(ScoreBoxData) == 32 && sizeof(ScoreBoxRecord) == 8));
inline constexpr FrCode<const ScoreBoxRecord*> kScoreBoxUpdate{70};
