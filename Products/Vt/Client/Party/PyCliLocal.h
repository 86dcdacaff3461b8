#pragma once
#include "List.h"
#include "Pool.h"
#include "PyCli.h"
#include <cstddef>
#include <cstdint>
#include <initializer_list>

// The party client's context and records, shared by the PyCli files.
// Party records come from the context's pool and are built and torn down by
// hand there; guide entries are heap blocks of their own.

namespace PartyClient {

struct IndexEntry {
    uint32_t key;  // agent or player number
    uint32_t position;
};

struct Party {
    uint32_t id;
    Array<Player> players{21};
    Array<Henchman> henchmen{4};
    Array<Hero> heroes{10};
    Array<uint32_t> minions{64};
    Array<Member> members{21};
    Array<IndexEntry> otherIndex{32};
    Array<IndexEntry> playerIndex{32};
    uint32_t status = 0;
    uint32_t dirty = 0;
    ListLink link;  // in incomingOffers or outgoingOffers
};

}  // namespace PartyClient

// Bits of partyFlags.
enum : uint32_t {
    kPyCliFlagAsked = 1u << 0,      // 0x9F or 0xA0 unanswered
    kPyCliFlagAskedAA = 1u << 1,    // 0xAA unanswered
    kPyCliFlagAskedGuide = 1u << 2, // 0xAB to 0xAE unanswered
    kPyCliFlagNotice = 1u << 3,
    kPyCliFlag4 = 1u << 4,
    kPyCliFlag5 = 1u << 5,
    kPyCliFlagEntering = 1u << 6,
    kPyCliFlagLeader = 1u << 7,
    kPyCliFlag8 = 1u << 8,
    kPyCliFlagsPending = kPyCliFlagAsked | kPyCliFlagAskedAA | kPyCliFlagAskedGuide,
};
// Party and guide ids are 16 bits on the wire.
constexpr uint32_t kPyCliIdLimit = 0x10000;

struct PyCliContext {
    uint32_t contextFlags;  // bit 0: the formation lists are held
    Array<PartyClient::GuideEntry*> guideEntries{64};
    uint32_t partyFlags;
    uint32_t partyMode;
    List incomingOffers{int32_t(offsetof(PartyClient::Party, link))};
    uint32_t incomingCount;
    List outgoingOffers{int32_t(offsetof(PartyClient::Party, link))};
    uint32_t outgoingCount;
    uint32_t lockCount;
    Array<PartyClient::Party*> parties{64};
    PartyClient::Party* pendingParty;
    PartyClient::Party* ownParty;
    uint32_t partyState;
    Pool pool;
    Array<uint32_t> targetOrder{64};  // positions in the own party's players
    PartyClient::FormationLists formation;
    // The search board. The party reset frees the entries only; the own id
    // and both contact sets stay until 0x1E3 replaces them.
    uint32_t searchOwnId;
    Array<uint32_t> contactedByOwn{64};  // bit i: the own entry contacted entry i
    Array<uint32_t> contactedOwn{64};    // bit i: entry i contacted the own entry
    Array<PartyClient::SearchEntry*> searchEntries{64};
};

// The most players, and the most heroes, a party holds: the server's adds
// past it are refused.
constexpr uint32_t kPyCliPartyMembersMax = 64;

PyCliContext* PyCliGetContext();
// Party 0 is the own party; null when not held.
PartyClient::Party* PyCliFindParty(PyCliContext* c, uint32_t party);
// The id that events carry: 0 for the own party.
uint32_t PyCliReportedId(PyCliContext* c, const PartyClient::Party* party);
template <class Record>
void PyCliBroadcast(FrEvent<const Record*> code, const Record& record) {
    FrBroadcast(code, &record);
}
const PyCliLinks& PyCliGetLinks();
// Logs one refusal of server data (level 2) and answers 1, as the routines do.
uint32_t PyCliIgnore(const char* routine, const char* format, ...);
void PyCliRefreshAgentView(uint32_t agent);
void PyCliRefreshAllAgentViews();
void PyCliFreeGuideEntries(PyCliContext* c);
void PyCliFreeSearchEntries(PyCliContext* c);
// A record's link says only that it is in some list; this says which.
bool PyCliInList(const List* list, const PartyClient::Party* party);
void PyCliFreeParty(PyCliContext* c, PartyClient::Party* party);
