#pragma once
#include <cstdint>
#include "FrApi.h"

// The product's looks for text entry and lists, and the product edit box.
// Main event context only.

// The edit box every text-entry field of the product is created with:
// FrCreate(parent, style, id, UiCtlEditProc, 0, name) and the library
// edit's style bits. It wears UiCtlEditLookProc.
uintptr_t UiCtlEditProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Added on top of a library edit control.
uintptr_t UiCtlEditLookProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Creation procedures over the library's list, selectable text row,
// input-method candidate window and reading window.
uintptr_t UiCtlListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlSelectableProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlImeCandProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlImeReadProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
