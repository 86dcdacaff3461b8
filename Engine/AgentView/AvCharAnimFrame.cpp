/*
 * Drives a character's animation between the server's reports. AvCharApplySequence puts a chosen
 * sequence on the model when kAvCharRestart or kAvCharNewSequence is set, and arms a sequence-end
 * trigger plus, for characters that leave footprints, two footstep triggers. AvCharTimingTrigger
 * dispatches each fired trigger by kind. A sequence end goes to AvCharSequenceEnds, which picks
 * the kind that follows, a fidget goes to AvCharFidget, which re-arms itself, and a footstep goes
 * to AvCharFootstep, which resolves the surface and asks for splash and footstep effects. Optional
 * hooks come from the plugin table P() and are checked for null before each call.
 */
#include "AvAttach.h"
#include "AvChar.h"
#include "AvCharAnim.h"
#include "AvShadow.h"
#include "AvUtil.h"
#include "EdError.h"
#include "FrPayload.h"
#include "Map.h"
#include "Random.h"
#include <cmath>

// What a character's body does between the server's reports: a new
// sequence starts on the model in the frame after it was chosen, with the
// triggers of its end and of its footsteps; the end of a sequence chooses
// the next; idle characters fidget; posed ones hold their pose.

namespace {

constexpr uint32_t kEventLeftFoot = 2, kEventRightFoot = 6;
constexpr uint32_t kGlowFile = 8502;
constexpr uint32_t kKnockDownPriority = 513;
constexpr uint32_t kMapNoShallowWater = 677;
constexpr uint32_t kLeftFootKey = 1595537138, kRightFootKey = 154313745;
constexpr uint32_t kPoseKeys[5] = {0xB0C99972, 0xD5AA4667, 0x592F606E, 0x3597DD74, 0x34EEBC0B};

struct Splash {
    uint32_t surface;
    uint32_t file;
};
constexpr Splash kSplashes[] = {{4, 9167}, {44, 51367}, {24, 74041}, {48, 153614}};

AvCharPlugins& P() { return AvCharGetPlugins(); }

// A costume's animation set, when present, takes the place of the character's own.
AvCharAnimSet* SetOf(const AvCharView* v) { return v->costumeAnimSet ? v->costumeAnimSet : v->animSet; }

bool LeavesFootprints(const AvCharView* v) {
    // On mission map 1 every party member leaves footprints; elsewhere only the controlled agent
    // does, and agent id 0 never does.
    if (AvMapGetMissionMap() == 1)
        return (v->charFlags & kAvCharParty) != 0;
    return v->agentId && v->agentId == AvGetControlledAgent();
}

void FootTrigger(AvCharView* v, uint32_t event, uint32_t foot) {
    if (!v->model || v->seqIndex < 0)
        return;
    // The event's time in the current sequence, divided by animSpeed, gives the trigger delay; a
    // non-finite time arms nothing.
    const float at = AvSeqEventTime(v->model, v->seqIndex, event);
    if (std::isfinite(at))
        AvCharStartTrigger(v, at / v->animSpeed, kAvTrigFootstep, foot, 0);
}

// The end of the dying sequence: the character lies dead from now on.
void DyingEnds(AvCharView* v) {
    // Finishes the first queued action again and again until the queue yields none.
    while (auto* a = ListFirstAs<IAgentView::ActionChar>(&v->actionQueue))
        AvCharFinishAction(v, a);
    if (v->charFlags & kAvCharObserved)
        FrBroadcast(kAvEventObservedDied);
    if (v->shadow)
        AvShadowFadeOut(v->shadow, 5.0f);
}

uint32_t Surface(const AvCharView* v) {
    const AvGameState& g = AvGetGameState();
    const AgPos at = {v->position.x, v->position.y, v->plane, 0};
    // Surface order: the game state's hook if set, else 4 while no map is loaded, else the map's
    // surface at the position and plane.
    if (g.surface)
        return g.surface(at);
    if (!MapIsLoaded())
        return 4;
    const MapPlanePos p = {at.x, at.y, at.plane, nullptr};
    return MapGetSurfaceType(p);
}

uint32_t MapId() {
    const AvGameState& g = AvGetGameState();
    // Falls back to 877 when the game state has no map-id hook.
    return g.mapId ? g.mapId() : 877;
}

}  // namespace

