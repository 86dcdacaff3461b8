#include "ChCliLocal.h"
#include "PyCli.h"
#include "ChCliMorale.h"
#include "ChCliQuery.h"
#include "AvApi.h"
#include "AvManager.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "Prop.h"
#include "SndApi.h"
#include "TextApi.h"
#include <new>
#include "Str.h"
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

using namespace ChCli;

// ---- Strings, sets and refusals -------------------------------------------

void ChCliStrSet(wchar_t** slot, const wchar_t* text) {
    ASSERT(slot);
    if (!text) {
        ChCliStrFree(slot);
        return;
    }
    const uint32_t bytes = StrSizeW(text);
    // The text may be the old string itself: copy before the old one goes.
    auto* copy = static_cast<wchar_t*>(MEM_ALLOC_COPY(text, bytes, 0));
    MemFree(*slot);
    *slot = copy;
}

void ChCliStrFree(wchar_t** slot) {
    MemFree(*slot);
    *slot = nullptr;
}

bool ChCliRefuse(const char* function, const char* format, ...) {
    char what[256];
    va_list args;
    va_start(args, format);
    vsnprintf(what, sizeof what, format, args);
    va_end(args);
    LogPrintfA(2, "ChCliApi: %s(): %s", function, what);
    return false;
}

bool ChCliSetInsert(Array<uint32_t>* set, uint32_t value) {
    bool found;
    uint32_t at = ChCliBisect(*set, value, &found);
    if (found)
        return false;
    set->Insert(at, value);
    return true;
}

bool ChCliSetRemove(Array<uint32_t>* set, uint32_t value) {
    bool found;
    uint32_t at = ChCliBisect(*set, value, &found);
    if (found)
        set->RemoveAt(at);
    return found;
}

// ---- Indexed tables -------------------------------------------------------

namespace {

void FreePlayer(CPlayer* p) {
    ChCliStrFree(&p->displayName);
    ChCliStrFree(&p->name);
    p->group.members.Free();
}

void InitPlayer(CPlayer* p) {
    MemZero(p, sizeof *p);
    new (&p->group.members) Array<uint32_t>(64);
}

void FreeNpc(CNpc* n) {
    ChCliStrFree(&n->name);
    n->composites.Free();
}

void InitNpc(CNpc* n) {
    MemZero(n, sizeof *n);
    new (&n->composites) Array<uint32_t>(8);
}

// Grows an indexed table to index + 1 with fresh entries; null past max.
template <class T>
T* GrowTo(Array<T>* table, uint32_t index, uint32_t max, void (*init)(T*), const char* what, const char* caller) {
    if (index >= max) {
        ChCliRefuse(caller, "%s number %u beyond the table's bound %u", what, index, max);
        return nullptr;
    }
    if (index >= table->count) {
        const uint32_t old = table->count;
        table->Grow(index + 1 - old);
        for (uint32_t i = old; i < table->count; ++i) {
            if (init)
                init(&table->data[i]);
            else
                MemZero(&table->data[i], sizeof(T));
        }
    }
    return &table->data[index];
}

template <class T>
void FreeTable(Array<T>* table, void (*free)(T*)) {
    for (T& entry : *table)
        free(&entry);
    table->Free();
}

void FreeAgentRec(CAgentRec* r) { ChCliStrFree(&r->name); }
void FreeMarker(CMapMarker* m) { ChCliStrFree(&m->label); }
void FreeTitle(CTitle* t) {
    ChCliStrFree(&t->name);
    ChCliStrFree(&t->description);
}
void FreeNote(CNote* n) { ChCliStrFree(&n->text); }
void FreeQuest(CQuest* q) {
    for (wchar_t** s : {&q->name, &q->description, &q->objective, &q->details1, &q->details2})
        ChCliStrFree(s);
}
void FreeObjective(CObjective* o) { ChCliStrFree(&o->text); }
void FreeWeaponSet(CWeaponSet* w) { ChCliStrFree(&w->name); }

}  // namespace

CPlayer* ChCliPlayerAt(ChCliContext* context, uint32_t player, const char* caller) {
    return GrowTo(&context->players, player, kChCliPlayerMax, InitPlayer, "player", caller);
}

CNpc* ChCliNpcAt(ChCliContext* context, uint32_t npc, const char* caller) {
    return GrowTo(&context->npcs, npc, kChCliNpcMax, InitNpc, "NPC", caller);
}

CAgentRec* ChCliAgentRecAt(ChCliContext* context, AgentId agent, const char* caller) {
    return GrowTo<CAgentRec>(&context->agents, agent, kChCliAgentMax, nullptr, "agent", caller);
}

