#pragma once
#include "FrApi.h"
#include "QuestCodes.h"
#include <cstdint>

// The quest log: the window of registry row "Quest". It lists the
// character's quests in collapsible groups, with one more entry for the
// current mission's objectives while the mission has any; the selected
// entry shows its description and objectives in the detail pane below the
// list. Selecting a quest makes it the character's active quest on the
// server, selecting the mission entry clears the active quest, and the
// abandon button gives up the selected quest after a confirmation. All
// game state comes from the character client; the window keeps none of its
// own. Main event context only.

// The identity of a list entry and of a detail pane.
struct QuestKey {
    uint32_t kind;  // kQuestKind...
    uint32_t id;    // the quest id for kind 0, unused (~0u) otherwise
    bool operator==(const QuestKey&) const = default;
};
enum : uint32_t {
    kQuestKindQuest = 0,
    kQuestKindMission = 1,
    kQuestKindNone = 2,
};
static_assert(sizeof(QuestKey) == 8);

// Children of the window.
enum : int32_t {
    kQuestLogChildAbandon = 0,
    kQuestLogChildConfirm = 1,  // only while the abandon question is open
    kQuestLogChildList = 3,     // scroll view over the list (CtlViewGetContent)
    kQuestLogChildListTitle = 4,
    kQuestLogChildDetailTitle = 5,
    kQuestLogChildDetail = 6,   // scroll view over the detail pane of the shown key
};

uintptr_t QuestLogProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
