/*
 * Suballocates Direct3D 9 index and vertex buffers for one device and fills them with model
 * geometry. A per-device manager, made on first use, keeps pages (one Direct3D buffer each) that
 * ranges fill from the bottom up; allocations of the dedicated size and up get a page of their
 * own. Ranges are freed at once or deferred to Dx9BufferEndFrame, which also frees every dynamic
 * range, resets dynamic pages, deletes pages left unused and rewinds mostly dead static ones,
 * leaving their ranges stale. The prepare calls cache static ranges per object id, rebuild stale
 * or missing ones, and write through the layer's callbacks under a fault guard; the set calls then
 * bind them to the device.
 */
#include "Dx9BufferLocal.h"
#include "Dx9Bind.h"
#include "Dx9Dev.h"
#include "Dx9Fvf.h"
#include "Dx9Local.h"
#include "EdError.h"
#include "GrDdi.h"
#include "GrId.h"
#include "Log.h"
#include "Mem.h"
#include <windows.h>
#include <d3d9.h>
#include <algorithm>
#include <cstddef>
#include <cstring>

using IDx9::DxBufferAlloc;

// Direct3D flags for creating and locking pages, then bits tested against the adapter's
// compatFlags (the two kCompat values) and an item's drawFlags (the translucent and sort values);
// kCompatCpuSkinning and kSortMin share 0x20000 but are tested against different words.
enum : uint32_t {
    kUsage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,  // 0x208
    kLockFirst = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK,     // 0x2800
    kLockAgain = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK, // 0x1800
    kCompatPlainLocks = 0x100,
    kCompatCpuSkinning = 0x20000,
    // Any of the three sort bits marks a draw as translucent: 0xE0000 is 0x20000 | 0x40000 |
    // 0x80000.
    kTranslucent = 0xE0000,
    kSortMin = 0x20000,
    kSortSum = 0x40000,
    kSortMax = 0x80000,
};
// Fails the build if the headers give the combined flags values other than those noted beside
// them.
static_assert(kUsage == 0x208 && kLockFirst == 0x2800 && kLockAgain == 0x1800);

// Sorted translucent indices are copied here first: one draw at a time.
static Array<uint16_t> s_sortScratch{1024};
// Per-vertex depths for Dx9BufferSortTriangles, resized to the vertex count of each sorted draw
// and reused; like the scratch above, only one draw may use it at a time.
static Array<float> s_depths{1024};
// Set by the first fault report, so that every later one is dropped.
static bool s_exceptionReported;

// Makes the manager on first need and keeps it on the device until Dx9BufferRelease deletes it.
Dx9BufferManager* Dx9BufferGetManager(Dx9Device* device) {
    if (device->buffers)
        return device->buffers;
    auto* m = new Dx9BufferManager();
    // Each list is told the offset of the link its members use: a range can sit on three lists at
    // once (all ranges, deferred, its page), a page on two (all pages, its kind).
    ListInit(&m->ranges, offsetof(DxBufferAlloc, allLink));
    ListInit(&m->deferred, offsetof(DxBufferAlloc, deferLink));
    ListInit(&m->pages, offsetof(Dx9BufferPage, managerLink));
    for (uint32_t kind = 0; kind < 2; ++kind) {
        ListInit(&m->shared[kind], offsetof(Dx9BufferPage, kindLink));
        ListInit(&m->dedicated[kind], offsetof(Dx9BufferPage, kindLink));
    }
    m->frame = 1;
    device->buffers = m;
    return m;
}

// Bytes per vertex of a layer format: 12 for each of the bits 0x1, 0x4, 0x10, 0x20 and 0x40, 4 for
// 0x2 and 0x8, and 8 for each of the eight bits 0x100 to 0x8000. For 0x105 (0x1, 0x4, 0x100) that
// is 12 + 12 + 8 = 32.
uint32_t Dx9BufferStride(uint32_t g) {
    uint32_t stride = 0;
    if (g & 0x1)
        stride += 12;
    if (g & 0x2)
        stride += 4;
    if (g & 0x4)
        stride += 12;
    if (g & 0x8)
        stride += 4;
    if (g & 0x10)
        stride += 12;
    if (g & 0x20)
        stride += 12;
    if (g & 0x40)
        stride += 12;
    for (uint32_t set = 0; set < 8; ++set)
        if (g & (0x100u << set))
            stride += 8;
    return stride;
}

// The layer format the device is given for a geoset of source format f. With shader flag 0x200000,
// f = 0x35 has all of 0x34, so g becomes 0x01 | 0x40 = 0x41 and the stride drops from 48 to 24
// bytes; an f that already has 0x40 but not all of 0x34 is left as it is.
uint32_t Dx9BufferDeviceFormat(uint32_t f, uint32_t shaderFlags) {
    uint32_t g = f;
    if ((shaderFlags & 0x80000) && !(f & 0x8))
        g |= 0x4;  // lit without vertex colours: normals are needed
    if (shaderFlags & 0x100000)
        g |= 0x4;
    // The packed frame replaces the three float vectors.
    if ((shaderFlags & 0x200000) && (!(f & 0x40) || (f & 0x34) == 0x34))
        g = (g & ~0x34u) | 0x40;
    return g;
}

