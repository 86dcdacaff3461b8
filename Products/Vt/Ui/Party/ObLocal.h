#pragma once
#include "ObGameSelect.h"
#include "FrApi.h"
#include "MsCli.h"
#include <cstdint>

// The match list's parts: categories, rows and the card, and the rules
// that sort matches into categories and give them captions and icons.

constexpr uint32_t kObCategoryCount = 14;  // ids 0 to 13

// The record's fields as the list reads them.
inline uint32_t ObMatchMap(const MsCliObservedMatch& m) { return m.f2; }
inline uint32_t ObMatchMinutes(const MsCliObservedMatch& m) { return m.f3; }
inline uint32_t ObMatchType(const MsCliObservedMatch& m) { return m.f4; }
inline uint32_t ObMatchEvent(const MsCliObservedMatch& m) { return m.f5; }
inline uint32_t ObMatchTeamMode(const MsCliObservedMatch& m) { return m.teamCount; }
// A team: its colour (0 none), whether it has a tabard, the tabard's seven
// words and its name.
inline uint32_t ObTeamColour(const MsCliObservedTeam& t) { return t.g2; }
inline uint32_t ObTeamHasTabard(const MsCliObservedTeam& t) { return t.flagB; }
inline const uint32_t* ObTeamTabard(const MsCliObservedTeam& t) { return &t.g3; }

uint32_t ObMatchCategory(const MsCliObservedMatch& match);
// The caption of the category the match makes, an encoded string.
const uint16_t* ObMatchCategoryCaption(uint32_t category, const MsCliObservedMatch& match);
// The preference flag that keeps the category collapsed, 0 for none.
uint32_t ObMatchCategoryFlag(uint32_t category);
// The row's image in the shared icon list, ~0u for none.
uint32_t ObMatchIcon(const MsCliObservedMatch& match);
// The text of an event, 0 for none.
uint32_t ObMatchEventText(uint32_t event);

// A category's creation parameter; the header copies the caption.
struct ObCategoryParam {
    uint32_t id;
    const uint16_t* caption;
};
// A category's codes and notifications, the card's and the rows' are in
// PtCodes.h.
enum : int32_t {
    kObCategoryChildHeader = 0,
    kObCategoryChildRows = 1,
};
enum : int32_t {
    kObCardTeam1 = 0,
    kObCardTeam2 = 1,
    kObCardVersus = 2,
    kObCardMission = 3,
    kObCardTime = 4,
    kObCardTabard1 = 5,
    kObCardTabard2 = 6,
    kObCardImage = 7,
};
// Children of a row.
enum : int32_t {
    kObEntryChildIcon = 0,
    kObEntryChildSelect = 1,
    kObEntryChildEvent = 2,
    kObEntryChildTitle = 3,
};

uintptr_t ObGameCategoryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t ObGameCardProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t ObGameEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
