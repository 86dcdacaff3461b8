/*
 * Keeps the client's view of the own guild's alliance and of the location holders. Alliance
 * entries from message 0x119 go into an intrusive list and a hash keyed by 16-byte id. The own
 * guild's entry is held apart in ownEntry and is linked into neither. Adding or removing an entry
 * broadcasts events so windows can follow. Entries keep a guild index, which the guild table's
 * resets zero and GuCliAllianceLinkGuild restores by id. Holders arrive one per 0x11D message into
 * an unsorted table, and 0x11E closes the transfer and sorts it by key for binary search.
 */
#include "EdError.h"
#include "GuCliLocal.h"
#include "GuildMsgLocal.h"
#include "Log.h"
#include "Mem.h"
#include "TextApi.h"
#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

using namespace GuildClient;
using GuildMsg::At;
using GuildMsg::Word;

namespace {

GuCliContext* Ctx() { return GuCliGetContext(); }

// Index 0 and any index past the table give null. A slot inside the table can also be null until a
// record for it arrives.
Guild* Held(GuCliContext* c, uint32_t index) {
    return index && index < c->guilds.count ? c->guilds.data[index] : nullptr;
}

AllianceEntry* FindListed(GuCliContext* c, const uint8_t id[16]) {
    return c->allianceById.Find(HashBytes(id, 16), [id](const AllianceEntry* e) { return !memcmp(e->id, id, 16); });
}

// Listed entries are found through the hash. The own entry is not hashed, so it is compared
// directly.
AllianceEntry* FindEntry(GuCliContext* c, const uint8_t id[16]) {
    if (AllianceEntry* e = FindListed(c, id))
        return e;
    return c->ownEntry && !memcmp(c->ownEntry->id, id, 16) ? c->ownEntry : nullptr;
}

// By guild index: the listed guilds first, then the own entry.
AllianceEntry* FindByIndex(GuCliContext* c, uint32_t index) {
    // Index 0 stands for the own guild, and with no own guild there is nothing to find.
    if (!index)
        index = c->ownGuildIndex;
    if (!index)
        return nullptr;
    // This is a linear walk because the hash is keyed by id, not by index.
    for (auto* e = ListFirstAs<AllianceEntry>(&c->allianceList); e; e = ListNextAs(&c->allianceList, e)) {
        if (e->index == index)
            return e;
    }
    return c->ownEntry && c->ownEntry->index == index ? c->ownEntry : nullptr;
}

void BroadcastAdded(const AllianceEntry* entry) {
    const GuCliAllianceEvent event = {entry};
    FrBroadcast(kGuCliEventAllianceAdd, &event);
}

// Unlinks, unhashes and frees the entry without any event. It is used where one clear event stands
// for the whole list.
void FreeListed(GuCliContext* c, AllianceEntry* e) {
    ListUnlink(&e->link);
    c->allianceById.Remove(e);
    MemFree(e);
}

void RemoveListed(GuCliContext* c, AllianceEntry* e) {
    // Index and role are read first because the entry is freed last. When a leader leaves, the own
    // entry, which always has the leader role, is announced again.
    const uint32_t index = e->index, role = e->role;
    ListUnlink(&e->link);
    c->allianceById.Remove(e);
    GuCliBroadcast(kGuCliEventAllianceRemove, index);
    if (role == kGuCliRoleLeader && c->ownEntry)
        BroadcastAdded(c->ownEntry);
    MemFree(e);
}

// The own guild left its alliance: the others go, the own entry stays.
void DropList(GuCliContext* c) {
    while (auto* e = ListFirstAs<AllianceEntry>(&c->allianceList))
        FreeListed(c, e);
    // One clear event replaces the per-entry remove events, and then the own entry is announced as
    // what remains.
    FrBroadcast(kGuCliEventAllianceClear);
    if (c->ownEntry)
        BroadcastAdded(c->ownEntry);
}

void AddEntry(GuCliContext* c, uint32_t index, const uint8_t id[16], uint32_t role, uint32_t value) {
    // An id that is already listed is replaced, with its removal broadcast before the new
    // addition. A repeated 0x119 for the same guild therefore leaves one entry.
    if (AllianceEntry* old = FindListed(c, id))
        RemoveListed(c, old);
    // The block is zeroed and then placement-constructed. Entries are released with MemFree.
    auto* e = new (MEM_ALLOC(sizeof(AllianceEntry), kMemZero)) AllianceEntry();
    ListLinkConstruct(&e->link, LIST_OFFSET(AllianceEntry, link));
    e->index = index;
    e->value = value;
    e->role = role;
    memcpy(e->id, id, 16);
    // GuCliGetAllianceLeader looks for a leader only in the first listed entry. For that reason a
    // leader is inserted with kListAfter and every other role with kListBefore.
    if (role == kGuCliRoleLeader) {
        // The own guild stops leading.
        if (c->ownEntry)
            GuCliBroadcast(kGuCliEventAllianceRemove, c->ownEntry->index);
        ListInsert(&c->allianceList, e, kListAfter, nullptr);
    } else {
        ListInsert(&c->allianceList, e, kListBefore, nullptr);
    }
    c->allianceById.Insert(e, HashBytes(id, 16));
    // The add event goes out last, once the entry can be found by both walk and hash.
    BroadcastAdded(e);
}

}  // namespace

