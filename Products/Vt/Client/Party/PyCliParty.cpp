/*
 * Applies server party messages to the context. Each handler reads fields with Word and At,
 * refuses bad data through PyCliIgnore (still answering 1), updates a party record, and broadcasts
 * an event. A party is assembled in steps: PyCliOnMsg1D7 creates the pending record; henchman,
 * hero and player adds reach it through FindForAdd without broadcasting; PyCliOnMsg1D8 then either
 * moves its players, henchmen and heroes into the held record or stores it under its id. Member
 * changes set dirty, and the member reads rebuild the order and the sorted indices lazily. The
 * file also keeps guide entries, the offer lists, player flags, the own party's target order, and
 * minions.
 */
#include "ChCli.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "PartyMsgLocal.h"
#include "PyCliLocal.h"
#include "Str.h"
#include "TextApi.h"
#include <algorithm>
#include <cstring>
#include <new>

using namespace PartyClient;
using PartyMsg::At;
using PartyMsg::Word;

namespace {

Party* NewParty(PyCliContext* c, uint32_t id) {
    // The link is constructed unlinked. The caller either stores the record or keeps it as the
    // pending party.
    void* block = PoolAlloc(&c->pool, sizeof(Party), __FILE__);
    auto* party = new (block) Party();
    ListLinkConstruct(&party->link, int32_t(offsetof(Party, link)));
    party->id = id;
    return party;
}

// Each array takes the other's contents and growth step.
template <class T>
void SwapArrays(Array<T>& a, Array<T>& b) {
    // The step is swapped too, so each record keeps consistent growth. Freeing the pending record
    // afterwards frees the held record's old contents.
    std::swap(a.data, b.data);
    std::swap(a.capacity, b.capacity);
    std::swap(a.count, b.count);
    std::swap(a.step, b.step);
}

// Stores a record under its id; the caller checked the id is below 2^16.
void Store(PyCliContext* c, Party* party) {
    const uint32_t id = party->id;
    // Grows the array to id + 1 and fills the new slots with null. For example, with a count of 3
    // and id 5, slots 3 and 4 become null and slot 5 takes the party.
    if (c->parties.count <= id) {
        const uint32_t old = c->parties.count;
        c->parties.Resize(id + 1);
        for (uint32_t i = old; i <= id; ++i)
            c->parties.data[i] = nullptr;
    }
    c->parties.data[id] = party;
}

// The party that an add names: the pending one first when it carries the id.
Party* FindForAdd(PyCliContext* c, uint32_t id) {
    // Checking pending first lets adds during assembly reach the new record even while a held
    // record has the same id.
    if (c->pendingParty && c->pendingParty->id == id)
        return c->pendingParty;
    return PyCliFindParty(c, id);
}

// Answers -1 when the number is absent; callers check for a negative value before indexing.
int32_t FindPlayer(const Party* p, uint32_t number) {
    for (uint32_t i = 0; i < p->players.count; ++i) {
        if (p->players.data[i].number == number)
            return int32_t(i);
    }
    return -1;
}

void CopyText(wchar_t* to, const uint8_t* from, uint32_t capacity, uint32_t fieldChars) {
    // The field is the wire's; the record's holds fewer characters.
    uint32_t i = 0;
    // Stops at a zero unit, at fieldChars, or at capacity - 1, so the terminator fits within
    // capacity. For example, a 20-unit field with no zero copies 19 characters into a capacity of
    // 20.
    for (; i + 1 < capacity && i < fieldChars; ++i) {
        uint16_t ch;
        // Each unit is read with memcpy because the wire field need not be aligned for uint16_t.
        memcpy(&ch, from + 2 * i, 2);
        if (!ch)
            break;
        to[i] = wchar_t(ch);
    }
    to[i] = 0;
}

// ---- Member order --------------------------------------------------------

void AddMember(Party* p, uint32_t kind, uint32_t id) {
    // The position is the member's index in members; each index entry maps a key back to that
    // position.
    const uint32_t position = p->members.count;
    p->members.Add({position, kind, id});
    (kind == kMemberPlayer ? p->playerIndex : p->otherIndex).Add({id, position});
}

void Rebuild(Party* p) {
    // Runs only after a change, so repeated reads cost nothing.
    if (!p->dirty)
        return;
    p->members.Clear();
    p->otherIndex.Clear();
    p->playerIndex.Clear();
    const uint32_t others = p->heroes.count + p->henchmen.count + p->minions.count;
    // Capacities never shrink below their previous size.
    p->members.SetCapacity(std::max(p->members.capacity, p->players.count + others));
    p->otherIndex.SetCapacity(std::max(p->otherIndex.capacity, others));
    p->playerIndex.SetCapacity(std::max(p->playerIndex.capacity, p->players.count));
    // Order: each player followed by the heroes it owns, then the henchmen, then the minions. A
    // hero whose owner is not a listed player gets no member. For example, players 5 and 9, hero A
    // owned by 9, and henchman H give [5, 9, A, H].
    for (const Player& player : p->players) {
        AddMember(p, kMemberPlayer, player.number);
        for (const Hero& hero : p->heroes) {
            if (hero.owner == player.number)
                AddMember(p, kMemberOther, hero.agent);
        }
    }
    for (const Henchman& henchman : p->henchmen)
        AddMember(p, kMemberOther, henchman.agent);
    for (uint32_t minion : p->minions)
        AddMember(p, kMemberOther, minion);
    auto byKey = [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; };
    // Sorted by key so that Lookup can binary search.
    std::sort(p->otherIndex.begin(), p->otherIndex.end(), byKey);
    std::sort(p->playerIndex.begin(), p->playerIndex.end(), byKey);
    p->dirty = 0;
}

const Member* Lookup(const Party* p, const Array<IndexEntry>& index, uint32_t key) {
    // Binary search on the sorted index; with duplicate keys it returns the first. The caller must
    // rebuild first.
    const IndexEntry* at = std::lower_bound(index.begin(), index.end(), key,
                                            [](const IndexEntry& e, uint32_t k) { return e.key < k; });
    return at != index.end() && at->key == key ? &p->members.data[at->position] : nullptr;
}

// ---- Guide entries -------------------------------------------------------

// False, with a line, when the entry is refused and the one held stays.
bool StoreGuideEntry(const char* routine, const void* record, const uint32_t* format) {
    // 0x1B8 and 0x1BA share one layout.
    (void)format;
    // The name is checked before allocating, so a refusal leaves the slot's current entry in
    // place.
    PyCliContext* c = PyCliGetContext();
    const uint32_t index = Word(record, PartyMsg::kS1B8, 1);
    // The battle guide shows the name as a plain text argument, which a
    // character below kTextLiteralFirst would end or split.
    wchar_t name[32];
    CopyText(name, At(record, PartyMsg::kS1B8, 3), 32, 32);
    if (!TextIsLiteral(name)) {
        PyCliIgnore(routine, "guide slot %u: the name holds a character below U+%04X", index, kTextLiteralFirst);
        return false;
    }
    auto* entry = static_cast<GuideEntry*>(MEM_ALLOC(sizeof(GuideEntry), kMemZero));
    entry->index = index;
    entry->kind = Word(record, PartyMsg::kS1B8, 2);
    static_assert(sizeof entry->name == sizeof name);
    memcpy(entry->name, name, sizeof name);
    entry->valueA = Word(record, PartyMsg::kS1B8, 4);
    entry->valueB = Word(record, PartyMsg::kS1B8, 5);
    entry->tournament = Word(record, PartyMsg::kS1B8, 6);
    // Grows the array like Store, then frees any entry already at the index and replaces it.
    if (c->guideEntries.count <= index) {
        const uint32_t old = c->guideEntries.count;
        c->guideEntries.Resize(index + 1);
        for (uint32_t i = old; i <= index; ++i)
            c->guideEntries.data[i] = nullptr;
    }
    MemFree(c->guideEntries.data[index]);
    c->guideEntries.data[index] = entry;
    return true;
}

// ---- Offer lists ---------------------------------------------------------

uint32_t Link(const char* routine, const void* record, bool outgoing) {
    PyCliContext* c = PyCliGetContext();
    // The party must be held and in no list, since a linked record is in one of the two. The event
    // carries the id as read from the record, not the reported id.
    const uint32_t id = Word(record, PartyMsg::kS1C9, 1);
    Party* p = PyCliFindParty(c, id);
    if (!p)
        return PyCliIgnore(routine, "party %u is not held", id);
    if (ListLinkIsLinked(&p->link))
        return PyCliIgnore(routine, "party %u is already in an offer list", id);
    List* list = outgoing ? &c->outgoingOffers : &c->incomingOffers;
    ListInsert(list, p, kListBefore, nullptr);
    ++(outgoing ? c->outgoingCount : c->incomingCount);
    PyCliBroadcast(outgoing ? kPyCliEventOutgoing : kPyCliEventIncoming, {id});
    return 1;
}

uint32_t Unlink(const char* routine, const void* record, bool outgoing, uint32_t reason) {
    PyCliContext* c = PyCliGetContext();
    const uint32_t id = Word(record, PartyMsg::kS1CB, 1);
    Party* p = PyCliFindParty(c, id);
    if (!p)
        return PyCliIgnore(routine, "party %u is not held", id);
    List* list = outgoing ? &c->outgoingOffers : &c->incomingOffers;
    // Checks the named list itself, because the link only shows that the record is in some list.
    if (!PyCliInList(list, p))
        return PyCliIgnore(routine, "party %u is not in the %s offers", id, outgoing ? "outgoing" : "incoming");
    ListUnlinkElement(list, p);
    --(outgoing ? c->outgoingCount : c->incomingCount);
    // The event carries the reason value from the wrapper below.
    PyCliBroadcast(kPyCliEventUnlinked, {id, reason});
    return 1;
}

// ---- Player flags --------------------------------------------------------

uint32_t SetPlayerFlag(const char* routine, const void* record, uint32_t bit, bool on,
                       FrEvent<const PyCliPlayerEvent*> event) {
    PyCliContext* c = PyCliGetContext();
    const uint32_t id = Word(record, PartyMsg::kS1D1, 1);
    const uint32_t number = Word(record, PartyMsg::kS1D1, 2);
    Party* p = PyCliFindParty(c, id);
    if (!p)
        return PyCliIgnore(routine, "party %u, player %u: the party is not held", id, number);
    // bit is a mask: on sets it and off clears it. The event points at the player inside the
    // players array.
    const int32_t i = FindPlayer(p, number);
    if (i < 0)
        return PyCliIgnore(routine, "party %u, player %u: no such player", id, number);
    Player* player = &p->players.data[i];
    player->flags = on ? player->flags | bit : player->flags & ~bit;
    p->dirty = 1;
    PyCliBroadcast(event, {PyCliReportedId(c, p), player});
    return 1;
}

}  // namespace

