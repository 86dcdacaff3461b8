#pragma once
#include <cstdint>
#include "Array.h"
#include "FrApi.h"
#include "FrPayload.h"
#include "FrRect.h"

// A list whose items are child frames, created by item id (the child id)
// with their own procedures. The list keeps them in its child order,
// sorted when a compare procedure is set, and stacks them from its top edge
// down unless an arrange procedure of the window places them. The select
// procedure sits on top of the list and keeps one selected item.

// Style flags of the list frame.
enum : uint32_t {
    kCtlFrameListKeepHidden = 0x2000,   // hidden items are measured and arranged too
    kCtlFrameListWidestItem = 0x4000,   // measures as wide as the widest item
    kCtlFrameListSelectNext = 0x8000,   // a selected item that goes away hands the selection on
    kCtlFrameListSelectFirst = 0x10000, // the first item added is selected
};

// Relations of the find and move codes.
enum : uint32_t {
    kCtlFrameListAfter = 0,
    kCtlFrameListBefore = 1,
    kCtlFrameListFirst = 2,
    kCtlFrameListLast = 3,
};

// Notifications to the list's parent.
struct CtlFrameListNote;
inline constexpr FrNotice<const CtlFrameListNote*> kCtlFrameListNotifyItem{6};
inline constexpr FrNotice<int32_t> kCtlFrameListNotifyCleared{7};   // the item id that was selected
inline constexpr FrNotice<int32_t> kCtlFrameListNotifySelected{8};  // the item id
// Codes items get from the selection.
inline constexpr FrCode<> kCtlFrameListItemDeselected{70};
inline constexpr FrCode<> kCtlFrameListItemSelected{71};

// Nonzero when a belongs after b.
using CtlFrameListCompare = int (*)(HFrame a, HFrame b);
// The items (shown ones, or all with kCtlFrameListKeepHidden) in child order.
using CtlFrameListArrange = void (*)(Array<HFrame>* items, const FrLaidOutRecord* record);
using CtlFrameListMeasure = void (*)(Array<HFrame>* items, const FrMeasureRecord* record);

// An item's notification as the parent gets it in notification 6.
struct CtlFrameListNote {
    HFrame frame;
    int32_t childId;
    uint32_t code;
    uintptr_t wparam;
    uintptr_t lparam;
};
// Code 71's wparam.
struct CtlFrameListNewItem {
    uint32_t style;
    int32_t id;
    FrProc proc;
    uintptr_t param;
};
// Codes 73 and 74.
struct CtlFrameListFind {
    uint32_t relation;
    int32_t id;
    HFrame* frame;   // or null
    int32_t* outId;  // or null
};
// Code 79.
struct CtlFrameListMove {
    int32_t id;
    uint32_t relation;
    int32_t relativeId;
};
// Code 85.
struct CtlFrameListShow {
    int32_t id;
    int32_t show;
};
// Code 87's out record.
struct CtlFrameListSelection {
    uint32_t selected;
    int32_t id;
};

// Codes of the list.
inline constexpr FrCode<> kCtlFrameListClear{70};  // removes every item (and the selection)
inline constexpr FrCode<const CtlFrameListNewItem*, HFrame*> kCtlFrameListAdd{71};  // the new item, or null
inline constexpr FrCode<int32_t> kCtlFrameListRemove{72};  // the item id
inline constexpr FrCode<const CtlFrameListFind*> kCtlFrameListFind{73};
inline constexpr FrCode<const CtlFrameListFind*> kCtlFrameListFindShown{74};
inline constexpr FrCode<int32_t, HFrame*> kCtlFrameListGetItem{75};
inline constexpr FrCode<int32_t, FrRect*> kCtlFrameListGetRect{76};  // in list coordinates
inline constexpr FrCode<FrNone, uint32_t*> kCtlFrameListIsEmpty{77};
inline constexpr FrCode<int32_t, uint32_t*> kCtlFrameListIsShown{78};
inline constexpr FrCode<const CtlFrameListMove*> kCtlFrameListMove{79};
inline constexpr FrCode<> kCtlFrameListSort{80};
inline constexpr FrCode<int32_t> kCtlFrameListSortItem{81};  // the item id
inline constexpr FrCode<CtlFrameListArrange> kCtlFrameListSetArrange{82};  // or null
inline constexpr FrCode<CtlFrameListMeasure> kCtlFrameListSetMeasure{83};  // or null
inline constexpr FrCode<CtlFrameListCompare> kCtlFrameListSetCompare{84};  // or null
inline constexpr FrCode<const CtlFrameListShow*> kCtlFrameListShow{85};
// Codes of the select procedure.
inline constexpr FrCode<> kCtlFrameListClearSelection{86};
inline constexpr FrCode<FrNone, CtlFrameListSelection*> kCtlFrameListGetSelection{87};
inline constexpr FrCode<int32_t> kCtlFrameListSelect{88};  // the item id

uintptr_t CtlFrameListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t CtlFrameListSelectProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

struct CtlFrameListItemDef {
    uint32_t style;
    FrProc proc;
    uintptr_t param;
};
HFrame CtlFrameListAddItem(HFrame list, int32_t id, const CtlFrameListItemDef& item);
void CtlFrameListFindItem(HFrame list, uint32_t relation, int32_t id, HFrame* frame, int32_t* outId);
void CtlFrameListFindShownItem(HFrame list, uint32_t relation, int32_t id, HFrame* frame, int32_t* outId);
HFrame CtlFrameListGetItem(HFrame list, int32_t id);
void CtlFrameListGetItemRect(HFrame list, int32_t id, FrRect* rect);
void CtlFrameListMoveItem(HFrame list, int32_t id, uint32_t relation, int32_t relativeId);
void CtlFrameListShowItem(HFrame list, int32_t id, int show);
// 1 when an item is selected; *id is written in any case.
int CtlFrameListGetSelection(HFrame list, int32_t* id);
