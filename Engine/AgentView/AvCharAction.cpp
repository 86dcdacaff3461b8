#include "AvChar.h"
#include "EdError.h"
#include "Log.h"
#include <bit>
#include <cmath>
#include <iterator>
#include <new>

// The queue of a character's actions: the server's reports arrive in
// bursts and ahead of the moment they should be seen, so each view plays
// its actions in order, an action starting only when the animation of the
// one before allows it, and the effects an action carries wait for its
// impact. One list of every queued action of every view, in arrival order,
// holds the deferred callbacks that wait for all earlier actions.

using ActionChar = IAgentView::ActionChar;
using EffectChar = IAgentView::EffectChar;
using CTrigger = IAgentView::CTrigger;

namespace {

// Bit 1 (0x2): starts by waiting for a trigger; bit 2 (0x4): for the
// second-impact trigger; bit 4 (0x10): for the impact rather than the
// release.
constexpr uint32_t kActionFlags[kAvActionTypes] = {
    0x12, 0x4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2, 0, 0, 0, 0, 0, 0x12, 0x4, 0, 0, 0, 0x2, 0, 0, 0, 0, 0,
};
static_assert(std::size(kActionFlags) == kAvActionTypes);
constexpr uint32_t kWaits = 0x6;

// What queuing a type does to the effect source: set it, clear it, leave it.
enum Source : uint8_t { kSet, kClear, kLeave, kUnused };
constexpr Source kSource[kAvActionTypes] = {
    kSet,   kSet,   kLeave, kClear, kUnused, kClear,  kClear, kClear, kClear, kClear,
    kUnused, kSet,  kSet,   kClear, kUnused, kClear,  kLeave, kSet,   kSet,   kLeave,
    kUnused, kClear, kSet,  kLeave, kLeave,  kClear,  kUnused, kClear,
};
static_assert(std::size(kSource) == kAvActionTypes);

constexpr double kDrainAge = 2.0;
constexpr double kCongestedAge = 6.0;
constexpr double kDrainStep = 0.05;
constexpr double kSharedCongestion = 5.0;
constexpr double kSharedGrace = 30.0;
constexpr uint32_t kMaxDispatch = 500;
constexpr uint32_t kMaxFlushRounds = 100;

List s_global{LIST_OFFSET(ActionChar, globalLink)};

struct {
    bool set = false;
    AgentId agent = 0;
    uint32_t type = 0;
} s_source;

bool s_dual = false;
float s_pendingCast = INFINITY;

AvCharPlugins& P() { return AvCharGetPlugins(); }

ActionChar* NewAction(uint32_t type, AgentId agent) {
    auto* a = new (AvActionAlloc(sizeof(ActionChar))) ActionChar{};
    ListLinkConstruct(&a->triggerLink, LIST_OFFSET(ActionChar, triggerLink));
    ListLinkConstruct(&a->queueLink, LIST_OFFSET(ActionChar, queueLink));
    ListLinkConstruct(&a->globalLink, LIST_OFFSET(ActionChar, globalLink));
    ListInit(&a->dependents, LIST_OFFSET(EffectChar, causeLink));
    a->type = type;
    a->agent = agent;
    a->time = float(AvClockNow());
    return a;
}

// Deferred callbacks at the head of the list run once every action queued
// before them has gone; each leaves the list before it runs, so one that
// queues or defers again sees the list as it now is.
void RunHeadCallbacks() {
    while (auto* a = ListFirstAs<ActionChar>(&s_global)) {
        if (a->type != kAvActionDefer)
            return;
        const AvCharCallback callback = a->callback;
        const uintptr_t user = a->user;
        ListUnlink(&a->globalLink);
        AvActionFree(a);
        callback(user);
    }
}

float AsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t AsBits(float value) { return std::bit_cast<uint32_t>(value); }

ActionChar* Queue(AvCharView* v, uint32_t type) {
    ActionChar* a = AvCharQueueAction(v, type);
    switch (kSource[type]) {
    case kSet:
        s_source = {true, v->agentId, type};
        break;
    case kClear:
        s_source.set = false;
        break;
    default:
        break;
    }
    return a;
}

// The off hand is the next attack's or activation's only.
uint32_t TakeDual() {
    const uint32_t dual = s_dual ? 1 : 0;
    s_dual = false;
    return dual;
}

void MoveToActive(AvCharView* v, ActionChar* a) { ListInsert(&v->activeActions, a, kListBefore, nullptr); }

void WaitForTrigger(AvCharView* v, ActionChar* a) {
    const uint32_t flags = kActionFlags[a->type];
    const uint32_t kind = (flags & 0x4) ? kAvTrigSecondImpact : (flags & 0x10) ? kAvTrigImpact : kAvTrigRelease;
    CTrigger* t = AvCharFindTrigger(v, kind);
    if (!t)
        t = AvCharStartTrigger(v, 0, kind, 0, 0);
    ListInsert(&t->waiting, a, kListBefore, nullptr);
    AvCharEnterCombat(v);
    MoveToActive(v, a);
    v->animBits |= kAvAnimBusy;
}

// A hit by a projectile waits for the projectile's trigger, outside the
// shared list: later actions of other views need not wait for its flight.
void WaitForProjectile(AvCharView* v, ActionChar* a) {
    MoveToActive(v, a);
    ListUnlink(&a->globalLink);
    RunHeadCallbacks();
    CTrigger* t = nullptr;
    for (auto* it = ListFirstAs<CTrigger>(&v->triggers); it; it = ListNextAs<CTrigger>(&v->triggers, it)) {
        if (it->kind == kAvTrigProjectile && it->user1 == a->payload[0]) {
            t = it;
            break;
        }
    }
    if (!t)
        t = AvCharStartTrigger(v, 0, kAvTrigProjectile, a->payload[0], 0);
    ListInsert(&t->waiting, a, kListBefore, nullptr);
}

void Begin(AvCharView* v, ActionChar* a) {
    switch (a->type) {
    case 0:
    case 1:
    case 11:
    case 17:
    case 18:
    case 22: WaitForTrigger(v, a); return;
    case 12: WaitForProjectile(v, a); return;
    case 2:
    case 19: AvCharEndActivation(v, a); return;
    case 3: AvCharBeginAttack(v, a); return;
    case 5: AvCharBeginEmote(v, a); return;
    case 6: AvCharBeginCheer(v, a); return;
    case 7:
    case 8: AvCharBeginKeyed(v, a); return;
    case 9:
        if (P().equip)
            P().equip(v, a->payload[0], a->payload[1]);
        AvCharFinishAction(v, a);
        return;
    case 13: AvCharBeginPickUp(v, a); return;
    case 15:
        if (P().refreshComposite)
            P().refreshComposite(v);
        AvCharFinishAction(v, a);
        return;
    case 21: AvCharBeginActivation(v, a); return;
    case 23: AvCharEndCast(v, a); return;
    case 24:
        s_pendingCast = AsFloat(a->payload[0]);
        AvCharFinishAction(v, a);
        return;
    case 25: AvCharBeginCast(v, a); return;
    case 27:
        if (P().setWeapons)
            P().setWeapons(v, a->payload[0]);
        AvCharFinishAction(v, a);
        return;
    default:
        // Deferred callbacks never enter a view's queue, and every queue
        // operation names a type of the table.
        ASSERT(!"AvCharProcessActions(): an action of a type outside the table");
    }
}

}  // namespace

