/*
 * Keeps the current map in the event context's map property slot and builds everything else on it.
 * Loading takes a name that is an archive id, a disk path or the empty-map name, and an archive id
 * gets one retry that re-bloats its shipped stream. The file also bloats downloaded files,
 * unloads, and gives plain accessors for the id, the rectangle and the mission points.
 * MapSetCurrent is the one place a map enters or leaves the slot, and it destroys the map it
 * replaces. Client-wide preferences live in one static block shared by every map; the high-detail
 * switch pushes scale factors into the environment, terrain, models, zones and props.
 */
#include "Map.h"
#include "Env.h"
#include "EvtApi.h"
#include "File.h"
#include "Log.h"
#include "MapData.h"
#include "MapLocal.h"
#include "MapParams.h"
#include "MapVis.h"
#include "MdlDetail.h"
#include "Prop.h"
#include "Props.h"
#include "SndApi.h"
#include "Str.h"
#include "Trn.h"
#include "TrnTex.h"
#include "TrnTexFile.h"
#include "Zn.h"

// Compared whole against the requested name; a match builds an empty map of kMapDefaultSize
// without opening any file.
static const wchar_t kMapNullName[] = L"(null)";
constexpr MapSize kMapDefaultSize = {6144, 6144};
// Archive stream that holds a map's bloated bytes; stream 0 holds the shipped bytes that
// MapLoadNamed re-bloats from.
constexpr uint32_t kMapBloatedStream = 1;
constexpr uint32_t kMapUnloadFadeMs = 500;

// Options of the whole client, not of one map.
static struct {
    // Statics start zeroed, so every preference starts at 0 and high detail starts off.
    uint32_t debug;
    uint32_t reflection;
    uint32_t textureDetail;
    uint32_t highDetail;
} s_options;

static MapRecord* Current() {
    return static_cast<MapRecord*>(PropGet(kPropSlotMap));
}

static MapRecord* Need() {
    MapRecord* map = Current();
    ASSERT(map);  // callers ask MapIsLoaded first
    return map;
}

void MapSetCurrent(MapRecord* map) {
    MapRecord* previous = Current();
    // Storing the current map again would destroy it and then leave the freed record in the slot.
    ASSERT(!map || map != previous);
    // The slot is emptied before MapDestroy, so code that reads it during teardown finds no map
    // rather than a record that is being freed.
    PropSet(kPropSlotMap, nullptr);
    if (previous)
        MapDestroy(previous);  // tells the model layer "no map"
    PropSet(kPropSlotMap, map);
    if (map) {
        // Parameters and visibility are reset only for a new map; with null the slot just stays
        // empty.
        MapParamsApply(&map->params);
        MapVisReset();
    }
}

// Reads a whole file, or false when it is missing or empty; *data is then
// freed by FreeRead.
static bool ReadWhole(HFile file, uint32_t* size, const uint8_t** data) {
    *data = static_cast<const uint8_t*>(FileReadAll(file, size));
    if (*data && *size)
        return true;
    // A read that returned a block of zero bytes still owns that block, so it is freed before
    // failure is reported.
    if (*data)
        FileFreeData(file, *data);
    *data = nullptr;
    return false;
}