// Reuses a record from the pool when there is one, else allocates; either way it is reset and its
// three links made fresh before it is marked live.
static DxBufferAlloc* TakeRecord(Dx9BufferManager* m) {
    DxBufferAlloc* range;
    if (m->pool.count) {
        range = m->pool.data[m->pool.count - 1];
        m->pool.SetCount(m->pool.count - 1);
    } else {
        range = new DxBufferAlloc;
    }
    *range = {};
    ListLinkConstruct(&range->pageLink, offsetof(DxBufferAlloc, pageLink));
    ListLinkConstruct(&range->deferLink, offsetof(DxBufferAlloc, deferLink));
    ListLinkConstruct(&range->allLink, offsetof(DxBufferAlloc, allLink));
    range->marker = kDx9BufferLive;
    return range;
}

// The record stays allocated in the pool; the freed marker lets the asserts of the range calls
// catch a range used after Dx9BufferFree.
static void ReturnRecord(Dx9BufferManager* m, DxBufferAlloc* range) {
    range->marker = kDx9BufferFreed;
    range->page = nullptr;
    *m->pool.Grow(1) = range;
}

// Index pages hold 16-bit indices; vertex pages are created without an FVF, the format travelling
// on each range instead.
static HRESULT CreateBuffer(Dx9Device* device, Dx9BufferPage* page, DWORD usage, D3DPOOL pool) {
    IDirect3DDevice9* d3d = device->d3dDevice;
    if (page->kind == kDx9BufferIndex)
        return d3d->CreateIndexBuffer(page->size, usage, D3DFMT_INDEX16, pool, &page->indexBuffer, nullptr);
    return d3d->CreateVertexBuffer(page->size, usage, 0, pool, &page->vertexBuffer, nullptr);
}

// Makes a page of exactly size bytes, shared or dedicated, and links it into the manager's page
// list and the list of its kind and sharing. Null when no pool took the buffer.
static Dx9BufferPage* Dx9BufferCreatePage(Dx9BufferManager* m, Dx9Device* device, uint32_t kind, uint32_t size,
                                          bool dynamic, bool dedicated) {
    ASSERT(device->d3dDevice && size);
    auto* page = new Dx9BufferPage();
    ListInit(&page->ranges, offsetof(DxBufferAlloc, pageLink));
    ListLinkConstruct(&page->managerLink, offsetof(Dx9BufferPage, managerLink));
    ListLinkConstruct(&page->kindLink, offsetof(Dx9BufferPage, kindLink));
    page->kind = kind;
    page->size = size;
    page->dynamic = dynamic ? 1 : 0;
    page->dedicated = dedicated ? 1 : 0;
    // Buffers used by a device that processes vertices in software are created with the matching
    // usage flag.
    DWORD usage = kUsage | (device->softwareVertexProcessing ? D3DUSAGE_SOFTWAREPROCESSING : 0);
    // Video memory first; the second try after the managed textures made
    // room; the last in system memory, slow but drawable.
    HRESULT result = E_FAIL;
    for (uint32_t attempt = 0; attempt < 3; ++attempt) {
        if (attempt == 1)
            device->d3dDevice->EvictManagedResources();
        result = CreateBuffer(device, page, usage, attempt == 2 ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT);
        if (SUCCEEDED(result))
            break;
        // A driver internal error marks the device's resources lost and ends the tries without the
        // remaining pools.
        if (result == D3DERR_DRIVERINTERNALERROR) {
            device->resourcesLost = 1;
            break;
        }
    }
    if (FAILED(result)) {
        // Out of memory is handed to MemOutOfMemory first; any failure is then logged and the page
        // discarded.
        if (result == E_OUTOFMEMORY)
            MemOutOfMemory(__FILE__, __LINE__);
        LogPrintfA(2, "Dx9BufferCreatePage(): %s buffer of %u bytes failed, 0x%08x",
                   kind == kDx9BufferIndex ? "index" : "vertex", unsigned(size), unsigned(result));
        delete page;
        return nullptr;
    }
    // A new page counts as used this frame, so Dx9BufferEndFrame does not age it out before its
    // first draw.
    page->lastUse = m->frame;
    ListInsert(&m->pages, page, kListBefore, nullptr);
    ListInsert(dedicated ? &m->dedicated[kind] : &m->shared[kind], page, kListBefore, nullptr);
    return page;
}

