/*
 * Keeps one character agent's on-screen view in step with its data and state. AvCharCreate points
 * the view at the agent's shared record, keeps a working copy in `current`, and sets up body,
 * looks and idle animation. Update runs every frame: water, effects, actions, own sound, movement
 * animation, fading, death clean-up and bars. AvCharSetState compares the old and new state bits
 * and sends each change to its handler. Death takes two calls: AvCharDie marks the view dying,
 * then AvCharDeathStep marks it dead. Every optional hook in the plugin tables is checked for null
 * before it is called.
 */
#include "AvChar.h"
#include "AvCharAnim.h"
#include "AvManager.h"
#include "AvOverhead.h"
#include "AvShadow.h"
#include "AvUtil.h"
#include "CharData.h"
#include "ChCli.h"
#include "ConstColor.h"
#include "ConstEffect.h"
#include "Cps.h"
#include "EdError.h"
#include "FrPayload.h"
#include "Log.h"
#include "Map.h"
#include "MdlFrame.h"
#include "SndApi.h"
#include <algorithm>
#include <cmath>

// The character view's life: creation from the agent's record, the
// per-frame update (water, effects, actions, movement, fade, bars), death
// and resurrection, combat stance, party flag, team colours.

using CCharData = IAgentView::CCharData;

namespace {

// Depth below the surface past which the deep-water flag is set: with surface 100 and z 130 the
// depth is 30 > 24, so the character is deep.
constexpr float kDeepWater = 24.0f;
constexpr uint32_t kMdlDataNoShadow = 0x20;  // the model's data flag: it casts no shadow
// Length of the combat trigger; each AvCharEnterCombat restarts it, so the stance lasts this long
// after the last call.
constexpr float kCombatSeconds = 4.0f;
constexpr uint32_t kModelType6File = 195371;
constexpr uint32_t kPlayerMarkerFile = 14930;
constexpr uint32_t kMapFlagTeams = 0x40000;
// Any of these view flags keeps a full health bar on show.
constexpr uint32_t kEmphasis = kAvFlagSelected | kAvFlagMarked | kAvFlagHighlighted;
// Sequence given to the water ripple ghost while the character moves; kRippleStill is used while
// it stands.
constexpr uint32_t kRippleMoving = 1492094392;
constexpr uint32_t kRippleStill = 0xC45A93E0;

// Ghost files played when the character enters water, one row per water kind; a file of 0 requests
// nothing, because AvCharRequestGhost returns early on it.
struct WaterRow {
    uint32_t splash;
    uint32_t ripple;
};
// Kind 0 gives nothing and kind 3 only a ripple; AvCharUpdateWater skips kinds of 4 and above, so
// the index stays in range.
constexpr WaterRow kWater[4] = {{0, 0}, {43043, 42631}, {74047, 74046}, {0, 143790}};

// Shorthand for the character plugin table; any entry may be null.
AvCharPlugins& P() { return AvCharGetPlugins(); }

// The game-state hook comes first, then the map. With no map the level is INFINITY, so `surface <
// z` never holds and the character never counts as in water.
float WaterLevel() {
    const AvGameState& g = AvGetGameState();
    if (g.waterLevel)
        return g.waterLevel();
    return MapIsLoaded() ? MapGetWaterLevel() : INFINITY;
}

// Same order as WaterLevel; kind 0 without a map, whose row requests no ghosts.
uint32_t WaterKind() {
    const AvGameState& g = AvGetGameState();
    if (g.waterKind)
        return g.waterKind();
    return MapIsLoaded() ? MapGetWaterKind() : 0;
}

// Packs one ghost request for the ghost service; it does nothing when the file is 0 or no service
// is plugged in.
void AvCharRequestGhost(AvCharView* v, uint32_t file, uint32_t sequence, float duration, uint32_t ghostFlags) {
    if (!file || !P().requestGhost)
        return;
    AvCharGhostRequest r{};
    r.owner = v;
    r.file = file;
    r.sequence = sequence;
    r.duration = duration;
    r.ghostFlags = ghostFlags;
    P().requestGhost(r);
}

// The ghost the ghost service keeps for the agent (the water's ripple).
void SetRipple(AvCharView* v, uint32_t sequence) {
    // The handle returned by the lookup is closed once its sequence is set.
    if (!P().ghostOfAgent || !P().ghostSetSequence)
        return;
    if (HHandle ghost = P().ghostOfAgent(v->agentId)) {
        P().ghostSetSequence(ghost, sequence);
        HandleClose(ghost);
    }
}

// Asks the agent's ghost to end with a delay of 0, then closes the looked-up handle.
void EndRipple(AvCharView* v) {
    if (!P().ghostOfAgent || !P().ghostEndAfter)
        return;
    if (HHandle ghost = P().ghostOfAgent(v->agentId)) {
        P().ghostEndAfter(ghost, 0);
        HandleClose(ghost);
    }
}

// Adds or removes a texture id on the model; without a model nothing is recorded.
void SetLayer(AvCharView* v, uint32_t layer, bool on) {
    if (!v->model)
        return;
    if (on)
        ModelAddTextureId(v->model, layer);
    else
        ModelRemoveTextureId(v->model, layer);
}

void ApplyFade(AvCharView* v) {
    // Example: fadeAlpha 0.5 gives lround(127.5) = 128, which is translucent; 1.2 clamps to 255,
    // which is opaque.
    const uint8_t alpha = uint8_t(std::lround(std::clamp(v->fadeAlpha, 0.0f, 1.0f) * 255));
    AvViewSetOpacity(v, alpha);
    AvViewSetTranslucent(v, alpha < 255);
}

// Acts only while the flag is set, so repeated calls do nothing. It drops texture layer 8 and
// cancels every pending hit-highlight trigger.
void HitHighlightOff(AvCharView* v) {
    if (!(v->charFlags & kAvCharHitHighlight))
        return;
    v->charFlags &= ~kAvCharHitHighlight;
    SetLayer(v, 8, false);
    AvCharCancelAllTriggers(v, kAvTrigHitHighlight);
}


}  // namespace

