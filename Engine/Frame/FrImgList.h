#pragma once
#include <cstdint>
#include "FrApi.h"
#include "Handle.h"
#include "ImgBlt.h"
#include "ImgFmt.h"
#include "RtlMath.h"

// Image lists: numbered slots of equally sized images (cells) kept in
// shared texture pages, each with a base row and at most one second row
// that is blended over it when a cell is composed. Pages are made when a
// slot is first written. Every call with a null list does nothing; the
// getters then answer null or a zero size. Main event context only.

using HFrameImageList = HHandle;

// Each page side is the cell side rounded up to a power of two, so a page
// holds one cell unless the rounding leaves room. Cell sides 1 to 512.
HFrameImageList FrImageListCreate(uint32_t format, uint32_t stageOp, uint32_t textureFlags, ImgSize cell);
// Over a texture file that holds count images already, in slots 0 to
// count - 1 of its one page. Null when the file gives no texture.
HFrameImageList FrImageListCreateFromTexture(uint32_t format, uint32_t stageOp, uint32_t textureFlags, ImgSize cell,
                                             ImgSize page, const wchar_t* name, uint32_t count);
// Adds the second row; a list has two rows at most.
void FrImageListAppend(HFrameImageList list, uint32_t format, uint32_t stageOp, uint32_t textureFlags);
// For the page materials made from now on.
void FrImageListSetMaterialFlags(HFrameImageList list, uint32_t flags, uint32_t extra);
void FrImageListGetSize(Vec2* size, HFrameImageList list);
// The most recently freed slot, else the next never used one.
uint32_t FrImageListAllocSlot(HFrameImageList list);
void FrImageListFreeSlot(HFrameImageList list, uint32_t slot);
// The cell-sized rect at the source position into the slot. Flags bit 1
// picks the row, bit 0 blends.
void FrImageListSetImage(HFrameImageList list, uint32_t slot, HHandle source, ImgPoint position, uint32_t sourceLevel,
                         uint32_t flags);
// rect {left, top, right, bottom} of the source, to the offset in the cell.
void FrImageListSetImageRect(HFrameImageList list, uint32_t slot, ImgPoint offset, HHandle source,
                             const int32_t rect[4], uint32_t sourceLevel, uint32_t flags);
// The source slot's base row into the slot's row (flags bit 1); the lists'
// cells are of one size.
void FrImageListCopyImage(HFrameImageList list, uint32_t slot, HFrameImageList source, uint32_t sourceSlot,
                          uint32_t flags);
// The material of the slot's page (a handle the caller closes; null while
// nothing was written to the page) and the slot's texture rect, inset by
// half a texel on every side.
HHandle FrImageListGetImage(HFrameImageList list, uint32_t slot, Vec2* uvSize, Vec2* uvOrigin);
// A new ARGB texture of the composed cell (the caller closes it): the
// second row blended over the base row.
HHandle FrImageListGetCell(HFrameImageList list, uint32_t slot, Vec2* uvSize, Vec2* uvOrigin);

// Overlays: a cell of another list drawn over a slot when the slot is
// drawn, on layer 2 or 3 of the slot (layers 0 and 1 are its own rows),
// layer 3 over layer 2. They belong to the slot: freeing the slot drops
// them, and the composed cell (FrImageListGetCell) leaves them out. The
// slot keeps a handle on the other list; a null list clears the layer.
enum : uint32_t {
    kFrImageListFirstOverlayLayer = 2,
    kFrImageListLastOverlayLayer = 3,
};
void FrImageListSetOverlay(HFrameImageList list, uint32_t slot, uint32_t layer, HFrameImageList source,
                           uint32_t sourceSlot);
// The list on the layer (null for none; the slot keeps its handle) and its cell.
HFrameImageList FrImageListGetOverlay(HFrameImageList list, uint32_t slot, uint32_t layer, uint32_t* sourceSlot);

// The slot drawn over the rect into the layer while it is painted, like
// FrAddModel, then its overlays over it (out receives the slot's own model
// only). A null list adds nothing (out receives null).
void FrAddImageListImage(HFrame frame, const FrRect& rect, HFrameImageList list, uint32_t slot, uint32_t layer,
                         HHandle* out);
