/*
 * Gives the windows read access to the guild table and the own guild, and turns their requests
 * into outgoing messages. Reads find a guild by index, where 0 means the own guild, and return
 * null, 0 or a stated no-value when the guild is not held. Most requests first check the own rank.
 * A refusal goes out as the same result event that 0x135 raises for the server's answers, carrying
 * the caller's transaction id, so callers handle both alike.
 */
#include "EdError.h"
#include "GuCliLocal.h"
#include "GuildMsg.h"
#include "GuildMsgLocal.h"

using namespace GuildClient;
using GuildMsg::Word;

namespace {

GuCliContext* Ctx() { return GuCliGetContext(); }

void BroadcastResult(uint32_t transaction, uint32_t result) {
    const GuCliResultEvent event = {transaction, result};
    FrBroadcast(kGuCliEventResult, &event);
}
const Guild* Find(uint32_t index) { return GuCliFindGuild(Ctx(), index); }

// The rank a request needs: the refusal is its result event, at once.
bool RankAtLeast(uint32_t rank, uint32_t id) {
    if (Ctx()->ownRank >= rank)
        return true;
    BroadcastResult(id, kGuCliCodeRank);
    return false;
}

// An empty invitation slot is refused with its own code, not the rank code.
const Invitation* InvitationOrRefuse(uint32_t slot, uint32_t id) {
    const Invitation* inv = GuCliGetInvitation(slot);
    if (!inv)
        BroadcastResult(id, kGuCliCodeNoInvitation);
    return inv;
}

}  // namespace

// ---- Reads -------------------------------------------------------------------

uint32_t GuCliGetOwnGuildIndex() { return Ctx()->ownGuildIndex; }
const uint8_t* GuCliGetOwnGuildId() { return Ctx()->ownGuildId; }
uint32_t GuCliGetOwnRank() { return Ctx()->ownRank; }

const wchar_t* GuCliGetOwnCharacterName() {
    const GuCliContext* c = Ctx();
    // An empty name reads as null.
    return c->ownName[0] ? c->ownName : nullptr;
}

const wchar_t* GuCliGetGuildName(uint32_t index) {
    const Guild* g = Find(index);
    return g ? g->name : nullptr;
}

const wchar_t* GuCliGetGuildTag(uint32_t index) {
    const Guild* g = Find(index);
    return g ? g->tag : nullptr;
}

const uint32_t* GuCliGetGuildCape(uint32_t index) {
    const Guild* g = Find(index);
    // The cape is given only once the guild has reached kGuCliCapeStage.
    return g && g->stage >= kGuCliCapeStage ? g->cape : nullptr;
}

uint32_t GuCliGetGuildStage(uint32_t index) {
    const Guild* g = Find(index);
    return g ? g->stage : 0;
}

uint32_t GuCliGetGuildValueT(uint32_t index) {
    const Guild* g = Find(index);
    return g ? g->valueT : 0;
}

uint32_t GuCliGetGuildValueU(uint32_t index) {
    const Guild* g = Find(index);
    return g ? g->valueU : 0;
}

uint32_t GuCliGetGuildValueV(uint32_t index) {
    const Guild* g = Find(index);
    return g ? g->valueV : 0;
}

uint32_t GuCliGetGuildValueW(uint32_t index) {
    const Guild* g = Find(index);
    // An unheld guild reads kNoValueW rather than 0, the same value a new record starts with.
    return g ? g->valueW : kNoValueW;
}

void GuCliGetGuildFaction(uint32_t index, uint32_t* faction, uint32_t* points) {
    ASSERT(faction && points);
    const Guild* g = Find(index);
    *faction = g ? g->faction : kGuCliNoFaction;
    *points = g ? g->factionPoints : 0;
}

uint32_t GuCliIsInOwnAlliance(uint32_t index) {
    const Guild* g = Find(index);
    // The flag bit itself is returned, so the result is nonzero rather than 1.
    return g ? g->flags & kFlagAlliance : 0;
}

