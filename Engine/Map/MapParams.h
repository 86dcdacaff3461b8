#pragma once
#include "MapData.h"
#include "MapLocal.h"

// The Map Parameters chunk (rectangle, flags, GUID) and the Mission chunk
// (start and three lists of mission points), both held inline in the map.

constexpr uint32_t kMapParamsSignature = 0x5943eeef;
constexpr uint32_t kMapParamsChunkVersion = 2;
constexpr uint32_t kMapParamsChunkSize = 41;
constexpr uint32_t kMapMissionSignature = 0x40010020;
constexpr uint32_t kMapMissionVersion = 10;

// size: width and height, whole multiples of 3072.
void MapParamsCreate(MapParams* params, const MapSize* size);
// name must not be empty: it is mixed into the GUID.
uint32_t MapParamsImport(MapParams* params, const wchar_t* name, uint32_t size, const uint8_t* data);
void MapParamsApply(const MapParams* params);
void MapParamsRelease();

void MapMissionCreate(MapMission* mission);
uint32_t MapMissionImport(MapMission* mission, uint32_t size, const uint8_t* data);
void MapMissionGetStart(const MapMission* mission, float position[3], float direction[3]);
const MapMissionPoint* MapMissionGetPoint(const MapMission* mission, uint32_t list, uint32_t index);
uint32_t MapMissionGetCount(const MapMission* mission, uint32_t list);

// The kind table's rows for the two chunks.
uint32_t MapParamsKindCreate(const MapSize* size, uint32_t context, uint32_t form, MsProgress* progress,
                             MapRecord* map);
uint32_t MapParamsKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg,
                             uint32_t size, const uint8_t* data, const wchar_t* dependencies, MsProgress* progress,
                             MapRecord* map);
uint32_t MapParamsKindBloat(uint32_t targetForm, uint32_t context, uint32_t size, const uint8_t* data,
                            const wchar_t* dependencies, MapBloatState* state, MsProgress* progress,
                            Array<uint8_t>* out);
uint32_t MapMissionKindCreate(const MapSize* size, uint32_t context, uint32_t form, MsProgress* progress,
                              MapRecord* map);
uint32_t MapMissionKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg,
                              uint32_t size, const uint8_t* data, const wchar_t* dependencies, MsProgress* progress,
                              MapRecord* map);
