/*
 * Builds and edits models, each a list of parts. A part holds a material (kept through
 * GrModelMaterialHold), a reference to a geoset or dynamic geometry, a colour, an enabled flag and
 * sorted constants. The model also owns a palette of transform records laid out by
 * GrModelPaletteBuild. Creation and cloning must run on the interactive thread. Materials,
 * geometry, views and light zones are replaced only while the model is not queued for render;
 * material and geometry changes make every device drop its resident copy. World transforms are
 * written through the palette map and mark it dirty. Queries that read records, bounds or spheres
 * refresh a dirty palette first.
 */
#include "GrModel.h"
#include "EdError.h"
#include "GrFvf.h"
#include "GrGeosetLocal.h"
#include "GrLightLocal.h"
#include "GrModelLocal.h"
#include "GrModelMaterial.h"
#include "GrTransform.h"
#include "GrView.h"
#include "Log.h"
#include "Mem.h"
#include "Prop.h"
#include <atomic>
#include <cmath>
#include <cstring>

static constexpr uint32_t kModelKey = HandleKey('g', 'r', 'm', 'd');
static constexpr uint32_t kGeometryKey = HandleKey('g', 'r', 'g', 'm');
// Only this many bad transforms are logged; the counter keeps counting past it.
static constexpr uint32_t kBadTransformLogLimit = 8;

// Bad world matrices logged in the life of the process.
static std::atomic<uint32_t> s_badTransforms{0};

uint32_t GrModelBadTransformCount() { return s_badTransforms.load(); }

static void RequireInteractive() {
    if (!PropIsInteractive())
        AssertFail("PropIsInteractive()", __FILE__, __LINE__);
}

GrModel* GrModelFromHandle(HGrModel model) { return static_cast<GrModel*>(GrIdFromHandle(kGrIdModel, model)); }

static GrModelPart* PartOf(GrModel* model, uint32_t part) {
    ASSERT(part < model->parts.count);
    return &model->parts[part];
}

// A geometry handle's object: a geoset (type 4) or dynamic geometry.
static CIGrIdObject* ResolveGeometry(HHandle geometry) {
    // The handle must carry the 'grgm' key. The object behind it must be a geoset or dynamic
    // geometry.
    auto* object = static_cast<CIGrIdObject*>(HandleGetObject(geometry, kGeometryKey));
    ASSERT(object);
    ASSERT(object->type == kGrIdGeoset || object->type == kGrIdDynGeometry);
    return object;
}

// A geoset is referenced twice, once through geoset and once through intersectGeoset, so both are
// released even when they are the same pointer. The pointers are cleared afterwards, which lets
// the part take new geometry.
static void ReleaseGeometry(GrModelPart* part) {
    if (part->dynamic)
        part->dynamic->Release();
    if (part->geoset)
        GrGeosetRelease(part->geoset);
    if (part->intersectGeoset)
        GrGeosetRelease(part->intersectGeoset);
    part->dynamic = nullptr;
    part->geoset = part->intersectGeoset = nullptr;
}

static void TakeGeometry(GrModelPart* part, CIGrIdObject* geometry) {
    ASSERT(geometry);
    if (geometry->type == kGrIdGeoset) {
        auto* geoset = static_cast<GrGeoset*>(geometry);
        GrGeosetAddRef(geoset);
        // Two references are taken, one for each field that ReleaseGeometry releases.
        GrGeosetAddRef(geoset);
        part->geoset = part->intersectGeoset = geoset;
        part->geosetId = int32_t(geoset->id);
        // The id of the kind of geometry the part does not use is set to -1.
        part->dynamicId = -1;
    } else {
        ASSERT(geometry->type == kGrIdDynGeometry);
        geometry->AddRef();
        part->dynamic = static_cast<CIGrDynGeometry*>(geometry);
        part->dynamicId = int32_t(geometry->id);
        part->geosetId = -1;
    }
}

