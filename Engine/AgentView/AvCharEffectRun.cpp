#include "AvChar.h"
#include "AvCharEffectRun.h"
#include "AvCharAnim.h"
#include <cstring>
#include "AvUtil.h"
#include "ConstEffect.h"
#include "EdError.h"

// The effects the character view hands on (all but its own state types),
// as far as the modules they need are there.

namespace {

AvCharPlugins& P() { return AvCharGetPlugins(); }

}  // namespace

void AvCharRunAura(AvCharView* v, const IAgentView::EffectChar* e) {
    ASSERT(v && e && e->type == 0);
    const uint32_t aura = e->payload[0];
    const bool on = e->payload[1] != 0;
    // The id is the server's: one past the table would reach its assertion.
    if (aura >= kConstAuraCount) {
        AvLogPrintf(2, "AvCharRunAura: agent %u has no aura %u (ids stop at %u); nothing attached", v->agentId, aura,
                    kConstAuraCount - 1);
        return;
    }
    if (on) {
        if (P().attach)
            P().attach(v, 1, aura, ConstAuraGet(aura)->fileId, v->PickRadius() / 14.0f, 0);
    } else if (P().detach) {
        P().detach(v, 1, aura);
    }
}

void AvCharRunOwnEffect(AvCharView* v, IAgentView::EffectChar* e) {
    ASSERT(v && e);
    switch (e->type) {
    case 0:
        AvCharRunAura(v, e);
        break;
    case 19: {
        float seconds;
        memcpy(&seconds, &e->payload[0], 4);
        AvCharRunKnockDown(v, seconds);
        break;
    }
    default:
        break;
    }
}
