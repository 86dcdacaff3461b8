#pragma once
#include "Array.h"
#include <cstdint>
#include "MsCli.h"
#include "FrPayload.h"

// The party client: the parties the game server reports (the own party, the
// parties in offers to and from it, any other whose members it names), each
// with its players, heroes, henchmen and minions and a derived member order;
// the battle-guide entries of the own party; the own party's state words,
// its requests with their local checks, and the texts of their results.
// State lives in property slot 19 of the main event context; every call
// below runs on that context's thread.
//
// The receive routines take the whole message record and return 1. What a
// record names comes from the server: a party, player or guide slot that is
// not held, or an answer that does not fit the state, is logged at level 2
// with the routine and its arguments and ignored.

namespace PartyClient {
struct Player {
    uint32_t number;  // the server's player number in this map
    uint32_t target;  // agent, 0 none
    uint32_t flags;   // bits 0 to 2
};
struct Henchman {
    uint32_t agent;
    wchar_t name[20];
    uint32_t valueA, valueB;
};
struct Hero {
    uint32_t agent;
    uint32_t owner;  // player number
    uint32_t heroId;
    uint32_t words[2];  // 0 when added
    uint32_t value;
};
enum : uint32_t { kMemberPlayer = 0, kMemberOther = 1 };
struct Member {
    uint32_t position;
    uint32_t kind;
    uint32_t id;  // player number (kind 0) or agent (kind 1)
};
struct GuideEntry {
    uint32_t index;
    uint32_t kind;
    wchar_t name[32];
    uint32_t valueA, valueB;
    uint32_t tournament;  // 0 none
};
struct FormationTriple {
    uint32_t a, b, c;
};
// The lists of the party-formation window, held after the server sent them.
struct FormationLists {
    Array<uint32_t> values{64};
    Array<FormationTriple> triples{21};
};
// One party advertised on the search board. What values B to M mean lies
// with the server and the search windows; they are kept as sent.
struct SearchEntry {
    uint32_t id;
    uint32_t valueF;
    uint32_t valueG;
    uint32_t valueB;
    uint32_t valueC;
    uint32_t valueD;
    uint32_t valueE;
    wchar_t text[32];
    wchar_t name[20];
    uint32_t valueJ;
    uint32_t valueK;
    uint32_t valueL;
    uint32_t valueM;
};
struct Party;
}  // namespace PartyClient

struct PyCliContext;
PyCliContext* PyCliContextCreate();
void PyCliContextDestroy(PyCliContext* context);
// On a change of game server or map: every party, guide entry, offer,
// target and formation list goes; the state words return to 0 (the mode
// stays). No event is sent.
void PyCliReset();

// What the party client asks of the map client and the agent views. A null
// entry answers as no map would (map 877, no tournament, nothing to
// re-evaluate); the view entries default to AvRefreshAgentView and
// AvRefreshAllAgentViews.
struct PyCliLinks {
    uint32_t (*mapId)();
    // The tournament record with that id (its second word is its flag
    // word), null when the table holds none.
    const uint32_t* (*tournament)(uint32_t id);
    void (*tournamentReminder)();
    void (*refreshAgentView)(uint32_t agent);
    void (*refreshAllAgentViews)();
};
// Kept by pointer (null: none).
void PyCliSetLinks(const PyCliLinks* links);

