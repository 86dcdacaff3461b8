#pragma once
#include "Array.h"
#include "Handle.h"
#include "Hash.h"
#include "MapData.h"
#include <cstdint>

// Zones: polygons of the map that say which models to scatter over them.
// A zone definition lists layers of models (entries) with their spacing,
// density and view range; the ground-cover model list gives the texture
// size of each ground-cover model in the combined sheet. Main thread only.
//
// The Zones chunk (little-endian), after a header (u32 signature
// 0x59220320 and the version 10: u32 Bloated, one byte Stripped), holds
// sub-chunks of {u8 tag, u32 size, payload} in this order: 1 definitions,
// 2 ground-cover models, 3 zones, 4 coverage rasters (Bloated only), 255
// end. A definition's model names are not in the chunk: they are the next
// names of the kind's Dependencies list, taken in order across all
// definitions.

constexpr uint32_t kZnSignature = 0x59220320;
constexpr uint32_t kZnVersion = 10;
constexpr uint32_t kZnLevelCount = 5;
constexpr uint32_t kZnMaxZoneVertices = 100;
constexpr float kZnRasterCell = 192;  // world units a side of a coverage-raster cell

enum : uint8_t {
    kZnTagDefinitions = 1,
    kZnTagGroundModels = 2,
    kZnTagZones = 3,
    kZnTagRaster = 4,
    kZnTagEnd = 255,
};

// Bytes of one definition's entry and model arrays in the chunk.
constexpr uint32_t kZnEntryBytes = 25;
constexpr uint32_t kZnModelBytes = 8;

struct ZnModelInfo;

// One layer of a definition's models, placed on one zone-map level.
struct ZnDefEntry {
    uint32_t level;        // 0-4, from the spacing
    uint32_t rangeClass;   // 0, 1 or 2 (other stored values act as 1)
    float viewDistance;    // from the level, the range class and the range factor
    float spacing;         // keep-away from the zone's edge, jitter margin
    float clearance;       // finer levels keep this far from an instance
    float density;
    float scaleVariation;  // 0 to 0.5
    uint8_t noise;         // noise kind 0-4
    uint32_t modelCount;
    const float* weights;        // cumulative
    const uint32_t* modelFlags;
    const wchar_t* const* names;
    ZnModelInfo** models;        // null until the model's first placement
    float* modelViewDistances;   // 0 until the model's first placement
};

struct ZnDefinition {
    HashLink link;  // in the table's name hash, when named
    uint32_t number;
    wchar_t* name;  // null, or a copy inside the record's block
    uint32_t references;  // zones that use it
    uint32_t entryCount;
    uint32_t modelCount;
    ZnDefEntry* entries;
};

struct ZnDefTable {
    Array<ZnDefinition*> slots{16};  // by number; slot 0 stays null
    Array<uint32_t> freeNumbers{16};  // the last one freed is used first
    HashTable byName;
    uint32_t count = 0;
};

// The values of one definition as the chunk stores them: entryCount values
// in each entry array, modelCount in each model array.
struct ZnDefSource {
    uint32_t entryCount;
    const uint32_t* rangeClass;
    const float* spacing;
    const float* clearance;
    const float* density;
    const float* scaleVariation;
    const uint8_t* noise;
    const uint32_t* entryModels;
    uint32_t modelCount;
    const float* weights;
    const uint32_t* modelFlags;
    const wchar_t* const* names;
};

struct ZnGroundModel {
    HashLink link;
    wchar_t* name;
    uint32_t number;  // 1-based, in order of first appearance
    uint32_t width, height;  // of its texture in the ground-cover sheet
};

struct ZnModelInfo {
    HashLink link;
    wchar_t* name;
    float radius;
    float size;          // the second value of the model's size record
    float viewDistance;  // default 3000
    uint32_t flags;      // 0x40: never faded for blocking the view
};

// What the zones read of a model file: its flags and its summary records,
// kind 0 bounds (radius, top, bottom: the first two used) and kind 1 size
// (values 0 and 1).
struct ZnModelSummaryRecord {
    uint32_t kind;
    float values[3];
};
struct ZnModelSummary {
    uint32_t flags;
    Array<ZnModelSummaryRecord> records{4};
};
// Opens a model file by name and reads its summary; false when it cannot
// be opened. Filled by the model layer's adapter (tests put their own).
using ZnModelSummaryReader = bool (*)(const wchar_t* name, ZnModelSummary* out);
ZnModelSummaryReader ZnSetModelSummaryReader(ZnModelSummaryReader reader);  // answers the previous one

