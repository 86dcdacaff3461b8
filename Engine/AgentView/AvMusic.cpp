/*
 * Decides when combat music plays. About once a second, the summed levels of nearby hostiles,
 * weighted by glow and distance, are divided by the party's summed levels. That ratio, together
 * with engagement and the time since the last combat event, sets a combat flag. Update pushes the
 * flag to the sound system every step and changes the music state only on a transition, and the
 * script callback can end a fight early at a phrase boundary. Init registers that callback, and
 * shutdown unregisters it and zeroes all state.
 */
#include "AvMusic.h"
#include "AvChar.h"
#include "AvManager.h"
#include "AvUtil.h"
#include "SndApi.h"
#include <algorithm>

namespace {

constexpr float kSampleSeconds = 1.0f;
constexpr float kDangerReach = 2400.0f;
constexpr float kDangerNear = 1200.0f;
constexpr float kLongestCombat = 30.0f;  // seconds after the last event, once no agent is engaged
constexpr float kQuietCombat = 5.0f;     // seconds after the last event, once the danger is low
constexpr int32_t kExploring = 0;
constexpr int32_t kFighting = 2;

// sampleTimer counts up to kSampleSeconds, ratio is the last danger over strength, and sinceEvent
// is the number of seconds since AvMusicCombatEvent.
struct MusicState {
    float sampleTimer = 0;
    float ratio = 0;
    bool combat = false;
    float sinceEvent = 0;
    bool registered = false;
};
MusicState s_music;

constinit ConstTable<ConstMusicState::CRow> s_states{kConstMusicStates};

// The party's levels, at least 1 so that the ratio is always defined.
uint32_t Strength() {
    Array<AgentId> agents{16};
    AvListAgents(kAvMusicPartyMask, &agents);
    uint32_t sum = 0;
    for (AgentId agent : agents) {
        const AvCharView* v = AvCharOf(AvGetView(agent));
        if (v && (v->charFlags & kAvCharParty))
            sum += v->current.level;
    }
    return std::max(sum, 1u);
}

uint32_t Danger(bool* glow) {
    Array<AgentId> agents{16};
    AvListAgents(kAvMusicDangerMask, &agents);
    uint32_t sum = 0;
    for (AgentId agent : agents) {
        const AvCharView* v = AvCharOf(AvGetView(agent));
        if (!v)
            continue;
        const float d = AvCameraDistance(v->position);
        // The negated comparison also skips a NaN distance.
        if (!(d < kDangerReach))
            continue;
        // Example: a level 10 glowing hostile at 1500 units counts 10 * 4 = 40, and then 40 / 3 =
        // 13 by integer division.
        uint32_t level = v->current.level;
        if (v->charFlags & kAvCharGlow) {
            level *= 4;
            *glow = true;
        }
        if (d > kDangerNear)
            level /= 3;
        sum += level;
    }
    return sum;
}

// The scripts call back at the end of a musical phrase: a fight whose
// danger has gone can end there without waiting for its seconds.
void ScriptCallback(void*) {
    if (s_music.combat && SndGetMusicState() == kFighting && s_music.ratio <= 0.2f) {
        s_music.combat = false;
        SndSetMusicState(kExploring, 0);
    }
}

}  // namespace

void AvMusicInit() {
    // Shutting down first means a repeated Init does not register twice and always starts from
    // zeroed state.
    AvMusicShutdown();
    SndRegisterCallback(ScriptCallback, kAvMusicCallbackId, nullptr);
    s_music.registered = true;
}

void AvMusicShutdown() {
    if (s_music.registered)
        SndUnregisterCallback(kAvMusicCallbackId);
    s_music = {};
}

void AvMusicUpdate(float dt) {
    bool sampled = false, glow = false;
    s_music.sampleTimer += dt;
    // On mission map 0 the ratio is held at 0 without sampling. The timer keeps running, so
    // sampling happens on the first step after leaving.
    if (AvMapGetMissionMap() == 0) {
        s_music.ratio = 0;
    } else if (s_music.sampleTimer >= kSampleSeconds) {
        s_music.sampleTimer = 0;
        s_music.ratio = float(Danger(&glow)) / float(Strength());
        sampled = true;
    }
    s_music.sinceEvent += dt;
    const float t = s_music.sinceEvent;
    if (s_music.combat) {
        // Combat ends 30 s after the last event if nothing is engaged, or 5 s after it once the
        // ratio is at most 0.1. Entering needs engagement, an event within 30 s and a ratio of at
        // least 0.5, so ratios between 0.1 and 0.5 keep whichever state holds.
        if ((!AvIsEngaged() && t >= kLongestCombat) || (!(s_music.ratio > 0.1f) && t >= kQuietCombat))
            s_music.combat = false;
    } else if (AvIsEngaged() && t < kLongestCombat && s_music.ratio >= 0.5f) {
        s_music.combat = true;
    }
    if (s_music.combat) {
        // The music state is switched only on a transition, so the scripts are not restarted every
        // step. Glow and hard fight are cleared on entering combat and set from the last sample on
        // leaving it.
        if (SndGetMusicState() == kExploring) {
            SndSetVar(kAvMusicVarGlow, 0);
            SndSetVar(kAvMusicVarHardFight, 0);
            SndSetMusicState(kFighting, 0);
        }
    } else if (SndGetMusicState() == kFighting) {
        // Glow is reported only if a sample was taken in this same step; otherwise it is 0.
        SndSetVar(kAvMusicVarGlow, sampled && glow ? 1 : 0);
        SndSetVar(kAvMusicVarHardFight, s_music.ratio >= 1.5f ? 1 : 0);
        SndSetMusicState(kExploring, 0);
    }
    SndSetVar(kAvMusicVarCombat, s_music.combat ? 1 : 0);
}

void AvMusicCombatEvent() { s_music.sinceEvent = 0; }

void AvMusicSetStateById(uint32_t id) {
    // Ids past the table are ignored.
    if (id >= s_states.Count())
        return;
    const ConstMusicState::CRow& row = s_states[id];
    SndSetMusicState(row.state, row.param);
}

bool AvMusicInCombat() { return s_music.combat; }
float AvMusicGetRatio() { return s_music.ratio; }
ConstTable<ConstMusicState::CRow>& AvMusicStateTable() { return s_states; }
