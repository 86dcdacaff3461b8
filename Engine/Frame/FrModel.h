#pragma once
#include <cstdint>
#include "FrApi.h"
#include "Handle.h"
#include "RtlMath.h"

// The flat models frames put into their content layers: a quad over a
// material, a quad cut out of a texture file, a nine-part stretchable
// border and a dashed outline. Every model has one part, user tag 'frme',
// render layer 6 and palette entry 0 set to an identity. Textures named by
// file are loaded once and shared until FrFlushTextureCache.
//
// Vertices are {x, y, 0, u, v} in the frame's content coordinates; v grows
// from the texture's first row, which sits at the rect's y1 edge.

using HGrModel = HHandle;
using HGrMaterial = HHandle;
using HGrTexture = HHandle;

constexpr uint32_t kFrModelTag = 0x66726D65;  // 'frme'
constexpr uint32_t kFrModelLayer = 6;

// A point or a size in texels.
struct FrTexels {
    uint32_t x;
    uint32_t y;
};

// The material stays the caller's.
HGrModel FrModelBuildQuad(const FrRect& rect, Vec2 uvOrigin, Vec2 uvEnd, HGrMaterial material);
// Null (logged) when the file gives no texture.
HGrMaterial FrModelGetTextureMaterial(const wchar_t* name, uint32_t stageOp, uint32_t textureFlags);
// Texels origin to origin + size of a size-texel texture, inset by half a
// texel on every side so that no neighbouring texel bleeds in. Null
// (logged) when the file gives no texture.
HGrModel FrModelBuildTextureQuad(const FrRect& rect, const wchar_t* name, FrTexels size, FrTexels origin,
                                 FrTexels extent, uint32_t stageOp, uint32_t textureFlags);
// borders: the x0, y0, x1 and y1 strips, in units of the rect and texels
// of the texture alike. Borders wider (or taller) than the rect meet at the
// point that divides it as they divide each other.
HGrModel FrModelBuildNineGrid(const FrRect& rect, const float borders[4], const wchar_t* name, FrTexels size,
                              uint32_t stageOp, uint32_t textureFlags);
// colour ARGB; bit i of the pattern shows unit i of every 32 along each edge.
HGrModel FrModelBuildOutline(const FrRect& rect, uint32_t colour, uint32_t pattern);
// The outline's 32 x 32 ARGB texture: pixel i of every row is the colour
// where bit i of the pattern is set, else transparent black.
HGrTexture FrModelBuildPatternTexture(uint32_t colour, uint32_t pattern);

// Closes every cached texture: the next use loads it again.
void FrFlushTextureCache();
// The cached texture of a file name (case folded), null when not loaded.
HGrTexture FrTextureCacheFind(const wchar_t* name);
uint32_t FrTextureCacheCount();

// Content of a frame's layer, while the framework paints that layer. The
// rect's edges are snapped up to whole pixels first. With an out pointer
// the caller receives the model and keeps its handle; the layer holds
// its own.
void FrAddModel(HFrame frame, const FrRect& rect, HGrMaterial material, Vec2 uvSize, Vec2 uvOrigin,
                uint32_t layer, HGrModel* out);
// Texture sides are powers of two, the width not below the height. A rect
// without positive width and height adds nothing (out receives null).
void FrAddTexture(HFrame frame, const FrRect& rect, const wchar_t* name, FrTexels size, FrTexels origin,
                  FrTexels extent, uint32_t stageOp, uint32_t materialFlags, uint32_t layer, HGrModel* out);
// corners: the border strips as FrModelBuildNineGrid's.
void FrAddNineGrid(HFrame frame, const FrRect& rect, const float corners[4], const wchar_t* name, FrTexels size,
                   uint32_t stageOp, uint32_t materialFlags, uint32_t layer, HGrModel* out);
// Corners of a third of the texture's width and height.
void FrAddNineGridDefault(HFrame frame, const FrRect& rect, const wchar_t* name, FrTexels size, uint32_t stageOp,
                          uint32_t materialFlags, uint32_t layer, HGrModel* out);
void FrAddOutline(HFrame frame, const FrRect& rect, uint32_t colour, uint32_t pattern, uint32_t layer,
                  HGrModel* out);
