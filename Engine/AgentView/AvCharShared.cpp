#include "AvChar.h"
#include "AvCharAnim.h"
#include "AvAttach.h"
#include "AvCharEffectRun.h"
#include "AvCharEquip.h"
#include "AvGhost.h"
#include "AvMannequin.h"
#include "AvStreak.h"
#include "AvOverhead.h"
#include "AvGadget.h"
#include "AvItem.h"
#include "AvProj.h"
#include "AvSelect.h"
#include "AvMusic.h"
#include "AvSound.h"
#include "AvFoot.h"
#include "ChCli.h"
#include "Cps.h"
#include "EdError.h"
#include "GrDevice.h"
#include "Log.h"
#include <bit>
#include <cmath>
#include <cstring>

// What the character views share: their place among the views' modules,
// the default view, and the hand-over of the API's character calls.

namespace {

AvCharPlugins s_plugins;
AvCharView* s_default = nullptr;
bool s_ownPart = false;  // the places of AvPlugins are this part's
bool s_ownBar = false;   // the bar places are the overhead module's, filled at the start

// The view's part of the API's calls; the record's part is done.
IAgentView* CreateView(AgentId agent, uint32_t classId, uint32_t allegiance, uint32_t playerNumber) {
    return AvCharCreate(agent, kAvTypeChar, classId, allegiance, playerNumber);
}

bool KnowsAgent(AgentId agent) { return AvCharFindData(agent) != nullptr; }

uint32_t Allegiance(IAgentView* view) {
    AvCharView* v = AvCharOf(view);
    return v ? v->relation : 7;
}

uint32_t PlayerNumber(IAgentView* view) {
    AvCharView* v = AvCharOf(view);
    return v ? v->playerNumber : 0;
}

void DataChanged(IAgentView* view) {
    if (AvCharView* v = AvCharOf(view))
        AvCharCopyData(v);
}

const IAgentView::CCharData* CurrentData(IAgentView* view) {
    AvCharView* v = AvCharOf(view);
    return v ? &v->current : nullptr;
}

// The player takes or gives up control of the character: its name colour,
// its trail on the map and its texture quality follow the flag.
void SetControlled(IAgentView* view, bool controlled) {
    if (AvCharView* v = AvCharOf(view))
        v->charFlags = controlled ? v->charFlags | kAvCharControlled : v->charFlags & ~kAvCharControlled;
}

uint32_t Profession(IAgentView* view, uint32_t which) {
    AvCharView* v = AvCharOf(view);
    return v ? AvCharGetProfession(v, which) : 0;
}

// The character client's callbacks that wait for the views' actions (its
// stat refresh) take no argument: the pointer travels as the user word.
void RunPlain(uintptr_t user) { reinterpret_cast<void (*)()>(user)(); }
void PostPlain(void (*callback)()) { AvCharDefer(RunPlain, reinterpret_cast<uintptr_t>(callback)); }
void GroundEffect(const AgPos& at, AgentId agent, uint32_t effect, uint32_t seconds, uint32_t tint);
// A character's shot as the server sends it: the words are the key, the
// flight time's bits and the effect, as for a gadget's.
void Projectile(AgentId agent, const AgPos& at, uint32_t key, uint32_t flightTime, uint32_t effect) {
    AvQueueProjectile(agent, key, std::bit_cast<float>(flightTime), effect, at.x, at.y, at.plane);
}
const ChCliViewHooks kClientHooks = {PostPlain, Projectile, AvGadgetLaunchFromServer, AvQueueGadgetHit, GroundEffect};

}  // namespace

AvCharPlugins& AvCharGetPlugins() { return s_plugins; }
void AvCharResetPlugins() { s_plugins = {}; }

AvCharView* AvCharGetDefaultView() { return s_default; }

