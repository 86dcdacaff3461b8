/*
 * Implements ISndDevice over the SndMix mixer as one static CFModDevice that SndGetFModDevice
 * hands out. Init runs Start, which creates the mixer system, picks the driver name and EAX class,
 * and sets channels, speaker mode, buffering and output before SndMixInit, then records channel
 * counts and writes a one-time report; most other calls use m_system, which only a successful Init
 * sets. Each SndVoice is reference-counted and has its own channel, while duplicates share one
 * reference-counted Holder owning the mixer sound. The SndFModTest functions expose the system, a
 * voice's channel and sound, and the report flag.
 */
#include "SndDevice.h"
#include "SndLocal.h"
#include "SndMix.h"
#include "SndTest.h"
#include "EdError.h"
#include "Log.h"
#include "OsLock.h"
#include <cstdio>
#include <cstring>

// The software-mixing device: every voice is a mixer sound made from 16-bit
// PCM in memory, played on a mixer channel. The main thread and the decode
// thread both call it, so every call into the mixer runs inside one lock.

constexpr uint32_t kVarAsio = 0x30027BEA;
// Keys read through SndGetVar in Start: WinMm forces WinMM output with 10 DSP buffers, the Asio
// key selects ASIO output, and FastBuf asks for 4 buffers.
constexpr uint32_t kVarWinMm = 0x30311CD0;
constexpr uint32_t kVarFastBuf = 0x636FFF0F;

// The data of silent buffers: a stream's ring is filled by its first lock.
constexpr uint32_t kScratchBytes = 1411200;  // 8 s of 44,100 Hz 16-bit mono
// Passed both as the hardware channel count and as SndMixInit's channel count.
constexpr int32_t kChannels = 128;

namespace {

// Duplicates share one holder (one mixer sound) and have channels of their own.
struct Holder {
    // Number of voices sharing the sound: 1 from CreateSound and one more per DuplicateSound;
    // ReleaseSound frees the sound and the holder when it reaches 0.
    volatile int32_t refs;
    SndMixSound* sound;
};

}  // namespace

// refs counts owners of this one voice; channel stays 0 until Play succeeds, and GetPosition and
// IsPlaying return false without calling the mixer while it is 0.
struct SndVoice {
    volatile int32_t refs;
    Holder* holder;
    SndMixChannel channel;
};

namespace {

const char* const kEaxNames[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};

// Scoped lock: m_lock is held from construction to the end of the enclosing block, early returns
// included.
struct Held {
    explicit Held(OsLock* l) : lock(l) { OsLockEnter(lock); }
    ~Held() { OsLockLeave(lock); }
    OsLock* lock;
};

// Drops a reference; a count already at 0 is our own bug.
int32_t Drop(volatile int32_t* refs) {
    // The add's result is read as the count before it, so the return is the count after: a last
    // reference goes from 1 to 0 and returns 0, which callers take as the signal to free.
    int32_t before = OsInterlockedAdd(refs, -1);
    ASSERT(before > 0);
    return before - 1;
}

class CFModDevice final : public ISndDevice {
public:
    CFModDevice() { OsLockInit(&m_lock); }

    uint32_t AddRefSound(SndVoice* voice) override {
        ASSERT(voice);
        return uint32_t(OsInterlockedAdd(&voice->refs, 1));
    }

    // Loop, timed-loop and streamed sounds all take a looping mode; the mixer sound is created
    // under the lock, and the holder and voice are allocated only after that succeeds, each with
    // one reference and no channel.
    SndVoice* CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes, const void* data) override {
        ASSERT(format);
        bool looping = (flags & (kSndFlagStreamed | kSndFlagTimedLoop | kSndFlagLoop)) != 0;
        uint32_t mode = (flags & kSndFlag3d) ? (looping ? 0x81852u : 0x81851u) : (looping ? 0x184Au : 0x1849u);
        SndMixSoundInfo info{};
        info.size = sizeof(info);
        info.length = bytes;
        info.channels = format->channels;
        info.samplesPerSec = format->samplesPerSec;
        info.format = kSndMixPcm16;
        if (!data) {
            ASSERT(bytes <= kScratchBytes);
            // Every buffer created without data points the mixer at the same static scratch block,
            // so bytes must not exceed its size.
            data = s_scratch;
        }
        SndMixSound* sound = nullptr;
        {
            Held held(&m_lock);
            if (!SndMixCreateSound(m_system, data, mode, &info, &sound))
                return nullptr;
        }
        auto* holder = new Holder{1, sound};
        return new SndVoice{1, holder, 0};
    }

