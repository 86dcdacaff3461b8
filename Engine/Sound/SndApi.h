#pragma once
#include <cstdint>
#include "Array.h"
#include "Handle.h"

// The one door through which the client makes sound. Main thread only.
// Levels are millibels (0 full, -10000 silent); user-facing volumes are
// linear gains 0..1.

using HSound = HHandle;  // type "HSound", key 'asnd'

enum : uint32_t {
    kSndFlagCategoryMask = 0x0000000F,  // 0 background, 1 effect, 2 interface, 3 music, 4 dialog
    kSndFlagLoop = 0x00000010,
    kSndFlagUnique = 0x00000020,        // not while the same name with the same 0x700 bits plays
    kSndFlagNoHandle = 0x00000040,      // fire and forget; never with loop
    kSndFlagVolume = 0x00000080,
    kSndFlagPan = 0x00000100,
    kSndFlagPitch = 0x00000200,
    kSndFlag3d = 0x00000400,
    kSndFlagTrackPosition = 0x00000800,  // position updates reach the device
    kSndFlagRange = 0x00001000,
    kSndFlagRaised = 0x00002000,        // raised priority for background and effect sounds
    kSndFlagTimedLoop = 0x00004000,
    kSndFlagMusicWait = 0x00008000,
    kSndFlagMetering = 0x00010000,
    kSndFlagCategoryId = 0x00040000,
    kSndFlagVolumeEnv = 0x00080000,
    kSndFlagPitchEnv = 0x00100000,
    kSndFlagPanEnv = 0x00200000,
    kSndFlagNoMusicLibrary = 0x10000000,
    kSndFlagVoiced = 0x20000000,        // internal: holds a device voice
    kSndFlagStreamed = 0x40000000,      // internal
    kSndFlagHandleless = 0x80000000,    // internal

    // Values of the category bits.
    kSndCatBackground = 0,
    kSndCatEffect = 1,
    kSndCatInterface = 2,
    kSndCatMusic = 3,
    kSndCatDialog = 4,
    kSndCategoryCount = 5,
};

enum : uint32_t {
    kSndDeviceAuto = 0,
    kSndDeviceFMod = 1,
    kSndDeviceDs = 2,
    kSndDeviceMute = 3,
    kSndDeviceNone = 4,
};

struct SndEnvPoint {
    union {
        int32_t mb;     // volume envelope
        float ratio;    // pitch and pan envelopes
    };
    uint32_t timeMs;    // from the start
};

struct SndEnvelope {
    Array<SndEnvPoint> points{4};
    uint32_t index = 0;
    uint32_t elapsedMs = 0;
};

// The play record every sound is made from. Not copyable (the envelopes own
// their points): build one, fill it, pass it.
struct SndPlayParams {
    uint32_t flags = 0;
    int32_t volumeMb = 0;  // with kSndFlagVolume only
    int32_t gainMb = 0;
    int32_t levelMb = 0;   // computed; the input is ignored
    float pan = 0;
    float pitch = 0;
    float range = 0;
    uint32_t loopMs = 0;
    float position[3] = {};
    uint32_t categoryId = 0;  // with kSndFlagCategoryId
    SndEnvelope volumeEnv;
    SndEnvelope pitchEnv;
    SndEnvelope panEnv;
};

// Start-up and shutdown.
void SndSetDeviceChoice(uint32_t choice);  // kSndDevice...
uint32_t SndGetDeviceChoice();
// Reads the sound switches ("nosound", "mute", "dsound", "sndasio",
// "sndwinmm", "sndfastbuf"): the first one present decides.
void SndApplySwitches();
void SndSetWindow(void* window);
void SndInit(uint32_t seed);  // 0: a random seed
void SndShutdown();
// The category file (before SndInit); a path or a content file-id name.
void SndLoadCategoryFile(const wchar_t* name);
void SndLoadReverbFile(const wchar_t* name);  // the reverb presets, likewise
void SndUpdate();

// Playing. A name is a wide file name; 0 means nothing was made.
HSound SndPlay(const wchar_t* name, uint32_t flags);
// range: the sound's own reference distance in world units, 0 the default.
// A caller that keeps the range as a stored 32-bit word (a model's sound
// key) passes that word's bits as the float, unchanged.
HSound SndPlay3D(const wchar_t* name, uint32_t flags, const float position[3], float range);
HSound SndCreate(const wchar_t* name, SndPlayParams* params);
bool SndIsActive(HSound sound);
bool SndSetPosition(HSound sound, const float position[3]);
void SndSetVolume(HSound sound, float gain);
// The handle stays valid and reports inactive; the caller still closes it.
void SndStop(HSound sound, uint32_t fadeMs);
void SndDetach(HSound sound);
float SndGetLevel(HSound sound);
void SndScriptEvent(HSound sound, uint32_t key, int32_t value);
void SndStopAll(uint32_t fadeMs);

// Volumes and options.
void SndSetMasterVolume(float gain);
void SndSetCategoryVolume(uint32_t category, float gain);
float SndGetCategoryVolume(uint32_t category);
void SndFadeCategory(uint32_t category, uint32_t durationMs, float target);
int32_t SndCategoryGetMb(uint32_t category);
void SndSetQuality(int32_t level);
int32_t SndGetQuality();
void SndSetHardware3d(bool on);
void SndSetOptimizeStereo(bool on);
void SndSetEax(bool on);
void SndSetGlobalFocus(bool on);
void SndSetAppActive(bool active);
void SndSetDefaults();
bool SndGetHardware3d();
bool SndGetEax();
bool SndGetGlobalFocus();
bool SndGetOptimizeStereo();
float SndGetHeadroom();
bool SndHasManyHardwareVoices();
bool SndDeviceHasEax();
uint32_t SndGetSpeakerMode();
// 0 playing, 1 streamed, 2 script-timed instances, 4 pending decodes.
uint32_t SndGetStat(uint32_t kind);
uint32_t SndGetMusicLibraryState();

// Listener.
void SndSetListener(const float position[3], const float front[3]);
void SndSetListenerParams(float rolloff, float minFactor, float maxFactor, float defaultRange);

// Variables and callbacks. Sound scripts set variables of any id they
// compute, so the table keeps at most kSndMaxVars of them: a new id past
// that is logged and not kept (ids already there still change).
constexpr uint32_t kSndMaxVars = 1024;
void SndSetVar(uint32_t id, int32_t value);
int32_t SndGetVar(uint32_t id);  // 0 when never set
void SndSetMusicState(int32_t a, int32_t b);
void SndSetMusicVar(int32_t a);
int32_t SndGetMusicState();
using SndCallback = void (*)(void* user);
void SndRegisterCallback(SndCallback function, uint32_t id, void* user);
void SndUnregisterCallback(uint32_t id);
void SndInvokeCallback(uint32_t id);

// Conversions.
int32_t SndGainToMb(float gain);  // gain in 0..1
float SndMbToGain(int32_t mb);
