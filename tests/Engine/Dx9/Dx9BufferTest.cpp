/*
 * Tests the per-device buffer manager. It places vertex and index ranges in shared or dedicated
 * Direct3D 9 pages, converts and caches geometry sets, sorts translucent triangles, and ages pages
 * out frame by frame. The fixture builds a device through Dx9DeviceFixture and points the
 * callbacks at fakes that read s_geosets. It takes the manager from Dx9BufferGetManager, while
 * Dx9Proxy::Answers scripts buffer creation failures and records creation tries and locks. Prepare
 * wraps Dx9BufferPrepareGeoset, ReadIndices reads a range back through a read-only lock, and
 * Frames runs Dx9BufferEndFrame, whose maintenance frees dynamic ranges and compacts and retires
 * pages. The static fakes are reset in SetUp before the device is made.
 */
#include "Dx9BufferLocal.h"
#include "Dx9DeviceFixture.h"
#include "GrId.h"
#include "GrMatrix.h"
#include "LogWatch.h"
#include <gtest/gtest.h>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

using IDx9::DxBufferAlloc;

// Geometry sets as the layer would hand them over.
struct Geoset {
    // Fake source geometry holding vertex bytes as MakeGeoset lays them out: format 0x1 is
    // position only and 0x3 adds a bone word.
    std::vector<uint16_t> indices;
    std::vector<uint8_t> vertices;
    uint32_t format = 0x1;
    uint32_t vertexCount = 0;
};
std::vector<Geoset> s_geosets;
// The fake planeDistances reads only the first plane, and this plane yields each vertex's z.
std::vector<float> s_depthPlane = {0, 0, 1, 0};  // depth = z
// These record what the last conversion was asked for, so tests can tell CPU skinning apart from
// the device format.
uint32_t s_converts, s_lastConvertTo;
const GrXform* s_lastTransforms;
bool s_throwOnConvert;
// The single transform handed out for every part; the skinning test checks that the converter
// received this array.
GrXform s_bones[1];

class Dx9Buffer : public Dx9DeviceFixture {
protected:
    void SetUp() override {
        Dx9DeviceFixture::SetUp();
        // Eight empty sets cover ids 1 to 7 used below; an id past them would index out of range.
        s_geosets.assign(8, {});
        s_converts = 0;
        s_lastConvertTo = 0;
        s_lastTransforms = nullptr;
        s_throwOnConvert = false;
        // The vertex count is reported as the active count, so every vertex of the set is in use.
        callbacks.getGeosetIndices = [](uint32_t id, uint32_t* count, const uint16_t** indices, uint32_t* active) {
            *count = uint32_t(s_geosets[id].indices.size());
            *indices = s_geosets[id].indices.data();
            *active = s_geosets[id].vertexCount;
        };
        callbacks.getGeosetVertices = [](uint32_t id, uint32_t* count, const void** vertices, uint32_t* format) {
            *count = s_geosets[id].vertexCount;
            *vertices = s_geosets[id].vertices.data();
            *format = s_geosets[id].format;
        };
        // Positions go across; the rest of the device vertex is zero.
        callbacks.convertVertices = [](void* out, uint32_t to, const void* in, uint32_t from, uint32_t count,
                                       const GrXform* transforms) {
            ++s_converts;
            s_lastConvertTo = to;
            s_lastTransforms = transforms;
            // The call is recorded before the throw, so the exception test still sees the attempt.
            // Otherwise each vertex gets its 12-byte position copied at both strides and the rest
            // of the device vertex is zeroed.
            if (s_throwOnConvert)
                throw std::runtime_error("converter");
            uint32_t toStride = Dx9BufferStride(to), fromStride = Dx9BufferStride(from);
            for (uint32_t i = 0; i < count; ++i) {
                memset(static_cast<uint8_t*>(out) + i * toStride, 0, toStride);
                memcpy(static_cast<uint8_t*>(out) + i * toStride, static_cast<const uint8_t*>(in) + i * fromStride, 12);
            }
        };
        callbacks.planeDistances = [](float* out, const void* vertices, uint32_t format, uint32_t count,
                                      const float (*planes)[4]) {
            uint32_t stride = Dx9BufferStride(format);
            for (uint32_t i = 0; i < count; ++i) {
                float p[3];
                memcpy(p, static_cast<const uint8_t*>(vertices) + i * stride, 12);
                // With the depth plane {0, 0, 1, 0} this gives 0*x + 0*y + 1*z + 0 = z.
                out[i] = planes[0][0] * p[0] + planes[0][1] * p[1] + planes[0][2] * p[2] + planes[0][3];
            }
        };
        // One depth plane per part, so sort keys come from z alone.
        callbacks.getPartDepthPlanes = [](uint32_t, uint32_t, uint32_t, const float (**planes)[4]) -> uint32_t {
            *planes = reinterpret_cast<const float(*)[4]>(s_depthPlane.data());
            return 1;
        };
        callbacks.getPartTransforms = [](uint32_t, uint32_t, const GrXform** records) -> uint32_t {
            *records = s_bones;
            return 1;
        };
        if (makeDevice)
            MakeDevice();
    }
    void MakeDevice() {
        ASSERT_TRUE(Make());
        manager = Dx9BufferGetManager(device);
    }
    bool makeDevice = true;