// Its ranges lose their page and become stale.
static void DetachRanges(Dx9BufferPage* page) {
    while (auto* range = static_cast<DxBufferAlloc*>(ListFirst(&page->ranges))) {
        range->page = nullptr;
        ListUnlink(&range->pageLink);
    }
}

static void Dx9BufferDeletePage(Dx9BufferPage* page) {
    DetachRanges(page);
    if (page->indexBuffer)
        page->indexBuffer->Release();
    if (page->vertexBuffer)
        page->vertexBuffer->Release();
    ListUnlink(&page->managerLink);
    ListUnlink(&page->kindLink);
    delete page;
}

// A range of count elements of elementSize bytes; null for zero bytes, for 2 GB and more (the
// product is taken in 64 bits so it cannot wrap), or when no page could be made.
DxBufferAlloc* Dx9BufferAlloc(Dx9BufferManager* m, Dx9Device* device, uint32_t kind, uint32_t elementSize,
                              uint32_t count, bool dynamic) {
    ASSERT(m && elementSize && kind <= kDx9BufferVertex);
    uint64_t wide = uint64_t(elementSize) * count;
    if (!wide || wide >= 0x80000000u)
        return nullptr;
    auto bytes = uint32_t(wide);
    Dx9BufferPage* page = nullptr;
    uint32_t pad = 0;
    // Sizes of kDx9BufferDedicatedBytes and up get a page of their own, of exactly that size.
    if (bytes >= kDx9BufferDedicatedBytes) {
        page = Dx9BufferCreatePage(m, device, kind, bytes, dynamic, true);
    } else {
        // First fit among shared pages of the same kind and the same dynamic setting.
        for (auto* p = static_cast<Dx9BufferPage*>(ListFirst(&m->shared[kind])); p;
             p = static_cast<Dx9BufferPage*>(ListNext(&m->shared[kind], p))) {
            if (p->dynamic != (dynamic ? 1u : 0u))
                continue;
            // The offset is padded up to a multiple of elementSize so that Dx9BufferRange can give
            // it in elements: with used 100 and elementSize 32, rest is 4, padding 28, and the
            // range starts at 128, taking bytes + 28 of the page.
            uint32_t rest = p->used % elementSize;
            uint32_t padding = rest ? elementSize - rest : 0;
            if (p->size - p->used >= bytes + padding) {
                page = p;
                pad = padding;
                break;
            }
        }
        // No shared page had room: a new shared page of kDx9BufferPageBytes.
        if (!page)
            page = Dx9BufferCreatePage(m, device, kind, kDx9BufferPageBytes, dynamic, false);
    }
    if (!page)
        return nullptr;
    DxBufferAlloc* range = TakeRecord(m);
    range->page = page;
    range->offset = page->used + pad;
    // span includes the padding so that freeing takes from live exactly what was added; size is
    // what the caller asked for and what locks cover.
    range->span = bytes + pad;
    range->elementSize = elementSize;
    range->size = bytes;
    page->used += bytes + pad;
    page->live += bytes + pad;
    ListInsert(&page->ranges, range, kListBefore, nullptr);
    ListInsert(&m->ranges, range, kListBefore, nullptr);
    // Dynamic ranges live until the next maintenance.
    if (dynamic)
        ListInsert(&m->deferred, range, kListBefore, nullptr);
    return range;
}

// Frees at once. A span equal to the page size only comes from a range that began at 0 without
// padding and filled the page, so it is the page's only range and the page goes with it. A stale
// range, without a page, only leaves its lists.
void Dx9BufferFree(Dx9BufferManager* m, DxBufferAlloc* range) {
    ASSERT(range && range->marker == kDx9BufferLive);
    if (Dx9BufferPage* page = range->page) {
        if (range->span == page->size) {
            Dx9BufferDeletePage(page);
        } else {
            ASSERT(page->live >= range->span);
            page->live -= range->span;  // used stays: pages fill upwards only
            ListUnlink(&range->pageLink);
        }
    }
    ListUnlink(&range->deferLink);
    ListUnlink(&range->allLink);
    ReturnRecord(m, range);
}

// Puts the range on the deferred list for Dx9BufferEndFrame to free; until then it stays live and
// usable.
void Dx9BufferDeferFree(Dx9BufferManager* m, DxBufferAlloc* range) {
    ASSERT(range && range->marker == kDx9BufferLive);
    ListInsert(&m->deferred, range, kListBefore, nullptr);
}