// UI events. Records are valid only during the broadcast; where a word
// names a party it is the party's id, or 0 for the own party. A single
// number travels as a pointer to it.
struct PyCliTextEvent {
    const wchar_t* text;
};
struct PyCliOwnPartyEvent {
    uint32_t party;  // the id as sent
    uint32_t leader;
};
struct PyCliTargetEvent {
    uint32_t player;  // the caller
    AgentId target;   // 0 on removal
    uint32_t cleared;  // the player whose call was cleared
};
struct PyCliResultEvent {
    uint32_t code;
    const uint16_t* text;  // null when the code has none
};
struct PyCliHenchmanEvent {
    uint32_t party;
    const PartyClient::Henchman* henchman;
};
struct PyCliHeroEvent {
    uint32_t party;
    const PartyClient::Hero* hero;
};
struct PyCliHeroRemoveEvent {
    uint32_t party;
    AgentId agent;
    uint32_t owner;
    uint32_t hero;
};
struct PyCliPlayerEvent {
    uint32_t party;
    const PartyClient::Player* player;
};
// A party and one number of it: an agent, a player or the status.
struct PyCliPartyValueEvent {
    uint32_t party;
    uint32_t value;
};
struct PyCliNoticeEvent {
    const wchar_t* text;
    uint32_t a, b;
};
struct PyCliFormationEvent {
    const PartyClient::FormationLists* lists;
};
struct PyCliUnlinkedEvent {
    uint32_t party;
    uint32_t reason;  // 0 to 3
};
struct PyCliSearchEvent {
    const PartyClient::SearchEntry* entry;
    uint32_t mask;  // what changed; 0 when it was added
};
struct PyCliGuideResultEvent {
    uint32_t code;
    uint32_t subResult;
    const uint16_t* text;  // null when none
};
struct PyCliMinionEvent {
    uint32_t party;
    const uint32_t* minion;
};
static_assert(sizeof(PyCliTextEvent) == sizeof(void*));
static_assert(sizeof(PyCliOwnPartyEvent) == 8);
static_assert(sizeof(PyCliTargetEvent) == 12);
static_assert(sizeof(PyCliResultEvent) == (sizeof(void*) == 4 ? 8 : 16));
static_assert(sizeof(PyCliHenchmanEvent) == (sizeof(void*) == 4 ? 8 : 16));
static_assert(sizeof(PyCliHeroEvent) == (sizeof(void*) == 4 ? 8 : 16));
static_assert(sizeof(PyCliHeroRemoveEvent) == 16);
static_assert(sizeof(PyCliPlayerEvent) == (sizeof(void*) == 4 ? 8 : 16));
static_assert(sizeof(PyCliPartyValueEvent) == 8);
static_assert(sizeof(PyCliNoticeEvent) == (sizeof(void*) == 4 ? 12 : 16));
static_assert(sizeof(PyCliFormationEvent) == sizeof(void*));
static_assert(sizeof(PyCliUnlinkedEvent) == 8);
static_assert(sizeof(PyCliSearchEvent) == (sizeof(void*) == 4 ? 8 : 16));
static_assert(sizeof(PyCliGuideResultEvent) == (sizeof(void*) == 4 ? 12 : 16));
static_assert(sizeof(PyCliMinionEvent) == (sizeof(void*) == 4 ? 8 : 16));

