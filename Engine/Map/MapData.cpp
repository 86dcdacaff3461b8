/*
 * Holds the table of map chunk kinds, each row a kind's create, destroy, import and bloat
 * functions plus its name. It also holds the per-context lists that say which kinds a map of that
 * context has, in what order, and in which form its chunks are stored. MapFileLoad walks a
 * context's list over a riff file, importing each kind's chunk or creating the kind when the chunk
 * is absent, and on failure it undoes the kinds already built in reverse. MapCreateDefault creates
 * every kind and MapDestroy tears them down last first. MapFileBloat rewrites a file's chunks from
 * one form into the next form up and carries their dependency lists along.
 */
#include "MapData.h"
#include "Coll.h"
#include "CubeMap.h"
#include "Env.h"
#include "File.h"
#include "Loc.h"
#include "Log.h"
#include "MapLight.h"
#include "MapLocal.h"
#include "MapOverlay.h"
#include "MapParams.h"
#include "MapPath.h"
#include "MapVis.h"
#include "Occluders.h"
#include "Shr.h"
#include "SoundApi.h"
#include "St.h"
#include "PathBuild.h"
#include "PathChunk.h"
#include "Pe.h"
#include "Props.h"
#include "Mem.h"
#include "Riff.h"
#include "Str.h"
#include "Trn.h"
#include "Water.h"
#include "Zn.h"
#include <iterator>

// Accepts the header chunk when its first two u32 are the signature and the expected version; the
// words are copied out first, so the bytes need no alignment.
static uint32_t HeaderImport(uint32_t, const wchar_t*, uint32_t, uint32_t, uint32_t size, const uint8_t* data,
                             const wchar_t*, MsProgress*, MapRecord*) {
    uint32_t words[2];
    if (size < sizeof(words)) {
        LogPrintfA(2, "MapFileLoad(): header of %u bytes", size);
        return 0;
    }
    MemCopy(words, data, sizeof(words));
    if (words[0] != kMapHeaderSignature) {
        LogPrintfA(2, "MapFileLoad(): header signature %#x", words[0]);
        return 0;
    }
    if (words[1] != kMapHeaderVersion) {
        LogPrintfA(2, "Map incorrect header version (found %u, expected %u)", words[1], kMapHeaderVersion);
        return 0;
    }
    return 1;
}

// Indexed by kind number, so a row's position is its kind id. A null create makes an absent chunk
// fail as missing, a null bloat makes MapFileBloat copy the chunk's bytes unchanged, and a null
// destroy leaves nothing to undo.
static const MapChunkKindOps kKinds[] = {
    {nullptr, nullptr, HeaderImport, nullptr, L"Header"},
    {nullptr, nullptr, nullptr, nullptr, L"Editor (old)"},
    {TrnKindCreate, TrnKindDestroy, TrnKindImport, TrnKindBloat, L"Terrain"},
    {ZnKindCreate, ZnKindDestroy, ZnKindImport, ZnKindBloat, L"Zones"},
    {PropsKindCreate, PropsKindDestroy, PropsKindImport, PropsKindBloat, L"Props"},
    {nullptr, nullptr, nullptr, nullptr, L"Obsolete (1)"},
    {MapWaterKindCreate, MapWaterKindDestroy, MapWaterKindImport, nullptr, L"Water"},
    {MapMissionKindCreate, nullptr, MapMissionKindImport, nullptr, L"Mission"},
    {PathKindCreate, PathKindDestroy, PathKindImport, PathKindBloat, L"Path"},
    {EnvKindCreate, EnvKindDestroy, EnvKindImport, nullptr, L"Environment"},
    {LocKindCreate, LocKindDestroy, LocKindImport, LocKindBloat, L"Locations"},
    {nullptr, nullptr, nullptr, nullptr, L"Obsolete (2)"},
    {MapParamsKindCreate, nullptr, MapParamsKindImport, MapParamsKindBloat, L"Map Parameters"},
    {nullptr, nullptr, nullptr, nullptr, L"Editor"},
    {CollKindCreate, CollKindDestroy, CollKindImport, CollKindBloat, L"Collision"},
    {MapLightKindCreate, MapLightKindDestroy, MapLightKindImport, nullptr, L"Light"},
    {ShrKindCreate, ShrKindDestroy, ShrKindImport, nullptr, L"Shore"},
    {StKindCreate, StKindDestroy, StKindImport, StKindBloat, L"Sight"},
    {SoundKindCreate, SoundKindDestroy, SoundKindImport, nullptr, L"Sound"},
    {CubeMapKindCreate, CubeMapKindDestroy, CubeMapKindImport, nullptr, L"CubeMap"},
    {MapVisDataKindCreate, MapVisDataKindDestroy, MapVisDataKindImport, nullptr, L"VisData"},
    {OccludersKindCreate, OccludersKindDestroy, OccludersKindImport, nullptr, L"Occluders"},
    {PeKindCreate, PeKindDestroy, PeKindImport, PeKindBloat, L"PathEngine"},
};
static_assert(std::size(kKinds) == kMapKindCount);

