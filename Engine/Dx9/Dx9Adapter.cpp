/*
 * Builds a list of Direct3D 9 HAL adapters and answers adapter and display mode queries from it.
 * Dx9EnumAdapters clears the list, and for each adapter ordinal Dx9EnumAdapter reads the device
 * caps, lets Dx9CompatApply set compatibility flags, and then derives video memory, capability
 * flags and multisample support from the caps and those flags. Queries address adapters by list
 * index, and each record keeps its ordinal for reaching Direct3D. The video memory probe's result
 * is cached once and shared by every adapter.
 */
#include "Dx9Adapter.h"
#include "Dx9Bind.h"
#include "Dx9Compat.h"
#include "Dx9Local.h"
#include "EdError.h"
#include "GrPacket.h"
#include "OsStr.h"
#include <windows.h>
#include <d3d9.h>

// Built by the binding and read by the device packets, both on the thread
// that runs the back end.
static Dx9AdapterList s_adapters;
// One cache for every adapter: the probe runs at most once, and each adapter without a memory
// override gets the same figure.
static Dx9MemoryCache s_videoMemory;

// Override bits win over the probe: 0x8000000 gives 16 MiB and 0x10000000 gives 64 MiB.
uint32_t Dx9AdapterMemory(uint32_t compatFlags, Dx9MemoryCache* cache, uint32_t (*probe)()) {
    ASSERT(cache && probe);
    // Drivers of these chips report memory they cannot give to textures.
    if (compatFlags & 0x8000000)
        return 16u << 20;
    if (compatFlags & 0x10000000)
        return 64u << 20;
    // Only the first call without an override runs the probe.
    if (!cache->measured) {
        cache->bytes = probe();
        cache->measured = true;
    }
    return cache->bytes;
}

// Besides returning flags, this can write the record's vertex shader version, register count and
// constant count.
uint32_t Dx9AdapterCapsFlags(Dx9AdapterRecord* record, const D3DCAPS9& caps) {
    ASSERT(record);
    uint32_t flags = kDx9CapsAlways;
    if (record->deviceType == D3DDEVTYPE_HAL) {
        flags |= kDx9CapsHal | kDx9CapsHwRasterization;
        // Vertices go through the card only when it has the hardware.
        if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
            flags |= kDx9CapsHwTransform;
    } else if (record->deviceType == D3DDEVTYPE_REF) {
        flags |= kDx9CapsReference;
    }
    if (caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA)
        flags |= kDx9CapsFullScreenGamma;
    // Compat bit 0x10 turns anisotropy off. The levels stack: MaxAnisotropy 8 sets both the 4 and
    // 8 flags, while 2 sets none.
    if ((caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) && !(record->compatFlags & 0x10)) {
        if (caps.MaxAnisotropy >= 4)
            flags |= kDx9CapsAnisotropy4;
        if (caps.MaxAnisotropy >= 8)
            flags |= kDx9CapsAnisotropy8;
        if (caps.MaxAnisotropy >= 16)
            flags |= kDx9CapsAnisotropy16;
    }
    if (caps.TextureFilterCaps & D3DPTFILTERCAPS_MIPFLINEAR)
        flags |= kDx9CapsMipLinear;
    if (caps.CubeTextureFilterCaps & D3DPTFILTERCAPS_MIPFPOINT)
        flags |= kDx9CapsCubeMipFilter;
    if (caps.PixelShaderVersion >= D3DPS_VERSION(1, 1))
        flags |= kDx9CapsPixelShader11;
    if (caps.PixelShaderVersion >= D3DPS_VERSION(1, 4))
        flags |= kDx9CapsPixelShader14;
    if (caps.PixelShaderVersion >= D3DPS_VERSION(2, 0))
        flags |= kDx9CapsPixelShader20;
    if (caps.VertexShaderVersion >= D3DVS_VERSION(1, 1))
        flags |= kDx9CapsVertexShader11;
    // Any texture size is allowed when non-power-of-two textures work conditionally or when the
    // power-of-two rule is absent.
    if ((caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) || !(caps.TextureCaps & D3DPTEXTURECAPS_POW2))
        flags |= kDx9CapsAnyTextureSize;
    if (record->compatFlags & 0x4000000) {
        // Forced vertex shaders run on the card's transform hardware.
        ASSERT(record->deviceType == D3DDEVTYPE_HAL);
        // Forced vertex shader support can still be removed by the pixel shader check below.
        record->vertexShaderVersion = D3DVS_VERSION(1, 1);
        flags |= kDx9CapsVertexShader11 | kDx9CapsHwTransform;
    }
    // Our vertex shaders feed pixel shaders: without those they are no use.
    if (!(flags & kDx9CapsPixelShader11))
        flags &= ~kDx9CapsVertexShader11;
    // Compat bits 0x800 and 0x10000 remove pixel and vertex shader support after the checks above.
    if (record->compatFlags & 0x800)
        flags &= ~kDx9CapsPixelShader11;
    if (record->compatFlags & 0x10000)
        flags &= ~kDx9CapsVertexShader11;
    if (flags & kDx9CapsVertexShader11) {
        flags |= kDx9CapsVertexShaders;
        record->vertexShaderRegisters = 128;
        uint32_t constants = caps.MaxVertexShaderConst;
        // Constants are clamped to 96..256: 64 gives 96, 300 gives 256, and 200 stays 200.
        record->vertexConstants = constants < 96 ? 96 : constants > 256 ? 256 : constants;
    }
    return flags;
}

