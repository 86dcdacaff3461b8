#pragma once
#include "GmCtlTextureCache.h"
#include "Handle.h"
#include "ImgBlt.h"

// The texture calls of the icon cache, which tests replace to count loads
// and conversions.
struct GmCtlTextureCacheServices {
    HGrTexture (*grTextureLoad)(const wchar_t* name, uint32_t flags);
    HGrTexture (*grTextureCreateEmpty)(uint32_t format, ImgSize size, uint32_t levels, uint32_t flags);
    void (*grTextureBltFull)(HGrTexture destination, ImgPoint point, HGrTexture source, uint32_t flags);
    HHandle (*handleDuplicate)(HHandle handle);
    void (*handleClose)(HHandle handle);
};

GmCtlTextureCacheServices* GmCtlTextureCacheGetServices();
const GmCtlTextureCacheServices& GmCtlTextureCacheRealServices();
