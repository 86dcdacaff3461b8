#pragma once
#include "Array.h"
#include "MapData.h"
#include "PathOutline.h"
#include "RtlMath.h"
#include <cstdint>

// Collision outlines of the ground, which only the path-map build reads:
// the client never parses them at load. The chunk is the same in every
// form (little-endian): u32 signature, u8 version 0, u16 polygon count,
// u16 total vertex count, then per polygon a u8 vertex count n and n
// vertices of 9 bytes {i32 x, i32 y, u8 flags}. Vertex flags: bit 0 and
// bit 1 make the edge to the next vertex a portal, of the one side or the
// other.

constexpr uint32_t kCollSignature = 0xfa9a8550;
constexpr uint32_t kCollVersion = 0;
constexpr uint32_t kCollHeaderSize = 9;
constexpr uint32_t kCollVertexSize = 9;

struct CollVertex {
    float x, y;
    uint32_t flags;
};

struct CollPolygon {
    uint32_t index;
    uint32_t vertexCount;
    uint32_t first;  // into the vertex array
    uint32_t one;    // always 1
};

struct CollRecord {
    Array<CollPolygon> polygons;
    Array<CollVertex> vertices;
};

CollRecord* CollCreate();
// parse 0 (the map load): an empty record, the chunk unread. parse 1 (the
// bloat): the chunk's polygons, or null (logged) when it is malformed.
CollRecord* CollImport(uint32_t size, const uint8_t* data, uint32_t parse);
void CollDestroy(CollRecord* record);
// Appends each polygon as one outline chain of the ground, and for each
// portal edge its two end points to segments.
void CollAddToPathBuild(const CollRecord* record, Array<PathOutlineVertex>* vertices, Array<Vec2>* segments);

// The kind table's row.
uint32_t CollKindCreate(const MapSize* size, uint32_t context, uint32_t form, MsProgress* progress, MapRecord* map);
void CollKindDestroy(uint32_t form, MapRecord* map);
uint32_t CollKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg, uint32_t size,
                        const uint8_t* data, const wchar_t* dependencies, MsProgress* progress, MapRecord* map);
uint32_t CollKindBloat(uint32_t targetForm, uint32_t context, uint32_t size, const uint8_t* data,
                       const wchar_t* dependencies, MapBloatState* state, MsProgress* progress, Array<uint8_t>* out);
