/*
 * The character half of the agent-view calls. Setters write a per-agent character record that
 * exists with or without a view, then let a live character view catch up through the
 * charDataChanged plugin. Queries read the view's current values when the character part supplies
 * them, else the record, else fixed defaults. Commands are packed into an AvCharCall and handed to
 * the character part's charCommand. When there is no view, Forward ignores the call or logs it,
 * and ForwardOrRecord gives it to charRecord so a view made later can take it.
 */
#include "AvApiLocal.h"
#include "AvManager.h"
#include "EdError.h"
#include "FrPayload.h"
#include "Log.h"
#include <algorithm>
#include <bit>

// ---- Character records ----------------------------------------------------

using CCharData = IAgentView::CCharData;

namespace {

// The bar read when the agent has neither view data nor a record; ReadBar then gets state 0, so it
// reports the bar's own values rather than the dead values.
constexpr CCharData::Bar kRestingBar = {0, 0, 1.0f, 1.0f, 0};

}  // namespace

// The assertion makes forwarding a non-character view a programming error. With no charCommand
// plugin registered, the call is dropped without a log line.
void AvCharForward(IAgentView* view, const AvCharCall& call) {
    ASSERT(view && view->typeCode == kAvTypeChar);
    if (auto command = AvGetPlugins().charCommand)
        command(view, call);
}

namespace {

// Record setters: agent 0, or one past the agents' bound, comes only from
// bad server data (the records are a table by agent).
CCharData* Record(AgentId agent, const char* caller) {
    // Both refusals log at level 2 and return null, so the calling setter skips its write, its
    // Changed notice and any broadcast. An id equal to kAgIdLimit is refused as well.
    if (!agent) {
        LogPrintfA(2, "%s(): agent 0", caller);
        return nullptr;
    }
    if (agent >= kAgIdLimit) {
        LogPrintfA(2, "%s(): agent %u beyond the agents' bound", caller, agent);
        return nullptr;
    }
    return AvCharGetData(agent);
}

// The view keeps the values it shows in step with the record.
void Changed(AgentId agent) {
    // Only a character view is told; without one, or without the plugin, the record changes
    // quietly and is read later through Shown.
    IAgentView* v = AvGetCharView(agent);
    if (v && AvGetPlugins().charDataChanged)
        AvGetPlugins().charDataChanged(v);
}

// What the agent shows now: its view's values, else the record's.
const CCharData* Shown(AgentId agent) {
    // The view's data is preferred because it may still be playing changes the record already
    // holds. AvCharFindData may also give null, and callers then fall back to defaults.
    IAgentView* v = AvGetCharView(agent);
    if (v && AvGetPlugins().charCurrentData)
        if (const CCharData* d = AvGetPlugins().charCurrentData(v))
            return d;
    return AvCharFindData(agent);
}

// Maximum and state always pass through. Only fraction, rate and cap depend on whether the state
// has the dead bit.
void ReadBar(const CCharData::Bar& bar, uint32_t state, AvBarInfo* out) {
    out->maximum = bar.maximum;
    out->state = state;
    if (state & kAvStateDead) {
        out->fraction = 0;
        out->rate = 0;
        out->cap = 1.0f;
        return;
    }
    out->fraction = AvCharShownValue(bar);
    out->rate = bar.currentRate;
    // A negative cap reads as 0: a cap of -0.5 is reported as 0.
    out->cap = std::max(bar.cap, 0.0f);
}

}  // namespace

void AvGetCharEnergyBar(AgentId agent, AvBarInfo* out) {
    ASSERT(out);
    const CCharData* d = Shown(agent);
    ReadBar(d ? d->energy : kRestingBar, d ? d->state : 0, out);
}

void AvGetCharHealthBar(AgentId agent, AvBarInfo* out) {
    ASSERT(out);
    const CCharData* d = Shown(agent);
    ReadBar(d ? d->health : kRestingBar, d ? d->state : 0, out);
}

uint32_t AvGetCharLevel(AgentId agent) {
    const CCharData* d = Shown(agent);
    // With neither view data nor a record, the level reads 255, not 0.
    return d ? d->level : 255;
}