// Texture and bump transforms grow (zero records) to what the part's
// material reads.
static void GrowTransforms(GrModel* model, const GrModelPart* part) {
    // The arrays only grow, and new records are zeroed. Example: a material that reads 3
    // transforms, on a model holding 1, appends two zero records. Bump transforms grow only for
    // parts whose shader flags include kGrShaderFlagBumpEnv.
    uint32_t count = GrModelMaterialTransformCount(part->material);
    if (model->textureTransforms.count < count) {
        uint32_t old = model->textureTransforms.count;
        model->textureTransforms.Grow(count - old);
        memset(&model->textureTransforms[old], 0, (count - old) * sizeof(GrXform));
    }
    if ((part->shaderFlags & kGrShaderFlagBumpEnv) && model->bumpTransforms.count < count) {
        uint32_t old = model->bumpTransforms.count;
        model->bumpTransforms.Grow(count - old);
        memset(&model->bumpTransforms[old], 0, (count - old) * sizeof(GrXform));
    }
}

static GrModel* Construct(uint32_t count, CIGrIdObject* const* geometry, const HGrMaterial* materials,
                          const uint32_t* enabled, const uint32_t* colours) {
    ASSERT(count && geometry && materials);
    auto* model = new GrModel;
    // Registering first gives the model its id, which every part copies into modelId.
    GrIdRegister(model, kGrIdModel);
    model->parts.Grow(count);
    // Parts are plain records: their arrays start empty, all zero.
    memset(static_cast<void*>(model->parts.data), 0, count * sizeof(GrModelPart));
    for (uint32_t i = 0; i < count; ++i) {
        GrModelPart* part = &model->parts[i];
        part->modelId = model->id;
        part->index = i;
        part->constants.step = 12;
        // Geometry is taken before the material is filled in.
        TakeGeometry(part, geometry[i]);
        part->material = GrModelMaterialHold(materials[i]);
        GrModelMaterialFill(part, part->material);
        part->enabled = enabled ? enabled[i] : 1;
        uint32_t colour = colours ? colours[i] : 0xFFFFFFFFu;
        memcpy(part->colour, &colour, 4);
        part->viewId = -1;
        // This runs after GrModelMaterialFill, the only call here that can have set shaderFlags,
        // which it reads.
        GrowTransforms(model, part);
    }
    // The palette is built only once every part has its geometry.
    GrModelPaletteBuild(model);
    return model;
}

static HGrModel MakeHandle(GrModel* model) {
    return HandleCreate(model, "HGrModel", kModelKey, nullptr, nullptr);
}

HGrModel GrModelCreate(uint32_t partCount, const HHandle* geometry, const HGrMaterial* materials,
                       const uint32_t* enabled, const uint32_t* colours) {
    RequireInteractive();
    ASSERT(partCount && geometry && materials);
    Array<CIGrIdObject*> objects{16};
    // Every geometry handle is resolved and every material is checked before anything is
    // constructed.
    for (uint32_t i = 0; i < partCount; ++i) {
        objects.Add(ResolveGeometry(geometry[i]));
        GrModelMaterialCheck(materials[i]);
    }
    return MakeHandle(Construct(partCount, objects.data, materials, enabled, colours));
}

GrModel* GrModelCreateObject(uint32_t partCount, void* const* geometry, const HGrMaterial* materials,
                             const uint32_t* enabled, const uint32_t* colours) {
    RequireInteractive();
    // The geometry pointers come without handles and are cast directly. Construct asserts that
    // count and the arrays are not zero or null.
    GrModel* model = Construct(partCount, reinterpret_cast<CIGrIdObject* const*>(geometry), materials, enabled, colours);
    // This extra reference is the caller's, and GrModelRelease gives it back.
    model->AddRef();
    return model;
}

void GrModelRelease(GrModel* model) {
    ASSERT(model);
    model->Release();
}

