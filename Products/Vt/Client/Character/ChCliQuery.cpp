/*
 * Answers queries on the character client's state without changing it, except that
 * ChCliGetOwnCharacter marks the record it returns. Player questions index the context's player
 * table, where a name search starts at row 1. Character questions go from an agent to its record
 * through the engine's agent type, then to an NPC or player row by the record's reference kind.
 * Relations compare the agent's allegiance with the context's own, and the skill-target rules
 * combine that relation with a target's dead flag and its appearance flags.
 */
#include "ChCliQuery.h"
#include "ChCliHero.h"
#include "ChCliLocal.h"
#include "ConstChar.h"
#include "EdError.h"
#include "Str.h"
#include "TextApi.h"

using namespace ChCli;

namespace {

// The text given for an agent the engine does not know or a hero the hero table lacks.
constexpr uint32_t kUnknownAgentText = 3;
constexpr uint32_t kDead = 0x10;
constexpr uint32_t kStateB = 0x4;  // the second state the skill target rules test
constexpr uint32_t kLevelWord = 7;
// Window for the two recency checks; the time differences are taken signed, so a wrapped agent
// clock still compares correctly.
constexpr int32_t kRecentMs = 2500;

// Allegiance words hold four characters as one word, first character
// highest.
constexpr uint32_t Code(const char (&s)[5]) {
    // So Code("abcd") has 'a' in bits 24-31 and 'd' in bits 0-7.
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}
constexpr uint32_t kAllegianceMinion = Code("mina");
constexpr uint32_t kAllegianceNeutralC = Code("nonc");
constexpr uint32_t kAllegianceNeutralN = Code("nonn");

// The UI counts the slots in another order than the record keeps them.
constexpr uint32_t kEquipmentOrder[kChCliEquipSlots] = {0, 1, 2, 4, 6, 3, 5, 7, 8};

bool IsNpcRef(uint32_t ref) { return (ref & kChCliRefKindMask) == kChCliRefNpc; }
bool IsPlayerRef(uint32_t ref) { return (ref & kChCliRefKindMask) == kChCliRefPlayer; }

// The record of a character agent, null (quietly) for anything else.
CharBase* RecordOf(AgentId agent) {
    // Agent type 1 marks a character, whose user data is its CharBase; an unknown agent or any
    // other type gives null without logging.
    uint32_t type = 0;
    void* user = nullptr;
    if (!AgGetAgentType(agent, &type, &user) || type != 1)
        return nullptr;
    return static_cast<CharBase*>(user);
}

// Only a bound check with no logging, so row 0 is returned whenever the table has it.
CPlayer* PlayerBelow(ChCliContext* c, uint32_t player) {
    return player < c->players.count ? &c->players[player] : nullptr;
}

const wchar_t* Encoded(uint32_t text) { return reinterpret_cast<const wchar_t*>(TextEncodeString(text)); }

// A reference without an appearance block reads as all flags clear, so every flag rule below fails
// for it.
uint32_t FlagsOfRef(uint32_t ref) {
    const uint32_t* block = ChCliGetRefAppearance(ref);
    return block ? block[kChCliAppearanceFlags] : 0;
}

}  // namespace

// ---- Players --------------------------------------------------------------

const uint32_t* ChCliGetPlayerAppearance(uint32_t player) {
    ASSERT(player <= kChCliRefIndexMask);
    CPlayer* p = ChCliPlayerAt(ChCliContextGet(), player, "ChCliGetPlayerAppearance");
    return p ? p->appearance : nullptr;
}

const wchar_t* ChCliGetPlayerName(uint32_t player) {
    ChCliContext* c = ChCliContextGet();
    const ChCliLinks& links = ChCliGetLinks();
    // The own player's name is the context's guild text when that is set; player 0 never takes it.
    if (c->guildText && player && links.playerNumber && links.playerNumber() == player)
        return c->guildText;
    CPlayer* p = PlayerBelow(c, player);
    return p ? p->displayName : nullptr;
}

const wchar_t* ChCliGetPlayerRawName(uint32_t player) {
    CPlayer* p = PlayerBelow(ChCliContextGet(), player);
    return p ? p->name : nullptr;
}

const wchar_t* ChCliGetPlayerNameText(uint32_t player) { return ChCliGetPlayerRawName(player); }

uint32_t ChCliGetPlayerNumberByName(const wchar_t* name) {
    ASSERT(name);
    // Records not yet named hold an empty name; none of them is a player.
    if (!name[0])
        return 0;
    ChCliContext* c = ChCliContextGet();
    for (uint32_t player = 1; player < c->players.count; ++player) {
        const wchar_t* held = c->players.data[player].name;
        if (held && !StrCompareW(held, name))
            return player;
    }
    return 0;
}

