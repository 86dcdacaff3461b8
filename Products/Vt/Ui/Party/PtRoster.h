#pragma once
#include "PtCodes.h"
#include "FrApi.h"
#include <cstdint>
#include "GmPetCommander.h"
#include "GmView.h"
#include "ChCliHero.h"
#include "GmAgentCommander.h"
#include "AvSelect.h"
#include "PyCli.h"
#include "FrPayload.h"

// The party roster: the members of one party (players with their heroes,
// henchmen, allied agents) and, in outposts, the parties it invited or that
// invite it, with the one selection of the whole roster. The entries draw
// themselves and report clicks to the roster. Main event context only.
//
// Create the roster as the content of a scroll view (UiCtlScrollViewProc
// with {style, PtRosterProc, party id}); party 0 is the own party.

// Roster style bits; 0x1000, 0x2000 and 0x4000 pass on to the entries.
enum : uint32_t {
    kPtRosterObserverLook = 0x1000,  // allied agents only with NPC flag 0x400
    kPtRosterCaptionFaint = 0x4000,
    kPtRosterJoinMode = 0x8000,      // only the parties that invite this one
    kPtRosterCaption = 0x10000,
};

// Children of the roster.
enum : int32_t {
    kPtRosterPlayers = 0,
    kPtRosterHenchmen = 1,
    kPtRosterInviting = 2,
    kPtRosterCommanded = 3,
    kPtRosterAllied = 4,
    kPtRosterInvited = 5,
    kPtRosterAlliedHeader = 7,
    kPtRosterCommandedHeader = 8,
    kPtRosterCaptionChild = 9,
};

// Selection kinds, with their list and counter.
enum : uint32_t {
    kPtSelectNone = 0,
    kPtSelectHenchman = 2,
    kPtSelectHero = 3,      // id: member key (player number, hero agent)
    kPtSelectInviting = 4,
    kPtSelectInvited = 5,
    kPtSelectPlayer = 9,
};
struct PtRosterSelection {
    uint32_t kind;
    uint32_t selected;
    uint32_t id;
};


// The codes and notifications of the roster and its entries are in
// PtCodes.h.

// The roster's counters, for the windows around it and tests: members by
// selection kind and their total.
struct PtRosterCounts {
    uint32_t byKind[10];
    uint32_t total;
};
void PtRosterGetCounts(HFrame roster, PtRosterCounts* out);

// Entry creation records: {party id, the party client's entry}.
struct PtEntryCreate {
    uint32_t party;
    const void* entry;
};

uintptr_t PtRosterProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtPlayerEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtHeroEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtHenchmanEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtTeamAgentEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtAgentCommanderBtnProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Creation data: the party id (non-zero).
uintptr_t PtPartyEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The tooltip of a party's line: text 1 and a line per member, players
// each followed by their heroes, then the henchmen, with text 2 between.
const uint16_t* PtPartyMembersText(uint32_t party);
uintptr_t PtHeroAddListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtReadyMenuDrawProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtAssistButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Children of a player entry; a hero's child id is its agent + 4.
enum : int32_t {
    kPtPlayerBar = 0,
    kPtPlayerReadyMenu = 1,
    kPtPlayerAssist = 2,
    kPtPlayerHeroAdd = 3,
    kPtPlayerHeroFirst = 4,
};
constexpr uint32_t kPtMaxHeroes = 7;
// The heroes of a player entry in slot order (agent ids, 0 free), for the
// windows around it and tests; false for a frame that is no player entry.
bool PtPlayerEntryGetHeroes(HFrame entry, uint32_t heroes[kPtMaxHeroes]);
// A hero entry's slot index, -1 before its player entry gave one.
int32_t PtHeroEntryGetSlot(HFrame entry);

uint32_t PtAssistButtonGetFlags(HFrame button);  // bit 0 active, bit 1 side

// The UI events these windows send and answer.
inline constexpr FrEvent<uint32_t> kPtEvtCommanderCloseHero{0x10000197};  // the hero id
inline constexpr FrEvent<uint32_t> kPtEvtCommanderOpenHero{0x10000198};   // the hero id
inline constexpr FrEvent<const uint32_t*> kPtEvtAgentCommanderClose{0x100001AA};  // the pet's agent
inline constexpr FrEvent<const uint32_t*> kPtEvtAgentCommanderOpen{0x100001AD};   // the pet's agent
