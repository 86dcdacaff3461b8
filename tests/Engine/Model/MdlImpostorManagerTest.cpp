/*
 * Tests the impostor manager on the null back end. ModelCreate registers each instance allowed an
 * impostor and stores a user index in it; instances of one model facing one octant share a
 * definition, whose views hold pictures placed on texture sheet pages that ImpostorSetup provides.
 * ImpostorUpdate uses the camera distance to decide whether an instance is far, and then draws its
 * view's picture and fades a quad in against the model. ImpostorTick runs the periodic sheet check
 * and renders again after a device reset, while closing instances or turning them into another
 * octant releases definitions and their picture places.
 */
#include "GrGeoset.h"
#include "GrModelLocal.h"
#include "GrTexSheet.h"
#include "LiveObjectCheck.h"
#include "MdlFrameSupport.h"
#include "MdlImpostorLocal.h"
#include "MdlRiffWriter.h"
#include "MdlTexTestSupport.h"
#include <gtest/gtest.h>
#include <vector>

// The impostor manager on the null back end: instances registered by
// ModelCreate, updated directly or through the per-frame update.

namespace {

// Sequence id added to every impostor test model beside the two from MdlFrameData.
constexpr uint32_t kStand = 0x8985FC36;

// One hand-worked quad: bounds slot (a, b, c), impostor distance, the expected definition depth,
// and the quad's four corners as x, z and texture u, v.
struct QuadCase {
    float a, b, c, distance, depth;
    struct {
        float x, z, u, v;
    } corners[4];
};
const QuadCase kQuadCases[] = {
#include "MdlImpostorQuadCases.inc"
};

// Two geosets, so that the model is worth an impostor.
MdlBytes TwoGeosets() {
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoGeosets;
    MdlMaterialA a;
    a.stageCount = 1;
    w.shipped.materialsA.push_back(a);
    w.shipped.stagesA.push_back(MdlStageA());
    for (int k = 0; k < 2; ++k) {
        MdlWorkingGeoset geoset = MdlTriangleGeoset();
        w.shipped.geosets.Add(MdlWorkingGeosetBytes(geoset));
    }
    w.geosetCount = 2;
    return MdlWorkingGeometryBytes(w);
}

class ImpostorManagerTest : public MdlFrameTest {
protected:
    ImpostorManagerTest() : MdlFrameTest(L"ImpostorManager") {}
    std::vector<HModel> models;

