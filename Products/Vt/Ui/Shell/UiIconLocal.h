#pragma once
#include "FrImgList.h"
#include "GrTex.h"
#include "ItCli.h"
#include <cstdint>

// Every service of another module that the icon caches and cells call, as
// one table of the real functions. Tests put doubles in its place to count
// the textures made and closed and to see the cells' composition without a
// device, an item client or content files; the client never changes it.
struct UiIconServices {
    ItemClient::CItemModel (*itCliGetItemModel)(uint32_t item);
    HGrTexture (*loadUiTexture)(uint32_t id, uint32_t flags, uint32_t dyeWord, uint32_t dyeByte);
    HGrTexture (*grTextureLoad)(const wchar_t* name, uint32_t flags);
    void (*grTextureAdjustColor)(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                                 float value);
    HHandle (*handleDuplicate)(HHandle handle);
    void (*handleClose)(HHandle handle);
    HFrameImageList (*frImageListCreate)(uint32_t format, uint32_t stageOp, uint32_t textureFlags, ImgSize cell);
    HFrameImageList (*frImageListCreateFromTexture)(uint32_t format, uint32_t stageOp, uint32_t textureFlags,
                                                    ImgSize cell, ImgSize page, const wchar_t* name, uint32_t count);
    void (*frImageListAppend)(HFrameImageList list, uint32_t format, uint32_t stageOp, uint32_t textureFlags);
    uint32_t (*frImageListAllocSlot)(HFrameImageList list);
    void (*frImageListSetImageRect)(HFrameImageList list, uint32_t slot, ImgPoint offset, HHandle source,
                                    const int32_t rect[4], uint32_t sourceLevel, uint32_t flags);
    void (*frImageListSetOverlay)(HFrameImageList list, uint32_t slot, uint32_t layer, HFrameImageList source,
                                  uint32_t sourceSlot);
    HHandle (*frImageListGetCell)(HFrameImageList list, uint32_t slot, Vec2* uvSize, Vec2* uvOrigin);
};

UiIconServices* UiIconGetServices();
const UiIconServices& UiIconRealServices();
