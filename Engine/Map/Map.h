#pragma once
#include "Array.h"
#include "Handle.h"
#include "MapIter.h"
#include "MsProgress.h"
#include "RtlMath.h"
#include <cstdint>

// The map of the world area the player is in. The current map lives in
// property slot 5 of the event context that loaded it; every operation
// here reads it from there, on that context's thread. Operations other
// than the load and unload, MapIsLoaded, MapSetPreference and
// MapGetPreference need a current map: callers ask MapIsLoaded first.

struct MapRecord;

// Loads name (an archive id name, a disk path, or "(null)" for an empty
// 6144 x 6144 map) as the client's map, falling back to a default map.
uint32_t MapLoadForClient(const wchar_t* name, uint32_t importArg, MsProgressProc callback, void* user);
// Nonzero when a map is current afterwards. Without createDefault a failed
// load leaves the previous map current.
uint32_t MapLoad(const wchar_t* name, uint32_t context, uint32_t importArg, uint32_t createDefault,
                 MsProgress* progress);
// A map that is not made current, or null (logged). An id's bloated stream
// that does not load is re-bloated once from its shipped stream. buffer
// (may be null) receives the file's bytes; when it holds bytes already,
// they are loaded instead of any file.
MapRecord* MapLoadNamed(const wchar_t* name, uint32_t context, uint32_t importArg, Array<uint8_t>* buffer,
                        MsProgress* progress);
// Bloats the shipped bytes of an archive file into buffer and writes them
// as the file's bloated stream; 0 (logged) when either fails.
uint32_t MapRebloatFile(uint32_t fileId, uint32_t context, uint32_t size, const uint8_t* data,
                        Array<uint8_t>* buffer, MsProgress* progress);
// The download's step: bloats a map file that has just arrived. buffer
// may be null.
uint32_t MapBloatFileData(uint32_t fileId, uint32_t size, const uint8_t* data, Array<uint8_t>* buffer,
                          MsProgressProc callback, void* user);
// Stops every sound with a 500 ms fade and leaves no map current.
void MapUnload();
// Makes map current (null for none), destroying the previous one.
void MapSetCurrent(MapRecord* map);

uint32_t MapIsLoaded();
uint32_t MapGetId();
void MapSetId(uint32_t id);
// minX, minY, maxX, maxY.
void MapGetRect(float rect[4]);

// Mission lists 0 and 1 hold {x, y, angle in radians, word}; list 2 holds
// {x, y, 0, 0}.
struct MapMissionPoint {
    float x;
    float y;
    float angle;
    uint32_t word;
};
static_assert(sizeof(MapMissionPoint) == 16);

constexpr uint32_t kMapMissionListCount = 3;

void MapGetMissionStart(float position[3], float direction[3]);
// list 0 to 2; null past the end of the list.
const MapMissionPoint* MapGetMissionPoint(uint32_t list, uint32_t index);
uint32_t MapGetMissionPointCount(uint32_t list);

enum : uint32_t {  // preference types
    kMapPrefDebug = 0,
    kMapPrefReflection = 1,    // 0-3
    kMapPrefTextureDetail = 2, // 0-4
    kMapPrefHighDetail = 3,    // 0 or 1
};
// Other types are ignored.
void MapSetPreference(uint32_t type, uint32_t value);
// Types 0 to 2.
uint32_t MapGetPreference(uint32_t type);
// The current map's terrain brought to the texture detail preference; its
// texture detail then, 0 without a map.
uint32_t MapApplyTerrainPreference();
// A plain terrain texture file into the terrain form (out emptied first);
// false for anything but a 256 x 256 DXT3 image.
bool MapBloatTerrainTexture(uint32_t size, const void* data, Array<uint8_t>* out);
void MapShowOcclusionPlanes();

// Cube textures for the models' reflections. The texture of the cube-map
// entry nearest to position, still the map's (no new reference); a map
// without entries answers a grey cube of its own.
HHandle MapGetCubeMap(const float position[3]);
// A new handle on the first entry's texture for selector 1 when that entry
// is marked for it; else, and without a map, null.
HHandle MapGetCubeMapByIndex(uint32_t selector);

// A position on the walkable surfaces: plane 0 is the ground's path map, a
// plane n > 0 the path map of a pathable prop. trapezoid is the path
// layer's note of the trapezoid that holds the point, null when it has not
// been looked up; it is valid only while the map that gave it is loaded.
struct PathTrapezoid;
struct MapPlanePos {
    float x;
    float y;
    uint32_t plane;
    const PathTrapezoid* trapezoid;
};
static_assert(sizeof(void*) != 4 || sizeof(MapPlanePos) == 16);