// ---- Construction ---------------------------------------------------------------

AvCharView::AvCharView(AgentId agent, uint32_t type)
    : IAgentView(agent, type), actionQueue(LIST_OFFSET(ActionChar, queueLink)),
      activeActions(LIST_OFFSET(ActionChar, queueLink)), effects(LIST_OFFSET(EffectChar, queueLink)),
      triggers(kAvTriggerOwnerLinkOffset) {}

// All teardown lives in AvCharDestroy.
AvCharView::~AvCharView() { AvCharDestroy(this); }

const uint32_t* AvCharAppearance(const AvCharView* v) {
    ASSERT(v);
    // The default view and characters without a reference have none; the
    // character client logs a reference it does not know.
    if (!v->nameRef)
        return nullptr;
    return ChCliGetRefAppearance(v->nameRef);
}

// Agent 0 (the default view) gets only its bar and identifiers. Every other agent is built in
// order: controlled flag, body, appearance flags, data, weapons, name colour, state looks, first
// animation, party flag.
AvCharView* AvCharCreate(AgentId agent, uint32_t typeCode, uint32_t nameRef, uint32_t relation, uint32_t playerNumber) {
    auto* v = new AvCharView(agent, typeCode);
    v->bar.fill = 1.0f;
    if (P().barCreate)
        P().barCreate(v);
    v->nameRef = nameRef;
    v->relation = uint8_t(relation);
    v->playerNumber = playerNumber;
    if (!agent)
        return v;

    const AvGameState& g = AvGetGameState();
    // Controlled only when the view has a player number and its agent is the game's player agent.
    if (playerNumber && g.playerAgent && g.playerAgent() == agent)
        v->charFlags |= kAvCharControlled;
    if (P().buildBody)
        P().buildBody(v);
    const uint32_t* appearance = AvCharAppearance(v);
    if (appearance && CharDataAppearanceGet(6, appearance[3]) == 1)
        v->charFlags |= kAvCharField6;

    CCharData* d = AvCharGetData(agent);
    // A level of 255 marks it unknown, so it is filled from appearance[7] when an appearance
    // exists.
    if (d->level == 255 && appearance)
        d->level = uint8_t(appearance[7]);
    v->persistent = d;
    // `persistent` points at the shared record; `current` is the view's copy, which AvCharCopyData
    // later refreshes.
    v->current = *d;

    if (P().weaponsNone)
        P().weaponsNone(v);
    if (P().armFidget)
        P().armFidget(v);
    v->currentSkill = 0;
    if (P().barSetColor)
        P().barSetColor(v, AvCharGetNameColor(v, false));

    // The state bits are applied directly, not through AvCharSetState, so no die, resurrect or
    // pose transitions run at creation.
    const uint32_t state = v->current.state;
    if (state & kAvStateLayer3)
        SetLayer(v, 3, true);
    // Created dead: it lies on the ground at once, without dying again.
    if (state & kAvStateDead) {
        v->charFlags |= kAvCharDead;
        AvViewSetGroundAlign(v, true);
    }
    if (state & kAvStatePose) {
        // kAvCharPosed makes AvCharSetState skip kind 16 when the pose bit is later cleared.
        v->charFlags |= kAvCharPosed;
        if (P().enterPose)
            P().enterPose(v);
        else
            AvCharPlayKindNatural(v, 16);
    } else {
        AvCharPlayKindNatural(v, AvCharIdleKind(v));
    }
    if ((state & kAvStateModel6) && P().attach)
        P().attach(v, 6, 0, kModelType6File, 0, 0);
    // Done last, because the party rules read the appearance and player number set above.
    AvCharRefreshPartyFlag(v);
    return v;
}