    // A geometry set of vertices at the given depths (z), position only
    // or with a matrix index word naming bone.
    static void MakeGeoset(uint32_t id, std::vector<float> depths, std::vector<uint16_t> indices, uint32_t bone = 0,
                           bool skinned = false) {
        Geoset& g = s_geosets[id];
        // Vertex i lies at x = i, y = 0, z = depths[i]. The skinned form adds a 4-byte bone index
        // after the position, which makes the stride 16 instead of 12.
        g.format = skinned ? 0x3 : 0x1;
        g.vertexCount = uint32_t(depths.size());
        g.indices = indices;
        uint32_t stride = skinned ? 16 : 12;
        g.vertices.assign(depths.size() * stride, 0);
        for (size_t i = 0; i < depths.size(); ++i) {
            float p[3] = {float(i), 0.0f, depths[i]};
            memcpy(g.vertices.data() + i * stride, p, 12);
            if (skinned)
                memcpy(g.vertices.data() + i * stride + 12, &bone, 4);
        }
    }

    struct Prepared {
        uint32_t preTransformed, key, vertexCount;
        DxBufferAlloc *vertices, *indices;
    };
    Prepared Prepare(uint32_t id, uint32_t drawFlags = 0, uint32_t shaderFlags = 0) {
        // Zeroed first, so any output the prepare does not set reads as null.
        Prepared p = {};
        Dx9BufferItem item = {id, drawFlags, 0, 0, 0};
        Dx9BufferPrepareGeoset(device, shaderFlags, item, &p.preTransformed, &p.key, &p.vertices, &p.indices,
                               &p.vertexCount);
        return p;
    }
    std::vector<uint16_t> ReadIndices(DxBufferAlloc* range) {
        // Index ranges hold 16-bit values, so there are size / 2 entries; if the lock gives no
        // pointer, the copy is skipped and zeros are returned.
        std::vector<uint16_t> out(range->size / 2);
        void* data = nullptr;
        EXPECT_TRUE(SUCCEEDED(range->page->indexBuffer->Lock(range->offset, range->size, &data, D3DLOCK_READONLY)));
        if (data)
            memcpy(out.data(), data, range->size);
        range->page->indexBuffer->Unlock();
        return out;
    }
    uint32_t PageCount() {
        uint32_t n = 0;
        // Walks the manager's page list, so a destroyed page no longer counts.
        for (void* p = ListFirst(&manager->pages); p; p = ListNext(&manager->pages, p))
            ++n;
        return n;
    }
    bool HasPage(const Dx9BufferPage* page) {
        for (void* p = ListFirst(&manager->pages); p; p = ListNext(&manager->pages, p))
            if (p == page)
                return true;
        return false;
    }
    void Frames(uint32_t n) {
        // Each call ends one frame and runs the manager's maintenance for it.
        for (uint32_t i = 0; i < n; ++i)
            Dx9BufferEndFrame(device);
    }

    Dx9BufferManager* manager = nullptr;
};

TEST_F(Dx9Buffer, TwoThirdsOfAPageIsTheDedicatedThreshold) {
    // Two thirds of 262,144 is 174,762.67. So 174,761 bytes still go into a shared 262,144-byte
    // page, while 174,762 bytes get a dedicated page of exactly that size, at offset 0, backed by
    // a buffer of that size.
    DxBufferAlloc* shared = Dx9BufferAlloc(manager, device, kDx9BufferVertex, 1, 174761, false);
    ASSERT_TRUE(shared && shared->page);
    EXPECT_EQ(262144u, shared->page->size);
    EXPECT_FALSE(shared->page->dedicated);
    DxBufferAlloc* own = Dx9BufferAlloc(manager, device, kDx9BufferVertex, 1, 174762, false);
    ASSERT_TRUE(own && own->page);
    EXPECT_TRUE(own->page->dedicated);
    EXPECT_EQ(174762u, own->page->size);
    EXPECT_EQ(0u, own->offset);
    D3DVERTEXBUFFER_DESC desc = {};
    ASSERT_TRUE(SUCCEEDED(own->page->vertexBuffer->GetDesc(&desc)));
    EXPECT_EQ(174762u, desc.Size);
}

