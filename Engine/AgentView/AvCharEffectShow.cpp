/*
 * Turns damage, bar-change and attack-result effects into what the player sees and hears: numbers,
 * sparks, flinches, sounds, highlights and bar movement on the view's current copy.
 * AvCharRunDamage and AvCharRunBarChange hand numbers to AvCharShowDamage, which moves the bar by
 * the applied change that the record kept. AvCharRunDamage and AvCharRunAttackResult find the
 * attacker through the effect's cause and play the blow through AvCharPlayHit or the impact hook.
 * AvCharSetBarMaximum rescales a bar whose maximum changes. AvCharLaunchProjectile sends a shot
 * off and starts a trigger that runs for its flight time. A missing plugin hook skips only its own
 * step.
 */
#include "AvChar.h"
#include "AvCharAnim.h"
#include "AvUtil.h"
#include "EdError.h"
#include "FrPayload.h"
#include "MdlApi.h"
#include "Random.h"
#include "TextApi.h"
#include <algorithm>
#include <bit>
#include <cmath>

// What the server says happened to a character, as the player sees it:
// damage numbers for the player concerned, the blow's sound, spark and
// flinch, bar changes and the texts of attack results.

using EffectChar = IAgentView::EffectChar;
using CCharData = IAgentView::CCharData;

namespace {

// Damage flag word (payload 4): a heal, whose number AvCharRunDamage skips and whose change the
// record leaves unapplied.
constexpr uint32_t kHealFlag = 0x2;
// AvCharRunEffectsUpTo sets this on a damage effect whose victim falls from the same cause.
constexpr uint32_t kNoFlinch = 0x10000;
// Set for causes of type 22, and it suppresses the impact sound.
constexpr uint32_t kSilent = 0x40000;
// Set for causes of type 12. The impact kind then comes from the item in the cause's payload 1.
constexpr uint32_t kItemImpact = 0x80000;
constexpr float kHighlightSeconds = 0.15f;
constexpr uint32_t kHitLayer = 8;

constexpr uint32_t kColourHeal = 0xFF00FFFF;
constexpr uint32_t kColourOther = 0xFFFF8080;
constexpr uint32_t kColourOwn = 0xFFFFFF00;

constexpr uint32_t kHealGhost = 9185, kHurtGhost = 9182, kEnergyGhost = 9185;
constexpr uint32_t kSparkFiles[3] = {9172, 284021, 80843};
constexpr uint32_t kGhostFollow = 6;  // scaled to the owner and following it
constexpr uint32_t kGhostStand = 8;

// The armour slot whose sound a hit makes, by (random & 7): the chest
// most often.
constexpr uint32_t kArmourSlots[8] = {2, 2, 2, 3, 3, 4, 5, 6};
constexpr uint32_t kResultTexts[6] = {471, 473, 475, 476, 478, 480};

AvCharPlugins& P() { return AvCharGetPlugins(); }

float F(uint32_t bits) { return std::bit_cast<float>(bits); }

// Agent 0 is never controlled, so an effect without a source never counts as the player's own
// blow.
bool Controlled(AgentId agent) { return agent && agent == AvGetControlledAgent(); }

// The mission client lets an observer see everyone's numbers once the
// map is entered.
bool ObservedMode(const AvCharView* v) {
    // Requires the observed flag and a nonzero result from the map-entry hook. A missing hook
    // means false.
    if (!(v->charFlags & kAvCharObserved))
        return false;
    const AvGameState& g = AvGetGameState();
    return g.mapEntryFlag && g.mapEntryFlag() != 0;
}

bool Observed(AgentId agent) {
    // Checks only the flag. An agent without a view counts as unobserved.
    const AvCharView* v = AvCharOf(AvGetCharView(agent));
    return v && (v->charFlags & kAvCharObserved);
}


void Ghost(AvCharView* owner, uint32_t file, uint32_t mode, uint32_t ghostFlags, Vec3 position = {}) {
    if (!file || !P().requestGhost)
        return;
    AvCharGhostRequest r{};
    r.owner = owner;
    r.file = file;
    r.duration = 0;
    r.mode = mode;
    r.ghostFlags = ghostFlags;
    r.position = position;
    P().requestGhost(r);
}

uint32_t ArmourFlags(AvCharView* target) {
    // Draws a new random slot on each hit and gives 0 without the hook.
    return P().armourSoundFlags ? P().armourSoundFlags(target, kArmourSlots[RandomU32() & 7]) : 0;
}

// The spark at the target, half its pick radius towards the attacker.
void HitSpark(AvCharView* attacker, AvCharView* target, uint32_t kind) {
    float dx = attacker->position.x - target->position.x;
    float dy = attacker->position.y - target->position.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0) {
        dx /= length;
        dy /= length;
    } else {
        dx = 1;
        dy = 0;
    }
    // For example, an attacker at (10, 0), a target at (0, 0) and a pick radius of 4 put the spark
    // at (2, 0). Coincident positions fall back to the +x direction.
    const float reach = target->PickRadius() / 2;
    const Vec3 at = {target->position.x + dx * reach, target->position.y + dy * reach,
                     target->position.z - 0.45f * target->PickHeight()};
    const bool observed = (attacker->charFlags | target->charFlags) & kAvCharObserved;
    Ghost(target, kSparkFiles[kind], kGhostStand, observed ? 4 : 0, at);
}

