#pragma once
#include "Array.h"
#include "Hash.h"
#include "MsProgress.h"
#include "PathOutline.h"
#include "Pool.h"
#include "RtlMath.h"
#include <cstdint>

// The tools that bake path maps: the BSP that makes wall segments neither
// cross nor overlap, and the trapezoidal decomposition that turns them into
// the sub-chunks of one path map. Everything here runs in double precision;
// only what is written is single precision.

// A wall segment of a build, from its upper point (start) to its lower one.
struct PathBuildSegment {
    double x0, y0;  // start
    double x1, y1;  // end
    double dx, dy;  // end minus start
    uint16_t plane;
    uint16_t portal;  // index of one of the map's portal records, 0xffff: none
};

// t runs from 0 at the segment's start to 1 at its end; isNew is 1 for an
// end of the segment or a crossing through another segment's interior, 0
// for a point on an earlier endpoint or on a collinear overlap.
struct PathSplitPoint {
    double t;
    uint32_t isNew;
};

namespace IPath {
struct BspNode {
    double x0, y0, x1, y1, dx, dy;
    uint32_t portal;  // 1 when the segment carries a portal
    BspNode* back;
    BspNode* front;
};

struct RangeEntry {
    double t0, t1;
};
}  // namespace IPath

struct PathBsp {
    uint32_t plane = 0;
    IPath::BspNode* root = nullptr;
    Pool nodePool;
    Array<IPath::RangeEntry> ranges{16};  // sorted by t0, merged
    Array<IPath::BspNode**> stack{64};
    Array<IPath::BspNode**> slots{16};
    Array<PathSplitPoint> splits{16};
};

PathBsp* PathBspCreate(uint32_t plane);
void PathBspDestroy(PathBsp* bsp);  // null accepted
// The caller empties splits first. On return they hold the sorted split
// points of what remains of segment, and clipped runs from the first to the
// last of them; no split points when nothing remains. What remains is then
// part of the tree.
void PathBspClip(PathBsp* bsp, const PathBuildSegment* segment, PathBuildSegment* clipped,
                 Array<PathSplitPoint>* splits);

// ---- The build of one path map ------------------------------------------

struct PathBuildPortal {
    uint16_t plane;
    uint16_t otherPlane;
    uint16_t portal;  // the portal number both sides share
    uint8_t sides;    // bit 0: list 0 (right sides), bit 1: list 1 (left sides)
};

struct PathBuildSeed {
    double x, y;
    uint16_t plane;
};

// The edges that earlier path maps published for their portals, so that a
// later map's portal sides are cut to the stretch the other side has.
struct PathPortalLink {
    uint32_t key;  // own plane << 16 | portal number
    double topX, topY, bottomX, bottomY;
    HashLink link;
};

struct PathPortalLinkTable {
    Hash<PathPortalLink> links;
};

PathPortalLinkTable* PathPortalLinkTableCreate();
void PathPortalLinkTableDestroy(PathPortalLinkTable* table);

// Appends the ten sub-chunks of the path map to out, in form's headers.
// 0 (logged) when the map cannot be built; out may then hold a part.
uint32_t PathBuildMap(uint32_t form, uint32_t plane, uint32_t segmentCount, const PathBuildSegment* segments,
                      uint32_t portalCount, const PathBuildPortal* portals, uint32_t seedCount,
                      const PathBuildSeed* seeds, MsProgress* progress, PathPortalLinkTable* links,
                      Array<uint8_t>* out);

// ---- The terrain flood -------------------------------------------------

// A triangle lattice of 96-unit cells over the terrain's height grid and a
// ring of one cell around it; cell row 0 at the largest y. Each cell holds
// two triangles, one after the other along the row: the first with the
// cell's top-left, top-right and bottom-left corners, the second with its
// top-right, bottom-right and bottom-left corners.
enum : uint32_t {
    kPathClassWalkable = 0,
    kPathClassBlocked = 1,
    kPathClassSteep = 2,
    kPathClassMask = 0x3,
    kPathFlooded = 0x4,
    kPathMarkForced = 0x10,  // forced walkable: along a prop's portal edge or at a seed
    kPathMarkNear = 0x20,    // within two cells of such a cell
    kPathPolygonEnd = 0x40,
};

