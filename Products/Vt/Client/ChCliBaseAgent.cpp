/*
 * Handles character records as they enter, change control and leave. On entry the key kind decides
 * the path: an NPC gets its record's flag bits copied and an NPC view, while a player gets a
 * player view and becomes the own character when its number matches. ChCliCharacterControl moves
 * control and resets the focus on request, ChCliCharacterLeave undoes both, and
 * ChCliCharacterTrackDone feeds the controlled record's finished paths into CharBase. The
 * context's ownCharacter and focus are the shared state. The refused flag set on entry makes the
 * later control and leave calls skip the record.
 */
#include "AvApi.h"
#include "ChCliLocal.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include <cmath>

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

bool IsPlayerKey(uint32_t key) { return (key & kChCliRefKindMask) == kChCliRefPlayer; }
bool IsNpcKey(uint32_t key) { return (key & kChCliRefKindMask) == kChCliRefNpc; }

// Gives 0 when the link is missing, and ChCliCharacterEnter then makes no entering player the own
// character.
uint32_t OwnPlayerNumber() {
    const ChCliLinks& links = ChCliGetLinks();
    return links.playerNumber ? links.playerNumber() : 0;
}

// The previous own character loses both controlled bits before this record gets them.
void BecomeControlled(ChCliContext* c, ChCliCharacterRecord* record) {
    if (c->ownCharacter && c->ownCharacter != record) {
        c->ownCharacter->flags &= ~uint32_t(kChCliCharControlled);
        c->ownCharacter->base.state &= ~kCharBaseControlled;
    }
    record->flags |= kChCliCharControlled;
    record->base.state |= kCharBaseControlled;
    c->ownCharacter = record;
}

}  // namespace

void ChCliClearFocus(ChCliContext* context) {
    ASSERT(context);
    context->focus[0] = context->focus[1] = INFINITY;
    context->focusWords[0] = context->focusWords[1] = 0;
}

// Needs both a player key and the context's valueF3 group. A failure is logged under caller and
// returns ChCliRefuse's value.
bool ChCliCharacterMayControl(const ChCliCharacterRecord* record, const char* caller) {
    ASSERT(record);
    const ChCliContext* c = ChCliContextGet();
    if (!IsPlayerKey(record->nameRef))
        return ChCliRefuse(caller, "agent %u has key %08x, no player key", record->agent, record->nameRef);
    const uint32_t group = AgGetAgentGroup(record->agent);
    if (group != c->valueF3)
        return ChCliRefuse(caller, "agent %u is in group %08x, not the own group %08x", record->agent, group,
                           c->valueF3);
    return true;
}

void ChCliCharacterEnter(ChCliCharacterRecord* record) {
    ASSERT(record);
    ChCliContext* c = ChCliContextGet();
    const AgentId agent = record->agent;
    const uint32_t key = record->nameRef;
    AgGetAgentFacing(record->heading, agent);
    if (IsNpcKey(key)) {
        // The NPC index is the key minus the NPC kind base. An index at or past npcs.count refuses
        // the record, which then gets no view.
        const uint32_t npc = key - kChCliRefNpc;
        if (npc >= c->npcs.count) {
            record->flags |= kChCliCharRefused;
            ChCliRefuse("ChCliCharacterEnter", "agent %u names NPC %u, and %u are known", agent, npc, c->npcs.count);
            return;
        }
        const uint32_t npcFlags = c->npcs[npc].appearance[kChCliAppearanceFlags];
        if (npcFlags & kNpcKeepCache)
            record->flags |= kChCliCharKeepCache;
        if (npcFlags & kNpcFlag5)
            record->flags |= kChCliCharNpcFlag5;
        if (npcFlags & kNpcNoTurn)
            record->flags |= kChCliCharNoTurn;
        // Copies whatever record flag sits at the kCharBaseNoTurn bit into the movement state;
        // when it is set, CharBaseTurn leaves turning alone.
        record->base.state |= record->flags & kCharBaseNoTurn;
        const ChCliLinks& links = ChCliGetLinks();
        if (ChCliMissionMap() == 1 && links.isPartyAgent && links.isPartyAgent(agent))
            record->flags |= kChCliCharInParty;
        AvCreateCharView(agent, key);
        return;
    }
    if (!IsPlayerKey(key)) {
        record->flags |= kChCliCharRefused;
        ChCliRefuse("ChCliCharacterEnter", "agent %u has key %08x, neither an NPC nor a player", agent, key);
        return;
    }
    const uint32_t player = key & kChCliRefIndexMask;
    const uint32_t own = OwnPlayerNumber();
    // Players other than the own one get a view without control. The own one gets no view at all
    // when its group check fails.
    if (own && player == own) {
        if (!ChCliCharacterMayControl(record, "ChCliCharacterEnter")) {
            record->flags |= kChCliCharRefused;
            return;
        }
        BecomeControlled(c, record);
    }
    AvCreatePlayerView(agent, key, player);
}

void ChCliCharacterControl(ChCliCharacterRecord* record, uint32_t flags) {
    ASSERT(record);
    ChCliContext* c = ChCliContextGet();
    if (record->flags & kChCliCharRefused) {
        ChCliRefuse("ChCliCharacterControl", "agent %u was refused on entering; control flags %x ignored",
                    record->agent, flags);
        return;
    }
    // The bit-1 permission check runs before anything changes. The focus (bit 2) is cleared before
    // control moves, and the map-reset broadcast goes out before the controlled one.
    // AvControlAgent runs for any flags, 0 included.
    if ((flags & 1) && !ChCliCharacterMayControl(record, "ChCliCharacterControl"))
        return;
    const uint32_t player = IsPlayerKey(record->nameRef) ? record->nameRef & kChCliRefIndexMask : 0;
    if (flags & 2)
        ChCliClearFocus(c);
    if (flags & 1) {
        BecomeControlled(c, record);
        c->ownPlayerNumber = player;
    }
    if (flags & 2)
        FrBroadcast(kChCliEventMapReset, 0, 0);
    if (flags & 1)
        FrBroadcast(kChCliEventControlled, player, 0);
    AvControlAgent(record->agent);
}

void ChCliCharacterLeave(ChCliCharacterRecord* record) {
    ASSERT(record);
    ChCliContext* c = ChCliContextGet();
    // The controlled bit goes for every leaving record, but the own-character link and the focus
    // are cleared only when this record held them.
    record->base.state &= ~kCharBaseControlled;
    if (c->ownCharacter == record) {
        c->ownCharacter = nullptr;
        ChCliClearFocus(c);
    }
    // A refused record never got a view, so there is none to destroy.
    if (!(record->flags & kChCliCharRefused))
        AvDestroyCharView(record->agent);
}

void ChCliCharacterTrackDone(ChCliCharacterRecord* record, uint32_t kind, uint32_t sequence) {
    ASSERT(record);
    // Sequence 0 is a move of no path (a stop, a command's own move).
    if (!sequence || !(record->base.state & kCharBaseControlled))
        return;
    // An arrival continues the buffered path, and any other kind empties the buffer.
    if (kind == kAgNotifyMoveArrived)
        CharBaseOnPathDone(&record->base, sequence);
    else
        CharBaseClearWaypoints(&record->base);
}
