#include "EdError.h"
#include "MdlChunkLocal.h"
#include "MdlFrame.h"
#include <iterator>

// What the per-frame effects take from a geometry and a model data read
// apart: every visibility action names a record the pair has, and every
// visibility track of the data has its action list. Checked once per pair
// when an instance is made, so that the update never meets a bad index.

namespace {

bool ActionsFit(const ModelGeometry* g, const ModelData* d) {
    const uint32_t limits[] = {
        g->geosets.Count(),  // 0: geoset parts
        g->lightCount,       // 1: lights
        g->emitterCount,     // 2: emitters
        d->linkCount,        // 3: link locations
        g->cloth.Count(),    // 4: cloth parts
        g->geosets.Count(),  // 5: geoset parts
    };
    for (const uint8_t* list : g->visibility) {
        const uint32_t n = MdlGet32(list);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t type = MdlGet32(list + 4 + 8 * k), index = MdlGet32(list + 8 + 8 * k);
            if (type >= std::size(limits) || index >= limits[type])
                return false;
        }
    }
    return true;
}

}  // namespace

bool ModelEffectDataMatches(const ModelGeometry* g, const ModelData* d) {
    ASSERT(g && d);
    if (!ActionsFit(g, d))
        return false;
    if (d->visibility.Count() > g->visibility.Count())
        return false;
    for (const ModelData* a : d->animEntries)
        if (a && a->visibility.Count() > g->visibility.Count())
            return false;
    return true;
}