// Releases sounds, data, effects, queues, triggers, ghosts, combat stance, carried items,
// composites, shadow, attachments and bar, in that order.
void AvCharDestroy(AvCharView* v) {
    ASSERT(v);
    HandleCloseIfSet(v->ownSound);
    v->ownSound = nullptr;
    HandleCloseIfSet(v->speechSound);
    v->speechSound = nullptr;
    // What the server said of a non-party character is forgotten with its
    // view; the pose stays.
    if (v->persistent && !(v->charFlags & kAvCharParty))
        AvCharForgetData(v->persistent);
    AvCharFreeEffects(v);
    // Each loop frees from the head until the list is empty, so each free must unlink its action
    // or the loop would not end.
    while (auto* a = ListFirstAs<IAgentView::ActionChar>(&v->actionQueue))
        AvCharFreeAction(a);
    while (auto* a = ListFirstAs<IAgentView::ActionChar>(&v->activeActions))
        AvCharFreeAction(a);
    // Triggers are fired or cancelled by Flush before a view goes; any left
    // (the views shutting down) must not keep a link into this view.
    while (auto* t = ListFirstAs<IAgentView::CTrigger>(&v->triggers))
        AvTriggerCancel(t);
    if (P().dropGhostRequests)
        P().dropGhostRequests(v);
    if (v->playerNumber && (v->animBits & kAvAnimEmote) && P().emoteSound)
        P().emoteSound(v, v->seqKey, false);
    // For a party member in combat this keeps the engaged count balanced.
    AvCharLeaveCombat(v, false);
    if (v->agentId)
        AvCharDeadGhostRemove(v->agentId);
    if (v->charFlags & kAvCharDead)
        AvCharReleaseCarriedItems(v);
    if (P().releaseAnimSets)
        P().releaseAnimSets(v);
    HandleCloseIfSet(v->composite);
    HandleCloseIfSet(v->costumeComposite);
    HandleCloseIfSet(v->shadow);
    // Nulled after closing so no view field keeps a closed handle.
    v->composite = v->costumeComposite = v->shadow = nullptr;
    if (P().detachAll)
        P().detachAll(v, true, 0xFFFFFFFFu);
    if (P().barDestroy)
        P().barDestroy(v);
}

// Refreshes the working copy from the shared record but keeps the view's own state bits. State
// changes must go through AvCharSetState so their transitions run.
void AvCharCopyData(AvCharView* v) {
    ASSERT(v);
    if (!v->persistent)
        return;
    const uint32_t state = v->current.state;
    v->current = *v->persistent;
    v->current.state = state;
}

// ---- Per frame --------------------------------------------------------------------

