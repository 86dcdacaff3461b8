#pragma once
#include "Array.h"
#include "Handle.h"
#include "MapData.h"
#include <cstdint>

// Which parts of the land around the camera can be seen at all: a horizon
// test on a grid of 192-unit blocks over a window of 25 x 25 terrain chunks
// (76800 units) centred on the camera's chunk. It yields two sets, blocks
// whose terrain is visible (set 0) and blocks where the water plane is
// visible (set 1), each a pyramid of five bit grids of 400, 200, 100, 50
// and 25 blocks a side; a bit of level n is the OR of the 2 x 2 bits below
// it. Rows count from the window's north, columns from its west; rows are
// padded to whole 32-bit words, bit x of a row in word x / 32, bit x % 32.
// One computation per process, for the current map; main thread only.

constexpr uint32_t kMapVisLevels = 5;
constexpr uint32_t kMapVisBlocks = 400;  // a side of level 0

// The terrain's heights of one 3072-unit chunk: 33 x 33 samples 96 units
// apart, row-major from the chunk's north-west corner (z down, so the
// smaller is the higher). False when the terrain has none for it.
using MapVisHeightsProc = bool (*)(const MapRecord* map, uint32_t chunkColumn, uint32_t chunkRow,
                                   float heights[33 * 33]);
// The terrain module registers its height iterator here; without one the
// land lies flat on the water plane.
void MapVisSetHeightSource(MapVisHeightsProc proc);

// Per row of a grid of 192-unit cells at the window's world position,
// counted from the south, the span [first, end) of cells the view can see.
using MapVisCullRowsProc = void (*)(int32_t originColumn, int32_t firstRow, int32_t endRow, int32_t (*spans)[2]);
// A stand-in for the view culling; without one the graphics layer culls
// by the current view when a graphics device exists, and with no device
// every row is seen whole.
void MapVisSetRowCulling(MapVisCullRowsProc proc);

// eyeZ and waterThreshold: z down. changed: whether the window or the sets
// were computed again. Answers the water-visible flag (any bit of set 1).
uint32_t MapVisUpdate(uint32_t* changed, uint32_t* waterVisible, float eyeX, float eyeY, float eyeZ,
                      float waterThreshold);
// set 0 or 1, level 0-4; end (may be null) receives the word after the last.
const uint32_t* MapVisGetLevel(uint32_t set, uint32_t level, const uint32_t** end);
// Words of a row at a level: (side + 31) / 32.
uint32_t MapVisRowWords(uint32_t level);
// Marks every cached chunk invalid and forces a rebuild and a sweep on the
// next update; at every map load.
void MapVisReset();
void MapVisRelease();
// The debug view (the map's debug option 1): after an update, a texture of
// both sets around the eye block on a quad under the eye, and the window's
// outline. Level-0 colours (RGB 5:6:5): land seen green, water seen blue,
// both cyan, neither red. Nothing without a graphics device.
void MapVisDebugUpdate(float eyeZ);
// Appends the debug models (none before the first debug update).
void MapVisDebugAddModels(Array<HHandle>* list);
HHandle MapVisDebugTexture();  // tests
// Every block of both sets seen (all bytes 255), until the next update
// that computes them.
void MapVisFillAll();
// Nothing seen, as before the first frame (tests that draw frames leave
// the next test this).
void MapVisClearAll();
// The VisData switch: merging of the map's precomputed horizon values.
void MapVisSetVisDataEnabled(uint32_t enabled);
// The margin by which block tops are raised, 240 unless the map's VisData
// gives one.
float MapVisGetMargin();

// The VisData chunk: precomputed per-chunk block tops that tighten the
// test.
struct MapVisData;
// rect: the map's {minX, minY, maxX, maxY}. Null (logged) for a buffer
// that is short, of another signature or version, or whose table runs past
// its end; sets *refused (logged) and answers null as well when an entry
// is out of bounds or does not describe exactly 256 blocks.
MapVisData* MapVisDataImport(const float rect[4], uint32_t size, const uint8_t* data, bool* refused);
void MapVisDataDestroy(MapVisData* visData);
float MapVisDataMargin(const MapVisData* visData);
// Lowers each of the chunk's 256 block tops (block order: row-major from
// the north-west) to the entry's value where that is higher (smaller).
// Chunks outside the table or without an entry are left alone.
void MapVisDataMerge(const MapVisData* visData, uint32_t chunkColumn, uint32_t chunkRow, float tops[256]);

// The kind table's row.
uint32_t MapVisDataKindCreate(const MapSize* size, uint32_t context, uint32_t form, MsProgress* progress,
                              MapRecord* map);
void MapVisDataKindDestroy(uint32_t form, MapRecord* map);
uint32_t MapVisDataKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg,
                              uint32_t size, const uint8_t* data, const wchar_t* dependencies, MsProgress* progress,
                              MapRecord* map);
