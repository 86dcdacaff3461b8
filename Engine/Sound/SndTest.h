#pragma once
#include <cstdint>
#include "SndApi.h"
#include "SndDevice.h"

// For tests only: an observer of what the client asked the sound front end
// to play, and seams that put a device double or a data format in place.

// One SndCreate call as the caller made it, whether or not anything plays.
struct SndTestPlay {
    wchar_t name[260];
    uint32_t flags;
    float position[3];
    float range;
    HSound handle;  // not owned: the caller closes it
};

// Recording is on from the start and keeps at most the latest
// kSndTestMaxPlays records (the oldest half goes when the record is full);
// clearing forgets every record.
constexpr uint32_t kSndTestMaxPlays = 512;
void SndTestClearPlays();
uint32_t SndTestPlayCount();
const SndTestPlay* SndTestPlayAt(uint32_t index);
// The last record for a name, or null.
const SndTestPlay* SndTestFindPlay(const wchar_t* name);
// Ends a sound as if it had played out: the handle reports inactive.
void SndTestEndSound(HSound sound);
void SndTestRecordPlay(const wchar_t* name, const SndPlayParams* params, HSound handle);

// Fades that SndStop and SndStopAll queued, as (level, duration) pairs.
uint32_t SndTestFadeCount();
void SndTestFadeAt(uint32_t index, int32_t* fromMb, uint32_t* ms);

// The device for choice 1 (FMOD) or 2 (DirectSound); null removes it.
void SndTestSetDevice(uint32_t choice, ISndDevice* device);
// Back to the state of a fresh process; sound must be off.
void SndTestResetState();
// The format and length of the data for a name (until data is read from files).
void SndTestSetFormat(const wchar_t* name, uint32_t channels, uint32_t samplesPerSec, uint32_t bytes);
uint32_t SndTestGetVoiceLimit();
void SndTestSetHeadroom(float headroom);
void SndTestGetListener(float position[3], float front[3]);

// Sound data. With stand-in data on, every name stands for silence of the
// format SndTestSetFormat gave it (one second of 22,050 Hz 16-bit mono
// otherwise) and no file is read; off (the start) the cache reads files.
void SndTestSetStandInData(bool on);
// Stands in for the MP3 decoder in whole-sound decodes: called once per
// slice with the file's bytes; appends PCM and fills format, and returns
// true when the decode is done (no PCM: no voice). Null: MP3 decoding.
using SndTestDecodeProc = bool (*)(const void* data, uint32_t size, SndWaveFormat* format, Array<uint8_t>* pcm);
void SndTestSetDecoder(SndTestDecodeProc proc);
struct SndTestCacheEntry {
    uint32_t usable;
    bool hasVoice;
    bool isScript;
    bool loading;
    bool fileData;  // the file's bytes are held
    uint32_t bytes;
    uint32_t instances;
};
// The entry for a name and the flags' device-buffer bits; out may be null.
bool SndTestCacheFind(const wchar_t* name, uint32_t flags, SndTestCacheEntry* out);
uint32_t SndTestCacheCount();
// Decode tasks pending or done, not yet reaped.
uint32_t SndTestDecodeTaskCount();
uint32_t SndTestDecodeDoneCount();
uint32_t SndTestCacheBytes();
uint32_t SndTestCacheBudget();
void SndTestCacheSetBudget(uint32_t bytes);

// The devices' crash-report sections go to sink instead; null: the report.
using SndTestReportSink = void (*)(const char* title, const char* text);
void SndTestSetReportSink(SndTestReportSink sink);

// The mixing device's insides.
struct SndMixSystem;
struct SndMixSound;
SndMixSystem* SndFModTestSystem();
uint32_t SndFModTestChannel(SndVoice* voice);
SndMixSound* SndFModTestSound(SndVoice* voice);
// Lets the next start write its report section again.
void SndFModTestForgetReport();

// DirectSound's entry points for the next Init, as the system declares
// DirectSoundCreate8, DirectSoundEnumerateA and GetDeviceID; null puts
// "dsound.dll"'s own back.
struct SndDsTestEntries {
    void* create;
    void* enumerate;
    void* getDeviceId;
};
void SndDsTestSetEntries(const SndDsTestEntries* entries);
void SndDsTestForgetReport();
uint32_t SndDsTestDescriptorSize();
uint32_t SndDsTestEaxInUse();
// The device's state of a fresh process (not started), but for the report
// already written.
void SndDsTestResetState();
