#pragma once
#include "Agent.h"
#include "FrApi.h"
#include <cstdint>
#include "FrPayload.h"
#include "HudCodes.h"

struct PyCliHeroEvent;

// The skill list: a set of skills sorted into collapsible groups, with
// menus that choose how the skills are grouped (number preference 17) and
// how large they are drawn (number preference 18), and a skill card that
// shows the selected skill. Every list on the screen follows those two
// preferences. Create it with FrCreate(parent, style, id, GmCtlSkListProc,
// 0, name) and fill it with the codes below. Main event context only.
//
// The groups (GmCtlSkListGroupProc) and entries (GmCtlSkListEntryProc) are
// the list's own children; the module's context remembers, per character
// and kind of list, which groups the player opened or closed.

// The unit of the lists, groups, entries and cards.
struct SkillRecord {
    uint32_t skill;  // 1..3421
    uint32_t flags;  // kSkillRecord...
};
static_assert(sizeof(SkillRecord) == 8);

enum : uint32_t {
    kSkillRecordDimmed = 0x1,
    kSkillRecordTagA = 0x2,  // tag text 903
    kSkillRecordTagB = 0x4,  // tag text 904
};

// Style of the list (and of its groups and entries): no card, and entries
// that cannot be selected.
constexpr uint32_t kGmSkListNoCard = 0x1000;

// The list's, groups' and entries' codes and notifications are in
// HudCodes.h.

// Children of the list.
enum : int32_t {
    kGmSkListChildGroups = 0,  // a scroll view over the groups' frame list
    kGmSkListChildSealed = 1,
    kGmSkListChildGrouping = 2,
    kGmSkListChildView = 3,
    kGmSkListChildCard = 4,
    kGmSkListChildCaption = 5,
};

// The number preferences the list follows.
enum : uint32_t {
    kGmSkListPrefRarity = 16,
    kGmSkListPrefGrouping = 17,
    kGmSkListPrefViewMode = 18,
};
enum : uint32_t { kGmSkListGroupingCount = 8, kGmSkListViewModeCount = 3 };
enum : uint32_t { kGmSkListViewLarge = 0, kGmSkListViewSmall = 1, kGmSkListViewRows = 2 };

// Broadcast when a stored group state changes.
struct GmSkListGroupEvent {
    AgentId owner;
    uint32_t kind;
    uint32_t grouping;
    uint32_t group;
    uint32_t open;
};
// Broadcast when the sealed-deck menu is picked.
struct GmSkListSealedEvent {
    uint32_t seed;
    uint32_t count;
    uint32_t classes[5];
    uint32_t picked;
};
static_assert(sizeof(GmSkListGroupEvent) == 20);
static_assert(sizeof(GmSkListSealedEvent) == 32);
inline constexpr FrEvent<const GmSkListSealedEvent*> kGmSkListEvtSealedPick{0x1000018F};
inline constexpr FrEvent<const GmSkListGroupEvent*> kGmSkListEvtGroupState{0x100001B3};

uintptr_t GmCtlSkListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The value pairs the options offer for preferences 16, 17 and 18; none
// (0, null) for any other.
void GmCtlSkListGetPrefChoices(uint32_t pref, const uint32_t (**pairs)[2], uint32_t* count);

// A grouping: the group of a skill, its order among the groups, its
// heading (encoded, valid until the next release of the text buffers; an
// empty text means no heading).
struct GmSkListGroupInfo {
    uint32_t group;
    int32_t order;
    const uint16_t* heading;
};
// skill a row of the skill table, grouping < 8, owner 0 for none.
GmSkListGroupInfo GmCtlSkListGroupOf(uint32_t grouping, uint32_t skill, AgentId owner);

// ---- Groups and entries ------------------------------------------------------

// Group: creation parameter const GmSkListGroupParam*.
struct GmSkListGroupParam {
    int32_t order;
    const uint16_t* heading;  // encoded, or null: no heading
};
enum : int32_t { kGmSkGroupChildHeading = 0, kGmSkGroupChildEntries = 1 };
uintptr_t GmCtlSkListGroupProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The item id of the k-th instance of a skill in its group.
constexpr int32_t GmCtlSkListEntryId(uint32_t skill, uint32_t k) { return int32_t(skill + k * 8192); }

// Entry: creation parameter const SkillRecord*.
enum : int32_t {
    kGmSkEntryChildHighlight = 0,
    kGmSkEntryChildImage = 1,
    kGmSkEntryChildCost = 2,
    kGmSkEntryChildActivation = 3,
    kGmSkEntryChildRecharge = 4,
    kGmSkEntryChildExtra = 5,
    kGmSkEntryChildName = 6,
    kGmSkEntryChildTag = 7,
};
uintptr_t GmCtlSkListEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The statistic kinds of a skill as cards and rows show them, -1 for none:
// cost, activation, recharge and the extra statistic.
struct GmSkListStats {
    int32_t cost, activation, recharge, extra;
};
GmSkListStats GmCtlSkListStatsOf(uint32_t skill);

// Tooltip placement of an entry: {anchor, align} by view mode and whether
// its centre lies right of the screen's middle.
struct GmSkListTipPlace {
    uint32_t anchor, align;
};
GmSkListTipPlace GmCtlSkListTipPlacement(uint32_t viewMode, bool rightHalf);

// The icon grid of view modes 0 and 1: columns and left margin of cells of
// width cell in width.
struct GmSkListGrid {
    uint32_t columns;
    float margin;
};
GmSkListGrid GmCtlSkListGridOf(float width, float cell);

// ---- The context -------------------------------------------------------------

// Group states per character: slot 0 the controlled character, hero h in
// slot h + 1; other agents have none. kind 5 lists keep every group open.
uint32_t GmCtlSkListIsGroupOpen(AgentId owner, uint32_t kind, uint32_t grouping, uint32_t group);
void GmCtlSkListToggleGroup(AgentId owner, uint32_t kind, uint32_t grouping, uint32_t group);
void GmCtlSkListSetGroupOpen(uint32_t kind, uint32_t grouping, uint32_t group, uint32_t open, AgentId owner);
// 1 when the agent has a slot.
uint32_t GmCtlSkListHasSlot(AgentId agent);
// The game view's hooks: an attribute of an agent changed (0..50); a hero
// joined (the party client's hero record); a new map.
void GmCtlSkListOnAttribute(AgentId agent, uint32_t attribute);
void GmCtlSkListOnAgentEvent(const PyCliHeroEvent* record);
void GmCtlSkListRefreshAttributes();
// Forgets every stored state (a district change).
void GmCtlSkListResetStates();

