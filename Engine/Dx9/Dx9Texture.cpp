/*
 * Mirrors the front end's textures as Direct3D 9 textures for one device, each kept by id in a
 * table and also linked in a list that the detail and budget code walks. Ensure makes a texture on
 * first need: Build picks a format from the masks that Dx9QueryTextureFormats fills, creates the
 * object, uploads managed contents and records a byte estimate. Each frame MarkUsed adds those
 * bytes once to the device total, and Dx9TextureBudget trims or restores mip detail against the
 * adapter's video memory. Dx9TexturesRelease(false) drops default-pool objects, and
 * Dx9TexturesRecreate builds them again.
 */
#include "Dx9TextureLocal.h"
#include "Dx9Bind.h"
#include "Dx9Buffer.h"
#include "Dx9Dev.h"
#include "EdError.h"
#include "GrDdi.h"
#include "GrId.h"
#include "GrPacket.h"
#include "Log.h"
#include <windows.h>
#include <d3d9.h>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

// After the compatFlags bits come budget tuning values: the byte headroom a restore must leave,
// the frames after an overflow before any restore, and the most textures trimmed per call.
enum : uint32_t {
    // Skips the render-target and depth-stencil checks, which leaves targetMask empty.
    kCompatNoRenderTargetCheck = 0x1000,
    kCompatSkipDeepFormats = 0x8000,  // ARGB 8888, XRGB 8888 and RGB 888
    kCompatNoDxt1Alpha = 0x200000,
    kCompatDeepTargets = 0x4,  // 16-bit render targets only on a 16-bit back buffer
    kRestoreMargin = 1048576,
    kRestoreWait = 600,
    kTrimPerFrame = 4,
};

// By ImgFormat; 0 where Direct3D has no such format.
static const uint32_t Dx9TextureFormatTable[] = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_R8G8B8, D3DFMT_R5G6B5,
    D3DFMT_X1R5G5B5, D3DFMT_R32F,     D3DFMT_A8L8,     D3DFMT_A4L4,     0,             D3DFMT_L8,
    D3DFMT_A8,       0,               D3DFMT_V8U8,     D3DFMT_DXT1,     D3DFMT_DXT2,   D3DFMT_DXT3,
    D3DFMT_DXT4,     D3DFMT_DXT5,     0,               D3DFMT_DXT5,     D3DFMT_DXT5,
};
// All entries fit one 32-bit mask, which textureMask, targetMask and kAlphaFormats index by
// ImgFormat.
static_assert(std::size(Dx9TextureFormatTable) == IMG_FORMAT_COUNT);
// Formats with alpha, for render targets.
static constexpr uint32_t kAlphaFormats = 1u << 0 | 1u << 2 | 1u << 3 | 1u << 8 | 1u << 9 | 1u << 12 | 0x1F8000u;

// Returns 0 both for an index past the table and for a format that Direct3D lacks.
uint32_t Dx9TextureD3dFormat(uint32_t imgFormat) {
    return imgFormat < IMG_FORMAT_COUNT ? Dx9TextureFormatTable[imgFormat] : 0;
}

// Used for byte estimates. Block-compressed formats give their average (DXT1 packs 16 pixels in 8
// bytes, so 4), and an unlisted format gives 0, which makes its byte count 0.
uint32_t Dx9FormatBitsPerPixel(uint32_t f) {
    switch (f) {
    case D3DFMT_R8G8B8:
        return 24;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_G16R16:
    case D3DFMT_V16U16:
    case D3DFMT_R32F:
        return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_V8U8:
    case D3DFMT_A8L8:
        return 16;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return 8;
    case D3DFMT_DXT1:
        return 4;
    }
    return 0;
}

// With a mip chain, the top level is detail levels down and the chain adds a third. Example: 256 ×
// 256 at 32 bits with 9 levels and detail 1 gives 128 × 128 × 4 = 65536, and times 4/3 that is
// 87381. With one level the detail is ignored and the result is 262144.
uint32_t Dx9TextureBytes(uint32_t width, uint32_t height, uint32_t bits, uint32_t levels, uint32_t detail) {
    uint32_t level = levels > 1 ? detail : 0;
    // A dimension shifted to 0 counts as 1, so a thin texture at deep detail keeps a nonzero size.
    uint64_t w = width >> level ? width >> level : 1, h = height >> level ? height >> level : 1;
    uint64_t bytes = w * h * bits / 8;
    if (levels >= 2)
        bytes = bytes * 4 / 3;
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bytes);
}

