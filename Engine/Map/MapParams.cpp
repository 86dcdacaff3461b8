#include "MapParams.h"
#include "Log.h"
#include "MdlMapFormat.h"
#include "MdlTex.h"
#include "Mem.h"
#include "Str.h"
#include <cmath>

constexpr float kMapTileSize = 3072;
constexpr float kMapMaxSide = 255 * 768.0f;
constexpr uint32_t kMapParamsDefaultVersion = 3;
// 2 pi / 254: the angle codes of mission points.
constexpr float kMapMissionAngleStep = 0.02473695f;
constexpr uint32_t kMissionHeaderSize = 29;
constexpr uint32_t kMissionOrientedSize = 13;
constexpr uint32_t kMissionPlainSize = 8;

static uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    MemCopy(&v, p, 4);
    return v;
}

static float ReadF32(const uint8_t* p) {
    float v;
    MemCopy(&v, p, 4);
    return v;
}

void MapParamsCreate(MapParams* params, const MapSize* size) {
    ASSERT(params && size);
    int32_t columns = int32_t(std::lround(size->width / kMapTileSize));
    int32_t rows = int32_t(std::lround(size->height / kMapTileSize));
    ASSERT(float(columns) * kMapTileSize == size->width && float(rows) * kMapTileSize == size->height);
    params->rect[0] = float(-(columns / 2)) * kMapTileSize;
    params->rect[1] = float(-(rows / 2)) * kMapTileSize;
    params->rect[2] = float(columns - columns / 2) * kMapTileSize;
    params->rect[3] = float(rows - rows / 2) * kMapTileSize;
    params->flags = kMapParamsDefaultVersion << kMapParamsVersionShift | kMapParamsNewFormat;
    MemZero(params->guid, sizeof(params->guid));
    MapParamsApply(params);
}

uint32_t MapParamsImport(MapParams* params, const wchar_t* name, uint32_t size, const uint8_t* data) {
    ASSERT(params && name && (data || !size));
    if (size < kMapParamsChunkSize || ReadU32(data) != kMapParamsSignature || data[4] != kMapParamsChunkVersion) {
        LogPrintfA(2, "MapParamsImport(): not a map parameters chunk of version %u (%u bytes)",
                   kMapParamsChunkVersion, size);
        return 0;
    }
    ASSERT(*name);
    MapParams read;
    for (uint32_t i = 0; i < 4; ++i)
        read.rect[i] = ReadF32(data + 5 + 4 * i);
    read.flags = ReadU32(data + 21);
    for (uint32_t i = 0; i < 4; ++i)
        read.guid[i] = ReadU32(data + 25 + 4 * i);
    // The rectangle places every later kind and sizes the grids laid over
    // the whole map, the finest of which (the agent views', cells of 768
    // units) holds at most 255 cells a side: a rectangle that is not
    // finite or is wider or taller than that is no map's.
    bool finite = true;
    for (float v : read.rect)
        finite = finite && std::isfinite(v);
    if (!finite || read.rect[2] - read.rect[0] > kMapMaxSide || read.rect[3] - read.rect[1] > kMapMaxSide) {
        LogPrintfA(2, "MapParamsImport(): rectangle (%g, %g, %g, %g) is not a map's", double(read.rect[0]),
                   double(read.rect[1]), double(read.rect[2]), double(read.rect[3]));
        return 0;
    }
    if (!MapParamsVersion(&read)) {
        read.flags |= 1u << kMapParamsVersionShift;
        MapParamsApply(&read);
    }
    if (MapParamsVersion(&read) > 2)
        read.flags |= kMapParamsNewFormat;
    // The same map data under another name is another map: its GUID keys
    // what is kept about the map.
    uint32_t h1 = StrHashNoCaseW(name + 1);
    uint32_t h = StrHashNoCaseW(name) ^ (h1 << 1);
    for (uint32_t& word : read.guid)
        word ^= h;
    *params = read;
    return 1;
}

void MapParamsApply(const MapParams* params) {
    ASSERT(params);
    ModelSetMapFormat(MapParamsVersion(params) > 2);
    // Maps of version 3 and up are lit for the lighting mode 1 materials;
    // scene code that lights models halves its lights there.
    ModelSetLightingMode(MapParamsVersion(params) >= 3 ? 1 : 0);
}

void MapParamsRelease() {
    ModelSetMapFormat(0);
    ModelSetLightingMode(0);
}

