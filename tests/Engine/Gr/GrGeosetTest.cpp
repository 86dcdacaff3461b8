/*
 * Exercises geosets: creation with checks on group words, indices and palette entries, adoption or
 * copying of caller blocks, derived copies, index swaps on a device, the DDI callbacks, ray,
 * cylinder and cone intersection, and appending or texture-coordinate filling into another vertex
 * format. Every fixture here resets the transform slots around each test, so a world matrix set in
 * one test never reaches the next. Refusals are checked through a log watcher and the live handle
 * count, and caller mistakes through death tests that expect exit code 1. Handle geosets are
 * closed with HandleClose, and objects from GrGeosetCreateObject with GrGeosetRelease.
 */
#include "GrDdi.h"
#include "GrGeoset.h"
#include "GrGeosetLocal.h"
#include "GrTestSupport.h"
#include "GrTransform.h"
#include "LogWatch.h"
#include "Mem.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

struct GrGeosetRayCase {
    float origin[3];
    float direction[3];
    double distance;
    unsigned long long hits;  // bit t: triangle t faces the ray and is hit
    // Forty triangles of three corners each, triangle t at entries 3t to 3t+2, so only bits 0 to
    // 39 of hits can be set.
    float vertices[120][3];
};
#include "GrGeosetRayCases.inc"

const float kInfinity = std::numeric_limits<float>::infinity();

// SetUp and TearDown both reset the transform slots, so the world translation in the cone test
// cannot move geometry in later tests.
class GrGeoset : public testing::Test {
protected:
    void SetUp() override { GrTest::ResetTransformSlots(); }
    void TearDown() override { GrTest::ResetTransformSlots(); }
};
using GrGeosetDeathTest = GrGeoset;

// Vertices of format 0x3: position and group word.
struct Grouped {
    // Twelve bytes of position and then the group word give a stride of 16, which the 20 * 16
    // comparison in the index-swap test relies on.
    float x, y, z;
    uint32_t group;
};

// A heap block with a copy of the values, for adoption.
template <class T>
T* HeapCopy(const std::vector<T>& values) {
    // The size is cast to uint32_t for MEM_ALLOC, and the copy is bytewise, so T must be trivially
    // copyable; the block must end up adopted by a geoset or passed to MemFree.
    auto* block = static_cast<T*>(MEM_ALLOC(uint32_t(values.size() * sizeof(T)), 0));
    memcpy(block, values.data(), values.size() * sizeof(T));
    return block;
}

// Two units wide in x and y, so its bounds have half extent 1 in x and centre z at the given
// depth; the indices 0,1,2 and 0,2,3 split it into two triangles.
std::vector<Vec3> Square(float z) { return {{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}}; }

TEST_F(GrGeoset, GroupCountZeroIsOneGroupOfAllVertices) {
    std::vector<Vec3> v = Square(2);
    std::vector<uint16_t> i = {0, 1, 2, 0, 2, 3};
    // Group count 0, no counts and no palette indices: the geoset still reports one active group,
    // a matrix limit of 1 and a single palette entry of index 0.
    HGrGeoset handle = GrGeosetCreateEx(4, 0x1, v.data(), 6, i.data(), 0, nullptr, 0, nullptr, 0);
    ASSERT_NE(nullptr, handle);
    ::GrGeoset* g = GrGeosetFromHandle(handle);
    EXPECT_EQ(1u, GrGeosetGetActiveGroupCount(g));
    EXPECT_EQ(1u, GrGeosetGetMatrixLimit(g));
    EXPECT_EQ(1u, GrGeosetGetMatrixCounts(g)[0]);
    EXPECT_EQ(0u, GrGeosetGetMatrixIndices(g)[0]);
    EXPECT_EQ(4u, GrGeosetGetActiveVertexCount(g));
    EXPECT_EQ(6u, GrGeosetGetIndexCount(g));
    EXPECT_EQ(uint32_t(kGrIdGeoset), g->type);
    GrBounds bounds[1];
    // Returns the number of bounds written, one per group; Square(2) yields half extent 1 in x and
    // centre z of 2.
    EXPECT_EQ(1u, GrGeosetGroupBounds(g, bounds));
    EXPECT_EQ(1.0f, bounds[0].halfExtent.x);
    EXPECT_EQ(2.0f, bounds[0].centre.z);
    HandleClose(handle);
}

