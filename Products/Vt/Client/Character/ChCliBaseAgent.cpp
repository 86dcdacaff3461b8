#include "AvApi.h"
#include "ChCliLocal.h"
#include "CharData.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "ItCli.h"
#include "Mem.h"
#include "Str.h"
#include "TextApi.h"
#include <cmath>
#include <cstring>

// A character agent's life in the character client: the view it gets when
// it enters the world, which of them is the character the player controls,
// and what goes when it leaves. The keys and group words come from the
// game server: a character whose data does not hold together is logged,
// gets no view and never becomes the controlled character.

namespace {

// The NPC record's flag bits that become state bits 3, 4 and 5.
constexpr uint32_t kNpcKeepCache = 1u << 4;
constexpr uint32_t kNpcFlag5 = 1u << 5;
constexpr uint32_t kNpcNoTurn = 1u << 12;
constexpr uint32_t kNoSlotItemKind = 46;
// The appearance field the text module declines names by.
constexpr uint32_t kAppearanceFeminine = 6;
constexpr uint32_t kAppearanceWord = 3;

bool IsPlayerKey(uint32_t key) { return (key & kChCliRefKindMask) == kChCliRefPlayer; }
bool IsNpcKey(uint32_t key) { return (key & kChCliRefKindMask) == kChCliRefNpc; }

uint32_t OwnPlayerNumber() {
    const ChCliLinks& links = ChCliGetLinks();
    return links.playerNumber ? links.playerNumber() : 0;
}

void BecomeControlled(ChCliContext* c, CharBase* base) {
    if (c->ownCharacter && c->ownCharacter != base)
        c->ownCharacter->state &= ~uint32_t(kCharBaseControlled);
    base->state |= kCharBaseControlled;
    c->ownCharacter = base;
}

// The player's appearance word (the player table at its number, record 0
// for a non-player); 0 when the table has no such record.
uint32_t AppearanceOf(const ChCliContext* c, uint32_t player) {
    return player < c->players.count ? c->players[player].appearance[kAppearanceWord] : 0;
}

// The agent's record of the per-agent cache goes with the agent, unless
// the agent is a player, in the party, or an NPC that keeps it in towns.
void FreeAgentCache(ChCliContext* c, const CharBase* base) {
    if (IsPlayerKey(base->key) || (base->state & kCharBaseInParty) ||
        ((base->state & kCharBaseKeepCache) && ChCliMissionMap() == 0))
        return;
    if (base->agent >= c->agents.count)
        return;
    ChCli::CAgentRec* record = &c->agents[base->agent];
    ChCliStrFree(&record->name);
    MemZero(record, sizeof *record);
}

}  // namespace

namespace {

bool FocusSet(const ChCliContext* c) { return !(c->focus[0] == INFINITY && c->focus[1] == INFINITY); }

// The current click target goes to the end of the remembered ones; a full
// list lets its oldest go.
void RememberFocus(ChCliContext* c) {
    if (!FocusSet(c))
        return;
    if (c->clickTargets.count >= kChCliClickTargetsMax)
        c->clickTargets.RemoveAt(0);
    c->clickTargets.Add({c->focus[0], c->focus[1], {c->focusWords[0], c->focusWords[1]}});
}

void ResetFocus(ChCliContext* c) {
    c->focus[0] = c->focus[1] = INFINITY;
    c->focusWords[0] = c->focusWords[1] = 0;
}

}  // namespace

void ChCliClearFocus(ChCliContext* context) {
    ASSERT(context);
    RememberFocus(context);
    ResetFocus(context);
}

void ChCliSetFocus(ChCliContext* context, float x, float y, uint32_t plane) {
    ASSERT(context);
    if (x != context->focus[0] || y != context->focus[1] || plane != context->focusWords[0] ||
        context->focusWords[1] != 0)
        RememberFocus(context);
    context->focus[0] = x;
    context->focus[1] = y;
    context->focusWords[0] = plane;
    context->focusWords[1] = 0;
}

void ChCliForgetClickTargets(ChCliContext* context) {
    ASSERT(context);
    context->clickTargets.Free();
    ResetFocus(context);
}

uint32_t ChCliNextClickTarget(uint32_t* index, uint32_t out[4]) {
    ASSERT(index && out);
    const ChCliContext* c = ChCliContextGet();
    if (*index >= c->clickTargets.count)
        return 0;
    const ChCli::CClickTarget& t = c->clickTargets[(*index)++];
    std::memcpy(out, &t.x, sizeof(float));
    std::memcpy(out + 1, &t.y, sizeof(float));
    out[2] = t.words[0];
    out[3] = t.words[1];
    return 1;
}

void ChCliBaseClearClickTarget() {
    if (ChCliContext* c = ChCliContextFind())
        ChCliClearFocus(c);
}

void ChCliBaseStopped() { FrBroadcast(kChCliEventCharStopped); }