void AvCharView::Update(float dt) {
    IAgentView::Update(dt);
    // An observed character carries the focus point with it.
    if (charFlags & kAvCharObserved)
        AvSetFocusPoint(position);

    AvCharUpdateWater(this);
    AvCharProcessEffects(this);
    AvCharUpdateActions(this);
    // The sound follows the character while it plays. Once it ends the handle is closed, which
    // lets AvCharPlaySound start another.
    if (ownSound) {
        if (SndIsActive(ownSound)) {
            const float at[3] = {position.x, position.y, position.z};
            SndSetPosition(ownSound, at);
        } else {
            HandleClose(ownSound);
            ownSound = nullptr;
        }
    }

    const bool inWater = (charFlags & kAvCharInWater) != 0;
    const uint32_t moving = AvCharMovementKind(this);
    if (moving == kAvCharKindNone) {
        // Switches to idle only once, on the frame movement stops while the moving animation is
        // still set.
        if (animBits & kAvAnimMoving) {
            if (playerNumber && P().armFidget)
                P().armFidget(this);
            AvCharPlayKindNatural(this, AvCharIdleKind(this));
            if (inWater)
                SetRipple(this, kRippleStill);
        }
    } else {
        // A new movement kind replaces the current animation only when its priority is equal or
        // higher.
        if (moving != animKind && AvCharKindPriority(moving) >= AvCharKindPriority(animKind)) {
            AvCharPlayKindNatural(this, moving);
            if (inWater)
                SetRipple(this, kRippleMoving);
        }
        // Only the controlled character marks the walked trail, and not while observing.
        if ((charFlags & kAvCharControlled) && !AvIsObserving() && P().trailMark)
            P().trailMark(position);
    }

    if (P().advanceSpeech)
        P().advanceSpeech(this, dt);
    // fadeRate is in alpha per second. Example: from 0 toward 1 at rate 2, dt 0.1 adds 0.2 each
    // frame; after 0.5 s alpha reaches 1, is clamped to the target, and the rate drops to 0.
    if (fadeRate != 0) {
        fadeAlpha += fadeRate * dt;
        if ((fadeRate > 0 && fadeAlpha >= fadeTarget) || (fadeRate < 0 && fadeAlpha <= fadeTarget)) {
            fadeAlpha = fadeTarget;
            fadeRate = 0;
        }
        ApplyFade(this);
    }

    // Death attachments and the dead ghost stay while animation kind 12 or 13 plays and are
    // removed on the first frame after.
    if ((charFlags & (kAvCharDeathEffect | kAvCharDeadGhost)) && animKind != 12 && animKind != 13) {
        if ((charFlags & kAvCharDeathEffect) && P().detach) {
            P().detach(this, 5, 0);
            P().detach(this, 1, 0);
        }
        if (charFlags & kAvCharDeadGhost)
            AvCharDeadGhostRemove(agentId);
        charFlags &= ~(kAvCharDeathEffect | kAvCharDeadGhost);
    }

    // A dead character's bars are frozen and not refreshed.
    if (charFlags & kAvCharDead)
        return;
    AvCharAdvanceBar(&current.energy, dt);
    AvCharAdvanceBar(&current.health, dt);
    // A full bar shows only on a character the player points out.
    const float health = AvCharShownValue(current.health);
    // A full bar is skipped unless the view is selected, marked or highlighted.
    if (!(flags & kEmphasis) && health >= 1.0f)
        return;
    // The bar's module decides from the fill it had whether to rebuild.
    if (P().barSetFill)
        P().barSetFill(this, health);
    else
        bar.fill = health;
}

// Sets the deep flag every frame and handles entering and leaving water. Example: surface 100 and
// z 110 is in water but not deep; z 90 is out of water and ends the ripple.
void AvCharUpdateWater(AvCharView* v) {
    ASSERT(v);
    // z grows downwards: the surface is above the position when smaller.
    const float surface = WaterLevel();
    const bool deep = v->position.z - surface > kDeepWater;
    v->charFlags = deep ? v->charFlags | kAvCharDeepWater : v->charFlags & ~kAvCharDeepWater;
    // The negated test also treats an INFINITY level (no map) as dry.
    if (!(surface < v->position.z)) {
        if (v->charFlags & kAvCharInWater) {
            v->charFlags &= ~kAvCharInWater;
            EndRipple(v);
        }
        return;
    }
    if (v->charFlags & kAvCharInWater)
        return;
    v->charFlags |= kAvCharInWater;
    // Splash and ripple are requested only on entering water, and only for an observed character.
    if (!(v->charFlags & kAvCharObserved))
        return;
    const uint32_t kind = WaterKind();
    if (kind >= 4)
        return;
    AvCharRequestGhost(v, kWater[kind].splash, 0, 0, 0);
    // The ripple lasts until EndRipple ends it; its sequence starts as moving or still and is then
    // switched by Update.
    AvCharRequestGhost(v, kWater[kind].ripple, (v->animBits & kAvAnimMoving) ? kRippleMoving : kRippleStill, INFINITY, 8);
}