    // Afterwards m_system is null, so calls that assert it fire until Init runs again.
    void Shutdown() override {
        Held held(&m_lock);
        SndMixSystemRelease(m_system);
        m_system = nullptr;
    }

    // Takes no lock: only the holder's count changes, atomically, and the new voice starts with
    // one reference and no channel of its own.
    SndVoice* DuplicateSound(SndVoice* voice) override {
        ASSERT(voice);
        OsInterlockedAdd(&voice->holder->refs, 1);
        return new SndVoice{1, voice->holder, 0};
    }

    uint32_t IsLost() override { return m_lost; }
    uint32_t GetHardwareBufferCount() override { return 0; }
    const char* GetName() override { return m_name; }
    uint32_t GetReverbLevel() override { return m_reverbLevel; }
    uint32_t GetHardware2dVoices() override { return m_hardware2d; }
    uint32_t GetHardware3dVoices() override { return m_hardware3d; }

    bool GetPosition(SndVoice* voice, uint32_t* bytes) override {
        ASSERT(voice && bytes);
        if (!voice->channel)
            return false;
        Held held(&m_lock);
        // The mixer's time unit 2 is bytes of the sound's data, as the
        // stream refill counts.
        return SndMixChannelGetPosition(m_system, voice->channel, bytes, kSndMixTimeBytes);
    }

    uint32_t GetSpeakerCode() override { return m_speakerCode; }
    const char* GetVendor() override { return "Unknown Vendor"; }

    bool Init() override {
        if (!Start()) {
            LogPrintfA(2, "Unable to initialize FMod.");
            return false;
        }
        return true;
    }

    // The locked range may come back in two parts; region1 and size1 are required, and the second
    // part is reported only to callers that pass somewhere to put it.
    bool Lock(SndVoice* voice, uint32_t offset, uint32_t bytes, void** region1, uint32_t* size1, void** region2,
              uint32_t* size2) override {
        ASSERT(voice && voice->holder && voice->holder->sound);
        ASSERT(region1 && size1);
        Held held(&m_lock);
        void* second = nullptr;
        uint32_t secondSize = 0;
        if (!SndMixSoundLock(voice->holder->sound, offset, bytes, region1, &second, size1, &secondSize))
            return false;
        if (region2)
            *region2 = second;
        if (size2)
            *size2 = secondSize;
        return true;
    }

    // The channel starts paused and is stored in the voice, then gets volume, looping, pan, pitch
    // and 3D placement before being unpaused last, so nothing is heard with default settings. The
    // first lock is confined to its block because SetVolume, which asserts the stored channel,
    // takes m_lock itself.
    void Play(const SndPlayState* state, const SndWaveFormat* format, SndVoice* voice) override {
        ASSERT(state && format && voice);
        SndMixChannel channel = 0;
        {
            Held held(&m_lock);
            if (!SndMixPlaySound(m_system, voice->holder->sound, true, &channel))
                return;
        }
        voice->channel = channel;
        SetVolume(voice, state->levelMb);
        Held held(&m_lock);
        // Streams loop too, so their ring keeps replaying until EndLoop sets the count back to 0.
        if (state->flags & (kSndFlagLoop | kSndFlagStreamed))
            SndMixChannelSetLoopCount(m_system, channel, -1);
        if (state->flags & kSndFlagPan)
            SndMixChannelSetPan(m_system, channel, state->pan);
        // The pitch scales the format's own rate: 22,050 Hz at pitch 1.5 plays at 33,075 Hz.
        if (state->flags & kSndFlagPitch)
            SndMixChannelSetFrequency(m_system, channel, float(format->samplesPerSec) * state->pitch);
        if ((state->flags & kSndFlag3d) && !m_lost) {
            // With the default factors and no range flag the distances come out as 0.15 × 600 = 90
            // and 15 × 600 = 9000.
            float range = (state->flags & kSndFlagRange) ? state->range : m_defaultRange;
            SndMixChannelSet3dMinMaxDistance(m_system, channel, m_minFactor * range, m_maxFactor * range);
            const float still[3] = {0, 0, 0};
            SndMixChannelSet3dAttributes(m_system, channel, state->position, still);
        }
        SndMixChannelSetPaused(m_system, channel, false);
    }

