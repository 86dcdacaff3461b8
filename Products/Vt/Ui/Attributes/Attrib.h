#pragma once
#include <cstdint>
#include "FrApi.h"
#include "AttribCodes.h"

// The Attributes window (registry row "Attributes"): the player's own
// character with its doll, name and professions, the experience bar and
// two stats, and three pages: faction standing, titles and the account.
// It reads the client libraries and sends nothing itself; the titles page
// sends the displayed title. Main event context only.

uintptr_t AttribFrameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The stats panel above the pages: the experience bar with stats 9 and 13.
uintptr_t AttribStatsProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The faction standing page and one faction's row (creation data the
// faction, 0 to 3).
uintptr_t AttribFactionTabProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AttribFactionRowProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Children of the window.
enum : int32_t {
    kAttribChildStats = 0,
    kAttribChildDoll = 1,
    kAttribChildPages = 2,
    kAttribChildName = 3,
    kAttribChildProfessions = 4,
};
// Pages by id; the faction standing page shows first.
enum : int32_t {
    kAttribPageAccount = 0,
    kAttribPageFactions = 1,
    kAttribPageTitles = 2,
};
// Children of the stats panel.
enum : int32_t {
    kAttribStatsBar = 0,
    kAttribStatsLevel = 1,
    kAttribStatsHealth = 2,
};
// The page last picked, for the next opening (the faction page at first).
int32_t AttribRememberedPage();
void AttribSetRememberedPage(int32_t page);

// The titles page and one title's row (creation data the title).
uintptr_t AttribTitlesTabProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AttribTitleRowProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
enum : int32_t {
    kAttribTitlesView = 0,  // of the page: the scrolling list of rows
    kAttribTitleButton = 0,  // of a row: check button, the displayed title
    kAttribTitleDivider = 1,
    kAttribTitleBar = 2,
    kAttribTitleTrackName = 3,
};
// A title's texts: the bar line (its name as the format, with its points;
// null without a usable name), the track reached (decorated with its
// points; the title's own name for a track without a threshold) and the
// tooltip (what the next track needs, or the finished title's track).
const uint16_t* AttribTitleBarText(uint32_t title);
const uint16_t* AttribTitleTrackText(uint32_t title);
const uint16_t* AttribTitleTipText(uint32_t title);
// A title's bar from its record's words: in tenths up to 1000; full at 1 of
// 1 once complete; else the points into the current track.
struct AttribTitleFill {
    uint32_t value;
    uint32_t maximum;
};
AttribTitleFill AttribTitleProgress(const uint32_t* words);
// True when title a sorts after title b: complete ones first, then by class
// (tenths, whole points, tracks without a threshold), higher current-track
// thresholds, then higher progress.
bool AttribTitleCompare(const uint32_t* a, uint32_t thresholdA, const uint32_t* b, uint32_t thresholdB);

// Children of the faction page and of a faction row.
enum : int32_t {
    kAttribFactionList = 0,
    kAttribFactionDivider = 0,
    kAttribFactionIcon = 1,
    kAttribFactionBar = 2,
    kAttribFactionName = 3,
};
// A row's place among the shown rows (kAttribRowSetFlags): bit 0 the first,
// bit 1 the last.
enum : uint32_t {
    kAttribRowFirst = 0x1,
    kAttribRowLast = 0x2,
};
// Whether rows 0, 1 and 3 show: on maps of chapter 2, or once the character
// has standing with one of their factions (total stats 2, 4 and 6).
bool AttribFactionsVisible(uint32_t mapChapter, int32_t total0, int32_t total1, int32_t total3);

// The experience bar's fill for an experience and its level's bounds (next
// start 0xFFFFFFFF at the top level, where the bar is full at 1 of 1).
struct AttribExperienceFill {
    uint32_t value;
    uint32_t maximum;
};
AttribExperienceFill AttribExperienceBar(uint32_t experience, uint32_t levelStart, uint32_t nextStart);
