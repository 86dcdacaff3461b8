#pragma once
#include "FrApi.h"
#include <cstdint>
#include "FrPayload.h"
#include "GmStartMenuCodes.h"

// The help guide's history: the maps visited last (newest first, at most
// five {map id, map flag} pairs) and the skills met last (newest first, at
// most eighteen). It lives with the in-game UI contexts: made with them,
// emptied when they are cleared, freed when they go.
// Announced as a list changes.
inline constexpr FrEvent<> kGmHelpEvtRecentMaps{0x10000194};
inline constexpr FrEvent<> kGmHelpEvtRecentSkills{0x10000195};
constexpr uint32_t kGmHelpRecentMapCount = 5;
constexpr uint32_t kGmHelpRecentSkillCount = 18;

struct GmHelpRecentMap {
    uint32_t map;   // 0..876
    uint32_t flag;  // the map's mission-map value when entered: 0 or 1
};

void GmHelpGuideCreateHistory();   // once
void GmHelpGuideClearHistory();    // the history must exist
void GmHelpGuideDestroyHistory();  // the history must exist

// Notes a visited map, or a met skill: the same as the newest changes
// nothing; one listed further back moves to the front; else the oldest of a
// full list gives way. Every change broadcasts its event. Ids past their
// tables are broken invariants: the clients refuse them where they arrive.
void GmHelpGuideNoteMission(uint32_t map, uint32_t flag);
void GmHelpGuideNoteSkill(uint32_t skill);

// Newest first: the entry at *cursor (from 0), *cursor moved past it; false
// at the end or without a history.
bool GmHelpGuideNextMap(uint32_t* cursor, GmHelpRecentMap* out);
bool GmHelpGuideNextSkill(uint32_t* cursor, uint32_t* skill);

// The window of registry row "HelpGuide": links into the game's web
// knowledge base, grouped by what the player is doing (quests, guilds,
// recent maps and skills, the own professions and bar skills, five fixed
// topics), over a search row for the knowledge base's search page. Each
// group keeps itself current through the UI events of its source and is
// hidden while it lists nothing. Main event context only.
enum : int32_t {
    kGmHelpChildSearch = 0,  // the search button
    kGmHelpChildEdit = 1,    // the search words
    kGmHelpChildDivider = 2,
    kGmHelpChildView = 3,    // its content: CtlViewGetContent
};
// Children of the content: 0 the list with the fixed topics, 1 the list
// with the other groups (item id 1 + position in the order 0, 4, 3, 2, 1),
// 2 and 3 their headings. A group item's id in its list is the item id
// the content gave it; its kind is its creation data.
enum : int32_t {
    kGmHelpContentTopics = 0,
    kGmHelpContentGroups = 1,
    kGmHelpContentTopicsHeading = 2,
    kGmHelpContentGroupsHeading = 3,
};
// Children of a group: 0 its header (only with kGmHelpGroupHeader), 1 the
// frame list of its links (UiCtlWebLinkProc).
enum : int32_t {
    kGmHelpGroupChildHeader = 0,
    kGmHelpGroupChildList = 1,
};
enum : uint32_t {
    kGmHelpGroupHeader = 0x1000,  // a group's style: it has a header
};
uintptr_t GmHelpGuideProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
