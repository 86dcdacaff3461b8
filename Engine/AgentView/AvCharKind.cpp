/*
 * Holds the table of animation kinds with their priorities and bit masks, and picks movement, idle
 * and resting kinds from a view's velocity, facing and flags. Playing a kind updates the view's
 * animation bits and kind, then the sequence key, index and speed. Triggers are scheduled timers
 * kept in the view's trigger list. Starting one sets its kind's bits, and cancelling or firing
 * clears them depending on which triggers of that kind remain. When a trigger fires, OnTrigger
 * dispatches by kind: impact moves waiting actions to a release trigger, release and second impact
 * apply and finish them, and unhandled kinds go to the plugin.
 */
#include "AvChar.h"
#include "AvCharAnim.h"
#include "AvUtil.h"
#include "EdError.h"
#include "FrPayload.h"
#include "Log.h"
#include "Random.h"
#include <cmath>
#include <cstdio>
#include <iterator>

// The animation kinds a character plays (their priorities and the bits
// they carry), the movement and idle choice, and the character's triggers
// with the handlers that complete queued actions.

using CTrigger = IAgentView::CTrigger;
using ActionChar = IAgentView::ActionChar;

namespace {

// The key and index fallback when no sequence is found, and the marker for a kind without an
// alternative key.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// key, alternative key, priority, flags, start bits, attack bits, keep bits, play flags
constexpr AvCharKindRow kKinds[] = {
    {0x33E48DF5, kNone, 0, 0, 0, 0, 0, 0},                // 0 idle, special stance
    {0x33E48D3C, kNone, 0, 0, 0, 0, 0, 0},                // 1
    {0x33E46F23, kNone, 0, 0, 0, 0, 0, 0},                // 2 plain idle
    {0x3712868A, kNone, 0x1, 0, 0, 0, 0x20, 0},           // 3 combat idle
    {0x372F7BDC, kNone, 0x10, 0, 0, 0, 0, 4},             // 4 fidgets
    {0x370D234D, 0x33E3FEA7, 0x10, 0, 0, 0, 0, 4},        // 5
    {0x33E46E31, kNone, 0x10, 0, 0, 0, 0, 4},             // 6
    {0x37128598, kNone, 0x11, 0, 0, 0, 0x20, 4},          // 7
    {0x31B7057B, kNone, 0x18, 0, 0, 0, 0, 4},             // 8 state bits
    {0x372F7CCE, kNone, 0x18, 0, 0, 0, 0, 4},             // 9
    {0x300025FB, kNone, 0x18, 0, 0, 0, 0, 4},             // 10
    {0x370D243F, kNone, 0x18, 0, 0, 0, 0, 4},             // 11
    {0xFFFFFFFD, kNone, 0x20, 0, 0x2, 0, 0, 4},           // 12 emote once
    {0xFFFFFFFD, kNone, 0x20, 0, 0x2, 0, 0, 0},           // 13 emote loop
    {0x3001CE8E, kNone, 0x30, 0, 0, 0, 0, 4},             // 14 pose begins
    {0x30022D0D, kNone, 0x30, 0, 0, 0, 0, 4},             // 15 costume change
    {0x33BBD495, kNone, 0x30, 0, 0, 0, 0, 4},             // 16 pose
    {0x365BE353, kNone, 0x40, 0, 0x8, 0, 0, 0},           // 17 movement
    {0x337428C9, kNone, 0x40, 0, 0x8, 0, 0, 0},           // 18
    {0x3712C1C2, kNone, 0x40, 0, 0x8, 0, 0, 0},           // 19
    {0x372C6088, kNone, 0x40, 0, 0x8, 0, 0, 0},           // 20
    {0x365BD0E4, kNone, 0x40, 0, 0x8, 0, 0, 0},           // 21
    {0x37136D6F, kNone, 0x40, 0, 0x8, 0, 0, 0},           // 22
    {0x372D0C35, kNone, 0x40, 0, 0x8, 0, 0, 0},           // 23
    {0x365BEA51, kNone, 0x40, 0, 0x8, 0, 0, 0},           // 24
    {0x304ED229, kNone, 0x40, 0, 0x8, 0, 0, 0},           // 25
    {0x304FEF53, kNone, 0x40, 0, 0x8, 0, 0, 0},           // 26
    {0x371386DC, kNone, 0x40, 0, 0x8, 0, 0, 0},           // 27
    {0x372D25A2, kNone, 0x40, 0, 0x8, 0, 0, 0},           // 28
    {0x35A3BF31, 0x00000000, 0x40, 0, 0x8, 0, 0, 0},      // 29
    {0x365BF223, 0x37316AC3, 0x40, 0, 0x8, 0, 0, 0},      // 30
    {0x36FF1A97, kNone, 0x40, 0, 0x8, 0, 0, 0},           // 31 turning in place
    {0x304FEF10, kNone, 0x40, 0, 0x8, 0, 0, 0},           // 32
    {0x35B1C59C, kNone, 0x50, 0, 0, 0, 0, 4},             // 33 picking up
    {0x33D7112B, 0x300F0B66, 0x50, 0, 0x400, 0, 0, 4},    // 34 resurrection
    {0x3712868A, kNone, 0x110, 0, 0, 0x20, 0, 0},         // 35 attack wind-up
    {0x30321B82, kNone, 0x110, 0, 0x1, 0, 0, 0},          // 36 cast loops
    {0x3158BD67, kNone, 0x110, 0, 0x1, 0, 0, 0},          // 37
    {0x36557AF2, kNone, 0x110, 0, 0x1, 0, 0, 0},          // 38
    {0x3719E6E0, kNone, 0x110, 0, 0x1, 0, 0, 0},          // 39
    {0x305EA15B, kNone, 0x110, 0, 0, 0, 0, 0},            // 40
    {0x337C96C1, kNone, 0x120, 0, 0, 0x20, 0, 4},         // 41 attacks
    {0x3001DCFE, kNone, 0x120, 0, 0, 0x20, 0, 4},         // 42
    {0x3011E7B1, kNone, 0x120, 0, 0, 0x20, 0, 4},         // 43
    {0x34D2901F, kNone, 0x120, 1, 0, 0x20, 0, 4},         // 44
    {0xFFFFFFFC, kNone, 0x120, 0, 0, 0, 0, 4},            // 45 skill attack
    {0x34249693, kNone, 0x120, 0, 0x1, 0, 0, 4},          // 46 casts
    {0x35621277, kNone, 0x120, 0, 0x1, 0, 0, 4},          // 47
    {0x30398267, kNone, 0x120, 0, 0x1, 0, 0, 4},          // 48
    {0x3160244C, kNone, 0x120, 0, 0x1, 0, 0, 4},          // 49
    {0x305009BE, kNone, 0x120, 0, 0x1, 0, 0, 4},          // 50
    {0x3176ABA3, kNone, 0x120, 0, 0x1, 0, 0, 4},          // 51
    {0x37306E37, 0x30500FF1, 0x120, 0, 0x1, 0, 0, 4},     // 52
    {0x338019B5, kNone, 0x180, 0, 0, 0, 0, 4},            // 53 flinch
    {0x36738A6D, kNone, 0x180, 0, 0, 0, 0, 4},            // 54
    {0x338019B5, 0x36D2D133, 0x200, 0, 0x410, 0, 0, 4},   // 55 knock-down
    {0x3001EFF5, kNone, 0x201, 0, 0x410, 0, 0, 4},        // 56 fall
    {0x33E47BF0, kNone, 0x200, 0, 0x410, 0, 0, 0},        // 57 lie
    {0x33D7112B, 0x300F0B66, 0x201, 0, 0x410, 0, 0, 4},   // 58 get up
    {0xFFFFFFFE, kNone, 0x300, 0, 0, 0, 0, 4},            // 59 scripted once
    {0xFFFFFFFE, kNone, 0x300, 0, 0, 0, 0, 0},            // 60 scripted loop
    {0x30213BC4, kNone, 0x500, 0, 0, 0, 0, 7},            // 61 dead
    {0x30213BC4, kNone, 0x500, 0, 0x400, 0, 0, 4},        // 62 dying
};
// Keeps the table the same length as kAvCharKindCount, which AvCharKind relies on for direct
// indexing.
static_assert(std::size(kKinds) == kAvCharKindCount);

// Per trigger kind: the model event that places it (22 none) and the
// animation bits set while it is pending.
struct TriggerRow {
    uint32_t event;
    uint32_t bits;
};
constexpr uint32_t kNoEvent = 22;
// Indexed by trigger kind; e.g. kind 2 is placed at event 19 and sets no bits, while kind 3 has no
// event and sets 0x40 while pending.
constexpr TriggerRow kTriggers[] = {
    {1, 0},          {kNoEvent, 0},     {19, 0},        {kNoEvent, 0x40}, {kNoEvent, 0x100}, {kNoEvent, 0x200},
    {1, 0},          {21, 0},           {kNoEvent, 0},  {kNoEvent, 0},    {kNoEvent, 0x80},  {kNoEvent, 0},
    {kNoEvent, 0},   {kNoEvent, 0},     {kNoEvent, 0},  {1, 0},           {1, 0},            {kNoEvent, 0},
    {18, 0},         {kNoEvent, 0},     {kNoEvent, 0},  {kNoEvent, 0},
};
static_assert(std::size(kTriggers) == kAvTriggerKinds);

AvCharPlugins& P() { return AvCharGetPlugins(); }

// The default view is no agent's: its triggers come back through a call.
void DefaultViewTrigger(CTrigger* t) {
    // Does nothing when there is no default view.
    if (AvCharView* v = AvCharGetDefaultView())
        v->OnTrigger(t);
}

// A trigger holds actions while its waiting list is not empty; the cancel functions below never
// cancel one that does.
bool HoldsActions(const CTrigger* t) { return !ListEmpty(&t->waiting); }

// Another pending trigger of the kind that holds no waiting actions.
bool OtherFreeTrigger(AvCharView* v, uint32_t kind, const CTrigger* except) {
    for (auto* t = ListFirstAs<CTrigger>(&v->triggers); t; t = ListNextAs<CTrigger>(&v->triggers, t))
        if (t != except && t->kind == kind && !HoldsActions(t))
            return true;
    return false;
}

}  // namespace

