/*
 * Hosts self-drawn controls in a native window. The constructor makes the window and nine fonts,
 * AddControls takes ownership of controls kept in paint order, and Paint lends the back buffer to
 * each control's Draw, which calls back into PixelAt, FillRect and DrawText. HandleInput turns OS
 * input records into focus, default, hover and pressed flags on the controls, and into Command or
 * ControlCommand calls. Each change sets dirty, so the next Idle call redraws once.
 */
#include "DnDlg.h"
#include "EdError.h"
#include "Mem.h"
#include "Str.h"
#include <cstring>

// Three heights times three styles, index = size * 3 + style.
static const int32_t kFontHeights[3] = {-15, -18, -22};

// Fonts are stored three per height as plain, bold, underline, the order FontFor indexes: medium
// bold text uses fonts[1 * 3 + 1] = fonts[4], made with height -18.
DnDlg::DnDlg(const char* title, uint32_t w, uint32_t h, uint32_t systemMenu) : width(w), height(h) {
    OsWindowCreate(this, title, w, h, systemMenu);
    for (uint32_t size = 0; size < 3; ++size) {
        fonts[size * 3 + 0] = OsWindowAddFont(this, kFontHeights[size], 0, 0);
        fonts[size * 3 + 1] = OsWindowAddFont(this, kFontHeights[size], 1, 0);
        fonts[size * 3 + 2] = OsWindowAddFont(this, kFontHeights[size], 0, 1);
    }
    open = true;
}

DnDlg::~DnDlg() { Close(); }

void DnDlg::Close() {
    // The controls are deleted even when the window is already closed; the open flag only keeps
    // OsWindowDestroy from running twice.
    RemoveControls();
    if (open) {
        OsWindowDestroy(this);
        open = false;
    }
}

// Both must hold: the window's handle can be gone while open is still set.
bool DnDlg::IsOpen() const { return open && OsWindowGetHandle(const_cast<DnDlg*>(this)); }

void DnDlg::RedrawIfDirty() {
    if (dirty && open) {
        // Cleared before the redraw, so a change made while the redraw runs waits for the next
        // idle call.
        dirty = false;
        OsWindowRedraw(this);
    }
}

void DnDlg::Paint(uint8_t* bits, uint32_t row) {
    // pixels is set only during this call, so PixelAt, which asserts on it, works only from inside
    // a control's Draw.
    pixels = bits;
    rowWidth = row;
    PaintControls();
    pixels = nullptr;
}

void DnDlg::PaintControls() {
    for (DnCtl* control : controls)
        control->Draw(this);
}

void DnDlg::AddControls(std::initializer_list<DnCtl*> list) {
    for (DnCtl* control : list) {
        ASSERT(control);
        controls.Add(control);
    }
    MoveFocus(0);
    dirty = true;
}

void DnDlg::RemoveControls() {
    while (!controls.Empty())
        delete controls.Pop();
    dirty = true;
}

DnCtl* DnDlg::FindByFlags(uint32_t mask, uint32_t value) {
    for (DnCtl* control : controls) {
        // Returns the first control in paint order whose masked flags equal value, so
        // FindByFlags(x, x) finds one with every bit of x set.
        if ((control->flags & mask) == value)
            return control;
    }
    return nullptr;
}

DnCtl* DnDlg::FindById(uint32_t id) {
    for (DnCtl* control : controls) {
        // Id 0 means no id, so FindById(0) always returns null.
        if (id && control->id == id)
            return control;
    }
    return nullptr;
}

void DnDlg::SetData(uint32_t id, const void* bytes, uint32_t size) {
    DnCtl* control = FindById(id);
    ASSERT(control);
    control->SetData(bytes, size);
    dirty = true;
}

void DnDlg::SetWord(uint32_t id, uint32_t value) { SetData(id, &value, sizeof value); }

void DnDlg::SetText(uint32_t id, const char* text) {
    ASSERT(text);
    SetData(id, text, uint32_t(strlen(text)) + 1);
}

