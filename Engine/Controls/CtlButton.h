#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"
#include "FrImgList.h"

// The push button, check box and radio button in one frame procedure.
// Create one with FrCreate(parent, style, id, CtlBtnProc, caption, name),
// caption an encoded string or 0. A skin procedure stacked on top may answer
// code 80 (box metrics), the kind-1 box request and the code-79 text request.

// Style bits of a button.
enum : uint32_t {
    kCtlBtnKeyEscape = 0x2000,     // Escape clicks it (preferred)
    kCtlBtnKeysDefault = 0x4000,   // Enter and keypad Enter (preferred) and Space click it
    kCtlBtnCheckBox = 0x8000,
    kCtlBtnClickOnPress = 0x10000,
    kCtlBtnNoBox = 0x20000,
    kCtlBtnRadio = 0x40000,
    kCtlBtnGroupStart = 0x80000,
    kCtlBtnMinWidthMask = 0x300000,  // 1, 2, 3: at least 3, 4.5 or 6 times the height wide
    kCtlBtnKeysPlain = 0x400000,     // Enter, keypad Enter and Space click it
};

struct CtlBtnBoxMetrics {
    float height;
    float width;
    float gap;  // between the box and the caption
};

// Codes of the button.
inline constexpr FrCode<> kCtlBtnClick{70};
inline constexpr FrCode<uint32_t> kCtlBtnSetChecked{71};  // 0/nonzero; the parent is not told
inline constexpr FrCode<FrNone, uint32_t*> kCtlBtnGetChecked{72};
inline constexpr FrCode<FrNone, uint32_t*> kCtlBtnGetPressed{73};
inline constexpr FrCode<uint32_t> kCtlBtnSetImageIndex{74};
inline constexpr FrCode<HFrameImageList> kCtlBtnSetImageList{75};  // or 0
inline constexpr FrCode<EncodedText> kCtlBtnSetEncoded{76};
inline constexpr FrCode<const float*> kCtlBtnSetBlink{77};  // seconds, or null to stop
inline constexpr FrCode<const wchar_t*> kCtlBtnSetPlain{78};
inline constexpr FrCode<const FrTextRequest*> kCtlBtnDrawText{79};  // the caption's text request
inline constexpr FrCode<FrNone, CtlBtnBoxMetrics*> kCtlBtnBoxMetrics{80};  // zeroed: a skin fills it

// Notifications to the parent.
inline constexpr FrNotice<> kCtlBtnNotifyClicked{6};
inline constexpr FrNotice<> kCtlBtnNotifyChecked{7};
inline constexpr FrNotice<> kCtlBtnNotifyUnchecked{8};

uintptr_t CtlBtnProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

void CtlBtnSetText(HFrame frame, const uint16_t* encoded);
void CtlBtnSetPlainText(HFrame frame, const wchar_t* text);