// Asserts the range, unlike AvCharKindPriority, which answers 0 for an out-of-range kind.
const AvCharKindRow& AvCharKind(uint32_t kind) {
    ASSERT(kind < kAvCharKindCount);
    return kKinds[kind];
}

uint32_t AvCharKindPriority(uint32_t kind) { return kind < kAvCharKindCount ? kKinds[kind].priority : 0; }

// ---- Playing ------------------------------------------------------------------------

void AvCharPlayKind(AvCharView* v, uint32_t kind, uint32_t key, int32_t index, float duration) {
    // Applies the clear and set masks AvCharAnimKindBits gives for moving from the current kind to
    // the new one. When a player's emote bit changes, the emoteSound plugin gets the key and
    // whether the bit is now on. The kind and bits are stored before the sequence starts, because
    // the restart check reads the new bits.
    ASSERT(v && kind < kAvCharKindCount);
    const AvCharKindBits bits = AvCharAnimKindBits(v->animKind, kind);
    const uint32_t before = v->animBits;
    v->animBits = (before & ~bits.clear) | bits.set;
    if (v->playerNumber && ((before ^ v->animBits) & kAvAnimEmote) && P().emoteSound)
        P().emoteSound(v, key, (v->animBits & kAvAnimEmote) != 0);
    v->animKind = kind;
    AvCharPlaySequence(v, key, index, duration);
}