    void SetUp() override {
        MdlFrameTest::SetUp();
        // Each test starts with this feature value; tests that replace it with 0x8000 or 0 then
        // see ImpostorsEnabled return 0.
        SetFeatures(0x100000);
    }
    void TearDown() override {
        // Instances are closed before ImpostorShutdown, so they give back their users and
        // definitions while the manager still exists.
        for (HModel h : models)
            HandleClose(h);
        models.clear();
        ImpostorShutdown();
        MdlFrameTest::TearDown();
    }
    // A model allowed an impostor, with bounds slot 0 (a, b, c) and the
    // impostor distance given.
    void WriteModel(const wchar_t* name, float a = 36, float b = 72, float c = 0, float distance = 400) {
        MdlModelData d = MdlFrameData();
        d.flags |= 0x0002;
        d.bounds = {{0, a, b, c}};
        d.distance = distance;
        d.sequences.push_back({0, kStand, 0, 100000});
        MdlBytes bytes = MdlRiffContainer({{4000, TwoGeosets()}, {4001, MdlWorkingData(d)}, {4005, MdlRiffNames({L"t.dds"})}});
        Make(name, std::string(bytes.bytes.begin(), bytes.bytes.end()));
    }
    HModel Add(const wchar_t* name, Vec3 at, Vec2 forward = {0, 1}) {
        HModel h = Create(name, at);
        // The forward direction picks the octant and so the definition: in these tests (0, 1)
        // gives octant 2, (1, 0) octant 4 and (0.8, 0.6) octant 3.
        ModelSetPosition(h, at, Vec3{forward.x, forward.y, 0});
        models.push_back(h);
        return h;
    }
    // The user index stored in the instance at registration; 0 when the model got no impostor.
    static uint32_t User(HModel h) { return ModelFromHandle(h)->impostor; }
    static const ImpostorDefinition* Definition(HModel h) { return ImpostorGetDefinition(User(h)); }
    // An update from a camera 1000 south of the instance: view 2.
    static uint32_t UpdateFromSouth(HModel h, int32_t time, float away = 1000, uint32_t* used = nullptr) {
        // The instance's own impostorDistSq is passed as the far threshold, and the camera stands
        // on the same x and z as the instance.
        const float* p = ModelFromHandle(h)->position;
        uint32_t ignored = 0;
        return ImpostorUpdate(User(h), Vec3{p[0], p[1] - away, p[2]}, ModelFromHandle(h)->impostorDistSq, time, 0,
                              used ? used : &ignored);
    }
    static GrMaterial* QuadMaterial(HModel h) {
        // The material of the quad's only part, compared against a view's picture material.
        return Object(GrModelFromHandle(ImpostorGetQuad(User(h)))->parts[0].material);
    }
};

TEST_F(ImpostorManagerTest, InstancesOfOneModelFacingOneOctantShareADefinition) {
    ImpostorSetup(device, 2, 256, 256);
    WriteModel(L"tree.mdl");
    HModel a = Add(L"tree.mdl", {0, 0, 0}, {0, 1});
    // (0.6, 0.8) still lands in octant 2, so b shares a's definition; c faces (1, 0) and gets its
    // own definition in octant 4.
    HModel b = Add(L"tree.mdl", {3000, 0, 0}, {0.6f, 0.8f});  // octant 2 as well
    HModel c = Add(L"tree.mdl", {6000, 0, 0}, {1, 0});
    ASSERT_NE(0u, User(a));
    EXPECT_NE(User(a), User(b));
    EXPECT_EQ(Definition(a), Definition(b));
    EXPECT_EQ(2u, Definition(a)->refs);
    EXPECT_NE(Definition(a), Definition(c));
    EXPECT_EQ(4u, Definition(c)->key.octant);

    // A camera due south uses view 2; both users draw its one picture but keep separate quads.
    EXPECT_EQ(1u, UpdateFromSouth(a, 0));
    EXPECT_EQ(1u, UpdateFromSouth(b, 0));
    const ImpostorView& view = Definition(a)->views[2];
    ASSERT_EQ(1u, view.hasPicture);
    EXPECT_EQ(Object(view.material), QuadMaterial(a));
    EXPECT_EQ(Object(view.material), QuadMaterial(b));
    EXPECT_NE(ImpostorGetQuad(User(a)), ImpostorGetQuad(User(b)));
}

TEST_F(ImpostorManagerTest, PictureSizesFollowTheBounds) {
    ImpostorSetup(device, 1, 256, 256);
    static const struct {
        float a, b, c;
        uint32_t width, height;
    } kCases[] = {{36, 72, 0, 32, 32}, {100, 0, 20, 64, 32}, {50, 300, 0, 32, 64}, {50, 0, 40, 64, 64}};
    int n = 0;
    for (const auto& k : kCases) {
        SCOPED_TRACE(n);
        const std::wstring name = L"size" + std::to_wstring(n++) + L".mdl";
        WriteModel(name.c_str(), k.a, k.b, k.c);
        HModel h = Add(name.c_str(), {0, 0, 0});
        for (const ImpostorView& v : Definition(h)->views) {
            EXPECT_EQ(k.width, v.width);
            EXPECT_EQ(k.height, v.height);
        }
        EXPECT_EQ(1u, UpdateFromSouth(h, 0));
        const ImpostorView& v = Definition(h)->views[2];
        // On a 256-wide page a 32-pixel picture spans 32 / 256 = 0.125 in texture coordinates, and
        // the height follows the same rule.
        EXPECT_NEAR(float(k.width) / 256, v.rect[2] - v.rect[0], 1e-6f);
        EXPECT_NEAR(float(k.height) / 256, v.rect[3] - v.rect[1], 1e-6f);
    }
}

TEST_F(ImpostorManagerTest, AnInstanceExactlyAtTheDistanceIsFar) {
    ImpostorSetup(device, 1, 256, 256);
    WriteModel(L"tree.mdl");
    WriteModel(L"bush.mdl");
    HModel at = Add(L"tree.mdl", {0, 0, 0});
    HModel inside = Add(L"bush.mdl", {5000, 0, 0});
    uint32_t used = 0;
    // A camera exactly at the distance, 400, already counts as far: this direct update goes
    // straight to the full blend of 150000 and counts one use of view 2 at time 0.
    EXPECT_EQ(1u, UpdateFromSouth(at, 0, 400, &used));
    EXPECT_EQ(1u, used);
    EXPECT_EQ(150000, ImpostorGetBlend(User(at)));
    EXPECT_EQ(0, Definition(at)->views[2].lastUse);
    EXPECT_EQ(1u, Definition(at)->views[2].uses);
    // Just inside: the model is drawn, and the view counts no use.
    used = 0;
    // At 399.9 the instance is near: the blend is 0 and the view's lastUse stays -1, never used.
    UpdateFromSouth(inside, 0, 399.9f, &used);
    EXPECT_EQ(1u, used);
    EXPECT_EQ(0, ImpostorGetBlend(User(inside)));
    EXPECT_EQ(-1, Definition(inside)->views[2].lastUse);
    const float* p = ModelFromHandle(inside)->position;
    // With kImpostorUpdateNearOut and the same near camera, ImpostorUpdate returns 0.
    EXPECT_EQ(0u, ImpostorUpdate(User(inside), Vec3{p[0], p[1] - 399.9f, p[2]}, 400.0f * 400.0f, 10,
                                 kImpostorUpdateNearOut, &used));
}

TEST_F(ImpostorManagerTest, WithoutTheDeviceSettingNoInstanceIsFar) {
    // Replacing the feature value before ImpostorSetup leaves impostors disabled.
    SetFeatures(0x8000);
    ImpostorSetup(device, 14, 256, 256);
    EXPECT_EQ(0u, ImpostorsEnabled());
    WriteModel(L"tree.mdl");
    HModel h = Add(L"tree.mdl", {0, 0, 0});
    uint32_t used = 0;
    EXPECT_EQ(0u, UpdateFromSouth(h, 0, 100000, &used));
    EXPECT_EQ(0, ImpostorGetBlend(User(h)));
    EXPECT_EQ(nullptr, ImpostorGetQuad(User(h)));
    // The frame's update draws the model itself.
    ModelViewChanged(0, -100000, 0, 0, 1, 0);
    Array<HGrModel> list;
    // Without impostors the frame's update lists only the instance's own graphics model.
    ModelUpdateAnimation(h, &list, 0.0f, 0);
    ASSERT_EQ(1u, list.Count());
    EXPECT_EQ(ModelFromHandle(h)->grModel, list[0]);
}

// Far updates through the frame's update: the blend grows by the time
// step and the model's alpha shrinks by the quad's share, 255 x m / 150000.
TEST_F(ImpostorManagerTest, TheCrossFadeTakesOneAndAHalfSeconds) {
    ImpostorSetup(device, 1, 256, 256);
    WriteModel(L"tree.mdl");
    HModel h = Add(L"tree.mdl", {0, 0, 0});
    ModelInstance* m = ModelFromHandle(h);
    Array<HGrModel> list;
    // The view starts 100 south, inside the distance, so the blend stays 0; it then moves 1000
    // south, beyond the distance.
    ModelViewChanged(0, -100, 0, 0, 1, 0);
    ModelUpdateAnimation(h, &list, 0.0f, 0);
    EXPECT_EQ(0, ImpostorGetBlend(User(h)));
    ModelViewChanged(0, -1000, 0, 0, 1, 0);
    static const struct {
        int32_t blend;
        uint32_t modelAlpha, quadAlpha;
    } kSteps[] = {{10000, 238, 17}, {50000, 170, 85}, {100000, 85, 170}, {140000, 17, 238}};
    // Each 0.1 s step adds 10000 to the blend. The model's alpha is 255 - 255 x blend / 150000 and
    // the quad takes the rest, so at 50000 the model has 170 and the quad 85.
    int32_t step = 0;
    for (const auto& k : kSteps) {
        while (step < k.blend / 10000) {
            ModelAdvanceTime(0.1f);
            list.Clear();
            ModelUpdateAnimation(h, &list, 0.1f, 0);
            ++step;
        }
        SCOPED_TRACE(k.blend);
        EXPECT_EQ(k.blend, ImpostorGetBlend(User(h)));
        EXPECT_EQ(k.modelAlpha, m->alpha);
        HGrModel quad = ImpostorGetQuad(User(h));
        ASSERT_NE(nullptr, quad);
        EXPECT_EQ(k.quadAlpha, GrModelFromHandle(quad)->parts[0].colour[3]);
        // While the fade runs both are listed, the quad first and the model after it.
        ASSERT_EQ(2u, list.Count());
        EXPECT_EQ(quad, list[0]);
        EXPECT_EQ(m->grModel, list[1]);
    }
    ModelAdvanceTime(0.1f);
    list.Clear();
    ModelUpdateAnimation(h, &list, 0.1f, 0);
    // The fifteenth step reaches the full blend of 150000, 1.5 s after the fade began.
    EXPECT_EQ(150000, ImpostorGetBlend(User(h)));
    uint32_t takenOver = 0;
    // Once the quad has taken over, it alone is listed, with alpha 255.
    EXPECT_EQ(0u, ImpostorSetAlpha(User(h), 255, &takenOver));
    EXPECT_EQ(1u, takenOver);
    EXPECT_EQ(255, GrModelFromHandle(ImpostorGetQuad(User(h)))->parts[0].colour[3]);
    ASSERT_EQ(1u, list.Count());  // the quad alone
    EXPECT_EQ(ImpostorGetQuad(User(h)), list[0]);
    // Back inside the distance the model returns over the same time.
    ModelViewChanged(0, -100, 0, 0, 1, 0);
    ModelAdvanceTime(0.5f);
    list.Clear();
    ModelUpdateAnimation(h, &list, 0.5f, 0);
    // Half a second back inside takes 50000 off the blend: 100000, so the model's alpha returns to
    // 85.
    EXPECT_EQ(100000, ImpostorGetBlend(User(h)));
    EXPECT_EQ(85u, m->alpha);
}

TEST_F(ImpostorManagerTest, TheQuadSpansThePictureWithAnInsetTexture) {
    int n = 0;
    for (const QuadCase& k : kQuadCases) {
        SCOPED_TRACE(n);
        // Each case sets up and shuts down the manager, so its picture is the first on an empty
        // page.
        ImpostorSetup(device, 1, 256, 256);
        wchar_t name[4];
        const uint32_t id = 0x5200 + uint32_t(n++);
        // The model is stored under a file id and opened by the name FileIdToName gives it; the
        // quad's tag is that id with the top two bits set.
        FileIdToName(id, name);
        MdlModelData d = MdlFrameData();
        d.flags |= 0x0002;
        d.bounds = {{0, k.a, k.b, k.c}};
        d.distance = k.distance;
        d.sequences.push_back({0, kStand, 0, 100000});
        MdlBytes bytes =
            MdlRiffContainer({{4000, TwoGeosets()}, {4001, MdlWorkingData(d)}, {4005, MdlRiffNames({L"t.dds"})}});
        Put(id, 2, std::string(bytes.bytes.begin(), bytes.bytes.end()));
        HModel h;
        {
            MdlTestLog quiet;
            h = ModelCreate(name, Vec3{0, 0, 0}, 0x20, nullptr);
        }
        models.push_back(h);
        ASSERT_NE(0u, User(h));
        EXPECT_NEAR(k.depth, Definition(h)->depth, k.depth * 1e-5f);
        ASSERT_EQ(1u, UpdateFromSouth(h, 0, 2 * k.distance));
        GrModel* quad = GrModelFromHandle(ImpostorGetQuad(User(h)));
        EXPECT_EQ(id | 0xC0000000u, quad->tag);
        ASSERT_EQ(1u, quad->parts.Count());
        const GrGeoset* geoset = quad->parts[0].geoset;
        ASSERT_NE(nullptr, geoset);
        EXPECT_EQ(0x101u, GrGeosetGetFormat(geoset));
        ASSERT_EQ(4u, GrGeosetGetVertexCount(geoset));
        // Each vertex is five floats, x, y, z, u, v, and the quad lies in the plane y = 0.
        const float* v = static_cast<const float*>(GrGeosetGetVertices(geoset));
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(k.corners[i].x, v[5 * i], 1e-3f);
            EXPECT_EQ(0.0f, v[5 * i + 1]);
            EXPECT_NEAR(k.corners[i].z, v[5 * i + 2], 1e-3f);
            EXPECT_EQ(k.corners[i].u, v[5 * i + 3]);
            EXPECT_EQ(k.corners[i].v, v[5 * i + 4]);
        }
        ASSERT_EQ(6u, GrGeosetGetIndexCount(geoset));
        const uint16_t* indices = GrGeosetGetIndices(geoset);
        // Two triangles over the four corners: 0, 2, 1 and 1, 2, 3.
        const uint16_t kIndices[6] = {0, 2, 1, 1, 2, 3};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(kIndices[i], indices[i]) << i;
        // The first picture of an empty page sits at its corner.
        const ImpostorView& view = Definition(h)->views[2];
        const float right = float(view.width) / 256, bottom = float(view.height) / 256;
        EXPECT_EQ(0.0f, view.rect[0]);
        EXPECT_EQ(0.0f, view.rect[1]);
        EXPECT_EQ(right, view.rect[2]);
        EXPECT_EQ(bottom, view.rect[3]);
        uint32_t count = 0;
        const GrXform* records = nullptr;
        GrModelGetTextureTransforms(quad, &count, &records);
        ASSERT_GE(count, 1u);
        // The texture transform insets the picture by 0.006 on each side and flips v. For a
        // 32-pixel picture on a 256 page, right is 0.125, so the u scale is 0.113 with offset
        // 0.006, and v runs down from 0.994 by the height less 0.012.
        EXPECT_NEAR(right - 0.012f, records[0].m[0][0], 1e-6f);
        EXPECT_NEAR(0.006f, records[0].m[0][3], 1e-6f);
        EXPECT_NEAR(-(bottom - 0.012f), records[0].m[1][1], 1e-6f);
        EXPECT_NEAR(0.994f, records[0].m[1][3], 1e-6f);
        EXPECT_EQ(Object(view.material), Object(quad->parts[0].material));
        HandleClose(h);
        models.pop_back();
        ImpostorShutdown();
    }
}