struct PathLatticeTriangle {
    float angle;  // radians
    uint32_t flags;
};

struct PathLattice {
    uint32_t columns = 0, rows = 0;  // cells
    float left = 0, top = 0;
    float steepStep = 0;
    Array<PathLatticeTriangle> triangles{64};
};

struct PathFloodPoint {
    float x, y;
};

// Steps before any flood: slopes and classes, the forced cells along the
// portal edges (portalPointCount / 2 edges) and at the seeds, the blocked
// border. size: the height grid's {width, height}, heights row by row from
// the largest y; origin: the map rectangle's smallest x and largest y.
void PathLatticeInit(PathLattice* lattice, uint32_t version, const uint32_t size[2], const float* heights,
                     const float origin[2], uint32_t flags, uint32_t seedCount, const PathFloodPoint* seeds,
                     uint32_t portalPointCount, const PathFloodPoint* portalPoints);
// A point of a traced polygon: flags are those of the flooded triangle
// beside the edge that starts there.
struct PathPolygonPoint {
    float x, y;
    uint32_t flags;
};

// Simplifies a closed polygon (last point = first) in place; false when
// fewer than 4 points remain.
bool PathSimplifyPolygon(const PathLattice* lattice, Array<PathPolygonPoint>* points);
// Floods from one seed; the flooded bits stay from earlier seeds.
void PathLatticeFlood(PathLattice* lattice, const PathFloodPoint& seed);
// Traces what is flooded so far into simplified closed polygons and appends
// them as build segments (plane 0, no portal).
void PathLatticeTrace(PathLattice* lattice, Array<PathBuildSegment>* out);

// The ground's walls: every step above, a trace after each seed, then the
// whole segment array shuffled in a fixed order.
void PathFloodTerrain(uint32_t version, const uint32_t size[2], const float* heights, const float origin[2],
                      uint32_t flags, uint32_t seedCount, const PathFloodPoint* seeds, uint32_t portalPointCount,
                      const PathFloodPoint* portalPoints, Array<PathBuildSegment>* out);

// ---- The bloat of the Path chunk ----------------------------------------

struct TrnTerrain;
struct ZnZones;
struct CollRecord;
struct MapBloatState;

// What the pathable props give the bloat: their outline chains (planes 1
// and up, in plane order), the end points of their portal edges in pairs,
// and the prop owning each plane (entry 0 unused).
struct PathBloatProps {
    const PathOutlineVertex* vertices;
    uint32_t vertexCount;
    const Vec2* portalPoints;
    uint32_t portalPointCount;
    const uint16_t* owners;
    uint32_t ownerCount;
};

// Walks outline chains into build segments (each from its upper end),
// portal records (a segment's portal number counts within its plane's run)
// and, for lone points, seeds of their plane. Zero-length edges are logged
// and dropped.
void PathBloatAddOutline(uint32_t count, const PathOutlineVertex* vertices, Array<PathBuildSegment>* segments,
                         Array<PathBuildPortal>* portals, Array<PathBuildSeed>* seeds);
// Appends the Bloated Path chunk built from the Stripped one; 0 (logged)
// for a malformed chunk, seeds that flood no walls or a path map that
// cannot be built. version: the top byte of flags, the map parameters'
// flag word. props, zones and collision may be null.
uint32_t PathBloat(uint32_t version, uint32_t flags, const float rect[4], uint32_t size, const uint8_t* data,
                   TrnTerrain* terrain, const PathBloatProps* props, ZnZones* zones, const CollRecord* collision,
                   MsProgress* progress, Array<uint8_t>* out);
uint32_t PathKindBloat(uint32_t targetForm, uint32_t context, uint32_t size, const uint8_t* data,
                       const wchar_t* dependencies, MapBloatState* state, MsProgress* progress, Array<uint8_t>* out);
