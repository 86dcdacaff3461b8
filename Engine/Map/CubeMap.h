#pragma once
#include "Array.h"
#include "GrTexCube.h"
#include "MapData.h"
#include <cstdint>

// Environment cube textures placed in the world; a model takes the one
// nearest to it. The CubeMap chunk (little-endian) is "CUBE", u32 version
// 2, then sub-chunks with one-byte tags in every form: tag 0 holds a u16
// count and count entries {u32 image size, f32 x, y, z, u32 flags} each
// followed by a DDS cube-map image of that size; tag 255 ends the chunk.

constexpr uint32_t kCubeMapSignature = 0x45425543;  // "CUBE"
constexpr uint32_t kCubeMapVersion = 2;
constexpr uint32_t kCubeMapEntryHeadSize = 20;

struct CubeMapEntry {
    float x, y, z;
    HGrTextureCube texture;
    uint32_t flags;  // bit 0: the texture that selector 1 asks for
};

struct CubeMapRecord {
    Array<CubeMapEntry> entries{12};
    HGrTextureCube fallback = nullptr;  // of a map without entries, made on first use
};

CubeMapRecord* CubeMapCreate();
// Null (logged) for a malformed chunk. An image that does not decode gives
// its entry a white cube (logged) and fails nothing. Interactive thread.
CubeMapRecord* CubeMapImport(uint32_t size, const uint8_t* data, const wchar_t* dependencies);
// Closes every texture of the record.
void CubeMapDestroy(CubeMapRecord* record);
// The entry nearest to position in 3-D, the first of equals; null for none.
const CubeMapEntry* CubeMapFindNearest(const CubeMapRecord* record, const float position[3]);
// A new handle (the caller closes it) on the first entry's texture when
// selector is 1 and that entry's flags bit 0 is set; else null.
HGrTextureCube CubeMapGetEntryTexture(const CubeMapRecord* record, uint32_t selector);

// The kind table's row.
uint32_t CubeMapKindCreate(const MapSize* size, uint32_t context, uint32_t form, MsProgress* progress,
                           MapRecord* map);
void CubeMapKindDestroy(uint32_t form, MapRecord* map);
uint32_t CubeMapKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg, uint32_t size,
                           const uint8_t* data, const wchar_t* dependencies, MsProgress* progress, MapRecord* map);