// Compares by hand up to the first difference: raw "Ann" against "Anna" stops at k = 3 with 0
// against 'a', no match. Unlike ChCliGetPlayerNumberByName, an empty name can match a row holding
// an empty name.
uint32_t ChCliFindPlayerByName(const wchar_t* name) {
    if (!name)
        return 0;
    ChCliContext* c = ChCliContextGet();
    for (uint32_t i = 1; i < c->players.count; ++i) {
        const wchar_t* raw = c->players[i].name;
        if (!raw)
            continue;
        uint32_t k = 0;
        while (raw[k] && raw[k] == name[k])
            ++k;
        if (raw[k] == name[k])
            return i;
    }
    return 0;
}

uint32_t ChCliGetPlayerRank(uint32_t player) {
    CPlayer* p = PlayerBelow(ChCliContextGet(), player);
    return p ? p->rank : 0;
}

const uint32_t* ChCliGetPlayerLeaderGroup(uint32_t player, uint32_t* count) {
    ASSERT(count);
    *count = 0;
    ChCliContext* c = ChCliContextGet();
    CPlayer* p = PlayerBelow(c, player);
    // The group is the leader's, not the player's; a player or leader outside the table, or leader
    // 0, gives null and a count of 0.
    CPlayer* leader = p && p->leader ? PlayerBelow(c, p->leader) : nullptr;
    if (!leader)
        return nullptr;
    *count = leader->group.members.count;
    return leader->group.members.data;
}

bool ChCliGetPlayerLeaderGroupInfo(uint32_t player, uint32_t* number, uint32_t* value) {
    ASSERT(number && value);
    *number = *value = 0;
    ChCliContext* c = ChCliContextGet();
    CPlayer* p = PlayerBelow(c, player);
    CPlayer* leader = p && p->leader ? PlayerBelow(c, p->leader) : nullptr;
    if (!leader)
        return false;
    *number = leader->group.owner;
    *value = leader->group.value;
    return true;
}

// ---- Characters -----------------------------------------------------------

const wchar_t* ChCliGetAgentName(AgentId agent) {
    // Tries in turn the own guild text, a name stored for the agent, the hero table, the engine's
    // agent type and last the character record's NPC or player row; each step runs only when the
    // earlier ones gave nothing.
    ChCliContext* c = ChCliContextGet();
    if (c->guildText && agent && agent == ChCliGetControlledAgentId())
        return c->guildText;
    if (agent < c->agents.count && c->agents[agent].name)
        return c->agents[agent].name;
    if (const ChCliHeroRecord* hero = ChCliFindHeroByAgent(agent)) {
        // The hero's number comes from the server: one the table has no row
        // for names nobody, as for an agent the engine does not know.
        if (hero->hero && hero->hero < ConstHeroTable().Count())
            return Encoded(ConstHeroGet(hero->hero)->nameId);
        ChCliRefuse("ChCliGetAgentName", "agent %u is hero %u, which the hero table lacks", agent, hero->hero);
        return Encoded(kUnknownAgentText);
    }
    uint32_t type = 0;
    void* user = nullptr;
    // An agent the engine does not know gets the unknown text, but a known agent without a
    // character record gets null.
    if (!AgGetAgentType(agent, &type, &user))
        return Encoded(kUnknownAgentText);
    CharBase* record = ChCliCharacterFind(agent, "ChCliGetAgentName");
    if (!record)
        return nullptr;
    const uint32_t index = record->key & kChCliRefIndexMask;
    if (IsNpcRef(record->key))
        return index < c->npcs.count ? c->npcs[index].name : nullptr;
    if (IsPlayerRef(record->key))
        return index < c->players.count ? c->players[index].displayName : nullptr;
    ChCliRefuse("ChCliGetAgentName", "agent %u has name reference %08x", agent, record->key);
    return nullptr;
}

// The UI slot is mapped through kEquipmentOrder: slot 3 reads the record's slot 4 and slot 5 its
// slot 3; a missing record gives 0.
uint32_t ChCliGetAgentEquipment(AgentId agent, uint32_t slot) {
    ASSERT(slot < kChCliEquipSlots);
    CharBase* record = ChCliCharacterFind(agent, "ChCliGetAgentEquipment");
    return record ? record->slots[kEquipmentOrder[slot]] : 0;
}

