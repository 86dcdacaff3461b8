/*
 * Keeps the client's looks for agents and for name references in two unordered arrays, each
 * searched linearly. An agent entry holds an appearance block, a model word and up to
 * kChCliLooksMaxIds composite ids; a reference entry holds only an appearance block. Setters
 * create an entry the first time they see a key and overwrite it after that. Getters return
 * pointers into the arrays, or 0, and log when the agent or reference is unknown.
 * ChCliClearAgentLooks empties both arrays.
 */
#include "ChCliQuery.h"
#include "Array.h"
#include "EdError.h"
#include "Log.h"
#include <cstring>

namespace {

// Only the first idCount entries of ids are meaningful. Entries past that may keep values from an
// earlier, longer list, but enumeration never reaches them.
struct Looks {
    uint32_t agent;
    uint32_t modelWord;
    uint32_t appearance[kChCliAppearanceWords];
    uint32_t idCount;
    uint32_t ids[kChCliLooksMaxIds];
};

Array<Looks> s_agents;

struct Ref {
    uint32_t ref;
    uint32_t appearance[kChCliAppearanceWords];
};

Array<Ref> s_refs;

// Returns the first entry with this agent. The setters never add a second entry for an agent that
// is already present.
Looks* Find(uint32_t agent) {
    for (Looks& l : s_agents)
        if (l.agent == agent)
            return &l;
    return nullptr;
}

}  // namespace

const uint32_t* ChCliGetAgentAppearance(uint32_t agent) {
    if (Looks* l = Find(agent))
        return l->appearance;
    LogPrintfA(2, "ChCliGetAgentAppearance(): agent %u is not known", agent);
    return nullptr;
}

// The cursor is post-incremented past the id it returns. With idCount 2, cursor 0 gives ids[0] and
// 1, cursor 1 gives ids[1] and 1, and cursor 2 gives 0.
uint32_t CharCliCharacterEnumCompositeData(uint32_t agent, uint32_t* cursor, uint32_t* id) {
    ASSERT(cursor && id);
    Looks* l = Find(agent);
    if (!l || *cursor >= l->idCount)
        return 0;
    *id = l->ids[(*cursor)++];
    return 1;
}

uint32_t ChCliGetAgentModelWord(uint32_t agent) {
    Looks* l = Find(agent);
    return l ? l->modelWord : 0;
}

const uint32_t* ChCliGetRefAppearance(uint32_t ref) {
    for (Ref& r : s_refs)
        if (r.ref == ref)
            return r.appearance;
    LogPrintfA(2, "ChCliGetRefAppearance(): reference %08x is not known", ref);
    return nullptr;
}

// If the agent is new, its entry is zeroed first. Its appearance then reads as all zero and it has
// no composite ids until ChCliSetAgentLooks fills them.
void ChCliSetAgentModelWord(uint32_t agent, uint32_t word) {
    ASSERT(agent);
    Looks* l = Find(agent);
    if (!l) {
        l = s_agents.Grow(1);
        memset(l, 0, sizeof *l);
        l->agent = agent;
    }
    l->modelWord = word;
}

// There is no memset here, because both fields of a new Ref are written at once.
void ChCliSetRefAppearance(uint32_t ref, const uint32_t appearance[kChCliAppearanceWords]) {
    ASSERT(appearance);
    for (Ref& r : s_refs) {
        if (r.ref == ref) {
            memcpy(r.appearance, appearance, sizeof r.appearance);
            return;
        }
    }
    Ref* r = s_refs.Grow(1);
    r->ref = ref;
    memcpy(r->appearance, appearance, sizeof r->appearance);
}

void ChCliSetAgentLooks(uint32_t agent, const uint32_t appearance[kChCliAppearanceWords], uint32_t idCount,
                        const uint32_t* ids) {
    ASSERT(agent && appearance && idCount <= kChCliLooksMaxIds && (ids || !idCount));
    Looks* l = Find(agent);
    if (!l) {
        l = s_agents.Grow(1);
        memset(l, 0, sizeof *l);
        l->agent = agent;
    }
    memcpy(l->appearance, appearance, sizeof l->appearance);
    // Only idCount ids are copied. Slots left over from a longer earlier list are not cleared.
    l->idCount = idCount;
    if (idCount)
        memcpy(l->ids, ids, idCount * sizeof *ids);
}

// Every pointer earlier handed out by the getters points into these arrays.
void ChCliClearAgentLooks() {
    s_agents.Free();
    s_refs.Free();
}
