/*
 * Gives the engine voices backed by real byte buffers and records the volumes, plays and locks of
 * each voice. Tests read these back through helpers that take the same recursive mutex as the
 * device calls. A handle is a Voice pointer cast to SndVoice. Every Voice stays in voices until
 * the double is destroyed, so a released handle can still be read. Lock takes the mutex and holds
 * it until Unlock, so the decode thread's copy into a buffer never overlaps UpdateListener reading
 * it.
 */
#pragma once
#include "SndDevice.h"
#include "SndLocal.h"
#include <cstring>
#include <mutex>
#include <vector>

// A device double whose voices keep their bytes: what the decode thread
// writes lands in the buffer, and as a voice plays (on every listener push,
// by the front end's elapsed time, as the mute device does) the bytes it
// passes over are appended to what was heard. Safe for the decode thread.
struct SndRingDevice final : ISndDevice {
    struct Voice {
        // Starts at 1 for the creator; AddRefSound returns the count before its increment.
        uint32_t refs = 1;
        SndWaveFormat format{};
        uint32_t flags = 0;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> heard;
        // Play cursor in bytes; Play sets it to 0 and UpdateListener moves it forward.
        uint32_t position = 0;
        uint32_t writeEnd = 0;  // where the last lock ended
        bool playing = false;
        bool looping = false;
        bool ended = false;  // told to play out
    };
    // Recursive, so a thread holding it between Lock and Unlock can still call the other members.
    std::recursive_mutex lock;
    std::vector<Voice*> voices;  // every voice made, never freed before the double
    std::vector<std::pair<Voice*, int32_t>> volumes;
    std::vector<std::pair<Voice*, SndPlayState>> plays;
    struct LockRecord {
        Voice* voice;
        uint32_t offset, bytes, position;  // the play cursor at the time
    };
    std::vector<LockRecord> locks;

    ~SndRingDevice() {
        for (Voice* v : voices)
            delete v;
    }
    // Only handles returned by CreateSound or DuplicateSound may be passed.
    static Voice* V(SndVoice* v) { return reinterpret_cast<Voice*>(v); }

    // Unplayed written bytes ahead of the play cursor, for a stream's voice.
    uint32_t Free(SndVoice* voice) {
        std::lock_guard<std::recursive_mutex> hold(lock);
        Voice* v = V(voice);
        uint32_t n = uint32_t(v->bytes.size());
        // The buffer must be nonempty, since its size is the divisor. With 100 bytes, cursor 10
        // and the last lock ending at 60: (10 + 100 − 60) % 100 = 50; when writeEnd equals the
        // cursor the result is 0.
        return (v->position + n - v->writeEnd) % n;
    }
    bool Ended(SndVoice* voice) {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return V(voice)->ended;
    }
    std::vector<uint8_t> Heard(SndVoice* voice) {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return V(voice)->heard;
    }
    size_t HeardBytes(SndVoice* voice) {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return V(voice)->heard.size();
    }
    uint32_t Refs(SndVoice* voice) {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return V(voice)->refs;
    }
    std::vector<LockRecord> LocksOf(SndVoice* voice) {
        std::lock_guard<std::recursive_mutex> hold(lock);
        std::vector<LockRecord> out;
        for (auto& l : locks)
            if (l.voice == V(voice))
                out.push_back(l);
        return out;
    }
    std::vector<int32_t> VolumesOf(SndVoice* voice) {
        std::lock_guard<std::recursive_mutex> hold(lock);
        std::vector<int32_t> out;
        for (auto& p : volumes)
            if (p.first == V(voice))
                out.push_back(p.second);
        return out;
    }

