#pragma once
#include <cstdint>
#include "Array.h"
#include "FrApi.h"
#include "FrPayload.h"

// A one-text row that can be selected and activated: candidate rows,
// suggestion rows and product list rows. The row reports presses to its
// parent, which decides the selection and sends the select and deselect
// codes. Create it with FrCreate(parent, style, id, CtlTextSelectableProc,
// encoded text or 0, name).

// Style bits of a row.
enum : uint32_t {
    kCtlRowActivateOnRelease = 0x2000,
    kCtlRowSingleLine = 0x4000,
    kCtlRowSelectOnHover = 0x8000,
};

// The number column: -1 = none.
struct CtlRowNumber {
    int32_t number;
    float width;
};

// Codes of the row.
struct FrPaintInfo;
inline constexpr FrCode<> kCtlRowDeselect{70};
inline constexpr FrCode<> kCtlRowSelect{71};
inline constexpr FrCode<FrNone, CtlRowNumber*> kCtlRowGetNumber{72};
inline constexpr FrCode<FrNone, uint32_t*> kCtlRowGetSelectable{73};
inline constexpr FrCode<FrNone, uint32_t*> kCtlRowGetSelected{74};
inline constexpr FrCode<FrNone, Array<wchar_t>*> kCtlRowGetText{75};  // appends the display text and its 0
inline constexpr FrCode<const FrCodePair*> kCtlRowSetNumber{76};  // {number, the bits of the width}
inline constexpr FrCode<uint32_t> kCtlRowSetSelectable{77};  // 0 or 1
inline constexpr FrCode<EncodedText> kCtlRowSetEncoded{78};  // or null
inline constexpr FrCode<const wchar_t*> kCtlRowSetPlain{79};  // or null
inline constexpr FrCode<const FrTextRequest*> kCtlRowTextRequest{80};
inline constexpr FrCode<const FrTextRequest*> kCtlRowNumberRequest{81};
inline constexpr FrCode<const FrPaintInfo*> kCtlRowHighlight{82};  // a skin may answer it first

// Notifications to the parent.
inline constexpr FrNotice<> kCtlRowNotifyLost{6};  // disabled or made unselectable while selected
inline constexpr FrNotice<> kCtlRowNotifyWantSelect{7};
inline constexpr FrNotice<const FrMouseMsg*> kCtlRowNotifyActivated{8};
inline constexpr FrNotice<uint32_t> kCtlRowNotifyDecoded{9};  // the decode slot

uintptr_t CtlTextSelectableProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Code 76 in its pair form; number -1 removes the column.
void CtlTextSelectableSetNumber(HFrame frame, int32_t number, float width);
// Empties text first.
void CtlTextSelectableGetText(HFrame frame, Array<wchar_t>* text);
// 1 when row a sorts after row b by their display texts, else 0.
uint32_t CtlTextSelectableCompare(HFrame a, HFrame b);

// 1 when a sorts after b, -1 before, 0 equal. Runs of digits compare by
// their values, so "item9" comes before "item10"; a difference in a later
// character still wins over the values of earlier runs.
int StrNaturalCompareW(const wchar_t* a, const wchar_t* b);