// Builds the animBits to set and clear when switching from kind current to kind next. Next's start
// and attack bits are set, and attacking is cleared unless next keeps it. The current kind's start
// bits are cleared too, unless current is kAvCharKindNone.
AvCharKindBits AvCharAnimKindBits(uint32_t current, uint32_t next) {
    ASSERT(next < kAvCharKindCount && (current < kAvCharKindCount || current == kAvCharKindNone));
    const AvCharKindRow& row = AvCharKind(next);
    AvCharKindBits bits;
    bits.set = row.startBits | row.attackBits;
    bits.clear = (row.keepBits & kAvAnimAttacking) ? 0u : uint32_t(kAvAnimAttacking);
    if (current != kAvCharKindNone)
        bits.clear |= AvCharKind(current).startBits;
    return bits;
}

void AvCharApplySequence(AvCharView* v) {
    ASSERT(v);
    const uint32_t flags = v->charFlags;
    // Both request flags are cleared at the end, so each request is applied once.
    if (!(flags & (kAvCharRestart | kAvCharNewSequence)))
        return;
    const uint32_t play = v->animKind < kAvCharKindCount ? AvCharKind(v->animKind).playFlags : 0;
    if ((flags & kAvCharRestart) && v->seqIndex >= 0 && v->model) {
        // Until the body was first drawn it starts without blending in.
        const uint32_t blend = (v->flags & kAvFlagModelDrawn) ? 0 : 2;
        // The kind's play flags are cast to a byte, with 2 ORed in while the model has not been
        // drawn yet.
        ModelPlaySequence(v->model, uint32_t(v->seqIndex), uint8_t(play | blend));
    }
    if (flags & kAvCharNewSequence) {
        // Play flag 4 marks a sequence that does not loop.
        if (play & 4)
            v->animBits &= ~kAvAnimLoops;
        else
            v->animBits |= kAvAnimLoops;
        // The previous sequence's end and footstep triggers are cancelled before new ones are
        // armed, so they cannot fire during the new sequence.
        if (v->animBits & kAvAnimEndPending)
            AvCharCancelAllTriggers(v, kAvTrigSequenceEnd);
        if (v->animBits & kAvAnimFootsteps)
            AvCharCancelAllTriggers(v, kAvTrigFootstep);
        // The guarded speed keeps the end time finite; seqDuration 2.0 at animSpeed 0.5 ends after
        // 4.0 s, and animSpeed 0 counts as 1.
        const float speed = v->animSpeed > 0 ? v->animSpeed : 1.0f;
        if (LeavesFootprints(v)) {
            FootTrigger(v, kEventLeftFoot, 0);
            FootTrigger(v, kEventRightFoot, 1);
        }
        // user1 carries the kind that was playing, which AvCharTimingTrigger hands back to
        // AvCharSequenceEnds.
        AvCharStartTrigger(v, v->seqDuration / speed, kAvTrigSequenceEnd, v->animKind, 0);
    }
    v->charFlags &= ~(kAvCharRestart | kAvCharNewSequence);
}