void AvCharInitShared() {
    ASSERT(!s_default);
    AvPlugins& p = AvGetPlugins();
    // A character part plugged in before the views start (a test's
    // double) keeps its places; the shared data is made all the same.
    s_ownPart = !p.charCreate;
    if (s_ownPart) {
        p.charCreate = CreateView;
        p.charAdvanceQueue = AvCharAdvanceShared;
        p.charQueueCongested = AvCharIsQueueCongested;
        p.charFlushQueue = AvCharFlushShared;
        p.charKnowsAgent = KnowsAgent;
        p.charAllegiance = Allegiance;
        p.charPlayerNumber = PlayerNumber;
        p.charCommand = AvCharCommand;
        p.charRecord = AvCharRecordCall;
        p.charDataChanged = DataChanged;
        p.charCurrentData = CurrentData;
        p.charProfession = Profession;
        p.charSetControlled = SetControlled;
        ChCliSetViewHooks(&kClientHooks);
    }
    if (!s_plugins.releaseAnimSets)
        s_plugins.releaseAnimSets = AvCharReleaseAnimSets;
    if (!s_plugins.lookupKind)
        s_plugins.lookupKind = AvCharLookupKind;
    if (!s_plugins.runEffect)
        s_plugins.runEffect = AvCharRunOwnEffect;
    if (!s_plugins.beginAttack)
        s_plugins.beginAttack = AvCharTimeBeginAttack;
    if (!s_plugins.onTrigger)
        s_plugins.onTrigger = AvCharTimingTrigger;
    if (!s_plugins.beginActivation)
        s_plugins.beginActivation = AvCharTimeBeginActivation;
    if (!s_plugins.beginCast)
        s_plugins.beginCast = AvCharTimeBeginCast;
    if (!s_plugins.launchProjectile)
        s_plugins.launchProjectile = AvCharLaunchProjectile;
    if (!s_plugins.projectileLaunch)
        s_plugins.projectileLaunch = AvProjLaunchShot;
    if (!s_plugins.itemsPickedUp)
        s_plugins.itemsPickedUp = AvItemsPickedUp;
    if (!s_plugins.dropItem)
        s_plugins.dropItem = AvItemDropCarried;
    if (!s_plugins.itemModelFile)
        s_plugins.itemModelFile = AvItemModelFile;
    if (!s_plugins.advanceSpeech)
        s_plugins.advanceSpeech = AvCharAdvanceSpeech;
    if (!s_plugins.armFidget)
        s_plugins.armFidget = AvCharArmFidget;
    if (!s_plugins.enterPose)
        s_plugins.enterPose = AvCharEnterPose;
    if (!s_plugins.selectRefreshAgent)
        s_plugins.selectRefreshAgent = AvSelectRefreshAgent;
    if (!s_plugins.woundSound)
        s_plugins.woundSound = AvSoundCharWound;
    if (!s_plugins.impactSound)
        s_plugins.impactSound = AvSoundCharImpact;
    if (!s_plugins.weaponSpark)
        s_plugins.weaponSpark = AvSoundCharSpark;
    if (!s_plugins.flightSound)
        s_plugins.flightSound = AvSoundCharFlight;
    if (!s_plugins.musicCombatEvent)
        s_plugins.musicCombatEvent = AvMusicCombatEvent;
    if (!s_plugins.playInterruptSound)
        s_plugins.playInterruptSound = AvSoundCharInterrupt;
    if (!s_plugins.emoteSound)
        s_plugins.emoteSound = AvSoundCharEmote;
    if (!s_plugins.footstep)
        s_plugins.footstep = AvFootCharStep;
    if (!s_plugins.startSkillEffects)
        s_plugins.startSkillEffects = AvCharStartSkillEffects;
    if (!s_plugins.trailMark)
        s_plugins.trailMark = AvFootprintTrailMark;
    if (!s_plugins.playBlow)
        s_plugins.playBlow = [](AvCharView* attacker, IAgentView::EffectChar* blow) {
            AvCharPlayHit(attacker, blow->agent, blow->payload[4], 0);
        };
    if (!s_plugins.playSecondBlow)
        s_plugins.playSecondBlow = [](AvCharView* attacker, AgentId victim) {
            AvCharPlayHit(attacker, victim, 0x10000, 0);
        };
    // Ghosts, attached models, equipment, streaks and mannequins.
    AvGhostPlugIn();
    AvAttachPlugIn();
    AvMannequinPlugIn();
    AvCharEquipPlugIn();
    AvStreakPlugIn();
    // The overhead bars draw with the graphics device; without one their
    // records alone keep fill and mode.
    s_ownBar = !s_plugins.barCreate && GrDeviceExists();
    if (s_ownBar)
        AvCharBarPlugIn();
    if (s_plugins.barShared)
        s_plugins.barShared(true);
    s_default = AvCharCreate(0, kAvTypeChar, 0, 1, 0);
    AvCharSetPendingCastTime(INFINITY);
}