// The shadow under the character: kept while the model casts one, the
// view was drawn last frame, it is nearer the camera than shadows reach and
// the character does not pose; closed otherwise. A silhouette render
// animates the model itself: the flag tells the frame not to advance it.
static void UpdateShadow(AvCharView* v, uint32_t culled, float dt, float speed) {
    // Cleared every frame; only AvShadowUpdate reporting a draw sets it again.
    v->charFlags &= ~kAvCharShadowDrawn;
    const float distance = AvCameraDistance(v->position);
    const bool wanted = !culled && v->model && !(ModelGetDataFlags(v->model) & kMdlDataNoShadow) &&
                        v->modelCount && distance < AvShadowGetFarDistance() &&
                        !(v->current.state & kAvStatePose);
    if (!wanted) {
        HandleCloseIfSet(v->shadow);
        v->shadow = nullptr;
        return;
    }
    // Created lazily; the last argument is true only for the controlled agent.
    if (!v->shadow)
        v->shadow = AvShadowCreate(v->model, v->position, v->agentId && v->agentId == AvGetControlledAgent());
    uint32_t drawn = 0;
    AvShadowUpdate(v->shadow, v->model, v->position, v->plane, dt, speed, distance, &drawn);
    if (drawn)
        v->charFlags |= kAvCharShadowDrawn;
}

// Returns 1 when it appended at least one model. A gatherModels plugin replaces the default path,
// but only after visibility, sequence and shadow are updated.
uint32_t AvCharView::GatherModels(uint32_t culled, float dt, Array<HModel>* list) {
    AvViewUpdateVisibility(this);
    AvCharApplySequence(this);
    // An animation speed of 0 counts as 1.
    const float speed = animSpeed ? animSpeed : 1.0f;
    UpdateShadow(this, culled, dt, speed);
    if (P().gatherModels)
        return P().gatherModels(this, culled, dt, list);
    if (culled || !model)
        return 0;
    const uint32_t first = list->Count();
    // A silhouette render this frame has advanced the model already.
    ModelUpdateAnimation(model, list, (charFlags & kAvCharShadowDrawn) ? 0.0f : dt * AvCharFrameSpeed(this, dt), 0);
    // The frame's list holds a reference of its own to every model.
    for (uint32_t i = first; i < list->Count(); ++i)
        (*list)[i] = HandleDuplicate((*list)[i]);
    AvCharDrawOverhead(this, list);
    // AvCharRefreshTeamColor does nothing until this flag is set, so the first drawn frame applies
    // the team colour.
    if (!(flags & kAvFlagModelDrawn)) {
        flags |= kAvFlagModelDrawn;
        AvCharRefreshTeamColor(this);
    }
    return list->Count() > first ? 1 : 0;
}

void AvCharView::Flush() {
    // Remaining effects are run before the queues are flushed.
    AvCharRunAllEffects(this);
    AvCharFlushQueues(this);
}

// ---- State -------------------------------------------------------------------------

void AvCharSetState(AvCharView* v, uint32_t state) {
    ASSERT(v);
    // XOR keeps only the changed bits: old 0b0101 and new 0b0110 give 0b0011.
    const uint32_t changed = v->current.state ^ state;
    if (!changed)
        return;
    v->current.state = state;
    if (changed & kAvStateLayer3)
        SetLayer(v, 3, (state & kAvStateLayer3) != 0);
    if (changed & kAvStateDead) {
        if (state & kAvStateDead)
            AvCharDie(v);
        else
            AvCharResurrect(v);
    }
    // Attachment 6 is attached when the bit is set and detached when it is cleared.
    if ((changed & kAvStateModel6) && (state & kAvStateModel6) && P().attach)
        P().attach(v, 6, 0, kModelType6File, 0, 0);
    else if ((changed & kAvStateModel6) && P().detach)
        P().detach(v, 6, 0);
    if (changed & kAvStatePose) {
        // Entering a pose plays kind 14. Leaving it plays 16, except for a view created posed.
        if (state & kAvStatePose)
            AvCharPlayKindNatural(v, 14);
        else if (!(v->charFlags & kAvCharPosed))
            AvCharPlayKindNatural(v, 16);
    }
    // Each paired bit plays one kind when set and the next kind when cleared.
    if (changed & kAvStateKind10)
        AvCharPlayKindNatural(v, (state & kAvStateKind10) ? 10 : 11);
    if (changed & kAvStateKind8)
        AvCharPlayKindNatural(v, (state & kAvStateKind8) ? 8 : 9);
    if ((changed & (kAvStateTwoHanded | kAvStateHeldObject)) && P().refreshHeldObject)
        P().refreshHeldObject(v);
    if (changed & kAvStateAnnounced) {
        // Listeners get the announced bits and which of them changed.
        const AvCharStateEvent e{v->agentId, state & kAvStateAnnounced, changed & kAvStateAnnounced};
        FrBroadcast(kAvEventCharState, &e);
    }
}

