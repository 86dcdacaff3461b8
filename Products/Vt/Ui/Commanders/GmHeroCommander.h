#pragma once
#include "GmContext.h"
#include <cstdint>
#include "PtRoster.h"
#include "FrPayload.h"

// The local player's heroes and their commander slots: each hero holds
// one of seven slots (0 to 6), which picks the registry rows of its agent
// and pet commanders, and a hero number, its place among the player's
// heroes in the own party (-1 until known), which the commander's caption
// shows. The records live in the in-game context, sorted by hero id. The
// game view calls these on the party's hero events. Main event context
// only.

using GmHeroSlot = GmContext::CCommanderEntry;  // {hero number, slot, hero id}

constexpr uint32_t kGmHeroNoNumber = 0xFFFFFFFFu;
constexpr uint32_t kGmHeroNoSlot = 0xFFFFFFFFu;

inline constexpr FrEvent<uint32_t> kGmEvtHeroRenumbered{0x10000184};  // the hero's agent

// What the slots read of other modules; tests put their own in place.
struct GmHeroServices {
    // The own party's index-th hero {owner player number, hero id}; false
    // past the last.
    bool (*partyHero)(uint32_t index, uint32_t* owner, uint32_t* heroId);
    uint32_t (*playerNumber)();
    // The hero's agent, 0 when the hero has no record or no agent.
    uint32_t (*heroAgent)(uint32_t heroId);
    uint32_t (*windowShown)(uint32_t placement);
    void (*broadcast)(uint32_t code, uintptr_t wparam, uintptr_t lparam);
};
const GmHeroServices* GmHeroGetServices();
// Null restores the real ones.
void GmHeroSetServices(const GmHeroServices* services);

// The hero's number among the local player's heroes in the own party, or
// -1 when it is not there.
int32_t GmHeroGetNumber(uint32_t heroId);
GmHeroSlot* GmHeroSlotFind(uint32_t heroId);
// Null for a free slot or one above 6.
GmHeroSlot* GmHeroSlotAt(uint32_t slot);
// The lowest free slot, or kGmHeroNoSlot when all seven are taken.
uint32_t GmHeroSlotFirstFree();
// The hero's record: the one it has, or a new one {-1, the lowest free
// slot, hero} (a free slot must exist: asserted).
GmHeroSlot* GmHeroSlotAdd(uint32_t heroId);
// A hero of the local player joined: its record with its number. Null,
// logged, for a hero that is not in the own party.
GmHeroSlot* GmHeroSlotAssign(uint32_t heroId);
// A hero left: its slot is freed and the heroes numbered after it move
// up, each told with kGmEvtHeroRenumbered. Nothing for a hero without a
// record.
void GmHeroSlotRemove(uint32_t heroId);
// The own party changed: records follow the party's heroes of the local
// player, and the heroes whose commander was open at the last save are
// reopened (kPtEvtCommanderOpenHero).
void GmHeroSlotSync();
// The record of the next used slot at or after *cursor (start at 0; it
// ends one past the slot), or null once the cursor reaches 7.
GmHeroSlot* GmHeroSlotNext(uint32_t* cursor);
// The game view's part: the party's hero events (0x1000011C, 0x1000011D)
// for the local player's heroes and the own party's change (0x10000112).
// True for those codes.
bool GmHeroOnPartyEvent(uint32_t code, uintptr_t wparam);
extern const uint32_t kGmHeroPartyEvents[3];

// The window placement index of a slot's agent commander: slot + 51 for
// slots 0 to 2, slot + 91 for 3 to 6.
uint32_t GmHeroCommanderPlacement(uint32_t slot);
