#pragma once
#include "Array.h"
#include "MapData.h"
#include <cstdint>

// Two lists of placed locations. The Locations chunk is u32 signature, u32
// 0, then sub-chunks of tag 0 (list 0) or 1 (list 1), ended by tag 255.
// Bloated payload: u16 count, count entries {f32 x, y, value, angle}.
// Stripped payload: u16 count, count entries of 11 bytes {f32 x, y; u8
// angle code; u16 value code}.

constexpr uint32_t kLocSignature = 0x090923f8;
constexpr uint32_t kLocHeaderSize = 8;
constexpr uint32_t kLocListCount = 2;
constexpr uint32_t kLocStrippedEntrySize = 11;

struct LocEntry {
    float x, y;
    float value;
    float angle;  // radians
};
static_assert(sizeof(LocEntry) == 16);

struct LocRecord {
    Array<LocEntry> lists[kLocListCount] = {Array<LocEntry>(16), Array<LocEntry>(16)};
};

LocRecord* LocCreate();
// The Bloated chunk's lists, or null (logged) when it is malformed.
LocRecord* LocImport(uint32_t size, const uint8_t* data);
void LocDestroy(LocRecord* record);
// Appends the Bloated form of a Stripped chunk to out: 1, or 0 (logged,
// out as it was) when the chunk is malformed.
uint32_t LocBloat(uint32_t size, const uint8_t* data, Array<uint8_t>* out);

// The kind table's row.
uint32_t LocKindCreate(const MapSize* size, uint32_t context, uint32_t form, MsProgress* progress, MapRecord* map);
void LocKindDestroy(uint32_t form, MapRecord* map);
uint32_t LocKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg, uint32_t size,
                       const uint8_t* data, const wchar_t* dependencies, MsProgress* progress, MapRecord* map);
uint32_t LocKindBloat(uint32_t targetForm, uint32_t context, uint32_t size, const uint8_t* data,
                      const wchar_t* dependencies, MapBloatState* state, MsProgress* progress, Array<uint8_t>* out);
