/*
 * Tests models: the palette, which maps each geometry matrix index to a record and blends or
 * copies records through a combine list, and the bounds and spheres kept from it. Also covered are
 * transform checks, part constants, ray picking, the DDI matrix callbacks, geometry changes,
 * cloning and queuing into render buckets. Bare builds a GrModel by hand from geosets made by
 * Boxes, with no materials, while GrModelMade goes through GrModelCreate with one-texture
 * materials. Each fixture resets the transform slots before and after a test and closes kept
 * handles newest first. A test that closes a handle itself erases it from handles, and misuse runs
 * in death tests, each in a child process.
 */
#include "GrDdi.h"
#include "GrDyn.h"
#include "GrMatTestSupport.h"
#include "GrMaterial.h"
#include "GrModelMaterial.h"
#include "GrModelQueue.h"
#include "GrPerf.h"
#include "GrGeosetLocal.h"
#include "GrModel.h"
#include "GrModelLocal.h"
#include "GrTestSupport.h"
#include "GrTransform.h"
#include "GrView.h"
#include "GrViewLocal.h"
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace GrTest;

namespace {

// End marker of each pass in the combine list. Read from the lists below, a built list holds four
// passes, four-way blends, three-way, two-way and copies, each closed by kEnd, so a palette with
// nothing to combine is just four of them.
constexpr uint32_t kEnd = 0xFFFFFFFFu;
// Key Bare gives its HGrModel handles.
constexpr uint32_t kModelKey = HandleKey('g', 'r', 'm', 'd');

// Vertex layout for GR_FVF_POSITION | GR_FVF_MATRIX_INDEX: a position, then the group's matrix
// index.
struct Grouped {
    float x, y, z;
    uint32_t group;
};

// One group: the box (-1, -1, -1)-(1, 1, 1) around (cx, cy, cz); its
// bottom and top faces, each wound both ways, use all eight corners.
std::vector<Grouped> Box(float cx, float cy, float cz, uint32_t group) {
    std::vector<Grouped> v;
    // Bit 0 of k picks x, bit 1 y and bit 2 z, so corners 0 to 3 lie on the bottom face and 4 to 7
    // on the top.
    for (int k = 0; k < 8; ++k)
        v.push_back({cx + (k & 1 ? 1.0f : -1.0f), cy + (k & 2 ? 1.0f : -1.0f), cz + (k & 4 ? 1.0f : -1.0f), group});
    return v;
}

// A geoset of one box per group; counts and indices as the geoset takes them.
HGrGeoset Boxes(const std::vector<Vec3>& centres, std::vector<uint32_t> counts, std::vector<uint32_t> indices) {
    std::vector<Grouped> v;
    std::vector<uint16_t> i;
    for (uint32_t g = 0; g < centres.size(); ++g) {
        std::vector<Grouped> box = Box(centres[g].x, centres[g].y, centres[g].z, g);
        // base is the count of vertices added before this box, so each group's indices point at
        // its own eight corners.
        uint16_t base = uint16_t(v.size());
        v.insert(v.end(), box.begin(), box.end());
        // Eight triangles a box: (0, 1, 3) and (0, 3, 2) for the bottom and their reversals, then
        // the same on corners 4 to 7 for the top.
        for (uint16_t k : {0, 1, 3, 0, 3, 2, 0, 3, 1, 0, 2, 3, 4, 5, 7, 4, 7, 6, 4, 7, 5, 4, 6, 7})
            i.push_back(uint16_t(base + k));
    }
    // counts gives the number of matrix indices of each group, and indices lists them group after
    // group; {2} with {2, 3}, for example, is one group blending indices 2 and 3.
    return GrGeosetCreateEx(uint32_t(v.size()), GR_FVF_POSITION | GR_FVF_MATRIX_INDEX, v.data(), uint32_t(i.size()),
                            i.data(), uint32_t(centres.size()), counts.data(), uint32_t(indices.size()),
                            indices.data(), 0);
}

// A model of geoset parts built as construction does, without materials:
// for what does not read them (the palette, bounds, picking, callbacks).
// The handle owns it.
HGrModel Bare(const std::vector<HHandle>& geometry) {
    auto* model = new GrModel;
    // The model is registered for an id before its parts are filled, since each part stores
    // model->id.
    GrIdRegister(model, kGrIdModel);
    model->parts.Grow(uint32_t(geometry.size()));
    // Parts are zero-filled first, so any field not set below reads as zero.
    memset(static_cast<void*>(model->parts.data), 0, geometry.size() * sizeof(GrModelPart));
    for (uint32_t p = 0; p < geometry.size(); ++p) {
        GrModelPart& part = model->parts[p];
        auto* object = static_cast<CIGrIdObject*>(HandleGetObject(geometry[p], HandleKey('g', 'r', 'g', 'm')));
        if (object->type == kGrIdGeoset) {
            auto* geoset = static_cast<GrGeoset*>(object);
            // Two references: one for geoset and one for intersectGeoset, which point at the same
            // object.
            GrGeosetAddRef(geoset);
            GrGeosetAddRef(geoset);
            part.geoset = part.intersectGeoset = geoset;
            part.geosetId = int32_t(geoset->id);
            // -1 marks the id a part does not use; each part here has either a geoset or dynamic
            // geometry.
            part.dynamicId = -1;
        } else {
            object->AddRef();
            part.dynamic = static_cast<CIGrDynGeometry*>(object);
            part.dynamicId = int32_t(object->id);
            part.geosetId = -1;
        }
        part.modelId = model->id;
        part.index = p;
        part.enabled = 1;
        part.viewId = -1;
        // Sort order 2 is also the opaque default that material creation gives.
        part.sortOrder = 2;
        part.constants.step = 12;
        // All four colour bytes 0xFF: white, fully opaque.
        memset(part.colour, 0xFF, 4);
    }
    // Built only once every part has its geometry, since the palette is read from the geosets'
    // groups.
    GrModelPaletteBuild(model);
    return HandleCreate(model, "HGrModel", kModelKey, nullptr, nullptr);
}

GrModel* Of(HGrModel handle) { return GrModelFromHandle(handle); }

std::vector<uint32_t> CombineList(const GrModel* model) {
    return std::vector<uint32_t>(model->palette.combine.begin(), model->palette.combine.end());
}
std::vector<int32_t> Map(const GrModel* model) {
    return std::vector<int32_t>(model->palette.map.begin(), model->palette.map.end());
}

GrXform Translation(float x, float y, float z) { return {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}, 0}; }

class GrModelBare : public LiveCheckedTest {
protected:
    std::vector<HHandle> handles;
    // Transform slots are reset on both sides so world, view and projection values set by one test
    // do not reach the next.
    void SetUp() override { LiveCheckedTest::SetUp(); ResetTransformSlots(); }
    void TearDown() override {
        // Newest first: a model is kept after the geometry passed to it, so it closes before that
        // geometry.
        for (size_t i = handles.size(); i-- > 0;)
            HandleClose(handles[i]);
        ResetTransformSlots();
        LiveCheckedTest::TearDown();
    }
    HHandle Keep(HHandle h) {
        // A null handle fails the test but is still recorded.
        EXPECT_NE(nullptr, h);
        handles.push_back(h);
        return h;
    }
};

}  // namespace

TEST_F(GrModelBare, OneGroupOfIndexZero) {
    HGrModel model = Keep(Bare({Keep(Boxes({{0, 0, 0}}, {1}, {0}))}));
    // One record and no blend or copy instructions: the list is only the four pass ends, and index
    // 0 maps to record 0. A freshly built palette is dirty until its first update.
    EXPECT_EQ(1u, Of(model)->palette.records.count);
    EXPECT_EQ((std::vector<uint32_t>{kEnd, kEnd, kEnd, kEnd}), CombineList(Of(model)));
    EXPECT_EQ((std::vector<int32_t>{0}), Map(Of(model)));
    EXPECT_EQ(1u, Of(model)->palette.dirty);
}

TEST_F(GrModelBare, TwoGroupsOfOneIndexCopy) {
    HGrModel model = Keep(Bare({Keep(Boxes({{0, 0, 0}, {5, 0, 0}}, {1, 1}, {0, 0}))}));
    // The later group owns index 0; the earlier one copies it.
    EXPECT_EQ((std::vector<int32_t>{1}), Map(Of(model)));
    // The copy pass holds one instruction, 0 then 1: record 0 takes a copy of record 1.
    EXPECT_EQ((std::vector<uint32_t>{kEnd, kEnd, kEnd, 0, 1, kEnd}), CombineList(Of(model)));
    GrXform moved = Translation(3, 0, 0);
    *GrModelGetPaletteRecord(Of(model), 0) = moved;
    Of(model)->palette.dirty = 1;
    GrModelPaletteUpdate(Of(model));
    EXPECT_EQ(3.0f, Of(model)->palette.records[0].m[0][3]);
}

