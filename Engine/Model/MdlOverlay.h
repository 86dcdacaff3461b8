#pragma once
#include "Array.h"
#include "MdlInstance.h"
#include <cstdint>

// Inspection views of an instance: its material mode (the effect set, mip
// levels tinted, or every part coloured by how many parts the model has)
// and an overlay model drawn with it that shows data the model file keeps
// out of sight. Main thread only.

enum : uint32_t {
    kMdlModeEffect = 0,
    kMdlModeMipLevels = 1,
    kMdlModePartCount = 2,
};

// The overlay kinds; 0 is none.
enum : uint32_t {
    kMdlOverlayHulls = 1,
    kMdlOverlayCollision = 2,
    kMdlOverlayCollisionAll = 3,
    kMdlOverlayObstacleMarkers = 4,
    kMdlOverlayNormals = 5,
    kMdlOverlayVertexGroups = 6,
    kMdlOverlayBounds0 = 7,
    kMdlOverlayBounds1 = 8,
    kMdlOverlayLight = 9,
    kMdlOverlaySounds = 10,
};

// Instance flags of the overlay: it replaces the model's parts while set.
constexpr uint32_t kMdlOverlayReplaces = 0x400;
// Tag of an overlay model: the file id | this, or this alone for a path.
constexpr uint32_t kMdlOverlayTag = 0xD0000000;

void MdlSetMaterialMode(ModelInstance* instance, uint32_t mode);
// 1 when applied, 0 for a mode that does not exist (nothing changes).
// Leaving mode 2 keeps the part colours and flag 0x1000: only the set and
// the materials change.
uint32_t MdlApplyMaterialMode(ModelInstance* instance, uint32_t mode);
// The ramp colour (B, G, R, A bytes as one word) of a model of n parts:
// pale green for one, green for five, yellow for ten, red from fifteen.
uint32_t MdlPartCountColour(uint32_t n);
// Geosets, cloud emitters, cloth, lightning pieces and 84-byte records.
uint32_t MdlPartCountOf(const ModelGeometry* geometry);

void MdlSetOverlay(ModelInstance* instance, uint32_t kind);
// After the instance was built again: its overlay model follows.
void MdlRebuildOverlay(ModelInstance* instance);
// 1 when the kind exists (a model may still not result), else 0.
uint32_t MdlBuildOverlay(ModelInstance* instance, uint32_t kind);
// The geometry-side overlay geosets, freed with the geometry.
void MdlOverlayFreeGeometry(ModelGeometry* geometry);

// ---- What the overlays are made of ----

// One face of a convex shape of count planes {nx, ny, nz, d} (inside where
// n.p + d <= 0): plane face as a polygon clipped by the others, appended to
// out as three floats a vertex. False when the plane's point -d.n is not on
// the plane (a normal that is not unit length), logged against caller.
bool MdlHullFace(const float (*planes)[4], uint32_t count, uint32_t face, Array<float>* out, const char* caller);
// The 32-byte vertices (position, normal, two zero floats) and fan indices
// of a whole shape; faces that are not planes are skipped.
void MdlHullMesh(const float (*planes)[4], uint32_t count, Array<float>* vertices, Array<uint16_t>* indices,
                 const char* caller);
// Per shape flags, B, G, R, A.
uint32_t MdlHullColour(uint32_t shapeFlags);

// The 16-byte obstacle records {u8, u8 flags, u8 kind, u8, f32 x, y, z} as
// segments and points. walls/markers: position triples and indices, [0]
// for obstacle kind 0 and [1] for the others; points go to markers[2]. A
// segment whose start is the last record ends the walk, logged against
// caller.
struct MdlObstacleMesh {
    Array<float> vertices;
    Array<uint16_t> indices;
};
void MdlObstacleWalls(const uint8_t* records, uint32_t count, MdlObstacleMesh walls[2], const char* caller);
void MdlObstacleMarkers(const uint8_t* records, uint32_t count, MdlObstacleMesh markers[3], const char* caller);

// The colour of a vertex group (ARGB) from its table entry t: 1 white,
// 2 red, 3 green, 4 blue.
uint32_t MdlVertexGroupColour(uint32_t t);

// ---- What kinds 1 to 4 show, once read from the model file ----

// The hulls of shapeCount shapes: per shape its flags and planeCounts[k]
// planes, the planes of all shapes one after the other. Once per geometry.
void MdlOverlaySetHulls(ModelGeometry* geometry, uint32_t shapeCount, const uint32_t* flags,
                        const uint32_t* planeCounts, const float (*planes)[4]);
// The walls and markers of count obstacle records. Once per geometry.
void MdlOverlaySetObstacles(ModelGeometry* geometry, const uint8_t* records, uint32_t count);
bool MdlOverlayHullsRead(const ModelGeometry* geometry);
bool MdlOverlayObstaclesRead(const ModelGeometry* geometry);
// The overlay model of kind 1 to 4 from what was set; null when there is
// nothing to show.
HGrModel MdlOverlayAssemble(ModelGeometry* geometry, uint32_t kind);
