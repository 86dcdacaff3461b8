/*
 * Keeps the character name tables that the server fills in the per-context ChCliContext: one
 * account record, players, NPCs, per-agent records and a minion list sorted by agent. Each receive
 * handler checks its message first, then reaches its entry through ChCliPlayerAt, ChCliNpcAt or
 * ChCliAgentRecAt, overwrites it, and broadcasts where the UI listens. A refusal is reported
 * through ChCliRefuse, whose result the handler returns. An agent's character record holds its own
 * key reference and an optional disguise override, and the queries resolve that reference by its
 * kind bits to a player or NPC entry. Forgetting an agent removes it from the minion list and the
 * parties before its record is cleared.
 */
#include "ChCliLocal.h"
#include "AvApi.h"
#include "CharData.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "Mem.h"
#include "Str.h"
#include "TextApi.h"
#include <new>

using namespace ChCli;

namespace {

constexpr uint32_t kPlayerNameText = 2729;
constexpr uint32_t kAppearanceProfession = 3;  // field of the packed appearance word
constexpr uint32_t kPlayerFlagKnown = 1u << 3;  // set in every player's stored flags
constexpr uint32_t kMainItemKind = 6;


bool IsNpcRef(uint32_t ref) { return (ref & kChCliRefKindMask) == kChCliRefNpc; }
bool IsPlayerRef(uint32_t ref) { return (ref & kChCliRefKindMask) == kChCliRefPlayer; }

// The display name is the player-name text with the name as its argument. It is rebuilt on every
// name change and freed when the player has no name.
void SetDisplayName(CPlayer* p) {
    if (!p->name) {
        ChCliStrFree(&p->displayName);
        return;
    }
    const uint16_t* encoded = TextEncodeStringArgs(kPlayerNameText, 7, p->name, 0);
    ChCliStrSet(&p->displayName, reinterpret_cast<const wchar_t*>(encoded));
}

// Index of the agent in the minion list, or count when absent.
uint32_t FindMinion(ChCliContext* c, AgentId agent) {
    bool found;
    // Bisect relies on the minion list being sorted by agent id, which ChCliRecvMinionAdd keeps by
    // inserting at the position bisect reports.
    uint32_t at = ChCliBisect(c->minions, agent, &found);
    return found ? at : c->minions.count;
}

// Every party of a team, while the map is a mission instance.
template <class Visit>
void ForEachTeamParty(uint32_t team, Visit visit) {
    const ChCliLinks& links = ChCliGetLinks();
    // Nothing is visited unless both links are set and missionMap reports 1.
    if (!links.missionMap || links.missionMap() != 1 || !links.teamParty)
        return;
    // Party slots are asked for in order from 0 until the link returns party 0. For example,
    // answers 7, 9, 0 visit parties 7 and 9.
    for (uint32_t i = 0;; ++i) {
        uint32_t party = links.teamParty(team, i);
        if (!party)
            return;
        visit(party);
    }
}

}  // namespace

// ---- The account record ---------------------------------------------------

// The attribute window shows the account's name as a plain text argument,
// which a character below kTextLiteralFirst would end or split.
static bool AccountNameFits(const wchar_t* name, const char* function) {
    return TextIsLiteral(name) ||
           ChCliRefuse(function, "the account's name holds a character below U+%04X", kTextLiteralFirst);
}

bool ChCliRecvAccountCreate(const wchar_t* name, const uint32_t values[6]) {
    ASSERT(name && values);
    ChCliContext* c = ChCliContextGet();
    // Only one record is allowed per context, so a second create is refused and the first record
    // stays as it was.
    if (c->account)
        return ChCliRefuse("ChCliRecvAccountCreate", "the account record exists already");
    if (!AccountNameFits(name, "ChCliRecvAccountCreate"))
        return false;
    // The name field points at the owned copy in text, so rename must reset both together.
    auto* record = static_cast<ChCliAccountRec*>(MEM_ALLOC(sizeof(ChCliAccountRec), kMemZero));
    ChCliStrSet(&record->text, name);
    record->name = record->text;
    MemCopy(record->values, values, sizeof record->values);
    c->account = record;
    FrBroadcast(kChCliEventAccountCreated, record);
    return true;
}

