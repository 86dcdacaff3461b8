#pragma once
#include <cstdint>
#include "Array.h"
#include "FrApi.h"

// The plain (markup-free) text label: one text, encoded and decoded by the
// text system or given as plain wide text, in the frame's text style with a
// colour and effect flags of its own. Labels are transparent to the mouse.
// Create a label with FrCreate(parent, style, id, CtlTextProc, text, name),
// text an encoded string or 0.

// Style bits of a label.
enum : uint32_t {
    kCtlTextCentre = 0x4000,
    kCtlTextRight = 0x8000,
    kCtlTextBottom = 0x10000,
    kCtlTextMiddle = 0x20000,
    kCtlTextOneLine = 0x80000,
    kCtlTextTinted = 0x100000,  // keeps its text models so that a tint needs no new layout
};

// Codes of the label.
enum : uint32_t {
    kCtlTextGetSource = 70,     // lparam Array<wchar_t>*: appends the source text and its 0
    kCtlTextGetColour = 71,     // lparam uint32_t*
    kCtlTextGetDisplay = 72,    // lparam Array<wchar_t>*: appends the display text and its 0
    kCtlTextSetTint = 73,       // wparam const uint32_t* (tinted labels only)
    kCtlTextSetColour = 74,     // wparam const uint32_t*; 0 = the text style's
    kCtlTextSetEffects = 75,    // wparam the effect flags
    kCtlTextSetEncoded = 76,    // wparam const uint16_t*
    kCtlTextSetPlain = 77,      // wparam const wchar_t*
};

// The label tells its parent with this notification when its decoded text
// arrived; wparam = the decode slot.
constexpr uint32_t kCtlTextNotifyDecoded = 6;

// The text layout's alignment flags (FrText.h) of a label's style bits.
uint32_t CtlTextAlignOf(uint32_t style);

uintptr_t CtlTextProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

void CtlTextSetText(HFrame frame, const uint16_t* encoded);
void CtlTextSetPlainText(HFrame frame, const wchar_t* text);
// Empties text first; an empty string while no display text is known.
void CtlTextGetDisplayText(HFrame frame, Array<wchar_t>* text);
