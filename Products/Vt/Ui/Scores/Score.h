#pragma once
#include <cstdint>
#include "Array.h"
#include "FrApi.h"
#include "FrPayload.h"
#include "Handle.h"
#include "RtlMath.h"
#include "ScoreCodes.h"

// A match's scores: the history graph of every team's score over time, the
// chart window around it (window-registry row 41), the bar naming the two
// sides above the HUD (the game view's child 100) and the score boxes that
// the mission client asks for (the mission status HUD's child 0). Main
// event context only.

// ---- History graph --------------------------------------------------------
// One line per team that has samples, of one of the three values of each
// sample, scrolled horizontally by a pixel offset; 32 pixels stand for 30
// seconds. Created with the plotted column (0 to 2) as its parameter.
uintptr_t ScoreHistoryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
constexpr uint32_t kScoreColumns = 3;

// What a graph holds, for the chart's tests and tools.
struct ScoreHistoryInfo {
    float width, height;
    uint32_t column;
    uint32_t offset;     // even
    float gridShift;     // the grid's translation: the offset less its part of 32
    uint32_t dirty;      // the lines are rebuilt before the next render
    uint32_t teamCount;
};
// 0 for a frame that is not a live graph.
uint32_t ScoreHistoryGetInfo(HFrame graph, ScoreHistoryInfo* info);
// The seconds of every placed time label, left to right (appended).
void ScoreHistoryGetLabels(HFrame graph, Array<uint32_t>* seconds);
// The team id, line geometry (a dynamic vertex set) and model of loaded
// team index; false beyond the loaded teams.
bool ScoreHistoryGetTeam(HFrame graph, uint32_t index, uint32_t* team, HHandle* geometry, HHandle* model);
// The models a render draws, in drawing order (appended; not referenced).
void ScoreHistoryListModels(HFrame graph, Array<HHandle>* models);
// "mm:ss" below an hour, else "h:mm:ss"; out holds at least 16 characters.
void ScoreHistoryFormatLabel(uint32_t seconds, wchar_t* out);

// ---- Chart window -----------------------------------------------------------
// The procedure of registry row 41. Code 70 passes a ScoreTeamShown to the
// graph.
uintptr_t ScoreChartProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
enum : int32_t {
    kScoreChartHistory = 0,
    kScoreChartDropList = 1,
    kScoreChartScroll = 2,
};
constexpr int32_t kScoreChartLineStep = 32, kScoreChartPageStep = 128;
// The column the chart plots; kept while the process runs.
uint32_t ScoreChartGetColumn();
// For tests: the column the first opening of a process plots (2).
void ScoreChartResetColumn();

// ---- Summary bar --------------------------------------------------------------
// Two sides' names in their team colours, or one plain line when both
// teams are 0. Created with, and updated by code 70 with, a ScoreSummary.
uintptr_t ScoreSummaryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
enum : int32_t {
    kScoreSummaryNameA = 0,
    kScoreSummaryNameB = 1,
    kScoreSummaryPulseA = 2,
    kScoreSummaryPulseB = 3,
    kScoreSummaryLine = 4,
};
// The game view's child: made on the first record, updated after.
void ScoreSummaryShow(HFrame view, int32_t childId, const ScoreSummary* record);

// ---- Score boxes --------------------------------------------------------------
// Up to six boxes, child ids 0 to 5, in a list that the mission client's
// events fill. A box shows a label, a value, an optional team-tinted icon
// and an optional running timer.
constexpr uint32_t kScoreBoxCount = 6;
uintptr_t ScoreBoxListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t ScoreBoxProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
enum : int32_t {
    kScoreBoxPulse = 0,
    kScoreBoxIcon = 1,
    kScoreBoxTimerText = 2,
    kScoreBoxValue = 3,
    kScoreBoxLabel = 4,
};
// Placement flags of the list.
enum : uint32_t {
    kScoreListRightHalf = 0x1,
    kScoreListLowerHalf = 0x2,  // the centre's y (upward) is below half the screen
    kScoreListTall = 0x4,
};
// The cell of an icon index, or -1 for none.
int32_t ScoreBoxIconCell(uint32_t icon);
// Where box (0 to 5) goes in a list of width w and height h with the
// placement flags: the lower-left corner of its 150 x 100 slot.
Vec2 ScoreBoxSlot(uint32_t box, uint32_t flags, float w, float h);
uint32_t ScoreBoxListGetFlags(HFrame list);
// The timer seconds a box shows last, and whether its tooltip handler is on.
uint32_t ScoreBoxGetShownSeconds(HFrame box);
uint32_t ScoreBoxHasTip(HFrame box);