inline constexpr FrEvent<const PyCliTextEvent*> kPyCliEventText{0x100000A8};
inline constexpr FrEvent<const PyCliOwnPartyEvent*> kPyCliEventOwnParty{0x10000112};
inline constexpr FrEvent<const PyCliTargetEvent*> kPyCliEventTarget{0x10000113};
inline constexpr FrEvent<const uint32_t*> kPyCliEventEntering{0x10000116};  // 1 or 0
inline constexpr FrEvent<const PyCliResultEvent*> kPyCliEventResult{0x10000117};
inline constexpr FrEvent<const uint32_t*> kPyCliEventModeChanged{0x10000118};  // the party mode flag: on
inline constexpr FrEvent<const PyCliHenchmanEvent*> kPyCliEventHenchmanAdd{0x10000119};
inline constexpr FrEvent<const PyCliPartyValueEvent*> kPyCliEventHenchmanRemove{0x1000011A};  // {party, agent}
inline constexpr FrEvent<const uint32_t*> kPyCliEventHenchmenClear{0x1000011B};  // party
inline constexpr FrEvent<const PyCliHeroEvent*> kPyCliEventHeroAdd{0x1000011C};
inline constexpr FrEvent<const PyCliHeroRemoveEvent*> kPyCliEventHeroRemove{0x1000011D};
inline constexpr FrEvent<const uint32_t*> kPyCliEventIncoming{0x1000011E};  // party id
inline constexpr FrEvent<const uint32_t*> kPyCliEventOutgoing{0x1000011F};  // party id
inline constexpr FrEvent<> kPyCliEventLeader{0x10000120};
inline constexpr FrEvent<const PyCliPlayerEvent*> kPyCliEventPlayerAdd{0x10000121};
inline constexpr FrEvent<const PyCliPlayerEvent*> kPyCliEventFlag0Set{0x10000122};
inline constexpr FrEvent<const PyCliPlayerEvent*> kPyCliEventFlag2Clear{0x10000123};
inline constexpr FrEvent<const PyCliPlayerEvent*> kPyCliEventFlag0Clear{0x10000124};
inline constexpr FrEvent<const PyCliPlayerEvent*> kPyCliEventFlag2Set{0x10000125};
inline constexpr FrEvent<const PyCliPartyValueEvent*> kPyCliEventPlayerRemove{0x10000126};  // {party, player}
inline constexpr FrEvent<const PyCliPlayerEvent*> kPyCliEventReadyChanged{0x10000127};  // a player's ready state
inline constexpr FrEvent<const uint32_t*> kPyCliEventLock{0x10000128};  // 1 or 0
inline constexpr FrEvent<> kPyCliEventObservedParty{0x10000129};  // the party changed on an observer map
inline constexpr FrEvent<const PyCliResultEvent*> kPyCliEventStateResult{0x1000012A};
inline constexpr FrEvent<const PyCliNoticeEvent*> kPyCliEventNotice{0x1000012B};
inline constexpr FrEvent<const PyCliFormationEvent*> kPyCliEventFormation{0x1000012C};
inline constexpr FrEvent<> kPyCliEventRedirect{0x1000012D};  // the redirect popup
inline constexpr FrEvent<const uint32_t*> kPyCliEventState{0x1000012E};  // 1 or 0
inline constexpr FrEvent<const PyCliUnlinkedEvent*> kPyCliEventUnlinked{0x1000012F};
inline constexpr FrEvent<const PyCliPartyValueEvent*> kPyCliEventStatus{0x10000130};  // {party, status}
inline constexpr FrEvent<const PyCliSearchEvent*> kPyCliEventSearchAdd{0x10000131};
inline constexpr FrEvent<const uint32_t*> kPyCliEventSearchOwn{0x10000132};  // own entry id
inline constexpr FrEvent<const uint32_t*> kPyCliEventSearchRemove{0x10000133};  // id
inline constexpr FrEvent<const PyCliSearchEvent*> kPyCliEventSearchChange{0x10000134};
inline constexpr FrEvent<const uint32_t*> kPyCliEventContactedOwn{0x10000135};  // id
inline constexpr FrEvent<const uint32_t*> kPyCliEventContactCleared{0x10000136};  // id
inline constexpr FrEvent<const uint32_t*> kPyCliEventContactedByOwn{0x10000137};  // id
inline constexpr FrEvent<const PyCliGuideResultEvent*> kPyCliEventGuideResult{0x10000138};
inline constexpr FrEvent<const PyCliMinionEvent*> kPyCliEventMinionAdd{0x10000139};
inline constexpr FrEvent<const PyCliPartyValueEvent*> kPyCliEventMinionRemove{0x1000013A};  // {party, agent}
inline constexpr FrEvent<const PyCliResultEvent*> kPyCliEventSubResult{0x1000013C};  // {sub-result, text}

// What changed in a search entry (kPyCliEventSearchChange): 0 the whole
// entry, else these bits.
enum : uint32_t {
    kPyCliSearchChangedDE = 1,
    kPyCliSearchChangedG = 2,
    kPyCliSearchChangedF = 4,
};

// Codes the client makes itself.
enum : uint32_t {
    kPyCliCodePending = 2,
    kPyCliCodeState = 42,
    kPyCliCodeNotLeader = 55,
    kPyCliCodeSent = 80,
    kPyCliNoMap = 877,
};

