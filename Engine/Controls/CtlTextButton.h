#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// A clickable line of text in one colour, and in a second one while the
// mouse is over it, like a link. Create one with FrCreate(parent, style, id,
// CtlTextBtnProc, text, name), text an encoded string or 0.

enum : uint32_t {
    kCtlTextBtnClickOnPress = 0x2000,
    kCtlTextBtnKeepModels = 0x4000,  // keeps the drawn text models and tints them (code 78)
};

// Code 73's buffer and code 80's text.
struct CtlTextBtnBuffer {
    wchar_t* buffer;
    uint32_t capacity;  // in characters
};
struct CtlTextBtnPlain {
    const wchar_t* text;
    uint32_t maxLength;
};

inline constexpr FrCode<> kCtlTextBtnClick{70};
inline constexpr FrCode<uint32_t*> kCtlTextBtnGetColour{71};
inline constexpr FrCode<uint32_t*> kCtlTextBtnGetHoverColour{72};
inline constexpr FrCode<const CtlTextBtnBuffer*> kCtlTextBtnGetText{73};
inline constexpr FrCode<uint32_t*> kCtlTextBtnGetLength{74};
inline constexpr FrCode<const uint32_t*> kCtlTextBtnSetColour{75};
inline constexpr FrCode<const uint32_t*> kCtlTextBtnSetAlign{76};
inline constexpr FrCode<const uint32_t*> kCtlTextBtnSetHoverColour{77};
inline constexpr FrCode<const uint32_t*> kCtlTextBtnSetTint{78};
inline constexpr FrCode<EncodedText> kCtlTextBtnSetEncoded{79};
inline constexpr FrCode<const CtlTextBtnPlain*> kCtlTextBtnSetPlain{80};

// lparam: the double-click flag of a click on press by the mouse.
inline constexpr FrNotice<FrNone, uint32_t> kCtlTextBtnNotifyClicked{6};
inline constexpr FrNotice<uint32_t> kCtlTextBtnNotifyHover{7};    // 1 entered, 0 left
inline constexpr FrNotice<uint32_t> kCtlTextBtnNotifyDecoded{8};  // the decode slot

constexpr uint32_t kCtlTextBtnColour = 0xff64beebu;
constexpr uint32_t kCtlTextBtnHoverColour = 0xff78d2ffu;
constexpr uint32_t kCtlTextBtnAlign = 256;

uintptr_t CtlTextBtnProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

void CtlTextBtnGetText(HFrame frame, wchar_t* buffer, uint32_t capacity);
void CtlTextBtnSetText(HFrame frame, const uint16_t* encoded);
void CtlTextBtnSetPlainText(HFrame frame, const wchar_t* text, uint32_t maxLength);