// The budget starts as the adapter's video memory, and a budget of 0 turns off trimming in
// Dx9TextureBudget.
Dx9TextureSet* Dx9TextureGetSet(Dx9Device* device) {
    if (device->textures)
        return device->textures;
    auto* set = new Dx9TextureSet();
    ListInit(&set->list, offsetof(Dx9Texture, link));
    set->budget = device->adapter.videoMemory;
    for (uint32_t& stage : set->stages)
        stage = kGrIdNone;
    device->textures = set;
    return set;
}

// Only looks up, never creates: it returns null for an unknown id or when no set exists yet.
Dx9Texture* Dx9TextureFind(Dx9Device* device, uint32_t id) {
    Dx9TextureSet* set = device->textures;
    return set && id < set->table.count ? set->table.data[id] : nullptr;
}

// Rebuilds both masks (bit f for ImgFormat f) against the adapter's current display mode. The
// render-target caps flags are cleared first and set again only if some format passes. With no
// Direct3D object both masks stay empty.
void Dx9QueryTextureFormats(Dx9Device* device) {
    Dx9TextureSet* set = Dx9TextureGetSet(device);
    IDirect3D9* d3d = Dx9BindGet();
    set->textureMask = set->targetMask = 0;
    device->adapter.capsFlags &= ~(kDx9CapsRenderTargets | kDx9CapsRenderTargetsAlpha);
    if (!d3d)
        return;
    const Dx9AdapterRecord& a = device->adapter;
    D3DDISPLAYMODE mode = {};
    d3d->GetAdapterDisplayMode(a.ordinal, &mode);
    auto type = D3DDEVTYPE(a.deviceType);
    for (uint32_t f = 0; f < IMG_FORMAT_COUNT; ++f) {
        auto format = D3DFORMAT(Dx9TextureFormatTable[f]);
        if (!format)
            continue;
        if ((a.compatFlags & kCompatSkipDeepFormats) && (f == 0 || f == 1 || f == 4))
            continue;
        HRESULT result = d3d->CheckDeviceFormat(a.ordinal, type, mode.Format, 0, D3DRTYPE_TEXTURE, format);
        if (SUCCEEDED(result))
            set->textureMask |= 1u << f;
        else if (result != D3DERR_INVALIDCALL && result != D3DERR_NOTAVAILABLE)
            Dx9CheckResult(result, __FILE__, __LINE__);
        // Direct3D's answer for a format it does not offer is NOTAVAILABLE.
        if (a.compatFlags & kCompatNoRenderTargetCheck)
            continue;
        // This runs even when the texture check failed, so targetMask can hold a format that
        // textureMask lacks. A target format must also pair with the device's depth format, or
        // D24S8 when none is set.
        if (SUCCEEDED(d3d->CheckDeviceFormat(a.ordinal, type, mode.Format, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                             format)) &&
            SUCCEEDED(d3d->CheckDepthStencilMatch(a.ordinal, type, mode.Format, format,
                                                  D3DFORMAT(device->depthFormat ? device->depthFormat : D3DFMT_D24S8)))) {
            set->targetMask |= 1u << f;
            device->adapter.capsFlags |= kDx9CapsRenderTargets;
            // One alpha-capable target format is enough to raise the alpha caps flag.
            if (kAlphaFormats >> f & 1)
                device->adapter.capsFlags |= kDx9CapsRenderTargetsAlpha;
        }
    }
}

static IDirect3DTexture9* As2d(Dx9Texture* t) { return static_cast<IDirect3DTexture9*>(t->texture); }

// Keeps aboveDevice, the count of textures above the device detail, correct by counting only
// crossings. Example: with device detail 1, a texture moving from 1 to 2 increments it, and 2 to 2
// changes nothing. SetLOD is applied only to managed objects.
static void SetDetail(Dx9TextureSet* set, Dx9Texture* t, uint32_t detail) {
    bool wasAbove = t->detail > set->detail;
    t->detail = detail;
    t->bytes = Dx9TextureBytes(t->width, t->height, t->bits, t->levels, detail);
    if (t->texture && t->managed)
        t->texture->SetLOD(detail);
    bool above = t->detail > set->detail;
    if (above && !wasAbove)
        ++set->aboveDevice;
    else if (!above && wasAbove)
        --set->aboveDevice;
}

// The level the device's detail gives a texture: none for a small one,
// one without detail reduction or one in the default pool.
static uint32_t DeviceDetailOf(const Dx9TextureSet* set, const Dx9Texture* t) {
    if (!set->detail || !t->managed || (t->flags & kDx9TextureFullDetail) || (t->width <= 4 && t->height <= 4))
        return 0;
    // set->detail is nonzero here, so subtracting 1 for LessDetail cannot wrap. Example: device
    // detail 2 on a LessDetail texture gives 1; with a single level, min(1, 0) gives 0.
    uint32_t level = set->detail - ((t->flags & kDx9TextureLessDetail) ? 1 : 0);
    return t->levels ? std::min(level, t->levels - 1) : 0;
}