// Locks just the range's bytes and returns their address, or null for a stale range or a failed
// lock. Each lock that returns an address needs a Dx9BufferUnlock of the same range.
void* Dx9BufferLock(Dx9Device* device, DxBufferAlloc* range) {
    ASSERT(range && range->marker == kDx9BufferLive && device->buffers);
    Dx9BufferPage* page = range->page;
    if (!page)
        return nullptr;
    uint32_t frame = device->buffers->frame;
    // A dynamic page is discarded on its first lock of a frame, so that the
    // driver never waits for the GPU to finish with the last frame's data.
    DWORD flags = page->dynamic && page->lastLock != frame ? kLockFirst : kLockAgain;
    // Compatibility flag 0x100 drops the discard and no-overwrite hints from every lock.
    if (device->adapter.compatFlags & kCompatPlainLocks)
        flags = 0;
    void* data = nullptr;
    HRESULT result = page->indexBuffer ? page->indexBuffer->Lock(range->offset, range->size, &data, flags)
                                       : page->vertexBuffer->Lock(range->offset, range->size, &data, flags);
    if (FAILED(result) || !data) {
        if (result == D3DERR_DRIVERINTERNALERROR)
            device->resourcesLost = 1;
        LogPrintfA(2, "Dx9BufferLock(): 0x%08x", unsigned(result));
        return nullptr;
    }
    // lastLock is set only after a good lock, so after a failed first lock the next lock of the
    // frame still discards.
    page->lastLock = frame;
    return data;
}

void Dx9BufferUnlock(DxBufferAlloc* range) {
    ASSERT(range && range->marker == kDx9BufferLive && range->page);
    if (range->page->indexBuffer)
        range->page->indexBuffer->Unlock();
    else
        range->page->vertexBuffer->Unlock();
}

// Maintenance at the end of each frame. Deferred ranges go first, and they include every dynamic
// range not freed already, so dynamic pages hold no live range when they are reset below.
void Dx9BufferEndFrame(Dx9Device* device) {
    Dx9BufferManager* m = device->buffers;
    if (!m)
        return;
    while (auto* range = static_cast<DxBufferAlloc*>(ListFirst(&m->deferred)))
        Dx9BufferFree(m, range);
    for (auto* page = static_cast<Dx9BufferPage*>(ListFirst(&m->pages)); page;) {
        // The next page is read before the current one may be deleted and unlinked.
        auto* next = static_cast<Dx9BufferPage*>(ListNext(&m->pages, page));
        // A page not bound by Dx9BufferSetStream or Dx9BufferSetIndices for more than
        // kDx9BufferMaxAge frames is deleted and its ranges left stale; the unsigned difference
        // stays right across a wrap of the count.
        if (m->frame - page->lastUse > kDx9BufferMaxAge) {
            Dx9BufferDeletePage(page);
        } else if (page->dynamic) {
            page->used = page->live = 0;
        } else if (uint64_t(page->used) * 4 > uint64_t(page->size) * 3 && uint64_t(page->live) * 4 < page->size) {
            // Mostly dead space: the survivors are rebuilt on their next use.
            DetachRanges(page);
            // Reached when more than three quarters is used and less than a quarter live, compared
            // in 64 bits so the times four cannot wrap: size 65536, used 50000 and live 10000
            // qualify (200000 > 196608, 40000 < 65536).
            page->used = page->live = 0;
            // A discarding lock of the whole buffer lets the driver give the page fresh memory
            // rather than wait on draws still reading the old; it is unlocked at once.
            void* data = nullptr;
            HRESULT result = page->indexBuffer ? page->indexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)
                                               : page->vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
            if (SUCCEEDED(result)) {
                if (page->indexBuffer)
                    page->indexBuffer->Unlock();
                else
                    page->vertexBuffer->Unlock();
            }
        }
        page = next;
    }
    // The frame count skips 0 on wrapping, as it starts at 1.
    if (++m->frame == 0)
        m->frame = 1;
}

// Deletes every page, every range record, live or pooled, and the manager; must not run while a
// draw batch is open. The stream cache is cleared so no buffer released here is taken as still
// bound.
void Dx9BufferRelease(Dx9Device* device, Dx9StreamCache* cache) {
    ASSERT(!device->drawBatch);
    if (cache)
        *cache = {};
    Dx9BufferManager* m = device->buffers;
    if (!m)
        return;
    while (auto* page = static_cast<Dx9BufferPage*>(ListFirst(&m->pages)))
        Dx9BufferDeletePage(page);
    // With the pages gone, the remaining records are stale ranges still on the all list; freed
    // records left that list in Dx9BufferFree and are deleted from the pool below, so none is
    // deleted twice.
    while (auto* range = static_cast<DxBufferAlloc*>(ListFirst(&m->ranges))) {
        ListUnlink(&range->allLink);
        ListUnlink(&range->deferLink);
        delete range;
    }
    for (DxBufferAlloc* range : m->pool)
        delete range;
    delete m;
    device->buffers = nullptr;
}

// The Direct3D vertex format code of a vertex range; index ranges never set it and give 0.
uint32_t Dx9BufferFormat(const DxBufferAlloc* range) {
    ASSERT(range && range->marker == kDx9BufferLive);
    return range->format;
}