void Flinch(AvCharView* target, bool critical) {
    uint32_t key;
    int32_t index;
    // State kAvStateKind8 picks kind 54, otherwise 53. A failed lookup or a negative index shows
    // no flinch.
    const uint32_t kind = (target->current.state & kAvStateKind8) ? 54 : 53;
    if (!P().lookupKind || !P().lookupKind(target, kind, &key, &index) || index < 0)
        return;
    // A critical hit takes the stronger overlay. Without the overlay hook, the sequence is blended
    // into the model directly.
    const AvCharOverlay o = critical ? AvCharOverlay{0, 0.4f, 0.1f, 0.3f, 0.8f} : AvCharOverlay{0, 0.25f, 0.05f, 0.2f, 0.5f};
    if (P().overlay)
        P().overlay(target, index, o);
    else if (target->model)
        ModelBlendSequence(target->model, uint32_t(index), o.start, o.end, o.fadeIn, o.fadeOut, o.weight);
}

// NaN fails f >= 0 and becomes 0.
float Clamp01(float f) { return f >= 0 ? (f <= 1 ? f : 1.0f) : 0.0f; }

}  // namespace

void AvCharSetBarMaximum(CCharData::Bar* b, uint32_t n, bool frozen) {
    ASSERT(b);
    // A maximum of zero resets the whole bar.
    if (n == 0) {
        *b = {0, 0, 1.0f, 1.0f, 0};
        return;
    }
    const uint32_t o = b->maximum;
    b->maximum = n;
    // The first maximum, an unchanged one, or a frozen bar only stores the number, without
    // rescaling.
    if (!o || frozen || o == n)
        return;
    const float of = float(o), nf = float(n);
    // Points lost with a smaller maximum come off the value; points gained
    // with a larger one are added, but never past the new maximum. A value
    // that had fewer points than were lost empties.
    auto rescale = [&](float value) {
        const float points = value * of;
        // Shrinking 100 to 80 with value 0.5: 50 points lose 20, and 30/80 gives 0.375. Growing
        // 100 to 120: 50 points gain min(20, 70), and 70/120 is about 0.583.
        const float moved = n < o ? points - (of - nf) : points + std::min(nf - of, nf - points);
        return Clamp01(moved / nf);
    };
    b->current = rescale(b->current);
    b->cap = rescale(b->cap);
    // Rates are fractions per second, so multiplying by old over new keeps the points per second.
    // Shrinking 100 to 80 multiplies them by 1.25.
    b->currentRate *= of / nf;
    b->capRate *= of / nf;
}