CAgentRec* ChCliGetAgentCache(AgentId agent) {
    return ChCliAgentRecAt(ChCliContextGet(), agent, "ChCliGetAgentCache");
}

CMapMarker* ChCliMarkerAt(ChCliContext* context, uint32_t marker, const char* caller) {
    return GrowTo<CMapMarker>(&context->markers, marker, kChCliMarkerMax, nullptr, "marker", caller);
}

CTitle* ChCliTitleAt(ChCliContext* context, uint32_t title, const char* caller) {
    return GrowTo<CTitle>(&context->titles, title, kChCliTitleMax, nullptr, "title", caller);
}

CNote* ChCliNoteAt(ChCliContext* context, uint32_t note, const char* caller) {
    return GrowTo<CNote>(&context->notes, note, kChCliNoteMax, nullptr, "note", caller);
}

CStateRec* ChCliStateRecAt(ChCliContext* context, AgentId agent, const char* caller) {
    return GrowTo(&context->agentStates, agent, kChCliAgentMax, ChCliStateRecInit, "agent", caller);
}

// ---- Character records ----------------------------------------------------

namespace {

void Unlink(ChCliContext* context, CharBase* record) {
    for (CharBase** at = &context->characters; *at; at = &(*at)->next) {
        if (*at == record) {
            *at = record->next;
            return;
        }
    }
}

void CharacterNotify(const AgNotification* n, int32_t) {
    auto* record = static_cast<CharBase*>(n->user);
    ASSERT(record);
    ASSERT(n->kind == kAgNotifyCreated || n->agent == record->agent);
    ChCliContext* context = ChCliContextFind();
    switch (n->kind) {
    case kAgNotifyCreated:
        if (context)
            CharBaseOnEnter(record);
        return;
    case kAgNotifyServerEvent:
        if (context)
            CharBaseOnControl(record, n->value);
        return;
    case kAgNotifyAllegiance:
        if (context)
            CharBaseOnAllegiance(record);
        return;
    case kAgNotifyMoveArrived:
    case kAgNotifyMoveEndedShort:
        if (context)
            ChCliCharacterTrackDone(record, n->kind, n->value);
        return;
    case kAgNotifyRemoved:
        break;
    default:
        return;
    }
    if (context) {
        CharBaseOnLeave(record);
        Unlink(context, record);
        ChCliAttribRemoveAgent(n->agent);
    }
    record->~CharBase();
    MemFree(record);
}

}  // namespace

void ChCliCharacterCreate(AgentId agent, uint32_t dataWord, AgNotifyCallback* callback, void** user) {
    ASSERT(callback && user);
    ChCliContext* context = ChCliContextGet();
    auto* record = new (MEM_ALLOC(sizeof(CharBase), kMemZero)) CharBase();
    // The character flags the value messages stored before the agent came.
    const uint32_t flags = agent < context->agentStates.count ? context->agentStates[agent].flags : 0;
    CharBaseInit(record, agent, dataWord, flags);
    record->next = context->characters;
    context->characters = record;
    *callback = CharacterNotify;
    *user = record;
}

CharBase* ChCliCharacterFind(AgentId agent, const char* caller) {
    uint32_t type = 0;
    void* user = nullptr;
    if (!agent || !AgGetAgentType(agent, &type, &user) || type != 1 || !user) {
        ChCliRefuse(caller, "agent %u is not a character", agent);
        return nullptr;
    }
    return static_cast<CharBase*>(user);
}

// ---- The context ----------------------------------------------------------

void ChCliContextConstruct(ChCliContext* context) {
    ASSERT(context);
    new (context) ChCliContext();
    context->focus[0] = context->focus[1] = INFINITY;
    context->mapView[0] = context->mapView[1] = INFINITY;
    MemZero(context->attrib.defaults, sizeof context->attrib.defaults);
    MemZero(context->stats, sizeof context->stats);
    // A set made without the agent engine's slot has no agents to type.
    if (PropGet(kPropSlotAgents))
        AgRegisterType(1, ChCliCharacterCreate);
}

void ChCliContextDestruct(ChCliContext* context) {
    ASSERT(context);
    ScoreSamplesFree(context);
    if (context->account) {
        MemFree(context->account->text);
        MemFree(context->account);
        context->account = nullptr;
    }
    // The agent engine's slot goes after this one and delivers nothing more.
    while (CharBase* record = context->characters) {
        context->characters = record->next;
        record->~CharBase();
        MemFree(record);
    }
    FreeTable(&context->notes, FreeNote);
    FreeTable(&context->titles, FreeTitle);
    FreeTable(&context->players, FreePlayer);
    FreeTable(&context->npcs, FreeNpc);
    FreeTable(&context->markers, FreeMarker);
    FreeTable(&context->agents, FreeAgentRec);
    for (HHandle sound : context->sounds)
        HandleClose(sound);
    MemFree(context->guildText);
    FreeTable(&context->objectives, FreeObjective);
    FreeTable(&context->quests, FreeQuest);
    FreeTable(&context->weaponSets, FreeWeaponSet);
    ChCliAttribFreeStore(&context->attrib);
    ChCliSkill::SkillBarTableFree(&context->skills);
    BuffTableFree(&context->buffs);
    PetTableFree(&context->pets);
    ChCliMoraleFree(&context->morale);
    MemFree(context->exploreDownload.data);
    context->~ChCliContext();
}

