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
inline constexpr FrCode<uint32_t> kUiDropButtonSetHighlight{70};  // the flag
inline constexpr FrCode<uint32_t> kUiDropButtonSetImage{71};      // the image word
inline constexpr FrCode<uint32_t> kUiDropButtonSetOpen{72};       // the flag
inline constexpr FrNotice<> kUiDropButtonNotifyClosed{6};
inline constexpr FrNotice<> kUiDropButtonNotifyOpened{7};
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
// Entries go into an open list only.
inline constexpr FrCode<const UiDropMenuItem*> kUiDropMenuAdd{70};
inline constexpr FrCode<const UiDropMenuItem*> kUiDropMenuAddDisabled{71};
inline constexpr FrCode<FrProc> kUiDropMenuAddSeparator{72};  // the separator's procedure, or null for the plain one
inline constexpr FrCode<FrNone, HFrame*> kUiDropMenuGetButton{73};
inline constexpr FrCode<> kUiDropMenuEmpty{74};  // empties an open list; the parent hears 6
inline constexpr FrCode<uint32_t> kUiDropMenuSetImage{75};  // the button's image word
inline constexpr FrNotice<> kUiDropMenuNotifyOpened{6};
inline constexpr FrNotice<uintptr_t> kUiDropMenuNotifyChosen{7};  // the chosen entry's value
uintptr_t UiCtlDropMenuProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// An entry; its parameter is the UiDropMenuItem. Its icon hears code 70
// with 1 while the mouse is over the enabled entry, else 0.
inline constexpr FrCode<uint32_t> kUiDropMenuIconLit{70};
// An entry tells its list it was chosen (a mouse release over it); an entry
// of the caller's own procedure does the same.
inline constexpr FrNotice<> kUiDropMenuEntryNotifyChosen{6};
uintptr_t UiCtlDropMenuEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

