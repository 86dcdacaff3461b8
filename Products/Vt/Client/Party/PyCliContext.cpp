/*
 * Keeps the party client's context and answers reads on it. A context is allocated zeroed,
 * constructed in place, and stored in the party property slot, where PyCliGetContext finds it.
 * Destroying it resets it first. Every read goes through PyCliFindParty, where party 0 stands for
 * the own party, and answers 0 or null for a party that is not held or an index out of range. An
 * optional links table can replace the agent-view refreshes and supplies the tournament lookup
 * that decides which guide entries are shown. The static initializer registers the message factory
 * and installs the view predicate when the file is loaded.
 */
#include "AvApi.h"
#include "AvManager.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "Log.h"
#include "Mem.h"
#include "PartyMsg.h"
#include "Prop.h"
#include "PyCliLocal.h"
#include <cstdarg>
#include <cstdio>
#include <new>

using namespace PartyClient;

namespace {

// Zero-initialized, so every hook is null and each caller falls back to its default.
const PyCliLinks kNoLinks = {};
// Never null: PyCliSetLinks puts kNoLinks in place of a null table.
const PyCliLinks* s_links = &kNoLinks;  // main event context only

// On an explorable map the character views mark the own party's members
// (targetable allies, footsteps, combat music). A set without the party
// client has no party to hold anyone.
bool HoldsForViews(AgentId agent, uint32_t playerNumber) {
    if (!PropGet(kPropSlotParty))
        return false;
    // A nonzero player number asks about a player. Otherwise the agent counts only as a henchman
    // or a hero of the own party; minions are not checked.
    if (playerNumber)
        return PyCliFindPartyPlayer(0, playerNumber, nullptr) != 0;
    return PyCliFindPartyHenchman(0, agent, nullptr) || PyCliFindPartyHero(0, agent, nullptr);
}

// Runs during static initialization; PyCliContextCreate names s_factory so that creating a context
// depends on this initializer.
const bool s_factory = [] {
    PartyMsgRegisterFactory();
    AvGetGameState().partyHolds = HoldsForViews;
    return true;
}();

// The pending party lives outside the parties array, so it is freed separately. ownParty is set to
// null so that PyCliFindParty(c, 0) answers null afterwards.
void EmptyParties(PyCliContext* c) {
    if (c->pendingParty)
        PyCliFreeParty(c, c->pendingParty);
    c->pendingParty = nullptr;
    for (Party* party : c->parties) {
        if (party)
            PyCliFreeParty(c, party);
    }
    c->parties.Clear();
    c->ownParty = nullptr;
    // Freeing a record unlinked it, so both offer lists are empty now.
    c->incomingCount = c->outgoingCount = 0;
    // Each record's destructor has already run in PyCliFreeParty; this releases the pool's memory
    // in bulk.
    PoolFreeAll(&c->pool);
}

// The search own id and contact sets stay. Bit 0 of contextFlags is cleared because the formation
// lists it marks as held were just freed.
void ResetContext(PyCliContext* c) {
    EmptyParties(c);
    c->targetOrder.Clear();
    PyCliFreeGuideEntries(c);
    PyCliFreeSearchEntries(c);
    // lockCount also returns to 0, so no lock outlives a reset.
    c->partyFlags = c->partyState = c->lockCount = 0;
    c->formation.values.Free();
    c->formation.triples.Free();
    c->contextFlags &= ~1u;
}

}  // namespace

PyCliContext* PyCliContextCreate() {
    (void)s_factory;
    // Fields without member initializers (flags, counts, pointers) start at zero, which the reads
    // rely on; for example, pendingParty and ownParty start as null.
    void* block = MEM_ALLOC(sizeof(PyCliContext), kMemZero);
    return new (block) PyCliContext();
}

void PyCliContextDestroy(PyCliContext* context) {
    // Accepts null. The reset runs before the destructor so that records and entries are freed
    // while the arrays that hold them are still valid.
    if (!context)
        return;
    ResetContext(context);
    context->~PyCliContext();
    MemFree(context);
}

// Empties the current context but keeps it in its slot.
void PyCliReset() { ResetContext(PyCliGetContext()); }

// Asserts that the slot holds a context; code that may run without the party client must check
// PropGet first, as HoldsForViews does.
PyCliContext* PyCliGetContext() {
    auto* c = static_cast<PyCliContext*>(PropGet(kPropSlotParty));
    ASSERT(c);
    return c;
}

void PyCliSetLinks(const PyCliLinks* links) { s_links = links ? links : &kNoLinks; }
const PyCliLinks& PyCliGetLinks() { return *s_links; }

