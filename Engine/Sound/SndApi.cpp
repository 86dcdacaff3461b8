/*
 * Holds the sound system's global state and the public calls that act on it: device choice and
 * startup, the per-frame update, creating and controlling sounds through handles, category volumes
 * and fades, quality and listener settings, a table of integer variables and a table of callbacks.
 * SndInit picks a device from the chosen slot and the current mode, then starts it together with
 * the decode thread. SndUpdate runs once per frame: it measures elapsed time, paces listener
 * pushes, ticks category fades and headroom, and turns sound off if the device reports itself
 * lost. Setters that change the mode restart the device through SndReinit. The variable and
 * callback tables are built on first use, so they work before SndInit, and SndShutdown empties
 * them.
 */
#include "SndLocal.h"
#include "SndTest.h"
#include "SndArtistry.h"
#include "SndDecode.h"
#include "SndMusic.h"
#include "SndReverb.h"
#include "SndScript.h"
#include "EdError.h"
#include "ExeTime.h"
#include "Hash.h"
#include "Log.h"
#include "OsSystemInfo.h"
#include "Param.h"
#include "Pool.h"
#include "Random.h"
#include <cmath>
#include <new>

// Quality levels: what each costs in decode work, update pacing and
// listener pushes.
static const SndQuality kQuality[] = {
    {6, 80, 200, 100, 4, 1296.0f, 0.97030f},
    {8, 60, 150, 50, 6, 900.0f, 0.97437f},
    {10, 40, 100, 0, 8, 576.0f, 0.97815f},
    {12, 30, 50, 0, 10, 324.0f, 0.98163f},
    {14, 20, 25, 0, 12, 144.0f, 0.98481f},
};
// Voice budget for each quality level, indexed by s.quality (0 to 4). The static_assert keeps this
// table and kQuality the same length.
static const uint32_t kVoiceLimits[] = {28, 36, 44, 60, 92};
static_assert(std::size(kQuality) == std::size(kVoiceLimits));

// Caps the time one update may count. For example, after a 2 s stall SndUpdate records only 200
// ms, so headroom moves by a bounded step.
constexpr uint32_t kMaxElapsedMs = 200;
// Variable ids that this file writes through SndSetVar, either at startup or from command-line
// switches.
constexpr uint32_t kVarScriptState = 0x30001F5E;
constexpr uint32_t kVarMusicState = 0x4DD95B92;
constexpr uint32_t kVarMusicState2 = 0x9735747C;
constexpr uint32_t kVarMusicParam = 0x9F0460BA;
constexpr uint32_t kVarAsio = 0x30027BEA;
constexpr uint32_t kVarWinMm = 0x30311CD0;
constexpr uint32_t kVarFastBuf = 0x636FFF0F;

namespace {

// Per-category fade state. scale is the master volume. levelMb is the fade's output in millibels,
// and SndCategoryGetMb adds it to the user's categoryMb.
struct CategoryFader {
    float scale = 1;
    float startGain = 1;
    float targetGain = 1;
    uint32_t startMs = 0;
    uint32_t endMs = 0;
    int32_t levelMb = 0;
    uint32_t fading = 0;
};

// Variable entry, allocated from s_varPool and linked into s_vars by id.
struct KeyValue {
    HashLink link;
    uint32_t id;
    int32_t value;
};

// Callback entry, allocated with new. It is deleted on unregister and in FreeTables.
struct CallbackRecord {
    HashLink link;
    uint32_t id;
    SndCallback function;
    void* user;
};

enum : uint32_t { kOptHardware3d, kOptEax, kOptGlobalFocus, kOptOptimizeStereo, kOptCount };

// mode is 0, 1 or 2. It is 2 whenever hardware 3D is off; otherwise it is 0 if the device has at
// least 28 hardware 2D voices, else 1. Mode 2 picks the mixing device and the table voice limit.
struct State {
    ISndDevice* device = SndGetNoneDevice();
    uint32_t choice = kSndDeviceAuto;
    void* window = nullptr;
    uint32_t mode = 2;
    int32_t quality = 2;
    SndQuality record = kQuality[2];
    uint32_t voiceLimit = 32;
    uint32_t appActive = 1;
    float headroom = 1;
    float listenerPos[3] = {0, 0, 0};
    float listenerFront[3] = {0, 1, 0};
    uint32_t listenerDirty = 0;
    uint32_t listenerMoved = 0;
    uint32_t lastPushMs = 0;
    float audibleRangeSq = 0;
    float maxFactorSq = 0;
    uint32_t options[kOptCount] = {};
    uint32_t nowMs = 0;
    uint32_t previousMs = 0;
    uint32_t elapsedMs = 0;
    bool updatedOnce = false;
    bool categoryTicked = false;
    uint32_t lastCategoryTickMs = 0;
    CategoryFader faders[kSndCategoryCount];
    int32_t categoryMb[kSndCategoryCount];
    uint32_t seed = 0;