// The walking distance from one position to another, never more than
// limit + 1; straight nonzero measures the straight line.
float MapQueryPathDistance(const MapPlanePos* from, const MapPlanePos* to, float limit, uint32_t straight);
// Moves from along the 2-D vector: mode 0 slides along walls, 1 stops at
// them. Writes up to maxPoints points where the course changes, the last
// where the move ended; *count 0 when from is off the path maps.
void MapTraceMove(const MapPlanePos* from, const float move[2], uint32_t mode, uint32_t maxPoints, uint32_t* count,
                  MapPlanePos* points);
// Waypoints of a walkable path from from to to, the last at to when it can
// be reached; searches give up beyond costLimit of walking.
void MapFindPath(const MapPlanePos* from, const MapPlanePos* to, float costLimit, uint32_t maxPoints,
                 uint32_t* count, MapPlanePos* points);
// Opens (enabled nonzero) or closes the path map of one part of a prop,
// by the prop's key; a key that names no prop is ignored.
void MapSetPropPathing(uint32_t propKey, uint32_t subIndex, uint32_t enabled);
// 1 when the point stands on its path map and in no obstacle.
uint32_t MapIsPointOpen(const MapPlanePos* point);
// 1 when the point lies on (or within 50 units of) its path map.
uint32_t MapIsPointOnPath(const MapPlanePos* point);
// 1 when the point lies inside its path map's walkable ground, obstacles
// or not (no 50-unit margin); 0 on a map without path maps.
uint32_t MapIsOnGround(const MapPlanePos* point);
// The first obstacle a circle of radius meets moving from start along
// direction, as a multiple of the direction; +infinity for none.
float MapQueryObstacle(const float start[2], const float direction[2], float radius, const float limitRect[4],
                       float hitCentre[2], float* hitRadius);
// 0 while the map's path data was baked from older map data.
uint32_t MapIsPathCurrent();
// The path maps' debug view: made in the colour (bytes blue, green, red,
// alpha) when there is none, else released.
void MapTogglePathDebugModel(uint32_t colour);

// The visibility around the camera, as of the last frame update: set 0 the
// 192-unit blocks whose land is seen, set 1 those where water is seen;
// level 0 to 4 of 400 to 25 blocks a side, rows from the north padded to
// whole words. end (may be null) receives the word after the last.
const uint32_t* MapGetVisibility(uint32_t set, uint32_t level, const uint32_t** end);
// Flips the use of the map's precomputed visibility and computes it again.
void MapToggleVisDebug();
// The terrain's debug overlay (each chunk's grid, the map's inner border)
// shown or hidden again; 1 when shown afterwards, 0 without a terrain.
uint32_t MapToggleTerrainOverlay();

// ---- Ground queries -----------------------------------------------------
// Positions come from the game: a point outside the map is moved inside
// it (logged), never asserted.

// Altitude (smaller is higher) of the highest surface over the disc of
// radius around the position; normal (may be null) points up.
uint32_t MapQueryAltitude(const MapPlanePos& position, float* altitude, float radius, float normal[3]);
float MapGetAltitude(const MapPlanePos& position, float radius);
// The terrain alone; 0 (logged) off the terrain.
float MapGetTerrainAltitude(const float position[2], float radius);
void MapGetNormal(const MapPlanePos& position, float normal[3], float radius);
// kind 0: the terrain's tile size; kind 1: its sample spacing.
void MapGetTerrainGridSize(uint32_t kind, float size[2]);
// distance: in, the ray's length (the terrain tests at most 40000 units);
// out, the distance to the hit.
uint32_t MapIntersectTerrain(const float origin[3], const float direction[3], float* distance);
// The nearest hit within 25000 units: point and plane, or 0 and both 0.
uint32_t MapIntersectRay(const float origin[3], const float direction[3], float point[3], uint32_t* plane);
// A sight line from from to to. mask: the blockers' categories (4 the
// camera's, 8 the default; 0 means 8), and bit 0x10 adds the terrain;
// fraction receives the first stop along the line, 0 to 1, and is left
// alone when nothing stops it; a positive radius grows every blocker by it.
struct MapSegmentQuery {
    uint32_t mask;
    float fraction;
    float radius;
};
constexpr uint32_t kMapSegmentTerrain = 0x10;
// 1 when the line is stopped; 0 for a line whose ends are equal.
uint32_t MapIntersectSegment(const float from[3], const float to[3], MapSegmentQuery* query);
// Switches the blockers carrying id (a prop's key) to state 0, 1 or 2.
void StSetBlockerState(int32_t id, uint32_t state);
// Footstep surface of the ground under the position: the nearest terrain
// sample's surface flags masked with 0x3c (4 for none); 0 when no sample
// lies within 48 units.
uint32_t MapGetSurfaceType(const MapPlanePos& position);
// The props hit on the segment from from toward to within *distance
// (lowered to the hit): each prop drawn this frame passes a test of its
// bounds, then of its models; the last prop that passes both is the
// answer, its index in *prop. 0 when none does.
uint32_t MapFindPropHit(const float from[3], const float to[3], float* distance, uint32_t* prop);

