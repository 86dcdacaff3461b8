#pragma once
#include <cstdint>

// The start menu's items: seventeen commands of the in-game launcher, each
// a key action of the game view with its text, icon and the placement that
// stores its on-screen shortcut, and the rules that show or enable each
// one on the current map. The game view and the party windows ask these
// rules before they run an item. Every function asserts item <= 16. Main
// event context only.

constexpr uint32_t kGmStartMenuItems = 17;
constexpr uint32_t kGmStartMenuNone = 17;   // no item
constexpr uint32_t kGmStartMenuNoKey = 117;  // an item without a bound key

struct GmStartMenuItem {
    uint32_t flags;      // kGmStartMenu... rules below
    uint32_t keyAction;
    uint32_t textId;
    uint32_t icon;       // index in the start menu's icon list
    uint32_t placement;  // the window placement that stores its shortcut icon
};

// Show rules: every one that an item carries must hold.
enum : uint32_t {
    kGmStartMenuNeedsFlag4 = 0x1,          // the map state's flag 4
    kGmStartMenuNeedsFlag4OrDebug = 0x2,
    kGmStartMenuInstanceOnly = 0x10,       // inside an instance
    kGmStartMenuEntryClearOnly = 0x80,     // the map-entry flag clear
    kGmStartMenuEntrySetOnly = 0x100,      // the map-entry flag set
    kGmStartMenuOutsideOnly = 0x200,       // outside instances
};
// Enable rules: every one that an item carries must hold.
enum : uint32_t {
    kGmStartMenuOffMapType4 = 0x4,         // disabled on maps of type 4
    kGmStartMenuOffKindFiveInstance = 0x8,
    kGmStartMenuOffDuringEntry = 0x40,     // disabled while the map-entry flag is set
    kGmStartMenuEnabledOutside = 0x400,    // enabled only outside instances
    kGmStartMenuEnabledFlagged = 0x800,    // enabled only in a flagged instance
    kGmStartMenuOffMapFlag80000 = 0x1000,
    kGmStartMenuFlaggedOrScores = 0x2000,  // a flagged instance, else only with a score entry
};

const GmStartMenuItem* GmStartMenuGetItem(uint32_t item);
// The encoded text; item 2 names the other deck on maps of chapter 5.
const uint16_t* GmStartMenuGetItemText(uint32_t item);
uint32_t GmStartMenuIsItemShown(uint32_t item);
uint32_t GmStartMenuIsItemEnabled(uint32_t item);
// Shown and enabled; the party search (item 14) also needs an own party.
uint32_t GmStartMenuIsItemUsable(uint32_t item);
uint32_t GmStartMenuIsKindFiveInstance();
uint32_t GmStartMenuIsFlaggedInstance();
// The item's key action and the first key bound to it, kGmStartMenuNoKey
// when none; either out pointer may be null.
void GmStartMenuGetItemKey(uint32_t item, uint32_t* keyAction, uint32_t* key);
// The count-th item (from 0) whose key action is the one given, the count
// moving past it; kGmStartMenuNone when there is no further one.
uint32_t GmStartMenuFindItemByAction(uint32_t keyAction, uint32_t* count);

// What the rules read of the map, the party and the scores; tests put
// doubles in their place (null restores the real ones).
struct GmStartMenuServices {
    uint32_t (*stateFlag4)();
    uint32_t (*debugEnabled)();
    uint32_t (*mapType)();
    uint32_t (*mapFlags)();
    uint32_t (*mapKindFive)();
    uint32_t (*missionMap)();    // 0 outside, 1 inside an instance
    uint32_t (*mapEntryFlag)();
    uint32_t (*hasScoreEntry)();
    uint32_t (*ownPartyId)();
};
const GmStartMenuServices* GmStartMenuGetServices();
void GmStartMenuSetServices(const GmStartMenuServices* services);
