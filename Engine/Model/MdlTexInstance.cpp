/*
 * Keeps each instance's material state: four effect ids packed into an effect key, six slot
 * textures, four colour parameters, and an opaque set and a translucent set. A change of effect
 * ids or slot textures reacquires the opaque set through MdlMaterialSetAcquire, then reapplies
 * effect constants and hands the set's materials to the graphics model. A model's parts are
 * numbered geosets first, then emitters, cloths, bolts and streaks. Only geosets and cloths
 * receive materials and tint colours. Before the build flag is set, effect ids are ignored, while
 * slot textures and colour parameters are only stored.
 */
#include "MdlBuild.h"
#include "MdlInstance.h"
#include "EdError.h"
#include "GrMatConst.h"
#include "GrTransform.h"
#include "MdlChunkLocal.h"

// The per-instance side of model materials: effect ids, slot textures,
// colour parameters and what they change on the graphics model.

namespace {

// Returned for a part whose record lies past the end of its data.
constexpr uint32_t kNoMaterial = 0xFFFFFFFF;

// An instance without model data counts zero transforms.
uint32_t TransformCount(const ModelInstance* m) { return m->data ? m->data->transformCount : 0; }

// Sets are matched by the handle values of their slot textures, without a
// reference. Once a slot texture is closed its handle may be handed out
// again for another texture, so a parked set that names it must go before
// it can be matched by mistake.
void ForgetSlotTexture(ModelGeometry* g, HGrTexture texture) {
    if (!texture)
        return;
    for (auto* s = ListFirstAs<MdlMaterialSet>(&g->materialSets); s;) {
        // The next link is read first, because destroying the set unlinks it.
        auto* next = ListNextAs(&g->materialSets, s);
        if (s->refCount == 0)
            for (HGrTexture t : s->slots)
                if (t == texture) {
                    MdlMaterialSetDestroy(s);
                    // The set is already gone, so its remaining slots are not examined.
                    break;
                }
        s = next;
    }
}

void ReleaseSets(ModelInstance* m) {
    if (m->opaqueSet) {
        // Only the opaque set's result flags were given to the instance; the translucent set was
        // acquired with a scratch flag word.
        m->flags &= ~m->opaqueSet->resultFlags;
        MdlMaterialSetRelease(m->geometry, m->opaqueSet);
        m->opaqueSet = nullptr;
    }
    if (m->translucentSet) {
        MdlMaterialSetRelease(m->geometry, m->translucentSet);
        m->translucentSet = nullptr;
    }
}

void AcquireOpaque(ModelInstance* m) {
    MdlMaterialSetAcquire(m->geometry, MdlEffectKey(m), m->slotTextures, TransformCount(m), &m->opaqueSet,
                          &m->flags);
}

// The 16-byte constant and the narrow name of an effect file.
const char* ConstantName(const AmetHeader* h, uint32_t index) {
    // Indexes the name table in 4-byte entries, each of which leads to the string itself.
    return reinterpret_cast<const char*>(AmetTarget(AmetTarget(&h->constNames) + 4 * index));
}

}  // namespace

ModelInstance::ModelInstance(ModelGeometry* g, ModelData* d, const float at[3], uint32_t creationFlags)
    : geometry(g), data(d), flags(creationFlags | 0x04020000) {
    ASSERT(g && d && at);
    for (int i = 0; i < 3; ++i)
        position[i] = at[i];
}

ModelInstance::~ModelInstance() {
    // Sets are released before slot textures are forgotten, so sets left unreferenced are parked
    // and ForgetSlotTexture can destroy them.
    MdlReleaseBuilt(this);
    ReleaseSets(this);
    for (HGrTexture& t : slotTextures) {
        ForgetSlotTexture(geometry, t);
        HandleCloseIfSet(t);
        t = nullptr;
    }
    HandleCloseIfSet(grModel);
    HandleCloseIfSet(grModel2);
}

void MdlReleaseMaterialSets(ModelInstance* m) {
    ASSERT(m);
    ReleaseSets(m);
}

uint32_t MdlEffectKey(const ModelInstance* m) {
    // Packs id 0 into the low byte. For example, ids {9,5,2,0} give 0x00020509.
    return uint32_t(m->effectIds[0]) | uint32_t(m->effectIds[1]) << 8 | uint32_t(m->effectIds[2]) << 16 |
           uint32_t(m->effectIds[3]) << 24;
}

MdlPartCounts MdlGetPartCounts(const ModelGeometry* g) {
    return {g->geosets.Count(), g->emitterCount, g->cloth.Count(), g->boltCount, g->streakGroups};
}

