#include "Log.h"
#include "MapData.h"
#include "MapLocal.h"
#include "TrnLocal.h"

// The Terrain kind of the map's chunk-kind table. Terrain chunks come from
// map files: what is wrong with one is refused and logged, never asserted.

// The map's frame and visibility reach the terrain of whatever map is
// loaded.
static const bool s_frameOpsRegistered = (TrnRegisterFrameOps(), TrnRegisterVisibilityHeights(), true);

uint32_t TrnKindCreate(const MapSize*, uint32_t context, uint32_t form, MsProgress* progress, MapRecord* map) {
    ASSERT(map && progress && !map->terrain);
    if (context != kMapContextClient)
        AssertFail("Client cannot create server maps", __FILE__, __LINE__);
    map->terrain = TrnCreateDefault(map->params.rect, map->params.flags);
    return map->terrain ? 1 : 0;
}

void TrnKindDestroy(uint32_t form, MapRecord* map) {
    ASSERT(map && map->terrain);
    TrnDestroy(map->terrain);
    map->terrain = nullptr;
}

uint32_t TrnKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg, uint32_t size,
                       const uint8_t* data, const wchar_t* dependencies, MsProgress* progress, MapRecord* map) {
    ASSERT(map && progress && form == kMapFormBloated && !map->terrain);
    if (context == kMapContextServer)
        AssertFail("Clients cannot create server maps", __FILE__, __LINE__);
    if (context != kMapContextClient)
        return 0;
    // The loader passes no data for a chunk it dropped as empty, and no
    // list for a map without one: both are corrupt terrain chunks.
    if (!size || !data || !dependencies) {
        LogPrintfA(2, "TrnKindImport(): terrain chunk of %u bytes%s", size,
                   dependencies ? "" : " without a texture list");
        LogPrintfA(2, "Terrain: Failed to import data.");
        return 0;
    }
    map->terrain = TrnImport(map->params.rect, map->params.flags, size, data, dependencies, progress);
    if (!map->terrain) {
        LogPrintfA(2, "Terrain: Failed to import data.");
        return 0;
    }
    return 1;
}

uint32_t TrnKindBloat(uint32_t targetForm, uint32_t context, uint32_t size, const uint8_t* data,
                      const wchar_t* dependencies, MapBloatState* state, MsProgress* progress, Array<uint8_t>* out) {
    ASSERT(state && progress && out);
    if (targetForm != kMapFormBloated)
        return 1;
    if (context == kMapContextServerRaw || context == kMapContextServer)
        AssertFail("Clients cannot bloat server maps", __FILE__, __LINE__);
    if (!size || !data || !dependencies) {
        LogPrintfA(2, "TrnKindBloat(): terrain chunk of %u bytes%s", size,
                   dependencies ? "" : " without a texture list");
        return 0;
    }
    const uint32_t start = out->Count();
    MsProgressPush(progress, 0.5f);
    const bool bloated = TrnBloat(state->params.rect, size, data, progress, out);
    MsProgressPop(progress);
    if (!bloated)
        return 0;
    MsProgressPush(progress, 0.5f);
    ASSERT(!state->terrain);
    state->terrain = TrnImport(state->params.rect, state->params.flags, out->Count() - start, out->Data() + start,
                               dependencies, progress);
    MsProgressPop(progress);
    if (!state->terrain) {
        LogPrintfA(2, "Terrain: Failed to import data.");
        return 0;
    }
    return 1;
}