// Merges several single-group geosets into one new geoset and makes a one-part model from it. Each
// source is placed by its own rows and 2-D texture matrix. Nibble i of modes is the mode of
// texture-coordinate set i: 1 fills the set from the geoset's world x and y, and 2 clears it.
HGrModel GrModelCreateFromGeosets(uint32_t geosetCount, const HHandle* geosets, HGrMaterial material,
                                  const float (*row0)[4], const float (*row1)[4], const float (*row2)[4],
                                  const Vec3* textureRowU, const Vec3* textureRowV, uint32_t modes) {
    RequireInteractive();
    ASSERT(geosetCount && geosets && row0 && row1 && row2 && textureRowU && textureRowV);
    GrModelMaterialCheck(material);
    uint32_t vertexTotal = 0, indexTotal = 0;
    Array<GrGeoset*> sets{16};
    for (uint32_t i = 0; i < geosetCount; ++i) {
        GrGeoset* geoset = GrGeosetFromHandle(geosets[i]);
        ASSERT(GrGeosetGetActiveGroupCount(geoset) == 1);
        sets.Add(geoset);
        vertexTotal += GrGeosetGetActiveVertexCount(geoset);
        indexTotal += GrGeosetGetIndexCount(geoset);
    }
    // The number of coordinate sets is the larger of what the material reads and what the highest
    // nibble in modes asks for.
    uint32_t setCount = GrModelMaterialTexCoordCount(material);
    if (modes) {
        uint32_t fromModes = MathHighestSetBit(modes) / 4 + 1;
        setCount = setCount > fromModes ? setCount : fromModes;
    }
    GrFvf format;
    uint32_t stride;
    GrFvfMake(1, setCount, 1, &format, &stride);
    auto* vertices = static_cast<uint8_t*>(MemAlloc(vertexTotal * stride + 4, 2, __FILE__, __LINE__));
    auto* indices = static_cast<uint16_t*>(MemAlloc(indexTotal * 2 + 4, 2, __FILE__, __LINE__));
    uint32_t vertexBase = 0, indexPosition = 0;
    // GrGeosetAppendTo advances vertexBase and indexPosition. first keeps this geoset's start, so
    // own points at its vertices only.
    for (uint32_t i = 0; i < geosetCount; ++i) {
        GrXform matrix, texture;
        GrMatrixFromRows(&matrix, row0[i], row1[i], row2[i]);
        const float u[3] = {textureRowU[i].x, textureRowU[i].y, textureRowU[i].z};
        const float v[3] = {textureRowV[i].x, textureRowV[i].y, textureRowV[i].z};
        GrMatrixFrom2d(&texture, u, v);
        uint32_t first = vertexBase;
        GrGeosetAppendTo(sets[i], vertices, format, indices, &vertexBase, &indexPosition, &matrix, &texture);
        uint8_t* own = vertices + size_t(first) * stride;
        // Only the x and y translation of the placement matrix feed mode 1.
        const float world[2] = {matrix.m[0][3], matrix.m[1][3]};
        uint32_t set = 0;
        for (uint32_t word = modes; word; word >>= 4, ++set) {
            switch (word & 0xF) {
                case 1:
                    GrGeosetFillTexCoords(sets[i], own, format, stride, world, set);
                    break;
                case 2:
                    GrGeosetClearTexCoords(sets[i], own, format, stride, set);
                    break;
                default:
                    break;
            }
        }
    }
    // The appended amounts must match the counts summed in the first loop.
    ASSERT(vertexBase == vertexTotal && indexPosition == indexTotal);
    // The buffers are passed with the adopt flags and are not freed here.
    GrGeoset* merged = GrGeosetCreateObject(vertexTotal, format, vertices, indexTotal, indices,
                                            kGrGeosetAdoptIndices | kGrGeosetAdoptVertices);
    ASSERT(merged);
    CIGrIdObject* geometry = merged;
    GrModel* model = Construct(1, &geometry, &material, nullptr, nullptr);
    GrGeosetRelease(merged);  // the part holds its own references
    return MakeHandle(model);
}

// Copies bitwise, so it is only for types whose bytes can be copied as they are.
template <class T>
static void CopyPlain(Array<T>* to, const Array<T>& from) {
    to->Make(from.count);
    if (from.count)
        memcpy(to->data, from.data, from.count * sizeof(T));
}

