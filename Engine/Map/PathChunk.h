#pragma once
#include "Array.h"
#include "Handle.h"
#include "Hash.h"
#include "HashSet.h"
#include "Map.h"
#include "MsProgress.h"
#include "Pool.h"
#include <cstdint>

// Path maps: each walkable surface of a map (the ground, plane 0, and the
// walkable tops of pathable props, planes 1 and up) is cut into trapezoids
// between two horizontal lines, with a point-location graph over them and
// portals that join the sides of one path map's trapezoids to another.
// The map holds them, with the obstacle circles, as one PathChunk. Every
// query runs on the main event context's thread; searches share the
// chunk's search state, so they never run nested on one chunk.

struct PathTrapezoid {
    uint32_t id;  // unique over every path map of the chunk
    PathTrapezoid* hi[2];  // neighbours across y_hi, left first; null: wall
    PathTrapezoid* lo[2];  // neighbours across y_lo, left first
    uint16_t leftPortal;   // index into the path map's portals, 0xffff: wall
    uint16_t rightPortal;
    float xlHi, xrHi, yHi;
    float xlLo, xrLo, yLo;
};

constexpr uint16_t kPathNoPortal = 0xffff;

enum PathQueryKind : uint32_t {
    QuerySegment = 0,
    QueryVertex = 1,
    QueryLeaf = 2,
};

struct PathQueryNode {
    uint32_t kind;  // PathQueryKind
    uint32_t id;    // from 1, over every node of the chunk
};

// The side of p: (p.y - y) dx - (p.x - x) dy; positive is the left of the
// direction.
struct PathSegmentNode : PathQueryNode {
    float x, y, dx, dy;
    PathQueryNode* negative;
    PathQueryNode* positive;
};

// p is above when p.y > y, or p.y = y and p.x > x.
struct PathVertexNode : PathQueryNode {
    float x, y;
    PathQueryNode* above;
    PathQueryNode* below;
};

struct PathLeafNode : PathQueryNode {
    PathTrapezoid* trapezoid;
};

enum : uint8_t {
    kPathPortalClosed = 0x4,  // to the path search; walks still cross
};

struct PathPortal {
    uint16_t plane;
    uint16_t otherPlane;
    uint8_t flags;
    PathPortal* partner;  // the same link seen from the other side; null when missing
    uint32_t trapezoidCount;
    PathTrapezoid** trapezoids;  // this path map's trapezoids along the portal
};

struct PathSeedPoint {
    float x, y;
};

struct PathMap {
    int32_t propIndex = -1;  // -1 for plane 0
    int32_t subIndex = -1;
    void* storage = nullptr;  // every array below lives in this one block
    uint32_t seedCount = 0;
    PathSeedPoint* seeds = nullptr;
    uint32_t trapezoidCount = 0;
    PathTrapezoid* trapezoids = nullptr;
    uint32_t leafCount = 0;
    PathLeafNode* leaves = nullptr;
    uint32_t segmentCount = 0;
    PathSegmentNode* segments = nullptr;
    uint32_t vertexNodeCount = 0;
    PathVertexNode* vertexNodes = nullptr;
    uint32_t portalListCount = 0;
    PathTrapezoid** portalList = nullptr;
    uint32_t portalCount = 0;
    PathPortal* portals = nullptr;
    PathQueryNode* root = nullptr;
    uint32_t vertexCount = 0;
    PathSeedPoint* vertices = nullptr;  // only while the chunk is imported
};

struct PathObstacleCircle {
    float x, y, radius;
};

struct PathObstacleCell {
    uint32_t count;
    const PathObstacleCircle* first;
};

// Circles bucketed in 1024-unit cells over the map rectangle, row 0 at the
// largest y; a circle over several cells is stored once for each.
struct PathObstacleStore {
    uint32_t columns = 0;
    uint32_t rows = 0;
    PathObstacleCell* cells = nullptr;
    uint32_t circleCount = 0;
    PathObstacleCircle* circles = nullptr;
};

struct PathMapKey {
    HashLink link;
    uint32_t key;  // prop index << 16 | sub index
    uint32_t plane;
};

struct PathMapSet {
    uint32_t guid[4] = {};
    Array<PathMap> maps{4};  // index = plane
    PathObstacleStore obstacles;
    Hash<PathMapKey> keys;
    Array<PathSeedPoint> seeds{4};
    uint32_t trapezoidTotal = 0;
    uint8_t stale = 0;
};

namespace IPath {
// One trapezoid reached by the current search.
struct PathNode {
    uint32_t closed;
    float g;         // polyline length from the start to the entry point
    int32_t queued;  // index in the open queue, -1 when not queued
    float key;       // -(g + h): the open queue is a max-heap on it
    MapPlanePos entry;
    PathNode* parent;  // after a search: the next node toward the goal
};
}  // namespace IPath

// A portal gate crossed since the funnel's apex.
struct PathGate {
    float x, y;    // the gate's upper end
    float dx, dy;  // to its lower end
    uint32_t plane;
    const PathTrapezoid* trapezoid;
};

struct PathChunk {
    PathMapSet* set = nullptr;
    Array<uint32_t> planeFlags{4};  // bit 0: disabled
    Array<IPath::PathNode*> nodes{64};  // by trapezoid id; null between searches
    HashSetU32 visited;
    Array<IPath::PathNode*> open{64};   // the open queue, a max-heap on key
    Pool nodePool;
    Array<IPath::PathNode*> nodeList{64};
    Array<PathGate> gates{10};
    Array<const PathQueryNode*> queryStack{64};
    HHandle debugModel = nullptr;  // the path maps' debug view, or null
};