uint32_t ChCliGetAgentValueA(AgentId agent, uint32_t index) {
    ASSERT(index < 5);
    ChCliContext* c = ChCliContextGet();
    return agent < c->agents.count ? c->agents[agent].valuesA[index] : 0;
}

uint32_t ChCliGetAgentValueB(AgentId agent, uint32_t index) {
    ASSERT(index < 5);
    ChCliContext* c = ChCliContextGet();
    return agent < c->agents.count ? c->agents[agent].valuesB[index] : 0;
}

// A stored non-zero level wins; otherwise a character agent reads its appearance block's level
// word, and anything else gives 0.
uint32_t ChCliGetAgentLevel(AgentId agent) {
    ChCliContext* c = ChCliContextGet();
    if (agent < c->agents.count && c->agents[agent].level)
        return c->agents[agent].level;
    if (!RecordOf(agent))
        return 0;
    const uint32_t* block = ChCliGetAgentAppearance(agent);
    return block ? block[kLevelWord] : 0;
}

uint32_t ChCliIsMinion(AgentId agent) {
    bool found;
    ChCliBisect(ChCliContextGet()->minions, agent, &found);
    return found ? 1 : 0;
}

const uint32_t* ChCliGetMinionAppearance(AgentId agent) {
    ChCliContext* c = ChCliContextGet();
    bool found;
    const uint32_t at = ChCliBisect(c->minions, agent, &found);
    if (!found)
        return nullptr;
    // The reference came with the server's minion message.
    const uint32_t ref = c->minions[at].npcRef;
    if (!IsNpcRef(ref)) {
        ChCliRefuse("ChCliGetMinionAppearance", "minion %u has reference %08x, no NPC", agent, ref);
        return nullptr;
    }
    return ChCliGetRefAppearance(ref);
}

uint32_t ChCliGetAgentRelation(AgentId agent) {
    ChCliContext* c = ChCliContextGet();
    ChCliAgentRecAt(c, agent, "ChCliGetAgentRelation");
    // An inactive agent counts as allegiance 0.
    const uint32_t a = AgIsAgentActive(agent) ? AgGetAgentAllegiance(agent) : 0;
    // An allegiance other than the context's own decides by the word alone; only the same
    // allegiance goes on to the record.
    if (a != c->valueF3) {
        if (a == kAllegianceMinion)
            return kChCliRelationMinion;
        if (a == kAllegianceNeutralC || a == kAllegianceNeutralN)
            return kChCliRelationNeutral;
        return kChCliRelationHostile;
    }
    CharBase* record = RecordOf(agent);
    if (!record || IsPlayerRef(record->key))
        return kChCliRelationAlly;
    const uint32_t f = FlagsOfRef(record->key);
    // The tests run in this order, so flags 0x300 give neutral rather than the 0x100 relation, and
    // any 0x30 bit gives ally first.
    if (f & 0x30)
        return kChCliRelationAlly;
    if (f & 0x200)
        return kChCliRelationNeutral;
    if (f & 0x100)
        return kChCliRelationNpc100;
    return kChCliRelationNpc;
}

// Each relation listed counts as friendly; hostile and any other value do not.
uint32_t ChCliIsRelationFriendly(uint32_t relation) {
    switch (relation) {
    case kChCliRelationAlly:
    case kChCliRelationMinion:
    case kChCliRelationNpc:
    case kChCliRelationNpc100:
    case kChCliRelationNeutral:
        return 1;
    default:
        return 0;
    }
}