TEST_F(Dx9Buffer, PagesAreMadeDynamicWriteOnlyInTheDefaultPool) {
    Dx9Proxy::Answers().bufferTries.clear();
    ASSERT_TRUE(Dx9BufferAlloc(manager, device, kDx9BufferVertex, 12, 4, false));
    ASSERT_TRUE(Dx9BufferAlloc(manager, device, kDx9BufferIndex, 2, 6, false));
    const auto& tries = Dx9Proxy::Answers().bufferTries;
    ASSERT_EQ(2u, tries.size());
    // The expected usage depends on whether the device uses software vertex processing. Vertex
    // pages carry no format and index pages carry D3DFMT_INDEX16.
    DWORD usage = device->softwareVertexProcessing ? 0x218 : 0x208;
    EXPECT_FALSE(tries[0].index);
    EXPECT_EQ(usage, tries[0].usage);
    EXPECT_EQ(0u, tries[0].format);
    EXPECT_EQ(D3DPOOL_DEFAULT, tries[0].pool);
    EXPECT_TRUE(tries[1].index);
    EXPECT_EQ(usage, tries[1].usage);
    EXPECT_EQ(DWORD(D3DFMT_INDEX16), tries[1].format);
    EXPECT_EQ(D3DPOOL_DEFAULT, tries[1].pool);
}

TEST_F(Dx9Buffer, RangesStartOnAWholeElement) {
    // Worked: the first range takes 2 * 50 = 100 bytes. The next range, of 12-byte elements, must
    // start at a multiple of 12, so at 108 = 9 * 12. Its span is 8 bytes of padding plus 36 of
    // data, which is 44, and the page's used bytes become 100 + 44 = 144.
    DxBufferAlloc* first = Dx9BufferAlloc(manager, device, kDx9BufferVertex, 2, 50, false);
    ASSERT_TRUE(first);
    DxBufferAlloc* next = Dx9BufferAlloc(manager, device, kDx9BufferVertex, 12, 3, false);
    ASSERT_TRUE(next);
    EXPECT_EQ(first->page, next->page);
    EXPECT_EQ(108u, next->offset);
    EXPECT_EQ(44u, next->span);  // 8 bytes of padding in front
    EXPECT_EQ(144u, next->page->used);
    uint32_t firstElement, count;
    Dx9BufferRange(next, &firstElement, &count);
    EXPECT_EQ(9u, firstElement);
    EXPECT_EQ(3u, count);
}

TEST_F(Dx9Buffer, DynamicAndStaticRangesNeverShareAPage) {
    DxBufferAlloc* fixed = Dx9BufferAlloc(manager, device, kDx9BufferIndex, 2, 10, false);
    DxBufferAlloc* moving = Dx9BufferAlloc(manager, device, kDx9BufferIndex, 2, 10, true);
    // Static ranges of one kind keep sharing a page even when a dynamic allocation comes between
    // them.
    DxBufferAlloc* fixed2 = Dx9BufferAlloc(manager, device, kDx9BufferIndex, 2, 10, false);
    ASSERT_TRUE(fixed && moving && fixed2);
    EXPECT_NE(fixed->page, moving->page);
    EXPECT_EQ(fixed->page, fixed2->page);
    EXPECT_TRUE(moving->page->dynamic);
    EXPECT_FALSE(fixed->page->dynamic);
}