// ---- Queuing ------------------------------------------------------------------------

ActionChar* AvCharQueueAction(AvCharView* v, uint32_t type) {
    ASSERT(v);
    // Each queue operation fixes its own type: one outside the table is ours.
    ASSERT(type < kAvActionTypes && kSource[type] != kUnused && type != kAvActionDefer);
    ActionChar* a = NewAction(type, v->agentId);
    ListInsert(&v->actionQueue, a, kListBefore, nullptr);
    ListInsert(&s_global, a, kListBefore, nullptr);
    return a;
}

void AvCharQueueImpactAction(AvCharView* v) { Queue(v, 0); }
void AvCharQueueSecondImpactAction(AvCharView* v) { Queue(v, 1); }
void AvCharQueueActionEnd(AvCharView* v) { Queue(v, 2); }

void AvCharQueueAttack(AvCharView* v, AgentId target, uint32_t flags) {
    ActionChar* a = Queue(v, 3);
    a->payload[0] = target;
    a->payload[2] = flags;
    a->payload[3] = TakeDual();
}

void AvCharQueueEmote(AvCharView* v, uint32_t key, uint32_t flags, uint32_t variant) {
    ActionChar* a = Queue(v, 5);
    a->payload[0] = key;
    a->payload[1] = flags;
    a->payload[2] = variant;
}

void AvCharQueueCheer(AvCharView* v, uint32_t level) { Queue(v, 6)->payload[1] = level; }

void AvCharQueueKeyedEffect(AvCharView* v, uint32_t key, uint32_t level) {
    ActionChar* a = Queue(v, 7);
    a->payload[0] = key;
    a->payload[1] = level;
}

void AvCharQueueKeyedBonus(AvCharView* v, uint32_t key, uint32_t level) {
    ActionChar* a = Queue(v, 8);
    a->payload[0] = key;
    a->payload[1] = level;
}