// Fills every level, and each of the six faces of a cube, by locking it and passing the pitch to
// the blit callback. A level that fails to lock is logged and left unfilled while the rest
// continue.
static void Upload(Dx9Device* device, Dx9Texture* t) {
    const GrDdiCallbacks* cb = device->callbacks;
    uint32_t faces = t->kind == kDx9TextureKindCube ? 6 : 1;
    for (uint32_t level = 0; level < t->levels; ++level) {
        for (uint32_t face = 0; face < faces; ++face) {
            D3DLOCKED_RECT locked;
            HRESULT result =
                t->kind == kDx9TextureKindCube
                    ? static_cast<IDirect3DCubeTexture9*>(t->texture)->LockRect(D3DCUBEMAP_FACES(face), level, &locked, nullptr, 0)
                    : As2d(t)->LockRect(level, &locked, nullptr, 0);
            if (FAILED(result)) {
                LogPrintfA(2, "Dx9TextureCreate(): level %u of %u not locked, 0x%08x", unsigned(level), unsigned(t->id),
                           unsigned(result));
                continue;
            }
            if (t->kind == kDx9TextureKindCube) {
                cb->textureCubeBlt(t->id, face, locked.pBits, t->format, uint32_t(locked.Pitch), level);
                static_cast<IDirect3DCubeTexture9*>(t->texture)->UnlockRect(D3DCUBEMAP_FACES(face), level);
            } else {
                cb->textureBlt(t->id, locked.pBits, t->format, uint32_t(locked.Pitch), level);
                As2d(t)->UnlockRect(level);
            }
        }
    }
    if (t->flags & kDx9TextureDropSource)
        cb->textureDropImage(t->id);
}

// Steps 2 to 6 of a creation: the format, the Direct3D object, the contents
// and the size. Also what a reset re-runs.
static void Build(Dx9Device* device, Dx9Texture* t) {
    Dx9TextureSet* set = Dx9TextureGetSet(device);
    const GrDdiCallbacks* cb = device->callbacks;
    IDirect3DDevice9* d3d = device->d3dDevice;
    const uint32_t compat = device->adapter.compatFlags;
    bool target = (t->flags & kDx9TextureRenderTarget) != 0;
    uint32_t bb = device->backBufferFormat;
    bool shallowBackBuffer = (bb >= 23 && bb <= 26) || bb == 30;
    uint32_t mask = target ? set->targetMask : set->textureMask;
    uint32_t chosen = kDx9TextureFormatNone;
    uint32_t format, bits;
    // Formats are taken in the front end's order until the callback returns false, and the first
    // one the mask holds wins. If none does, chosen is the last one not skipped. It stays
    // kDx9TextureFormatNone when every format was skipped or none was offered.
    for (uint32_t n = 0; cb->textureGetFormat(t->id, n, &format, &bits); ++n) {
        if (format == IMG_FORMAT_DXT1 && (t->flags & kDx9TextureAlpha) && (compat & kCompatNoDxt1Alpha))
            continue;
        if (target && (compat & kCompatDeepTargets) && bits == 16 && !shallowBackBuffer)
            continue;
        chosen = format;
        if (format < IMG_FORMAT_COUNT && (mask >> format & 1))
            break;
    }
    bool supported = chosen < IMG_FORMAT_COUNT && (mask >> chosen & 1) && Dx9TextureFormatTable[chosen];
    if (target && !supported) {
        LogPrintfA(2, "Format %u, BB format %u, Tex formats 0x%x, Rt formats 0x%x, devCaps 0x%x", unsigned(chosen),
                   unsigned(bb), unsigned(set->textureMask), unsigned(set->targetMask),
                   unsigned(device->adapter.capsFlags));
        ASSERT(false);
    }
    t->format = chosen;
    t->placeholder = 0;
    t->texture = nullptr;
    // Returns before SetDetail, so bytes and detail keep their old values.
    if (!d3d)
        return;
    HRESULT result = E_FAIL;
    if (supported) {
        auto d3dFormat = D3DFORMAT(Dx9TextureFormatTable[chosen]);
        t->bits = Dx9FormatBitsPerPixel(d3dFormat);
        // Targets go to the default pool and are unmanaged, so DeviceDetailOf, trimming and Upload
        // pass them by.
        t->managed = target ? 0 : 1;
        DWORD usage = target ? D3DUSAGE_RENDERTARGET : 0;
        D3DPOOL pool = target ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
        for (uint32_t attempt = 0; attempt < 2; ++attempt) {
            if (t->kind == kDx9TextureKindCube) {
                IDirect3DCubeTexture9* cube = nullptr;
                result = d3d->CreateCubeTexture(t->width, t->levels, usage, d3dFormat, pool, &cube, nullptr);
                t->texture = SUCCEEDED(result) ? cube : nullptr;
            } else {
                IDirect3DTexture9* plain = nullptr;
                result = d3d->CreateTexture(t->width, t->height, t->levels, usage, d3dFormat, pool, &plain, nullptr);
                t->texture = SUCCEEDED(result) ? plain : nullptr;
            }
            if (SUCCEEDED(result) || !target || attempt)
                break;
            // Render targets need video memory: make room and try once more.
            d3d->EvictManagedResources();
            if (!device->drawBatch)
                Dx9BufferRelease(device, nullptr);
        }
        if (FAILED(result)) {
            LogPrintfA(2, "Dx9TextureCreate(): texture %u (%u x %u, format %u) failed, 0x%08x", unsigned(t->id),
                       unsigned(t->width), unsigned(t->height), unsigned(chosen), unsigned(result));
            t->texture = nullptr;
        }
    } else {
        // No format the device takes: a small stand-in keeps the draws going.
        t->flags &= ~kDx9TextureRenderTarget;
        // The size and level count are written back, so Dx9TextureBytes counts 4 × 4 × 16 bits =
        // 32 bytes and DeviceDetailOf leaves the texture at level 0.
        t->placeholder = 1;
        t->managed = 1;
        t->levels = 1;
        t->bits = 16;
        t->width = t->height = 4;
        if (t->kind == kDx9TextureKindCube) {
            IDirect3DCubeTexture9* cube = nullptr;
            result = d3d->CreateCubeTexture(4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &cube, nullptr);
            t->texture = SUCCEEDED(result) ? cube : nullptr;
        } else {
            IDirect3DTexture9* plain = nullptr;
            result = d3d->CreateTexture(4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &plain, nullptr);
            t->texture = SUCCEEDED(result) ? plain : nullptr;
        }
    }
    if (t->texture) {
        if (t->flags & kDx9TextureHighPriority) {
            t->texture->SetPriority(1);
            t->texture->PreLoad();
        }
        // Targets and placeholders are not filled from the front end.
        if (supported && !target)
            Upload(device, t);
    }
    // Runs once bits, levels and managed are final, so the byte estimate matches the object.
    SetDetail(set, t, DeviceDetailOf(set, t));
}