bool ChCliRecvAccountRename(const wchar_t* name) {
    ASSERT(name);
    ChCliAccountRec* record = ChCliContextGet()->account;
    if (!record)
        return ChCliRefuse("ChCliRecvAccountRename", "no account record");
    if (!AccountNameFits(name, "ChCliRecvAccountRename"))
        return false;
    ChCliStrSet(&record->text, name);
    record->name = record->text;
    FrBroadcast(kChCliEventAccountRenamed, record);
    return true;
}

bool ChCliRecvAccountValues(const uint32_t values[6]) {
    ASSERT(values);
    ChCliAccountRec* record = ChCliContextGet()->account;
    if (!record)
        return ChCliRefuse("ChCliRecvAccountValues", "no account record");
    // All six words are replaced, and the name is left alone.
    MemCopy(record->values, values, sizeof record->values);
    FrBroadcast(kChCliEventAccountValues, record);
    return true;
}

const ChCliAccountRec* ChCliGetAccountRecord() { return ChCliContextGet()->account; }

// ---- Players --------------------------------------------------------------

bool ChCliRecvPartyPlayerAgent(uint32_t player, AgentId agent) {
    // Without the link the message is still accepted, and nothing happens.
    if (auto set = ChCliGetLinks().setMemberAgent)
        set(player, agent);
    return true;
}

// A player's name is shown inside the player-name text as a plain text
// argument, which a character below kTextLiteralFirst would end or split.
static bool NameIsLiteral(const wchar_t* name, const char* func) {
    if (TextIsLiteral(name))
        return true;
    return ChCliRefuse(func, "the name holds a character below U+%04X", kTextLiteralFirst);
}

bool ChCliRecvPlayerName(uint32_t player, const wchar_t* name) {
    ASSERT(name);
    if (!NameIsLiteral(name, "ChCliRecvPlayerName"))
        return false;
    // The name is checked before ChCliPlayerAt may grow the table, so a refused name makes no
    // entry.
    CPlayer* p = ChCliPlayerAt(ChCliContextGet(), player, "ChCliRecvPlayerName");
    if (!p)
        return false;
    // A name-only message unbinds the agent and clears every appearance word, so no look from the
    // previous occupant remains.
    p->agent = 0;
    MemZero(p->appearance, sizeof p->appearance);
    ChCliStrSet(&p->name, name);
    SetDisplayName(p);
    return true;
}

bool ChCliRecvPlayer(uint32_t player, AgentId agent, uint32_t appearance, uint32_t secondary, uint32_t flags,
                     uint32_t, const wchar_t* name) {
    ASSERT(name);
    // The agent number is checked before any entry is touched, so an agent number out of range
    // changes nothing.
    if (agent >= kChCliAgentMax)
        return ChCliRefuse("ChCliRecvPlayer", "agent number %u beyond the table's bound %u", agent, kChCliAgentMax);
    if (!NameIsLiteral(name, "ChCliRecvPlayer"))
        return false;
    CPlayer* p = ChCliPlayerAt(ChCliContextGet(), player, "ChCliRecvPlayer");
    if (!p)
        return false;
    // The primary profession is unpacked from the appearance word, while the secondary one arrives
    // directly in the message.
    const uint32_t primary = CharDataAppearanceGet(kAppearanceProfession, appearance);
    p->agent = agent;
    MemZero(p->appearance, sizeof p->appearance);
    // Words written here: 3 is the packed appearance, 4 the flags with kPlayerFlagKnown added, 5
    // the primary profession and 6 the secondary. Every other word stays zero.
    p->appearance[3] = appearance;
    p->appearance[4] = flags | kPlayerFlagKnown;
    p->appearance[5] = primary;
    p->appearance[6] = secondary;
    ChCliStrSet(&p->name, name);
    SetDisplayName(p);
    // Agent 0 means the player has no agent yet, so no view is given professions.
    if (agent)
        AvSetCharProfessions(agent, primary, secondary);
    return true;
}

