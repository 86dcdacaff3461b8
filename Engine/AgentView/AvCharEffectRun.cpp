/*
 * Runs every effect type the character view passes on rather than running itself (all but 17 and
 * 18): AvCharRunOwnEffect switches on the type and calls a helper here, in the show module, or a
 * view or plugin call. Plugin hooks from AvCharGetPlugins are optional, and a missing hook skips
 * its step. Models appear through ghost requests. AvCharStartEffect gets the file from an effect
 * id through the effectFile hook, while Ghost takes a file directly. Aura and skill ids come from
 * the server and are checked against their tables before lookup. Bars and level written here
 * belong to the view's current copy, not the persistent record.
 */
#include "AvChar.h"
#include "AvCharEffectRun.h"
#include "AvCharAnim.h"
#include "AvUtil.h"
#include "ConstEffect.h"
#include "ConstSkill.h"
#include "EdError.h"
#include "FrPayload.h"
#include "TextApi.h"
#include <bit>

// The effects the character view hands on (all but its own state types),
// as far as the modules they need are there.

namespace {

AvCharPlugins& P() { return AvCharGetPlugins(); }

// Passed to Ghost as a file id directly, not mapped through effectFile.
constexpr uint32_t kLevelUpGhost = 9190;

// The effects skills start by their type at activation and cast.
constexpr uint32_t kTypeAttackSkill = 14, kTypeMemberShown = 27;
constexpr uint32_t kAttackSkillEffect = 620;
constexpr uint32_t kMemberSkillEffectQuick = 1587, kMemberSkillEffectSlow = 1588;
// A skill whose time is under this shows the quick effect: a time of 1.0 gives 1587, and 1.5 or
// more gives 1588.
constexpr float kQuickActivation = 1.5f;  // seconds

}  // namespace

void AvCharStartEffect(AvCharView* v, uint32_t effect, AgentId second) {
    ASSERT(v);
    // A zero file, a missing effectFile hook or a missing requestGhost shows nothing. Mode, flags,
    // duration and position stay zeroed, and second binds the model to that agent when nonzero.
    const uint32_t file = P().effectFile ? P().effectFile(effect) : 0;
    if (!file || !P().requestGhost)
        return;
    AvCharGhostRequest r{};
    r.owner = v;
    r.file = file;
    r.second = second;
    P().requestGhost(r);
}

void AvCharStartSkillEffects(AvCharView* v, uint32_t skillId) {
    ASSERT(v);
    // The skill id is the server's; the timing that follows logs one
    // without a row.
    if (skillId >= ConstSkillTable().Count())
        return;
    const ConstSkill::CSkill* skill = ConstSkillGet(skillId);
    // Type 14 shows effect 620 on any character. Every other type except 27 shows nothing.
    if (skill->type == kTypeAttackSkill) {
        AvCharStartEffect(v, kAttackSkillEffect, 0);
        return;
    }
    // Party members alone show type 27: players, heroes and henchmen.
    if (skill->type != kTypeMemberShown)
        return;
    const uint32_t* appearance = AvCharAppearance(v);
    // A view without appearance data counts as neither henchman nor hero, so only a nonzero
    // playerNumber lets it show the effect.
    const uint32_t flags = appearance ? appearance[4] : 0;
    if (v->playerNumber || (flags & (kAvAppearanceHenchman | kAvAppearanceHero)))
        AvCharStartEffect(v, skill->time < kQuickActivation ? kMemberSkillEffectQuick : kMemberSkillEffectSlow, 0);
}

void AvCharRunAura(AvCharView* v, const IAgentView::EffectChar* e) {
    ASSERT(v && e && e->type == 0);
    // Payload 0 is the aura id and payload 1 switches it. Attach and detach both use model type 1
    // keyed by the aura id, so an off effect removes what an on effect added.
    const uint32_t aura = e->payload[0];
    const bool on = e->payload[1] != 0;
    // The id is the server's: one past the table would reach its assertion.
    if (aura >= kConstAuraCount) {
        AvLogPrintf(2, "AvCharRunAura: agent %u has no aura %u (ids stop at %u); nothing attached", v->agentId, aura,
                    kConstAuraCount - 1);
        return;
    }
    if (on) {
        // The model's scale is the pick radius over 14: a radius of 28 gives 2.
        if (P().attach)
            P().attach(v, 1, aura, ConstAuraGet(aura)->fileId, v->PickRadius() / 14.0f, 0);
    } else if (P().detach) {
        P().detach(v, 1, aura);
    }
}

