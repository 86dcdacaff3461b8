#include "SndLocal.h"
#include "SndDecode.h"
#include "SndFilter.h"
#include "SndScript.h"
#include "SndTest.h"
#include "EdError.h"
#include "File.h"
#include "Hash.h"
#include "Log.h"
#include "Mem.h"
#include "Pool.h"
#include "Riff.h"
#include "Str.h"
#include <new>

// One entry per sound file and device-buffer kind: the file is read once and
// becomes a decoded voice that instances duplicate, a stream that each
// instance decodes for itself, or a compiled sound script. Decoded bytes
// count against a budget from the machine's memory; idle entries beyond it
// go oldest first. Main thread only.

constexpr uint32_t kNameChars = 260;
constexpr uint32_t kKeyFlags = kSndFlag3d | kSndFlagPitch | kSndFlagPan;  // the device buffer's capabilities
constexpr uint32_t kScriptFileType = 8;

struct CSndCacheImp {
    HashLink tableLink;
    List instances;  // of CSoundImp
    ListLink loadingLink;
    ListLink idleLink;
    HFile file;
    uint32_t usable;  // cleared when the file will not open or decodes to nothing
    SndWaveFormat format;
    uint32_t flags;  // of the first request
    SndVoice* voice;
    uint32_t bytes;  // counted against the budget
    // The compiled sound script, shared by the contexts of its instances;
    // 0 for any other sound.
    HSndScriptCode script;
    const void* fileData;  // while it decodes
    uint32_t fileSize;
    uint32_t decodedBytes;
    HDecodeTask task;
    CSndFilter* filter;
    float level;
    // Tests only: the entry stands for silence of a known format (see
    // SndTestSetStandInData) and reads no file.
    uint32_t standInBytes;
    wchar_t name[kNameChars];
};