bool ChCliRecvPlayerLeave(uint32_t player) {
    ChCliContext* c = ChCliContextGet();
    CPlayer* p = ChCliPlayerAt(c, player, "ChCliRecvPlayerLeave");
    if (!p)
        return false;
    // Forgetting the agent also takes it out of the minion list and the parties and clears its
    // agent record.
    if (p->agent)
        ChCliForgetAgent(p->agent);
    // The forget broadcasts, and a receiver may grow the table.
    p = &c->players[player];
    // A player with no leader is on no member list.
    if (p->leader && p->leader < c->players.count)
        PlayerGroupRemoveMember(&c->players[p->leader].group, player);
    wchar_t* name = p->name;
    wchar_t* displayName = p->displayName;
    p->group.members.Free();
    // The entry is zeroed back to its empty state, but the name and display name pointers are put
    // back, so both strings outlive the leave. The member array is freed first and then rebuilt in
    // place, because the zeroing leaves it blank.
    MemZero(p, sizeof *p);
    new (&p->group.members) Array<uint32_t>(64);
    p->name = name;
    p->displayName = displayName;
    return true;
}

bool ChCliRecvPlayerGroup(uint32_t player, uint32_t value) {
    return PlayerGroupSetInfo(player, value, "ChCliRecvPlayerGroup");
}

bool ChCliRecvPlayerLeader(uint32_t player, uint32_t leader) {
    // Both numbers index the table: neither may grow it unless both can.
    const uint32_t highest = player > leader ? player : leader;
    if (highest >= kChCliPlayerMax)
        return ChCliRefuse("ChCliRecvPlayerLeader", "player number %u beyond the table's bound %u", highest,
                           kChCliPlayerMax);
    ChCliContext* c = ChCliContextGet();
    // Reaching the higher number makes both numbers valid indices. For example, player 5 with
    // leader 9 grows the table to cover 9, so both lookups below stay in bounds.
    ChCliPlayerAt(c, highest, "ChCliRecvPlayerLeader");
    CPlayer* p = &c->players[player];
    // An unchanged leader is a no-op and sends no broadcast.
    if (p->leader == leader)
        return true;
    // The player leaves the old leader's member list before joining the new one, so it sits on at
    // most one list. Leader 0 means no leader.
    if (p->leader && p->leader < c->players.count)
        PlayerGroupRemoveMember(&c->players[p->leader].group, player);
    p->leader = leader;
    if (leader)
        PlayerGroupAddMember(&c->players[leader].group, player);
    FrBroadcast(kChCliEventPlayerGroup, player);
    return true;
}

bool ChCliRecvPlayerRank(uint32_t player, uint32_t value) {
    CPlayer* p = ChCliPlayerAt(ChCliContextGet(), player, "ChCliRecvPlayerRank");
    if (!p)
        return false;
    p->rank = value;
    const ChCliPlayerRankEvent event = {player, value};
    FrBroadcast(kChCliEventPlayerRank, &event);
    return true;
}

AgentId ChCliGetPlayerAgentId(uint32_t player) {
    ASSERT(player <= kChCliRefIndexMask);
    // With no context the answer is agent 0.
    ChCliContext* c = ChCliContextFind();
    if (!c)
        return 0;
    CPlayer* p = ChCliPlayerAt(c, player, "ChCliGetPlayerAgentId");
    return p ? p->agent : 0;
}

AgentId ChCliGetControlledAgentId() {
    const ChCliLinks& links = ChCliGetLinks();
    const uint32_t player = links.playerNumber ? links.playerNumber() : 0;
    // A missing link or player number 0 means there is no controlled agent.
    if (!player)
        return 0;
    // The number is the map client's, from the server.
    if (player > kChCliRefIndexMask) {
        ChCliRefuse("ChCliGetControlledAgentId", "player number %u out of range", player);
        return 0;
    }
    return ChCliGetPlayerAgentId(player);
}

