#pragma once
#include <cstdint>

// The help guide's history: the maps visited last (newest first, at most
// five {map id, map flag} pairs) and the skills met last (newest first, at
// most eighteen). It lives with the in-game UI contexts: made with them,
// emptied when they are cleared, freed when they go.
enum : uint32_t {
    kGmHelpEvtRecentMaps = 0x10000194,    // no data
    kGmHelpEvtRecentSkills = 0x10000195,  // no data
};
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