    // Each category starts at gain 0.8, which SndGainToMb stores as -193 mB (2000 × log10 0.8 ≈
    // -193.8, truncated).
    State() {
        for (int32_t& mb : categoryMb)
            mb = SndGainToMb(0.8f);
    }
};

State s;
// Devices by choice; tests may put doubles in place of 1 and 2 (the
// mixing device and DirectSound).
ISndDevice* s_devices[5] = {nullptr, SndGetFModDevice(), SndGetDsDevice(), SndGetMuteDevice(), SndGetNoneDevice()};
Hash<KeyValue> s_vars;
Hash<CallbackRecord> s_callbacks;
Pool s_varPool;
bool s_varsFullLogged = false;
bool s_tablesReady = false;

// Each table user calls this first, because SndApplySwitches may set variables before SndInit.
// FreeTables empties the tables but leaves them built, so this does not repeat.
void EnsureTables() {
    if (s_tablesReady)
        return;
    s_vars.Init(HASH_OFFSET(KeyValue, link), 8);
    s_callbacks.Init(HASH_OFFSET(CallbackRecord, link), 8);
    s_tablesReady = true;
}

// Sound counts as off exactly when the current device is the none device; SndShutdown and a failed
// start both leave it there.
bool SoundOn() { return s.device != SndGetNoneDevice(); }

// In software mode EAX is also switched off, which turns reverb off.
void SndChooseMode() {
    if (s.options[kOptHardware3d]) {
        s.mode = s.device->GetHardware2dVoices() >= 28 ? 0 : 1;
    } else {
        s.mode = 2;
        SndSetEax(false);
    }
}

// Mode 2 takes the table value; mode 1 takes the lowest level's 28. Mode 0 takes the smaller of
// the table value and the device's hardware 3D voices, e.g. quality 4 (92) against 64 voices gives
// 64.
void SndUpdateVoiceLimit() {
    uint32_t table = kVoiceLimits[s.quality];
    if (s.mode == 2) {
        s.voiceLimit = table;
    } else if (s.mode == 1) {
        s.voiceLimit = kVoiceLimits[0];
    } else {
        uint32_t hardware = s.device->GetHardware3dVoices();
        s.voiceLimit = table < hardware ? table : hardware;
    }
}

// Step 6 of the start: the listener as the world starts it.
void StartListener() {
    // Audible range becomes 100 × 1080 = 108000 units. listenerMoved is left at 0, so on a device
    // other than the mixing one nothing is pushed until SndSetListener is called.
    SndSetListenerParams(1.0f, 0.3f, 100.0f, 1080.0f);
    const float origin[3] = {0, 0, 0}, north[3] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        s.listenerPos[i] = origin[i];
        s.listenerFront[i] = north[i];
    }
    s.listenerDirty = 1;
}

// The start gain comes from the level last written, which already includes the master scale,
// clamped to 0..1. With a duration of 0, endMs equals now, so the next tick jumps straight to
// target × scale.
void StartFade(uint32_t category, uint32_t durationMs, float target) {
    CategoryFader& f = s.faders[category];
    f.startMs = s.nowMs;
    f.endMs = s.nowMs + durationMs;
    float start = SndMbToGain(f.levelMb);
    f.startGain = start > 1 ? 1 : start < 0 ? 0 : start;
    f.targetGain = target;
    f.fading = 1;
}

