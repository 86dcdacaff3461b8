#pragma once
#include "FrApi.h"
#include "MsCli.h"
#include "PyCli.h"
#include <cstdint>
#include "GmMission.h"

// The battle guide: the window of registry row "PartyBattle", open while
// the party waits in the battle queue of a battle outpost (map type 4 or
// 15). It lists the battles the party client offers, sorted by kind, with
// a title, a description and a picture each, and lets the player who
// manages the party enter one (battles of type 3 send a typed name along,
// type 7 asks first) or leave the queue. The typed name and the kind of
// the selected battle are kept in the in-game context when the window
// closes and brought back when it opens again in the same kind of outpost.
// Main event context only.

// Children of the window.
enum : int32_t {
    kPtBattleChildGo = 0,
    kPtBattleChildCancel = 1,
    kPtBattleChildDetails = 2,
    kPtBattleChildConfirm = 3,  // only while the type 7 question is open
    kPtBattleChildEdit = 4,
    kPtBattleChildList = 5,     // scroll view over the battle list (CtlViewGetContent)
    kPtBattleChildLabel = 6,
};
// Children of a battle entry.
enum : int32_t {
    kPtBattleEntryImage = 0,
    kPtBattleEntrySelection = 1,
    kPtBattleEntryDescription = 2,
    kPtBattleEntryTitle = 3,
};
// Broadcast by the details button, wparam const uint32_t*: the battle's
// tournament key (the game view opens the tournament window).
constexpr uint32_t kPtBattleTypeCount = 11;  // types 0 to 10
constexpr uint32_t kPtBattleNoType = 11;     // the remembered type when none was selected

// What the guide reads of the game state and how its requests leave, as
// one table of the real functions. Tests put doubles in its place; the
// client never changes it.
struct PtBattleServices {
    const PartyClient::GuideEntry* (*nextBattle)(uint32_t* cursor);  // null after the last
    const PartyClient::GuideEntry* (*getBattle)(uint32_t id);         // null when not held
    const MsCliTournament* (*tournament)(uint32_t key);               // null when not held
    void (*enter)(uint32_t id, const wchar_t* text);
    void (*leaveQueue)();
    uint32_t (*mapType)();  // the current map's type, ~0u without a map
};
PtBattleServices* PtBattleGetServices();
const PtBattleServices& PtBattleRealServices();

uintptr_t PartyBattleProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtBattleEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The list's order: 1 when a's battle kind sorts at or after b's.
int PtBattleCompare(HFrame a, HFrame b);
