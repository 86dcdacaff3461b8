/*
 * Keeps the guild invitations received as kS126 records and dropped by kS127 records, each
 * identified by its 16-byte id and kind. Each invitation is a zeroed heap block stored by slot
 * number, with a per-kind count kept beside it. Slots come from the free list before the table
 * grows, and removal pushes the slot back. GuCliInvitationsClear restores the null slot 0 that the
 * loops, which start at 1, and the readers rely on.
 */
#include "EdError.h"
#include "GuCliLocal.h"
#include "GuildMsgLocal.h"
#include "Mem.h"
#include "TextApi.h"
#include "Time.h"
#include <cstring>
#include <iterator>
#include <new>

using namespace GuildClient;
using GuildMsg::At;
using GuildMsg::Word;

// Invitations sit in numbered slots that the windows hold on to: a freed
// slot is taken again, last freed first, before the table grows; slot 0 is
// never used, so that 0 can mean none.

namespace {

GuCliContext* Ctx() { return GuCliGetContext(); }

Invitation* InSlot(GuCliContext* c, uint32_t slot) {
    return slot < c->invitations.count ? c->invitations.data[slot] : nullptr;
}

}  // namespace

// The slot is pushed on the free list only after the entry is nulled and freed, so a later
// GuCliOnMsg126 can take it again; listeners get just the slot number.
void GuCliInvitationRemove(GuCliContext* c, uint32_t slot, bool announce) {
    Invitation* inv = InSlot(c, slot);
    ASSERT(inv);  // callers found it there
    c->invitations.data[slot] = nullptr;
    ASSERT(c->invitationCounts[inv->kind]);
    --c->invitationCounts[inv->kind];
    MemFree(inv);
    c->freeInvitations.Add(slot);
    if (announce)
        GuCliBroadcast(kGuCliEventInvitationRemove, slot);
}

// Each removal already lowers the kind's count, so the final reset to 0 only matters if the count
// had drifted from the table.
void GuCliInvitationsSweep(GuCliContext* c, uint32_t kind, bool announce) {
    ASSERT(kind < kInvitationKinds);
    for (uint32_t slot = 1; slot < c->invitations.count; ++slot) {
        const Invitation* inv = c->invitations.data[slot];
        if (inv && inv->kind == kind)
            GuCliInvitationRemove(c, slot, announce);
    }
    c->invitationCounts[kind] = 0;
}

// Frees every held block and leaves a table of one null entry with no free slots and all counts at
// 0.
void GuCliInvitationsClear(GuCliContext* c) {
    for (Invitation* inv : c->invitations)
        MemFree(inv);
    c->invitations.Clear();
    c->invitations.Add(nullptr);
    c->freeInvitations.Clear();
    memset(c->invitationCounts, 0, sizeof c->invitationCounts);
}

// The record is rejected before any slot is taken, so a refused invitation leaves the free list
// and counts untouched.
uint32_t GuCliOnMsg126(const void* record, void*) {
    using GuildMsg::kS126;
    GuCliContext* c = Ctx();
    const uint32_t kind = Word(record, kS126, 7);
    if (kind >= kInvitationKinds)
        return GuCliIgnore("GuCliOnMsg126", "invitation kind %u is unknown", kind);
    // The names go into the chat line as plain text arguments, which a
    // character below kTextLiteralFirst would end or split.
    decltype(Invitation::guildName) guildName;
    decltype(Invitation::tag) tag;
    decltype(Invitation::inviter) inviter;
    GuCliCopyText(guildName, uint32_t(std::size(guildName)), At(record, kS126, 2), 32);
    GuCliCopyText(tag, uint32_t(std::size(tag)), At(record, kS126, 3), 6);
    GuCliCopyText(inviter, uint32_t(std::size(inviter)), At(record, kS126, 4), 20);
    if (!TextIsLiteral(guildName) || !TextIsLiteral(tag) || !TextIsLiteral(inviter))
        return GuCliIgnore("GuCliOnMsg126", "a name of the invitation holds a character below U+%04X",
                           kTextLiteralFirst);
    // Example: with only the null slot 0 and no free slots, count is 1 and the new slot is 1; if
    // slots 2 and then 4 were freed, 4 is taken first.
    uint32_t slot = c->invitations.count;
    if (c->freeInvitations.count) {
        slot = c->freeInvitations.Last();
        c->freeInvitations.SetCount(c->freeInvitations.count - 1);
    }
    auto* inv = new (MEM_ALLOC(sizeof(Invitation), kMemZero)) Invitation();
    memcpy(inv->id, At(record, kS126, 1), 16);
    memcpy(inv->guildName, guildName, sizeof guildName);
    memcpy(inv->tag, tag, sizeof tag);
    memcpy(inv->inviter, inviter, sizeof inviter);
    inv->valueA = Word(record, kS126, 5);
    inv->valueB = Word(record, kS126, 6);
    inv->kind = kind;
    inv->slot = slot;
    inv->time = TimeGetMs();
    // A fresh slot equals count, so the table grows by one entry and that entry is zeroed before
    // it is filled.
    if (c->invitations.count <= slot) {
        const uint32_t old = c->invitations.count;
        c->invitations.Resize(slot + 1);
        memset(c->invitations.data + old, 0, (slot + 1 - old) * sizeof(Invitation*));
    }
    c->invitations.data[slot] = inv;
    ++c->invitationCounts[kind];
    const GuCliInvitationEvent event = {inv};
    FrBroadcast(kGuCliEventInvitationAdd, &event);
    return 1;
}

// An unknown kind or id matches nothing and the record is still accepted; only the first match is
// removed.
uint32_t GuCliOnMsg127(const void* record, void*) {
    using GuildMsg::kS127;
    GuCliContext* c = Ctx();
    const uint8_t* id = At(record, kS127, 1);
    const uint32_t kind = Word(record, kS127, 2);
    for (uint32_t slot = 1; slot < c->invitations.count; ++slot) {
        const Invitation* inv = c->invitations.data[slot];
        if (inv && inv->kind == kind && !memcmp(inv->id, id, 16)) {
            GuCliInvitationRemove(c, slot, true);
            return 1;
        }
    }
    return 1;
}

const Invitation* GuCliGetInvitation(uint32_t slot) { return InSlot(Ctx(), slot); }

const uint8_t* GuCliGetInvitationGuildId(uint32_t slot) {
    const Invitation* inv = InSlot(Ctx(), slot);
    return inv ? inv->id : nullptr;
}

uint32_t GuCliGetInvitationCount(uint32_t kind) {
    ASSERT(kind < kInvitationKinds);
    return Ctx()->invitationCounts[kind];
}

// The cursor is the next slot to look at and is advanced past each returned entry, so a caller
// starting at 0 walks every held invitation, skipping nulls, until null is returned.
const Invitation* GuCliNextInvitation(uint32_t* cursor) {
    ASSERT(cursor);
    GuCliContext* c = Ctx();
    while (*cursor < c->invitations.count) {
        const Invitation* inv = c->invitations.data[(*cursor)++];
        if (inv)
            return inv;
    }
    return nullptr;
}
