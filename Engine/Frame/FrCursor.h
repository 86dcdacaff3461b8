#pragma once
#include <cstdint>
#include "FrApi.h"
#include "Handle.h"
#include "RtlMath.h"

// The mouse cursor. Six standard cursors (0 the ordinary pointer, 2 to 5
// the resize shapes); any frame may carry an image of its own, which shows
// while the frame is under the mouse. An image is a 32 x 32 texture with a
// hot spot in pixels from its top-left corner. It goes to the device as a
// hardware cursor when the device can show one, else it is drawn as a quad
// over every frame. Main event context only.

constexpr uint32_t kFrCursorCount = 6;

struct FrCursorImage {
    uint32_t hotX;
    uint32_t hotY;
    HHandle material;  // HGrMaterial, built when the drawn cursor first needs it
    HHandle texture;   // HGrTexture
    uint8_t changed;   // the device has not had this image yet
};

// index < 6, name required.
void FrCursorDefine(uint32_t index, const wchar_t* name, uint32_t hotX, uint32_t hotY);
// The frame's own image becomes a copy of standard cursor index.
void FrSetCursorShape(HFrame frame, uint32_t index);
// The frame's own image is the named texture, and the frame owns the
// cursor at once (until the next hover change).
void FrSetCursorImage(HFrame frame, const wchar_t* name, uint32_t hotX, uint32_t hotY);
// The named texture drawn over the frame's own image (a copy of standard
// cursor 0 when it has none).
void FrSetCursorByName(HFrame frame, const wchar_t* name);
void FrSetCursorModel(HFrame frame, HHandle texture);
void FrClearCursor(HFrame frame);
// 1 shows, 0 hides; the cursor shows while the shows are at least as many
// as the hides.
void FrShowCursor(int show);
// A frame under the root (style plus 0x20, child id -2) that follows the
// mouse, its bottom-left corner at the mouse minus offset. One at a time.
HFrame FrCursorAttachFrame(uint32_t style, FrProc proc, uintptr_t userData, Vec2 size, Vec2 offset);
void FrCursorDetachFrame();
