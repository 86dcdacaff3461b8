/*
 * Tests how MdlBuildInstance turns a model instance into a drawable GrModel. BuildModel writes
 * working geosets to bytes and reads them back through ModelReadGeometry. It then swaps the
 * texture table for one built solid grey texture and, unless told otherwise, gives the model data
 * one empty sequence. Each test makes an instance over that geometry and data, builds it, and
 * inspects the GrModel's parts, materials, colours, tag and texture transforms. The instance holds
 * pointers into BuildModel, so the BuildModel must be declared first and outlive it.
 */
#include "File.h"
#include "GrBuild.h"
#include "GrGeosetLocal.h"
#include "GrModelLocal.h"
#include "MdlBuild.h"
#include "MdlFileWriter.h"
#include "MdlTexTestSupport.h"
#include <memory>
#include <vector>

namespace {

// One geoset of four zeroed vertices, 4 × 36 = 144 bytes, and two triangles at level 0 only; every
// index is below vertexCount. The material index must be below the number of geosets passed to
// BuildModel, since that is how many materials it writes.
MdlWorkingGeoset Geoset(uint32_t material) {
    MdlWorkingGeoset g;
    g.material = material;
    g.levels[0] = {0, 1, 2, 2, 1, 3};
    g.vertexCount = 4;
    g.modelCode = 0x0017;  // position, group, normal, one set
    g.vertices.assign(4 * 36, 0);
    g.groups = {1};
    g.palette = {0};
    return g;
}

// A geometry of the geosets given (each on its own stage material) and a
// model data with one sequence unless told.
struct BuildModel {
    ModelGeometry g;
    ModelData d;
    std::wstring name;

