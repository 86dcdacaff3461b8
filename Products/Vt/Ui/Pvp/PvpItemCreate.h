#pragma once
#include "PvpCodes.h"
#include <cstdint>
#include "FrApi.h"

// The PvP equipment window (window-registry row 38): the player picks an
// agent (the character or a hero), a page of eight equipment kinds, an
// item, up to three upgrades and a colour, and asks the server to create
// the item, equipped in the page's slot or not. Main event context only.

uintptr_t PvpItemCreateProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PvpItemPageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

enum : int32_t {
    kPvpCreateAgents = 0,
    kPvpCreateButton = 1,
    kPvpCreateCheck = 2,
    kPvpCreatePages = 3,
    kPvpCreateNote = 4,
    kPvpCreateInform = 6,
    kPvpCreateAsk = 7,
};
enum : int32_t {
    kPvpPageColour = 0,
    kPvpPageText = 2,
    kPvpPageUpgradesC = 3,
    kPvpPageItems = 4,
    kPvpPageUpgradesA = 5,
    kPvpPageUpgradesB = 6,
};

// A page's codes: PvpCodes.h.
struct PvpPageParam {
    uint32_t agent;
    uint32_t page;
};
// 0 for none in every word.
struct PvpPageChoice {
    uint32_t item;
    uint32_t upgrades[3];  // of the lists of kinds A, B and C
    uint32_t colour;       // the picker's value, 0 while it is hidden
};

// One entry of an agent's PvP equipment: what the server made for a slot.
struct PvpEquipmentEntry {
    uint32_t slot;
    uint32_t item;  // PvP item index, 0 none
    uint32_t upgradeCount;
    uint32_t upgrades[3];
    uint32_t extra;
};
struct PvpEquipmentRecord {
    uint32_t count;  // at most 7
    PvpEquipmentEntry entries[7];
};

// What the window needs of the game state beyond the tables; tests give
// their own.
struct PvpItemCreateServices {
    uint32_t (*isPvpCharacter)();
    uint32_t (*unlocksReady)();
    uint32_t (*hasEquipment)(uint32_t inventory);
    void (*requestEquipment)(uint32_t inventory);
    uint32_t (*getEquipment)(uint32_t inventory, PvpEquipmentRecord* out);
    void (*create)(uint32_t inventory, uint32_t item, uint32_t count, const uint32_t* upgrades, uint32_t colour,
                   uint32_t slot, uint32_t flag);
    // The agent picker's procedure: answers code 70 with the agent and
    // tells its parent 6 with a newly picked agent.
    FrProc agentPicker;
};
const PvpItemCreateServices* PvpItemCreateGetServices();
// null: the real ones.
void PvpItemCreateSetServices(const PvpItemCreateServices* services);

// The colour values of the picker's eight swatches.
constexpr uint32_t kPvpColours[8] = {9, 2, 3, 4, 5, 6, 7, 8};
