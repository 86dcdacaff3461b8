#include "Agent.h"
#include "CiCliLocal.h"
#include "EdError.h"
#include "Prop.h"

// The cinematic agent: the one agent of type 5 in the world.
static constexpr uint32_t kCinematicAgentType = 5;

static CiCliContext* Context() {
    return static_cast<CiCliContext*>(PropGet(kPropSlotCinematic));
}

static void Notify(const AgNotification* n, int32_t) {
    ASSERT(n);
    CiCliContext* c = Context();
    if (!c)
        return;
    if (n->kind == kAgNotifyCreated)
        c->agent = n->agent;
    else if (n->kind == kAgNotifyRemoved && c->agent == n->agent)
        c->agent = 0;
}

static void Create(AgentId agent, uint32_t, AgNotifyCallback* callback, void** user) {
    ASSERT(callback && user);
    if (CiCliContext* c = Context())
        c->agent = agent;
    *callback = Notify;
    *user = nullptr;
}

void CiCliAgentRegister() {
    // A set made without the agent engine's slot has no agents to type.
    if (PropGet(kPropSlotAgents))
        AgRegisterType(kCinematicAgentType, Create);
}

uint32_t CiCliGetCinematicAgent() {
    CiCliContext* c = Context();
    return c ? c->agent : 0;
}
