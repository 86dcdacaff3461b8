#pragma once
#include <cstdint>
#include "FrApi.h"

// Mouse routing: the frame under the mouse (the hover frame), the presses
// frames hold until their button is released, the one drag in progress with
// its drop target, and the open popup. Buttons are numbered 0 left, 1 right,
// 2 middle, 3 and up extra; the extra buttons reach frames as key codes
// 107 + button (FrKey.h). Main event context only.

// Mouse flags of a frame, 0x11 at creation. A hit test with a mask finds
// only frames whose flags hold the whole mask.
enum : uint32_t {
    kFrMouseLeft = 0x1,
    kFrMouseRight = 0x2,
    kFrMouseMiddle = 0x4,
    kFrMouseDropTarget = 0x8,
    kFrMouseHover = 0x10,
    kFrMouseWheel = 0x20,
    kFrMouseAtCreation = 0x11,
};

// The mouse routing's broadcast (its codes to one frame are in FrCodes.h).
enum : uint32_t {
    kFrCodeHoverChanged = 65,     // broadcast: wparam new hover or 0, lparam old hover or 0 when gone
};

// A mouse event as the routing reads it: the event system's record with
// the buttons renumbered. x and y are fractions 0..1 of the window from its
// left and bottom edges, +infinity while the mouse is outside it.
struct FrMouseEvent {
    uint32_t button;
    uint32_t doubleClick;
    float x;
    float y;
    uint32_t buttons;    // held after the event, bit n = button n
    uint32_t modifiers;  // kEvtModAlt | kEvtModCtrl | kEvtModShift
};

// A point is in the receiving frame's coordinates: from its client rect's
// lower-left corner, or -1..1 across the client rect for a frame of style
// 0x40.
struct FrMouseMsg {
    uint32_t button;
    uint32_t doubleClick;  // 0 or 1
    float x;
    float y;
    uint32_t over;         // 1 when the event happened over this frame
    uint32_t pressed;      // the frame's pressed mask after the event
    uint32_t modifiers;
};

struct FrDragMsg {
    float x;
    float y;
    uint32_t type;
    const void* data;
    uintptr_t answer;  // code 40: uint32_t* to the answer word; else the answer's value
    uint32_t modifiers;
    uint32_t doubleClick;
};

// flags = set | (flags & ~clear).
void FrMouseSetFlags(HFrame frame, uint32_t set, uint32_t clear);
uint32_t FrMouseGetFlags(HFrame frame);
// 0 when none.
HFrame FrGetHoverFrame();
// For a frame's presses (code 34): the left button over the frame tells its
// parent notification 8 for a double click, else 7; other buttons nothing.
void FrNotifyParentClick(HFrame frame, const FrMouseMsg* mouse);
// For a frame's presses (code 34): a left press over the frame tells its
// parent notification 6, single and double presses alike.
void FrNotifyParentOnPress(HFrame frame, const FrMouseMsg* mouse);
// The parent hears notification 6: pages and dialogs ask to be closed.
void FrNotifyParentClose(HFrame frame);
// Flags bit 0 makes the drag sticky: it survives the release of its button
// and ends at the button's next press, which is not delivered. With a size
// the data is copied for the drag's life, else the pointer passes as is. A
// drag in progress is cancelled first.
void FrDragBegin(HFrame source, uint32_t button, uint32_t flags, uint32_t type, const void* data, uint32_t size);
// Ends the drag in progress with answer 0; nothing without one.
void FrDragCancel();
int FrIsDragging();
// Locks the cursor while the button is held; motion then arrives as code 43.
void FrMouseCaptureCursor(uint32_t button);
// The open popup (style 0x8), 0 when none.
HFrame FrGetPopup();