// ---- Reads: party 0 is the own party; 0 or null when not held ----------
uint32_t PyCliGetOwnPartyId();
uint32_t PyCliGetPartyPlayerCount(uint32_t party);
const PartyClient::Player* PyCliGetPartyPlayer(uint32_t party, uint32_t i);
// The finds answer 1 when found; their out argument may be null.
uint32_t PyCliFindPartyPlayer(uint32_t party, uint32_t player, uint32_t* position);
// 1 when the party is not held; the player must be in a held party.
uint32_t PyCliGetPartyPlayerFlag1(uint32_t party, uint32_t player);
uint32_t PyCliGetPartyHenchmanCount(uint32_t party);
const PartyClient::Henchman* PyCliGetPartyHenchman(uint32_t party, uint32_t i);
uint32_t PyCliFindPartyHenchman(uint32_t party, uint32_t agent, uint32_t* position);
uint32_t PyCliGetPartyHeroCount(uint32_t party);
const PartyClient::Hero* PyCliGetPartyHero(uint32_t party, uint32_t i);
uint32_t PyCliFindPartyHero(uint32_t party, uint32_t agent, uint32_t* owner);
uint32_t PyCliGetPartyMinionCount(uint32_t party);
const uint32_t* PyCliGetPartyMinion(uint32_t party, uint32_t i);
uint32_t PyCliGetPartyStatus(uint32_t party);
const PartyClient::Member* PyCliGetPartyMember(uint32_t party, uint32_t position);
const PartyClient::Member* PyCliFindPartyOtherMember(uint32_t party, uint32_t agent);
const PartyClient::Member* PyCliFindPartyPlayerMember(uint32_t party, uint32_t player);
uint32_t PyCliIsInOutgoingOffer(uint32_t player);
void PyCliCopyIncomingOffers(Array<uint32_t>* ids);
void PyCliCopyOutgoingOffers(Array<uint32_t>* ids);
// The own party's player that set its target n-th most recently.
const PartyClient::Player* PyCliGetTargetingPlayer(uint32_t n);
// The next visible entry at or after *cursor (start at 0); null at the end.
const PartyClient::GuideEntry* PyCliNextGuideEntry(uint32_t* cursor);
const PartyClient::GuideEntry* PyCliGetGuideEntry(uint32_t index);

// ---- From the character client ------------------------------------------
void PyCliSetPlayerTarget(uint32_t player, uint32_t target);
void PyCliAddMinion(uint32_t party, uint32_t agent);
void PyCliRemoveMinion(uint32_t party, uint32_t agent);

// ---- State ----------------------------------------------------------------
uint32_t PyCliIsLeader();
uint32_t PyCliIsEntering();
uint32_t PyCliGetPartyFlag4();
uint32_t PyCliGetPartyFlag8();
uint32_t PyCliIsPartyLocked();
uint32_t PyCliHasPartyState();
uint32_t PyCliGetModeFlag();
uint32_t PyCliIsRequestPending();
uint32_t PyCliGetPartyFlags();
uint32_t PyCliGetLockCount();

// Texts of results: an encoded string, null when the code has none.
const uint16_t* PyCliResultText(uint32_t code);      // code below 80
const uint16_t* PyCliSubResultText(uint32_t n);      // n below 8

// ---- Requests ----------------------------------------------------------------
// Those about the own party send nothing while none is held (before the
// server names it, 0x1B7), with a line naming the request.
void PyCliRequest9F();
void PyCliRequestA0();
void PyCliRequestFormation();
void PyCliRequestA2(uint32_t on);
void PyCliRequestA3(uint32_t party);
void PyCliRequestA4(uint32_t party);
void PyCliRequestA5(uint32_t party);
void PyCliRequestA6(uint32_t id);
void PyCliRequestA7(uint32_t id);
void PyCliInvitePlayerByName(const wchar_t* name);
void PyCliRequestA9();
void PyCliRequestAA();
void PyCliRequestAB(uint32_t index, const wchar_t* text);
void PyCliRequestABForTournament(uint32_t tournament);
void PyCliRequestAD(uint32_t map, uint32_t value, uint32_t byteValue);
void PyCliRequestAC(uint32_t value);
void PyCliRequestAE();
void PyCliRequestAF(uint32_t id);
void PyCliRequestB0(uint32_t id);
void PyCliRequestB6(uint32_t value);
void PyCliRequestB7(const uint8_t block[16], uint32_t value);
void PyCliRequestB8(uint32_t a, uint32_t b, uint32_t c, uint32_t value, uint32_t e);
void PyCliRequestB9(uint32_t value);

// ---- Party search ----------------------------------------------------------
// The own party's entry on the board (0 none) and the entries the server
// reported, by entry id; null for an id not held or beyond the table.
uint32_t PyCliGetOwnSearchId();
const PartyClient::SearchEntry* PyCliGetSearchEntry(uint32_t id);
// The next held entry at or after *cursor (start at 0), the cursor left one
// past it; null at the end.
const PartyClient::SearchEntry* PyCliNextSearchEntry(uint32_t* cursor);
// 1 when the entry contacted the own entry, or the own entry contacted it.
uint32_t PyCliIsContactedBy(uint32_t id);
uint32_t PyCliHasContacted(uint32_t id);
// Only the leader posts or withdraws the own party's entry; the post names
// a held entry (0 in place of one not held). The others go out only for a
// held entry, or with an own entry.
void PyCliSearchPost(uint32_t value, const wchar_t* text, uint32_t id);
void PyCliSearchWithdraw();
void PyCliSearchRequestB3(uint32_t id);
void PyCliSearchRequestB4(uint32_t id);
void PyCliSearchRequestB5(uint32_t value);