void AvCharSetHitHighlight(AvCharView* v) {
    ASSERT(v);
    // The flag blocks a second highlight until it is cleared. The trigger runs for 0.15 seconds.
    if (!AvViewsShown() || (v->charFlags & kAvCharHitHighlight))
        return;
    v->charFlags |= kAvCharHitHighlight;
    if (v->model)
        ModelAddTextureId(v->model, kHitLayer);
    AvCharStartTrigger(v, kHighlightSeconds, kAvTrigHitHighlight, 0, 0);
}

void AvCharShowDamage(AvCharView* v, AgentId source, float change, float applied, uint32_t skill, uint32_t heal) {
    ASSERT(v);
    const bool observedMode = ObservedMode(v);
    // Numbers only for the player concerned: its own character, the one it
    // observes, or its own blows.
    if (Controlled(v->agentId) || observedMode || Controlled(source)) {
        // A maximum of 480 and a change of −0.05 give −24 points.
        const int32_t points = int32_t(std::lround(double(v->current.health.maximum) * double(change)));
        // A heal gets its own colour. Otherwise relation 3 outside observed mode gets kColourOwn,
        // and everything else gets kColourOther.
        const uint32_t colour = heal ? kColourHeal : (observedMode || v->relation != 3) ? kColourOther : kColourOwn;
        // Zero points count as positive only for a heal.
        const bool positive = points > 0 || (points == 0 && heal);
        if (!positive && (observedMode || colour == kColourOther))
            {
            // The event carries the loss as a non-negative count: −24 points send 24.
            const AvCharDamageEvent damage{uint32_t(-points), skill};
            FrBroadcast(kAvEventDamageTaken, &damage);
        }
        // An unseen character posts no number. Another character's loss outside observed mode only
        // broadcasts the unseen event.
        if (v->visibility == 0) {
            if (!observedMode && colour == kColourOther)
                {
                const AvCharFlashEvent flash{colour, 1};
                FrBroadcast(kAvEventDamageUnseen, &flash);
            }
        } else if (!skill) {
            AvViewPostCombat(v, uint32_t(points), source, 0);
        } else {
            AvViewPostSkill(v, skill, uint32_t(points), source, 0);
        }
    }
    // The bar follows the number, shown or not.
    if (!(v->charFlags & kAvCharDead)) {
        CCharData::Bar& h = v->current.health;
        // Starts from the value capped at cap and adds the applied change the record kept, so the
        // view clamps as the record did.
        h.current = Clamp01(std::min(h.current, h.cap) + applied);
    }
}

void AvCharPlayHit(AvCharView* attacker, AgentId targetId, uint32_t flags, uint32_t item) {
    ASSERT(attacker);
    AvCharView* target = AvCharOf(AvGetCharView(targetId));
    if (!target)
        return;
    const bool attackerObserved = (attacker->charFlags & kAvCharObserved) != 0;
    const bool critical = (flags & 1) != 0;
    if (!(flags & kSilent) && P().impactSound) {
        const uint8_t set = attacker->weaponSet;
        AvCharImpact impact{};
        if (flags & kItemImpact)
            impact.projectileKind = P().itemImpactKind ? P().itemImpactKind(item) : 14;
        else
            impact.projectileKind = attacker->projectileKind;
        impact.armourFlags = ArmourFlags(target);
        impact.position = target->position;
        // Only an observed attacker with weapon set 4, 7 or 8 sets a distance; every other case
        // leaves it 0.
        impact.distance = attackerObserved && (set == 4 || set == 7 || set == 8) ? 2000.0f : 0;
        impact.critical = critical;
        // The sound knows whether the target's shown health has reached zero.
        impact.targetDown = AvCharShownValue(target->current.health) <= 0;
        impact.observed = attackerObserved || (target->charFlags & kAvCharObserved);
        P().impactSound(attacker, impact);
    }
    // Spark kind 2 marks a critical hit and 0 a normal one. Attack results use kind 1.
    HitSpark(attacker, target, critical ? 2 : 0);
    // A target that falls or lies does not flinch as well.
    if (!(flags & kNoFlinch) && !(target->charFlags & kAvCharDead) && !(target->animBits & kAvAnimKnockedDown))
        Flinch(target, critical);
}