TEST_F(Dx9Buffer, FreeingTheWholePageDestroysItOtherwiseOnlyLiveBytesDrop) {
    // 50,000 four-byte elements make 200,000 bytes, which is over the dedicated threshold. Freeing
    // that range empties its page, so the page is destroyed.
    DxBufferAlloc* own = Dx9BufferAlloc(manager, device, kDx9BufferVertex, 4, 50000, false);
    ASSERT_TRUE(own);
    Dx9BufferPage* ownPage = own->page;
    Dx9BufferFree(manager, own);
    EXPECT_FALSE(HasPage(ownPage));
    EXPECT_EQ(kDx9BufferFreed, own->marker);

    DxBufferAlloc* a = Dx9BufferAlloc(manager, device, kDx9BufferVertex, 12, 10, false);
    DxBufferAlloc* b = Dx9BufferAlloc(manager, device, kDx9BufferVertex, 12, 10, false);
    ASSERT_TRUE(a && b && a->page == b->page);
    Dx9BufferPage* page = a->page;
    // Freeing one of two 120-byte ranges drops live to 120 while used keeps both, at 240.
    Dx9BufferFree(manager, a);
    EXPECT_TRUE(HasPage(page));
    EXPECT_EQ(120u, page->live);
    EXPECT_EQ(240u, page->used);
}

TEST_F(Dx9Buffer, AFailedCreationEvictsThenFallsBackToSystemMemory) {
    auto& a = Dx9Proxy::Answers();
    a.bufferTries.clear();
    a.evictions = 0;
    // The first two tries fail. There are two tries in the default pool and one eviction, then a
    // third try in system memory succeeds.
    a.failBuffers = 2;
    DxBufferAlloc* range = Dx9BufferAlloc(manager, device, kDx9BufferVertex, 12, 4, false);
    ASSERT_TRUE(range);
    ASSERT_EQ(3u, a.bufferTries.size());
    EXPECT_EQ(D3DPOOL_DEFAULT, a.bufferTries[0].pool);
    EXPECT_EQ(D3DPOOL_DEFAULT, a.bufferTries[1].pool);
    EXPECT_EQ(D3DPOOL_SYSTEMMEM, a.bufferTries[2].pool);
    EXPECT_EQ(1u, a.evictions);
}

TEST_F(Dx9Buffer, AnInternalDriverErrorStopsAtOnceAndAsksForAReset) {
    auto& a = Dx9Proxy::Answers();
    a.bufferTries.clear();
    a.failBuffers = 1;
    // Unlike other failures, D3DERR_DRIVERINTERNALERROR ends after one try with no range and sets
    // resourcesLost on the device to 1.
    a.bufferFailure = D3DERR_DRIVERINTERNALERROR;
    EXPECT_EQ(nullptr, Dx9BufferAlloc(manager, device, kDx9BufferIndex, 2, 3, false));
    EXPECT_EQ(1u, a.bufferTries.size());
    EXPECT_EQ(1u, device->resourcesLost);
}

TEST_F(Dx9Buffer, OtherFailuresOfEveryTryGiveNoRange) {
    auto& a = Dx9Proxy::Answers();
    a.bufferTries.clear();
    // Three failures use up every try, and no page is left behind.
    a.failBuffers = 3;
    EXPECT_EQ(nullptr, Dx9BufferAlloc(manager, device, kDx9BufferIndex, 2, 3, false));
    EXPECT_EQ(3u, a.bufferTries.size());
    EXPECT_EQ(0u, PageCount());
}

TEST_F(Dx9Buffer, LockFlagsFollowThePageAndTheFrame) {
    auto& a = Dx9Proxy::Answers();
    DxBufferAlloc* d1 = Dx9BufferAlloc(manager, device, kDx9BufferVertex, 12, 2, true);
    DxBufferAlloc* d2 = Dx9BufferAlloc(manager, device, kDx9BufferVertex, 12, 2, true);
    DxBufferAlloc* s1 = Dx9BufferAlloc(manager, device, kDx9BufferVertex, 12, 2, false);
    a.bufferLocks.clear();
    for (DxBufferAlloc* r : {d1, d2, s1}) {
        ASSERT_TRUE(Dx9BufferLock(device, r));
        Dx9BufferUnlock(r);
    }
    Frames(1);
    DxBufferAlloc* d3 = Dx9BufferAlloc(manager, device, kDx9BufferVertex, 12, 2, true);
    ASSERT_TRUE(Dx9BufferLock(device, d3));
    Dx9BufferUnlock(d3);
    ASSERT_EQ(4u, a.bufferLocks.size());
    // The first dynamic lock of a frame gets 0x2800. The next dynamic lock and the static lock get
    // 0x1800. d2 starts at 24 = 2 * 12 bytes, just past d1.
    EXPECT_EQ(0x2800u, a.bufferLocks[0].flags);
    EXPECT_EQ(0x1800u, a.bufferLocks[1].flags);
    EXPECT_EQ(0x1800u, a.bufferLocks[2].flags);
    EXPECT_EQ(0x2800u, a.bufferLocks[3].flags);  // a new frame discards again
    EXPECT_EQ(24u, a.bufferLocks[1].offset);
    EXPECT_EQ(24u, a.bufferLocks[1].size);

    // With compatibility flag 0x100 set, a dynamic lock carries no flags at all.
    device->adapter.compatFlags |= 0x100;
    a.bufferLocks.clear();
    DxBufferAlloc* d4 = Dx9BufferAlloc(manager, device, kDx9BufferVertex, 12, 2, true);
    ASSERT_TRUE(Dx9BufferLock(device, d4));
    Dx9BufferUnlock(d4);
    ASSERT_EQ(1u, a.bufferLocks.size());
    EXPECT_EQ(0u, a.bufferLocks[0].flags);
}