void PyCliRefreshAgentView(uint32_t agent) {
    // A hook from the links table takes the place of the default view refresh.
    if (s_links->refreshAgentView)
        s_links->refreshAgentView(agent);
    else
        AvRefreshAgentView(agent);
}

void PyCliRefreshAllAgentViews() {
    if (s_links->refreshAllAgentViews)
        s_links->refreshAllAgentViews();
    else
        AvRefreshAllAgentViews();
}

// Other ids index the parties array, which can hold null gaps left by Store. For example, with a
// count of 5, id 7 gives null. A party still being assembled is not found here.
Party* PyCliFindParty(PyCliContext* c, uint32_t party) {
    if (!party)
        return c->ownParty;
    return party < c->parties.count ? c->parties.data[party] : nullptr;
}

uint32_t PyCliReportedId(PyCliContext* c, const Party* party) { return party == c->ownParty ? 0 : party->id; }


// The formatted text is cut to 255 characters by vsnprintf. Returning 1 lets handlers write return
// PyCliIgnore(...), the same value they return on success.
uint32_t PyCliIgnore(const char* routine, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LogPrintfA(2, "%s(): %s; ignored", routine, text);
    return 1;
}

void PyCliFreeParty(PyCliContext* c, Party* party) {
    // Unlinks first so that neither offer list keeps a pointer to the freed block.
    ListUnlink(&party->link);
    party->~Party();
    PoolFree(&c->pool, party);
}

bool PyCliInList(const List* list, const Party* party) {
    for (const void* p = ListFirst(list); p; p = ListNext(list, p)) {
        if (p == party)
            return true;
    }
    return false;
}

// Afterwards the array is empty, so PyCliGetGuideEntry answers null for every index.
void PyCliFreeGuideEntries(PyCliContext* c) {
    for (GuideEntry* entry : c->guideEntries)
        MemFree(entry);
    c->guideEntries.Free();
}

// ---- Reads ---------------------------------------------------------------

uint32_t PyCliGetOwnPartyId() {
    PyCliContext* c = PyCliGetContext();
    // The own party's real id, whereas every read names it as 0.
    return c->ownParty ? c->ownParty->id : 0;
}

uint32_t PyCliGetPartyPlayerCount(uint32_t party) {
    Party* p = PyCliFindParty(PyCliGetContext(), party);
    return p ? p->players.count : 0;
}

const Player* PyCliGetPartyPlayer(uint32_t party, uint32_t i) {
    Party* p = PyCliFindParty(PyCliGetContext(), party);
    return p && i < p->players.count ? &p->players.data[i] : nullptr;
}

uint32_t PyCliFindPartyPlayer(uint32_t party, uint32_t player, uint32_t* position) {
    if (position)
        *position = 0;
    Party* p = PyCliFindParty(PyCliGetContext(), party);
    for (uint32_t i = 0; p && i < p->players.count; ++i) {
        if (p->players.data[i].number == player) {
            if (position)
                *position = i;
            return 1;
        }
    }
    return 0;
}

// A party that is not held answers 1. Otherwise this is the bit of value 2 in the player's flags,
// which PyCliOnMsg1D6 sets and clears; for example, flags 6 give 1.
uint32_t PyCliGetPartyPlayerFlag1(uint32_t party, uint32_t player) {
    Party* p = PyCliFindParty(PyCliGetContext(), party);
    if (!p)
        return 1;
    uint32_t position;
    const uint32_t found = PyCliFindPartyPlayer(party, player, &position);
    ASSERT(found);  // callers ask about players they read from this party
    return (p->players.data[position].flags >> 1) & 1;
}

uint32_t PyCliGetPartyHenchmanCount(uint32_t party) {
    Party* p = PyCliFindParty(PyCliGetContext(), party);
    return p ? p->henchmen.count : 0;
}

const Henchman* PyCliGetPartyHenchman(uint32_t party, uint32_t i) {
    Party* p = PyCliFindParty(PyCliGetContext(), party);
    return p && i < p->henchmen.count ? &p->henchmen.data[i] : nullptr;
}

uint32_t PyCliFindPartyHenchman(uint32_t party, uint32_t agent, uint32_t* position) {
    if (position)
        *position = 0;
    Party* p = PyCliFindParty(PyCliGetContext(), party);
    for (uint32_t i = 0; p && i < p->henchmen.count; ++i) {
        if (p->henchmen.data[i].agent == agent) {
            if (position)
                *position = i;
            return 1;
        }
    }
    return 0;
}

uint32_t PyCliGetPartyHeroCount(uint32_t party) {
    Party* p = PyCliFindParty(PyCliGetContext(), party);
    return p ? p->heroes.count : 0;
}

