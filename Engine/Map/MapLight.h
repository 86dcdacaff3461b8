#pragma once
#include "Array.h"
#include "GrLight.h"
#include "MapData.h"
#include <cstdint>

// The map's static point lights. The Light chunk (little-endian, no
// sub-chunks) is "LITE", u8 version 2, u16 count, then count entries of 24
// bytes {i32 x, y, z; u32 range a, range b; three colour bytes; u8
// intensity code}. Each entry becomes a point light of the graphics layer
// that lives as long as the record.

constexpr uint32_t kMapLightSignature = 0x4554494c;  // "LITE"
constexpr uint32_t kMapLightVersion = 2;
constexpr uint32_t kMapLightHeaderSize = 7;
constexpr uint32_t kMapLightEntrySize = 24;

struct MapLightEntry {
    float x, y, z;
    uint8_t colour[3];  // handed to the light in this order
    float intensity;    // code x 0.234375 - 30
    float rangeA, rangeB;
};

struct MapLightRecord {
    Array<MapLightEntry> lights{9};
    Array<HGrLight> handles{64};  // one per light, in the same order
};

MapLightRecord* MapLightCreate();
// 1 when the chunk was whole; else 0 (logged) and no light was added.
// Interactive thread: the lights are made in the graphics layer.
uint32_t MapLightImport(MapLightRecord* record, uint32_t size, const uint8_t* data);
// Closes every light.
void MapLightDestroy(MapLightRecord* record);

// The kind table's row.
uint32_t MapLightKindCreate(const MapSize* size, uint32_t context, uint32_t form, MsProgress* progress,
                            MapRecord* map);
void MapLightKindDestroy(uint32_t form, MapRecord* map);
uint32_t MapLightKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg, uint32_t size,
                            const uint8_t* data, const wchar_t* dependencies, MsProgress* progress, MapRecord* map);