TEST_F(Dx9Buffer, APageLivesSixHundredFramesAfterItsLastBinding) {
    MakeGeoset(1, {0, 1, 2}, {0, 1, 2});
    Prepared p = Prepare(1);
    ASSERT_TRUE(p.vertices && p.indices);
    Dx9StreamCache cache = {};
    // Binding the ranges as stream and indices marks the page as used in this frame, and its age
    // counts from here.
    Dx9BufferSetStream(device, &cache, p.vertices);
    Dx9BufferSetIndices(device, &cache, p.indices, p.vertices);
    Dx9BufferPage* page = p.vertices->page;
    // The maintenance of this frame sees age 0; the 601st one age 600.
    Frames(601);
    EXPECT_TRUE(HasPage(page));
    EXPECT_TRUE(p.vertices->page);
    Frames(1);
    EXPECT_FALSE(HasPage(page));
    EXPECT_EQ(nullptr, p.vertices->page);  // stale: rebuilt on the next use
    // The stale range is rebuilt by one more call to the converter.
    uint32_t converts = s_converts;
    Prepared again = Prepare(1);
    ASSERT_TRUE(again.vertices && again.vertices->page);
    EXPECT_EQ(converts + 1, s_converts);
}

TEST_F(Dx9Buffer, DynamicPagesStartOverAfterEveryFrame) {
    // 100 two-byte indices fill 200 bytes. At frame end the dynamic page is rewound, so the next
    // dynamic range reuses the same page from offset 0.
    DxBufferAlloc* r = Dx9BufferAlloc(manager, device, kDx9BufferIndex, 2, 100, true);
    ASSERT_TRUE(r);
    Dx9BufferPage* page = r->page;
    EXPECT_EQ(200u, page->used);
    Frames(1);
    EXPECT_EQ(0u, page->used);
    EXPECT_EQ(0u, page->live);
    EXPECT_EQ(kDx9BufferFreed, r->marker);  // dynamic ranges last one frame
    DxBufferAlloc* next = Dx9BufferAlloc(manager, device, kDx9BufferIndex, 2, 10, true);
    EXPECT_EQ(page, next->page);
    EXPECT_EQ(0u, next->offset);
}

TEST_F(Dx9Buffer, AMostlyDeadStaticPageIsCompacted) {
    // 4 ranges of 50,000 bytes: 200,000 used (over 3/4 of 262,144).
    DxBufferAlloc* ranges[4];
    for (auto*& r : ranges)
        ASSERT_TRUE(r = Dx9BufferAlloc(manager, device, kDx9BufferIndex, 2, 25000, false));
    Dx9BufferPage* page = ranges[0]->page;
    for (DxBufferAlloc* r : ranges)
        ASSERT_EQ(page, r->page);
    // Freeing two ranges leaves 100,000 of the 200,000 used bytes live, and the next maintenance
    // keeps the page.
    Dx9BufferFree(manager, ranges[0]);
    Dx9BufferFree(manager, ranges[1]);
    Frames(1);
    EXPECT_EQ(page, ranges[2]->page);  // half live: kept as it is
    Dx9BufferFree(manager, ranges[2]);
    auto& a = Dx9Proxy::Answers();
    a.bufferLocks.clear();
    // After the third free only 50,000 bytes stay live. Maintenance then clears the surviving
    // range's page pointer, empties the page and takes one discard lock.
    Frames(1);
    EXPECT_EQ(nullptr, ranges[3]->page);  // 50,000 live: under a quarter
    EXPECT_EQ(0u, page->used);
    EXPECT_EQ(0u, page->live);
    ASSERT_EQ(1u, a.bufferLocks.size());
    EXPECT_EQ(DWORD(D3DLOCK_DISCARD), a.bufferLocks[0].flags);
}

