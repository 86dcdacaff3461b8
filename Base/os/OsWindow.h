#pragma once
#include "OsInput.h"
#include <cstdint>

// Small native windows that draw themselves into a 24-bit image and run
// their own message loop, for the windows shown before (or without) the
// game's user interface. A window belongs to the thread that made it.

struct OsWindow;
struct OsFont;

// The window's image: 3 bytes a pixel in blue, green, red order, rows from
// the top, each row stride bytes apart.
struct OsImage {
    int32_t width;
    int32_t height;
    int32_t stride;
    uint8_t* bits;
};

// Events handed to the window's procedure: the input record types of the
// game window (13 key down, 14 key up, 16 pointer down, 18 pointer move,
// 19 pointer up; x, y in client pixels, a = key code) and 27, the window's
// timer. For keys, c holds the modifier mask (bit 0 Alt, 1 Ctrl, 2 Shift).
enum : uint32_t { kOsWindowTimer = 27 };
using OsWindowProc = void (*)(void* user, const OsInputRecord& event);

// A visible, centred, fixed-size window of that client size; null when the
// system refuses it. Closing it from its system menu destroys it.
OsWindow* OsWindowCreate(const wchar_t* title, int32_t width, int32_t height, OsWindowProc proc, void* user);
void OsWindowDestroy(OsWindow* window);  // null is ignored
// Dispatches one message of the thread's queue, waiting for one when none
// is there. False once the window is gone.
bool OsWindowPumpOne(OsWindow* window);
bool OsWindowExists(OsWindow* window);
// The image, sized to the client area (made again when that changed).
OsImage* OsWindowGetImage(OsWindow* window);
// Puts the image on the screen now.
void OsWindowShowImage(OsWindow* window);
// One event 27 after ms milliseconds (a later call restarts it).
void OsWindowStartTimer(OsWindow* window, uint32_t ms);
// The system window as an opaque value.
void* OsWindowGetHandle(OsWindow* window);
// Minimises any top-level window given as an opaque value (null ignored).
void OsWindowMinimize(void* window);

// Height in pixels (negative: character height), weight 400 regular or 700
// bold. Null when the system has no such font.
OsFont* OsFontCreate(int32_t height, int32_t weight, bool underline);
void OsFontDelete(OsFont* font);  // null is ignored

enum : uint32_t {
    kOsTextCentre = 0x01,
    kOsTextRight = 0x02,
    kOsTextMiddle = 0x04,
    kOsTextBottom = 0x08,
    kOsTextWrap = 0x10,
};
struct OsRect {
    int32_t left, top, right, bottom;
};
// Draws narrow text in the window's image within the rectangle, in the
// colour (0xRRGGBB). Wrapped text runs in lines from the rectangle's top and
// stops at its bottom. Returns the extent the text covers.
OsRect OsWindowDrawText(OsWindow* window, OsFont* font, const OsRect& rect, uint32_t format, uint32_t rgb,
                        const char* text);
// A dotted rectangle (the keyboard-focus mark) in the image.
void OsWindowDrawFocus(OsWindow* window, const OsRect& rect);
