#pragma once
#include "AtnCodes.h"
#include "Atn.h"
#include "FrApi.h"
#include "MsCli.h"
#include <cstddef>
#include <cstdint>
#include "GmMission.h"

// The tournament window's parts: the window, the tournament list page with
// its list and entries, the details and the party viewer, and what they
// read from a tournament record.

// The record's fields as the windows read them. The map client names only
// a few; the rest are ours to read.
inline uint32_t AtnTitleText(const MsCliTournament& t) { return t.nameText; }
inline uint32_t AtnNamePattern(const MsCliTournament& t) { return t.f4; }
inline uint32_t AtnSecondTime(const MsCliTournament& t) { return t.f6; }  // seconds since 2001
inline uint32_t AtnThirdTime(const MsCliTournament& t) { return t.f7; }   // seconds since 2001
inline uint32_t AtnStatus(const MsCliTournament& t) { return t.f9; }
inline uint32_t AtnEntryFigure(const MsCliTournament& t) { return t.f10; }
inline uint32_t AtnFormatIndex(const MsCliTournament& t) { return t.f14; }
inline uint32_t AtnFormatFigure(const MsCliTournament& t) { return t.f15; }
inline uint32_t AtnRoundCount(const MsCliTournament& t) { return t.f16; }
inline uint32_t AtnPhaseKind(const MsCliTournament& t) { return t.f17; }
inline uint32_t AtnCurrentRound(const MsCliTournament& t) { return t.f18; }
inline uint32_t AtnRoundsListed(const MsCliTournament& t) { return t.f19; }

constexpr uint32_t kAtnNoName = 100298;
constexpr uint32_t kAtnStatusCount = 6;   // 0 to 5
constexpr uint32_t kAtnFormatCount = 32;  // indexes 0 to 31
// Seconds from 1970-01-01 to 2001-01-01: the server counts its start
// times from 1970, the client's clock texts from 2001.
constexpr uint32_t kAtnUnixTo2001 = 978307200;

// 0 open for entries, 1 not begun, 2 under way, 3 played out.
uint32_t AtnTournamentStage(const MsCliTournament& t);
// The start time as a file time; one before 2001 reads as 2001-01-01.
uint64_t AtnTournamentStartFileTime(const MsCliTournament& t);
// Encoded strings of the calling thread's text context.
const uint16_t* AtnTournamentTimeText(const MsCliTournament& t);
const uint16_t* AtnTournamentNameText(const MsCliTournament& t);
const uint16_t* AtnTournamentPhaseText(const MsCliTournament& t);
// The round of the player's own entry, 0 for none.
inline uint32_t AtnTournamentEntryRound(uint32_t tournament) { return MsCliGetRegistrationValue(tournament); }

// The window's children and codes.
enum : int32_t {
    kAtnMainChildViewer = 0,
    kAtnMainChildList = 1,
};
constexpr uint32_t kAtnRoundTimer = 0;
constexpr float kAtnRoundSeconds = 5.0f;
// The codes and notifications of every window: AtnCodes.h.

// The party viewer's children.
enum : int32_t {
    kAtnViewChildBack = 0,
    kAtnViewChildClose = 1,
    kAtnViewChildDetail = 2,
};

// The list page's children, codes and notifications.
enum : int32_t {
    kAtnPageChildClose = 0,
    kAtnPageChildView = 1,
    kAtnPageChildCaption = 2,
    kAtnPageChildList = 3,
};
// The list's children and notifications to the page.
enum : int32_t {
    kAtnListChildView = 0,
    kAtnListChildDetail = 1,
};
// An entry's children and codes.
enum : int32_t {
    kAtnItemChildHover = 0,
    kAtnItemChildText = 1,
    kAtnItemChildMark = 2,
};

// The details' children and codes.
enum : int32_t {
    kAtnDetailName = 0,
    kAtnDetailEntry = 1,
    kAtnDetailFormat = 2,
    kAtnDetailTime = 3,
    kAtnDetailFigures = 4,
    kAtnDetailStatus = 5,
};

uintptr_t AtnTournamentPageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AtnTournamentListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AtnTournamentItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AtnTournamentDetailProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AtnViewPartiesProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// A party of a round's list as the party list reads it: the name, the tag,
// the opponent's index (-1 for none), two sets of six figures (set B for
// category 1), the seed, whether it is still in, the figure of the first
// column and the result.
inline const uint32_t* AtnPartyFiguresA(const MsCliMatchEntry& p) { return &p.g5; }
inline const uint32_t* AtnPartyFiguresB(const MsCliMatchEntry& p) { return &p.g11; }
inline uint32_t AtnPartySeed(const MsCliMatchEntry& p) { return p.g17; }
inline uint32_t AtnPartyKind(const MsCliMatchEntry& p) { return p.g18 ? 1 : 2; }
inline uint32_t AtnPartyFigure(const MsCliMatchEntry& p) { return p.g19; }
inline uint32_t AtnPartyResult(const MsCliMatchEntry& p) { return p.g20; }
static_assert(offsetof(MsCliMatchEntry, g11) - offsetof(MsCliMatchEntry, g5) == 6 * sizeof(uint32_t));
static_assert(offsetof(MsCliMatchEntry, g17) - offsetof(MsCliMatchEntry, g11) == 6 * sizeof(uint32_t));

uint32_t AtnCategoryTitleId(uint32_t stage, uint32_t category);
uint32_t AtnPartyResultTextId(uint32_t result);

// The party list is the viewer's child 6.
constexpr int32_t kAtnViewChildParties = 6;
uintptr_t AtnPartyListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AtnPartyListHeaderProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AtnPartyCategoryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AtnPartyRowProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AtnViewModeIconProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