// Element index and count of a range: offset 128 and size 320 with elementSize 32 give first 4 and
// count 10. The padding in Dx9BufferAlloc keeps the offset divisible.
void Dx9BufferRange(const DxBufferAlloc* range, uint32_t* first, uint32_t* count) {
    ASSERT(range && range->marker == kDx9BufferLive);
    ASSERT(range->offset % range->elementSize == 0 && range->size % range->elementSize == 0);
    *first = range->offset / range->elementSize;
    *count = range->size / range->elementSize;
}

// Stamps the page as used this frame, so Dx9BufferEndFrame keeps it, and links it into the
// manager's page list again.
static void Dx9BufferTouch(Dx9BufferManager* m, Dx9BufferPage* page) {
    page->lastUse = m->frame;
    ListInsert(&m->pages, page, kListBefore, nullptr);
}

// Binds the page's buffer as stream 0 at offset 0 with the range's stride; a draw selects the
// range by its first vertex from Dx9BufferRange. The page is touched even when the cache lets the
// call be skipped.
void Dx9BufferSetStream(Dx9Device* device, Dx9StreamCache* cache, DxBufferAlloc* vertices) {
    ASSERT(vertices && vertices->marker == kDx9BufferLive && vertices->page);
    ASSERT(vertices->page->vertexBuffer && vertices->format);
    Dx9BufferTouch(device->buffers, vertices->page);
    IDirect3DVertexBuffer9* buffer = vertices->page->vertexBuffer;
    if (cache->vertexBuffer == buffer && cache->stride == vertices->elementSize)
        return;
    DX9_CHECK(device->d3dDevice->SetStreamSource(0, buffer, 0, vertices->elementSize));
    cache->vertexBuffer = buffer;
    cache->stride = vertices->elementSize;
}

// Binds the index page, skipping the call when the cache already holds it; the page is touched
// either way.
void Dx9BufferSetIndices(Dx9Device* device, Dx9StreamCache* cache, DxBufferAlloc* indices, DxBufferAlloc*) {
    ASSERT(indices && indices->marker == kDx9BufferLive && indices->page && indices->page->indexBuffer);
    Dx9BufferTouch(device->buffers, indices->page);
    IDirect3DIndexBuffer9* buffer = indices->page->indexBuffer;
    if (cache->indexBuffer == buffer)
        return;
    DX9_CHECK(device->d3dDevice->SetIndices(buffer));
    cache->indexBuffer = buffer;
}

// Grows both per-object caches to cover id, zeroing the new entries so they read as empty: with 3
// entries and id 5, three are added, 3 to 5.
static void GrowCaches(Dx9BufferManager* m, uint32_t id) {
    if (m->indexCache.count <= id) {
        uint32_t old = m->indexCache.count;
        m->indexCache.Grow(id + 1 - old);
        memset(m->indexCache.data + old, 0, sizeof(Dx9BufferManager::CIndexEntry) * (id + 1 - old));
    }
    if (m->vertexCache.count <= id) {
        uint32_t old = m->vertexCache.count;
        m->vertexCache.Grow(id + 1 - old);
        memset(m->vertexCache.data + old, 0, sizeof(Dx9BufferManager::CVertexEntry) * (id + 1 - old));
    }
}

// Drops a geoset's cached index range; the range is freed at the frame's end and the empty entry
// makes the next prepare build it again. Ids past the cache have nothing to drop.
void Dx9BufferReleaseGeosetIndices(Dx9Device* device, uint32_t geosetId) {
    Dx9BufferManager* m = device->buffers;
    if (!m || geosetId >= m->indexCache.count)
        return;
    auto& entry = m->indexCache.data[geosetId];
    if (entry.range)
        Dx9BufferDeferFree(m, entry.range);
    entry = {};
}

void Dx9BufferReleaseGeosetVertices(Dx9Device* device, uint32_t geosetId) {
    Dx9BufferManager* m = device->buffers;
    if (!m || geosetId >= m->vertexCache.count)
        return;
    auto& entry = m->vertexCache.data[geosetId];
    if (entry.range)
        Dx9BufferDeferFree(m, entry.range);
    entry = {};
}

