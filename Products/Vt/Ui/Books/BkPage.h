#pragma once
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

// The turn of a page as the spread draws it.
enum : uint32_t {
    kBkTurnBackward = 0,
    kBkTurnForward = 1,
    kBkTurnNone = 2,
};
struct BkTurnLayout {
    float position;     // the turning edge, 0 (left) to 512 (right)
    uint32_t onTop;     // 1: the spread lies on top, 0: the turn reveals it
    uint32_t direction;
};

// Spread: FrCreate(view, style, id, BkSpreadProc, 0, name).
enum : uint32_t {
    kBkSpreadTurn = 70,  // wparam const BkTurnLayout*
    kBkSpreadShow = 71,  // wparam the spread (int32_t): -1 none, 0 the contents
};
// Notifications of a spread to its view.
enum : uint32_t {
    kBkSpreadNotifyUse = 6,
    kBkSpreadNotifyInsert = 9,     // wparam the page (the right page's insert button)
    kBkSpreadNotifyRemove = 10,    // the left page's page
    kBkSpreadNotifyTocInsert = 12, // wparam the page (a contents row's icon)
    kBkSpreadNotifyGoTo = 13,      // wparam the page (a contents row's title)
};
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
struct BkHostChild {
    uint32_t style;
    FrProc proc;
    uintptr_t param;
};
constexpr uint32_t kBkHostSetChild = 0x7FFFFFFF;  // wparam const BkHostChild*
uintptr_t BkPageHostProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Page background: the paper of a side and style, and the page margins.
enum : uint32_t {
    kBkPageSetSide = 70,   // wparam 0 left, 1 right
    kBkPageSetStyle = 71,  // wparam kBkPaper...
};
enum : uint32_t {
    kBkPaperPlain = 0,
    kBkPaperRight = 1,
    kBkPaperNone = 2,
};
uintptr_t BkPageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Code 4 of a page class: names the page background as its base.
uintptr_t BkPageClassQuery(const FrMessage* message, uintptr_t wparam);
// The art image of the paper; kBkArtCount for none.
uint32_t BkPagePaperImage(uint32_t kind, uint32_t style, uint32_t side);

// Left and right pages of spread n: code 72 with the page number.
constexpr uint32_t kBkPageShow = 72;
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
constexpr uint32_t kBkRightSetMissing = 70;  // wparam 1 when the page is not collected
uintptr_t BkRightPageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