// Builds texture id in the storage t points to, then enters it in the id table, the use list and
// the front end's resident set; the id must not already have an entry.
void Dx9TextureCreate(Dx9Texture* t, Dx9Device* device, uint32_t id) {
    Dx9TextureSet* set = Dx9TextureGetSet(device);
    const GrDdiCallbacks* cb = device->callbacks;
    *t = {};
    ListLinkConstruct(&t->link, offsetof(Dx9Texture, link));
    t->device = device;
    t->id = id;
    // Until a binding passes a priority, the texture sorts as farthest, so among equal detail the
    // textures only marked through Dx9TexturesRequest are trimmed first.
    t->priority = std::numeric_limits<float>::infinity();
    t->managed = 1;
    t->format = kDx9TextureFormatNone;
    t->lastUse = device->frameCounter;
    t->kind = cb->textureGetKind(id);
    ASSERT(t->kind == kDx9TextureKind2d || t->kind == kDx9TextureKindCube);
    ImgSize size = {};
    cb->textureGetInfo(id, &size, &t->levels, &t->flags);
    t->width = size.width;
    t->height = t->kind == kDx9TextureKindCube ? size.width : size.height;
    // Without cube mipmap filtering, a cube keeps only its top level.
    if (t->kind == kDx9TextureKindCube && !(device->adapter.capsFlags & kDx9CapsCubeMipFilter))
        t->levels = 1;
    Build(device, t);
    // The table grows to id + 1 and the new slots are nulled, so Dx9TextureFind's bound check
    // covers every slot.
    if (set->table.count <= id) {
        uint32_t old = set->table.count;
        set->table.Grow(id + 1 - old);
        memset(set->table.data + old, 0, sizeof(Dx9Texture*) * (id + 1 - old));
    }
    ASSERT(!set->table.data[id]);
    set->table.data[id] = t;
    ListInsert(&set->list, t, kListBefore, nullptr);
    cb->markResident(device->deviceIndex, kGrIdTexture, id);
}

