#pragma once
#include <cstdint>
#include "FrApi.h"
#include "RtlMath.h"

// Tooltips. A frame may carry the recipe of a frame (style, procedure and
// user data) that the framework creates beside it while the mouse rests
// over it. One tip shows at a time: a window (style 0x20) under the root
// with child id -1 that takes no mouse input. Main event context only.

// Anchor on the owner and alignment of the tip. y grows upward.
enum : uint32_t {
    kFrTipBottom = 0x1,  // anchor: the owner's bottom edge; alignment: the tip's bottom edge
    kFrTipLeft = 0x2,    // anchor: the owner's left edge; alignment: the tip's left edge
    kFrTipRight = 0x4,   // anchor: the owner's right edge; alignment: the tip's right edge
    kFrTipTop = 0x8,     // anchor: the owner's top edge; alignment: the tip's top edge
    kFrTipDefaultAnchor = 0xC,  // the tip's bottom-left corner on the owner's top-right corner
    kFrTipDefaultAlign = 0x3,
};

// proc required. length > 0 copies that many bytes of data (then
// required) and hands the tip frame a pointer to the copy; 0 hands data
// itself. A shown tip of the frame shows again with the new recipe.
void FrSetTip(HFrame frame, uint32_t style, FrProc proc, const void* data, uint32_t length);
void FrSetTipPlacement(HFrame frame, uint32_t anchor, uint32_t align, Vec2 offset);
// Keeps the placement.
void FrClearTip(HFrame frame);
int FrHasTip(HFrame frame);
// The tip of the frame under the mouse (0: none) shows, unless the mouse
// is over the tip frame itself.
void FrShowTip(HFrame frame);
void FrHideTip();