TEST_F(GrGeoset, GroupsCountTheirVerticesAndPaletteEntries) {
    std::vector<Grouped> v = {{0, 0, 0, 1}, {1, 0, 0, 0}, {2, 0, 0, 1}, {3, 0, 0, 2}};
    std::vector<uint16_t> i = {0, 1, 2};
    const uint32_t counts[3] = {1, 2, 1};
    const uint32_t indices[5] = {4, 7, 2, 9, 1};
    HGrGeoset handle = GrGeosetCreateEx(4, 0x3, v.data(), 3, i.data(), 3, counts, 5, indices, 0);
    ASSERT_NE(nullptr, handle);
    ::GrGeoset* g = GrGeosetFromHandle(handle);
    // The limit is the largest palette index plus one: 9 among 4, 7, 2, 9, 1 gives 10.
    EXPECT_EQ(10u, GrGeosetGetMatrixLimit(g));
    EXPECT_EQ(2u, GrGeosetGetMatrixCounts(g)[1]);
    EXPECT_EQ(9u, GrGeosetGetMatrixIndices(g)[3]);
    // Group sizes count vertices by group word: words 1, 0, 1, 2 give one vertex in group 0, two
    // in group 1 and one in group 2.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 1}),
              std::vector<uint32_t>(g->data->groupSizes.begin(), g->data->groupSizes.end()));
    HandleClose(handle);
}

// What model files may hold is refused with a line in the log and no
// object left behind.
TEST_F(GrGeoset, GeometryThatDoesNotFitIsRefused) {
    // With two groups the valid words are 0 and 1; outOfRange puts vertex 1 in group 2, one past
    // the last.
    std::vector<Grouped> v = {{0, 0, 0, 0}, {1, 0, 0, 1}, {2, 0, 0, 1}};
    std::vector<Grouped> outOfRange = {{0, 0, 0, 0}, {1, 0, 0, 2}, {2, 0, 0, 1}};
    std::vector<uint16_t> fine = {0, 1, 2}, beyond = {0, 1, 3};
    // Each array is one group's or palette's counts: {1, 0} leaves group 1 with none, {5, 1} gives
    // one group five, {3, 1} needs 4 entries where only 3 are passed.
    const uint32_t zero[2] = {1, 0}, five[2] = {5, 1}, three[2] = {3, 1}, counts[2] = {2, 1};
    // Palette index 0xffffffff would make a limit of that value plus one, which wraps to 0 in 32
    // bits.
    const uint32_t wraps[3] = {0, 0xffffffffu, 1}, three1[3] = {0, 1, 2};
    struct Case {
        const char* what;
        const Grouped* vertices;
        const std::vector<uint16_t>* indices;
        const uint32_t* counts;
        uint32_t indexCount;
        const uint32_t* paletteIndices;
        const wchar_t* log;
    };
    const Case kCases[] = {
        {"group word at the group count", outOfRange.data(), &fine, nullptr, 0, nullptr, L"vertex 1 is in group 2 of 2"},
        {"index beyond the vertices", v.data(), &beyond, nullptr, 0, nullptr, L"index 2 is 3, beyond the 3 vertices"},
        {"no palette entry", v.data(), &fine, zero, 0, nullptr, L"group 1 takes 0 palette entries"},
        {"five palette entries", v.data(), &fine, five, 3, three1, L"group 0 takes 5 palette entries"},
        {"more entries than indices", v.data(), &fine, three, 3, three1, L"the groups take 4 palette entries of 3"},
        {"a limit that wraps", v.data(), &fine, counts, 3, wraps, L"palette index 1 is 0xffffffff"},
    };
    // Each case must log exactly one line with the function's prefix, so only the first check that
    // fails reports; in the zero-entry case the zero count is reported rather than the missing
    // indices.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        LogWatch log;
        // Comparing the live handle count before and after shows a refused create leaves no handle
        // open.
        uint32_t handles = HandleLiveCount();
        std::vector<uint16_t> indices = *c.indices;
        // Three vertices, format 0x3, three indices and two groups; the const_cast is needed
        // because the create call takes non-const vertices.
        HGrGeoset handle = GrGeosetCreateEx(3, 0x3, const_cast<Grouped*>(c.vertices), 3, indices.data(), 2, c.counts,
                                            c.indexCount, c.paletteIndices, 0);
        EXPECT_EQ(nullptr, handle);
        EXPECT_EQ(1, log.Count(L"GrGeosetCreateEx(): "));
        EXPECT_EQ(1, log.Count(c.log));
        EXPECT_EQ(handles, HandleLiveCount());
    }
    // Adopted blocks are the geoset's even when it refuses them.
    LogWatch log;
    // Ownership 3 sets both adopt bits, and index 4 lies beyond the four vertices; neither heap
    // copy is freed by the test afterwards.
    HGrGeoset handle =
        GrGeosetCreate(4, 0x1, HeapCopy(Square(0)), 3, HeapCopy(std::vector<uint16_t>{0, 1, 4}), 3);
    EXPECT_EQ(nullptr, handle);
    EXPECT_EQ(1, log.Count(L"GrGeosetCreate(): index 2 is 4"));
    // GrGeosetCreateObject applies the same index check and returns a null object pointer instead
    // of a handle.
    EXPECT_EQ(nullptr, GrGeosetCreateObject(3, 0x1, Square(0).data(), 3, beyond.data(), 0));
}

