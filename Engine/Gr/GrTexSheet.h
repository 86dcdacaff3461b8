#pragma once
#include <cstdint>
#include "GrTex.h"
#include "ImgBlt.h"

// Texture sheets ('grts'): one page texture from which rectangles are
// handed out as sub-textures (views of the whole page that own their
// rectangle) and given back when the view goes, so that many small images
// share one texture. A sub-texture keeps the page's texture data alive on
// its own: it stays drawable after its sheet is gone, and its rectangle is
// then never reused. Interactive thread only.
using HGrTextureSheet = HHandle;

// A sheet of "ARGB 8888" render-target pages (flags 0x10110).
HGrTextureSheet GrTextureSheetCreate(ImgSize size);
// rect receives left, top, right, bottom; null when the size does not fit.
HGrTexture GrTextureSheetAlloc(HGrTextureSheet sheet, ImgSize size, ImgRect* rect);
// 1 when an allocation of the size would succeed now.
uint32_t GrTextureSheetCanFit(HGrTextureSheet sheet, ImgSize size);
// The whole page.
HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet);
uint32_t GrTextureSheetIsFull(HGrTextureSheet sheet);

// The free-space tree of a sheet: a leaf is a free or used rectangle, an
// inner node always has both children.
struct GrTexPackerNode {
    uint32_t check;  // kGrTexPackerCheck while the node is alive
    GrTexPackerNode* parent;
    GrTexPackerNode* first;
    GrTexPackerNode* second;
    uint32_t used;
    uint32_t left, top, right, bottom;
};
constexpr uint32_t kGrTexPackerCheck = 0x4b434150;  // "PACK"

struct GrTexPacker {
    uint32_t totalArea;
    uint32_t freeArea;
    GrTexPackerNode* root;
    GrTexPackerNode* pool;  // spare nodes, chained through parent
};

void GrTexPackerInit(GrTexPacker* packer, ImgSize size);
// Frees every node; a node whose check word is wrong is fatal.
void GrTexPackerFree(GrTexPacker* packer);
// The leaf that now holds the rectangle, or null. A dry run marks nothing
// used and takes no area; release its node to undo its splits.
GrTexPackerNode* GrTexPackerAlloc(GrTexPacker* packer, ImgSize size, bool dryRun);
// Gives the node's rectangle back and merges free siblings upward.
void GrTexPackerRelease(GrTexPacker* packer, GrTexPackerNode* node);

// The layer's own holders (the fonts' glyph pages) use sheets without
// handles.
class GrTexSheet;
class GrTextureView;
struct GrTexSheetEntry;

// flags as for 2-D textures (0x40 is added); 0x20 gives single-level pages.
GrTexSheet* GrTexSheetCreate(ImgSize size, uint32_t format, uint32_t flags);
// Null is allowed. Sub-textures already handed out live on.
void GrTexSheetDestroy(GrTexSheet* sheet);
// Allocates size and converts the image's top-left size into it (at most
// levels levels; imageSize at least size): the sub-texture's view with one
// reference for the caller, or null when it does not fit.
GrTextureView* GrTexSheetAllocImage(GrTexSheet* sheet, ImgSize size, ImgBuffer image, uint32_t format,
                                    ImgSize imageSize, uint32_t levels, ImgRect* rect);
// Gives an entry's rectangle back (what a sub-texture's view does when it goes).
void GrTexSheetReleaseEntry(GrTexSheetEntry* entry);
// For diagnostics and tests.
uint32_t GrTexSheetFreeArea(const GrTexSheet* sheet);
// Entries of every sheet, handed out or kept for reuse.
uint32_t GrTexSheetLiveEntries();
