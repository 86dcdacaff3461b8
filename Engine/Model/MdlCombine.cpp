#include "MdlCombine.h"
#include "MdlOverlay.h"
#include "EdError.h"
#include "File.h"
#include "GrModel.h"
#include "Log.h"
#include "MdlAnim.h"
#include "MdlBuild.h"
#include "MdlChunkLocal.h"
#include "MdlCombineLocal.h"
#include "MdlDecompBloat.h"
#include "MdlFrame.h"
#include <cstring>
#include <limits>
#include <new>

// Private copies of a model data, and the rebuild of a composite model from
// its parts.

namespace {

constexpr uint32_t kMaxPath = 260;

// Every array a model data loads. A copy starts with the very arrays of
// its source (the same blocks) and may replace any of them; only what it
// replaced is its own to free.
#define MDL_DATA_ARRAYS(X)                                                                                   \
    X(links) X(trackBytes) X(tracks) X(visibilityBytes) X(visibility) X(events) X(sequences) X(deformerBytes) \
    X(deformers) X(soundBytes) X(transformBytes) X(transformKeys) X(colourBytes) X(scaleBytes) X(floatBytes)  \
    X(byteBytes) X(fourBytes) X(colours) X(scales) X(floats) X(bytes) X(fours) X(attachments)

// A field added to the model data must join the list above (or be plain
// data): the size is pinned so that the list is looked at again.
static_assert(sizeof(ModelData) == (sizeof(void*) == 4 ? 504 : 744));

template <typename T>
void DropArray(Array<T>* mine, const Array<T>& shared) {
    if (mine->data == shared.data) {
        mine->data = nullptr;  // the source's block: not ours to free
        mine->capacity = mine->count = 0;
    } else {
        mine->Free();
    }
}

void DropList(ModelStringList* mine, const ModelStringList& shared) {
    if (mine->strings == shared.strings)
        *mine = {};
    else
        ModelFreeStringList(mine);
}

// Frees what the copy replaced and forgets what it shares; its sub-file
// copies stay.
void DropOwn(ModelData* copy) {
    const ModelData* s = copy->source;
#define MDL_DROP(name) DropArray(&copy->name, s->name);
    MDL_DATA_ARRAYS(MDL_DROP)
#undef MDL_DROP
    DropList(&copy->names, s->names);
    DropList(&copy->animFiles, s->animFiles);
    DropList(&copy->otherNames, s->otherNames);
}

// Takes every field of the source as it is, keeping the copy's own list of
// sub-file copies.
void Share(ModelData* copy, ModelData* source) {
    Array<ModelData*> subs;
    memcpy(static_cast<void*>(&subs), &copy->animEntries, sizeof subs);
    memcpy(static_cast<void*>(copy), source, sizeof(ModelData));
    memcpy(static_cast<void*>(&copy->animEntries), &subs, sizeof subs);
    memset(static_cast<void*>(&subs), 0, sizeof subs);
    copy->source = source;
    copy->cacheEntry = nullptr;
}

void Display(const ModelInstance* m, wchar_t* out) {
    ModelDisplayName(m->geometry->name ? m->geometry->name : L"", out, kMaxPath);
}

}  // namespace

ModelData* ModelDataCopy(ModelData* source) {
    ASSERT(source && !source->source);
    auto* copy = new ModelData();
    Share(copy, source);
    if (source->cacheEntry)
        ModelCacheAddRef(source->cacheEntry);
    copy->animEntries.Make(source->animEntries.Count());
    for (uint32_t k = 0; k < source->animEntries.Count(); ++k) {
        ModelData* sub = source->animEntries[k];
        copy->animEntries[k] = sub ? ModelDataCopy(sub) : nullptr;
    }
    return copy;
}

void ModelDataCopyReset(ModelData* copy) {
    ASSERT(copy && copy->source);
    DropOwn(copy);
    Share(copy, copy->source);
    for (ModelData* sub : copy->animEntries)
        if (sub)
            ModelDataCopyReset(sub);
}

void ModelDataCopyDestroy(ModelData* copy) {
    ASSERT(copy && copy->source);
    DropOwn(copy);
    for (ModelData* sub : copy->animEntries)
        if (sub)
            ModelDataCopyDestroy(sub);
    copy->animEntries.Free();
    if (copy->source->cacheEntry)
        ModelCacheRelease(copy->source->cacheEntry, 0);
    delete copy;
}