HGrModel GrModelClone(HGrModel handle) {
    RequireInteractive();
    GrModel* source = GrModelFromHandle(handle);
    auto* model = new GrModel;
    GrIdRegister(model, kGrIdModel);
    const GrModelPalette& from = source->palette;
    GrModelPalette& to = model->palette;
    // Every palette array and the dirty flag are copied, so the clone keeps the source's layout
    // and matrices without a rebuild.
    CopyPlain(&to.dynamicLinks, from.dynamicLinks);
    CopyPlain(&to.recordBounds, from.recordBounds);
    to.dirty = from.dirty;
    CopyPlain(&to.partOffsets, from.partOffsets);
    CopyPlain(&to.records, from.records);
    CopyPlain(&to.spheres, from.spheres);
    CopyPlain(&to.combine, from.combine);
    CopyPlain(&to.map, from.map);
    CopyPlain(&model->bumpTransforms, source->bumpTransforms);
    CopyPlain(&model->textureTransforms, source->textureTransforms);
    model->parts.Grow(source->parts.count);
    // After this bitwise copy, each part shares the source's pointers. The loop below gives each
    // part its own constants and references.
    memcpy(static_cast<void*>(model->parts.data), source->parts.data, source->parts.count * sizeof(GrModelPart));
    for (GrModelPart& part : model->parts) {
        const Array<GrModelConstant>& constants = source->parts[part.index].constants;
        memset(static_cast<void*>(&part.constants), 0, sizeof part.constants);  // the bitwise copy shared the source's storage
        part.constants.step = 12;
        CopyPlain(&part.constants, constants);
        part.modelId = model->id;
        if (part.dynamic)
            part.dynamic->AddRef();
        if (part.geoset)
            GrGeosetAddRef(part.geoset);
        if (part.intersectGeoset)
            GrGeosetAddRef(part.intersectGeoset);
        // The material handle copied from the source is held again for the clone.
        part.material = GrModelMaterialHold(part.material);
    }
    // The view and shared light zone are referenced, not copied, while the model's own light zone
    // is cloned.
    model->view = source->view;
    if (model->view)
        GrViewAddRef(model->view);
    model->lightZone = source->lightZone;
    if (model->lightZone)
        GrLightZoneAddRef(model->lightZone);
    if (source->ownLightZone)
        model->ownLightZone = GrLightZoneCloneObject(source->ownLightZone);
    return MakeHandle(model);
}

GrModel::~GrModel() {
    // Both checks report through AssertFail. The teardown below still runs after them.
    if (queuedCount) {
        LogPrintfA(2, "Model 0x%x closed while queued for render.\n", tag);
        AssertFail("Model closed while in render queue", __FILE__, __LINE__);
    }
    if (cacheCount) {
        LogPrintfA(2, "Model 0x%x closed while cached.\n", tag);
        AssertFail("Model closed while cached", __FILE__, __LINE__);
    }
    // Parts are released in reverse order: material, geometry, then constants.
    for (uint32_t i = parts.count; i-- > 0;) {
        GrModelPart* part = &parts[i];
        GrModelMaterialDrop(part->material);
        ReleaseGeometry(part);
        part->constants.Free();
    }
    if (view)
        GrViewRelease(view);
    GrLightZoneRelease(lightZone);
    GrLightZoneRelease(ownLightZone);
}

void GrModelSetColor(HGrModel handle, uint32_t colour) {
    // The same 32-bit value is copied byte for byte into every part's colour.
    for (GrModelPart& part : GrModelFromHandle(handle)->parts)
        memcpy(part.colour, &colour, 4);
}

void GrModelSetPartColor(HGrModel handle, uint32_t part, uint32_t colour) {
    memcpy(PartOf(GrModelFromHandle(handle), part)->colour, &colour, 4);
}

void GrModelSetAlpha(HGrModel handle, uint8_t alpha) {
    // Only byte 3 of each colour changes; the other bytes keep their values.
    for (GrModelPart& part : GrModelFromHandle(handle)->parts)
        part.colour[3] = alpha;
}

void GrModelSetUserTag(HGrModel handle, uint32_t tag) { GrModelFromHandle(handle)->tag = tag; }
void GrModelSetLayer(HGrModel handle, uint32_t layer) { GrModelSetLayerObject(GrModelFromHandle(handle), layer); }

void GrModelSetLayerObject(GrModel* model, uint32_t layer) {
    ASSERT(model);
    model->layer = layer;
}

void GrModelSetPartFlag(HGrModel handle, uint32_t part, uint32_t value) {
    PartOf(GrModelFromHandle(handle), part)->enabled = value;
}