// ---- NPCs -----------------------------------------------------------------

bool ChCliRecvNpc(uint32_t npc, const uint32_t words[5], uint32_t byte0, uint32_t byte1, const wchar_t* name) {
    ASSERT(words && name);
    CNpc* n = ChCliNpcAt(ChCliContextGet(), npc, "ChCliRecvNpc");
    if (!n)
        return false;
    // Words 0 to 4 come from the message, 5 and 7 from the two bytes, and 6 is zeroed.
    MemCopy(n->appearance, words, 5 * sizeof(uint32_t));
    n->appearance[5] = byte0;
    n->appearance[6] = 0;
    n->appearance[7] = byte1;
    ChCliStrSet(&n->name, name);
    // The old composite ids are dropped with the old NPC data, and a later composites message
    // supplies new ones.
    n->composites.Free();
    return true;
}

bool ChCliRecvNpcComposites(uint32_t npc, uint32_t count, const uint32_t* ids) {
    ASSERT(ids || !count);
    if (count > 8)
        return ChCliRefuse("ChCliRecvNpcComposites", "%u composite ids, at most 8", count);
    // The ids are the files of the body's parts, named as the body is made:
    // an id that names no file is refused with the message, and the entry
    // keeps the ids it had.
    for (uint32_t i = 0; i < count; ++i)
        if (!ids[i] || ids[i] > kFileIdMax)
            return ChCliRefuse("ChCliRecvNpcComposites", "composite id %u names no file", ids[i]);
    // The entry is fetched only after every id passes, so a refused message keeps the old list and
    // makes no entry.
    CNpc* n = ChCliNpcAt(ChCliContextGet(), npc, "ChCliRecvNpcComposites");
    if (!n)
        return false;
    // Make sizes the list to count, so count 0 leaves it empty.
    n->composites.Make(count);
    for (uint32_t i = 0; i < count; ++i)
        n->composites.data[i] = ids[i];
    return true;
}

// ---- Agents ---------------------------------------------------------------

bool ChCliRecvAgentLevel(AgentId agent, uint32_t level) {
    CAgentRec* r = ChCliAgentRecAt(ChCliContextGet(), agent, "ChCliRecvAgentLevel");
    if (!r)
        return false;
    r->level = level;
    return true;
}

bool ChCliRecvAgentName(AgentId agent, const wchar_t* name) {
    ASSERT(name);
    ChCliContext* c = ChCliContextGet();
    CAgentRec* r = ChCliAgentRecAt(c, agent, "ChCliRecvAgentName");
    if (!r)
        return false;
    // This is computed before the store because ChCliStrSet replaces r->name. A first name always
    // counts as a change.
    const bool changed = !r->name || StrCompareW(r->name, name) != 0;
    ChCliStrSet(&r->name, name);
    if (changed && FindMinion(c, agent) < c->minions.count) {
        // The event points at the stored copy, not the caller's string.
        ChCliAgentNameEvent event = {agent, r->name};
        FrBroadcast(kChCliEventMinionName, &event);
    }
    return true;
}

bool ChCliRecvAgentDisguise(AgentId agent, uint32_t npc) {
    CharBase* record = ChCliCharacterFind(agent, "ChCliRecvAgentDisguise");
    if (!record)
        return false;
    if (!npc) {
        // NPC 0 clears the disguise, so the queries fall back to the record's own key.
        record->overrideRef = 0;
        AvClearDisguise(agent);
        return true;
    }
    if (npc > kChCliRefIndexMask)
        return ChCliRefuse("ChCliRecvAgentDisguise", "NPC number %u out of range", npc);
    // The override is an NPC-kind reference, so the queries below resolve the agent to NPC entry
    // npc.
    record->overrideRef = kChCliRefNpc + npc;
    // The views take the disguise by the NPC's name.
    ChCliContext* c = ChCliContextGet();
    // An NPC not yet in the table gives a null name.
    const wchar_t* name = npc < c->npcs.count ? c->npcs[npc].name : nullptr;
    AvSetDisguise(agent, name);
    return true;
}

