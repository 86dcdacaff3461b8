#pragma once
#include "Array.h"
#include "MapData.h"
#include "RtlMath.h"
#include <cstdint>

// Occlusion quads placed by the map's author. Each frame the map hands the
// ones near the eye to the view culling, which drops the models they hide.
// A two-way tree of polygon centres keeps the query to the nearby ones.
//
// The Occluders chunk (little-endian): u32 signature "BCUF", u32 version 1,
// then sub-chunks with Stripped headers (the tag byte alone) although the
// chunk itself is Bloated: tag 0 holds a u16 count and count entries
// {u8 n, u32 id, n vertices of f32 x, y, z}; tag 255 ends the chunk.

constexpr uint32_t kOccludersSignature = 0x46554342;  // "BCUF"
constexpr uint32_t kOccludersVersion = 1;
// The view culling reads four corners to an occluder.
constexpr uint32_t kOccluderCorners = 4;
// Polygons whose centre lies this far from the query point or nearer.
constexpr float kOccludersRange = 20000;

struct OccluderPolygon {
    uint32_t id;
    Array<Vec3> vertices{21};
    Vec3 centroid;
};

struct OccluderNode;

struct OccluderSet {
    Array<OccluderPolygon*> polygons{64};
    OccluderNode* root = nullptr;
    uint32_t treeDirty = 1;  // polygons were added since the tree was built
};

OccluderSet* OccludersCreate();
// Null (logged) for a malformed chunk, and for an entry whose vertex count
// is not 4: the culling could not read it.
OccluderSet* OccludersImport(uint32_t size, const uint8_t* data, const wchar_t* dependencies);
void OccludersDestroy(OccluderSet* set);
// Appends the polygons whose centre lies within kOccludersRange of point.
void OccludersQuery(OccluderSet* set, Array<const OccluderPolygon*>* out, const float point[3]);
// Queries at point, stores how many polygons were found and appends their
// corners, polygon after polygon, to vertices.
void OccludersCollectVertices(OccluderSet* set, const float point[3], Array<Vec3>* vertices, uint32_t* count);

// The kind table's row.
uint32_t OccludersKindCreate(const MapSize* size, uint32_t context, uint32_t form, MsProgress* progress,
                             MapRecord* map);
void OccludersKindDestroy(uint32_t form, MapRecord* map);
uint32_t OccludersKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg,
                             uint32_t size, const uint8_t* data, const wchar_t* dependencies, MsProgress* progress,
                             MapRecord* map);
