#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// Small looks that frames add to their handler chains: the tooltip frame,
// the title text, the panel painter, the hint panel and the fading panel.
// They answer paint, insets and hit-test questions and pass everything
// else on. Main event context only.

// Flags of the tooltip's and the hint's chain entry (FrSetHandlerFlags).
enum : uint32_t {
    kUiTipCloseBox = 0x1,
    kUiHintLookA = 0x2,  // the hint's border and close box by these two
    kUiHintLookB = 0x4,
};

// Flags of the panel painter's chain entry (FrAddHandler).
enum : uint32_t {
    kUiPanelOnTop = 0x1,      // draws only into layer 9, and only when asked for it
    kUiPanelLookA = 0x2,
    kUiPanelLookB = 0x4,
    kUiPanelThin = 0x8,       // narrow corners, its own insets
    kUiPanelLookC = 0x10,
    kUiPanelFaint = 0x20,     // tinted white at half opacity
};

// To a tooltip or hint frame: the colour (0xAARRGGBB) of its background
// quad; alpha 0 means none. The frame redraws on a change.
inline constexpr FrCode<uint32_t> kUiTipSetColour{0x7FFFFFFF};

// The tooltip look (also the answer of windows asked for a tooltip procedure).
uintptr_t UiCtlTipProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// A title text: create it with FrCreate(parent, style, id, UiCtlTitleProc, text, name).
uintptr_t UiCtlTitleProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Added with FrAddHandler(frame, UiCtlPanelProc, flags).
uintptr_t UiCtlPanelProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The border or background of a list, a picture or a panel of a window:
// pushed with FrAddHandler(frame, UiFrameBorderProc, look), or a frame's
// own procedure with the look set by FrSetHandlerFlags. The look is 0 (the
// plain border), kUiPanelLookA, kUiPanelLookB or kUiPanelThin, optionally
// with kUiPanelFaint; it draws on the background layer and answers the
// insets its border needs.
uintptr_t UiFrameBorderProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlHintProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Added to a window: the window stays at 0.6 opacity while the mouse is
// elsewhere, and fades to full while it is over one of its frames.
uintptr_t UiCtlFadePanelProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
