#pragma once
#include "Array.h"
#include "MapData.h"
#include <cstdint>

// Line of sight: solids (convex shapes of planes) that block a segment
// between two points, grouped per blocker (a placed model) and indexed by a
// 2-D k-d tree over the ground plane. The camera asks with a radius to keep
// the eye out of walls, the sound system to occlude sources; gadgets switch
// blockers between states (a door blocks in one state and not the other).
// Main event context only: the per-blocker stamps make queries on one
// context non-reentrant.
//
// The Sight chunk, Bloated form (little-endian): u32 magic "THGS", u32
// version 2, then Bloated sub-chunks (u8 tag, u32 size):
//   tag 0  nodes: {u32 child 0, u32 child 1, f32 split, u32 count,
//          u32 blocker index x count}; children are byte offsets into the
//          node blob (0: none) and always lie after their node; the root is
//          at offset 0 and splits x, the levels below alternate y, x, ...;
//          child 0 holds the side at or below the split;
//   tag 1  blockers, 56 bytes each: u32 shape-group offset into the shape
//          blob, f32 x 12 the world-to-blocker rows {a, b, c, t} (local i =
//          a x + b y + c z + t), i32 id (-1 none);
//   tag 2  shapes: a group is {u32 count, u32 shape offset x count}, a
//          shape {u32 flags, u32 plane count, {f32 nx, ny, nz, d} x count}
//          with n.p + d <= 0 inside; shape offsets count from the blob's
//          start;
//   tag 255 end.
// The Stripped form that ships holds the magic, the version and the end.

constexpr uint32_t kStMagic = 0x53474854;  // "THGS"
constexpr uint32_t kStVersion = 2;
constexpr uint32_t kStNodeSize = 16;        // without its blocker indices
constexpr uint32_t kStBlockerSize = 56;
constexpr uint32_t kStPlaneSize = 16;

enum : uint32_t {
    kStShapeState1 = 0x1,  // blocks only while its blocker's state is 1
    kStShapeState2 = 0x2,  // blocks only while its blocker's state is 2
    kStShapeCamera = 0x4,  // categories matched against a query's mask
    kStShapeDefault = 0x8,
    kStShapeFlagMask = 0xf,
};

struct StContext;

// rect: the map's {minX, minY, maxX, maxY}. A context without data answers
// every query as unblocked.
StContext* StCreate(const uint32_t guid[4], const float rect[4]);
// Null (logged) for a chunk that is malformed or names anything outside
// its own blobs.
StContext* StImport(const uint32_t guid[4], const float rect[4], uint32_t size, const uint8_t* data);
void StDestroy(StContext* context);  // null allowed

// True when a blocker stops the segment; fraction receives where, 0 at
// start to 1 at end, or 1 when nothing stops it; a map without sight data
// leaves it alone. mask: shape categories
// (kStShapeCamera, kStShapeDefault); 0 means the default. A positive
// radius grows every solid by it.
bool StQuerySegment(StContext* context, const float start[3], const float end[3], uint32_t mask, float* fraction,
                    float radius);
// state 0, 1 or 2; an id no blocker carries changes nothing.
void StSetBlockerState(StContext* context, int32_t id, uint32_t state);

// One placed model whose sight shapes become a blocker; id -1 for none.
struct StBuildPlacement {
    const wchar_t* model;  // opened by name through the model layer
    float position[3];
    float forward[3];
    float up[3];
    float scale;
    int32_t id;
};

// Appends sub-chunks 0, 1 and 2 built from the placements; models without
// sight shapes (or whose shapes have no corner) are left out. rect: the
// map's, which the tree's root covers.
void StBuild(const float rect[4], uint32_t count, const StBuildPlacement* placements, Array<uint8_t>* out);
// Stripped chunk in, Bloated chunk appended to out; false (logged) for a
// wrong header or a missing end.
bool StBloat(const float rect[4], uint32_t count, const StBuildPlacement* placements, uint32_t size,
             const uint8_t* data, Array<uint8_t>* out);

// The kind table's row.
uint32_t StKindCreate(const MapSize* size, uint32_t context, uint32_t form, MsProgress* progress, MapRecord* map);
void StKindDestroy(uint32_t form, MapRecord* map);
uint32_t StKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg, uint32_t size,
                      const uint8_t* data, const wchar_t* dependencies, MsProgress* progress, MapRecord* map);
uint32_t StKindBloat(uint32_t targetForm, uint32_t context, uint32_t size, const uint8_t* data,
                     const wchar_t* dependencies, MapBloatState* state, MsProgress* progress, Array<uint8_t>* out);