TEST_F(GrModelBare, ATwoIndexGroupBlendsIntoItsOwnRecord) {
    HGrModel model = Keep(Bare({Keep(Boxes({{0, 0, 0}}, {2}, {2, 3}))}));
    // Index 2 is the group's own record 0; 3, 1 and 0 get extras 1, 2, 3.
    EXPECT_EQ((std::vector<int32_t>{3, 2, 0, 1}), Map(Of(model)));
    EXPECT_EQ(4u, Of(model)->palette.records.count);
    // One two-way instruction, record 0 from records 0 and 1, after the two empty higher passes
    // and before the empty copy pass.
    EXPECT_EQ((std::vector<uint32_t>{kEnd, kEnd, 0, 0, 1, kEnd, kEnd}), CombineList(Of(model)));
    GrXform a = Translation(2, 0, 0), b = Translation(4, 0, 0);
    // Each GrModelSetTransform copies the current world transform into the named palette index:
    // index 2 is record 0 and index 3 is record 1.
    GrTransformSet(kGrTransformWorld, &a);
    GrModelSetTransform(model, 2);
    GrTransformSet(kGrTransformWorld, &b);
    GrModelSetTransform(model, 3);
    GrModelPaletteUpdate(Of(model));
    const GrXform& blended = Of(model)->palette.records[0];
    // Equal weights: (2 + 4) / 2 = 3, and the rotation part stays the identity.
    EXPECT_EQ(3.0f, blended.m[0][3]);
    EXPECT_EQ(1.0f, blended.m[0][0]);
    EXPECT_EQ(0.0f, blended.m[0][1]);
    // An update clears the dirty mark.
    EXPECT_EQ(0u, Of(model)->palette.dirty);
}

// Three- and four-way groups blend with their weights; flags are or'ed.
TEST_F(GrModelBare, WideBlendsAndTheirOrder) {
    HGrModel model = Keep(Bare({Keep(Boxes({{0, 0, 0}, {0, 0, 0}}, {3, 4}, {0, 1, 2, 3, 4, 5, 6}))}));
    GrModel* m = Of(model);
    // The four-way pass comes first.
    ASSERT_EQ(13u, m->palette.combine.count);
    EXPECT_EQ(1u, m->palette.combine[0]);
    EXPECT_EQ(kEnd, m->palette.combine[5]);
    EXPECT_EQ(0u, m->palette.combine[6]);
    const float t[7] = {3, 6, 9, 4, 8, 12, 16};
    for (uint32_t i = 0; i < 7; ++i) {
        GrXform x = Translation(t[i], 0, 0);
        // Only index 6, in the four-way group, is marked rotated, so only record 1 takes the flag.
        if (i == 6)
            x.flags = kGrXformRotated;
        GrTransformSet(kGrTransformWorld, &x);
        GrModelSetTransform(model, i);
    }
    GrModelPaletteUpdate(m);
    EXPECT_FLOAT_EQ(6.0f, m->palette.records[0].m[0][3]);  // (3 + 6 + 9) x 0.33333334
    EXPECT_FLOAT_EQ(10.0f, m->palette.records[1].m[0][3]);  // (4 + 8 + 12 + 16) x 0.25
    EXPECT_EQ(0u, m->palette.records[0].flags);
    EXPECT_EQ(kGrXformRotated, m->palette.records[1].flags);
}

static void FiveIndexGroup() {
    HGrGeoset geoset = Boxes({{0, 0, 0}}, {4}, {0, 1, 2, 3});
    // Raised after creation, since GrGeosetCreateEx would not take five; Bare then builds the
    // palette, which exits.
    GrGeosetFromHandle(geoset)->data->matrixCounts[0] = 5;  // past what a geoset takes
    Bare({geoset});
}

TEST(GrModelDeathTest, AGroupOfFiveIndicesIsFatal) {
    // The child process must exit with code 1 and name GrModelPalette.cpp.
    EXPECT_EXIT(FiveIndexGroup(), testing::ExitedWithCode(1), "GrModelPalette\\.cpp");
}

TEST_F(GrModelBare, ABadBlendEntryIsReportedAndThePaletteRebuilt) {
    HGrModel model = Keep(Bare({Keep(Boxes({{0, 0, 0}}, {1}, {0}))}));
    GrModel* m = Of(model);
    // The tag is printed in hex in the first error line, naming the model that failed.
    GrModelSetUserTag(model, 0x6D6F6465);
    static const struct {
        const char* what;
        std::vector<uint32_t> list;
        const wchar_t* first;
        const wchar_t* second;
    } kCases[] = {
        {"short list", {kEnd, kEnd, kEnd, 0, 7, kEnd},
         L"GrCombiner: Invalid combine instruction at 3 of 6 for model 0x6d6f6465",
         L"GrCombiner: All instructions: ffffffff ffffffff ffffffff 00000000 00000007 ffffffff "},
        {"long list", {kEnd, kEnd, 0, 0, 0, 0, 0, 0, 0, 9, kEnd, 0, 0, kEnd},
         L"GrCombiner: Invalid combine instruction at 8 of 14 for model 0x6d6f6465",
         L"GrCombiner: Instructions: 00000000 00000009 ffffffff 00000000 00000000 ffffffff "},
        {"eight words at most", {kEnd, kEnd, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, kEnd, 0, 0, kEnd},
         L"GrCombiner: Invalid combine instruction at 5 of 17 for model 0x6d6f6465",
         L"GrCombiner: Instructions: 00000000 00000005 00000000 00000000 00000000 00000000 00000000 00000000 "},
        {"no end", {kEnd, kEnd, kEnd}, L"GrCombiner: Invalid combine instruction at 3 of 3 for model 0x6d6f6465",
         L"GrCombiner: All instructions: ffffffff ffffffff ffffffff "},
    };
    // Positions count from the start of an instruction: the copy pair starts at 3 in the short
    // list, and two-way triples start at 2, 5 and 8, so a bad 9 at word 9 is reported at 8 and a
    // bad 5 at word 6 at 5. The six- and three-word lists are dumped whole; the 14- and 17-word
    // ones from the failing instruction, eight words at most. The no-end list lacks its fourth end
    // marker.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogWatch log;
        m->palette.combine.Clear();
        m->palette.combine.AddRange(c.list.data(), uint32_t(c.list.size()));
        // Marked dirty so the update reads the broken list.
        m->palette.dirty = 1;
        GrModelPaletteUpdate(m);
        ASSERT_EQ(2u, log.lines.size());
        EXPECT_EQ(std::wstring(c.first), log.lines[0].substr(0, wcslen(c.first)));
        EXPECT_EQ(std::wstring(c.second), log.lines[1].substr(0, wcslen(c.second)));
        // Nothing may follow the expected words but a line break.
        EXPECT_EQ(wcslen(c.second), log.lines[1].find_last_not_of(L"\r\n") + 1);
        // Built again: the list is whole and waits for the next update.
        EXPECT_EQ((std::vector<uint32_t>{kEnd, kEnd, kEnd, kEnd}), CombineList(m));
        EXPECT_EQ(1u, m->palette.dirty);
    }
}

