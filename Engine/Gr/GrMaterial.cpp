/*
 * Builds materials, each a texture set plus a shader plus flags and a sort order, and interns
 * texture sets and materials in hash tables so that equal requests share one record. Each public
 * create call checks its inputs and resolves texture handles to views. It then interns a set,
 * builds an op, staged, program or compiled shader, settles a sort order and interns the material
 * before wrapping it in a handle. Materials drawn from material-file data start unprepared:
 * GrMaterialApplyFile reads the file's header once, checks textures and transforms against it,
 * takes its sort order and may swap the shader, and the info queries call it first. Destructors
 * take records out of their tables and release the parts they hold.
 */
#include "GrMaterial.h"
#include <cstring>
#include "EdError.h"
#include "File.h"
#include "GrMatLocal.h"
#include "GrTexLocal.h"
#include "Log.h"
#include "Prop.h"

// Key passed both to HandleCreate in MakeHandle and to HandleGetObject in GrMaterialFromHandle.
static constexpr uint32_t kMaterialKey = HandleKey('g', 'r', 'm', 't');
// Highest sort order the public create calls accept; a larger one makes them return null.
static constexpr uint32_t kMaxSortOrder = 16;
static constexpr uint32_t kTranslucentDefault = 11;
// Also the order CreateCompiled gives file materials until GrMaterialApplyFile replaces it with
// the file's own.
static constexpr uint32_t kOpaqueDefault = 2;
// Kept only when the shader blends more than one way.
static constexpr uint32_t kMixedOnlyFlags = 0xE0000;

namespace {

// File materials live in their own table, and the destructor picks the table by fromFile, so an
// entry is always looked for where it was inserted.
struct MaterialState {
    Hash<GrMatEntry<GrMatTextureSet>> sets;
    Hash<GrMatEntry<GrMaterial>> materials;      // op, staged and program materials
    Hash<GrMatEntry<GrMaterial>> fileMaterials;  // materials of material files
    uint32_t live = 0;  // material records, interned or not