uint32_t AvGetCharState(AgentId agent) {
    const CCharData* d = Shown(agent);
    return d ? d->state : 0;
}

void AvGetCharProfessions(AgentId agent, uint32_t* primary, uint32_t* secondary) {
    ASSERT(primary && secondary);
    IAgentView* v = AvGetCharView(agent);
    // The view's charProfession plugin wins, asked with 0 for the primary and 1 for the secondary.
    // Otherwise the values come from the record, or 0.
    if (v && AvGetPlugins().charProfession) {
        *primary = AvGetPlugins().charProfession(v, 0);
        *secondary = AvGetPlugins().charProfession(v, 1);
        return;
    }
    const CCharData* d = Shown(agent);
    *primary = d ? d->primary : 0;
    *secondary = d ? d->secondary : 0;
}

void AvResetCharData(AgentId agent) {
    if (CCharData* d = Record(agent, "AvResetCharData")) {
        // Pose is zeroed explicitly after AvCharForgetData, and only then is the view told.
        AvCharForgetData(d);
        d->pose = 0;
        Changed(agent);
    }
}

void AvSetCharDataWord(AgentId agent, uint32_t word) {
    // The record's first word: the guild, then both professions.
    if (CCharData* d = Record(agent, "AvSetCharDataWord")) {
        // For example, word 0x0A031234 gives guild 0x1234, primary 0x03 and secondary 0x0A.
        d->guild = uint16_t(word);
        d->primary = uint8_t(word >> 16);
        d->secondary = uint8_t(word >> 24);
        Changed(agent);
    }
}

void AvSetCharDataShort(AgentId agent, uint32_t value) {
    // The guild, kept only while the agent has a character view.
    if (!AvGetCharView(agent))
        return;
    AvCharGetData(agent)->guild = uint16_t(value);
    Changed(agent);
}

void AvSetCharLevel(AgentId agent, uint32_t level) {
    if (CCharData* d = Record(agent, "AvSetCharLevel")) {
        // The level is kept as a byte, so 300 is stored as 44.
        d->level = uint8_t(level);
        Changed(agent);
        // Changed runs before the broadcast, and the event carries the stored byte, so listeners
        // of a level of 300 hear 44.
        const AvCharValueEvent e{agent, d->level};
        FrBroadcast(kAvEventCharLevel, &e);
    }
}

void AvQueueLevelChange(AgentId agent, uint32_t level) {
    if (CCharData* d = Record(agent, "AvQueueLevelChange")) {
        // The record takes the new level at once, but the view is not sent Changed. It gets effect
        // type 6 with the level in args[1], so the change shows through the view's effect.
        d->level = uint8_t(level);
        // The view celebrates in turn.
        if (IAgentView* view = AvGetCharView(agent))
            AvCharForward(view, {kAvOpQueueEffect, agent, {6, level}, {}, nullptr});
        else
            Changed(agent);
    }
}

void AvSetCharProfessions(AgentId agent, uint32_t primary, uint32_t secondary) {
    if (CCharData* d = Record(agent, "AvSetCharProfessions")) {
        d->primary = uint8_t(primary);
        d->secondary = uint8_t(secondary);
        Changed(agent);
        const AvCharProfessionsEvent e{agent, d->primary, d->secondary};
        FrBroadcast(kAvEventCharProfessions, &e);
    }
}

void AvSetCharBar(AgentId agent, uint32_t bar, float current, float cap, uint32_t maximum) {
    // Checked before the record lookup, so a bad bar index is logged even for agent 0.
    if (bar > 1) {
        LogPrintfA(2, "AvSetCharBar(): bar %u", bar);
        return;
    }
    if (CCharData* d = Record(agent, "AvSetCharBar")) {
        // Past the check, a nonzero bar can only be 1, the health bar.
        CCharData::Bar& b = bar ? d->health : d->energy;
        b.current = current;
        b.cap = cap;
        b.maximum = maximum;
        Changed(agent);
    }
}