    bool IsPlaying(SndVoice* voice) override {
        ASSERT(voice);
        if (!voice->channel)
            return false;
        Held held(&m_lock);
        bool playing = false;
        SndMixChannelIsPlaying(m_system, voice->channel, &playing);
        return playing;
    }

    // Only the voice's last reference does anything, and the sound goes only when the holder's
    // count also reaches 0, so a duplicate can be released while the original keeps playing.
    void ReleaseSound(SndVoice* voice) override {
        ASSERT(voice);
        if (Drop(&voice->refs))
            return;
        Holder* holder = voice->holder;
        Held held(&m_lock);
        // A duplicate's channel would play on after its voice is gone,
        // beyond the reach of any caller, while the first voice keeps the
        // sound: the voice's own channel ends with it.
        if (voice->channel)
            SndMixChannelStop(m_system, voice->channel);
        if (!Drop(&holder->refs)) {
            SndMixSoundRelease(holder->sound);
            delete holder;
        }
        delete voice;
    }

    void SetMaxReverbLevel(uint32_t level) override { m_maxReverbLevel = level; }
    void SetMaxHardwareBuffers(uint32_t) override {}
    void SetOptimizeStereo(uint32_t on) override { m_optimizeStereo = on; }

    // The factors are stored without the lock for Play to scale each voice's range later; the
    // mixer gets the given rolloff along with the fixed values 1.0 and 0.0254.
    void SetListenerParams(float rolloff, float minFactor, float maxFactor, float defaultRange) override {
        m_rolloff = rolloff;
        m_minFactor = minFactor;
        m_maxFactor = maxFactor;
        m_defaultRange = defaultRange;
        Held held(&m_lock);
        ASSERT(m_system);
        SndMixSet3dSettings(m_system, 1.0f, 0.0254f, rolloff);
    }

    void ClearLost() override { m_lost = 0; }

    void EndLoop(SndVoice* voice) override {
        ASSERT(voice && voice->channel);
        Held held(&m_lock);
        SndMixChannelSetLoopCount(m_system, voice->channel, 0);
    }

    void Update() override {
        Held held(&m_lock);
        ASSERT(m_system);
        SndMixUpdate(m_system);
    }

    void SetFrequency(SndVoice* voice, uint32_t samplesPerSec) override {
        ASSERT(voice && voice->channel);
        Held held(&m_lock);
        SndMixChannelSetFrequency(m_system, voice->channel, float(samplesPerSec));
    }

    // The listener is given zero velocity and a fixed up vector of (0, 0, -1); only position and
    // facing come from the caller.
    void UpdateListener(const float position[3], const float front[3]) override {
        const float still[3] = {0, 0, 0};
        const float up[3] = {0, 0, -1};
        Held held(&m_lock);
        SndMixSet3dListener(m_system, 0, position, still, front, up);
    }

    // This device applies no reverb, listener-wide or per voice, even though MatchDriver still
    // works out a reverb level.
    void SetReverb(const SndReverbProps*) override {}

    void SetPan(SndVoice* voice, float pan) override {
        ASSERT(voice && voice->channel);
        Held held(&m_lock);
        SndMixChannelSetPan(m_system, voice->channel, pan);
    }