void GrModelSetPartsFlag(HGrModel handle, uint32_t value) {
    for (GrModelPart& part : GrModelFromHandle(handle)->parts)
        part.enabled = value;
}

// The new view is referenced before the old one is released, so attaching the view already
// attached does not drop its last reference.
static void AttachView(GrModel* model, GrView* view) {
    ASSERT(!model->queuedCount);
    GrViewAddRef(view);
    if (model->view)
        GrViewRelease(model->view);
    model->view = view;
}

void GrModelAttachCurrentView(HGrModel handle) { AttachView(GrModelFromHandle(handle), GrViewGetCurrent()); }

void GrModelsAttachCurrentView(uint32_t count, const HGrModel* models) {
    ASSERT(models || !count);
    if (!count)
        return;
    // The current view is fetched once and shared by every model in the list.
    GrView* view = GrViewGetCurrent();
    for (uint32_t i = 0; i < count; ++i)
        AttachView(GrModelFromHandle(models[i]), view);
}

static void SetZone(uint32_t count, const HGrModel* models, CIGrLightZone* zone) {
    ASSERT(models || !count);
    for (uint32_t i = 0; i < count; ++i) {
        GrModel* model = GrModelFromHandle(models[i]);
        ASSERT(!model->queuedCount);
        // A null zone detaches the models from any light zone. The new zone is referenced before
        // the old one is released, for the same reason as in AttachView.
        if (zone)
            GrLightZoneAddRef(zone);
        GrLightZoneRelease(model->lightZone);
        model->lightZone = zone;
    }
}

void GrModelsSetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone) {
    SetZone(count, models, zone ? GrLightZoneFromHandle(zone) : nullptr);
}

void GrModelsSetCurrentLightZone(uint32_t count, const HGrModel* models) {
    SetZone(count, models, GrLightZoneGetCurrent());
}

// Every structural change: every device drops its copy of the model.
static void StructureChanged(GrModel* model) { GrIdReleaseResident(kGrIdModel, model->id); }

static void ReplaceMaterial(GrModel* model, uint32_t index, HGrMaterial material) {
    GrModelPart* part = PartOf(model, index);
    ASSERT(!model->queuedCount);
    // The new material is held before the old one is dropped, so passing the part's current
    // material keeps it alive. The held handle is the one stored.
    HGrMaterial held = GrModelMaterialHold(material);
    GrModelMaterialDrop(part->material);
    part->material = material = held;
    GrModelMaterialFill(part, material);
    GrowTransforms(model, part);
    StructureChanged(model);
}

void GrModelSetMaterial(HGrModel handle, uint32_t part, HGrMaterial material) {
    GrModel* model = GrModelFromHandle(handle);
    GrModelMaterialCheck(material);
    ReplaceMaterial(model, part, material);
}

void GrModelSetMaterialAll(HGrModel handle, HGrMaterial material) {
    GrModel* model = GrModelFromHandle(handle);
    GrModelMaterialCheck(material);
    // The material is checked once. Devices drop the model once for each part.
    for (uint32_t i = model->parts.count; i-- > 0;)
        ReplaceMaterial(model, i, material);
}

// The palette entries in palette-index order, kept across a rebuild.
static Array<GrXform> s_savedEntries{4};

// The palette is built again for the new groups; the entries the new
// palette still has keep their matrices.
static void RebuildKeepingEntries(GrModel* model) {
    GrModelPalette& palette = model->palette;
    s_savedEntries.Make(palette.map.count);
    for (uint32_t i = 0; i < palette.map.count; ++i)
        s_savedEntries[i] = palette.records[uint32_t(palette.map[i])];
    GrModelPaletteBuild(model);
    for (uint32_t i = 0; i < palette.map.count && i < s_savedEntries.count; ++i)
        palette.records[uint32_t(palette.map[i])] = s_savedEntries[i];
    StructureChanged(model);
}

static void ReplacePartGeometry(GrModel* model, uint32_t index, HHandle geometry) {
    CIGrIdObject* object = ResolveGeometry(geometry);
    // The index is not checked here; both callers assert it.
    GrModelPart* part = &model->parts[index];
    object->AddRef();  // the old geometry may be the new one
    ReleaseGeometry(part);
    TakeGeometry(part, object);
    object->Release();
}

