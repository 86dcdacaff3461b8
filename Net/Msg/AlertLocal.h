#pragma once
// The alert window's controls and dialog, shared by its file and its tests.
#include "Array.h"
#include "OsWindow.h"
#include <cstdint>

// Colours as 0xAARRGGBB.
enum : uint32_t {
    kAlertFace = 0xFFECE9D8,       // 236, 233, 216
    kAlertBlack = 0xFF000000,
    kAlertLink = 0xFF003399,       // 0, 51, 153
    kAlertLinkHover = 0xFFFF3300,  // 255, 51, 0
};

// Control state flags.
enum : uint32_t {
    kAlertButton = 0x01,  // has a command
    kAlertDefault = 0x04,
    kAlertHover = 0x08,   // follows the pointer
    kAlertTabStop = 0x10,
    kAlertActive = 0x20,  // drawn with the bold black border
    kAlertPressed = 0x40,
    kAlertFocus = 0x80,
    kAlertUnder = 0x100,  // under the pointer
};

// Text format flags: the low five are OsWindowDrawText's.
enum : uint32_t {
    kAlertTextBold = 0x20,
    kAlertTextUnderline = 0x40,
    kAlertTextMedium = 0x80,
    kAlertTextLarge = 0x100,
};

// One channel of a pixel blended with a colour's channel at alpha a.
inline uint8_t AlertBlend(uint8_t old, uint8_t color, uint32_t alpha) {
    return static_cast<uint8_t>((old * (255 - alpha) + color * alpha + 128) / 255);
}
// A colour with each channel moved by delta, clamped to 0..255.
uint32_t AlertShade(uint32_t color, int32_t delta);
// Blends the rectangle of the image with the colour (clipped to the image).
void AlertFillRect(OsImage* image, const OsRect& rect, uint32_t color);

class AlertDlg;

class AlertCtl {
public:
    AlertCtl(const OsRect& rect, uint32_t flags, int32_t command);
    virtual ~AlertCtl();
    virtual void Draw(AlertDlg* dialog, OsImage* image) = 0;
    virtual bool IsButton() const { return false; }
    void SetText(const char* text);

    char* text = nullptr;  // owned; replaced through MemRealloc
    uint32_t textSize = 0;
    uint32_t flags;
    int32_t command;  // 0: none
    OsRect rect;
    int32_t width;
    int32_t height;
};

class AlertFill : public AlertCtl {
public:
    AlertFill(const OsRect& rect, uint32_t color);
    void Draw(AlertDlg* dialog, OsImage* image) override;
    uint32_t color;
};

class AlertText : public AlertCtl {
public:
    AlertText(const OsRect& rect, uint32_t color, uint32_t format, const char* text);
    void Draw(AlertDlg* dialog, OsImage* image) override;
    uint32_t color;
    uint32_t format;
};

class AlertButton : public AlertCtl {
public:
    AlertButton(int32_t command, const OsRect& rect, uint32_t face, uint32_t textColor, uint32_t extra,
                const char* caption);
    void Draw(AlertDlg* dialog, OsImage* image) override;
    bool IsButton() const override { return true; }
    uint32_t face;
    uint32_t textColor;
};

class AlertLink : public AlertCtl {
public:
    AlertLink(int32_t command, const OsRect& rect, uint32_t color, uint32_t hoverColor, const char* caption);
    void Draw(AlertDlg* dialog, OsImage* image) override;
    uint32_t color;
    uint32_t hoverColor;
};

class AlertDlg {
public:
    // The window of 600 x 200 pixels is made at once; without one (the
    // system refused it) Run returns at once.
    AlertDlg(const char* title, uint32_t addressId);
    ~AlertDlg();
    AlertDlg(const AlertDlg&) = delete;
    AlertDlg& operator=(const AlertDlg&) = delete;

    AlertCtl* Add(AlertCtl* control);  // the dialog owns and deletes it
    // Pumps until a command closed the window or the window is gone.
    void Run();
    // One event of the native window (also for tests).
    void OnEvent(const OsInputRecord& event);
    void RunCommand(int32_t command);
    // Every control drawn into the window's image, which is then shown.
    void Paint();
    OsRect DrawText(OsImage* image, const OsRect& rect, uint32_t format, uint32_t rgb, const char* text);
    void DrawFocus(OsImage* image, const OsRect& rect);

    OsWindow* window = nullptr;
    OsFont* fonts[9] = {};
    Array<AlertCtl*> controls{64};
    bool repaint = true;
    bool done = false;
    uint32_t result = 0;
    uint32_t addressId;
    AlertCtl* hovered = nullptr;

private:
    AlertCtl* ControlAt(int32_t x, int32_t y);
    void MoveFocus(bool forward);
};

// For tests: what opening the link's address does, in place of the shell.
// Null restores the shell.
using AlertLinkProc = void (*)(uint32_t addressId);
void AlertSetLinkProc(AlertLinkProc proc);
