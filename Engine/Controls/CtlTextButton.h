#pragma once
#include <cstdint>
#include "FrApi.h"

// A clickable line of text in one colour, and in a second one while the
// mouse is over it, like a link. Create one with FrCreate(parent, style, id,
// CtlTextBtnProc, text, name), text an encoded string or 0.

enum : uint32_t {
    kCtlTextBtnClickOnPress = 0x2000,
    kCtlTextBtnKeepModels = 0x4000,  // keeps the drawn text models and tints them (code 78)
};

enum : uint32_t {
    kCtlTextBtnClick = 70,
    kCtlTextBtnGetColour = 71,       // wparam uint32_t*
    kCtlTextBtnGetHoverColour = 72,  // wparam uint32_t*
    kCtlTextBtnGetText = 73,         // wparam FrCodePair* {wchar_t* buffer, capacity in characters}
    kCtlTextBtnGetLength = 74,       // wparam uint32_t*
    kCtlTextBtnSetColour = 75,       // wparam const uint32_t*
    kCtlTextBtnSetAlign = 76,        // wparam const uint32_t*
    kCtlTextBtnSetHoverColour = 77,  // wparam const uint32_t*
    kCtlTextBtnSetTint = 78,         // wparam const uint32_t*
    kCtlTextBtnSetEncoded = 79,      // wparam const uint16_t*
    kCtlTextBtnSetPlain = 80,        // wparam FrCodePair* {const wchar_t* text, maximum length}
};

enum : uint32_t {
    kCtlTextBtnNotifyClicked = 6,  // lparam: the double-click flag of a click on press by the mouse
    kCtlTextBtnNotifyHover = 7,    // wparam 1 entered, 0 left
    kCtlTextBtnNotifyDecoded = 8,  // wparam the decode slot
};

constexpr uint32_t kCtlTextBtnColour = 0xff64beebu;
constexpr uint32_t kCtlTextBtnHoverColour = 0xff78d2ffu;
constexpr uint32_t kCtlTextBtnAlign = 256;

uintptr_t CtlTextBtnProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

void CtlTextBtnGetText(HFrame frame, wchar_t* buffer, uint32_t capacity);
void CtlTextBtnSetText(HFrame frame, const uint16_t* encoded);
void CtlTextBtnSetPlainText(HFrame frame, const wchar_t* text, uint32_t maxLength);
