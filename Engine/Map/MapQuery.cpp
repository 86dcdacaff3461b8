/*
 * Answers ground questions for the current map: altitude, normal, surface type, ray and line
 * tests, terrain size and iteration. Without terrain the terrain questions answer zeros or 0, or
 * do nothing. A position on a plane other than 0 is resolved through the path layer to a prop and
 * its part, and that prop's surface is asked. When the path engine has a mesh, MapQueryAltitude
 * answers from the mesh alone.
 */
#include "EvtApi.h"
#include "Log.h"
#include "Map.h"
#include "MapLocal.h"
#include "PathChunk.h"
#include "Pe.h"
#include "Prop.h"
#include "Props.h"
#include "Trn.h"
#include "TrnQuery.h"
#include <cmath>

// The map's ground queries: each reads the current map and forwards to the
// terrain and, on a prop's plane, to the props.

static MapRecord* Need() {
    auto* map = static_cast<MapRecord*>(PropGet(kPropSlotMap));
    ASSERT(map);  // callers ask MapIsLoaded first
    return map;
}

// The prop (and its part) whose path map is the plane; false when the
// plane names none. Planes come with positions from the game: one past the
// path maps is refused here rather than asserted deeper down.
static bool PlaneProp(const MapRecord* map, uint32_t plane, int32_t* prop, int32_t* sub) {
    // Plane 0 is the ground, so it names no prop either; a plane in range whose prop index lies
    // outside the props fails without a log.
    if (!map->path || !map->props || plane == 0 || plane >= PathGetMapCount(map->path)) {
        LogPrintfA(2, "MapQuery: plane %u names no prop", plane);
        return false;
    }
    PathGetProp(map->path, plane, prop, sub);
    return *prop >= 0 && uint32_t(*prop) < PropsGetCount(static_cast<const PropsContext*>(map->props));
}

uint32_t MapQueryAltitude(const MapPlanePos& position, float* altitude, float radius, float normal[3]) {
    MapRecord* map = Need();
    // With a path engine mesh the terrain and props are not consulted, and the normal is straight
    // up, (0, 0, -1), as z grows downward.
    if (const auto* pe = static_cast<const PeObject*>(map->pathEngine); PeHasMesh(pe)) {
        if (normal) {
            normal[0] = normal[1] = 0;
            normal[2] = -1;
        }
        float z = 0;
        const uint32_t found = PeQueryHeight(pe, &position, &z);
        if (altitude)
            *altitude = found ? z : 0;
        return found;
    }
    const float* r = map->params.rect;
    float x = position.x;
    float y = position.y;
    // Written as a negation so that a NaN coordinate also lands here.
    if (!(x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3])) {
        LogPrintfA(2, "MapQueryAltitude() invalid params point=(%f,%f,%u) mapRect=(%f,%f,%f,%f)", double(x),
                   double(y), position.plane, double(r[0]), double(r[1]), double(r[2]), double(r[3]));
        // The margin is 1 unless the map is narrower: with rect (-3072, -3072, 3072, 3072), x =
        // 5000 becomes min(max(5000, -3071), 3071) = 3071.
        const float mx = fminf(1, r[2] - r[0]);
        const float my = fminf(1, r[3] - r[1]);
        // A point that is no number goes to the low corner.
        x = std::isnan(x) ? r[0] + mx : fminf(fmaxf(x, r[0] + mx), r[2] - mx);
        y = std::isnan(y) ? r[1] + my : fminf(fmaxf(y, r[1] + my), r[3] - my);
    }
    float z = 0;
    float n[3] = {0, 0, 0};
    uint32_t result = 0;
    if (map->terrain)
        result = TrnQueryAltitude(map->terrain, {x, y, radius}, &z, n) ? 1 : 0;
    // A failed terrain query, or no terrain, leaves altitude 0.
    if (!result)
        z = 0;
    if (position.plane != 0) {
        n[0] = n[1] = 0;
        n[2] = -1;
        // Without an altitude pointer the prop is not asked and the result stays the terrain's,
        // though the normal is still forced upward.
        if (altitude) {
            int32_t prop = -1, sub = -1;
            float propZ = 0;
            const float point[3] = {x, y, z};
            if (!PlaneProp(map, position.plane, &prop, &sub) ||
                !PropsQueryAltitude(static_cast<PropsContext*>(map->props), uint32_t(prop), uint32_t(sub), point,
                                    radius, &propZ)) {
                // On failure z keeps the terrain's altitude, which is still written below.
                result = 0;
            } else {
                // z grows downward: the smaller altitude is the higher surface.
                if (z >= propZ)
                    z = propZ;
                result = 1;
            }
        }
    }
    if (altitude)
        *altitude = z;
    if (normal) {
        normal[0] = n[0];
        normal[1] = n[1];
        normal[2] = n[2];
    }
    return result;
}

float MapGetAltitude(const MapPlanePos& position, float radius) {
    float altitude = 0;
    // The result is ignored: a failed query still returns whatever altitude was written, 0 or the
    // terrain's.
    MapQueryAltitude(position, &altitude, radius, nullptr);
    return altitude;
}