    BuildModel(std::wstring modelName, const std::vector<MdlWorkingGeoset>& geosets, bool sequence = true,
               uint32_t geometryFlags = 0)
        : name(std::move(modelName)) {
        MdlWorkingGeometry w;
        // The geosets flag is set only when there is at least one geoset, so an empty list gives a
        // geometry with nothing to draw.
        w.shipped.flags = geosets.empty() ? 0u : uint32_t(kMdlGeoGeosets);
        MdlMaterialA a;
        a.stageCount = 1;
        // Each geoset adds one single-stage material and a default stage, so there are as many
        // materials as geosets.
        for (size_t i = 0; i < geosets.size(); ++i) {
            w.shipped.materialsA.push_back(a);
            w.shipped.stagesA.push_back(MdlStageA());
            w.shipped.geosets.Add(MdlWorkingGeosetBytes(geosets[i]));
        }
        w.geosetCount = uint32_t(geosets.size());
        MdlBytes chunk = MdlWorkingGeometryBytes(w);
        // The reader is given a texture count of one; the table is then cleared and replaced by a
        // single built solid 0xFF808080 texture.
        g.textures.count = 1;
        EXPECT_EQ(0, ModelReadGeometry(&g, chunk.bytes.data(), chunk.Size()));
        g.textures = {};
        g.builtTextures.Make(1);
        g.builtTextures[0] = GrBuildSolidTextureDefault(0xFF808080);
        g.name = name.c_str();
        // kMdlGeoDiskPath is added only when the name does not convert to a file id, which feeds
        // the tag checked in UserTagCarriesTheFileId.
        g.flags |= geometryFlags | (FileNameToId(g.name) ? 0u : uint32_t(kMdlGeoDiskPath));
        if (sequence) {
            d.sequences.Make(1);
            d.sequences[0] = {};
        }
    }
    ~BuildModel() { ModelGeometryDestroy(&g); }
    // Creation flags default to 0x20, and the instance is placed at the origin.
    std::unique_ptr<ModelInstance> Instance(uint32_t creationFlags = 0x20) {
        const float at[3] = {0, 0, 0};
        return std::make_unique<ModelInstance>(&g, &d, at, creationFlags);
    }
};

class MdlBuild : public MdlTexTest {
protected:
    MdlBuild() : MdlTexTest(L"MdlBuild") {}
    // Material sets are purged before the base fixture tears down.
    void TearDown() override {
        MdlMaterialSetPurgeAll();
        MdlTexTest::TearDown();
    }
    static GrModel* Gr(const ModelInstance* m) { return GrModelFromHandle(m->grModel); }
};

TEST_F(MdlBuild, GeosetsWithoutASequenceGiveTheWhitePlaceholder) {
    BuildModel model(Path(L"Models\\M.mdl"), {Geoset(0)}, false);
    auto m = model.Instance();
    // With no sequence, the build falls back to a single placeholder part and does not set
    // kMdlBuilt.
    MdlBuildInstance(m.get());
    ASSERT_TRUE(m->grModel);
    EXPECT_EQ(0u, m->flags & kMdlBuilt);
    EXPECT_EQ(nullptr, m->opaqueSet);
    ASSERT_EQ(1u, Gr(m.get())->parts.Count());
    // The four-sided shape of radius 36, 72 high, from the shape builder.
    HGrMaterial white = GrBuildSolidMaterialDefault(0xFFFFFFFF);
    // A reference cylinder whose vertex count the placeholder's geoset must match.
    HGrModel shape = GrBuildCylinderModel(0.0f, 0.0f, 0.0f, 72.0f, 36.0f, 4, white);
    GrModel* want = GrModelFromHandle(shape);
    // A material of one white texture.
    GrMaterialInfo info{};
    GrMaterialGetInfo(Gr(m.get())->parts[0].material, &info);
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    // The part material's texture ids are read through the device callbacks. The first texture is
    // blitted into 16 ARGB texels so its colour can be checked.
    GrDdiGetCallbacks()->materialGetTextureIds(info.textureSetId, &count, &ids);
    ASSERT_EQ(1u, count);
    uint32_t texels[16] = {};
    GrDdiGetCallbacks()->textureBlt(ids[0], texels, IMG_FORMAT_ARGB_8888, 16, 0);
    EXPECT_EQ(0xFFFFFFFFu, texels[0]);
    EXPECT_EQ(want->parts[0].geoset->data->vertexCount, Gr(m.get())->parts[0].geoset->data->vertexCount);
    // Both comparison handles are closed here because the test made them itself.
    HandleClose(shape);
    HandleClose(white);
}

TEST_F(MdlBuild, NothingToDrawGivesThePlaceholder) {
    BuildModel model(Path(L"Models\\M.mdl"), {}, true);
    auto m = model.Instance();
    // With sequences present but no geosets, the model is still not drawable and gets the
    // placeholder.
    EXPECT_FALSE(MdlIsDrawable(&model.g, &model.d));
    MdlBuildInstance(m.get());
    EXPECT_EQ(0u, m->flags & kMdlBuilt);
    EXPECT_EQ(1u, Gr(m.get())->parts.Count());
}

TEST_F(MdlBuild, LevelsWithTheSameIndexListShareTheGeoset) {
    MdlWorkingGeoset same = Geoset(0), other = Geoset(1);
    other.levels[2] = {0, 1, 2};  // level 4 of its own; level 2 as level 1
    BuildModel model(Path(L"Models\\M.mdl"), {same, other});
    auto m = model.Instance();
    MdlBuildInstance(m.get());
    // levelGeosets[0], [1] and [2] hold the geosets for levels 1, 2 and 4. Each has one entry per
    // geoset record.
    ASSERT_EQ(2u, model.g.levelGeosets[0].Count());
    for (uint32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        HGrGeoset l1 = model.g.levelGeosets[0][k], l2 = model.g.levelGeosets[1][k], l4 = model.g.levelGeosets[2][k];
        ASSERT_TRUE(l1 && l2 && l4);
        EXPECT_NE(l1, l2);  // a handle of its own on the same geoset
        EXPECT_EQ(GrGeosetFromHandle(l1), GrGeosetFromHandle(l2));
        // Record 0 has only a level-0 list, so all its levels share one geoset. Record 1 has its
        // own level-4 list of three indices.
        if (k == 0)
            EXPECT_EQ(GrGeosetFromHandle(l1), GrGeosetFromHandle(l4));
        else
            EXPECT_NE(GrGeosetFromHandle(l1), GrGeosetFromHandle(l4));
    }
    EXPECT_EQ(3u, GrGeosetFromHandle(model.g.levelGeosets[2][1])->data->indices.Count());
    // Built once per geometry.
    HGrGeoset first = model.g.levelGeosets[0][0];
    // A second instance of the same geometry reuses the stored level geosets rather than
    // rebuilding them.
    auto again = model.Instance();
    MdlBuildInstance(again.get());
    EXPECT_EQ(first, model.g.levelGeosets[0][0]);
}

TEST_F(MdlBuild, PartsMaterialsColoursAndState) {
    // The records use materials 1 and 0, so part 0 should carry the opaque set's material 1 and
    // part 1 its material 0.
    BuildModel model(Path(L"Models\\M.mdl"), {Geoset(1), Geoset(0)});
    auto m = model.Instance(0x20);
    MdlBuildInstance(m.get());
    EXPECT_EQ(kMdlBuilt, m->flags & kMdlBuilt);
    EXPECT_EQ(0x21u, m->flags2);
    ASSERT_EQ(2u, Gr(m.get())->parts.Count());
    // Each part the opaque set's material of its record's index.
    EXPECT_EQ(Object(m->opaqueSet->materials[1]), Object(Gr(m.get())->parts[0].material));
    EXPECT_EQ(Object(m->opaqueSet->materials[0]), Object(Gr(m.get())->parts[1].material));
    EXPECT_EQ(kMdlSetTranslucent, m->translucentSet->key);
    EXPECT_EQ(0u, m->flags & kMdlSetIsTranslucent);
    // The model colour (0.4, 0.4, 0.5) as bytes blue, green, red, alpha.
    const uint8_t want[4] = {127, 102, 102, 255};
    for (uint32_t p = 0; p < 2; ++p)
        EXPECT_EQ(0, memcmp(want, Gr(m.get())->parts[p].colour, 4)) << p;
    // A path name that is not a file id gives a tag with zero low bits.
    EXPECT_EQ(0xF0000000u, Gr(m.get())->tag);
}

TEST_F(MdlBuild, UserTagCarriesTheFileId) {
    wchar_t id[4];
    FileIdToName(0x4321, id);
    static const struct {
        const wchar_t* name;
        uint32_t tag;
    } kCases[] = {{id, 0xF0004321}, {L"", 0xE0000000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.tag);
        BuildModel model(c.name, {Geoset(0)});
        auto m = model.Instance();
        MdlBuildInstance(m.get());
        EXPECT_EQ(c.tag, Gr(m.get())->tag);
    }
}

TEST_F(MdlBuild, AnInstanceBelowFullOpacityDrawsWithTheTranslucentSet) {
    BuildModel model(Path(L"Models\\M.mdl"), {Geoset(0)});
    auto m = model.Instance();
    // An alpha of 100 switches the part to the translucent set and puts 100 in its colour's alpha
    // byte.
    m->alpha = 100;
    MdlBuildInstance(m.get());
    EXPECT_EQ(Object(m->translucentSet->materials[0]), Object(Gr(m.get())->parts[0].material));
    EXPECT_EQ(100, Gr(m.get())->parts[0].colour[3]);
    // With kMdlTint in the creation flags, the opaque set is used even though alpha is below full.
    auto tinted = model.Instance(0x20 | kMdlTint);
    tinted->alpha = 100;
    MdlBuildInstance(tinted.get());
    EXPECT_EQ(Object(tinted->opaqueSet->materials[0]), Object(Gr(tinted.get())->parts[0].material));
}

TEST_F(MdlBuild, TextureTransformsBeyondTheModelDatas) {
    static const float kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    // Scales u and v by 0.5, negates v, and shifts both by 0.5.
    static const float kFlip[3][4] = {{0.5f, 0, 0, 0.5f}, {0, -0.5f, 0, 0.5f}, {0, 0, 1, 0}};
    static const struct {
        uint32_t flags;
        std::vector<const float (*)[4]> transforms;  // from index 2
    } kCases[] = {
        {0, {}},
        {kMdlGeoFlag04, {kIdentity}},
        {kMdlGeoGeneratedUv, {kFlip}},
        {kMdlGeoFlag04 | kMdlGeoGeneratedUv, {kIdentity, kFlip}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        BuildModel model(Path(L"Models\\M.mdl"), {Geoset(0)}, true, c.flags);
        // The model data claims two transforms, so transforms added by the geometry flags start at
        // index 2.
        model.d.transformCount = 2;
        auto m = model.Instance();
        MdlBuildInstance(m.get());
        const Array<GrXform>& got = Gr(m.get())->textureTransforms;
        // Traced: with both flags the count is 2 + 2 = 4. With neither flag no transform array is
        // built at all, so the count is 0 rather than 2.
        ASSERT_EQ(c.transforms.empty() ? 0u : 2u + uint32_t(c.transforms.size()), got.Count());
        for (size_t i = 0; i < c.transforms.size(); ++i)
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 4; ++k)
                    EXPECT_FLOAT_EQ(c.transforms[i][r][k], got[2 + uint32_t(i)].m[r][k]) << i << " " << r << k;
        model.d.transformCount = 0;
    }
}

}  // namespace