// The heap object belongs to the set and is deleted only in Destroy.
static Dx9Texture* Ensure(Dx9Device* device, uint32_t id) {
    if (Dx9Texture* t = Dx9TextureFind(device, id))
        return t;
    auto* t = new Dx9Texture;
    Dx9TextureCreate(t, device, id);
    return t;
}

// A texture's bytes count once a frame; a binding keeps the nearest
// priority of the frame.
static void MarkUsed(Dx9Device* device, Dx9Texture* t, const float* priority) {
    uint32_t frame = device->frameCounter;
    // Example: bound at priority 5 and then at 2 in one frame, the texture keeps 2 and its bytes
    // are added once; the first binding of the next frame overwrites the priority.
    if (t->countedFrame == frame) {
        if (priority && *priority < t->priority)
            t->priority = *priority;
    } else {
        t->countedFrame = frame;
        if (priority)
            t->priority = *priority;
        device->textureBytes += t->bytes;
    }
    t->lastUse = frame;
    ListInsert(&device->textures->list, t, kListBefore, nullptr);
}

// stages[] mirrors what the device has bound. Stages at or past count, and those given kGrIdNone,
// are unbound first. A stage whose id is unchanged costs nothing and is not marked used again.
void Dx9SetStageTextures(Dx9Device* device, uint32_t count, const uint32_t* ids, float priority) {
    ASSERT(count <= kDx9TextureMaxStages && (ids || !count));
    Dx9TextureSet* set = Dx9TextureGetSet(device);
    IDirect3DDevice9* d3d = device->d3dDevice;
    if (set->stageCount < count) {
        for (uint32_t s = set->stageCount; s < count; ++s)
            set->stages[s] = kGrIdNone;
        set->stageCount = count;
    }
    for (uint32_t s = set->stageCount; s-- > 0;) {
        if ((s >= count || ids[s] == kGrIdNone) && set->stages[s] != kGrIdNone) {
            d3d->SetTexture(s, nullptr);
            set->stages[s] = kGrIdNone;
        }
    }
    for (uint32_t s = count; s-- > 0;) {
        if (ids[s] == set->stages[s] || ids[s] == kGrIdNone)
            continue;
        Dx9Texture* t = Ensure(device, ids[s]);
        MarkUsed(device, t, &priority);
        if (t->texture)
            DX9_CHECK(d3d->SetTexture(s, t->texture));
        // The id is recorded even when the texture has no object, so the stage is not tried again
        // until its id changes.
        set->stages[s] = ids[s];
    }
}

void Dx9UnbindStageTextures(Dx9Device* device) {
    Dx9TextureSet* set = device->textures;
    if (!set)
        return;
    for (uint32_t s = set->stageCount; s-- > 0;) {
        if (set->stages[s] != kGrIdNone && device->d3dDevice)
            device->d3dDevice->SetTexture(s, nullptr);
        set->stages[s] = kGrIdNone;
    }
}

// After the record come record.count 32-bit words. Bit b of word w names texture 32 × w + b, which
// is created if needed and counted as used without a priority. Example: bit 3 of word 1 names
// texture 35.
uint32_t Dx9TexturesRequest(Dx9Device* device, const GrPacket* packet) {
    GrPacketWantedRecord record;
    // memcpy reads the record and the words without assuming the packet bytes are aligned.
    memcpy(&record, packet, sizeof record);
    ASSERT(packet->size >= sizeof record && (packet->size - sizeof record) / 4 >= record.count);
    const uint8_t* words = reinterpret_cast<const uint8_t*>(packet) + sizeof record;
    Dx9TextureGetSet(device);
    for (uint32_t w = 0; w < record.count; ++w) {
        uint32_t bitsOfWord;
        memcpy(&bitsOfWord, words + 4 * w, 4);
        for (uint32_t b = 0; b < 32; ++b)
            if (bitsOfWord >> b & 1)
                MarkUsed(device, Ensure(device, 32 * w + b), nullptr);
    }
    return kGrResultDone;
}

// Unbinds every stage holding the id, corrects aboveDevice, releases the Direct3D objects, unlinks
// the texture, clears its table slot and frees it; t is invalid afterwards.
static void Destroy(Dx9Device* device, Dx9Texture* t) {
    Dx9TextureSet* set = device->textures;
    for (uint32_t s = 0; s < set->stageCount; ++s) {
        if (set->stages[s] == t->id) {
            if (device->d3dDevice)
                device->d3dDevice->SetTexture(s, nullptr);
            set->stages[s] = kGrIdNone;
        }
    }
    if (t->detail > set->detail)
        --set->aboveDevice;
    if (t->texture)
        t->texture->Release();
    if (t->staging)
        t->staging->Release();
    if (t->readBack)
        t->readBack->Release();
    ListUnlink(&t->link);
    set->table.data[t->id] = nullptr;
    delete t;
}