void GrModelSetPartGeometry(HGrModel handle, uint32_t part, HHandle geometry) {
    GrModel* model = GrModelFromHandle(handle);
    ASSERT(part < model->parts.count && !model->queuedCount);
    ReplacePartGeometry(model, part, geometry);
    RebuildKeepingEntries(model);
}

void GrModelSetGeometry(HGrModel handle, uint32_t count, const HHandle* geometry) {
    GrModel* model = GrModelFromHandle(handle);
    ASSERT(geometry && count >= 1 && count <= model->parts.count && !model->queuedCount);
    // Only the first count parts are replaced; the others keep their geometry. One rebuild covers
    // all of them.
    for (uint32_t i = 0; i < count; ++i)
        ReplacePartGeometry(model, i, geometry[i]);
    RebuildKeepingEntries(model);
}

void GrModelSetPartConstant(HGrModel handle, uint32_t partIndex, uint32_t constantIndex, const uint32_t values[4]) {
    ASSERT(values);
    Array<GrModelConstant>& list = PartOf(GrModelFromHandle(handle), partIndex)->constants;
    // The list is kept sorted by index. This lower-bound search finds either the entry to
    // overwrite or the place to insert. Example: indices 2, 5 and 9 with constant 6 give low = 2,
    // so the new entry goes before 9.
    uint32_t low = 0, high = list.count;
    while (low < high) {
        uint32_t middle = (low + high) / 2;
        if (list[middle].index < constantIndex)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < list.count && list[low].index == constantIndex) {
        memcpy(list[low].values, values, sizeof list[low].values);
        return;
    }
    GrModelConstant entry;
    entry.index = constantIndex;
    memcpy(entry.values, values, sizeof entry.values);
    list.Insert(low, entry);
}

static bool Finite(float value) { return std::isfinite(value); }

void GrModelSetTransform(HGrModel handle, uint32_t index) {
    GrModelStoreTransform(GrModelFromHandle(handle), index, GrTransformGetCurrent(kGrTransformWorld));
}

// Stores a world matrix at palette index index, through the map, and marks the palette dirty. A
// matrix that fails the checks is still stored, but as the identity.
void GrModelStoreTransform(GrModel* model, uint32_t index, const GrXform* record) {
    ASSERT(model && record);
    GrXform matrix = *record;
    ASSERT(!(matrix.flags & kGrXformSheared));
    const float(*m)[4] = matrix.m;
    float lengths[3];
    for (int r = 0; r < 3; ++r)
        lengths[r] = m[r][0] * m[r][0] + m[r][1] * m[r][1] + m[r][2] * m[r][2];
    const float limit = 1000000.0f;
    // A squared length is never negative, so the test on row 0 against HUGE_VALF rejects only
    // infinity and NaN, like isfinite on rows 1 and 2. Each translation must be below 1e6 in
    // magnitude, and NaN fails that test too. Example: x = 2e6 stores the identity.
    bool bad = !(lengths[0] < HUGE_VALF) || !Finite(lengths[1]) || !Finite(lengths[2]) ||
               !(std::fabs(m[0][3]) < limit) || !(std::fabs(m[1][3]) < limit) || !(std::fabs(m[2][3]) < limit);
    if (bad) {
        // fetch_add counts every bad matrix; a matrix is logged only while the earlier count is
        // below the limit.
        if (s_badTransforms.fetch_add(1) < kBadTransformLogLimit) {
            LogPrintfA(2, "Bad transform (index %d) set on model 0x%x. (%f, %f, %f)", int32_t(index), model->tag,
                       double(lengths[0]), double(std::fabs(lengths[1])), double(std::fabs(lengths[2])));
            for (int r = 0; r < 3; ++r)
                LogPrintfA(2, "(%f, %f, %f, %f)", double(m[r][0]), double(m[r][1]), double(m[r][2]), double(m[r][3]));
        }
        GrMatrixIdentity(&matrix);
    }
    GrModelPalette& palette = model->palette;
    ASSERT(index < palette.map.count);
    palette.records[uint32_t(palette.map[index])] = matrix;
    palette.dirty = 1;
}