// Rows a test has put in place of the built-in ones.
static const MapChunkKindOps* s_testKinds[kMapKindCount];

// Entries are {kind, flags} in load order. Header comes first, then Map Parameters (kind 12),
// because kinds created later take their size from the parameters' rectangle.
static const MapContextEntry kClientKinds[] = {
    {0, 0}, {12, 0}, {4, 0}, {3, 0}, {14, 0}, {19, 0}, {2, 0}, {7, 0}, {6, 0}, {8, 0},
    {9, 0}, {10, 0}, {15, 0}, {16, 0}, {17, 0}, {18, 0}, {20, 0}, {21, 0}, {22, 0},
};
static_assert(std::size(kClientKinds) == 19);

// The raw server list adds kinds 1 and 13 (Editor (old) and Editor), which the client list leaves
// out.
static const MapContextEntry kServerRawKinds[] = {
    {0, 0}, {12, 0}, {1, 0}, {4, 0}, {3, 0}, {14, 0}, {19, 0}, {2, 0}, {7, 0}, {6, 0}, {8, 0},
    {9, 0}, {10, 0}, {15, 0}, {16, 0}, {17, 0}, {18, 0}, {20, 0}, {21, 0}, {22, 0}, {13, 0},
};
static_assert(std::size(kServerRawKinds) == 21);

// Flag bit 1, set here for Props and Terrain, makes MapFileBloat skip reading those kinds'
// dependency lists.
static const MapContextEntry kServerKinds[] = {
    {0, 0}, {12, 0}, {4, 1}, {2, 1}, {7, 0}, {8, 0}, {10, 0}, {17, 0}, {22, 0},
};
static_assert(std::size(kServerKinds) == 9);

// Indexed by context number. Each row holds the kind list's length, the list itself, the form the
// context's files are stored in, and the riff container type MapFileBloat creates; 1 and 3 are the
// two types MapCheckRiffKind accepts. The last row reuses the raw server list but stores it
// bloated.
static const MapContextDef kContexts[] = {
    {uint32_t(std::size(kClientKinds)), kClientKinds, kMapFormBloated, 3},
    {uint32_t(std::size(kServerRawKinds)), kServerRawKinds, kMapFormRaw, 1},
    {uint32_t(std::size(kServerKinds)), kServerKinds, kMapFormBloated, 1},
    {uint32_t(std::size(kServerRawKinds)), kServerRawKinds, kMapFormBloated, 1},
};
static_assert(std::size(kContexts) == kMapContextCount);

// Form numbers in order: 0 Raw, 1 Stripped, 2 Bloated. MapFileBloat reads a target form's chunks
// from the form one below it.
static const wchar_t* const kFormNames[] = {L"Raw", L"Stripped", L"Bloated"};
static_assert(std::size(kFormNames) == kMapFormCount);
static const wchar_t* const kPartNames[] = {L"Data", L"Dependencies"};

// A row set by MapTestSetKindOps hides the built-in one until it is set back to null.
const MapChunkKindOps* MapGetKindOps(uint32_t kind) {
    ASSERT(kind < kMapKindCount);
    return s_testKinds[kind] ? s_testKinds[kind] : &kKinds[kind];
}

// Answers the row that was in effect, override or built-in, so a test can restore it later;
// passing null brings back the built-in row.
const MapChunkKindOps* MapTestSetKindOps(uint32_t kind, const MapChunkKindOps* ops) {
    ASSERT(kind < kMapKindCount);
    const MapChunkKindOps* previous = MapGetKindOps(kind);
    s_testKinds[kind] = ops;
    return previous;
}

const MapContextDef* MapGetContext(uint32_t context) {
    ASSERT(context < kMapContextCount);
    return &kContexts[context];
}