TEST_F(GrModelBare, UpdateMovesSpheresAndPartBounds) {
    // Part 0: one group at (1, 2, 3); part 1: two groups at the origin and
    // at (10, 0, 0), each following palette entry 0 and 1.
    HGrModel model = Keep(Bare({Keep(Boxes({{1, 2, 3}}, {1}, {0})),
                                Keep(Boxes({{0, 0, 0}, {10, 0, 0}}, {1, 1}, {1, 2}))}));
    GrModel* m = Of(model);
    // Part offsets {0, 1, 3}: part 0 owns record 0 and part 1 records 1 and 2.
    ASSERT_EQ((std::vector<uint32_t>{0, 1, 3}), std::vector<uint32_t>(m->palette.partOffsets.begin(),
                                                                       m->palette.partOffsets.end()));
    const float localRadius = m->palette.recordBounds[0].radius;
    // A box of half-extent 1 has half-diagonal √3 ≈ 1.732.
    EXPECT_NEAR(1.7320508f, localRadius, 0.02f);
    GrXform moved = Translation(100, 0, 0);
    GrTransformSet(kGrTransformWorld, &moved);
    GrModelSetTransform(model, 0);
    // Rotated a quarter turn about z and scaled by 2: x to 2y, y to -2x.
    float r0[4] = {0, -2, 0, 0}, r1[4] = {2, 0, 0, 50}, r2[4] = {0, 0, 2, 0};
    GrXform turned;
    GrMatrixFromRows(&turned, r0, r1, r2);
    // GrMatrixFromRows must mark these rows as rotated for the turned case below to be the one
    // taken.
    ASSERT_TRUE(turned.flags & kGrXformRotated);
    GrTransformSet(kGrTransformWorld, &turned);
    GrModelSetTransform(model, 1);
    // Indices 1 and 2 both get the turned transform, covering both groups of part 1.
    GrModelSetTransform(model, 2);
    uint32_t count;
    const float(*spheres)[4];
    GrModelGetSpheres(m, &count, &spheres);
    ASSERT_EQ(3u, count);
    // Unturned: the translation is added.
    EXPECT_EQ(101.0f, spheres[0][0]);
    EXPECT_EQ(2.0f, spheres[0][1]);
    EXPECT_EQ(3.0f, spheres[0][2]);
    EXPECT_EQ(localRadius, spheres[0][3]);
    // Turned: the centre goes through the record, the radius doubles.
    EXPECT_FLOAT_EQ(0.0f, spheres[1][0]);
    EXPECT_FLOAT_EQ(50.0f, spheres[1][1]);
    // Group centres (0, 0, 0) and (10, 0, 0) map to y = 2 x 0 + 50 = 50 and y = 2 x 10 + 50 = 70,
    // both at x = 0.
    EXPECT_FLOAT_EQ(0.0f, spheres[2][0]);
    EXPECT_FLOAT_EQ(70.0f, spheres[2][1]);
    EXPECT_NEAR(2 * localRadius, spheres[1][3], 0.05f);
    // Part 0 keeps its box, moved; part 1 encloses its spheres.
    const GrBounds& b0 = m->parts[0].bounds;
    EXPECT_EQ(101.0f, b0.centre.x);
    EXPECT_EQ(1.0f, b0.halfExtent.x);
    EXPECT_EQ(localRadius, b0.radius);
    const GrBounds& b1 = m->parts[1].bounds;
    EXPECT_FLOAT_EQ(60.0f, b1.centre.y);
    // Spheres at y 50 and 70 of radius r span y from 50 - r to 70 + r: centre 60, half-extent 10 +
    // r; in x only r.
    EXPECT_NEAR(10 + spheres[1][3], b1.halfExtent.y, 1e-3f);
    EXPECT_NEAR(spheres[1][3], b1.halfExtent.x, 1e-3f);
}

TEST_F(GrModelBare, ExtentOfModels) {
    HGrModel a = Keep(Bare({Keep(Boxes({{0, 0, 0}}, {1}, {0})), Keep(Boxes({{0, 0, 0}}, {1}, {0}))}));
    HGrModel b = Keep(Bare({Keep(Boxes({{0, 0, 0}}, {1}, {0}))}));
    GrBounds& p0 = Of(a)->parts[0].bounds;
    GrBounds& p1 = Of(a)->parts[1].bounds;
    GrBounds& p2 = Of(b)->parts[0].bounds;
    p0 = {{3, 4, 10}, 1, {1, 1, 1}};
    p1 = {{0, 0, -5}, 2, {1, 1, 1}};
    p2 = {{100, 100, 100}, 0, {0, 0, 0}};  // no bounds: left out
    GrModel* models[2] = {Of(a), Of(b)};
    float radius = -1, z[2];
    // Radius 6 is p0's distance from the z axis, √(3² + 4²) = 5, plus its radius 1; z runs from
    // p1's -5 - 2 = -7 to p0's 10 + 1 = 11.
    GrBoundsModelsExtent(2, models, 0, 0, &radius, z);
    EXPECT_FLOAT_EQ(6.0f, radius);
    EXPECT_EQ(-7.0f, z[0]);
    EXPECT_EQ(11.0f, z[1]);
    GrBoundsModelsExtent(1, models + 1, 0, 0, &radius, z);
    // With no part counted, the radius is 0 and the z range is empty, +infinity to -infinity.
    EXPECT_EQ(0.0f, radius);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), z[0]);
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), z[1]);
}

// The box of the parts' boxes: a tall thin part counts by its box, where
// its sphere would reach far above and below it.
TEST_F(GrModelBare, BoundsOfModels) {
    HGrModel a = Keep(Bare({Keep(Boxes({{0, 0, 0}}, {1}, {0})), Keep(Boxes({{0, 0, 0}}, {1}, {0}))}));
    HGrModel b = Keep(Bare({Keep(Boxes({{0, 0, 0}}, {1}, {0}))}));
    GrBounds& p0 = Of(a)->parts[0].bounds;
    GrBounds& p1 = Of(a)->parts[1].bounds;
    GrBounds& p2 = Of(b)->parts[0].bounds;
    p0 = {{0, 0, -45}, 46, {2, 3, 45}};     // a pole 90 high on the ground
    p1 = {{10, 0, -80}, 12, {4, 4, 10}};
    p2 = {{100, 100, 100}, 0, {0, 0, 0}};  // no bounds: left out
    GrModel* models[2] = {Of(a), Of(b)};
    GrBounds out;
    GrModelsGetBounds(2, models, &out);
    // x from -2 to 14, y from -4 to 4, z from -90 to 0.
    EXPECT_FLOAT_EQ(6.0f, out.centre.x);
    EXPECT_FLOAT_EQ(0.0f, out.centre.y);
    EXPECT_FLOAT_EQ(-45.0f, out.centre.z);
    EXPECT_FLOAT_EQ(8.0f, out.halfExtent.x);
    EXPECT_FLOAT_EQ(4.0f, out.halfExtent.y);
    EXPECT_FLOAT_EQ(45.0f, out.halfExtent.z);
    // The radius comes close to the length of the half-extents.
    EXPECT_NEAR(std::sqrt(8.0f * 8 + 4 * 4 + 45 * 45), out.radius, 0.5f);
    // Nothing with bounds: cleared, whatever was there.
    out = {{1, 2, 3}, 4, {5, 6, 7}};
    GrModelsGetBounds(1, models + 1, &out);
    // Reads centre, radius and halfExtent as seven floats in a row, the order the braces above
    // fill them.
    const float* f = &out.centre.x;
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(0.0f, f[i]) << i;
}

TEST_F(GrModelBare, WorldMatricesThatAreAccepted) {
    HGrModel model = Keep(Bare({Keep(Boxes({{0, 0, 0}}, {1}, {0}))}));
    // A scale of 9999 with a translation of 999999 is kept as set, while BadMatrices shows a
    // translation of 1000000 refused.
    GrTransformScaleTranslate(kGrTransformWorld, {9999, 9999, 9999}, {999999, 0, 0});
    GrXform expected = *GrTransformGetCurrent(kGrTransformWorld);
    LogWatch log;
    GrModelSetTransform(model, 0);
    EXPECT_EQ(0, memcmp(&expected, GrModelGetPaletteRecord(Of(model), 0), sizeof expected));
    EXPECT_EQ(0u, log.lines.size());
    // And back into slot 2.
    ResetTransformSlots();
    // GrModelLoadTransform writes palette index 0 back into the world slot.
    GrModelLoadTransform(model, 0);
    EXPECT_EQ(0, memcmp(&expected, GrTransformGetCurrent(kGrTransformWorld), sizeof expected));
}

// The log limit is the process's: counted in a fresh one.
static void BadMatrices() {
    // Runs only in the child of BadWorldMatricesBecomeTheIdentity; each failed check exits with
    // its own code, 2 to 6, and success exits with 0.
    HGrModel model = Bare({Boxes({{0, 0, 0}}, {1}, {0})});
    GrModelSetUserTag(model, 0xABC);
    LogWatch log;
    GrXform far = Translation(1000000, 0, 0);
    GrXform identity = Translation(0, 0, 0);
    int wrong = 0;
    for (int i = 0; i < 9; ++i) {
        GrTransformSet(kGrTransformWorld, &far);
        GrModelSetTransform(model, 0);
        // Each refused transform leaves the identity in the record; wrong counts the sets where it
        // does not.
        wrong += memcmp(&identity, GrModelGetPaletteRecord(GrModelFromHandle(model), 0), sizeof identity) != 0;
    }
    GrXform nan = Translation(0, 0, 0);
    // One NaN entry is refused too: ten bad sets in all.
    nan.m[1][1] = std::numeric_limits<float>::quiet_NaN();
    GrTransformSet(kGrTransformWorld, &nan);
    GrModelSetTransform(model, 0);
    wrong += memcmp(&identity, GrModelGetPaletteRecord(GrModelFromHandle(model), 0), sizeof identity) != 0;
    if (wrong)
        exit(2);
    // At four lines a report, a header and then rows 0 to 2, 32 lines are eight reports, while the
    // count below still reaches all ten.
    if (log.lines.size() != 32)
        exit(3);
    if (log.lines[0].find(L"Bad transform (index 0) set on model 0xabc. (1.000000, 1.000000, 1.000000)") != 0)
        exit(4);
    if (log.lines[1].find(L"(1.000000, 0.000000, 0.000000, 1000000.000000)") != 0 ||
        log.lines[3].find(L"(0.000000, 0.000000, 1.000000, 0.000000)") != 0)
        exit(5);
    exit(GrModelBadTransformCount() == 10 ? 0 : 6);
}