// ---- Guide messages ------------------------------------------------------

uint32_t PyCliOnMsg1B8(const void* record, void*) {
    // Broadcasts only when the entry was stored and its kind is not 6.
    if (StoreGuideEntry("PyCliOnMsg1B8", record, PartyMsg::kS1B8) && Word(record, PartyMsg::kS1B8, 2) != 6)
        FrBroadcast(kMsCliEventTournaments);
    return 1;
}

uint32_t PyCliOnMsg1B9(const void*, void*) {
    PyCliFreeGuideEntries(PyCliGetContext());
    FrBroadcast(kMsCliEventTournaments);
    return 1;
}

// Stores the entry without broadcasting.
uint32_t PyCliOnMsg1BA(const void* record, void*) {
    StoreGuideEntry("PyCliOnMsg1BA", record, PartyMsg::kS1BA);
    return 1;
}

uint32_t PyCliOnMsg1BB(const void*, void*) {
    FrBroadcast(kMsCliEventTournaments);
    return 1;
}

uint32_t PyCliOnMsg1BC(const void* record, void*) {
    PyCliContext* c = PyCliGetContext();
    const uint32_t index = Word(record, PartyMsg::kS1BC, 1);
    // Refuses an index out of range or an empty slot.
    if (index >= c->guideEntries.count || !c->guideEntries.data[index])
        return PyCliIgnore("PyCliOnMsg1BC", "guide slot %u is empty", index);
    MemFree(c->guideEntries.data[index]);
    c->guideEntries.data[index] = nullptr;
    FrBroadcast(kMsCliEventTournaments);
    return 1;
}