// ---- For the guild table and the resets -------------------------------------

void GuCliAllianceLinkGuild(GuCliContext* c, Guild* guild) {
    // Runs for each stored guild record. It restores the entry's index by id after
    // GuCliAllianceForgetIndexes, and sets the flag again because a full record has just
    // overwritten the flags.
    if (AllianceEntry* e = FindEntry(c, guild->id)) {
        e->index = guild->index;
        guild->flags |= kFlagAlliance;
    }
}

void GuCliAllianceClear(GuCliContext* c) {
    // Unlike DropList, this also frees the own entry and announces no one.
    while (auto* e = ListFirstAs<AllianceEntry>(&c->allianceList))
        FreeListed(c, e);
    MemFree(c->ownEntry);
    c->ownEntry = nullptr;
    FrBroadcast(kGuCliEventAllianceClear);
}

// Entries survive a guild-table reset with only their ids. The next records for those ids relink
// them.
void GuCliAllianceForgetIndexes(GuCliContext* c) {
    for (auto* e = ListFirstAs<AllianceEntry>(&c->allianceList); e; e = ListNextAs(&c->allianceList, e))
        e->index = 0;
    if (c->ownEntry)
        c->ownEntry->index = 0;
}

void GuCliAllianceSetOwnEntry(GuCliContext* c, const Guild* own) {
    // Rebuilt on every own-guild message and left null when there is no own guild. It always takes
    // the leader role and is freed only by the clear paths.
    MemFree(c->ownEntry);
    c->ownEntry = nullptr;
    if (!c->ownGuildIndex)
        return;
    ASSERT(own);  // the caller checked the own guild is held
    auto* e = new (MEM_ALLOC(sizeof(AllianceEntry), kMemZero)) AllianceEntry();
    ListLinkConstruct(&e->link, LIST_OFFSET(AllianceEntry, link));
    e->index = c->ownGuildIndex;
    e->role = kGuCliRoleLeader;
    memcpy(e->id, own->id, 16);
    c->ownEntry = e;
}

// ---- Reads -------------------------------------------------------------------

const AllianceEntry* GuCliNextAllianceEntry(const AllianceEntry* previous) {
    GuCliContext* c = Ctx();
    // The walk yields the listed entries in order. The own entry is yielded only when the list is
    // empty, and it ends the walk.
    if (!previous) {
        auto* first = ListFirstAs<AllianceEntry>(&c->allianceList);
        return first ? first : c->ownEntry;
    }
    if (previous == c->ownEntry)
        return nullptr;
    return ListNextAs(&c->allianceList, previous);
}

const uint32_t* GuCliFindAllianceValue(uint32_t index) {
    const AllianceEntry* e = FindByIndex(Ctx(), index);
    return e ? &e->value : nullptr;
}