// A page of four small pictures: the sheet check every half second finds
// it full and gives the unused picture's place to the most used view.
TEST_F(ImpostorManagerTest, TheSheetCheckGivesPlacesToTheMostUsedViews) {
    // A 64 x 64 page holds four pictures of the default 32 x 32 size.
    ImpostorSetup(device, 1, 64, 64);
    WriteModel(L"tree.mdl");
    // The five facings give five distinct definitions, as the loop below asserts.
    const Vec2 kFacing[5] = {{0, 1}, {1, 0}, {-1, 0}, {0, -1}, {-0.8f, 0.6f}};
    HModel h[5];
    for (int k = 0; k < 5; ++k)
        h[k] = Add(L"tree.mdl", {3000.0f * float(k), 0, 0}, kFacing[k]);
    for (int k = 0; k < 5; ++k)
        for (int j = 0; j < k; ++j)
            ASSERT_NE(Definition(h[k]), Definition(h[j]));
    const int32_t t0 = 1000000;
    ImpostorTick(t0);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(1u, UpdateFromSouth(h[k], t0)) << k;
    EXPECT_EQ(0u, UpdateFromSouth(h[4], t0));  // no room left
    auto shown = [&](int k) { return Definition(h[k])->views[2].hasPicture; };

    // Used now: 1, 2, 3, and 4 twice; 0 is not.
    auto useAllBut0 = [&](int32_t t) {
        for (int k = 1; k < 5; ++k)
            UpdateFromSouth(h[k], t);
        UpdateFromSouth(h[4], t);
    };
    // 49999 after t0 is still short of the half-second check, so every picture stays where it was.
    useAllBut0(t0 + 49999);
    ImpostorTick(t0 + 49999);
    EXPECT_EQ(0u, shown(4));
    EXPECT_EQ(1u, shown(0));

    useAllBut0(t0 + 50000);
    // At t0 + 50000 the check runs: h[0], unused, loses its place to h[4], the most used.
    ImpostorTick(t0 + 50000);
    EXPECT_EQ(0u, shown(0));
    for (int k = 1; k < 5; ++k)
        EXPECT_EQ(1u, shown(k)) << k;
    // The manager's changed count is back at 0 once the check has moved the picture.
    EXPECT_EQ(0u, ImpostorGetManager().changed);
    EXPECT_EQ(1u, UpdateFromSouth(h[4], t0 + 50000));
    EXPECT_EQ(Object(Definition(h[4])->views[2].material), QuadMaterial(h[4]));
    // The instance that lost its picture shows white until it has one.
    EXPECT_EQ(Object(ImpostorGetManager().white), QuadMaterial(h[0]));
}