namespace {

float F(uint32_t bits) { return std::bit_cast<float>(bits); }

// NaN fails f >= 0 and becomes 0.
float Clamp01(float f) { return f >= 0 ? (f <= 1 ? f : 1.0f) : 0.0f; }

// Nonzero selects health and zero selects energy, matching the bar word of types 12, 14 and 15.
IAgentView::CCharData::Bar& BarOf(AvCharView* v, uint32_t bar) { return bar ? v->current.health : v->current.energy; }

// A number floating up from the character in the text's words.
void PostNumber(AvCharView* v, uint32_t text, uint32_t number, uint32_t colour) {
    // The number is the text's single argument.
    AvViewPostText(v, 2, TextEncodeStringArgs(text, 1, number, 0), colour, 8, 0);
}

uint32_t ClassColour(uint32_t colourClass) {
    static constexpr uint32_t kColours[4] = {0xFF0000FF, 0xFFFF0000, 0xFFFADC46, 0xFF7D6E96};
    // Classes 0 to 3 index the table, and any other class gets the last-resort colour.
    return colourClass < 4 ? kColours[colourClass] : 0xFFFFFFFF;
}

void Ghost(AvCharView* owner, uint32_t file, uint32_t mode, uint32_t ghostFlags) {
    if (!file || !P().requestGhost)
        return;
    AvCharGhostRequest r{};
    r.owner = owner;
    r.file = file;
    r.mode = mode;
    r.ghostFlags = ghostFlags;
    P().requestGhost(r);
}

// The ghost flags are 5 for an observed character and 1 otherwise. Listeners hear of the new level
// after the view holds it.
void RunLevel(AvCharView* v, uint32_t level) {
    v->current.level = uint8_t(level);
    Ghost(v, kLevelUpGhost, 0, (v->charFlags & kAvCharObserved) ? 5 : 1);
    const AvCharValueEvent e{v->agentId, level};
    FrBroadcast(kAvEventCharLevel, &e);
}

// Payload 1 is the effect id and payload 0 the agent it binds to.
void RunEffectModel(AvCharView* v, const IAgentView::EffectChar* e) { AvCharStartEffect(v, e->payload[1], e->payload[0]); }

void RunGroundEffect(AvCharView* v, const IAgentView::EffectChar* e) {
    const uint32_t file = P().effectFile ? P().effectFile(e->payload[1]) : 0;
    if (!file || !P().requestGhost)
        return;
    // Payload 4 packs the plane in bits 0–15, the seconds in 16–23 and the tint in 24–31, as
    // AvCharQueueGroundEffect stores them. For example, 0x0A050003 gives plane 3, 5 seconds and
    // tint 0x0A.
    const AgPos at = {F(e->payload[2]), F(e->payload[3]), e->payload[4] & 0xFFFF, 0};
    AvCharGhostRequest r{};
    r.owner = v;
    r.file = file;
    r.mode = 8;
    r.duration = float((e->payload[4] >> 16) & 0xFF);
    r.tint = e->payload[4] >> 24;
    // The height is taken from the ground under x, y.
    r.position = {at.x, at.y, AvViewGetGroundAltitude(v, at, nullptr)};
    P().requestGhost(r);
}

}  // namespace

void AvCharSetRelation(AvCharView* v, uint32_t relation) {
    ASSERT(v);
    // Selection and bar colour refresh after the store, so both read the new relation.
    v->relation = uint8_t(relation);
    if (P().selectRefreshAgent)
        P().selectRefreshAgent(v->agentId);
    if (P().barSetColor)
        P().barSetColor(v, AvCharGetNameColor(v, false));
}

void AvCharRunOwnEffect(AvCharView* v, IAgentView::EffectChar* e) {
    ASSERT(v && e);
    const uint32_t* w = e->payload;
    switch (e->type) {
    case 0: AvCharRunAura(v, e); break;
    case 1: {
        const AvCharShakeEvent shake{16.0f, 0.25f, v->agentId};
        FrBroadcast(kAvEventShake, &shake);
        break;
    }
    case 2: AvCharRunDamage(v, e); break;
    case 3: AvCharApplyEventByte(v, w[0]); break;
    case 4: PostNumber(v, 1149, w[0], 0xFF00FF00); break;
    case 5: PostNumber(v, 1150, w[1], ClassColour(w[0])); break;
    case 6: RunLevel(v, w[0]); break;
    case 7: AvCharRunAttackResult(v, e); break;
    case 8: AvCharSetRelation(v, w[0]); break;
    case 9: RunEffectModel(v, e); break;
    case 10: RunGroundEffect(v, e); break;
    case 11: AvCharRunBarChange(v, e); break;
    case 12: {
        IAgentView::CCharData::Bar& b = BarOf(v, w[0]);
        b.cap = F(w[1]);
        b.capRate = F(w[2]);
        break;
    }
    case 13: AvViewPostCombat(v, w[1], v->agentId, 1); break;
    case 14: {
        IAgentView::CCharData::Bar& b = BarOf(v, w[0]);
        // A bar without a maximum takes the new one first. AvCharSetBarMaximum then sees old equal
        // to new and keeps the values as they are.
        if (b.maximum == 0)
            b.maximum = w[1];
        AvCharSetBarMaximum(&b, w[1], (v->charFlags & kAvCharDead) != 0);
        if (AvMapGetMissionMap() == 0)
            b.current = 1.0f;
        break;
    }
    case 15: BarOf(v, w[0]).currentRate = F(w[1]); break;
    case 16: {
        IAgentView::CCharData::Bar& b = v->current.energy;
        // Adds to the raw current value, not the value capped at cap, then clamps to [0, 1].
        b.current = Clamp01(b.current + F(w[1]));
        break;
    }
    case 19: AvCharRunKnockDown(v, F(w[0])); break;
    default:
        // Every queue operation names a type of the table; 17 and 18 the
        // view runs itself.
        ASSERT(!"AvCharRunEffect(): an effect type outside the table");
    }
}