    MaterialState() {
        sets.Init(HASH_OFFSET(GrMatEntry<GrMatTextureSet>, link));
        materials.Init(HASH_OFFSET(GrMatEntry<GrMaterial>, link));
        fileMaterials.Init(HASH_OFFSET(GrMatEntry<GrMaterial>, link));
    }
};

MaterialState& State() {
    // Made on first use and never deleted, so the tables remain reachable from any destructor that
    // runs late.
    static MaterialState* state = new MaterialState;
    return *state;
}

// Only feeds hashes, so dropping the high bits on wide pointers costs at most extra comparisons in
// SameMaterial.
uint32_t PointerBits(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

// The interned set of the views, each of which the set holds once new.
GrMatTextureSet* InternSet(uint32_t count, GrTextureView* const* views) {
    // A candidate set is filled first so that its view pointers can be hashed and compared byte
    // for byte with sets already interned.
    auto* set = new GrMatTextureSet;
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(views[i]);
        set->views.Add(views[i]);
    }
    // The hash covers pointer bytes, so the same views in another order make a different set.
    set->hash = HashBytes(set->views.Data(), count * uint32_t(sizeof(GrTextureView*)));
    auto& sets = State().sets;
    // A match needs the same count and identical pointers in order; empty sets match each other,
    // so one empty set is shared.
    if (auto* found = sets.Find(set->hash, [&](const GrMatEntry<GrMatTextureSet>* e) {
            return e->owner->views.Count() == count &&
                   (!count || memcmp(e->owner->views.Data(), set->views.Data(), count * sizeof(GrTextureView*)) == 0);
        })) {
        // Clearing first leaves the destructor's release loop nothing to release, and since the
        // candidate was never inserted, HashContains keeps it out of the table too.
        set->views.Clear();  // not held yet
        delete set;
        return found->owner;
    }
    for (uint32_t i = 0; i < count; ++i) {
        views[i]->AddRef();
        // Bit i marks a cube texture in slot i, for the first 32 slots only; with views 2D, cube,
        // cube the mask is 6. GrMaterialApplyFile compares it with the file's texture types.
        if (GrTexViewGetKind(views[i]) == kGrTexKindCube && i < 32)
            set->cubeMask |= 1u << i;
    }
    set->RefreshIds();
    sets.Insert(&set->entry, set->hash);
    // Registered under kGrIdTextureSet so that DdiMaterialGetTextureIds can look the set up by its
    // id.
    GrIdRegister(set, kGrIdTextureSet);
    return set;
}

// The views behind texture handles; false when one is null.
bool ResolveTextures(uint32_t count, const HGrTexture* textures, Array<GrTextureView*>* views) {
    // Stops at the first null handle; views added before it stay in the caller's array, which
    // callers then discard.
    for (uint32_t i = 0; i < count; ++i) {
        if (!textures[i])
            return false;
        views->Add(GrTexViewFromHandle(textures[i]));
    }
    return true;
}

bool IsTranslucent(const GrMatShader* shader) { return shader->flags & kGrMatShaderTranslucent; }

// A file material's sort order is replaced later from the file, so it takes no part in identity.
uint32_t SortKey(const GrMaterial* m) { return m->shader->HasFileData() ? 0 : uint32_t(m->sortOrder); }

bool SameMaterial(const GrMaterial* a, const GrMaterial* b) {
    // Two materials are one when they have the same set and shader pointers, the same flags and an
    // equal SortKey.
    return a->textureSet == b->textureSet && a->shader == b->shader && a->flags == b->flags && SortKey(a) == SortKey(b);
}

// The interned material of the parts (which it holds once new).
GrMaterial* InternMaterial(GrMatTextureSet* set, GrMatShader* shader, uint32_t flags, uint32_t sortOrder,
                           bool fromFile) {
    // When the shader is not mixed, two requests that differ only in the 0xE0000 bits intern to
    // the same material.
    if (!(shader->flags & kGrMatShaderMixed))
        flags &= ~kMixedOnlyFlags;
    auto* m = new GrMaterial;
    m->textureSet = set;
    m->shader = shader;
    m->flags = flags;
    m->sortOrder = int32_t(sortOrder);
    m->fromFile = fromFile;
    // Only file materials have one-time work for GrMaterialApplyFile to do; the rest start
    // prepared.
    m->prepared = shader->HasFileData() ? 0 : 1;
    // The sort order is not hashed, so materials differing only in it share a bucket and
    // SameMaterial tells them apart.
    m->hash = PointerBits(set) ^ flags ^ PointerBits(shader);
    Hash<GrMatEntry<GrMaterial>>& materials = fromFile ? State().fileMaterials : State().materials;
    auto same = [&](const GrMatEntry<GrMaterial>* e) { return SameMaterial(e->owner, m); };
    // On a hit the temporary never held its parts, so clearing them stops its destructor from
    // releasing them; it still lowers live and finds its entry absent from the table.
    if (auto* found = materials.Find(m->hash, same)) {
        m->textureSet = nullptr;
        m->shader = nullptr;
        delete m;
        return found->owner;
    }
    // Only a newly interned material takes references on its set and shader.
    set->AddRef();
    shader->AddRef();
    materials.Insert(&m->entry, m->hash);
    return m;
}

// A sort order that suits the shader: 0 picks the default; a translucent
// shader may not sort with the opaque ones (1 to 3), an opaque one only with
// them or in the special layers.
uint32_t CheckSortOrder(uint32_t sortOrder, uint32_t flags, const GrMatShader* shader) {
    // Layer flags are tested in the order A, B, C, so with several set the first wins, and they
    // give 12 to 14 even for translucent shaders.
    if (sortOrder == 0) {
        if (flags & kGrMaterialLayerA)
            return 12;
        if (flags & kGrMaterialLayerB)
            return 13;
        if (flags & kGrMaterialLayerC)
            return 14;
        return IsTranslucent(shader) ? kTranslucentDefault : kOpaqueDefault;
    }
    // For example, a translucent shader asked for order 2 logs and gets 11, and one asked for 7
    // keeps 7.
    if (IsTranslucent(shader)) {
        if (sortOrder <= 3) {
            LogPrintfA(2, "Sort order %u not valid for translucent material", sortOrder);
            return kTranslucentDefault;
        }
        return sortOrder;
    }
    // Opaque: 1 to 3 and 12 to 14 stand, so 13 is kept while 5 logs and becomes 2.
    if (sortOrder > 3 && (sortOrder < 12 || sortOrder > 14)) {
        LogPrintfA(2, "Sort order %u not valid for opaque material", sortOrder);
        return kOpaqueDefault;
    }
    return sortOrder;
}

HGrMaterial MakeHandle(GrMaterial* material) {
    // Handles may only be made while PropIsInteractive holds.
    ASSERT(PropIsInteractive());
    return HandleCreate(material, "HGrMaterial", kMaterialKey, nullptr, nullptr);
}

GrMaterial* Create(uint32_t count, GrTextureView* const* views, const uint32_t* ops, const uint32_t* stageFlags,
                   const int32_t* coordSets, const int32_t* transforms, uint32_t materialFlags,
                   uint32_t sortOrder) {
    // Stage flags are checked before any set or shader is built.
    if (stageFlags)
        GrMatCheckStageFlags(count, stageFlags);
    GrMatTextureSet* set = InternSet(count, views);
    // The shader flags come from the requested order, possibly 0, because the checked order
    // depends on the shader's translucency and so can only be worked out after the shader exists.
    GrMatShader* shader = GrMatBuildOpShader(count, ops, stageFlags, coordSets, transforms,
                                             GrMatShaderFlagsFromMaterial(materialFlags, sortOrder));
    return InternMaterial(set, shader, materialFlags, CheckSortOrder(sortOrder, materialFlags, shader), false);
}

// Only the last instructions from the last op 0 on are kept: an op 0
// replaces what the instructions below it made.
uint32_t TrimmedStart(uint32_t count, const uint32_t* ops) {
    // Scans from the end down to index 1; index 0 needs no test, since a start of 0 keeps every op
    // either way. count must be at least 1, or count - 1 wraps. With ops 1,0,2,0,3 the scan hits
    // the 0 at index 3, so only the last two instructions stay.
    for (uint32_t i = count - 1; i >= 1; --i) {
        if (ops[i] == 0)
            return i;
    }
    return 0;
}

template <class T>
const T* Skip(const T* values, uint32_t n) {
    // An absent optional array stays null after trimming rather than becoming an offset pointer.
    return values ? values + n : nullptr;
}

GrMaterial* CreateCompiled(GrMatFileData* data, uint32_t count, const HGrTexture* textures,
                           uint32_t transformCount, const uint32_t* transforms, uint32_t materialFlags) {
    GrMatTextureSet* set = nullptr;
    {
        Array<GrTextureView*> views{8};
        // A null texture handle yields null before any set or shader is made.
        if (!ResolveTextures(count, textures, &views))
            return nullptr;
        set = InternSet(count, views.Data());
    }
    GrMatShader* shader = GrMatBuildCompiledShader(data, transformCount, transforms, materialFlags);
    // The sort order passed here does not count toward identity, since SortKey gives 0 for file
    // data.
    return InternMaterial(set, shader, materialFlags, kOpaqueDefault, true);
}

// Parts without a holder yet are released when creation gives up on them.
void DropIfUnheld(CRefObject* part) {
    // A part no one holds has a count of 0; taking and dropping one reference brings it back to
    // zero through Release.
    if (part->RefCount() == 0) {
        part->AddRef();
        part->Release();
    }
}

// The interned tables grow their buckets when a chain grows long, which
// turns on where the records lie in memory: once the last record leaves,
// a table goes back to its first size, so that a screen's worth of
// materials made and freed leaves no memory behind that depends on where
// they lay.
template <class T>
void RemoveInterned(Hash<GrMatEntry<T>>* table, GrMatEntry<T>* entry) {
    // Removal comes before the size check, so emptying the table resets it.
    table->Remove(entry);
    if (!table->Count())
        HashSetBucketCount(table, kHashDefaultBuckets);
}

}  // namespace

