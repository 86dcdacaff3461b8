#pragma once
#include "BkCodes.h"
#include <cstdint>
#include "FrApi.h"

// The page-turn book's spreads: two pages side by side, each inside a page
// host: the contents halves for spread 0 (BkToc.h), for spread n the left
// page (picture, use and remove buttons) and the right page (number, title
// and text, or the missing-page notice with its insert button). While a
// page turns, the spread being revealed is squeezed into the area the
// turning page uncovers and two shading strips follow the turning edge.
// All pages draw their paper through the page background procedure, which
// they name as their base (BkPageClassQuery). Main event context only.

constexpr float kBkSpreadWidth = 512;
constexpr float kBkPageWidth = 256;
constexpr float kBkPageHeight = 450;


// Spread: FrCreate(view, style, id, BkSpreadProc, 0, name).
// Children of a spread.
enum : int32_t {
    kBkSpreadLeft = 0,
    kBkSpreadRight = 1,
    kBkSpreadEdgeLeft = 2,
    kBkSpreadEdgeRight = 3,
    kBkSpreadTocLeft = 4,
    kBkSpreadTocRight = 5,
};
uintptr_t BkSpreadProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The strips' opacity for a turning edge at p.
float BkSpreadEdgeAlpha(float position);

// Page host: holds one page (child 0) and passes it the codes from 70 up.
uintptr_t BkPageHostProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Page background: the paper of a side and style, and the page margins.
uintptr_t BkPageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Code 4 of a page class: names the page background as its base.
uintptr_t BkPageClassQuery(const FrMessage* message, uintptr_t wparam);
// The art image of the paper; kBkArtCount for none.
uint32_t BkPagePaperImage(uint32_t kind, uint32_t style, uint32_t side);

// Left and right pages of spread n: code 72 with the page number.
enum : int32_t {
    kBkLeftRemove = 0,
    kBkLeftUse = 1,
    kBkLeftDivider = 2,
    kBkLeftPicture = 3,
    kBkLeftName = 4,
};
uintptr_t BkLeftPageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
enum : int32_t {
    kBkRightInsert = 0,
    kBkRightDivider = 1,
    kBkRightMissingImage = 2,
    kBkRightBody = 3,
    kBkRightHeldNote = 4,
    kBkRightTitle = 5,
    kBkRightMissingNote = 6,
    kBkRightNumber = 7,
};
uintptr_t BkRightPageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