void AvCharRunDamage(AvCharView* v, EffectChar* e) {
    ASSERT(v && e && e->type == 2);
    // The payload layout follows the record: 0 source, 1 change, 2 applied change, 3 skill, 4
    // flags.
    const AgentId source = e->payload[0];
    const float change = F(e->payload[1]);
    const uint32_t flags = e->payload[4];
    if (!(flags & kHealFlag))
        AvCharShowDamage(v, source, change, F(e->payload[2]), e->payload[3], 0);
    AvCharSetHitHighlight(v);
    AvCharEnterCombat(v);
    // For example, a change of −0.2 plays sound 2 when RandomFloat is below 0.4. Sound 3 covers
    // changes from −0.25 down to above −0.5, and sound 4 covers −0.5 and below.
    if (change != 0 && RandomFloat() < -2 * change && P().woundSound)
        P().woundSound(v, change > -0.25f ? 2 : change > -0.5f ? 3 : 4);
    const IAgentView::ActionChar* cause = e->cause;
    AvCharView* attacker = cause ? AvCharOf(AvGetCharView(cause->agent)) : nullptr;
    if (!attacker)
        return;
    AvCharEnterCombat(attacker);
    // Music reacts only when exactly one of the two characters is in the party.
    if (((v->charFlags ^ attacker->charFlags) & kAvCharParty) && P().musicCombatEvent)
        P().musicCombatEvent();
    uint32_t hit = flags;
    uint32_t item = 0;
    if (cause->type == 22)
        hit |= kSilent;
    if (cause->type == 12) {
        hit |= kItemImpact;
        item = cause->payload[1];
    }
    // The impact trigger may have played this blow already.
    if (!(hit & 0x20000))
        AvCharPlayHit(attacker, v->agentId, hit, item);
}

void AvCharRunBarChange(AvCharView* v, EffectChar* e) {
    // The payload holds 0 source, 1 bar (0 energy), 2 change, 3 applied change, 4 skill, and 5 the
    // flag word shifted right by one. Bit 0 of payload 5 suppresses the bar and number update.
    ASSERT(v && e && e->type == 11);
    const AgentId source = e->payload[0];
    const float change = F(e->payload[2]);
    const float applied = F(e->payload[3]);
    const uint32_t flags = e->payload[5];
    const bool observed = (v->charFlags & kAvCharObserved) != 0;
    // Energy shows no number, only the bar movement and the follow ghost.
    if (e->payload[1] == 0) {
        if (!(flags & 1)) {
            CCharData::Bar& b = v->current.energy;
            b.current = Clamp01(std::min(b.current, b.cap) + applied);
        }
        Ghost(v, kEnergyGhost, kGhostFollow, observed ? 4 : 0);
        return;
    }
    const uint32_t ghostFlags = observed || Observed(source) ? 4 : 0;
    uint32_t heal = 0;
    if (change > 0) {
        Ghost(v, kHealGhost, kGhostFollow, ghostFlags);
        // Passing the heal flag makes AvCharShowDamage use the heal colour.
        heal = kHealFlag;
    } else if (change < 0) {
        AvCharEnterCombat(v);
        AvCharSetHitHighlight(v);
        Ghost(v, kHurtGhost, kGhostFollow, ghostFlags);
    }
    if (!(flags & 1))
        AvCharShowDamage(v, source, change, applied, e->payload[4], heal);
}

