#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// The codes and notifications of the book windows (the book window, its
// views, the spreads and their pages, the contents, the cipher book's
// frames, the gallery and picture frames and the small art frames),
// declared once with what they carry; senders and receivers both go
// through these declarations (FrPayload.h). Page numbers are the window's
// own: 0 the contents, 1 up to the page count.

// ---- Book window (BkMainProc) -------------------------------------------
// The book the server opens, and the sound to play with it (0 for none).
struct BkOpenRecord {
    uint32_t item;
    uint32_t soundFileId;
};
static_assert(sizeof(BkOpenRecord) == 8);
inline constexpr FrCode<const BkOpenRecord*> kBkMainOpen{70};

// ---- Every book view, from the window -----------------------------------
inline constexpr FrCode<> kBkOpen{70};         // a book was opened
inline constexpr FrCode<> kBkChanged{71};      // the open book changed (a page went in or out)
inline constexpr FrCode<> kBkBagsChanged{72};  // a bag's contents changed

// Notifications of a view to the window.
inline constexpr FrNotice<> kBkNotifyClose{6};
inline constexpr FrNotice<> kBkNotifyUse{7};
inline constexpr FrNotice<uint32_t> kBkNotifyRemove{8};  // the page
inline constexpr FrNotice<uint32_t> kBkNotifyInsert{9};  // the page

// ---- Page-turn view (BkTurnProc) ----------------------------------------
inline constexpr FrCode<const float*> kBkTurnStep{0x7FFFFFF0};  // seconds

// ---- Spread (BkSpreadProc) ----------------------------------------------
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
static_assert(sizeof(BkTurnLayout) == 12);
inline constexpr FrCode<const BkTurnLayout*> kBkSpreadTurn{70};
inline constexpr FrCode<int32_t> kBkSpreadShow{71};  // the spread: -1 none, 0 the contents

// Notifications of a spread to its view.
inline constexpr FrNotice<> kBkSpreadNotifyUse{6};
inline constexpr FrNotice<uint32_t> kBkSpreadNotifyInsert{9};     // the page (the right page's insert button)
inline constexpr FrNotice<> kBkSpreadNotifyRemove{10};            // the left page's page
inline constexpr FrNotice<uint32_t> kBkSpreadNotifyTocInsert{12};  // the page (a contents row's icon)
inline constexpr FrNotice<uint32_t> kBkSpreadNotifyGoTo{13};       // the page (a contents row's title)

// ---- Page host (BkPageHostProc) -----------------------------------------
// Holds one page (child 0) and passes it the codes from 70 up as they come.
struct BkHostChild {
    uint32_t style;
    FrProc proc;
    uintptr_t param;
};
#if UINTPTR_MAX == UINT32_MAX
static_assert(sizeof(BkHostChild) == 12);
#else
static_assert(sizeof(BkHostChild) == 24);
#endif
inline constexpr FrCode<const BkHostChild*> kBkHostSetChild{0x7FFFFFFF};

// ---- Page background (every page's base) --------------------------------
enum : uint32_t {
    kBkPaperPlain = 0,
    kBkPaperRight = 1,
    kBkPaperNone = 2,
};
inline constexpr FrCode<uint32_t> kBkPageSetSide{70};   // 0 left, 1 right
inline constexpr FrCode<uint32_t> kBkPageSetStyle{71};  // kBkPaper...

// ---- Left and right pages of a spread -----------------------------------
inline constexpr FrCode<uint32_t> kBkPageShow{72};  // the page
// Notifications of the pages to their spread (through the host).
inline constexpr FrNotice<uint32_t> kBkRightNotifyInsert{6};  // the page
inline constexpr FrNotice<> kBkLeftNotifyRemove{8};
inline constexpr FrNotice<> kBkLeftNotifyUse{7};
inline constexpr FrCode<uint32_t> kBkRightSetMissing{70};  // 1 when the page is not collected

