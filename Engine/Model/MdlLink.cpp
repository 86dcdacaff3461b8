/*
 * Keeps child models at keyed link locations of a parent and poses them with it. ModelLink puts a
 * duplicated child handle into the location's list and sets the child's state bits; ModelUnlink
 * undoes both, and childCount counts links over all locations. During the parent's pose,
 * ModelPlaceLinks stores each location's point, direction and matrix from the current world
 * transform and places children, emitter shapes and streak ends. ModelUpdateChildren then animates
 * each child under that matrix and drops finished until-done children, and ModelAppendStatic
 * gathers graphics models down the tree.
 */
#include "EdError.h"
#include "GrCloud.h"
#include "GrModelLocal.h"
#include "GrTransform.h"
#include "Log.h"
#include "MdlAnim.h"
#include "MdlBuildLocal.h"
#include "MdlChunkLocal.h"
#include "MdlDecompBloat.h"
#include "MdlFrame.h"
#include "MdlImpostor.h"
#include <cmath>
#include <cstring>

// Models carried at the link locations of other models: the link records,
// where the pose puts the locations, and the children's share of the
// parent's update.

namespace {

// Child state bits.
constexpr uint32_t kStateFollowAlpha = 0x2000;
constexpr uint32_t kStateFollowSequence = 0x4000;
constexpr uint32_t kStatePlacedAtLocation = 0x8000;
constexpr uint32_t kStateUntilDone = 0x80000;
constexpr uint32_t kStateAlwaysUpdated = 0x200000;
constexpr uint32_t kStateLinked = 0x800000;
constexpr uint32_t kStatePosed = 0x2000000;
// kMdlOriented together with kMdlDirty.
constexpr uint32_t kStatePlaced = 0x4020000;
constexpr uint32_t kCreationFullDetail = 0x10;
constexpr uint32_t kLinkRowSize = 24;
// Model data option bits read for children.
constexpr uint32_t kDataAlwaysUpdated = 0x04;
constexpr uint32_t kDataOwnPosition = 0x40;
// Emitter and shape records as the geometry stores them (bytes).
constexpr uint32_t kEmitterBytes = 88;
constexpr uint32_t kEmitterShapeCountWord = 20;
constexpr uint32_t kShapeBytes = 80;
constexpr uint32_t kShapeOnSurface = 2;  // a shape whose particles leave the parent's surface

constexpr uint32_t kMaxPath = 260;

struct Shown {
    wchar_t text[kMaxPath];
    // The display name of the model file, in a fixed buffer of 260 characters; an instance without
    // a name shows an empty one.
    explicit Shown(const ModelInstance* m) {
        ModelDisplayName(m->name.Count() ? m->name.Data() : L"", text, kMaxPath);
    }
};

int32_t FindLocation(const ModelInstance* m, uint32_t key) {
    // The first location with the key, -1 when none; locations can share a key, and
    // ModelGetLinkLocations returns all of them.
    for (uint32_t k = 0; k < m->linkLocations.Count(); ++k)
        if (m->linkLocations[k].key == key)
            return int32_t(k);
    return -1;
}

// Surface shapes of the child's emitters get the parent's geoset parts as
// their source, or none.
void BindSurfaceShapes(ModelInstance* child, const ModelInstance* parent) {
    // Only an instance with one emitter per geometry emitter is touched. The parent offers every
    // geoset part, 0 to its geoset count - 1. A null parent, or one without geosets, clears the
    // source instead.
    const ModelGeometry* g = child->geometry;
    if (!g || child->emitters.Count() != g->emitterCount)
        return;
    Array<uint32_t> parts;
    if (parent) {
        parts.Make(parent->geometry->geosets.Count());
        for (uint32_t p = 0; p < parts.Count(); ++p)
            parts[p] = p;
    }
    const uint8_t* block = g->emitterBytes.Data();
    uint32_t shape = 0;
    for (uint32_t e = 0; e < g->emitterCount; ++e) {
        // Emitter records are 88 bytes with the shape count at word 20, and the 80-byte shape
        // records follow all of them. Shapes are numbered across emitters, while k counts within
        // the emitter. With two shapes on emitter 0, emitter 1's k = 1 is shape 3, at block + 88 *
        // emitterCount + 240.
        const uint32_t shapes = MdlGet32(block + kEmitterBytes * e + 4 * kEmitterShapeCountWord);
        for (uint32_t k = 0; k < shapes && shape < g->shapeCount; ++k, ++shape) {
            const uint8_t* s = block + kEmitterBytes * g->emitterCount + kShapeBytes * shape;
            if (MdlGet32(s) != kShapeOnSurface)
                continue;
            if (parent && parts.Count())
                GrCloudSetEmitterSource(child->emitters[e].cloud, k, parent->grModel, parts.Count(), parts.Data());
            else
                GrCloudSetEmitterSource(child->emitters[e].cloud, k, nullptr, 0, nullptr);
        }
    }
}

Vec3 RowPosition(const ModelData* d, uint32_t row) {
    // Link rows are 24 bytes: the key word, then the local point as floats at bytes 4, 8 and 12.
    const uint8_t* r = d->links.Data() + kLinkRowSize * row;
    return Vec3{MdlGetF32(r + 4), MdlGetF32(r + 8), MdlGetF32(r + 12)};
}

Vec3 WorldPoint(Vec3 p) {
    GrTransformPoints(kGrTransformWorld, 0, 1, &p);
    return p;
}

Vec3 WorldVector(Vec3 v) {
    GrTransformVectors(kGrTransformWorld, 0, 1, &v);
    return v;
}

void Store(float out[3], Vec3 v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

uint32_t PaletteCount(HGrModel model) { return model ? GrModelFromHandle(model)->palette.map.Count() : 0; }

// The emitter shapes hanging on a location (the geometry keeps them sorted
// by location) take the location's matrix (slot 2 at the bone, moved by r)
// measured from a palette entry: the default bone's for an emitter on the
// model itself, entry 0 for one on a bone. Returns how many.
uint32_t PlaceShapes(ModelInstance* m, uint32_t location, Vec3 r) {
    // The global shape index comes from the byte offset in the block, less the shapes of earlier
    // emitters. With two emitters the shapes start at byte 176, so offset 416 is shape 3. With two
    // shapes on emitter 0, that shape is index 1 on emitter 1. A shape is counted before the
    // palette check, so one past the palette is counted but not placed.
    const ModelGeometry* g = m->geometry;
    if (m->emitters.Count() != g->emitterCount || !m->grModel)
        return 0;
    const uint8_t* block = g->emitterBytes.Data();
    const uint32_t palette = PaletteCount(m->grModel);
    uint32_t placed = 0;
    for (const IMdl::CShape& s : g->shapes) {
        if (s.key != location)
            continue;
        ++placed;
        uint32_t first = 0;  // the emitter's first shape
        for (uint32_t e = 0; e < s.emitter; ++e)
            first += MdlGet32(block + kEmitterBytes * e + 4 * kEmitterShapeCountWord);
        const uint32_t shape = (s.offset - kEmitterBytes * g->emitterCount) / kShapeBytes - first;
        const int32_t bone = int32_t(MdlGet32(block + kEmitterBytes * s.emitter + 4));
        const uint32_t entry = bone < 0 ? MdlDefaultBone(g) : 0u;
        if (entry >= palette)
            continue;
        // at is the world matrix at the location. Loading the palette entry, inverting it and
        // multiplying by at gives the location as seen from that entry. Both pushes are popped
        // together.
        GrTransformPush(kGrTransformWorld);
        GrTransformTranslate(kGrTransformWorld, r);
        const GrXform at = *GrTransformGetCurrent(kGrTransformWorld);
        GrTransformPush(kGrTransformWorld);
        GrModelLoadTransform(m->grModel, entry);
        GrTransformInvert(kGrTransformWorld);
        GrTransformMultiply(kGrTransformWorld, at.m[0], at.m[1], at.m[2]);
        GrCloudSetEmitterTransform(m->emitters[s.emitter].cloud, shape);
        GrTransformPop(kGrTransformWorld, 2);
    }
    return placed;
}

// The streak records whose first location is this one get their two drift
// vectors turned into world axes. Returns how many.
uint32_t PlaceStreakEnds(ModelInstance* m, uint32_t location) {
    // Needs one table entry per streak record. Records start after 16 bytes per streak group and
    // are 84 bytes each. The end vectors are copied out byte-wise and turned without translation.
    const ModelGeometry* g = m->geometry;
    if (m->streakTable.Count() != g->streakRecords)
        return 0;
    const uint8_t* records = g->streaks.Data() + 16 * g->streakGroups;
    uint32_t placed = 0;
    for (uint32_t k = 0; k < g->streakRecords; ++k) {
        const uint8_t* r = records + 84 * k;
        if (MdlGet32(r + 4 * kStreakLocationA) != location)
            continue;
        ++placed;
        Vec3 ends[2];
        memcpy(ends, r + 4 * kStreakEnds, sizeof ends);
        GrTransformVectors(kGrTransformWorld, 0, 2, ends);
        memcpy(m->streakTable[k].ends, ends, sizeof ends);
    }
    return placed;
}

}  // namespace

void ModelLink(ModelInstance* parent, uint32_t key, HModel child, uint32_t flags) {
    ASSERT(parent);
    ModelInstance* c = ModelFromHandle(child);
    // A child hangs at one location at a time; a second link is refused with a log line and
    // changes nothing.
    if (c->flags & kStateLinked) {
        LogPrintfA(2, "ModelLink(): Trying to link model that is already linked");
        return;
    }
    const int32_t at = FindLocation(parent, key);
    if (at < 0) {
        LogReportThrottled(1, __FILE__, __LINE__, "Model %S missing link location %#x for model %S",
                            Shown(parent).text, key, Shown(c).text);
        return;
    }
    // Attachment keys of content files make until-done links: a child that
    // could not be built is refused before anything is touched.
    if ((flags & kModelLinkUntilDone) && !(c->flags & kMdlBuilt)) {
        LogPrintfA(2, "Model %S: invalid model file cannot be linked", Shown(c).text);
        return;
    }
    ModelLinkLocation& location = parent->linkLocations[uint32_t(at)];
    if (!location.children)
        location.children = new Array<HHandle>(64);
    // The location holds its own reference, so the child lives on after the caller closes its
    // handle, until it is unlinked.
    location.children->Add(HandleDuplicate(child));
    c->flags |= kStateLinked;
    if (flags & kModelLinkUntilDone)
        c->flags |= kStateUntilDone;
    ++parent->childCount;
    if (flags & kModelLinkAlwaysUpdated)
        c->flags |= kStateAlwaysUpdated;
    if (!(flags & kModelLinkOwnAlpha)) {
        c->flags |= kStateFollowAlpha;
        ModelMarkAlpha(c, parent->targetAlpha, 0);
    }
    if (!(flags & kModelLinkOwnSequence)) {
        c->flags |= kStateFollowSequence;
        const ModelData* pd = parent->data;
        // The parent's sequence id is played on the child only when the main slot names a valid
        // row of the parent and the child has sequences; an until-done child plays it clamped as
        // well as cut.
        if (parent->mainSlot.sequence >= 0 && uint32_t(parent->mainSlot.sequence) < pd->sequences.Count() &&
            !c->data->sequences.Empty()) {
            const uint32_t id = pd->sequences[uint32_t(parent->mainSlot.sequence)].id;
            ModelPlayRow(c, ModelFindRow(c->data, id),
                         (flags & kModelLinkUntilDone) ? kModelPlayCut | kModelPlayClamp : kModelPlayCut);
        }
    }
    if (flags & kModelLinkPlaced)
        c->flags |= kStatePlacedAtLocation;
    BindSurfaceShapes(c, parent);
    parent->flags |= kMdlDirty;
    if (parent->flags & kCreationFullDetail)
        c->flags |= kCreationFullDetail;
}

void ModelUnlink(ModelInstance* parent, uint32_t key, HModel child) {
    ASSERT(parent);
    ModelInstance* c = ModelFromHandle(child);
    // Only locations with this key are searched, and the child is matched by instance, not by
    // handle value. When it is not found, nothing changes.
    if (!(c->flags & kStateLinked))
        return;
    for (ModelLinkLocation& location : parent->linkLocations) {
        if (location.key != key || !location.children)
            continue;
        Array<HHandle>& children = *location.children;
        for (uint32_t i = 0; i < children.Count(); ++i) {
            if (ModelFromHandle(children[i]) != c)
                continue;
            BindSurfaceShapes(c, nullptr);
            // Kept until the bookkeeping is done, since closing it may destroy the child.
            HHandle held = children[i];
            children.RemoveAt(i);
            c->flags &= ~(kStateLinked | kStateUntilDone | kStatePlacedAtLocation | kStateFollowSequence |
                          kStateFollowAlpha);
            c->flags |= kMdlDirty;
            ASSERT(parent->childCount > 0);
            --parent->childCount;
            HandleClose(held);  // the child goes when this was its last reference
            return;
        }
    }
}

void ModelLinkModel(HModel parent, uint32_t key, HModel child, uint32_t flags) {
    ModelLink(ModelFromHandle(parent), key, child, flags);
}

void ModelUnlinkModel(HModel parent, uint32_t key, HModel child) {
    ModelUnlink(ModelFromHandle(parent), key, child);
}

void ModelRebindSurfaceShapes(ModelInstance* parent) {
    // Gives every child at every location the parent's current geoset parts again, as ModelLink
    // did.
    ASSERT(parent);
    for (const ModelLinkLocation& l : parent->linkLocations)
        if (l.children)
            for (HHandle child : *l.children)
                BindSurfaceShapes(ModelFromHandle(child), parent);
}

void ModelGetLinkLocations(HModel model, uint32_t key, Array<Vec3>* positions, Array<Vec3>* directions) {
    // Appends, without clearing, one entry per location with the key. An unbuilt model adds
    // nothing; one not yet posed gives its own position and forward for each.
    const ModelInstance* m = ModelFromHandle(model);
    ASSERT(positions);
    if (!(m->flags & kMdlBuilt))
        return;
    const bool posed = (m->flags & kStatePosed) != 0;
    for (const ModelLinkLocation& l : m->linkLocations) {
        if (l.key != key)
            continue;
        const float* p = posed ? l.position : m->position;
        const float* d = posed ? l.direction : m->forward;
        positions->Add(Vec3{p[0], p[1], p[2]});
        if (directions)
            directions->Add(Vec3{d[0], d[1], d[2]});
    }
}

uint32_t ModelGetMarkerLocation(HModel model, uint32_t mode, Vec3* position, float* value) {
    ASSERT(value && position);
    // Only mode 2 is answered. The static list is reused by each call; exactly one marker location
    // must exist, and the value comes from bounds slot 2.
    if (mode != 2)
        return 0;
    static Array<Vec3> s_found;
    s_found.Clear();
    ModelGetLinkLocations(model, kModelMarkerKey, &s_found, nullptr);
    if (s_found.Count() != 1)
        return 0;
    *position = s_found[0];
    *value = ModelFromHandle(model)->data->bounds[2][0];
    return 1;
}

// Runs under the world transform set by the pose. Places rows first to first + count - 1, clipped
// to the location count, and adds to the caller's counters without resetting them. bone is not
// read.
void ModelPlaceLinks(ModelInstance* m, uint32_t bone, uint32_t first, uint32_t count, uint32_t* shapes,
                     uint32_t* streaks) {
    (void)bone;
    ASSERT(shapes && streaks);
    const ModelData* d = m->data;
    if (m->linkXforms.Count() != m->linkLocations.Count())
        m->linkXforms.Make(m->linkLocations.Count());
    for (uint32_t row = first; row < first + count && row < m->linkLocations.Count(); ++row) {
        ModelLinkLocation& l = m->linkLocations[row];
        const Vec3 r = RowPosition(d, row);
        const Vec3 world = WorldPoint(r);
        if (l.children) {
            for (HHandle handle : *l.children) {
                ModelInstance* c = ModelFromHandle(handle);
                // A child placed at the location takes world position, forward (+y) and up (-z),
                // and moves its impostor; user 0 is ignored. Any other child only has its graphics
                // model put at the location's matrix, and its position keeps the row's local
                // point.
                if (c->flags & kStatePlacedAtLocation) {
                    const Vec3 forward = WorldVector(Vec3{0, 1, 0});
                    const Vec3 up = WorldVector(Vec3{0, 0, -1});
                    Store(c->position, world);
                    Store(c->forward, forward);
                    Store(c->up, up);
                    c->flags |= kStatePlaced;
                    ImpostorMoved(c->impostor, world, forward, up);
                } else {
                    GrTransformPush(kGrTransformWorld);
                    GrTransformTranslate(kGrTransformWorld, r);
                    if (c->grModel)
                        GrModelSetTransform(c->grModel, 0);
                    GrTransformPop(kGrTransformWorld, 1);
                    Store(c->position, r);
                }
            }
        }
        Store(l.position, world);
        memcpy(&l.key, d->links.Data() + kLinkRowSize * row, 4);
        Store(l.direction, WorldVector(Vec3{0, 1, 0}));
        GrTransformPush(kGrTransformWorld);
        GrTransformTranslate(kGrTransformWorld, r);
        // The location's matrix, which ModelUpdateChildren poses the children under.
        m->linkXforms[row] = *GrTransformGetCurrent(kGrTransformWorld);
        GrTransformPop(kGrTransformWorld, 1);
        *shapes += PlaceShapes(m, row, r);
        *streaks += PlaceStreakEnds(m, row);
    }
}

void ModelUpdateChildren(ModelInstance* parent, int32_t units, Array<HGrModel>* list, uint32_t flags) {
    if (!parent->childCount)
        return;
    uint32_t state = 0;
    for (uint32_t k = 0; k < parent->linkLocations.Count(); ++k) {
        ModelLinkLocation& l = parent->linkLocations[k];
        if (!l.children)
            continue;
        for (uint32_t i = 0; i < l.children->Count();) {
            HHandle handle = (*l.children)[i];
            ModelInstance* c = ModelFromHandle(handle);
            // Children at a hidden location are skipped unless the link or their model data asks
            // for updates always.
            if (!l.visible && !(c->flags & kStateAlwaysUpdated) && !(c->data->flagWord & kDataAlwaysUpdated)) {
                ++i;
                continue;
            }
            // The child is posed where it hangs: at its own placement, or at
            // the location's matrix of the parent's last pose.
            GrTransformPush(kGrTransformWorld);
            if ((c->flags & kStatePlacedAtLocation) || (c->data->flagWord & kDataOwnPosition)) {
                GrTransformIdentity(kGrTransformWorld);
                ModelLoadWorld(c);
            } else {
                // Without a stored matrix for this location, or before the parent was posed, the
                // child keeps the parent's world transform as pushed. Its position is the parent's
                // either way.
                if (k < parent->linkXforms.Count() && (parent->flags & kStatePosed))
                    GrTransformSet(kGrTransformWorld, &parent->linkXforms[k]);
                if (c->scale != 1.0f)
                    GrTransformScale(kGrTransformWorld, c->scale);
                memcpy(c->position, parent->position, sizeof c->position);
            }
            if (c->grModel)
                GrModelSetTransform(c->grModel, 0);
            if (c->grModel2)
                GrModelSetTransform(c->grModel2, 0);
            uint32_t childFlags = flags;
            // With emitters hidden, a child whose data sets any of bits 0xf2 is updated with
            // kModelUpdateNoAppend.
            if ((flags & kModelUpdateHideEmitters) && (c->data->flagWord & 0xf2))
                childFlags |= kModelUpdateNoAppend;
            ModelChooseDetail(c, childFlags);
            const uint32_t listed = list ? list->Count() : 0;
            const uint32_t result = ModelAnimate(c, units, list, childFlags);
            GrTransformPop(kGrTransformWorld, 1);
            // An until-done child whose update no longer reports kMdlDirty is finished. It must
            // have appended nothing, and it is unlinked instead of adding to state.
            if ((c->flags & kStateUntilDone) && !(result & kMdlDirty)) {
                ASSERT(!list || list->Count() == listed);
                ModelUnlink(parent, l.key, handle);
                continue;  // the next child moved into this place
            }
            state |= result;
            ++i;
        }
    }
    // Compared by value: a result with kMdlDirty or any higher bit set marks the parent dirty.
    if (state >= kMdlDirty)
        parent->flags |= kMdlDirty;
}

void ModelAppendStatic(ModelInstance* m, Array<HGrModel>* list) {
    // The first graphics model only while alpha is not 0, the second always. Children follow depth
    // first, from visible locations only, and only for a built model with links.
    if (m->alpha != 0 && m->grModel)
        list->Add(m->grModel);
    if (m->grModel2)
        list->Add(m->grModel2);
    if (!(m->flags & kMdlBuilt) || !m->childCount)
        return;
    for (ModelLinkLocation& l : m->linkLocations) {
        if (!l.visible || !l.children)
            continue;
        for (HHandle handle : *l.children)
            ModelAppendStatic(ModelFromHandle(handle), list);
    }
}