uint32_t Dx9TextureRelease(Dx9Device* device, uint32_t id) {
    // An id without a texture is ignored, but the current render target must not be released.
    ASSERT(device->renderTarget != id);
    if (Dx9Texture* t = Dx9TextureFind(device, id))
        Destroy(device, t);
    return kGrResultDone;
}

uint32_t Dx9TextureUpdate(Dx9Device* device, const GrPacket* packet) {
    GrPacketTextureChangedRecord record;
    memcpy(&record, packet, sizeof record);
    Dx9Texture* t = Dx9TextureFind(device, record.textureId);
    if (device->lost) {
        // Its contents are made again from the data when next needed.
        if (t)
            Destroy(device, t);
        return kGrResultDone;
    }
    if (!t) {
        Ensure(device, record.textureId);  // a new texture is filled whole
        return kGrResultDone;
    }
    // Only a real 2D texture takes partial updates; cubes and placeholders keep their contents.
    if (t->kind != kDx9TextureKind2d || !t->texture || t->placeholder)
        return kGrResultDone;
    IDirect3DDevice9* d3d = device->d3dDevice;
    IDirect3DTexture9* target = As2d(t);
    // A default-pool texture cannot be locked, so writes go to a system-memory copy of the same
    // size and format, made once and then kept; if it cannot be made, the update is dropped.
    if (!t->managed && !t->staging) {
        D3DFORMAT d3dFormat = D3DFORMAT(Dx9TextureFormatTable[t->format]);
        if (FAILED(d3d->CreateTexture(t->width, t->height, t->levels, 0, d3dFormat, D3DPOOL_SYSTEMMEM, &t->staging,
                                      nullptr)))
            t->staging = nullptr;
    }
    if (!t->managed) {
        if (!t->staging)
            return kGrResultDone;
        target = t->staging;
    }
    // The rectangle is clipped to the top level. Example: right 300 on a 256-wide texture becomes
    // 256, and a left of 256 would then make it empty.
    uint32_t right = std::min(record.right, t->width), bottom = std::min(record.bottom, t->height);
    if (record.left >= right || record.top >= bottom)
        return kGrResultDone;
    uint8_t* levels[16] = {};
    uint32_t locked = 0;
    // Levels are locked with NO_DIRTY_UPDATE, and the blit runs only if every level locked; the
    // one dirty rectangle added after unlocking then marks just the changed area.
    for (; locked < t->levels && locked < 15; ++locked) {
        D3DLOCKED_RECT rect;
        if (FAILED(target->LockRect(locked, &rect, nullptr, D3DLOCK_NO_DIRTY_UPDATE)))
            break;
        levels[locked] = static_cast<uint8_t*>(rect.pBits);
    }
    if (locked == t->levels)
        device->callbacks->textureBltImage(t->id, levels, t->format, {record.left, record.top},
                                           {t->width, t->height}, {record.left, record.top, right, bottom}, t->levels);
    for (uint32_t level = 0; level < locked; ++level)
        target->UnlockRect(level);
    RECT dirty = {LONG(record.left), LONG(record.top), LONG(right), LONG(bottom)};
    target->AddDirtyRect(&dirty);
    // For a staging copy, UpdateTexture moves the dirty region into the default-pool texture.
    if (target != As2d(t))
        DX9_CHECK(d3d->UpdateTexture(t->staging, t->texture));
    return kGrResultDone;
}

// Only the driver-internal case leads Dx9TextureAcquireSurface to raise resourcesLost.
static uint32_t SurfaceResult(HRESULT result) {
    if (result == D3DERR_DRIVERINTERNALERROR)
        return kGrResultTargetFailed;
    if (result == D3DERR_DEVICELOST)
        return kGrResultDeviceLost;
    return kGrResultUnsupported;
}

