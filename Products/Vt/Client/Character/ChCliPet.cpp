/*
 * Keeps the context's pet table, sorted by agent, and tells listeners of each change. PetAdd
 * inserts at the place Find's bisection reports, which keeps that order. PetRemove, PetRename and
 * the two setters broadcast after changing a record, while PetRemoveAgent drops one silently.
 * PetNext and PetFind hand out copies whose name is the table's own block, so a copy's name lasts
 * only until that pet is renamed or removed.
 */
#include "ChCliHero.h"
#include "ChCliLocal.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "Log.h"
#include "Mem.h"
#include "Str.h"

using namespace ChCli;

// The pets, sorted by agent. Each record owns its name, a heap block
// sized to the text; a rename reallocates it.

namespace {

Array<PetRecord>& Table() { return ChCliContextGet()->pets; }

// Returns the record or null; at gets the bisection index either way, which for a missing agent is
// where it would be inserted.
PetRecord* Find(AgentId agent, uint32_t* at = nullptr) {
    Array<PetRecord>& table = Table();
    bool found;
    const uint32_t i = ChCliBisect(table, agent, &found);
    if (at)
        *at = i;
    return found ? &table[i] : nullptr;
}

// A copy of at most kChCliPetNameChars - 1 characters, terminated.
wchar_t* CopyName(wchar_t* block, const wchar_t* name) {
    uint32_t n = 0;
    while (name[n] && n + 1 < kChCliPetNameChars)
        ++n;
    // PetAdd passes a null block and a rename the old one; with a limit L, a longer name keeps its
    // first L - 1 characters.
    block = static_cast<wchar_t*>(MEM_REALLOC(block, (n + 1) * sizeof(wchar_t), 0));
    MemCopy(block, name, n * sizeof(wchar_t));
    block[n] = 0;
    return block;
}

void Remove(uint32_t at) {
    Array<PetRecord>& table = Table();
    MemFree(table[at].name);
    table.RemoveAt(at);
}

}  // namespace

void PetAdd(AgentId agent, AgentId owner, const wchar_t* name, uint32_t valueA, uint32_t valueB, uint32_t aiMode) {
    ASSERT(name);
    uint32_t at;
    // A duplicate agent is logged and ignored, leaving the first record and its name as they were.
    if (Find(agent, &at)) {
        LogPrintfA(2, "PetAdd (agent %d, aiMode %d): Pet already added", int(agent), int(aiMode));
        return;
    }
    const PetRecord record = {agent, owner, CopyName(nullptr, name), valueA, valueB, aiMode, 0};
    Table().Insert(at, record);
    const ChCliPetModeEvent event = {agent, aiMode};
    FrBroadcast(kChCliEventPetAdded, &event);
}

void PetRemove(AgentId agent) {
    uint32_t at;
    if (!Find(agent, &at)) {
        LogPrintfA(2, "PetRemove (agent %d): Pet not added", int(agent));
        return;
    }
    Remove(at);
    FrBroadcast(kChCliEventPetRemoved, agent);
}

// Unlike PetRemove, an absent agent is no error and nothing is broadcast.
void PetRemoveAgent(AgentId agent) {
    uint32_t at;
    if (Find(agent, &at))
        Remove(at);
}

void PetRename(AgentId agent, const wchar_t* name) {
    ASSERT(name);
    PetRecord* pet = Find(agent);
    if (!pet) {
        LogPrintfA(2, "PetRename (agent %d): Pet data not reported", int(agent));
        return;
    }
    pet->name = CopyName(pet->name, name);
    FrBroadcast(kChCliEventPetRenamed, agent);
}

// The pet's half of the companion messages: a table without the agent is
// passed over silently.
void ChCliPetSetAiMode(AgentId agent, uint32_t aiMode) {
    PetRecord* pet = Find(agent);
    if (!pet)
        return;
    pet->aiMode = aiMode;
    const ChCliPetModeEvent event = {agent, aiMode};
    FrBroadcast(kChCliEventPetAiMode, &event);
}

void ChCliPetSetTarget(AgentId agent, AgentId target) {
    PetRecord* pet = Find(agent);
    if (!pet)
        return;
    pet->target = target;
    // The target travels in the mode field of the shared event type.
    const ChCliPetModeEvent event = {agent, target};
    FrBroadcast(kChCliEventPetTarget, &event);
}

// Walks the table by index from *cursor, which starts at 0; an add or remove between calls moves
// later records one place, so a pet can be skipped or seen twice.
uint32_t PetNext(uint32_t* cursor, PetRecord* copy) {
    ASSERT(cursor && copy);
    const Array<PetRecord>& table = Table();
    if (*cursor >= table.count)
        return 0;
    *copy = table[(*cursor)++];
    return 1;
}

uint32_t PetFind(AgentId agent, PetRecord* copy) {
    ASSERT(copy);
    const PetRecord* pet = Find(agent);
    if (!pet)
        return 0;
    *copy = *pet;
    return 1;
}

// Frees each record's name and then the array, for whichever table is passed.
void PetTableFree(Array<PetRecord>* table) {
    ASSERT(table);
    for (PetRecord& pet : *table)
        MemFree(pet.name);
    table->Free();
}
