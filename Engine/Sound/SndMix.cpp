/*
 * A software mixer. Sounds are private copies of 16-bit mono or stereo PCM kept in system->sounds,
 * and channels are slots in a fixed array made by SndMixInit. A play handle packs a generation and
 * a slot index, so a handle goes stale once its slot is stopped or reused. SndMixRender sums every
 * unpaused channel into a float accumulator. It resamples through a 32.32 fixed-point cursor with
 * linear interpolation, applies gains from volume and pan or from 3-D distance and the listener's
 * axes, and then saturates to 16 bits. The setters for driver, speaker, buffer and output work
 * only before SndMixInit. SndMixSystemRelease closes the output and then frees every sound and the
 * channels.
 */
#include "SndMix.h"
#include "SndMixLocal.h"
#include "EdError.h"
#include "Mem.h"
#include <cmath>
#include <cstring>
#include <iterator>

// The mixer core: sounds, channels, the 3-D listener and the mix itself.
// One lock per system guards all of it; the mix holds it for one block, so
// a caller waits at most one block's time.

namespace {

// Live sounds across all systems; it changes only through interlocked calls, so systems on
// different threads keep it exact.
volatile int32_t s_soundCount = 0;

// The test switches are copied into each system by SndMixSystemCreate, so changing them later
// leaves systems that already exist unchanged.
bool s_nullOutput = false;
bool s_nullClocked = false;
SndMixTestDriver s_testDrivers[8];
uint32_t s_testDriverCount = 0;
bool s_testDriversSet = false;  // else the default pair

// The low 12 bits of a handle hold the slot index plus one, which caps channels at 4095, and the
// upper 20 bits hold the generation.
constexpr uint32_t kIndexBits = 12;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

// The channel a handle names while it is the same play, else null.
MixChannel* Find(SndMixSystem* system, SndMixChannel handle) {
    // Index 0 is never used, so a handle of 0 names no channel. For example, handle 0x3005 is slot
    // 5, channels[4], generation 3.
    uint32_t index = handle & kIndexMask;
    if (!index || index > system->channelCount)
        return nullptr;
    MixChannel* c = &system->channels[index - 1];
    // A handle from an earlier play of a reused slot fails here because the generation differs.
    if (!c->sound || c->handle != handle)
        return nullptr;
    return c;
}

// Clearing the handle makes every outstanding handle for this play fail Find.
void StopChannel(MixChannel* c) {
    c->sound = nullptr;
    c->handle = 0;
}

struct Held {
    explicit Held(SndMixSystem* s) : system(s) { OsLockEnter(&system->lock); }
    ~Held() { OsLockLeave(&system->lock); }
    SndMixSystem* system;
};

// Channel operations share their shape: find the channel under the lock,
// then act on it.
template <class Act>
bool WithChannel(SndMixSystem* system, SndMixChannel handle, Act act) {
    // Returns false, without calling act, for a null system, a system before Init or a stale
    // handle; act runs under the lock.
    if (!system)
        return false;
    Held held(system);
    if (!system->started)
        return false;
    MixChannel* c = Find(system, handle);
    if (!c)
        return false;
    act(c);
    return true;
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The left and right gains of a channel for this block.
void ChannelGains(const SndMixSystem* system, const MixChannel* c, float* left, float* right) {
    float gain = c->volume;
    float pan = c->pan;
    // In 3-D mode the pan set by the caller is replaced by one derived from the listener.
    if (c->sound->mode & kSndMixMode3d) {
        float d[3] = {c->position[0] - system->listenerPos[0], c->position[1] - system->listenerPos[1],
                      c->position[2] - system->listenerPos[2]};
        float distance = std::sqrt(Dot(d, d));
        // The floor keeps the ratio defined when minDistance is 0.
        float minimum = c->minDistance > 0 ? c->minDistance : 1e-6f;
        float clamped = distance < c->maxDistance ? distance : c->maxDistance;
        // Inverse rolloff, with no further drop past maxDistance. For example, minimum 1, rolloff
        // 1 and distance 4 give gain times 1 / (1 + 3) = 0.25.
        if (clamped > minimum)
            gain *= minimum / (minimum + system->rolloff * (clamped - minimum));
        // Right is up x forward; pan follows the direction's share of it.
        const float* f = system->listenerFront;
        const float* u = system->listenerUp;
        float r[3] = {u[1] * f[2] - u[2] * f[1], u[2] * f[0] - u[0] * f[2], u[0] * f[1] - u[1] * f[0]};
        float length = std::sqrt(Dot(r, r));
        // Pan is the cosine between the direction to the source and the right axis, so a source
        // straight to the right gives 1. It is 0 at the listener or when the axes are degenerate.
        pan = distance > 1e-6f && length > 1e-6f ? Dot(d, r) / (distance * length) : 0.0f;
    }
    // Positive pan lowers only the left side: pan 0.5 gives a left gain of half the volume and a
    // right gain of the full volume.
    pan = pan < -1 ? -1 : pan > 1 ? 1 : pan;
    *left = gain * (pan > 0 ? 1 - pan : 1);
    *right = gain * (pan < 0 ? 1 + pan : 1);
}

int16_t SampleAt(const MixSound* s, uint32_t frame, uint32_t channel) {
    int16_t v;
    // memcpy reads the value whatever the alignment of data; channel picks the interleaved value.
    memcpy(&v, s->data + size_t(frame) * s->frameBytes + channel * 2, 2);
    return v;
}

// Adds one channel's frames to the accumulator; false once it has ended.
bool MixChannelInto(const SndMixSystem* system, MixChannel* c, float* accumulator, uint32_t frames) {
    const MixSound* s = c->sound;
    // A sound shorter than one frame ends the channel at once.
    uint32_t total = s->length / s->frameBytes;
    if (!total)
        return false;
    float left, right;
    ChannelGains(system, c, &left, &right);
    double rate = c->frequency > 0 ? c->frequency : 0;
    // Source frames per output frame, in 32.32 fixed point: a rate half the output rate gives
    // 2^31, so each source frame spans two output frames. A frequency of 0 gives a step of 0 and
    // holds the cursor still.
    uint64_t step = uint64_t(rate / kSndMixOutputRate * 4294967296.0);
    bool loops = (s->mode & kSndMixLoopNormal) != 0;
    for (uint32_t i = 0; i < frames; ++i) {
        uint32_t frame = uint32_t(c->cursor >> 32);
        if (frame >= total) {
            // Non-looping sounds and loop counts that reach 0 end here; a count of -1 loops
            // without end, and a positive count loses one per pass.
            if (!loops || c->loopCount == 0)
                return false;
            if (c->loopCount > 0)
                --c->loopCount;
            // Subtracting the length keeps the fractional position; if a step longer than the
            // sound still leaves the cursor past the end, it restarts at 0.
            c->cursor -= uint64_t(total) << 32;
            frame = uint32_t(c->cursor >> 32);
            if (frame >= total)
                c->cursor = frame = 0;
        }
        uint32_t fraction = uint32_t(c->cursor);
        // The frame to blend toward wraps to 0 only when the sound will loop again; otherwise the
        // last frame repeats.
        uint32_t next = frame + 1 < total ? frame + 1 : loops && c->loopCount != 0 ? 0 : frame;
        float t = float(fraction) * (1.0f / 4294967296.0f);
        float a0 = SampleAt(s, frame, 0), b0 = SampleAt(s, next, 0);
        float l = fraction ? a0 + (b0 - a0) * t : a0;
        // Mono data feeds both sides from the one channel.
        float r = l;
        if (s->channels == 2) {
            float a1 = SampleAt(s, frame, 1), b1 = SampleAt(s, next, 1);
            r = fraction ? a1 + (b1 - a1) * t : a1;
        }
        // The accumulator is interleaved left and right, two floats per frame.
        accumulator[2 * i] += l * left;
        accumulator[2 * i + 1] += r * right;
        c->cursor += step;
    }
    return true;
}

}  // namespace

bool SndMixNullOutputOn() { return s_nullOutput; }
bool SndMixNullOutputClocked() { return s_nullClocked; }

// Holds the lock for the whole block. The accumulator only grows and is zeroed on each call, and
// channels that end are stopped, so their handles go stale.
void SndMixRender(SndMixSystem* system, int16_t* out, uint32_t frames) {
    Held held(system);
    if (system->accumulator.Count() < frames * 2)
        system->accumulator.Make(frames * 2);
    float* acc = system->accumulator.Data();
    for (uint32_t i = 0; i < frames * 2; ++i)
        acc[i] = 0;
    for (uint32_t n = 0; n < system->channelCount; ++n) {
        MixChannel* c = &system->channels[n];
        if (!c->sound || c->paused)
            continue;
        if (!MixChannelInto(system, c, acc, frames))
            StopChannel(c);
    }
    for (uint32_t i = 0; i < frames * 2; ++i) {
        float v = acc[i];
        // Saturates rather than wrapping: two full-scale channels summing to 65534 give 32767.
        out[i] = int16_t(v > 32767.0f ? 32767 : v < -32768.0f ? -32768 : int32_t(v));
    }
    system->framesMixed += frames;
    // capturing is set by SndMixInit from the null-output switch.
    if (system->capturing)
        system->capture.AddRange(out, frames * 2);
}

bool SndMixSystemCreate(SndMixSystem** out) {
    if (!out)
        return false;
    auto* system = new SndMixSystem;
    OsLockInit(&system->lock);
    system->nullOutput = s_nullOutput;
    system->nullClocked = s_nullClocked;
    // The driver list comes from the test list, then from the fixed pair under null output, then
    // from the platform.
    if (s_testDriversSet) {
        system->drivers.AddRange(s_testDrivers, s_testDriverCount);
    } else if (s_nullOutput) {
        SndMixTestDriver primary = {"Primary Sound Driver", 0, 100, 200000, kSndMixSpeakerStereo};
        SndMixTestDriver behind = {"Null Output", 0, 100, 200000, kSndMixSpeakerStereo};
        system->drivers.Add(primary);
        system->drivers.Add(behind);
    } else {
        SndMixListDrivers(&system->drivers);
    }
    *out = system;
    return true;
}

void SndMixSystemRelease(SndMixSystem* system) {
    if (!system)
        return;
    // The output is closed before the lock is taken; every sound's data and the channel array are
    // then freed under it.
    SndMixOutputClose(system);
    OsLockEnter(&system->lock);
    for (MixSound* s : system->sounds) {
        MemFree(s->data);
        delete s;
        // One decrement per sound keeps the global count in step with SndMixCreateSound.
        OsInterlockedDecrement(&s_soundCount);
    }
    system->sounds.Free();
    delete[] system->channels;
    system->channels = nullptr;
    OsLockLeave(&system->lock);
    OsLockDelete(&system->lock);
    delete system;
}

bool SndMixGetNumDrivers(SndMixSystem* system, int32_t* count) {
    if (!system || !count)
        return false;
    Held held(system);
    *count = int32_t(system->drivers.Count());
    return true;
}

bool SndMixGetDriverName(SndMixSystem* system, int32_t driver, char* name, uint32_t room) {
    if (!system || !name || !room)
        return false;
    Held held(system);
    if (driver < 0 || uint32_t(driver) >= system->drivers.Count())
        return false;
    const char* from = system->drivers[uint32_t(driver)].name;
    uint32_t n = 0;
    // At most room - 1 characters are copied and the result is always terminated: with room 8,
    // "Null Output" becomes "Null Ou".
    for (; n + 1 < room && from[n]; ++n)
        name[n] = from[n];
    name[n] = 0;
    return true;
}

bool SndMixGetDriverCaps(SndMixSystem* system, int32_t driver, uint32_t* caps, int32_t* minFrequency,
                         int32_t* maxFrequency, uint32_t* speakerMode) {
    if (!system)
        return false;
    Held held(system);
    if (driver < 0 || uint32_t(driver) >= system->drivers.Count())
        return false;
    const SndMixTestDriver& d = system->drivers[uint32_t(driver)];
    // Each output pointer is optional; only the non-null ones are written.
    if (caps)
        *caps = d.caps;
    if (minFrequency)
        *minFrequency = d.minFrequency;
    if (maxFrequency)
        *maxFrequency = d.maxFrequency;
    if (speakerMode)
        *speakerMode = d.speakerMode;
    return true;
}

bool SndMixSetHardwareChannels(SndMixSystem* system, int32_t count) {
    if (!system || count < 0)
        return false;
    Held held(system);
    // Like the other configuration setters, this refuses once SndMixInit has started the system.
    if (system->started)
        return false;
    system->hardwareChannels = count;
    return true;
}

bool SndMixSetSpeakerMode(SndMixSystem* system, uint32_t mode) {
    if (!system || mode < kSndMixSpeakerMono || mode > kSndMixSpeaker71)
        return false;
    Held held(system);
    if (system->started)
        return false;
    system->speakerMode = mode;
    return true;
}

bool SndMixSetDspBufferSize(SndMixSystem* system, uint32_t samples, int32_t count) {
    // Accepts 64 to 65536 samples per buffer and 2 to 32 buffers.
    if (!system || samples < 64 || samples > 65536 || count < 2 || count > 32)
        return false;
    Held held(system);
    if (system->started)
        return false;
    system->dspSamples = samples;
    system->dspCount = uint32_t(count);
    return true;
}

bool SndMixSetOutput(SndMixSystem* system, uint32_t output) {
    if (!system)
        return false;
    if (output != kSndMixOutputDefault && output != kSndMixOutputWinMm && output != kSndMixOutputAsio)
        return false;
    Held held(system);
    if (system->started)
        return false;
    system->output = output;
    return true;
}

bool SndMixInit(SndMixSystem* system, int32_t maxChannels, uint32_t, void*) {
    // The channel count must fit the 12 index bits of a handle.
    if (!system || maxChannels < 1 || uint32_t(maxChannels) > kIndexMask)
        return false;
    {
        Held held(system);
        if (system->started)
            return false;
        system->channelCount = uint32_t(maxChannels);
        // Value-initialized, so every slot starts free with a null sound.
        system->channels = new MixChannel[system->channelCount]{};
        system->capturing = system->nullOutput;
        system->started = true;
    }
    // If the output cannot open, Init is undone under the lock so that it may be called again.
    if (!SndMixOutputOpen(system)) {
        Held held(system);
        system->started = false;
        delete[] system->channels;
        system->channels = nullptr;
        system->channelCount = 0;
        return false;
    }
    return true;
}

bool SndMixGetHardwareChannels(SndMixSystem* system, int32_t* count2d, int32_t* count3d, int32_t* total) {
    if (!system)
        return false;
    Held held(system);
    if (!system->started)
        return false;
    // Everything mixes in software: no channel is a hardware one.
    if (count2d)
        *count2d = 0;
    if (count3d)
        *count3d = 0;
    if (total)
        *total = 0;
    return true;
}

bool SndMixGetDspBufferSize(SndMixSystem* system, uint32_t* samples, int32_t* count) {
    if (!system)
        return false;
    Held held(system);
    if (samples)
        *samples = system->dspSamples;
    if (count)
        *count = int32_t(system->dspCount);
    return true;
}

bool SndMixGetOutput(SndMixSystem* system, uint32_t* output) {
    if (!system || !output)
        return false;
    Held held(system);
    *output = system->output;
    return true;
}

bool SndMixGetSpeakerMode(SndMixSystem* system, uint32_t* mode) {
    if (!system || !mode)
        return false;
    Held held(system);
    *mode = system->speakerMode;
    return true;
}

bool SndMixSet3dSettings(SndMixSystem* system, float dopplerScale, float distanceFactor, float rolloff) {
    if (!system || rolloff < 0 || distanceFactor <= 0)
        return false;
    Held held(system);
    system->dopplerScale = dopplerScale;
    system->distanceFactor = distanceFactor;
    system->rolloff = rolloff;
    return true;
}

bool SndMixSet3dListener(SndMixSystem* system, int32_t listener, const float position[3], const float*,
                         const float forward[3], const float up[3]) {
    // Only listener 0 exists; each vector is optional, and the velocity argument is ignored.
    if (!system || listener != 0)
        return false;
    Held held(system);
    for (int i = 0; i < 3; ++i) {
        if (position)
            system->listenerPos[i] = position[i];
        if (forward)
            system->listenerFront[i] = forward[i];
        if (up)
            system->listenerUp[i] = up[i];
    }
    return true;
}

bool SndMixUpdate(SndMixSystem* system) {
    if (!system)
        return false;
    Held held(system);
    // Does no work; it reports only whether Init has started the system.
    return system->started;
}

bool SndMixCreateSound(SndMixSystem* system, const void* data, uint32_t mode, const SndMixSoundInfo* info,
                       SndMixSound** out) {
    if (!system || !data || !info || !out || info->size != sizeof(SndMixSoundInfo))
        return false;
    // Only raw in-memory 16-bit PCM is accepted.
    if (!(mode & kSndMixOpenMemory) || !(mode & kSndMixOpenRaw) || info->format != kSndMixPcm16)
        return false;
    if ((info->channels != 1 && info->channels != 2) || !info->samplesPerSec)
        return false;
    auto* s = new MixSound{};
    s->system = system;
    s->mode = mode;
    s->channels = info->channels;
    s->frameBytes = 2 * info->channels;
    s->samplesPerSec = info->samplesPerSec;
    s->length = info->length;
    // The data is copied; a length of 0 still allocates one byte, so data is never null.
    s->data = static_cast<uint8_t*>(MEM_ALLOC(info->length ? info->length : 1, 0));
    memcpy(s->data, data, info->length);
    {
        Held held(system);
        system->sounds.Add(s);
    }
    OsInterlockedIncrement(&s_soundCount);
    *out = s;
    return true;
}

bool SndMixSoundRelease(SndMixSound* sound) {
    if (!sound)
        return false;
    SndMixSystem* system = sound->system;
    {
        // Every channel playing the sound is stopped under the lock before the data is freed, so
        // no later render reads it.
        Held held(system);
        for (uint32_t n = 0; n < system->channelCount; ++n)
            if (system->channels[n].sound == sound)
                StopChannel(&system->channels[n]);
        for (uint32_t i = 0; i < system->sounds.Count(); ++i)
            if (system->sounds[i] == sound) {
                system->sounds.RemoveAtUnordered(i);
                break;
            }
    }
    MemFree(sound->data);
    delete sound;
    OsInterlockedDecrement(&s_soundCount);
    return true;
}

bool SndMixSoundGetMode(SndMixSound* sound, uint32_t* mode) {
    if (!sound || !mode)
        return false;
    *mode = sound->mode;
    return true;
}

// The data stays where it is between Lock and Unlock; the mix may read it
// meanwhile, as a sound card reads a buffer being written.
bool SndMixSoundLock(SndMixSound* sound, uint32_t offset, uint32_t length, void** region1, void** region2,
                     uint32_t* length1, uint32_t* length2) {
    // The sound acts as a ring. region1 runs from offset toward the end, and region2 takes the
    // rest from the start. With a length of 1000, offset 900 and 300 bytes, region1 holds 100
    // bytes and region2 the first 200.
    if (!sound || !region1 || !length1 || offset >= sound->length || length > sound->length)
        return false;
    uint32_t first = length < sound->length - offset ? length : sound->length - offset;
    *region1 = sound->data + offset;
    *length1 = first;
    if (region2)
        *region2 = first < length ? sound->data : nullptr;
    if (length2)
        *length2 = first < length ? length - first : 0;
    return true;
}

// The regions point straight into data, so there is nothing to copy back.
bool SndMixSoundUnlock(SndMixSound* sound, void* region1, void*, uint32_t, uint32_t) {
    return sound && region1;
}

bool SndMixPlaySound(SndMixSystem* system, SndMixSound* sound, bool paused, SndMixChannel* channel) {
    if (!system || !sound || !channel || sound->system != system)
        return false;
    Held held(system);
    if (!system->started)
        return false;
    MixChannel* slot = nullptr;
    uint32_t index = 0;
    for (uint32_t n = 0; n < system->channelCount; ++n)
        if (!system->channels[n].sound) {
            slot = &system->channels[n];
            index = n;
            break;
        }
    // Channels still set to loop are never taken; among the rest the lowest volume wins, and on a
    // tie the earlier slot wins. If every channel is looping, the play fails.
    if (!slot) {
        // Every channel busy: the quietest one-shot makes room.
        for (uint32_t n = 0; n < system->channelCount; ++n) {
            MixChannel* c = &system->channels[n];
            if ((c->sound->mode & kSndMixLoopNormal) && c->loopCount != 0)
                continue;
            if (!slot || c->volume < slot->volume) {
                slot = c;
                index = n;
            }
        }
        if (!slot)
            return false;
    }
    // The generation cycles through 20 bits and skips 0; any bits above 20 fall off in the shift.
    uint32_t generation = ++system->generation & ((1u << (32 - kIndexBits)) - 1);
    if (!generation)
        generation = ++system->generation;
    *slot = MixChannel{};
    slot->sound = sound;
    slot->handle = (generation << kIndexBits) | (index + 1);
    slot->paused = paused;
    slot->volume = 1;
    slot->frequency = float(sound->samplesPerSec);
    // -1 loops without end, but only for sounds opened with kSndMixLoopNormal.
    slot->loopCount = -1;
    slot->minDistance = 1;
    slot->maxDistance = 10000;
    *channel = slot->handle;
    return true;
}

bool SndMixChannelStop(SndMixSystem* system, SndMixChannel channel) {
    return WithChannel(system, channel, [](MixChannel* c) { StopChannel(c); });
}

bool SndMixChannelSetPaused(SndMixSystem* system, SndMixChannel channel, bool paused) {
    return WithChannel(system, channel, [&](MixChannel* c) { c->paused = paused; });
}
bool SndMixChannelGetPaused(SndMixSystem* system, SndMixChannel channel, bool* paused) {
    return paused && WithChannel(system, channel, [&](MixChannel* c) { *paused = c->paused; });
}

bool SndMixChannelIsPlaying(SndMixSystem* system, SndMixChannel channel, bool* playing) {
    if (!playing)
        return false;
    *playing = false;  // a channel that ended is not playing
    return WithChannel(system, channel, [&](MixChannel*) { *playing = true; });
}

bool SndMixChannelSetVolume(SndMixSystem* system, SndMixChannel channel, float volume) {
    volume = volume < 0 ? 0 : volume > 1 ? 1 : volume;
    return WithChannel(system, channel, [&](MixChannel* c) { c->volume = volume; });
}
bool SndMixChannelGetVolume(SndMixSystem* system, SndMixChannel channel, float* volume) {
    return volume && WithChannel(system, channel, [&](MixChannel* c) { *volume = c->volume; });
}

bool SndMixChannelSetPan(SndMixSystem* system, SndMixChannel channel, float pan) {
    pan = pan < -1 ? -1 : pan > 1 ? 1 : pan;
    return WithChannel(system, channel, [&](MixChannel* c) { c->pan = pan; });
}
bool SndMixChannelGetPan(SndMixSystem* system, SndMixChannel channel, float* pan) {
    return pan && WithChannel(system, channel, [&](MixChannel* c) { *pan = c->pan; });
}

bool SndMixChannelSetFrequency(SndMixSystem* system, SndMixChannel channel, float hz) {
    // The comparison written this way also rejects NaN.
    if (!(hz >= 0) || hz > 1000000)
        return false;
    return WithChannel(system, channel, [&](MixChannel* c) { c->frequency = hz; });
}
bool SndMixChannelGetFrequency(SndMixSystem* system, SndMixChannel channel, float* hz) {
    return hz && WithChannel(system, channel, [&](MixChannel* c) { *hz = c->frequency; });
}

bool SndMixChannelSetLoopCount(SndMixSystem* system, SndMixChannel channel, int32_t count) {
    // -1 loops without end, 0 ends at the next end of data, and n plays n more passes.
    if (count < -1)
        return false;
    return WithChannel(system, channel, [&](MixChannel* c) { c->loopCount = count; });
}
bool SndMixChannelGetLoopCount(SndMixSystem* system, SndMixChannel channel, int32_t* count) {
    return count && WithChannel(system, channel, [&](MixChannel* c) { *count = c->loopCount; });
}

bool SndMixChannelSet3dAttributes(SndMixSystem* system, SndMixChannel channel, const float position[3],
                                  const float*) {
    if (!position)
        return false;
    return WithChannel(system, channel, [&](MixChannel* c) {
        for (int i = 0; i < 3; ++i)
            c->position[i] = position[i];
    });
}
bool SndMixChannelGet3dAttributes(SndMixSystem* system, SndMixChannel channel, float position[3]) {
    return position && WithChannel(system, channel, [&](MixChannel* c) {
        for (int i = 0; i < 3; ++i)
            position[i] = c->position[i];
    });
}

bool SndMixChannelSet3dMinMaxDistance(SndMixSystem* system, SndMixChannel channel, float minimum, float maximum) {
    // NaN fails both tests; the maximum may equal the minimum.
    if (!(minimum >= 0) || !(maximum >= minimum))
        return false;
    return WithChannel(system, channel, [&](MixChannel* c) {
        c->minDistance = minimum;
        c->maxDistance = maximum;
    });
}
bool SndMixChannelGet3dMinMaxDistance(SndMixSystem* system, SndMixChannel channel, float* minimum,
                                      float* maximum) {
    return minimum && maximum && WithChannel(system, channel, [&](MixChannel* c) {
        *minimum = c->minDistance;
        *maximum = c->maxDistance;
    });
}

bool SndMixChannelGetPosition(SndMixSystem* system, SndMixChannel channel, uint32_t* position, uint32_t unit) {
    if (!position || (unit != kSndMixTimeMs && unit != kSndMixTimeBytes))
        return false;
    return WithChannel(system, channel, [&](MixChannel* c) {
        const MixSound* s = c->sound;
        uint32_t total = s->length / s->frameBytes;
        uint32_t frame = uint32_t(c->cursor >> 32);
        // Past the end, the position is clamped to the last frame. Milliseconds are frame × 1000 /
        // rate, so frame 22050 at 44100 Hz gives 500.
        if (frame >= total)
            frame = total ? total - 1 : 0;
        *position = unit == kSndMixTimeBytes ? frame * s->frameBytes
                                             : uint32_t(uint64_t(frame) * 1000 / s->samplesPerSec);
    });
}

// Affects only systems created afterwards.
void SndMixTestUseNullOutput(bool on, bool clocked) {
    s_nullOutput = on;
    s_nullClocked = clocked;
}

void SndMixTestSetDrivers(const SndMixTestDriver* drivers, uint32_t count) {
    ASSERT(count <= std::size(s_testDrivers));
    ASSERT(drivers || !count);
    for (uint32_t i = 0; i < count; ++i)
        s_testDrivers[i] = drivers[i];
    s_testDriverCount = count;
    // A non-null list is used even when count is 0; a null list goes back to the default drivers.
    s_testDriversSet = drivers != nullptr;
}

bool SndMixTestStep(SndMixSystem* system, uint32_t frames) {
    // Only a null output that is not clocked is driven by hand; the rendered block is thrown away,
    // while capture still receives it.
    if (!system || !system->nullOutput || system->nullClocked || !system->started)
        return false;
    Array<int16_t> block;
    block.Make(frames * 2);
    SndMixRender(system, block.Data(), frames);
    return true;
}

uint64_t SndMixTestFramesMixed(SndMixSystem* system) {
    Held held(system);
    return system->framesMixed;
}

uint32_t SndMixTestTakeCapture(SndMixSystem* system, int16_t* out, uint32_t maxFrames) {
    Held held(system);
    // Capture holds interleaved stereo, so 4 bytes per frame; the frames handed out are removed
    // from the front.
    uint32_t frames = system->capture.Count() / 2;
    if (frames > maxFrames)
        frames = maxFrames;
    if (frames) {
        memcpy(out, system->capture.Data(), size_t(frames) * 4);
        system->capture.RemoveRange(0, frames * 2);
    }
    return frames;
}

uint32_t SndMixTestSoundCount() { return uint32_t(s_soundCount); }