const Hero* PyCliGetPartyHero(uint32_t party, uint32_t i) {
    Party* p = PyCliFindParty(PyCliGetContext(), party);
    return p && i < p->heroes.count ? &p->heroes.data[i] : nullptr;
}

// Reports the hero's owner in place of a position.
uint32_t PyCliFindPartyHero(uint32_t party, uint32_t agent, uint32_t* owner) {
    if (owner)
        *owner = 0;
    Party* p = PyCliFindParty(PyCliGetContext(), party);
    for (uint32_t i = 0; p && i < p->heroes.count; ++i) {
        if (p->heroes.data[i].agent == agent) {
            if (owner)
                *owner = p->heroes.data[i].owner;
            return 1;
        }
    }
    return 0;
}

uint32_t PyCliGetPartyMinionCount(uint32_t party) {
    Party* p = PyCliFindParty(PyCliGetContext(), party);
    return p ? p->minions.count : 0;
}

const uint32_t* PyCliGetPartyMinion(uint32_t party, uint32_t i) {
    Party* p = PyCliFindParty(PyCliGetContext(), party);
    return p && i < p->minions.count ? &p->minions.data[i] : nullptr;
}

uint32_t PyCliGetPartyStatus(uint32_t party) {
    Party* p = PyCliFindParty(PyCliGetContext(), party);
    return p ? p->status : 0;
}

// A player found in any party of the outgoing list counts.
uint32_t PyCliIsInOutgoingOffer(uint32_t player) {
    PyCliContext* c = PyCliGetContext();
    for (auto* p = ListFirstAs<Party>(&c->outgoingOffers); p;
         p = static_cast<Party*>(ListNext(&c->outgoingOffers, p))) {
        for (const Player& each : p->players) {
            if (each.number == player)
                return 1;
        }
    }
    return 0;
}

// Appends to ids without clearing it, in list order.
static void CopyIds(const List* list, Array<uint32_t>* ids) {
    ASSERT(ids);
    for (auto* p = ListFirstAs<Party>(list); p; p = static_cast<Party*>(ListNext(list, p)))
        ids->Add(p->id);
}

void PyCliCopyIncomingOffers(Array<uint32_t>* ids) { CopyIds(&PyCliGetContext()->incomingOffers, ids); }
void PyCliCopyOutgoingOffers(Array<uint32_t>* ids) { CopyIds(&PyCliGetContext()->outgoingOffers, ids); }

// n counts back from the most recent targeter, since PyCliSetPlayerTarget appends. For example,
// with 3 entries, n 0 reads data[2] and n 2 reads data[0].
const Player* PyCliGetTargetingPlayer(uint32_t n) {
    PyCliContext* c = PyCliGetContext();
    if (!c->ownParty || n >= c->targetOrder.count)
        return nullptr;
    const uint32_t position = c->targetOrder.data[c->targetOrder.count - 1 - n];
    ASSERT(position < c->ownParty->players.count);
    return &c->ownParty->players.data[position];
}

// ---- Guide entries -------------------------------------------------------

static bool Visible(const GuideEntry* entry) {
    if (!entry)
        return false;
    const uint32_t* record = nullptr;
    // An entry with a tournament is hidden when there is no lookup hook or the lookup finds no
    // record.
    if (entry->tournament) {
        auto lookup = s_links->tournament;
        record = lookup ? lookup(entry->tournament) : nullptr;
        if (!record)
            return false;
    }
    // Kind 6 needs a record whose second word is 0, and kinds 7 and 8 need a nonzero one. So a
    // kind 6 entry without a tournament has no record and is hidden; other kinds without a
    // tournament are shown.
    switch (entry->kind) {
    case 6:
        return record && record[1] == 0;
    case 7:
    case 8:
        return record && record[1] != 0;
    default:
        return true;
    }
}

// Start with *cursor at 0 and call until null; hidden entries and null slots are skipped. For
// example, with slots [hidden A, null, B], the first call returns B and leaves the cursor at 3.
const GuideEntry* PyCliNextGuideEntry(uint32_t* cursor) {
    ASSERT(cursor);
    PyCliContext* c = PyCliGetContext();
    while (*cursor < c->guideEntries.count) {
        const GuideEntry* entry = c->guideEntries.data[(*cursor)++];
        if (Visible(entry))
            return entry;
    }
    return nullptr;
}

// Unfiltered: it can return an empty slot or an entry that PyCliNextGuideEntry would hide.
const GuideEntry* PyCliGetGuideEntry(uint32_t index) {
    PyCliContext* c = PyCliGetContext();
    return index < c->guideEntries.count ? c->guideEntries.data[index] : nullptr;
}
