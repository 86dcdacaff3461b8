/*
 * Creates and frees the sight context kept in a map record's sight pointer, and sets blocker
 * states. StKindCreate makes an empty context from the record's guid and rectangle, StKindImport
 * fills one from bloated data, and StSetBlockerState stores the per-blocker state that queries
 * compare against state-flagged shapes.
 */
#include "Log.h"
#include "MapLocal.h"
#include "StLocal.h"

StContext* StCreate(const uint32_t guid[4], const float rect[4]) {
    ASSERT_AS(guid && rect, "StApi");
    auto* map = new StMap;
    MemCopy(map->guid, guid, sizeof(map->guid));
    MemCopy(map->rect, rect, sizeof(map->rect));
    auto* context = new StContext;
    context->map = map;
    context->queries = 0;
    return context;
}

void StDestroy(StContext* context) {
    if (!context)
        return;
    // The hash links point into idStore, which goes with the map, so the hash is emptied first.
    context->map->ids.Clear();
    delete context->map;
    delete context;
}

void StSetBlockerState(StContext* context, int32_t id, uint32_t state) {
    ASSERT_AS(context, "StApi");
    const StMap* map = context->map;
    if (!map->ids.Count())
        return;
    // Ids of -1 were never inserted, so they and unknown ids change nothing; an empty map returns
    // before hashing.
    const StBlockerId* entry = map->ids.Find(HashBytes(&id, 4), [id](const StBlockerId* e) { return e->id == id; });
    if (entry)
        context->states[entry->index] = state;
}

static StContext* Of(MapRecord* map) {
    return static_cast<StContext*>(map->sight);
}

uint32_t StKindCreate(const MapSize*, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->sight);
    map->sight = StCreate(map->params.guid, map->params.rect);
    return 1;
}

void StKindDestroy(uint32_t, MapRecord* map) {
    ASSERT(map);
    StDestroy(Of(map));
    map->sight = nullptr;
}

uint32_t StKindImport(uint32_t, const wchar_t*, uint32_t, uint32_t, uint32_t size, const uint8_t* data,
                      const wchar_t*, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->sight);
    if (!data) {
        LogPrintfA(2, "StImport(): no data");
        return 0;
    }
    map->sight = StImport(map->params.guid, map->params.rect, size, data);
    return map->sight ? 1 : 0;
}