TEST_F(Dx9Buffer, AGeosetIsConvertedOnceAndCached) {
    MakeGeoset(2, {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3});
    Prepared p = Prepare(2);
    ASSERT_TRUE(p.vertices && p.indices);
    // A position-only source, format 0x1, maps to D3DFVF_XYZ and needs no pre-transform.
    EXPECT_EQ(uint32_t(D3DFVF_XYZ), p.key);
    EXPECT_EQ(4u, p.vertexCount);
    EXPECT_EQ(0u, p.preTransformed);
    // The second prepare returns the same ranges from the cache without converting again.
    Prepared again = Prepare(2);
    EXPECT_EQ(p.vertices, again.vertices);
    EXPECT_EQ(p.indices, again.indices);
    EXPECT_EQ(1u, s_converts);
    EXPECT_EQ(8u, perf[14]);
    EXPECT_EQ(0u, perf[15]);
    ASSERT_FALSE(resident.empty());
    // The converted set is reported resident by its type and id.
    EXPECT_EQ(uint32_t(kGrIdGeoset), resident[0].type);
    EXPECT_EQ(2u, resident[0].id);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), ReadIndices(p.indices));
}

TEST_F(Dx9Buffer, ShaderFlagsChooseTheDeviceFormat) {
    static const struct {
        uint32_t source, flags, device;
    } kCases[] = {
        {0x101, 0x80000, 0x105},   // lit without colours: normals
        {0x109, 0x80000, 0x109},   // lit with colours
        {0x101, 0x100000, 0x105},  // normals asked for
        {0x135, 0x200000, 0x141},  // the three vectors become the packed frame
        {0x141, 0x200000, 0x141},  // already packed
        {0x115, 0x200000, 0x141},  // no packed frame yet
        {0x101, 0, 0x101},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(c.device, Dx9BufferDeviceFormat(c.source, c.flags));
    }
}

TEST_F(Dx9Buffer, ABoneAtTheLimitIsSkinnedOnTheCpu) {
    uint32_t limit = device->boneCapacity;
    MakeGeoset(3, {0, 1, 2}, {0, 1, 2}, limit, true);
    MakeGeoset(4, {0, 1, 2}, {0, 1, 2}, limit ? limit - 1 : 0, true);
    // A bone index equal to boneCapacity is past the device's limit. So the set is converted on
    // the CPU to position-only 0x1 with the part transforms, goes into a dynamic page and is
    // flagged pre-transformed.
    Prepared cpu = Prepare(3);
    ASSERT_TRUE(cpu.vertices);
    EXPECT_EQ(1u, cpu.preTransformed);
    EXPECT_EQ(0x1u, s_lastConvertTo);
    EXPECT_EQ(s_bones, s_lastTransforms);
    EXPECT_TRUE(cpu.vertices->page->dynamic);
    EXPECT_EQ(3u, perf[15]);
    // One below the limit keeps format 0x3 in a static page; with a zero capacity only the CPU
    // case can be built.
    if (limit) {
        Prepared gpu = Prepare(4);
        ASSERT_TRUE(gpu.vertices);
        EXPECT_EQ(0u, gpu.preTransformed);
        EXPECT_EQ(0x3u, s_lastConvertTo);
        EXPECT_FALSE(gpu.vertices->page->dynamic);
    }
    // Under compatibility flag 0x20000 every skinned set is.
    device->adapter.compatFlags |= 0x20000;
    MakeGeoset(5, {0, 1, 2}, {0, 1, 2}, 0, true);
    Prepared forced = Prepare(5);
    ASSERT_TRUE(forced.vertices);
    EXPECT_EQ(1u, forced.preTransformed);
    EXPECT_EQ(0x1u, s_lastConvertTo);
}

