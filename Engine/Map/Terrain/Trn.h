#pragma once
#include "Array.h"
#include "Handle.h"
#include "MapIter.h"
#include "MsProgress.h"
#include <cstdint>

// The terrain of a map: height samples 96 units apart in tiles of 32 x 32
// samples, with a surface index, a light intensity and a 2-bit blend value
// per sample, a texture byte and surface flags per surface index, and a
// compressed shadow image with a 128-byte block per tile. z grows downward:
// a smaller height is higher ground. Sample column i lies at x = x0 + 96 i,
// sample row j at y = y1 - 96 j (row 0 at the top edge).
// Used on the thread that owns the map only.

struct TrnTerrain;
struct MapRecord;
struct MapBloatState;
struct MapSize;

constexpr float kTrnSpacing = 96.0f;
constexpr uint32_t kTrnTileSamples = 32;
constexpr uint32_t kTrnMaxDefaultSide = 4096;
constexpr uint32_t kTrnMaxSamples = 0x1000000;

// Working (bloated) form of the terrain chunk. It opens with these 8 raw
// bytes; the stored form carries the same word with the version as a byte.
struct TrnChunkSignature {
    uint32_t magic;
    uint32_t version;
};
static_assert(sizeof(TrnChunkSignature) == 8);
constexpr TrnChunkSignature kTrnChunkSignature = {0x87821134, 17};
enum TrnTag : uint32_t {
    TrnTagHeader = 0,
    TrnTagHeights = 1,
    TrnTagSurface = 2,
    TrnTagBlendBits = 3,
    TrnTagShiny = 3,  // optional, after the shadows
    TrnTagSurfaceTextures = 4,
    TrnTagSurfaceFlags = 5,
    TrnTagShadows = 7,
    TrnTagIntensity = 9,
    TrnTagEnd = 255,
};
constexpr uint32_t kTrnHeaderSize = 26;
constexpr uint32_t kTrnShinySize = 17;
constexpr uint32_t kTrnShadowBlockSize = 128;

// Width and height in samples (64 for an empty extent, else rounded up to
// a multiple of 32) and the terrain's rectangle, which keeps x0 and y1 of
// the map's. False, logged, for a negative extent or one above 4096 samples.
bool TrnSizeFromRect(const float rect[4], uint32_t size[2], float terrainRect[4]);

// A flat terrain at height -100 over the map rectangle; null, logged, when
// the rectangle is beyond TrnSizeFromRect's range. flags are the map's load
// flags (0x01 floor at z = 0, 0x08 shiny texture named first, 0x20 larger
// material variant).
TrnTerrain* TrnCreateDefault(const float rect[4], uint32_t flags);
// Reads the working form; null, logged, for malformed data. names is a
// double-NUL list of texture file names.
TrnTerrain* TrnImport(const float rect[4], uint32_t flags, uint32_t size, const uint8_t* data,
                      const wchar_t* names, MsProgress* progress);
void TrnDestroy(TrnTerrain* terrain);

// Stored (shipped) form to working form, appended to out; false, logged,
// when the stored chunk is malformed (what was appended then stays).
bool TrnBloat(const float rect[4], uint32_t size, const uint8_t* data, MsProgress* progress, Array<uint8_t>* out);

void TrnGetSize(const TrnTerrain* terrain, uint32_t size[2]);
void TrnGetRect(const TrnTerrain* terrain, float rect[4]);
MapIter<float> TrnMapIterHeights(TrnTerrain* terrain, const MapIterRect& rect);
MapIter<uint8_t> TrnMapIterSurface(TrnTerrain* terrain, const MapIterRect& rect);
// width x height heights row by row, apron excluded.
void TrnMapReadHeights(const TrnTerrain* terrain, uint32_t size[2], Array<float>* out);
// The surface flag table; count is the number of surface indices.
const uint32_t* TrnMapGetSurfaceTable(const TrnTerrain* terrain, uint32_t* count);
uint32_t TrnMapSurfaceFlagsAt(const TrnTerrain* terrain, uint32_t i, uint32_t j);
// {x0, y0, x1, y1, zmin, zmax} of a tile.
void TrnMapTileBounds(const TrnTerrain* terrain, uint32_t tx, uint32_t ty, float bounds[6]);