const wchar_t* MapGetFormName(uint32_t form) {
    ASSERT(form < kMapFormCount);
    return kFormNames[form];
}

// buffer must hold 16 wide characters. A name with an archive id is shown there as the id in hex;
// any other name is answered unchanged.
const wchar_t* MapDisplayName(const wchar_t* name, wchar_t* buffer) {
    ASSERT(name && buffer);
    if (uint32_t id = FileNameToId(name)) {
        StrPrintfW(buffer, 16, L"%#08x", id);
        return buffer;
    }
    return name;
}

void MapReportChunkError(int level, const wchar_t* name, const wchar_t* problem, const wchar_t* kindName,
                         uint32_t form, uint32_t part) {
    ASSERT(part < std::size(kPartNames));
    wchar_t shown[16];
    LogPrintfW(level, L"Map '%s' %s chunk '%s %s %s'", MapDisplayName(name, shown), problem, kindName,
               MapGetFormName(form), kPartNames[part]);
}

uint32_t MapCheckRiffKind(const wchar_t* name, uint32_t containerType) {
    // Container types 1 and 3 pass; any other is logged under the map's shown name.
    if (containerType == 1 || containerType == 3)
        return 1;
    wchar_t shown[16];
    LogPrintfW(2, L"Map '%s' is not a valid riff type", MapDisplayName(name, shown));
    return 0;
}

static MapRecord* NewRecord(uint32_t context) {
    auto* map = new MapRecord;
    map->context = context;
    return map;
}

// Reads the kind's Dependencies chunk, when there is one, into list as a
// double-NUL list. 0 when the chunk is there but does not parse.
static uint32_t ReadDependencies(HRiff riff, uint32_t kind, uint32_t form, Array<wchar_t>* list) {
    // With no Dependencies chunk the list stays empty and the answer is 1. A parsed list gets its
    // closing NUL appended, so it has at least one element.
    list->Clear();
    uint32_t id = MapChunkIdDependencies(kind, form);
    uint32_t size = 0;
    const void* bytes = RiffFindChunk(riff, id, &size);
    if (!bytes)
        return 1;
    uint32_t ok = MapPathRead(size, static_cast<const uint8_t*>(bytes), list);
    // The chunk is released whether or not it parsed.
    RiffReleaseChunk(riff, id);
    if (ok)
        list->Add(0);
    return ok;
}

MapRecord* MapFileLoad(uint32_t context, const wchar_t* name, uint32_t importArg, uint32_t size,
                       const uint8_t* data, MsProgress* progress) {
    ASSERT(context < kMapContextCount && name && size && data && progress);
    if (!MapCheckRiffKind(name, RiffIdentify(size, data)))
        return nullptr;
    HRiff riff = RiffOpen(kRiffBorrowed, size, data);
    ASSERT(riff);
    MapRecord* map = NewRecord(context);
    Array<wchar_t> dependencies(4096);
    const MapContextDef* def = MapGetContext(context);
    const uint32_t form = def->form;
    // Each kind takes an equal slice of the progress range: the 19 client kinds get about 0.053
    // each.
    const float share = 1.0f / float(def->count);
    uint32_t done = 0;
    const wchar_t* problem = nullptr;
    uint32_t part = kMapPartData;
    // done counts the kinds fully built. On a failure it indexes the failing kind, which the
    // report names and the undo loop skips.
    for (; done < def->count; ++done) {
        const uint32_t kind = def->entries[done].kind;
        ASSERT(kind < kMapKindCount);
        const MapChunkKindOps* ops = MapGetKindOps(kind);
        ASSERT(ops->import);
        MsProgressPush(progress, share);
        // A corrupt Dependencies chunk is reported as the Dependencies part; every other failure
        // keeps the Data part.
        if (!ReadDependencies(riff, kind, form, &dependencies)) {
            problem = L"corrupt";
            part = kMapPartDependencies;
            break;
        }
        const uint32_t id = MapChunkId(kind, form);
        uint32_t chunkSize = 0;
        const void* chunk = RiffFindChunk(riff, id, &chunkSize);
        // A list parsed from a 5-byte chunk holds only its closing NUL: with
        // no data chunk either, the kind is created.
        const bool listed = dependencies.Count() > 1;
        // A kind is imported when it has a data chunk or a non-empty dependency list. Import gets
        // a null chunk and size 0 when only the list exists, and a null list when the list is
        // empty.
        if (chunk || listed) {
            uint32_t ok = ops->import(form, name, context, importArg, chunkSize, static_cast<const uint8_t*>(chunk),
                                      listed ? dependencies.Data() : nullptr, progress, map);
            if (chunk)
                RiffReleaseChunk(riff, id);
            if (!ok) {
                problem = L"corrupt";
                break;
            }
            MsProgressPop(progress);
            continue;
        }
        // With neither chunk nor list the kind must be creatable; otherwise the file is missing
        // it.
        if (!ops->create) {
            problem = L"missing";
            break;
        }
        // Width and height come from the parameters' rectangle, already imported because Map
        // Parameters comes second. Example: rect {0, 0, 6144, 4096} gives 6144 x 4096.
        const MapSize mapSize = {map->params.rect[2] - map->params.rect[0], map->params.rect[3] - map->params.rect[1]};
        // The rectangle comes from the file: a kind that cannot be made for
        // it (a terrain too large) fails the load like a corrupt chunk.
        if (!ops->create(&mapSize, context, form, progress, map)) {
            problem = L"corrupt";
            break;
        }
        MsProgressPop(progress);
    }
    HandleClose(riff);
    if (problem) {
        MapReportChunkError(2, name, problem, MapGetKindOps(def->entries[done].kind)->name, form, part);
        // The failing kind built nothing: undo the kinds before it, last first.
        while (done--) {
            const MapChunkKindOps* ops = MapGetKindOps(def->entries[done].kind);
            if (ops->destroy)
                ops->destroy(form, map);
        }
        delete map;
        return nullptr;
    }
    // Parameters are applied as soon as the map is built, before it is made current.
    MapParamsApply(&map->params);
    return map;
}