// ---- Receive routines -----------------------------------------------------
uint32_t PyCliOnMsg1B7(const void* record, void* user);
uint32_t PyCliOnMsg1B8(const void* record, void* user);
uint32_t PyCliOnMsg1B9(const void* record, void* user);
uint32_t PyCliOnMsg1BA(const void* record, void* user);
uint32_t PyCliOnMsg1BB(const void* record, void* user);
uint32_t PyCliOnMsg1BC(const void* record, void* user);
uint32_t PyCliOnMsg1BD(const void* record, void* user);
uint32_t PyCliOnMsg1BE(const void* record, void* user);
uint32_t PyCliOnMsg1BF(const void* record, void* user);
uint32_t PyCliOnMsg1C0(const void* record, void* user);
uint32_t PyCliOnMsg1C1(const void* record, void* user);
uint32_t PyCliOnMsg1C2(const void* record, void* user);
uint32_t PyCliOnMsg1C3(const void* record, void* user);
uint32_t PyCliOnMsg1C4(const void* record, void* user);
uint32_t PyCliOnMsg1C5(const void* record, void* user);
uint32_t PyCliOnMsg1C6(const void* record, void* user);
uint32_t PyCliOnMsg1C7(const void* record, void* user);
uint32_t PyCliOnMsg1C8(const void* record, void* user);
uint32_t PyCliOnMsg1C9(const void* record, void* user);
uint32_t PyCliOnMsg1CA(const void* record, void* user);
uint32_t PyCliOnMsg1CB(const void* record, void* user);
uint32_t PyCliOnMsg1CC(const void* record, void* user);
uint32_t PyCliOnMsg1CD(const void* record, void* user);
uint32_t PyCliOnMsg1CE(const void* record, void* user);
uint32_t PyCliOnMsg1CF(const void* record, void* user);
uint32_t PyCliOnMsg1D0(const void* record, void* user);
uint32_t PyCliOnMsg1D1(const void* record, void* user);
uint32_t PyCliOnMsg1D2(const void* record, void* user);
uint32_t PyCliOnMsg1D3(const void* record, void* user);
uint32_t PyCliOnMsg1D4(const void* record, void* user);
uint32_t PyCliOnMsg1D5(const void* record, void* user);
uint32_t PyCliOnMsg1D6(const void* record, void* user);
uint32_t PyCliOnMsg1D7(const void* record, void* user);
uint32_t PyCliOnMsg1D8(const void* record, void* user);
// Party message 0x1D9 and mission message 0x1A1: one text field.
uint32_t PyCliOnMsg1A1(const void* record, void* user);
uint32_t PyCliOnMsg1DA(const void* record, void* user);
uint32_t PyCliOnMsg1DB(const void* record, void* user);
uint32_t PyCliOnMsg1DC(const void* record, void* user);
uint32_t PyCliOnMsg1DD(const void* record, void* user);
uint32_t PyCliOnMsg1DE(const void* record, void* user);
uint32_t PyCliOnMsg1DF(const void* record, void* user);
// The party search's answers. An update or contact for an entry not held
// is ignored; removing one not held is logged.
uint32_t PyCliOnMsg1E0(const void* record, void* user);
uint32_t PyCliOnMsg1E1(const void* record, void* user);
uint32_t PyCliOnMsg1E2(const void* record, void* user);
uint32_t PyCliOnMsg1E3(const void* record, void* user);
uint32_t PyCliOnMsg1E4(const void* record, void* user);
uint32_t PyCliOnMsg1E5(const void* record, void* user);
uint32_t PyCliOnMsg1E7(const void* record, void* user);
uint32_t PyCliOnMsg1E8(const void* record, void* user);
uint32_t PyCliOnMsg1E9(const void* record, void* user);
uint32_t PyCliOnMsg1EA(const void* record, void* user);
uint32_t PyCliOnMsg1EB(const void* record, void* user);
