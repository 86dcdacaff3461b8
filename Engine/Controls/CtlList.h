#pragma once
#include <cstdint>
#include "Array.h"
#include "FrApi.h"
#include "FrImgList.h"
#include "FrPayload.h"
#include "Handle.h"
#include "RtlMath.h"

// The list control: rows of cells in columns, each cell holding an encoded
// text (decoded by the frame text service), a row of small images from the
// list's image list, a value, a tag, a colour with an alignment and a block
// of the caller's data. An optional header row stays at the top; one row
// may be selected; a scroll bar (child 0) scrolls the data rows. Cells keep
// their measured size and their drawn models between paints, so scrolling
// only moves models that are already built.

// Style flags of the list frame.
enum : uint32_t {
    kCtlListHeader = 0x2000,      // row 0 is a header row made from the creation record
    kCtlListBarLeft = 0x4000,     // the scroll bar docks at the left edge
    kCtlListNoSelection = 0x8000,
    kCtlListBottomUp = 0x10000,   // rows stack from the bottom edge; not with a header
    kCtlListOwnerDrawn = 0x20000, // the parent draws and measures the cells (notifications 9, 11)
    kCtlListBarAlways = 0x40000,
};

// Flags of a cell descriptor: the parts it names.
enum : uint32_t {
    kCtlListCellData = 0x1,
    kCtlListCellValue = 0x2,
    kCtlListCellImages = 0x4,
    kCtlListCellInsert = 0x8,   // code 70, first descriptor: insert at its row
    kCtlListCellTag = 0x10,
    kCtlListCellText = 0x20,
    kCtlListCellColour = 0x40,  // colour and alignment
};

// Bits of a cell's value that the list reads.
enum : uint32_t {
    kCtlListValueNoSelect = 0x1,  // the cell (in column 0: the row) cannot be selected
    kCtlListValueOneLine = 0x2,   // the text is laid out on one line (format flag 16)
};

// The list's codes.
struct CtlListCell;
struct CtlListPlace;
struct CtlListHit;
struct CtlListMetrics;
struct CtlListActivation;
struct CtlListMove;
struct CtlListClick;
struct CtlListPress;
struct CtlListDrawCell;
struct CtlListMeasureCell;
struct CtlListDrag;
struct CtlListHover;
inline constexpr FrCode<CtlListCell*> kCtlListAddRow{70};  // one descriptor per column
inline constexpr FrCode<> kCtlListClear{71};
inline constexpr FrCode<int32_t> kCtlListRemoveRow{72};  // the row, -1 the selected row
inline constexpr FrCode<const CtlListPlace*> kCtlListForget{73};  // {row, column}, -1 = every
inline constexpr FrCode<CtlListCell*> kCtlListFind{74};  // its row word is the answer, -1 none
inline constexpr FrCode<CtlListHit*> kCtlListHitTest{75};
inline constexpr FrCode<CtlListCell*> kCtlListGetCell{76};  // row -1 the selected row
inline constexpr FrCode<uint32_t*> kCtlListGetRowCount{77};
inline constexpr FrCode<FrNone, CtlListMetrics*> kCtlListMetrics{78};  // zeroed: a window answers
inline constexpr FrCode<uint32_t*> kCtlListGetFirstRow{79};
inline constexpr FrCode<int32_t*> kCtlListGetSelection{80};
inline constexpr FrCode<const CtlListActivation*> kCtlListActivate{81};  // notification 10
inline constexpr FrCode<const CtlListMove*> kCtlListMoveRow{82};
inline constexpr FrCode<const CtlListActivation*> kCtlListActivate2{83};  // notification 16
inline constexpr FrCode<HFrameImageList> kCtlListSetImageList{84};  // or 0
inline constexpr FrCode<const CtlListCell*> kCtlListSetCell{85};
inline constexpr FrCode<int32_t> kCtlListScrollTo{86};  // the row
inline constexpr FrCode<FrProc> kCtlListAddBarHandler{87};
inline constexpr FrCode<int32_t> kCtlListSelect{88};  // the row or -1, no notification
// Text requests of the list's own cells.
inline constexpr FrCode<const FrTextRequest*> kCtlListTextSelectable{89};
inline constexpr FrCode<const FrTextRequest*> kCtlListTextNoSelect{90};
inline constexpr FrCode<const FrTextRequest*> kCtlListTextSelected{91};

