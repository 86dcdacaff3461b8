/*
 * Times attacks, skill activations, casts and knock-downs to the server's times. AvCharTimeAttack
 * scales the attack sequence so its hit event lands at release, or plays a wind-up and arms
 * kAvTrigAttack for AvCharPlayAttackAfterWindUp. Casts stretch their sequence the same way, or
 * loop and arm kAvTrigCast. The delayed triggers pack kind, costume state, streak and sequence
 * index into user2 for their handlers to unpack. Knock-down plays a fall, then arms
 * kAvTrigKnockDown with the rise duration as float bits in user1.
 */
#include "AvChar.h"
#include "AvCharAnim.h"
#include "AvUtil.h"
#include "ConstSkill.h"
#include "EdError.h"
#include "FrPayload.h"
#include <algorithm>
#include <cmath>
#include <cstring>

// Attack timing: the blow lands when the server says, so the attack's
// sequence is scaled to bring its hit there, or a wind-up plays first when
// the release comes well after the sequence's own hit.

namespace {

constexpr uint32_t kWindUpKind = 35;
constexpr uint32_t kEventHit = 1, kEventSecond = 19, kEventThird = 21;

constexpr uint32_t kSkillAttackKind = 45;
constexpr uint32_t kSkillTypeAttack = 14, kSkillTypeChannelled = 22;
constexpr uint32_t kSkillFlagChannelled = 0x100;

AvCharPlugins& P() { return AvCharGetPlugins(); }

float EventTime(AvCharView* v, int32_t index, uint32_t event) {
    // INFINITY stands for no event, and callers test it with isfinite.
    return v->model && index >= 0 ? AvSeqEventTime(v->model, index, event) : INFINITY;
}

float LengthOf(AvCharView* v, int32_t index) { return v->model && index >= 0 ? AvSeqDuration(v->model, index) : 1.0f; }

}  // namespace

AvCharAttackTiming AvCharTimeAttack(AvCharView* v, uint32_t kind, uint32_t key, int32_t index, bool offHand,
                                    float attackTime, bool secondImpact, uint32_t streakKind) {
    ASSERT(v && kind < kAvCharKindCount);
    AvCharAttackTiming out{};
    float hit = EventTime(v, index, kEventHit);
    if (!std::isfinite(hit))
        hit = 0.001f;
    float second = secondImpact ? EventTime(v, index, kEventSecond) : INFINITY;
    // Release falls at k of the attack time, with the spark 0.1 s and the impact 0.05 s before it;
    // attackTime 1.0 in the main hand gives spark 0.4, impact 0.45 and release 0.5.
    const float k = offHand ? 0.4f : 0.5f;
    // A time of no meaning (no factors yet, or the server's nonsense)
    // brings the release onto the sequence's own hit.
    if (!(attackTime > 0) || !std::isfinite(attackTime))
        attackTime = hit / k;
    const float spark = k * attackTime - 0.1f;
    const float impact = spark + 0.05f;
    const float release = spark + 0.1f;
    float third = EventTime(v, index, kEventThird);
    if (!std::isfinite(third) && offHand)
        third = attackTime * 0.3f + release;

    // A release at most 0.05 s after the hit compresses or stretches the sequence; hit 0.6 and
    // release 0.5 give scale 0.833, so a 1.2 s sequence plays in 1.0 s.
    if (release <= hit + 0.05f) {
        const float scale = release / hit;
        const float length = v->model && index >= 0 ? AvSeqDuration(v->model, index) : 1.0f;
        out.duration = length * scale;
        AvCharPlayKind(v, kind, key, index, out.duration);
        second *= scale;
        third *= scale;
        out.windUp = false;
        if (streakKind && v->visibility && P().attackStreak)
            P().attackStreak(v, streakKind, std::max(release, 0.0f));
    } else {
        // Otherwise the wind-up fills the gap; hit 0.3 and release 0.5 wait 0.2 s, and later
        // events shift by the same amount.
        const float wait = release - hit;
        second += wait;
        third += wait;
        uint32_t windKey = 0xFFFFFFFFu;
        int32_t windIndex = -1;
        if (!P().lookupKind || !P().lookupKind(v, kWindUpKind, &windKey, &windIndex)) {
            windKey = 0xFFFFFFFFu;
            windIndex = -1;
        }
        AvCharPlayKind(v, kWindUpKind, windKey, windIndex, INFINITY);
        const uint32_t costume = v->costumeRef ? 1 : 0;
        // Layout: kind from bit 24, costume at bit 23, streak in bits 16 to 22, index in the low
        // 16 bits, with -1 stored as 0xFFFF. Kind 41, costume 0, streak 1, index 3 gives high
        // 10497.
        const uint32_t packed = ((kind * 2 + costume) * 128 + (streakKind & 127)) * 65536u + (uint32_t(index) & 0xFFFF);
        AvCharStartTrigger(v, wait, kAvTrigAttack, key, packed);
        out.duration = attackTime;
        out.windUp = true;
    }
    // Each trigger is clamped to 0 when the computed time is negative.
    AvCharStartTrigger(v, std::max(spark, 0.0f), kAvTrigSpark, 0, 0);
    AvCharStartTrigger(v, std::max(impact, 0.0f), kAvTrigImpact, 0, 0);
    AvCharStartTrigger(v, std::max(release, 0.0f), kAvTrigRelease, 0, 0);
    if (std::isfinite(second))
        AvCharStartTrigger(v, second, kAvTrigGlow, 0, 0);
    if (std::isfinite(third)) {
        AvCharStartTrigger(v, std::max(third - 0.05f, 0.0f), kAvTrigSpark, 0, 0);
        AvCharStartTrigger(v, third, kAvTrigSecondImpact, 0, 0);
    }
    out.release = release;
    return out;
}