// ---- Props by key (the u16 key the map gives a prop); a key that names
// no prop makes each call do nothing (and answer 0 or null).

uint32_t MapPropRestoreTexture(uint32_t key, uint32_t slot);
void MapPropPlaySequence(uint32_t key, uint32_t id, uint32_t flags);
// mode and four parameters of the colour adjustment.
void MapPropSetTint(uint32_t key, uint32_t mode, const float parameters[4]);
// Called with the prop's texture (fromSlot2 1 for slot 2, else slot 1);
// user 0 clears.
void MapPropSetCallback(uint32_t key, uintptr_t user, void (*callback)(HHandle texture, uintptr_t user,
                                                                       uint32_t fromSlot2));
// By index; null while the prop has no model.
const wchar_t* MapPropGetModelName(uint32_t index);
// Steps the props' debug view (0 to 6); answers the previous mode.
uint32_t MapPropsCycleDebugMode();

// The profile of the drawn ground along a-b, appended to points ({x, y, z}
// each); see TrnQueryLine.
uint32_t MapQueryLine(const float a[2], const float b[2], Array<Vec3>* points);

// The terrain's height samples for a walk over rect (sample columns i and
// rows j, ends exclusive; column i lies at x = map min x + 96 i, row j at
// y = map max y - 96 j). 0 without a terrain, *out then untouched.
uint32_t MapTerrainIterInit(MapIter<float>* out, const MapIterRect& rect);
// The terrain's samples {columns, rows}: columns 0 to size[0] - 1 and rows
// 0 to size[1] - 1 carry heights. 0 and zeros without a terrain.
uint32_t MapGetTerrainExtent(uint32_t size[2]);
// How far the terrain builds its detail each frame: mode 0 the ordinary
// range, 1 the wider range of free-flying cameras, 2 unlimited. Nothing
// without a terrain.
void MapSetTerrainDetail(uint32_t mode);

// The current map's environment. Game logic makes the environment tagged
// target look like the one tagged source from the next frame on (the
// default environment when target names none); seconds has no effect. A
// map loaded without an environment (a server's) ignores the fade.
void MapEnvFade(uint32_t target, uint32_t source, float seconds);
// Fireworks over the current map's environment (see EnvFireworksStart);
// nothing without a current map or one loaded without an environment.
void MapEnvFireworksStart(const wchar_t* const textures[4], const wchar_t* skyTexture, const wchar_t* sound,
                          uint32_t palette);
void MapEnvFireworksStop();
// The water kind of this frame's environment blend, 0 to 3: which effects
// agents play at the water level.
uint32_t MapGetWaterKind();
// The z of the water's surface this frame (waves included); 0 for a map
// without water.
float MapGetWaterLevel();
// The level effects that float on the surface stand at: the water's
// surface; 0 without a current map or without water.
float MapGetSurfaceLevel();

// Which lights the models drawn next take (their light zone is the current
// one when they are given it): the game view's agents, the sky and water,
// or the world's models. A map without environment lights keeps the
// default zone for all three.
enum : uint32_t {
    kMapLightingWorld = 0,
    kMapLightingAgents = 1,
    kMapLightingSky = 2,
};
void MapSetModelLighting(uint32_t mode);
// which 0: this frame's blended light; 1: the default environment's, as
// the map file gives it. A map without an environment answers the
// built-in values.
struct EnvLightRecord;
void MapGetSkyColors(uint32_t which, EnvLightRecord* out);

// Shows (or, when shown, hides) the ground that the path maps do not reach
// in red over the terrain; answers 1 when it is shown afterwards.
uint32_t MapTogglePathOverlay();
