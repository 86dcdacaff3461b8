#include "AvChar.h"
#include "EdError.h"
#include "FrPayload.h"
#include <algorithm>
#include <bit>
#include <new>

// The effect queue of a character view: what the server says happened to
// a character runs in order, and an effect caused by another character's
// action waits for that action's impact. The record takes every value at
// once; the view is at most one cause behind it. The view runs the state
// changes itself; the other effect types belong to the effects module.

using EffectChar = IAgentView::EffectChar;
using ActionChar = IAgentView::ActionChar;
using CCharData = IAgentView::CCharData;

namespace {

AvCharPlugins& P() { return AvCharGetPlugins(); }

void Free(EffectChar* e) {
    ListUnlink(&e->causeLink);
    ListUnlink(&e->queueLink);
    AvEffectFree(e);
}

void Announce(AgentId agent, uint32_t state, uint32_t changed) {
    const AvCharStateEvent e{agent, state & kAvStateAnnounced, changed & kAvStateAnnounced};
    FrBroadcast(kAvEventCharState, &e);
}

// A change (float bits) from the shown value, clamped; the change that
// applied. frozen: nothing changes.
float ApplyChange(CCharData::Bar* b, uint32_t bits, bool frozen) {
    if (frozen)
        return 0;
    const float shown = std::min(b->current, b->cap);
    const float next = std::clamp(shown + std::bit_cast<float>(bits), 0.0f, 1.0f);
    // NaN from the server leaves the value as it was.
    if (!(next == next))
        return 0;
    b->current = next;
    return next - shown;
}

void ZeroBars(CCharData* d) {
    for (CCharData::Bar* b : {&d->energy, &d->health}) {
        b->current = 0;
        b->currentRate = 0;
    }
}

}  // namespace

EffectChar* AvCharQueueEffect(AvCharView* v, uint32_t type) {
    ASSERT(v);
    auto* e = new (AvEffectAlloc(sizeof(EffectChar))) EffectChar{};
    ListLinkConstruct(&e->queueLink, LIST_OFFSET(EffectChar, queueLink));
    ListLinkConstruct(&e->causeLink, LIST_OFFSET(EffectChar, causeLink));
    e->type = type;
    e->agent = v->agentId;
    ListInsert(&v->effects, e, kListBefore, nullptr);
    // The last action that may carry effects causes this one while it is
    // still in its view's queue.
    AgentId agent = 0;
    uint32_t sourceType = 0;
    if (AvCharGetEffectSource(&agent, &sourceType)) {
        if (AvCharView* source = AvCharOf(AvGetCharView(agent))) {
            if (ActionChar* cause = AvCharFindQueuedAction(source, sourceType)) {
                e->cause = cause;
                ListInsert(&cause->dependents, e, kListBefore, nullptr);
            }
        }
    }
    return e;
}

void AvCharQueueStateNow(AvCharView* v, uint32_t state) {
    AvCharQueueEffect(v, 17)->payload[0] = state;
    // Lying dead or standing shows at once; the rest waits its turn.
    if (state & kAvStateDead)
        v->charFlags |= kAvCharDead;
    else
        v->charFlags &= ~kAvCharDead;
    AvViewSetGroundAlign(v, (state & kAvStateDead) != 0);
}

void AvCharQueueState(AvCharView* v, uint32_t state) { AvCharQueueEffect(v, 18)->payload[0] = state; }

void AvCharEffectPayload(uint32_t type, const uint32_t words[4], uint32_t payload[6]) {
    ASSERT(words && payload);
    for (uint32_t i = 0; i < 6; ++i)
        payload[i] = 0;
    switch (type) {
    case 2:
        // Source, change, skill, flags; the applied change comes later.
        payload[0] = words[0];
        payload[1] = words[1];
        payload[3] = words[2];
        payload[4] = words[3];
        return;
    case 11:
        // Source, change, skill, and the bar in bit 0 of the flag word.
        payload[0] = words[0];
        payload[1] = words[3] & 1;
        payload[2] = words[1];
        payload[4] = words[2];
        payload[5] = words[3] >> 1;
        return;
    default:
        for (uint32_t i = 0; i < 4; ++i)
            payload[i] = words[i];
        return;
    }
}

void AvCharRecordEffect(AgentId agent, uint32_t type, uint32_t payload[6], bool announce) {
    ASSERT(payload);
    CCharData* d = AvCharGetData(agent);
    if (!d)
        return;
    const uint32_t old = d->state;
    switch (type) {
    case 2:
        payload[2] = std::bit_cast<uint32_t>(ApplyChange(&d->health, payload[1], payload[4] & 0x2));
        return;
    case 6:
        d->level = uint8_t(payload[0]);
        return;
    case 11:
        payload[3] = std::bit_cast<uint32_t>(ApplyChange(payload[1] ? &d->health : &d->energy, payload[2], false));
        return;
    case 12: {
        CCharData::Bar& b = payload[0] ? d->health : d->energy;
        b.cap = std::bit_cast<float>(payload[1]);
        b.capRate = std::bit_cast<float>(payload[2]);
        return;
    }
    case 14: {
        CCharData::Bar& b = payload[0] ? d->health : d->energy;
        AvCharSetBarMaximum(&b, payload[1], (d->state & kAvStateDead) != 0);
        // Towns and outposts keep everyone whole.
        if (AvMapGetMissionMap() == 0)
            b.current = 1.0f;
        return;
    }
    case 15:
        (payload[0] ? d->health : d->energy).currentRate = std::bit_cast<float>(payload[1]);
        return;
    case 16:
        ApplyChange(&d->energy, payload[1], false);
        return;
    case 17:
        d->state = payload[0];
        if (d->state & kAvStateDead)
            ZeroBars(d);
        if (announce)
            Announce(agent, d->state, kAvStateAnnounced);
        return;
    case 18:
        d->state = payload[0];
        if ((d->state & kAvStateDead) && !(old & kAvStateDead))
            ZeroBars(d);
        if (announce && ((old ^ d->state) & kAvStateAnnounced))
            Announce(agent, d->state, old ^ d->state);
        return;
    default:
        if (P().recordEffect)
            P().recordEffect(agent, type, payload);
        return;
    }
}

