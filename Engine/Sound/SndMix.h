#pragma once
#include <cstdint>

// Our own software mixer: sounds made from 16-bit PCM in memory, played on
// channels, mixed on a thread of its own into one output (DirectSound's
// default device, the multimedia wave output, or, for tests only, a null
// output that needs no sound card). The output is always 16-bit stereo at
// 44,100 Hz. Every call is safe from any thread; calls that take a system,
// a sound or a channel fail (false) when it is not in the state they need.

struct SndMixSystem;
struct SndMixSound;
using SndMixChannel = uint32_t;  // 0 no channel; a stale one fails every call

// Sound modes. A sound is 2-D or 3-D, loops or not, and its data always
// comes from memory as raw PCM.
enum : uint32_t {
    kSndMixLoopOff = 0x1,
    kSndMixLoopNormal = 0x2,
    kSndMixMode2d = 0x8,
    kSndMixMode3d = 0x10,
    kSndMixSoftware = 0x40,
    kSndMixOpenMemory = 0x800,
    kSndMixOpenRaw = 0x1000,
    kSndMixWorldRelative = 0x80000,
};

// Output types the mixer knows. ASIO has no equivalent here: asking for it
// gives the default output.
enum : uint32_t {
    kSndMixOutputDefault = 0,
    kSndMixOutputWinMm = 7,
    kSndMixOutputAsio = 10,
};

// Speaker modes, as drivers report them; the mix itself is always stereo.
enum : uint32_t {
    kSndMixSpeakerMono = 1,
    kSndMixSpeakerStereo = 2,
    kSndMixSpeakerQuad = 3,
    kSndMixSpeakerSurround = 4,
    kSndMixSpeaker51 = 5,
    kSndMixSpeaker71 = 6,
};

// Driver capability bits.
enum : uint32_t {
    kSndMixCapsEmulated = 0x2,  // the driver mixes in software behind us
    kSndMixCapsEax2 = 0x100,
    kSndMixCapsEax3 = 0x200,
    kSndMixCapsEax4 = 0x400,
};

enum : uint32_t { kSndMixTimeMs = 1, kSndMixTimeBytes = 2 };

// What CreateSound needs to read raw PCM: size must be sizeof the record.
struct SndMixSoundInfo {
    uint32_t size;
    uint32_t length;       // bytes of data
    uint32_t channels;     // 1 or 2
    uint32_t samplesPerSec;
    uint32_t format;       // kSndMixPcm16
};
constexpr uint32_t kSndMixPcm16 = 2;

constexpr uint32_t kSndMixOutputRate = 44100;

bool SndMixSystemCreate(SndMixSystem** out);
// Stops the output and releases every sound the system still holds.
void SndMixSystemRelease(SndMixSystem* system);

// Drivers of the output chosen when the system was made. Names are ANSI,
// cut to the room given. Frequencies in Hz.
bool SndMixGetNumDrivers(SndMixSystem* system, int32_t* count);
bool SndMixGetDriverName(SndMixSystem* system, int32_t driver, char* name, uint32_t room);
bool SndMixGetDriverCaps(SndMixSystem* system, int32_t driver, uint32_t* caps, int32_t* minFrequency,
                         int32_t* maxFrequency, uint32_t* speakerMode);

// Before Init only.
bool SndMixSetHardwareChannels(SndMixSystem* system, int32_t count);
bool SndMixSetSpeakerMode(SndMixSystem* system, uint32_t mode);
// The output's buffer: count blocks of samples frames each (latency).
bool SndMixSetDspBufferSize(SndMixSystem* system, uint32_t samples, int32_t count);
bool SndMixSetOutput(SndMixSystem* system, uint32_t output);
// window: the application's window, for outputs that need one; may be null.
bool SndMixInit(SndMixSystem* system, int32_t maxChannels, uint32_t flags, void* extra);
bool SndMixGetHardwareChannels(SndMixSystem* system, int32_t* count2d, int32_t* count3d, int32_t* total);
bool SndMixGetDspBufferSize(SndMixSystem* system, uint32_t* samples, int32_t* count);
bool SndMixGetOutput(SndMixSystem* system, uint32_t* output);
bool SndMixGetSpeakerMode(SndMixSystem* system, uint32_t* mode);

// distanceFactor: world units per metre (it scales only the Doppler shift).
bool SndMixSet3dSettings(SndMixSystem* system, float dopplerScale, float distanceFactor, float rolloff);
bool SndMixSet3dListener(SndMixSystem* system, int32_t listener, const float position[3],
                         const float velocity[3], const float forward[3], const float up[3]);