// Reorders whole triangles farthest first by a key from their three vertex depths: the least with
// kSortMin, the sum with kSortSum, else the greatest. For depths 1, 5 and 3 the keys are 1, 9 and
// 5. Indices past the last whole triangle keep their place.
void Dx9BufferSortTriangles(uint16_t* indices, uint32_t indexCount, const float* depths, uint32_t vertexCount,
                            uint32_t drawFlags) {
    uint32_t triangles = indexCount / 3;
    if (triangles < 2)
        return;
    struct CTriangle {
        float key;
        uint16_t v[3];
    };
    // Model files name the indices: one past the vertices reads depth 0
    // rather than memory beyond the array.
    auto depth = [&](uint16_t index) { return index < vertexCount ? depths[index] : 0.0f; };
    Array<CTriangle> sorted;
    sorted.Make(triangles);
    for (uint32_t t = 0; t < triangles; ++t) {
        CTriangle& tri = sorted.data[t];
        memcpy(tri.v, indices + 3 * t, sizeof tri.v);
        float a = depth(tri.v[0]), b = depth(tri.v[1]), c = depth(tri.v[2]);
        if (drawFlags & kSortMin)
            tri.key = std::min(a, std::min(b, c));
        else if (drawFlags & kSortSum)
            tri.key = a + b + c;
        else
            tri.key = std::max(a, std::max(b, c));
    }
    // Equal keys fall back to the vertex indices, so the order does not depend on std::sort, which
    // is not stable.
    std::sort(sorted.begin(), sorted.end(), [](const CTriangle& x, const CTriangle& y) {
        if (x.key != y.key)
            return x.key > y.key;  // farthest first
        if (x.v[0] != y.v[0])
            return x.v[0] < y.v[0];
        if (x.v[1] != y.v[1])
            return x.v[1] < y.v[1];
        return x.v[2] < y.v[2];
    });
    for (uint32_t t = 0; t < triangles; ++t)
        memcpy(indices + 3 * t, sorted.data[t].v, sizeof sorted.data[t].v);
}

namespace {

// One context for the three writers, passed through the void pointer of Dx9RunGuarded; write
// decides which fields are read.
struct CWrite {
    void (*write)(CWrite* w);
    void* destination;
    const void* source;
    uint32_t bytes;
    uint32_t destinationFormat, sourceFormat, count;
    const GrXform* transforms;
    const GrDdiCallbacks* callbacks;
    const Dx9BufferItem* item;
    uint32_t vertexCount, indexCount;
    uint16_t* indices;
    uint32_t* preTransformed;
};

void RunWrite(void* context) {
    auto* w = static_cast<CWrite*>(context);
    w->write(w);
}

// Once per process: a faulty model would otherwise repeat it every frame.
void Dx9BufferReportException(bool dynamic, const char* what, const char* part, void* address, uint32_t bytes) {
    if (s_exceptionReported)
        return;
    s_exceptionReported = true;
    LogPrintfA(2, "Exception while outputting %s %s %s to 0x%08x size %u.\n", dynamic ? "dynamic" : "static", what,
               part, unsigned(uintptr_t(address)), unsigned(bytes));
}

// Writing into the locked memory runs the layer's converters and writers,
// which read model data: a fault there costs the range, not the process.
bool WriteGuarded(CWrite* w, bool dynamic, const char* what, const char* part, void* address, uint32_t bytes) {
    if (Dx9RunGuarded(RunWrite, w))
        return true;
    Dx9BufferReportException(dynamic, what, part, address, bytes);
    return false;
}

}  // namespace

// Vertices of layer format g, the range tagged with the device's format.
static DxBufferAlloc* Dx9BufferAllocVertices(Dx9BufferManager* m, Dx9Device* device, uint32_t g, uint32_t count,
                                             bool dynamic) {
    // Stride and format code both come from g, so the range and the format it declares agree.
    DxBufferAlloc* range = Dx9BufferAlloc(m, device, kDx9BufferVertex, Dx9BufferStride(g), count, dynamic);
    if (range)
        range->format = Dx9FvfFromGrFvf(g);
    return range;
}

static DxBufferAlloc* Dx9BufferAllocIndices(Dx9BufferManager* m, Dx9Device* device, uint32_t count, bool dynamic) {
    // Two bytes per index, matching the 16-bit index pages.
    return Dx9BufferAlloc(m, device, kDx9BufferIndex, 2, count, dynamic);
}

// Defers the free and clears the caller's reference, here a cache entry.
static void ReleaseCached(Dx9BufferManager* m, DxBufferAlloc*& range) {
    Dx9BufferDeferFree(m, range);
    range = nullptr;
}