// ---- Henchmen and heroes -------------------------------------------------

uint32_t PyCliOnMsg1C4(const void* record, void*) {
    PyCliContext* c = PyCliGetContext();
    const uint32_t id = Word(record, PartyMsg::kS1C4, 1);
    const uint32_t agent = Word(record, PartyMsg::kS1C4, 2);
    Party* p = FindForAdd(c, id);
    if (!p)
        return PyCliIgnore("PyCliOnMsg1C4", "party %u, henchman %u: the party is not held", id, agent);
    // A repeated agent is accepted silently, unlike a repeated hero.
    for (const Henchman& h : p->henchmen) {
        if (h.agent == agent)
            return 1;
    }
    Henchman* h = p->henchmen.Grow(1);
    h->agent = agent;
    CopyText(h->name, At(record, PartyMsg::kS1C4, 3), 20, 20);
    h->valueA = Word(record, PartyMsg::kS1C4, 4);
    h->valueB = Word(record, PartyMsg::kS1C4, 5);
    p->dirty = 1;
    // A pending party broadcasts nothing; PyCliOnMsg1D8 refreshes all views when assembly ends.
    if (p == c->pendingParty)
        return 1;
    PyCliBroadcast(kPyCliEventHenchmanAdd, {PyCliReportedId(c, p), h});
    PyCliRefreshAgentView(agent);
    return 1;
}

