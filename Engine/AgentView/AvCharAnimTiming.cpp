#include "AvChar.h"
#include "AvCharAnim.h"
#include "AvUtil.h"
#include "EdError.h"
#include <algorithm>
#include <cmath>
#include <cstring>

// Attack timing: the blow lands when the server says, so the attack's
// sequence is scaled to bring its hit there, or a wind-up plays first when
// the release comes well after the sequence's own hit.

namespace {

constexpr uint32_t kWindUpKind = 35;
constexpr uint32_t kEventHit = 1, kEventSecond = 19, kEventThird = 21;

float EventTime(AvCharView* v, int32_t index, uint32_t event) {
    return v->model && index >= 0 ? AvSeqEventTime(v->model, index, event) : INFINITY;
}

}  // namespace

AvCharAttackTiming AvCharTimeAttack(AvCharView* v, uint32_t kind, uint32_t key, int32_t index, bool offHand,
                                    float attackTime, bool secondImpact) {
    ASSERT(v && kind < kAvCharKindCount);
    AvCharAttackTiming out{};
    float hit = EventTime(v, index, kEventHit);
    if (!std::isfinite(hit))
        hit = 0.001f;
    float second = secondImpact ? EventTime(v, index, kEventSecond) : INFINITY;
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

    if (release <= hit + 0.05f) {
        const float scale = release / hit;
        const float length = v->model && index >= 0 ? AvSeqDuration(v->model, index) : 1.0f;
        out.duration = length * scale;
        AvCharPlayKind(v, kind, key, index, out.duration);
        second *= scale;
        third *= scale;
        out.windUp = false;
    } else {
        const float wait = release - hit;
        second += wait;
        third += wait;
        uint32_t windKey = 0xFFFFFFFFu;
        int32_t windIndex = -1;
        AvCharPlugins& p = AvCharGetPlugins();
        if (!p.lookupKind || !p.lookupKind(v, kWindUpKind, &windKey, &windIndex)) {
            windKey = 0xFFFFFFFFu;
            windIndex = -1;
        }
        AvCharPlayKind(v, kWindUpKind, windKey, windIndex, INFINITY);
        const uint32_t costume = v->costumeRef ? 1 : 0;
        const uint32_t packed = ((kind * 2 + costume) * 128) * 65536u + (uint32_t(index) & 0xFFFF);
        AvCharStartTrigger(v, wait, kAvTrigAttack, key, packed);
        out.duration = attackTime;
        out.windUp = true;
    }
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
    const uint32_t high = t->user2 >> 16;
    const uint32_t kind = high >> 8;
    const uint32_t costume = (high >> 7) & 1;
    const uint32_t low = t->user2 & 0xFFFF;
    if (kind >= kAvCharKindCount)
        return;
    // The set may have changed with a costume in between: then look again.
    if (costume == (v->costumeRef ? 1u : 0u)) {
        AvCharPlayKind(v, kind, t->user1, low == 0xFFFF ? -1 : int32_t(low), INFINITY);
        return;
    }
    AvCharPlayKindNatural(v, kind);
}

void AvCharTimeBeginAttack(AvCharView* v, IAgentView::ActionChar* a) {
    ASSERT(v && a);
    const bool offHand = a->payload[3] != 0;
    uint32_t kind = 41;
    if (offHand)
        kind = 42;
    else if (a->payload[2])
        kind = 43;
    else if (v->animBits & kAvAnimAttacking)
        kind = 44;
    float attackTime = v->attackFactors[0] * v->attackFactors[1];
    if (offHand)
        attackTime *= 1.25f;
    uint32_t key = 0xFFFFFFFFu;
    int32_t index = -1;
    AvCharPlugins& p = AvCharGetPlugins();
    if (!p.lookupKind || !p.lookupKind(v, kind, &key, &index)) {
        key = 0xFFFFFFFFu;
        index = -1;
    }
    AvCharTimeAttack(v, kind, key, index, offHand, attackTime, v->mainKind == 5);
}

void AvCharTimingTrigger(AvCharView* v, IAgentView::CTrigger* t) {
    ASSERT(v && t);
    if (t->kind == kAvTrigAttack)
        AvCharPlayAttackAfterWindUp(v, t);
    else if (t->kind == kAvTrigKnockDown)
        AvCharKnockDownEnds(v, t);
}

// ---- Knock-down --------------------------------------------------------------

namespace {

constexpr uint32_t kFallKind = 56, kLieKind = 57, kRiseKind = 58;
constexpr uint32_t kKnockDownPriority = 513;

bool Lookup(AvCharView* v, uint32_t kind, uint32_t* key, int32_t* index) {
    AvCharPlugins& p = AvCharGetPlugins();
    if (p.lookupKind && p.lookupKind(v, kind, key, index))
        return true;
    *key = 0xFFFFFFFFu;
    *index = -1;
    return false;
}

float Length(AvCharView* v, int32_t index) { return v->model && index >= 0 ? AvSeqDuration(v->model, index) : 1.0f; }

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
    if (AvCharKindPriority(v->animKind) > kKnockDownPriority)
        return;
    uint32_t fallKey, riseKey;
    int32_t fallIndex, riseIndex;
    const bool fall = Lookup(v, kFallKind, &fallKey, &fallIndex);
    const bool rise = Lookup(v, kRiseKind, &riseKey, &riseIndex);
    if (!fall || !rise) {
        AvCharPlayKind(v, kRiseKind, riseKey, riseIndex, seconds);
        return;
    }
    float f = Length(v, fallIndex), r = Length(v, riseIndex);
    // A short knock-down plays both halves faster, in proportion.
    if (f + r > seconds) {
        const float scale = seconds / (f + r);
        f *= scale;
        r *= scale;
    }
    if (v->animKind == kFallKind || v->animKind == kLieKind)
        AvCharCancelTriggers(v, kAvTrigKnockDown);
    else
        AvCharPlayKind(v, kFallKind, fallKey, fallIndex, f);
    AvCharStartTrigger(v, std::max(seconds - r, 0.0f), kAvTrigKnockDown, FloatBits(r), 0);
}

void AvCharKnockDownEnds(AvCharView* v, const IAgentView::CTrigger* t) {
    ASSERT(v && t);
    if (!(v->animBits & kAvAnimKnockedDown) || AvCharKindPriority(v->animKind) > kKnockDownPriority)
        return;
    uint32_t key;
    int32_t index;
    if (Lookup(v, kRiseKind, &key, &index))
        AvCharPlayKind(v, kRiseKind, key, index, BitsFloat(t->user1));
    else
        AvCharPlayKindNatural(v, AvCharIdleKind(v));
}