// The suite's graphics objects are all gone when each test ends.
using GrModelProcess = LiveCheckedTest;

TEST_F(GrModelProcess, BadWorldMatricesBecomeTheIdentity) {
    // The empty pattern accepts any stderr, so only the exit code matters.
    EXPECT_EXIT(BadMatrices(), testing::ExitedWithCode(0), "");
}

static void ShearedMatrix() {
    HGrModel model = Bare({Boxes({{0, 0, 0}}, {1}, {0})});
    GrXform sheared = Translation(0, 0, 0);
    sheared.m[0][1] = 0.5f;
    sheared.flags = kGrXformRotated | kGrXformSheared;
    GrTransformSet(kGrTransformWorld, &sheared);
    // With the sheared flag set, this call exits with code 1 naming GrModel.cpp.
    GrModelSetTransform(model, 0);
}

static void ClosedWhileQueued() {
    // Routes the log to stderr, where the death test's pattern looks for the message.
    LogAddSink(LogToStderr);
    HGrModel model = Bare({Boxes({{0, 0, 0}}, {1}, {0})});
    GrModelSetUserTag(model, 0x51);
    // Forced as though the model were in a render queue.
    GrModelFromHandle(model)->queuedCount = 1;
    HandleClose(model);
}

static void ClosedWhileCached() {
    LogAddSink(LogToStderr);
    HGrModel model = Bare({Boxes({{0, 0, 0}}, {1}, {0})});
    GrModelsCache(1, &model);
    HandleClose(model);
}

static void UncachedTooOften() {
    HGrModel model = Bare({Boxes({{0, 0, 0}}, {1}, {0})});
    // Uncaching a model that was never cached exits.
    GrModelsUncache(1, &model);
}

static void NotAUnitVector() {
    LogAddSink(LogToStderr);
    HGrModel model = Bare({Boxes({{0, 0, 0}}, {1}, {0})});
    float distance = 100;
    // The direction (0, 0, 1.1) has squared length 1.21, the magnitude the message prints.
    GrModelIntersect(model, {0, 0, -10}, {0, 0, 1.1f}, 0, &distance, 0);
}

TEST(GrModelDeathTest, Misuse) {
    EXPECT_EXIT(ShearedMatrix(), testing::ExitedWithCode(1), "GrModel\\.cpp");
    // The queued case names tag 0x51; the cached one shows the unset tag as 0x0.
    EXPECT_EXIT(ClosedWhileQueued(), testing::ExitedWithCode(1),
                "Model 0x51 closed while queued for render\\.\\s+Assertion: Model closed while in render queue");
    EXPECT_EXIT(ClosedWhileCached(), testing::ExitedWithCode(1),
                "Model 0x0 closed while cached\\.\\s+Assertion: Model closed while cached");
    EXPECT_EXIT(UncachedTooOften(), testing::ExitedWithCode(1), "GrModel\\.cpp");
    EXPECT_EXIT(NotAUnitVector(), testing::ExitedWithCode(1),
                "\\(0, 0, 1\\.1\\) magnitude 1\\.21\\s*Assertion: Invalid unit vector");
}

TEST_F(GrModelBare, PartConstantsStaySorted) {
    HGrModel model = Keep(Bare({Keep(Boxes({{0, 0, 0}}, {1}, {0}))}));
    const uint32_t seven[4] = {7, 7, 7, 7}, three[4] = {3, 3, 3, 3}, five[4] = {5, 5, 5, 5}, again[4] = {1, 2, 3, 4};
    // Set out of order, 7, 3 then 5, the list keeps ascending index order.
    GrModelSetPartConstant(model, 0, 7, seven);
    GrModelSetPartConstant(model, 0, 3, three);
    GrModelSetPartConstant(model, 0, 5, five);
    const Array<GrModelConstant>& list = Of(model)->parts[0].constants;
    ASSERT_EQ(3u, list.count);
    EXPECT_EQ(3u, list[0].index);
    EXPECT_EQ(5u, list[1].index);
    EXPECT_EQ(7u, list[2].index);
    EXPECT_EQ(7u, list[2].values[3]);
    // Setting an existing index replaces its values in place, and the count stays 3.
    GrModelSetPartConstant(model, 0, 5, again);
    ASSERT_EQ(3u, list.count);
    EXPECT_EQ(0, memcmp(again, list[1].values, sizeof again));
}

TEST_F(GrModelBare, IntersectTriesEnabledOpaqueParts) {
    // Two parts at z = 0 and z = 5 in front of a ray from z = -10 along +z.
    HGrModel model = Keep(Bare({Keep(Boxes({{0, 0, 0}}, {1}, {0})), Keep(Boxes({{0, 0, 5}}, {1}, {0}))}));
    GrXform identity = Translation(0, 0, 0);
    GrTransformSet(kGrTransformWorld, &identity);
    // Both boxes follow index 0, set to the identity here.
    GrModelSetTransform(model, 0);
    GrModel* m = Of(model);
    float distance = 100;
    EXPECT_EQ(1u, GrModelIntersect(model, {0.25f, 0.25f, -10}, {0, 0, 1}, 0, &distance, 0));
    // Part 0's bottom face is at z = -1, 9 from the start; part 1's is at z = 4, 14 away.
    EXPECT_FLOAT_EQ(9.0f, distance);
    // Translucent parts are skipped on request.
    m->parts[0].shaderFlags = kGrShaderFlagTranslucent;
    distance = 100;
    // A last argument of 1 skips part 0 once it is marked translucent; 0 still counts it.
    EXPECT_EQ(1u, GrModelIntersect(model, {0.25f, 0.25f, -10}, {0, 0, 1}, 0, &distance, 1));
    EXPECT_FLOAT_EQ(14.0f, distance);
    distance = 100;
    EXPECT_EQ(1u, GrModelIntersect(model, {0.25f, 0.25f, -10}, {0, 0, 1}, 0, &distance, 0));
    EXPECT_FLOAT_EQ(9.0f, distance);
    // A disabled part never reports a hit.
    GrModelSetPartsFlag(model, 0);
    distance = 100;
    EXPECT_EQ(0u, GrModelIntersect(model, {0.25f, 0.25f, -10}, {0, 0, 1}, 0, &distance, 0));
    // With no hit, distance keeps its value.
    EXPECT_EQ(100.0f, distance);
    // Missing the bounds: nothing, however far.
    GrModelSetPartsFlag(model, 1);
    // x = 50 is far outside both boxes, which span -1 to 1 in x.
    EXPECT_EQ(0u, GrModelIntersect(model, {50, 0, -10}, {0, 0, 1}, 0, &distance, 0));
}

TEST_F(GrModelBare, MatrixCallbacks) {
    // A back end and a device are needed for the DDI callbacks below.
    GrBackEndDouble backEnd;
    Devices devices;
    devices.Add();
    HGrModel model = Keep(Bare({Keep(Boxes({{0, 0, 0}, {0, 0, 0}}, {1, 1}, {0, 1}))}));
    GrModel* m = Of(model);
    GrModelSetUserTag(model, 0x1234);
    EXPECT_EQ(0x1234u, GrDdiGetCallbacks()->getModelTag(m->id));
    GrXform a = Translation(1, 2, 3);
    float r0[4] = {0, -1, 0, 4}, r1[4] = {1, 0, 0, 5}, r2[4] = {0, 0, 1, 6};
    GrXform b;
    GrMatrixFromRows(&b, r0, r1, r2);
    GrTransformSet(kGrTransformWorld, &a);
    GrModelSetTransform(model, 0);
    GrTransformSet(kGrTransformWorld, &b);
    GrModelSetTransform(model, 1);

    uint32_t count = 0;
    const float(*twelve)[12];
    DdiGetPartMatrices(m->id, 0, &count, &twelve);
    ASSERT_EQ(2u, count);
    // Each record comes as 12 floats, its three rows.
    EXPECT_EQ(0, memcmp(twelve[1], b.m, 48));
    const float(*device)[4][4];
    GrDdiGetCallbacks()->getPartDeviceMatrices(m->id, 0, &count, &device);
    ASSERT_EQ(2u, count);
    // Entry [c][r] is b.m[r][c], so b's translation column becomes row 3; [3][3] is 1 and [0][3]
    // is 0.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(b.m[r][c], device[1][c][r]);
    EXPECT_EQ(1.0f, device[1][3][3]);
    EXPECT_EQ(0.0f, device[1][0][3]);

    // Depth planes: row 2 of projection x view, in each record's space.
    GrTransformPerspective(kGrTransformProjection, kGrFovHorizontal, 1.2f, 500, 1.5f);
    GrTransformLookAt(kGrTransformView, {10, -20, 5}, {0, 0, 0}, {0, 0, 1});
    GrView* view = GrViewGetCurrent();
    const GrXform& p = view->projection;
    const GrXform& v = view->view;
    float d[4];
    // The view's bottom row is taken as 0, 0, 0, 1, so p.m[2][3] enters only the constant term.
    for (int c = 0; c < 4; ++c)
        d[c] = p.m[2][0] * v.m[0][c] + p.m[2][1] * v.m[1][c] + p.m[2][2] * v.m[2][c] + (c == 3 ? p.m[2][3] : 0);
    const float(*planes)[4];
    ASSERT_EQ(2u, GrDdiGetCallbacks()->getPartDepthPlanes(view->id, m->id, 0, &planes));
    const GrXform* records[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const float(*t)[4] = records[i]->m;
        for (int c = 0; c < 4; ++c) {
            // The plane for a record is d times that record's matrix, with the same implied bottom
            // row; the tolerance grows with the value.
            float expected = d[0] * t[0][c] + d[1] * t[1][c] + d[2] * t[2][c] + (c == 3 ? d[3] : 0);
            EXPECT_NEAR(expected, planes[i][c], 1e-4f * (1 + std::fabs(expected)));
        }
        // The plane gives the same w for a local point as D does for its
        // world image.
        Vec3 local = {0.5f, -2, 7}, world;
        GrXformTransformPoint(records[i], &world, local);
        float viaLocal = planes[i][0] * local.x + planes[i][1] * local.y + planes[i][2] * local.z + planes[i][3];
        float viaWorld = d[0] * world.x + d[1] * world.y + d[2] * world.z + d[3];
        EXPECT_NEAR(viaWorld, viaLocal, 1e-3f);
    }
    ResetTransformSlots();
}

