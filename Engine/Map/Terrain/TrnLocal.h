#pragma once
#include "GrFvf.h"
#include "Trn.h"
#include "TrnChunk.h"
#include "TrnCodec.h"
#include "TrnTexLocal.h"
#include <cstdint>

// Records of the terrain, shared by the terrain's own files.

struct TrnShadowEntry {
    uint32_t size;
    const uint8_t* data;  // into the shared store
    uint8_t* block;       // the tile's 128 bytes: its 32 x 32 full-shadow bits
};

struct TrnShadowTable {
    TrnShadowEntry* entries = nullptr;  // per tile, tx + ty x tiles across
    uint8_t* blocks = nullptr;
    Array<uint8_t> store{256};  // every compressed image
};

// 2 bits per sample, row-major: sample i of a row in bits 2 (i mod 4) and
// 2 (i mod 4) + 1 of byte i / 4.
struct TrnBlendBits {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t* bytes = nullptr;
};

struct TrnMap {
    uint32_t width = 0;
    uint32_t height = 0;
    TrnTileGrid<float> heights;
    TrnTileGrid<uint8_t> surface;
    Array<uint32_t> surfaceFlags{16};    // low 7 bits only
    Array<uint8_t> surfaceTextures{16};  // its count is the number of surface indices
    TrnTileGrid<uint8_t> intensity;
    TrnShadowTable shadows;
    TrnBlendBits blend;
};

namespace ITerrain {
struct TextureTask {
    uint32_t generation;
    TextureTask* next;
    uint32_t cx, cy;
    uint32_t stage;  // 0 to 5
    uint32_t word;   // progress of the texture steps
};
}  // namespace ITerrain

struct TrnShiny {
    Array<wchar_t> texture{32};  // empty: none
    float strength = 0;
    float scale = 0;
    float normalScale = 0;
    float height = 0;
};

// Lighting and texture settings.
struct TrnTexState {
    float ambient = 0.55f;
    float sunLevel = 0.7f;
    float sunElevation = 0.69813170f;  // 40 degrees
    float light[3] = {0.76604444f, 0, 0.64278761f};  // (cos e, 0, sin e)
    uint16_t lightColour = 0;
    TrnShiny shiny;
    uint32_t materialVariant = 0;
    uint32_t textureDetail = 2;  // 0 to 4, the preference's starting value
    uint32_t textureMode = 0;    // 1: one overlay texture over the whole map
    Array<wchar_t> textureNames{64};  // one NUL-ended name after another
    uint32_t textureCount = 0;
    uint8_t shadow[kTrnShadowBytes] = {};  // the texture task's shadow image
    TrnTexList list;
    TrnTexWork work;
};

enum : uint32_t {
    kTrnUpdateRescan = 0x4,  // run the ring test over the window again
};

struct TrnUpdateState {
    uint32_t flags = 0;
    uint32_t viewRadius = 8;  // tiles
    uint32_t window[4] = {};  // chunks kept built, {x0, y0, x1, y1}, ends excluded
    uint32_t generation = 0;  // of the requests
    ITerrain::TextureTask* textureTask = nullptr;
    struct TrnNearVertex* nearVertices = nullptr;  // heap; from build stage 0 until a geoset takes it
};

struct TrnTerrain {
    uint32_t context = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t tilesX = 0;
    uint32_t tilesY = 0;
    uint32_t flags = 0;
    float rect[4] = {};
    TrnMap map;
    uint32_t overlay = 0;
    TrnChunkTable chunks;
    TrnTexState tex;
    TrnUpdateState update;
};

// The intensity of one sample from its height and its four neighbours'.
uint8_t TrnTexIntensityOf(float h0, float up, float down, float left, float right, const float light[3]);
// Recomputes the range table for tiles tx0 <= tx < tx1, ty0 <= ty < ty1.
void TrnMapComputeRanges(TrnTerrain* terrain, uint32_t tx0, uint32_t ty0, uint32_t tx1, uint32_t ty1);

// Runs the queued work until the chunk's level of detail is up to date,
// before a query reads its boxes (level: the work loop's budget level).
void TrnFinishChunkWork(TrnTerrain* terrain, TrnChunk* chunk, uint32_t level);

// Ring test of a loaded chunk against the camera: bit 0 when it moved
// between the near and the far form, bit 1 when its ring changed.
uint32_t TrnChunkRingUpdate(TrnChunk* chunk, const TrnTerrain* terrain, const float camera[3]);

using TrnChunkList = Array<TrnChunk*>;

