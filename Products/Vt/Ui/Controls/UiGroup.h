#pragma once
#include "Array.h"
#include "FrApi.h"
#include "FrPayload.h"
#include <cstdint>

// Small product controls of the in-game lists and panels: the header of a
// collapsible group, the divider line or bar, a row of a label and a value,
// and a text that stays faint until the mouse is over a chosen sibling.
// Main event context only.

// Group header: FrCreate(parent, style, id, UiCtlGroupHeaderProc, encoded
// name, layout name). Children: 0 the expand check box, 1 the name. The
// parent hears notification 6 with 1 when the group opens and 0 when it
// closes, and 7 with the decode slot when the name's text has arrived.
enum : uint32_t {
    kUiGroupHeaderFixed = 0x1000,      // cannot be opened or closed by the player
    kUiGroupHeaderNameInert = 0x2000,  // the name ignores the mouse
};
enum : uint32_t {
    kUiGroupHeaderGetOpen = 70,  // lparam uint32_t*
    kUiGroupHeaderGetName = 71,  // lparam Array<wchar_t>*: the name's text and its 0
    kUiGroupHeaderSetOpen = 72,  // wparam the open state; the parent is not told
    kUiGroupHeaderSetName = 73,  // wparam const uint16_t* encoded
};
constexpr uint32_t kUiGroupHeaderNotifyOpen = 6;
constexpr uint32_t kUiGroupHeaderNotifyDecoded = 7;  // wparam the decode slot
uintptr_t UiCtlGroupHeaderProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Separator: FrCreate(parent, style, id, UiSeparatorProc, 0, name). A line
// one UI-scale unit thick, or with the bar style a bar 12 units thick;
// horizontal unless vertical.
enum : uint32_t {
    kUiSeparatorLight = 0x1000,
    kUiSeparatorBar = 0x2000,
    kUiSeparatorVertical = 0x4000,
};
uintptr_t UiSeparatorProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Stat row: FrCreate(parent, style, id, UiCtlStatProc, 0, name). Children:
// 0 the label, 1 the value (UiCtlStatValueProc), docked at the right.
enum : uint32_t {
    kUiStatSetLabel = 70,   // wparam const uint16_t* encoded
    kUiStatSetValue = 71,   // wparam const uint16_t* encoded
    kUiStatSetNumber = 72,  // wparam int32_t: text 4 with the number, text 5 with its size when negative
};
constexpr uint32_t kUiStatPositiveText = 4;
constexpr uint32_t kUiStatNegativeText = 5;
uintptr_t UiCtlStatProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlStatValueProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Shy text: a text label (FrCreate(parent, style, id, UiCtlTextShyProc,
// encoded text, name)) that fades in over 0.6 s to full opacity when the
// mouse comes over the watched sibling or anything in it, and out to 0.2
// over 0.2 s when it leaves.
constexpr uint32_t kUiTextShyWatch = 78;  // wparam the sibling's child id, -1 none
uintptr_t UiCtlTextShyProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Codes other families send here
inline constexpr FrCode<int32_t> kUiTextShyWatchTyped{78};  // the sibling's child id, -1 none
inline constexpr FrCode<uint32_t> kUiGroupHeaderSetOpenTyped{72};  // the open state
inline constexpr FrCode<EncodedText> kUiStatSetLabelTyped{70};
// Text 4 with the number, text 5 with its size when negative.
inline constexpr FrCode<int32_t> kUiStatSetNumberTyped{72};
inline constexpr FrCode<EncodedText> kUiGroupHeaderSetNameTyped{73};