// Bit 2 adopts the vertex block and bit 1 the index block; an adopted block becomes the geoset's
// storage, and otherwise the geoset keeps a copy and the caller frees its own.
TEST_F(GrGeoset, OwnershipBitsAdoptOrCopy) {
    std::vector<Vec3> v = Square(1);
    std::vector<uint16_t> i = {0, 1, 2, 0, 2, 3};
    for (uint32_t ownership = 0; ownership < 4; ++ownership) {
        SCOPED_TRACE(ownership);
        Vec3* vertices = HeapCopy(v);
        uint16_t* indices = HeapCopy(i);
        HGrGeoset handle = GrGeosetCreate(4, 0x1, vertices, 6, indices, ownership);
        ASSERT_NE(nullptr, handle);
        ::GrGeoset* g = GrGeosetFromHandle(handle);
        EXPECT_EQ(ownership & 2 ? 1 : 0, GrGeosetGetVertices(g) == vertices);
        EXPECT_EQ(ownership & 1 ? 1 : 0, GrGeosetGetIndices(g) == indices);
        // 48 bytes are the four 12-byte positions and 12 bytes the six 16-bit indices.
        EXPECT_EQ(0, memcmp(GrGeosetGetVertices(g), v.data(), 48));
        EXPECT_EQ(0, memcmp(GrGeosetGetIndices(g), i.data(), 12));
        if (!(ownership & 2))
            MemFree(vertices);
        if (!(ownership & 1))
            MemFree(indices);
        HandleClose(handle);
    }
}

// The derived geoset gets its own id and data object, a copy of the source vertices and its own
// indices, so it outlives the source.
TEST_F(GrGeoset, ADerivedGeosetCopiesTheData) {
    std::vector<Vec3> v = Square(1);
    std::vector<uint16_t> i = {0, 1, 2, 0, 2, 3}, other = {3, 2, 0};
    HGrGeoset handle = GrGeosetCreate(4, 0x1, v.data(), 6, i.data(), 0);
    HGrGeoset derived = GrGeosetCreateDerived(handle, 3, other.data(), 0);
    ASSERT_NE(nullptr, derived);
    ::GrGeoset* a = GrGeosetFromHandle(handle);
    ::GrGeoset* b = GrGeosetFromHandle(derived);
    EXPECT_NE(a->id, b->id);
    EXPECT_NE(a->data, b->data);
    EXPECT_NE(GrGeosetGetVertices(a), GrGeosetGetVertices(b));
    EXPECT_EQ(0, memcmp(GrGeosetGetVertices(a), GrGeosetGetVertices(b), 48));
    EXPECT_EQ(3u, GrGeosetGetIndexCount(b));
    EXPECT_EQ(0, memcmp(GrGeosetGetIndices(b), other.data(), 6));
    EXPECT_EQ(6u, GrGeosetGetIndexCount(a));
    HandleClose(handle);
    EXPECT_EQ(0, memcmp(GrGeosetGetVertices(b), v.data(), 48));
    HandleClose(derived);
}

// Adds a back-end double that records packets and a device list, for tests that need a device on
// which an id can be resident.
struct GrGeosetDevice : GrGeoset {
    GrBackEndDouble backEnd;
    GrTest::Devices devices;
};