// ---- Effects the API queues by name --------------------------------------------

void AvCharApplyEventByte(AvCharView* v, uint32_t value) {
    ASSERT(v);
    v->eventByte = uint8_t(value);
    const AvCharValueEvent e{v->agentId, value};
    FrBroadcast(kAvEventCharEventByte, &e);
}

void AvCharSetEventByte(AvCharView* v, uint32_t value) {
    ASSERT(v);
    // Only the latest value matters: one still waiting is dropped.
    for (auto* e = ListFirstAs<EffectChar>(&v->effects); e; e = ListNextAs<EffectChar>(&v->effects, e)) {
        if (e->type == 3) {
            Free(e);
            break;
        }
    }
    if (value == 0) {
        AvCharApplyEventByte(v, 0);
        return;
    }
    AvCharQueueEffect(v, 3)->payload[0] = value;
}

void AvCharQueueGroundEffect(const AgPos& at, AgentId agent, uint32_t effect, uint32_t seconds, uint32_t tint) {
    AvCharView* v = AvCharGetDefaultView();
    if (!v)
        return;
    EffectChar* e = AvCharQueueEffect(v, 10);
    e->payload[0] = agent;
    e->payload[1] = effect;
    e->payload[2] = std::bit_cast<uint32_t>(at.x);
    e->payload[3] = std::bit_cast<uint32_t>(at.y);
    e->payload[4] = (at.plane & 0xFFFF) | std::min<uint32_t>(seconds, 255) << 16 | (tint & 0xFF) << 24;
    if (!e->cause)
        AvCharRunEffect(v, e);
}

void AvCharRunEffect(AvCharView* v, EffectChar* e) {
    ASSERT(v && e);
    switch (e->type) {
    case 17:
    case 18:
        AvCharSetState(v, e->payload[0]);
        break;
    default:
        if (P().runEffect)
            P().runEffect(v, e);
        break;
    }
    Free(e);
}

void AvCharProcessEffects(AvCharView* v) {
    ASSERT(v);
    while (auto* e = ListFirstAs<EffectChar>(&v->effects)) {
        if (e->cause)
            return;
        AvCharRunEffect(v, e);
    }
    // Nothing waits: the bars show what the record holds.
    if (const CCharData* d = v->persistent) {
        v->current.energy.current = std::min(d->energy.current, d->energy.cap);
        v->current.health.current = std::min(d->health.current, d->health.cap);
    }
}

void AvCharRunEffectsUpTo(AvCharView* v, EffectChar* effect) {
    ASSERT(v && effect && effect->agent == v->agentId);
    // A blow that fells its victim makes it fall, not flinch. The fall
    // may follow the damage it ends, from the same cause: those effects
    // count too, though they run later.
    EffectChar* damage = nullptr;
    bool felled = false;
    bool past = false;
    for (auto* e = ListFirstAs<EffectChar>(&v->effects); e; e = ListNextAs<EffectChar>(&v->effects, e)) {
        if (past && (!effect->cause || e->cause != effect->cause))
            continue;
        if (e->type == 2 && !past)
            damage = e;
        else if ((e->type == 18 && (e->payload[0] & kAvStateDead)) || e->type == 19)
            felled = true;
        if (e == effect)
            past = true;
    }
    if (damage && felled)
        damage->payload[4] |= 0x10000;
    for (;;) {
        EffectChar* head = ListFirstAs<EffectChar>(&v->effects);
        ASSERT(head);
        const bool last = head == effect;
        AvCharRunEffect(v, head);
        if (last)
            return;
    }
}

void AvCharApplyActionEffects(AvCharView* v, ActionChar* a) {
    ASSERT(v && a);
    while (auto* e = ListFirstAs<EffectChar>(&a->dependents)) {
        AvCharView* target = e->agent ? AvCharOf(AvGetCharView(e->agent)) : AvCharGetDefaultView();
        if (!target) {
            Free(e);
            continue;
        }
        AvCharRunEffectsUpTo(target, e);
        AvCharProcessEffects(target);
    }
}

void AvCharRunAllEffects(AvCharView* v) {
    ASSERT(v);
    while (auto* e = ListFirstAs<EffectChar>(&v->effects))
        AvCharRunEffect(v, e);
}

void AvCharFreeEffects(AvCharView* v) {
    ASSERT(v);
    while (auto* e = ListFirstAs<EffectChar>(&v->effects))
        Free(e);
}