// Creates, at size and in the context's order, every kind that has a create function; kinds
// without one are skipped, and no file is read.
MapRecord* MapCreateDefault(uint32_t context, const MapSize* size, MsProgress* progress) {
    ASSERT(context < kMapContextCount && size && progress);
    MapRecord* map = NewRecord(context);
    const MapContextDef* def = MapGetContext(context);
    const float share = 1.0f / float(def->count);
    for (uint32_t i = 0; i < def->count; ++i) {
        const uint32_t kind = def->entries[i].kind;
        ASSERT(kind < kMapKindCount);
        const MapChunkKindOps* ops = MapGetKindOps(kind);
        MsProgressPush(progress, share);
        if (ops->create)
            ASSERT(ops->create(size, context, def->form, progress, map));
        MsProgressPop(progress);
    }
    return map;
}

void MapDestroy(MapRecord* map) {
    ASSERT(map);
    // Parameters are released first, then the kinds are destroyed in reverse list order. The
    // render list's models and the overlays go after the kinds.
    MapParamsRelease();
    const MapContextDef* def = MapGetContext(map->context);
    for (uint32_t i = def->count; i--;) {
        const uint32_t kind = def->entries[i].kind;
        ASSERT(kind < kMapKindCount);
        const MapChunkKindOps* ops = MapGetKindOps(kind);
        if (ops->destroy)
            ops->destroy(def->form, map);
    }
    for (HHandle model : map->renderList)
        HandleCloseIfSet(model);
    MapOverlayDetachAll(map);
    delete map;
}

// A new double-NUL list of the mapped names.
static void MapNames(const Array<wchar_t>& list, MapNameMapper mapper, void* user, Array<wchar_t>* mapped) {
    // Walks the double-NUL list one name at a time; each result is copied with its NUL, and a
    // final NUL closes the new list. The mapper gets a 260-character buffer and must answer a
    // non-null name, which may be that buffer.
    for (const wchar_t* name = list.Data(); *name; name += StrLenW(name) + 1) {
        wchar_t buffer[260];
        const wchar_t* result = mapper(name, 260, buffer, user);
        ASSERT(result);
        mapped->AddRange(result, StrLenW(result) + 1);
    }
    mapped->Add(0);
}