// Requires the dead bit already set, which AvCharSetState does first. It zeroes both bars and sets
// Dying, which AvCharDeathStep then expects.
void AvCharDie(AvCharView* v) {
    ASSERT(v && (v->current.state & kAvStateDead));
    for (CCharData::Bar* b : {&v->current.energy, &v->current.health}) {
        b->current = 0;
        b->currentRate = 0;
    }
    // Views with relation 1 are not reported to selection as removed.
    if (v->relation != 1 && AvGetPlugins().selectViewRemoved)
        AvGetPlugins().selectViewRemoved(v);
    if (P().detachAll)
        P().detachAll(v, false, 1);
    HitHighlightOff(v);
    // Non-players drop what both hands hold; AvCharResurrect rearms them.
    if (!v->playerNumber && P().unequip) {
        P().unequip(v, 0);
        P().unequip(v, 1);
    }
    AvCharReleaseCarriedItems(v);
    v->animBits &= ~kAvAnimBusy;
    v->charFlags |= kAvCharDying;
    EndRipple(v);
    if (P().refreshHeldObject)
        P().refreshHeldObject(v);
}

// The frame after death: the dying sequence begins.
void AvCharDeathStep(AvCharView* v) {
    // Clears Dying and sets Dead, so this step runs once per death.
    ASSERT(v && (v->charFlags & kAvCharDying));
    v->animBits &= ~kAvAnimBusy;
    v->charFlags &= ~kAvCharDying;
    AvCharLeaveCombat(v, false);
    v->charFlags |= kAvCharDead;
    AvRefreshFilters(v);
    AvCharFlushQueues(v);
    AvViewSetGroundAlign(v, true);
    AvCharPlayKindNatural(v, 62);
    AvViewNotifyLabel(v, v->flags, v->flags, true);
    if (P().selectRefreshAgent)
        P().selectRefreshAgent(v->agentId);
}

void AvCharResurrect(AvCharView* v) {
    // Requires the dead bit already cleared. Health is expected to be 0, since AvCharDie zeroed
    // it; any other value is only logged.
    ASSERT(v && !(v->current.state & kAvStateDead));
    if (AvCharShownValue(v->current.health) != 0)
        AvCharLog(2, v, "Health non-zero on resurrect");
    if (!v->playerNumber && P().rearm)
        P().rearm(v);
    const uint32_t mapType = AvMapGetType();
    // On map type 3 or 19 a player also gets attachment 2.
    if (v->playerNumber && (mapType == 3 || mapType == 19) && P().attach)
        P().attach(v, 2, 0, kPlayerMarkerFile, 0, 0);
    v->charFlags &= ~(kAvCharDead | kAvCharDying);
    AvViewSetGroundAlign(v, false);
    AvRefreshFilters(v);
    if (P().barSetColor)
        P().barSetColor(v, AvCharGetNameColor(v, false));
    if (v->shadow)
        AvShadowFadeOut(v->shadow, 0);
    AvCharPlayKindNatural(v, 34);
    if (v->charFlags & kAvCharObserved)
        FrBroadcast(kAvEventObservedRisen);
    AvViewNotifyLabel(v, v->flags, v->flags, true);
    if (P().selectRefreshAgent)
        P().selectRefreshAgent(v->agentId);
    if (P().refreshHeldObject)
        P().refreshHeldObject(v);
}

// ---- Combat stance and the party ------------------------------------------------

