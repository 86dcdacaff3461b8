#pragma once
#include "SndApi.h"
#include "SndDevice.h"
#include "List.h"
#include "PriQ.h"

// Shared between the front end, the instances and the devices. Main thread
// unless said otherwise.

constexpr uint32_t kSndHandleKey = HandleKey('a', 's', 'n', 'd');

struct SndQuality {
    uint32_t pendingDecodes;  // whole-sound decodes before non-looping sounds are skipped
    uint32_t updateMs;        // paces envelopes and category fades
    uint32_t listenerMsSoftware;  // listener push interval in mode 2
    uint32_t listenerMsHardware;  // in modes 0 and 1
    uint32_t decodeSteps;     // frames per pass of a whole-sound decode
    float moveSq;             // squared world units
    float turnCos;
};

// Front-end state read by the instances and the devices.
ISndDevice* SndCurrentDevice();
uint32_t SndNowMs();          // time of the current update
uint32_t SndGetElapsedMs();   // since the previous update, at most 200
const SndQuality* SndGetQualityRecord();
uint32_t SndGetMode();        // 0 hardware 3-D, 1 hardware 3-D with few voices, 2 software
float SndAudibleRangeSq();    // (maximum-distance factor x default range) squared
float SndMaxFactorSq();
const float* SndListenerPosition();
void SndMarkListenerDirty();
// False while the window is inactive and sounds should not be heard there.
bool SndAppAudible();
// The window SndSetWindow gave, or null; the output devices need one.
void* SndGetWindow();
// The devices' crash-report section (tests may watch it, SndTestSetReportSink).
void SndReportSection(const char* title, const char* text);

// Named categories, from the category file; code and scripts name one by
// the id packed from its name.
struct SndCategory {
    uint32_t id;
    uint32_t voiceLimit;   // sounds of the category that may hold a voice at once
    uint32_t activeCount;  // instances holding a voice
    int32_t volumeMb;
    uint32_t soundType;    // volume category for sounds that give none
    int32_t effects;       // reverb send level (mB) of its voiced sounds
    int32_t minSounds;     // limit at headroom 0
    int32_t maxSounds;     // at headroom 1
    int32_t mode3d;        // 0..2: the 3-D mode a script's first Play takes
    int32_t solo;
    int32_t mute;
    char name[8];          // ANSI, at most seven characters
};
uint32_t SndCategoryGetDefaultId();
uint32_t SndCategoryGetMusicId();
uint32_t SndCategoryMakeId(const wchar_t* name);
// Find creates the category when no category has the id; Get falls back to
// the default category.
SndCategory* SndCategoryFind(uint32_t id);
SndCategory* SndCategoryGet(uint32_t id);
void SndCategoryLoadFile(const wchar_t* name);
void SndCategoryUpdateLimits();  // every frame: follows the headroom
void SndCategoryDestroyAll();
// Tests: back to the state before any category file.
void SndCategoryResetLoadState();

// The sound data cache: one entry per file and device-buffer kind.
struct CSndCacheImp;
void SndCacheInit();
// The budget of decoded bytes for a machine with this much memory.
uint32_t SndCacheBudgetFor(uint32_t physicalMiB);
// Creates the instance, which starts as soon as the data is there.
void SndCacheCreateSound(const wchar_t* name, class CSoundHandle* handle, const SndPlayParams* params,
                         uint32_t flags);
void SndCachePump();
void SndCacheTrim();
void SndCacheDropVoices();  // device restart: every entry but compiled scripts
void SndCacheDestroyAll();
void SndCacheAttach(CSndCacheImp* data, class CSoundImp* sound);
void SndCacheDetach(CSndCacheImp* data, class CSoundImp* sound);
const SndWaveFormat* SndDataFormat(const CSndCacheImp* data);
// A duplicate of the cached voice, or null.
SndVoice* SndDataDuplicateVoice(CSndCacheImp* data, uint32_t flags);
float SndDataLevel(const CSndCacheImp* data);
void SndDataMeter(CSndCacheImp* data, uint32_t ms);
bool SndDataIsScript(const CSndCacheImp* data);
// A stream decode task over the entry's file data for one instance.
HHandle SndDataStartStream(CSndCacheImp* data, uint32_t flags);
// An instance's stream buffer counts against the budget while it lives.
void SndDataCountStream(CSndCacheImp* data, uint32_t bytes, const SndWaveFormat* format);
void SndDataGiveBackStream(CSndCacheImp* data, uint32_t bytes);
// Tests only: the format and length of silence a name stands for while
// stand-in data is on (SndTestSetStandInData).
bool SndTestStandInFormat(const wchar_t* name, SndWaveFormat* format, uint32_t* bytes);

// Fades run on the decode thread; tests see them in SndTestFadeCount.
void SndFadeVoice(SndVoice* voice, int32_t fromMb, uint32_t ms);
void SndFadesClear();

class CSoundImp;

// What an HSound refers to; its pool names it "CSoundHandle".
class CSoundHandle final : public CRefObject {
public:
    ~CSoundHandle() override;
    static void* operator new(size_t size);
    static void operator delete(void* block);
    CSoundImp* sound = nullptr;  // null once the sound has ended
};

CSoundHandle* SndHandleOf(HSound sound);

// Instances.
// A list over the instances of one data entry.
void SndSoundInitDataList(List* list);
CSoundImp* SndSoundCreate(CSndCacheImp* data, CSoundHandle* handle, const SndPlayParams* params,
                          uint32_t flags);
bool SndSoundStart(CSoundImp* sound);  // destroys the instance when it fails
// For streamed data: starts and polls the instance's own stream task; true
// once it has ended its start (with or without a voice).
bool SndSoundStreamStep(CSoundImp* sound);
void SndSoundDestroy(CSoundImp* sound);
void SndSoundOnHandleClosed(CSoundImp* sound);
void SndSoundDetachHandle(CSoundImp* sound);
void SndSoundSetPosition(CSoundImp* sound, const float position[3]);
void SndSoundSetGain(CSoundImp* sound, float gain);
float SndSoundLevel(CSoundImp* sound);
SndVoice* SndSoundVoice(CSoundImp* sound);
int32_t SndSoundTotalLevel(CSoundImp* sound);
bool SndSoundScripted(CSoundImp* sound);
HHandle SndSoundScript(CSoundImp* sound);  // its script context, or null
int32_t SndSoundGainMb(CSoundImp* sound);
// The data is a compiled script: the instance runs it in place of a voice.
void SndSoundAttachScript(CSoundImp* sound, HHandle code);
uint32_t SndSoundVirtual(CSoundImp* sound);
void SndSoundRecomputeLevel(CSoundImp* sound);

// Per-frame steps, in the order SndUpdate runs them.
void SndSoundsReapEnded();
void SndSoundsRunTimed();
void SndSoundsSelect3d();
void SndSoundsTickEnvelopes();
void SndSoundsPushReverb();

void SndSoundsRecomputeLevels();
void SndSoundsRecomputeCategory(uint32_t category);
void SndSoundsFadeVoices(uint32_t ms);
void SndSoundsDestroyAll();
void SndSoundsReset();
int32_t SndSoundsCountPlaying();  // may fall below 0 (virtual streams keep voices)
uint32_t SndSoundsCountStreamed();
uint32_t SndSoundsCountTimed();
bool SndSoundsEndCheckEmpty();
