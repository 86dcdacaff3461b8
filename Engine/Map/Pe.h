#pragma once
#include "Array.h"
#include "Map.h"
#include "MsProgress.h"
#include <cstdint>

// The adapter to the optional path-finding kit, "PathEngine.dll", which a
// map's PathEngine chunk (a second navigation mesh in the kit's own token
// format) needs. The kit is loaded at run time from the program's folder
// only; without it every operation still works: imports succeed, no mesh is
// loaded and the queries find nothing. The kit's errors go to the log and
// never stop the program. Main thread only.

struct PeObject;
struct MapRecord;
struct MapSize;
struct MapBloatState;

// An adapter without a mesh; without the kit, one without an interface.
PeObject* PeCreate();
// An adapter with the mesh of the chunk payload, or null (the kit refused
// the mesh). No kit or no data: an adapter without a mesh.
PeObject* PeImport(uint32_t size, const uint8_t* data);
void PeDestroy(PeObject* adapter);
// Form 2 (bloated): the chunk bytes go to out unchanged; other forms
// succeed with nothing.
uint32_t PeBloat(uint32_t form, uint32_t size, const uint8_t* data, Array<uint8_t>* out);
uint32_t PeHasMesh(const PeObject* adapter);  // 0 for null

// The kit's ground under the point: 1 and the altitude (negative up), else
// 0 with altitude 0.
uint32_t PeQueryHeight(const PeObject* adapter, const MapPlanePos* point, float* altitude);
// Records {x, y, 0, 0}; count 0 when either end is off the mesh or there is
// no path. At most maxCount records.
void PeFindPath(const PeObject* adapter, const MapPlanePos* start, const MapPlanePos* goal, uint32_t refine,
                uint32_t maxCount, uint32_t* count, MapPlanePos* records);
// From start along move to the first obstacle: with stop the contact point
// ends it, else the move slides along the obstacle (two rounds at most).
void PeMove(const PeObject* adapter, const MapPlanePos* start, const float move[2], uint32_t stop, uint32_t maxCount,
            uint32_t* count, MapPlanePos* records);

// The PathEngine row of the map's chunk-kind table (the adapter lives in the
// map record's pathEngine field).
uint32_t PeKindCreate(const MapSize* size, uint32_t context, uint32_t form, MsProgress* progress, MapRecord* map);
void PeKindDestroy(uint32_t form, MapRecord* map);
uint32_t PeKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg, uint32_t size,
                      const uint8_t* data, const wchar_t* dependencies, MsProgress* progress, MapRecord* map);
uint32_t PeKindBloat(uint32_t targetForm, uint32_t context, uint32_t size, const uint8_t* data,
                     const wchar_t* dependencies, MapBloatState* state, MsProgress* progress, Array<uint8_t>* out);

// Test seam: the folder the kit is loaded from (null: the program's own).
// The folder is copied; it ends in a separator.
void PeTestSetKitFolder(const wchar_t* folder);