uint32_t PyCliOnMsg1C5(const void* record, void*) {
    PyCliContext* c = PyCliGetContext();
    const uint32_t id = Word(record, PartyMsg::kS1C5, 1);
    const uint32_t agent = Word(record, PartyMsg::kS1C5, 2);
    Party* p = PyCliFindParty(c, id);
    if (!p)
        return PyCliIgnore("PyCliOnMsg1C5", "party %u, henchman %u: the party is not held", id, agent);
    // An agent that is not present is accepted without a log line.
    for (uint32_t i = 0; i < p->henchmen.count; ++i) {
        if (p->henchmen.data[i].agent != agent)
            continue;
        p->henchmen.RemoveAt(i);
        p->dirty = 1;
        PyCliBroadcast(kPyCliEventHenchmanRemove, {PyCliReportedId(c, p), agent});
        PyCliRefreshAgentView(agent);
        break;
    }
    return 1;
}

uint32_t PyCliOnMsg1C6(const void* record, void*) {
    PyCliContext* c = PyCliGetContext();
    const uint32_t id = Word(record, PartyMsg::kS1C6, 1);
    Party* p = PyCliFindParty(c, id);
    if (!p)
        return PyCliIgnore("PyCliOnMsg1C6", "party %u is not held", id);
    p->henchmen.Clear();
    p->dirty = 1;
    PyCliBroadcast(kPyCliEventHenchmenClear, {PyCliReportedId(c, p)});
    // Clearing can change any number of agents, so all views are refreshed.
    PyCliRefreshAllAgentViews();
    return 1;
}

uint32_t PyCliOnMsg1C7(const void* record, void*) {
    PyCliContext* c = PyCliGetContext();
    const uint32_t id = Word(record, PartyMsg::kS1C7, 1);
    const uint32_t agent = Word(record, PartyMsg::kS1C7, 3);
    Party* p = FindForAdd(c, id);
    if (!p)
        return PyCliIgnore("PyCliOnMsg1C7", "party %u, hero %u: the party is not held", id, agent);
    // The windows key a hero by its agent: none is agent 0, and an agent is
    // one hero of the party.
    if (!agent)
        return PyCliIgnore("PyCliOnMsg1C7", "party %u: a hero of agent 0", id);
    // The checks run in this order: party, agent 0, duplicate agent, then the limit of 64.
    for (const Hero& hero : p->heroes) {
        if (hero.agent == agent)
            return PyCliIgnore("PyCliOnMsg1C7", "party %u, hero %u: already in the party", id, agent);
    }
    if (p->heroes.count >= kPyCliPartyMembersMax)
        return PyCliIgnore("PyCliOnMsg1C7", "party %u, hero %u: the party holds %u heroes already", id, agent,
                           kPyCliPartyMembersMax);
    Hero* h = p->heroes.Add({agent, Word(record, PartyMsg::kS1C7, 2), Word(record, PartyMsg::kS1C7, 4), {0, 0},
                             Word(record, PartyMsg::kS1C7, 5)});
    p->dirty = 1;
    if (p == c->pendingParty)
        return 1;
    // A hero id of 0 is no hero the windows list (its removal tells none).
    if (h->heroId)
        PyCliBroadcast(kPyCliEventHeroAdd, {PyCliReportedId(c, p), h});
    PyCliRefreshAgentView(agent);
    return 1;
}

