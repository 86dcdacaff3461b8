/*
 * Keeps one profession record per agent in the context's array sorted by agent, found by
 * bisection. ChCliProfSet and ChCliProfSetValue create or update a record and broadcast the new
 * values. The getters fall back to kNoProfession or 0 when an agent has no record, and
 * ChCliProfRemoveAgent drops one without a broadcast.
 */
#include "ChCliLocal.h"
#include "FrBroadcast.h"

using namespace ChCli;

// The agents' professions as the server reports them; until a record is
// set an agent has none (11 stands for no profession).

namespace {

constexpr uint32_t kNoProfession = 11;

}  // namespace

const CProfession* ChCliProfFind(AgentId agent) {
    ChCliContext* c = ChCliContextGet();
    bool found;
    uint32_t at = ChCliBisect(c->professions, agent, &found);
    return found ? &c->professions[at] : nullptr;
}

void ChCliProfSet(AgentId agent, uint32_t primary, uint32_t secondary, uint32_t kindFlag) {
    ChCliContext* c = ChCliContextGet();
    bool found;
    uint32_t at = ChCliBisect(c->professions, agent, &found);
    // Setting the professions keeps the bits already held, so bits that arrived first survive; a
    // new record starts them at 0.
    CProfession record = {agent, primary, secondary, 0, kindFlag};
    if (found) {
        record.secondaryBits = c->professions[at].secondaryBits;
        c->professions[at] = record;
    } else {
        c->professions.Insert(at, record);
    }
    const ChCliProfessionsEvent shown = {agent, primary, secondary};
    FrBroadcast(kChCliEventProfessions, &shown);
}

// The bits may come before the professions: the record is made for them,
// with no profession yet.
void ChCliProfSetValue(AgentId agent, uint32_t bits) {
    ChCliContext* c = ChCliContextGet();
    bool found;
    uint32_t at = ChCliBisect(c->professions, agent, &found);
    if (!found)
        c->professions.Insert(at, CProfession{agent, 0, 0, 0, 0});
    c->professions[at].secondaryBits = bits;
    const ChCliProfessionBitsEvent shown = {agent, bits};
    FrBroadcast(kChCliEventProfessionBits, &shown);
}

uint32_t ChCliProfGetSecondaryBits(AgentId agent) {
    const CProfession* p = ChCliProfFind(agent);
    return p ? p->secondaryBits : 0;
}

// Quiet: no broadcast, and an absent agent is no error.
void ChCliProfRemoveAgent(AgentId agent) {
    ChCliContext* c = ChCliContextGet();
    bool found;
    uint32_t at = ChCliBisect(c->professions, agent, &found);
    if (found)
        c->professions.RemoveAt(at);
}

// An agent without a record answers 11, but one made only by ChCliProfSetValue answers 0, the
// value it was inserted with.
uint32_t ChCliProfGetPrimary(AgentId agent) {
    const CProfession* p = ChCliProfFind(agent);
    return p ? p->primary : kNoProfession;
}

uint32_t ChCliProfGetSecondary(AgentId agent) {
    const CProfession* p = ChCliProfFind(agent);
    return p ? p->secondary : kNoProfession;
}

uint32_t ChCliProfGetKindFlag(AgentId agent) {
    const CProfession* p = ChCliProfFind(agent);
    return p ? p->kindFlag : 0;
}

// Example: with no record even profession 11 answers 0, while with a bits-only record profession 0
// answers 1.
uint32_t ChCliProfHas(AgentId agent, uint32_t profession) {
    const CProfession* p = ChCliProfFind(agent);
    return p && (p->primary == profession || p->secondary == profession) ? 1 : 0;
}
