/*
 * Wraps the mute device so that voices are still created, played and ended, and writes down the
 * calls a test wants to check in public vectors and counters. Lifetime and playback calls are
 * recorded first and then passed on to the mute device. Volume, position, reverb and per-voice
 * reverb calls are only recorded and never passed on. A test sets initResult, lost, duplicateFails
 * and the hardware counters beforehand to choose what the engine sees.
 */
#pragma once
#include "SndDevice.h"
#include "SndReverb.h"
#include <string>
#include <vector>

// A device double: the mute device underneath (voices advance and end),
// with every call of interest written down.
struct SndRecorder final : ISndDevice {
    // Taken when the double is built; every call that is passed on goes to this device.
    ISndDevice* mute = SndGetMuteDevice();
    // Names of Init, Shutdown, SetOptimizeStereo, SetListenerParams and ClearLost in the order
    // they arrived; no other call adds to it.
    std::vector<std::string> calls;
    // A copy of each play state, taken before the mute device sees the call.
    std::vector<SndPlayState> plays;
    // Each SetVolume as a voice and millibel pair in call order; the mute device never hears
    // volumes.
    std::vector<std::pair<SndVoice*, int32_t>> volumes;
    // The first three floats of each SetPosition; the voice argument is dropped.
    std::vector<std::vector<float>> positions;
    std::vector<SndReverbProps> reverbs;
    std::vector<std::pair<SndVoice*, SndSourceEnv>> voiceEnvs;
    // Holds only the last SetListenerParams; each call overwrites the four values.
    float listenerParams[4] = {};
    // When false, Init fails without calling the mute device's Init, because && stops at the first
    // false operand.
    bool initResult = true;
    // Returned unchanged by IsLost; ClearLost only logs its name and leaves this value as it is.
    uint32_t lost = 0;
    // Returned by the hardware voice and reverb getters, so a test decides what the engine
    // believes the device offers.
    uint32_t hw2d = 0, hw3d = 0, reverb = 0;
    uint32_t listenerPushes = 0;
    uint32_t releases = 0;
    uint32_t creates = 0;
    // When set, DuplicateSound returns null without asking the mute device.
    bool duplicateFails = false;

    uint32_t AddRefSound(SndVoice* v) override { return mute->AddRefSound(v); }
    SndVoice* CreateSound(uint32_t flags, const SndWaveFormat* f, uint32_t n, const void* d) override {
        ++creates;
        return mute->CreateSound(flags, f, n, d);
    }
    void Shutdown() override {
        calls.push_back("Shutdown");
        mute->Shutdown();
    }
    SndVoice* DuplicateSound(SndVoice* v) override { return duplicateFails ? nullptr : mute->DuplicateSound(v); }
    uint32_t IsLost() override { return lost; }
    uint32_t GetHardwareBufferCount() override { return 0; }
    const char* GetName() override { return "Recorder"; }
    uint32_t GetReverbLevel() override { return reverb; }
    uint32_t GetHardware2dVoices() override { return hw2d; }
    uint32_t GetHardware3dVoices() override { return hw3d; }
    bool GetPosition(SndVoice* v, uint32_t* p) override { return mute->GetPosition(v, p); }
    uint32_t GetSpeakerCode() override { return 0; }
    const char* GetVendor() override { return "Tests"; }
    bool Init() override {
        calls.push_back("Init");
        return initResult && mute->Init();
    }
    bool Lock(SndVoice* v, uint32_t o, uint32_t n, void** r1, uint32_t* s1, void** r2, uint32_t* s2) override {
        return mute->Lock(v, o, n, r1, s1, r2, s2);
    }
    void Play(const SndPlayState* s, const SndWaveFormat* f, SndVoice* v) override {
        plays.push_back(*s);
        mute->Play(s, f, v);
    }
    bool IsPlaying(SndVoice* v) override { return mute->IsPlaying(v); }
    void ReleaseSound(SndVoice* v) override {
        ++releases;
        mute->ReleaseSound(v);
    }
    void SetMaxReverbLevel(uint32_t) override {}
    void SetMaxHardwareBuffers(uint32_t) override {}
    void SetOptimizeStereo(uint32_t) override { calls.push_back("SetOptimizeStereo"); }
    void SetListenerParams(float a, float b, float c, float d) override {
        calls.push_back("SetListenerParams");
        listenerParams[0] = a, listenerParams[1] = b, listenerParams[2] = c, listenerParams[3] = d;
    }
    void ClearLost() override { calls.push_back("ClearLost"); }
    void EndLoop(SndVoice* v) override { mute->EndLoop(v); }
    void Update() override {}
    void SetFrequency(SndVoice*, uint32_t) override {}
    void UpdateListener(const float* p, const float* f) override {
        ++listenerPushes;
        mute->UpdateListener(p, f);
    }
    void SetReverb(const SndReverbProps* p) override { reverbs.push_back(*p); }
    void SetPan(SndVoice*, float) override {}
    void SetPosition(SndVoice*, const float* p) override { positions.push_back({p[0], p[1], p[2]}); }
    void SetVoiceReverb(SndVoice* v, const SndSourceEnv* e) override { voiceEnvs.emplace_back(v, *e); }
    void SetVolume(SndVoice* v, int32_t mb) override { volumes.emplace_back(v, mb); }
    void Unlock(SndVoice* v, void* r1, uint32_t s1, void* r2, uint32_t s2) override {
        mute->Unlock(v, r1, s1, r2, s2);
    }
};