TEST_F(GrGeosetDevice, SetIndicesSwapsTheDataAndCountsActiveGroups) {
    HGrDevice device = devices.Add();
    std::vector<Grouped> v(20);
    for (uint32_t k = 0; k < 20; ++k)
        v[k] = {float(k), 0, 0, k / 10};
    std::vector<uint16_t> i = {0, 1, 2};
    HGrGeoset handle = GrGeosetCreateEx(20, 0x3, v.data(), 3, i.data(), 2, nullptr, 0, nullptr, 0);
    ASSERT_NE(nullptr, handle);
    ::GrGeoset* g = GrGeosetFromHandle(handle);
    // Marked resident so that the swap must take the old data off the device.
    GrIdMarkResident(GrDeviceGetId(device), kGrIdGeoset, g->id);
    GrGeosetData* before = g->data;
    before->AddRef();  // as a back end that still reads it
    std::vector<uint16_t> next = {0, 9, 10};
    // Clearing the record makes the release count below count only what this swap queued.
    backEnd.Clear();
    // Three new indices with 10 active vertices; a return of 1 means the data object was replaced
    // rather than edited in place.
    EXPECT_EQ(1u, GrGeosetSetIndices(handle, 3, next.data(), 10, 0));
    EXPECT_NE(before, g->data);
    // The extra reference taken above is now the only one, so the geoset dropped its own on the
    // old data.
    EXPECT_EQ(1, before->RefCount());
    EXPECT_EQ(2u, GrGeosetGetActiveGroupCount(g));
    EXPECT_EQ(10u, GrGeosetGetActiveVertexCount(g));
    EXPECT_EQ(0, memcmp(GrGeosetGetIndices(g), next.data(), 6));
    EXPECT_EQ(0, memcmp(GrGeosetGetVertices(g), v.data(), 20 * 16));
    // The old data still holds the first indices until its last reference goes.
    EXPECT_EQ(0, memcmp(before->indices.data, i.data(), 6));
    before->Release();
    // With the last reference released the id is no longer resident, and flushing the device
    // queues sends exactly one release packet.
    EXPECT_FALSE(GrIdIsResident(GrDeviceGetId(device), kGrIdGeoset, g->id));
    GrDeviceFlushQueues(device);
    EXPECT_EQ(1u, backEnd.Count(kGrPacketRelease));
    EXPECT_EQ(1u, GrGeosetSetIndices(handle, 3, next.data(), 9, 0));
    EXPECT_EQ(1u, GrGeosetGetActiveGroupCount(g));

    // Indices past the vertices, or more active vertices than there are,
    // change nothing.
    LogWatch log;
    // Failing calls return 0, log one line each and leave both the data object and the active
    // vertex count of 9 as they were.
    GrGeosetData* kept = g->data;
    std::vector<uint16_t> beyond = {0, 1, 20};
    EXPECT_EQ(0u, GrGeosetSetIndices(handle, 3, beyond.data(), 10, 0));
    EXPECT_EQ(0u, GrGeosetSetIndices(handle, 3, next.data(), 21, 0));
    EXPECT_EQ(1, log.Count(L"GrGeosetSetIndices(): index 2 is 20"));
    EXPECT_EQ(1, log.Count(L"GrGeosetSetIndices(): 21 active vertices of 20"));
    EXPECT_EQ(kept, g->data);
    EXPECT_EQ(9u, GrGeosetGetActiveVertexCount(g));
    HandleClose(handle);
}

// The DDI table hands out pointers into the geoset's own storage, not copies, as the pointer
// comparisons show; count is reused for the index and vertex queries.
TEST_F(GrGeosetDevice, CallbacksHandOutTheData) {
    devices.Add();
    std::vector<Vec3> v = Square(1);
    std::vector<uint16_t> i = {0, 1, 2, 0, 2, 3};
    HGrGeoset handle = GrGeosetCreate(4, 0x1, v.data(), 6, i.data(), 0);
    ::GrGeoset* g = GrGeosetFromHandle(handle);
    const GrDdiCallbacks* table = GrDdiGetCallbacks();
    uint32_t count = 0, active = 0, format = 0;
    const uint16_t* indices = nullptr;
    const void* vertices = nullptr;
    table->getGeosetIndices(g->id, &count, &indices, &active);
    EXPECT_EQ(6u, count);
    EXPECT_EQ(GrGeosetGetIndices(g), indices);
    EXPECT_EQ(4u, active);
    table->getGeosetVertices(g->id, &count, &vertices, &format);
    EXPECT_EQ(4u, count);
    EXPECT_EQ(GrGeosetGetVertices(g), vertices);
    EXPECT_EQ(0x1u, format);
    HandleClose(handle);
}