void AvSetCharBarValue(AgentId agent, uint32_t bar, float current, float rate) {
    if (bar > 1) {
        LogPrintfA(2, "AvSetCharBarValue(): bar %u", bar);
        return;
    }
    if (CCharData* d = Record(agent, "AvSetCharBarValue")) {
        CCharData::Bar& b = bar ? d->health : d->energy;
        b.current = current;
        // Cap and maximum keep the values the last AvSetCharBar gave.
        b.currentRate = rate;
        Changed(agent);
    }
}

void AvSetCharTeam(AgentId agent, uint32_t team) {
    if (CCharData* d = Record(agent, "AvSetCharTeam")) {
        d->team = uint8_t(team);
        Changed(agent);
    }
}

void AvSetCharPose(AgentId agent, uint32_t pose) {
    if (CCharData* d = Record(agent, "AvSetCharPose")) {
        d->pose = uint8_t(pose);
        Changed(agent);
    }
}

void AvSetCharState(AgentId agent, uint32_t state, bool announce) {
    // Only agent 0 is refused here; unlike the Record setters, there is no kAgIdLimit check.
    if (!agent) {
        LogPrintfA(2, "AvSetCharState(): agent 0");
        return;
    }
    // The record takes the state at once; a view shows it in turn.
    uint32_t payload[6] = {state};
    IAgentView* view = AvGetCharView(agent);
    // The record always takes effect 17. It announces only when there is no view, because a view
    // receives the same state as effect 17 and shows it in turn.
    AvCharRecordEffect(agent, 17, payload, announce && !view);
    if (view) {
        AvCharCall call{kAvOpQueueEffect, agent, {17, state}, {}, nullptr};
        AvCharForward(view, call);
    }
}

// ---- Character commands ---------------------------------------------------

namespace {

// Ignore drops the call silently. Refuse also logs at level 2; it is used for the calls the header
// marks as refused with a log line.
enum class Missing { Ignore, Refuse };

void Forward(const char* caller, Missing missing, AvCharOp op, AgentId agent, std::initializer_list<uint32_t> args,
             float v0 = 0, float v1 = 0, const void* pointer = nullptr) {
    IAgentView* view = AvGetCharView(agent);
    if (!view) {
        if (missing == Missing::Refuse)
            LogPrintfA(2, "%s(): agent %u has no character view", caller, agent);
        return;
    }
    // Unused args words stay zero from the empty initializer, and the args list is copied in
    // order. The pointer is passed on as it is; this code does not take it over.
    AvCharCall call{op, agent, {}, {v0, v1}, pointer};
    uint32_t i = 0;
    for (uint32_t a : args)
        call.args[i++] = a;
    AvCharForward(view, call);
}

// Agent 0 refused; without a view the character part's record keeps it.
void ForwardOrRecord(const char* caller, AvCharOp op, AgentId agent, std::initializer_list<uint32_t> args,
                     const void* pointer = nullptr) {
    // The call is built once, before the view lookup, so the same packed call reaches the view or
    // charRecord. With neither, it is dropped without a log line.
    if (!agent) {
        LogPrintfA(2, "%s(): agent 0", caller);
        return;
    }
    AvCharCall call{op, agent, {}, {}, pointer};
    uint32_t i = 0;
    for (uint32_t a : args)
        call.args[i++] = a;
    if (IAgentView* view = AvGetCharView(agent))
        AvCharForward(view, call);
    else if (auto record = AvGetPlugins().charRecord)
        record(call);
}

}  // namespace