TEST_F(GrModelBare, StageMatrixCallbacks) {
    HGrModel model = Keep(Bare({Keep(Boxes({{0, 0, 0}}, {1}, {0}))}));
    GrModel* m = Of(model);
    float r0[4] = {2, 3, 0, 4}, r1[4] = {5, 6, 0, 7}, r2[4] = {0, 0, 1, 0};
    GrXform stage;
    GrMatrixFromRows(&stage, r0, r1, r2);
    GrTransformSet(kGrTransformBump, &stage);
    // Setting index 1 grows the bump list to two, with entry 0 zero-filled.
    GrModelSetBumpTransform(model, 1);
    ASSERT_EQ(2u, m->bumpTransforms.count);
    EXPECT_EQ(0.0f, m->bumpTransforms[0].m[0][0]);  // grown with zeros
    GrTransformSet(kGrTransformTexture, &stage);
    // GrModelSetTextureTransform returns the same as GrTransformGetCurrent for the texture slot.
    EXPECT_EQ(GrTransformGetCurrent(kGrTransformTexture), GrModelSetTextureTransform(model, 0));

    const int32_t first[2] = {0x101, 0};
    const float(*bump)[4];
    GrDdiGetCallbacks()->getBumpMatrices(m->id, 2, first, &bump);
    // {2, 5, 3, 6} is the stage transform's 2 x 2 part column by column: m[0][0], m[1][0],
    // m[0][1], m[1][1].
    EXPECT_EQ((std::vector<float>{2, 5, 3, 6}), std::vector<float>(bump[0], bump[0] + 4));
    // The stage value 0 gives zeros.
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), std::vector<float>(bump[1], bump[1] + 4));
    // -1 leaves the entry as the last call left it.
    const int32_t second[2] = {-1, 1};
    GrDdiGetCallbacks()->getBumpMatrices(m->id, 2, second, &bump);
    EXPECT_EQ((std::vector<float>{2, 5, 3, 6}), std::vector<float>(bump[0], bump[0] + 4));
    EXPECT_EQ((std::vector<float>{2, 5, 3, 6}), std::vector<float>(bump[1], bump[1] + 4));

    const int32_t stages[2] = {0, 0x300};
    const uint32_t flags[2] = {0, 1};
    const float(*tex)[4][4];
    GrDdiGetCallbacks()->getTextureMatrices(m->id, 2, stages, flags, &tex);
    // 2-D form: the 2x2 part and the translation in row 2.
    EXPECT_EQ(2.0f, tex[0][0][0]);
    EXPECT_EQ(5.0f, tex[0][0][1]);
    EXPECT_EQ(3.0f, tex[0][1][0]);
    EXPECT_EQ(4.0f, tex[0][2][0]);
    EXPECT_EQ(7.0f, tex[0][2][1]);
    EXPECT_EQ(1.0f, tex[0][2][2]);
    // Device form: the transposition.
    EXPECT_EQ(5.0f, tex[1][0][1]);
    EXPECT_EQ(4.0f, tex[1][3][0]);
    EXPECT_EQ(7.0f, tex[1][3][1]);
    EXPECT_EQ(0.0f, tex[1][2][0]);
}

static void BumpIndexPastTheTransforms() {
    HGrModel model = Bare({Boxes({{0, 0, 0}}, {1}, {0})});
    const int32_t stages[1] = {0x200};
    const float(*bump)[4];
    // The model has no bump transforms, so this stage value points past them and the call exits
    // naming GrModelDdi.cpp.
    DdiGetBumpMatrices(GrModelFromHandle(model)->id, 1, stages, &bump);
}

TEST(GrModelDeathTest, StageValuesPastTheTransforms) {
    EXPECT_EXIT(BumpIndexPastTheTransforms(), testing::ExitedWithCode(1), "GrModelDdi\\.cpp");
}

TEST_F(GrModelBare, DynamicBoundsAreFetchedAtEveryUpdate) {
    HGrDynaset dynaset = Keep(GrDynasetCreate(GR_FVF_POSITION, 0));
    HGrModel model = Keep(Bare({Keep(Boxes({{0, 0, 0}}, {1}, {0})), dynaset}));
    GrModel* m = Of(model);
    ASSERT_EQ(1u, m->palette.dynamicLinks.count);
    EXPECT_EQ(1u, m->palette.dynamicLinks[0].boundsIndex);
    GrXform moved = Translation(0, 0, 10);
    GrTransformSet(kGrTransformWorld, &moved);
    GrModelSetTransform(model, 0);
    uint32_t count;
    const float(*spheres)[4];
    GrModelGetSpheres(m, &count, &spheres);
    // The dynaset has no vertices yet, so its part's bounds are empty.
    EXPECT_EQ(0.0f, m->parts[1].bounds.radius);  // no vertices written yet
    GrDynasetLockVertices(dynaset, 1);
    GrDynasetUnlockVertices(dynaset, {-2, -2, -2}, {2, 2, 2});
    // Clean, but dynamic: updated all the same.
    ASSERT_EQ(0u, m->palette.dirty);
    GrModelGetSpheres(m, &count, &spheres);
    // The new box from -2 to 2, moved by record 0's 10 in z: centre z 10, half-extent 2.
    EXPECT_EQ(10.0f, spheres[1][2]);
    EXPECT_EQ(2.0f, m->parts[1].bounds.halfExtent.x);
    EXPECT_EQ(10.0f, m->parts[1].bounds.centre.z);
}

TEST_F(GrModelBare, NewGeometryKeepsThePaletteEntriesItStillHas) {
    GrBackEndDouble backEnd;
    Devices devices;
    HGrDevice device = devices.Add();
    HGrModel model = Keep(Bare({Keep(Boxes({{0, 0, 0}, {0, 0, 0}}, {1, 1}, {0, 1}))}));
    GrModel* m = Of(model);
    GrXform one = Translation(1, 0, 0), two = Translation(2, 0, 0);
    GrTransformSet(kGrTransformWorld, &one);
    GrModelSetTransform(model, 0);
    GrTransformSet(kGrTransformWorld, &two);
    GrModelSetTransform(model, 1);
    GrModelPaletteUpdate(m);
    // Marked resident so the geometry change below has something to drop.
    GrIdMarkResident(GrDeviceGetId(device), kGrIdModel, m->id);
    HGrGeoset single = Keep(Boxes({{0, 0, 0}}, {1}, {0}));
    GrModelSetPartGeometry(model, 0, single);
    EXPECT_EQ(GrGeosetFromHandle(single)->id, uint32_t(m->parts[0].geosetId));
    // The single group keeps index 0, so the map shrinks to one entry and index 0 keeps its
    // transform.
    EXPECT_EQ(1u, m->palette.map.count);
    EXPECT_EQ(0, memcmp(&one, GrModelGetPaletteRecord(m, 0), sizeof one));
    EXPECT_EQ(1u, m->palette.dirty);
    // Every device drops its copy of the model.
    EXPECT_FALSE(GrIdIsResident(GrDeviceGetId(device), kGrIdModel, m->id));
    GrDeviceFlush(device);
    const GrBackEndDouble::Packet* release = backEnd.Last(kGrPacketRelease);
    ASSERT_NE(nullptr, release);
    // The release packet names the kind in word 2 and the model id in word 3.
    EXPECT_EQ(uint32_t(kGrIdModel), release->Word(2));
    EXPECT_EQ(m->id, release->Word(3));
    // Back to two entries: the second is new and zero.
    HGrGeoset pair = Keep(Boxes({{0, 0, 0}, {0, 0, 0}}, {1, 1}, {0, 1}));
    GrModelSetGeometry(model, 1, &pair);
    EXPECT_EQ(0, memcmp(&one, GrModelGetPaletteRecord(m, 0), sizeof one));
    // Index 1 comes back as a new, zero-filled record.
    EXPECT_EQ(0.0f, GrModelGetPaletteRecord(m, 1)->m[0][0]);
}

