/*
 * Tests the per-instance side of model materials: a new instance's record, its sorted effect ids
 * and the key they form, tint and texture-transform re-application, slot textures, translucent
 * drawing, effect constants and the material wait. InstanceGeometry reads a two-geoset working
 * chunk and owns the strings its geometry points at. The fixture's Built follows the build's
 * order: it loads slot textures, acquires the opaque set under the instance's effect key and then
 * the translucent set, and makes a graphics model with one part per geoset drawn with the opaque
 * set's materials. Tests act on that instance and read results back through the graphics model's
 * parts; TearDown closes the geosets and purges every set.
 */
#include "File.h"
#include "GrBuild.h"
#include "GrGeoset.h"
#include "GrMatConst.h"
#include "GrModelLocal.h"
#include "MdlFileWriter.h"
#include "MdlInstance.h"
#include "MdlTexTestSupport.h"
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// A one-triangle geoset drawn with the given material index: level 0 lists vertices 0, 1 and 2,
// the vertex and record bytes are all zero, and its single group and palette entry are both 0.
MdlWorkingGeoset Triangle(uint32_t material) {
    MdlWorkingGeoset g;
    g.material = material;
    g.levels[0] = {0, 1, 2};
    g.vertexCount = 3;
    g.modelCode = 0x0017;  // position, group, normal, one set
    g.vertices.assign(3 * 36, 0);
    g.groups = {0};
    g.palette = {0};
    g.records.assign(12, 0);
    return g;
}

// Two geosets: the first drawn with stage material 0, the second with
// binary material 1 (archive file 0x4001).
struct InstanceGeometry {
    ModelGeometry g;
    ModelData d;
    std::wstring name;
    // names and materialName back g.materialFiles: the one string is the name FileIdToName writes
    // for file 0x4001.
    const wchar_t* names[1] = {};
    wchar_t materialName[4] = {};

    // g.name points into the name member, so g must not be used after this object is gone.
    explicit InstanceGeometry(std::wstring modelName, uint32_t extraFlags = 0) : name(std::move(modelName)) {
        MdlWorkingGeometry w;
        w.shipped.flags = kMdlGeoGeosets;
        MdlMaterialA a;
        a.stageCount = 1;
        w.shipped.materialsA = {a};
        w.shipped.stagesA = {MdlStageA()};
        MdlMaterialB b;
        w.shipped.materialsB = {b};
        w.geosetCount = 2;
        w.shipped.geosets.Add(MdlWorkingGeosetBytes(Triangle(0))).Add(MdlWorkingGeosetBytes(Triangle(1)));
        MdlBytes chunk = MdlWorkingGeometryBytes(w);
        g.textures.count = 1;
        // The read runs with a texture count of one, and the list is emptied right after; the
        // drawn texture comes from builtTextures instead.
        EXPECT_EQ(0, ModelReadGeometry(&g, chunk.bytes.data(), chunk.Size()));
        g.textures = {};
        g.builtTextures.Make(1);
        g.builtTextures[0] = GrBuildSolidTextureDefault(0xFF808080);
        g.name = name.c_str();
        // ORed into whatever flags the read set; extraFlags lets a test add geometry flags such as
        // kMdlGeoFlag04 or kMdlGeoGeneratedUv.
        g.flags |= kMdlGeoDiskPath | extraFlags;
        FileIdToName(0x4001, materialName);
        names[0] = materialName;
        g.materialFiles.count = 1;
        g.materialFiles.strings = names;
    }
    ~InstanceGeometry() {
        // The material file strings live in this object, so they are detached before
        // ModelGeometryDestroy runs over g.
        g.materialFiles = {};
        ModelGeometryDestroy(&g);
    }
};

class MdlTexInstance : public MdlTexTest {
protected:
    MdlTexInstance() : MdlTexTest(L"MdlTexInstance") {}
    // Graphics geosets made by Built, one per part, kept open until TearDown closes them.
    std::vector<HHandle> geosets;