bool ChCliRecvAgentRefresh(AgentId agent) {
    // Agent 0 is accepted and ignored.
    if (!agent)
        return true;
    AvRefreshCharModel(agent);
    if (agent == ChCliGetControlledAgentId())
        FrBroadcast(kAvEventCharViewCreated, agent);
    return true;
}

// ---- Minions --------------------------------------------------------------

bool ChCliRecvMinionAvailable(AgentId agent) {
    // The broadcast happens only when the set reports a new member, so a repeated message stays
    // silent.
    if (ChCliSetInsert(&ChCliContextGet()->availableMinions, agent))
        FrBroadcast(kChCliEventMinionAvailable, &agent);
    return true;
}

bool ChCliRecvMinionAdd(AgentId agent, uint32_t team, uint32_t npcRef) {
    ChCliContext* c = ChCliContextGet();
    bool found;
    uint32_t at = ChCliBisect(c->minions, agent, &found);
    // An agent that is already listed keeps its first team and reference.
    if (found)
        return true;
    // Inserting at the bisect position keeps the list sorted by agent id.
    c->minions.Insert(at, CMinion{agent, team, npcRef});
    auto add = ChCliGetLinks().partyAddAgent;
    ForEachTeamParty(team, [&](uint32_t party) {
        if (add)
            add(party, agent);
    });
    return true;
}

bool ChCliRecvAgentForget(AgentId agent) {
    // The bound is checked here because ChCliForgetAgent itself accepts any number.
    if (agent >= kChCliAgentMax)
        return ChCliRefuse("ChCliRecvAgentForget", "agent number %u beyond the table's bound %u", agent,
                           kChCliAgentMax);
    ChCliForgetAgent(agent);
    return true;
}

void ChCliForgetAgent(AgentId agent) {
    ChCliContext* c = ChCliContextGet();
    uint32_t at = FindMinion(c, agent);
    if (at < c->minions.count) {
        const uint32_t team = c->minions[at].team;
        auto remove = ChCliGetLinks().partyRemoveAgent;
        ForEachTeamParty(team, [&](uint32_t party) {
            if (remove)
                remove(party, agent);
        });
        // The index is looked up again because the party callbacks run in between and may change
        // the list, which would make the earlier index stale.
        at = FindMinion(c, agent);
        if (at < c->minions.count)
            c->minions.RemoveAt(at);
    }
    if (agent)
        AvResetCharData(agent);
    // The name is freed before the record is zeroed, otherwise the zeroing would lose the string.
    if (agent < c->agents.count) {
        CAgentRec* r = &c->agents[agent];
        ChCliStrFree(&r->name);
        MemZero(r, sizeof *r);
    }
    // The gone event fires only when the agent was in the available set.
    if (ChCliSetRemove(&c->availableMinions, agent))
        FrBroadcast(kChCliEventMinionGone, &agent);
}

// ---- Queries --------------------------------------------------------------

