#pragma once
#include "Quest.h"
#include "FrApi.h"
#include <cstdint>

// The quest log's parts: the list with its groups and entries, the two
// detail panes and their objective rows, and the abandon question.

// Quest record flags the quest windows read.
enum : uint32_t {
    kQuestFlagDetail = 0x01,       // the server sent the quest's detail
    kQuestFlagNameInText = 0x02,   // the name is shown inside text 1121
    kQuestFlagSortFirst = 0x04,    // sorts before the others of its group
    kQuestFlagNoAbandon = 0x08,
    kQuestFlagCurrentMap = 0x10,
    kQuestFlagFixedGroup = 0x20,
    kQuestFlagOtherTitle = 0x40,
};

// Quest ids from the server above this cannot take an entry: entries are
// numbered quest id + 0x80000000 inside their group.
constexpr uint32_t kQuestIdMax = 0x7FFFFFFE;
constexpr uint32_t kQuestEntryIdBase = 0x80000000u;

// Children of a group.
enum : int32_t {
    kQuestGroupChildHeader = 0,
    kQuestGroupChildEntries = 1,
};
// Children of an entry.
enum : int32_t {
    kQuestEntryChildSelection = 0,
    kQuestEntryChildName = 1,
};
constexpr uint32_t kQuestTaskNoBullet = 0x1000;  // a row's style: no bullet
struct QuestTaskParam {
    const uint16_t* text;
    uint32_t done;
};
static_assert(sizeof(QuestTaskParam) == (sizeof(void*) == 4 ? 8 : 16));

// Children of the quest pane and of the mission pane.
enum : int32_t {
    kQuestPaneChildRows = 0,         // quest pane: the rows; mission pane: a view over them
    kQuestPaneChildDescription = 1,
    kQuestPaneChildLocation = 2,
};

// Where an entry goes: the group's key (its item id in the list), its
// category (groups sort by it) and its title, an encoded string of the
// calling frame's text context. False, logged, for a quest the character
// client does not hold.
struct QuestGroupPlace {
    uint32_t groupKey;
    uint32_t category;
    const uint16_t* title;
};
static_assert(sizeof(QuestGroupPlace) == (sizeof(void*) == 4 ? 12 : 16));
bool QuestGroupOf(const QuestKey& key, QuestGroupPlace* out);
// A group's creation parameter; the group copies the title.
struct QuestGroupParam {
    const uint16_t* title;
    uint32_t category;
};
static_assert(sizeof(QuestGroupParam) == (sizeof(void*) == 4 ? 8 : 16));

// The open states of the group titles the log has shown, kept for the
// process (QuestEntryGroup.cpp): at most this many titles.
constexpr uint32_t kQuestGroupStatesMax = 256;
uint32_t QuestGroupStateCount();
// Forgets every title's state: for tests, which share the process's table.
void QuestGroupStatesClearForTest();

uintptr_t QuestListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t QuestEntryGroupProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t QuestEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t QuestChallengeEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t QuestMissionEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t QuestChallengeProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t QuestMissionProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t QuestTaskProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t QuestAbandonDlgProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The character client's quest texts as the quest windows read them: the
// group text and the name, checked encoded strings (empty when the server
// sent none or an invalid one).
struct QuestInfo {
    const uint16_t* group;
    const uint16_t* name;
    uint32_t flags;
};
bool QuestReadInfo(uint32_t quest, QuestInfo* out, const char* caller);
// The detail: description, objectives text, location text (each checked,
// empty when missing) and the map id (877 none). False before it arrived.
struct QuestDetail {
    const uint16_t* description;
    const uint16_t* objectives;
    const uint16_t* location;
    uint32_t map;
};
bool QuestReadDetail(uint32_t quest, QuestDetail* out, const char* caller);
// The name text of a map's row, 0 for none (877 or past the table).
uint32_t QuestMapNameId(uint32_t map);