TEST_F(ImpostorManagerTest, AResetRendersEveryPictureAgain) {
    ImpostorSetup(device, 2, 256, 256);
    WriteModel(L"tree.mdl");
    HModel a = Add(L"tree.mdl", {0, 0, 0}, {0, 1});
    HModel b = Add(L"tree.mdl", {3000, 0, 0}, {1, 0});
    ASSERT_EQ(1u, UpdateFromSouth(a, 0));
    ASSERT_EQ(1u, UpdateFromSouth(b, 0));
    ImpostorTick(0);
    // rendered is compared as a stamp: a tick with no reset draws nothing, so a's value is
    // unchanged.
    const uint32_t before[2] = {Definition(a)->views[2].rendered, Definition(b)->views[2].rendered};
    ImpostorTick(10);
    EXPECT_EQ(before[0], Definition(a)->views[2].rendered);  // no reset, nothing drawn

    GrDeviceResetBackEnd(device);
    ImpostorTick(20);
    // After the back end reset the next tick draws both pictures again; both new stamps are above
    // b's old one and differ from each other.
    EXPECT_GT(Definition(a)->views[2].rendered, before[1]);
    EXPECT_GT(Definition(b)->views[2].rendered, before[1]);
    EXPECT_NE(Definition(a)->views[2].rendered, Definition(b)->views[2].rendered);
    EXPECT_EQ(Object(Definition(a)->views[2].material), QuadMaterial(a));
    EXPECT_EQ(Object(Definition(b)->views[2].material), QuadMaterial(b));

    // A reset after the setting was turned off releases everything.
    SetFeatures(0);
    // With the feature value at 0, the reset turns impostors off: no sheets remain and the view
    // holds no picture.
    GrDeviceResetBackEnd(device);
    ImpostorTick(30);
    EXPECT_EQ(0u, ImpostorsEnabled());
    EXPECT_EQ(0u, ImpostorSheetCount());
    EXPECT_EQ(0u, Definition(a)->views[2].hasPicture);
}