    void TearDown() override {
        for (HHandle h : geosets)
            HandleClose(h);
        geosets.clear();
        // Sets acquired by Built are purged after the geosets close and before the base teardown,
        // so no set outlives its test.
        MdlMaterialSetPurgeAll();
        MdlTexTest::TearDown();
    }
    // An instance made as the build makes one: its sets, then a graphics
    // model with a part per geoset.
    std::unique_ptr<ModelInstance> Built(InstanceGeometry* geo, uint32_t creationFlags = 0x20) {
        const float at[3] = {0, 0, 0};
        auto m = std::make_unique<ModelInstance>(&geo->g, &geo->d, at, creationFlags);
        // Marks the instance built; without this flag adding an effect id leaves the key at 0 and
        // acquires no set, as EffectIdsWaitForTheBuild checks.
        m->flags |= kMdlBuilt;
        MdlLoadMaterialTextures(&geo->g, 0, m->slotTextures, m->flags);
        // The opaque set may write its result flags into m->flags; the translucent set writes into
        // scratch, which is why its result flag never reaches the instance.
        MdlMaterialSetAcquire(&geo->g, MdlEffectKey(m.get()), m->slotTextures, 0, &m->opaqueSet, &m->flags);
        uint32_t scratch = 0;
        MdlMaterialSetAcquire(&geo->g, kMdlSetTranslucent, m->slotTextures, 0, &m->translucentSet, &scratch);
        static const Vec3 kCorners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        uint16_t indices[3] = {0, 1, 2};
        HHandle parts[2];
        HGrMaterial materials[2];
        for (int i = 0; i < 2; ++i) {
            // Both parts are the same three-corner triangle; the cast only meets the create call's
            // non-const parameter.
            parts[i] = GrGeosetCreate(3, GR_FVF_POSITION, const_cast<Vec3*>(kCorners), 3, indices, 0);
            geosets.push_back(parts[i]);
            // Part i draws with the opaque set's material i, one per geoset.
            materials[i] = m->opaqueSet->materials[i];
        }
        m->grModel = GrModelCreate(2, parts, materials, nullptr, nullptr);
        return m;
    }
    static GrModel* Gr(const ModelInstance* m) { return GrModelFromHandle(m->grModel); }
    // The four effect id bytes in stored order, for comparing with a literal list.
    static std::vector<uint8_t> Ids(const ModelInstance* m) {
        return std::vector<uint8_t>(m->effectIds, m->effectIds + 4);
    }
    // The part's four colour bytes read as one little-endian word, so bytes blue, green, red,
    // alpha come out as 0xAARRGGBB.
    static uint32_t Colour(const ModelInstance* m, uint32_t part) {
        uint32_t c;
        memcpy(&c, Gr(m)->parts[part].colour, 4);
        return c;
    }
};