uint32_t GuCliGetAllianceRole(uint32_t index) {
    const AllianceEntry* e = FindByIndex(Ctx(), index);
    return e ? e->role : 0;
}

uint32_t GuCliGetAllianceLeader() {
    GuCliContext* c = Ctx();
    const auto* first = ListFirstAs<AllianceEntry>(&c->allianceList);
    // A first entry that does not lead falls through to the own guild's index, which is 0 when
    // there is no own entry.
    if (first && first->role == kGuCliRoleLeader)
        return first->index;
    return c->ownEntry ? c->ownEntry->index : 0;
}

uint32_t GuCliIsOwnGuildLeading() {
    GuCliContext* c = Ctx();
    // Rank 5 is the leader's rank, the one GuCliRequestBB demands exactly.
    return c->ownGuildIndex && c->ownRank == 5 && GuCliGetAllianceLeader() == c->ownGuildIndex;
}

// The first listed guild's faction with the points of every listed guild of
// standing (role 2 and up) on that side; the own guild's alone when it has
// no allies.
void GuCliGetAllianceFaction(uint32_t* faction, uint32_t* points) {
    ASSERT(faction && points);
    GuCliContext* c = Ctx();
    *faction = kGuCliNoFaction;
    *points = 0;
    // With allies listed, or with no own entry, the first listed guild sets the side. If that
    // guild is missing or not held, the result stays at no faction.
    if (!ListEmpty(&c->allianceList) || !c->ownEntry) {
        const auto* first = ListFirstAs<AllianceEntry>(&c->allianceList);
        const Guild* g = first ? Held(c, first->index) : nullptr;
        if (!g)
            return;
        *faction = g->faction;
        for (auto* e = ListFirstAs<AllianceEntry>(&c->allianceList); e; e = ListNextAs(&c->allianceList, e)) {
            const Guild* each = Held(c, e->index);
            // For example, three held entries on the first guild's faction with roles 2, 1 and 3
            // and points 10, 20 and 30 give 40.
            if (e->role >= 2 && each && each->faction == g->faction)
                *points += each->factionPoints;
        }
        return;
    }
    // With no allies, only the own guild counts. If its record is not held, the result stays at no
    // faction.
    if (const Guild* g = Held(c, c->ownEntry->index)) {
        *faction = g->faction;
        *points = g->factionPoints;
    }
}

// ---- Messages ----------------------------------------------------------------

uint32_t GuCliOnMsg119(const void* record, void*) {
    using GuildMsg::kS119;
    GuCliContext* c = Ctx();
    const uint32_t index = Word(record, kS119, 1);
    const uint32_t role = Word(record, kS119, 3);
    Guild* g = Held(c, index);
    // A 0x119 for a guild not yet held in the table is only logged. Its entry is not created.
    if (!g) {
        LogPrintfA(2, "Guild: %d Rank: %d", int(index), int(role));
        return 1;
    }
    if (role == 2)
        GuCliInvitationsSweep(c, 0, true);
    AddEntry(c, index, At(record, kS119, 2), role, Word(record, kS119, 4));
    // The flag is what GuCliIsInOwnAlliance and the allied view read.
    g->flags |= kFlagAlliance;
    return 1;
}

uint32_t GuCliOnMsg11A(const void* record, void*) {
    GuCliContext* c = Ctx();
    const uint8_t* id = At(record, GuildMsg::kS11A, 1);
    // The flag is cleared by id even when no alliance entry matches.
    if (Guild* g = GuCliFindGuildById(c, id))
        g->flags &= ~kFlagAlliance;
    AllianceEntry* e = FindEntry(c, id);
    if (!e)
        return 1;
    // If the removed entry is the own guild's, matched by pointer or by index, the own guild left,
    // so every listed entry goes.
    if (e == c->ownEntry || e->index == c->ownGuildIndex)
        DropList(c);
    else
        RemoveListed(c, e);
    return 1;
}

// ---- Location holders ----------------------------------------------------------

