/*
 * Begins the character actions that complete at once: ending activations and casts, attacks,
 * activations, casts, emotes, cheers, keyed effects and pickups. Each handler asserts its action
 * type, plays, cancels or starts animations and triggers, and calls AvCharFinishAction on every
 * path. The plugin hooks are optional and are called only when set. Attack, activation and cast
 * begins store a projectile streak and a skill id from the payload on the view, and the end
 * handlers clear them through EndSkill, after finishing the action.
 */
#include "AvChar.h"
#include "AvUtil.h"
#include "CharData.h"
#include "EdError.h"
#include "FrPayload.h"
#include <algorithm>
#include <cmath>

// The begin operations of the actions that do not wait for a trigger:
// ending activations and casts, attacks, emotes, cheers, keyed effects and
// pickups. Each one finishes its action.

using ActionChar = IAgentView::ActionChar;

namespace {

constexpr uint32_t kSkillEndGhost = 22223;
constexpr uint32_t kDeathKey = 0x43394F1D;
constexpr uint32_t kDeathFallbackKey = 0x31939CBB;

// Effect models of cheers (type 6), keyed effects (7) and keyed bonuses (8).
constexpr uint32_t kCheerFiles[2] = {352171, 352174};
constexpr uint32_t kKeyedEffectFiles[5] = {143808, 143811, 151825, 157995, 345363};
constexpr uint32_t kKeyedBonusFiles[12] = {344776, 344787, 344798, 344801, 344804, 344807,
                                           344810, 344813, 344816, 344819, 344822, 344825};

// Cheer keys by profession 0-10 (0 and above 10: the other row), with
// appearance field 6 = 1 and otherwise.
constexpr uint32_t kCheerKeys[11][2] = {
    {0x3730E023, 0x3730E023}, {0x3730E013, 0x3730E023}, {0x3730E013, 0x3730E013}, {0x4EF90442, 0x51A96BA6},
    {0x352AB742, 0x3730E013}, {0x4FA342D5, 0x352AB742}, {0x51A96BB6, 0x3730E013}, {0x3730E015, 0x352AB742},
    {0x3730E015, 0x3730E015}, {0xD18C4B39, 0xD18C4B3A}, {0xD559E6F2, 0xD559E6F2},
};

// The plugin table; any hook may be null, so each call site tests it first.
AvCharPlugins& P() { return AvCharGetPlugins(); }

void Ghost(AvCharView* v, uint32_t file) {
    if (!file || !P().requestGhost)
        return;
    AvCharGhostRequest r{};
    r.owner = v;
    r.file = file;
    // No request is made for file 0 or without a requestGhost hook; an observed character asks for
    // model flag 8.
    r.modelFlags = (v->charFlags & kAvCharObserved) ? 8 : 0;
    P().requestGhost(r);
}

void EndSkill(AvCharView* v) {
    v->currentSkill = 0;
    v->projectileStreak = 0;
}

// Must run before EndSkill: the broadcast event carries currentSkill, which EndSkill sets to 0.
void SkillEnded(AvCharView* v) {
    Ghost(v, kSkillEndGhost);
    const AvCharSkillEvent e{v->agentId, v->currentSkill};
    FrBroadcast(kAvEventSkillEnd, &e);
}

// The model's first sequence of the key, played once as an emote.
void PlayKeyOnce(AvCharView* v, uint32_t key) {
    // Without a model, or with no sequence for the key, the index is negative and nothing plays.
    const int32_t index = v->model ? AvSeqPickVariant(v->model, key, 1) : -1;
    if (index >= 0)
        AvCharPlayKind(v, 12, key, index, INFINITY);
}

void TargetEntersCombat(const ActionChar* a) {
    // payload[0] is taken as the target's agent id; with no view for it, nothing enters combat.
    if (AvCharView* target = AvCharOf(AvGetCharView(a->payload[0])))
        AvCharEnterCombat(target);
}

}  // namespace

void AvCharEndActivation(AvCharView* v, ActionChar* a) {
    ASSERT(v && a && (a->type == 2 || a->type == 19));
    if (P().detach)
        P().detach(v, 0, 0);
    AvCharSetPendingCastTime(INFINITY);
    if (v->animBits & kAvAnimAttackWindUp)
        AvCharCancelTriggers(v, kAvTrigAttack);
    for (uint32_t kind : {kAvTrigGlow, kAvTrigSpark, kAvTrigImpact, kAvTrigRelease, kAvTrigSecondImpact})
        AvCharCancelTriggers(v, kind);
    const uint32_t k = v->animKind;
    // For type 2, kind 35 or 41–44 counts as attacking; for type 19, only kind 45 does. An
    // attacking kind is replaced by the resting kind so the model does not stay mid-attack.
    const bool attacking = a->type == 2 ? (k == 35 || (k >= 41 && k <= 44)) : k == 45;
    if (attacking)
        AvCharPlayKindNatural(v, AvCharRestingKind(v));
    if (a->type == 19)
        SkillEnded(v);
    AvCharFinishAction(v, a);
    EndSkill(v);
}

void AvCharEndCast(AvCharView* v, ActionChar* a) {
    ASSERT(v && a && a->type == 23);
    AvCharSetPendingCastTime(INFINITY);
    if (v->animBits & kAvAnimCastWindUp)
        AvCharCancelTriggers(v, kAvTrigCast);
    AvCharCancelTriggers(v, kAvTrigRelease);
    if (v->animBits & kAvAnimCasting)
        AvCharPlayKindNatural(v, AvCharRestingKind(v));
    if (P().playInterruptSound)
        P().playInterruptSound(v);
    SkillEnded(v);
    AvCharFinishAction(v, a);
    EndSkill(v);
}

