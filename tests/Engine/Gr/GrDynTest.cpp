/*
 * Checks the dynamic geometry layer. A dynaset is a handle over a CIGrDynGeometry whose vertices
 * and indices are locked, filled and unlocked, and the back end then reads it by id through the
 * DDI callbacks. The tests cover strides per format, storage kept across relocks, bounds built
 * from corner points, group-array defaults and the geometry-write callback. Death tests check that
 * misuse ends the process with a message.
 */
#include "GrDdi.h"
#include "GrDyn.h"
#include "GrGeoset.h"
#include "GrTestSupport.h"
#include "GrTransform.h"
#include "GrView.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// The DDI callbacks take ids, so tests reach the object behind the handle and read its id.
uint32_t IdOf(HGrDynaset dynaset) { return GrDynGeometryFromHandle(dynaset)->id; }

// Each format's stride is checked, and a dynaset created in that format reports the same format
// through the DDI.
TEST(GrDyn, StridesOfTheFormatsInUse) {
    const struct {
        GrFvf format;
        uint32_t stride;
    } kCases[] = {{265, 24}, {257, 20}, {9, 16}, {309, 56}, {769, 28}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(c.stride, GrDynasetStride(c.format));
        HGrDynaset dynaset = GrDynasetCreate(c.format, 0);
        EXPECT_EQ(c.format, GrDdiGeometryFormat(IdOf(dynaset)));
        HandleClose(dynaset);
    }
    // Texture sets count up to the highest present.
    EXPECT_EQ(12u + 24u, GrDynasetStride(0x401));
}

// A plain dynaset has model tag 0 and a single group with one matrix at index 0. It has no
// vertices or indices, and its bounds are zeroed.
TEST(GrDyn, ADynasetIsOneGroupWithoutAModelTag) {
    HGrDynaset dynaset = GrDynasetCreate(257, 0);
    CIGrDynGeometry* object = GrDynGeometryFromHandle(dynaset);
    EXPECT_EQ(uint32_t(kGrIdDynGeometry), object->type);
    EXPECT_EQ(0u, object->GetModelTag());
    EXPECT_EQ(1u, object->groupCount);
    EXPECT_EQ(1u, object->matrixLimit);
    const uint32_t *counts, *indices;
    GrDynGeometryGetMatrixGroups(object, &counts, &indices);
    EXPECT_EQ(1u, counts[0]);
    EXPECT_EQ(0u, indices[0]);
    EXPECT_EQ(0u, GrDdiGeometryVertexCount(object->id));
    EXPECT_EQ(0u, GrDdiGeometryIndexCount(object->id));
    const GrBounds kCleared = {};
    EXPECT_EQ(0, memcmp(&kCleared, &object->bounds, sizeof kCleared));
    HandleClose(dynaset);
}

// Ten vertices at stride 24 fill 240 bytes. Relocking for 4 returns the same block with the first
// 96 bytes kept, and relocking for 10 reuses it again.
TEST(GrDyn, RelockingKeepsTheLeadingVerticesAndTheStorage) {
    HGrDynaset dynaset = GrDynasetCreate(265, 0);
    auto* first = static_cast<uint8_t*>(GrDynasetLockVertices(dynaset, 10));
    for (uint32_t i = 0; i < 10 * 24; ++i)
        first[i] = uint8_t(i);
    GrDynasetUnlockVertices(dynaset, {0, 0, 0}, {1, 1, 1});
    auto* second = static_cast<uint8_t*>(GrDynasetLockVertices(dynaset, 4));
    EXPECT_EQ(first, second);
    for (uint32_t i = 0; i < 4 * 24; ++i)
        ASSERT_EQ(uint8_t(i), second[i]) << i;
    EXPECT_EQ(4u, GrDdiGeometryVertexCount(IdOf(dynaset)));
    GrDynasetUnlockVertices(dynaset, {0, 0, 0}, {1, 1, 1});
    // The storage of ten is still there: growing back needs no new block.
    EXPECT_EQ(first, GrDynasetLockVertices(dynaset, 10));
    GrDynasetUnlockVertices(dynaset, {0, 0, 0}, {1, 1, 1});
    HandleClose(dynaset);
}

