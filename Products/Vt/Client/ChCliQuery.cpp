#include "ChCliQuery.h"
#include "Array.h"
#include "EdError.h"
#include "Log.h"
#include <cstring>

namespace {

struct Looks {
    uint32_t agent;
    uint32_t appearance[kChCliAppearanceWords];
    uint32_t idCount;
    uint32_t ids[kChCliLooksMaxIds];
};

Array<Looks> s_agents;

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

uint32_t CharCliCharacterEnumCompositeData(uint32_t agent, uint32_t* cursor, uint32_t* id) {
    ASSERT(cursor && id);
    Looks* l = Find(agent);
    if (!l || *cursor >= l->idCount)
        return 0;
    *id = l->ids[(*cursor)++];
    return 1;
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
    l->idCount = idCount;
    if (idCount)
        memcpy(l->ids, ids, idCount * sizeof *ids);
}

void ChCliClearAgentLooks() { s_agents.Free(); }