void AvCharShutdownShared() {
    if (s_default) {
        // Its work is over: nothing waits for it any more.
        s_default->Flush();
        delete s_default;
        s_default = nullptr;
        if (s_plugins.barShared)
            s_plugins.barShared(false);
    }
    if (s_ownBar) {
        s_plugins.barShared = nullptr;
        s_plugins.barCreate = nullptr;
        s_plugins.barDestroy = nullptr;
        s_plugins.barSetFill = nullptr;
        s_plugins.barSetColor = nullptr;
        s_ownBar = false;
    }
    if (s_ownPart) {
        // The places go with the part, so that the next start fills them.
        AvPlugins& p = AvGetPlugins();
        p.charCreate = nullptr;
        p.charAdvanceQueue = nullptr;
        p.charQueueCongested = nullptr;
        p.charFlushQueue = nullptr;
        p.charKnowsAgent = nullptr;
        p.charAllegiance = nullptr;
        p.charPlayerNumber = nullptr;
        p.charCommand = nullptr;
        p.charRecord = nullptr;
        p.charDataChanged = nullptr;
        p.charCurrentData = nullptr;
        p.charProfession = nullptr;
        p.charSetControlled = nullptr;
        ChCliSetViewHooks(nullptr);
        s_ownPart = false;
    }
    AvCharFreeDeferred();
    // Views that outlive the records (the manager removes them later) no
    // longer own one.
    AvForEachView(
        [](IAgentView* view, void*) {
            if (AvCharView* v = AvCharOf(view))
                v->persistent = nullptr;
        },
        nullptr);
    AvCharFreeAllData();
}

void AvCharAdvanceShared(float dt) {
    AvCharAdvanceAllRecords(dt);
    // The default view is no agent's: the manager does not update it.
    if (s_default) {
        AvCharProcessEffects(s_default);
        AvCharUpdateActions(s_default);
    }
}

// ---- The API's calls ----------------------------------------------------------

namespace {

float AsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

void QueueActionCall(AvCharView* v, const AvCharCall& call) {
    const uint32_t* a = call.args;
    // The payload words follow the type: a, b, c, d.
    switch (a[0]) {
    case 0: AvCharQueueImpactAction(v); break;
    case 1: AvCharQueueSecondImpactAction(v); break;
    case 2: AvCharQueueActionEnd(v); break;
    case 3:
        // Target, attack flags, off hand.
        if (a[3])
            AvCharSetDualFlag();
        AvCharQueueAttack(v, a[1], a[2]);
        break;
    // Key, variant, flags.
    case 5: AvCharQueueEmote(v, a[1], a[3], a[2]); break;
    case 6: AvCharQueueCheer(v, a[2]); break;
    case 7: AvCharQueueKeyedEffect(v, a[1], a[2]); break;
    case 8: AvCharQueueKeyedBonus(v, a[1], a[2]); break;
    case 12: AvCharQueueProjectileHit(v->agentId, a[1], a[2]); break;
    case 13: AvCharQueuePickUp(v, a[1]); break;
    case 15: AvCharQueueCompositeRefresh(v); break;
    case 17: AvCharQueueSkillImpact(v); break;
    case 18: AvCharQueueSkillSecondImpact(v); break;
    case 19: AvCharQueueSkillEnd(v); break;
    case 21:
        // Target, skill, off hand.
        if (a[3])
            AvCharSetDualFlag();
        AvCharQueueSkillActivation(v, a[1], a[2]);
        break;
    case 22: AvCharQueueSkillRelease(v); break;
    case 23: AvCharQueueSkillInterrupt(v); break;
    case 24: AvCharQueueCastTime(v, AsFloat(a[1])); break;
    case 25: AvCharQueueSkillCast(v, a[1], a[2]); break;
    default:
        // The API's rows name their types; another is our own mistake.
        ASSERT(!"AvCharCommand(): no queue operation for the action type");
    }
}

void QueueEffectCall(AvCharView* v, const AvCharCall& call) {
    const uint32_t type = call.args[0];
    uint32_t payload[6];
    if (call.pointer)
        memcpy(payload, call.pointer, sizeof payload);
    else
        AvCharEffectPayload(type, call.args + 1, payload);
    if (type == 3) {
        AvCharSetEventByte(v, payload[0]);
    } else if (type == 17) {
        AvCharQueueStateNow(v, payload[0]);
    } else if (type == 18) {
        AvCharQueueState(v, payload[0]);
    } else {
        IAgentView::EffectChar* e = AvCharQueueEffect(v, type);
        memcpy(e->payload, payload, sizeof payload);
    }
}

// The character client's world effects stand on the ground.
void GroundEffect(const AgPos& at, AgentId agent, uint32_t effect, uint32_t seconds, uint32_t tint) {
    AvCharQueueGroundEffect(at, agent, effect, seconds, tint);
}

void RebuildModel(AvCharView* v) {
    uint32_t slots[kCpsSlotCount] = {};
    if (v->composite)
        for (uint32_t s = 0; s < kCpsSlotCount; ++s)
            slots[s] = CpsGetSlotItem(v->composite, s);
    if (s_plugins.buildBody)
        s_plugins.buildBody(v);
    if (v->composite)
        for (uint32_t s = 0; s < kCpsSlotCount; ++s)
            if (slots[s])
                CpsSetSlotItem(v->composite, s, slots[s], 0);
    AvCharRefreshTeamColor(v);
    AvCharPlayKindNatural(v, 6);
}

}  // namespace