TEST_F(Dx9Buffer, TranslucentItemsSortEveryFrameAndDropTheStaticIndices) {
    // Triangle 0 at depths 1, triangle 1 at depths 5: farthest first.
    MakeGeoset(6, {1, 1, 1, 5, 5, 5}, {0, 1, 2, 3, 4, 5});
    Prepared opaque = Prepare(6);
    ASSERT_TRUE(opaque.indices);
    DxBufferAlloc* cached = opaque.indices;
    // Draw flag 0x40000 sorts by the sum of depths, so triangle 1 (sum 15) goes before triangle 0
    // (sum 3). The sorted indices go into a dynamic page and the cached static range is dropped.
    Prepared sorted = Prepare(6, 0x40000);
    ASSERT_TRUE(sorted.indices);
    EXPECT_TRUE(sorted.indices->page->dynamic);
    EXPECT_EQ((std::vector<uint16_t>{3, 4, 5, 0, 1, 2}), ReadIndices(sorted.indices));
    EXPECT_EQ(nullptr, manager->indexCache[6].range);  // the cached range went
    (void)cached;
    Prepared sortedAgain = Prepare(6, 0x40000);
    EXPECT_NE(nullptr, sortedAgain.indices);
    Frames(1);
    // After a frame, the opaque prepare builds and caches a fresh static index range in the
    // original order.
    Prepared opaqueAgain = Prepare(6);
    ASSERT_TRUE(opaqueAgain.indices);
    EXPECT_FALSE(opaqueAgain.indices->page->dynamic);
    EXPECT_EQ(opaqueAgain.indices, manager->indexCache[6].range);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 5}), ReadIndices(opaqueAgain.indices));
}

// Keys by hand from the depths: min, sum and max of each triangle.
TEST(Dx9BufferSort, KeysTiesAndShortLists) {
    // These are the depths of vertices 0 to 5; the count 6 passed below bounds the lookup.
    const float depths[] = {0, 10, 2, 3, 4, 9};
    static const struct {
        uint32_t flags;
        std::vector<uint16_t> in, out;
    } kCases[] = {
        // min: {0,1,2}=0, {3,4,5}=3, {1,3,4}=3 -> 3-ties by first index
        {0x20000, {0, 1, 2, 3, 4, 5, 1, 3, 4}, {1, 3, 4, 3, 4, 5, 0, 1, 2}},
        // sum: 12, 16, 17
        {0x40000, {0, 1, 2, 3, 4, 5, 1, 3, 4}, {1, 3, 4, 3, 4, 5, 0, 1, 2}},
        // max: 10, 9, 10 -> the two tens by first index
        {0x80000, {0, 1, 2, 3, 4, 5, 1, 3, 4}, {0, 1, 2, 1, 3, 4, 3, 4, 5}},
        // equal keys and first indices: the second, then the third decides
        {0x80000, {5, 2, 3, 5, 1, 4, 5, 1, 3}, {5, 1, 3, 5, 1, 4, 5, 2, 3}},
        // one triangle stays as it is
        {0x40000, {2, 1, 0}, {2, 1, 0}},
        // an index past the vertices reads depth 0
        {0x40000, {0, 0, 0, 40, 41, 1}, {40, 41, 1, 0, 0, 0}},
    };
    // Worked for the last case: {0, 0, 0} sums to 0, while {40, 41, 1} reads 0 + 0 + 10 = 10, so
    // that triangle sorts first.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        std::vector<uint16_t> indices = c.in;
        Dx9BufferSortTriangles(indices.data(), uint32_t(indices.size()), depths, 6, c.flags);
        EXPECT_EQ(c.out, indices);
    }
}

TEST_F(Dx9Buffer, AnExceptionWhileWritingIsLoggedOnceAndNotCached) {
    LogWatch watch;
    // Conversion fails for every set while the flag is up. The failed range is not cached, and
    // only the first failure is logged.
    s_throwOnConvert = true;
    MakeGeoset(7, {0, 1, 2}, {0, 1, 2});
    Prepared p = Prepare(7);
    EXPECT_EQ(nullptr, p.vertices);
    EXPECT_EQ(nullptr, manager->vertexCache[7].range);
    EXPECT_EQ(1, watch.Count(L"Exception while outputting static geoset vertices to 0x"));
    MakeGeoset(6, {0, 1, 2}, {0, 1, 2});
    EXPECT_EQ(nullptr, Prepare(6).vertices);
    EXPECT_EQ(1, watch.Count(L"Exception while outputting"));  // later ones are silent
    s_throwOnConvert = false;
    // Since nothing was cached, clearing the flag lets the same set convert on its next prepare.
    Prepared later = Prepare(7);
    EXPECT_NE(nullptr, later.vertices);
}