void AvCharQueueEquip(AvCharView* v, uint32_t hand, uint32_t item) {
    ActionChar* a = Queue(v, 9);
    a->payload[0] = hand;
    a->payload[1] = item;
}

void AvCharQueueProjectile(AvCharView* v, uint32_t key, float flightTime, uint32_t effect, float x, float y,
                           uint32_t plane) {
    ActionChar* a = Queue(v, 11);
    a->payload[0] = key;
    a->payload[1] = AsBits(flightTime);
    a->payload[2] = effect;
    a->payload[3] = AsBits(x);
    a->payload[4] = AsBits(y);
    a->payload[5] = plane;
}

void AvCharQueueProjectileHit(AgentId shooter, uint32_t key, uint32_t item) {
    AvCharView* v = AvCharOf(AvGetCharView(shooter));
    ActionChar* a;
    if (v) {
        a = Queue(v, 12);
    } else {
        // Shots of gadgets and of agents gone: the default view plays the
        // hit, and no effect can be tied to it.
        v = AvCharGetDefaultView();
        if (!v)
            return;
        a = AvCharQueueAction(v, 12);
        s_source.set = false;
    }
    a->payload[0] = key;
    a->payload[1] = item;
}

void AvCharQueuePickUp(AvCharView* v, uint32_t value) { Queue(v, 13)->payload[0] = value; }
void AvCharQueueCompositeRefresh(AvCharView* v) { Queue(v, 15); }
void AvCharQueueSkillImpact(AvCharView* v) { Queue(v, 17); }
void AvCharQueueSkillSecondImpact(AvCharView* v) { Queue(v, 18); }
void AvCharQueueSkillEnd(AvCharView* v) { Queue(v, 19); }

void AvCharQueueSkillActivation(AvCharView* v, AgentId target, uint32_t skill) {
    ActionChar* a = Queue(v, 21);
    a->payload[0] = target;
    a->payload[2] = skill & 0xFFFF;
    a->payload[3] = TakeDual();
}

void AvCharQueueSkillRelease(AvCharView* v) { Queue(v, 22); }
void AvCharQueueSkillInterrupt(AvCharView* v) { Queue(v, 23); }
void AvCharQueueCastTime(AvCharView* v, float seconds) { Queue(v, 24)->payload[0] = AsBits(seconds); }

void AvCharQueueSkillCast(AvCharView* v, AgentId target, uint32_t skill) {
    ActionChar* a = Queue(v, 25);
    a->payload[0] = target;
    a->payload[1] = skill;
}

void AvCharQueueWeapons(AvCharView* v, uint32_t items) { Queue(v, 27)->payload[0] = items; }

void AvCharSetDualFlag() { s_dual = true; }

void AvCharDefer(AvCharCallback callback, uintptr_t user) {
    ASSERT(callback);
    if (ListEmpty(&s_global)) {
        callback(user);
        return;
    }
    ActionChar* a = NewAction(kAvActionDefer, 0);
    a->callback = callback;
    a->user = user;
    ListInsert(&s_global, a, kListBefore, nullptr);
}

void AvCharFreeDeferred() {
    for (auto* a = ListFirstAs<ActionChar>(&s_global); a;) {
        auto* next = ListNextAs<ActionChar>(&s_global, a);
        if (a->type == kAvActionDefer) {
            ListUnlink(&a->globalLink);
            AvActionFree(a);
        }
        a = next;
    }
    s_source.set = false;
    s_dual = false;
    s_pendingCast = INFINITY;
}

// ---- Finishing -------------------------------------------------------------------------

void AvCharFreeAction(ActionChar* a) {
    ASSERT(a && a->type != kAvActionDefer);
    // Its effects no longer wait: they run with their views' next pass.
    while (auto* e = ListFirstAs<EffectChar>(&a->dependents)) {
        e->cause = nullptr;
        ListUnlink(&e->causeLink);
    }
    ListUnlink(&a->queueLink);
    ListUnlink(&a->triggerLink);
    ListUnlink(&a->globalLink);
    AvActionFree(a);
}

void AvCharFinishAction(AvCharView* v, ActionChar* a) {
    ASSERT(v && a);
    AvCharFreeAction(a);
    RunHeadCallbacks();
}

// ---- Playing the queue ------------------------------------------------------------------

void AvCharProcessActions(AvCharView* v) {
    ASSERT(v);
    // The head always begins; once busy, only the actions that wait for a
    // trigger follow it: impacts and releases go on under a knock-down,
    // attacks and emotes wait. Every begin takes its action off the queue,
    // so each round shortens it; a burst longer than a dispatch's rounds
    // goes on with the next dispatch.
    for (uint32_t rounds = 0; rounds < kMaxDispatch; ++rounds) {
        ActionChar* head = ListFirstAs<ActionChar>(&v->actionQueue);
        if (!head)
            return;
        if (rounds && (v->animBits & kAvAnimBusy) && !(kActionFlags[head->type] & kWaits))
            return;
        Begin(v, head);
        ASSERT(ListFirstAs<ActionChar>(&v->actionQueue) != head);
    }
}

