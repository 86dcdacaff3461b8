#pragma once
#include "SndMix.h"
#include "Array.h"
#include "OsLock.h"

// Shared by the mixer core and its outputs.

struct SndMixSound {
    SndMixSystem* system;
    uint32_t mode;
    uint32_t channels;
    uint32_t frameBytes;
    uint32_t samplesPerSec;
    uint32_t length;  // bytes
    uint8_t* data;    // owned
};
using MixSound = SndMixSound;

struct MixChannel {
    MixSound* sound;  // null: free
    uint32_t handle;
    bool paused;
    float volume;
    float pan;
    float frequency;
    int32_t loopCount;
    float position[3];
    float minDistance;
    float maxDistance;
    uint64_t cursor;  // frames in the high word, the fraction in the low
};

struct MixOutput;  // the open output, SndMixOut.cpp's own

struct SndMixSystem {
    OsLock lock;
    bool started = false;
    bool nullOutput = false;
    bool nullClocked = false;
    Array<SndMixTestDriver> drivers;
    int32_t hardwareChannels = 0;
    uint32_t speakerMode = kSndMixSpeakerStereo;
    uint32_t dspSamples = 1024;
    uint32_t dspCount = 4;
    uint32_t output = kSndMixOutputDefault;
    float dopplerScale = 1;
    float distanceFactor = 1;
    float rolloff = 1;
    float listenerPos[3] = {};
    float listenerFront[3] = {0, 1, 0};
    float listenerUp[3] = {0, 0, -1};
    MixChannel* channels = nullptr;
    uint32_t channelCount = 0;
    uint32_t generation = 0;
    Array<MixSound*> sounds;
    Array<float> accumulator;
    uint64_t framesMixed = 0;
    bool capturing = false;
    Array<int16_t> capture;
    MixOutput* out = nullptr;
};

// Mixes frames of interleaved 16-bit stereo at the output rate into out.
// Any thread; takes the system's lock for the block.
void SndMixRender(SndMixSystem* system, int16_t* out, uint32_t frames);

// The drivers of the default output, "Primary Sound Driver" first.
void SndMixListDrivers(Array<SndMixTestDriver>* drivers);
// Opens the output the system was given (the null output when tests chose
// it) and starts its thread; Close stops both. Outside the system's lock.
bool SndMixOutputOpen(SndMixSystem* system);
void SndMixOutputClose(SndMixSystem* system);
bool SndMixNullOutputOn();
bool SndMixNullOutputClocked();
