#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// The product's dialog frame: a procedure added on top of a dialog's chain
// (FrAddHandler(dialog, UiCtlDialogProc, look flags)) that draws the
// background, the caption bar and the close box, answers the insets and
// the nonclient hit test, and closes the dialog on the close key (Escape).
// Main event context only.

// Look flags: the flags of the procedure's chain entry.
enum : uint32_t {
    kUiDlgCloseBox = 0x1,
    kUiDlgNoCloseKey = 0x2,       // the close key does not close the dialog
    kUiDlgNoMoveBroadcast = 0x4,  // no kUiEvtDialogMoved at the end of a move or resize
    kUiDlgResizeX = 0x8,          // the right edge resizes
    kUiDlgResizeY = 0x10,         // the bottom edge resizes
    kUiDlgSmallInsets = 0x20,
    kUiDlgCaption = 0x40,         // the caption look; set with either resize flag
    kUiDlgDimmed = 0x80,          // the background is drawn faint
};

// The colour (0xAARRGGBB) that fills a caption dialog's body while its
// alpha is not 0; the dialog redraws when it changed.
inline constexpr FrCode<uint32_t> kUiDlgSetColour{0x7FFFFFFF};

uintptr_t UiCtlDialogProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The message box of the product's dialogs: create it with
// FrCreate(parent, style, id, UiCtlMsgBoxProc, text, name) as the control
// library's box (DlgMsg.h); its buttons wear the product button and its
// text the product scroll view look.
uintptr_t UiCtlMsgBoxProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The look of the scrolling views of the product's dialogs. As a creation
// procedure its class is the library's scroll view; on top of a view it
// answers the view's question for its scroll bars' look.
uintptr_t UiCtlScrollViewProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// A dialog the player moved or resized (the game view stores its place).
inline constexpr FrEvent<HFrame> kUiEvtDialogMoved{0x10000083};