void AvCharPlayAttackAfterWindUp(AvCharView* v, const IAgentView::CTrigger* t) {
    ASSERT(v && t && t->kind == kAvTrigAttack);
    // Unpacks the layout AvCharTimeAttack packed.
    const uint32_t high = t->user2 >> 16;
    const uint32_t kind = high >> 8;
    const uint32_t costume = (high >> 7) & 1;
    const uint32_t streak = high & 127;
    const uint32_t low = t->user2 & 0xFFFF;
    if (kind >= kAvCharKindCount)
        return;
    // The set may have changed with a costume in between: then look again.
    if (costume == (v->costumeRef ? 1u : 0u))
        AvCharPlayKind(v, kind, t->user1, low == 0xFFFF ? -1 : int32_t(low), INFINITY);
    else
        AvCharPlayKindNatural(v, kind);
    // The streak follows the weapon until the blow is released.
    const IAgentView::CTrigger* release = AvCharFindTrigger(v, kAvTrigRelease);
    // The streak lasts for the time left until the release trigger is due, or 0 when that time is
    // past.
    if (streak && release && v->visibility && P().attackStreak)
        P().attackStreak(v, streak, std::max(float(release->due - AvClockNow()), 0.0f));
}

namespace {

bool LookupOrNone(AvCharView* v, uint32_t kind, uint32_t* key, int32_t* index) {
    // On failure the outputs hold 0xFFFFFFFF and -1, which AvCharPlayKind then receives.
    if (P().lookupKind && P().lookupKind(v, kind, key, index))
        return true;
    *key = 0xFFFFFFFFu;
    *index = -1;
    return false;
}

// A skill id from the server: one without a row is no skill.
const ConstSkill::CSkill* Skill(uint32_t skill, const char* caller) {
    // Ids beyond the skill table are logged and give null.
    if (skill < ConstSkillTable().Count())
        return ConstSkillGet(skill);
    AvLogPrintf(2, "%s: skill %u has no row", caller, skill);
    return nullptr;
}

void SkillTimes(const AvCharView* v, uint32_t skill, float first, float second) {
    const AvCharSkillTimesEvent e{v->agentId, skill, first, second};
    FrBroadcast(kAvEventSkillTimes, &e);
}

// The weapon's streak and class of a plain attack: held objects of the
// second variant swing streaks of their own.
void AttackStreak(const AvCharView* v, uint32_t* streak, uint32_t* weaponClass) {
    *streak = 1;
    *weaponClass = 2;
    // Only when bits 24 to 30 of the state equal 2 can the main kind change the default streak 1
    // and class 2.
    if (((v->current.state >> 24) & 0x7F) != 2)
        return;
    switch (v->mainKind) {
    case 35: *streak = 9; break;
    case 27: *streak = 10; break;
    case 36:
        *streak = 10;
        *weaponClass = 10;
        break;
    case 15: *streak = 11; break;
    default: break;
    }
}

}  // namespace

