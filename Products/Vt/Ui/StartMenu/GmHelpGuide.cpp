/*
 * Keeps the help guide's recent maps and recent skills in one heap record that exists only between
 * GmHelpGuideCreateHistory and GmHelpGuideDestroyHistory. Note puts an entry at the front, trims
 * the list to its limit and broadcasts that list's event. The Next functions walk a list from
 * front to back with a cursor that the caller holds.
 */
#include "GmHelpGuide.h"
#include "ConstMission.h"
#include "ConstSkill.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include <algorithm>
#include <vector>

namespace {

struct HelpHistory {
    std::vector<GmHelpRecentMap> maps;  // newest first
    std::vector<uint32_t> skills;       // newest first
};
HelpHistory* s_history;

bool Same(const GmHelpRecentMap& a, const GmHelpRecentMap& b) { return a.map == b.map && a.flag == b.flag; }
bool Same(uint32_t a, uint32_t b) { return a == b; }

// Example with maps [A,B,C]: noting A returns at once and broadcasts nothing; noting C rotates it
// forward to give [C,A,B]; noting F on a full list of five pops the last entry before inserting F
// first, so the size stays five.
template <class T>
void Note(std::vector<T>* list, const T& entry, size_t limit, FrEvent<> event) {
    if (!list->empty() && Same(list->front(), entry))
        return;
    auto at = std::find_if(list->begin(), list->end(), [&](const T& e) { return Same(e, entry); });
    if (at != list->end()) {
        std::rotate(list->begin(), at, at + 1);
    } else {
        if (list->size() >= limit)
            list->pop_back();
        list->insert(list->begin(), entry);
    }
    FrBroadcast(event);
}

}  // namespace

void GmHelpGuideCreateHistory() {
    // Create asserts that no history exists, so calling it twice without a Destroy breaks the
    // invariant; Destroy goes through ClearHistory, which asserts that the history exists.
    ASSERT(!s_history);
    s_history = new HelpHistory;
}

void GmHelpGuideClearHistory() {
    ASSERT(s_history);
    s_history->maps.clear();
    s_history->skills.clear();
}

void GmHelpGuideDestroyHistory() {
    GmHelpGuideClearHistory();
    delete s_history;
    s_history = nullptr;
}

void GmHelpGuideNoteMission(uint32_t map, uint32_t flag) {
    ASSERT(s_history && map < kConstMissionCount && flag <= 1);
    Note(&s_history->maps, GmHelpRecentMap{map, flag}, kGmHelpRecentMapCount, kGmHelpEvtRecentMaps);
}

void GmHelpGuideNoteSkill(uint32_t skill) {
    ASSERT(s_history && skill < kConstSkillCount);
    Note(&s_history->skills, skill, kGmHelpRecentSkillCount, kGmHelpEvtRecentSkills);
}

bool GmHelpGuideNextMap(uint32_t* cursor, GmHelpRecentMap* out) {
    ASSERT(cursor && out);
    // Reading when no history exists is not an assertion failure, unlike noting: the list simply
    // reads as empty.
    if (!s_history || *cursor >= s_history->maps.size())
        return false;
    *out = s_history->maps[(*cursor)++];
    return true;
}

bool GmHelpGuideNextSkill(uint32_t* cursor, uint32_t* skill) {
    ASSERT(cursor && skill);
    if (!s_history || *cursor >= s_history->skills.size())
        return false;
    *skill = s_history->skills[(*cursor)++];
    return true;
}
