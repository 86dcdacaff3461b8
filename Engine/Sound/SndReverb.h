#pragma once
#include <cstdint>

// Environmental reverb and occlusion: the listener's room reverb blended
// from the reverb zones that scripts signal, and each voiced sound's send
// level and line-of-sight occlusion. Main thread only.

// The listener's room, 23 words: levels in millibels (i32), the rest f32.
struct SndReverbProps {
    int32_t room;
    int32_t roomHF;
    int32_t roomLF;
    float roomRolloffFactor;
    float decayTime;
    float decayHFRatio;
    float decayLFRatio;
    int32_t reflections;
    float reflectionsDelay;
    float reflectionsPan[3];
    float echoTime;
    float echoDepth;
    float modulationTime;
    float modulationDepth;
    int32_t reverb;
    float reverbDelay;
    float reverbPan[3];
    float environmentDiffusion;
    float airAbsorptionHF;
};
static_assert(sizeof(SndReverbProps) == 23 * 4);

// One sound's send and occlusion, 12 words.
struct SndSourceEnv {
    int32_t direct;
    int32_t directHF;
    int32_t room;
    int32_t roomHF;
    float roomRolloffFactor;
    int32_t obstruction;
    float occlusionRoomRatio;  // never clamped
    float obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio;
    int32_t exclusion;
    float exclusionLFRatio;
};
static_assert(sizeof(SndSourceEnv) == 12 * 4);

// The world map as occlusion sees it; the map installs it when it loads
// (the sound library sits below the map). Without one nothing is occluded.
struct SndMapProbe {
    bool (*isLoaded)();
    // True on a hit of the mask's surfaces; fraction: where along the segment.
    bool (*segmentTest)(const float from[3], const float to[3], uint32_t mask, float* fraction);
};
void SndSetMapProbe(const SndMapProbe* probe);  // null removes it

class CSoundImp;

// Nonzero when at least one preset loaded. A path or a content file-id name.
uint32_t SndReverbLoadFile(const wchar_t* name);
void SndReverbFreePresets();
void SndReverbUpdate();
void SndReverbOff();
// The sound's script signalled: it becomes the newest zone.
void SndReverbZoneActivate(CSoundImp* sound);
void SndReverbZoneRemove(CSoundImp* sound);
void SndReverbFrameReset();
void SndSourceEnvInit(SndSourceEnv* env);
// nextCheckMs: 0 before the first check; it is never 0 after one.
void SndOcclusionUpdate(const float position[3], int32_t roomLevel, SndSourceEnv* env, float* occlusion,
                        uint32_t* nextCheckMs);
void SndOcclusionSetLevel(float target, uint32_t ms);

// Tests: what the device was last given and the zones in order.
const SndReverbProps* SndReverbTestCurrent();
uint32_t SndReverbTestPresetCount();
// Back to a fresh process.
void SndReverbTestReset();