// Settings the chunk's header and the textures feed. Each stores its value
// in the terrain; the lighting ones and the variant also queue the window's
// chunks to be lit or textured again (see TrnTex.h for the texture state).
void TrnSetViewDistance(TrnTerrain* terrain, float distance);  // world units
void TrnSetAmbient(TrnTerrain* terrain, float level);
void TrnSetSunElevation(TrnTerrain* terrain, float angle);  // radians, 0 to pi/2
void TrnSetLightColour(TrnTerrain* terrain, uint16_t rgb565);
// colour: blue, green, red bytes; dimmed to at most 0.15 of full, packed 5:6:5.
void TrnSetLightColourRgb(TrnTerrain* terrain, const uint8_t colour[3]);
void TrnSetSunLevel(TrnTerrain* terrain, float level);
// name may be null (no shiny texture); the terrain keeps a copy, loads the
// texture and, with a graphics device, sets the shiny shader constants.
void TrnSetShiny(TrnTerrain* terrain, const wchar_t* name, float strength, float scale, float normalScale,
                 float height);
void TrnSetMaterialVariant(TrnTerrain* terrain, uint32_t flag);
// Loads the list's texture files (TrnTexFile.h), sharing records between
// equal names; the terrain keeps copies of the names.
void TrnSetTextures(TrnTerrain* terrain, uint32_t count, const wchar_t* const* names);

// Intensity of every sample from the heights (width x height floats, tile
// by tile) lit from light (x, 0, z), appended to out tile by tile.
void TrnTexIntensityBuild(const uint32_t size[2], const float light[3], const float* heights, Array<uint8_t>* out);
// Recomputes samples x0 <= i < x1, y0 <= j < y1 (at least 2 x 2) in place.
// edges {left, up, right, down}: 0 keeps the centre height in place of the
// neighbour beyond that side of the rectangle. The intensity iterator is
// set on the rectangle by the caller.
void TrnTexIntensityUpdateRect(const uint32_t rect[4], const uint32_t edges[4], const float light[3],
                               const TrnTileGrid<float>* heights, MapIter<uint8_t>* intensity);
// Stage 1 of the current texture task: unpacks its chunk's shadow image.
// 1 when it ran (budget then lowered by its cost), 0 when it did not fit.
uint32_t TrnTexShadowStep(TrnTerrain* terrain, uint32_t* budget);

// ---- Per-frame update ---------------------------------------------------
// The window of built chunks follows the camera; each frame's work runs to
// a budget. The terrain is a client map's; main thread only.

// allowWork 0 holds the frame's work back (its camera jump is remembered).
void TrnUpdateFrame(TrnTerrain* terrain, const float camera[3], const float target[3], uint32_t allowWork);
// Appends the models (terrain, then overlay) of the window's loaded chunks
// seen in visibility set 0 (land) or 1 (land where water is seen).
void TrnCollectModels(TrnTerrain* terrain, uint32_t set, Array<HHandle>* out);
// The chunks' debug overlay (their grid and the map's inner border) on or
// off again; answers 1 when it is shown afterwards. Off at creation.
uint32_t TrnToggleOverlay(TrnTerrain* terrain);
// 0 pauses the work: camera moves still queue it.
void TrnSetUpdateEnabled(TrnTerrain* terrain, uint32_t enabled);
// Floor of every work run's budget: mode 0, 1, 2 give 3,000,000, 5,000,000
// and unlimited units.
void TrnSetUpdateMode(TrnTerrain* terrain, uint32_t mode);
// Multiplies the window's half-size (at most 12 chunks); 0 counts as 1.
// The map's high-detail switch gives 2 (on) or 1 (off).
void TrnSetViewScale(uint32_t scale);
// The 25 words of level 4 of a visibility set: bit x of word y is chunk
// (x, y) of the 25 x 25 chunks centred on the camera's. Null restores the
// map's own visibility.
using TrnVisibilityProc = const uint32_t* (*)(uint32_t set);
void TrnSetVisibilitySource(TrnVisibilityProc proc);

// Distance scale of the level of detail for every terrain: below 1 the
// rings shrink and the geometry coarsens. With a terrain, its window is
// rescanned. The map's high-detail switch gives 10 (on) or 1 (off).
void TrnSetLodScale(TrnTerrain* terrain, float scale);
float TrnGetLodScale();

// The Terrain kind of the map's chunk-kind table.
uint32_t TrnKindCreate(const MapSize* size, uint32_t context, uint32_t form, MsProgress* progress, MapRecord* map);
void TrnKindDestroy(uint32_t form, MapRecord* map);
uint32_t TrnKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg, uint32_t size,
                       const uint8_t* data, const wchar_t* dependencies, MsProgress* progress, MapRecord* map);
uint32_t TrnKindBloat(uint32_t targetForm, uint32_t context, uint32_t size, const uint8_t* data,
                      const wchar_t* dependencies, MapBloatState* state, MsProgress* progress, Array<uint8_t>* out);
