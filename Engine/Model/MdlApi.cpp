/*
 * Creates model instances from a file or from records the caller already holds, wraps each in an
 * HModel handle, and changes its placement, scale, opacity and layer. Every creation path brackets
 * its work with ModelBeginCreate and ModelEndCreate, takes cache references on its records, then
 * calls Finish, which counts the instance as live, sets up its link locations and first sequence,
 * registers an impostor when allowed, and builds either the real geometry or the placeholder. The
 * tail's destructor undoes this in reverse: it closes sounds and linked children, unregisters the
 * impostor, releases the cache references, and flushes the cache when the last live instance goes.
 * s_live and s_noImpostors are counters shared by all instances.
 */
#include "MdlApi.h"
#include "EdError.h"
#include "File.h"
#include "GrModel.h"
#include "Log.h"
#include "Mem.h"
#include "MdlAnim.h"
#include "MdlBuild.h"
#include "MdlCombine.h"
#include "MdlDecompBloat.h"
#include "MdlFrame.h"
#include "MdlImpostor.h"
#include <cmath>
#include <cstring>
#include <limits>

// Instances behind HModel handles: creation, placement, opacity and the
// module's detail switches. Main thread only.

namespace {

// Cleared on each linked child when its parent's tail is destroyed, just before the parent closes
// its handle to that child.
constexpr uint32_t kStateLinked = 0x800000;
// Tested by ModelIsPosed.
constexpr uint32_t kStatePosed = 0x2000000;
// Set only when ImpostorRegister returned a nonzero impostor; MdlApiQuery.cpp switches the same
// bit as kImpostorActive.
constexpr uint32_t kStateImpostor = 0x8000000;
// A linked child with this bit takes every opacity change that ModelMarkAlpha makes on its parent.
constexpr uint32_t kStateFollowAlpha = 0x2000;
// Place ORs in both bits, while ModelSetTranslation sets only the dirty bit and clears the
// oriented one.
constexpr uint32_t kStatePlaced = 0x4020000;  // dirty and oriented
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The default axes: forward is +y and up is -z. ModelBuildMatrix turns them into an identity
// rotation.
const Vec3 kDefaultForward = {0.0f, 1.0f, 0.0f};
const Vec3 kDefaultUp = {0.0f, 0.0f, -1.0f};

// Incremented by Finish and decremented by each counted tail's destructor. When it reaches 0, the
// cache is flushed unless the cache is set to keep its entries.
int32_t s_live = 0;
// The nesting depth of ModelPushNoImpostors. A value above 0 means the switch is raised.
int32_t s_noImpostors = 0;

float SquaredLength(Vec3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
// Compares the squared length with a tolerance of 0.01. A length of 1.004 gives 1.008 and passes;
// a length of 1.006 gives 1.012 and fails.
bool Unit(Vec3 v) { return std::fabs(SquaredLength(v) - 1.0f) < 0.01f; }

void Store(float out[3], Vec3 v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
Vec3 Load(const float v[3]) { return {v[0], v[1], v[2]}; }

// Every oriented placement goes through here: it stores all three vectors, marks the instance
// dirty and oriented, and passes the same placement to the impostor.
void Place(ModelInstance* m, Vec3 position, Vec3 forward, Vec3 up) {
    Store(m->position, position);
    Store(m->forward, forward);
    Store(m->up, up);
    m->flags |= kStatePlaced;
    ImpostorMoved(m->impostor, position, forward, up);
}

// Copies the terminator too, so name.Data() is a terminated string that ModelGetFileName can copy
// out.
void CopyName(ModelInstance* m, const wchar_t* name) {
    uint32_t n = 0;
    while (name[n])
        ++n;
    m->name.AddRange(name, n + 1);
}

// Steps common to both kinds of creation once the records are in hand.
HModel Finish(ModelInstance* m, const wchar_t* name, uint32_t flags, const HHandle* slotTextures) {
    // The increment and counted = 1 go together: only a counted tail releases cache references and
    // decrements s_live in the destructor.
    ++s_live;
    m->tail.counted = 1;
    CopyName(m, name);
    ModelData* d = m->data;
    // One location per link record. Each record is 24 bytes, and its first 4 bytes are the key,
    // copied with memcpy because the record may be unaligned.
    m->linkLocations.Make(d->linkCount);
    for (uint32_t k = 0; k < d->linkCount; ++k) {
        ModelLinkLocation& l = m->linkLocations[k];
        for (int i = 0; i < 3; ++i) {
            // Each position starts at +infinity and each direction at zero until the pose places
            // the location.
            l.position[i] = kInfinity;
            l.direction[i] = 0.0f;
        }
        l.visible = 1;
        memcpy(&l.key, d->links.Data() + 24 * k, 4);
        l.children = nullptr;
    }
    // The main slot starts on row 0 at that row's start time. A model without sequences keeps its
    // constructed slot.
    if (!d->sequences.Empty())
        m->mainSlot = {0, int32_t(d->sequences[0].start), 0};
    // Both the creation flags and the file must allow an impostor; composites always set
    // kModelNoImpostor. If registration returns 0, the flag and the distance stay unset.
    if (!(flags & kModelNoImpostor) && (d->flags & kMdlDataImpostor)) {
        m->impostor = ImpostorRegister(m->geometry, d, Load(m->position), Load(m->forward), Load(m->up), 8,
                                       flags & kModelImpostorRender);
        if (m->impostor) {
            m->flags |= kStateImpostor;
            // Stored squared for comparison with squared camera distances: a distance of 300 gives
            // 90000.
            m->impostorDistSq = d->impostorDistance * d->impostorDistance;
        }
    }
    // Each non-null handle is duplicated, so the caller keeps and closes its own six handles.
    if (slotTextures)
        for (int k = 0; k < 6; ++k)
            if (slotTextures[k])
                m->slotTextures[k] = HandleDuplicate(slotTextures[k]);
    // Combined geometries are checked by the combine.
    if (m->tail.dataEntry || ModelEffectDataMatches(m->geometry, d)) {
        MdlBuildInstance(m);
    } else {
        // A model whose effect data does not fit its geometry still yields a valid handle, drawn
        // as the placeholder. The name is only shortened for the log.
        wchar_t shown[260];
        ModelDisplayName(name, shown, 260);
        LogPrintfA(2,
                   "ModelCreate(): '%S' has visibility data that does not fit its geometry; drawn as the placeholder",
                   shown);
        MdlBuildPlaceholder(m);
    }
    // The returned handle is the caller's reference to the instance. ModelFromHandle resolves it
    // with the same key.
    return HandleCreate(m, "HModel", kModelHandleKey, nullptr, nullptr);
}

}  // namespace

// A handle that does not resolve to a model instance fails the assert rather than returning null.
ModelInstance* ModelFromHandle(HModel model) {
    CRefObject* object = HandleGetObject(model, kModelHandleKey);
    ASSERT(object);
    return static_cast<ModelInstance*>(object);
}

// ModelBeginCreate runs before the load, so attachment keys met during the build cannot create
// this same file again. The file handle stays open until Finish has built the instance.
HModel ModelCreate(const wchar_t* name, Vec3 position, uint32_t flags, const HHandle* slotTextures) {
    ASSERT(name);
    ModelBeginCreate(name);
    ModelGeometry* g = nullptr;
    ModelData* d = nullptr;
    HFile file = nullptr;
    // Both g and d are dereferenced below without a null check. A cache reference is taken on each
    // record; the tail's non-composite branch releases them.
    ModelFileLoad(name, &g, &d, &file);
    const float at[3] = {position.x, position.y, position.z};
    auto* m = new ModelInstance(g, d, at, flags);
    ModelCacheAddRef(g->cacheEntry);
    ModelCacheAddRef(d->cacheEntry);
    HModel handle = Finish(m, name, flags, slotTextures);
    HandleCloseIfSet(file);
    ModelEndCreate();
    return handle;
}

HModel ModelCreateComposite(const wchar_t* name, Vec3 position, uint32_t flags, const HHandle* slotTextures) {
    ASSERT(name);
    // Composites never get an impostor, whatever the caller passes.
    flags |= kModelNoImpostor;
    ModelBeginCreate(name);
    ModelData* loaded = nullptr;
    HFile file = nullptr;
    // A null geometry out: only the model data is loaded from the file.
    ModelFileLoad(name, nullptr, &loaded, &file);
    // The loaded entry stays referenced while the instance lives; the copy
    // shares its arrays until a combine replaces them.
    ModelCacheAddRef(loaded->cacheEntry);
    // A fresh, empty geometry outside the cache. The composite branch of the destructor destroys
    // and deletes it.
    auto* g = new ModelGeometry();
    g->name = L"";
    const float at[3] = {position.x, position.y, position.z};
    auto* m = new ModelInstance(g, ModelDataCopy(loaded), at, flags);
    // A nonzero dataEntry marks the instance as a composite. Finish then skips the effect-data
    // check, and the destructor releases this entry instead of the records' own entries.
    m->tail.dataEntry = loaded->cacheEntry;
    HModel handle = Finish(m, name, flags, slotTextures);
    HandleCloseIfSet(file);
    ModelEndCreate();
    return handle;
}

// The first steps run for every tail; the cache release and the live count apply only to tails
// that Finish counted.
ModelInstanceTail::~ModelInstanceTail() {
    ModelInstance* m = owner;
    for (ModelSound& s : m->sounds)
        HandleCloseIfSet(s.sound);
    m->sounds.Free();
    for (ModelLinkLocation& l : m->linkLocations) {
        if (!l.children)
            continue;
        for (HHandle child : *l.children) {
            // The child loses its linked mark before the parent drops its reference, while the
            // handle still resolves.
            ModelFromHandle(child)->flags &= ~kStateLinked;
            HandleClose(child);
        }
        delete l.children;
        l.children = nullptr;
    }
    ImpostorUnregister(m->impostor);
    m->impostor = 0;
    // An uncounted tail took no part in s_live and holds no cache references to release.
    if (!counted)
        return;
    if (dataEntry) {
        // A composite: its records are its own.
        ModelCacheRelease(dataEntry, 0);
        ModelGeometryDestroy(m->geometry);
        delete m->geometry;
        ModelDataCopyDestroy(m->data);
    } else {
        if (m->geometry->cacheEntry)
            ModelCacheRelease(m->geometry->cacheEntry, 0);
        if (m->data->cacheEntry)
            ModelCacheRelease(m->data->cacheEntry, 0);
    }
    m->geometry = nullptr;
    m->data = nullptr;
    // Flushing happens when the last live instance goes, e.g. 1 becomes 0, unless the cache is set
    // to keep its entries.
    if (--s_live == 0 && !ModelCacheGetKeep())
        ModelCacheFlush();
}

uint32_t ModelIsLoaded(HModel model) { return (ModelFromHandle(model)->flags & kMdlBuilt) ? 1 : 0; }

uint32_t ModelIsPosed(HModel model) { return (ModelFromHandle(model)->flags & kStatePosed) ? 1 : 0; }

void ModelSetPosition(HModel model, Vec3 position, Vec3 forward) {
    ModelInstance* m = ModelFromHandle(model);
    // The bad forward is logged but used as given. Up is always the default here.
    if (!Unit(forward))
        LogPrintfA(2, "ModelSetPosition: Invalid forward(%f,%f,%f)", double(forward.x), double(forward.y),
                   double(forward.z));
    Place(m, position, forward, kDefaultUp);
}

void ModelSetPositionEx(HModel model, Vec3 position, Vec3 forward, Vec3 up) {
    ModelInstance* m = ModelFromHandle(model);
    if (!Unit(forward) || !Unit(up)) {
        LogPrintfA(2, "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f", double(forward.x),
                   double(forward.y), double(forward.z), double(SquaredLength(forward)), double(up.x), double(up.y),
                   double(up.z), double(SquaredLength(up)));
        // Both axes fall back, even when only one of them is off.
        forward = kDefaultForward;
        up = kDefaultUp;
    }
    Place(m, position, forward, up);
}

void ModelSetTranslation(HModel model, Vec3 position) {
    ModelInstance* m = ModelFromHandle(model);
    Store(m->position, position);
    Store(m->forward, kDefaultForward);
    Store(m->up, kDefaultUp);
    // An assignment rather than an OR: every bit except the oriented one is kept, and the dirty
    // bit is added.
    m->flags = kMdlDirty | (m->flags & ~kMdlOriented);
    ImpostorMoved(m->impostor, position, kDefaultForward, kDefaultUp);
}

float ModelGetScale(HModel model) { return ModelFromHandle(model)->scale; }

void ModelSetScale(HModel model, float scale) {
    ModelInstance* m = ModelFromHandle(model);
    // Scale multiplies the rotation part of the world matrix in ModelBuildMatrix.
    ASSERT(scale > 0 && scale < 10000);
    m->scale = scale;
    m->flags |= kMdlDirty;
}

// An instance that is not built is ignored, and so are its children. which 0 only stores the
// target. which 1 stores the current alpha and hands out materials again when 255 is crossed:
// 255→200 and 128→255 do, 200→128 does not. An unchanged current value still marks the instance
// and recurses.
void ModelMarkAlpha(ModelInstance* m, uint32_t value, uint32_t which) {
    if (!(m->flags & kMdlBuilt))
        return;
    if (which == 0) {
        if (value == m->targetAlpha)
            return;
        m->targetAlpha = value;
    } else if (value != m->alpha) {
        const uint32_t old = m->alpha;
        m->alpha = value;
        if (old == 255 || value == 255)
            MdlGiveMaterials(m);
    }
    m->flags |= kMdlDirty | kMdlPartColoursStale;
    // Each linked child with kStateFollowAlpha gets the same value and which, recursively down the
    // tree.
    for (ModelLinkLocation& l : m->linkLocations) {
        if (!l.children)
            continue;
        for (HHandle handle : *l.children) {
            ModelInstance* child = ModelFromHandle(handle);
            if (child->flags & kStateFollowAlpha)
                ModelMarkAlpha(child, value, which);
        }
    }
}

// Sets only the target; only the low byte counts, so 0x1FF becomes 255.
void ModelSetAlpha(HModel model, uint32_t alpha) { ModelMarkAlpha(ModelFromHandle(model), alpha & 0xFF, 0); }

void ModelSetLayer(HModel model, uint32_t layer) {
    ModelInstance* m = ModelFromHandle(model);
    // The layer goes to each graphics model that exists, either of them, or neither.
    if (m->grModel)
        GrModelSetLayer(m->grModel, layer);
    if (m->grModel2)
        GrModelSetLayer(m->grModel2, layer);
}

void ModelPushNoImpostors(uint32_t on) {
    // Raises with 1 and lowers with 0. The assert keeps the count from going below zero.
    ASSERT(on || s_noImpostors > 0);  // a lowering without its raising
    s_noImpostors += on ? 1 : -1;
}
uint32_t ModelNoImpostorsActive() { return s_noImpostors > 0 ? 1 : 0; }
uint32_t ModelLiveCount() { return uint32_t(s_live); }

void ModelBuildMatrix(Vec3 p, Vec3 f, Vec3 u, float s, float row0[4], float row1[4], float row2[4]) {
    ASSERT(row0 && row1 && row2);
    // The right axis is forward × up. Each row takes one axis with its x and z negated. The
    // default forward (0,1,0) and up (0,0,-1) give c = (-1,0,0), so the rows are the identity plus
    // the position.
    const Vec3 c = Vec3Cross(f, u);
    const float rows[3][4] = {{-c.x, c.y, -c.z, p.x}, {-f.x, f.y, -f.z, p.y}, {-u.x, u.y, -u.z, p.z}};
    float* out[3] = {row0, row1, row2};
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; i < 3; ++i)
            out[r][i] = rows[r][i] * s;
        // Translation is not scaled; only the 3×3 part is.
        out[r][3] = rows[r][3];
    }
}

// Takes records the caller already holds; the name is the geometry's, or empty. The instance takes
// its own cache reference on each record, like ModelCreate, and has no slot textures.
HHandle ModelCreateFromRecords(ModelGeometry* geometry, ModelData* data, Vec3 position, uint32_t flags) {
    ASSERT(geometry && data);
    const wchar_t* name = geometry->name ? geometry->name : L"";
    ModelBeginCreate(name);
    const float at[3] = {position.x, position.y, position.z};
    auto* m = new ModelInstance(geometry, data, at, flags);
    ModelCacheAddRef(geometry->cacheEntry);
    ModelCacheAddRef(data->cacheEntry);
    HModel handle = Finish(m, name, flags, nullptr);
    ModelEndCreate();
    return handle;
}