void AvCharEnterCombat(AvCharView* v) {
    ASSERT(v);
    // When a combat trigger is pending it is cancelled and restarted below. Otherwise the flag is
    // set, a party member raises the engaged count, and kinds 2 and 6 switch to 3.
    if (IAgentView::CTrigger* t = AvCharFindTrigger(v, kAvTrigCombat)) {
        AvTriggerCancel(t);
    } else {
        v->charFlags |= kAvCharCombat;
        if (v->charFlags & kAvCharParty)
            AvEngagedAdd();
        if (v->animKind == 2 || v->animKind == 6)
            AvCharPlayKindNatural(v, 3);
    }
    AvCharStartTrigger(v, kCombatSeconds, kAvTrigCombat, 0, 0);
}

void AvCharLeaveCombat(AvCharView* v, bool triggerFired) {
    ASSERT(v);
    if (!(v->charFlags & kAvCharCombat))
        return;
    v->charFlags &= ~kAvCharCombat;
    // When the trigger itself has fired it is not cancelled again.
    if (!triggerFired)
        if (IAgentView::CTrigger* t = AvCharFindTrigger(v, kAvTrigCombat))
            AvTriggerCancel(t);
    if (v->charFlags & kAvCharParty)
        AvEngagedRemove();
    // Mirrors AvCharEnterCombat: kinds 3 and 7 return to 2.
    if (v->animKind == 3 || v->animKind == 7)
        AvCharPlayKindNatural(v, 2);
}

void AvCharRefreshPartyFlag(AvCharView* v) {
    ASSERT(v);
    if (!v->agentId)
        return;
    const AvGameState& g = AvGetGameState();
    const uint32_t* appearance = AvCharAppearance(v);
    const uint32_t blockFlags = appearance ? appearance[4] : 0;
    const bool henchman = (blockFlags & kAvAppearanceHenchman) != 0;
    const bool hero = (blockFlags & kAvAppearanceHero) != 0;
    bool party;
    // On mission map 1, players, henchmen and heroes count when partyHolds confirms them, and any
    // agent counts when partyAccepts does. Elsewhere only players and henchmen count.
    if (AvMapGetMissionMap() == 1) {
        const bool member = v->playerNumber || henchman || hero;
        party = (member && g.partyHolds && g.partyHolds(v->agentId, v->playerNumber)) ||
                (g.partyAccepts && g.partyAccepts(v->agentId));
    } else {
        party = v->playerNumber || henchman;
    }
    const bool was = (v->charFlags & kAvCharParty) != 0;
    if (party == was)
        return;
    v->charFlags = party ? v->charFlags | kAvCharParty : v->charFlags & ~kAvCharParty;
    // A party member in combat is counted once in the engaged count, so a change of party flag
    // moves it in or out.
    if (v->charFlags & kAvCharCombat) {
        if (party)
            AvEngagedAdd();
        else
            AvEngagedRemove();
    }
}

// ---- Looks ---------------------------------------------------------------------------

void AvCharRefreshTeamColor(AvCharView* v) {
    ASSERT(v);
    if (!(v->flags & kAvFlagModelDrawn))
        return;
    const bool mapTeams = (AvMapGetFlags() & kMapFlagTeams) != 0;
    uint32_t team = v->current.team;
    // Example: a team map and team 2 applies colour even with team colour off. Without team maps
    // it applies only while team colour is on, and then team becomes 0 for a player.
    const bool apply = (mapTeams && team) || !(v->charFlags & kAvCharTeamColorOff);
    if (!apply)
        team = 0;
    if (v->playerNumber) {
        // The composite stands for the current player's when null: only a
        // body of its own is painted. A player the server has given no
        // appearance yet wears a monster's body, which has no emblem.
        if (CpsIsPlayer(v->composite)) {
            CpsClearEmblem(v->composite);
            if (apply) {
                if (!mapTeams)
                    team = 0;
                const AvGameState& g = AvGetGameState();
                CompositeCapeRecord cape{};
                // A guild cape takes precedence over the team emblem.
                if (v->current.guild && g.guildCape && g.guildCape(v->current.guild, &cape))
                    CpsSetEmblem(v->composite, &cape);
                else if (team)
                    CpsSetEmblemTeam(v->composite, team);
            }
        }
    } else if (team && mapTeams) {
        v->charFlags |= kAvCharLayer10;
        if (v->model) {
            uint32_t c = 0;
            ConstColorTeamPrimary(&c, team);
            // c is unpacked as ARGB: 0x80FF0000 gives red 1, green 0, blue 0 and alpha about 0.5.
            const float rgba[4] = {float((c >> 16) & 0xFF) / 255, float((c >> 8) & 0xFF) / 255, float(c & 0xFF) / 255,
                                   float(c >> 24) / 255};
            ModelAddTextureId(v->model, 10);
            ModelSetColorParam(v->model, 0, rgba);
        }
    } else if (!(v->charFlags & kAvCharGlow)) {
        v->charFlags &= ~kAvCharLayer10;
        SetLayer(v, 10, false);
    }
    if (AvLabelShown(v->flags))
        AvViewNotifyLabel(v, v->flags, v->flags, true);
}