void AvCharSequenceEnds(AvCharView* v, uint32_t kind) {
    ASSERT(v);
    // Chooses what follows the kind that just ended.
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
        AvCharPlayKindNatural(v, kind);
        return;
    case 3:
        if (v->charFlags & kAvCharCombat)
            AvCharPlayKindNatural(v, (RandomU32() & 7) > 4 ? 3 : 7);
        else
            AvCharPlayKindNatural(v, AvCharIdleKind(v));
        return;
    case 4:
    case 5:
    case 6:
    case 7:
        // Kinds 4 to 7 return to the kind 4 below them, so 5 ends in 1 and 7 ends in 3.
        AvCharPlayKindNatural(v, kind - 4);
        return;
    case 8:
    case 9:
    case 10:
    case 11:
    case 14:
    case 15:
    case 16:
    case 33:
    case 34:
    case 55:
        AvCharPlayKindNatural(v, AvCharRestingKind(v));
        return;
    case 12:
    case 58:
    case 59:
        AvCharPlayKindNatural(v, AvCharIdleKind(v));
        return;
    case 13:
    case 60:
        // These kinds replay the same key and index under the same kind.
        AvCharPlayKind(v, kind, v->seqKey, v->seqIndex, INFINITY);
        return;
    case 17:
    case 18:
    case 19:
    case 20:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
        // These replay the same key and index as a plain sequence, with no kind.
        AvCharPlaySequence(v, v->seqKey, v->seqIndex, INFINITY);
        return;
    case 21:
    case 22:
    case 23:
    case 31:
    case 32:
    case 53:
    case 54:
    case 61:
        // Nothing new is started for these kinds.
        return;
    case 56: {
        uint32_t key;
        int32_t index;
        // Lying follows the fall unless something livelier than a
        // knock-down took over.
        if (AvCharKindPriority(v->animKind) <= kKnockDownPriority && P().lookupKind &&
            P().lookupKind(v, 57, &key, &index))
            AvCharPlayKind(v, 57, key, index, INFINITY);
        return;
    }
    case 57:
        // Lying replays itself until something else replaces it.
        AvCharPlayKindNatural(v, 57);
        return;
    case 62:
        DyingEnds(v);
        return;
    default:
        // Attacks and casts end in the stance they began.
        if (kind < kAvCharKindCount) {
            AvCharEnterCombat(v);
            AvCharPlayKindNatural(v, AvCharRestingKind(v));
        }
        return;
    }
}

// ---- Fidgets and poses ----------------------------------------------------------

void AvCharArmFidget(AvCharView* v) {
    ASSERT(v);
    // Any pending fidget trigger is dropped first, so at most one is armed; in a cinematic none is
    // armed.
    AvCharCancelTriggers(v, kAvTrigFidget);
    if (AvIsCinematic())
        return;
    const uint32_t* appearance = AvCharAppearance(v);
    const float r = RandomFloat();
    // The delay is 5 + 10r by default, 5 + 15r for player characters, and 60 + 340r for others
    // whose appearance allows fidgets; r = 0.5 gives 10, 12.5 or 230 s.
    float delay = 5 + 10 * r;
    if (v->playerNumber)
        delay = 5 + 15 * r;
    else if (appearance && (appearance[4] & kAvAppearanceFidgets))
        delay = 60 + 340 * r;
    AvCharStartTrigger(v, delay, kAvTrigFidget, 0, 0);
}

void AvCharFidget(AvCharView* v) {
    ASSERT(v);
    if (AvIsCinematic())
        return;
    // Only a character standing idle fidgets.
    if (v->animKind <= 2) {
        const uint32_t* appearance = AvCharAppearance(v);
        AvCharAnimSet* set = SetOf(v);
        if (appearance && (appearance[4] & kAvAppearanceFidgets) && set) {
            // A random fidget key from the set, with a model variant, plays as kind 12, and kind
            // 12 returns to the idle kind when it ends.
            const int32_t key = AvCharAnimRandomFidget(set);
            const int32_t index = key != -1 && v->model ? AvSeqPickVariant(v->model, uint32_t(key), 0) : -1;
            if (index >= 0)
                AvCharPlayKind(v, 12, uint32_t(key), index, INFINITY);
        } else {
            // Kinds 0, 1, 2 fidget as 4, 5, 6, each of which returns to the kind four below when
            // it ends.
            static constexpr uint32_t kFidgetOf[3] = {4, 5, 6};
            AvCharPlayKindNatural(v, kFidgetOf[v->animKind]);
        }
    }
    // Re-armed on every call, so fidget checks recur even while the character is busy.
    AvCharArmFidget(v);
}

void AvCharEnterPose(AvCharView* v) {
    ASSERT(v);
    v->charFlags |= kAvCharPosed;
    const uint32_t pose = v->current.pose;
    // Poses 1 to 5 select kPoseKeys[pose - 1]; with no model or no variant, the natural kind 16
    // plays instead.
    if (pose >= 1 && pose <= 5 && v->model) {
        const uint32_t key = kPoseKeys[pose - 1];
        const int32_t index = AvSeqPickVariant(v->model, key, 0);
        if (index >= 0) {
            AvCharPlayKind(v, 16, key, index, INFINITY);
            return;
        }
    }
    AvCharPlayKindNatural(v, 16);
}