uint32_t CharCliCharacterEnumCompositeData(AgentId agent, uint32_t* cursor, uint32_t* id) {
    ASSERT(cursor && id);
    CharBase* record = ChCliCharacterFind(agent, "CharCliCharacterEnumCompositeData");
    if (!record)
        return 0;
    // A disguise override takes precedence over the record's own key.
    const uint32_t ref = record->overrideRef ? record->overrideRef : record->key;
    // Player references carry no composite ids, so the enumeration ends at once.
    if (IsPlayerRef(ref))
        return 0;
    if (!IsNpcRef(ref)) {
        ChCliRefuse("CharCliCharacterEnumCompositeData", "agent %u has name reference %08x", agent, ref);
        return 0;
    }
    ChCliContext* c = ChCliContextGet();
    const uint32_t npc = ref & kChCliRefIndexMask;
    if (npc >= c->npcs.count)
        return 0;
    const Array<uint32_t>& ids = c->npcs[npc].composites;
    // The loop resumes at *cursor and skips each id whose bit i modulo 32 is set in compositeMask.
    // For example, ids 10, 20, 30 with mask 2 and cursor 0: the first call gives 10 and sets
    // cursor 1; the next skips index 1, gives 30 and sets cursor 3; the next returns 0.
    for (uint32_t i = *cursor; i < ids.count; ++i) {
        if (record->compositeMask & (1u << (i % 32)))
            continue;
        *id = ids.data[i];
        *cursor = i + 1;
        return 1;
    }
    *cursor = ids.count > *cursor ? ids.count : *cursor;
    return 0;
}

uint32_t ChCliGetAgentModelWord(AgentId agent) {
    CharBase* record = ChCliCharacterFind(agent, "ChCliGetAgentModelWord");
    if (!record)
        return 0;
    ChCliContext* c = ChCliContextGet();
    const uint32_t ref = record->overrideRef ? record->overrideRef : record->key;
    const uint32_t index = ref & kChCliRefIndexMask;
    // A player's model word is its appearance word 2.
    if (IsPlayerRef(ref))
        return index < c->players.count ? c->players[index].appearance[2] : 0;
    if (!IsNpcRef(ref)) {
        ChCliRefuse("ChCliGetAgentModelWord", "agent %u has name reference %08x", agent, ref);
        return 0;
    }
    // A per-agent display word with any of its top eight bits set replaces the NPC's word 2.
    if (agent < c->agents.count && (c->agents[agent].displayWord & 0xFF000000u))
        return c->agents[agent].displayWord;
    return index < c->npcs.count ? c->npcs[index].appearance[2] : 0;
}

uint32_t ChCliGetAgentItemWord(AgentId agent) {
    ChCliContext* c = ChCliContextGet();
    return agent < c->agents.count ? c->agents[agent].itemWord : 0;
}

uint32_t ChCliGetAgentMainItem(AgentId agent) {
    uint32_t type = 0;
    void* user = nullptr;
    // Only agents of type 1 that have user data are read, and that data is taken as their
    // character record.
    if (!AgGetAgentType(agent, &type, &user) || type != 1 || !user)
        return 0;
    const auto* record = static_cast<const CharBase*>(user);
    // Only records of kind kMainItemKind have a main item, held in slot 0.
    return record->kind == kMainItemKind ? record->slots[0] : 0;
}

const uint32_t* ChCliGetRefAppearance(uint32_t ref) {
    ChCliContext* c = ChCliContextGet();
    // The kind bits choose the table and the index bits the entry. An index beyond its table gives
    // nullptr without a refusal.
    const uint32_t index = ref & kChCliRefIndexMask;
    if (IsPlayerRef(ref))
        return index < c->players.count ? c->players[index].appearance : nullptr;
    if (IsNpcRef(ref))
        return index < c->npcs.count ? c->npcs[index].appearance : nullptr;
    ChCliRefuse("ChCliGetRefAppearance", "name reference %08x is of no table", ref);
    return nullptr;
}

const uint32_t* ChCliGetAgentAppearance(AgentId agent) {
    CharBase* record = ChCliCharacterFind(agent, "ChCliGetAgentAppearance");
    if (!record)
        return nullptr;
    // The reference resolves through the disguise when one is set, so a disguised agent reports
    // the NPC's words.
    return ChCliGetRefAppearance(record->overrideRef ? record->overrideRef : record->key);
}

const uint32_t* ChCliGetAgentOwnAppearance(AgentId agent) {
    CharBase* record = ChCliCharacterFind(agent, "ChCliGetAgentOwnAppearance");
    // The record's own key is always used, ignoring any disguise.
    return record ? ChCliGetRefAppearance(record->key) : nullptr;
}