TEST_F(ImpostorManagerTest, TurningIntoAnotherOctantChangesTheDefinition) {
    ImpostorSetup(device, 1, 64, 64);
    WriteModel(L"tree.mdl");
    HModel h = Add(L"tree.mdl", {0, 0, 0}, {0, 1});
    ASSERT_EQ(1u, UpdateFromSouth(h, 0));
    // The index is the definition's slot in the manager's definitions table.
    const uint32_t old = Definition(h)->index;
    ModelSetPosition(h, Vec3{0, 0, 0}, Vec3{0.8f, 0.6f, 0});  // |x| > |y|, y > 0, x >= 0
    EXPECT_EQ(3u, Definition(h)->key.octant);
    EXPECT_NE(old, Definition(h)->index);
    EXPECT_EQ(nullptr, ImpostorGetManager().definitions[old]);  // its only user left it
    // Its picture went with it: the page has room for a whole-page picture.
    ASSERT_EQ(1u, ImpostorGetManager().available.Count());
    EXPECT_EQ(1u, GrTextureSheetCanFit(ImpostorGetManager().available[0].sheet, ImgSize{64, 64}));
    // The same picture place is taken again for the new definition.
    ASSERT_EQ(1u, UpdateFromSouth(h, 50));
    EXPECT_EQ(Object(Definition(h)->views[2].material), QuadMaterial(h));
}