// The first call only stamps the time. After that, fades advance at most once per updateMs.
// Example: a fade from 1 to 0 over 1000 ms, seen 250 ms in, gives t = 0.25 and gain 0.75, which is
// -249 mB at scale 1.
void SndTickCategories() {
    if (!s.categoryTicked) {
        s.categoryTicked = true;
        s.lastCategoryTickMs = s.nowMs;
        return;
    }
    if (ExeTimeDiff(s.nowMs, s.lastCategoryTickMs) < int32_t(s.record.updateMs))
        return;
    s.lastCategoryTickMs = s.nowMs;
    for (uint32_t c = 0; c < kSndCategoryCount; ++c) {
        CategoryFader& f = s.faders[c];
        if (!f.fading)
            continue;
        if (ExeTimeDiff(s.nowMs, f.endMs) >= 0) {
            f.levelMb = SndGainToMb(f.scale * f.targetGain);
            f.fading = 0;
        } else {
            // A span below 1 is read as 1 to avoid dividing by zero.
            int32_t span = ExeTimeDiff(f.endMs, f.startMs);
            float t = float(ExeTimeDiff(s.nowMs, f.startMs)) / float(span < 1 ? 1 : span);
            float gain = f.startGain + t * (f.targetGain - f.startGain);
            gain = gain < 0 ? 0 : gain > 1 ? 1 : gain;
            f.levelMb = SndGainToMb(f.scale * gain);
        }
        // Every fading category, including one that just finished, pushes its new level to sounds
        // and music.
        SndSoundsRecomputeCategory(c);
        SndMusicUpdateVolume(c);
    }
}

// Smooths the free share of the voice limit into headroom. It moves only when the two differ by
// more than 0.1, rising at most 0.03 per second and falling at most 0.5 per second. Example: 33 of
// 44 voices leaves 0.25 free; from 1.0 over 100 ms, headroom drops 0.05 to 0.95.
void SndUpdateHeadroom() {
    int32_t used = SndSoundsCountPlaying();
    if (used < 0)
        used = 0;  // virtual streams keep their voices: count none rather than less
    // A voice limit of 0 counts as fully used.
    float share = s.voiceLimit ? float(used) / float(s.voiceLimit) : 1.0f;
    float free = 1.0f - (share < 1 ? share : 1.0f);
    float seconds = float(s.elapsedMs) * 0.001f;
    if (free > s.headroom + 0.1f) {
        float step = free - s.headroom;
        s.headroom += seconds * (step < 0.03f ? step : 0.03f);
    } else if (free < s.headroom - 0.1f) {
        float step = s.headroom - free;
        s.headroom -= seconds * (step < 0.5f ? step : 0.5f);
    }
    s.headroom = s.headroom < 0 ? 0 : s.headroom > 1 ? 1 : s.headroom;
}

// On either failure it shuts sound fully down, leaving the none device, and returns false so the
// caller skips the remaining setup.
bool StartDevice(const char* initFailure, const char* threadFailure) {
    s.device->SetOptimizeStereo(s.options[kOptOptimizeStereo]);
    if (!s.device->Init()) {
        LogPrintfA(2, "%s", initFailure);
        SndShutdown();
        return false;
    }
    if (!SndDecodeThreadStart()) {
        LogPrintfA(2, "%s", threadFailure);
        SndShutdown();
        return false;
    }
    return true;
}

// Tears down sounds, music, the decode thread, fades and cached voices before the device, then
// restarts. DirectSound is taken when chosen explicitly or in any hardware mode, otherwise the
// mixing device. An empty slot falls back to the none device.
void SndReinit() {
    SndSoundsReset();
    SndSoundsDestroyAll();
    SndMusicDestroyAll();
    s.device->ClearLost();
    SndDecodeThreadStop();
    SndFadesClear();
    SndCacheDropVoices();
    s.device->Shutdown();
    ISndDevice* next = (s.choice == kSndDeviceDs || s.mode != 2) ? s_devices[kSndDeviceDs]
                                                                 : s_devices[kSndDeviceFMod];
    s.device = next ? next : SndGetNoneDevice();
    if (!StartDevice("Sound failed to re-initialize", "Sound decode thread failed to re-initialize"))
        return;
    SndUpdateVoiceLimit();
    StartListener();
}

// Callback records are deleted one by one. Variable entries are only unlinked, since PoolFreeAll
// releases their memory together. The full-table log flag is reset so the next filling logs again.
void FreeTables() {
    if (!s_tablesReady)
        return;
    while (CallbackRecord* r = s_callbacks.First()) {
        s_callbacks.Remove(r);
        delete r;
    }
    while (KeyValue* v = s_vars.First())
        s_vars.Remove(v);
    PoolFreeAll(&s_varPool);
    s_varsFullLogged = false;
}

}  // namespace