void GrModelLoadTransform(HGrModel handle, uint32_t index) {
    // This copies the palette record into the current world transform without refreshing a dirty
    // palette.
    GrTransformSet(kGrTransformWorld, GrModelGetPaletteRecord(GrModelFromHandle(handle), index));
}

void GrModelResetTransform(GrModel* model, uint32_t index) {
    GrMatrixIdentity(GrModelGetPaletteRecord(model, index));
    model->palette.dirty = 1;
}

static void SetStageTransform(Array<GrXform>* list, uint32_t index, const GrXform* record) {
    // The list grows with zeroed records up to the index. Example: count 2 and index 4 append
    // three zero records, then index 4 is overwritten.
    if (list->count <= index) {
        uint32_t old = list->count;
        list->Grow(index + 1 - old);
        memset(&(*list)[old], 0, (index + 1 - old) * sizeof(GrXform));
    }
    (*list)[index] = *record;
}

const GrXform* GrModelSetTextureTransform(HGrModel handle, uint32_t index) {
    // The returned pointer is the current texture transform, not the model's copy.
    const GrXform* record = GrTransformGetCurrent(kGrTransformTexture);
    SetStageTransform(&GrModelFromHandle(handle)->textureTransforms, index, record);
    return record;
}

void GrModelSetBumpTransform(HGrModel handle, uint32_t index) {
    SetStageTransform(&GrModelFromHandle(handle)->bumpTransforms, index, GrTransformGetCurrent(kGrTransformBump));
}

// The destructor checks these counts, so each cache call needs a matching uncache before release.
void GrModelsCache(uint32_t count, const HGrModel* models) {
    ASSERT(models || !count);
    for (uint32_t i = 0; i < count; ++i)
        ++GrModelFromHandle(models[i])->cacheCount;
}

void GrModelsUncache(uint32_t count, const HGrModel* models) {
    ASSERT(models || !count);
    for (uint32_t i = 0; i < count; ++i) {
        GrModel* model = GrModelFromHandle(models[i]);
        ASSERT(model->cacheCount);
        --model->cacheCount;
    }
}

uint32_t GrModelIntersect(HGrModel handle, Vec3 origin, Vec3 direction, float slope, float* distance,
                          uint32_t flags) {
    GrModel* model = GrModelFromHandle(handle);
    ASSERT(distance && slope >= 0);
    // Direction's squared length must be within 0.02 of 1.
    float length = Vec3Dot(direction, direction);
    if (!(std::fabs(length - 1.0f) <= 0.02f)) {
        LogPrintfA(2, "(%g, %g, %g) magnitude %g", double(direction.x), double(direction.y), double(direction.z),
                   double(length));
        AssertFail("Invalid unit vector", __FILE__, __LINE__);
        return 0;
    }
    // Records are read per part below, so a dirty palette is refreshed first.
    if (model->palette.dirty)
        GrModelPaletteUpdate(model);
    uint32_t hit = 0;
    for (uint32_t i = model->parts.count; i-- > 0;) {
        const GrModelPart* part = &model->parts[i];
        if (!part->enabled || !part->intersectGeoset)
            continue;
        // Bit 0 of flags skips translucent parts.
        if ((flags & 1) && (part->shaderFlags & kGrShaderFlagTranslucent))
            continue;
        // With slope 0, a part is skipped when its bounds are no nearer than the current
        // *distance, which GrGeosetIntersect receives by pointer. A positive slope uses a cone
        // test instead.
        if (slope == 0 ? !(GrBoundsRayDistance(&part->bounds, origin, direction) < *distance)
                       : !GrBoundsHitCone(&part->bounds, origin, direction, slope))
            continue;
        // Each part's records start at its offset in the palette.
        const GrXform* records = &model->palette.records[model->palette.partOffsets[i]];
        if (GrGeosetIntersect(part->intersectGeoset, records, origin, direction, slope, distance))
            hit = 1;
    }
    return hit;
}

