/*
 * Builds an instance's graphics model from the geometry and model data it shares with other
 * instances. MdlBuildInstance checks that there is something to draw, sets flags driven by the
 * records, binds tracks and makes the shared geosets once per geometry. It checks every part's
 * material, then appends the effect parts after the geoset handles so that handles, materials and
 * colours line up part for part. Material sets, colour, user tag, texture and root transforms,
 * lights, sounds and a permanent attachment follow, and a refusal releases what was made and
 * leaves the placeholder instead.
 */
#include "MdlBuild.h"
#include "EdError.h"
#include "File.h"
#include "GrBuild.h"
#include "GrTransform.h"
#include "Log.h"
#include "MdlAnim.h"
#include "MdlBuildLocal.h"
#include "MdlChunkLocal.h"
#include "MdlDecompBloat.h"
#include "SndApi.h"

// The build of an instance's graphics model from its shared records.

namespace {

constexpr uint32_t kMaxPath = 260;

// The shared geosets of a geometry, made once: level 1 from the record,
// levels 2 and 4 derived from it, or a second handle on the level before
// when the record keeps that level's index list.
void BuildGeosets(ModelGeometry* g) {
    // When level 1 already holds one handle per geoset, an earlier instance made them and this one
    // reuses them; a geometry with no geosets also returns here.
    const uint32_t n = g->geosets.Count();
    if (g->levelGeosets[0].Count() == n)
        return;
    for (Array<HGrGeoset>& level : g->levelGeosets)
        level.Make(n);
    for (uint32_t k = 0; k < n; ++k) {
        const IMdl::CGeoset& r = g->geosets[k];
        HGrGeoset first = GrGeosetCreateEx(r.head[4], r.head[5], const_cast<uint8_t*>(r.vertices), r.head[1],
                                           const_cast<uint16_t*>(r.levels[0]), r.head[6], r.groups, r.head[7],
                                           r.palette, 0);
        g->levelGeosets[0][k] = first;
        for (uint32_t level = 1; level < 3; ++level) {
            HGrGeoset before = g->levelGeosets[level - 1][k];
            // head[1 + level] is the count paired with levels[level], as head[1] is with levels[0]
            // above. A level with the same list pointer and count as the one before shares its
            // geoset through a duplicated handle; otherwise it is derived from level 1, never from
            // the level before. Either way it stays null when its source is null.
            if (r.levels[level] == r.levels[level - 1] && r.head[1 + level] == r.head[level])
                g->levelGeosets[level][k] = before ? HandleDuplicate(before) : nullptr;
            else
                g->levelGeosets[level][k] =
                    first ? GrGeosetCreateDerived(first, r.head[1 + level], const_cast<uint16_t*>(r.levels[level]), 0)
                          : nullptr;
        }
    }
}

// The texture matrix is built while pushed, stored into the model's slot index, then popped so the
// caller's texture matrix is unchanged; without flip the slot gets the identity.
void StoreTextureTransform(HGrModel model, uint32_t index, bool flip) {
    GrTransformPush(kGrTransformTexture);
    GrTransformIdentity(kGrTransformTexture);
    if (flip) {
        GrTransformTranslate(kGrTransformTexture, Vec3{0.5f, 0.5f, 0.0f});
        GrTransformScale3(kGrTransformTexture, Vec3{0.5f, -0.5f, 1.0f});
    }
    GrModelSetTextureTransform(model, index);
    GrTransformPop(kGrTransformTexture, 1);
}

// Truncates toward zero: 1.0 gives 255 and 0.5 gives 127.
uint8_t Byte(float v) { return uint8_t(int32_t(v * 255.0f)); }

// The permanent attachment is created and linked by the sequence code.
void AttachPermanent(ModelInstance* m, uint32_t) { ModelAttachPermanent(m); }

MdlAttachProc s_attach = AttachPermanent;

// Everything the build made, for a placeholder after a refusal and for the
// instance's end.
void ReleaseParts(ModelInstance* m) {
    // Each handle is closed before its list is cleared, and entries left null are skipped.
    for (ModelEmitter& e : m->emitters)
        HandleCloseIfSet(e.cloud);
    m->emitters.Clear();
    for (Array<HHandle>* list : {&m->cloths, &m->lights, &m->bolts, &m->streaks}) {
        for (HHandle h : *list)
            HandleCloseIfSet(h);
        list->Clear();
    }
    m->streakTable.Clear();
}

// The placeholder in place of a model the graphics layer or its own records
// refused: nothing of the failed build stays.
void BuildRefused(ModelInstance* m) {
    ReleaseParts(m);
    MdlReleaseMaterialSets(m);
    // These are exactly the bits MdlBuildInstance sets before any step that can refuse.
    m->flags &= ~(kMdlBuilt | 0x1040000u | 0x40040000u | 0x80040000u);
    // Both refusals come before GrModelCreate, so grModel is still null, as the placeholder
    // requires.
    MdlBuildPlaceholder(m);
}

}  // namespace

