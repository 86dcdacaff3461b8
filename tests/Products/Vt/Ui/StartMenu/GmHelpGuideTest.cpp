/*
 * Tests the recent-maps and recent-skills history kept by the help guide. Each test gets a fresh
 * property context and history, with Heard registered for both recent-list broadcasts. It then
 * notes missions or skills and reads both lists back through their cursor walks, newest first.
 * Maps() renders each entry as "map/flag" and Skills() collects the ids. The death tests expect an
 * out-of-range map, skill or flag, or a second history, to abort with a message naming
 * GmHelpGuide.cpp.
 */
#include "GmHelpGuide.h"
#include "ExeTime.h"
#include "FrBroadcast.h"
#include "Prop.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_heard;
// Any code other than the maps event is recorded as "skills"; only the two recent-list codes are
// registered, so the two names tell them apart.
void Heard(uint32_t code, uintptr_t, uintptr_t) { s_heard.push_back(code == kGmHelpEvtRecentMaps.code ? "maps" : "skills"); }

class GmHelpHistory : public testing::Test {
protected:
    PropContext* props = nullptr;
    // The property context is set into the thread slots before the history is created, and
    // TearDown undoes these steps in reverse order.
    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        GmHelpGuideCreateHistory();
        s_heard.clear();
        FrRegisterBroadcast(Heard, kGmHelpEvtRecentMaps.code);
        FrRegisterBroadcast(Heard, kGmHelpEvtRecentSkills.code);
    }
    void TearDown() override {
        FrUnregisterBroadcast(Heard, kGmHelpEvtRecentMaps.code);
        FrUnregisterBroadcast(Heard, kGmHelpEvtRecentSkills.code);
        GmHelpGuideDestroyHistory();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    static std::vector<std::string> Maps() {
        std::vector<std::string> out;
        // The cursor starts at 0 and is advanced by each call; the walk ends when the call returns
        // false.
        uint32_t cursor = 0;
        GmHelpRecentMap m;
        while (GmHelpGuideNextMap(&cursor, &m))
            out.push_back(std::to_string(m.map) + "/" + std::to_string(m.flag));
        return out;
    }
    static std::vector<uint32_t> Skills() {
        std::vector<uint32_t> out;
        uint32_t cursor = 0, skill = 0;
        while (GmHelpGuideNextSkill(&cursor, &skill))
            out.push_back(skill);
        return out;
    }
};
class GmHelpHistoryDeathTest : public GmHelpHistory {};

using Names = std::vector<std::string>;

// Each step notes one pair, then checks the whole list and whether exactly one "maps" broadcast
// fired. The list holds five entries, so the sixth distinct note (14/0) drops 10/0, the oldest.
TEST_F(GmHelpHistory, RecentMapsByPair) {
    const struct {
        uint32_t map, flag;
        Names want;
        bool broadcast;
    } kSteps[] = {
        {10, 1, {"10/1"}, true},
        {10, 1, {"10/1"}, false},  // the same pair again: nothing
        {10, 0, {"10/0", "10/1"}, true},  // the other flag is another entry
        {11, 0, {"11/0", "10/0", "10/1"}, true},
        {10, 1, {"10/1", "11/0", "10/0"}, true},  // listed further back: to the front
        {12, 1, {"12/1", "10/1", "11/0", "10/0"}, true},
        {13, 1, {"13/1", "12/1", "10/1", "11/0", "10/0"}, true},
        {14, 0, {"14/0", "13/1", "12/1", "10/1", "11/0"}, true},  // a sixth drops the oldest
        {876, 1, {"876/1", "14/0", "13/1", "12/1", "10/1"}, true},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(std::to_string(s.map) + "/" + std::to_string(s.flag));
        s_heard.clear();
        GmHelpGuideNoteMission(s.map, s.flag);
        EXPECT_EQ(s.want, Maps());
        EXPECT_EQ(s.broadcast ? Names{"maps"} : Names{}, s_heard);
    }
}

// After skills 1 to 19, the list keeps eighteen (19 down to 2), so skill 1 is dropped. Noting 19,
// already in front, broadcasts nothing. Noting 5 moves it to the front and broadcasts.
TEST_F(GmHelpHistory, RecentSkillsKeepEighteen) {
    for (uint32_t skill = 1; skill <= 19; ++skill)
        GmHelpGuideNoteSkill(skill);
    std::vector<uint32_t> want;
    for (uint32_t skill = 19; skill >= 2; --skill)
        want.push_back(skill);
    EXPECT_EQ(want, Skills());
    s_heard.clear();
    GmHelpGuideNoteSkill(19);
    EXPECT_EQ(Names{}, s_heard);
    GmHelpGuideNoteSkill(5);
    EXPECT_EQ(Names{"skills"}, s_heard);
    want.erase(std::find(want.begin(), want.end(), 5u));
    want.insert(want.begin(), 5u);
    EXPECT_EQ(want, Skills());
}

// Clearing empties both lists; the history stays for the next notes.
TEST_F(GmHelpHistory, ClearingEmptiesBoth) {
    GmHelpGuideNoteMission(3, 0);
    GmHelpGuideNoteSkill(3421);
    GmHelpGuideClearHistory();
    EXPECT_EQ(Names{}, Maps());
    EXPECT_EQ(std::vector<uint32_t>{}, Skills());
    GmHelpGuideNoteMission(3, 0);
    EXPECT_EQ(Names{"3/0"}, Maps());
}

// Map 876 and skill 3421 are accepted by the other tests, so 877 and 3422 are the first values
// that abort. SetUp has already created a history, so calling create again aborts.
TEST_F(GmHelpHistoryDeathTest, MapPastTheTable) { EXPECT_DEATH(GmHelpGuideNoteMission(877, 0), "GmHelpGuide\\.cpp"); }
TEST_F(GmHelpHistoryDeathTest, SkillPastTheTable) { EXPECT_DEATH(GmHelpGuideNoteSkill(3422), "GmHelpGuide\\.cpp"); }
TEST_F(GmHelpHistoryDeathTest, FlagAboveOne) { EXPECT_DEATH(GmHelpGuideNoteMission(3, 2), "GmHelpGuide\\.cpp"); }
TEST_F(GmHelpHistoryDeathTest, SecondHistory) { EXPECT_DEATH(GmHelpGuideCreateHistory(), "GmHelpGuide\\.cpp"); }

}  // namespace