void AvCharDrainActions(AvCharView* v) {
    ASSERT(v);
    for (;;) {
        ActionChar* head = ListFirstAs<ActionChar>(&v->actionQueue);
        if (!head || !(AvClockNow() - head->time >= kDrainStep))
            return;
        // Each pass fires the triggers present when it began; those the
        // firing starts wait for the next pass.
        if (CTrigger* last = ListLastAs<CTrigger>(&v->triggers)) {
            while (CTrigger* t = ListFirstAs<CTrigger>(&v->triggers)) {
                AvTriggerFireNow(t);
                if (t == last)
                    break;
            }
        }
        AvCharProcessActions(v);
    }
}

void AvCharUpdateActions(AvCharView* v) {
    ASSERT(v);
    if (v->charFlags & kAvCharDying) {
        AvCharDeathStep(v);
        return;
    }
    ActionChar* head = ListFirstAs<ActionChar>(&v->actionQueue);
    if (!head)
        return;
    const double age = AvClockNow() - head->time;
    if (v->animBits & kAvAnimBusy) {
        // What holds the queue should have ended long ago: play on.
        if (!(age > kCongestedAge))
            return;
        LogPrintfA(2, "ActionChar queue congestion");
        v->animBits &= ~kAvAnimBusy;
    }
    if (age >= kDrainAge)
        AvCharDrainActions(v);
    else
        AvCharProcessActions(v);
}

void AvCharFlushQueues(AvCharView* v) {
    ASSERT(v);
    if (!(v->animBits & kAvAnimBusy))
        AvCharProcessActions(v);
    for (uint32_t rounds = 0;
         rounds < kMaxFlushRounds && (!ListEmpty(&v->triggers) || !ListEmpty(&v->actionQueue)); ++rounds) {
        AvTriggerFlushOwned(&v->triggers);
        AvCharProcessActions(v);
    }
    AvTriggerFlushOwned(&v->triggers);
    // A burst that alternates waiting and busy actions more often than the
    // rounds allow is the server's: the rest goes unplayed.
    if (!ListEmpty(&v->actionQueue)) {
        LogPrintfA(2, "AvCharFlushQueues(): agent %u: actions left unplayed after %u rounds", v->agentId,
                   kMaxFlushRounds);
        while (auto* a = ListFirstAs<ActionChar>(&v->actionQueue))
            AvCharFinishAction(v, a);
    }
    while (auto* a = ListFirstAs<ActionChar>(&v->activeActions))
        AvCharFinishAction(v, a);
    while (auto* t = ListFirstAs<CTrigger>(&v->triggers))
        AvTriggerCancel(t);
    ASSERT(ListEmpty(&v->actionQueue) && ListEmpty(&v->activeActions) && ListEmpty(&v->triggers));
}

bool AvCharIsQueueCongested() {
    const ActionChar* head = ListFirstAs<ActionChar>(&s_global);
    const double now = AvClockNow();
    return head && now > kSharedGrace && now - head->time > kSharedCongestion;
}

void AvCharFlushShared() {
    if (AvCharView* v = AvCharGetDefaultView())
        v->Flush();
    RunHeadCallbacks();
}

ActionChar* AvCharFindQueuedAction(AvCharView* v, uint32_t type) {
    ASSERT(v);
    for (auto* a = ListFirstAs<ActionChar>(&v->actionQueue); a; a = ListNextAs<ActionChar>(&v->actionQueue, a))
        if (a->type == type)
            return a;
    return nullptr;
}

void AvCharProjectileLanded(uint32_t key) {
    AvCharView* v = AvCharGetDefaultView();
    if (!v)
        return;
    for (List* list : {&v->activeActions, &v->actionQueue}) {
        for (auto* a = ListFirstAs<ActionChar>(list); a; a = ListNextAs<ActionChar>(list, a)) {
            if (a->type == 12 && a->payload[0] == key) {
                AvCharApplyActionEffects(v, a);
                AvCharFinishAction(v, a);
                return;
            }
        }
    }
}

bool AvCharGlobalListEmpty() { return ListEmpty(&s_global); }

bool AvCharGetEffectSource(AgentId* agent, uint32_t* type) {
    ASSERT(agent && type);
    *agent = s_source.agent;
    *type = s_source.type;
    return s_source.set;
}

float AvCharGetPendingCastTime() { return s_pendingCast; }
void AvCharSetPendingCastTime(float seconds) { s_pendingCast = seconds; }