GrMatTextureSet::~GrMatTextureSet() {
    // The candidate sets that InternSet discards were never inserted, hence the membership test.
    if (HashContains(&State().sets, &entry))
        RemoveInterned(&State().sets, &entry);
    for (GrTextureView* view : views)
        view->Release();
}

void GrMatTextureSet::RefreshIds() {
    // The retarget count is global, so a retarget anywhere makes every set refetch its ids on its
    // next refresh.
    const uint32_t now = GrTexRetargetCount();
    if (dataIds.Count() == views.Count() && changeCount == now)
        return;
    dataIds.Clear();
    for (GrTextureView* view : views)
        dataIds.Add(GrTexViewGetDataId(view));
    changeCount = now;
}

// The temporaries that InternMaterial deletes on a hit are counted too, and their destructors
// balance the count.
GrMaterial::GrMaterial() { ++State().live; }

GrMaterial::~GrMaterial() {
    ASSERT(State().live > 0);
    --State().live;
    Hash<GrMatEntry<GrMaterial>>& materials = fromFile ? State().fileMaterials : State().materials;
    if (HashContains(&materials, &entry))
        RemoveInterned(&materials, &entry);
    // Null for the temporaries that InternMaterial discards after a hit.
    if (shader)
        shader->Release();
    if (textureSet)
        textureSet->Release();
}