void AvCharSetGlow(AvCharView* v, uint32_t glow) {
    ASSERT(v);
    // Out-of-table glows are only logged.
    if (glow >= kConstGlowCount) {
        LogPrintfA(2, "AvSetGlow(): glow %u of agent %u is not in the glow table", glow, v->agentId);
        return;
    }
    // The flags are set even without a model, so a later refresh does not strip layer 10.
    v->charFlags |= kAvCharLayer10 | kAvCharGlow;
    if (!v->model)
        return;
    const uint8_t* c = ConstGlowGet(glow)->color;
    const float rgba[4] = {float(c[0]) / 255, float(c[1]) / 255, float(c[2]) / 255, 1.0f};
    ModelAddTextureId(v->model, 10);
    ModelSetColorParam(v->model, 0, rgba);
}

void AvCharSetTeamColorShown(AvCharView* v, bool on) {
    ASSERT(v);
    v->charFlags = on ? v->charFlags & ~kAvCharTeamColorOff : v->charFlags | kAvCharTeamColorOff;
    AvCharRefreshTeamColor(v);
}

void AvCharSetFade(AvCharView* v, float target, float milliseconds) {
    ASSERT(v);
    if (milliseconds != 0) {
        v->fadeTarget = target;
        // Example: from 1 to 0 over 250 ms gives a rate of -4 per second; a duration of 0 applies
        // the target at once.
        v->fadeRate = (target - v->fadeAlpha) / (milliseconds * 0.001f);
        return;
    }
    v->fadeAlpha = v->fadeTarget = target;
    v->fadeRate = 0;
    ApplyFade(v);
}

void AvCharSetObserved(AvCharView* v, bool on) {
    ASSERT(v);
    v->charFlags = on ? v->charFlags | kAvCharObserved : v->charFlags & ~kAvCharObserved;
}

void AvCharPlaySound(AvCharView* v, const wchar_t* name, uint32_t flags) {
    ASSERT(v && name);
    // Only one own sound at a time: a new one is dropped while the last still plays.
    if (v->ownSound && SndIsActive(v->ownSound))
        return;
    HandleCloseIfSet(v->ownSound);
    const float at[3] = {v->position.x, v->position.y, v->position.z};
    // The no-handle bit is stripped because the view keeps the handle; players' sounds also get
    // the raised flag.
    const uint32_t own = (flags & ~kSndFlagNoHandle) | (v->playerNumber ? uint32_t(kSndFlagRaised) : 0u);
    v->ownSound = SndPlay3D(name, own, at, 0);
    // The lip-sync follows the level of a speech.
    if ((flags & kSndFlagMetering) && v->ownSound) {
        HandleCloseIfSet(v->speechSound);
        // A second reference is kept for the lip-sync, so it stays valid after ownSound is closed.
        v->speechSound = HandleDuplicate(v->ownSound);
        AvCharStartLipSync(v);
    }
}

uint32_t AvCharGetProfession(const AvCharView* v, uint32_t which) {
    ASSERT(v && which <= 1);
    const uint32_t stored = which ? v->current.secondary : v->current.primary;
    // A primary of 0 falls back to appearance[5] when appearance[4] has any of the bits 0x2030.
    if (which == 0 && !stored)
        if (const uint32_t* appearance = AvCharAppearance(v))
            if (appearance[4] & 0x2030)
                return appearance[5];
    return stored;
}

void AvCharSetAttackFactors(AvCharView* v, float a, float b) {
    ASSERT(v);
    v->attackFactors[0] = a;
    v->attackFactors[1] = b;
}