TEST_F(ImpostorManagerTest, ClosingTheLastInstanceGivesThePicturesBack) {
    ImpostorSetup(device, 1, 64, 64);
    WriteModel(L"tree.mdl");
    HModel a = Add(L"tree.mdl", {0, 0, 0});
    HModel b = Add(L"tree.mdl", {3000, 0, 0});
    // Only a is updated; its picture sits on the single page, so a whole-page picture no longer
    // fits.
    ASSERT_EQ(1u, UpdateFromSouth(a, 0));
    const uint32_t index = Definition(a)->index;
    HGrTextureSheet sheet = ImpostorGetManager().available[0].sheet;
    EXPECT_EQ(0u, GrTextureSheetCanFit(sheet, ImgSize{64, 64}));
    HandleClose(a);
    models.erase(models.begin());
    // Closing a leaves b as the shared definition's only user.
    EXPECT_EQ(1u, Definition(b)->refs);
    EXPECT_EQ(0u, GrTextureSheetCanFit(sheet, ImgSize{64, 64}));  // b's definition keeps it
    HandleClose(b);
    models.clear();
    // Closing the last user frees the definition's slot and gives its picture place back to the
    // page.
    EXPECT_EQ(nullptr, ImpostorGetManager().definitions[index]);
    EXPECT_EQ(1u, GrTextureSheetCanFit(sheet, ImgSize{64, 64}));
}