    void SetPosition(SndVoice* voice, const float position[3]) override {
        ASSERT(m_system && voice && voice->channel);
        const float still[3] = {0, 0, 0};
        Held held(&m_lock);
        SndMixChannelSet3dAttributes(m_system, voice->channel, position, still);
    }

    void SetVoiceReverb(SndVoice*, const SndSourceEnv*) override {}

    void SetVolume(SndVoice* voice, int32_t mb) override {
        ASSERT(voice && voice->channel);
        // Clamped to -10000..0 before conversion: 500 becomes 0 and -12000 becomes -10000.
        mb = mb < -10000 ? -10000 : mb > 0 ? 0 : mb;
        Held held(&m_lock);
        SndMixChannelSetVolume(m_system, voice->channel, SndMbToGain(mb));
    }

    void Unlock(SndVoice* voice, void* region1, uint32_t size1, void* region2, uint32_t size2) override {
        ASSERT(voice && voice->holder && voice->holder->sound);
        Held held(&m_lock);
        SndMixSoundUnlock(voice->holder->sound, region1, region2, size1, size2);
    }

    SndMixSystem* System() { return m_system; }
    void ForgetReport() { m_reportWritten = 0; }

private:
    // The driver match must come before the report, and channels, speaker mode, DSP buffers and
    // output are all set before SndMixInit; each failure after creation goes through Fail.
    bool Start() {
        if (!SndGetWindow())
            return false;
        Held held(&m_lock);
        if (!SndMixSystemCreate(&m_system))
            return false;
        MatchDriver();
        uint32_t caps = 0, speakerMode = 0;
        if (!SndMixSetHardwareChannels(m_system, kChannels) ||
            !SndMixGetDriverCaps(m_system, 0, &caps, nullptr, nullptr, &speakerMode))
            return Fail();
        // Surround, 5.1 and 7.1; quad and the rest give 0.
        m_speakerCode = speakerMode == kSndMixSpeakerSurround ? 2
                        : speakerMode == kSndMixSpeaker51     ? 3
                        : speakerMode == kSndMixSpeaker71     ? 4
                                                              : 0;
        // Optimize-stereo forces stereo output, but m_speakerCode still reports the driver's own
        // mode.
        SndMixSetSpeakerMode(m_system, m_optimizeStereo ? kSndMixSpeakerStereo : speakerMode);
        // Buffer count: 10 on emulated drivers, 4 when FastBuf is set, otherwise by quality, so
        // quality 1 gives 8, 2 gives 6 and 3 gives 4.
        if (caps & kSndMixCapsEmulated) {
            SndMixSetDspBufferSize(m_system, 1024, 10);
        } else if (SndGetVar(kVarFastBuf)) {
            SndMixSetDspBufferSize(m_system, 1024, 4);
        } else {
            int32_t quality = SndGetQuality();
            SndMixSetDspBufferSize(m_system, 1024, quality <= 1 ? 8 : quality == 2 ? 6 : 4);
        }
        // WinMM output overrides whatever count was chosen above with 10, and with both keys set
        // WinMM wins over ASIO.
        if (SndGetVar(kVarWinMm)) {
            SndMixSetOutput(m_system, kSndMixOutputWinMm);
            SndMixSetDspBufferSize(m_system, 1024, 10);
        } else if (SndGetVar(kVarAsio)) {
            SndMixSetOutput(m_system, kSndMixOutputAsio);
        }
        if (!SndMixInit(m_system, kChannels, 0, nullptr))
            return Fail();
        int32_t count2d = 0, count3d = 0, total = 0;
        if (!SndMixGetHardwareChannels(m_system, &count2d, &count3d, &total))
            return Fail();
        m_hardware2d = uint32_t(count2d);
        m_hardware3d = uint32_t(count3d);
        WriteReport();
        return true;
    }

    // A half-made system goes at once: Shutdown does not follow a failed start.
    bool Fail() {
        SndMixSystemRelease(m_system);
        m_system = nullptr;
        return false;
    }

