#pragma once
#include <cstdint>
#include "FrApi.h"

// Nonclient parts: a window answers the frame hit test (code 21) with one
// of these part codes, and the framework closes, moves and resizes it by
// them. Top and bottom are meant on the screen: the top edge has the larger
// y. Each frame also keeps two nonclient texts, a caption and a second text
// such as a shortcut name, decoded from encoded strings.

enum : uint32_t {
    kFrNcNone = 0,
    kFrNcClient = 1,
    kFrNcClose = 2,
    kFrNcTopLeft = 4,
    kFrNcTopRight = 5,
    kFrNcBottomRight = 6,
    kFrNcBottomLeft = 7,
    kFrNcTop = 8,
    kFrNcRight = 9,
    kFrNcBottom = 10,
    kFrNcLeft = 11,
    kFrNcTitle = 12,
    kFrNcPartCount = 13,
};

struct FrNcStateMsg {
    uint32_t modifiers;  // the mouse event's
    uint32_t changed;    // bit n: part n was or became pressed or hovered
    uint32_t pressed;
    uint32_t hover;
    // A button went down alone on this part in the event (0 otherwise), with
    // the buttons held after it (bit n = button n, FrMouse.h). Only a left
    // press presses the part and may move or resize; a press of another
    // button just tells the window where it fell, changing nothing.
    uint32_t press;
    uint32_t buttons;
};

// text is an encoded string (copied); the display text follows when the
// text system has decoded it, and the frame's content is painted again.
void FrSetCaption(HFrame frame, const uint16_t* text);
void FrSetCaptionShortcut(HFrame frame, const uint16_t* text);
// The decoded text, empty until it arrives. Valid until the text changes.
const wchar_t* FrGetCaption(HFrame frame);
const wchar_t* FrGetCaptionShortcut(HFrame frame);