uint32_t MdlPartMaterial(const ModelGeometry* g, uint32_t part) {
    const MdlPartCounts n = MdlGetPartCounts(g);
    // A geoset's material is the low 16 bits of its first head word.
    if (part < n.geosets)
        return g->geosets[part].head[0] & 0xFFFF;
    part -= n.geosets;
    // Each record lies inside its byte array, and the 64-bit product cannot wrap. For example,
    // with 3 geosets part 4 is emitter 1, read at byte 96 when the array holds at least 176 bytes.
    if (part < n.emitters && uint64_t(part + 1) * 88 <= g->emitterBytes.Count())
        return MdlGet32(g->emitterBytes.Data() + 88 * part + 8);
    if (part < n.emitters)
        return kNoMaterial;
    part -= n.emitters;
    if (part < n.cloths)
        return MdlGet32(g->cloth[part] + 8);
    part -= n.cloths;
    if (part < n.bolts && uint64_t(part + 1) * 48 <= g->lightning.Count())
        return MdlGet32(g->lightning.Data() + 48 * part + 4);
    if (part < n.bolts)
        return kNoMaterial;
    part -= n.bolts;
    if (part < n.streaks && uint64_t(part + 1) * 16 <= g->streaks.Count())
        return MdlGet32(g->streaks.Data() + 16 * part);
    return kNoMaterial;
}

// Ids are kept in descending order, with zeros filling the end. Adding an id equal to one already
// held, including 0, does nothing. When the list is full, the smallest id is shifted out.
void MdlAddEffectId(ModelInstance* m, uint32_t id) {
    ASSERT(m && id < 256);
    if (!(m->flags & kMdlBuilt))
        return;
    // The first place whose id is at most the new one (the list descends).
    uint32_t lo = 0, hi = 4;
    // Finds the first place whose id is at most the new one. For example, adding 4 to {9,5,2,0}
    // ends with lo = 2 and gives {9,5,4,2}.
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (m->effectIds[mid] > id)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Reaching 4 means all four ids are larger than the new one, so it is not added.
    if (lo >= 4 || m->effectIds[lo] == id)
        return;
    for (uint32_t i = 3; i > lo; --i)
        m->effectIds[i] = m->effectIds[i - 1];
    m->effectIds[lo] = uint8_t(id);
    // The new key may select another set, so the constants, the tint, the texture transform and
    // the materials are all reapplied from it.
    AcquireOpaque(m);
    MdlApplyEffectConstants(m, m->opaqueSet);
    if (m->flags & kMdlTint)
        MdlApplyTint(m);
    if (m->flags & kMdlTextureTransform)
        MdlApplyTextureTransform(m);
    MdlGiveMaterials(m);
}

void MdlRemoveEffectId(ModelInstance* m, uint32_t id) {
    ASSERT(m && id < 256);
    if (!(m->flags & kMdlBuilt))
        return;
    uint32_t at = 0;
    // The list is scanned in full; an id not held returns without change.
    while (at < 4 && m->effectIds[at] != id)
        ++at;
    if (at == 4)
        return;
    for (; at < 3; ++at)
        m->effectIds[at] = m->effectIds[at + 1];
    // The freed last place takes 0, which keeps the zeros at the end.
    m->effectIds[3] = 0;
    AcquireOpaque(m);
    MdlApplyEffectConstants(m, m->opaqueSet);
    MdlGiveMaterials(m);
}

void MdlSetSlotTexture(ModelInstance* m, uint32_t slot, HGrTexture texture) {
    ASSERT(m && slot <= 5);
    const bool built = (m->flags & kMdlBuilt) != 0;
    // Releasing first lets the old slot texture's sets become unreferenced, so ForgetSlotTexture
    // can destroy them.
    if (built)
        ReleaseSets(m);
    ForgetSlotTexture(m->geometry, m->slotTextures[slot]);
    HandleCloseIfSet(m->slotTextures[slot]);
    // The instance keeps its own reference; the caller still owns the one it passed in.
    m->slotTextures[slot] = texture ? HandleDuplicate(texture) : nullptr;
    if (!built)
        return;
    MdlLoadMaterialTextures(m->geometry, m->flags & kMdlSlotFlag80, m->slotTextures, m->flags);
    AcquireOpaque(m);
    uint32_t scratch = 0;
    // The translucent set's result flags go into scratch, so the instance flags carry only the
    // opaque set's.
    MdlMaterialSetAcquire(m->geometry, kMdlSetTranslucent, m->slotTextures, TransformCount(m), &m->translucentSet,
                          &scratch);
    MdlGiveMaterials(m);
}

void MdlSetColorParam(ModelInstance* m, uint32_t index, const float value[4]) {
    ASSERT(m && value && index <= 3);
    for (int i = 0; i < 4; ++i)
        m->params[index][i] = value[i];
    if (!(m->flags & kMdlBuilt))
        return;
    // A tint takes effect at once; index 3 only marks the part colours for a later update, and
    // indices 1 and 2 are only stored.
    if (index == 0 && (m->flags & kMdlTint))
        MdlApplyTint(m);
    else if (index == 3)
        m->flags |= kMdlPartColoursStale;
}