    // The driver behind "Primary Sound Driver" is the one with its caps,
    // frequency range and speaker mode.
    void MatchDriver() {
        // Name and class are reset first, so with no matching driver they stay "Unknown Device"
        // and 0.
        strcpy(m_name, "Unknown Device");
        m_driverClass = 0;
        int32_t count = 0;
        SndMixGetNumDrivers(m_system, &count);
        m_driverCount = uint32_t(count);
        uint32_t primaryCaps = 0, primarySpeaker = 2;
        int32_t primaryMin = 0, primaryMax = 0;
        // A driver matches when its caps, frequency range and speaker mode all equal the values
        // recorded for the primary entry so far; the first match ends the search.
        for (int32_t i = 0; i < count; ++i) {
            char name[128];
            if (!SndMixGetDriverName(m_system, i, name, sizeof(name)))
                continue;
            uint32_t caps = 0, speaker = 0;
            int32_t minimum = 0, maximum = 0;
            SndMixGetDriverCaps(m_system, i, &caps, &minimum, &maximum, &speaker);
            if (!strcmp(name, "Primary Sound Driver")) {
                primaryCaps = caps;
                primaryMin = minimum;
                primaryMax = maximum;
                primarySpeaker = speaker;
            } else if (caps == primaryCaps && minimum == primaryMin && maximum == primaryMax &&
                       speaker == primarySpeaker) {
                snprintf(m_name, sizeof(m_name), "%s", name);
                // EAX 4 is checked first, then 3, then 2; any other driver is class 0.
                m_driverClass = (caps & kSndMixCapsEax4) ? 4 : (caps & kSndMixCapsEax3) ? 3
                                : (caps & kSndMixCapsEax2)     ? 2
                                                               : 0;
                break;
            }
        }
        // The lesser of class and cap: class 4 with the default cap of 3 gives 3. Because this
        // runs inside Start, SetMaxReverbLevel matters only before Init.
        m_reverbLevel = m_driverClass < m_maxReverbLevel ? m_driverClass : m_maxReverbLevel;
    }

    void WriteReport() {
        // Written once per process; a later Init skips it unless ForgetReport clears the flag.
        if (m_reportWritten)
            return;
        m_reportWritten = 1;
        char text[256];
        snprintf(text, sizeof(text), "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n",
                 int(m_hardware3d), int(m_hardware2d), kEaxNames[m_driverClass], int(m_driverCount));
        SndReportSection("DirectSound Device Info", text);
    }

    static uint8_t s_scratch[kScratchBytes];

    OsLock m_lock;
    SndMixSystem* m_system = nullptr;
    char m_name[48] = "Unknown Device";
    uint32_t m_driverCount = 0;
    uint32_t m_hardware2d = 0;
    uint32_t m_hardware3d = 0;
    uint32_t m_driverClass = 0;
    uint32_t m_maxReverbLevel = 3;
    uint32_t m_reverbLevel = 0;
    uint32_t m_speakerCode = 0;
    uint32_t m_optimizeStereo = 0;
    // Stored by SetListenerParams; nothing else here reads it.
    float m_rolloff = 1.0f;
    float m_minFactor = 0.15f;
    float m_maxFactor = 15.0f;
    float m_defaultRange = 600.0f;
    volatile uint32_t m_lost = 0;  // nothing in the mixer loses the device; only ClearLost writes it
    uint32_t m_reportWritten = 0;
};

uint8_t CFModDevice::s_scratch[kScratchBytes];

CFModDevice s_device;

}  // namespace

ISndDevice* SndGetFModDevice() { return &s_device; }

SndMixSystem* SndFModTestSystem() { return s_device.System(); }
SndMixChannel SndFModTestChannel(SndVoice* voice) { return voice->channel; }
SndMixSound* SndFModTestSound(SndVoice* voice) { return voice->holder->sound; }
void SndFModTestForgetReport() { s_device.ForgetReport(); }