void GrModelGetPartTransforms(GrModel* model, uint32_t part, uint32_t* count, const GrXform** records) {
    ASSERT(model && count && records && part < model->parts.count);
    if (model->palette.dirty)
        GrModelPaletteUpdate(model);
    const GrModelPalette& palette = model->palette;
    *count = palette.partOffsets[part + 1] - palette.partOffsets[part];
    *records = palette.records.data + palette.partOffsets[part];
}

void* GrModelGetPartGeometry(GrModel* model, uint32_t index) {
    ASSERT(model);
    GrModelPart* part = PartOf(model, index);
    return part->dynamic ? static_cast<void*>(part->dynamic) : static_cast<void*>(part->geoset);
}

GrXform* GrModelGetPaletteRecord(GrModel* model, uint32_t index) {
    ASSERT(model && index < model->palette.map.count);
    return &model->palette.records[uint32_t(model->palette.map[index])];
}

void GrModelGetSpheres(GrModel* model, uint32_t* count, const float (**spheres)[4]) {
    ASSERT(model && count && spheres);
    // Spheres are refreshed when the palette is dirty and also whenever there are dynamic links.
    if (model->palette.dirty || model->palette.dynamicLinks.count)
        GrModelPaletteUpdate(model);
    *count = model->palette.spheres.count;
    *spheres = reinterpret_cast<const float(*)[4]>(model->palette.spheres.data);
}

void GrModelGetBumpTransforms(GrModel* model, uint32_t* count, const GrXform** records) {
    ASSERT(model && count && records);
    *count = model->bumpTransforms.count;
    *records = model->bumpTransforms.data;
}

void GrModelGetTextureTransforms(GrModel* model, uint32_t* count, const GrXform** records) {
    ASSERT(model && count && records);
    *count = model->textureTransforms.count;
    *records = model->textureTransforms.data;
}

// Bounds with radius 0 count as empty and are skipped. The rest are joined as boxes from centre ±
// halfExtent. With no usable part the result is cleared.
void GrModelsGetBounds(uint32_t count, GrModel* const* models, GrBounds* bounds) {
    ASSERT((models || !count) && bounds);
    Vec3 lo = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, hi = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    bool any = false;
    for (uint32_t i = 0; i < count; ++i)
        for (const GrModelPart& part : models[i]->parts) {
            const GrBounds& b = part.bounds;
            if (b.radius == 0)
                continue;
            any = true;
            lo = {std::fmin(lo.x, b.centre.x - b.halfExtent.x), std::fmin(lo.y, b.centre.y - b.halfExtent.y),
                  std::fmin(lo.z, b.centre.z - b.halfExtent.z)};
            hi = {std::fmax(hi.x, b.centre.x + b.halfExtent.x), std::fmax(hi.y, b.centre.y + b.halfExtent.y),
                  std::fmax(hi.z, b.centre.z + b.halfExtent.z)};
        }
    if (any)
        GrBoundsFromBox(bounds, lo, hi);
    else
        GrBoundsClear(bounds);
}

// For each sphere, radius is the largest horizontal distance from (x, y) to its centre plus its
// radius. zRange spans centre.z ± radius. Example: centre (3, 4, 10), radius 2 and (x, y) = (0, 0)
// give reach 7 and z from 8 to 12. With no usable part, radius stays 0 and zRange stays (+∞, -∞).
void GrBoundsModelsExtent(uint32_t count, GrModel* const* models, float x, float y, float* radius,
                          float zRange[2]) {
    ASSERT((models || !count) && radius && zRange);
    *radius = 0;
    zRange[0] = HUGE_VALF;
    zRange[1] = -HUGE_VALF;
    for (uint32_t i = 0; i < count; ++i) {
        for (const GrModelPart& part : models[i]->parts) {
            const GrBounds& b = part.bounds;
            if (b.radius == 0)
                continue;
            float dx = b.centre.x - x, dy = b.centre.y - y;
            float reach = std::sqrt(dx * dx + dy * dy) + b.radius;
            if (reach > *radius)
                *radius = reach;
            if (b.centre.z - b.radius < zRange[0])
                zRange[0] = b.centre.z - b.radius;
            if (b.centre.z + b.radius > zRange[1])
                zRange[1] = b.centre.z + b.radius;
        }
    }
}