void MapMissionCreate(MapMission* mission) {
    ASSERT(mission);
    for (auto& list : mission->lists)
        list.Add({});
    mission->start[0] = 0;
    mission->start[1] = 0;
    mission->start[2] = -7000;  // above the ground: z grows downward
    mission->direction[0] = 0;
    mission->direction[1] = 1;
    mission->direction[2] = 0;
}

// One list: a u16 count, then its entries, taken whole or not at all. The
// cursor moves past the count whenever the count fits.
static void ReadMissionList(Array<MapMissionPoint>* list, bool oriented, const uint8_t** cursor,
                            const uint8_t* end) {
    const uint8_t* p = *cursor;
    if (end - p < 2)
        return;
    uint32_t count = uint32_t(p[0] | p[1] << 8);
    p += 2;
    *cursor = p;
    uint32_t entrySize = oriented ? kMissionOrientedSize : kMissionPlainSize;
    if (count > uint32_t(end - p) / entrySize)
        return;
    MapMissionPoint* out = list->Grow(count);
    for (uint32_t i = 0; i < count; ++i, p += entrySize) {
        if (oriented) {
            int32_t x;
            int32_t y;
            MemCopy(&x, p, 4);
            MemCopy(&y, p + 4, 4);
            out[i] = {float(x), float(y), float(int8_t(p[8])) * kMapMissionAngleStep, ReadU32(p + 9)};
        } else {
            out[i] = {ReadF32(p), ReadF32(p + 4), 0, 0};
        }
    }
    *cursor = p;
}

uint32_t MapMissionImport(MapMission* mission, uint32_t size, const uint8_t* data) {
    ASSERT(mission && (data || !size));
    if (size < kMissionHeaderSize || ReadU32(data) != kMapMissionSignature || data[4] != kMapMissionVersion) {
        LogPrintfA(2, "MapMissionImport(): not a mission chunk of version %u (%u bytes)", kMapMissionVersion,
                   size);
        return 0;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        mission->start[i] = ReadF32(data + 5 + 4 * i);
        mission->direction[i] = ReadF32(data + 17 + 4 * i);
    }
    const uint8_t* cursor = data + kMissionHeaderSize;
    const uint8_t* end = data + size;
    for (uint32_t list = 0; list < kMapMissionListCount; ++list)
        ReadMissionList(&mission->lists[list], list < 2, &cursor, end);
    return 1;
}

void MapMissionGetStart(const MapMission* mission, float position[3], float direction[3]) {
    ASSERT(mission && position && direction);
    for (uint32_t i = 0; i < 3; ++i) {
        position[i] = mission->start[i];
        direction[i] = mission->direction[i];
    }
}

const MapMissionPoint* MapMissionGetPoint(const MapMission* mission, uint32_t list, uint32_t index) {
    ASSERT(mission && list < kMapMissionListCount);
    const auto& points = mission->lists[list];
    return index < points.Count() ? &points[index] : nullptr;
}

uint32_t MapMissionGetCount(const MapMission* mission, uint32_t list) {
    ASSERT(mission && list < kMapMissionListCount);
    return mission->lists[list].Count();
}

uint32_t MapParamsKindCreate(const MapSize* size, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(map);
    MapParamsCreate(&map->params, size);
    return 1;
}

uint32_t MapParamsKindImport(uint32_t, const wchar_t* name, uint32_t, uint32_t, uint32_t size,
                             const uint8_t* data, const wchar_t*, MsProgress*, MapRecord* map) {
    ASSERT(map);
    return MapParamsImport(&map->params, name, size, data);
}

uint32_t MapParamsKindBloat(uint32_t, uint32_t, uint32_t size, const uint8_t* data, const wchar_t*,
                            MapBloatState* state, MsProgress*, Array<uint8_t>*) {
    ASSERT(state);
    // Nothing is appended, so the chunk is copied as it is; later kinds of
    // the bloat read the rectangle from the state.
    MapParamsImport(&state->params, L"FILT", size, data);
    return 1;
}

uint32_t MapMissionKindCreate(const MapSize*, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(map);
    MapMissionCreate(&map->mission);
    return 1;
}

uint32_t MapMissionKindImport(uint32_t form, const wchar_t*, uint32_t, uint32_t, uint32_t size,
                              const uint8_t* data, const wchar_t*, MsProgress*, MapRecord* map) {
    ASSERT(map && form == kMapFormBloated);
    return MapMissionImport(&map->mission, size, data);
}