// Returns level 0 of a 2D texture with a reference the caller releases. For a read-back of a
// render target, it copies the target into a system-memory texture kept on t and returns that
// texture's level 0. A missing object or a cube reports out of video memory.
static uint32_t Dx9TextureGetSurface(Dx9Device* device, Dx9Texture* t, bool readBack, IDirect3DSurface9** surface) {
    *surface = nullptr;
    if (!t->texture || t->kind != kDx9TextureKind2d)
        return kGrResultOutOfVideoMemory;
    HRESULT result = As2d(t)->GetSurfaceLevel(0, surface);
    if (FAILED(result)) {
        *surface = nullptr;
        return SurfaceResult(result);
    }
    if (!readBack || !(t->flags & kDx9TextureRenderTarget))
        return kGrResultDone;
    // The target surface is only the copy source, and every path below releases it.
    IDirect3DSurface9* source = *surface;
    *surface = nullptr;
    if (!t->readBack) {
        const auto format = D3DFORMAT(Dx9TextureFormatTable[t->format]);
        result = device->d3dDevice->CreateTexture(t->width, t->height, 1, 0, format, D3DPOOL_SYSTEMMEM, &t->readBack,
                                                  nullptr);
        if (FAILED(result)) {
            t->readBack = nullptr;
            source->Release();
            return SurfaceResult(result);
        }
    }
    IDirect3DSurface9* copy = nullptr;
    result = t->readBack->GetSurfaceLevel(0, &copy);
    if (SUCCEEDED(result))
        result = device->d3dDevice->GetRenderTargetData(source, copy);
    source->Release();
    if (FAILED(result)) {
        if (copy)
            copy->Release();
        return SurfaceResult(result);
    }
    *surface = copy;
    return kGrResultDone;
}

// The format and size are filled even when no surface is returned; with targetsOnly, a texture
// that is not a render target returns done with a null surface.
uint32_t Dx9TextureAcquireSurface(Dx9Device* device, uint32_t id, bool readBack, bool targetsOnly, uint32_t* format,
                                  uint32_t* width, uint32_t* height, IDirect3DSurface9** surface) {
    Dx9Texture* t = Ensure(device, id);
    *format = t->format;
    *width = t->width;
    *height = t->height;
    *surface = nullptr;
    if (targetsOnly && !(t->flags & kDx9TextureRenderTarget))
        return kGrResultDone;
    uint32_t result = Dx9TextureGetSurface(device, t, readBack, surface);
    if (result == kGrResultTargetFailed)
        device->resourcesLost = 1;
    return result;
}

// Unknown ids report 0 × 0 and are not created.
void Dx9TextureGetDimensions(Dx9Device* device, uint32_t id, uint32_t* width, uint32_t* height) {
    Dx9Texture* t = Dx9TextureFind(device, id);
    *width = t ? t->width : 0;
    *height = t ? t->height : 0;
}

void Dx9TextureSetDetail(Dx9Device* device, uint32_t level) {
    Dx9TextureSet* set = Dx9TextureGetSet(device);
    set->detail = level;
    set->aboveDevice = 0;
    for (auto* t = static_cast<Dx9Texture*>(ListFirst(&set->list)); t;
         t = static_cast<Dx9Texture*>(ListNext(&set->list, t))) {
        t->detail = 0;  // counted afresh against the new level
        SetDetail(set, t, DeviceDetailOf(set, t));
    }
}

static bool Trimmable(const Dx9Texture* t, uint32_t frame) {
    return t->countedFrame == frame && t->managed && !(t->flags & (kDx9TextureFullDetail | kDx9TextureNoTrim));
}

// Returns the expected memory use, textures plus targets. Over budget, it drops up to
// kTrimPerFrame textures by one level each: the least reduced first, and the farthest first among
// equals. Otherwise, once the wait and the headroom allow, it raises at most one texture by one
// level.
uint64_t Dx9TextureBudget(Dx9Device* device, uint32_t targetBytes, uint64_t textureBytes) {
    Dx9TextureSet* set = device->textures;
    uint64_t r = targetBytes, used = textureBytes + r;
    if (!set)
        return used;
    uint64_t budget = set->budget;
    // Example: with a 256 MiB budget, targets of 224 MiB or more make r × 8 ≥ budget × 7, and
    // nothing is trimmed.
    if (!budget || r * 8 >= budget * 7)
        return used;  // the targets alone fill the memory: trimming would not help
    uint32_t frame = device->frameCounter;
    Array<Dx9Texture*> candidates;
    if (used > budget) {
        set->lastOverflow = frame;
        for (auto* t = static_cast<Dx9Texture*>(ListFirst(&set->list)); t;
             t = static_cast<Dx9Texture*>(ListNext(&set->list, t)))
            if (Trimmable(t, frame) && t->levels != t->detail + 1 && t->levels)
                *candidates.Grow(1) = t;
        std::stable_sort(candidates.begin(), candidates.end(), [](const Dx9Texture* a, const Dx9Texture* b) {
            if (a->detail != b->detail)
                return a->detail < b->detail;
            return a->priority > b->priority;  // the farthest first
        });
        uint32_t trimmed = 0;
        for (Dx9Texture* t : candidates) {
            if (used <= budget || trimmed == kTrimPerFrame)
                break;
            uint32_t before = t->bytes;
            SetDetail(set, t, t->detail + 1);
            // Example: dropping a 256 × 256 32-bit mipmapped texture from detail 0 to 1 saves
            // 349525 − 87381 = 262144 bytes; the min keeps used from wrapping below zero.
            used -= std::min<uint64_t>(used, before - t->bytes);
            ++trimmed;
        }
        return used;
    }
    // The wait after the last overflow and the margin below budget keep detail from swinging
    // between trim and restore on each frame.
    if (!set->aboveDevice || frame - set->lastOverflow <= kRestoreWait || budget < kRestoreMargin ||
        used >= budget - kRestoreMargin)
        return used;
    for (auto* t = static_cast<Dx9Texture*>(ListFirst(&set->list)); t;
         t = static_cast<Dx9Texture*>(ListNext(&set->list, t)))
        if (Trimmable(t, frame) && t->detail > set->detail)
            *candidates.Grow(1) = t;
    std::stable_sort(candidates.begin(), candidates.end(), [](const Dx9Texture* a, const Dx9Texture* b) {
        if (a->detail != b->detail)
            return a->detail > b->detail;
        return a->priority < b->priority;  // the nearest first
    });
    for (Dx9Texture* t : candidates) {
        // The first candidate whose larger size keeps the total under budget − kRestoreMargin is
        // raised, and the new total is returned.
        uint64_t larger = Dx9TextureBytes(t->width, t->height, t->bits, t->levels, t->detail - 1);
        uint64_t after = used - t->bytes + larger;
        if (after < budget - kRestoreMargin) {
            SetDetail(set, t, t->detail - 1);
            return after;
        }
    }
    return used;
}

