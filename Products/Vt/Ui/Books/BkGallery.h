#pragma once
#include "BkCodes.h"
#include <cstdint>
#include "Array.h"
#include "FrApi.h"
#include "FrRect.h"

// The two simple book kinds. The gallery (kind 2) is a small dialog with a
// grid of page thumbnails, three to a row: a page item dragged from the
// inventory onto it is put in, and a collected page that may be taken out
// is dragged from its thumbnail onto a bag slot (kInvDragBookPage). The picture book (kind 3) shows one large picture with the
// text of page 1 over it and a close button. Both answer the book window's
// codes and notify it like every book view (BkMain.h). Main event context
// only.


uintptr_t BkGalleryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkGalleryListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkThumbProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The grid of the open book's thumbnails: three to a row from the top.
void BkGalleryArrange(Array<HFrame>* items, const FrLaidOutRecord* record);
void BkGalleryMeasure(Array<HFrame>* items, const FrMeasureRecord* record);
enum : int32_t {
    kBkGalleryBack = 0,
    kBkGalleryList = 1,
};

uintptr_t BkPictureProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkPictureArtProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
enum : int32_t {
    kBkPictureClose = 0,
    kBkPictureArt = 1,
    kBkPictureText = 1,  // of the art frame: the view of the page's text
};
