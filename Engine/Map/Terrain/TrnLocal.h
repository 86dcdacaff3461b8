#pragma once
#include "GrFvf.h"
#include "Trn.h"
#include "TrnChunk.h"
#include "TrnCodec.h"
#include "TrnTexLocal.h"
#include "Pool.h"
#include <climits>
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

// The terrain's units of work. Every task starts with its generation and
// its list link, in that order, so that one list code serves every kind.
namespace ITerrain {
struct TaskHead {
    uint32_t generation;
    TaskHead* next;
};
struct BuildTask {
    uint32_t generation;
    BuildTask* next;
    uint32_t cx, cy;
    uint32_t stage;  // 0 or 1
};
struct PredecimateTask {
    uint32_t generation;
    PredecimateTask* next;
    uint32_t cx, cy;
};
// Works through the update state's decimate, edge request and finalize
// lists, not one chunk.
struct DecimateTask {
    uint32_t generation;
    DecimateTask* next;
    uint32_t stage;  // 0 to 2
};
struct LightTask {
    uint32_t generation;
    LightTask* next;
    uint32_t cx, cy;
};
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

enum : uint32_t {  // update flags
    kTrnUpdateNearWait = 0x1,  // a chunk at the camera's corner waits for its near mesh
    kTrnUpdatePaused = 0x2,
    kTrnUpdateRescan = 0x4,    // run the ring test over the window again
    kTrnUpdateLatched = 0x8,   // a frame passed without work: its level is kept
};

enum : uint32_t {  // task kinds, which are also the queue's list numbers
    kTrnTaskKindBuild = 0,
    kTrnTaskKindPredecimate = 1,
    kTrnTaskKindDecimate = 2,
    kTrnTaskKindLight = 3,
    kTrnTaskKindTexture = 4,
    kTrnTaskKinds = 5,
};

struct TrnTaskList {
    ITerrain::TaskHead* head = nullptr;
    ITerrain::TaskHead* tail = nullptr;
    uint32_t count = 0;
    Pool pool;
};

// Five FIFO lists, one per kind. The current list is the one whose head
// is the oldest request (ties to the lower kind); kTrnTaskKinds for none.
struct TrnTaskQueue {
    TrnTaskList lists[kTrnTaskKinds];
    uint32_t generation = 0;  // of the current list's head
    uint32_t current = kTrnTaskKinds;
    uint32_t total = 0;
};

// Takes a block of the kind's pool and appends a task for chunk (cx, cy)
// at stage 0: kinds build, predecimate, light and texture.
void* TrnTaskAdd(TrnTaskQueue* queue, uint32_t kind, uint32_t generation, uint32_t cx, uint32_t cy);
void* TrnTaskAddDecimate(TrnTaskQueue* queue, uint32_t kind, uint32_t generation);
// Picks the current list when there is none; 0 for an empty queue.
uint32_t TrnTaskCurrentGeneration(TrnTaskQueue* queue);
void* TrnTaskHead(const TrnTaskQueue* queue, uint32_t kind);
void TrnTaskFinishHead(TrnTaskQueue* queue, uint32_t kind);
// Removes every task of that kind for the chunk.
void TrnTaskRemoveChunk(TrnTaskQueue* queue, uint32_t kind, uint32_t cx, uint32_t cy);
void TrnTaskClear(TrnTaskQueue* queue);

struct TrnCell {
    uint32_t cx, cy;
};

struct TrnFarVertex;
// {cx, cy, side}: chunk (cx, cy) applies its side list for side to the
// neighbour on that side.
struct TrnEdgeRequest {
    uint32_t cx, cy, side;
};

struct TrnUpdateState {
    uint32_t lastGeneration = 0;  // the work loop's; all ones after the queue ran empty
    uint32_t window[4] = {};      // chunks kept built, {x0, y0, x1, y1}, ends excluded
    uint32_t generation = 0;      // of the requests
    uint32_t frameLevel = 3;      // budget level of this frame
    uint32_t minLevel = 3;        // floor of the budget level
    int32_t scratchOwner[2] = {-1, -1};  // the chunk whose far vertices are in farScratch
    float camera[3] = {-50000, 50000, 0};
    float target[3] = {};
    int32_t windowCell[2] = {INT32_MIN, INT32_MIN};  // 3072-unit cell of the camera
    int32_t halfCell[2] = {INT32_MIN, INT32_MIN};    // 1536-unit cell
    uint32_t flags = 0;
    // Where the running decimate task's stages got to: finalize list,
    // edge request list, decimate list.
    uint32_t cursors[3] = {};
    Array<TrnCell> dirty{32};     // committed at the next generation; chunk bit 0x8
    Array<TrnCell> finalize{32};  // index lists to write
    Array<TrnEdgeRequest> edges{21};
    Array<TrnChunk*> decimate{32};  // chunk bit 0x2
    TrnFarVertex* farScratch = nullptr;  // 33 x 33, heap
    uint32_t viewRadius = 8;  // chunks, before the view scale
    ITerrain::TextureTask* textureTask = nullptr;  // the one the texture steps work on
    struct TrnNearVertex* nearVertices = nullptr;  // heap; from build stage 0 until a geoset takes it
    TrnTaskQueue queue;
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
uint8_t TrnTexIntensity(float h0, float up, float down, float left, float right, const float light[3]);
// Recomputes the range table for tiles tx0 <= tx < tx1, ty0 <= ty < ty1.
void TrnMapComputeRanges(TrnTerrain* terrain, uint32_t tx0, uint32_t ty0, uint32_t tx1, uint32_t ty1);

// Runs the queued work until the chunk's level of detail is up to date,
// before a query reads its boxes (level: the work loop's budget level).
void TrnFinishChunkWork(TrnTerrain* terrain, TrnChunk* chunk, uint32_t level);

// ---- Per-frame update -----------------------------------------------------

// The starting values; the lists and the queue are emptied.
void TrnInitUpdateState(TrnUpdateState* state);
void TrnFreeUpdateState(TrnUpdateState* state);
// Follows the camera: the frame's budget level, the request generation
// and the window.
void TrnTrackCamera(TrnTerrain* terrain, const float camera[3], const float target[3], uint32_t allowWork);
// Moves the window to the stored window cell: chunks that leave it are
// released, chunks that enter it are made and queued.
void TrnMoveWindow(TrnUpdateState* state, TrnTerrain* terrain);
void TrnReleaseRect(TrnUpdateState* state, TrnTerrain* terrain, const uint32_t rect[4]);
// The ring test over the window's loaded chunks, queueing what changed.
void TrnRescanWindow(TrnUpdateState* state, TrnTerrain* terrain);
// A new request generation, then TrnRequeueRect.
void TrnInvalidateRect(TrnUpdateState* state, TrnTerrain* terrain, const uint32_t rect[4], uint32_t options);
// Runs tasks until the budget (level x 1000; level 0: the frame's) is
// spent; nothing while paused.
void TrnRunWork(TrnTerrain* terrain, uint32_t level);
// Runs the decimate task at the head of its list to its end at once.
void TrnFinishDecimate(TrnUpdateState* state, TrnTerrain* terrain);
// Queues a loaded chunk's geometry for the next commit.
void TrnMarkDirty(TrnUpdateState* state, TrnChunk* chunk);
void TrnCommitDirty(TrnUpdateState* state, TrnTerrain* terrain);
void TrnLinkNeighbours(TrnTerrain* terrain, TrnChunk* chunk);
// Lights the sample rectangle {x0, y0, x1, y1} again from the heights.
void TrnLightRect(TrnTerrain* terrain, const uint32_t rect[4]);
// Costs of the level-of-detail work by kind: 2 predecimate, 3 decimate a
// chunk of n leaves, 4 edge request, 5 finalize a chunk of n leaves, 7
// light (6 has none of its own).
uint32_t TrnWorkCost(uint32_t kind, uint32_t n);
uint32_t TrnGetViewScale();
// Fills the terrain's operations of the map's frame.
void TrnRegisterFrameOps();
// Gives the map's visibility the terrain's heights.
void TrnRegisterVisibilityHeights();

enum : uint32_t {  // what a charge pays for
    kTrnChargeBuild0,
    kTrnChargeBuild1,
    kTrnChargePredecimate,
    kTrnChargeDecimate,
    kTrnChargeEdge,
    kTrnChargeFinalize,
    kTrnChargeLight,
    kTrnChargeTexture1,
    kTrnChargeTexture2,
    kTrnChargeTexture3,
    kTrnChargeTexture4,
    kTrnChargeTexture5,    // the near finish
    kTrnChargeTextureFar,  // the far finish, which may spend past the budget
};
// Sees every charge: the budget before it and the cost (tests).
using TrnChargeObserver = void (*)(uint32_t item, int64_t budget, int64_t cost);
void TrnSetChargeObserver(TrnChargeObserver observer);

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
constexpr uint32_t kTrnFarVertexFormat = 0x105;  // position, normal, one texture set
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