struct ZnModelTables {
    HashTable ground;  // ZnGroundModel by name
    uint32_t groundCount = 0;
    HashTable info;    // ZnModelInfo by name
};

// A node of a zone's boundary tree: an edge (or a piece of one) from p
// along d. side(q) = (q.x - p.x) d.y - (q.y - p.y) d.x; side > 0 is the
// front, the inside of a clockwise outline. Children are node indices, -1
// for none.
struct ZnBspNode {
    float p[2];
    float d[2];
    int32_t front, back;
};

namespace IZones {
struct Zone {
    uint32_t rasterOffset;
    // Raster bounds in 192-unit cells from the world's origin (negative west
    // and south of it; the chunk keeps the words); x1 - x0 a multiple of 4.
    int32_t x0, y0, x1, y1;
    int32_t bspRoot;           // in the zones' node array
    ZnDefinition* definition;  // null for number 0
    uint8_t seed;
    float altitude;
    uint32_t vertexCount;
    uint32_t firstVertex;  // index of its first (x, y) pair in the shared array
};
}  // namespace IZones

// Fills a zone's coverage raster: the zone's bytes (rows y0 .. y1 - 1 of
// (x1 - x0) / 4 bytes, 2 bits a cell) are zeroed when it is called. The
// cell population fills it; without it the raster stays zeroed.
using ZnRasterFill = void (*)(const struct ZnZones* zones, const IZones::Zone* zone, uint8_t* raster);
ZnRasterFill ZnSetRasterFill(ZnRasterFill fill);

// ---- Zone map: five wrap-around windows of cells around the camera ----

using HModel = HHandle;
using HGrModel = HHandle;

// One scattered object. Ground cover (level 0) holds its model's
// ground-cover number in place of a model.
struct ZnInstance {
    HModel model;
    uint8_t level;
    uint8_t modelIndex;  // within its entry
    float position[3];
    float forward[3];
    float up[3];
    float delay;  // seconds an instance must block the view before it fades; starts at 1.5
    float fade;   // 0 to 1, starts at 1
    ZnDefEntry* entry;
    float scale;
    int32_t stamp;  // frame of its last animation, -1 at first; in a free run's first record, the next free run
};

struct ZnWindow {
    int32_t x0, y0, x1, y1;  // cells; ends exclusive
};

struct ZnLevel {
    int32_t cellSize;
    int32_t reach;
    int32_t margin;
    int32_t half;     // the window reaches this many cells from the camera's
    int32_t rect[4];  // the map in cells
    ZnWindow window;
    int32_t ox, oy;   // storage column and row of the window's corner
    Array<uint32_t> cells{64};  // 2 half x 2 half words, row-major
};

// Cell word: instance count << 29 | candidate point mask << 24 | index of
// the first record of the cell's run in the pool for runs of that count.
constexpr uint32_t ZnCellWord(uint32_t count, uint32_t mask, uint32_t first) {
    return count << 29 | mask << 24 | first;
}

struct ZnMap {
    uint32_t storage;  // 0 in a bloat: no cells
    ZnLevel levels[kZnLevelCount];
    Array<ZnInstance> pools[5];  // pools[n - 1] holds runs of n records
    int32_t freeRuns[5];
    Array<void*> clusters{16};   // level 0, one per 4 x 4 block of the window
    float camera[3];
    float target[3];
    float direction[3];
    float distance;
    uint32_t outOfDate;  // the visible lists need a rebuild
    Array<ZnInstance*> visible[2];
};

// Fills one cell of a level: writes at most five instances to out (each
// at its own candidate point, set in pointMask) and answers how many.
using ZnPopulateProc = uint32_t (*)(ZnZones* zones, uint32_t level, int32_t x, int32_t y, ZnInstance out[5],
                                    uint32_t* pointMask);
ZnPopulateProc ZnSetPopulate(ZnPopulateProc populate);

// What the zone map does to its models, filled for the model layer (tests
// put their own). animate appends the graphics models to draw (mode 2 for
// the reflection); intersect answers whether a ray from origin along the
// unit direction meets one of the models within reach.
struct ZnModelOps {
    void (*animate)(HModel model, uint32_t mode, float timeStep, Array<HGrModel>* out);
    void (*setDetail)(HModel model, uint32_t level);
    void (*close)(HModel model);
    uint32_t (*intersect)(uint32_t count, const HGrModel* models, const float origin[3], const float direction[3],
                          float reach);
    // The population's: a model on layer 8 (flags 0x40 where the ground is
    // fully shadowed), then its placement, scale, distance limit and detail.
    HModel (*create)(const wchar_t* name, const float position[3], uint32_t flags);
    void (*place)(HModel model, const float position[3], const float forward[3], const float up[3], float scale,
                  float viewDistance, uint32_t detail);
};
ZnModelOps* ZnGetModelOps();