// Without the lookup plugin or a match, it plays key kNone at index -1, which keeps length and
// speed at 1. An infinite duration means natural speed.
void AvCharPlayKindNatural(AvCharView* v, uint32_t kind) {
    ASSERT(v);
    uint32_t key = kNone;
    int32_t index = -1;
    if (!P().lookupKind || !P().lookupKind(v, kind, &key, &index)) {
        key = kNone;
        index = -1;
    }
    AvCharPlayKind(v, kind, key, index, INFINITY);
}

// Always flags a new sequence, and also flags a restart when the index differs or the loop bit is
// off, so a looping kind on the same index carries on. Speed is length over duration. E.g. a
// 2-second sequence given 0.5 seconds plays at 4, while one given 0.02 would be 100 and falls back
// to 1. An index below 0 keeps length and speed at 1.
void AvCharPlaySequence(AvCharView* v, uint32_t key, int32_t index, float duration) {
    ASSERT(v);
    v->charFlags |= kAvCharNewSequence;
    if (index != v->seqIndex || !(v->animBits & kAvAnimLoops))
        v->charFlags |= kAvCharRestart;
    float speed = 1.0f;
    v->seqDuration = 1.0f;
    if (index >= 0) {
        // Without a model the length is taken as 1.
        v->seqDuration = v->model ? AvSeqDuration(v->model, index) : 1.0f;
        if (std::isfinite(duration))
            speed = v->seqDuration / duration;
        // Durations come from the server's timings: a speed that is not a
        // finite positive number plays naturally, as one far too fast does.
        if (!(speed > 0) || !std::isfinite(speed)) {
            char text[128];
            snprintf(text, sizeof text, "AvCharPlaySequence: speed %g (length %g, duration %g) is not a positive number",
                     double(speed), double(v->seqDuration), double(duration));
            AvCharLog(2, v, text);
            speed = 1.0f;
        } else if (speed > 50.0f) {
            AvCharLog(2, v, "Animation scale limit exceeded");
            speed = 1.0f;
        }
    }
    v->animSpeed = speed;
    v->seqKey = key;
    v->seqIndex = index;
}