void AvCharRunAttackResult(AvCharView* v, EffectChar* e) {
    ASSERT(v && e && e->type == 7);
    // Payload 1 is the result and payload 0 the agent whose player sees its text.
    const uint32_t result = e->payload[1];
    AvCharEnterCombat(v);
    const IAgentView::ActionChar* cause = e->cause;
    AvCharView* attacker = cause ? AvCharOf(AvGetCharView(cause->agent)) : nullptr;
    if (attacker)
        AvCharEnterCombat(attacker);
    if (cause && P().impactSound) {
        AvCharImpact impact{};
        impact.projectileKind = attacker ? attacker->projectileKind : 0;
        impact.armourFlags = ArmourFlags(v);
        impact.position = v->position;
        impact.observed = (v->charFlags & kAvCharObserved) || (attacker && (attacker->charFlags & kAvCharObserved));
        // The sound plays from the target when the attacker has no view.
        P().impactSound(attacker ? attacker : v, impact);
    }
    if (cause && result == 0 && attacker)
        HitSpark(attacker, v, 1);
    if (Controlled(e->payload[0])) {
        // Results above 5 share the last text.
        const uint32_t text = kResultTexts[std::min<uint32_t>(result, 5)];
        AvViewPostBubble(v, TextEncodeString(text), 0xFFFFFF00, 9, 2);
    }
}

// ---- Shots ---------------------------------------------------------------------

namespace {

constexpr uint32_t kLaunchLinkKey = 0xAFF10225;
constexpr uint32_t kAttachLinkKey = 1595533979;
constexpr uint32_t kThrownItemKind = 36, kThrownItemEffect = 143;
constexpr uint32_t kBowSelector = 4;

float Ground(AvCharView* v, float x, float y) {
    const AgPos at = {x, y, v->plane, 0};
    return AvViewGetGroundAltitude(v, at, nullptr);
}

}  // namespace

void AvCharLaunchProjectile(AvCharView* v, IAgentView::ActionChar* a) {
    // The payload holds 0 the trigger key, 1 the flight time, 2 the effect id, and 3 and 4 the
    // target x and y. A costume animation set takes precedence over the normal one.
    ASSERT(v && a && a->type == 11);
    const AvCharAnimSet* set = v->costumeAnimSet ? v->costumeAnimSet : v->animSet;
    Vec3 origin;
    AvViewGetAttachPoint(v, set && AvCharAnimHasKey(set, kLaunchLinkKey) ? kLaunchLinkKey : kAttachLinkKey, &origin);
    // z grows downwards: a point below the ground starts just above it.
    const float ground = Ground(v, origin.x, origin.y);
    // Ground at 100 and origin z at 120 move the origin to 99.
    if (ground < origin.z)
        origin.z = ground - 1;
    if (P().detach)
        P().detach(v, 0, 0);
    AvCharLaunch launch{};
    launch.key = a->payload[0];
    launch.flightTime = F(a->payload[1]);
    const uint32_t effect = a->payload[2];
    // A thrown item with effect 143 flies as the held item's model instead of the effect's.
    if (v->mainKind == kThrownItemKind && effect == kThrownItemEffect)
        launch.file = P().itemModelFile ? P().itemModelFile(v->mainItem) : 0;
    else
        launch.file = P().effectFile ? P().effectFile(effect) : 0;
    launch.origin = origin;
    const float x = F(a->payload[3]), y = F(a->payload[4]);
    // Aims 24 units above the ground, since z grows downwards.
    launch.target = {x, y, Ground(v, x, y) - 24};
    launch.streak = v->projectileStreak;
    // The server's flight time: one that is no time lands at once.
    if (!(launch.flightTime >= 0) || !std::isfinite(launch.flightTime))
        launch.flightTime = 0;
    if (P().projectileLaunch)
        P().projectileLaunch(v, launch);
    // The flight sound plays only for weapon set 4 with a flight longer than 0.25 seconds.
    if (v->weaponSet == kBowSelector && launch.flightTime > 0.25f && P().flightSound)
        P().flightSound(v, launch);
    // The trigger carries the launch key and runs for the sanitised flight time.
    AvCharStartTrigger(v, launch.flightTime, kAvTrigProjectile, launch.key, 0);
}