uint32_t GrMaterialLiveCount() { return State().live; }

uint32_t GrMaterialBucketCount() {
    const MaterialState& state = State();
    // Sums all three tables; once they empty, RemoveInterned brings this back to the default
    // sizes.
    return HashBucketCount(&state.sets) + HashBucketCount(&state.materials) + HashBucketCount(&state.fileMaterials);
}

GrMaterial* GrMaterialFromHandle(HHandle material) {
    auto* m = static_cast<GrMaterial*>(HandleGetObject(material, kMaterialKey));
    ASSERT(m);
    return m;
}

HGrMaterial GrMaterialCreate(uint32_t count, const HGrTexture* textures, const uint32_t* ops,
                             const uint32_t* stageFlags, const int32_t* coordSets, const int32_t* transforms,
                             uint32_t materialFlags, uint32_t sortOrder) {
    // A zero count is rejected here, which keeps TrimmedStart from wrapping.
    if (!count || !textures || !ops || sortOrder > kMaxSortOrder)
        return nullptr;
    // All per-stage arrays shift by the same start, so stage i of the result is stage start + i of
    // the request.
    const uint32_t start = TrimmedStart(count, ops);
    count -= start;
    Array<GrTextureView*> views{8};
    if (!ResolveTextures(count, textures + start, &views))
        return nullptr;
    return MakeHandle(Create(count, views.Data(), ops + start, Skip(stageFlags, start), Skip(coordSets, start),
                             Skip(transforms, start), materialFlags, sortOrder));
}

GrMaterial* GrMaterialCreateInternal(uint32_t count, GrTextureView* const* views, const uint32_t* ops,
                                     const uint32_t* stageFlags, const int32_t* coordSets,
                                     const int32_t* transforms, uint32_t materialFlags, uint32_t sortOrder) {
    // Takes views rather than handles, and asserts where the public call returns null.
    ASSERT(count && views && ops && sortOrder <= kMaxSortOrder);
    const uint32_t start = TrimmedStart(count, ops);
    GrMaterial* m = Create(count - start, views + start, ops + start, Skip(stageFlags, start),
                           Skip(coordSets, start), Skip(transforms, start), materialFlags, sortOrder);
    // The caller gets a reference of its own, because no handle is made here.
    m->AddRef();
    return m;
}

