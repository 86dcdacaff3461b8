#pragma once
#include <cstdint>
#include "GrTex.h"
#include "ImgBlt.h"

// 2-D textures: the system-memory image of each texture, file loads in the
// background, and editing operations run in call order within a per-frame
// work budget. Creation calls run on the interactive thread.
//
// Flags (GrTextureFlags): 0x1 creation only, the image's memory is handed
// over; 0x2 keep the system image; 0x4 cursor (32 x 32); 0x8 one detail
// level fewer skipped; 0x10 never reduced; 0x20 a single level; 0x40
// writable; 0x80 has alpha; 0x100 keep the given level count; 0x200 high
// priority; 0x10000 render target; 0x20000 file-backed.

// Shares the data of an earlier load of the same name and mip mode (0x20
// or not); the name compares without case, but its hash with case.
HGrTexture GrTextureLoad(const wchar_t* name, uint32_t flags);
// format at most 22 and not "P 8"; sides powers of two, at least 4.
HGrTexture GrTextureCreate(ImgBuffer image, uint32_t format, ImgSize size, uint32_t levels, uint32_t flags);
// The stand-in for a picture that could not be read: 4 x 4 "DXT1" with
// 3 levels, every level one white block.
HGrTexture GrTextureCreateWhiteDxt1(uint32_t flags);
// A writable texture without an image; the first write allocates it.
// levels counts only with flag 0x100.
HGrTexture GrTextureCreateEmpty(uint32_t format, ImgSize size, uint32_t levels, uint32_t flags);
HGrTexture GrTextureCreateTarget(ImgSize size, uint32_t alpha);
HGrTexture GrTextureCreateTargetEx(ImgSize size, uint32_t format, uint32_t variant);
void GrTextureSetTargetSize(HGrTexture texture, ImgSize size, uint32_t format);

// Editing calls: the handle's texture must be 2-D and writable. Each runs
// now, or later in call order when the texture is busy or the frame's
// work budget is spent.
void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                          float value);
// rect: left, top, right, bottom of the source level, clipped to it and
// to the destination.
void GrTextureBlt(HGrTexture destination, ImgPoint point, HGrTexture source, const int32_t rect[4],
                  uint32_t sourceLevel, uint32_t flags);
void GrTextureBltFull(HGrTexture destination, ImgPoint point, HGrTexture source, uint32_t flags);
void GrTextureRemoveLevel(HGrTexture texture, uint32_t markChanged);
void GrTextureUnpack(HGrTexture texture, uint32_t mode);
// Alpha 0..255 of a "DXT5" texel; 255 for anything else.
uint32_t GrTextureSampleAlpha(HGrTexture texture, const float uv[2], uint32_t level);
// 1: at most 60 work units a frame; 0: no limit.
void GrTextureSetWorkBudget(uint32_t limited);
uint32_t GrTextureGetWorkBudget();  // 1 limited, 0 not
// Writes the image by the path's extension; 0 without an image.
int GrTextureSaveToFile(HGrTexture texture, const wchar_t* path);

// Back-end slots 31 and 32: one level into the back end's bits, and a
// rectangle of every level into an image.
void DdiTextureBlt(uint32_t id, void* bits, uint32_t format, uint32_t pitch, uint32_t level);
void DdiTextureBltImage(uint32_t id, ImgBuffer destination, uint32_t format, ImgPoint point, ImgSize size,
                        ImgRect rect, uint32_t levels);

// The per-frame work of the 2-D textures: the budget restarts first in the
// frame, the file loads and queued operations run later, and every flush of
// a device first sends the changed rectangles (packet 34).
void GrTexResetWorkBudget();
void GrTexFrameWork();
void GrTexFlushDirty();

// For diagnostics and tests: live 2-D texture data objects.
uint32_t GrTex2dLiveCount();