TEST_F(Dx9Buffer, ReleasingAGeosetDropsItsRangesAtTheNextMaintenance) {
    MakeGeoset(1, {0, 1, 2}, {0, 1, 2});
    Prepared p = Prepare(1);
    ASSERT_TRUE(p.vertices && p.indices);
    // Release clears the cache entries at once, but the ranges stay live until the next
    // maintenance frees them.
    Dx9BufferReleaseGeosetIndices(device, 1);
    Dx9BufferReleaseGeosetVertices(device, 1);
    EXPECT_EQ(nullptr, manager->vertexCache[1].range);
    EXPECT_EQ(nullptr, manager->indexCache[1].range);
    EXPECT_EQ(kDx9BufferLive, p.vertices->marker);
    Frames(1);
    EXPECT_EQ(kDx9BufferFreed, p.vertices->marker);
    EXPECT_EQ(kDx9BufferFreed, p.indices->marker);
}

TEST_F(Dx9Buffer, DynamicGeometryIsWrittenByItsObject) {
    callbacks.geometryFormat = [](uint32_t) -> uint32_t { return 0x109; };
    callbacks.geometryVertexCount = [](uint32_t) -> uint32_t { return 3; };
    callbacks.geometryIndexCount = [](uint32_t) -> uint32_t { return 3; };
    // The fake writer zeroes the vertices, writes the indices 2, 1, 0 and reports them as
    // pre-transformed.
    callbacks.geometryWrite = [](uint32_t count, void* vertices, uint32_t format, uint32_t indexCount,
                                 uint16_t* indices, uint32_t, uint32_t, const GrXform*, uint32_t* pre, uint32_t) {
        memset(vertices, 0, size_t(count) * Dx9BufferStride(format));
        for (uint32_t i = 0; i < indexCount; ++i)
            indices[i] = uint16_t(2 - i);
        *pre = 1;
    };
    Dx9BufferItem item = {9, 0, 0, 0, 0};
    uint32_t pre = 0, key = 0, count = 0;
    DxBufferAlloc *v = nullptr, *i = nullptr;
    Dx9BufferPrepareDynaset(device, item, &pre, &key, &v, &i, &count);
    ASSERT_TRUE(v && i);
    EXPECT_EQ(1u, pre);
    EXPECT_EQ(3u, count);
    // Format 0x109 maps to position, diffuse colour and one texture set, which is 24 bytes a
    // vertex: 12 + 4 + 8.
    EXPECT_EQ(uint32_t(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), key);
    EXPECT_EQ(24u, v->elementSize);
    EXPECT_TRUE(v->page->dynamic && i->page->dynamic);
    EXPECT_EQ((std::vector<uint16_t>{2, 1, 0}), ReadIndices(i));
}

TEST_F(Dx9Buffer, ReleaseForgetsEverything) {
    MakeGeoset(1, {0, 1, 2}, {0, 1, 2});
    ASSERT_TRUE(Prepare(1).vertices);
    // The cache holds dummy values so that each field can be seen to return to zero;
    // device->buffers going null shows the manager is gone.
    Dx9StreamCache cache = {reinterpret_cast<void*>(1), 12, reinterpret_cast<void*>(2), 3};
    Dx9BufferRelease(device, &cache);
    EXPECT_EQ(nullptr, device->buffers);
    EXPECT_EQ(nullptr, cache.vertexBuffer);
    EXPECT_EQ(nullptr, cache.indexBuffer);
    EXPECT_EQ(0u, cache.stride);
}

// The child that each check starts runs the fixture again: the device is
// made only by the test whose statement needs it.
class Dx9BufferDeathTest : public Dx9Buffer {
protected:
    Dx9BufferDeathTest() { makeDevice = false; }
};

TEST_F(Dx9BufferDeathTest, OutOfMemoryForAPageIsTheOutOfMemoryStop) {
    MakeDevice();
    // A failed assertion in MakeDevice returns only from that helper, so the test stops here
    // rather than use a null manager.
    if (HasFatalFailure())
        return;
    // All three creation tries fail with E_OUTOFMEMORY, which stops the process instead of
    // returning null.
    Dx9Proxy::Answers().failBuffers = 3;
    Dx9Proxy::Answers().bufferFailure = E_OUTOFMEMORY;
    EXPECT_DEATH(Dx9BufferAlloc(manager, device, kDx9BufferVertex, 12, 4, false), "Dx9Buffer.cpp");
}

// Checked before the device is touched: a bare record serves, and the
// child makes no Direct3D device.
TEST_F(Dx9BufferDeathTest, ReleasingInsideADrawBatchAsserts) {
    Dx9Device bare = {};
    bare.drawBatch = 1;
    EXPECT_DEATH(Dx9BufferRelease(&bare, nullptr), "Dx9Buffer.cpp");
}

}  // namespace