void AvCharTimeBeginAttack(AvCharView* v, IAgentView::ActionChar* a) {
    ASSERT(v && a);
    const bool offHand = a->payload[3] != 0;
    // Off-hand comes first (42), then payload[2] (43), then an attack already running (44); 41
    // otherwise.
    uint32_t kind = 41;
    if (offHand)
        kind = 42;
    else if (a->payload[2])
        kind = 43;
    else if (v->animBits & kAvAnimAttacking)
        kind = 44;
    // Off-hand blows take 25% longer.
    float attackTime = v->attackFactors[0] * v->attackFactors[1];
    if (offHand)
        attackTime *= 1.25f;
    uint32_t key;
    int32_t index;
    LookupOrNone(v, kind, &key, &index);
    uint32_t streak, weaponClass;
    AttackStreak(v, &streak, &weaponClass);
    // A weapon class that changes the blow's look travels in the action's
    // effect byte.
    if (v->mainKind == 5 || v->mainKind == 28 || weaponClass == 10)
        a->payload[1] = weaponClass;
    // Only main kind 5 looks for a second impact.
    AvCharTimeAttack(v, kind, key, index, offHand, attackTime, v->mainKind == 5, streak);
}

void AvCharTimeBeginActivation(AvCharView* v, IAgentView::ActionChar* a) {
    ASSERT(v && a);
    const uint32_t skillId = a->payload[2];
    if (P().startSkillEffects)
        P().startSkillEffects(v, skillId);
    const ConstSkill::CSkill* skill = Skill(skillId, "AvCharBeginActivation");
    if (!skill)
        return;
    // A non-attack skill plays nothing here and reports its time as both times.
    if (skill->type != kSkillTypeAttack) {
        SkillTimes(v, skillId, skill->time, skill->time);
        return;
    }
    const bool offHand = a->payload[3] != 0;
    uint32_t key;
    int32_t index;
    LookupOrNone(v, offHand ? 42 : 41, &key, &index);
    // A skill time of 0 falls back to the first attack factor.
    const float activation = skill->time != 0 ? skill->time : v->attackFactors[0];
    float attackTime = activation * v->attackFactors[1];
    if (offHand)
        attackTime *= 1.25f;
    const AvCharAttackTiming timing = AvCharTimeAttack(v, kSkillAttackKind, key, index, offHand, attackTime, false);
    SkillTimes(v, skillId, timing.release, timing.duration);
}

void AvCharTimeBeginCast(AvCharView* v, IAgentView::ActionChar* a) {
    ASSERT(v && a);
    const uint32_t skillId = a->payload[1];
    if (P().startSkillEffects)
        P().startSkillEffects(v, skillId);
    const ConstSkill::CSkill* skill = Skill(skillId, "AvCharBeginCast");
    float c = skill ? skill->time : 0;
    // A cast time the server sent before the cast replaces the skill's once.
    if (std::isfinite(AvCharGetPendingCastTime())) {
        c = AvCharGetPendingCastTime();
        // Resetting to INFINITY lets only one cast use the pending time.
        AvCharSetPendingCastTime(INFINITY);
    }
    // The time is the server's: one that is no number of seconds counts
    // as none, and a short cast releases without an animation.
    if (!(c >= 0) || !std::isfinite(c))
        c = 0;
    // After the cleanup, c is in [0, infinity), and anything under 0.1 s releases at once.
    if (c < 0.1f) {
        AvCharStartTrigger(v, c, kAvTrigRelease, 0, 0);
        SkillTimes(v, skillId, c, c);
        return;
    }
    // A target is "other" when it is set and is not the caster.
    const bool other = a->payload[0] && a->payload[0] != v->agentId;
    uint32_t kind, loop;
    if (skill && (skill->flags & kSkillFlagChannelled)) {
        // Channelled skills of type 22 use kinds 46 and 38; other channelled skills use 47 and 39.
        kind = skill->type == kSkillTypeChannelled ? 46 : 47;
        loop = skill->type == kSkillTypeChannelled ? 38 : 39;
    } else {
        static constexpr uint32_t kKinds[2][3] = {{50, 48, 52}, {51, 49, 52}};
        // Casts up to 0.667 s use column 2, up to 1.5 s column 0, and longer casts column 1; c =
        // 1.0 gives 50 on oneself or 51 on another.
        const uint32_t duration = c <= 0.667f ? 2 : c <= 1.5f ? 0 : 1;
        kind = kKinds[other ? 1 : 0][duration];
        loop = other ? 37 : 36;
    }
    uint32_t key;
    int32_t index;
    LookupOrNone(v, kind, &key, &index);
    float impact = EventTime(v, index, kEventHit);
    if (!std::isfinite(impact))
        impact = 0;
    // The sequence is stretched to length * c / impact; impact 0.9 on a 1.2 s sequence with c =
    // 1.0 plays it in 1.333 s.
    if (c - impact <= 0.1f) {
        // The cast's own impact comes late enough: it plays stretched to
        // the cast time.
        AvCharPlayKind(v, kind, key, index, LengthOf(v, index) * c / impact);
    } else {
        uint32_t loopKey;
        int32_t loopIndex;
        LookupOrNone(v, loop, &loopKey, &loopIndex);
        // The loop fills c - impact, after which the trigger starts the cast kind so its impact
        // lands at c.
        AvCharPlayKind(v, loop, loopKey, loopIndex, INFINITY);
        const uint32_t costume = v->costumeRef ? 1 : 0;
        // Layout: kind in bits 16 to 23, costume at bit 24, index in the low 16 bits.
        const uint32_t packed = (costume * 256 + kind) * 65536u + (uint32_t(index) & 0xFFFF);
        AvCharStartTrigger(v, c - impact, kAvTrigCast, key, packed);
    }
    AvCharStartTrigger(v, c, kAvTrigRelease, 0, 0);
    SkillTimes(v, skillId, c, c);
}

