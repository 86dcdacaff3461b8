#pragma once
#include "Array.h"
#include <cstdint>

struct IDirect3D9;
struct GrPacketAdapterQueryRecord;
struct GrPacketModeQueryRecord;

// What the back end knows of one display adapter. A device copies the
// record whole and reads its flags, limits and texture budget from there.
struct Dx9AdapterRecord {
    uint32_t ordinal;
    uint32_t compatFlags;  // the driver workarounds, from the compatibility tables
    uint32_t deviceType;   // 1 HAL
    uint32_t capsFlags;    // kDx9Caps... bits
    uint32_t deviceId;
    uint32_t vendorId;
    uint32_t maxUserClipPlanes;
    uint32_t vertexConstants;       // 96..256 when vertex shaders are used, else 0
    uint32_t vertexShaderRegisters; // 128 when vertex shaders are used, else 0
    uint32_t nonMaskable;  // 1: antialiasing levels are quality levels of the non-maskable type
    uint32_t multisampleQuality[5];  // per antialiasing level 0-4
    uint32_t tuning[2];              // from the compatibility tables; 2 and 2 by default
    uint32_t pixelShaderVersion;     // Direct3D version token
    uint32_t textureStages;
    wchar_t vendorName[32];          // empty for vendors without a name
    uint32_t vertexShaderVersion;    // Direct3D version token
    uint32_t videoMemory;            // local video memory in bytes
};

enum : uint32_t {
    kDx9CapsCubeMipFilter = 0x1,
    kDx9CapsAnisotropy4 = 0x2,
    kDx9CapsAnisotropy8 = 0x4,
    kDx9CapsAnisotropy16 = 0x8,
    kDx9CapsMipLinear = 0x10,
    kDx9CapsFullScreenGamma = 0x20,
    kDx9CapsHal = 0x40,
    kDx9CapsHwRasterization = 0x80,
    kDx9CapsHwTransform = 0x100,
    kDx9CapsMultisample2 = 0x400,
    kDx9CapsMultisample3 = 0x800,
    kDx9CapsMultisample4 = 0x1000,
    kDx9CapsMultisample8 = 0x2000,
    kDx9CapsAnyTextureSize = 0x4000,
    kDx9CapsPixelShader11 = 0x8000,
    kDx9CapsPixelShader14 = 0x10000,
    kDx9CapsPixelShader20 = 0x20000,
    kDx9CapsReference = 0x40000,
    kDx9CapsRenderTargets = 0x80000,
    kDx9CapsRenderTargetsAlpha = 0x100000,
    kDx9CapsVertexShaders = 0x400000,
    kDx9CapsVertexShader11 = 0x800000,
    kDx9CapsAlways = 0x2000000,
};

// The adapters that offer a hardware device, in adapter order; packets 26
// and 27 and device creation name an adapter by its index here.
struct Dx9AdapterList {
    Array<Dx9AdapterRecord> records{1};
};

// Empties the process's list and adds every adapter with a HAL device
// (binding does this).
void Dx9EnumAdapters(IDirect3D9* d3d);
// Adds the adapter when its device of that type rasterizes in hardware
// exactly when it is a HAL device. 0, or the failure of GetDeviceCaps.
long Dx9EnumAdapter(Dx9AdapterList* list, IDirect3D9* d3d, uint32_t ordinal, uint32_t deviceType);
// False for an index outside the list.
bool Dx9GetAdapterRecord(uint32_t index, Dx9AdapterRecord* out);
void Dx9ReleaseAdapters();

// Packets 26 and 27; they bind Direct3D when it is not bound and touch no
// device. Answer a GrResult.
uint32_t Dx9AdapterInfo(const GrPacketAdapterQueryRecord* packet);
uint32_t Dx9DisplayMode(const GrPacketModeQueryRecord* packet);

// The local video memory in bytes, 0 when it cannot be learned. Sizes of
// 4,096 MB and more are held as 4,095 MB, so that rounding and sums over
// the 32-bit count cannot wrap.
uint32_t Dx9QueryVideoMemory();

// The same query on a thread of its own, begun while Direct3D is being
// created (the provider behind it takes longer than Direct3D itself, and
// needs nothing of it); the adapter list takes its answer, waiting for it
// when it is not in yet. The first call begins it; later calls, and any
// once the answer was taken, do nothing.
void Dx9VideoMemoryBegin();
// The answer of the query begun, once; without one begun, the query made
// here.
uint32_t Dx9VideoMemoryTake();