HGrMaterial GrMaterialCreateStaged(uint32_t passCount, const uint32_t* blends, const uint32_t* passStageCounts,
                                   uint32_t stageCount, const uint32_t* args, const HGrTexture* textures,
                                   const uint32_t* colourOps, const uint32_t* alphaOps, const uint32_t* stageFlags,
                                   const int32_t* coordSets, const int32_t* transforms, uint32_t materialFlags,
                                   uint32_t sortOrder) {
    if (!passCount || !stageCount || !blends || !passStageCounts || !args || !textures || !colourOps ||
        !alphaOps || sortOrder > kMaxSortOrder)
        return nullptr;
    Array<GrTextureView*> views{8};
    Array<int32_t> indices{8};
    // Stages may lack a texture: those get index -1 and no slot in the set. Textures A, null, B
    // give indices 0, -1, 1 and the set A, B.
    for (uint32_t s = 0; s < stageCount; ++s) {
        if (textures[s]) {
            indices.Add(int32_t(views.Count()));
            views.Add(GrTexViewFromHandle(textures[s]));
        } else {
            indices.Add(-1);
        }
    }
    GrMatTextureSet* set = InternSet(views.Count(), views.Data());
    GrMatShader* shader = GrMatBuildStagedShader(passCount, blends, passStageCounts, stageCount, indices.Data(),
                                                 args, colourOps, alphaOps, stageFlags, coordSets, transforms,
                                                 GrMatShaderFlagsFromMaterial(materialFlags, sortOrder));
    return MakeHandle(
        InternMaterial(set, shader, materialFlags, CheckSortOrder(sortOrder, materialFlags, shader), false));
}

HGrMaterial GrMaterialCreateFromPrograms(uint32_t passCount, const HGrMaterialProgram* vertexPrograms,
                                         const HGrMaterialProgram* pixelPrograms, const uint32_t* passTextureCounts,
                                         const HGrTexture* textures, const uint32_t* stageFlags,
                                         const int32_t* coordSets, const int32_t* transforms,
                                         const uint32_t* blends, uint32_t materialFlags, uint32_t sortOrder) {
    if (!passCount || !vertexPrograms || !passTextureCounts || !blends || sortOrder > kMaxSortOrder)
        return nullptr;
    uint32_t total = 0;
    for (uint32_t p = 0; p < passCount; ++p)
        total += passTextureCounts[p];
    // The textures for all passes lie one pass after another; the array may be null only when no
    // pass uses any.
    if (total && !textures)
        return nullptr;
    Array<CIGrIdObject*> vertex{4}, pixel{4};
    for (uint32_t p = 0; p < passCount; ++p) {
        // Every pass needs a vertex program. A pixel program is optional per pass, and when the
        // whole array is null the builder gets null.
        if (!vertexPrograms[p])
            return nullptr;
        vertex.Add(GrIdFromHandle(kGrIdVertexProgram, vertexPrograms[p]));
        HGrMaterialProgram pp = pixelPrograms ? pixelPrograms[p] : nullptr;
        pixel.Add(pp ? GrIdFromHandle(kGrIdPixelProgram, pp) : nullptr);
    }
    Array<GrTextureView*> views{8};
    for (uint32_t i = 0; i < total; ++i)
        views.Add(GrTexViewFromHandle(textures[i]));
    GrMatTextureSet* set = InternSet(total, views.Data());
    GrMatShader* shader =
        GrMatBuildProgramShader(passCount, vertex.Data(), pixelPrograms ? pixel.Data() : nullptr, passTextureCounts,
                                stageFlags, coordSets, transforms, blends,
                                GrMatShaderFlagsFromMaterial(materialFlags, sortOrder));
    return MakeHandle(
        InternMaterial(set, shader, materialFlags, CheckSortOrder(sortOrder, materialFlags, shader), false));
}

HGrMaterial GrMaterialLoad(const wchar_t* name, uint32_t count, const HGrTexture* textures,
                           uint32_t transformCount, const uint32_t* transforms, uint32_t materialFlags) {
    if (!name || (count && !textures) || (transformCount && !transforms))
        return nullptr;
    {
        Array<GrTextureView*> views{8};
        // Handles are checked before the file data is looked up, and CreateCompiled resolves them
        // again; the file itself is applied later, on the first query.
        if (!ResolveTextures(count, textures, &views))
            return nullptr;
    }
    GrMatFileData* data = GrMatFileDataFromName(name);
    GrMaterial* m = CreateCompiled(data, count, textures, transformCount, transforms, materialFlags);
    return MakeHandle(m);
}

