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

// ---- Owner-drawn dialog windows ----
// The windows of the download, installer and error screens: the whole
// client area is a 24-bit image that the owner paints on every paint, with
// text drawn through the system on top. Everything here runs on the thread
// that made the windows; nothing is locked.

struct OsInputRecord;

// The object behind one dialog window. The base operations do nothing.
class OsDialogOwner {
public:
    // The message loop found no message waiting.
    virtual void Idle() {}
    // Every window message that translates into an input record; a tick of
    // the window's timer arrives as kOsInputTimer.
    virtual void Input(const OsInputRecord& record) {}
    // Draw the image: pixels in blue, green, red order, rows from the top,
    // rowWidth pixels apart (the window width, a multiple of 4). Text is
    // drawn with OsWindowDrawText from here only.
    virtual void Paint(uint8_t* pixels, uint32_t rowWidth) {}

    uint32_t osWindowIndex = ~0u;  // set by OsWindowCreate

protected:
    ~OsDialogOwner() = default;
};

// Width and height are rounded up to multiples of 4 and become the client
// size. The window is centred and visible; a failure leaves it without a
// system window (OsWindowPumpMessages then returns 0) and is not reported.
OsDialogOwner* OsWindowCreate(OsDialogOwner* owner, const char* title, uint32_t width, uint32_t height,
                              uint32_t systemMenu);
// Releases the image, the fonts and the window, and unbinds the owner.
void OsWindowDestroy(OsDialogOwner* owner);
// Destroys the system window only; the record stays until OsWindowDestroy.
uint32_t OsWindowClose(OsDialogOwner* owner);
// 0 when no dialog window exists. Otherwise runs the owners' Idle when no
// message waits (returning 1 at once unless wait is set), then dispatches
// one message (waiting for it) and returns 1.
uint32_t OsWindowPumpMessages(uint32_t wait);
void OsWindowSetTimer(OsDialogOwner* owner, uint32_t ms);
void OsWindowKillTimer(OsDialogOwner* owner);
// Paints at once when the window exists; 0 when it does not.
uint32_t OsWindowRedraw(OsDialogOwner* owner);
// Height as for a system font (negative: character height). Returns the
// font's index in the window's list.
uint32_t OsWindowAddFont(OsDialogOwner* owner, int32_t height, uint32_t bold, uint32_t underline);
uint32_t OsWindowGetFontHeight(OsDialogOwner* owner, uint32_t font);  // the height's magnitude
// 0 outside a far-eastern or known locale; else 1 up to 11 pixels, 2 to 17,
// 3 above.
uint32_t OsWindowTextClass(OsDialogOwner* owner, uint32_t font);

enum : uint32_t {
    kOsDrawCentre = 0x01,
    kOsDrawRight = 0x02,
    kOsDrawMiddle = 0x04,  // centred by the font's height
    kOsDrawBottom = 0x08,
    kOsDrawWrap = 0x10,    // cut the line to the rectangle's width
};
struct OsDrawText {
    uint32_t font;
    uint8_t color[3];  // red, green, blue
    OsRect rect;
    uint32_t flags;
    const char* text;
    const char** next;  // null, or receives where the next line starts
};
// One line (up to the first line feed) in the rectangle; during Paint only,
// and nothing with a font index out of range.
void OsWindowDrawText(OsDialogOwner* owner, const OsDrawText& draw);
uint32_t OsWindowMeasureText(OsDialogOwner* owner, uint32_t font, const char* text);  // 0 outside Paint
// Where a wrapped line ends when fit bytes of it fit: at the last space
// before that, unless the locale's script may break anywhere; at least one
// character.
uint32_t OsWindowWrapLength(const char* text, uint32_t fit, uint32_t anywhere);
void* OsWindowGetActive();  // the last dialog window made, while it exists
void* OsWindowGetHandle(OsDialogOwner* owner);
void OsCenterWindow(void* window);
void OsWindowRestore(void* window);