bool ChCliCharacterMayControl(const CharBase* base, const char* caller) {
    ASSERT(base);
    const ChCliContext* c = ChCliContextGet();
    if (!IsPlayerKey(base->key))
        return ChCliRefuse(caller, "agent %u has key %08x, no player key", base->agent, base->key);
    const uint32_t group = AgGetAgentGroup(base->agent);
    if (group != c->valueF3)
        return ChCliRefuse(caller, "agent %u is in group %08x, not the own group %08x", base->agent, group,
                           c->valueF3);
    return true;
}

void CharBaseOnEnter(CharBase* base) {
    ASSERT(base);
    ChCliContext* c = ChCliContextGet();
    const AgentId agent = base->agent;
    const uint32_t key = base->key;
    AgGetAgentFacing(base->heading, agent);
    if (IsNpcKey(key)) {
        const uint32_t npc = key - kChCliRefNpc;
        if (npc >= c->npcs.count) {
            base->state |= kCharBaseRefused;
            ChCliRefuse("CharBaseOnEnter", "agent %u names NPC %u, and %u are known", agent, npc, c->npcs.count);
            return;
        }
        const uint32_t npcFlags = c->npcs[npc].appearance[kChCliAppearanceFlags];
        if (npcFlags & kNpcKeepCache)
            base->state |= kCharBaseKeepCache;
        if (npcFlags & kNpcFlag5)
            base->state |= kCharBaseNpcFlag5;
        if (npcFlags & kNpcNoTurn)
            base->state |= kCharBaseNoTurn;
        const ChCliLinks& links = ChCliGetLinks();
        if (ChCliMissionMap() == 1 && links.isPartyAgent && links.isPartyAgent(agent))
            base->state |= kCharBaseInParty;
        AvCreateCharView(agent, key);
        return;
    }
    if (!IsPlayerKey(key)) {
        base->state |= kCharBaseRefused;
        ChCliRefuse("CharBaseOnEnter", "agent %u has key %08x, neither an NPC nor a player", agent, key);
        return;
    }
    const uint32_t player = key & kChCliRefIndexMask;
    const uint32_t own = OwnPlayerNumber();
    if (own && player == own) {
        if (!ChCliCharacterMayControl(base, "CharBaseOnEnter")) {
            base->state |= kCharBaseRefused;
            return;
        }
        BecomeControlled(c, base);
    }
    AvCreatePlayerView(agent, key, player);
}

void CharBaseOnControl(CharBase* base, uint32_t flags) {
    ASSERT(base);
    ChCliContext* c = ChCliContextGet();
    if (base->state & kCharBaseRefused) {
        ChCliRefuse("CharBaseOnControl", "agent %u was refused on entering; control flags %x ignored", base->agent,
                    flags);
        return;
    }
    if ((flags & 1) && !ChCliCharacterMayControl(base, "CharBaseOnControl"))
        return;
    const uint32_t player = IsPlayerKey(base->key) ? base->key & kChCliRefIndexMask : 0;
    if (flags & 2) {
        ChCliForgetClickTargets(c);
        // Names in the texts decline by the player's appearance.
        TextSetFeminine(CharDataAppearanceGet(kAppearanceFeminine, AppearanceOf(c, player)));
    }
    if (flags & 1) {
        BecomeControlled(c, base);
        c->ownPlayerNumber = player;
    }
    if (flags & 2)
        FrBroadcast(kChCliEventMapReset);
    if (flags & 1)
        FrBroadcast(kChCliEventControlled, player);
    AvControlAgent(base->agent);
}

void CharBaseOnLeave(CharBase* base) {
    ASSERT(base);
    ChCliContext* c = ChCliContextGet();
    base->state &= ~uint32_t(kCharBaseControlled);
    if (c->ownCharacter == base) {
        c->ownCharacter = nullptr;
        ChCliClearFocus(c);
    }
    AgUnschedule(base);
    base->timerFlags = 0;
    if (base->state & kCharBaseRefused)
        return;
    FreeAgentCache(c, base);
    if (IsPlayerKey(base->key) && AgGetAgentGroup(base->agent) != c->valueF3)
        AvForgetPlayer(base->agent);
    AvDestroyCharView(base->agent);
}

void CharBaseOnAllegiance(CharBase* base) {
    ASSERT(base);
    // A refused character has no view to tell.
    if (base->state & kCharBaseRefused)
        return;
    if (const ChCli::CAgentRec* record = ChCliGetAgentCache(base->agent))
        AvApplyCacheRecord(base->agent, record);
}

void ChCliCharacterTrackDone(CharBase* base, uint32_t kind, uint32_t sequence) {
    ASSERT(base);
    // Sequence 0 is a move of no path (a stop, a command's own move).
    if (!sequence || !(base->state & kCharBaseControlled))
        return;
    if (kind == kAgNotifyMoveArrived)
        CharBaseOnPathDone(base, sequence);
    else
        CharBaseOnTrackReset(base);
}

void CharBaseSetEquipment(CharBase* base, uint32_t slot, uint32_t item) {
    ASSERT(base && slot < kCharBaseEquipSlots);
    base->slots[slot] = item;
    if (slot == 0)
        base->kind = item ? ItCliGetItemModel(item).typeCode : kNoSlotItemKind;
}
