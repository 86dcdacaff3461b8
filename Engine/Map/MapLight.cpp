/*
 * Turns the map's Light chunk into a record of entries and matching point lights in the graphics
 * layer, and supplies the kind table's create, import and destroy for it. Import checks the header
 * and the size before reading any entry, so a rejected chunk leaves the record empty. The kind
 * import then destroys that record and leaves map->light null.
 */
#include "MapLight.h"
#include "Log.h"
#include "MapLocal.h"
#include "Mem.h"
#include "Str.h"

// The entry layout: three i32 positions, two u32 ranges, three colour bytes and one intensity
// byte.
static_assert(kMapLightEntrySize == 3 * 4 + 2 * 4 + 3 + 1);

// One unit of the intensity code, and the intensity of code 0.
constexpr float kIntensityStep = 0.234375f;
// Code 128 gives 128 x 0.234375 - 30 = 0. Code 0 gives -30 and code 255 gives 29.765625.
constexpr float kIntensityBase = -30.0f;

static MapLightRecord* Record(MapRecord* map) {
    return static_cast<MapLightRecord*>(map->light);
}

MapLightRecord* MapLightCreate() {
    return new MapLightRecord;
}

uint32_t MapLightImport(MapLightRecord* record, uint32_t size, const uint8_t* data) {
    ASSERT(record);
    if (size < kMapLightHeaderSize || !data) {
        LogPrintfA(2, "MapLightImport(): chunk of %u bytes", size);
        return 0;
    }
    uint32_t signature;
    MemCopy(&signature, data, 4);
    if (signature != kMapLightSignature || data[4] != kMapLightVersion) {
        LogPrintfA(2, "MapLightImport(): signature %#x version %u", signature, data[4]);
        return 0;
    }
    // A little-endian u16 from bytes 5 and 6; bytes 0-3 hold the signature and byte 4 the version.
    const uint32_t count = uint32_t(data[5]) | uint32_t(data[6]) << 8;
    // At most 65535 x 24 bytes: the product cannot wrap.
    if (count * kMapLightEntrySize > size - kMapLightHeaderSize) {
        LogPrintfA(2, "MapLightImport(): %u lights do not fit %u bytes", count, size);
        return 0;
    }
    const uint8_t* p = data + kMapLightHeaderSize;
    for (uint32_t i = 0; i < count; ++i, p += kMapLightEntrySize) {
        int32_t position[3];
        uint32_t ranges[2];
        // Fields are copied out with MemCopy because entries start at byte 7 + 24k and are not
        // aligned.
        MemCopy(position, p, sizeof(position));
        MemCopy(ranges, p + 12, sizeof(ranges));
        MapLightEntry entry;
        entry.x = float(position[0]);
        entry.y = float(position[1]);
        entry.z = float(position[2]);
        MemCopy(entry.colour, p + 20, 3);
        entry.intensity = float(p[23]) * kIntensityStep + kIntensityBase;
        entry.rangeA = float(ranges[0]);
        entry.rangeB = float(ranges[1]);
        record->lights.Add(entry);
        // One light per entry, appended to handles in step with lights, so index k names the same
        // light in both arrays.
        HGrLight light = GrLightCreate(kGrLightPoint, entry.colour, entry.intensity);
        GrLightSetColor2(light, entry.colour, entry.intensity);
        GrLightSetPosition(light, {entry.x, entry.y, entry.z}, 0);
        GrLightSetRange(light, entry.rangeA, entry.rangeB);
        record->handles.Add(light);
    }
    return 1;
}

void MapLightDestroy(MapLightRecord* record) {
    ASSERT(record);
    for (HGrLight light : record->handles)
        HandleClose(light);
    delete record;
}

uint32_t MapLightKindCreate(const MapSize*, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->light);
    map->light = MapLightCreate();
    return 1;
}

void MapLightKindDestroy(uint32_t form, MapRecord* map) {
    ASSERT(map && map->light && form == kMapFormBloated);
    MapLightDestroy(Record(map));
    map->light = nullptr;
}

uint32_t MapLightKindImport(uint32_t, const wchar_t*, uint32_t, uint32_t, uint32_t size, const uint8_t* data,
                            const wchar_t*, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->light);
    MapLightRecord* record = MapLightCreate();
    // On failure the partly built record is destroyed here, so the map never holds a record from a
    // rejected chunk.
    if (!MapLightImport(record, size, data)) {
        MapLightDestroy(record);
        return 0;
    }
    map->light = record;
    return 1;
}