// The log sink to stderr makes the assertion text reachable by EXPECT_EXIT, which matches the
// child's stderr; id 0 has no object.
void MissingGeosetId() {
    LogAddSink(GrTest::LogToStderr);
    uint32_t count, active;
    const uint16_t* indices;
    DdiGetGeosetIndices(0, &count, &indices, &active);
}

// Three groups are asked for, but format 0x1 has no group-word bit.
void GroupsWithoutTheIndexBit() {
    std::vector<Vec3> v = Square(0);
    GrGeosetCreateEx(4, 0x1, v.data(), 0, nullptr, 3, nullptr, 0, nullptr, 0);
}

// Format 0x4 holds a normal and no position.
void WithoutPosition() {
    float normals[3] = {0, 0, 1};
    GrGeosetCreate(1, 0x4, normals, 0, nullptr, 0);
}

// An adopted block must hold all the vertices; this one holds one of four.
void AdoptedBlockTooSmall() {
    std::vector<Vec3> v = Square(0);
    auto* block = static_cast<Vec3*>(MEM_ALLOC(sizeof(Vec3), 0));  // one vertex of the four
    memcpy(block, v.data(), sizeof(Vec3));
    GrGeosetCreate(4, 0x1, block, 0, nullptr, kGrGeosetAdoptVertices);
}

// Output format 0x101 has only texture set 0, yet set 1 is asked to be filled.
void FillASetTheOutputLacks() {
    float v[1][3] = {{0, 0, 0}};
    ::GrGeoset* g = GrGeosetCreateObject(1, 0x1, v, 0, nullptr, 0);
    float out[1][5] = {};
    GrGeosetFillTexCoords(g, out, 0x101, 20, nullptr, 1);
}

// Each helper runs in a child process that must exit with code 1 and print the source file name or
// the null-id message.
TEST_F(GrGeosetDeathTest, WhatTheCallerChoosesIsAsserted) {
    EXPECT_EXIT(FillASetTheOutputLacks(), testing::ExitedWithCode(1), "GrGeoset\\.cpp");
    EXPECT_EXIT(MissingGeosetId(), testing::ExitedWithCode(1), "Dereferenced id object of type 4 is null\\.");
    EXPECT_EXIT(GroupsWithoutTheIndexBit(), testing::ExitedWithCode(1), "GrGeoset\\.cpp");
    EXPECT_EXIT(WithoutPosition(), testing::ExitedWithCode(1), "GrGeoset\\.cpp");
    EXPECT_EXIT(AdoptedBlockTooSmall(), testing::ExitedWithCode(1), "GrGeoset\\.cpp");
}

// One triangle facing a ray along +z from the origin: counter-clockwise
// seen along the ray (its ray-space normal has a negative z).
HGrGeoset Triangle(Vec3 a, Vec3 b, Vec3 c) {
    Vec3 v[3] = {a, b, c};
    uint16_t i[3] = {0, 1, 2};
    // Ownership 0 copies the stack arrays, so the geoset outlives them.
    return GrGeosetCreate(3, 0x1, v, 3, i, 0);
}

TEST_F(GrGeoset, ARayThroughAVertexHitsAFrontFace) {
    const Vec3 apex = {0, 0, 5}, left = {-1, -1, 6}, right = {1, -1, 6};
    HGrGeoset front = Triangle(apex, right, left);
    HGrGeoset back = Triangle(apex, left, right);
    // The distance is in and out: it is replaced only by a nearer hit, and a miss returns 0 and
    // leaves it alone.
    float distance = 100;
    // The apex lies on the ray at z = 5; the reversed winding of the back triangle makes it miss.
    EXPECT_EQ(1u, GrGeosetIntersectCylinder(front, {0, 0, 0}, {0, 0, 1}, 0, &distance));
    EXPECT_FLOAT_EQ(5.0f, distance);
    distance = 100;
    EXPECT_EQ(0u, GrGeosetIntersectCylinder(back, {0, 0, 0}, {0, 0, 1}, 0, &distance));
    EXPECT_EQ(100.0f, distance);
    // A nearer distance than the hit keeps.
    distance = 4;
    EXPECT_EQ(0u, GrGeosetIntersectCylinder(front, {0, 0, 0}, {0, 0, 1}, 0, &distance));
    EXPECT_EQ(4.0f, distance);
    HandleClose(front);
    HandleClose(back);
}

