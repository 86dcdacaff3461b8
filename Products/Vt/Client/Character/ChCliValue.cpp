/*
 * Handles the server's per-agent messages: integer value kinds, float value kinds, bars, state
 * flags, projectiles, world effects and positioned sounds. Each value handler first finds the
 * agent's state record and returns false if there is none. It then updates that record and, when
 * the agent is a character, its CharBase, and only while views are shown queues actions and
 * effects through ChCliView. Some kinds leave words in the context for later kinds to use: kind 10
 * leaves a source, and kinds 23 to 27 leave emote words. Kinds 22 and 28 consume and clear the
 * emote words, and float kinds 16 to 18 and 55 and 56 consume the source, so the order in which
 * the server sends kinds matters.
 */
#include "ChCliLocal.h"
#include "ChCliView.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "Str.h"
#include "Map.h"
#include "SndApi.h"
#include <cmath>
#include <cstring>

using namespace ChCli;
using namespace ChCliView;

// Agent values: what the server says happens to an agent in combat and in
// motion. Each value is kept in the agent's state record and character
// record first, so that the bars and the character's own rules see it even
// while the display flags keep it off the views.

namespace {

// At this rate a half turn takes 1.5 seconds and a full turn 3.
constexpr float kFaceTurnRate = 2.0943952f;  // rad/s, 2pi/3
constexpr uint32_t kEmoteFlagStaged = 1u << 4;  // set in staged word 1 by kind 28
// ChCliAgentValue refuses kinds 14 and 15 whose other is above this before ShowValue uses other as
// an index into valuesA or valuesB.
constexpr uint32_t kGroupMax = 4;

// Most agents that values name are no characters: no log here.
CharBase* CharacterOf(AgentId agent) {
    // Agent 0 is skipped without asking. Only type 1 with non-null user data counts, and that user
    // pointer is then taken as the CharBase.
    uint32_t type = 0;
    void* user = nullptr;
    if (!agent || !AgGetAgentType(agent, &type, &user) || type != 1 || !user)
        return nullptr;
    return static_cast<CharBase*>(user);
}

uint32_t FloatBits(float value) {
    uint32_t bits;
    // The same bits ChCliView::Bits gives; CharBaseSetValue2 receives the float in this form.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool ViewsShown(const ChCliContext* c) { return !(c->displayFlags & kChCliDisplayNoViews); }

// Read and clear: a source staged by kind 10 serves only the next float effect that takes one, and
// later ones get 0 unless kind 10 comes again.
uint32_t TakeStagedSource(ChCliContext* c) {
    const uint32_t source = c->stagedEffectSource;
    c->stagedEffectSource = 0;
    return source;
}

void ShowValue(ChCliContext* c, uint32_t kind, AgentId agent, AgentId other, uint32_t value) {
    // Kinds 23 to 27 fill indexes 0 to 4, the words the comment numbers 1 to 5.
    uint32_t* staged = c->pendingEffect;  // staged words 1-5
    switch (kind) {
    case 0:
        c->agents[agent].itemWord = value;
        AvRebuildCharModel(agent);
        break;
    case 1:
        Action(agent, kActionSource0);
        break;
    case 2:
        Action(agent, kActionSource1);
        break;
    case 3:
        Action(agent, kAction2);
        break;
    case 4:
        Action(agent, kActionAttack, other, 0);
        break;
    case 6:
        SetAura(agent, value, 1);
        break;
    case 7:
        SetAura(agent, value, 0);
        break;
    case 9:
        Effect(agent, kEffect1);
        break;
    case 11:  // the NPC marker
        Effect(agent, kEffect3, value);
        break;
    case 12:
        AvClearEffect3(agent);
        break;
    case 13:
        Action(agent, kAction15);
        break;
    case 14:
        c->agents[agent].valuesA[other] = value;
        AvRebuildCharModel(agent);
        break;
    case 15:
        c->agents[agent].valuesB[other] = value;
        AvRebuildCharModel(agent);
        break;
    case 19:
        AvSignalAgent(agent);
        break;
    case 20:
        Effect(agent, kEffect9, other, value);
        break;
    case 21:
        Effect(agent, kEffect9, agent, value);
        break;
    case 22:
        // Kind 22 picks one action by priority: index 3 (kind 26), then 4 (kind 27), then 2 (kind
        // 25). Otherwise it emotes with indexes 1 and 0. After kinds 25 with 7 and then 22, the
        // result is a cheer carrying value and 7.
        if (staged[3])
            Action(agent, kActionKeyedEffect, value, staged[3]);
        else if (staged[4])
            Action(agent, kActionKeyedBonus, value, staged[4]);
        else if (staged[2])
            Action(agent, kActionCheer, value, staged[2]);
        else
            Action(agent, kActionEmote, value, staged[1], staged[0]);
        // Clearing after use keeps staged words from reaching the next emote.
        MemZero(c->pendingEffect, sizeof c->pendingEffect);
        break;
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
        // Kind 23 lands in index 0 and kind 27 in index 4.
        staged[kind - 23] = value;
        break;
    case 28:
        // Kind 28 always emotes, whatever indexes 2 to 4 hold, and ORs bit 4 into the word from
        // index 0.
        Action(agent, kActionEmote, value, staged[1], staged[0] | kEmoteFlagStaged);
        MemZero(c->pendingEffect, sizeof c->pendingEffect);
        break;
    case 29:
        AvSetGlow(agent, value);
        break;
    case 30:
        AvSetCharDataWord(agent, value);
        break;
    case 31:
        AvSetCharDataShort(agent, value);
        break;
    case 32:
        AvQueueRecordedEffect(agent, kEffect15, 1, Bits(0), 0, 0);
        // Besides the recorded effect, bar 1 of the view is filled, keeping its rate.
        // ChCliStateRecSetInt has already refilled the record's pool 2.
        SetBarValue(agent, 1, 1.0f);
        break;
    case 35:
        Effect(agent, kEffect19, Bits(0.4f));
        break;
    case 36:
        // Kinds 36 and 37 both store the level. Kind 37 also tells the hero module and queues a
        // level change instead of setting the view's level.
        c->agents[agent].level = value;
        AvSetCharLevel(agent, value);
        break;
    case 37:
        c->agents[agent].level = value;
        ChCliHeroSetLevel(agent, value);
        AvQueueLevelChange(agent, value);
        break;
    case 38:
        Effect(agent, kEffect7, other, value);
        break;
    case 39:
        Action(agent, kActionStrike, value);
        break;
    case 41:
        AvQueueRecordedEffect(agent, kEffect14, 0, value, 0, 0);
        break;
    case 42:
        AvQueueRecordedEffect(agent, kEffect14, 1, value, 0, 0);
        break;
    case 45:
    case 57:
        AvIgnoreAgent(agent);
        break;
    case 46:
        Action(agent, kAction17);
        break;
    case 47:
        Action(agent, kAction18);
        break;
    case 48: {
        // Kind 48 reaches listeners as a broadcast, not through the view queues.
        const ChCliAgentValueEvent event = {agent, value};
        FrBroadcast(kChCliEventAgentValue, &event);
        break;
    }
    case 49:
        Action(agent, kAction19);
        break;
    case 50:
        Action(agent, kActionSkillActivation, other, value);
        break;
    case 54:
        Effect(agent, kEffect13, 0, value);
        break;
    case 58:
        Action(agent, kAction22);
        break;
    case 59:
        Action(agent, kAction23);
        break;
    case 60:
        Action(agent, kActionSkillCast, other, value);
        break;
    case 65:
        AvSetCharTeam(agent, value);
        break;
    case 66:
        AvSetCharPose(agent, value);
        break;
    default:
        break;
    }
}

void ShowFloat(ChCliContext* c, uint32_t kind, AgentId agent, AgentId other, float value) {
    switch (kind) {
    case 16:
    case 17:
    case 18:
        // Kinds 16 to 18 share effect 2, and the last word tells them apart: 0 to 2.
        AvQueueRecordedEffect(agent, kEffect2, other, Bits(value), TakeStagedSource(c), kind - 16);
        break;
    case 33:
    case 34:
        // Kind 33 sets bar 0 and kind 34 sets bar 1, each keeping its current rate.
        SetBarValue(agent, kind - 33, value);
        break;
    case 43:
    case 44:
        AvQueueRecordedEffect(agent, kEffect15, kind - 43, Bits(value), 0, 0);
        break;
    case 52:
    case 53:
        // Kinds 52 and 53 use form 0 with no source. Kinds 55 and 56 use form 1 with the staged
        // source. Kind 56 packs 1 | 1 << 1 = 3 into the last word.
        Effect11(agent, other, 0, value, 0, kind - 52);
        break;
    case 55:
    case 56:
        Effect11(agent, other, 1, value, TakeStagedSource(c), kind - 55);
        break;
    case 61:
        Action(agent, kActionCastTime, Bits(value));
        break;
    case 62:
        AvQueueRecordedEffect(agent, kEffect16, 0, Bits(value), 0, 0);
        break;
    case 63:
        Effect(agent, kEffect19, Bits(value));
        break;
    default:
        break;
    }
}

// The start of a projectile or gadget launch: a plane from a 16-bit field.
AgPos At(float x, float y, uint32_t plane) { return AgPos{x, y, plane, 0}; }

}  // namespace

void ChCliFaceAgent(CharBase* record, AgentId target) {
    ASSERT(record);
    // Nothing turns when the target is gone or the record is marked not to turn.
    if (!AgIsAgentActive(target) || (record->state & kCharBaseNoTurn))
        return;
    // The record outlives its agent's display copy only while the removal
    // is being delivered.
    if (!AgIsAgentActive(record->agent))
        return;
    float own[2], to[2];
    AgGetAgentPos2(own, record->agent);
    AgGetAgentPos2(to, target);
    // When both stand on the same spot, atan2(0, 0) would give 0, so the current facing is kept
    // instead.
    if (own[0] == to[0] && own[1] == to[1])
        return;
    // The heading is measured from the x axis: a target straight along +y gives pi/2.
    AgTurnAgent(record->agent, 0, std::atan2(to[1] - own[1], to[0] - own[0]), kFaceTurnRate);
}

bool ChCliAgentValue(uint32_t kind, AgentId agent, AgentId other, uint32_t value) {
    static const char kFn[] = "ChCliAgentValue";
    // Checked before any lookup, so a bad group index changes no record.
    if ((kind == 14 || kind == 15) && other > kGroupMax)
        return ChCliRefuse(kFn, "kind %u for agent %u names group value %u, at most %u", kind, agent, other,
                           kGroupMax);
    ChCliContext* c = ChCliContextGet();
    // An agent without a state record returns false with nothing changed.
    CStateRec* state = ChCliStateRecAt(c, agent, kFn);
    if (!state)
        return false;
    // The agent records share the state records' bound: this cannot fail.
    if (kind == 0 || kind == 14 || kind == 15 || kind == 36 || kind == 37)
        ChCliAgentRecAt(c, agent, kFn);
    // The order is state record, then character record, then views, so the records hold the value
    // even while the views are hidden.
    ChCliStateRecSetInt(state, kind, value);
    CharBase* record = CharacterOf(agent);
    if (record)
        CharBaseSetValue(record, kind, other, value);
    switch (kind) {
    case 4:
    case 50:
    case 60:
        // Kinds 4, 50 and 60 turn the character toward other, but only when other is nonzero.
        if (record && other)
            ChCliFaceAgent(record, other);
        break;
    case 10:
        // Stored even while the views are hidden. ShowFloat consumes it only when they are shown.
        c->stagedEffectSource = value;
        break;
    case 64:
        // Kind 64 records the agent as the selected one.
        c->selectedAgent = agent;
        break;
    default:
        break;
    }
    // With views hidden the records still change, but nothing is queued and kinds 23 to 27 are not
    // staged.
    if (ViewsShown(c))
        ShowValue(c, kind, agent, other, value);
    return true;
}

bool ChCliAgentFloat(uint32_t kind, AgentId agent, AgentId other, float value) {
    ChCliContext* c = ChCliContextGet();
    CStateRec* state = ChCliStateRecAt(c, agent, "ChCliAgentFloat");
    if (!state)
        return false;
    // The state record sees the value first. The character record then gets its raw bits.
    ChCliStateRecSetFloat(state, kind, value);
    if (CharBase* record = CharacterOf(agent))
        CharBaseSetValue2(record, kind, FloatBits(value));
    if (ViewsShown(c))
        ShowFloat(c, kind, agent, other, value);
    return true;
}

bool ChCliRecvAgentBar(AgentId agent, float a, float b) {
    CStateRec* state = ChCliStateRecAt(ChCliContextGet(), agent, "ChCliRecvAgentBar");
    if (!state)
        return false;
    // AvSetCharBarValue receives a and b as they arrived, on bar 0.
    ChCliStateRecSetBar(state, a, b);
    // The message's words are the bar's fraction and its change per second
    // (the fraction of the whole per second): the views' value and rate.
    AvSetCharBarValue(agent, 0, a, b);
    return true;
}

bool ChCliRecvAgentState(AgentId agent, uint32_t flags) {
    CStateRec* state = ChCliStateRecAt(ChCliContextGet(), agent, "ChCliRecvAgentState");
    if (!state)
        return false;
    // The whole flags word goes to the record, which drains its pools when the cannot-act bit is
    // set, then to the view and to the character.
    ChCliStateRecSetFlags(state, flags);
    AvSetCharState(agent, flags);
    if (CharBase* record = CharacterOf(agent))
        CharBaseSetFlags(record, flags);
    return true;
}

bool ChCliRecvAgentState2(AgentId agent, uint32_t value) {
    CStateRec* state = ChCliStateRecAt(ChCliContextGet(), agent, "ChCliRecvAgentState2");
    if (!state)
        return false;
    // The record and character updates are those of the flags message, but the view gets effect 18
    // instead of AvSetCharState.
    ChCliStateRecSetFlags(state, value);
    AvQueueRecordedEffect(agent, kEffect18, value, 0, 0, 0);
    if (CharBase* record = CharacterOf(agent))
        CharBaseSetFlags(record, value);
    return true;
}

bool ChCliRecvWorldEffect(float x, float y, uint32_t plane, AgentId agent, uint32_t a, uint32_t b, uint32_t c) {
    // Without a hook the effect is dropped, and the message is still accepted.
    if (auto effect = ChCliGetViewHooks().worldEffect)
        effect(At(x, y, plane), agent, a, b, c);
    return true;
}

bool ChCliRecvProjectile(AgentId agent, float x, float y, uint32_t plane, uint32_t a, uint32_t b, uint32_t c,
                         uint32_t) {
    uint32_t type = 0;
    void* user = nullptr;
    // Only an unknown agent is refused. A known agent of another type, or one whose hook is
    // missing, is accepted with nothing shown.
    if (!AgGetAgentType(agent, &type, &user))
        return ChCliRefuse("ChCliRecvProjectile", "agent %u is not known", agent);
    const ChCliViewHooks& hooks = ChCliGetViewHooks();
    if (type == 1 && hooks.projectile)
        hooks.projectile(agent, At(x, y, plane), a, b, c);
    else if (type == 2 && hooks.gadgetLaunch)
        hooks.gadgetLaunch(agent, At(x, y, plane), a, b, c);
    return true;
}

bool ChCliRecvProjectileHit(AgentId agent, uint32_t a, uint32_t b) {
    uint32_t type = 0;
    void* user = nullptr;
    // The result is not checked: for an unknown agent, type stays 0 and nothing happens.
    AgGetAgentType(agent, &type, &user);
    if (type == 1) {
        Action(agent, kActionProjectileHit, a, b);
    } else if (type == 2) {
        if (auto hit = ChCliGetViewHooks().gadgetHit)
            hit(agent, a, b);
    }
    return true;
}

bool ChCliRecvPositionedSound(float x, float y, uint32_t plane, uint32_t fileId) {
    static const char kFn[] = "ChCliRecvPositionedSound";
    // File id 0 and ids above kFileIdMax are refused before being turned into a name.
    if (!fileId || fileId > kFileIdMax)
        return ChCliRefuse(kFn, "file id %u", fileId);
    if (!MapIsLoaded())
        return ChCliRefuse(kFn, "no map to place file %u on", fileId);
    wchar_t name[4];
    FileIdToName(fileId, name);
    // The height comes from the map's altitude at the point.
    const float position[3] = {x, y, MapGetAltitude({x, y, plane, nullptr}, 1.0f)};
    // The handle is kept in the context's sounds only when playback started.
    if (HSound sound = SndPlay3D(name, 1, position, 0))
        ChCliContextGet()->sounds.Add(sound);
    return true;
}