void AvSetTeamColorShown(AgentId agent, uint32_t on) {
    Forward("AvSetTeamColorShown", Missing::Ignore, kAvOpSetTeamColorShown, agent, {on});
}
void AvPlayScripted(AgentId agent, uint32_t key, uint32_t a, uint32_t b) {
    Forward("AvPlayScripted", Missing::Ignore, kAvOpPlayScripted, agent, {key, a, b});
}
void AvEndScripted(AgentId agent) { Forward("AvEndScripted", Missing::Ignore, kAvOpEndScripted, agent, {}); }
void AvPlayLayer(AgentId agent, uint32_t key, float weight, uint32_t flags) {
    Forward("AvPlayLayer", Missing::Ignore, kAvOpPlayLayer, agent, {key, flags}, weight);
}
void AvStopLayer(AgentId agent, uint32_t key) { Forward("AvStopLayer", Missing::Ignore, kAvOpStopLayer, agent, {key}); }
void AvSetLayerWeight(AgentId agent, uint32_t key, float weight) {
    Forward("AvSetLayerWeight", Missing::Ignore, kAvOpSetLayerWeight, agent, {key}, weight);
}
void AvSetSpeechSound(AgentId agent, HHandle sound) {
    Forward("AvSetSpeechSound", Missing::Ignore, kAvOpSetSpeechSound, agent, {}, 0, 0, sound);
}
void AvStopSpeech(AgentId agent) { Forward("AvStopSpeech", Missing::Ignore, kAvOpStopSpeech, agent, {}); }
void AvApplyCacheRecord(AgentId agent, const void* record) {
    // The assertion comes before the view lookup, so a null record asserts even for an agent
    // without a view.
    ASSERT(record);  // the character client makes it on demand
    Forward("AvApplyCacheRecord", Missing::Ignore, kAvOpApplyCacheRecord, agent, {}, 0, 0, record);
}
void AvBuildPortrait(AgentId agent, HHandle* model, HHandle* composite) {
    // Both outputs are nulled first, so they stay null when there is no view or the character part
    // builds nothing. The AvPortraitOut lives on this stack frame, so the character part must
    // write through it before the forward returns.
    ASSERT(model && composite);
    *model = nullptr;
    *composite = nullptr;
    const AvPortraitOut out = {model, composite};
    Forward("AvBuildPortrait", Missing::Ignore, kAvOpBuildPortrait, agent, {}, 0, 0, &out);
}
void AvPlayCharSound(AgentId agent, const wchar_t* file, uint32_t flags) {
    Forward("AvPlayCharSound", Missing::Ignore, kAvOpPlaySound, agent, {flags}, 0, 0, file);
}
void AvSetCharFade(AgentId agent, float target, float duration) {
    Forward("AvSetCharFade", Missing::Ignore, kAvOpSetFade, agent, {}, target, duration);
}
void AvRefreshCharWeapons(AgentId agent, uint32_t clear) {
    Forward("AvRefreshCharWeapons", Missing::Ignore, kAvOpRefreshWeapons, agent, {clear});
}
void AvRebuildCharModel(AgentId agent) { Forward("AvRebuildCharModel", Missing::Ignore, kAvOpRebuildModel, agent, {}); }
void AvRefreshCharModel(AgentId agent) { Forward("AvRefreshCharModel", Missing::Ignore, kAvOpRebuildModel, agent, {}); }
void AvQueueAction(AgentId agent, uint32_t type, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // The types this call queues; the others have calls of their own or
    // are no actions at all.
    constexpr uint32_t kQueued = 0x3EEB1EF;
    static_assert(kQueued == ((1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 5) | (1u << 6) | (1u << 7) |
                              (1u << 8) | (1u << 12) | (1u << 13) | (1u << 15) | (1u << 17) | (1u << 18) |
                              (1u << 19) | (1u << 21) | (1u << 22) | (1u << 23) | (1u << 24) | (1u << 25)));
    if (type >= 32 || !((kQueued >> type) & 1)) {
        LogPrintfA(2, "AvQueueAction(): action type %u has no queue operation here", type);
        return;
    }
    // A projectile's hit outlives its shooter's view: the record path plays it.
    if (type == 12 && !AvGetCharView(agent)) {
        if (auto record = AvGetPlugins().charRecord)
            record({kAvOpQueueAction, agent, {type, a, b, c, d}, {}, nullptr});
        return;
    }
    Forward("AvQueueAction", Missing::Ignore, kAvOpQueueAction, agent, {type, a, b, c, d});
}

