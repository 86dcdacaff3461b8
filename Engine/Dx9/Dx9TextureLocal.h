#pragma once
#include <cstdint>
#include "Array.h"
#include "Dx9Texture.h"
#include "List.h"

// The textures' records, for their own file and their tests.

struct IDirect3DBaseTexture9;
struct IDirect3DTexture9;

enum : uint32_t {
    kDx9TextureKind2d = 0,
    kDx9TextureKindCube = 2,
    kDx9TextureFormatNone = 23,
    kDx9TextureMaxStages = 7,
    kDx9TextureLessDetail = 0x8,
    kDx9TextureFullDetail = 0x10,
    kDx9TextureNoTrim = 0x20,
    kDx9TextureAlpha = 0x80,
    kDx9TextureHighPriority = 0x200,
    kDx9TextureRenderTarget = 0x10000,
    kDx9TextureDropSource = 0x20000,
};

struct Dx9Texture {
    IDirect3DBaseTexture9* texture;  // null while released or when creation failed
    IDirect3DTexture9* staging;      // system memory, while a default-pool texture is filled
    IDirect3DTexture9* readBack;     // one level in system memory, made on the first read
    Dx9Device* device;
    float priority;  // the nearest distance a binding of this frame gave
    uint32_t managed;
    uint32_t width, height;
    uint32_t flags;
    uint32_t format;  // ImgFormat, kDx9TextureFormatNone when none was chosen
    uint32_t bits;
    uint32_t lastUse;
    uint32_t countedFrame;  // the frame whose bytes include this texture; 0: none
    uint32_t levels;
    uint32_t detail;  // top levels skipped
    uint32_t id;
    uint32_t kind;
    uint32_t bytes;  // at the current detail
    uint32_t placeholder;
    ListLink link;  // least recently used first
};

struct Dx9TextureSet {
    Array<Dx9Texture*> table{64};  // by texture id
    List list;
    uint32_t textureMask;  // bit per ImgFormat
    uint32_t targetMask;
    uint32_t detail;      // the device's level
    uint32_t aboveDevice; // textures whose level is above the device's
    uint32_t lastOverflow;
    uint64_t budget;  // bytes
    uint32_t stageCount;
    uint32_t stages[kDx9TextureMaxStages];  // texture id per stage, kGrIdNone: none
};

Dx9TextureSet* Dx9TextureGetSet(Dx9Device* device);  // made on first need
// Fills a new record for the id, makes its Direct3D texture and registers it.
void Dx9TextureCreate(Dx9Texture* texture, Dx9Device* device, uint32_t textureId);
Dx9Texture* Dx9TextureFind(Dx9Device* device, uint32_t textureId);  // null when absent
// Bytes of a texture at a detail level: 4/3 of the top for a mip chain.
uint32_t Dx9TextureBytes(uint32_t width, uint32_t height, uint32_t bits, uint32_t levels, uint32_t detail);
uint32_t Dx9FormatBitsPerPixel(uint32_t d3dFormat);
uint32_t Dx9TextureD3dFormat(uint32_t imgFormat);  // 0: no Direct3D format
// True when a goes before b in the order of re-creation.
bool Dx9TextureRecreateOrder(const Dx9Texture* a, const Dx9Texture* b);
