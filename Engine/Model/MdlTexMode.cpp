/*
 * Applies one of three material modes to an instance. It turns the mode into a material set key
 * and acquires the matching set; an instance that is not built, or has no graphics model, only
 * records the mode. The part-count mode also tints geoset and cloth parts with one colour, picked
 * from the geometry's total part count, before the materials are handed over.
 */
#include "EdError.h"
#include "MdlOverlay.h"

// The material modes of an instance: the effect set it normally draws
// with, the mip-level view and the part-count view.

namespace {

uint32_t Bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | g << 8 | r << 16 | a << 24; }

}  // namespace

// Runs from white through green and yellow to red in steps of 51: n=0 gives white, 5 pure green,
// 10 yellow, 14 red with green at 51, and 15 or more pure red.
uint32_t MdlPartCountColour(uint32_t n) {
    if (n <= 5)
        return Bgra(255 - 51 * n, 255, 255 - 51 * n, 255);
    if (n <= 10)
        return Bgra(0, 255, 51 * (n - 5), 255);
    if (n <= 14)
        return Bgra(0, 255 - 51 * (n - 10), 255, 255);
    return Bgra(0, 0, 255, 255);
}

uint32_t MdlPartCountOf(const ModelGeometry* g) {
    ASSERT(g);
    return g->geosets.Count() + g->emitterCount + g->cloth.Count() + g->boltCount + g->streakRecords;
}

uint32_t MdlApplyMaterialMode(ModelInstance* m, uint32_t mode) {
    ASSERT(m);
    uint32_t key;
    switch (mode) {
    case kMdlModeEffect:
        key = MdlEffectKey(m);
        break;
    case kMdlModeMipLevels:
        key = kMdlSetMipLevels;
        break;
    case kMdlModePartCount:
        key = kMdlSetPartCount;
        break;
    default:
        return 0;
    }
    // A placeholder has no sets to change: the mode waits for a build.
    if (!(m->flags & kMdlBuilt) || !m->grModel) {
        m->materialMode = mode;
        return 1;
    }
    MdlMaterialSetAcquire(m->geometry, key, m->slotTextures, m->data ? m->data->transformCount : 0, &m->opaqueSet,
                          &m->flags);
    if (mode == kMdlModePartCount) {
        const uint32_t colour = MdlPartCountColour(MdlPartCountOf(m->geometry));
        const MdlPartCounts n = MdlGetPartCounts(m->geometry);
        for (uint32_t p = 0; p < n.geosets; ++p)
            GrModelSetPartColor(m->grModel, p, colour);
        // Emitter parts sit between geosets and cloths in part order, so this range starts past
        // them and they are not tinted.
        for (uint32_t p = n.geosets + n.emitters; p < n.geosets + n.emitters + n.cloths; ++p)
            GrModelSetPartColor(m->grModel, p, colour);
        m->flags |= kMdlTint;
    }
    m->materialMode = mode;
    MdlGiveMaterials(m);
    return 1;
}

void MdlSetMaterialMode(ModelInstance* m, uint32_t mode) {
    ASSERT(m);
    MdlApplyMaterialMode(m, mode);
}