namespace {

Pool s_pool;
Hash<CSndCacheImp> s_table;
bool s_tableReady = false;
List s_loading(LIST_OFFSET(CSndCacheImp, loadingLink));
List s_idle(LIST_OFFSET(CSndCacheImp, idleLink));
uint32_t s_bytesInUse = 0;
uint32_t s_budget = 16u << 20;
bool s_standIn = false;

void EnsureTable() {
    if (s_tableReady)
        return;
    s_table.Init(HASH_OFFSET(CSndCacheImp, tableLink), 8, 1024);
    s_tableReady = true;
}

void CountBytes(CSndCacheImp* e, uint32_t bytes) {
    e->bytes += bytes;
    s_bytesInUse += bytes;
}

void GiveBackBytes(CSndCacheImp* e, uint32_t bytes) {
    ASSERT(bytes <= e->bytes && bytes <= s_bytesInUse);
    e->bytes -= bytes;
    s_bytesInUse -= bytes;
}

void LogNotFound(const wchar_t* name) {
    if (uint32_t id = FileNameToId(name))
        LogPrintfA(2, "Sound '%#08x' not found", id);
    else
        LogPrintfA(2, "Sound '%S' not found", name);
}

void FreeFileData(CSndCacheImp* e) {
    if (!e->fileData)
        return;
    ASSERT(e->file);
    FileFreeData(e->file, e->fileData);
    e->fileData = nullptr;
    e->fileSize = 0;
}

CSndCacheImp* Open(const wchar_t* name, uint32_t keyHash, uint32_t flags) {
    void* block = PoolAlloc(&s_pool, sizeof(CSndCacheImp), "CSndCacheImp");
    auto* e = new (block) CSndCacheImp{};
    SndSoundInitDataList(&e->instances);
    ListLinkConstruct(&e->loadingLink, LIST_OFFSET(CSndCacheImp, loadingLink));
    ListLinkConstruct(&e->idleLink, LIST_OFFSET(CSndCacheImp, idleLink));
    e->usable = 1;
    e->flags = flags;
    StrCopyW(e->name, name, kNameChars);
    s_table.Insert(e, keyHash);
    SndWaveFormat format;
    uint32_t bytes;
    if (s_standIn && SndTestStandInFormat(name, &format, &bytes)) {
        e->format = format;
        e->standInBytes = bytes;
    } else {
        uint32_t error = 0;
        e->file = FileOpen(e->name, kFileRead, &error);
        if (!e->file) {
            LogNotFound(e->name);
            e->usable = 0;
        }
    }
    ListInsert(&s_loading, e, kListBefore, nullptr);
    return e;
}

// Quiet one-shot sounds are skipped while they could not be heard or while
// too many whole-sound decodes wait; what carries the scene always loads.
bool MayLoadNow(const CSndCacheImp* e) {
    uint32_t flags = e->flags;
    if (flags & (kSndFlagLoop | kSndFlagTimedLoop))
        return true;
    uint32_t category = flags & kSndFlagCategoryMask;
    if (category == kSndCatMusic || category == kSndCatDialog)
        return true;
    if (category < kSndCategoryCount && SndGetCategoryVolume(category) < 0.01f)
        return false;
    return SndDecodeCountWhole() < SndGetQualityRecord()->pendingDecodes;
}

// The loading stage. False while the entry waits for its file or its
// decode.
bool Load(CSndCacheImp* e) {
    if (e->standInBytes) {
        e->voice = SndCurrentDevice()->CreateSound(e->flags, &e->format, e->standInBytes, nullptr);
        e->usable = e->voice != nullptr;
        if (e->voice)
            CountBytes(e, e->standInBytes);
        return true;
    }
    if (!e->task) {
        if (!e->file) {
            e->usable = 0;
            return true;
        }
        if (!FileIsReady(e->file))
            return false;
        uint32_t size = 0;
        const void* data = FileReadAll(e->file, &size);
        if (!data || !size) {
            // An empty file (or an archive stream that failed its check)
            // has nothing to decode.
            if (data)
                FileFreeData(e->file, data);
            LogNotFound(e->name);
            e->usable = 0;
            return true;
        }
        if (RiffIdentify(size, data) == kScriptFileType) {
            HRiff riff = RiffOpen(0, size, data);
            if (riff)
                e->script = SndScriptCodeCreate(e->name, riff);
            HandleCloseIfSet(riff);
            CountBytes(e, size);
            FileFreeData(e->file, data);
            if (!e->script)
                e->usable = 0;
            return true;
        }
        if (!MayLoadNow(e)) {
            // The file is read again by a later request.
            FileFreeData(e->file, data);
            return true;
        }
        e->fileData = data;
        e->fileSize = size;
        if ((e->flags & kSndFlagMetering) && !e->filter)
            e->filter = SndFilterCreate(0);
        if (SndCanStream(data, size, e->flags)) {
            e->flags |= kSndFlagStreamed;
            return true;
        }
        e->task = SndDecodeTaskCreate(e->file, data, size, e->flags, e->filter);
    }
    SndVoice* voice = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format{};
    if (!SndDecodePoll(&e->task, &voice, &bytes, &format))
        return false;
    e->voice = voice;
    e->usable = voice != nullptr;
    if (voice) {
        e->format = format;
        e->decodedBytes = bytes;
        CountBytes(e, bytes);
    }
    FreeFileData(e);
    return true;
}

void Progress(CSndCacheImp* e) {
    bool waiting = false;
    if (!e->voice && !e->script && !(e->flags & kSndFlagStreamed) && e->usable)
        waiting = !Load(e);
    if (!waiting) {
        // Starting one instance may end another (the hard cap): look again
        // from the front after each. Every instance dealt with either holds
        // a voice, is virtual or is gone.
        for (bool again = true; again;) {
            again = false;
            for (auto* s = static_cast<CSoundImp*>(ListFirst(&e->instances)); s;
                 s = static_cast<CSoundImp*>(ListNext(&e->instances, s))) {
                if (SndSoundVoice(s) || SndSoundScripted(s) || SndSoundVirtual(s))
                    continue;
                if (e->flags & kSndFlagStreamed) {
                    // Each instance decodes its own stream: it starts once
                    // its task has opened.
                    if (!SndSoundStreamStep(s)) {
                        waiting = true;
                        continue;
                    }
                    SndSoundStart(s);
                } else if (e->script) {
                    SndSoundAttachScript(s, e->script);
                } else {
                    SndSoundStart(s);  // destroys the instance when it fails
                }
                again = true;
                break;
            }
        }
    }
    // An entry that stopped early must come back, wherever it stood.
    if (waiting) {
        if (!ListIsLinked(&s_loading, e))
            ListInsert(&s_loading, e, kListBefore, nullptr);
    } else {
        ListUnlink(&e->loadingLink);
    }
    if (e->filter)
        SndFilterChainReset(e->filter);
}

void Destroy(CSndCacheImp* e) {
    ASSERT(ListEmpty(&e->instances));
    if (e->voice)
        SndCurrentDevice()->ReleaseSound(e->voice);
    e->voice = nullptr;
    GiveBackBytes(e, e->bytes);
    // The task holds the file data: it goes first.
    HandleCloseIfSet(e->task);
    FreeFileData(e);
    HandleCloseIfSet(e->script);
    HandleCloseIfSet(e->file);
    if (e->filter)
        SndFilterRelease(e->filter);
    ListUnlink(&e->idleLink);
    ListUnlink(&e->loadingLink);
    s_table.Remove(e);
    e->~CSndCacheImp();
    PoolFree(&s_pool, e);
}

}  // namespace

uint32_t SndCacheBudgetFor(uint32_t physicalMiB) {
    if (physicalMiB < 272)
        return 16u << 20;
    if (physicalMiB < 400)
        return 32u << 20;
    return 64u << 20;
}

void SndCacheInit() {
    MemStatus status{};
    MemGetStatus(&status);
    s_budget = SndCacheBudgetFor(status.totalPhysical);
}

void SndCacheCreateSound(const wchar_t* name, CSoundHandle* handle, const SndPlayParams* params, uint32_t flags) {
    ASSERT(name && params);
    EnsureTable();
    wchar_t key[kNameChars];
    StrCopyW(key, name, kNameChars);
    uint32_t hash = StrHashNoCaseW(key);
    uint32_t capabilities = flags & kKeyFlags;
    CSndCacheImp* e = s_table.Find(hash, [&](CSndCacheImp* c) {
        return (c->flags & kKeyFlags) == capabilities && !StrCompareNoCaseW(c->name, key);
    });
    if (!e)
        e = Open(key, hash, flags);
    else if ((flags & kSndFlagUnique) && !ListEmpty(&e->instances))
        return;
    SndSoundCreate(e, handle, params, flags);
    Progress(e);
}

