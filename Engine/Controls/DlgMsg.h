#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"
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
struct DlgMsgProcs {
    FrProc button;  // added on top of every button and the check box
    FrProc text;    // added on top of the text view
};
struct CtlImgImage;

// Zeroed: a window may stack procedures on the children.
inline constexpr FrCode<FrNone, DlgMsgProcs*> kDlgMsgAskProcs{70};
inline constexpr FrCode<FrNone, uint32_t*> kDlgMsgGetChecked{71};  // a box with kDlgMsgCheckBox only
inline constexpr FrCode<EncodedText> kDlgMsgSetText{72};
inline constexpr FrCode<EncodedText> kDlgMsgSetCaption2{73};
// 0 or 1, without notification; kDlgMsgCheckBox only.
inline constexpr FrCode<uint32_t> kDlgMsgSetChecked{74};
inline constexpr FrCode<EncodedText> kDlgMsgSetCheckCaption{75};
inline constexpr FrCode<EncodedText> kDlgMsgSetCaption4{76};
inline constexpr FrCode<EncodedText> kDlgMsgSetCaption5{77};
inline constexpr FrCode<EncodedText> kDlgMsgSetCaption6{78};
inline constexpr FrCode<const CtlImgImage*> kDlgMsgSetIcon{79};

// Notifications to the parent.
inline constexpr FrNotice<int32_t> kDlgMsgNotifyLink{6};  // the text's link id
inline constexpr FrNotice<> kDlgMsgNotifyButton2{7};
inline constexpr FrNotice<uint32_t> kDlgMsgNotifyChecked{8};  // 1 checked, 0 unchecked; the box stays open
inline constexpr FrNotice<> kDlgMsgNotifyButton4{9};
inline constexpr FrNotice<> kDlgMsgNotifyButton5{10};
inline constexpr FrNotice<> kDlgMsgNotifyButton6{11};

uintptr_t DlgMsgProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The icons of every message box; the box keeps a duplicate of the list
// until the next call or the end of the program.
void DlgMsgSetImageList(HFrameImageList list);