// One placement of a scattered model, as the path and sight builders take
// them: size is the model's radius times the scale.
struct ZnPlacement {
    const wchar_t* model;
    float position[3];
    float forward[3];
    float up[3];
    float size;
    float scale;
};

namespace IZones {
// A zone-map cell whose placements were recorded, keyed by level and cell.
struct CPlacementChunk {
    HashLink link;
    uint32_t level;
    int32_t x, y;
};
}  // namespace IZones

// While the placements are collected the population records into list
// (leaving out zero-size placements when skipZeroSize is set) and makes no
// models; cells already recorded are in the cell hash.
struct ZnRecording {
    Array<ZnPlacement>* list;
    uint32_t skipZeroSize;
    HashTable cells;
};

struct ZnZoneMember;
struct CPartition;
struct ZnMapCluster;

struct ZnZones {
    ZnDefTable definitions;
    ZnModelTables models;
    ZnMap map;
    ZnRecording* recording;  // null but while collecting placements
    float rect[4];          // the map's, minX, minY, maxX, maxY
    uint32_t flags;
    uint32_t rangeFactor;   // copied when built
    Array<IZones::Zone> zones{16};
    Array<float> vertices{64};  // x, y pairs
    Array<uint8_t> raster{64};
    Array<ZnBspNode> bsp{64};
    CPartition* partition;  // of the zones by bounding rectangle; made with the first population
    Array<ZnZoneMember*> members{16};
    ZnMapCluster* sheet;    // ground cover's texture sheet and templates
    float windPhase;
    void* terrain;
    void* environment;
    uint32_t active;  // 0 while the map is frozen
};

// 1 unless set; 0 counts as 1. A zones object copies it when built.
void ZnSetRangeFactor(uint32_t factor);
uint32_t ZnGetRangeFactor();

// rect: the map's rectangle. Empty zones for a map without the chunk.
ZnZones* ZnCreate(const float rect[4], uint32_t flags);
// Reads the Bloated form; null (logged) for a corrupt chunk. dependencies
// is the kind's double-NUL name list, null for none.
ZnZones* ZnImport(const float rect[4], uint32_t flags, uint32_t size, const uint8_t* data,
                  const wchar_t* dependencies);
// Appends the Bloated form of Stripped data to out: 1, or 0 (logged, out
// as it was) for corrupt data.
uint32_t ZnBloat(const float rect[4], uint32_t flags, uint32_t size, const uint8_t* data, Array<uint8_t>* out);
void ZnDestroy(ZnZones* zones);

void ZnSetTerrain(ZnZones* zones, void* terrain);
void ZnSetEnvironment(ZnZones* zones, void* environment);
void ZnSetFrozen(ZnZones* zones, uint32_t active);  // 0 frozen, 1 thawed

// Definitions. number 0 takes the next free number. The definition's
// arrays and names are copied.
ZnDefinition* ZnDefAdd(ZnDefTable* table, uint32_t number, const wchar_t* name, const ZnDefSource* source,
                       uint32_t rangeFactor);
ZnDefinition* ZnDefGet(const ZnDefTable* table, uint32_t number);  // null when none
ZnDefinition* ZnDefFind(const ZnDefTable* table, const wchar_t* name);
void ZnDefAddRef(ZnDefinition* definition);
void ZnDefRelease(ZnDefinition* definition);
// Destroys every definition no zone uses and frees its number.
void ZnDefPurge(ZnDefTable* table);
void ZnDefDestroyAll(ZnDefTable* table);
// The zone-map level of a spacing and an entry's view distance.
uint32_t ZnDefLevel(float spacing);
float ZnDefViewDistance(uint32_t level, uint32_t rangeClass, uint32_t rangeFactor);

// Ground-cover models: the table is emptied, then each name not yet in it
// added with its texture size code.
void ZnGroundModelsAdd(ZnModelTables* tables, uint32_t count, const wchar_t* const* names, const uint8_t* codes);
ZnGroundModel* ZnGroundModelFind(const ZnModelTables* tables, const wchar_t* name);
// sizes receives width, height pairs; every name must be in the table.
void ZnGroundModelSizes(const ZnModelTables* tables, uint32_t count, const wchar_t* const* names, uint32_t* sizes);
void ZnGroundTextureSize(uint32_t code, uint32_t* width, uint32_t* height);
// Created from the model file on first request.
ZnModelInfo* ZnModelInfoGet(ZnModelTables* tables, const wchar_t* name);
void ZnModelTablesClear(ZnModelTables* tables);
// The view distance of model index of an entry, fixed at its first use:
// above level 0 the smaller of the model's and the entry's.
float ZnEntryModelViewDistance(ZnZones* zones, ZnDefEntry* entry, uint32_t index);

