#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"
#include "GmCommanderCodes.h"

// The posse roster: a row of eight portrait slots, an agent doll for the
// player's character and one for each of the player's heroes in the party,
// then empty placeholder dolls. One doll is selected; the selection is
// shared by every roster on screen (kGmPosseEvtSelection) and lives while
// any roster does. The parent hears every change of selection as
// notification kGmPosseNotifySelected with the new agent. Create it with
// FrCreate (parent, style, id, GmPosseRosterProc, 0, name). Main event
// context only.

constexpr uint32_t kGmPosseSlots = 8;
// Agent dolls have child id agent + this; placeholders 0 to 7.
constexpr int32_t kGmPosseDollBase = 0x1000000;

uintptr_t GmPosseRosterProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// What the roster asks of the character, map and party clients; tests put
// doubles in its place, null restores the real ones.
struct GmPosseServices {
    uint32_t (*controlledAgent)();
    uint32_t (*playerNumber)();
    uint32_t (*playerAgent)(uint32_t player);
    uint32_t (*ownParty)();
    uint32_t (*heroCount)(uint32_t party);
    // Hero i of the party: its agent and its owner's player number; 0 when
    // the party has no such entry.
    uint32_t (*hero)(uint32_t party, uint32_t i, uint32_t* agent, uint32_t* owner);
};
void GmPosseSetServices(const GmPosseServices* services);

inline constexpr FrEvent<> kGmPosseEvtSelection{0x100001B0};