TEST_F(GrModelBare, ClonesShareTheViewAndCopyTheRest) {
    GrBackEndDouble backEnd;
    Devices devices;
    devices.Add();
    HGrModel model = Keep(Bare({Keep(Boxes({{0, 0, 0}}, {1}, {0}))}));
    GrModel* m = Of(model);
    GrMatTest::Handles h;
    HGrTexture texture = h(GrMatTest::Texture());
    const uint32_t op = 0;
    HGrMaterial material = h(GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0));
    // Gives the part a held material handle, so cloning has one to copy.
    m->parts[0].material = GrModelMaterialHold(material);
    GrModelSetUserTag(model, 77);
    GrModelSetLayer(model, 3);
    GrModelAttachCurrentView(model);
    HGrLightZone zone = Keep(GrLightZoneCreate(0));
    GrModelsSetLightZone(1, &model, zone);
    // A private zone object beside the shared one, so the clone's handling of each can be told
    // apart.
    m->ownLightZone = GrLightZoneCloneObject(GrLightZoneFromHandle(zone));
    const uint32_t values[4] = {1, 2, 3, 4};
    GrModelSetPartConstant(model, 0, 9, values);
    GrXform one = Translation(1, 0, 0);
    GrTransformSet(kGrTransformWorld, &one);
    GrModelSetTransform(model, 0);
    // The view's reference count before cloning; the clone must add one.
    int32_t viewRefs = reinterpret_cast<CRefObject*>(m->view)->RefCount();

    HGrModel clone = Keep(GrModelClone(model));
    GrModel* c = Of(clone);
    EXPECT_NE(m->id, c->id);
    // Tag and layer are not copied.
    EXPECT_EQ(0u, c->tag);
    EXPECT_EQ(0u, c->layer);
    EXPECT_EQ(m->view, c->view);
    EXPECT_EQ(viewRefs + 1, reinterpret_cast<CRefObject*>(m->view)->RefCount());
    EXPECT_EQ(m->lightZone, c->lightZone);
    EXPECT_NE(nullptr, c->ownLightZone);
    EXPECT_NE(m->ownLightZone, c->ownLightZone);
    EXPECT_EQ(c->id, c->parts[0].modelId);
    ASSERT_EQ(1u, c->parts[0].constants.count);
    // Constants are copied into new storage.
    EXPECT_NE(m->parts[0].constants.data, c->parts[0].constants.data);
    EXPECT_EQ(0, memcmp(values, c->parts[0].constants[0].values, sizeof values));
    EXPECT_EQ(0, memcmp(&one, GrModelGetPaletteRecord(c, 0), sizeof one));
    EXPECT_EQ(m->parts[0].geoset, c->parts[0].geoset);
    EXPECT_NE(m->parts[0].material, c->parts[0].material);  // a handle of its own
    EXPECT_EQ(HandleGetObject(material, HandleKey('g', 'r', 'm', 't')),
              HandleGetObject(c->parts[0].material, HandleKey('g', 'r', 'm', 't')));
    // The device's end takes the views: the models let go of theirs first.
    HandleClose(clone);
    HandleClose(model);
    // handles holds the geoset, model, zone and clone in that order: the clone goes from the end,
    // then the model from position 1.
    handles.erase(handles.end() - 1);
    handles.erase(handles.begin() + 1);
}

TEST_F(GrModelBare, QueuingWithoutDrawableParts) {
    GrBackEndDouble backEnd;
    Devices devices;
    HGrDevice device = devices.Add();
    uint32_t deviceId = GrDeviceGetId(device);
    HGrModel model = Keep(Bare({Keep(Boxes({{0, 0, 0}}, {1}, {0})), Keep(Boxes({{0, 0, 0}}, {1}, {0}))}));
    GrModel* m = Of(model);
    // Layer 5 corresponds to bit 5 of the layer mask.
    GrModelSetLayer(model, 5);
    GrModelAttachCurrentView(model);
    Array<GrModelPart*> buckets[kGrRenderBucketCount];
    float triangles[kGrModelLayerCounters] = {};
    uint32_t before[14];
    for (uint32_t k = 0; k < 14; ++k)
        before[k] = GrPerfReport(k, 1);
    // A layer outside the mask: queued, nothing more.
    GrModelQueue(deviceId, m, triangles, ~(1u << 5), 0, buckets);
    EXPECT_EQ(1u, m->queuedCount);
    for (uint32_t k : {1u, 10u, 11u})
        EXPECT_EQ(before[k], GrPerfReport(k, 1));
    // Layer 37 is bit 5 of the mask too.
    GrModelSetLayerObject(m, 37);
    // All parts disabled, so nothing reaches a bucket.
    GrModelSetPartsFlag(model, 0);
    GrModelQueue(deviceId, m, triangles, 1u << 5, 0, buckets);
    EXPECT_EQ(2u, m->queuedCount);
    for (const auto& bucket : buckets)
        EXPECT_EQ(0u, bucket.count);
    EXPECT_EQ(before[1] + 1, GrPerfReport(1, 1));  // one palette entry, no texture transforms
    // Counter 10 rises by the part count, 2 here and 3 in the culling test.
    EXPECT_EQ(before[10] + 2, GrPerfReport(10, 1));
    for (uint32_t k : {11u, 12u, 13u})
        EXPECT_EQ(before[k], GrPerfReport(k, 1));
    // The end of the batch takes the model out of the row.
    GrDeviceFlush(device);
    EXPECT_EQ(0u, m->queuedCount);
    // Clearing the device's queue afterwards finds nothing left.
    GrModelQueueClear(deviceId);
    EXPECT_EQ(0u, m->queuedCount);
    HandleClose(model);
    // The model is closed before the devices go at the end of the test; handles keeps the two
    // geosets.
    handles.erase(handles.end() - 1);
}

static void QueuedWithoutAView() {
    GrBackEndDouble backEnd;
    Devices devices;
    HGrDevice device = devices.Add();
    HGrModel model = Bare({Boxes({{0, 0, 0}}, {1}, {0})});
    Array<GrModelPart*> buckets[kGrRenderBucketCount];
    float triangles[kGrModelLayerCounters] = {};
    // No view was attached, so queuing exits naming GrModelQueue.cpp.
    GrModelQueue(GrDeviceGetId(device), GrModelFromHandle(model), triangles, ~0u, 0, buckets);
}

TEST(GrModelDeathTest, AQueuedModelNeedsAView) {
    EXPECT_EXIT(QueuedWithoutAView(), testing::ExitedWithCode(1), "GrModelQueue\\.cpp");
}

namespace {

// Models made through the public calls, with materials of one texture:
// op 0 draws opaque, op 3 translucent.
class GrModelMade : public GrModelBare {
protected:
    GrMatTest::Handles h;
    void TearDown() override {
        // Materials and textures are closed before the models and geometry the base class holds.
        h.CloseAll();
        GrModelBare::TearDown();
    }
    // Each material gets a texture of its own, and both go into h.
    HGrMaterial Material(uint32_t op, uint32_t sortOrder) {
        HGrTexture texture = h(GrMatTest::Texture());
        return h(GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, sortOrder));
    }
    static GrMaterialInfo Info(HGrMaterial material) {
        GrMaterialInfo info{};
        GrMaterialGetInfo(material, &info);
        return info;
    }
};

}  // namespace

