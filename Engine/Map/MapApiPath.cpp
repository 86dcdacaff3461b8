/*
 * Answers path queries on the current map: walking distances, paths, moves along the walkable
 * surface, per-prop path toggles, point tests and obstacle sweeps. Moves and path searches go to
 * the path-engine object when it has a mesh; the other queries use only the map's path chunk.
 * Without a path chunk most queries answer 0, an empty list, infinity or the limit. Positions are
 * MapPlanePos values, so a query can span the ground and the planes of props.
 */
#include "EdError.h"
#include "Map.h"
#include "MapLocal.h"
#include "PathChunk.h"
#include "Pe.h"
#include "Prop.h"
#include "Props.h"
#include "RtlMath.h"
#include <cmath>

// The map's path queries: walking distances, paths and moves over the
// current map's path maps.

constexpr float kMapPathSearchMargin = 500;
// Waypoints a distance query asks PathFindPath for; the sum below covers only those returned, plus
// a straight leg to the end.
constexpr uint32_t kMapPathDistancePoints = 20;
// Squared distance under which a path is its goal alone (the float epsilon).
constexpr float kMapPathSameSpot = 1.1920929e-7f;
// Extra length given to straight walks; MapFindPath's arrival test needs the walk to end at least
// the goal distance away.
constexpr float kMapTraceExtra = 0.5f;

// The current map from the map slot, as MapApi.cpp reads it.
static MapRecord* Need() {
    auto* map = static_cast<MapRecord*>(PropGet(kPropSlotMap));
    ASSERT(map);  // callers ask MapIsLoaded first
    return map;
}

static float Length2(float x, float y) {
    return std::sqrt(x * x + y * y);
}

float MapQueryPathDistance(const MapPlanePos* from, const MapPlanePos* to, float limit, uint32_t straight) {
    ASSERT(from && to);
    MapRecord* map = Need();
    // The same order either way round, so that (a, b) and (b, a) agree.
    const MapPlanePos* start = from;
    const MapPlanePos* end = to;
    // The position with the higher plane becomes start, or on the same plane the one with the
    // larger y; equal y keeps the order as given.
    if (to->plane > from->plane || (to->plane == from->plane && to->y > from->y)) {
        start = to;
        end = from;
    }
    float dx = end->x - start->x, dy = end->y - start->y;
    float result;
    // Same plane and within 1 unit (squared distance at most 1), or straight asked for, gives the
    // Euclidean distance; with straight set this holds even across planes.
    if ((start->plane == end->plane && dx * dx + dy * dy <= 1) || straight) {
        result = std::sqrt(dx * dx + dy * dy);
    } else {
        MapPlanePos waypoints[kMapPathDistancePoints];
        uint32_t n = 0;
        if (map->path)
            PathFindPath(map->path, start, end, limit + kMapPathSearchMargin, kMapPathDistancePoints, &n, waypoints);
        if (n) {
            // The legs are summed: start to the first waypoint, then between waypoints, then the
            // last waypoint to end in a straight line. Example: start (0,0), waypoints (3,4) and
            // (3,10), end (3,10) give 5 + 6 + 0 = 11.
            result = Length2(waypoints[0].x - start->x, waypoints[0].y - start->y);
            for (uint32_t i = 1; i < n; ++i)
                result += Length2(waypoints[i].x - waypoints[i - 1].x, waypoints[i].y - waypoints[i - 1].y);
            result += Length2(end->x - waypoints[n - 1].x, end->y - waypoints[n - 1].y);
        } else {
            // No route reads as beyond the limit.
            result = limit + 1;
        }
    }
    // Example: limit 100 and a route of 250 answer 101, so callers can test result > limit.
    return std::min(result, limit + 1);
}

void MapTraceMove(const MapPlanePos* from, const float move[2], uint32_t mode, uint32_t maxPoints, uint32_t* count,
                  MapPlanePos* points) {
    ASSERT(from && move && maxPoints && count && points);
    MapRecord* map = Need();
    *count = 0;
    // With a mesh, mode is reduced to straight or not, and the path chunk is not used.
    if (const auto* pe = static_cast<const PeObject*>(map->pathEngine); PeHasMesh(pe)) {
        PeMove(pe, from, move, mode == kPathWalkStraight, maxPoints, count, points);
        ASSERT(*count <= maxPoints);
        return;
    }
    float length = Length2(move[0], move[1]);
    // A zero move answers from itself as the single point; this test comes only after the mesh
    // case.
    if (length == 0) {
        points[0] = *from;
        *count = 1;
        return;
    }
    const float unit[2] = {move[0] / length, move[1] / length};
    if (map->path)
        PathWalkDir(map->path, from, unit, length + kMapTraceExtra, mode, maxPoints, count, points);
    ASSERT(*count <= maxPoints);
}

