/*
 * Blends the listener's room reverb from reverb-zone sounds and computes each sound's send and
 * occlusion values. Presets are loaded from a profile file, one per section, and indexed in
 * section order. SndReverbZoneActivate and SndReverbZoneRemove keep an ordered zone list.
 * SndReverbUpdate weights the preset of each heard zone by that zone's gain and sends the blend to
 * the device only when it has changed. SndReverbFrameReset should run once per frame before the
 * per-sound SndOcclusionUpdate calls, because it advances the global occlusion fader and refills
 * the ray budget those calls share. All of this state lives in the single file-level State.
 */
#include "SndReverb.h"
#include "SndLocal.h"
#include "SndScript.h"
#include "ExeTime.h"
#include "File.h"
#include "Log.h"
#include "OsStr.h"
#include "Profile.h"
#include "Random.h"
#include "Str.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One row per word of SndReverbProps: its key (pan keys give x, y, z as the
// key's values 0, 1, 2), clamp range and default.
struct ReverbField {
    const wchar_t* key;
    uint32_t index;
    bool integral;
    float minimum, maximum, def;
};
const ReverbField kReverbFields[] = {
    {L"RoomEffect", 0, true, -10000, 0, -1000},
    {L"RoomEffectHF", 0, true, -10000, 0, -100},
    {L"RoomEffectLF", 0, true, -10000, 0, 0},
    {L"RoomRolloffFactor", 0, false, 0.0f, 10.0f, 0.0f},
    {L"DecayTime", 0, false, 0.1f, 20.1f, 1.49f},
    {L"DecayHFRatio", 0, false, 0.1f, 2.0f, 0.83f},
    {L"DecayLFRatio", 0, false, 0.1f, 2.0f, 1.0f},
    {L"Reflections", 0, true, -10000, 1000, -2602},
    {L"ReflectionsDelay", 0, false, 0.0f, 0.3f, 0.007f},
    {L"ReflectionsPan", 0, false, -1.0f, 1.0f, 0.0f},
    {L"ReflectionsPan", 1, false, -1.0f, 1.0f, 0.0f},
    {L"ReflectionsPan", 2, false, -1.0f, 1.0f, 0.0f},
    {L"EchoTime", 0, false, 0.075f, 0.25f, 0.25f},
    {L"EchoDepth", 0, false, 0.0f, 1.0f, 0.0f},
    {L"ModulationTime", 0, false, 0.04f, 4.0f, 0.25f},
    {L"ModulationDepth", 0, false, 0.0f, 1.0f, 0.0f},
    {L"Reverb", 0, true, -10000, 2000, 200},
    {L"ReverbDelay", 0, false, 0.0f, 1.0f, 0.011f},
    {L"ReverbPan", 0, false, -1.0f, 1.0f, 1.0f},
    {L"ReverbPan", 1, false, -1.0f, 1.0f, 0.0f},
    {L"ReverbPan", 2, false, -1.0f, 1.0f, 0.0f},
    {L"EnvironmentDiffusion", 0, false, 0.0f, 1.0f, 0.0f},
    {L"AirAbsorptionHF", 0, false, -100.0f, 0.0f, -5.0f},
};
// Each table row stands for one 4-byte word of SndReverbProps, in field order, so the row index
// doubles as the word index for GetInt, GetFloat, SetInt and SetFloat.
static_assert(std::size(kReverbFields) * 4 == sizeof(SndReverbProps));

// Limits for one word of SndSourceEnv. When clamped is false, SndOcclusionUpdate leaves that word
// as it is; it is the sixth index, occlusionRoomRatio.
struct EnvField {
    bool integral;
    bool clamped;
    float minimum, maximum, def;
};
const EnvField kEnvFields[] = {
    {true, true, -10000, 1000, 0},   {true, true, -10000, 0, 0},     {true, true, -10000, 1000, 0},
    {true, true, -10000, 0, 0},      {false, true, 0.0f, 10.0f, 0},  {true, true, -10000, 0, 0},
    {false, false, 0.0f, 10.0f, 1.5f}, {false, true, 0.0f, 1.0f, 0.25f}, {true, true, -10000, 0, 0},
    {false, true, 0.0f, 1.0f, 0.25f}, {true, true, -10000, 0, 0},     {false, true, 0.0f, 1.0f, 1.0f},
};
// The table order must follow SndSourceEnv word for word, for the same reason as the reverb table.
static_assert(std::size(kEnvFields) * 4 == sizeof(SndSourceEnv));