    uint32_t AddRefSound(SndVoice* v) override {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return V(v)->refs++;
    }
    SndVoice* CreateSound(uint32_t flags, const SndWaveFormat* f, uint32_t n, const void* d) override {
        std::lock_guard<std::recursive_mutex> hold(lock);
        auto* v = new Voice;
        v->format = *f;
        v->flags = flags;
        v->bytes.assign(n, 0);
        if (d)
            memcpy(v->bytes.data(), d, n);
        // Looping, timed-loop and streamed voices wrap at the buffer's end; all others stop there.
        v->looping = (flags & (kSndFlagLoop | kSndFlagTimedLoop | kSndFlagStreamed)) != 0;
        voices.push_back(v);
        return reinterpret_cast<SndVoice*>(v);
    }
    void Shutdown() override {}
    SndVoice* DuplicateSound(SndVoice* v) override {
        // The duplicate is the same voice with one more reference, so it shares bytes and cursor.
        AddRefSound(v);
        return v;
    }
    uint32_t IsLost() override { return 0; }
    uint32_t GetHardwareBufferCount() override { return 0; }
    const char* GetName() override { return "Ring"; }
    uint32_t GetReverbLevel() override { return 0; }
    uint32_t GetHardware2dVoices() override { return 0; }
    uint32_t GetHardware3dVoices() override { return 0; }
    bool GetPosition(SndVoice* v, uint32_t* p) override {
        std::lock_guard<std::recursive_mutex> hold(lock);
        *p = V(v)->position;
        return true;
    }
    uint32_t GetSpeakerCode() override { return 0; }
    const char* GetVendor() override { return "Tests"; }
    bool Init() override { return true; }
    bool Lock(SndVoice* voice, uint32_t offset, uint32_t n, void** r1, uint32_t* s1, void** r2,
              uint32_t* s2) override {
        lock.lock();  // until Unlock
        Voice* v = V(voice);
        uint32_t size = uint32_t(v->bytes.size());
        // offset must be below the buffer size. first runs up to the buffer's end and the rest
        // wraps to the start: size 100, offset 90 and n 30 give 10 bytes at 90 and 20 at 0, and
        // writeEnd becomes (90 + 30) % 100 = 20.
        uint32_t first = n < size - offset ? n : size - offset;
        *r1 = v->bytes.data() + offset;
        *s1 = first;
        if (r2)
            *r2 = first < n ? v->bytes.data() : nullptr;
        if (s2)
            *s2 = first < n ? n - first : 0;
        v->writeEnd = (offset + n) % size;
        // Stores the cursor at lock time, so a test can compare where the writer was with how far
        // playback had got.
        locks.push_back({v, offset, n, v->position});
        return true;
    }
    void Play(const SndPlayState* s, const SndWaveFormat*, SndVoice* v) override {
        std::lock_guard<std::recursive_mutex> hold(lock);
        plays.emplace_back(V(v), *s);
        // Play always restarts from the start of the buffer.
        V(v)->position = 0;
        V(v)->playing = true;
    }
    bool IsPlaying(SndVoice* v) override {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return V(v)->playing;
    }
    void ReleaseSound(SndVoice* v) override {
        std::lock_guard<std::recursive_mutex> hold(lock);
        if (!--V(v)->refs)
            V(v)->playing = false;  // kept for the test to read
    }
    void SetMaxReverbLevel(uint32_t) override {}
    void SetMaxHardwareBuffers(uint32_t) override {}
    void SetOptimizeStereo(uint32_t) override {}
    void SetListenerParams(float, float, float, float) override {}
    void ClearLost() override {}
    void EndLoop(SndVoice* v) override {
        std::lock_guard<std::recursive_mutex> hold(lock);
        V(v)->looping = false;
        V(v)->ended = true;
    }
    void Update() override {}
    void SetFrequency(SndVoice*, uint32_t) override {}
    void UpdateListener(const float*, const float*) override {
        std::lock_guard<std::recursive_mutex> hold(lock);
        uint32_t ms = SndGetElapsedMs();
        for (Voice* v : voices) {
            if (!v->playing || v->bytes.empty())
                continue;
            uint32_t size = uint32_t(v->bytes.size());
            // Widened to 64 bits because ms × bytes per second can pass 32 bits. For example,
            // 176400 bytes per second over 10 ms gives 1764 bytes.
            uint32_t advance = uint32_t(uint64_t(ms) * v->format.avgBytesPerSec / 1000);
            // Rounded down to whole blocks so the cursor never splits a frame; 1764 with
            // blockAlign 4 stays 1764, and a blockAlign of 0 counts as 1.
            advance -= advance % (v->format.blockAlign ? v->format.blockAlign : 1);
            while (advance) {
                // step stops at the buffer's end, so one advance may be copied in two pieces
                // across the wrap.
                uint32_t step = advance < size - v->position ? advance : size - v->position;
                v->heard.insert(v->heard.end(), v->bytes.begin() + v->position, v->bytes.begin() + v->position + step);
                v->position += step;
                advance -= step;
                if (v->position == size) {
                    if (!v->looping) {
                        v->playing = false;
                        // A voice that does not loop stops on its last byte, so position stays a
                        // valid index.
                        v->position = size - 1;
                        break;
                    }
                    v->position = 0;
                }
            }
        }
    }
    void SetReverb(const SndReverbProps*) override {}
    void SetPan(SndVoice*, float) override {}
    void SetPosition(SndVoice*, const float*) override {}
    void SetVoiceReverb(SndVoice*, const SndSourceEnv*) override {}
    void SetVolume(SndVoice* v, int32_t mb) override {
        std::lock_guard<std::recursive_mutex> hold(lock);
        volumes.emplace_back(V(v), mb);
    }
    // Each Lock must be followed by exactly one Unlock on the same thread, since only the owning
    // thread may unlock the mutex.
    void Unlock(SndVoice*, void*, uint32_t, void*, uint32_t) override { lock.unlock(); }
};