ChCliContext* ChCliContextCreate() {
    auto* context = static_cast<ChCliContext*>(MEM_ALLOC(sizeof(ChCliContext), kMemZero));
    ChCliContextConstruct(context);
    return context;
}

void ChCliContextDestroy(ChCliContext* context) {
    if (!context)
        return;
    ChCliContextDestruct(context);
    MemFree(context);
}

ChCliContext* ChCliContextFind() { return static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)); }

ChCliContext* ChCliContextGet() {
    ChCliContext* context = ChCliContextFind();
    ASSERT(context);
    return context;
}

void ChCliContextReset() {
    ChCliContext* c = ChCliContextGet();
    if (c->account) {
        MemFree(c->account->text);
        MemFree(c->account);
        c->account = nullptr;
    }
    c->chatText.Free();
    c->dialogText.Free();
    c->entries.Free();
    c->costs.Free();
    MemFree(c->exploreDownload.data);
    c->exploreDownload = {};
    c->locations.Free();
    c->scoreList.Free();
    c->agentStates.Free();
    c->minions.Free();
    FreeTable(&c->weaponSets, FreeWeaponSet);
    FreeTable(&c->quests, FreeQuest);
    c->activeQuest = 0;
    c->displayFlags = 0;
    c->requestedFiles.Free();
    FreeTable(&c->objectives, FreeObjective);
    c->availableMinions.Free();
    c->tagged.Free();
    c->stagedEffectSource = 0;
    c->statRefreshPending = 0;
    c->ownPlayerNumber = 0;
    c->ownCharacter = nullptr;
    c->partyValue = c->value7c = c->value7d = c->valueF3 = 0;
    ChCliStrFree(&c->guildText);
    MemZero(c->lastSentPos, sizeof c->lastSentPos);
    HeroTableFree(c);
    PetTableFree(&c->pets);
    ChCliSkill::SkillBarTableFree(&c->skills);
    ChCliSkill::SkillInventoryFree(&c->skills);
    c->heroEquipment.Free();
    BuffTableFree(&c->buffs);
    MoraleFreeAll();
    c->selectedAgent = 0;
    MemZero(c->stats, sizeof c->stats);
    c->featureFlags = 0;
    FreeTable(&c->agents, FreeAgentRec);
    FreeTable(&c->markers, FreeMarker);
    FreeTable(&c->npcs, FreeNpc);
    FreeTable(&c->players, FreePlayer);
    FreeTable(&c->titles, FreeTitle);
    c->eventValues[0] = c->eventValues[1] = 0;
    // All four faction values and all five staged effect words: a value left
    // from the last map would be read as the new map's until replaced.
    MemZero(c->faction, sizeof c->faction);
    MemZero(c->pendingEffect, sizeof c->pendingEffect);
    ChCliAttribClearAll();
    MemZero(c->attrib.defaults, sizeof c->attrib.defaults);
    c->professions.Free();
    ChCliForgetClickTargets(c);
    c->mapView[0] = c->mapView[1] = INFINITY;
    c->mapViewWords[0] = c->mapViewWords[1] = 0;
    for (HHandle sound : c->sounds) {
        SndStop(sound, 500);
        HandleClose(sound);
    }
    c->sounds.Free();
    ObserverReset(c);
}

// ---- Links and registration -----------------------------------------------