ISndDevice* SndCurrentDevice() { return s.device; }
uint32_t SndNowMs() { return s.nowMs; }
uint32_t SndGetElapsedMs() { return s.elapsedMs; }
const SndQuality* SndGetQualityRecord() { return &s.record; }
uint32_t SndGetMode() { return s.mode; }
float SndAudibleRangeSq() { return s.audibleRangeSq; }
float SndMaxFactorSq() { return s.maxFactorSq; }
const float* SndListenerPosition() { return s.listenerPos; }
void SndMarkListenerDirty() { s.listenerDirty = 1; }
// Sounds stay audible while the app is inactive only if global focus is on.
bool SndAppAudible() { return s.appActive || s.options[kOptGlobalFocus]; }

void SndSetDeviceChoice(uint32_t choice) { s.choice = choice; }
uint32_t SndGetDeviceChoice() { return s.choice; }

// The first flag present wins, in the order written. The fast-buffer switch only sets its variable
// and leaves the device choice alone.
void SndApplySwitches() {
    if (ParamGetFlag(kParamNoSound))
        SndSetDeviceChoice(kSndDeviceNone);
    else if (ParamGetFlag(kParamMute))
        SndSetDeviceChoice(kSndDeviceMute);
    else if (ParamGetFlag(kParamDsound))
        SndSetDeviceChoice(kSndDeviceDs);
    else if (ParamGetFlag(kParamSndAsio)) {
        SndSetVar(kVarAsio, 1);
        SndSetDeviceChoice(kSndDeviceFMod);
    } else if (ParamGetFlag(kParamSndWinMm)) {
        SndSetVar(kVarWinMm, 1);
        SndSetDeviceChoice(kSndDeviceFMod);
    } else if (ParamGetFlag(kParamSndFastBuf)) {
        SndSetVar(kVarFastBuf, 1);
    }
}

void SndSetWindow(void* window) { s.window = window; }
void* SndGetWindow() { return s.window; }

// A seed of 0 asks for a random seed. Every category is faded instantly to full gain, which takes
// effect on a later category tick.
void SndInit(uint32_t seed) {
    s.nowMs = ExeTimeGetMs();
    s.updatedOnce = false;
    SndSetVar(kVarScriptState, 0);
    s.seed = seed ? seed : RandomU32();
    SndScriptSeedRandom(s.seed);
    SndCacheInit();
    for (uint32_t c = 0; c < kSndCategoryCount; ++c)
        StartFade(c, 0, 1.0f);

    ISndDevice* device = s.device;
    switch (s.choice) {
    case kSndDeviceAuto:
        // Auto uses the mode left by earlier settings, because SndChooseMode runs only after the
        // device has started.
        device = s_devices[s.mode == 2 ? kSndDeviceFMod : kSndDeviceDs];
        break;
    case kSndDeviceFMod:
    case kSndDeviceDs:
    case kSndDeviceMute:
        device = s_devices[s.choice];
        break;
    // No device means no start: the decode thread, listener and music variables are left
    // untouched.
    case kSndDeviceNone:
        s.device = SndGetNoneDevice();
        return;
    // An unknown choice keeps whatever device is current.
    default:
        break;
    }
    s.device = device ? device : SndGetNoneDevice();

    if (!StartDevice("Sound failed to init", "Sound decode thread failed to init"))
        return;
    SndChooseMode();
    SndUpdateVoiceLimit();
    StartListener();
    OsSystemInfoSetSound(s.device->GetName(), s.device->GetVendor(), s.device->GetHardware2dVoices(),
                         s.device->GetHardware3dVoices(), s.device->GetReverbLevel());
    SndSetVar(kVarMusicState, 0);
    SndSetVar(kVarMusicState2, 0);
    SndSetVar(kVarMusicParam, 0);
}

// Tables go first, so variables and callbacks, including those set from switches, are lost. The
// decode thread stops before the cache is destroyed, and every sound must be gone before the
// device shuts down.
void SndShutdown() {
    FreeTables();
    SndSoundsDestroyAll();
    SndMusicDestroyAll();
    s.device->ClearLost();
    SndDecodeThreadStop();
    SndFadesClear();
    SndCacheDestroyAll();
    ASSERT(SndSoundsEndCheckEmpty());
    s.device->Shutdown();
    SndReverbFreePresets();
    SndCategoryDestroyAll();
    s.device = SndGetNoneDevice();
}

