#pragma once
#include <cstdint>
#include "FrApi.h"

// The scroll bar: a position inside an integer range and a page. The bar
// never moves itself. Arrows, page areas, keys, thumb drags and animated
// scrolls become notifications to the parent, which answers by setting
// the position (code 78). Only the dragged thumb follows the mouse on its own.

// Style bits of the bar's frame.
enum : uint32_t {
    kCtlScrollHorizontal = 0x2000,  // read once, at creation
    kCtlScrollReversed = 0x4000,    // positions grow the other way
    kCtlScrollArrowsOnly = 0x8000,  // no track, no thumb; keeps its own length when measured
};

// The bar's codes (FrSendMessage; the wrappers of CtlCode.h carry them).
enum : uint32_t {
    kCtlScrollSkinSize = 70,    // asked of the bar's own chain: wparam CtlScrollSkin* preset {0, 0}
    kCtlScrollGetPressed = 71,  // lparam u32* : the pressed part
    kCtlScrollGetPage = 72,     // lparam u32*
    kCtlScrollGetPos = 73,      // lparam u32* (an s32)
    kCtlScrollGetRange = 74,    // wparam FrCodePair* : {min, max} as s32
    kCtlScrollAnimate = 75,     // wparam s32 delta
    kCtlScrollEnsure = 76,      // wparam const CtlScrollSpan*
    kCtlScrollSetPage = 77,     // wparam u32 page
    kCtlScrollSetPos = 78,      // wparam s32 position
    kCtlScrollSetRange = 79,    // wparam const CtlScrollRange*
};

// Notifications to the parent (wparam as listed, lparam 0).
enum : uint32_t {
    kCtlScrollLineForward = 6,
    kCtlScrollLineBack = 7,
    kCtlScrollPageForward = 8,
    kCtlScrollPageBack = 9,
    kCtlScrollGoTo = 10,  // wparam the new position
};

// Parts of the bar (hit test, pressed part).
enum : uint32_t {
    kCtlScrollPartNone = 0,
    kCtlScrollPartForward = 1,
    kCtlScrollPartBack = 2,
    kCtlScrollPartPageForward = 3,
    kCtlScrollPartPageBack = 4,
    kCtlScrollPartThumb = 5,
};

// A handler above the bar answers code 70 with the bar's thickness (width)
// and one arrow's length (height); 0 keeps the default.
struct CtlScrollSkin {
    float width;
    float height;
};
struct CtlScrollRange {
    int32_t min;
    int32_t max;  // at least min
};
struct CtlScrollSpan {
    int32_t first;
    int32_t last;  // at least first
};

uintptr_t CtlScrollProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// 1 when the page is smaller than the range: the bar has something to scroll.
int CtlScrollIsNeeded(HFrame bar);

// Position p limited to what page and range allow: min when the page
// covers the range, else min .. max - page + 1.
int32_t CtlScrollClamp(int32_t p, int32_t page, int32_t min, int32_t max);