// Notifications to the parent.
inline constexpr FrNotice<const CtlListClick*> kCtlListNotifyDoubleClick{6};
inline constexpr FrNotice<int32_t> kCtlListNotifyRemoving{7};  // the row index
inline constexpr FrNotice<const CtlListPress*> kCtlListNotifyPress{8};
inline constexpr FrNotice<CtlListDrawCell*> kCtlListNotifyDrawCell{9};
inline constexpr FrNotice<const CtlListActivation*> kCtlListNotifyActivate{10};
inline constexpr FrNotice<CtlListMeasureCell*> kCtlListNotifyMeasureCell{11};
inline constexpr FrNotice<const CtlListDrag*> kCtlListNotifyDragEnd{12};
inline constexpr FrNotice<const CtlListDrag*> kCtlListNotifyDragAnswer{13};
inline constexpr FrNotice<const CtlListDrag*> kCtlListNotifyDrop{14};
inline constexpr FrNotice<const CtlListDrag*> kCtlListNotifyDragOver{15};
inline constexpr FrNotice<const CtlListActivation*> kCtlListNotifyActivate2{16};
inline constexpr FrNotice<int32_t> kCtlListNotifySelected{17};  // the selected row
inline constexpr FrNotice<const CtlListHover*> kCtlListNotifyEnter{18};
inline constexpr FrNotice<const CtlListHover*> kCtlListNotifyLeave{19};

// A cell as the caller names it: one per column for code 70, one for
// codes 74, 76 and 85. text holds an encoded text's words on the way in and
// is the buffer (textCapacity characters) that code 76 fills.
struct CtlListCell {
    uint32_t flags;
    uint32_t dataSize;
    void* data;
    uint32_t value;
    uint32_t imageCount;
    uint32_t* images;
    int32_t row;
    int32_t column;
    uint32_t tag;
    uint32_t textCapacity;
    wchar_t* text;
    uint32_t colour;  // ARGB
    uint32_t align;
};

// The creation parameter (or 0 for one column of the whole width).
struct CtlListCreate {
    uint32_t columns;          // > 0
    const float* widths;       // columns - 1 fractions of the width; the last column gets the rest
    CtlListCell* header;       // the header row's descriptors, with kCtlListHeader
};

// What a window may answer to code 78 (all zero otherwise).
struct CtlListMetrics {
    FrProc barProc;  // added on top of the scroll bar at creation
    float insetLeft;
    float insetBottom;
    float insetRight;
    float insetTop;
    float rowGap;
    float columnGap;
};

struct CtlListPlace {
    int32_t row;
    int32_t column;
};
struct CtlListHit {
    float x;  // list coordinates
    float y;
    int32_t row;  // out, -1 none
    int32_t column;
};
struct CtlListMove {
    int32_t from;
    int32_t to;
};
struct CtlListActivation {
    int32_t row;      // -1 the selected row
    uintptr_t word;   // passed on as given
    float x;          // the list's coordinates in; the parent's in the notification
    float y;
};
struct CtlListClick {
    int32_t row;
    int32_t column;
    float x;  // the parent's coordinates
    float y;
};
struct CtlListPress {
    int32_t row;
    int32_t column;
    uint32_t tag;
    float x;  // the parent's coordinates
    float y;
    float cellX;  // relative to the cell
    float cellY;
    float cellWidth;
    float cellHeight;
    uint32_t pressed;
    uint32_t modifiers;
};
struct CtlListDrawCell {
    int32_t row;
    int32_t column;
    FrRect rect;  // {0, 0, width, row height}: the cell's own coordinates
    float x;      // the cell's origin in the list
    float y;
    Array<HHandle>* models;  // the parent adds the models it built; the list shows and keeps them
};
struct CtlListMeasureCell {
    int32_t row;
    int32_t column;
    float width;
    float height;
    Vec2* size;
};
struct CtlListDrag {
    int32_t row;  // -1 when no row is under the point
    uint32_t tag; // of the row's column-0 cell
    float x;      // the parent's coordinates
    float y;
    float cellX;  // relative to the cell
    float cellY;
};
struct CtlListHover {
    int32_t row;
    int32_t column;
    uint32_t tag;
    float x;  // the parent's coordinates
    float y;
    float cellX;
    float cellY;
};

uintptr_t CtlListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Counts the models that drawing builds (not the kept ones re-added), for
// checking what a paint had to rebuild.
uint32_t CtlListBuiltModelCount();
