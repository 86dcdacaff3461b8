/*
 * Holds the fixed layouts of the EAX 2 and EAX 3 listener and per-buffer records, the property-set
 * GUIDs they go with, and four inline converters that build each record from the engine's
 * SndReverbProps or SndSourceEnv. Each struct is made only of 4-byte members, and a static_assert
 * pins its size so that adding, dropping or widening a field fails the build. The converters use
 * positional brace initialisers, so their value order must follow the struct's member order
 * exactly; fields the engine type lacks get fixed values.
 */
#pragma once
#include "SndReverb.h"
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

// The EAX property records the DirectSound device sets, laid out as the
// drivers read them, and the property sets they belong to.

constexpr GUID kSndEax2Listener = {0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
constexpr GUID kSndEax2Buffer = {0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
constexpr GUID kSndEax3Listener = {0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
constexpr GUID kSndEax3Buffer = {0xA8FA6881, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};

// Fourteen 4-byte fields make 56 bytes; the member order, not the names, decides where each value
// lands.
struct SndEax2Listener {
    int32_t room;
    int32_t roomHF;
    float roomRolloffFactor;
    float decayTime;
    float decayHFRatio;
    int32_t reflections;
    float reflectionsDelay;
    int32_t reverb;
    float reverbDelay;
    uint32_t environment;
    float environmentSize;
    float environmentDiffusion;
    float airAbsorptionHF;
    uint32_t flags;
};
static_assert(sizeof(SndEax2Listener) == 56);

// Twenty-eight 4-byte slots (each pan vector takes three) give the 112 bytes asserted below.
struct SndEax3Listener {
    uint32_t environment;
    float environmentSize;
    float environmentDiffusion;
    int32_t room;
    int32_t roomHF;
    int32_t roomLF;
    float decayTime;
    float decayHFRatio;
    float decayLFRatio;
    int32_t reflections;
    float reflectionsDelay;
    float reflectionsPan[3];
    int32_t reverb;
    float reverbDelay;
    float reverbPan[3];
    float echoTime;
    float echoDepth;
    float modulationTime;
    float modulationDepth;
    float airAbsorptionHF;
    float hfReference;
    float lfReference;
    float roomRolloffFactor;
    uint32_t flags;
};
static_assert(sizeof(SndEax3Listener) == 112);

struct SndEax2Buffer {
    int32_t direct;
    int32_t directHF;
    int32_t room;
    int32_t roomHF;
    float roomRolloffFactor;
    int32_t obstruction;
    float obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio;
    float occlusionRoomRatio;
    int32_t outsideVolumeHF;
    float airAbsorptionFactor;
    uint32_t flags;
};
static_assert(sizeof(SndEax2Buffer) == 52);

struct SndEax3Buffer {
    int32_t direct;
    int32_t directHF;
    int32_t room;
    int32_t roomHF;
    int32_t obstruction;
    float obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio;
    float occlusionRoomRatio;
    float occlusionDirectRatio;
    int32_t exclusion;
    float exclusionLFRatio;
    int32_t outsideVolumeHF;
    float dopplerFactor;
    float rolloffFactor;
    float roomRolloffFactor;
    float airAbsorptionFactor;
    uint32_t flags;
};
static_assert(sizeof(SndEax3Buffer) == 72);

// Environment 0 (generic) of size 7.5 m, with the room's own values; the
// flags let the decay follow the room's size.
inline SndEax2Listener SndEax2ListenerFrom(const SndReverbProps* p) {
    // Values go in member order, with environment and size slotted between reverbDelay and
    // environmentDiffusion, so reordering the struct would silently shift every later value.
    return {p->room, p->roomHF, p->roomRolloffFactor, p->decayTime, p->decayHFRatio, p->reflections,
            p->reflectionsDelay, p->reverb, p->reverbDelay, 0, 7.5f, p->environmentDiffusion, p->airAbsorptionHF,
            0x20};
}

inline SndEax3Listener SndEax3ListenerFrom(const SndReverbProps* p) {
    // Same environment, size and flags as the EAX 2 record; the two reference frequencies are
    // fixed at 5000 and 250 rather than read from p.
    return {0,
            7.5f,
            p->environmentDiffusion,
            p->room,
            p->roomHF,
            p->roomLF,
            p->decayTime,
            p->decayHFRatio,
            p->decayLFRatio,
            p->reflections,
            p->reflectionsDelay,
            {p->reflectionsPan[0], p->reflectionsPan[1], p->reflectionsPan[2]},
            p->reverb,
            p->reverbDelay,
            {p->reverbPan[0], p->reverbPan[1], p->reverbPan[2]},
            p->echoTime,
            p->echoDepth,
            p->modulationTime,
            p->modulationDepth,
            p->airAbsorptionHF,
            5000.0f,
            250.0f,
            p->roomRolloffFactor,
            0x20};
}

// The source's own occlusion room ratio is not passed: each level uses a
// fixed one.
inline SndEax2Buffer SndEax2BufferFrom(const SndSourceEnv* e) {
    // Besides the fixed occlusion room ratio of 0.5, outsideVolumeHF and airAbsorptionFactor are 0
    // and flags is 7; the source's exclusion values have no slot in this record and are dropped.
    return {e->direct,     e->directHF,           e->room,      e->roomHF,           e->roomRolloffFactor,
            e->obstruction, e->obstructionLFRatio, e->occlusion, e->occlusionLFRatio, 0.5f,
            0,             0.0f,                  7};
}

inline SndEax3Buffer SndEax3BufferFrom(const SndSourceEnv* e) {
    // Fixed here: occlusion room ratio 1.5, occlusion direct ratio 1.0, outsideVolumeHF 0,
    // doppler, rolloff and room rolloff factors 0, air absorption factor 1.0, flags 7; unlike the
    // EAX 2 record, the source's roomRolloffFactor is not copied.
    return {e->direct,     e->directHF,  e->room,     e->roomHF,           e->obstruction, e->obstructionLFRatio,
            e->occlusion,  e->occlusionLFRatio, 1.5f, 1.0f,                e->exclusion,   e->exclusionLFRatio,
            0,             0.0f,        0.0f,        0.0f,                1.0f,           7};
}
