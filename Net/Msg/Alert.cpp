/*
 * Builds a small stand-alone alert window from a list of owned controls (a background fill, texts,
 * a link and buttons) and runs it until it closes. AlertDlg makes the window and nine fonts, Add
 * takes each control, and Run repaints whenever repaint is set and then pumps one native event.
 * OnEvent turns each event into flag bits on the controls (pressed, focus, active, under) and sets
 * repaint. Releasing a pressed control runs its command. Command 1 opens the address and leaves
 * the dialog open, while 2 and 3 set result, destroy the window and so end Run.
 */
#include "Alert.h"
#include "AlertLocal.h"
#include "ConstText.h"
#include "GrDevice.h"
#include "Mem.h"
#include "OsStr.h"
#include "Str.h"
#include "Url.h"

static void OpenLink(uint32_t addressId) {
    UrlOpen(addressId);
}

// Shared by every dialog; RunCommand calls it for command 1, and AlertSetLinkProc swaps it.
static AlertLinkProc s_linkProc = OpenLink;

void AlertSetLinkProc(AlertLinkProc proc) {
    s_linkProc = proc ? proc : OpenLink;
}

// The alpha byte is kept and the three low bytes move by delta. For example, kAlertFace 0xFFECE9D8
// with -64 gives 0xFFACA998 (236, 233 and 216 each less 64), and with +64 every channel clamps to
// 0xFF.
uint32_t AlertShade(uint32_t color, int32_t delta) {
    uint32_t shaded = color & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        int32_t channel = static_cast<int32_t>((color >> shift) & 0xff) + delta;
        channel = channel < 0 ? 0 : channel > 255 ? 255 : channel;
        shaded |= static_cast<uint32_t>(channel) << shift;
    }
    return shaded;
}

// The rectangle is clipped to the image, and an empty or inverted result draws nothing. Pixels are
// three bytes in blue, green, red order, with rows stride bytes apart. With alpha 255 AlertBlend
// returns the colour exactly: (c * 255 + 128) / 255 = c.
void AlertFillRect(OsImage* image, const OsRect& rect, uint32_t color) {
    ASSERT(image);
    int32_t left = rect.left < 0 ? 0 : rect.left;
    int32_t top = rect.top < 0 ? 0 : rect.top;
    int32_t right = rect.right > image->width ? image->width : rect.right;
    int32_t bottom = rect.bottom > image->height ? image->height : rect.bottom;
    uint32_t alpha = color >> 24;
    uint8_t blue = color & 0xff, green = (color >> 8) & 0xff, red = (color >> 16) & 0xff;
    for (int32_t y = top; y < bottom; ++y) {
        uint8_t* pixel = image->bits + y * image->stride + left * 3;
        for (int32_t x = left; x < right; ++x, pixel += 3) {
            pixel[0] = AlertBlend(pixel[0], blue, alpha);
            pixel[1] = AlertBlend(pixel[1], green, alpha);
            pixel[2] = AlertBlend(pixel[2], red, alpha);
        }
    }
}

AlertCtl::AlertCtl(const OsRect& r, uint32_t f, int32_t c)
    : flags(f), command(c), rect(r), width(r.right - r.left), height(r.bottom - r.top) {}

AlertCtl::~AlertCtl() {
    MemFree(text);
}

// textSize counts the terminator: "abc" gives 4.
void AlertCtl::SetText(const char* source) {
    uint32_t size = StrLenA(source) + 1;
    text = static_cast<char*>(MemRealloc(text, size, 0, __FILE__, __LINE__));
    MemCopy(text, source, size);
    textSize = size;
}

AlertFill::AlertFill(const OsRect& r, uint32_t c) : AlertCtl(r, 0, 0), color(c) {}

void AlertFill::Draw(AlertDlg*, OsImage* image) {
    AlertFillRect(image, rect, color);
}

// Flags 0 and command 0: the text never takes focus, tracks the pointer or runs anything.
AlertText::AlertText(const OsRect& r, uint32_t c, uint32_t f, const char* t) : AlertCtl(r, 0, 0), color(c), format(f) {
    SetText(t);
}

void AlertText::Draw(AlertDlg* dialog, OsImage* image) {
    dialog->DrawText(image, rect, format, color, text);
}

// extra is ORed in, so passing kAlertDefault lets Add mark the button active.
AlertButton::AlertButton(int32_t c, const OsRect& r, uint32_t f, uint32_t t, uint32_t extra, const char* caption)
    : AlertCtl(r, extra | kAlertButton | kAlertHover | kAlertTabStop, c), face(f), textColor(t) {
    SetText(caption);
}