// Needs both the target and the controlled agent to be characters, else 0 for every kind. The
// relation is asked only by the rules that reach friendly(), after their cheaper tests.
uint32_t ChCliIsValidSkillTarget(uint32_t kind, AgentId agent) {
    ASSERT(kind <= 19 && kind != 17);
    if (!RecordOf(agent))
        return 0;
    const AgentId controlled = ChCliGetControlledAgentId();
    CharBase* s = RecordOf(controlled);
    if (!s)
        return 0;
    CharBase* t = RecordOf(agent);
    // t is non-null here, since the first check found the same record, so alive and dead are exact
    // opposites.
    const bool alive = t && !(t->charFlags & kDead);
    const bool dead = t && (t->charFlags & kDead);
    const bool self = t == s;
    const uint32_t n = t ? FlagsOfRef(t->key) : 0;
    const bool playerRef = t && IsPlayerRef(t->key);
    auto friendly = [&] { return ChCliIsRelationFriendly(ChCliGetAgentRelation(agent)) == 1; };
    switch (kind) {
    case 0:
        return alive && self;
    case 1:
        return alive;
    case 2:
        return alive && !self;
    case 3:
        return alive && friendly();
    case 4:
        return alive && !self && friendly();
    case 5:
    case 16:
        return alive && !friendly();
    case 6: {
        if (!alive || self)
            return 0;
        const ChCliLinks& links = ChCliGetLinks();
        // A player target is checked by its player index, any other by agent; a missing link
        // answers no.
        if (playerRef)
            return links.isPartyPlayer && links.isPartyPlayer(t->key & kChCliRefIndexMask) ? 1 : 0;
        return links.isPartyAgent && links.isPartyAgent(agent) ? 1 : 0;
    }
    case 7: {
        ChCliPetRecord pet;
        return alive && ChCliFindPet(agent, &pet) && pet.owner == controlled;
    }
    // Kinds 8 and 10 never accept a target.
    case 8:
    case 10:
        return 0;
    case 9:
        return alive && (n & 0x200);
    case 11:
        // A skill for the dead: a living target is none (whether it lives is
        // the server's word, and a click on a skill may name any agent).
        return dead && !(t->charFlags & kStateB) && (n & 0x8);
    case 12:
        return alive && playerRef;
    case 13:
        return alive && playerRef && !self;
    case 14:
        return alive && (n & 0x100) && friendly();
    case 15:
        return dead && !self && friendly();
    case 18:
        return alive && (n & 0x4000) && friendly();
    default:  // 19
        return alive && (n & 0x4000);
    }
}

// ---- The context's single values ------------------------------------------

uint32_t ChCliGetTaggedValue(uint32_t key) {
    // First match of a linear search; a missing key and a stored 0 read the same.
    for (const CTagged& t : ChCliContextGet()->tagged)
        if (t.key == key)
            return t.value;
    return 0;
}

const wchar_t* ChCliGetOwnDisplayName() { return ChCliContextGet()->guildText; }
AgentId ChCliGetSelectedAgent() { return ChCliContextGet()->selectedAgent; }
uint32_t ChCliGetPartyValue() { return ChCliContextGet()->partyValue; }
uint32_t ChCliGetValue7c() { return ChCliContextGet()->value7c; }

uint32_t ChCliIsOwnPlayerFlag11() {
    const ChCliLinks& links = ChCliGetLinks();
    const uint32_t player = links.playerNumber ? links.playerNumber() : 0;
    // Player numbers 0 and above kChCliRefIndexMask read as not set.
    if (!player || player > kChCliRefIndexMask)
        return 0;
    const uint32_t* block = ChCliGetPlayerAppearance(player);
    return block && (block[kChCliAppearanceFlags] & (1u << 11)) ? 1 : 0;
}

void ChCliGetOwnGoal(uint32_t goal[2]) {
    ASSERT(goal);
    const CharBase* own = ChCliGetOwnCharacter();
    goal[0] = own ? own->goal[0] : 0;
    goal[1] = own ? own->goal[1] : 0;
}

uint32_t ChCliIsOwnCharRecent() {
    const CharBase* own = ChCliGetOwnCharacter();
    // A syncTime of 0 counts as never. Example: synced at 1000, at time 3400 the gap is 2400 and
    // the answer 1; at 3500 it is 2500 and the answer 0.
    return own && own->syncTime && int32_t(AgGetTime() - own->syncTime) < kRecentMs ? 1 : 0;
}

// The same window, measured from the last activity time.
uint32_t ChCliWasSteeredRecently() {
    const CharBase* own = ChCliGetOwnCharacter();
    return own && own->activityTime && int32_t(AgGetTime() - own->activityTime) < kRecentMs ? 1 : 0;
}

uint32_t ChCliGetOwnCharFlag() {
    const CharBase* own = ChCliGetOwnCharacter();
    return own ? own->actionFlags & 1 : 0;
}

CharBase* ChCliGetOwnCharacter() {
    ChCliContext* c = ChCliContextGet();
    // The object of the agent the player table names now (also before that
    // agent's entry is delivered), once its key and group hold together; a
    // character refused on entering never is.
    CharBase* base = RecordOf(ChCliGetControlledAgentId());
    if (!base || (base->state & kCharBaseRefused) || (base->key & kChCliRefKindMask) != kChCliRefPlayer ||
        AgGetAgentGroup(base->agent) != c->valueF3)
        return nullptr;
    // Every successful call sets the controlled mark, and nothing here clears it.
    base->state |= kCharBaseControlled;
    return base;
}