// Full-screen X8R8G8B8 antialiasing. Drivers that offer only the
// non-maskable type express the levels as its quality levels.
static uint32_t MultisampleFlags(Dx9AdapterRecord* record, IDirect3D9* d3d) {
    static const struct {
        D3DMULTISAMPLE_TYPE type;
        uint32_t flag;
    } kSamples[] = {
        {D3DMULTISAMPLE_2_SAMPLES, kDx9CapsMultisample2},
        {D3DMULTISAMPLE_3_SAMPLES, kDx9CapsMultisample3},
        {D3DMULTISAMPLE_4_SAMPLES, kDx9CapsMultisample4},
        {D3DMULTISAMPLE_8_SAMPLES, kDx9CapsMultisample8},
    };
    auto type = D3DDEVTYPE(record->deviceType);
    uint32_t flags = 0;
    // Tries each of the 2, 3, 4 and 8 sample types on X8R8G8B8 in full screen (windowed FALSE).
    for (const auto& s : kSamples) {
        if (SUCCEEDED(d3d->CheckDeviceMultiSampleType(record->ordinal, type, D3DFMT_X8R8G8B8, FALSE, s.type, nullptr)))
            flags |= s.flag;
    }
    // Support for 2, 3 or 4 samples ends the check; 8 samples alone goes on to the non-maskable
    // type.
    if (flags & (kDx9CapsMultisample2 | kDx9CapsMultisample3 | kDx9CapsMultisample4))
        return flags;
    DWORD levels = 0;
    if (FAILED(d3d->CheckDeviceMultiSampleType(record->ordinal, type, D3DFMT_X8R8G8B8, FALSE,
                                               D3DMULTISAMPLE_NONMASKABLE, &levels)))
        return flags;
    // Quality level for each sample count index: one table for vendor id 0x10DE, one for every
    // other vendor.
    static const uint32_t kQuality[5] = {0, 0, 0, 1, 1};
    static const uint32_t kQualityNvidia[5] = {0, 0, 1, 2, 2};
    bool nvidia = record->vendorId == 0x10DE;
    record->nonMaskable = 1;
    for (uint32_t i = 0; i < 5; ++i)
        record->multisampleQuality[i] = nvidia ? kQualityNvidia[i] : kQuality[i];
    // Vendor 0x10DE with 2 levels gets 2, 3 and 4 samples; another vendor with 1 or more levels
    // gets 2 and 4.
    flags |= kDx9CapsMultisample2;
    if (nvidia) {
        if (levels >= 1)
            flags |= kDx9CapsMultisample3;
        if (levels >= 2)
            flags |= kDx9CapsMultisample4;
    } else if (levels >= 1) {
        flags |= kDx9CapsMultisample4;
    }
    return flags;
}