TEST_F(GrGeoset, EverythingBehindTheOriginMisses) {
    // Wholly behind: a test of the triangle alone would report its plane.
    HGrGeoset behind = Triangle({0, 2, -5}, {2, -2, -5}, {-2, -2, -5});
    for (float radius : {0.0f, 0.5f}) {
        SCOPED_TRACE(radius);
        float distance = 100;
        EXPECT_EQ(0u, GrGeosetIntersectCylinder(behind, {0, 0, 0}, {0, 0, 1}, radius, &distance));
        EXPECT_EQ(100.0f, distance);
    }
    float distance = 100;
    // From z = -10 the same triangle lies 5 ahead along the ray.
    EXPECT_EQ(1u, GrGeosetIntersectCylinder(behind, {0, 0, -10}, {0, 0, 1}, 0, &distance));
    EXPECT_FLOAT_EQ(5.0f, distance);
    HandleClose(behind);
}

TEST_F(GrGeoset, AConeAroundAWholeTriangleReportsItsNearestVertex) {
    HGrGeoset small = Triangle({0, 0.2f, 5}, {0.2f, -0.2f, 6}, {-0.2f, -0.2f, 7});
    float distance = 100;
    // The triangle spans x and y of plus or minus 0.2 between z = 5 and 7; the reported distance
    // is exactly 5, the depth of its nearest corner.
    EXPECT_EQ(1u, GrGeosetIntersectCone(small, {0, 0, 0}, {0, 0, 1}, 0.1f, &distance));
    EXPECT_EQ(5.0f, distance);
    // Moved by the world matrix beside the cone's mouth, it misses.
    GrTransformTranslate(kGrTransformWorld, {3, 0, 0});
    distance = 100;
    EXPECT_EQ(0u, GrGeosetIntersectCone(small, {0, 0, 0}, {0, 0, 1}, 0.1f, &distance));
    HandleClose(small);
}

// Outcodes and touches of each shape on a triangle off the axis: a
// triangle from x = 1 to x = 2 at depth 10, facing the cast.
TEST_F(GrGeoset, TheShapesReachAsFarAsTheirSize) {
    HGrGeoset side = Triangle({1, -1, 10}, {1, 1, 10}, {2, 0, 10});
    struct Case {
        const char* what;
        bool cone;
        float size;
        uint32_t hit;
        float distance;
    };
    // The triangle's nearest edge is x = 1 at depth 10: cylinder radii 0.5 and 1.5 fall short of
    // and reach it, and cone sizes 0.05 and 0.15 do the same at that depth.
    const Case kCases[] = {
        {"ray", false, 0, 0, 100},
        {"thin cylinder", false, 0.5f, 0, 100},
        {"cylinder reaching the edge", false, 1.5f, 1, 10},
        {"narrow cone", true, 0.05f, 0, 100},
        {"cone reaching the edge", true, 0.15f, 1, 10},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        float distance = 100;
        uint32_t hit = c.cone ? GrGeosetIntersectCone(side, {0, 0, 0}, {0, 0, 1}, c.size, &distance)
                              : GrGeosetIntersectCylinder(side, {0, 0, 0}, {0, 0, 1}, c.size, &distance);
        EXPECT_EQ(c.hit, hit);
        EXPECT_NEAR(c.distance, distance, 1e-4f);
    }
    HandleClose(side);
}

// A tilted plane: the cylinder's first touch lies on its nearer side.
TEST_F(GrGeoset, ACylinderTouchesATiltedTriangleFirstOnItsNearSide) {
    // The plane z = 10 + x, wide enough to hold the whole touch circle.
    HGrGeoset tilted = Triangle({-5, -5, 5}, {-5, 5, 5}, {5, 0, 15});
    float distance = 100;
    // On the plane z = 10 + x, a radius-1 cylinder first touches at x = -1, depth 9, while the
    // bare ray meets it at depth 10.
    EXPECT_EQ(1u, GrGeosetIntersectCylinder(tilted, {0, 0, 0}, {0, 0, 1}, 1, &distance));
    EXPECT_NEAR(9.0f, distance, 1e-4f);
    distance = 100;
    EXPECT_EQ(1u, GrGeosetIntersectCylinder(tilted, {0, 0, 0}, {0, 0, 1}, 0, &distance));
    EXPECT_NEAR(10.0f, distance, 1e-4f);
    HandleClose(tilted);
}