TEST_F(MdlTexInstance, TheRecordStartsWithItsInitialValues) {
    InstanceGeometry geo(Path(L"Models\\M.mdl"));
    const float at[3] = {1, 2, 3};
    ModelInstance m(&geo.g, &geo.d, at, 0x1001);
    EXPECT_EQ(0, m.RefCount());
    EXPECT_EQ(3.0f, m.position[2]);
    EXPECT_EQ(1.0f, m.forward[1]);
    EXPECT_EQ(-1.0f, m.up[2]);
    EXPECT_EQ(1.0f, m.scale);
    EXPECT_TRUE(std::isinf(m.impostorDistSq) && m.impostorDistSq > 0);
    // The constructor ORs its own bits 0x04020000 into the creation flags 0x1001.
    EXPECT_EQ(0x1001u | 0x04020000u, m.flags);
    EXPECT_EQ(0u, m.flags2);
    EXPECT_EQ(0xFFFFFFFFu, m.visibleTracks);
    EXPECT_EQ(255u, m.targetAlpha);
    EXPECT_EQ(255u, m.alpha);
    EXPECT_EQ(12u, m.deformers.step);
    EXPECT_EQ(16u, m.sounds.step);
    EXPECT_EQ(32u, m.soundParams.step);
    EXPECT_EQ(16u, m.ambientSounds.step);
    // A new instance holds this colour in params[3] while params[0] starts at zero.
    const float colour[4] = {0.4f, 0.4f, 0.5f, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(colour[i], m.params[3][i]);
    EXPECT_EQ(0.0f, m.params[0][0]);
    EXPECT_EQ(0u, MdlEffectKey(&m));
}

TEST_F(MdlTexInstance, EffectIdsStaySortedAndFormTheKey) {
    InstanceGeometry geo(Path(L"Models\\M.mdl"));
    auto m = Built(&geo);
    for (uint32_t id : {9u, 5u, 7u})
        MdlAddEffectId(m.get(), id);
    // Ids are kept in descending order with zeros after; the key packs them low byte first, so {9,
    // 7, 5, 0} gives 0x00050709.
    EXPECT_EQ((std::vector<uint8_t>{9, 7, 5, 0}), Ids(m.get()));
    EXPECT_EQ(0x00050709u, MdlEffectKey(m.get()));
    // Each add re-acquires the opaque set under the new key.
    EXPECT_EQ(0x00050709u, m->opaqueSet->key);

    MdlRemoveEffectId(m.get(), 7);
    // Removal shifts the smaller ids up and refills with 0: {9, 7, 5, 0} less 7 gives {9, 5, 0,
    // 0}, key 0x00000509.
    EXPECT_EQ((std::vector<uint8_t>{9, 5, 0, 0}), Ids(m.get()));
    EXPECT_EQ(0x00000509u, m->opaqueSet->key);
    MdlAddEffectId(m.get(), 7);

    MdlAddEffectId(m.get(), 3);
    MdlAddEffectId(m.get(), 8);
    // With all four slots full, adding 8 to {9, 7, 5, 3} drops the smallest id, 3, to keep the
    // order.
    EXPECT_EQ((std::vector<uint8_t>{9, 8, 7, 5}), Ids(m.get()));
    // A present id and one below all four change nothing, not even the set.
    const MdlMaterialSet* set = m->opaqueSet;
    for (uint32_t id : {2u, 8u, 9u, 5u}) {
        SCOPED_TRACE(id);
        MdlAddEffectId(m.get(), id);
        EXPECT_EQ((std::vector<uint8_t>{9, 8, 7, 5}), Ids(m.get()));
        EXPECT_EQ(set, m->opaqueSet);
        // Still one reference: a no-op add neither releases nor re-acquires the set.
        EXPECT_EQ(1u, set->refCount);
    }
    // Removing an id that is not there changes nothing either.
    MdlRemoveEffectId(m.get(), 4);
    EXPECT_EQ(set, m->opaqueSet);
}

TEST_F(MdlTexInstance, EffectIdsWaitForTheBuild) {
    InstanceGeometry geo(Path(L"Models\\M.mdl"));
    const float at[3] = {0, 0, 0};
    ModelInstance m(&geo.g, &geo.d, at, 0);
    // Without kMdlBuilt the id is not taken: the key stays 0 and no opaque set is acquired.
    MdlAddEffectId(&m, 9);
    EXPECT_EQ(0u, MdlEffectKey(&m));
    EXPECT_EQ(nullptr, m.opaqueSet);
}

TEST_F(MdlTexInstance, AddingReappliesTintAndTransformRemovingDoesNot) {
    InstanceGeometry geo(Path(L"Models\\M.mdl"));
    auto m = Built(&geo, 0x20 | kMdlTint);
    m->flags |= kMdlTextureTransform;
    m->params[0][0] = 1.0f;  // red
    // With kMdlTint and kMdlTextureTransform set, adding an id re-applies both: part 0 turns red
    // and one transform is written.
    MdlAddEffectId(m.get(), 9);
    EXPECT_EQ(0xFFFF0000u, Colour(m.get(), 0));
    EXPECT_EQ(1u, Gr(m.get())->textureTransforms.Count());
    m->params[0][0] = 0.0f;
    m->params[0][2] = 1.0f;  // blue, not applied
    geo.d.transformCount = 1;  // a re-applied transform would land at index 1
    // Removal re-applies neither: the colour stays red though params[0] now says blue, and the
    // count stays 1.
    MdlRemoveEffectId(m.get(), 9);
    EXPECT_EQ(0xFFFF0000u, Colour(m.get(), 0));
    EXPECT_EQ(1u, Gr(m.get())->textureTransforms.Count());
    // The next add picks up blue and writes a second transform, at index 1.
    MdlAddEffectId(m.get(), 4);
    EXPECT_EQ(0xFF0000FFu, Colour(m.get(), 0));
    EXPECT_EQ(2u, Gr(m.get())->textureTransforms.Count());
    // Reset before InstanceGeometry is destroyed, as the transform test does after each case.
    geo.d.transformCount = 0;
}

TEST_F(MdlTexInstance, TintColoursGeosetAndClothPartsFromParameterZero) {
    InstanceGeometry geo(Path(L"Models\\M.mdl"));
    auto m = Built(&geo);
    const float colour[4] = {1.0f, 0.5f, 0.25f, 0.0f};
    MdlSetColorParam(m.get(), 0, colour);  // no tint flag: stored only
    EXPECT_EQ(0xFFFFFFFFu, Colour(m.get(), 0));
    EXPECT_EQ(0.25f, m->params[0][2]);
    // Applies parameter 0 to every part, each channel scaled to 255 and truncated: 1.0 to 255, 0.5
    // to 127, 0.25 to 63, while alpha comes out 255 though the parameter's is 0.
    MdlApplyTint(m.get());
    // Bytes blue, green, red, alpha: 63, 127, 255, 255.
    for (uint32_t part : {0u, 1u})
        EXPECT_EQ(0xFFFF7F3Fu, Colour(m.get(), part));
    // With kMdlTint set, MdlSetColorParam on index 0 applies at once, here seen on the second
    // part.
    m->flags |= kMdlTint;
    const float green[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    MdlSetColorParam(m.get(), 0, green);
    EXPECT_EQ(0xFF00FF00u, Colour(m.get(), 1));
}

TEST_F(MdlTexInstance, ColourParameters) {
    InstanceGeometry geo(Path(L"Models\\M.mdl"));
    auto m = Built(&geo, 0x20 | kMdlTint);
    const float v[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // Indices 1 and 2 are stored only: no stale mark and no part colour change, even with kMdlTint
    // set.
    for (uint32_t index : {1u, 2u}) {
        MdlSetColorParam(m.get(), index, v);
        EXPECT_EQ(0.4f, m->params[index][3]);
        EXPECT_EQ(0u, m->flags & kMdlPartColoursStale);
        EXPECT_EQ(0xFFFFFFFFu, Colour(m.get(), 0));
    }
    // Index 3, the slot that holds the default colour in a new instance, marks the part colours
    // stale instead of writing them.
    MdlSetColorParam(m.get(), 3, v);
    EXPECT_EQ(kMdlPartColoursStale, m->flags & kMdlPartColoursStale);
    EXPECT_EQ(0.1f, m->params[3][0]);
}

TEST_F(MdlTexInstance, TextureTransformMapsMinusOneToOneOntoZeroToOne) {
    static const struct {
        uint32_t geometryFlags, transforms, index;
    } kCases[] = {{0, 0, 0}, {kMdlGeoFlag04, 0, 1}, {0, 3, 3}, {kMdlGeoFlag04, 3, 4}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.geometryFlags << " " << c.transforms);
        InstanceGeometry geo(Path(L"Models\\M.mdl"), c.geometryFlags);
        geo.d.transformCount = c.transforms;
        auto m = Built(&geo);
        MdlApplyTextureTransform(m.get());
        // The list ends at the written transform, so its count is the index plus one.
        ASSERT_EQ(c.index + 1, Gr(m.get())->textureTransforms.Count());
        const GrXform& x = Gr(m.get())->textureTransforms[c.index];
        // The rows give u' = 0.5u + 0.5 and v' = -0.5v + 0.5: u from -1 to 1 maps onto 0 to 1, and
        // v does too but flipped.
        static const float kRows[3][4] = {{0.5f, 0, 0, 0.5f}, {0, -0.5f, 0, 0.5f}, {0, 0, 1, 0}};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(kRows[r][k], x.m[r][k]) << r << "," << k;
        geo.d.transformCount = 0;
    }
    // With generated coordinates no transform is written at all.
    InstanceGeometry generated(Path(L"Models\\M.mdl"), kMdlGeoGeneratedUv);
    auto m = Built(&generated);
    MdlApplyTextureTransform(m.get());
    EXPECT_EQ(0u, Gr(m.get())->textureTransforms.Count());
}

TEST_F(MdlTexInstance, SlotTextureGivesTheInstanceASetOfItsOwn) {
    InstanceGeometry geo(Path(L"Models\\M.mdl"));
    auto a = Built(&geo);
    auto b = Built(&geo);
    ASSERT_EQ(a->opaqueSet, b->opaqueSet);
    MdlMaterialSet* shared = a->opaqueSet;
    HGrTexture dye = GrBuildSolidTextureDefault(0xFF00FF00);
    // The slot takes a copy of the texture (a new handle with the same data id), and a moves to a
    // set of its own while b keeps the shared one, now held once.
    MdlSetSlotTexture(a.get(), 1, dye);
    EXPECT_NE(dye, a->slotTextures[1]);
    EXPECT_EQ(GrTextureGetDataId(dye), GrTextureGetDataId(a->slotTextures[1]));
    EXPECT_NE(shared, a->opaqueSet);
    EXPECT_EQ(shared, b->opaqueSet);
    EXPECT_EQ(1u, shared->refCount);
    EXPECT_EQ(a->slotTextures[1], a->opaqueSet->slots[1]);
    EXPECT_EQ(a->slotTextures[1], a->translucentSet->slots[1]);
    // The translucent set's result flag never reaches the instance.
    EXPECT_EQ(0u, a->flags & kMdlSetIsTranslucent);
    EXPECT_EQ(Gr(a.get())->parts[0].material ? 1 : 0, 1);
    // Only the caller's handle closes here; a->slotTextures[1] is a different handle.
    HandleClose(dye);

    // Back to none: the sets that named the closed copy are gone, so that
    // its handle cannot match a set by mistake once it is reused.
    MdlMaterialSet* dyed = a->opaqueSet;
    MdlSetSlotTexture(a.get(), 1, nullptr);
    EXPECT_EQ(nullptr, a->slotTextures[1]);
    EXPECT_EQ(shared, a->opaqueSet);
    // A count of 2 shows a has re-acquired the shared set.
    EXPECT_EQ(2u, shared->refCount);
    bool found = false;
    // Walks every set on the geometry's list looking for the dyed one.
    for (auto* s = ListFirstAs<MdlMaterialSet>(&geo.g.materialSets); s; s = ListNextAs(&geo.g.materialSets, s))
        found |= s == dyed;
    EXPECT_FALSE(found);
}

TEST_F(MdlTexInstance, TranslucentInstancesDrawWithTheTranslucentSetUnlessTinted) {
    InstanceGeometry geo(Path(L"Models\\M.mdl"));
    auto m = Built(&geo);
    // Below full alpha the part draws with the translucent set's material; kMdlTint overrides that
    // and gives the opaque set's.
    m->alpha = 128;
    MdlGiveMaterials(m.get());
    EXPECT_EQ(Object(m->translucentSet->materials[0]), Object(Gr(m.get())->parts[0].material));
    m->flags |= kMdlTint;
    MdlGiveMaterials(m.get());
    EXPECT_EQ(Object(m->opaqueSet->materials[0]), Object(Gr(m.get())->parts[0].material));
}

TEST_F(MdlTexInstance, EffectConstantsFromTheEntryOfEachPartsMaterial) {
    AmetFile f;
    f.byId = true;
    // One by-id effect, 0x20, whose table maps material file 0x4001 to an entry naming 0x5001.
    f.effects = {{0x20, 0, {}}};
    f.materialIds = {0x4001};
    AmetEntry e;
    e.materialId = 0x5001;
    // Read against the checks below, each param gives a constant name index, a kind and a value
    // index: the two of kind 3 give mdlTestB the values 9 to 12 and mdlTestA 5 to 8, and the kind
    // 4 one is not applied.
    e.params = {{1, 3, 2}, {0, 4, 0}, {0, 3, 1}};
    f.entries = {{e}};
    f.constNames = {"mdlTestA", "mdlTestB"};
    f.constValues = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    std::wstring path = Path(L"fx.amet");
    std::string bytes = AmetWrite(f);
    std::ofstream(path.c_str(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    // Loaded into slot 0 and read back as the path table; the assert stops the test if the file
    // did not load.
    ModelEffectsLoad(0, path.c_str());
    ASSERT_TRUE(MdlEffectTableGet(kMdlEffectTableByPath)->header);

    InstanceGeometry geo(Path(L"Models\\M.mdl"));
    auto m = Built(&geo);
    MdlAddEffectId(m.get(), 0x20);
    // The entry for material 1, the binary material whose file is 0x4001.
    ASSERT_TRUE(m->opaqueSet->effectEntries[1]);
    // The stage material's part has no entry; the binary material's gets
    // the two constants of kind 3.
    EXPECT_TRUE(Gr(m.get())->parts[0].constants.Empty());
    const Array<GrModelConstant>& got = Gr(m.get())->parts[1].constants;
    ASSERT_EQ(2u, got.Count());
    const uint32_t b = GrMatConstFind("mdlTestB"), a = GrMatConstFind("mdlTestA");
    auto bits = [](float x) {
        uint32_t v;
        memcpy(&v, &x, 4);
        return v;
    };
    // Values are stored as the floats' bit patterns, so each is compared through bits.
    for (const GrModelConstant& c : got) {
        SCOPED_TRACE(c.index);
        ASSERT_TRUE(c.index == a || c.index == b);
        const float first = c.index == b ? 9.0f : 5.0f;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(bits(first + float(k)), c.values[k]);
    }
}

TEST_F(MdlTexInstance, MaterialsReadyAtOnceWhileWaitsAreSkipped) {
    InstanceGeometry geo(Path(L"Models\\M.mdl"));
    auto m = Built(&geo);
    // Not even the set is looked at.
    MdlMaterialSet* held = m->opaqueSet;
    m->opaqueSet = nullptr;
    // While the skip is pushed, readiness answers 1 without touching opaqueSet, which is nulled to
    // show it; the skip is popped and the set restored before teardown.
    ModelPushSkipMaterialWait(1);
    EXPECT_EQ(1u, MdlMaterialsReady(m.get()));
    ModelPushSkipMaterialWait(0);
    m->opaqueSet = held;
}

}  // namespace
