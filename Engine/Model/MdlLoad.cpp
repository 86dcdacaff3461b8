/*
 * Loads model files into a cache of geometry and data records, each kept in an entry found by kind
 * and by name, ignoring case. ModelFileLoad finds or inserts the entries. For new ones it opens
 * the working stream through ModelFileOpen, which bloats an archive file's shipped stream on first
 * use. It opens that stream as a RIFF container and hands it to ModelLoadData and
 * ModelLoadGeometry. Loading data loads its animation files through ModelFileLoad in turn and
 * holds a reference on each. Released entries wait on s_release until ModelCacheSweep or
 * ModelCacheFlush destroys them.
 */
#include "MdlLoad.h"
#include "MdlTex.h"
#include "MdlCluster.h"
#include "MdlChunkLocal.h"
#include "MdlDecompBloat.h"
#include "File.h"
#include "Hash.h"
#include "Log.h"
#include "Mem.h"
#include "OsPath.h"
#include "Path.h"
#include "Str.h"
#include "Time.h"
#include "EdError.h"
#include <new>

// First word of chunks 4000 and 4001; any other value fails the load with kMdlLoadFormat.
constexpr uint32_t kFormat = 38;
// Size in characters of every name buffer here; Display and ResolveName write at most this many,
// terminator included.
constexpr uint32_t kMaxPath = 260;

// A cached record and how it is found and kept: the records are
// referenced by the instances that show them, parked for a second after the
// last reference goes and destroyed by the sweep unless used again.
struct ModelCacheEntry {
    // Hash link registered by Cache; the entry is in the hash from Insert until DestroyEntry.
    HashLink link;
    uint32_t kind;
    // Zero either before the first ModelCacheAddRef or while parked.
    uint32_t refs;
    // Heap copy owned by the entry; a geometry record's name points at it, so DestroyEntry frees
    // it after the content.
    wchar_t* name;
    void* content;  // ModelData or ModelGeometry
    // Release time plus kModelCacheGraceMs; valid only while parked.
    uint32_t releaseTime;
    // Linked only while parked on s_release; ModelCacheAddRef unlinks it.
    ListLink releaseLink;
};