// On the first update previousMs equals now, so elapsed is 0. Unsigned subtraction keeps elapsed
// correct across a timer wrap.
void SndUpdate() {
    uint32_t now = ExeTimeGetMs();
    if (!s.updatedOnce) {
        s.previousMs = now;
        s.updatedOnce = true;
    }
    s.nowMs = now;
    uint32_t elapsed = now - s.previousMs;
    s.elapsedMs = elapsed < kMaxElapsedMs ? elapsed : kMaxElapsedMs;

    SndDecodeReap();
    SndSoundsReapEnded();
    SndCachePump();
    SndSoundsRunTimed();

    int32_t sincePush = ExeTimeDiff(now, s.lastPushMs);
    // In software mode a push is forced once listenerMsSoftware has passed. At quality 0 or 1 the
    // flag is cleared otherwise, so only this timer can trigger a push. Hardware modes use
    // listenerMsHardware.
    if (s.mode == 2) {
        if (sincePush >= int32_t(s.record.listenerMsSoftware))
            s.listenerDirty = 1;
        else if (s.quality <= 1)
            s.listenerDirty = 0;
    } else if (sincePush >= int32_t(s.record.listenerMsHardware)) {
        s.listenerDirty = 1;
    }
    // The mixing device gets the listener every update. Other devices get it only when it is dirty
    // and SndSetListener has been called since the last push.
    bool fmod = s_devices[kSndDeviceFMod] && s.device == s_devices[kSndDeviceFMod];
    if (fmod || (s.listenerDirty && s.listenerMoved)) {
        s.device->UpdateListener(s.listenerPos, s.listenerFront);
        SndReverbUpdate();
        SndSoundsSelect3d();
        s.listenerDirty = 0;
        s.listenerMoved = 0;
        s.lastPushMs = now;
    }

    SndSoundsTickEnvelopes();
    SndSoundsPushReverb();
    SndMusicUpdate();
    SndTickCategories();
    SndCacheTrim();
    SndUpdateHeadroom();
    SndCategoryUpdateLimits();
    s.device->Update();

    // Checked after the device's own update. Shutting down here makes every later call see sound
    // as off.
    if (s.device->IsLost()) {
        LogPrintfA(2, "A serious sound error occurred, turning off sound.");
        SndShutdown();
    }
    s.previousMs = now;
}

HSound SndPlay(const wchar_t* name, uint32_t flags) {
    ASSERT(!(flags & 0xF0001F80));
    SndPlayParams params;
    params.flags = flags;
    return SndCreate(name, &params);
}

// Always adds the 3D and range flags; SndCreate removes the range flag again when range is 0.
HSound SndPlay3D(const wchar_t* name, uint32_t flags, const float position[3], float range) {
    ASSERT(!(flags & 0xF0000380));
    ASSERT(position);
    SndPlayParams params;
    params.flags = flags | kSndFlag3d | kSndFlagRange;
    for (int i = 0; i < 3; ++i)
        params.position[i] = position[i];
    params.range = range;
    return SndCreate(name, &params);
}

// Handleless sounds return a null handle and may not loop, since nothing could later stop them.
// The test record and the handle are made before the sound-on check, so with sound off callers
// still get a handle.
HSound SndCreate(const wchar_t* name, SndPlayParams* params) {
    ASSERT(name && params);
    uint32_t flags = params->flags;
    CSoundHandle* object = nullptr;
    HSound handle = nullptr;
    if (flags & kSndFlagNoHandle) {
        ASSERT(!(flags & kSndFlagLoop));
        flags |= kSndFlagHandleless;
    } else {
        object = new CSoundHandle;
        handle = HandleCreate(object, "HSound", kSndHandleKey, nullptr, nullptr);
    }
    SndTestRecordPlay(name, params, handle);
    if (!SoundOn())
        return handle;
    if ((flags & kSndFlagRange) && params->range == 0)
        flags &= ~kSndFlagRange;
    // Pan wins over 3D when both flags are given.
    if ((flags & kSndFlagPan) && (flags & kSndFlag3d))
        flags &= ~kSndFlag3d;
    SndCacheCreateSound(name, object, params, flags);
    return handle;
}