// ---- Contents half (BkTocProc) ------------------------------------------
struct BkTocRange {
    uint32_t first;
    uint32_t end;   // one past the last page listed
    uint32_t side;  // 0 left, 1 right
};
static_assert(sizeof(BkTocRange) == 12);
inline constexpr FrCode<const BkTocRange*> kBkTocShow{72};
// A row's icon (insert the page) and title (go to the page).
inline constexpr FrNotice<uint32_t> kBkTocNotifyInsert{6};  // the page
inline constexpr FrNotice<uint32_t> kBkTocNotifyGoTo{7};    // the page

// ---- Contents row (BkTocEntryProc) --------------------------------------
inline constexpr FrCode<uint32_t> kBkTocEntryShow{70};  // the page
// The row's icon and title, to the frame list that holds it.
inline constexpr FrNotice<> kBkTocEntryNotifyIcon{6};
inline constexpr FrNotice<> kBkTocEntryNotifyTitle{7};

// ---- Art frames ---------------------------------------------------------
inline constexpr FrCode<uint32_t> kBkEdgeSetMirror{70};  // 0 or 1
// The page picture: a texture file or a model's UI texture, in full
// colour or grey.
struct BkImageRecord {
    uint32_t isFile;    // 0: the id is a model file id
    uint32_t imageId;
    uint32_t sizeKind;  // 0 small (64 by 64), 1 large (240 by 330)
    uint32_t grey;
};
static_assert(sizeof(BkImageRecord) == 16);
inline constexpr FrCode<const BkImageRecord*> kBkImageSet{70};

// ---- Icon button (BkIconButtonProc) -------------------------------------
inline constexpr FrCode<uint32_t> kBkIconSetState{81};  // the state to draw, kBkIconStateAuto to follow the button
inline constexpr FrCode<uint32_t> kBkIconSetRow{82};    // the style row

// ---- Cipher book (BkCipherProc and its pages) ---------------------------
// The view's state, for tests.
struct BkCipherState {
    uint32_t open;
    int32_t held;  // the dropped page item, -1 none
    uint32_t page;
    float fold;    // 0 folded to 1 open
    float foldTarget;
};
static_assert(sizeof(BkCipherState) == 20);
inline constexpr FrCode<FrNone, BkCipherState*> kBkCipherGetState{0x7FFFFFF0};
inline constexpr FrCode<const BkTocRange*> kBkCipherTocShow{72};  // {first, last, paper style}
inline constexpr FrCode<uint32_t> kBkCipherPageShow{72};          // the page
inline constexpr FrCode<uint32_t> kBkCipherPageEnable{73};        // 1 enables the remove button
inline constexpr FrCode<uint32_t> kBkCipherSlotShow{70};          // the page
// Notifications inside the view: a child asks its parent for the held
// item with the query, whose answer is the item or -1.
inline constexpr FrNotice<> kBkCipherNotifyRemove{9};     // page view: take the page out
inline constexpr FrNotice<> kBkCipherNotifyHeld{9};       // contents page to the view: the query
inline constexpr FrNotice<> kBkCipherNotifyDropped{10};   // contents page to the view: the slot's item was taken
inline constexpr FrNotice<uint32_t> kBkCipherNotifyInsert{6};  // contents page to the view: a row's icon, the page
inline constexpr FrNotice<uint32_t> kBkCipherNotifyGoTo{7};    // contents page to the view: a row's title, the page
inline constexpr FrNotice<> kBkCipherSlotQuery{7};        // slot to the contents page: the query
inline constexpr FrNotice<> kBkCipherSlotTaken{6};        // slot to the contents page: its item was taken

// ---- Gallery and picture book -------------------------------------------
inline constexpr FrCode<uint32_t> kBkThumbShow{70};    // the page
inline constexpr FrCode<uint32_t> kBkPictureShow{72};  // art frame: the page
inline constexpr FrCode<> kBkGalleryListRebuild{70};  // the thumbnails of the open book again
