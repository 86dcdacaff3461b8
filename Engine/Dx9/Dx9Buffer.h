#pragma once
#include <cstdint>

// Vertex and index data of the draw items, in a few large Direct3D buffers
// ("pages") handed out in ranges. Geometry sets are converted once and keep
// their ranges across frames; dynamic geometry, CPU-skinned geometry and
// sorted translucent indices are written every frame into pages that start
// over after each present. All on the thread that runs the packets.

struct Dx9Device;
namespace IDx9 {
struct DxBufferAlloc;
}

// What the preparation reads of a draw record.
struct Dx9BufferItem {
    uint32_t objectId;   // the geometry set (type 24) or the dynamic object (type 23)
    uint32_t drawFlags;  // 0x20000, 0x40000, 0x80000: translucent, sorted by min, sum, max depth
    uint32_t viewId;
    uint32_t modelId;
    uint32_t part;
};

// The stream and index bindings last given to Direct3D, so that an
// unchanged binding is not sent again.
struct Dx9StreamCache {
    void* vertexBuffer;
    uint32_t stride;
    void* indexBuffer;
    uint32_t vertexFormat;
};

// Both leave *vertices null when no range could be had (the item is then
// skipped) and *indices null when the item is to be drawn unindexed. The
// key is the vertex range's format code.
void Dx9BufferPrepareGeoset(Dx9Device* device, uint32_t shaderFlags, const Dx9BufferItem& item,
                            uint32_t* preTransformed, uint32_t* key, IDx9::DxBufferAlloc** vertices,
                            IDx9::DxBufferAlloc** indices, uint32_t* vertexCount);
void Dx9BufferPrepareDynaset(Dx9Device* device, const Dx9BufferItem& item, uint32_t* preTransformed, uint32_t* key,
                             IDx9::DxBufferAlloc** vertices, IDx9::DxBufferAlloc** indices,
                             uint32_t* vertexCount);

uint32_t Dx9BufferFormat(const IDx9::DxBufferAlloc* range);
// In elements of the range.
void Dx9BufferRange(const IDx9::DxBufferAlloc* range, uint32_t* first, uint32_t* count);
void Dx9BufferSetStream(Dx9Device* device, Dx9StreamCache* cache, IDx9::DxBufferAlloc* vertices);
void Dx9BufferSetIndices(Dx9Device* device, Dx9StreamCache* cache, IDx9::DxBufferAlloc* indices,
                         IDx9::DxBufferAlloc* vertices);

// A geometry set was destroyed: its ranges go at the next maintenance.
void Dx9BufferReleaseGeosetIndices(Dx9Device* device, uint32_t geosetId);
void Dx9BufferReleaseGeosetVertices(Dx9Device* device, uint32_t geosetId);

// After every present.
void Dx9BufferEndFrame(Dx9Device* device);
// Every page and range, and the geometry sets' caches; the cache (when
// given) forgets its bindings. Never inside a draw batch.
void Dx9BufferRelease(Dx9Device* device, Dx9StreamCache* cache);