// How finely the camera wants each corner of the chunk drawn (larger is
// coarser), NW, NE, SW, SE, and the blend of the four at a quadtree node.
void TrnChunkDistanceFactors(const TrnChunk* chunk, const float camera[3], float factors[4]);
float TrnChunkFactorAt(const float factors[4], uint32_t node);
// A new selection from the camera and the error pyramid; the chunk (when
// it changed) and the neighbours along changed edges go on the list.
void TrnChunkPredecimate(TrnChunk* chunk, const float camera[3], TrnChunkList* decimate);

// {cx, cy, side}: chunk (cx, cy) applies its side list for side to the
// neighbour on that side.
struct TrnEdgeRequest {
    uint32_t cx, cy, side;
};
using TrnEdgeRequestList = Array<TrnEdgeRequest>;

// Triangulates the selection (0x2 set); forced splits across a border go
// to the side lists and the edge request list, and a neighbour that lost
// some goes on the decimate list.
void TrnChunkDecimate(TrnChunk* chunk, const uint32_t grid[2], TrnChunkList* decimate, TrnEdgeRequestList* requests);
// After a chunk is triangulated again: each neighbour with splits for it
// re-applies them.
void TrnChunkQueueEdgeRequests(TrnChunk* chunk, TrnEdgeRequestList* requests);
void TrnChunkApplyEdge(TrnChunk* chunk, const uint32_t grid[2], TrnChunk* neighbour, uint32_t side,
                       TrnEdgeRequestList* requests);
// Writes the pending index list (0x4 set, none pending).
void TrnChunkFinalize(TrnChunk* chunk);
// Swaps the pending geoset, material and index list in.
void TrnChunkCommit(TrnChunk* chunk, const TrnTerrain* terrain);

// ---- Chunk geometry -----------------------------------------------------

struct TrnFarVertex {
    float position[3];
    float normal[3];  // not unit length
    float uv[2];
};
static_assert(sizeof(TrnFarVertex) == 32);

struct TrnNearVertex {
    float position[3];
    float normal[3];     // not unit length
    float layers[3][2];  // base, first and second blend layer
    float uv[2];         // 0 to 1 across the chunk
};
static_assert(sizeof(TrnNearVertex) == 56);

constexpr uint32_t kTrnNearVertexFormat = 0xF05;
constexpr uint32_t kTrnNearVertices = 4096;

// A fresh block of the chunk's 4096 near vertices (four per cell, NW, NE,
// SW, SE, cells row by row) in state->nearVertices, the old one freed; the
// high-detail blending gives them their layer coordinates.
void TrnBuildNearVertices(TrnUpdateState* state, TrnTerrain* terrain, TrnChunk* chunk);
// A geoset of the block (which it takes) and the fixed quad index list,
// given to the chunk as its pending geometry.
void TrnMakeNearGeoset(TrnChunk* chunk, TrnNearVertex* vertices);

// One line of the chunk's overlay: per cell six position-only vertices
// (the segment's two surface points, then 50 units above them 12 units to
// one side, then to the other) and four triangles.
constexpr uint32_t kTrnOverlayVertexFormat = GR_FVF_POSITION;
constexpr uint32_t kTrnOverlayMaterialFlags = 0xC0;
struct TrnOverlayPart {
    uint8_t colour[4];  // colour bytes in memory order
    uint32_t cells;
    float (*positions)[3];  // heap, 6 per cell
    uint16_t* indices;      // heap, 12 per cell
};
// The grid line along the north and west borders, and the map's inner
// border lines the chunk carries; returns the number of parts (1 to 3).
uint32_t TrnBuildOverlayParts(const TrnTerrain* terrain, const TrnChunk* chunk, TrnOverlayPart out[3]);
// Brings the chunk's overlay model in line with the terrain's overlay flag:
// while it is set a chunk without one gets a model of its overlay parts
// (position-only triangle lists, each with a solid colour material of
// flags 0xC0); while it is clear the model is dropped.
void TrnChunkUpdateOverlay(const TrnTerrain* terrain, TrnChunk* chunk);

// Normal of terrain sample (x, y): neighbours beyond the terrain's edges are
// the sample itself.
void TrnSampleNormal(const TrnTerrain* terrain, uint32_t x, uint32_t y, float normal[3]);
// The chunk's 33 x 33 vertices, each at its grid point's vertex id.
void TrnBuildFarVertices(const TrnTerrain* terrain, uint32_t cx, uint32_t cy, TrnFarVertex out[1089]);
// Per quadtree node of side 32 to 2: how far its samples lie off the two
// planes through its corners, 0 to 255.
void TrnBuildErrorPyramid(const TrnTerrain* terrain, TrnChunk* chunk);
// Per node the vertex id of its sample of smallest height value, and the
// chunk's height range.
void TrnBuildExtremeTree(const TrnTerrain* terrain, TrnChunk* chunk);
