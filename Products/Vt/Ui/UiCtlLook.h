#pragma once
#include <cstdint>
#include "FrApi.h"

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