// The active button gets a one-pixel black frame and its face is inset inside it. The bevel is
// light at the top and left and dark at the bottom and right, and pressing darkens the top and
// left too. Unpressed gives widths 1 and 2; pressed and inactive gives 2 and 2; pressed and active
// gives 1 and 1.
void AlertButton::Draw(AlertDlg* dialog, OsImage* image) {
    bool active = flags & kAlertActive;
    bool pressed = flags & kAlertPressed;
    OsRect box = rect;
    if (active) {
        AlertFillRect(image, rect, kAlertBlack);
        box = {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    }
    AlertFillRect(image, box, face);
    uint32_t topLeft = AlertShade(face, pressed ? -64 : 64);
    uint32_t bottomRight = AlertShade(face, -64);
    int32_t lightWidth = pressed && !active ? 2 : 1;
    int32_t darkWidth = pressed && active ? 1 : 2;
    AlertFillRect(image, {box.left, box.top, box.right, box.top + lightWidth}, topLeft);
    AlertFillRect(image, {box.left, box.top, box.left + lightWidth, box.bottom}, topLeft);
    AlertFillRect(image, {box.left, box.bottom - darkWidth, box.right, box.bottom}, bottomRight);
    AlertFillRect(image, {box.right - darkWidth, box.top, box.right, box.bottom}, bottomRight);
    dialog->DrawText(image, rect, kOsTextCentre | kOsTextMiddle, textColor, text);
    // The focus box is inset by 4, so it is drawn only when both sides exceed 8.
    if ((flags & kAlertFocus) && width > 8 && height > 8)
        dialog->DrawFocus(image, {rect.left + 4, rect.top + 4, rect.right - 4, rect.bottom - 4});
}

AlertLink::AlertLink(int32_t c, const OsRect& r, uint32_t color_, uint32_t hover, const char* caption)
    : AlertCtl(r, kAlertButton | kAlertHover | kAlertTabStop, c), color(color_), hoverColor(hover) {
    SetText(caption);
}

// The focus box wraps the text extent that DrawText returns, widened by one pixel on each side,
// rather than the whole rect.
void AlertLink::Draw(AlertDlg* dialog, OsImage* image) {
    OsRect extent = dialog->DrawText(image, rect, kAlertTextUnderline, (flags & kAlertUnder) ? hoverColor : color,
                                     text);
    if (flags & kAlertFocus)
        dialog->DrawFocus(image, {extent.left - 1, extent.top, extent.right + 1, extent.bottom});
}

// user is the dialog given to OsWindowCreate, so the dialog must outlive the window's events.
static void OnWindowEvent(void* user, const OsInputRecord& event) {
    static_cast<AlertDlg*>(user)->OnEvent(event);
}

// Fonts are indexed as size * 3 + style: style 0 is weight 400, 1 is weight 700 and 2 is
// underlined, each at 15, 18 and 22 pixels. A null title becomes an empty one.
AlertDlg::AlertDlg(const char* title, uint32_t id) : addressId(id) {
    static const int32_t kHeights[3] = {15, 18, 22};
    for (int size = 0; size < 3; ++size) {
        fonts[size * 3 + 0] = OsFontCreate(-kHeights[size], 400, false);
        fonts[size * 3 + 1] = OsFontCreate(-kHeights[size], 700, false);
        fonts[size * 3 + 2] = OsFontCreate(-kHeights[size], 400, true);
    }
    wchar_t wide[256];
    OsAnsiToWide(wide, title ? title : "", 256);
    window = OsWindowCreate(wide, 600, 200, OnWindowEvent, this);
}

AlertDlg::~AlertDlg() {
    OsWindowDestroy(window);
    for (AlertCtl* control : controls)
        delete control;
    for (OsFont* font : fonts)
        OsFontDelete(font);
}

AlertCtl* AlertDlg::Add(AlertCtl* control) {
    // The default button starts as the active one, so that Enter presses
    // it before anything has the focus.
    if (control->flags & kAlertDefault)
        control->flags |= kAlertActive;
    controls.Add(control);
    repaint = true;
    return control;
}

// Large wins over medium, and bold over underline. For example, kAlertTextUnderline alone picks
// fonts[2], the 15-pixel underlined font. Only the low five format bits and the RGB part of the
// colour are passed on.
OsRect AlertDlg::DrawText(OsImage*, const OsRect& rect, uint32_t format, uint32_t rgb, const char* text) {
    uint32_t size = (format & kAlertTextLarge) ? 2 : (format & kAlertTextMedium) ? 1 : 0;
    uint32_t style = (format & kAlertTextBold) ? 1 : (format & kAlertTextUnderline) ? 2 : 0;
    return OsWindowDrawText(window, fonts[size * 3 + style], rect, format & 0x1f, rgb & 0xffffff, text);
}

void AlertDlg::DrawFocus(OsImage*, const OsRect& rect) {
    OsWindowDrawFocus(window, rect);
}

// Controls are drawn in the order they were added, so the fill added first lies under the rest.
void AlertDlg::Paint() {
    if (!OsWindowExists(window))
        return;
    OsImage* image = OsWindowGetImage(window);
    if (!image->bits)
        return;
    for (AlertCtl* control : controls)
        control->Draw(this, image);
    OsWindowShowImage(window);
}

void AlertDlg::Run() {
    while (OsWindowExists(window) && !done) {
        if (repaint) {
            repaint = false;
            Paint();
        }
        if (!OsWindowPumpOne(window))
            break;
    }
}

// The search runs from the last control to the first, so the one drawn on top wins; right and
// bottom edges are excluded.
AlertCtl* AlertDlg::ControlAt(int32_t x, int32_t y) {
    for (uint32_t i = controls.Count(); i-- > 0;) {
        const OsRect& r = controls[i]->rect;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return controls[i];
    }
    return nullptr;
}

// current is the last focused index, or count when nothing has focus. Steps run from 1 to count,
// so the search wraps all the way round and checks current itself last. For example, with 4
// controls and focus at 3, moving forward tries index 0 first.
void AlertDlg::MoveFocus(bool forward) {
    uint32_t count = controls.Count();
    uint32_t current = count;
    for (uint32_t i = 0; i < count; ++i)
        if (controls[i]->flags & kAlertFocus)
            current = i;
    AlertCtl* next = nullptr;
    for (uint32_t step = 1; step <= count && !next; ++step) {
        // Without a focus, forward starts at the first control and back at
        // the last.
        uint32_t start = current == count ? (forward ? count - 1 : 0) : current;
        uint32_t index = forward ? (start + step) % count : (start + count - step) % count;
        if (controls[index]->flags & kAlertTabStop)
            next = controls[index];
    }
    if (!next)
        return;
    // Only the new focus keeps a focus mark. A focused button becomes active; otherwise the
    // default button is marked active again.
    for (AlertCtl* control : controls)
        control->flags &= ~(kAlertFocus | kAlertActive);
    next->flags |= kAlertFocus;
    if (next->IsButton()) {
        next->flags |= kAlertActive;
    } else {
        for (AlertCtl* control : controls)
            if (control->flags & kAlertDefault)
                control->flags |= kAlertActive;
    }
}

// Keys 20 and 21 press the focused button, and key 20 also falls back to the active control. Key
// 22 moves forward unless bit 4 of event.c is set, keys 28 and 30 move forward, and 29 and 31 move
// back. No key moves the focus while any control is pressed.
void AlertDlg::OnEvent(const OsInputRecord& event) {
    bool anyPressed = false;
    for (AlertCtl* control : controls)
        anyPressed |= (control->flags & kAlertPressed) != 0;
    switch (event.type) {
    case kOsInputKeyDown:
        if (event.a == 20 || event.a == 21) {
            AlertCtl* target = nullptr;
            for (AlertCtl* control : controls)
                if ((control->flags & (kAlertFocus | kAlertButton)) == (kAlertFocus | kAlertButton))
                    target = control;
            if (!target && event.a == 20)
                for (AlertCtl* control : controls)
                    if (control->flags & kAlertActive)
                        target = control;
            if (target)
                target->flags |= kAlertPressed;
        } else if (!anyPressed && (event.a == 22 || (event.a >= 28 && event.a <= 31))) {
            bool shift = (event.c & 4) != 0;
            MoveFocus(event.a == 22 ? !shift : (event.a == 28 || event.a == 30));
        }
        break;
    case kOsInputKeyUp:
        // Every press is cleared, and the last pressed control's command runs.
        if (event.a == 20 || event.a == 21) {
            AlertCtl* clicked = nullptr;
            for (AlertCtl* control : controls) {
                if (control->flags & kAlertPressed)
                    clicked = control;
                control->flags &= ~kAlertPressed;
            }
            if (clicked && clicked->command)
                RunCommand(clicked->command);
        }
        break;
    case kOsInputButtonDown:
        if (AlertCtl* control = ControlAt(event.x, event.y))
            control->flags |= kAlertPressed;
        break;
    // A click needs the release over the same pressed control, so dragging off it cancels; every
    // press is cleared either way.
    case kOsInputButtonUp: {
        AlertCtl* control = ControlAt(event.x, event.y);
        bool click = control && (control->flags & kAlertPressed) && control->command;
        for (AlertCtl* each : controls)
            each->flags &= ~kAlertPressed;
        if (click)
            RunCommand(control->command);
        break;
    }
    // Only kAlertHover controls track the pointer. A change moves the under flag and starts a 500
    // timer, and when that timer fires the hovered control takes the focus.
    case kOsInputMouseMove: {
        AlertCtl* control = ControlAt(event.x, event.y);
        if (control && !(control->flags & kAlertHover))
            control = nullptr;
        if (control != hovered) {
            if (hovered)
                hovered->flags &= ~kAlertUnder;
            if (control)
                control->flags |= kAlertUnder;
            hovered = control;
            // After command 2 or 3 the window is null, so no timer is started.
            if (window)
                OsWindowStartTimer(window, 500);
        }
        break;
    }
    case kOsWindowTimer:
        if (hovered) {
            for (AlertCtl* control : controls)
                control->flags &= ~kAlertFocus;
            hovered->flags |= kAlertFocus;
        }
        break;
    default:
        // Other events leave repaint unset.
        return;
    }
    repaint = true;
}

// Unknown commands only set repaint.
void AlertDlg::RunCommand(int32_t command) {
    switch (command) {
    case 1:
        // The browser comes up behind a full-screen game window otherwise.
        if (GrDeviceExists())
            OsWindowMinimize(GrDeviceGetWindow(nullptr));
        s_linkProc(addressId);  // the alert stays open
        break;
    case 2:
    case 3:
        // Command 2 gives result 1 and command 3 gives 0. Nulling window ends Run's loop, and the
        // destructor's OsWindowDestroy then receives null.
        result = command == 2 ? 1 : 0;
        done = true;
        OsWindowDestroy(window);
        window = nullptr;
        break;
    }
    repaint = true;
}

// The same size as the window made in AlertDlg's constructor.
static const OsRect kWhole = {0, 0, 600, 200};

// The link shows the address text built from addressId and opens it through command 1. The single
// default button is command 2. The dialog deletes every control when it leaves scope.
void AlertShow(const char* message, uint32_t addressId) {
    ASSERT(message);
    AlertDlg dialog(ConstTxtEmbGet(52), addressId);
    char address[512];
    UrlBuild(addressId, sizeof(address), address);
    dialog.Add(new AlertFill(kWhole, kAlertFace));
    dialog.Add(new AlertText({16, 16, 584, 128}, kAlertBlack, kOsTextWrap, message));
    dialog.Add(new AlertLink(1, {16, 128, 584, 144}, kAlertLink, kAlertLinkHover, address));
    dialog.Add(new AlertButton(2, {262, 167, 338, 190}, kAlertFace, kAlertBlack, kAlertDefault, ConstTxtEmbGet(55)));
    dialog.Run();
}

// result starts at 0, so closing the window without a button returns 0. The link lies between the
// two texts.
uint32_t AlertAsk(const char* message, const char* second, uint32_t addressId) {
    ASSERT(message && second);
    AlertDlg dialog(ConstTxtEmbGet(52), addressId);
    char address[512];
    UrlBuild(addressId, sizeof(address), address);
    dialog.Add(new AlertFill(kWhole, kAlertFace));
    dialog.Add(new AlertText({16, 16, 584, 96}, kAlertBlack, kOsTextWrap, message));
    dialog.Add(new AlertText({16, 128, 584, 144}, kAlertBlack, kOsTextWrap, second));
    dialog.Add(new AlertLink(1, {16, 96, 584, 128}, kAlertLink, kAlertLinkHover, address));
    dialog.Add(new AlertButton(2, {220, 167, 296, 190}, kAlertFace, kAlertBlack, kAlertDefault, ConstTxtEmbGet(53)));
    dialog.Add(new AlertButton(3, {304, 167, 380, 190}, kAlertFace, kAlertBlack, 2, ConstTxtEmbGet(54)));
    dialog.Run();
    return dialog.result;
}