uint32_t PyCliOnMsg1C8(const void* record, void*) {
    PyCliContext* c = PyCliGetContext();
    const uint32_t id = Word(record, PartyMsg::kS1C8, 1);
    const uint32_t agent = Word(record, PartyMsg::kS1C8, 3);
    Party* p = PyCliFindParty(c, id);
    if (!p)
        return PyCliIgnore("PyCliOnMsg1C8", "party %u, hero %u: the party is not held", id, agent);
    for (uint32_t i = 0; i < p->heroes.count; ++i) {
        // Copied before RemoveAt shifts the later entries over it.
        const Hero hero = p->heroes.data[i];
        if (hero.agent != agent)
            continue;
        p->heroes.RemoveAt(i);
        // A hero id of 0 is no hero the windows list.
        if (hero.heroId)
            PyCliBroadcast(kPyCliEventHeroRemove, {PyCliReportedId(c, p), agent, hero.owner, hero.heroId});
        break;
    }
    // Marks dirty and refreshes the view even when no hero matched.
    p->dirty = 1;
    PyCliRefreshAgentView(agent);
    return 1;
}

// ---- Offers --------------------------------------------------------------

uint32_t PyCliOnMsg1C9(const void* record, void*) { return Link("PyCliOnMsg1C9", record, true); }
uint32_t PyCliOnMsg1CA(const void* record, void*) { return Link("PyCliOnMsg1CA", record, false); }
// The last argument is the reason carried by kPyCliEventUnlinked. The wrappers for 1CB and 1CE
// unlink from the outgoing list, and those for 1CC and 1CD from the incoming one.
uint32_t PyCliOnMsg1CB(const void* record, void*) { return Unlink("PyCliOnMsg1CB", record, true, 1); }
uint32_t PyCliOnMsg1CC(const void* record, void*) { return Unlink("PyCliOnMsg1CC", record, false, 0); }
uint32_t PyCliOnMsg1CD(const void* record, void*) { return Unlink("PyCliOnMsg1CD", record, false, 2); }
uint32_t PyCliOnMsg1CE(const void* record, void*) { return Unlink("PyCliOnMsg1CE", record, true, 3); }

// ---- Players -------------------------------------------------------------

uint32_t PyCliOnMsg1D0(const void* record, void*) {
    PyCliContext* c = PyCliGetContext();
    const uint32_t id = Word(record, PartyMsg::kS1D0, 1);
    const uint32_t number = Word(record, PartyMsg::kS1D0, 2);
    Party* p = FindForAdd(c, id);
    if (!p)
        return PyCliIgnore("PyCliOnMsg1D0", "party %u, player %u: the party is not held", id, number);
    if (FindPlayer(p, number) >= 0)
        return PyCliIgnore("PyCliOnMsg1D0", "party %u, player %u: already in the party", id, number);
    if (p->players.count >= kPyCliPartyMembersMax)
        return PyCliIgnore("PyCliOnMsg1D0", "party %u, player %u: the party holds %u players already", id, number,
                           kPyCliPartyMembersMax);
    // The player starts with target 0 and keeps only the two low bits of field 3 as its flags.
    Player* player = p->players.Add({number, 0, Word(record, PartyMsg::kS1D0, 3) & 3});
    p->dirty = 1;
    if (p != c->pendingParty)
        PyCliBroadcast(kPyCliEventPlayerAdd, {PyCliReportedId(c, p), player});
    return 1;
}

// Bit values: 1D1 and 1D2 clear and set 4, 1D3 and 1D4 set and clear 1, and 1D6 sets or clears 2
// by field 3.
uint32_t PyCliOnMsg1D1(const void* r, void*) { return SetPlayerFlag("PyCliOnMsg1D1", r, 4, false, kPyCliEventFlag2Clear); }
uint32_t PyCliOnMsg1D2(const void* r, void*) { return SetPlayerFlag("PyCliOnMsg1D2", r, 4, true, kPyCliEventFlag2Set); }
uint32_t PyCliOnMsg1D3(const void* r, void*) { return SetPlayerFlag("PyCliOnMsg1D3", r, 1, true, kPyCliEventFlag0Set); }

uint32_t PyCliOnMsg1D4(const void* r, void*) {
    // An unknown party is an old one: nothing to clear.
    if (!PyCliFindParty(PyCliGetContext(), Word(r, PartyMsg::kS1D4, 1)))
        return 1;
    return SetPlayerFlag("PyCliOnMsg1D4", r, 1, false, kPyCliEventFlag0Clear);
}

uint32_t PyCliOnMsg1D6(const void* r, void*) {
    return SetPlayerFlag("PyCliOnMsg1D6", r, 2, Word(r, PartyMsg::kS1D6, 3) != 0, kPyCliEventReadyChanged);
}