// Finds or builds the ranges of a geoset for one draw. A cached vertex range is reused while it
// has a page and a format, a cached index range while it has a page and the draw is opaque. A
// missing one is built from the layer's geoset data: vertices skinned here and translucent indices
// go into dynamic ranges that last the frame, the rest into static ranges that are cached by
// object id. Outputs stay null when nothing could be built.
void Dx9BufferPrepareGeoset(Dx9Device* device, uint32_t shaderFlags, const Dx9BufferItem& item,
                            uint32_t* preTransformed, uint32_t* key, DxBufferAlloc** vertices, DxBufferAlloc** indices,
                            uint32_t* vertexCount) {
    *preTransformed = *key = *vertexCount = 0;
    *vertices = *indices = nullptr;
    const GrDdiCallbacks* cb = device->callbacks;
    Dx9BufferManager* m = Dx9BufferGetManager(device);
    uint32_t id = item.objectId;
    GrowCaches(m, id);
    bool translucent = (item.drawFlags & kTranslucent) != 0;
    auto& vertexEntry = m->vertexCache.data[id];
    if (vertexEntry.range) {
        ASSERT(vertexEntry.range->marker == kDx9BufferLive);
        if (vertexEntry.range->format && vertexEntry.range->page) {
            *vertices = vertexEntry.range;
            *key = vertexEntry.range->format;
            *preTransformed = vertexEntry.preTransformed;
        } else {
            ReleaseCached(m, vertexEntry.range);
            vertexEntry = {};
        }
    }
    auto& indexEntry = m->indexCache.data[id];
    if (indexEntry.range) {
        ASSERT(indexEntry.range->marker == kDx9BufferLive && !indexEntry.range->format);
        if (indexEntry.range->page && !translucent) {
            *indices = indexEntry.range;
            *vertexCount = indexEntry.vertexCount;
        } else {
            // A translucent use sorts afresh every frame; the next opaque
            // use builds the static range again.
            ReleaseCached(m, indexEntry.range);
            indexEntry = {};
        }
    }
    bool cached = false;
    // The indices are asked for whenever either range is missing, as that also yields the active
    // vertex count; vertices are fetched when not cached or when the draw is translucent, since
    // the depth sort reads them.
    if (!*vertices || !*indices) {
        uint32_t indexCount = 0, activeVertices = 0;
        const uint16_t* source = nullptr;
        cb->getGeosetIndices(id, &indexCount, &source, &activeVertices);
        *vertexCount = activeVertices;
        uint32_t sourceCount = 0, f = 0;
        const void* sourceVertices = nullptr;
        if (!*vertices || translucent)
            cb->getGeosetVertices(id, &sourceCount, &sourceVertices, &f);
        if (!*vertices && sourceCount && sourceVertices) {
            uint32_t g = Dx9BufferDeviceFormat(f, shaderFlags);
            bool dynamic = false;
            if (g & 0x2) {
                // The bone of the last vertex: past the shaders' capacity the
                // set is skinned here, every frame.
                uint32_t bone;
                // The bone is read at byte 12 of the last vertex's record in the source stride;
                // sourceCount is at least 1 here.
                memcpy(&bone, static_cast<const uint8_t*>(sourceVertices) + size_t(sourceCount - 1) * Dx9BufferStride(f) + 12,
                       sizeof bone);
                // Compatibility flag 0x20000 skins every skinned set here.
                if (bone >= device->boneCapacity || (device->adapter.compatFlags & kCompatCpuSkinning)) {
                    g &= ~0x2u;
                    dynamic = true;
                }
            }
            const GrXform* transforms = nullptr;
            // Dx9BufferDeviceFormat never clears 0x2, so this holds only when the bone test above
            // cleared it, which made the range dynamic. Without transforms from the layer no range
            // is made.
            bool skinnedHere = (f & 0x2) && !(g & 0x2);
            if (skinnedHere) {
                ASSERT(dynamic);
                if (cb->getPartTransforms)
                    cb->getPartTransforms(item.modelId, item.part, &transforms);
            }
            uint32_t code = Dx9FvfFromGrFvf(g);
            DxBufferAlloc* range = nullptr;
            if (!skinnedHere || transforms)
                range = Dx9BufferAllocVertices(m, device, g, sourceCount, dynamic);
            if (range) {
                bool written = false;
                if (void* data = Dx9BufferLock(device, range)) {
                    CWrite w = {};
                    w.write = [](CWrite* c) {
                        c->callbacks->convertVertices(c->destination, c->destinationFormat, c->source, c->sourceFormat,
                                                      c->count, c->transforms);
                    };
                    w.callbacks = cb;
                    w.destination = data;
                    w.destinationFormat = g;
                    w.source = sourceVertices;
                    w.sourceFormat = f;
                    w.count = sourceCount;
                    w.transforms = transforms;
                    // A fault while converting leaves written false.
                    written = WriteGuarded(&w, dynamic, "geoset", "vertices", data, range->size);
                    Dx9BufferUnlock(range);
                }
                if (written) {
                    *vertices = range;
                    *key = code;
                    *preTransformed = skinnedHere ? 1 : 0;
                    // Only static vertex ranges are cached, with the preTransformed value they
                    // were written with.
                    if (!dynamic) {
                        ASSERT(!vertexEntry.range);
                        vertexEntry = {range, code, *preTransformed};
                        cached = true;
                    }
                } else if (!dynamic) {
                    // A failed static range is freed at the frame's end; a failed dynamic one is
                    // on the deferred list already.
                    Dx9BufferDeferFree(m, range);
                }
            }
        }
        if (!*indices && indexCount && source) {
            const uint16_t* from = source;
            if (translucent) {
                // The layer's indices are copied so sorting leaves its data untouched; without
                // depth planes the copy is used unsorted.
                s_sortScratch.Resize(indexCount);
                memcpy(s_sortScratch.data, source, size_t(indexCount) * 2);
                const float(*planes)[4] = nullptr;
                if (sourceVertices && cb->getPartDepthPlanes &&
                    cb->getPartDepthPlanes(item.viewId, item.modelId, item.part, &planes) && planes) {
                    // One depth per source vertex, computed by the layer from the part's planes.
                    s_depths.Resize(sourceCount);
                    cb->planeDistances(s_depths.data, sourceVertices, f, sourceCount, planes);
                    Dx9BufferSortTriangles(s_sortScratch.data, indexCount, s_depths.data, sourceCount, item.drawFlags);
                }
                from = s_sortScratch.data;
            }
            // Translucent indices are dynamic, written anew each frame in their sorted order.
            DxBufferAlloc* range = Dx9BufferAllocIndices(m, device, indexCount, translucent);
            if (range) {
                bool written = false;
                if (void* data = Dx9BufferLock(device, range)) {
                    CWrite w = {};
                    w.write = [](CWrite* c) { memcpy(c->destination, c->source, c->bytes); };
                    w.destination = data;
                    w.source = from;
                    w.bytes = range->size;
                    written = WriteGuarded(&w, translucent, "geoset", "indices", data, range->size);
                    Dx9BufferUnlock(range);
                }
                if (written) {
                    *indices = range;
                    if (!translucent) {
                        ASSERT(!indexEntry.range);
                        indexEntry = {range, activeVertices};
                        cached = true;
                    }
                } else if (!translucent) {
                    Dx9BufferDeferFree(m, range);
                }
            }
        }
    }
    // The layer is told the geoset is resident only when this call cached a static range.
    if (cached)
        cb->markResident(device->deviceIndex, kGrIdGeoset, id);
    // perfAdd gets 15 for a range skinned here and 14 otherwise, with its vertex count size /
    // elementSize.
    if (*vertices)
        cb->perfAdd(*preTransformed ? 15 : 14, (*vertices)->size / (*vertices)->elementSize);
}

