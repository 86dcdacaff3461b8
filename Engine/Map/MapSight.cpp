/*
 * Answers segment queries against the map's sight blockers and, when the query's mask asks, the
 * terrain, keeping the nearer hit; also forwards blocker state changes. Both need a loaded current
 * map.
 */
#include "Map.h"
#include "MapLocal.h"
#include "Prop.h"
#include "St.h"
#include "TrnQuery.h"

// The map's line-of-sight services, forwarded to the sight blockers and,
// when asked, the terrain.

static MapRecord* Need() {
    auto* map = static_cast<MapRecord*>(PropGet(kPropSlotMap));
    ASSERT(map);  // callers ask MapIsLoaded first
    return map;
}

uint32_t MapIntersectSegment(const float from[3], const float to[3], MapSegmentQuery* query) {
    ASSERT(from && to && query);
    MapRecord* map = Need();
    // A zero-length segment reports no hit and leaves query->fraction untouched.
    if (from[0] == to[0] && from[1] == to[1] && from[2] == to[2])
        return 0;
    float fraction = 1;
    bool hit = false;
    if (map->sight)
        hit = StQuerySegment(static_cast<StContext*>(map->sight), from, to, query->mask, &fraction, query->radius);
    if ((query->mask & kMapSegmentTerrain) && map->terrain) {
        float ground = 1;
        // The ground wins only when nearer: blockers at 0.6 and ground at 0.4 give 0.4.
        if (TrnQuerySegment(map->terrain, from, to, 0, &ground) && (!hit || ground < fraction)) {
            fraction = ground;
            hit = true;
        }
    }
    // On a miss query->fraction keeps its old value.
    if (hit)
        query->fraction = fraction;
    return hit ? 1 : 0;
}

void StSetBlockerState(int32_t id, uint32_t state) {
    MapRecord* map = Need();
    // Without sight blockers the call does nothing.
    if (map->sight)
        StSetBlockerState(static_cast<StContext*>(map->sight), id, state);
}