HGrMaterial GrMaterialCreateCompiled(uint32_t size, const void* bytes, uint32_t count, const HGrTexture* textures,
                                     uint32_t transformCount, const uint32_t* transforms, uint32_t materialFlags) {
    if (!bytes || (count && !textures) || (transformCount && !transforms))
        return nullptr;
    {
        Array<GrTextureView*> views{8};
        if (!ResolveTextures(count, textures, &views))
            return nullptr;
    }
    GrMatFileData* data = GrMatFileDataFromBytes(size, bytes);
    GrMaterial* m = CreateCompiled(data, count, textures, transformCount, transforms, materialFlags);
    // The reference taken here is dropped once the handle exists, so the count ends where
    // MakeHandle leaves it.
    m->AddRef();  // prepared before any handle exists
    GrMaterialApplyFile(m);
    HGrMaterial handle = MakeHandle(m);
    m->Release();
    return handle;
}

void GrMaterialApplyFile(GrMaterial* m) {
    if (m->prepared)
        return;
    // Set before the header is read, so a failed read is never retried and the material stays
    // invalid.
    m->prepared = 1;
    auto* shader = static_cast<GrMatCompiledShader*>(m->shader);
    ASSERT(shader->HasFileData());
    GrMatGrmt grmt;
    if (!GrMatReadGrmt(shader, &grmt)) {
        m->valid = 0;
        return;
    }
    const wchar_t* name = GrMatFileDataName(shader->data);
    GrMatTextureSet* set = m->textureSet;
    const uint32_t textures = set->views.Count();
    // Too many textures are only logged, while too few invalidate the material: a file expecting 3
    // with 4 given stays valid, but one expecting 4 with 3 given does not.
    if (grmt.textureCount != textures) {
        LogReportThrottled(0, __FILE__, __LINE__, "Material expected %u textures but got %u.", grmt.textureCount,
                           textures);
        if (textures < grmt.textureCount)
            m->valid = 0;
    }
    // A texture type mismatch is only logged; it never invalidates.
    if (set->cubeMask != grmt.textureTypes) {
        if (!name)
            LogReportThrottled(2, __FILE__, __LINE__, "Embedded material texture types 0x%x don't match collage 0x%x!",
                               set->cubeMask, grmt.textureTypes);
        else if (const uint32_t id = FileNameToId(name))
            LogReportThrottled(2, __FILE__, __LINE__, "Material '%#08x' texture types 0x%x don't match collage 0x%x!",
                               id, set->cubeMask, grmt.textureTypes);
        else
            LogReportThrottled(2, __FILE__, __LINE__, "Material '%ls' texture types 0x%x don't match collage 0x%x!",
                               name, set->cubeMask, grmt.textureTypes);
    }
    const uint32_t remap = shader->remap.Count();
    // Follows the texture rule: logged on any mismatch, invalid only when the remap table is
    // shorter than the file expects.
    if (grmt.transformCount != remap) {
        if (!name)
            LogReportThrottled(0, __FILE__, __LINE__, "Material %ls expected %u texture transform indices but got %u.",
                               L"(embedded)", grmt.transformCount, remap);
        else if (const uint32_t id = FileNameToId(name))
            LogReportThrottled(0, __FILE__, __LINE__, "Material %#08x expected %u texture transform indices but got %u.",
                               id, grmt.transformCount, remap);
        else
            LogReportThrottled(0, __FILE__, __LINE__, "Material %ls expected %u texture transform indices but got %u.",
                               name, grmt.transformCount, remap);
        if (remap < grmt.transformCount)
            m->valid = 0;
    }
    m->sortOrder = int32_t(grmt.sortOrder);
    // The flags the shader must carry are the file's own flags combined with those derived from
    // the material flags; on any difference the shader is built again from the same data and remap
    // table.
    const uint32_t wanted = grmt.shaderFlags | GrMatCompiledFlagsFromMaterial(m->flags);
    if (shader->flags != wanted) {
        GrMatCompiledShader* other =
            GrMatBuildCompiledShader(shader->data, remap, shader->remap.Data(), m->flags);
        if (other != shader) {
            // The file is checked on the new shader too, so that it draws
            // with the file's flags.
            GrMatGrmt again;
            GrMatReadGrmt(other, &again);
            // The new shader is referenced before the old one is released, so the material never
            // points at a shader it does not hold.
            other->AddRef();
            m->shader = other;
            shader->Release();
        } else {
            DropIfUnheld(other);
        }
    }
}