// Per frame: the windows follow the camera, and the visible lists are
// rebuilt from the map's visibility sets when anything moved.
void ZnUpdate(ZnZones* zones, const float camera[3], const float target[3]);
// Animates and fades the instances of visible list 0 (or 1, the
// reflection) and appends their graphics models to out.
void ZnCollect(ZnZones* zones, uint32_t list, float timeStep, float wind, uint32_t stamp, Array<HGrModel>* out);

// Builds the zone map for the zones' rectangle and range factor (storage 0:
// no cells, for a bloat); the release empties every window first.
void ZnMapBuild(ZnZones* zones, uint32_t storage);
void ZnMapRelease(ZnZones* zones);

// Walks the whole map window by window and appends every placement of the
// levels from firstLevel to 4 to out, then restores the windows.
void ZnCollectPlacements(ZnZones* zones, uint32_t firstLevel, uint32_t skipZeroSize, Array<ZnPlacement>* out);
// In recording mode: 1 when the cell was recorded before, else notes it
// and answers 0.
uint32_t ZnPlacementCellSeen(ZnZones* zones, uint32_t level, int32_t x, int32_t y);

// Zone map queries. Cells outside the level's window answer 0 and null.
uint32_t ZnMapCellWord(const ZnZones* zones, uint32_t level, int32_t x, int32_t y);
const ZnInstance* ZnMapCellInstances(const ZnZones* zones, uint32_t level, int32_t x, int32_t y, uint32_t* count);
float ZnMapOuterDistance(const ZnZones* zones, uint32_t level);
// The distance fade of an instance seen from the zone map's camera.
float ZnMapDistanceFade(const ZnZones* zones, const ZnInstance* instance);

// Puts the zones' update and collect into the map's frame operations
// (done when the program starts; tests that reset the table call it).
void ZnRegisterFrameOps();

// The kind table's row.
uint32_t ZnKindCreate(const MapSize* size, uint32_t context, uint32_t form, MsProgress* progress, MapRecord* map);
void ZnKindDestroy(uint32_t form, MapRecord* map);
uint32_t ZnKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg, uint32_t size,
                      const uint8_t* data, const wchar_t* dependencies, MsProgress* progress, MapRecord* map);
uint32_t ZnKindBloat(uint32_t targetForm, uint32_t context, uint32_t size, const uint8_t* data,
                     const wchar_t* dependencies, MapBloatState* state, MsProgress* progress, Array<uint8_t>* out);

// ---- Zone outlines, coverage and the population of a cell ----

// Appends the boundary tree of an outline of count (at least 3) vertices,
// whose edges join each vertex to the next (a closed outline repeats its
// first vertex), and answers its root.
int32_t ZnZoneBsp(Array<ZnBspNode>* nodes, uint32_t count, const float* xy);
// 1 inside, 0 outside.
uint32_t ZnZoneContains(const ZnZones* zones, const IZones::Zone* zone, const float point[2]);
// 1 only when the point is inside and no edge passes closer than r.
uint32_t ZnZoneContainsWithMargin(const ZnZones* zones, const IZones::Zone* zone, const float point[2], float r);
// Whether some part of the segment from start along vector lies inside,
// and whether all of it does.
void ZnZoneClassifySegment(const ZnZones* zones, const IZones::Zone* zone, const float start[2], const float vector[2],
                           uint32_t* someInside, uint32_t* allInside);
// The coverage raster of a zone (the bloat's fill): per 192-unit cell 0
// outside, 1 across the outline, 3 inside.
void ZnZoneRasterFill(const ZnZones* zones, const IZones::Zone* zone, uint8_t* raster);
// One raster cell's value; 0 outside the raster bounds.
uint32_t ZnZoneRasterCell(const ZnZones* zones, const IZones::Zone* zone, int64_t x, int64_t y);
// The coverage of a zone-map cell of a level, from the raster.
uint32_t ZnZoneCoverage(const ZnZones* zones, const IZones::Zone* zone, uint32_t level, int32_t x, int32_t y);
// Puts every zone not yet in it into the zones' partition (made on first
// use over the map's rectangle).
void ZnZonesInsertPartition(ZnZones* zones);
void ZnZonesReleasePartition(ZnZones* zones);
// Appends the index of every zone the partition finds over a world
// rectangle {x0, y0, x1, y1}, each once.
void ZnZonesQuery(ZnZones* zones, const float rect[4], Array<uint32_t>* out);