void AvCharCommand(IAgentView* view, const AvCharCall& call) {
    AvCharView* v = AvCharOf(view);
    ASSERT(v);
    switch (call.op) {
    case kAvOpSetTeamColorShown: AvCharSetTeamColorShown(v, call.args[0] != 0); return;
    case kAvOpPlaySound: AvCharPlaySound(v, static_cast<const wchar_t*>(call.pointer), call.args[0]); return;
    case kAvOpSetFade: AvCharSetFade(v, call.values[0], call.values[1]); return;
    case kAvOpRebuildModel: RebuildModel(v); return;
    case kAvOpQueueAction: QueueActionCall(v, call); return;
    case kAvOpQueueEquip: AvCharQueueEquip(v, call.args[0], call.args[1]); return;
    case kAvOpQueueWeapons: AvCharQueueWeapons(v, call.args[0]); return;
    case kAvOpQueueProjectile:
        AvCharQueueProjectile(v, call.args[0], AsFloat(call.args[1]), call.args[2], AsFloat(call.args[3]),
                              AsFloat(call.args[4]), call.args[5]);
        return;
    case kAvOpQueueEffect: QueueEffectCall(v, call); return;
    case kAvOpSetTiming: AvCharSetAttackFactors(v, call.values[0], call.values[1]); return;
    case kAvOpPlayScripted: AvCharPlayScripted(v, call.args[0], call.args[1] != 0, call.args[2]); return;
    case kAvOpEndScripted: AvCharEndScripted(v); return;
    case kAvOpPlayLayer:
        // The caller's flags word asks for a single play when it is nonzero;
        // a weight other than full applies at once.
        AvCharPlayLayer(v, call.args[0], call.args[1] != 0);
        if (call.values[0] != 1.0f)
            AvCharSetLayerWeight(v, call.args[0], call.values[0]);
        return;
    case kAvOpStopLayer: AvCharStopLayer(v, call.args[0]); return;
    case kAvOpSetSpeechSound: AvCharSetSpeechSound(v, static_cast<HHandle>(const_cast<void*>(call.pointer))); return;
    case kAvOpStopSpeech: AvCharStopSpeech(v); return;
    case kAvOpSetLayerWeight: AvCharSetLayerWeight(v, call.args[0], call.values[0]); return;
    case kAvOpRefreshPartyFlag: AvCharRefreshPartyFlag(v); return;
    case kAvOpBuildPortrait: {
        const auto* out = static_cast<const AvPortraitOut*>(call.pointer);
        ASSERT(out);
        AvCharBuildPortrait(v, out->model, out->composite);
        return;
    }
    case kAvOpApplyCacheRecord: {
        // The allegiance word changed: the client answers the relation anew.
        const AvGameState& g = AvGetGameState();
        const uint32_t relation = g.allegiance ? g.allegiance(v->agentId) : 7;
        if (relation != v->relation)
            AvCharSetRelation(v, relation);
        return;
    }
    default:
        // Scripted sequences, layers, weapons, disguises, glows and the
        // signal belong to the modules built on the view.
        if (s_plugins.command)
            s_plugins.command(v, call);
        return;
    }
}

void AvCharRecordCall(const AvCharCall& call) {
    // Only a projectile's hit outlives its shooter's view: the default view
    // plays it. What the record keeps was stored by the API already.
    if (call.op == kAvOpQueueAction && call.args[0] == 12)
        AvCharQueueProjectileHit(call.agent, call.args[1], call.args[2]);
}