uint32_t PyCliOnMsg1D5(const void* record, void*) {
    PyCliContext* c = PyCliGetContext();
    const uint32_t id = Word(record, PartyMsg::kS1D5, 1);
    const uint32_t number = Word(record, PartyMsg::kS1D5, 2);
    Party* p = PyCliFindParty(c, id);
    // An unknown party is accepted silently.
    if (!p)
        return 1;
    const int32_t i = FindPlayer(p, number);
    if (i < 0)
        return PyCliIgnore("PyCliOnMsg1D5", "party %u, player %u: no such player", id, number);
    if (p == c->ownParty) {
        // Positions after the removed one move down by one.
        Array<uint32_t>& order = c->targetOrder;
        // For example, removing position 2 from order [2, 0, 3]: the 2 is removed, 0 stays, and 3
        // becomes 2, giving [0, 2].
        for (uint32_t k = 0; k < order.count;) {
            if (order.data[k] == uint32_t(i)) {
                order.RemoveAt(k);
                continue;
            }
            if (order.data[k] > uint32_t(i))
                --order.data[k];
            ++k;
        }
    }
    p->players.RemoveAt(uint32_t(i));
    p->dirty = 1;
    PyCliBroadcast(kPyCliEventPlayerRemove, {PyCliReportedId(c, p), number});
    // The view is refreshed only when the character client knows an agent for the player.
    if (AgentId agent = ChCliGetPlayerAgentId(number))
        PyCliRefreshAgentView(agent);
    return 1;
}

// ---- Pending party -------------------------------------------------------

uint32_t PyCliOnMsg1D7(const void* record, void*) {
    PyCliContext* c = PyCliGetContext();
    const uint32_t id = Word(record, PartyMsg::kS1D7, 1);
    // Only one party is assembled at a time; a second start is refused.
    if (c->pendingParty)
        return PyCliIgnore("PyCliOnMsg1D7", "party %u while party %u is still being assembled", id,
                           c->pendingParty->id);
    // Id 0 stands for the own party in every lookup; no record is stored there.
    if (!id)
        return PyCliIgnore("PyCliOnMsg1D7", "party id 0");
    c->pendingParty = NewParty(c, id);
    return 1;
}

uint32_t PyCliOnMsg1D8(const void* record, void*) {
    PyCliContext* c = PyCliGetContext();
    const uint32_t id = Word(record, PartyMsg::kS1D8, 1);
    Party* pending = c->pendingParty;
    // The id must match the pending party's.
    if (!pending || pending->id != id)
        return PyCliIgnore("PyCliOnMsg1D8", "party %u is not the one being assembled", id);
    Party* held = PyCliFindParty(c, id);
    if (held) {
        // The target order holds positions in the own party's players: the
        // players it names keep their targets and their order at the
        // positions they now have; those gone leave it.
        Array<Player> kept;
        // For example, with own players [A, B], order [1, 0] and new players [C, A, B]: kept is
        // [B, A], the order becomes [2, 1], and the targets are copied across.
        if (held == c->ownParty)
            for (uint32_t position : c->targetOrder)
                kept.Add(held->players.data[position]);
        // After the swap, pending holds the old arrays and is freed below; minions and status stay
        // with the held record.
        SwapArrays(held->players, pending->players);
        if (held == c->ownParty) {
            c->targetOrder.Clear();
            for (const Player& old : kept) {
                const int32_t at = FindPlayer(held, old.number);
                if (at < 0)
                    continue;
                held->players.data[at].target = old.target;
                c->targetOrder.Add(uint32_t(at));
            }
        }
        kept.Free();
        SwapArrays(held->henchmen, pending->henchmen);
        SwapArrays(held->heroes, pending->heroes);
        held->dirty = 1;
        PyCliFreeParty(c, pending);
    } else {
        // Not held yet: the record itself goes under its id.
        Store(c, pending);
    }
    c->pendingParty = nullptr;
    PyCliRefreshAllAgentViews();
    return 1;
}

uint32_t PyCliOnMsg1DF(const void* record, void*) {
    PyCliContext* c = PyCliGetContext();
    const uint32_t id = Word(record, PartyMsg::kS1DF, 1);
    Party* p = PyCliFindParty(c, id);
    if (!p)
        return PyCliIgnore("PyCliOnMsg1DF", "party %u is not held", id);
    p->status = Word(record, PartyMsg::kS1DF, 2);
    // The new status is stored even when it equals the old one, and it is broadcast either way.
    PyCliBroadcast(kPyCliEventStatus, {PyCliReportedId(c, p), p->status});
    return 1;
}

