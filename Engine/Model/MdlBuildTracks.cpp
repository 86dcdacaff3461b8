#include "MdlBuildLocal.h"
#include "MdlChunkLocal.h"

// The geometry's references into the model data's tracks, resolved once
// per geometry: every instance of the geometry shares them.

namespace {

constexpr uint32_t kStageTransform = 0x800;   // the stage value is a texture-transform index
constexpr uint32_t kAboutCentre = 0x20000000;  // transform flag: turned about the texture's centre
constexpr uint32_t kTransformHead = 20;

// The 0-based index of the data's texture transform with the key (its
// head's last word), or -1.
int32_t FindTransform(const ModelData* d, uint32_t key) {
    for (uint32_t i = 0; i < d->transformCount; ++i)
        if (MdlGet32(d->transformBytes.Data() + kTransformHead * i + 16) == key)
            return int32_t(i);
    return -1;
}

}  // namespace

uint32_t MdlFindKeyedTrack(const Array<const uint8_t*>& tracks, uint32_t key) {
    for (uint32_t i = 0; i < tracks.Count(); ++i)
        if (MdlGet32(tracks[i]) == key)
            return i + 1;
    return 0;
}

uint32_t MdlDefaultBone(const ModelGeometry* g) { return g->requiredBones; }

void MdlBindTracks(ModelGeometry* g, const ModelData* cd) {
    ASSERT(g && cd);
    if (g->tracksBound)
        return;
    g->tracksBound = true;
    // The data is shared as well: marking a transform as used about the
    // centre is the same for every geometry that uses it.
    ModelData* d = const_cast<ModelData*>(cd);
    for (IMdl::CMaterialA& m : g->materialsA)
        m.animIndex = MdlFindKeyedTrack(d->colours, m.animKey);
    for (IMdl::CMaterialB& m : g->materialsB)
        m.animIndex = MdlFindKeyedTrack(d->colours, m.animKey);

    // Stages with a transform of their own name it by key; a stage with
    // generated coordinates takes the extra transform after the data's
    // (after the identity one when the geometry has it).
    const uint32_t extra = d->transformCount + ((g->flags & kMdlGeoFlag04) ? 1 : 0);
    IMdl::CStagesA& s = g->stagesA;
    for (uint32_t i = 0; i < s.flags.Count(); ++i) {
        if (s.flags[i] & kStageTransform) {
            const int32_t found = FindTransform(d, s.value[i]);
            if (found >= 0) {
                s.value[i] = uint32_t(found);
                MdlSet32(d->transformBytes.Data() + kTransformHead * uint32_t(found) + 12,
                         MdlGet32(d->transformBytes.Data() + kTransformHead * uint32_t(found) + 12) | kAboutCentre);
            } else {
                s.value[i] = extra;
            }
        } else if (int32_t(s.uvSet[i]) < 0) {
            s.value[i] = extra;
            s.flags[i] |= kStageTransform;
        }
    }

    // Material animation bindings: the kind of track follows the binding's
    // flags; the index lands in its third word.
    for (IMdl::CBinding& b : g->bindings) {
        const bool two = (b.second & 2) != 0, four = (b.second & 4) != 0;
        const Array<const uint8_t*>& tracks = two ? (four ? d->bytes : d->floats) : (four ? d->colours : d->fours);
        b.zero = MdlFindKeyedTrack(tracks, b.first);
    }
}
