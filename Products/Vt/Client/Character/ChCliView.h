#pragma once
#include "AvApi.h"
#include <cstring>

// The agent-view operations that the character client's handlers call, by
// the names the handlers use, over the views' generic queue calls: an
// action or effect type and up to four words. Floats travel as their bits.
// Main event context only.

namespace ChCliView {

inline uint32_t Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Action types of the character views' queue.
enum : uint32_t {
    kActionSource0 = 0,
    kActionSource1 = 1,
    kAction2 = 2,
    kActionAttack = 3,
    kActionEmote = 5,
    kActionCheer = 6,
    kActionKeyedEffect = 7,
    kActionKeyedBonus = 8,
    kActionProjectileHit = 12,
    kActionStrike = 13,
    kAction15 = 15,
    kAction17 = 17,
    kAction18 = 18,
    kAction19 = 19,
    kActionSkillActivation = 21,
    kAction22 = 22,
    kAction23 = 23,
    kActionCastTime = 24,
    kActionSkillCast = 25,
};
// Effect types of the character views' effect queue.
enum : uint32_t {
    kEffectAura = 0,
    kEffect1 = 1,
    kEffect2 = 2,
    kEffect3 = 3,  // the NPC marker and the controlled agent's effect
    kEffectFloatValue = 4,
    kEffectFloatValueKind = 5,
    kEffect7 = 7,
    kEffect9 = 9,
    kEffect11 = 11,
    kEffect13 = 13,
    kEffect14 = 14,
    kEffect15 = 15,
    kEffect16 = 16,
    kEffect18 = 18,
    kEffect19 = 19,
};

inline void Action(AgentId agent, uint32_t type, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    AvQueueAction(agent, type, a, b, c, 0);
}
inline void Effect(AgentId agent, uint32_t type, uint32_t a = 0, uint32_t b = 0) {
    AvQueueEffect(agent, type, a, b, 0, 0);
}
inline void SetAura(AgentId agent, uint32_t aura, uint32_t on) { Effect(agent, kEffectAura, aura, on); }
inline void FloatValue(AgentId agent, int32_t increment) {
    Effect(agent, kEffectFloatValue, uint32_t(increment));
}
inline void FloatValueKind(AgentId agent, uint32_t kind, int32_t increment) {
    Effect(agent, kEffectFloatValueKind, kind, uint32_t(increment));
}
// Effect 11 takes two flags (the source form, and which of the pair): they
// share its last word, the first in bit 0.
inline void Effect11(AgentId agent, AgentId other, uint32_t form, float value, uint32_t source, uint32_t which) {
    AvQueueRecordedEffect(agent, kEffect11, other, Bits(value), source, form | which << 1);
}
// Sets a bar's current value and keeps its rate.
inline void SetBarValue(AgentId agent, uint32_t bar, float value) {
    AvBarInfo info;
    if (bar)
        AvGetCharHealthBar(agent, &info);
    else
        AvGetCharEnergyBar(agent, &info);
    AvSetCharBarValue(agent, bar, value, info.rate);
}

}  // namespace ChCliView