uint32_t GuCliOnMsg11D(const void* record, void*) {
    using GuildMsg::kS11D;
    GuCliContext* c = Ctx();
    const uint32_t key = Word(record, kS11D, 1);
    const uint32_t kind = Word(record, kS11D, 3);
    // The kind indexes holderCounts, so it is checked before anything is stored.
    if (kind >= kHolderKinds)
        return GuCliIgnore("GuCliOnMsg11D", "location %u: holder kind %u is unknown", key, kind);
    // The map shows the holder's name and tag as plain text arguments,
    // which a character below kTextLiteralFirst would end or split.
    decltype(LocationHolder::name) name;
    decltype(LocationHolder::tag) tag;
    // Name and tag are copied up to 32 and 6 units and checked before the table is touched. A
    // rejected holder therefore leaves a completed table as it was.
    GuCliCopyText(name, uint32_t(std::size(name)), At(record, kS11D, 5), 32);
    GuCliCopyText(tag, uint32_t(std::size(tag)), At(record, kS11D, 6), 6);
    if (!TextIsLiteral(name) || !TextIsLiteral(tag))
        return GuCliIgnore("GuCliOnMsg11D", "location %u: the holder's name or tag holds a character below U+%04X",
                           key, kTextLiteralFirst);
    // The first holder after a complete transfer starts the next one.
    if (c->holdersComplete) {
        c->holders.Clear();
        c->holderCounts[0] = c->holderCounts[1] = 0;
        c->holdersComplete = 0;
    }
    // Grow(1) appends one slot, which is cleared before it is filled.
    LocationHolder* h = c->holders.Grow(1);
    *h = {};
    h->kind = kind;
    h->valueA = Word(record, kS11D, 2);
    h->valueB = Word(record, kS11D, 4);
    memcpy(h->name, name, sizeof name);
    memcpy(h->tag, tag, sizeof tag);
    for (uint32_t i = 0; i < 7; ++i)
        h->cape[i] = Word(record, kS11D, 7 + i);
    h->key = key;
    ++c->holderCounts[kind];
    return 1;
}

uint32_t GuCliOnMsg11E(const void* record, void*) {
    using GuildMsg::kS11E;
    GuCliContext* c = Ctx();
    c->holderSerial = Word(record, kS11E, 1);
    c->holderValue = Word(record, kS11E, 2);
    // Setting the flag makes the next 0x11D start a fresh table.
    c->holdersComplete = 1;
    if (c->holders.count >= 2) {
        // Keys compare as signed, so key 0x80000000 sorts before key 1. The lower_bound below uses
        // the same order, and stable_sort keeps duplicate keys in arrival order.
        std::stable_sort(c->holders.begin(), c->holders.end(), [](const LocationHolder& a, const LocationHolder& b) {
            return int32_t(a.key) < int32_t(b.key);
        });
    }
    FrBroadcast(kGuCliEventHolders);
    return 1;
}

const LocationHolder* GuCliFindLocationHolder(uint32_t key) {
    GuCliContext* c = Ctx();
    if (!c->holdersComplete) {
        // Mid-transfer the table is in arrival order.
        for (const LocationHolder& h : c->holders) {
            if (h.key == key)
                return &h;
        }
        return nullptr;
    }
    const LocationHolder* begin = c->holders.begin();
    const LocationHolder* end = c->holders.end();
    // With duplicate keys, this returns the one that arrived first.
    const LocationHolder* at = std::lower_bound(
        begin, end, key, [](const LocationHolder& h, uint32_t k) { return int32_t(h.key) < int32_t(k); });
    return at != end && at->key == key ? at : nullptr;
}

bool GuCliGetMapGuildRecord(uint32_t map, GuCliMapGuildRecord* out) {
    ASSERT(out);
    const LocationHolder* h = GuCliFindLocationHolder(map);
    if (!h)
        return false;
    constexpr uint32_t kCapeEmblem = 5;
    *out = {h->kind, h->valueA, h->name, h->tag, h->cape[kCapeEmblem], h->cape};
    return true;
}

uint32_t GuCliGetHolderValue() { return Ctx()->holderValue; }
