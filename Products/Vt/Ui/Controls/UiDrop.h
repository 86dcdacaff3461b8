#pragma once
#include "FrApi.h"
#include "FrPayload.h"
#include <cstdint>

// The drop button (a small square that shows whether its menu is open) and
// the drop menu: a button that opens a pop-up list of entries (an icon
// and a text each), disabled entries and separators. Choosing an entry
// closes the list and tells the menu's parent which one it was. Main event
// context only.

// Drop button: FrCreate(parent, style, id, UiCtlDropButtonProc, (uintptr_t)
// pointer to the image word or 0, name). Box requests (kind 1 or 2 on layer
// 0, 4 or 5 on layer 1 with the image word as state, 3 on layer 2 for the
// highlight) let a look draw it. The parent hears 7 when it opens, 6 when it
// closes.
enum : uint32_t {
    kUiDropButtonBare = 0x1000,  // no background box, and deaf to the mouse
};
enum : uint32_t {
    kUiDropButtonSetHighlight = 70,  // wparam flag
    kUiDropButtonSetImage = 71,      // wparam the image word
    kUiDropButtonSetOpen = 72,       // wparam flag
};
constexpr uint32_t kUiDropButtonNotifyClosed = 6;
constexpr uint32_t kUiDropButtonNotifyOpened = 7;
uintptr_t UiCtlDropButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// An entry of the menu, given with codes 70 and 71; read during the call.
// An entry without a procedure is a UiCtlDropMenuEntryProc; without an icon
// procedure it shows only its text.
struct UiDropMenuItem {
    uintptr_t value;   // told to the parent when the entry is chosen
    FrProc entryProc;  // or null
    FrProc iconProc;   // or null
    uintptr_t iconParam;
    const uint16_t* text;  // encoded, or null
};

// Drop menu: FrCreate(parent, style, id, UiCtlDropMenuProc, (uintptr_t)
// &record, name) with the record below; child 0 is the button, child 1 the
// list while it is open. The parent hears 6 when the list opened (it then
// adds the entries) and 7 with the value of a chosen entry.
struct UiDropMenuCreate {
    FrProc buttonProc;
    uintptr_t buttonParam;
};
enum : uint32_t {
    kUiDropMenuAdd = 70,          // wparam const UiDropMenuItem*; the list must be open
    kUiDropMenuAddDisabled = 71,  // the same, a disabled entry
    kUiDropMenuAddSeparator = 72, // wparam FrProc or 0 for the plain separator
    kUiDropMenuGetButton = 73,    // lparam HFrame*
    kUiDropMenuEmpty = 74,        // empties an open list; the parent hears 6
    kUiDropMenuSetImage = 75,     // wparam: the button's image word
};
constexpr uint32_t kUiDropMenuNotifyOpened = 6;
constexpr uint32_t kUiDropMenuNotifyChosen = 7;
uintptr_t UiCtlDropMenuProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// An entry; its parameter is the UiDropMenuItem. Its icon hears code 70
// with 1 while the mouse is over the enabled entry, else 0.
constexpr uint32_t kUiDropMenuIconLit = 70;
uintptr_t UiCtlDropMenuEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Codes other families send here
inline constexpr FrCode<const UiDropMenuItem*> kUiDropMenuAddTyped{70};  // the list must be open
inline constexpr FrCode<FrNone, HFrame*> kUiDropMenuGetButtonTyped{73};
inline constexpr FrCode<uint32_t> kUiDropMenuSetImageTyped{75};  // the button's image word
inline constexpr FrCode<const UiDropMenuItem*> kUiDropMenuAddDisabledTyped{71};  // the list must be open
inline constexpr FrCode<> kUiDropMenuEmptyTyped{74};  // empties an open list; the parent hears 6
inline constexpr FrNotice<uint32_t> kUiDropMenuNotifyChosenTyped{7};  // the chosen entry's value
inline constexpr FrCode<FrProc> kUiDropMenuAddSeparatorTyped{72};  // the separator's procedure, null for the plain one