// The waiting for queued actions is left entirely to AvCharDefer.
void AvPostCallback(AvCharCallback callback, uintptr_t user) { AvCharDefer(callback, user); }
void AvQueueEffect(AgentId agent, uint32_t type, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Forward("AvQueueEffect", Missing::Ignore, kAvOpQueueEffect, agent, {type, a, b, c, d});
}
void AvClearEffect3(AgentId agent) {
    // AvRefreshFilters runs after the forward, so it sees the view with effect 3 already cleared.
    // Without a view, both steps do nothing.
    Forward("AvClearEffect3", Missing::Ignore, kAvOpClearEffect3, agent, {});
    if (IAgentView* v = AvGetCharView(agent))
        AvRefreshFilters(v);
}
void AvSetGlow(AgentId agent, uint32_t index) { Forward("AvSetGlow", Missing::Ignore, kAvOpSetGlow, agent, {index}); }
void AvSignalAgent(AgentId agent) { Forward("AvSignalAgent", Missing::Ignore, kAvOpSignal, agent, {}); }
void AvRefreshPartyFlag(AgentId agent) {
    // Party flags show only on explorable areas and missions.
    if (AvMapGetMissionMap() == 1)
        Forward("AvRefreshPartyFlag", Missing::Ignore, kAvOpRefreshPartyFlag, agent, {});
}
void AvRefreshAgentView(AgentId agent) { AvRefreshPartyFlag(agent); }
void AvRefreshAllAgentViews() {
    // Non-character views are skipped. Each character view goes through AvRefreshPartyFlag, so the
    // mission-map test is repeated for every view.
    AvForEachView(
        [](IAgentView* view, void*) {
            if (view->typeCode == kAvTypeChar)
                AvRefreshPartyFlag(view->agentId);
        },
        nullptr);
}
void AvQueueEquip(AgentId agent, uint32_t slot, uint32_t item) {
    // These four calls log when the view is missing, since they come from the servers' data.
    Forward("AvQueueEquip", Missing::Refuse, kAvOpQueueEquip, agent, {slot, item});
}
void AvQueueWeapons(AgentId agent, uint32_t slot) {
    Forward("AvQueueWeapons", Missing::Refuse, kAvOpQueueWeapons, agent, {slot});
}
void AvSetDisguise(AgentId agent, const wchar_t* name) {
    Forward("AvSetDisguise", Missing::Refuse, kAvOpSetDisguise, agent, {}, 0, 0, name);
}
void AvClearDisguise(AgentId agent) { Forward("AvClearDisguise", Missing::Refuse, kAvOpClearDisguise, agent, {}); }
void AvSetCharTiming(AgentId agent, float a, float b) {
    Forward("AvSetCharTiming", Missing::Refuse, kAvOpSetTiming, agent, {}, a, b);
}
void AvQueueProjectile(AgentId agent, uint32_t key, float flightTime, uint32_t effect, float x, float y,
                       uint32_t plane) {
    // The floats travel as their bit patterns in words 1, 3 and 4; flightTime 1.0f is sent as
    // 0x3F800000.
    ForwardOrRecord("AvQueueProjectile", kAvOpQueueProjectile, agent,
                    {key, std::bit_cast<uint32_t>(flightTime), effect, std::bit_cast<uint32_t>(x),
                     std::bit_cast<uint32_t>(y), plane});
}
void AvQueueRecordedEffect(AgentId agent, uint32_t type, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // The record goes first and fills in the change that applied; the view
    // takes the whole payload.
    const uint32_t words[4] = {a, b, c, d};
    uint32_t payload[6];
    // AvCharEffectPayload builds the six payload words from the type and the four words. The same
    // payload goes to the record and, through the pointer, to the view or charRecord.
    AvCharEffectPayload(type, words, payload);
    // Agent 0 skips the record here; ForwardOrRecord then logs its refusal.
    if (agent)
        AvCharRecordEffect(agent, type, payload, !AvGetCharView(agent));
    ForwardOrRecord("AvQueueRecordedEffect", kAvOpQueueEffect, agent, {type, a, b, c, d}, payload);
}

void AvSetOpacity(AgentId agent, uint32_t value) {
    IAgentView* v = AvGetView(agent);
    if (!v) {
        LogPrintfA(2, "AvSetOpacity(): agent %u has no view", agent);
        return;
    }
    // Values above 255 are clamped, so 300 becomes 255; values from 0 to 255 pass unchanged.
    AvViewSetOpacity(v, uint8_t(value > 255 ? 255 : value));
}

void AvIgnoreAgent(AgentId) {}
