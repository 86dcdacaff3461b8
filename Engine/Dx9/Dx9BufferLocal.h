#pragma once
#include <cstdint>
#include "Array.h"
#include "Dx9Buffer.h"
#include "List.h"

// The buffer manager's records, for its own file and its tests.

struct IDirect3DIndexBuffer9;
struct IDirect3DVertexBuffer9;
struct Dx9BufferPage;

enum : uint32_t {
    kDx9BufferPageBytes = 262144,
    kDx9BufferDedicatedBytes = 174762,  // two thirds of a page
    kDx9BufferMaxAge = 600,             // frames since a page was last bound
    kDx9BufferLive = 0xBFFBB0F0u,
    kDx9BufferFreed = 0xDEADBEEFu,
    kDx9BufferIndex = 0,
    kDx9BufferVertex = 1,
};

namespace IDx9 {
struct DxBufferAlloc {
    ListLink pageLink;
    Dx9BufferPage* page;  // null once the page dropped it: stale, to be rebuilt
    uint32_t format;      // device vertex format; 0 for indices
    uint32_t marker;
    uint32_t offset;  // bytes in the page
    uint32_t span;    // size plus the alignment padding before it
    uint32_t elementSize;
    uint32_t size;
    ListLink deferLink;
    ListLink allLink;
};
}  // namespace IDx9

struct Dx9BufferPage {
    IDirect3DIndexBuffer9* indexBuffer;
    IDirect3DVertexBuffer9* vertexBuffer;
    uint32_t kind;  // kDx9BufferIndex or kDx9BufferVertex
    uint32_t used;  // the high-water mark where the next range starts
    uint32_t live;  // the spans of the ranges still in the page
    uint32_t dynamic;
    uint32_t dedicated;
    ListLink managerLink;  // least recently bound first
    ListLink kindLink;
    uint32_t lastUse;
    uint32_t lastLock;
    uint32_t size;
    List ranges;
};

struct Dx9BufferManager {
    List ranges;  // every live range
    List pages;
    List shared[2];     // by kind
    List dedicated[2];  // by kind
    List deferred;
    uint32_t frame;  // never 0
    Array<IDx9::DxBufferAlloc*> pool;
    struct CIndexEntry {
        IDx9::DxBufferAlloc* range;
        uint32_t vertexCount;
    };
    struct CVertexEntry {
        IDx9::DxBufferAlloc* range;
        uint32_t format;
        uint32_t preTransformed;
    };
    Array<CIndexEntry> indexCache;  // by geometry set id
    Array<CVertexEntry> vertexCache;
};

Dx9BufferManager* Dx9BufferGetManager(Dx9Device* device);  // made on first need
IDx9::DxBufferAlloc* Dx9BufferAlloc(Dx9BufferManager* manager, Dx9Device* device, uint32_t kind,
                                    uint32_t elementSize, uint32_t count, bool dynamic);
void Dx9BufferFree(Dx9BufferManager* manager, IDx9::DxBufferAlloc* range);
void Dx9BufferDeferFree(Dx9BufferManager* manager, IDx9::DxBufferAlloc* range);
// A writable pointer over the range, or null.
void* Dx9BufferLock(Dx9Device* device, IDx9::DxBufferAlloc* range);
void Dx9BufferUnlock(IDx9::DxBufferAlloc* range);
// Orders the triangles farthest first by the key of the draw flags; an
// index at or past the vertex count reads depth 0.
void Dx9BufferSortTriangles(uint16_t* indices, uint32_t indexCount, const float* depths, uint32_t vertexCount,
                            uint32_t drawFlags);
// Bytes of a vertex of the graphics layer's format code.
uint32_t Dx9BufferStride(uint32_t grFormat);
// The device format for a source format under the shader flags, before
// the skinning decision.
uint32_t Dx9BufferDeviceFormat(uint32_t sourceFormat, uint32_t shaderFlags);
