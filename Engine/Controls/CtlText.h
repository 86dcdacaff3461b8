#pragma once
#include <cstdint>
#include "Array.h"
#include "FrApi.h"
#include "FrPayload.h"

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
inline constexpr FrCode<FrNone, Array<wchar_t>*> kCtlTextGetSource{70};  // appends the source text and its 0
inline constexpr FrCode<FrNone, uint32_t*> kCtlTextGetColour{71};
inline constexpr FrCode<FrNone, Array<wchar_t>*> kCtlTextGetDisplay{72};  // appends the display text and its 0
inline constexpr FrCode<const uint32_t*> kCtlTextSetTint{73};  // tinted labels only
inline constexpr FrCode<const uint32_t*> kCtlTextSetColour{74};  // null = the text style's
inline constexpr FrCode<uint32_t> kCtlTextSetEffects{75};
inline constexpr FrCode<EncodedText> kCtlTextSetEncoded{76};
inline constexpr FrCode<const wchar_t*> kCtlTextSetPlain{77};

// The label tells its parent when its decoded text arrived: the decode slot.
inline constexpr FrNotice<uint32_t> kCtlTextNotifyDecoded{6};

// The text layout's alignment flags (FrText.h) of a label's style bits.
uint32_t CtlTextAlignOf(uint32_t style);

uintptr_t CtlTextProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

void CtlTextSetText(HFrame frame, const uint16_t* encoded);
void CtlTextSetPlainText(HFrame frame, const wchar_t* text);
// Empties text first; an empty string while no display text is known.
void CtlTextGetDisplayText(HFrame frame, Array<wchar_t>* text);
