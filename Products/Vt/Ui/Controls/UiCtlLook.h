#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// The product's look of the control library's controls, and three small
// product controls. A look used as a creation procedure names the library
// control as its class; a look added on top of a control answers its
// paint, insets and metrics questions and passes the rest on. Main event
// context only.

// Creation procedures over the library's drop list, page control and
// scroll bar; the drop list's drop-down wears UiCtlDropDownProc.
uintptr_t UiCtlDropListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlDropDownProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlPageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlScrollProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Added on top of the page control's pages (and any frame that is a group
// box) and of its tabs.
uintptr_t UiCtlPageBodyProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlPageTabProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Product buttons with the look of a radio-style tab, and of an expand
// (plus or minus) box, which checks itself on each press.
uintptr_t UiCtlRadioTabProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlExpandProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The product's text colours.
constexpr uint32_t kUiTextNormal = 0xFFF0F0F0u;
constexpr uint32_t kUiTextDisabled = 0xFFA0A0A0u;
constexpr uint32_t kUiTextHighlighted = 0xFFFFEAB8u;

// The web-link button: a text button whose creation parameter is a link
// index 0 to 25; its caption is the link's text, and a click opens its web
// page. kUiWebLinkSetIndex changes link and caption.
uintptr_t UiCtlWebLinkButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
inline constexpr FrCode<uint32_t> kUiWebLinkSetIndex{81};  // the link index
constexpr uint32_t kUiWebLinkCount = 26;
struct UiWebLink {
    uint32_t addressId;  // for UiOpenUrl
    uint32_t textId;
};
UiWebLink UiWebLinkGet(uint32_t index);

// The automatic interface hider: a check box that, while checked, hides
// the interface and the mouse cursor after ten seconds without input and
// shows them at the next key or mouse event. Only one exists at a time:
// creating one destroys the one before.
uintptr_t UiCtlHiderProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
