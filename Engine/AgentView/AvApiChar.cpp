#include "AvApiLocal.h"
#include "AvManager.h"
#include "EdError.h"
#include "Log.h"
#include "Pool.h"
#include <algorithm>
#include <new>

// ---- Character records ----------------------------------------------------

namespace {

constexpr AvCharData kFresh = {0, 0, 0, 255, 0, 0, 0, {0, 0, 1.0f, 1.0f, 0}, {0, 0, 1.0f, 1.0f, 0}, 0, 0};

Array<AvCharData*> s_records{64};  // by agent id
Pool s_recordPool;

}  // namespace

AvCharData* AvCharDataGet(AgentId agent) {
    if (!agent)
        return nullptr;
    if (agent >= s_records.Count()) {
        const uint32_t old = s_records.Count();
        s_records.Grow(agent + 1 - old);
        std::fill(s_records.begin() + old, s_records.end(), nullptr);
    }
    AvCharData*& r = s_records[agent];
    if (!r)
        r = new (PoolAlloc(&s_recordPool, sizeof(AvCharData), "IAgentView::CCharData")) AvCharData(kFresh);
    return r;
}

const AvCharData* AvCharDataFind(AgentId agent) { return agent < s_records.Count() ? s_records[agent] : nullptr; }

void AvCharDataFreeAll() {
    s_records.Free();
    PoolFreeAll(&s_recordPool);
}

void AvCharForward(IAgentView* view, const AvCharCall& call) {
    ASSERT(view && view->typeCode == kAvTypeChar);
    if (auto command = AvGetPlugins().charCommand)
        command(view, call);
}

namespace {

// Record setters: agent 0 comes only from bad server data.
AvCharData* Record(AgentId agent, const char* caller) {
    if (!agent) {
        LogPrintfA(2, "%s(): agent 0", caller);
        return nullptr;
    }
    return AvCharDataGet(agent);
}

void Changed(AgentId agent) {
    IAgentView* v = AvGetCharView(agent);
    if (v && AvGetPlugins().charDataChanged)
        AvGetPlugins().charDataChanged(v);
}

void ReadBar(const AvBar& bar, uint32_t state, AvBarInfo* out) {
    out->maximum = bar.maximum;
    out->state = state;
    if (state & kAvCharStateDead) {
        out->fraction = 0;
        out->rate = 0;
        out->cap = 1.0f;
        return;
    }
    out->fraction = std::clamp(std::min(bar.current, bar.cap), 0.0f, 1.0f);
    out->rate = bar.currentRate;
    out->cap = std::max(bar.cap, 0.0f);
}

}  // namespace

void AvGetCharEnergyBar(AgentId agent, AvBarInfo* out) {
    ASSERT(out);
    const AvCharData* d = AvCharDataFind(agent);
    ReadBar(d ? d->energy : kFresh.energy, d ? d->state : 0, out);
}

void AvGetCharHealthBar(AgentId agent, AvBarInfo* out) {
    ASSERT(out);
    const AvCharData* d = AvCharDataFind(agent);
    ReadBar(d ? d->health : kFresh.health, d ? d->state : 0, out);
}

uint32_t AvGetCharLevel(AgentId agent) {
    const AvCharData* d = AvCharDataFind(agent);
    return d ? d->level : kFresh.level;
}

uint32_t AvGetCharState(AgentId agent) {
    const AvCharData* d = AvCharDataFind(agent);
    return d ? d->state : 0;
}

void AvGetCharProfessions(AgentId agent, uint32_t* primary, uint32_t* secondary) {
    ASSERT(primary && secondary);
    const AvCharData* d = AvCharDataFind(agent);
    *primary = d ? d->primary : 0;
    *secondary = d ? d->secondary : 0;
}

void AvResetCharData(AgentId agent) {
    if (AvCharData* d = Record(agent, "AvResetCharData")) {
        *d = kFresh;
        Changed(agent);
    }
}

void AvSetCharDataWord(AgentId agent, uint32_t word) {
    if (AvCharData* d = Record(agent, "AvSetCharDataWord")) {
        d->dataWord = word;
        Changed(agent);
    }
}

void AvSetCharDataShort(AgentId agent, uint32_t value) {
    // Kept only while the agent has a character view.
    if (!AvGetCharView(agent))
        return;
    AvCharData* d = AvCharDataGet(agent);
    d->dataWord = (d->dataWord & 0xFFFF0000u) | (value & 0xFFFFu);
    Changed(agent);
}