// ---- Scripted sequences -----------------------------------------------------------

void AvCharPlayScripted(AvCharView* v, uint32_t key, bool loop, uint32_t variant) {
    ASSERT(v);
    // Dying and death outrank a script.
    if (AvCharKindPriority(v->animKind) > AvCharKindPriority(59) || !v->model)
        return;
    // The caller's variant is handed to the model's picker, and a negative index plays nothing.
    const int32_t index = AvSeqPickVariant(v->model, key, variant);
    if (index >= 0)
        AvCharPlayKind(v, loop ? 60 : 59, key, index, INFINITY);
}

void AvCharEndScripted(AvCharView* v) {
    ASSERT(v);
    // Only a looping script is ended here, since kind 59 ends by itself.
    if (v->animKind == 60)
        AvCharPlayKindNatural(v, AvCharRestingKind(v));
}

// ---- Footsteps -------------------------------------------------------------------

void AvCharFootstep(AvCharView* v, uint32_t foot) {
    ASSERT(v && foot < 2);
    uint32_t surface;
    // The surface is 36 in deep water and 32 in water, except on map kMapNoShallowWater, where the
    // ground lookup is used.
    if (v->charFlags & kAvCharDeepWater)
        surface = 36;
    else if ((v->charFlags & kAvCharInWater) && MapId() != kMapNoShallowWater)
        surface = 32;
    else
        surface = Surface(v);
    const bool observed = (v->charFlags & kAvCharObserved) != 0;
    if (observed && P().requestGhost) {
        // Observed characters get a ghost for each splash whose surface matches, placed 0.06 s of
        // horizontal velocity ahead; velocity x 5 puts it 0.3 further in x, and z is left
        // unchanged.
        for (const Splash& s : kSplashes) {
            if (s.surface != surface)
                continue;
            AvCharGhostRequest r{};
            r.owner = v;
            r.file = s.file;
            r.mode = 8;
            r.position = {v->position.x + 0.06f * v->velocity.x, v->position.y + 0.06f * v->velocity.y,
                          v->position.z};
            P().requestGhost(r);
        }
    }
    // Surface 0 becomes 12 on a non-zero plane and 4 otherwise; splashes never see this
    // substitute.
    if (surface == 0)
        surface = v->plane ? 12 : 4;
    Vec3 at = v->position;
    // When the model has no foot link point, the body position is used.
    if (v->model && !AvUtilGetLinkPoint(v->model, foot ? kRightFootKey : kLeftFootKey, &at))
        at = v->position;
    if (P().footstep)
        P().footstep(v, foot, surface, at);
}

// ---- Trigger handlers of the animation --------------------------------------------

void AvCharTimingTrigger(AvCharView* v, IAgentView::CTrigger* t) {
    ASSERT(v && t);
    switch (t->kind) {
    case kAvTrigGlow:
        if (P().attach)
            P().attach(v, 0, 0, kGlowFile, 0, 0);
        return;
    case kAvTrigSequenceEnd: AvCharSequenceEnds(v, t->user1); return;
    case kAvTrigAttack: AvCharPlayAttackAfterWindUp(v, t); return;
    case kAvTrigCast: AvCharPlayCastAfterWindUp(v, t); return;
    case kAvTrigFidget: AvCharFidget(v); return;
    // user1 is 0 for the left foot and nonzero for the right, as FootTrigger arms them.
    case kAvTrigFootstep: AvCharFootstep(v, t->user1 ? 1 : 0); return;
    case kAvTrigSpark:
        if (P().weaponSpark)
            P().weaponSpark(v);
        return;
    case kAvTrigKnockDown: AvCharKnockDownEnds(v, t); return;
    case kAvTrigDetachFaded: AvCharDetachFaded(v, t->user1, t->user2); return;
    default:
        return;
    }
}