MapRecord* MapLoadNamed(const wchar_t* name, uint32_t context, uint32_t importArg, Array<uint8_t>* buffer,
                        MsProgress* progress) {
    ASSERT(name && progress);
    MapRecord* map = nullptr;
    const uint32_t id = FileNameToId(name);
    // Bytes already in buffer take precedence over name. If they fail to load, no file is tried
    // and nothing is re-bloated; only the log below follows.
    if (buffer && !buffer->Empty()) {
        map = MapFileLoad(context, name, importArg, buffer->Count(), buffer->Data(), progress);
    } else if (!StrCompareW(name, kMapNullName, kStrUnbounded)) {
        map = MapCreateDefault(context, &kMapDefaultSize, progress);
        ASSERT(map);
        return map;
    } else {
        // At most two passes. The first reads the bloated stream, or the disk file when name has
        // no id. When that yields no map and the id is nonzero, the shipped stream is re-bloated
        // into the bloated stream and the second pass reads it.
        for (uint32_t attempt = 1;; ++attempt) {
            HFile file = id ? FileOpenArchiveId(nullptr, id, kMapBloatedStream, kFileRead, nullptr)
                            : FileOpen(name, kFileRead, nullptr);
            if (file) {
                uint32_t size = 0;
                const uint8_t* data = nullptr;
                if (ReadWhole(file, &size, &data)) {
                    // buffer ends up holding the bytes of the last read, which on a second pass
                    // are the re-bloated ones.
                    if (buffer) {
                        buffer->Clear();
                        buffer->AddRange(data, size);
                    }
                    map = MapFileLoad(context, name, importArg, size, data, progress);
                    FileFreeData(file, data);
                }
                HandleClose(file);
            }
            // A disk path (id 0) gets no retry, and the second pass never re-bloats again.
            if (map || attempt == 2 || !id)
                break;
            wchar_t shown[16];
            LogPrintfW(1, L"Map file '%s' failed to load.  Attempting to re-bloat.", MapDisplayName(name, shown));
            uint32_t rebloated = 0;
            if (HFile shipped = FileOpenArchiveId(nullptr, id, 0, kFileRead, nullptr)) {
                uint32_t size = 0;
                const uint8_t* data = nullptr;
                if (ReadWhole(shipped, &size, &data)) {
                    Array<uint8_t> scratch(256);
                    // The progress has no callback, so the re-bloat reports to nobody and leaves
                    // the caller's progress ranges alone.
                    MsProgress own;
                    MsProgressInit(&own, nullptr, nullptr);
                    rebloated = MapRebloatFile(id, context, size, data, &scratch, &own);
                    FileFreeData(shipped, data);
                }
                HandleClose(shipped);
            }
            // Nothing new was written, so a second pass would only read the same failing stream.
            if (!rebloated)
                break;
        }
    }
    // During event playback the failure stays silent, as it does in MapRebloatFile.
    if (!map && !EvtIsPlayback()) {
        wchar_t shown[16];
        LogPrintfW(2, L"Map '%s' failed to load", MapDisplayName(name, shown));
    }
    return map;
}

// Bloats into buffer, which is cleared first, then writes it whole; buffer keeps the bloated bytes
// even when the write fails. No name mapper is passed, so dependency lists are written as they
// were read.
uint32_t MapRebloatFile(uint32_t fileId, uint32_t context, uint32_t size, const uint8_t* data,
                        Array<uint8_t>* buffer, MsProgress* progress) {
    ASSERT(fileId && size && data && buffer && progress);
    buffer->Clear();
    wchar_t name[4];
    FileIdToName(fileId, name);
    if (!MapFileBloat(name, size, data, context, kMapFormBloated, progress, buffer, nullptr, nullptr))
        return 0;
    // An archive opened only for reading refuses a write open outright, so
    // ask first.
    HFile file = FileArchiveCanWrite(nullptr)
                     ? FileOpenArchiveId(nullptr, fileId, kMapBloatedStream, kFileWrite, nullptr)
                     : nullptr;
    if (!file) {
        if (!EvtIsPlayback()) {
            wchar_t shown[16];
            LogPrintfW(2, L"Map '%s' could not be opened for writing", MapDisplayName(name, shown));
        }
        return 0;
    }
    FileWrite(file, buffer->Data(), buffer->Count());
    HandleClose(file);
    return 1;
}

// Always bloats for the client context; when buffer is null a local array takes the bytes and is
// freed on return.
uint32_t MapBloatFileData(uint32_t fileId, uint32_t size, const uint8_t* data, Array<uint8_t>* buffer,
                          MsProgressProc callback, void* user) {
    MsProgress progress;
    MsProgressInit(&progress, callback, user);
    Array<uint8_t> own(256);
    return MapRebloatFile(fileId, kMapContextClient, size, data, buffer ? buffer : &own, &progress);
}

// Loads without a buffer. On failure with createDefault the empty map takes its place, so the
// answer is then 1, and MapSetCurrent destroys the previous map only once the new one exists.
uint32_t MapLoad(const wchar_t* name, uint32_t context, uint32_t importArg, uint32_t createDefault,
                 MsProgress* progress) {
    ASSERT(name && progress);
    MapRecord* map = MapLoadNamed(name, context, importArg, nullptr, progress);
    if (!map) {
        if (!createDefault)
            return 0;
        if (!EvtIsPlayback())
            LogPrintfA(2, "Creating default map");
        // After a failed file the top range is the failing kind's share.
        MsProgressRestartTop(progress);
        map = MapCreateDefault(context, &kMapDefaultSize, progress);
        ASSERT(map);
    }
    MapSetCurrent(map);
    return 1;
}