// The corners (-2,0,0) and (2,2,2) give centre (0,1,1) and half extent (2,1,1). The radius is the
// square root of 4+1+1, about 2.449, within a 0.02 tolerance.
TEST(GrDyn, UnlockingSetsTheBoundsFromTheCorners) {
    HGrDynaset dynaset = GrDynasetCreate(9, 0);
    CIGrDynGeometry* object = GrDynGeometryFromHandle(dynaset);
    GrDynasetLockVertices(dynaset, 1);
    EXPECT_EQ(0u, GrDynasetUnlockVertices(dynaset, {-2, 0, 0}, {2, 2, 2}));
    EXPECT_EQ(0.0f, object->bounds.centre.x);
    EXPECT_EQ(1.0f, object->bounds.centre.y);
    EXPECT_EQ(1.0f, object->bounds.centre.z);
    EXPECT_EQ(2.0f, object->bounds.halfExtent.x);
    EXPECT_EQ(1.0f, object->bounds.halfExtent.y);
    EXPECT_EQ(1.0f, object->bounds.halfExtent.z);
    EXPECT_NEAR(2.449f, object->bounds.radius, 0.02f);  // the estimate of the square root of 6
    GrBounds copies[2];
    // A dynaset has one group, so the copied bounds of group 0 equal the object's bounds.
    GrDynGeometryCopyGroupBounds(object, copies);
    EXPECT_EQ(0, memcmp(&object->bounds, &copies[0], sizeof(GrBounds)));
    // Beyond a million: no bounds rather than wrong ones.
    GrDynasetLockVertices(dynaset, 1);
    GrDynasetUnlockVertices(dynaset, {-2, 0, 0}, {2000000, 2, 2});
    const GrBounds kCleared = {};
    EXPECT_EQ(0, memcmp(&kCleared, &object->bounds, sizeof kCleared));
    HandleClose(dynaset);
}

// Locking 6 indices sets the index count to 6, setting 3 sets it to 3, and setting 0 with null
// frees them.
TEST(GrDyn, IndicesAreLockedOrSetAndZeroFreesThem) {
    HGrDynaset dynaset = GrDynasetCreate(257, 0);
    uint32_t id = IdOf(dynaset);
    uint16_t* locked = GrDynasetLockIndices(dynaset, 6);
    for (uint16_t i = 0; i < 6; ++i)
        locked[i] = i;
    GrDynasetUnlockIndices(dynaset);
    EXPECT_EQ(6u, GrDdiGeometryIndexCount(id));
    const uint16_t set[3] = {5, 4, 3};
    GrDynasetSetIndices(dynaset, 3, set);
    EXPECT_EQ(3u, GrDdiGeometryIndexCount(id));
    GrDynasetSetIndices(dynaset, 0, nullptr);
    EXPECT_EQ(0u, GrDdiGeometryIndexCount(id));
    HandleClose(dynaset);
}

// A kind of dynamic geometry that records what the back end hands it.
class CRecorder final : public CIGrDynGeometry {
public:
    // Passes the group counts and matrix indices through to the base class unchanged.
    CRecorder(uint32_t groups, const uint32_t* counts, uint32_t indexCount, const uint32_t* indices)
        : CIGrDynGeometry(groups, counts, indexCount, indices) {}
    GrFvf GetVertexFormat() override { return 0x1; }
    uint32_t GetVertexCount() override { return 3; }
    // Keeps the palette, view and extra argument it receives and writes 7 to the flag, so a test
    // can check what the callback passed.
    void OutputVertices(uint32_t count, void* vertices, GrFvf format, uint32_t indexCount, uint16_t* indices,
                        const GrXform* p, const GrXform* v, uint32_t* flag, uint32_t e) override {
        palette = p;
        view = v;
        extra = e;
        *flag = 7;
    }
    const GrXform* palette = nullptr;
    const GrXform* view = nullptr;
    uint32_t extra = 0;
};