uint8_t* DnDlg::PixelAt(int32_t x, int32_t y, uint32_t* stride) {
    ASSERT(pixels);
    if (stride)
        *stride = rowWidth * 3;
    // Three bytes per pixel: with rowWidth 512, pixel (10, 2) lies at byte (2 * 512 + 10) * 3 =
    // 3102. Callers keep x and y inside the buffer, as FillRect does by clamping.
    return pixels + (size_t(y) * rowWidth + size_t(x)) * 3;
}

uint32_t DnDlg::FontFor(uint32_t textFlags) const {
    uint32_t size = (textFlags & kDnTextLarge) ? 2 : (textFlags & kDnTextMedium) ? 1 : 0;
    uint32_t style = (textFlags & kDnTextUnderline) ? 2 : (textFlags & kDnTextBold) ? 1 : 0;
    return fonts[size * 3 + style];
}

void DnDlg::DrawText(const OsRect& rect, uint32_t color, uint32_t textFlags, const char* text) {
    uint32_t font = FontFor(textFlags);
    OsDrawText draw = {font,
                       {uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color)},
                       rect,
                       textFlags & 0x1F,
                       text,
                       nullptr};
    if (!(textFlags & 0x10)) {
        OsWindowDrawText(this, draw);
        return;
    }
    // Line by line until the text or the rectangle runs out.
    int32_t lineHeight = int32_t(OsWindowGetFontHeight(this, font));
    const char* next = text;
    draw.next = &next;
    // Each pass draws one line, and the OS reports through next where the following line starts.
    // The loop stops when the text runs out, when no further line fits (lineHeight 18, bottom 40:
    // lines at 0 and 18, a third would end at 54), or when next did not advance.
    while (*draw.text && draw.rect.top + lineHeight <= rect.bottom) {
        OsWindowDrawText(this, draw);
        if (next == draw.text)
            break;
        draw.text = next;
        draw.rect.top += lineHeight;
    }
}

void DnDlg::FillRect(const OsRect& r, uint32_t color) {
    // Clamped to the window, so an inverted or fully outside rectangle draws nothing.
    int32_t x0 = r.left < 0 ? 0 : r.left, y0 = r.top < 0 ? 0 : r.top;
    int32_t x1 = r.right > int32_t(width) ? int32_t(width) : r.right;
    int32_t y1 = r.bottom > int32_t(height) ? int32_t(height) : r.bottom;
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* p = PixelAt(x0, y, nullptr);
        for (int32_t x = x0; x < x1; ++x, p += 3) {
            // Written blue, green, red: 0xFF102030 becomes 0x30, 0x20, 0x10.
            p[0] = uint8_t(color);
            p[1] = uint8_t(color >> 8);
            p[2] = uint8_t(color >> 16);
        }
    }
}

DnCtl* DnDlg::ControlAt(int32_t x, int32_t y, uint32_t needFlags) {
    // Searched from the last control, which lies on top. The topmost control under the point
    // decides; if it lacks any of needFlags, the result is null even when a control below would
    // qualify.
    for (uint32_t i = controls.Count(); i-- > 0;) {
        DnCtl* control = controls[i];
        const OsRect& r = control->rect;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return (control->flags & needFlags) == needFlags ? control : nullptr;
    }
    return nullptr;
}

void DnDlg::Click(DnCtl* control) {
    // Fires only when the control under the release is still marked pressed and has an id.
    // Releasing over a different control fires nothing, and all presses are cleared either way.
    if (control && (control->flags & kDnCtlPressed) && control->id)
        ControlCommand(control->id);
    for (DnCtl* each : controls)
        each->flags &= ~kDnCtlPressed;
    dirty = true;
}