uint32_t MapLoadForClient(const wchar_t* name, uint32_t importArg, MsProgressProc callback, void* user) {
    ASSERT(name);
    // A null name answers 0 even where ASSERT does nothing; otherwise a failed load always falls
    // back to the default map.
    if (!name)
        return 0;
    MsProgress progress;
    MsProgressInit(&progress, callback, user);
    return MapLoad(name, kMapContextClient, importArg, 1, &progress);
}

// Visibility is released and sounds start fading before MapSetCurrent destroys the map.
void MapUnload() {
    MapVisRelease();
    SndStopAll(kMapUnloadFadeMs);
    MapSetCurrent(nullptr);
}

uint32_t MapIsLoaded() {
    return Current() ? 1 : 0;
}

uint32_t MapGetId() {
    return Need()->id;
}

void MapSetId(uint32_t id) {
    Need()->id = id;
}

void MapGetRect(float rect[4]) {
    ASSERT(rect);
    const MapRecord* map = Need();
    for (uint32_t i = 0; i < 4; ++i)
        rect[i] = map->params.rect[i];
}

void MapGetMissionStart(float position[3], float direction[3]) {
    MapMissionGetStart(&Need()->mission, position, direction);
}

const MapMissionPoint* MapGetMissionPoint(uint32_t list, uint32_t index) {
    return MapMissionGetPoint(&Need()->mission, list, index);
}

uint32_t MapGetMissionPointCount(uint32_t list) {
    return MapMissionGetCount(&Need()->mission, list);
}

void MapSetPreference(uint32_t type, uint32_t value) {
    switch (type) {
    case kMapPrefDebug:
        s_options.debug = value;
        break;
    case kMapPrefReflection:
    case kMapPrefTextureDetail:
        // Values come from the player's settings: the terrain asserts its
        // ranges, so a value beyond them stops here.
        if (value > (type == kMapPrefReflection ? 3u : 4u)) {
            LogPrintfA(2, "MapSetPreference(): value %u out of range for preference %u", value, type);
            break;
        }
        (type == kMapPrefReflection ? s_options.reflection : s_options.textureDetail) = value;
        TrnPrefSet(value, type == kMapPrefReflection ? kTrnPrefReflectionDetail : kTrnPrefTextureDetail);
        break;
    case kMapPrefHighDetail:
        // Any nonzero value counts as 1. A value equal to the stored one returns here, which keeps
        // the paired push counters balanced: only a real change moves them.
        value = value ? 1 : 0;
        if (value == s_options.highDetail)
            break;
        s_options.highDetail = value;
        EnvSetFogScale(value ? 1.55f : 1.0f);
        TrnSetLodScale(Current() ? Current()->terrain : nullptr, value ? 10.0f : 1.0f);
        TrnSetViewScale(value ? 2 : 1);
        // The counters pair up: each change raises or lowers them once.
        ModelPushFullRateAnimation(value);
        ModelPushFullDetail(value);
        // The zones copy it when a map is built: the next map reaches further.
        ZnSetRangeFactor(value ? 2 : 1);
        PropsSetRangeFactor(value ? 2.0f : 1.0f);
        break;
    default:
        break;
    }
}

// High detail (type 3) has no case here; it reaches the assert like any unknown type and answers
// 0.
uint32_t MapGetPreference(uint32_t type) {
    switch (type) {
    case kMapPrefDebug:
        return s_options.debug;
    case kMapPrefReflection:
        return s_options.reflection;
    case kMapPrefTextureDetail:
        return s_options.textureDetail;
    default:
        ASSERT(!"preference type");
        return 0;
    }
}

uint32_t MapApplyTerrainPreference() {
    MapRecord* map = Current();
    if (!map || !map->terrain)
        return 0;
    // Applies the terrain layer's stored preferences to this map's terrain, then answers the
    // texture detail that layer holds.
    TrnApplyPrefs(map->terrain);
    return TrnPrefGet(kTrnPrefTextureDetail);
}

bool MapBloatTerrainTexture(uint32_t size, const void* data, Array<uint8_t>* out) {
    return TrnTexFileBloat(size, data, out);
}

uint32_t MapToggleTerrainOverlay() {
    MapRecord* map = Current();
    return map && map->terrain ? TrnToggleOverlay(map->terrain) : 0;
}

void MapShowOcclusionPlanes() {
    // Only logs a notice; no planes are drawn.
    LogPrintfA(0, "Occlusion plane rendering is only enabled for Dev. build versions.");
}