namespace {

using CacheEntry = ModelCacheEntry;

Hash<CacheEntry> s_cache;
bool s_cacheReady;
// ModelCacheSweep stops at the first unexpired entry, so it relies on this order.
List s_release{LIST_OFFSET(ModelCacheEntry, releaseLink)};  // by release time, oldest first
// Only stored and returned in this file.
uint32_t s_keep;

// Every use of the hash goes through here, so it is set up on first use whichever function runs
// first.
Hash<CacheEntry>* Cache() {
    if (!s_cacheReady) {
        HashInit(&s_cache, HASH_OFFSET(CacheEntry, link));
        s_cacheReady = true;
    }
    return &s_cache;
}

// The kind is compared too, so a data entry and a geometry entry of the same name share a hash but
// stay apart.
CacheEntry* Find(uint32_t kind, const wchar_t* name) {
    return static_cast<CacheEntry*>(HashFind(Cache(), StrHashNoCaseW(name), [&](const void* element) {
        const CacheEntry* e = static_cast<const CacheEntry*>(element);
        return e->kind == kind && !StrCompareNoCaseW(e->name, name);
    }));
}

// The block is zeroed, so refs and releaseTime start at 0 and the entry is unparked. No duplicate
// check: callers run Find first. The name is copied as length + 1 two-byte units, so "a.mdl" (5
// characters) copies 12 bytes.
CacheEntry* Insert(uint32_t kind, const wchar_t* name) {
    auto* e = static_cast<CacheEntry*>(MEM_ALLOC(sizeof(CacheEntry), kMemZero));
    e->kind = kind;
    ListLinkConstruct(&e->releaseLink, LIST_OFFSET(ModelCacheEntry, releaseLink));
    uint32_t length = 0;
    while (name[length])
        ++length;
    e->name = static_cast<wchar_t*>(MEM_ALLOC_COPY(name, 2 * (length + 1), 0));
    // Any kind other than kMdlEntryData builds a geometry record.
    if (kind == kMdlEntryData)
        e->content = new (MEM_ALLOC(sizeof(ModelData), 0)) ModelData();
    else
        e->content = new (MEM_ALLOC(sizeof(ModelGeometry), 0)) ModelGeometry();
    // Both records point back at their entry; ModelLoadData uses this to add references to
    // animation files.
    if (kind == kMdlEntryGeometry) {
        static_cast<ModelGeometry*>(e->content)->name = e->name;
        static_cast<ModelGeometry*>(e->content)->cacheEntry = e;
    } else {
        static_cast<ModelData*>(e->content)->cacheEntry = e;
    }
    HashInsert(Cache(), e, StrHashNoCaseW(name));
    return e;
}

void Display(const wchar_t* name, wchar_t* out) { ModelDisplayName(name, out, kMaxPath); }

// A name found in a model's own lists, used as a path: only other archive
// entries for a model from the archive; for a model on the disk, a relative
// path that stays inside the model's folder.
bool ResolveName(const wchar_t* model, const wchar_t* name, wchar_t* out) {
    // A file-id name is copied as is, cut to kMaxPath - 1 characters.
    if (FileNameToId(name)) {
        uint32_t i = 0;
        for (; name[i] && i + 1 < kMaxPath; ++i)
            out[i] = name[i];
        out[i] = 0;
        return true;
    }
    // A model from the archive may name only other archive entries.
    if (FileNameToId(model))
        return false;
    // Refuses absolute, drive-letter and rooted names.
    if (!PathIsRelative(name) || (name[0] && name[1] == L':') || name[0] == L'\\' || name[0] == L'/')
        return false;
    // Splits on either slash; any component that is exactly ".." refuses the name, so "sub/../x"
    // is refused but "..x" is kept.
    for (const wchar_t* p = name; *p;) {
        const wchar_t* end = p;
        while (*end && *end != L'\\' && *end != L'/')
            ++end;
        if (end - p == 2 && p[0] == L'.' && p[1] == L'.')
            return false;
        p = *end ? end + 1 : end;
    }
    wchar_t folder[kMaxPath];
    PathGetDirectory(folder, model, kMaxPath);
    // A model with no folder joins the name to an empty directory.
    if (!folder[0]) {
        PathJoin(out, L"", name, kMaxPath);
        return true;
    }
    PathJoin(out, folder, name, kMaxPath);
    return true;
}

void SetDefaultBounds(ModelData* d) {
    for (auto& slot : d->bounds) {
        slot[0] = 36.0f;
        slot[1] = 72.0f;
        slot[2] = 0.0f;
    }
}

// A failed load leaves the entry in the cache holding an emptied record.
void ReleaseEntryData(ModelData* d) {
    ModelDataDestroy(d);
    SetDefaultBounds(d);
}

// Whether the model is too small to profit from an impostor.
void ApplyImpostorRule(ModelGeometry* g, ModelData* d) {
    // Runs only when the impostor flag is set, and can only clear it.
    if (!(d->flags & kMdlDataImpostor))
        return;
    // Adds word 3 of each geoset header.
    uint64_t indices = 0;
    for (const IMdl::CGeoset& geo : g->geosets)
        indices += geo.head[3];
    uint64_t parts = uint64_t(g->geosets.Count()) + g->emitterCount + g->boltCount + g->streakGroups +
                     g->collision.Count();
    float spread = d->bounds[0][1] - d->bounds[0][2];
    if (spread < 0)
        spread = -spread;
    // The flag stays when there are more than 299 indices or more than one part, and the spread is
    // at least 2. One geoset with 300 indices and a spread of 72 keeps it. A lone geoset with 200
    // indices has parts = 1 and clears it.
    if (!((indices > 299 || parts > 1) && spread >= 2))
        d->flags &= ~kMdlDataImpostor;
}

// Reads the whole file, and only RIFF kinds 2 and 5 pass. The container borrows data, so data must
// outlive it. On failure *data may still be set, and the caller frees it.
bool OpenContainer(HFile file, const wchar_t* display, const void** data, HRiff* riff) {
    uint32_t size = 0;
    *data = FileReadAll(file, &size);
    *riff = nullptr;
    uint32_t kind = *data ? RiffIdentify(size, *data) : 0;
    if (kind != 2 && kind != 5) {
        LogPrintfA(2, "Model: invalid model file '%S'", display);
        return false;
    }
    *riff = RiffOpen(kRiffBorrowed | kRiffWritable, size, *data);
    return *riff != nullptr;
}

}  // namespace