// The population of one zone-map cell (the zone map's default).
uint32_t ZnPopulateCell(ZnZones* zones, uint32_t level, int32_t x, int32_t y, ZnInstance out[5], uint32_t* mask);
// The noise of a zone's seed at a cell, sampled at scale q.
float ZnNoise(uint32_t seed, int32_t x, int32_t y, float q);
// Whether the ground at p takes a model of the given flags: 2 no, 1 yes and
// the place lies in full shadow (with spacing h up to 76.8), else 0. The
// normal under p is written when the slope was tested, else zeroed.
uint32_t ZnTerrainTest(const ZnZones* zones, const float p[2], float h, float altitude, uint32_t flags,
                       float normal[3]);
// Forward and up of a model turned by t on the ground at p; normal is the
// terrain test's (z 0 when it took none).
void ZnOrient(const ZnZones* zones, const float p[2], float t, uint32_t flags, const float normal[3],
              float forward[3], float up[3]);

// ---- Ground cover: one texture sheet, one merged model per 4 x 4 block ----

// Closes the sheet, the templates and every block's model.
void ZnClusterReleaseAll(ZnZones* zones);

// The sheet's sizes by class c (8 x 8 is class 0, each class twice the
// area of the one before, alternately square and twice as wide).
void ZnSheetClassSize(uint32_t c, uint32_t size[2]);
// A ground-cover texture size as the sheet takes it: 8 <= h <= w <= 512,
// w <= 2 h, powers of two; any other is 8 x 8.
void ZnSheetUsableSize(uint32_t width, uint32_t height, uint32_t size[2]);
// Places count textures (w, h pairs) on one sheet by halving regions,
// largest first: positions receives x, y pairs and sheet its size. 0
// (logged) when they cannot all fit on 2048 x 2048: every one at (0, 0).
uint32_t ZnSheetPlace(uint32_t count, const uint32_t* sizes, uint32_t* positions, uint32_t sheet[2]);
// Packs the textures of the ground-cover models of the definitions in use
// into the sheet and makes their templates (numbered from 1).
void ZnClusterBuildSheet(ZnZones* zones);
// The sheet's size; answers the number of templates.
uint32_t ZnSheetSize(const ZnZones* zones, uint32_t size[2]);
void ZnSheetTemplate(const ZnZones* zones, uint32_t number, float rowU[3], float rowV[3], uint32_t* flags,
                     HHandle* geometry);
HHandle ZnSheetTexture(const ZnZones* zones);
// The stand-in texture of a model without cluster data: DXT3, opaque white.
HHandle ZnBlankTexture(uint32_t width, uint32_t height);

// The tokens of the programs (pixel 1, else vertex) and the three fixed
// constants "znConst1" to "znConst3".
const uint32_t* ZnClusterProgramTokens(uint32_t pixel, uint32_t* count);
void ZnClusterConstants(const float** one, const float** two, const float** three);
// 0 the plain material, 1 a stored compiled one, 2 the program material.
uint32_t ZnClusterMaterialKind(uint32_t caps, uint32_t lightMap, uint32_t programAllowed);
// Lets the program material be tried again (tests).
void ZnClusterResetPrograms();

// A ground-cover object's three placement rows.
void ZnClusterPlacementRows(const float forward[3], const float up[3], const float position[3], float rows[3][4]);
// A block's alpha at a horizontal distance for a range factor.
uint8_t ZnClusterFadeAlpha(float distance, uint32_t rangeFactor);
// Builds the blocks of the level-0 window that have none and closes those
// that left it.
void ZnClusterSync(ZnZones* zones);
// Advances the wind's phase and sets "znAfs"; answers the phase.
float ZnWindAdvance(ZnZones* zones, float timeStep, float speed);
// Per frame: the wind, each block's fade, and the models to draw.
void ZnClusterCollect(ZnZones* zones, float timeStep, float wind, Array<HHandle>* out);

struct ZnClusterInfo {
    int32_t bx, by;
    float centre[3];
    float lightOrigin[2];
    HHandle model;
    uint8_t alpha;
    uint32_t flags;  // bit 1 program material, bit 0 vertex program
};
uint32_t ZnClusterCount(const ZnZones* zones);
void ZnClusterGet(const ZnZones* zones, uint32_t index, ZnClusterInfo* info);