void DnDlg::MoveFocus(int direction) {
    int32_t focused = -1;
    for (uint32_t i = 0; i < controls.Count(); ++i) {
        if (controls[i]->flags & kDnCtlFocused)
            focused = int32_t(i);
        controls[i]->flags &= ~(kDnCtlFocused | kDnCtlDefault);
    }
    int32_t count = int32_t(controls.Count());
    DnCtl* next = nullptr;
    if (count) {
        int32_t step = direction < 0 ? -1 : 1;
        // With direction 0 the first candidate is the focused control itself. With no focus the
        // search starts just outside the list, so the first candidate is index 0 going forward or
        // count - 1 going back.
        int32_t start = focused < 0 ? (step > 0 ? -1 : count) : (direction == 0 ? focused - 1 : focused);
        for (int32_t n = 1; n <= count && !next; ++n) {
            // The double modulo wraps negatives: count 4, start 0, step -1 gives ((-1 % 4) + 4) %
            // 4 = 3. At most count candidates are tried, so if nothing is focusable, nothing gets
            // focus.
            int32_t i = ((start + step * n) % count + count) % count;
            if (controls[uint32_t(i)]->flags & kDnCtlFocusable)
                next = controls[uint32_t(i)];
        }
    }
    if (next)
        next->flags |= kDnCtlFocused;
    if (next && (next->flags & kDnCtlDefaultCapable)) {
        next->flags |= kDnCtlDefault;
    } else if (DnCtl* fallback = FindByFlags(kDnCtlTakesDefault, kDnCtlTakesDefault)) {
        fallback->flags |= kDnCtlDefault;
    }
    dirty = true;
}

void DnDlg::HandleInput(const OsInputRecord& record) {
    switch (record.type) {
    case kDnInputCommand:
        if (record.a)
            Command(record.a);
        break;
    case kOsInputKeyDown: {
        if (FindByFlags(kDnCtlPressed, kDnCtlPressed))
            break;  // nothing moves while a control is held down
        uint32_t key = record.a;
        // Keys 20 and 21 press the focused default-capable control, and key 20 alone falls back to
        // the one holding the default marker. The command fires on key up through Click.
        if (key == 20 || key == 21) {
            DnCtl* press = FindByFlags(kDnCtlFocused | kDnCtlDefaultCapable, kDnCtlFocused | kDnCtlDefaultCapable);
            if (!press && key == 20)
                press = FindByFlags(kDnCtlDefault, kDnCtlDefault);
            if (press) {
                press->flags |= kDnCtlPressed;
                dirty = true;
            }
        } else if (key == 22) {
            MoveFocus(OsInputIsShiftDown(kOsKeyShift) ? -1 : 1);
        } else if (key >= 28 && key <= 31) {
            MoveFocus(key == 29 || key == 31 ? -1 : 1);
        }
        break;
    }
    case kOsInputKeyUp:
        if (record.a == 20 || record.a == 21)
            Click(FindByFlags(kDnCtlPressed, kDnCtlPressed));
        break;
    case kOsInputButtonDown:
        // The topmost control under the pointer is pressed whatever its flags.
        if (DnCtl* control = ControlAt(record.x, record.y, 0)) {
            control->flags |= kDnCtlPressed;
            dirty = true;
        }
        break;
    case kOsInputMouseMove: {
        DnCtl* hover = ControlAt(record.x, record.y, kDnCtlHoverable);
        DnCtl* was = FindByFlags(kDnCtlHovered, kDnCtlHovered);
        if (hover != was) {
            if (was)
                was->flags &= ~kDnCtlHovered;
            if (hover)
                hover->flags |= kDnCtlHovered;
            dirty = true;
        }
        if (hover)
            OsWindowSetTimer(this, 500);
        else
            OsWindowKillTimer(this);
        break;
    }
    case kOsInputButtonUp:
        Click(ControlAt(record.x, record.y, 0));
        break;
    case kOsInputTimer:
        if (DnCtl* hover = FindByFlags(kDnCtlHovered, kDnCtlHovered)) {
            // Focus is moved directly, without MoveFocus, so the default marker stays where it
            // was.
            if ((hover->flags & kDnCtlFocusable) && !(hover->flags & kDnCtlFocused)) {
                for (DnCtl* each : controls)
                    each->flags &= ~kDnCtlFocused;
                hover->flags |= kDnCtlFocused;
                dirty = true;
            }
        }
        break;
    }
}