CSoundHandle* SndHandleOf(HSound sound) {
    return static_cast<CSoundHandle*>(HandleGetObject(sound, kSndHandleKey));
}

// Null for an invalid handle or one with no live sound behind it.
static CSoundImp* SoundOf(HSound sound) {
    CSoundHandle* h = SndHandleOf(sound);
    return h ? h->sound : nullptr;
}

bool SndIsActive(HSound sound) { return SoundOf(sound) != nullptr; }

bool SndSetPosition(HSound sound, const float position[3]) {
    CSoundImp* imp = SoundOf(sound);
    if (!imp)
        return false;
    SndSoundSetPosition(imp, position);
    return true;
}

void SndSetVolume(HSound sound, float gain) {
    ASSERT(gain >= 0 && gain <= 1);
    if (CSoundImp* imp = SoundOf(sound))
        SndSoundSetGain(imp, gain);
}

// The script is stopped first. The fade is started from the voice and total level while the sound
// still exists, and the sound is destroyed right after.
void SndStop(HSound sound, uint32_t fadeMs) {
    CSoundImp* imp = SoundOf(sound);
    if (!imp)
        return;
    if (HHandle script = SndSoundScript(imp))
        SndScriptStop(script, fadeMs);
    if (fadeMs && SndSoundVoice(imp))
        SndFadeVoice(SndSoundVoice(imp), SndSoundTotalLevel(imp), fadeMs);
    SndSoundDestroy(imp);
}

void SndDetach(HSound sound) {
    if (CSoundImp* imp = SoundOf(sound))
        SndSoundDetachHandle(imp);
}

float SndGetLevel(HSound sound) {
    CSoundImp* imp = SoundOf(sound);
    return imp ? SndSoundLevel(imp) : 0.0f;
}

// Does nothing when the sound is gone or has no script.
void SndScriptEvent(HSound sound, uint32_t key, int32_t value) {
    CSoundImp* imp = SoundOf(sound);
    if (HHandle script = imp ? SndSoundScript(imp) : nullptr)
        SndScriptSetVar(script, int32_t(key), value);
}

// Voices are faded before the sounds and music that own them are destroyed.
void SndStopAll(uint32_t fadeMs) {
    ASSERT(fadeMs);
    SndSoundsFadeVoices(fadeMs);
    SndMusicStopQueued();
    SndSoundsDestroyAll();
    SndMusicDestroyAll();
}

// Only stores the scale. A category's levelMb picks it up the next time a fade on that category is
// ticked.
void SndSetMasterVolume(float gain) {
    gain = gain < 0 ? 0 : gain > 1 ? 1 : gain;
    for (CategoryFader& f : s.faders)
        f.scale = gain;
}

// Levels are compared in whole millibels, so a change too small to move the mB value recomputes
// nothing.
void SndSetCategoryVolume(uint32_t category, float gain) {
    ASSERT(category < kSndCategoryCount);
    gain = gain < 0 ? 0 : gain > 1 ? 1 : gain;
    int32_t mb = SndGainToMb(gain);
    if (mb == s.categoryMb[category])
        return;
    s.categoryMb[category] = mb;
    SndSoundsRecomputeCategory(category);
    SndMusicUpdateVolume(category);
}

// Returns the gain rebuilt from stored mB, not the value set: 0.8 comes back as about 0.801.
float SndGetCategoryVolume(uint32_t category) {
    ASSERT(category < kSndCategoryCount);
    float gain = SndMbToGain(s.categoryMb[category]);
    return gain < 0 ? 0 : gain > 1 ? 1 : gain;
}

void SndFadeCategory(uint32_t category, uint32_t durationMs, float target) {
    ASSERT(category < kSndCategoryCount);
    ASSERT(target >= 0 && target <= 1);
    StartFade(category, durationMs, target);
}

// Fade level and user level add in millibels, e.g. -249 + -193 = -442.
int32_t SndCategoryGetMb(uint32_t category) {
    ASSERT(category < kSndCategoryCount);
    return s.faders[category].levelMb + s.categoryMb[category];
}

// The level is clamped to 0..4. Only pacing and the voice limit change, not the mode or the
// device.
void SndSetQuality(int32_t level) {
    level = level <= 0 ? 0 : level >= 4 ? 4 : level;
    if (level == s.quality)
        return;
    s.quality = level;
    s.record = kQuality[level];
    SndUpdateVoiceLimit();
}