TEST_F(GrModelMade, CreationDefaults) {
    HGrGeoset box = Keep(Boxes({{0, 0, 0}}, {1}, {0}));
    HGrMaterial opaque = Material(0, 13), translucent = Material(3, 16);
    const HHandle geometry[2] = {box, box};
    const HGrMaterial materials[2] = {opaque, translucent};
    // Null enabled and colour arrays give enabled, white parts.
    HGrModel model = Keep(GrModelCreate(2, geometry, materials, nullptr, nullptr));
    GrModel* m = Of(model);
    EXPECT_EQ(0u, m->tag);
    EXPECT_EQ(0u, m->layer);
    ASSERT_EQ(2u, m->parts.count);
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const GrModelPart& part = m->parts[i];
        GrMaterialInfo info = Info(materials[i]);
        EXPECT_EQ(1u, part.enabled);
        EXPECT_EQ(0xFFFFFFFFu, part.colour[0] | part.colour[1] << 8 | part.colour[2] << 16 | uint32_t(part.colour[3]) << 24);
        EXPECT_EQ(-1, part.viewId);
        EXPECT_EQ(m->id, part.modelId);
        EXPECT_EQ(i, part.index);
        EXPECT_EQ(int32_t(GrGeosetFromHandle(box)->id), part.geosetId);
        EXPECT_EQ(-1, part.dynamicId);
        // Sort order, shader, flags and texture set come from the part's material.
        EXPECT_EQ(info.sortOrder, part.sortOrder);
        EXPECT_EQ(info.shaderId, part.shaderId);
        EXPECT_EQ(info.shaderFlags, part.shaderFlags);
        EXPECT_EQ(info.textureSetId, part.textureSetId);
    }
    EXPECT_EQ(13u, m->parts[0].sortOrder);
    EXPECT_EQ(16u, m->parts[1].sortOrder);
    EXPECT_TRUE(m->parts[1].shaderFlags & kGrShaderFlagTranslucent);
    // Given arrays: blue, green, red, alpha bytes of one word.
    const uint32_t enabled[2] = {0, 1}, colours[2] = {0x11223344, 0x55667788};
    HGrModel given = Keep(GrModelCreate(2, geometry, materials, enabled, colours));
    EXPECT_EQ(0u, Of(given)->parts[0].enabled);
    EXPECT_EQ(0x44, Of(given)->parts[0].colour[0]);
    EXPECT_EQ(0x11, Of(given)->parts[0].colour[3]);
    // Only byte 3 of every part's colour changes.
    GrModelSetAlpha(given, 0x99);
    EXPECT_EQ(0x99, Of(given)->parts[1].colour[3]);
    EXPECT_EQ(0x88, Of(given)->parts[1].colour[0]);
    // A new material: its sort order and the devices drop the model.
    GrModelSetMaterial(model, 0, translucent);
    EXPECT_EQ(16u, m->parts[0].sortOrder);
    GrModelSetMaterialAll(model, opaque);
    EXPECT_EQ(13u, m->parts[1].sortOrder);
}

static void MaterialWhileQueued() {
    GrMatTest::Handles h;
    HGrTexture texture = h(GrMatTest::Texture());
    uint32_t op = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
    HGrGeoset box = Boxes({{0, 0, 0}}, {1}, {0});
    HGrModel model = GrModelCreate(1, &box, &material, nullptr, nullptr);
    // Forced as though queued, so changing the material exits.
    GrModelFromHandle(model)->queuedCount = 1;
    GrModelSetMaterial(model, 0, material);
}

static void TwoGroupGeoset() {
    GrMatTest::Handles h;
    HGrTexture texture = h(GrMatTest::Texture());
    uint32_t op = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
    HGrGeoset pair = Boxes({{0, 0, 0}, {1, 0, 0}}, {1, 1}, {0, 0});
    const float row0[1][4] = {{1, 0, 0, 0}}, row1[1][4] = {{0, 1, 0, 0}}, row2[1][4] = {{0, 0, 1, 0}};
    const Vec3 u[1] = {{1, 0, 0}}, v[1] = {{0, 1, 0}};
    // The geoset has two matrix groups, which this call refuses with an exit.
    GrModelCreateFromGeosets(1, &pair, material, row0, row1, row2, u, v, 0);
}

TEST(GrModelDeathTest, MadeModelsMisused) {
    EXPECT_EXIT(MaterialWhileQueued(), testing::ExitedWithCode(1), "GrModel\\.cpp");
    EXPECT_EXIT(TwoGroupGeoset(), testing::ExitedWithCode(1), "GrModel\\.cpp");
}

TEST_F(GrModelMade, GeosetsMergedIntoOnePart) {
    // Two triangles without texture coordinates, placed at (10, 20, 0) and
    // (30, 40, 5); set 0 filled with each one's world x and y, set 1
    // cleared.
    const Vec3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    uint16_t first[3] = {0, 1, 2}, second[3] = {0, 2, 1};
    // Both geosets share the corners; b winds its triangle the other way.
    HGrGeoset a = Keep(GrGeosetCreate(3, GR_FVF_POSITION, const_cast<Vec3*>(corners), 3, first, 0));
    HGrGeoset b = Keep(GrGeosetCreate(3, GR_FVF_POSITION, const_cast<Vec3*>(corners), 3, second, 0));
    const HHandle geosets[2] = {a, b};
    const float row0[2][4] = {{1, 0, 0, 10}, {1, 0, 0, 30}};
    const float row1[2][4] = {{0, 1, 0, 20}, {0, 1, 0, 40}};
    const float row2[2][4] = {{0, 0, 1, 0}, {0, 0, 1, 5}};
    const Vec3 u[2] = {{1, 0, 0}, {1, 0, 0}}, v[2] = {{0, 1, 0}, {0, 1, 0}};
    HGrMaterial material = Material(0, 0);
    HGrModel model = Keep(GrModelCreateFromGeosets(2, geosets, material, row0, row1, row2, u, v, 0x21));
    GrModel* m = Of(model);
    ASSERT_EQ(1u, m->parts.count);
    const GrGeoset* merged = m->parts[0].geoset;
    ASSERT_NE(nullptr, merged);
    GrFvf format;
    uint32_t stride;
    GrFvfMake(1, 2, 1, &format, &stride);  // set 1 is named by the modes
    EXPECT_EQ(format, GrGeosetGetFormat(merged));
    ASSERT_EQ(6u, GrGeosetGetVertexCount(merged));
    ASSERT_EQ(6u, GrGeosetGetIndexCount(merged));
    const uint16_t* indices = GrGeosetGetIndices(merged);
    // b's indices are moved past a's three vertices: {0, 2, 1} + 3 = {3, 5, 4}.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 5, 4}), std::vector<uint16_t>(indices, indices + 6));
    const auto* bytes = static_cast<const uint8_t*>(GrGeosetGetVertices(merged));
    const uint32_t set0 = GrFvfOffset(format, GrFvfTexcoord(0)), set1 = GrFvfOffset(format, GrFvfTexcoord(1));
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        float position[3], uv0[2], uv1[2];
        memcpy(position, bytes + i * stride, 12);
        memcpy(uv0, bytes + i * stride + set0, 8);
        memcpy(uv1, bytes + i * stride + set1, 8);
        const float* t = i < 3 ? row0[0] : row0[1];
        // Each vertex is placed by its geoset's rows, which only translate: by (10, 20, 0) for the
        // first three and (30, 40, 5) for the rest.
        EXPECT_EQ(corners[i % 3].x + t[3], position[0]);
        EXPECT_EQ(i < 3 ? 20.0f + corners[i % 3].y : 40.0f + corners[i % 3].y, position[1]);
        EXPECT_EQ(i < 3 ? 0.0f : 5.0f, position[2]);
        EXPECT_EQ(i < 3 ? 10.0f : 30.0f, uv0[0]);
        EXPECT_EQ(i < 3 ? 20.0f : 40.0f, uv0[1]);
        EXPECT_EQ(0.0f, uv1[0]);
        EXPECT_EQ(0.0f, uv1[1]);
    }
    EXPECT_EQ(1u, m->parts[0].enabled);
    // The colour defaults to white, as in GrModelCreate.
    EXPECT_EQ(0xFF, m->parts[0].colour[2]);
}