constexpr uint32_t kZonesHeard = 4;
// At most this many occlusion rays are cast between two calls to SndReverbFrameReset. A sound's
// first check is exempt from the limit.
constexpr uint32_t kRaysPerUpdate = 3;
constexpr float kListenerLift = 120.0f;   // the ears sit this far above the listener's point
constexpr float kNearSq = 57600.0f;       // 240 units: never tested
constexpr uint32_t kSegmentMask = 0x1C;

// Words of a record by index: the records are 32-bit words of two kinds.
int32_t GetInt(const void* record, uint32_t i) {
    int32_t v;
    // memcpy reads a word without alignment or aliasing concerns, whichever of the two types the
    // word holds.
    memcpy(&v, static_cast<const uint8_t*>(record) + 4 * i, 4);
    return v;
}
float GetFloat(const void* record, uint32_t i) {
    float v;
    memcpy(&v, static_cast<const uint8_t*>(record) + 4 * i, 4);
    return v;
}
void SetInt(void* record, uint32_t i, int32_t v) { memcpy(static_cast<uint8_t*>(record) + 4 * i, &v, 4); }
void SetFloat(void* record, uint32_t i, float v) { memcpy(static_cast<uint8_t*>(record) + 4 * i, &v, 4); }

// Builds the props that an empty profile section would also produce, since both use each row's
// def.
SndReverbProps DefaultProps() {
    SndReverbProps p{};
    for (uint32_t i = 0; i < std::size(kReverbFields); ++i) {
        if (kReverbFields[i].integral)
            SetInt(&p, i, int32_t(kReverbFields[i].def));
        else
            SetFloat(&p, i, kReverbFields[i].def);
    }
    return p;
}

// The occlusion fader: linear in gain from where it stands to a target.
struct Fader {
    float value = 1.0f;
    float from = 1.0f;
    float target = 1.0f;
    uint32_t startMs = 0;
    uint32_t durationMs = 0;  // 0: not moving
};

struct State {
    Array<SndReverbProps> presets{2};
    // Holds what the device was last given. SndReverbUpdate compares its new blend against this to
    // skip redundant sends.
    SndReverbProps current = DefaultProps();
    Array<CSoundImp*> zones{8};  // earliest signal first
    Fader occlusion;
    uint32_t rays = 0;
    // Zeroed until the map installs a probe. While the function pointers are null,
    // SndOcclusionUpdate casts no rays.
    SndMapProbe probe{};
};
State s;

void ShowName(char* out, uint32_t capacity, const wchar_t* name) {
    if (uint32_t id = FileNameToId(name))
        StrPrintfA(out, capacity, "%#08x", id);
    else
        OsWideToAnsi(out, name, int32_t(capacity));
}

}  // namespace

void SndSetMapProbe(const SndMapProbe* probe) { s.probe = probe ? *probe : SndMapProbe{}; }

uint32_t SndReverbLoadFile(const wchar_t* name) {
    // Every load resets the global occlusion fader to full gain, even a null name or a failed
    // load.
    s.occlusion = Fader{};
    if (!name)
        return 0;
    // Presets are appended, not replaced. A second load without SndReverbFreePresets shifts the
    // new sections to later indices, and the return value counts earlier presets too.
    HProfile profile = ProfileCreate();
    if (!ProfileLoadFile(profile, name)) {
        char shown[261];
        ShowName(shown, sizeof(shown), name);
        LogPrintfA(2, "Sound: Failed to load eax init file %s", shown);
        HandleClose(profile);
        return 0;
    }
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const wchar_t* section = ProfileSectionEnumNext(sections)) {
        // A key missing from a section takes the row's def. Pan rows read the same key at values
        // 0, 1 and 2.
        SndReverbProps p{};
        for (uint32_t i = 0; i < std::size(kReverbFields); ++i) {
            const ReverbField& f = kReverbFields[i];
            if (f.integral)
                SetInt(&p, i, ProfileGetInt(profile, section, f.key, int32_t(f.def), f.index));
            else
                SetFloat(&p, i, ProfileGetFloat(profile, section, f.key, f.def, f.index));
        }
        s.presets.Add(p);
    }
    HandleClose(sections);
    HandleClose(profile);
    return s.presets.count != 0;
}