// For a file id: open stream 2. If it is absent and bloating is allowed, bloat it from shipped
// stream 0 and open it again. A disk path is opened as is. With kMdlOpenNoBloat a failure returns
// null without logging.
HFile ModelFileOpen(const wchar_t* name, uint32_t flags) {
    uint32_t openFlags = flags & kFileRead;
    uint32_t id = FileNameToId(name);
    uint32_t error = 0;
    HFile file = nullptr;
    if (id) {
        file = FileOpenArchiveId(0, id, kMdlStreamBloatedModel, openFlags, &error);
        if (file || (flags & kMdlOpenNoBloat))
            return file;
        // The shipped stream is always opened for reading, whatever the caller passed.
        HFile shipped = FileOpenArchiveId(0, id, 0, openFlags | kFileRead, &error);
        if (shipped) {
            uint32_t size = 0;
            const void* data = FileReadAll(shipped, &size);
            if (data && size)
                ModelBloatFile(id, size, data, nullptr);
            if (data)
                FileFreeData(shipped, data);
            HandleClose(shipped);
            file = FileOpenArchiveId(0, id, kMdlStreamBloatedModel, openFlags, &error);
        }
    } else {
        file = FileOpen(name, openFlags, &error);
        if (file || (flags & kMdlOpenNoBloat))
            return file;
    }
    if (!file) {
        wchar_t display[kMaxPath];
        Display(name, display);
        LogPrintfA(2, "Model: file '%S' could not be opened (%u)", display, error);
    }
    return file;
}

// The name lists are read before the chunk, because ModelReadGeometry needs the textures. With no
// 4000 chunk the result is 0 and only the lists are filled.
int ModelLoadGeometry(ModelGeometry* g, const wchar_t* name, HRiff riff) {
    ModelReadStringList(riff, 4005, &g->textures.count, &g->textures.strings);
    ModelReadStringList(riff, 4013, &g->materialFiles.count, &g->materialFiles.strings);
    uint32_t size = 0;
    const void* chunk = RiffFindChunk(riff, 4000, &size);
    int code = 0;
    if (chunk) {
        code = size < 4 || MdlGet32(static_cast<const uint8_t*>(chunk)) != kFormat ? kMdlLoadFormat
                                                                                   : ModelReadGeometry(g, chunk, size);
        RiffReleaseChunk(riff, 4000);
    }
    if (code) {
        wchar_t display[kMaxPath];
        Display(name, display);
        LogPrintfA(2, "Model: load failed on '%S' (%u)", display, code);
        ModelGeometryDestroy(g);
    }
    // Set even when the load failed.
    if (!FileNameToId(name))
        g->flags |= kMdlGeoDiskPath;
    return code;
}

bool ModelResolveName(const wchar_t* model, const wchar_t* name, wchar_t* out) {
    return ResolveName(model, name, out);
}

// animEntries is sized to the animation names and nulled, so a failure before they load leaves
// nothing to release.
int ModelLoadData(ModelData* d, const wchar_t* name, HRiff riff) {
    ModelReadStringList(riff, 4006, &d->names.count, &d->names.strings);
    ModelReadStringList(riff, 4008, &d->animFiles.count, &d->animFiles.strings);
    d->animEntries.Make(d->animFiles.count);
    for (ModelData*& slot : d->animEntries)
        slot = nullptr;
    ModelReadStringList(riff, 4014, &d->otherNames.count, &d->otherNames.strings);
    uint32_t size = 0;
    const void* chunk = RiffFindChunk(riff, 4001, &size);
    if (!chunk)
        return 0;
    int code = size < 4 || MdlGet32(static_cast<const uint8_t*>(chunk)) != kFormat ? kMdlLoadFormat
                                                                                    : ModelReadData(d, chunk, size);
    RiffReleaseChunk(riff, 4001);
    wchar_t display[kMaxPath];
    Display(name, display);
    if (code) {
        LogPrintfA(2, "Model: load failed on '%S' (%u)", display, code);
        ReleaseEntryData(d);
        return code;
    }
    // Each animation file is loaded as data only, through the cache. A refused name, a missing
    // file, no sequences or a different track count fails the whole model.
    for (uint32_t k = 0; k < d->animFiles.count; ++k) {
        wchar_t path[kMaxPath];
        ModelData* anim = nullptr;
        if (ResolveName(name, d->animFiles.strings[k], path))
            ModelFileLoad(path, nullptr, &anim, nullptr);
        else
            LogPrintfA(2, "ModelLoadData(): animation file '%S' of '%S' refused", d->animFiles.strings[k], display);
        // The pose reads the same bone of every source: the skeletons match.
        if (!anim || anim->sequences.Empty() || anim->tracks.Count() != d->tracks.Count()) {
            wchar_t shown[kMaxPath];
            Display(d->animFiles.strings[k], shown);
            LogPrintfA(2, "Model: load failed on '%S' (%u)", shown, 2);
            ReleaseEntryData(d);
            return kMdlLoadTrailing;
        }
        // Stored without a reference. References are added only after every file passed, so a
        // failure partway takes none.
        d->animEntries[k] = anim;
    }
    // Each animation file is held once more by the model that uses it.
    for (ModelData* anim : d->animEntries)
        if (anim->cacheEntry)
            ModelCacheAddRef(anim->cacheEntry);
    return 0;
}