// Three groups given only two matrix indices still get three, with the missing one at 0.
// matrixLimit is 7, one past the highest index 6. With no arrays, there is one group with a count
// of 1 and a limit of 1.
TEST(GrDyn, GroupArraysTakeDefaultsAndAtLeastOneIndexPerGroup) {
    const uint32_t counts[3] = {1, 2, 1}, indices[2] = {6, 2};
    auto* object = new CRecorder(3, counts, 2, indices);
    object->AddRef();
    EXPECT_EQ(3u, object->groupCount);
    EXPECT_EQ(3u, object->matrixIndices.count);
    EXPECT_EQ(0u, object->matrixIndices[2]);
    EXPECT_EQ(7u, object->matrixLimit);
    EXPECT_EQ(2u, object->matrixCounts[1]);
    object->Release();
    auto* plain = new CRecorder(0, nullptr, 0, nullptr);
    plain->AddRef();
    EXPECT_EQ(1u, plain->groupCount);
    EXPECT_EQ(1u, plain->matrixCounts[0]);
    EXPECT_EQ(1u, plain->matrixLimit);
    plain->Release();
}

// The transform slots are reset before and after each test, so the view translation set here does
// not leak into other tests.
struct GrDynDevice : testing::Test {
    void SetUp() override { GrTest::ResetTransformSlots(); }
    void TearDown() override { GrTest::ResetTransformSlots(); }
    GrBackEndDouble backEnd;
    GrTest::Devices devices;
};

// The view is moved 5 along z. geometryWrite, given the object's id and the view's id, hands
// OutputVertices that view's transform, the palette and 99, and the flag comes back as 7.
TEST_F(GrDynDevice, TheWriteCallbackPassesTheViewsCamera) {
    devices.Add();
    GrTransformTranslate(kGrTransformView, {0, 0, 5});
    ::GrView* view = GrViewGetCurrent();
    const uint32_t index = 0;
    auto* object = new CRecorder(1, nullptr, 1, &index);
    object->AddRef();
    const GrDdiCallbacks* table = GrDdiGetCallbacks();
    EXPECT_EQ(0x1u, table->geometryFormat(object->id));
    EXPECT_EQ(3u, table->geometryVertexCount(object->id));
    EXPECT_EQ(0u, table->geometryIndexCount(object->id));
    GrXform palette[1];
    GrMatrixIdentity(&palette[0]);
    uint32_t flag = 0;
    float vertices[9];
    uint32_t viewId = 0;
    const GrPlane* planes;
    const GrPlane* occluders;
    float depth;
    uint32_t occluderCount;
    GrViewGetCullData(view, &viewId, &planes, &depth, &occluderCount, &occluders);
    table->geometryWrite(3, vertices, 0x1, 0, nullptr, object->id, viewId, palette, &flag, 99);
    EXPECT_EQ(GrViewGetViewXform(view), object->view);
    EXPECT_EQ(5.0f, object->view->m[2][3]);
    EXPECT_EQ(palette, object->palette);
    EXPECT_EQ(99u, object->extra);
    EXPECT_EQ(7u, flag);
    object->Release();
}

// Format 9 has a stride of 16, so three vertices are 48 bytes. The write copies exactly those
// bytes and leaves byte 48 at 0xEE. It copies the three indices and leaves the fourth slot alone,
// and the flag comes back 0.
TEST_F(GrDynDevice, ADynasetWritesItsOwnFormatAsOneCopy) {
    devices.Add();
    ::GrView* view = GrViewGetCurrent();
    uint32_t viewId = 0, occluderCount;
    const GrPlane *planes, *occluders;
    float depth;
    GrViewGetCullData(view, &viewId, &planes, &depth, &occluderCount, &occluders);
    HGrDynaset dynaset = GrDynasetCreate(9, 0);
    uint32_t id = IdOf(dynaset);
    auto* written = static_cast<uint8_t*>(GrDynasetLockVertices(dynaset, 3));
    for (uint32_t i = 0; i < 48; ++i)
        written[i] = uint8_t(3 * i + 1);
    const uint16_t indices[3] = {2, 0, 1};
    memcpy(GrDynasetLockIndices(dynaset, 3), indices, sizeof indices);
    GrDynasetUnlockIndices(dynaset);
    GrDynasetUnlockVertices(dynaset, {0, 0, 0}, {1, 1, 1});
    std::vector<uint8_t> out(48 + 4, 0xEE);
    uint16_t outIndices[4] = {9, 9, 9, 9};
    uint32_t flag = 5;
    GrDdiGeometryWrite(3, out.data(), 9, 3, outIndices, id, viewId, nullptr, &flag, 0);
    EXPECT_EQ(0, memcmp(written, out.data(), 48));
    EXPECT_EQ(0xEE, out[48]);
    EXPECT_EQ(0u, flag);
    const uint16_t kIndices[4] = {2, 0, 1, 9};
    EXPECT_EQ(0, memcmp(kIndices, outIndices, sizeof kIndices));
    // Without indices nothing is written there.
    GrDynasetSetIndices(dynaset, 0, nullptr);
    uint16_t untouched[2] = {9, 9};
    GrDdiGeometryWrite(3, out.data(), 9, 0, untouched, id, viewId, nullptr, &flag, 0);
    EXPECT_EQ(9, untouched[0]);
    HandleClose(dynaset);
}