TEST_F(GrModelMade, QueuingCullsAndBucketsParts) {
    GrBackEndDouble backEnd;
    Devices devices;
    HGrDevice device = devices.Add();
    uint32_t deviceId = GrDeviceGetId(device);
    GrTransformPerspective(kGrTransformProjection, kGrFovHorizontal, 1.2f, 500, 1.5f);
    // The camera stands at y = -20 looking towards the origin, so the box at y = -40 is behind it.
    GrTransformLookAt(kGrTransformView, {0, -20, 0}, {0, 0, 0}, {0, 0, 1});
    HGrGeoset box = Keep(Boxes({{0, 0, 0}}, {1}, {0}));
    HGrGeoset behind = Keep(Boxes({{0, -40, 0}}, {1}, {0}));
    const HHandle geometry[3] = {box, box, behind};
    // Sort orders 2, 16 and 3: part 0 goes to bucket 2, part 1 to a pass of its own, and part 2 is
    // culled.
    const HGrMaterial materials[3] = {Material(0, 2), Material(3, 16), Material(0, 3)};
    HGrModel model = Keep(GrModelCreate(3, geometry, materials, nullptr, nullptr));
    GrModel* m = Of(model);
    GrXform identity = Translation(0, 0, 0);
    GrTransformSet(kGrTransformWorld, &identity);
    GrModelSetTransform(model, 0);
    HGrLightZone zone = Keep(GrLightZoneCreate(0));
    GrModelsSetLightZone(1, &model, zone);
    GrModelSetLayer(model, 4);
    GrModelAttachCurrentView(model);
    uint32_t viewId;
    const GrPlane* planes;
    float depth;
    uint32_t occluders;
    const GrPlane* occluderPlanes;
    GrViewGetCullData(m->view, &viewId, &planes, &depth, &occluders, &occluderPlanes);

    Array<GrModelPart*> buckets[kGrRenderBucketCount];
    float triangles[kGrModelLayerCounters] = {};
    uint32_t before[14];
    for (uint32_t k = 0; k < 14; ++k)
        before[k] = GrPerfReport(k, 1);
    GrModelQueue(deviceId, m, triangles, ~0u, 0, buckets);
    // The part behind the camera is culled; the sort-order-16 part waits
    // for its own pass.
    for (uint32_t b = 0; b < kGrRenderBucketCount; ++b)
        EXPECT_EQ(b == 2 ? 1u : 0u, buckets[b].count) << b;
    ASSERT_EQ(1u, buckets[2].count);
    GrModelPart* part = buckets[2][0];
    EXPECT_EQ(&m->parts[0], part);
    EXPECT_EQ(int32_t(viewId), part->viewId);
    EXPECT_EQ(GrLightZoneFromHandle(zone), part->lightZone);
    EXPECT_GT(part->distance, 0.0f);
    EXPECT_LT(part->distance, 1.0f);
    // A culled part keeps viewId -1.
    EXPECT_EQ(-1, m->parts[2].viewId);
    EXPECT_EQ(8.0f, triangles[4]);  // four triangles a face, two faces
    // The counter adds one for the palette entry and one for each texture transform.
    EXPECT_EQ(before[1] + 1 + m->textureTransforms.count, GrPerfReport(1, 1));  // one palette entry
    EXPECT_EQ(before[10] + 3, GrPerfReport(10, 1));
    EXPECT_EQ(before[11] + 1, GrPerfReport(11, 1));
    EXPECT_EQ(before[12] + 8, GrPerfReport(12, 1));
    EXPECT_EQ(before[13] + 8, GrPerfReport(13, 1));
    // The part's textures are wanted on the device.
    uint32_t words = 0, wanted = 0;
    GrIdGetRequests(deviceId, &words, &wanted);
    EXPECT_GT(wanted, 0u);

    // The pass of sort order 16 takes only that part.
    for (auto& bucket : buckets)
        bucket.Clear();
    GrModelQueue(deviceId, m, triangles, ~0u, kGrRenderSortOrder16Pass, buckets);
    // Each queue call adds one to queuedCount until the device's queue is cleared.
    EXPECT_EQ(2u, m->queuedCount);
    for (uint32_t b = 0; b < kGrRenderBucketCount; ++b)
        EXPECT_EQ(b == 16 ? 1u : 0u, buckets[b].count) << b;
    GrModelQueueClear(deviceId);
    EXPECT_EQ(0u, m->queuedCount);
}

// The dynamic geometry switch: while it is off, a part drawn from dynamic
// geometry stays out of the buckets and the counts; the box beside it is
// queued as ever.
TEST_F(GrModelMade, DynamicGeometryOffLeavesItsPartsUnqueued) {
    GrBackEndDouble backEnd;
    Devices devices;
    HGrDevice device = devices.Add();
    uint32_t deviceId = GrDeviceGetId(device);
    struct SwitchBack {
        // Restores the switch when the test leaves, even after a failed ASSERT.
        ~SwitchBack() { GrSetDynamicGeometry(1); }
    } switchBack;
    GrTransformPerspective(kGrTransformProjection, kGrFovHorizontal, 1.2f, 500, 1.5f);
    GrTransformLookAt(kGrTransformView, {0, -20, 0}, {0, 0, 0}, {0, 0, 1});
    HGrGeoset box = Keep(Boxes({{0, 0, 0}}, {1}, {0}));
    HGrDynaset dynaset = Keep(GrDynasetCreate(GR_FVF_POSITION, 0));
    auto* corners = static_cast<float*>(GrDynasetLockVertices(dynaset, 3));
    // One triangle, the dynaset part's whole count.
    const float triangle[9] = {-1, 0, -1, 1, 0, -1, 0, 0, 1};
    memcpy(corners, triangle, sizeof triangle);
    GrDynasetUnlockVertices(dynaset, {-1, 0, -1}, {1, 0, 1});
    const HHandle geometry[2] = {box, dynaset};
    const HGrMaterial materials[2] = {Material(0, 2), Material(0, 2)};
    HGrModel model = Keep(GrModelCreate(2, geometry, materials, nullptr, nullptr));
    GrModel* m = Of(model);
    GrXform identity = Translation(0, 0, 0);
    GrTransformSet(kGrTransformWorld, &identity);
    GrModelSetTransform(model, 0);
    GrModelAttachCurrentView(model);
    EXPECT_EQ(1u, GrIsDynamicGeometryOn());
    static const struct {
        uint32_t on;
        size_t queued;
        float triangles;
    } kCases[] = {{1, 2, 8 + 1}, {0, 1, 8}, {1, 2, 8 + 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.on);
        GrSetDynamicGeometry(c.on);
        EXPECT_EQ(c.on, GrIsDynamicGeometryOn());
        Array<GrModelPart*> buckets[kGrRenderBucketCount];
        float triangles[kGrModelLayerCounters] = {};
        GrModelQueue(deviceId, m, triangles, ~0u, 0, buckets);
        ASSERT_EQ(c.queued, buckets[2].count);
        // The box, part 0, is always first in the bucket.
        EXPECT_EQ(&m->parts[0], buckets[2][0]);
        EXPECT_EQ(c.triangles, triangles[0]);
        for (uint32_t b = 0; b < kGrRenderBucketCount; ++b)
            EXPECT_EQ(b == 2 ? c.queued : 0u, buckets[b].count) << b;
    }
    GrModelQueueClear(deviceId);
}

TEST_F(GrModelMade, ObjectsViewsAndZones) {
    GrBackEndDouble backEnd;
    Devices devices;
    devices.Add();
    HGrGeoset box = Keep(Boxes({{0, 0, 0}}, {1}, {0}));
    HGrDynaset dynaset = Keep(GrDynasetCreate(GR_FVF_POSITION, 0));
    HGrMaterial material = Material(0, 0);
    // Without a handle, for text models.
    void* geometry[2] = {GrGeosetFromHandle(box), GrDynGeometryFromHandle(dynaset)};
    const HGrMaterial materials[2] = {material, material};
    // A model from GrModelCreateObject has no handle: its reference count starts at 1, and
    // GrModelRelease drops it.
    GrModel* object = GrModelCreateObject(2, geometry, materials, nullptr, nullptr);
    EXPECT_EQ(1, object->RefCount());
    EXPECT_EQ(-1, object->parts[1].geosetId);
    EXPECT_EQ(int32_t(GrDynGeometryFromHandle(dynaset)->id), object->parts[1].dynamicId);
    EXPECT_EQ(GrDynGeometryFromHandle(dynaset), GrModelGetPartGeometry(object, 1));
    EXPECT_EQ(GrGeosetFromHandle(box), GrModelGetPartGeometry(object, 0));
    GrModelRelease(object);

    // Dynamic parts are never intersected.
    HGrModel moving = Keep(GrModelCreate(1, &dynaset, &material, nullptr, nullptr));
    GrDynasetLockVertices(dynaset, 1);
    GrDynasetUnlockVertices(dynaset, {-5, -5, -5}, {5, 5, 5});
    float distance = 100;
    // The dynaset's bounds, -5 to 5, surround the ray, yet no hit is reported.
    EXPECT_EQ(0u, GrModelIntersect(moving, {0, 0, -10}, {0, 0, 1}, 0, &distance, 0));
    EXPECT_EQ(100.0f, distance);

    const HGrModel models[2] = {GrModelCreate(1, &box, &material, nullptr, nullptr),
                                GrModelCreate(1, &box, &material, nullptr, nullptr)};
    GrModelsAttachCurrentView(2, models);
    EXPECT_EQ(GrViewGetCurrent(), Of(models[0])->view);
    EXPECT_EQ(GrViewGetCurrent(), Of(models[1])->view);
    HGrLightZone zone = Keep(GrLightZoneCreate(0));
    GrLightZoneSetCurrent(zone);
    // Every listed model takes the current light zone.
    GrModelsSetCurrentLightZone(2, models);
    EXPECT_EQ(GrLightZoneFromHandle(zone), Of(models[0])->lightZone);
    EXPECT_EQ(GrLightZoneFromHandle(zone), Of(models[1])->lightZone);
    GrLightZoneResetCurrent();
    // A null zone clears it.
    GrModelsSetLightZone(1, models, nullptr);
    EXPECT_EQ(nullptr, Of(models[0])->lightZone);
    // The models let go of the view before the device's end takes it.
    HandleClose(models[0]);
    HandleClose(models[1]);
}