void AvCharPlayCastAfterWindUp(AvCharView* v, const IAgentView::CTrigger* t) {
    ASSERT(v && t && t->kind == kAvTrigCast);
    const uint32_t high = t->user2 >> 16;
    // Unpacks the layout AvCharTimeBeginCast packed.
    const uint32_t kind = high & 0xFF;
    const uint32_t costume = (high >> 8) & 1;
    const uint32_t low = t->user2 & 0xFFFF;
    if (kind >= kAvCharKindCount)
        return;
    if (costume == (v->costumeRef ? 1u : 0u))
        AvCharPlayKind(v, kind, t->user1, low == 0xFFFF ? -1 : int32_t(low), INFINITY);
    else
        AvCharPlayKindNatural(v, kind);
}

// ---- Knock-down --------------------------------------------------------------

namespace {

constexpr uint32_t kFallKind = 56, kLieKind = 57, kRiseKind = 58;
constexpr uint32_t kKnockDownPriority = 513;


// A float travels through the trigger's uint32 user1 by its bits.
uint32_t FloatBits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

float BitsFloat(uint32_t u) {
    float f;
    memcpy(&f, &u, 4);
    return f;
}

}  // namespace

void AvCharRunKnockDown(AvCharView* v, float seconds) {
    ASSERT(v);
    // The duration is the server's.
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        AvLogPrintf(2, "AvCharRunKnockDown: agent %u knocked down for %g s; ignored", v->agentId, double(seconds));
        return;
    }
    // A kind that outranks a knock-down is not interrupted.
    if (AvCharKindPriority(v->animKind) > kKnockDownPriority)
        return;
    uint32_t fallKey, riseKey;
    int32_t fallIndex, riseIndex;
    const bool fall = LookupOrNone(v, kFallKind, &fallKey, &fallIndex);
    const bool rise = LookupOrNone(v, kRiseKind, &riseKey, &riseIndex);
    // Without both a fall and a rise, the rise kind plays for the whole time with whatever key and
    // index the lookup left.
    if (!fall || !rise) {
        AvCharPlayKind(v, kRiseKind, riseKey, riseIndex, seconds);
        return;
    }
    float f = LengthOf(v, fallIndex), r = LengthOf(v, riseIndex);
    // A short knock-down plays both halves faster, in proportion.
    if (f + r > seconds) {
        // Fall 0.8 and rise 1.2 in a 1.0 s knock-down scale to 0.4 and 0.6, and the rise trigger
        // fires at 0.4.
        const float scale = seconds / (f + r);
        f *= scale;
        r *= scale;
    }
    // Knocked down again while falling or lying, the fall is not replayed; only the old rise
    // trigger is dropped.
    if (v->animKind == kFallKind || v->animKind == kLieKind)
        AvCharCancelTriggers(v, kAvTrigKnockDown);
    else
        AvCharPlayKind(v, kFallKind, fallKey, fallIndex, f);
    // The rise starts at seconds - r, so it ends when the knock-down does.
    AvCharStartTrigger(v, std::max(seconds - r, 0.0f), kAvTrigKnockDown, FloatBits(r), 0);
}

void AvCharKnockDownEnds(AvCharView* v, const IAgentView::CTrigger* t) {
    ASSERT(v && t);
    // Rises only while still knocked down and while no kind that outranks a knock-down has taken
    // over.
    if (!(v->animBits & kAvAnimKnockedDown) || AvCharKindPriority(v->animKind) > kKnockDownPriority)
        return;
    uint32_t key;
    int32_t index;
    if (LookupOrNone(v, kRiseKind, &key, &index))
        AvCharPlayKind(v, kRiseKind, key, index, BitsFloat(t->user1));
    else
        AvCharPlayKindNatural(v, AvCharIdleKind(v));
}