long Dx9EnumAdapter(Dx9AdapterList* list, IDirect3D9* d3d, uint32_t ordinal, uint32_t deviceType) {
    ASSERT(list && d3d);
    D3DCAPS9 caps = {};
    // A failing HRESULT is returned, and nothing is added to the list.
    HRESULT result = d3d->GetDeviceCaps(ordinal, D3DDEVTYPE(deviceType), &caps);
    if (FAILED(result))
        return result;
    bool hardware = (caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
    // A HAL device without hardware rasterization, or a reference device with it, is skipped and
    // counts as success.
    if (hardware != (deviceType == D3DDEVTYPE_HAL))
        return 0;
    Dx9AdapterRecord record = {};
    record.ordinal = ordinal;
    record.deviceType = deviceType;
    record.maxUserClipPlanes = caps.MaxUserClipPlanes;
    record.pixelShaderVersion = caps.PixelShaderVersion;
    uint32_t stages = caps.MaxTextureBlendStages, textures = caps.MaxSimultaneousTextures;
    // The fewer of blend stages and simultaneous textures.
    record.textureStages = stages < textures ? stages : textures;
    record.vertexShaderVersion = caps.VertexShaderVersion;
    // Compat flags are set before memory and caps because both of those read them.
    Dx9CompatApply(d3d, &record);
    // Views are then clipped by the projection.
    if (!caps.MaxUserClipPlanes)
        record.compatFlags |= 0x1;
    record.videoMemory = Dx9AdapterMemory(record.compatFlags, &s_videoMemory, Dx9VideoMemoryTake);
    record.capsFlags = Dx9AdapterCapsFlags(&record, caps);
    // Bit 0x200 skips the multisample check.
    if (!(record.compatFlags & 0x200))
        record.capsFlags |= MultisampleFlags(&record, d3d);
    list->records.Add(record);
    return 0;
}

void Dx9EnumAdapters(IDirect3D9* d3d) {
    ASSERT(d3d);
    // Calling this again rebuilds the list from scratch.
    s_adapters.records.Clear();
    uint32_t count = d3d->GetAdapterCount();
    // HAL only; a failing adapter is ignored, so list indices may differ from ordinals.
    for (uint32_t ordinal = 0; ordinal < count; ++ordinal)
        Dx9EnumAdapter(&s_adapters, d3d, ordinal, D3DDEVTYPE_HAL);
}

bool Dx9GetAdapterRecord(uint32_t index, Dx9AdapterRecord* out) {
    ASSERT(out);
    // An out-of-range index returns false and leaves out untouched.
    if (index >= s_adapters.records.Count())
        return false;
    *out = s_adapters.records[index];
    return true;
}

void Dx9ReleaseAdapters() { s_adapters.records.Free(); }

uint32_t Dx9AdapterInfo(const GrPacketAdapterQueryRecord* packet) {
    ASSERT(packet);
    IDirect3D9* d3d = Dx9BindGet();
    if (!d3d)
        return kGrResultNoDirect3D;
    // packet->adapter is a list index; the record's ordinal is what addresses Direct3D.
    if (packet->adapter >= s_adapters.records.Count())
        return kGrResultNoDevice;
    const Dx9AdapterRecord& record = s_adapters.records[packet->adapter];
    D3DADAPTER_IDENTIFIER9 identifier = {};
    DX9_CHECK(d3d->GetAdapterIdentifier(record.ordinal, 0, &identifier));
    // Forces a terminator in case the driver fills the whole field.
    identifier.Description[sizeof identifier.Description - 1] = 0;
    if (packet->name && packet->nameLength) {
        // Clamped so the length still fits int32_t after the cast.
        uint32_t capacity = packet->nameLength < 0x7FFFFFFF ? packet->nameLength : 0x7FFFFFFF;
        OsAnsiToWide(packet->name, identifier.Description, int32_t(capacity));
    }
    // Each output pointer is optional.
    if (packet->capabilityFlags)
        *packet->capabilityFlags = record.capsFlags;
    if (packet->videoMemoryBytes)
        *packet->videoMemoryBytes = record.videoMemory;
    return kGrResultDone;
}

uint32_t Dx9DisplayMode(const GrPacketModeQueryRecord* packet) {
    ASSERT(packet && packet->width && packet->height && packet->bits && packet->refresh);
    IDirect3D9* d3d = Dx9BindGet();
    if (!d3d)
        return kGrResultNoDirect3D;
    if (packet->adapter >= s_adapters.records.Count())
        return kGrResultNoDevice;
    uint32_t ordinal = s_adapters.records[packet->adapter].ordinal;
    // packet->mode counts X8R8G8B8 modes only.
    if (packet->mode >= d3d->GetAdapterModeCount(ordinal, D3DFMT_X8R8G8B8))
        return kGrResultNoSuchMode;
    D3DDISPLAYMODE mode = {};
    DX9_CHECK(d3d->EnumAdapterModes(ordinal, D3DFMT_X8R8G8B8, packet->mode, &mode));
    *packet->width = mode.Width;
    *packet->height = mode.Height;
    // 24 bits for the three 8-bit-per-channel formats, 16 for any other.
    bool deep = mode.Format == D3DFMT_R8G8B8 || mode.Format == D3DFMT_A8R8G8B8 || mode.Format == D3DFMT_X8R8G8B8;
    *packet->bits = deep ? 24 : 16;
    *packet->refresh = mode.RefreshRate;
    return kGrResultDone;
}