void MapFindPath(const MapPlanePos* from, const MapPlanePos* to, float costLimit, uint32_t maxPoints,
                 uint32_t* count, MapPlanePos* points) {
    ASSERT(from && to && maxPoints && count && points);
    MapRecord* map = Need();
    *count = 0;
    float dx = to->x - from->x, dy = to->y - from->y;
    float goalSq = dx * dx + dy * dy;
    // A goal this close answers the goal alone, before the mesh or the path chunk is consulted.
    if (goalSq <= kMapPathSameSpot) {
        points[0] = *to;
        *count = 1;
        return;
    }
    if (const auto* pe = static_cast<const PeObject*>(map->pathEngine); PeHasMesh(pe)) {
        // The mesh search is given 0 instead of costLimit.
        PeFindPath(pe, from, to, 0, maxPoints, count, points);
        return;
    }
    if (!map->path)
        return;
    // First try: straight toward the goal. It answers when it gets there.
    float length = std::sqrt(goalSq);
    const float unit[2] = {dx / length, dy / length};
    uint32_t n = 0;
    PathWalkDir(map->path, from, unit, length + kMapTraceExtra, kPathWalkStraight, maxPoints, &n, points);
    if (n) {
        const MapPlanePos& last = points[n - 1];
        float lx = last.x - from->x, ly = last.y - from->y;
        // The walk counts as arriving when its end lies at least as far from from as the goal
        // does, on the goal's plane, and the goal itself is open. The end is then replaced by to
        // exactly.
        if (lx * lx + ly * ly >= goalSq && last.plane == to->plane &&
            PathIsPointOpen(map->path, map->params.rect, to)) {
            points[n - 1] = *to;
            // A trailing run at the goal's spot folds into its first point.
            while (n >= 2 && points[n - 2].x == to->x && points[n - 2].y == to->y) {
                // The earlier point keeps its own fields but takes the goal's plane, and the copy
                // of to is dropped. Example: [A, T', to] with T' at to's x and y becomes [A, T']
                // with T'.plane equal to to->plane.
                points[n - 2].plane = to->plane;
                --n;
            }
            *count = n;
            return;
        }
    }
    // Otherwise the full search overwrites whatever the straight walk wrote.
    PathFindPath(map->path, from, to, costLimit, maxPoints, count, points);
}

// -1 when the map has no props context or the key names no prop.
static int32_t FindPropByKey(const MapRecord* map, uint32_t key) {
    return map->props ? PropsFindByKey(static_cast<const PropsContext*>(map->props), key) : -1;
}

void MapSetPropPathing(uint32_t propKey, uint32_t subIndex, uint32_t enabled) {
    MapRecord* map = Need();
    int32_t prop = FindPropByKey(map, propKey);
    if (prop < 0 || !map->path)
        return;
    uint32_t plane = PathFindPlane(map->path, prop, int32_t(subIndex));
    // Plane 0 means the prop part has no plane of its own; the ground plane is never toggled here.
    if (!plane)
        return;
    if (enabled)
        PathEnablePlane(map->path, plane);
    else
        PathDisablePlane(map->path, plane);
}

uint32_t MapIsPointOpen(const MapPlanePos* point) {
    ASSERT(point);
    MapRecord* map = Need();
    return map->path ? PathIsPointOpen(map->path, map->params.rect, point) : 0;
}

uint32_t MapIsPointOnPath(const MapPlanePos* point) {
    ASSERT(point);
    MapRecord* map = Need();
    MapPlanePos snapped;
    // Only whether the point snaps matters; the snapped position is thrown away.
    return map->path && PathSnapPoint(map->path, point, &snapped) ? 1 : 0;
}

uint32_t MapIsOnGround(const MapPlanePos* point) {
    ASSERT(point);
    MapRecord* map = Need();
    if (!map->path)
        return 0;
    uint32_t buffered = 0;
    // A point found only through the margin comes back with buffered set, and it answers 0.
    return PathLocate(map->path, point, &buffered) && !buffered ? 1 : 0;
}

float MapQueryObstacle(const float start[2], const float direction[2], float radius, const float limitRect[4],
                       float hitCentre[2], float* hitRadius) {
    MapRecord* map = Need();
    // Without a path chunk there is no obstacle: the hit centre is at infinity and the radius is
    // 0.
    if (!map->path) {
        hitCentre[0] = hitCentre[1] = INFINITY;
        *hitRadius = 0;
        return INFINITY;
    }
    return PathQueryObstacle(map->path, map->params.rect, start, direction, radius, limitRect, hitCentre, hitRadius);
}

uint32_t MapIsPathCurrent() {
    MapRecord* map = Need();
    // A map without a path chunk counts as current.
    return map->path ? PathIsCurrent(map->path) : 1;
}