void GrMaterialGetInfo(GrMaterial* m, GrMaterialInfo* info) {
    ASSERT(info);
    // The file is applied first, so the reported id, flags and sort order are the ones it settles
    // on.
    GrMaterialApplyFile(m);
    info->shaderId = m->shader->id;
    info->shaderFlags = m->shader->flags;
    info->textureSetId = m->textureSet->id;
    info->materialFlags = m->flags;
    info->sortOrder = uint32_t(m->sortOrder);
}

uint32_t GrMaterialGetTexCoordCount(GrMaterial* m) {
    GrMaterialApplyFile(m);
    return m->shader->texCoordCount;
}

uint32_t GrMaterialGetTransformCount(GrMaterial* m) {
    GrMaterialApplyFile(m);
    return m->shader->transformCount;
}

uint32_t GrMaterialIsValid(GrMaterial* m) {
    GrMaterialApplyFile(m);
    return uint32_t(m->valid);
}

uint32_t GrMaterialIsDrawable(GrMaterial* m) {
    // An invalid material is never drawable. Without kGrMaterialWaitForTextures, a valid one is
    // drawable even before its file is applied or its textures are ready.
    if (!m->valid)
        return 0;
    if (!(m->flags & kGrMaterialWaitForTextures))
        return 1;
    if (!m->prepared)
        return 0;
    GrMatTextureSet* set = m->textureSet;
    if (!set->allReady) {
        for (GrTextureView* view : set->views) {
            if (!GrTexViewIsReady(view))
                return 0;
        }
        // Cached once every view is ready, so later calls skip the scan.
        set->allReady = 1;
    }
    return 1;
}

void GrMaterialRequestTextures(GrMaterial* m, uint32_t deviceId, uint32_t level, float priority) {
    GrMatTextureSet* set = m->textureSet;
    set->RefreshIds();
    const uint32_t count = set->dataIds.Count();
    // The mask from the shader's level picks which ids to request; with 32 or more textures every
    // bit is set instead.
    const uint32_t mask = m->shader->GetLevelMask(level);
    // An empty set requests nothing.
    if (count)
        GrIdRequest(deviceId, count, set->dataIds.Data(), count > 31 ? 0xFFFFFFFFu : mask, priority);
}

void GrMaterialGetInfo(HGrMaterial material, GrMaterialInfo* info) {
    GrMaterialGetInfo(GrMaterialFromHandle(material), info);
}
uint32_t GrMaterialGetTexCoordCount(HGrMaterial material) {
    return GrMaterialGetTexCoordCount(GrMaterialFromHandle(material));
}
uint32_t GrMaterialGetTransformCount(HGrMaterial material) {
    return GrMaterialGetTransformCount(GrMaterialFromHandle(material));
}
uint32_t GrMaterialIsValid(HGrMaterial material) { return GrMaterialIsValid(GrMaterialFromHandle(material)); }
// The handle form of the readiness query maps to GrMaterialIsDrawable.
uint32_t GrMaterialIsReady(HGrMaterial material) { return GrMaterialIsDrawable(GrMaterialFromHandle(material)); }
void GrMaterialRequestTextures(HGrMaterial material, uint32_t deviceId, uint32_t level, float priority) {
    GrMaterialRequestTextures(GrMaterialFromHandle(material), deviceId, level, priority);
}

uint32_t GrMaterialGetShaderId(HHandle material) {
    GrMaterial* m = GrMaterialFromHandle(material);
    // Applying the file first means the id returned is of the shader the file settled on.
    GrMaterialApplyFile(m);
    return m->shader->id;
}

void DdiMaterialGetTextureIds(uint32_t textureSetId, uint32_t* count, const uint32_t** ids) {
    ASSERT(count && ids);
    auto* set = static_cast<GrMatTextureSet*>(GrIdDeref(kGrIdTextureSet, textureSetId));
    // ids points into the set's own array, which the next refresh that sees a change clears and
    // refills; it is null when the set is empty.
    set->RefreshIds();
    *count = set->dataIds.Count();
    *ids = set->dataIds.Count() ? set->dataIds.Data() : nullptr;
}