// ---- Movement and idle ---------------------------------------------------------------

uint32_t AvCharMovementKind(AvCharView* v) {
    // Standing still gives turn kind 31 or 32 from the turn flags, else kAvCharKindNone. When
    // moving, the angle between velocity and facing picks one of eight 45-degree octants. The
    // thresholds are cos 22.5 and cos 67.5 degrees. E.g. velocity (0,200) with facing (1,0) gives
    // dot 0 and counts as left, so octant 6. At 40000 squared speed and out of combat that is row
    // 3, giving kind 25.
    ASSERT(v);
    const float vx = v->velocity.x, vy = v->velocity.y;
    const float speedSq = vx * vx + vy * vy;
    if (speedSq == 0) {
        if (v->flags & kAvFlagTurnedUp)
            return 31;
        if (v->flags & kAvFlagTurnedDown)
            return 32;
        return kAvCharKindNone;
    }
    const float speed = std::sqrt(speedSq);
    const float dot = (vx * v->facing.x + vy * v->facing.y) / speed;
    // The sign of the cross product picks the side, and exactly zero counts as left.
    const bool left = v->facing.x * vy - v->facing.y * vx >= 0;
    uint32_t octant;
    if (dot > 0.92388f)
        octant = 0;
    else if (dot < -0.92388f)
        octant = 4;
    else if (dot > 0.382683f)
        octant = left ? 7 : 1;
    else if (dot > -0.382683f)
        octant = left ? 6 : 2;
    else
        octant = left ? 5 : 3;
    static constexpr uint8_t kRows[5][8] = {
        {29, 29, 29, 20, 18, 19, 29, 29},  // state bit 0x8
        {30, 30, 26, 20, 18, 19, 25, 30},  // player, very fast
        {21, 23, 26, 20, 18, 19, 25, 22},  // fast, in combat stance
        {24, 28, 26, 20, 18, 19, 25, 27},  // fast
        {17, 17, 17, 20, 18, 19, 17, 17},  // slower
    };
    // Rows compare squared speed, so no root is needed: 99225 is 315 squared and 22500 is 150
    // squared. State bit 0x8 outranks both.
    uint32_t row = 4;
    if (v->current.state & 0x8)
        row = 0;
    else if (v->playerNumber && speedSq >= 99225)
        row = 1;
    else if (speedSq >= 22500)
        row = (v->charFlags & kAvCharCombat) ? 2 : 3;
    return kRows[row][octant];
}

// Dead gives 61, and state kinds 8 and 10 give 0 and 1. In combat, or on one random draw in four
// for a restless appearance, it picks 7 with chance 5 in 8 and otherwise 3. Anything else idles at
// 2, so repeated calls may differ.
uint32_t AvCharIdleKind(AvCharView* v) {
    ASSERT(v);
    if (v->charFlags & kAvCharDead)
        return 61;
    if (v->current.state & kAvStateKind8)
        return 0;
    if (v->current.state & kAvStateKind10)
        return 1;
    bool restless = (v->charFlags & kAvCharCombat) != 0;
    if (!restless) {
        const uint32_t* appearance = AvCharAppearance(v);
        restless = appearance && (appearance[4] & kAvAppearanceRestless) && RandomU32() % 4 == 0;
    }
    if (restless)
        return RandomU32() % 8 < 5 ? 7 : 3;
    return 2;
}

// Dead gives 61 even when moving; otherwise the movement kind, or the idle kind when still and not
// turning.
uint32_t AvCharRestingKind(AvCharView* v) {
    ASSERT(v);
    if (v->charFlags & kAvCharDead)
        return 61;
    const uint32_t moving = AvCharMovementKind(v);
    return moving != kAvCharKindNone ? moving : AvCharIdleKind(v);
}