// ---- Member order reads --------------------------------------------------

const Member* PyCliGetPartyMember(uint32_t party, uint32_t position) {
    Party* p = PyCliFindParty(PyCliGetContext(), party);
    if (!p)
        return nullptr;
    // The returned pointer lasts only until the next rebuild after a change.
    Rebuild(p);
    return position < p->members.count ? &p->members.data[position] : nullptr;
}

const Member* PyCliFindPartyOtherMember(uint32_t party, uint32_t agent) {
    Party* p = PyCliFindParty(PyCliGetContext(), party);
    if (!p)
        return nullptr;
    Rebuild(p);
    return Lookup(p, p->otherIndex, agent);
}

const Member* PyCliFindPartyPlayerMember(uint32_t party, uint32_t player) {
    Party* p = PyCliFindParty(PyCliGetContext(), party);
    if (!p)
        return nullptr;
    Rebuild(p);
    return Lookup(p, p->playerIndex, player);
}

// ---- From the character client -------------------------------------------

void PyCliSetPlayerTarget(uint32_t player, uint32_t target) {
    PyCliContext* c = PyCliGetContext();
    Party* own = c->ownParty;
    // Only players of the own party have targets; anything else is ignored.
    const int32_t at = own ? FindPlayer(own, player) : -1;
    if (at < 0)
        return;
    const uint32_t position = uint32_t(at);
    Player* p = &own->players.data[position];
    const bool had = p->target != 0;
    p->target = target;
    bool wasLast = false;
    // A player who already had a target leaves the order, so that setting a new target moves them
    // to the end.
    if (had) {
        Array<uint32_t>& order = c->targetOrder;
        for (uint32_t k = 0; k < order.count; ++k) {
            if (order.data[k] == position) {
                wasLast = k + 1 == order.count;
                order.RemoveAt(k);
                break;
            }
        }
    }
    // A new target is reported with no cleared player.
    if (target) {
        c->targetOrder.Add(position);
        PyCliBroadcast(kPyCliEventTarget, {player, target, 0});
        return;
    }
    // Clearing the most recent targeter reports the one now last. For example, with order [1, 3],
    // clearing the player at position 3 reports the player at position 1 along with the cleared
    // player; clearing position 1 reports {0, 0, player}.
    if (wasLast && c->targetOrder.count) {
        const Player& now = own->players.data[c->targetOrder.Last()];
        PyCliBroadcast(kPyCliEventTarget, {now.number, now.target, player});
        return;
    }
    PyCliBroadcast(kPyCliEventTarget, {0, 0, player});
}

void PyCliAddMinion(uint32_t party, uint32_t agent) {
    PyCliContext* c = PyCliGetContext();
    Party* p = PyCliFindParty(c, party);
    if (!p) {
        // An unknown party with id 1 to 0xFFFF is created and stored. Party 0 without an own
        // party, or an id past 16 bits, is logged and dropped.
        if (!party || party >= kPyCliIdLimit) {
            LogPrintfA(2, "PyCliAddMinion(): party %u, agent %u: no party to hold the minion", party, agent);
            return;
        }
        p = NewParty(c, party);
        Store(c, p);
    }
    // A repeated agent is ignored without an event.
    for (uint32_t m : p->minions) {
        if (m == agent)
            return;
    }
    p->dirty = 1;
    uint32_t* slot = p->minions.Add(agent);
    // The event points at the slot inside minions.
    PyCliBroadcast(kPyCliEventMinionAdd, {PyCliReportedId(c, p), slot});
    PyCliRefreshAgentView(agent);
}

void PyCliRemoveMinion(uint32_t party, uint32_t agent) {
    PyCliContext* c = PyCliGetContext();
    Party* p = PyCliFindParty(c, party);
    if (!p)
        return;
    for (uint32_t i = 0; i < p->minions.count; ++i) {
        if (p->minions.data[i] != agent)
            continue;
        p->minions.RemoveAt(i);
        p->dirty = 1;
        PyCliBroadcast(kPyCliEventMinionRemove, {PyCliReportedId(c, p), agent});
        break;
    }
    // Refreshes the agent's view even when no minion matched.
    PyCliRefreshAgentView(agent);
}
