#pragma once
#include "BkCodes.h"
#include <cstdint>
#include "FrApi.h"
#include "Handle.h"
#include "RtlMath.h"

struct FrPaintInfo;

// The book windows' art: eleven images, of which only those of the open
// book's kind are loaded (a view loads its kind's set on create, the book
// window frees it on destroy); and the small frame procedures every book
// page uses: text in three fonts, markup text, the scrolling view with its
// own scroll-bar art, the page-edge shading strips and the page picture.
// Main event context only.

enum : uint32_t {
    kBkArtCipherPaper = 0,
    kBkArtCipherSide = 1,
    kBkArtCipherSlot = 2,
    kBkArtLeftPicture = 3,   // left paper with a picture
    kBkArtLeftPlain = 4,     // left paper without one
    kBkArtMissingPage = 5,
    kBkArtRightPaper = 6,
    kBkArtPictureBack = 7,
    kBkArtShadeLeft = 8,     // left of a turning edge
    kBkArtShadeRight = 9,
    kBkArtCorner = 10,       // the page-corner mark
    kBkArtCount = 11,
};

// Frees the current set and loads the images of the kind (0 to 3).
void BkArtLoad(uint32_t kind);
void BkArtFree();
// A new handle on the image's material, which the caller closes. Asserts a
// current set, the index and that the image is loaded.
HHandle BkArtGet(uint32_t index);
// 1 when a set is current and holds the image (no assertion).
uint32_t BkArtIsLoaded(uint32_t index);
// Width and height of the image's texture, in texels.
Vec2 BkArtGetSize(uint32_t index);
// The book windows' material over a texture file; null when the file
// gives no texture.
HHandle BkArtMakeMaterial(const wchar_t* name);
// The frame's own rect as its layers are drawn: from the client rect's
// corner, so a frame with margins reaches out past them.
FrRect BkArtFrameRect(HFrame frame, const FrPaintInfo* paint);
// The corner mark on content layer 1 at the rect's bottom edge: at its
// x0 end and flipped when mirrored, else at its x1 end.
void BkArtDrawCorner(HFrame frame, uint32_t mirrored, const FrRect& rect);

// Text labels (the control library's label) in fonts 12, 13 and 14, and
// the markup text in font 12, which ignores the mouse.
uintptr_t BkTextProc12(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkTextProc13(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkTextProc14(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkMarkupProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The scrolling view of the book pages, whose bars wear the book's art.
uintptr_t BkViewProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkScrollBarProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The shading strips beside a turning page's edge. Each procedure keeps
// one mirror flag for all its frames.
uintptr_t BkPageEdgeLeftProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkPageEdgeRightProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The flag as the strips paint it.
uint32_t BkPageEdgeGetMirror(uint32_t right);

// The page picture: a texture file or a model's UI texture, in full
// colour or grey.
uintptr_t BkImageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The shown size and the used part of the texture by size kind; zero for
// an unknown kind.
void BkImageGetSize(uint32_t sizeKind, Vec2* size, Vec2* uvSize);