// Entries already cached are returned as they are; only the ones inserted here are read. If
// opening fails, the new entries stay in the cache empty.
void ModelFileLoad(const wchar_t* name, ModelGeometry** geometry, ModelData** data, HFile* file) {
    CacheEntry* geo = nullptr;
    CacheEntry* dat = nullptr;
    bool loadGeometry = false, loadData = false;
    if (geometry) {
        geo = Find(kMdlEntryGeometry, name);
        if (!geo) {
            geo = Insert(kMdlEntryGeometry, name);
            loadGeometry = true;
        }
        *geometry = static_cast<ModelGeometry*>(geo->content);
    }
    if (data) {
        dat = Find(kMdlEntryData, name);
        if (!dat) {
            dat = Insert(kMdlEntryData, name);
            loadData = true;
        }
        *data = static_cast<ModelData*>(dat->content);
    }
    if (file)
        *file = nullptr;
    if (!loadGeometry && !loadData)
        return;
    wchar_t display[kMaxPath];
    Display(name, display);
    HFile stream = ModelFileOpen(name, kFileRead);
    if (!stream)
        return;
    const void* bytes = nullptr;
    HRiff riff = nullptr;
    if (OpenContainer(stream, display, &bytes, &riff)) {
        // A data load failure gets one rebloat and one retry. For an archive id the shipped stream
        // is bloated again and stream 2 reopened. For a disk path the same stream is opened again.
        // A second failure is not retried.
        if (loadData && ModelLoadData(static_cast<ModelData*>(dat->content), name, riff)) {
            LogPrintfA(1, "Model: rebloating '%S'", display);
            HandleClose(riff);
            riff = nullptr;
            FileFreeData(stream, bytes);
            bytes = nullptr;
            uint32_t id = FileNameToId(name);
            if (id) {
                HFile shipped = FileOpenArchiveId(0, id, 0, kFileRead, nullptr);
                if (shipped) {
                    uint32_t size = 0;
                    const void* data0 = FileReadAll(shipped, &size);
                    if (data0 && size)
                        ModelBloatFile(id, size, data0, nullptr);
                    if (data0)
                        FileFreeData(shipped, data0);
                    HandleClose(shipped);
                }
                // The stream was rewritten: read it afresh.
                HandleClose(stream);
                stream = FileOpenArchiveId(0, id, kMdlStreamBloatedModel, kFileRead, nullptr);
            }
            if (stream && OpenContainer(stream, display, &bytes, &riff))
                ModelLoadData(static_cast<ModelData*>(dat->content), name, riff);
        }
        // If the second container could not be opened, riff is null and the geometry stays empty.
        if (loadGeometry && riff)
            ModelLoadGeometry(static_cast<ModelGeometry*>(geo->content), name, riff);
        // The impostor rule needs both records, so it runs only when this call loaded both.
        if (loadGeometry && loadData)
            ApplyImpostorRule(static_cast<ModelGeometry*>(geo->content), static_cast<ModelData*>(dat->content));
    }
    if (riff)
        HandleClose(riff);
    if (stream && bytes)
        FileFreeData(stream, bytes);
    // The caller gets the current stream, which may be the one reopened after the rebloat.
    if (file)
        *file = stream;
    else if (stream)
        HandleClose(stream);
}