void SndReverbFreePresets() { s.presets.Clear(); }

void SndReverbUpdate() {
    // With no presets or no zones, s.current and the device stay as they were, so the last blend
    // persists.
    if (!s.presets.count || !s.zones.count)
        return;
    // Summed in double: one zone at full volume then gives its preset to
    // the bit, and several add without losing their small terms.
    double sum[std::size(kReverbFields)];
    for (uint32_t i = 0; i < std::size(kReverbFields); ++i)
        sum[i] = kReverbFields[i].minimum;
    uint32_t heard = std::min(s.zones.count, kZonesHeard);
    for (uint32_t z = 0; z < heard; ++z) {
        CSoundImp* zone = s.zones[z];
        // Unsigned: a negative signal (none yet) has no preset either. Such
        // a zone still holds its place among the four.
        uint32_t index = uint32_t(SndScriptGetSignal(SndSoundScript(zone)));
        if (index >= s.presets.count)
            continue;
        const SndReverbProps& preset = s.presets[index];
        // Converts the zone's millibel gain to linear amplitude. For example, -2000 mb gives a
        // weight of 0.1 and 0 mb gives 1.
        double weight = std::pow(10.0, double(SndSoundGainMb(zone)) / 2000.0);
        for (uint32_t i = 0; i < std::size(kReverbFields); ++i) {
            const ReverbField& f = kReverbFields[i];
            if (f.integral)
                sum[i] += std::trunc((double(GetInt(&preset, i)) - f.minimum) * weight);
            else
                sum[i] += (double(GetFloat(&preset, i)) - f.minimum) * weight;
        }
    }
    SndReverbProps result{};
    for (uint32_t i = 0; i < std::size(kReverbFields); ++i) {
        const ReverbField& f = kReverbFields[i];
        // Several loud zones can push a sum past the maximum, and this clamp catches that.
        double v = std::clamp(sum[i], double(f.minimum), double(f.maximum));
        if (f.integral)
            SetInt(&result, i, int32_t(v));
        else
            SetFloat(&result, i, float(v));
    }
    if (!memcmp(&result, &s.current, sizeof(result)))
        return;
    s.current = result;
    // s.current is updated even when EAX is off, so a later change is measured against the blend
    // rather than against what the device actually holds.
    if (SndGetEax())
        SndCurrentDevice()->SetReverb(&s.current);
}

// Silences the room without checking SndGetEax. It sends the defaults with room at -10000 and both
// filters at 0. The next SndReverbUpdate that finds zones replaces this only if its blend differs.
void SndReverbOff() {
    s.current = DefaultProps();
    s.current.room = -10000;
    s.current.roomHF = 0;
    s.current.roomLF = 0;
    SndCurrentDevice()->SetReverb(&s.current);
}

void SndReverbZoneActivate(CSoundImp* sound) {
    // Removing the sound first prevents duplicates and moves a re-signalled zone to the end of the
    // list. SndReverbUpdate hears only the first kZonesHeard entries.
    SndReverbZoneRemove(sound);
    s.zones.Add(sound);
}

void SndReverbZoneRemove(CSoundImp* sound) {
    for (uint32_t i = 0; i < s.zones.count; ++i) {
        if (s.zones[i] == sound) {
            s.zones.RemoveAt(i);  // keeps the order
            return;
        }
    }
}

void SndReverbFrameReset() {
    Fader& f = s.occlusion;
    if (f.durationMs) {
        // A start time reading later than now counts as 0 elapsed, never as a huge unsigned value.
        uint32_t elapsed = uint32_t(std::max(ExeTimeDiff(SndNowMs(), f.startMs), 0));
        if (elapsed >= f.durationMs) {
            f.value = f.target;
            f.durationMs = 0;
        } else {
            // This interpolates linearly in gain. For example, from 1.0 to 0.4 over 1000 ms, at
            // 250 ms the value is 1.0 - 0.6 * 0.25 = 0.85.
            f.value = f.from + (f.target - f.from) * (float(elapsed) / float(f.durationMs));
        }
    }
    s.rays = 0;
}

void SndSourceEnvInit(SndSourceEnv* env) {
    for (uint32_t i = 0; i < std::size(kEnvFields); ++i) {
        if (kEnvFields[i].integral)
            SetInt(env, i, int32_t(kEnvFields[i].def));
        else
            SetFloat(env, i, kEnvFields[i].def);
    }
}