int32_t SndGetQuality() { return s.quality; }

// The mode is recomputed every time, but the device restarts only if sound is on and the option
// actually changed.
static void SetRestartOption(uint32_t option, bool on) {
    uint32_t before = s.options[option];
    s.options[option] = on;
    SndChooseMode();
    if (SoundOn() && before != s.options[option])
        SndReinit();
}

void SndSetHardware3d(bool on) { SetRestartOption(kOptHardware3d, on); }
void SndSetOptimizeStereo(bool on) { SetRestartOption(kOptOptimizeStereo, on); }
// Turning EAX on only records it; turning it off also turns reverb off.
void SndSetEax(bool on) {
    s.options[kOptEax] = on;
    if (!on)
        SndReverbOff();
}
void SndSetGlobalFocus(bool on) { s.options[kOptGlobalFocus] = on; }

// Every sound's level and the music volume are recomputed, since audibility depends on app focus.
void SndSetAppActive(bool active) {
    s.appActive = active;
    SndSoundsRecomputeLevels();
    SndMusicUpdateVolume(kSndCatMusic);
}

// Turning hardware 3D or stereo optimisation off may restart the device.
void SndSetDefaults() {
    SndSetGlobalFocus(false);
    SndSetHardware3d(false);
    SndSetEax(false);
    SndSetQuality(2);
    SndSetOptimizeStereo(false);
    for (uint32_t c = 0; c < kSndCategoryCount; ++c)
        SndSetCategoryVolume(c, 0.8f);
}

bool SndGetHardware3d() { return s.options[kOptHardware3d]; }
bool SndGetEax() { return s.options[kOptEax]; }
bool SndGetGlobalFocus() { return s.options[kOptGlobalFocus]; }
bool SndGetOptimizeStereo() { return s.options[kOptOptimizeStereo]; }
float SndGetHeadroom() { return s.headroom; }
bool SndHasManyHardwareVoices() { return s.device->GetHardware3dVoices() > 15; }
bool SndDeviceHasEax() { return s.device->GetReverbLevel() != 0; }
uint32_t SndGetSpeakerMode() { return s.device->GetSpeakerCode(); }

// A negative playing count reads as 0. Kind 3 and any unlisted kind return 0.
uint32_t SndGetStat(uint32_t kind) {
    switch (kind) {
    case 0: {
        int32_t n = SndSoundsCountPlaying();
        return n > 0 ? uint32_t(n) : 0;
    }
    case 1:
        return SndSoundsCountStreamed();
    case 2:
        return SndSoundsCountTimed();
    case 4:
        return SndDecodeCountWhole();
    default:
        return 0;
    }
}

uint32_t SndGetMusicLibraryState() { return SndArtistryGetState(); }

// listenerMoved is always set, but the stored pose changes only on a big enough move or turn. With
// moveSq 576, a 20-unit step (400) is ignored while a 25-unit step (625) is taken. fabs makes a
// full reversal (dot -1) count as no turn.
void SndSetListener(const float position[3], const float front[3]) {
    ASSERT(position && front);
    s.listenerMoved = 1;
    float dx = position[0] - s.listenerPos[0];
    float dy = position[1] - s.listenerPos[1];
    float dz = position[2] - s.listenerPos[2];
    float distSq = dx * dx + dy * dy + dz * dz;
    float dot = front[0] * s.listenerFront[0] + front[1] * s.listenerFront[1] + front[2] * s.listenerFront[2];
    if (distSq > s.record.moveSq || std::fabs(dot) < s.record.turnCos) {
        for (int i = 0; i < 3; ++i) {
            s.listenerPos[i] = position[i];
            s.listenerFront[i] = front[i];
        }
    }
}

// audibleRangeSq is (maxFactor × defaultRange)², and the listener is marked for the next push.
void SndSetListenerParams(float rolloff, float minFactor, float maxFactor, float defaultRange) {
    ASSERT(rolloff >= 0 && rolloff <= 10);
    float range = maxFactor * defaultRange;
    s.audibleRangeSq = range * range;
    s.maxFactorSq = maxFactor * maxFactor;
    s.listenerDirty = 1;
    s.device->SetListenerParams(rolloff, minFactor, maxFactor, defaultRange);
}