bool ModelCacheContains(uint32_t kind, const wchar_t* name) { return Find(kind, name) != nullptr; }

namespace {

// Requires no references. The animation files it held are released with destroyNow 0, so they are
// parked rather than destroyed here. Placement-built content is destroyed explicitly before its
// memory is freed.
void DestroyEntry(CacheEntry* e) {
    ASSERT(e->refs == 0);
    HashRemove(Cache(), e);
    ListUnlink(&e->releaseLink);
    if (e->kind == kMdlEntryData) {
        auto* d = static_cast<ModelData*>(e->content);
        // The animation files this one held go the usual way.
        for (ModelData* anim : d->animEntries)
            if (anim && anim->cacheEntry)
                ModelCacheRelease(anim->cacheEntry, 0);
        ModelDataDestroy(d);
        d->~ModelData();
    } else {
        auto* g = static_cast<ModelGeometry*>(e->content);
        ModelGeometryDestroy(g);
        g->~ModelGeometry();
    }
    MemFree(e->content);
    MemFree(e->name);
    MemFree(e);
}

}  // namespace

ModelCacheEntry* ModelCacheFind(uint32_t kind, const wchar_t* name) { return Find(kind, name); }

uint32_t ModelCacheRefCount(const ModelCacheEntry* e) {
    ASSERT(e);
    return e->refs;
}

bool ModelCacheIsParked(const ModelCacheEntry* e) {
    ASSERT(e);
    return ListLinkIsLinked(&e->releaseLink);
}

// Taking back a parked entry cancels its pending destruction.
void ModelCacheAddRef(ModelCacheEntry* e) {
    ASSERT(e);
    ListUnlink(&e->releaseLink);
    ++e->refs;
}

// For example, refs 2 returns 1 and does nothing else. Only a count that reaches 0 destroys or
// parks the entry.
uint32_t ModelCacheRelease(ModelCacheEntry* e, uint32_t destroyNow) {
    ASSERT(e && e->refs);
    if (--e->refs)
        return e->refs;
    ASSERT(!ListLinkIsLinked(&e->releaseLink));
    if (destroyNow) {
        DestroyEntry(e);
        return 0;
    }
    e->releaseTime = TimeGetMs() + kModelCacheGraceMs;
    ListInsert(&s_release, e, kListBefore, nullptr);
    return 0;
}

void ModelCacheSweep() {
    const uint32_t now = TimeGetMs();
    while (auto* e = ListFirstAs<ModelCacheEntry>(&s_release)) {
        // The signed difference survives the clock wrapping. A releaseTime of 0xFFFFFF00 with now
        // at 0x00000010 gives 0x110, which is positive, so the entry is destroyed. An entry
        // expires only once now is strictly past its releaseTime.
        if (int32_t(now - e->releaseTime) <= 0)
            break;
        DestroyEntry(e);
    }
}

void ModelCacheSetKeep(uint32_t keep) { s_keep = keep; }
uint32_t ModelCacheGetKeep() { return s_keep; }

void ModelCacheFlush() {
    // Parked entries, then those nobody ever took (a destroyed model data
    // parks its animation files, hence the repeat); referenced ones stay.
    for (bool again = true; again;) {
        again = false;
        while (auto* e = ListFirstAs<ModelCacheEntry>(&s_release))
            DestroyEntry(e);
        // The walk stops after each destroy and the outer loop repeats. Entries parked by that
        // destroy are therefore cleared before the hash is walked again from its first entry.
        for (CacheEntry* e = static_cast<CacheEntry*>(HashFirst(Cache())); e;) {
            auto* next = static_cast<CacheEntry*>(HashNext(Cache(), e));
            if (e->refs == 0) {
                DestroyEntry(e);
                again = true;
                break;
            }
            e = next;
        }
    }
    // The material code's shared resources go with the last model.
    MdlTexFreeDefaults();
    MdlEffectTableClear(MdlEffectTableGet(kMdlEffectTableById));
    MdlEffectTableClear(MdlEffectTableGet(kMdlEffectTableByPath));
    MdlMaterialSetPurgeAll();
}

void ModelShutdown() {
    ModelPreloadClear();
    ModelCacheFlush();
}
