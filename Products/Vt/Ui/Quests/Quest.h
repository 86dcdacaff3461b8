#pragma once
#include "FrApi.h"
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

// Control codes of the list (sent to child 3, whose content answers).
enum : uint32_t {
    kQuestListAdd = 70,          // wparam const QuestKey*
    kQuestListGetSelection = 71, // lparam QuestKey*: {2, ~0u} when none
    kQuestListRemove = 72,       // wparam const QuestKey*
    kQuestListSelect = 73,       // wparam const QuestKey*: kind 2 clears the selection
};
// Notifications of the list to the window.
enum : uint32_t {
    kQuestListNotifyDeselected = 6,  // wparam const QuestKey*
    kQuestListNotifySelected = 7,    // wparam const QuestKey*
};
// A detail pane's code: lparam QuestKey*, the pane's own key.
constexpr uint32_t kQuestPaneGetKey = 70;
// The confirmation's codes: the key it asks about.
enum : uint32_t {
    kQuestAbandonGetKey = 80,  // lparam QuestKey*
    kQuestAbandonSetKey = 81,  // wparam const QuestKey*
};

uintptr_t QuestLogProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