bool MdlIsDrawable(const ModelGeometry* g, const ModelData* d) {
    ASSERT(g && d);
    const bool parts = !g->geosets.Empty() || g->emitterCount || !g->cloth.Empty() || g->boltCount ||
                       g->streakGroups;
    return parts && !d->sequences.Empty();
}

void MdlBuildPlaceholder(ModelInstance* m) {
    ASSERT(m && !m->grModel);
    m->flags &= ~kMdlBuilt;
    HGrMaterial white = GrBuildSolidMaterialDefault(0xFFFFFFFF);
    m->grModel = GrBuildCylinderModel(0.0f, 0.0f, 0.0f, 72.0f, 36.0f, 4, white);
    HandleCloseIfSet(white);
}

void MdlSetAttachProc(MdlAttachProc proc) { s_attach = proc ? proc : AttachPermanent; }

void MdlReleaseBuilt(ModelInstance* m) {
    ASSERT(m);
    for (ModelSound& s : m->ambientSounds) {
        SndStop(s.sound, 0);
        HandleCloseIfSet(s.sound);
    }
    m->ambientSounds.Clear();
    ReleaseParts(m);
}

void MdlBuildInstance(ModelInstance* m) {
    ASSERT(m && !m->grModel);
    ModelGeometry* g = m->geometry;
    ModelData* d = m->data;
    // kMdlBuilt is set only after this test, so a placeholder made here is never marked built.
    if (!MdlIsDrawable(g, d)) {
        MdlBuildPlaceholder(m);
        return;
    }

    m->flags |= kMdlBuilt;
    if ((d->flagWord & 0x02) || (g->flagWord & 0x02) || g->lightCount || !g->lightAnims.Empty() ||
        !g->cloth.Empty() || d->transformCount || g->streakRecords)
        m->flags |= 0x1040000;
    if (!d->colours.Empty())
        m->flags |= 0x40040000;
    if (!g->materialsB.Empty())
        m->flags |= 0x80040000;

    MdlBindTracks(g, d);
    BuildGeosets(g);

    // Material indices come from the file: a part naming none is refused
    // here rather than trusted by the material lookup below.
    const MdlPartCounts counts = MdlGetPartCounts(g);
    const uint32_t parts = counts.Total();
    // Indices run over set A and then set B: with 3 A and 2 B materials, 0 to 4 are valid and 3 is
    // the first B material.
    const uint32_t materialCount = g->materialsA.Count() + g->materialsB.Count();
    for (uint32_t p = 0; p < parts; ++p) {
        if (MdlPartMaterial(g, p) >= materialCount) {
            wchar_t shown[kMaxPath];
            ModelDisplayName(g->name ? g->name : L"", shown, kMaxPath);
            LogPrintfA(2, "MdlBuildInstance(): part %u of '%S' names no material", p, shown);
            BuildRefused(m);
            return;
        }
    }

    // Level-1 geoset handles come first and effect parts after them, so entry p is part p for the
    // material and colour arrays built below.
    Array<HHandle> handles(64);
    for (uint32_t p = 0; p < counts.geosets; ++p)
        handles.Add(g->levelGeosets[0][p]);
    if (!MdlBuildEffectParts(m, &handles)) {
        BuildRefused(m);
        return;
    }
    ASSERT(handles.Count() == parts);

    MdlLoadMaterialTextures(g, m->flags & kMdlSlotFlag80, m->slotTextures, m->flags);
    MdlMaterialSetAcquire(g, MdlEffectKey(m), m->slotTextures, d->transformCount, &m->opaqueSet, &m->flags);
    uint32_t scratch = 0;
    // Only the opaque set's call may change m->flags; the translucent set's flag output goes to
    // scratch and is dropped.
    MdlMaterialSetAcquire(g, kMdlSetTranslucent, m->slotTextures, d->transformCount, &m->translucentSet, &scratch);

    Array<HGrMaterial> materials;
    Array<uint32_t> colours;
    const float* c = m->params[3];
    // One colour serves every part: alpha in the top byte, then the bytes of params[3][0], [1] and
    // [2]. For example, params {1, 0.5, 0} with alpha 255 give 0xFFFF7F00.
    const uint32_t colour = uint32_t(Byte(c[2])) | uint32_t(Byte(c[1])) << 8 | uint32_t(Byte(c[0])) << 16 |
                            (m->alpha & 0xFF) << 24;
    for (uint32_t p = 0; p < parts; ++p) {
        const uint32_t material = MdlPartMaterial(g, p);
        ASSERT(material < m->opaqueSet->count && m->opaqueSet->materials[material]);
        materials.Add(m->opaqueSet->materials[material]);
        colours.Add(colour);
    }
    ASSERT(materials.Count() == parts);
    m->grModel = GrModelCreate(parts, handles.Data(), materials.Data(), nullptr, colours.Data());
    if (m->alpha != 255)
        MdlGiveMaterials(m);
    m->flags2 |= 1;
    if (m->flags & kMdlTexturesReady)
        m->flags2 |= 0x20;

    const wchar_t* name = g->name ? g->name : L"";
    // The top nibble marks the tag: F with the name's file id below it, or E alone for an unnamed
    // geometry; an id of 0x123 gives 0xF0000123.
    GrModelSetUserTag(m->grModel, name[0] ? (FileNameToId(name) | 0xF0000000u) : 0xE0000000u);

    // Texture transform slots follow the data's own transforms. With transformCount 5 and both
    // flags, the plain one takes slot 5 and the flipped one slot 6; with only the generated-UV
    // flag, the flipped one takes slot 5.
    uint32_t index = d->transformCount;
    if (g->flags & kMdlGeoFlag04)
        StoreTextureTransform(m->grModel, index++, false);
    if (g->flags & kMdlGeoGeneratedUv)
        StoreTextureTransform(m->grModel, index, true);

    // Parts on the model itself start where the model is.
    if (g->flags & kMdlGeoRootBone) {
        // The world matrix is the identity while both slots are stored, then popped so the
        // caller's world matrix is kept.
        GrTransformPush(kGrTransformWorld);
        GrTransformIdentity(kGrTransformWorld);
        GrModelSetTransform(m->grModel, MdlDefaultBone(g));
        GrModelSetTransform(m->grModel, 0);
        GrTransformPop(kGrTransformWorld, 1);
    }

    MdlBuildLights(m);
    MdlStartAmbientSounds(m);

    if (m->flags & kMdlTint)
        MdlApplyTint(m);
    if (m->flags & kMdlTextureTransform)
        MdlApplyTextureTransform(m);
    MdlApplyEffectConstants(m, m->opaqueSet);

    // A permanent attachment: the last key, at the end of all time.
    if (d->attachmentCount && MdlGet32(d->attachments.Data() + 4 * (d->attachmentCount - 1)) == 0x7FFFFFFFu)
        s_attach(m, d->attachmentCount - 1);
}