void MdlApplyTint(ModelInstance* m) {
    ASSERT(m && m->grModel);
    const float* c = m->params[0];
    // Components are read in 0..1 order red, green, blue and packed as opaque ARGB. For example,
    // (1, 0.5, 0) gives 0xFFFF7F00, since 127.5 truncates to 127.
    const uint32_t colour = uint32_t(uint8_t(c[2] * 255.0f)) | uint32_t(uint8_t(c[1] * 255.0f)) << 8 |
                            uint32_t(uint8_t(c[0] * 255.0f)) << 16 | 0xFF000000u;
    const MdlPartCounts n = MdlGetPartCounts(m->geometry);
    for (uint32_t p = 0; p < n.geosets; ++p)
        GrModelSetPartColor(m->grModel, p, colour);
    for (uint32_t p = n.geosets + n.emitters; p < n.geosets + n.emitters + n.cloths; ++p)
        GrModelSetPartColor(m->grModel, p, colour);
}

void MdlApplyTextureTransform(ModelInstance* m) {
    ASSERT(m && m->grModel);
    const ModelGeometry* g = m->geometry;
    // Geometry with generated uv coordinates takes no transform.
    if (g->flags & kMdlGeoGeneratedUv)
        return;
    const uint32_t index = TransformCount(m) + ((g->flags & kMdlGeoFlag04) ? 1 : 0);
    // The matrix is built between a push and a pop, so the texture stack is left as it was found.
    GrTransformPush(kGrTransformTexture);
    GrTransformIdentity(kGrTransformTexture);
    GrTransformTranslate(kGrTransformTexture, Vec3{0.5f, 0.5f, 0.0f});
    GrTransformScale3(kGrTransformTexture, Vec3{0.5f, -0.5f, 1.0f});
    GrModelSetTextureTransform(m->grModel, index);
    GrTransformPop(kGrTransformTexture, 1);
}

void MdlApplyEffectConstants(ModelInstance* m, const MdlMaterialSet* set) {
    ASSERT(m && set && m->opaqueSet && m->grModel);
    const AmetHeader* h = set->effectFile;
    const uint32_t parts = MdlGetPartCounts(m->geometry).Total();
    for (uint32_t p = 0; p < parts; ++p) {
        const uint32_t material = MdlPartMaterial(m->geometry, p);
        // Parts whose material lies past the set, or that have no effect entry, are skipped, and
        // so is every part when the set has no effect file.
        if (material >= set->count || !set->effectEntries[material] || !h)
            continue;
        const uint8_t* entry = set->effectEntries[material];
        const uint32_t n = AmetWord(entry, kAmetEntryParamCount);
        const uint8_t* names = AmetArray(entry, kAmetEntryParamNames);
        const uint8_t* kinds = AmetArray(entry, kAmetEntryParamKinds);
        const uint8_t* values = AmetArray(entry, kAmetEntryParamValues);
        for (uint32_t i = 0; i < n; ++i) {
            // Only parameters of kind 3 become part constants.
            if (AmetWord(kinds, i) != 3)
                continue;
            // The load checked every name and value index against the file.
            const uint32_t id = GrMatConstFind(ConstantName(h, AmetWord(names, i)));
            uint32_t value[4];
            memcpy(value, AmetTarget(&h->constValues) + 16 * AmetWord(values, i), sizeof value);
            GrModelSetPartConstant(m->grModel, p, id, value);
        }
    }
}

void MdlGiveMaterials(ModelInstance* m) {
    ASSERT(m && m->opaqueSet && m->grModel);
    // The translucent set is used only for an untinted instance with alpha below 255, and only
    // when that set exists.
    const MdlMaterialSet* set =
        m->alpha < 255 && !(m->flags & kMdlTint) && m->translucentSet ? m->translucentSet : m->opaqueSet;
    const MdlPartCounts n = MdlGetPartCounts(m->geometry);
    auto give = [&](uint32_t p) {
        const uint32_t material = MdlPartMaterial(m->geometry, p);
        // Every geoset and cloth material must exist in the chosen set.
        ASSERT(material < set->count && set->materials[material]);
        GrModelSetMaterial(m->grModel, p, set->materials[material]);
    };
    for (uint32_t p = 0; p < n.geosets; ++p)
        give(p);
    for (uint32_t p = n.geosets + n.emitters; p < n.geosets + n.emitters + n.cloths; ++p)
        give(p);
}

uint32_t MdlMaterialsReady(const ModelInstance* m) {
    ASSERT(m);
    // Readiness is judged on the opaque set alone.
    return MdlMaterialSetReady(m->geometry, m->opaqueSet);
}