// Once per frame: channels that ended give their slots back.
bool SndMixUpdate(SndMixSystem* system);

// The data is copied; the sound's own copy is what Lock hands out.
bool SndMixCreateSound(SndMixSystem* system, const void* data, uint32_t mode, const SndMixSoundInfo* info,
                       SndMixSound** out);
// Stops every channel playing the sound.
bool SndMixSoundRelease(SndMixSound* sound);
bool SndMixSoundGetMode(SndMixSound* sound, uint32_t* mode);
// Two regions when the range wraps past the end of the data.
bool SndMixSoundLock(SndMixSound* sound, uint32_t offset, uint32_t length, void** region1, void** region2,
                     uint32_t* length1, uint32_t* length2);
bool SndMixSoundUnlock(SndMixSound* sound, void* region1, void* region2, uint32_t length1, uint32_t length2);

// A free channel, or the quietest one that is not a loop when none is free.
bool SndMixPlaySound(SndMixSystem* system, SndMixSound* sound, bool paused, SndMixChannel* channel);
bool SndMixChannelStop(SndMixSystem* system, SndMixChannel channel);
bool SndMixChannelSetPaused(SndMixSystem* system, SndMixChannel channel, bool paused);
bool SndMixChannelGetPaused(SndMixSystem* system, SndMixChannel channel, bool* paused);
bool SndMixChannelIsPlaying(SndMixSystem* system, SndMixChannel channel, bool* playing);
bool SndMixChannelSetVolume(SndMixSystem* system, SndMixChannel channel, float volume);  // 0..1
bool SndMixChannelGetVolume(SndMixSystem* system, SndMixChannel channel, float* volume);
bool SndMixChannelSetPan(SndMixSystem* system, SndMixChannel channel, float pan);  // -1..1
bool SndMixChannelGetPan(SndMixSystem* system, SndMixChannel channel, float* pan);
bool SndMixChannelSetFrequency(SndMixSystem* system, SndMixChannel channel, float hz);
bool SndMixChannelGetFrequency(SndMixSystem* system, SndMixChannel channel, float* hz);
// -1 forever, 0 ends the loop at the end of the data, n loops n more times.
bool SndMixChannelSetLoopCount(SndMixSystem* system, SndMixChannel channel, int32_t count);
bool SndMixChannelGetLoopCount(SndMixSystem* system, SndMixChannel channel, int32_t* count);
bool SndMixChannelSet3dAttributes(SndMixSystem* system, SndMixChannel channel, const float position[3],
                                  const float velocity[3]);
bool SndMixChannelGet3dAttributes(SndMixSystem* system, SndMixChannel channel, float position[3]);
bool SndMixChannelSet3dMinMaxDistance(SndMixSystem* system, SndMixChannel channel, float minimum,
                                      float maximum);
bool SndMixChannelGet3dMinMaxDistance(SndMixSystem* system, SndMixChannel channel, float* minimum,
                                      float* maximum);
// Where the channel reads in its sound's data, in kSndMixTimeMs or kSndMixTimeBytes.
bool SndMixChannelGetPosition(SndMixSystem* system, SndMixChannel channel, uint32_t* position, uint32_t unit);

// Tests only. The null output: systems made while it is on list two
// drivers ("Primary Sound Driver" and one behind it with equal caps) and
// open it whatever output they are given. Stepped, it
// mixes only in SndMixTestStep; clocked, its thread mixes against the
// system clock. Captured output is kept until taken.
struct SndMixTestDriver {
    char name[64];
    uint32_t caps;
    int32_t minFrequency;
    int32_t maxFrequency;
    uint32_t speakerMode;
};
void SndMixTestUseNullOutput(bool on, bool clocked);
// The drivers systems made afterwards list, whatever their output; null
// puts back the output's own (a count of 0 with drivers: none at all).
void SndMixTestSetDrivers(const SndMixTestDriver* drivers, uint32_t count);
// Mixes frames of output now (stepped null output only).
bool SndMixTestStep(SndMixSystem* system, uint32_t frames);
// Frames mixed so far, and the interleaved stereo samples captured since
// the last take (capture starts on at Init).
uint64_t SndMixTestFramesMixed(SndMixSystem* system);
uint32_t SndMixTestTakeCapture(SndMixSystem* system, int16_t* out, uint32_t maxFrames);
// Sounds alive in every system together.
uint32_t SndMixTestSoundCount();
