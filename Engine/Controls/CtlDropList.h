#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// The drop list: one chosen item of a list of encoded texts, and a
// drop-down list control (child 0, a popup) below the control, or above it
// when there is no room below, from which the user picks another. Items may
// be kept sorted by a compare procedure; the keys step through them and,
// with kCtlDropListKeyboard, type-ahead finds one by its first letters.
// Indices are in display (sorted) order.

// Style flags of the drop list frame.
enum : uint32_t {
    kCtlDropListKeyboard = 0x1000,  // the open list takes every typed key; type-ahead
    kCtlDropListOneLine = 0x2000,   // the drop-down lays each text out on one line
};

// Nonzero when item a belongs after item b. Only decoded texts are
// compared: an item still waiting for its text compares as equal.
using CtlDropListCompare = int (*)(const wchar_t* a, uint32_t valueA, const wchar_t* b, uint32_t valueB);

// The drop list's codes.
struct CtlDropListNewItem;
struct CtlDropListPlace;
struct CtlDropListText;
inline constexpr FrCode<const CtlDropListNewItem*> kCtlDropListAdd{70};
inline constexpr FrCode<const CtlDropListNewItem*> kCtlDropListAddPlain{71};  // cannot be chosen in the drop-down
inline constexpr FrCode<> kCtlDropListClear{72};
inline constexpr FrCode<> kCtlDropListClose{73};
inline constexpr FrCode<uint32_t*> kCtlDropListGetCount{74};
inline constexpr FrCode<FrNone, CtlDropListPlace*> kCtlDropListPlacement{75};  // zeroed: a window answers
inline constexpr FrCode<int32_t*> kCtlDropListGetSelection{76};
inline constexpr FrCode<const CtlDropListText*> kCtlDropListGetText{77};
inline constexpr FrCode<FrCodePair*> kCtlDropListGetValue{78};  // {index, out value}
inline constexpr FrCode<> kCtlDropListOpen{79};
inline constexpr FrCode<const float*> kCtlDropListSetHeight{80};
inline constexpr FrCode<int32_t> kCtlDropListSelect{81};  // the index, -1 the last item
inline constexpr FrCode<CtlDropListCompare> kCtlDropListSetCompare{82};  // or null
inline constexpr FrCode<const FrCodePair*> kCtlDropListSetValue{83};  // {index (-1 the last), value}
inline constexpr FrCode<const FrTextRequest*> kCtlDropListTextRequest{84};

// Notifications to the parent.
inline constexpr FrNotice<uint32_t> kCtlDropListNotifyChosen{6};  // the index
inline constexpr FrNotice<> kCtlDropListNotifyClosed{7};
inline constexpr FrNotice<> kCtlDropListNotifyOpened{8};

struct CtlDropListNewItem {
    const uint16_t* text;  // encoded, copied
    uint32_t value;
};
// What a window may answer to code 75: the drop-down's procedure (0 for
// CtlDropListDropDownProc) and amounts added to its place: a1 to both
// positions' x, a2 to its width, a3 to the position below, a4 to the one
// above.
struct CtlDropListPlace {
    FrProc proc;
    float a1;
    float a2;
    float a3;
    float a4;
};
struct CtlDropListText {
    uint32_t index;
    uint32_t capacity;  // characters
    wchar_t* buffer;
};

// The creation parameter points at zero-terminated texts (encoded), one
// after the other, ended by an empty one; or is 0.
uintptr_t CtlDropListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The drop-down's own procedure: a list control on a black background.
uintptr_t CtlDropListDropDownProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// On top of the drop-down: the row under the mouse is selected.
uintptr_t CtlDropListHoverProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

void CtlDropListAddItem(HFrame frame, const uint16_t* text, uint32_t value);
void CtlDropListAddPlainItem(HFrame frame, const uint16_t* text, uint32_t value);
void CtlDropListGetItemText(HFrame frame, uint32_t index, uint32_t capacity, wchar_t* buffer);
void CtlDropListSetValue(HFrame frame, int32_t index, uint32_t value);
// The value of the item at index (in display order; the index must exist).
uint32_t CtlDropListGetValue(HFrame frame, uint32_t index);
void CtlDropListSetHeightLimit(HFrame frame, float height);
// 0 for frame 0.
int CtlDropListIsOpen(HFrame frame);