// With all, every texture and the set itself are freed. Otherwise, bindings and read-back copies
// go and default-pool objects are released while managed textures stay. The released textures keep
// their entries, with a null texture, for Dx9TexturesRecreate.
void Dx9TexturesRelease(Dx9Device* device, bool all) {
    Dx9TextureSet* set = device->textures;
    if (!set)
        return;
    if (all) {
        while (auto* t = static_cast<Dx9Texture*>(ListFirst(&set->list)))
            Destroy(device, t);
        delete set;
        device->textures = nullptr;
        return;
    }
    Dx9UnbindStageTextures(device);
    for (auto* t = static_cast<Dx9Texture*>(ListFirst(&set->list)); t;
         t = static_cast<Dx9Texture*>(ListNext(&set->list, t))) {
        if (t->readBack)
            t->readBack->Release();
        t->readBack = nullptr;
        if (t->managed)
            continue;
        if (t->texture)
            t->texture->Release();
        if (t->staging)
            t->staging->Release();
        t->texture = nullptr;
        t->staging = nullptr;
    }
}

// Render targets come first, then high-priority textures, then larger ones before smaller, so the
// default-pool targets take video memory before the rest.
bool Dx9TextureRecreateOrder(const Dx9Texture* a, const Dx9Texture* b) {
    bool at = a->flags & kDx9TextureRenderTarget, bt = b->flags & kDx9TextureRenderTarget;
    if (at != bt)
        return at;
    bool ah = a->flags & kDx9TextureHighPriority, bh = b->flags & kDx9TextureHighPriority;
    if (ah != bh)
        return ah;
    return a->bytes > b->bytes;
}

// Dx9QueryTextureFormats creates the set if none exists, so set is not null below.
void Dx9TexturesRecreate(Dx9Device* device) {
    Dx9QueryTextureFormats(device);
    Dx9TextureSet* set = device->textures;
    Array<Dx9Texture*> lost;
    for (auto* t = static_cast<Dx9Texture*>(ListFirst(&set->list)); t;
         t = static_cast<Dx9Texture*>(ListNext(&set->list, t)))
        if (!t->texture)
            *lost.Grow(1) = t;
    std::stable_sort(lost.begin(), lost.end(), Dx9TextureRecreateOrder);
    for (Dx9Texture* t : lost) {
        // The front end's record is read again: a placeholder may now find
        // its format.
        ImgSize size = {};
        uint32_t flags = 0;
        device->callbacks->textureGetInfo(t->id, &size, &t->levels, &flags);
        // The front-end flags are read again, but the render-target flag is kept, since Build
        // chooses the mask and pool from it.
        t->flags = flags | (t->flags & kDx9TextureRenderTarget);
        t->width = size.width;
        t->height = t->kind == kDx9TextureKindCube ? size.width : size.height;
        if (t->kind == kDx9TextureKindCube && !(device->adapter.capsFlags & kDx9CapsCubeMipFilter))
            t->levels = 1;
        // The texture leaves the aboveDevice count before its detail is reset, so the SetDetail in
        // Build counts it afresh.
        if (t->detail > set->detail)
            --set->aboveDevice;
        t->detail = 0;
        Build(device, t);
    }
}