// Each group is placed by its own record: group 1's triangle lies off the
// ray until its record moves it on.
TEST_F(GrGeoset, GroupsArePlacedByTheirOwnRecords) {
    // Group 0 sits on the ray at z = 5; group 1 spans x 9 to 11 at z 3 to 4, so its bounds centre
    // is x 10, z 3.5.
    std::vector<Grouped> v = {{0, 0, 5, 0},  {1, -1, 6, 0},  {-1, -1, 6, 0},
                              {10, 0, 3, 1}, {11, -1, 4, 1}, {9, -1, 4, 1}};
    uint16_t i[6] = {0, 1, 2, 3, 4, 5};
    HGrGeoset handle = GrGeosetCreateEx(6, 0x3, v.data(), 6, i, 2, nullptr, 0, nullptr, 0);
    ASSERT_NE(nullptr, handle);
    ::GrGeoset* g = GrGeosetFromHandle(handle);
    GrBounds bounds[2];
    ASSERT_EQ(2u, GrGeosetGroupBounds(g, bounds));
    EXPECT_EQ(0.0f, bounds[0].centre.x);
    EXPECT_EQ(10.0f, bounds[1].centre.x);
    EXPECT_EQ(3.5f, bounds[1].centre.z);
    GrXform records[2];
    GrMatrixIdentity(&records[0]);
    GrMatrixIdentity(&records[1]);
    float distance = 100;
    // One record per group; with both identities only group 0 is on the ray, at 5.
    EXPECT_EQ(1u, GrGeosetIntersect(g, records, {0, 0, 0}, {0, 0, 1}, 0, &distance));
    EXPECT_FLOAT_EQ(5.0f, distance);
    // Row 0, column 3 is the x translation: -10 brings group 1 to x -1 to 1, nearer at 3.
    records[1].m[0][3] = -10;
    distance = 100;
    EXPECT_EQ(1u, GrGeosetIntersect(g, records, {0, 0, 0}, {0, 0, 1}, 0, &distance));
    EXPECT_FLOAT_EQ(3.0f, distance);
    HandleClose(handle);
}

TEST_F(GrGeoset, RayDistancesAgreeWithAPlainRayTriangleTest) {
    for (const GrGeosetRayCase& c : kGrGeosetRayCases) {
        SCOPED_TRACE(&c - kGrGeosetRayCases);
        std::vector<uint16_t> indices(120);
        // Identity indices make triangle t the vertices 3t to 3t+2, matching the bit layout of
        // hits.
        for (uint16_t k = 0; k < 120; ++k)
            indices[k] = k;
        HGrGeoset handle = GrGeosetCreate(120, 0x1, const_cast<float(*)[3]>(c.vertices), 120, indices.data(), 0);
        ASSERT_NE(nullptr, handle);
        Vec3 origin = {c.origin[0], c.origin[1], c.origin[2]};
        Vec3 direction = {c.direction[0], c.direction[1], c.direction[2]};
        float distance = 1000;
        EXPECT_EQ(1u, GrGeosetIntersectCylinder(handle, origin, direction, 0, &distance));
        // Expected distances are met within 0.2 percent of their size.
        EXPECT_NEAR(c.distance, distance, 2e-3 * c.distance);
        // The collection holds the stored corners of exactly those triangles.
        Array<Vec3> corners;
        // Radius 0 collects the stored corners of every triangle hit, in triangle order.
        GrGeosetCollectTriangles(handle, origin, direction, 0, &corners);
        std::vector<Vec3> expected;
        for (uint32_t t = 0; t < 40; ++t) {
            if (c.hits >> t & 1)
                for (int k = 0; k < 3; ++k)
                    expected.push_back({c.vertices[3 * t + k][0], c.vertices[3 * t + k][1], c.vertices[3 * t + k][2]});
        }
        ASSERT_EQ(expected.size(), corners.count);
        EXPECT_EQ(0, memcmp(expected.data(), corners.data, corners.count * sizeof(Vec3)));
        HandleClose(handle);
    }
}