// Each helper below misuses the API in a way that should end the process with exit code 1 and a
// message naming GrDyn.cpp or describing the id check.
void LockVerticesTwice() {
    HGrDynaset dynaset = GrDynasetCreate(9, 0);
    GrDynasetLockVertices(dynaset, 1);
    GrDynasetLockVertices(dynaset, 1);
}

void LockIndicesTwice() {
    HGrDynaset dynaset = GrDynasetCreate(9, 0);
    GrDynasetLockIndices(dynaset, 1);
    GrDynasetLockIndices(dynaset, 1);
}

void UnlockVerticesNotLocked() { GrDynasetUnlockVertices(GrDynasetCreate(9, 0), {0, 0, 0}, {1, 1, 1}); }

void UnlockIndicesNotLocked() { GrDynasetUnlockIndices(GrDynasetCreate(9, 0)); }

void GeosetWhereADynasetBelongs() {
    // Log output goes to stderr, where EXPECT_EXIT looks for the message.
    LogAddSink(GrTest::LogToStderr);
    Vec3 v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // A geoset handle is passed where a dynaset belongs, so the id check reports type 4 where it
    // expected type 2.
    GrDynasetLockVertices(GrGeosetCreate(3, 0x1, v, 0, nullptr, 0), 1);
}

void MissingDynamicId() {
    LogAddSink(GrTest::LogToStderr);
    // Id 0 has no object behind it, so the dereference check fires.
    GrDdiGeometryFormat(0);
}

// The back end sizes its buffers from the object's own answers: another
// format or count is our bug.
void WriteOtherFormat() {
    HGrDynaset dynaset = GrDynasetCreate(9, 0);
    GrDynasetLockVertices(dynaset, 1);
    GrDynasetUnlockVertices(dynaset, {0, 0, 0}, {1, 1, 1});
    uint8_t out[64];
    uint32_t flag;
    GrDynGeometryFromHandle(dynaset)->OutputVertices(1, out, 0x1, 0, nullptr, nullptr, nullptr, &flag, 0);
}

void WriteOtherCount() {
    HGrDynaset dynaset = GrDynasetCreate(9, 0);
    GrDynasetLockVertices(dynaset, 1);
    GrDynasetUnlockVertices(dynaset, {0, 0, 0}, {1, 1, 1});
    uint8_t out[64];
    uint32_t flag;
    GrDynGeometryFromHandle(dynaset)->OutputVertices(2, out, 9, 0, nullptr, nullptr, nullptr, &flag, 0);
}

// EXPECT_EXIT runs each helper in its own process and checks for exit code 1 and a stderr message
// matching the pattern.
TEST(GrDynDeathTest, MisuseAsserts) {
    EXPECT_EXIT(LockVerticesTwice(), testing::ExitedWithCode(1), "GrDyn\\.cpp");
    EXPECT_EXIT(LockIndicesTwice(), testing::ExitedWithCode(1), "GrDyn\\.cpp");
    EXPECT_EXIT(UnlockVerticesNotLocked(), testing::ExitedWithCode(1), "GrDyn\\.cpp");
    EXPECT_EXIT(UnlockIndicesNotLocked(), testing::ExitedWithCode(1), "GrDyn\\.cpp");
    EXPECT_EXIT(GeosetWhereADynasetBelongs(), testing::ExitedWithCode(1),
                "Unexpected type on id object\\.  Expected 2, got 4\\.");
    EXPECT_EXIT(MissingDynamicId(), testing::ExitedWithCode(1), "Dereferenced id object of type 2 is null\\.");
    EXPECT_EXIT(WriteOtherFormat(), testing::ExitedWithCode(1), "GrDyn\\.cpp");
    EXPECT_EXIT(WriteOtherCount(), testing::ExitedWithCode(1), "GrDyn\\.cpp");
}

}  // namespace