// The distance comes from the file: one that puts the picture camera inside
// the bounds box gives no impostor, and the model is drawn as itself.
TEST_F(ImpostorManagerTest, ADistanceInsideTheBoundsGivesNoImpostor) {
    ImpostorSetup(device, 1, 256, 256);
    WriteModel(L"huge.mdl", 300, 300, 0, 50);  // the camera stands inside the box
    MdlTestLog log;
    HModel h = ModelCreate(Path(L"huge.mdl").c_str(), Vec3{0, 0, 0}, 0x20, nullptr);
    models.push_back(h);
    // Registration fails: there is no user, flag bit 0x8000000 stays clear, and the log gives the
    // reason once.
    EXPECT_EQ(0u, User(h));
    EXPECT_EQ(0u, ModelFromHandle(h)->flags & 0x8000000);
    EXPECT_EQ(1, log.Count(L"ImpostorRegister: '", 2));
    EXPECT_EQ(1, log.Count(L"huge.mdl' has no impostor: distance 50.000000 does not clear its bounds", 2));
}

// The tilt pairs, worked by hand: d = u.x f.y - u.y f.x and e = u.x f.x +
// u.y f.y, each times its absolute value; (d, -1) and (e, -1) while u.z is
// not above 0, (-1, d) and (-1, e) above; normalised into (0, s, 0, c).
// The suite's graphics objects are all gone when each test ends.
using ImpostorRules = LiveCheckedTest;

TEST_F(ImpostorRules, TiltRotationsFromTheUpVector) {
    const float k = 0.338719f, l = 0.940887f;  // (0.36, 1) / sqrt(1.1296)
    static const struct {
        Vec3 up;
        Vec2 forward;
        float s0, c0, s1, c1;
    } kCases[] = {
        {{0, 0, -1}, {0, 1}, 0, -1, 0, -1},
        {{0.6f, 0, -0.8f}, {0, 1}, k, -l, 0, -1},
        {{0, 0.6f, 0.8f}, {0, 1}, -1, 0, -l, k},
        {{0, -0.6f, -0.8f}, {1, 0}, k, -l, 0, -1},
    };
    int n = 0;
    // For the second case, u = (0.6, 0, -0.8) and f = (0, 1) give d = 0.6 x 0.6 = 0.36 and e = 0;
    // u.z is not above 0, so (0.36, -1) normalises to (k, -l) and (0, -1) stays as it is.
    for (const auto& c : kCases) {
        SCOPED_TRACE(n++);
        ModelQuat t[2];
        ImpostorTilts(c.up, c.forward, t);
        EXPECT_NEAR(c.s0, t[0].y, 1e-5f);
        EXPECT_NEAR(c.c0, t[0].w, 1e-5f);
        EXPECT_NEAR(c.s1, t[1].y, 1e-5f);
        EXPECT_NEAR(c.c1, t[1].w, 1e-5f);
        EXPECT_EQ(0.0f, t[0].x);
        EXPECT_EQ(0.0f, t[1].z);
    }
}

// Upright, the quad takes the camera-facing rows at the instance's place,
// scaled with the instance.
TEST_F(ImpostorManagerTest, TheQuadFacesTheCameraWhereTheInstanceStands) {
    ImpostorSetup(device, 1, 256, 256);
    WriteModel(L"tree.mdl");
    HModel h = Add(L"tree.mdl", {100, 2000, -5});
    // Scale 2 doubles the camera-facing rows that go into the quad's placement.
    ModelSetScale(h, 2.0f);
    // The view moves to (100, 0, -40), south of the instance at y = 2000.
    ModelViewChanged(100, 0, -40, 0, 1, 0);
    Array<HGrModel> list;
    ModelUpdateAnimation(h, &list, 0.0f, 0);
    HGrModel quad = ImpostorGetQuad(User(h));
    ASSERT_NE(nullptr, quad);
    ASSERT_EQ(quad, list[0]);
    // The quad's first palette record holds its placement matrix.
    const GrXform* placed = GrModelGetPaletteRecord(GrModelFromHandle(quad), 0);
    const ModelView* v = ModelGetView();
    const float at[3] = {100, 2000, -5};
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(2 * v->facing[r][c], placed->m[r][c], 1e-5f);
        // The translation column is exactly the instance's position.
        EXPECT_EQ(at[r], placed->m[r][3]);
    }
}

}  // namespace