// ---- Triggers --------------------------------------------------------------------------

CTrigger* AvCharStartTrigger(AvCharView* v, float delay, uint32_t kind, uint32_t a, uint32_t b) {
    // Sets the kind's bits before scheduling. A view with an agent id schedules by id, and a view
    // without one schedules a call to DefaultViewTrigger. Either way the trigger is added to the
    // view's list.
    ASSERT(v && kind < kAvTriggerKinds);
    v->animBits |= kTriggers[kind].bits;
    CTrigger* t = v->agentId ? AvTriggerSchedule(kind, v->agentId, delay, a, b)
                             : AvTriggerScheduleCall(kind, DefaultViewTrigger, delay, a, b);
    ListInsert(&v->triggers, t, kListBefore, nullptr);
    return t;
}

CTrigger* AvCharStartTriggerAtEvent(AvCharView* v, uint32_t kind) {
    ASSERT(v && kind < kAvTriggerKinds);
    const uint32_t event = kTriggers[kind].event;
    if (event == kNoEvent)
        return nullptr;
    float at = 0;
    if (v->model && v->seqIndex >= 0) {
        at = AvSeqEventTime(v->model, v->seqIndex, event);
        if (!std::isfinite(at))
            at = 0;
    }
    return AvCharStartTrigger(v, at / (v->animSpeed ? v->animSpeed : 1.0f), kind, 0, 0);
}

// The first in list order, whether or not it holds actions.
CTrigger* AvCharFindTrigger(AvCharView* v, uint32_t kind) {
    ASSERT(v);
    for (auto* t = ListFirstAs<CTrigger>(&v->triggers); t; t = ListNextAs<CTrigger>(&v->triggers, t))
        if (t->kind == kind)
            return t;
    return nullptr;
}

// Cancels at most one trigger, the first of the kind that holds no actions. It then clears the
// kind's bits only if FindTrigger finds none of that kind.
void AvCharCancelTriggers(AvCharView* v, uint32_t kind) {
    ASSERT(v && kind < kAvTriggerKinds);
    for (auto* t = ListFirstAs<CTrigger>(&v->triggers); t; t = ListNextAs<CTrigger>(&v->triggers, t)) {
        if (t->kind == kind && !HoldsActions(t)) {
            AvTriggerCancel(t);
            break;
        }
    }
    if (!AvCharFindTrigger(v, kind))
        v->animBits &= ~kTriggers[kind].bits;
}

void AvCharCancelAllTriggers(AvCharView* v, uint32_t kind) {
    ASSERT(v && kind < kAvTriggerKinds);
    bool holding = false;
    for (auto* t = ListFirstAs<CTrigger>(&v->triggers); t;) {
        // The next link is read before cancelling, because cancelling may unlink the current
        // trigger.
        auto* next = ListNextAs<CTrigger>(&v->triggers, t);
        if (t->kind == kind) {
            if (HoldsActions(t))
                holding = true;
            else
                AvTriggerCancel(t);
        }
        t = next;
    }
    // Triggers that hold actions are never cancelled, and their presence keeps the kind's bits
    // set.
    if (!holding)
        v->animBits &= ~kTriggers[kind].bits;
}

// ---- Trigger handlers ------------------------------------------------------------------