uint32_t MapFileBloat(const wchar_t* name, uint32_t size, const uint8_t* data, uint32_t context,
                      uint32_t targetForm, MsProgress* progress, Array<uint8_t>* out, MapNameMapper mapper,
                      void* user) {
    ASSERT(name && size && data && out && progress);
    ASSERT(context < kMapContextCount && targetForm < kMapFormCount);
    ASSERT(context != kMapContextServerRaw || targetForm == kMapFormRaw);
    out->step = 0x20000;
    if (!MapCheckRiffKind(name, RiffIdentify(size, data)))
        return 0;
    // Example: target Bloated (2) reads Stripped (1) chunks; target Raw (0) reads Raw, the only
    // form the raw server context may target.
    const uint32_t sourceForm = targetForm ? targetForm - 1 : 0;
    const MapContextDef* def = MapGetContext(context);
    HRiff source = RiffOpen(kRiffBorrowed, size, data);
    ASSERT(source);
    HRiff target = RiffCreate(def->containerType);
    ASSERT(target);
    // Zeroed once and passed to every kind's bloat call; whatever the calls leave in it is
    // destroyed after the loop.
    MapBloatState state = {};
    Array<wchar_t> dependencies(128);
    Array<wchar_t> mapped(128);
    const float share = 1.0f / float(def->count);
    bool done = true;
    for (uint32_t i = 0; i < def->count && done; ++i) {
        const uint32_t kind = def->entries[i].kind;
        ASSERT(kind < kMapKindCount);
        const MapChunkKindOps* ops = MapGetKindOps(kind);
        MsProgressPush(progress, share);
        dependencies.Clear();
        // Kinds flagged 1 have no dependency list read, so their chunk is bloated without one and
        // no list is written for them.
        if (!(def->entries[i].flags & 1) && !ReadDependencies(source, kind, sourceForm, &dependencies)) {
            MapReportChunkError(2, name, L"corrupt", ops->name, sourceForm, kMapPartDependencies);
            done = false;
            break;
        }
        const uint32_t sourceId = MapChunkId(kind, sourceForm);
        uint32_t chunkSize = 0;
        const auto* chunk = static_cast<const uint8_t*>(RiffFindChunk(source, sourceId, &chunkSize));
        const bool listed = dependencies.Count() > 1;
        if (chunk || listed) {
            const uint32_t targetId = MapChunkId(kind, targetForm);
            // A chunk begun in the target is always ended, even when bloat fails; the target is
            // then closed without being written.
            Array<uint8_t>* bytes = RiffBeginChunk(target, targetId);
            ASSERT(bytes);
            bytes->step = 0x20000;
            uint32_t ok = 1;
            if (ops->bloat)
                ok = ops->bloat(targetForm, context, chunkSize, chunk, listed ? dependencies.Data() : nullptr,
                                &state, progress, bytes);
            // A kind with no bloat function, or one whose bloat wrote nothing, gets its source
            // bytes copied unchanged.
            if (ok && bytes->Empty() && chunk)
                bytes->AddRange(chunk, chunkSize);
            RiffEndChunk(target, targetId);
            if (chunk)
                RiffReleaseChunk(source, sourceId);
            if (!ok) {
                MapReportChunkError(2, name, L"corrupt", ops->name, sourceForm, kMapPartData);
                done = false;
                break;
            }
            if (listed) {
                const wchar_t* list = dependencies.Data();
                // With a mapper the list is written under the mapped names; otherwise it is
                // written as read.
                if (mapper) {
                    mapped.Clear();
                    MapNames(dependencies, mapper, user, &mapped);
                    list = mapped.Data();
                }
                const uint32_t listId = MapChunkIdDependencies(kind, targetForm);
                Array<uint8_t>* listBytes = RiffBeginChunk(target, listId);
                ASSERT(listBytes);
                MapPathWrite(list, listBytes);
                RiffEndChunk(target, listId);
            }
        } else if (!ops->create) {
            MapReportChunkError(2, name, L"missing", ops->name, sourceForm, kMapPartData);
            done = false;
            break;
        }
        MsProgressPop(progress);
    }
    // Later modules keep their bloat objects here (props, zones, terrain,
    // collision) and let them go at this point.
    if (state.terrain)
        TrnDestroy(state.terrain);
    if (state.collision)
        CollDestroy(static_cast<CollRecord*>(state.collision));
    if (state.zones)
        ZnDestroy(state.zones);
    if (state.props)
        PropsDestroy(static_cast<PropsContext*>(state.props));
    // out is written only when every kind succeeded; on failure it keeps what it held before.
    if (done)
        RiffWrite(target, out);
    HandleClose(source);
    HandleClose(target);
    return done ? 1 : 0;
}