// partFlags (null, or count words): each part's data flags word, 0 for a
// part left out.
static bool Rebuild(ModelInstance* m, uint32_t count, const wchar_t* const* names, ModelGeometry** scratch,
                    uint32_t* partFlags) {
    ASSERT(m && count && names);
    if (partFlags)
        memset(partFlags, 0, count * sizeof *partFlags);
    ModelData* d = m->data;
    ModelGeometry* g = m->geometry;
    ASSERT(d->source);  // only a composite model's private copy is rebuilt
    // The copy's flags and sequences come from its file.
    if (!(d->flags & kMdlDataFlag04) && !d->sequences.Empty()) {
        wchar_t shown[kMaxPath];
        Display(m, shown);
        LogPrintfA(2, "ModelCombineParts(): '%S' is not a model made of parts", shown);
        return false;
    }

    // What the build made goes; link locations stay, deformers are set aside.
    MdlReleaseBuilt(m);
    MdlReleaseMaterialSets(m);
    HandleCloseIfSet(m->grModel);
    m->grModel = nullptr;
    Array<ModelSequenceSlot> deformers;
    for (const ModelSequenceSlot& slot : m->deformers)
        deformers.Add(slot);
    m->deformers.Clear();

    ModelDataCopyReset(d);
    d = m->data;
    ModelGeometryDestroy(g);

    m->flags2 = (m->flags2 & ~0x6u) | 1u;
    // Rebuilt while the load fade-in ran (second word bit 0x10): the
    // instance no longer counts as made with its textures ready.
    if (m->flags2 & 0x10u)
        m->flags &= ~uint32_t(kMdlTexturesReady);
    if (m->flags & kMdlNoSlotTextures)
        g->flags |= 0x10;

    // The parts, each held while the combiner puts them together on the
    // skeleton; without them the geometry stays empty and the build makes
    // the placeholder.
    Array<ModelGeometry*> own;
    if (!scratch) {
        own.Make(count);
        scratch = own.Data();
    }
    for (uint32_t k = 0; k < count; ++k) {
        ASSERT(names[k]);
        scratch[k] = nullptr;
        ModelFileLoad(names[k], &scratch[k], nullptr, nullptr);
        if (scratch[k] && scratch[k]->cacheEntry)
            ModelCacheAddRef(scratch[k]->cacheEntry);
    }
    // The combiner takes parts only for a skeleton that can move (the data
    // and each sub-file with sequences) and parts that draw something.
    bool combine = !d->sequences.Empty();
    for (const ModelData* sub : d->animEntries)
        combine = combine && sub && !sub->sequences.Empty();
    for (uint32_t k = 0; k < count; ++k) {
        const ModelGeometry* p = scratch[k];
        combine = combine && p &&
                  (!p->geosets.Empty() || p->emitterCount || !p->cloth.Empty() || p->boltCount || p->streakGroups);
    }
    if (combine) {
        Array<uint32_t> out;
        out.Make(count);
        MdlCombineParts(g, count, scratch, d, m->slotTextures, out.Data());
        if (partFlags)
            memcpy(partFlags, out.Data(), count * sizeof *partFlags);
    }
    for (uint32_t k = 0; k < count; ++k)
        if (scratch[k] && scratch[k]->cacheEntry)
            ModelCacheRelease(scratch[k]->cacheEntry, 0);

    MdlBuildInstance(m);
    GrModelSetLayer(m->grModel, 1);
    MdlRebuildOverlay(m);

    // Link locations by key: a location the new data still has keeps its
    // place and children; the children of one it lost are let go.
    Array<ModelLinkLocation> locations;
    Array<uint8_t> taken;
    taken.Make(m->linkLocations.Count());
    for (uint8_t& t : taken)
        t = 0;
    for (uint32_t k = 0; k < d->linkCount; ++k) {
        ModelLinkLocation fresh{};
        for (float& p : fresh.position)
            p = std::numeric_limits<float>::infinity();
        fresh.key = MdlGet32(d->links.Data() + 24 * k);
        for (uint32_t o = 0; o < m->linkLocations.Count(); ++o) {
            if (!taken[o] && m->linkLocations[o].key == fresh.key) {
                fresh = m->linkLocations[o];
                taken[o] = 1;
                break;
            }
        }
        fresh.visible = 1;
        locations.Add(fresh);
    }
    for (uint32_t o = 0; o < m->linkLocations.Count(); ++o) {
        Array<HHandle>* children = m->linkLocations[o].children;
        if (taken[o] || !children)
            continue;
        for (HHandle child : *children)
            HandleCloseIfSet(child);
        delete children;
    }
    m->linkLocations.Clear();
    for (const ModelLinkLocation& l : locations)
        m->linkLocations.Add(l);
    // The children's surface emitters take their particles from the new
    // graphics model.
    ModelRebindSurfaceShapes(m);

    // The deformers play on from their rows' starts.
    for (ModelSequenceSlot slot : deformers) {
        if (slot.sequence >= 0 && uint32_t(slot.sequence) < d->sequences.Count()) {
            slot.time = int32_t(d->sequences[uint32_t(slot.sequence)].start);
            m->deformers.Add(slot);
        }
    }

    m->visibleTracks = 0xFFFFFFFFu;
    m->flags |= kMdlDirty;
    if (m->alpha != 255)
        m->flags |= kMdlPartColoursStale;
    return true;
}

bool MdlCombineParts(ModelInstance* m, uint32_t count, const wchar_t* const* names, ModelGeometry** scratch) {
    return Rebuild(m, count, names, scratch, nullptr);
}

static bool RebuildIds(ModelInstance* m, uint32_t count, const uint32_t* ids, ModelGeometry** scratch,
                       uint32_t* partFlags) {
    ASSERT(m && count && ids);
    Array<wchar_t> text;
    text.Make(count * 8);
    Array<const wchar_t*> names;
    names.Make(count);
    for (uint32_t k = 0; k < count; ++k) {
        FileIdToName(ids[k], &text[k * 8]);
        names[k] = &text[k * 8];
    }
    return Rebuild(m, count, names.Data(), scratch, partFlags);
}

bool MdlCombinePartIds(ModelInstance* m, uint32_t count, const uint32_t* ids, ModelGeometry** scratch) {
    return RebuildIds(m, count, ids, scratch, nullptr);
}

bool MdlCombinePartIds(HModel model, uint32_t count, const uint32_t* ids, uint32_t* partFlags) {
    return RebuildIds(ModelFromHandle(model), count, ids, nullptr, partFlags);
}