float MapGetTerrainAltitude(const float position[2], float radius) {
    ASSERT(position);
    MapRecord* map = Need();
    float altitude = 0;
    // No terrain, or no answer from it, logs and returns 0.
    if (!map->terrain || !TrnQueryAltitude(map->terrain, {position[0], position[1], radius}, &altitude, nullptr)) {
        LogPrintfA(2, "MapGetTerrainAltitude(): no terrain under (%g, %g)", double(position[0]), double(position[1]));
        return 0;
    }
    return altitude;
}

void MapGetNormal(const MapPlanePos& position, float normal[3], float radius) {
    ASSERT(normal);
    MapRecord* map = Need();
    // Prop planes and a map without terrain both get straight up.
    if (position.plane != 0 || !map->terrain) {
        normal[0] = normal[1] = 0;
        normal[2] = -1;
        return;
    }
    TrnQueryNormalDisc(map->terrain, {position.x, position.y, radius}, normal);
}

void MapGetTerrainGridSize(uint32_t kind, float size[2]) {
    ASSERT(size);
    size[0] = size[1] = 0;
    TrnGetSpacing(size, kind);
}

uint32_t MapIntersectTerrain(const float origin[3], const float direction[3], float* distance) {
    MapRecord* map = Need();
    return map->terrain && TrnQueryRay(map->terrain, origin, direction, distance) ? 1 : 0;
}

uint32_t MapIntersectRay(const float origin[3], const float direction[3], float point[3], uint32_t* plane) {
    ASSERT(origin && direction && point && plane);
    MapRecord* map = Need();
    // The longest distance tested, in multiples of direction, which is not normalised here. The
    // props test gets it first, then the terrain test gets t as the props left it.
    float t = 25000.0f;
    uint32_t hit = 0;
    *plane = 0;
    if (map->props) {
        uint32_t ordinal = 0, set = 0;
        if (PropsIntersectVisible(static_cast<const PropsContext*>(map->props), origin, direction, &t, &ordinal,
                                  &set)) {
            hit = 1;
            *plane = map->path ? PathFindPlane(map->path, int32_t(ordinal), int32_t(set) - 1) : 0;
        }
    }
    // A terrain hit overrides a prop hit and sets the plane back to 0, the ground.
    if (map->terrain && TrnQueryRay(map->terrain, origin, direction, &t)) {
        hit = 1;
        *plane = 0;
    }
    if (hit) {
        for (uint32_t k = 0; k < 3; ++k)
            point[k] = origin[k] + direction[k] * t;
        return 1;
    }
    point[0] = point[1] = point[2] = 0;
    *plane = 0;
    return 0;
}

uint32_t MapGetSurfaceType(const MapPlanePos& position) {
    MapRecord* map = Need();
    if (position.plane != 0) {
        int32_t prop = -1, sub = -1;
        if (!PlaneProp(map, position.plane, &prop, &sub))
            return 0;
        const uint32_t flags = PropsGetModelDataFlags(static_cast<const PropsContext*>(map->props), uint32_t(prop));
        // The model-data flags are tested in this order and the first one set picks the code; none
        // set gives 0.
        return flags & 0x100 ? 28 : flags & 0x10 ? 40 : flags & 0x80 ? 12 : 0;
    }
    if (!map->terrain)
        return 0;
    const float point[2] = {position.x, position.y};
    uint32_t sample[2];
    if (!TrnQueryNearestSample(map->terrain, point, sample))
        return 0;
    const uint32_t flags = TrnMapSurfaceFlagsAt(map->terrain, sample[0], sample[1]) & 0x3c;
    // Only the masked surface bits count; with none of them set the sample reports 4.
    return flags ? flags : 4;
}

uint32_t MapQueryLine(const float a[2], const float b[2], Array<Vec3>* points) {
    ASSERT(a && b && points);
    MapRecord* map = Need();
    // Without terrain the line is just its two ends at altitude 0, and 0 is returned.
    if (!map->terrain) {
        points->Clear();
        points->Add({a[0], a[1], 0});
        points->Add({b[0], b[1], 0});
        return 0;
    }
    return TrnQueryLine(map->terrain, a, b, points) ? 1 : 0;
}

uint32_t MapTerrainIterInit(MapIter<float>* out, const MapIterRect& rect) {
    ASSERT(out);
    MapRecord* map = Need();
    // out is left untouched without terrain.
    if (!map->terrain)
        return 0;
    *out = TrnMapIterHeights(map->terrain, rect);
    return 1;
}

uint32_t MapGetTerrainExtent(uint32_t size[2]) {
    ASSERT(size);
    MapRecord* map = Need();
    size[0] = size[1] = 0;
    // Without terrain the size stays 0 by 0.
    if (!map->terrain)
        return 0;
    TrnGetSize(map->terrain, size);
    return 1;
}

void MapSetTerrainDetail(uint32_t mode) {
    ASSERT(mode <= 2);
    MapRecord* map = Need();
    // Modes 0 to 2; without terrain the call does nothing.
    if (map->terrain)
        TrnSetUpdateMode(map->terrain, mode);
}