enum : uint32_t {
    kPathPlaneDisabled = 0x1,
};

// The map's kind operations for the Path chunk.
uint32_t PathKindCreate(const struct MapSize* size, uint32_t context, uint32_t form, MsProgress* progress,
                        MapRecord* map);
void PathKindDestroy(uint32_t form, MapRecord* map);
uint32_t PathKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg, uint32_t size,
                        const uint8_t* data, const wchar_t* dependencies, MsProgress* progress, MapRecord* map);

PathChunk* PathCreate(const uint32_t guid[4], uint32_t seedCount, const PathSeedPoint* seeds);
// Null (logged) for a chunk that is short, mistagged or names anything out
// of its own range.
PathChunk* PathImport(const uint32_t guid[4], uint32_t size, const uint8_t* data, MsProgress* progress);
void PathDestroy(PathChunk* chunk);

uint32_t PathGetMapCount(const PathChunk* chunk);
// 0 when no path map has the key.
uint32_t PathFindPlane(const PathChunk* chunk, int32_t propIndex, int32_t subIndex);
void PathGetProp(const PathChunk* chunk, uint32_t plane, int32_t* propIndex, int32_t* subIndex);
void PathDisablePlane(PathChunk* chunk, uint32_t plane);
void PathEnablePlane(PathChunk* chunk, uint32_t plane);
uint32_t PathIsCurrent(const PathChunk* chunk);
uint32_t PathIsPointOpen(PathChunk* chunk, const float mapRect[4], const MapPlanePos* point);

// Point location. FindTrapezoid: the trapezoid that holds the point, or
// null; FindBufferTrapezoid: that, else the nearest within 50 units.
const PathTrapezoid* FindTrapezoid(PathChunk* chunk, const MapPlanePos* point);
const PathTrapezoid* FindBufferTrapezoid(PathChunk* chunk, const MapPlanePos* point);
const PathTrapezoid* PathLocate(PathChunk* chunk, const MapPlanePos* point, uint32_t* buffered);
// out: the point itself when it lies in a trapezoid, else the nearest point
// of the nearest trapezoid within 50 units (sides pulled in by 0.01).
const PathTrapezoid* PathSnapPoint(PathChunk* chunk, const MapPlanePos* point, MapPlanePos* out);
uint32_t PathTrapezoidContains(const float point[2], const PathTrapezoid* trapezoid);
float PathTrapezoidDistSq(const float point[2], const PathTrapezoid* trapezoid);

// A* over trapezoids and portals, then a funnel walk into waypoints; an
// unreachable goal falls back to a straight walk of at most costLimit.
uint32_t PathFindPath(PathChunk* chunk, const MapPlanePos* start, const MapPlanePos* goal, float costLimit,
                      uint32_t maxPoints, uint32_t* count, MapPlanePos* out);

enum : uint32_t {
    kPathWalkSlide = 0,
    kPathWalkStraight = 1,
};
// Walks from start along the unit direction for distance; writes the
// points where the course changes. 0 points when the walk failed or the
// start is off the path maps.
uint32_t PathWalkDir(PathChunk* chunk, const MapPlanePos* start, const float direction[2], float distance,
                     uint32_t mode, uint32_t maxPoints, uint32_t* count, MapPlanePos* out);

// The debug view. build 0 releases the model; build 1 makes it in the
// colour (bytes blue, green, red, alpha) or, when it exists, recolours it.
void PathBuildDebugModel(PathChunk* chunk, uint32_t build, uint32_t colour);
void PathAddDebugModel(const PathChunk* chunk, Array<HHandle>* list);
// Points the map's frame at the debug view.
void PathRegisterFrameOps();
struct PathWallSegment {
    float x0, y0, x1, y1;
};
// Appends the walls of a trapezoid's boundary: sides without portal, and
// the parts of its horizontal edges no neighbour covers.
void PathCollectWalls(const PathTrapezoid* trapezoid, Array<PathWallSegment>* walls);

// The obstacle store of sub-chunk 13.
uint32_t PathObstacleRead(PathObstacleStore* store, const uint8_t** cursor, const uint8_t* end);
void PathObstacleFree(PathObstacleStore* store);
uint32_t PathObstacleTest(const PathObstacleStore* store, const float mapRect[4], const float point[2]);
float PathQueryObstacle(const PathChunk* chunk, const float mapRect[4], const float start[2],
                        const float direction[2], float radius, const float limitRect[4], float hitCentre[2],
                        float* hitRadius);

// One scattered object of a zone that stands on walkable ground.
struct PathObstaclePlacement {
    float x, y, radius;
};

// Fills store (freed first) with the circles of the placements, each in
// every cell its square widened by 100 units touches. 0 (logged, store
// empty) when the grid, a cell or the store would hold more than the
// sub-chunk's fields can count.
uint32_t PathObstacleBuild(const float mapRect[4], uint32_t count, const PathObstaclePlacement* placements,
                           PathObstacleStore* store);
// Appends the sub-chunk 13 payload that PathObstacleRead takes.
void PathObstacleWrite(Array<uint8_t>* out, const PathObstacleStore* store);

// Path map 0 rasterised into 96-unit cells over the map rectangle, row 0 at
// the largest y: 0 where a trapezoid reaches, 1 elsewhere. size receives
// {columns, rows}. A chunk without path maps gives a grid of 1s.
void PathFloodGrid(PathChunk* chunk, uint32_t size[2], Array<uint8_t>* out);