// Builds a dynaset's geometry afresh on each call, in dynamic ranges that last until the frame
// ends; nothing is cached. The layer's geometryWrite fills vertices and indices together and sets
// *preTransformed through the pointer it is given. On any failure the outputs stay null and
// *vertexCount keeps the layer's count.
void Dx9BufferPrepareDynaset(Dx9Device* device, const Dx9BufferItem& item, uint32_t* preTransformed, uint32_t* key,
                             DxBufferAlloc** vertices, DxBufferAlloc** indices, uint32_t* vertexCount) {
    *preTransformed = *key = 0;
    *vertices = *indices = nullptr;
    const GrDdiCallbacks* cb = device->callbacks;
    Dx9BufferManager* m = Dx9BufferGetManager(device);
    uint32_t id = item.objectId;
    uint32_t f = cb->geometryFormat(id);
    uint32_t count = cb->geometryVertexCount(id);
    uint32_t indexCount = cb->geometryIndexCount(id);
    *vertexCount = count;
    uint32_t code = Dx9FvfFromGrFvf(f);
    DxBufferAlloc* v = Dx9BufferAllocVertices(m, device, f, count, true);
    if (!v)
        return;
    // No index range when the layer reports no indices; *indices then stays null.
    DxBufferAlloc* i = indexCount ? Dx9BufferAllocIndices(m, device, indexCount, true) : nullptr;
    void* vertexData = Dx9BufferLock(device, v);
    void* indexData = i ? Dx9BufferLock(device, i) : nullptr;
    const GrXform* transforms = nullptr;
    if (cb->getPartTransforms)
        cb->getPartTransforms(item.modelId, item.part, &transforms);
    bool written = false;
    // Writes only when every range that exists was locked; each lock that succeeded is undone
    // below whatever the outcome.
    if (vertexData && (!i || indexData)) {
        CWrite w = {};
        w.write = [](CWrite* c) {
            c->callbacks->geometryWrite(c->vertexCount, c->destination, c->sourceFormat, c->indexCount, c->indices,
                                        c->item->objectId, c->item->viewId, c->transforms, c->preTransformed,
                                        c->item->drawFlags);
        };
        w.callbacks = cb;
        w.destination = vertexData;
        w.sourceFormat = f;
        w.vertexCount = count;
        w.indexCount = i ? indexCount : 0;
        w.indices = static_cast<uint16_t*>(indexData);
        w.transforms = transforms;
        w.item = &item;
        w.preTransformed = preTransformed;
        written = WriteGuarded(&w, true, "dynaset", "vertices", vertexData, v->size);
    }
    if (vertexData)
        Dx9BufferUnlock(v);
    if (indexData)
        Dx9BufferUnlock(i);
    if (!written)
        return;  // dynamic ranges go at the next maintenance anyway
    *vertices = v;
    *indices = i;
    *key = code;
}