TEST_F(GrGeoset, AppendingConvertsPlacesAndRebases) {
    // Format 0x101: position and one texture set.
    float v[3][5] = {{0, 0, 0, 0.5f, 0.25f}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}};
    uint16_t i[3] = {0, 2, 1};
    ::GrGeoset* g = GrGeosetCreateObject(3, 0x101, v, 3, i, 0);
    ASSERT_NE(nullptr, g);
    // Rows are the 3 by 4 matrix: move adds (10, 20, 30); texture maps u to 2u + 1 and v to 4v, so
    // (0.5, 0.25) becomes (2, 1).
    GrXform move = {{{1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}}, 0};
    GrXform texture = {{{2, 0, 0, 1}, {0, 4, 0, 0}, {0, 0, 1, 0}}, kGrXformScaled};
    // Format 0x105 adds a normal, a stride of 32 bytes or 8 floats; the normal slots stay 0
    // because the input has none.
    float out[5][8] = {};  // format 0x105, two vertices already there
    uint16_t indices[6] = {7, 7, 7, 7, 7, 7};
    // Base is where vertices are written and what indices are rebased by; position is where
    // indices go. Both start at 2 and each advances by 3.
    uint32_t base = 2, position = 2;
    GrGeosetAppendTo(g, out, 0x105, indices, &base, &position, &move, &texture);
    EXPECT_EQ(5u, base);
    EXPECT_EQ(5u, position);
    const float kExpected[3][8] = {
        {10, 20, 30, 0, 0, 0, 2, 1}, {11, 20, 30, 0, 0, 0, 3, 0}, {10, 21, 30, 0, 0, 0, 1, 4}};
    EXPECT_EQ(0, memcmp(kExpected, out[2], sizeof kExpected));
    const float kUntouched[8] = {};
    EXPECT_EQ(0, memcmp(kUntouched, out[1], sizeof kUntouched));
    // Indices 0, 2, 1 rebased by 2 become 2, 4, 3 at slots 2 to 4; the 7s around them are
    // untouched.
    const uint16_t kIndices[6] = {7, 7, 2, 4, 3, 7};
    EXPECT_EQ(0, memcmp(kIndices, indices, sizeof kIndices));
    GrGeosetRelease(g);
}

TEST_F(GrGeoset, FillingTexCoordsOnlyWhereTheGeosetHasNone) {
    float v[2][3] = {{1, 2, 3}, {3, 6, 5}};
    ::GrGeoset* g = GrGeosetCreateObject(2, 0x1, v, 0, nullptr, 0);
    ASSERT_NE(nullptr, g);
    // Output format 0x301: position and two sets, stride 28.
    float out[2][7] = {{1, 2, 3, 9, 9, 9, 9}, {3, 6, 5, 9, 9, 9, 9}};
    const float uv[2] = {0.5f, 0.75f};
    // Set 1, at floats 5 and 6 of the 28-byte stride, takes the given pair on every vertex.
    GrGeosetFillTexCoords(g, out, 0x301, 28, uv, 1);
    // With no values set 0 still gets (2, 4) on both vertices, whatever their positions.
    GrGeosetFillTexCoords(g, out, 0x301, 28, nullptr, 0);
    const float kFilled[2][7] = {{1, 2, 3, 2, 4, 0.5f, 0.75f}, {3, 6, 5, 2, 4, 0.5f, 0.75f}};
    EXPECT_EQ(0, memcmp(kFilled, out, sizeof out));
    // Clearing set 1 zeroes floats 5 and 6 of each vertex.
    GrGeosetClearTexCoords(g, out, 0x301, 28, 1);
    EXPECT_EQ(0.0f, out[1][5]);
    EXPECT_EQ(0.0f, out[1][6]);
    GrGeosetRelease(g);
    // A geoset with the set of its own keeps the output's.
    float textured[1][5] = {{0, 0, 0, 1, 1}};
    ::GrGeoset* t = GrGeosetCreateObject(1, 0x101, textured, 0, nullptr, 0);
    float kept[1][5] = {{0, 0, 0, 7, 8}};
    GrGeosetFillTexCoords(t, kept, 0x101, 20, uv, 0);
    EXPECT_EQ(7.0f, kept[0][3]);
    GrGeosetRelease(t);
}

}  // namespace
