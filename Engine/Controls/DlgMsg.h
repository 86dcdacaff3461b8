#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrImgList.h"

// The message box: a modal window (centred, with the dimmer behind it and
// a keyboard scope of its own) with an optional icon, a scrollable markup
// text, one to three buttons chosen by style and an optional check box. It
// tells its parent which button was pressed, which link of the text was
// chosen or how the check box changed, and after a button or a link
// closes itself unless created with kDlgMsgStayOpen.
// Without a button style it has button 2 alone, pressed by Enter and Escape.
// Create it with FrCreate(parent, style, id, DlgMsgProc, (uintptr_t)text, name),
// text the encoded message or 0.

// Style bits of the box.
enum : uint32_t {
    kDlgMsgWithButton2 = 0x1000,
    kDlgMsgCheckBox = 0x2000,
    kDlgMsgWithButton6 = 0x4000,
    kDlgMsgWithButton5 = 0x8000,
    kDlgMsgWithButton4 = 0x10000,
    kDlgMsgIconA = 0x20000,  // icon 2 of the list
    kDlgMsgIconB = 0x40000,  // icon 1
    kDlgMsgIconC = 0x80000,  // icon 0
    kDlgMsgStayOpen = 0x100000,
    kDlgMsgWide = 0x400000,
};

// Child ids.
enum : int32_t {
    kDlgMsgChildIcon = 0,
    kDlgMsgChildText = 1,
    kDlgMsgChildButton2 = 2,
    kDlgMsgChildCheck = 3,
    kDlgMsgChildButton4 = 4,
    kDlgMsgChildButton5 = 5,
    kDlgMsgChildButton6 = 6,
};

// Codes of the box. The captions take encoded text; the codes of a child
// the box does not have do nothing.
enum : uint32_t {
    kDlgMsgAskProcs = 70,      // lparam DlgMsgProcs*, zeroed: a window may stack procedures on the children
    kDlgMsgGetChecked = 71,    // lparam uint32_t*; a box with kDlgMsgCheckBox only
    kDlgMsgSetText = 72,       // wparam const uint16_t*
    kDlgMsgSetCaption2 = 73,
    kDlgMsgSetChecked = 74,    // wparam 0 or 1, without notification; kDlgMsgCheckBox only
    kDlgMsgSetCheckCaption = 75,
    kDlgMsgSetCaption4 = 76,
    kDlgMsgSetCaption5 = 77,
    kDlgMsgSetCaption6 = 78,
    kDlgMsgSetIcon = 79,       // wparam const CtlImgImage*
};

struct DlgMsgProcs {
    FrProc button;  // added on top of every button and the check box
    FrProc text;    // added on top of the text view
};

// Notifications to the parent (wparam 0 unless said).
enum : uint32_t {
    kDlgMsgNotifyLink = 6,     // wparam the text's link id
    kDlgMsgNotifyButton2 = 7,
    kDlgMsgNotifyChecked = 8,  // wparam 1 checked, 0 unchecked; the box stays open
    kDlgMsgNotifyButton4 = 9,
    kDlgMsgNotifyButton5 = 10,
    kDlgMsgNotifyButton6 = 11,
};

uintptr_t DlgMsgProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The icons of every message box; the box keeps a duplicate of the list
// until the next call or the end of the program.
void DlgMsgSetImageList(HFrameImageList list);