uint32_t GuCliGetGuildFlag2(uint32_t index) {
    const Guild* g = Find(index);
    return g ? (g->flags & kFlagByte0) >> 2 : 0;
}

uint32_t GuCliGetMarkedGuild() { return Ctx()->markedGuild; }

uint32_t GuCliGetGuildHallMap() {
    GuCliContext* c = Ctx();
    const Guild* own = GuCliFindGuild(c, 0);
    // The hall map is given only while the own guild is held and has reached kGuCliHallStage.
    return own && own->stage >= kGuCliHallStage ? c->guildHallMap : kGuCliNoMap;
}

const wchar_t* GuCliGetAnnouncement() { return Ctx()->announcement; }

const wchar_t* GuCliGetAnnouncementAuthor() {
    const GuCliContext* c = Ctx();
    // With no announcement, the empty announcement string is returned in place of whatever the
    // author buffer holds.
    return c->announcement[0] ? c->announcementAuthor : c->announcement;
}

uint32_t GuCliIsRosterRequested() { return Ctx()->rosterRequested; }

// ---- Requests ------------------------------------------------------------------

void GuCliRequestBA(const wchar_t* name, uint32_t id) {
    if (RankAtLeast(5, id))
        GuCliSendBA(name, id);
}

// Only the guild's leader may: exactly the highest rank.
void GuCliRequestBB(const wchar_t* name, uint32_t id) {
    if (Ctx()->ownRank != 5) {
        BroadcastResult(id, kGuCliCodeRank);
        return;
    }
    GuCliSendBB(name, id);
}

void GuCliRequestBC(const wchar_t* text, uint32_t kind, uint32_t id) {
    ASSERT(kind <= 2);
    // Kind 0 needs rank 5, and kinds 1 and 2 need rank 4.
    if (RankAtLeast(kind == 0 ? 5 : 4, id))
        GuCliSendBC(text, kind, id);
}

void GuCliAcceptInvitation(uint32_t slot, uint32_t id) {
    if (const Invitation* inv = InvitationOrRefuse(slot, id))
        GuCliSendBD(inv->id, inv->kind, id);
}

void GuCliDeclineInvitation(uint32_t slot, uint32_t id) {
    if (const Invitation* inv = InvitationOrRefuse(slot, id))
        GuCliSendBE(inv->id, inv->kind, id);
}

void GuCliRequestBF(const wchar_t* name, uint32_t id) {
    if (RankAtLeast(4, id))
        GuCliSendBF(name, id);
}

void GuCliRequestC0(uint32_t value, uint32_t id) {
    if (RankAtLeast(5, id))
        GuCliSendC0(value, id);
}

void GuCliRequestC1(const wchar_t* name, uint32_t id) {
    if (RankAtLeast(4, id))
        GuCliSendC1(name, id);
}

// Sent at any rank, with no check.
void GuCliRequestC2(uint32_t id) { GuCliSendC2(id); }

void GuCliRequestC3(uint32_t id) {
    const GuCliContext* c = Ctx();
    // When the own guild leads the alliance, the request is dropped with no result event at all.
    if (c->ownGuildIndex && GuCliGetAllianceLeader() == c->ownGuildIndex)
        return;
    GuCliSendC3(id);
}

void GuCliRequestC4(const wchar_t* name, uint32_t id) {
    if (RankAtLeast(4, id))
        GuCliSendC4(name, id);
}

void GuCliSetAnnouncement(const wchar_t* text, uint32_t id) {
    if (RankAtLeast(4, id))
        GuCliSendC5(text, id);
}

void GuCliRequestC6(const wchar_t* text, uint32_t kind, uint32_t id) {
    ASSERT(kind == 0 || kind == 2);
    if (RankAtLeast(4, id))
        GuCliSendC6(text, kind, id);
}

uint32_t GuCliOnMsg135(const void* record, void*) {
    using GuildMsg::kS135;
    // Word 1 is the transaction id and word 2 the result code. Both are broadcast exactly as a
    // local refusal would be.
    BroadcastResult(Word(record, kS135, 1), Word(record, kS135, 2));
    return 1;
}
