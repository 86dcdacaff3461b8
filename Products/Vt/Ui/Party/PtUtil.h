#pragma once
#include "Array.h"
#include "FrApi.h"
#include <cstdint>
#include "PyCli.h"

// What the party windows share: the party id convention (0 is the own
// party in every party event and every party client read), the party event
// set, the member key, the party sizes and map tests, the members' status
// bars and the invitation target of an agent. Main event context only.

// The party events: each carries a record whose first word is a party id.
enum : uint32_t {
};
constexpr uint32_t kPtPartyEventCount = 8;
extern const uint32_t kPtPartyEvents[kPtPartyEventCount];
uint32_t PtIsPartyEvent(uint32_t code);
// The party a party client's event names (its record's party word, 0 the
// own party), read through the event's declaration; kPtNoEventParty for an
// event that names none or comes without its record.
constexpr uint32_t kPtNoEventParty = 0xFFFFFFFF;
uint32_t PtEventParty(uint32_t code, uintptr_t wparam);
void PtRegisterPartyEvents(HFrame frame);

// A player number in the high half and a hero or agent index in the low
// half; both at most 0xFFFE (asserted: callers pack their own values).
uint32_t PtPackMemberKey(uint32_t high, uint32_t low);
// Either out may be null.
void PtUnpackMemberKey(uint32_t key, uint32_t* high, uint32_t* low);

// The index-th player of the own party, who must exist (asserted): the
// character client's encoded name, or null.
const wchar_t* PtGetPartyPlayerName(uint32_t index);
// Extra members, players, heroes and henchmen of the party.
uint32_t PtGetPartySize(uint32_t party);
uint32_t PtGetPartySizeWithoutHenchmen(uint32_t party);
// The maximum party size of the current map's row; 0 without a map.
uint32_t PtGetMapPartySizeLimit();
// The party search's five advertisement types: their order on the board
// (5 for an unknown type) and their texts (100298, none, for an unknown one).
uint32_t PtSearchTypeOrder(uint32_t type);
uint32_t PtSearchTypeText(uint32_t type);
// Map types 4 and 15 in an outpost or town.
uint32_t PtIsBattleOutpost();
uint32_t PtIsPartyFormingAllowed();
uint32_t PtIsAltTerritory();
uint32_t PtHasMissionButton();
// 1 when the agent can be invited. The target is the agent's player number
// (0 for a character no player controls), written when target is given.
uint32_t PtGetInviteTarget(uint32_t agent, uint32_t* target);
// The caption of an observed party (its handle is its party index in the
// map's team table): text 2655 with the team's number and name, or the
// name alone when the team has no number.
const uint16_t* PtGetInstancePartyName(uint32_t party);

// A member's status bar: the HUD's agent status bar, measured a little
// taller above a UI scale of 1 and snapped to the UI grid. Create it with
// the style of PtMemberBarStyle and a pointer to the agent (or 0).
uintptr_t PtMemberBarProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The member bar style for an entry frame's style bits 0x1000, 0x2000 and
// 0x4000.
uint32_t PtMemberBarStyle(HFrame entry);

struct PtMapRow {
    uint32_t flags;
    uint32_t warnBelow;
    uint32_t maxSize;
    uint32_t maxPlayers;
    uint32_t nameText;
};

// What the party windows read of modules other than the party client and
// the frames; tests put their own in place.
struct PtServices {
    // Map client.
    uint32_t (*mapId)();
    uint32_t (*mapType)();
    uint32_t (*mapFlags)();
    uint32_t (*missionMap)();     // 0 outpost or town, 1 instance, 2 none
    uint32_t (*observerEntry)();  // the map was entered to observe
    uint32_t (*playerNumber)();   // the local player's
    int32_t (*territory)();
    // The current map's party size limit; 0 without a row.
    uint32_t (*mapPartyLimit)(uint32_t map);
    // Observed parties (teams of the map): number word and caption.
    uint32_t (*observedNumber)(uint32_t party);
    const uint16_t* (*observedName)(uint32_t party);
    // Agents and characters.
    uint32_t (*charPlayerNumber)(uint32_t agent);  // 0 for no player's character
    uint32_t (*charRecordFlag4)(uint32_t agent);   // bit 0x10 of its name record's flags
    uint32_t (*playerAgent)(uint32_t player);
    uint32_t (*controlledAgent)();
    const wchar_t* (*playerName)(uint32_t player);
    const wchar_t* (*agentName)(uint32_t agent);
    const uint16_t* (*professionText)(uint32_t agent);  // with the level
    uint32_t (*selectedOrHover)();
    uint32_t (*hasView)(uint32_t agent);
    void (*selectAgent)(uint32_t agent);
    // Agents commanded by the local player or his heroes.
    uint32_t (*isCommandable)(uint32_t agent);
    uint32_t (*nextCommandable)(uint32_t* cursor);  // 0 at the end
    // The NPC flags of an allied agent; 0 (logged) for an agent the
    // character client does not know.
    uint32_t (*npcFlags)(uint32_t agent);
    // The hero pool: {hero id, agent while in the party, level, primary,
    // secondary, ...}; words 9 and 10 a flag word and a custom-name flag,
    // the custom name from word 20.
    const uint32_t* (*nextHeroRecord)(uint32_t* cursor);
    uint32_t (*heroUnavailable)(uint32_t hero);
    uint32_t (*heroLimit)();
    uint32_t (*heroNameText)(uint32_t hero);  // 0 for a hero without a row
    void (*addHero)(uint32_t hero);
    void (*setReady)(uint32_t ready);
    // The party windows around the roster.
    uint32_t (*heroOfAgent)(uint32_t agent);  // the hero id, 0 for an agent that is no hero
    void (*kickHero)(uint32_t hero);
    uint32_t (*modeAvailable)();
    uint32_t (*searchOffered)();  // the start menu offers the party search
    uint32_t (*agentTeam)(uint32_t party);  // the party's team in the instance, 0 none
    const uint16_t* (*keyName)(uint32_t action);  // the key bound to the action, null when none
    // The current map's row: the size below which a start asks first, the
    // maximum party size and players, the map's name text; false without.
    bool (*mapRow)(uint32_t map, PtMapRow* out);
    // Observer mode: the ids of the observed parties, in order; the handle
    // of one (its party index in the map's team table, 0 for none); a new
    // ranking of them, announced with 0x1000010C.
    void (*listObserved)(Array<uint32_t>* ids);
    uint32_t (*observedParty)(uint32_t id);
    void (*refreshObserved)();
    // An observed party's tabard words (the sixth is the emblem index),
    // null when it shows none.
    const uint32_t* (*observedTabard)(uint32_t party);
};
const PtServices* PtGetServices();
// Null restores the real ones.
void PtSetServices(const PtServices* services);