void AvCharBeginAttack(AvCharView* v, ActionChar* a) {
    ASSERT(v && a && a->type == 3);
    // The timing may name the weapon class in the action's effect byte.
    if (P().beginAttack)
        P().beginAttack(v, a);
    // Truncated to 8 bits, so a payload of 300 is stored as 44.
    v->projectileStreak = uint8_t(a->payload[1]);
    TargetEntersCombat(a);
    AvCharFinishAction(v, a);
}

void AvCharBeginActivation(AvCharView* v, ActionChar* a) {
    ASSERT(v && a && a->type == 21);
    // The skill id keeps only the low 16 bits of the payload.
    v->currentSkill = uint16_t(a->payload[2]);
    if (P().beginActivation)
        P().beginActivation(v, a);
    v->projectileStreak = uint8_t(a->payload[1]);
    TargetEntersCombat(a);
    AvCharFinishAction(v, a);
}

void AvCharBeginCast(AvCharView* v, ActionChar* a) {
    ASSERT(v && a && a->type == 25);
    v->currentSkill = uint16_t(a->payload[1]);
    if (P().beginCast)
        P().beginCast(v, a);
    AvCharFinishAction(v, a);
}

void AvCharBeginEmote(AvCharView* v, ActionChar* a) {
    ASSERT(v && a && a->type == 5);
    uint32_t key = a->payload[0];
    const uint32_t f = a->payload[1];
    // Emotes give way to anything livelier than themselves.
    if (AvCharKindPriority(v->animKind) > 32) {
        AvCharFinishAction(v, a);
        return;
    }
    // Flag 0x10 plays kind 13 instead of 12.
    const uint32_t kind = (f & 0x10) ? 13 : 12;
    // With 0x10 and 0x8 set and the same key already playing, the emote is not restarted.
    if ((f & 0x10) && (f & 0x8) && key == v->seqKey) {
        AvCharFinishAction(v, a);
        return;
    }
    // Without flag 0x8, the dead-ghost marker is removed and its flag is cleared.
    if (!(f & 0x8) && (v->charFlags & kAvCharDeadGhost)) {
        AvCharDeadGhostRemove(v->agentId);
        v->charFlags &= ~kAvCharDeadGhost;
    }
    if (key == kDeathKey) {
        const uint32_t profession = AvCharGetProfession(v, 0);
        bool shown = false;
        // Both checks may run; the key stays the death key if either mark shows. If neither does,
        // kDeathFallbackKey plays instead.
        if ((f & 0x2) && (profession == 7 || profession == 8) && P().showDeathMark)
            shown = P().showDeathMark(v, 1);
        if ((f & 0x4) && (profession == 9 || profession == 10) && P().showDeathMark)
            shown = P().showDeathMark(v, 2) || shown;
        if (!shown)
            key = kDeathFallbackKey;
    } else if ((f & 0x1) && P().attachDeathEffect) {
        P().attachDeathEffect(v);
    }
    // payload[2] chooses the variant; if no sequence is found, the view returns to its resting
    // kind.
    const int32_t index = v->model ? AvSeqPickVariant(v->model, key, a->payload[2]) : -1;
    if (index < 0) {
        AvCharPlayKindNatural(v, AvCharRestingKind(v));
    } else {
        AvCharPlayKind(v, kind, key, index, INFINITY);
        if ((f & 0x10) && !(f & 0x8))
            v->charFlags |= kAvCharRestart;
    }
    AvCharFinishAction(v, a);
}

void AvCharBeginCheer(AvCharView* v, ActionChar* a) {
    ASSERT(v && a && a->type == 6);
    const uint32_t* appearance = AvCharAppearance(v);
    // Row 0 is used when there is no appearance or the profession is above 10.
    uint32_t profession = appearance ? appearance[5] : 0;
    if (profession > 10)
        profession = 0;
    // Field 6 equal to 1 selects column 0 of the profession's row.
    const bool field6 = appearance && CharDataAppearanceGet(6, appearance[3]) == 1;
    PlayKeyOnce(v, kCheerKeys[profession][field6 ? 0 : 1]);
    const uint32_t level = a->payload[1];
    // Level 0 requests no ghost, level 1 the first file, and level 2 or more the second.
    if (level)
        Ghost(v, kCheerFiles[level >= 2 ? 1 : 0]);
    AvCharFinishAction(v, a);
}

void AvCharBeginKeyed(AvCharView* v, ActionChar* a) {
    ASSERT(v && a && (a->type == 7 || a->type == 8));
    PlayKeyOnce(v, a->payload[0]);
    const int64_t level = a->payload[1];
    if (a->type == 7) {
        // Integer division truncates toward zero and the clamp keeps the result in 0–4. For
        // example, level 9 gives (9-3)/3 = 2 (the third file), levels below 6 give 0, and level 20
        // gives 5, clamped to 4.
        Ghost(v, kKeyedEffectFiles[std::clamp<int64_t>((level - 3) / 3, 0, 4)]);
    } else if (level) {
        // Level 0 requests nothing. Levels 1–12 map to files 0–11, and level 15 clamps to 12, the
        // last file.
        Ghost(v, kKeyedBonusFiles[std::clamp<int64_t>(level, 1, 12) - 1]);
    }
    AvCharFinishAction(v, a);
}

void AvCharBeginPickUp(AvCharView* v, ActionChar* a) {
    ASSERT(v && a && a->type == 13);
    // Kind 33 plays only when the current kind's priority is below 80; the pickup trigger starts
    // either way.
    if (AvCharKindPriority(v->animKind) < 80)
        AvCharPlayKindNatural(v, 33);
    AvCharStartTriggerAtEvent(v, kAvTrigPickUp);
    AvCharFinishAction(v, a);
}