namespace {

ActionChar* FirstWaiting(CTrigger* t) { return ListFirstAs<ActionChar>(&t->waiting); }

// Loops on the first waiting action, so each AvCharFinishAction must take it off the list; any
// records that at least one ran.
void ApplyAndFinishAll(AvCharView* v, CTrigger* t, bool* any) {
    while (ActionChar* a = FirstWaiting(t)) {
        *any = true;
        AvCharApplyActionEffects(v, a);
        AvCharFinishAction(v, a);
    }
}

void EndSkill(AvCharView* v) {
    v->currentSkill = 0;
    v->projectileStreak = 0;
}

// The blow of an attack: the last damage among the waiting actions'
// effects, which a death or knock-down among them keeps from flinching.
void OnImpact(AvCharView* v, CTrigger* t) {
    // Only a drawn model plays the blow. The last type-2 effect is the blow, and a type-18 effect
    // with the dead bit or any type-19 effect marks it 0x10000 before playing. 0x20000 is set
    // after playBlow. A pending second impact records the blow's agent, and remaining actions move
    // to the release trigger, which starts with no delay if none is pending.
    if (v->flags & kAvFlagModelDrawn) {
        IAgentView::EffectChar* blow = nullptr;
        bool felled = false;
        for (auto* a = ListFirstAs<ActionChar>(&t->waiting); a; a = ListNextAs<ActionChar>(&t->waiting, a)) {
            for (auto* e = ListFirstAs<IAgentView::EffectChar>(&a->dependents); e;
                 e = ListNextAs<IAgentView::EffectChar>(&a->dependents, e)) {
                if (e->type == 2)
                    blow = e;
                else if ((e->type == 18 && (e->payload[0] & kAvStateDead)) || e->type == 19)
                    felled = true;
            }
        }
        if (blow) {
            if (felled)
                blow->payload[4] |= 0x10000;
            if (P().playBlow)
                P().playBlow(v, blow);
            if (CTrigger* second = AvCharFindTrigger(v, kAvTrigSecondImpact))
                second->user1 = blow->agent;
            blow->payload[4] |= 0x20000;
        }
    }
    if (!FirstWaiting(t))
        return;
    CTrigger* release = AvCharFindTrigger(v, kAvTrigRelease);
    if (!release)
        release = AvCharStartTrigger(v, 0, kAvTrigRelease, 0, 0);
    while (ActionChar* a = FirstWaiting(t))
        ListInsert(&release->waiting, a, kListBefore, nullptr);
}

// Clears the busy bit, then handles each waiting action by type before applying its effects and
// finishing it. Type 0 detaches through the plugin, 11 launches a projectile, and 17 and 22
// broadcast a skill release. The skill ends only when actions ran and no second impact is pending,
// leaving that trigger to end it.
void OnRelease(AvCharView* v, CTrigger* t) {
    v->animBits &= ~kAvAnimBusy;
    bool any = false;
    while (ActionChar* a = FirstWaiting(t)) {
        any = true;
        switch (a->type) {
        case 0:
            if (P().detach)
                P().detach(v, 0, 0);
            break;
        case 11:
            if (P().launchProjectile)
                P().launchProjectile(v, a);
            break;
        case 17:
        case 22: {
            const AvCharSkillEvent e{v->agentId, v->currentSkill};
            FrBroadcast(kAvEventSkillRelease, &e);
            break;
        }
        default:
            // Second impacts wait for their own trigger.
            ASSERT(a->type != 1 && a->type != 18);
        }
        AvCharApplyActionEffects(v, a);
        AvCharFinishAction(v, a);
    }
    if (any && !AvCharFindTrigger(v, kAvTrigSecondImpact))
        EndSkill(v);
}

void OnSecondImpact(AvCharView* v, CTrigger* t) {
    // Plays the second blow only for an agent recorded by OnImpact.
    if (t->user1 && P().playSecondBlow)
        P().playSecondBlow(v, t->user1);
    v->animBits &= ~kAvAnimBusy;
    bool any = false;
    ApplyAndFinishAll(v, t, &any);
    if (any)
        EndSkill(v);
}

}  // namespace

void AvCharView::OnTrigger(CTrigger* t) {
    ASSERT(t && t->kind < kAvTriggerKinds);
    // Bits are cleared before dispatch, unless another trigger of the kind that holds no actions
    // is still pending.
    if (!OtherFreeTrigger(this, t->kind, t))
        animBits &= ~kTriggers[t->kind].bits;
    bool any = false;
    switch (t->kind) {
    case kAvTrigCombat: AvCharLeaveCombat(this, true); return;
    case kAvTrigRelease: OnRelease(this, t); return;
    case kAvTrigSecondImpact: OnSecondImpact(this, t); return;
    case kAvTrigImpact: OnImpact(this, t); return;
    case kAvTrigProjectile: ApplyAndFinishAll(this, t, &any); return;
    case kAvTrigHitHighlight:
        // Ends the hit highlight by dropping its flag and the model's texture id 8.
        charFlags &= ~kAvCharHitHighlight;
        if (model)
            ModelRemoveTextureId(model, 8);
        return;
    case kAvTrigPickUp:
        if (P().itemsPickedUp)
            P().itemsPickedUp(agentId);
        return;
    default:
        if (P().onTrigger)
            P().onTrigger(this, t);
        return;
    }
}