// When the table is full the value is not stored, so SndGetVar later returns 0 for that id, but
// the music block still receives it.
void SndSetVar(uint32_t id, int32_t value) {
    EnsureTables();
    KeyValue* v = s_vars.Find(HashU32(id), [id](KeyValue* e) { return e->id == id; });
    if (!v) {
        if (s_vars.Count() >= kSndMaxVars) {
            // Once per filling: a script in a loop would repeat it every op.
            if (!s_varsFullLogged)
                LogPrintfA(2, "SndSetVar: %u sound variables exist, the most kept; variable %#x is not created",
                           unsigned(kSndMaxVars), unsigned(id));
            s_varsFullLogged = true;
            SndMusicNoteVar(id, value);  // the music request block keeps its own copy
            return;
        }
        // Pool blocks come uninitialised; the links must start unlinked.
        v = new (PoolAlloc(&s_varPool, sizeof(KeyValue), "KeyValue")) KeyValue{};
        v->id = id;
        s_vars.Insert(v, HashU32(id));
    }
    v->value = value;
    SndMusicNoteVar(id, value);
}

// An unknown id reads as 0.
int32_t SndGetVar(uint32_t id) {
    EnsureTables();
    KeyValue* v = s_vars.Find(HashU32(id), [id](KeyValue* e) { return e->id == id; });
    return v ? v->value : 0;
}

void SndSetMusicState(int32_t a, int32_t b) {
    SndSetVar(kVarMusicState, a);
    SndSetVar(kVarMusicState2, b);
}

void SndSetMusicVar(int32_t a) { SndSetVar(kVarMusicParam, a); }
int32_t SndGetMusicState() { return SndGetVar(kVarMusicState); }

// Duplicates are not checked: a second registration under the same id adds another record.
// Unregister removes one record per call, and invoke calls whichever record Find returns.
void SndRegisterCallback(SndCallback function, uint32_t id, void* user) {
    ASSERT(function);
    EnsureTables();
    auto* r = new CallbackRecord{};
    r->id = id;
    r->function = function;
    r->user = user;
    s_callbacks.Insert(r, HashU32(id));
}

void SndUnregisterCallback(uint32_t id) {
    EnsureTables();
    CallbackRecord* r = s_callbacks.Find(HashU32(id), [id](CallbackRecord* e) { return e->id == id; });
    if (!r)
        return;
    s_callbacks.Remove(r);
    delete r;
}

void SndInvokeCallback(uint32_t id) {
    EnsureTables();
    CallbackRecord* r = s_callbacks.Find(HashU32(id), [id](CallbackRecord* e) { return e->id == id; });
    if (r)
        r->function(r->user);
}

// Gains below 0.01 map to the -10000 mB floor. Others truncate toward zero, so 0.5 gives -602.
int32_t SndGainToMb(float gain) {
    ASSERT(gain >= 0 && gain <= 1);
    if (gain < 0.01f)
        return -10000;
    int32_t mb = int32_t(2000.0f * std::log10(gain));
    ASSERT(mb <= 0);
    return mb;
}

// Inverse of SndGainToMb: 10^(mb / 2000).
float SndMbToGain(int32_t mb) { return std::pow(10.0f, float(mb) * 0.0005f); }

// Only the mixing and DirectSound slots can be replaced.
void SndTestSetDevice(uint32_t choice, ISndDevice* device) {
    ASSERT(choice == kSndDeviceFMod || choice == kSndDeviceDs);
    s_devices[choice] = device;
}

// Sound must already be off. State returns to its defaults and both device slots return to the
// real devices.
void SndTestResetState() {
    ASSERT(!SoundOn());
    FreeTables();
    SndCategoryResetLoadState();
    SndReverbTestReset();
    s = State();
    s_devices[kSndDeviceFMod] = SndGetFModDevice();
    s_devices[kSndDeviceDs] = SndGetDsDevice();
}

uint32_t SndTestGetVoiceLimit() { return s.voiceLimit; }
void SndTestSetHeadroom(float headroom) { s.headroom = headroom; }
void SndTestGetListener(float position[3], float front[3]) {
    for (int i = 0; i < 3; ++i) {
        position[i] = s.listenerPos[i];
        front[i] = s.listenerFront[i];
    }
}
