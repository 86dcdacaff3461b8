#pragma once
#include "Agent.h"
#include "Array.h"
#include "Handle.h"
#include "RtlMath.h"
#include <cstdint>

// Footprints and the walked-trail grid. At each footstep the character
// views hand the foot's position here; a small textured quad that follows
// the terrain's triangles joins the footprints of its 3072-unit world cell,
// one vertex set and one model per cell. At most 256 cells and 512
// vertices per cell: the least recently drawn cell goes first, and a full
// cell overwrites its oldest footprints in place. The trail grid marks
// where the controlled character walked, for the world map. Main event
// context only.

constexpr float kAvFootCellSize = 3072.0f;
constexpr float kAvFootTerrainSquare = 96.0f;
constexpr uint32_t kAvFootMaxCells = 256;
constexpr uint32_t kAvFootMaxVertices = 512;
constexpr float kAvFootTrailSquare = 1152.0f;
constexpr uint32_t kAvFootTrailMarked = 0x8000;

struct AvFootprintShape {
    Vec2 facing;    // a unit vector on the map
    float scale;    // 1 for the usual 14 by 7 units
    uint32_t kind;  // 0-3: the picture pair (0-1 or 2-3), odd the other foot
};

// The material (with a graphics device), the scratch and the trail grid
// over the current map.
void AvFootprintInit();
void AvFootprintShutdown();
// point: the character's map point {x, y, plane}; foot: where the foot is.
void AvFootprintAdd(const AgPos& point, Vec3 foot, const AvFootprintShape& shape);
// Appends the models of the cells around the camera (one reference each,
// which the caller closes) and marks those cells as drawn.
void AvFootprintCollect(Array<HHandle>* list);
void AvFootprintTrailMark(Vec3 position);
// The grid, nx by ny words, row by row; null (and 0 by 0) without a map.
const uint16_t* AvFootprintTrailGet(uint32_t size[2]);

// ---- For tests and the benchmark ------------------------------------------------

// A footprint vertex of the plain material: position, u, v.
struct AvFootVertex {
    Vec3 position;
    float u, v;
};
static_assert(sizeof(AvFootVertex) == 20);

// The shader form's light frame of a footprint's vertices: the terrain's
// normal, and the print's side and backward axes scaled by its surface's
// intensity (how far the print's relief tilts the light).
struct AvFootFrame {
    Vec3 normal;
    Vec3 tangent;
    Vec3 bitangent;
};
// The shader form's vertex as the device gets it (vertex format 309).
struct AvFootShaderVertex {
    Vec3 position;
    AvFootFrame frame;
    float u, v;
};
static_assert(sizeof(AvFootShaderVertex) == 56);

struct AvFootCellInfo {
    int32_t x, y;  // the cell's place in cells
    uint32_t vertexCount;
    uint32_t ringCursor;
    uint32_t footprints;
    float zLow, zHigh;
    const AvFootVertex* vertices;  // vertexCount of them
    const uint16_t* indices;
    uint32_t indexCount;
    HHandle model;
    HHandle vertexSet;
    const AvFootFrame* frames;  // vertexCount of them in the shader form, else null
};
// The form chosen at AvFootprintInit: true for the shader form (a device
// with pixel and vertex shaders whose materials are not program-based).
bool AvFootprintShaderForm();
// The shader form's material file image, and its programs' tokens.
void AvFootShaderImage(Array<uint8_t>* out);
const uint32_t* AvFootShaderTokens(bool pixel, uint32_t* count);
uint32_t AvFootprintCellCount();
// The cells, least recently drawn first.
bool AvFootprintGetCell(uint32_t ageIndex, AvFootCellInfo* out);
// The polygons of one footprint's quad cut along the terrain's squares and
// their diagonals: vertices (x, y and u, v; z on the terrain) appended to
// out, with the vertex count of each polygon in sizes.
void AvFootprintSplitQuad(const AvFootVertex corners[4], Array<AvFootVertex>* out, Array<uint32_t>* sizes);

// The character views' footstep (their AvCharPlugins entry): its sounds
// and its footprint. foot 0 left, 1 right.
class AvCharView;
void AvFootCharStep(AvCharView* view, uint32_t foot, uint32_t surface, Vec3 position);

// ---- Timed ground decals ----------------------------------------------------------

// Ground decals that fade in, hold and fade out over their type's lifetime
// (type 0 three minutes, type 1 half a minute), then close. Their steps:
// flags 1 show once the show time passed, 2 fade in, 4 fade out then
// hide, 8 move the texture factor to its end value.
enum : uint8_t {
    kAvDecalShow = 0x1,
    kAvDecalFadeIn = 0x2,
    kAvDecalFadeOut = 0x4,
    kAvDecalFactor = 0x8,
};
void AvDecalInit();
void AvDecalUpdate(float dt);
void AvDecalShutdown();
// The list takes the overlay (and closes it at the end); type 0 or 1.
void AvDecalAdd(uint32_t type, HHandle overlay, uint8_t flags);
struct AvDecalInfo {
    uint32_t type;
    float age;
    uint8_t flags;
    uint8_t alpha;  // the last alpha given to the overlay
    float factor;   // the last texture factor given to it
    bool shown, hidden;
};
uint32_t AvDecalCount();
bool AvDecalGet(uint32_t index, AvDecalInfo* out);