void AvSetCharLevel(AgentId agent, uint32_t level) {
    if (AvCharData* d = Record(agent, "AvSetCharLevel")) {
        d->level = uint8_t(level);
        Changed(agent);
    }
}

void AvQueueLevelChange(AgentId agent, uint32_t level) {
    if (AvCharData* d = Record(agent, "AvQueueLevelChange")) {
        d->level = uint8_t(level);
        Changed(agent);
    }
}

void AvSetCharProfessions(AgentId agent, uint32_t primary, uint32_t secondary) {
    if (AvCharData* d = Record(agent, "AvSetCharProfessions")) {
        d->primary = uint8_t(primary);
        d->secondary = uint8_t(secondary);
        Changed(agent);
    }
}

void AvSetCharBar(AgentId agent, uint32_t bar, float current, float cap, uint32_t maximum) {
    if (bar > 1) {
        LogPrintfA(2, "AvSetCharBar(): bar %u", bar);
        return;
    }
    if (AvCharData* d = Record(agent, "AvSetCharBar")) {
        AvBar& b = bar ? d->health : d->energy;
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
    if (AvCharData* d = Record(agent, "AvSetCharBarValue")) {
        AvBar& b = bar ? d->health : d->energy;
        b.current = current;
        b.currentRate = rate;
        Changed(agent);
    }
}

void AvSetCharTeam(AgentId agent, uint32_t team) {
    if (AvCharData* d = Record(agent, "AvSetCharTeam")) {
        d->team = uint8_t(team);
        Changed(agent);
    }
}

void AvSetCharPose(AgentId agent, uint32_t pose) {
    if (AvCharData* d = Record(agent, "AvSetCharPose")) {
        d->pose = uint8_t(pose);
        Changed(agent);
    }
}

void AvSetCharState(AgentId agent, uint32_t state) {
    if (AvCharData* d = Record(agent, "AvSetCharState")) {
        d->state = state;
        Changed(agent);
    }
}

// ---- Character commands ---------------------------------------------------

namespace {

enum class Missing { Ignore, Refuse };

void Forward(const char* caller, Missing missing, AvCharOp op, AgentId agent, std::initializer_list<uint32_t> args,
             float v0 = 0, float v1 = 0, const void* pointer = nullptr) {
    IAgentView* view = AvGetCharView(agent);
    if (!view) {
        if (missing == Missing::Refuse)
            LogPrintfA(2, "%s(): agent %u has no character view", caller, agent);
        return;
    }
    AvCharCall call{op, agent, {}, {v0, v1}, pointer};
    uint32_t i = 0;
    for (uint32_t a : args)
        call.args[i++] = a;
    AvCharForward(view, call);
}

// Agent 0 refused; without a view the character part's record keeps it.
void ForwardOrRecord(const char* caller, AvCharOp op, AgentId agent, std::initializer_list<uint32_t> args) {
    if (!agent) {
        LogPrintfA(2, "%s(): agent 0", caller);
        return;
    }
    AvCharCall call{op, agent, {}, {}, nullptr};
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
    Forward("AvQueueAction", Missing::Ignore, kAvOpQueueAction, agent, {type, a, b, c, d});
}
void AvQueueEffect(AgentId agent, uint32_t type, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Forward("AvQueueEffect", Missing::Ignore, kAvOpQueueEffect, agent, {type, a, b, c, d});
}
void AvClearEffect3(AgentId agent) {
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
void AvQueueEquip(AgentId agent, uint32_t slot, uint32_t item) {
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
void AvQueueProjectile(AgentId agent, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    ForwardOrRecord("AvQueueProjectile", kAvOpQueueProjectile, agent, {a, b, c, d});
}
void AvQueueRecordedEffect(AgentId agent, uint32_t type, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    ForwardOrRecord("AvQueueRecordedEffect", kAvOpQueueEffect, agent, {type, a, b, c, d});
}

void AvSetOpacity(AgentId agent, uint32_t value) {
    IAgentView* v = AvGetView(agent);
    if (!v) {
        LogPrintfA(2, "AvSetOpacity(): agent %u has no view", agent);
        return;
    }
    AvViewSetOpacity(v, uint8_t(value > 255 ? 255 : value));
}

void AvIgnoreAgent(AgentId) {}