void SndOcclusionUpdate(const float position[3], int32_t roomLevel, SndSourceEnv* env, float* occlusion,
                        uint32_t* nextCheckMs) {
    bool eax = SndGetEax();
    // Without EAX the room send is forced to silence whatever roomLevel asks.
    env->room = env->roomHF = eax ? roomLevel : -10000;
    // Recovers last call's linear gain from the stored millibels so the glide below continues from
    // where it stood.
    float current = std::pow(10.0f, float(env->occlusion) / 2000.0f);
    bool first = *nextCheckMs == 0;
    uint32_t now = SndNowMs();
    // Milliseconds compared by difference: the clock may wrap in a run.
    if (first || ExeTimeDiff(now, *nextCheckMs) > 0) {
        const float* listener = SndListenerPosition();
        // The test segment starts at the ears, kListenerLift from the listener's point, and runs
        // to the sound.
        float from[3] = {listener[0], listener[1], listener[2] - kListenerLift};
        float dx = from[0] - position[0], dy = from[1] - position[1], dz = from[2] - position[2];
        float d2 = dx * dx + dy * dy + dz * dz;
        float target = 1.0f;
        // When no ray is allowed, whether from budget, quality, distance, a missing probe or EAX
        // being off, the target is 1 and nextCheckMs is left as it was. The sound is therefore
        // checked again on its next call.
        if (s.probe.isLoaded && s.probe.segmentTest && s.probe.isLoaded() && eax && d2 > kNearSq &&
            SndGetQuality() >= 3 && (s.rays < kRaysPerUpdate || first)) {
            float fraction = 1.0f;
            bool hit = s.probe.segmentTest(from, position, kSegmentMask, &fraction);
            bool occluded = hit && fraction < 0.75f;
            // Hit sounds are rechecked 1500 to 2000 ms later, and the random part spreads the
            // checks of many sounds across frames.
            uint32_t next = now + 1500 + RandomRange(0, 500);
            *nextCheckMs = next ? next : 1;  // 0 means never checked
            ++s.rays;
            if (occluded)
                target = 0.4f - 0.2f * std::min(d2 * 2.7822294e-8f, 1.0f);
        }
        *occlusion = target;
    }
    float level;
    if (first) {
        // On a sound's first update it jumps straight to the target, so a newly started sound
        // never fades in from unoccluded.
        level = *occlusion;
    } else {
        // Gain moves toward the target at 0.5 per second. For example, 100 ms of elapsed time
        // moves it by 0.05, and the step never overshoots the target.
        float step = 0.5f * float(SndGetElapsedMs()) * 0.001f;
        level = *occlusion < current ? std::max(current - step, *occlusion) : std::min(current + step, *occlusion);
    }
    // The per-sound level and the script-driven global fader combine by taking the lower value, so
    // whichever one is more occluded decides.
    env->occlusion = std::min(SndGainToMb(level), SndGainToMb(s.occlusion.value));
    for (uint32_t i = 0; i < std::size(kEnvFields); ++i) {
        const EnvField& f = kEnvFields[i];
        if (!f.clamped)
            continue;
        if (f.integral)
            SetInt(env, i, std::clamp(GetInt(env, i), int32_t(f.minimum), int32_t(f.maximum)));
        else
            SetFloat(env, i, std::clamp(GetFloat(env, i), f.minimum, f.maximum));
    }
}

// A ms of 0 applies target immediately. Otherwise the fade starts from the value the fader holds
// now, which may be mid-fade, and SndReverbFrameReset advances it.
void SndOcclusionSetLevel(float target, uint32_t ms) {
    Fader& f = s.occlusion;
    f.target = target;
    if (!ms) {
        f.value = target;
        f.durationMs = 0;
        return;
    }
    f.from = f.value;
    f.startMs = SndNowMs();
    f.durationMs = ms;
}

void SndLoadReverbFile(const wchar_t* name) { SndReverbLoadFile(name); }

const SndReverbProps* SndReverbTestCurrent() { return &s.current; }
uint32_t SndReverbTestPresetCount() { return s.presets.count; }
// Clears only this file's state. Nothing is sent to the device.
void SndReverbTestReset() {
    s.presets.Clear();
    s.zones.Clear();
    s.current = DefaultProps();
    s.occlusion = Fader{};
    s.rays = 0;
}
