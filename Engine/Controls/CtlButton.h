#pragma once
#include <cstdint>
#include "FrApi.h"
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

// Codes of the button.
enum : uint32_t {
    kCtlBtnClick = 70,
    kCtlBtnSetChecked = 71,     // wparam 0/nonzero; the parent is not told
    kCtlBtnGetChecked = 72,     // lparam uint32_t*
    kCtlBtnGetPressed = 73,     // lparam uint32_t*
    kCtlBtnSetImageIndex = 74,  // wparam the index
    kCtlBtnSetImageList = 75,   // wparam HFrameImageList or 0
    kCtlBtnSetEncoded = 76,     // wparam const uint16_t*
    kCtlBtnSetBlink = 77,       // wparam const float* seconds, or 0 to stop
    kCtlBtnSetPlain = 78,       // wparam const wchar_t*
    kCtlBtnDrawText = 79,       // the caption's text request
    kCtlBtnBoxMetrics = 80,     // lparam CtlBtnBoxMetrics*, zeroed: a skin fills it
};

struct CtlBtnBoxMetrics {
    float height;
    float width;
    float gap;  // between the box and the caption
};

// Notifications to the parent.
enum : uint32_t {
    kCtlBtnNotifyClicked = 6,
    kCtlBtnNotifyChecked = 7,
    kCtlBtnNotifyUnchecked = 8,
};

uintptr_t CtlBtnProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

void CtlBtnSetText(HFrame frame, const uint16_t* encoded);
void CtlBtnSetPlainText(HFrame frame, const wchar_t* text);