void SndCachePump() {
    // Entries that stay waiting go to the tail: stop at the first one seen
    // again so that each entry progresses once.
    CSndCacheImp* stop = nullptr;
    while (auto* e = ListFirstAs<CSndCacheImp>(&s_loading)) {
        if (e == stop)
            break;
        ListInsert(&s_loading, e, kListBefore, nullptr);
        Progress(e);
        if (!stop && ListIsLinked(&s_loading, e))
            stop = e;
    }
}

void SndCacheTrim() {
    while (s_bytesInUse >= s_budget) {
        auto* e = ListFirstAs<CSndCacheImp>(&s_idle);
        if (!e)
            break;
        Destroy(e);
    }
}

void SndCacheDropVoices() {
    if (!s_tableReady)
        return;
    for (CSndCacheImp* e = s_table.First(); e;) {
        CSndCacheImp* next = s_table.Next(e);
        if (!e->script)
            Destroy(e);
        e = next;
    }
}

void SndCacheDestroyAll() {
    if (!s_tableReady)
        return;
    while (CSndCacheImp* e = s_table.First())
        Destroy(e);
    ASSERT(ListEmpty(&s_loading) && ListEmpty(&s_idle));
    ASSERT(!s_bytesInUse);
    PoolFreeAll(&s_pool);
}

void SndCacheAttach(CSndCacheImp* e, CSoundImp* sound) {
    ListInsert(&e->instances, sound, kListBefore, nullptr);
    ListUnlink(&e->idleLink);
}

void SndCacheDetach(CSndCacheImp* e, CSoundImp* sound) {
    ListUnlinkElement(&e->instances, sound);
    if (ListEmpty(&e->instances))
        ListInsert(&s_idle, e, kListBefore, nullptr);
}

const SndWaveFormat* SndDataFormat(const CSndCacheImp* e) { return &e->format; }

SndVoice* SndDataDuplicateVoice(CSndCacheImp* e, uint32_t) {
    ASSERT(!(e->flags & kSndFlagStreamed));
    if (!e->usable || !e->voice)
        return nullptr;
    ISndDevice* device = SndCurrentDevice();
    SndVoice* copy = device->DuplicateSound(e->voice);
    if (!copy) {
        // Out of device buffers: drop ours too, so that a later request
        // decodes the file again into a fresh one.
        device->ReleaseSound(e->voice);
        e->voice = nullptr;
        GiveBackBytes(e, e->bytes);
    }
    return copy;
}

float SndDataLevel(const CSndCacheImp* e) { return e->level; }

void SndDataMeter(CSndCacheImp* e, uint32_t ms) {
    if (!e->filter)
        return;
    SndFilterChainSetStep(e->filter, ms);
    e->filter->GetValue(&e->level);
}

bool SndDataIsScript(const CSndCacheImp* e) { return e->script != nullptr; }

HHandle SndDataStartStream(CSndCacheImp* e, uint32_t flags) {
    ASSERT(e->fileData);
    return SndDecodeTaskCreate(e->file, e->fileData, e->fileSize, flags, e->filter);
}

void SndDataCountStream(CSndCacheImp* e, uint32_t bytes, const SndWaveFormat* format) {
    e->format = *format;
    CountBytes(e, bytes);
}

void SndDataGiveBackStream(CSndCacheImp* e, uint32_t bytes) { GiveBackBytes(e, bytes); }

void SndTestSetStandInData(bool on) { s_standIn = on; }
uint32_t SndTestCacheBytes() { return s_bytesInUse; }
uint32_t SndTestCacheBudget() { return s_budget; }
void SndTestCacheSetBudget(uint32_t bytes) { s_budget = bytes; }

uint32_t SndTestCacheCount() {
    uint32_t n = 0;
    if (s_tableReady) {
        for (CSndCacheImp* e = s_table.First(); e; e = s_table.Next(e))
            ++n;
    }
    return n;
}

bool SndTestCacheFind(const wchar_t* name, uint32_t flags, SndTestCacheEntry* out) {
    if (!s_tableReady)
        return false;
    for (CSndCacheImp* e = s_table.First(); e; e = s_table.Next(e)) {
        if ((e->flags & kKeyFlags) != (flags & kKeyFlags) || StrCompareNoCaseW(e->name, name))
            continue;
        if (out) {
            out->usable = e->usable;
            out->hasVoice = e->voice != nullptr;
            out->isScript = e->script != nullptr;
            out->loading = ListIsLinked(&s_loading, e);
            out->fileData = e->fileData != nullptr;
            out->bytes = e->bytes;
            uint32_t n = 0;
            for (void* s = ListFirst(&e->instances); s; s = ListNext(&e->instances, s))
                ++n;
            out->instances = n;
        }
        return true;
    }
    return false;
}