namespace {

// The party client of the same set answers the party calls; a set without
// one (slot 19 empty) has no party to change or ask.
bool HasParty() { return PropGet(kPropSlotParty) != nullptr; }
void PartyAdd(uint32_t party, AgentId agent) {
    if (HasParty())
        PyCliAddMinion(party, agent);
}
void PartyRemove(uint32_t party, AgentId agent) {
    if (HasParty())
        PyCliRemoveMinion(party, agent);
}
void PartyTarget(uint32_t player, AgentId agent) {
    if (HasParty())
        PyCliSetPlayerTarget(player, agent);
}
uint32_t PartyHasPlayer(uint32_t player) {
    return HasParty() && PyCliFindPartyPlayerMember(0, player) ? 1 : 0;
}
uint32_t PartyHasAgent(AgentId agent) {
    return HasParty() && PyCliFindPartyOtherMember(0, agent) ? 1 : 0;
}

const ChCliLinks kNoLinks = {nullptr,   nullptr,     nullptr,        nullptr,       nullptr,
                             PartyAdd,  PartyRemove, PartyTarget,    nullptr,       PartyHasPlayer,
                             PartyHasAgent, nullptr, nullptr};
const ChCliLinks* s_links = &kNoLinks;  // main event context only

AgentId ControlledForViews() { return ChCliGetControlledAgentId(); }
// A set without a character client knows no relations (7).
uint32_t RelationForViews(AgentId agent) { return ChCliContextFind() ? ChCliGetAgentRelation(agent) : 7; }
bool InfoForViews(uint32_t agent, AvMapMarker* out) {
    AgPos at;
    if (!ObserverRecordPlacement(agent, &at))
        return false;
    *out = {at.x, at.y, at.plane, at.reserved};
    return true;
}
const uint32_t* AppearanceForViews(AgentId agent) {
    return ChCliContextFind() ? ChCliGetAgentAppearance(agent) : nullptr;
}

// A character's weapons, for views that re-equip them (after a cinematic).
uint32_t WeaponForViews(AgentId agent, uint32_t hand) {
    uint32_t type = 0;
    void* user = nullptr;
    if (hand > 1 || !ChCliContextFind() || !agent || !AgGetAgentType(agent, &type, &user) || type != 1 || !user)
        return 0;
    return static_cast<CharBase*>(user)->slots[hand];
}

// A character's name on its label and as the owner of a dropped item. The
// names come from the servers: one that is no valid encoded text names
// nothing rather than reach the text layer.
const uint16_t* NameForViews(AgentId agent) {
    if (!ChCliContextFind())
        return nullptr;
    const auto* name = reinterpret_cast<const uint16_t*>(ChCliGetAgentName(agent));
    if (!name || !name[0])
        return nullptr;
    if (!TextIsValid(name)) {
        LogPrintfA(2, "ChCliGetAgentName(): agent %u has a name that is no valid encoded text", agent);
        return nullptr;
    }
    return name;
}
// While the player has a display name of its own, its guild tag stays off
// its label.
const uint16_t* OwnNameForViews() {
    return ChCliContextFind() ? reinterpret_cast<const uint16_t*>(ChCliGetOwnDisplayName()) : nullptr;
}

// Another player's name in a town is darker from rank 2 on.
uint32_t RankForViews(uint32_t player) { return ChCliContextFind() ? ChCliGetPlayerRank(player) : 0; }

// The party check of skill targets: a living member of the own party other
// than the player's own character.
bool PartyForViews(AgentId agent) { return ChCliContextFind() && ChCliIsValidSkillTarget(6, agent); }

void* CreateSlot() { return ChCliContextCreate(); }
void DestroySlot(void* object) { ChCliContextDestroy(static_cast<ChCliContext*>(object)); }

}  // namespace

void ChCliContextRegister() {
    PropRegisterCreate(kPropSlotCharacter, CreateSlot);
    PropRegisterDestroy(kPropSlotCharacter, DestroySlot);
    // The views ask the character client which agent the player controls.
    AvGetGameState().playerAgent = ControlledForViews;
    // A character view colours its name by the agent's relation to the player.
    AvGetGameState().allegiance = RelationForViews;
    // Observing an agent known only by its info record follows the record.
    AvGetGameState().mapMarker = InfoForViews;
    // The selection leaves alone characters whose appearance says so.
    AvGetGameState().agentAppearance = AppearanceForViews;
    AvGetGameState().agentWeapon = WeaponForViews;
    AvGetGameState().agentName = NameForViews;
    AvGetGameState().ownDisplayName = OwnNameForViews;
    AvGetGameState().playerRank = RankForViews;
    // On an explorable map the views also mark whom the party check accepts.
    AvGetGameState().partyAccepts = PartyForViews;
}

static const bool s_registered = [] {
    ChCliContextRegister();
    return true;
}();

void ChCliSetLinks(const ChCliLinks* links) {
    (void)s_registered;
    s_links = links ? links : &kNoLinks;
}

const ChCliLinks& ChCliGetLinks() { return *s_links; }

namespace {

const ChCliViewHooks kNoViewHooks = {};
const ChCliViewHooks* s_viewHooks = &kNoViewHooks;  // main event context only

}  // namespace

void ChCliSetViewHooks(const ChCliViewHooks* hooks) { s_viewHooks = hooks ? hooks : &kNoViewHooks; }

const ChCliViewHooks& ChCliGetViewHooks() { return *s_viewHooks; }
