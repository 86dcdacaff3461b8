#pragma once
#include <cstdint>

// The output device behind the sound system: one static object per kind,
// reached through the front end's current device. A voice is a device-side
// buffer made from 16-bit PCM, reference counted: created with one
// reference, destroyed when ReleaseSound drops the last.

// The system's 18-byte PCM wave format record.
#pragma pack(push, 1)
struct SndWaveFormat {
    uint16_t formatTag;       // 1, PCM
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};
#pragma pack(pop)
static_assert(sizeof(SndWaveFormat) == 18);

// What Play reads of an instance: the leading fields of SndPlayParams.
struct SndPlayState {
    uint32_t flags;
    int32_t volumeMb;
    int32_t gainMb;
    int32_t levelMb;   // total level
    float pan;         // -1 left .. +1 right
    float pitch;       // ratio to the data's own rate
    float range;       // world units; 0 the default range
    uint32_t loopMs;   // duration of a timed loop
    float position[3];
};

struct SndVoice;  // owned by the device that made it
struct SndReverbProps;
struct SndSourceEnv;

// Slot order is part of the contract: every device fills all 33.
class ISndDevice {
public:
    virtual uint32_t AddRefSound(SndVoice* voice) = 0;  // the count before
    // Null data makes a silent buffer of that length (stream buffers).
    virtual SndVoice* CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes,
                                  const void* data) = 0;
    virtual void Shutdown() = 0;
    virtual SndVoice* DuplicateSound(SndVoice* voice) = 0;
    virtual uint32_t IsLost() = 0;
    virtual uint32_t GetHardwareBufferCount() = 0;
    virtual const char* GetName() = 0;
    virtual uint32_t GetReverbLevel() = 0;  // 0 none, 1..5 EAX 1..5
    virtual uint32_t GetHardware2dVoices() = 0;
    virtual uint32_t GetHardware3dVoices() = 0;
    virtual bool GetPosition(SndVoice* voice, uint32_t* bytes) = 0;  // play cursor
    virtual uint32_t GetSpeakerCode() = 0;
    virtual const char* GetVendor() = 0;
    virtual bool Init() = 0;
    // The second region (the wrap) may be absent; its outs may be null.
    virtual bool Lock(SndVoice* voice, uint32_t offset, uint32_t bytes, void** region1, uint32_t* size1,
                      void** region2, uint32_t* size2) = 0;
    virtual void Play(const SndPlayState* state, const SndWaveFormat* format, SndVoice* voice) = 0;
    virtual bool IsPlaying(SndVoice* voice) = 0;
    virtual void ReleaseSound(SndVoice* voice) = 0;
    virtual void SetMaxReverbLevel(uint32_t level) = 0;
    virtual void SetMaxHardwareBuffers(uint32_t count) = 0;
    virtual void SetOptimizeStereo(uint32_t on) = 0;  // before Init
    virtual void SetListenerParams(float rolloff, float minFactor, float maxFactor, float defaultRange) = 0;
    virtual void ClearLost() = 0;
    virtual void EndLoop(SndVoice* voice) = 0;
    virtual void Update() = 0;
    virtual void SetFrequency(SndVoice* voice, uint32_t samplesPerSec) = 0;
    // The world's up direction is -Z.
    virtual void UpdateListener(const float position[3], const float front[3]) = 0;
    virtual void SetReverb(const SndReverbProps* props) = 0;
    virtual void SetPan(SndVoice* voice, float pan) = 0;
    virtual void SetPosition(SndVoice* voice, const float position[3]) = 0;
    virtual void SetVoiceReverb(SndVoice* voice, const SndSourceEnv* env) = 0;
    virtual void SetVolume(SndVoice* voice, int32_t mb) = 0;
    virtual void Unlock(SndVoice* voice, void* region1, uint32_t size1, void* region2, uint32_t size2) = 0;

protected:
    ~ISndDevice() = default;  // static objects, never deleted through the interface
};

// Sound off: no voices, Init fails, every query answers 0.
ISndDevice* SndGetNoneDevice();
// Inaudible voices that still advance, on every listener push, by the front
// end's clamped elapsed time, so that looping and end detection work.
ISndDevice* SndGetMuteDevice();
// Our own software mixer (SndMix) behind the device interface.
ISndDevice* SndGetFModDevice();
// DirectSound 8, loaded at run time.
ISndDevice* SndGetDsDevice();
