/*
 * Keeps one record per owner-drawn dialog window in a growable array, found through the owner's
 * osWindowIndex or through the index the window stores in its user-data slot; freed slots are
 * reused through a free list. The window procedure sends paints to Paint, which fills a 24-bit DIB
 * section with the button-face colour, lets the owner draw into it while the memory DC is exposed
 * in the record, and copies it to the screen. Messages that translate into input records go to the
 * owner's Input, and a timer tick ends its timer. OsWindowCreate must come first, fonts must be
 * added before text is drawn, text calls work only inside Paint, and OsWindowDestroy comes last.
 */
#include "OsWindow.h"
#include "Array.h"
#include "EdError.h"
#include "Mem.h"
#include "OsLocale.h"
#include <windows.h>

// Registered once and shared by every dialog window.
static const char kClassName[] = "Brimvale_Dialog_Class";

namespace OsWindowDlg {
// The font handle, plus the magnitude of the height it was asked for; that magnitude is used for
// vertical centring and for the text class.
struct CFont {
    HFONT font;
    uint32_t height;  // magnitude
};

// Plain data: the array moves records with their bytes.
struct CRecord {
    // Made at the record's rounded size and never made again, so the image size is fixed for the
    // window's life.
    HBITMAP bitmap;  // made on the first paint
    // Null when the DIB section could not be made, which makes every paint give up.
    uint8_t* pixels;
    // OsWindowDrawText and OsWindowMeasureText test this field to refuse work outside Paint.
    HDC memory;      // only while the owner paints
    CFont* fonts;
    uint32_t fontCount;
    // Grows in steps of 32 slots.
    uint32_t fontCapacity;
    // Null marks a free slot.
    OsDialogOwner* owner;
    // Rounded up to a multiple of 4, so a 24-bit row is exactly width * 3 bytes; for example,
    // width 4 gives 12-byte rows with no padding.
    uint32_t width;
    uint32_t height;
    // Null before WM_CREATE, after WM_DESTROY, or when creation failed.
    HWND window;
};
}  // namespace OsWindowDlg
using namespace OsWindowDlg;

// Indexed by osWindowIndex. Add can move the records, so a record pointer is taken only after any
// Add has happened.
static Array<CRecord> s_records{5};
// Popped last-in-first-out by OsWindowCreate.
static Array<uint32_t> s_free{64};
// Set by every WM_CREATE and cleared only when that same window is destroyed, so closing the
// newest window leaves no active window even while older ones remain.
static HWND s_active;

// Asserts that the owner is bound and that its slot still names it.
static CRecord* RecordOf(OsDialogOwner* owner) {
    ASSERT(owner && owner->osWindowIndex < s_records.Count());
    CRecord* record = &s_records[owner->osWindowIndex];
    ASSERT(record->owner == owner);
    return record;
}

// The window comparison rejects a stale index, and also the zero that the slot holds before
// WM_CREATE, which would otherwise name record 0.
static CRecord* RecordOfWindow(HWND window) {
    uint32_t index = uint32_t(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (index >= s_records.Count() || s_records[index].window != window)
        return nullptr;
    return &s_records[index];
}

// The memory DC is exposed in the record only between selecting the bitmap and the blit, so the
// owner's text calls draw into the same bits that it writes directly.
static void Paint(CRecord* record, HDC target) {
    HDC memory = CreateCompatibleDC(target);
    if (!memory)
        return;
    if (!record->bitmap) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = LONG(record->width);
        info.bmiHeader.biHeight = -LONG(record->height);  // rows from the top
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        record->bitmap = CreateDIBSection(target, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // When creation fails, pixels stays null and this paint and every later one end below.
        record->pixels = record->bitmap ? static_cast<uint8_t*>(bits) : nullptr;
    }
    if (!record->pixels) {
        DeleteDC(memory);
        return;
    }
    // The width is a multiple of 4, so rows have no padding.
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The fill counts pixels and steps 3 bytes each time; for example, a 100 by 40 image is 4000
    // pixels, or 12000 bytes.
    uint8_t* at = record->pixels;
    for (uint32_t i = 0, n = record->width * record->height; i < n; ++i, at += 3) {
        at[0] = GetBValue(face);
        at[1] = GetGValue(face);
        at[2] = GetRValue(face);
    }
    // The previous object is kept so it can be selected back before the DC is deleted.
    HGDIOBJ old = SelectObject(memory, record->bitmap);
    record->memory = memory;
    record->owner->Paint(record->pixels, record->width);
    // Completes any batched GDI text drawing into the DIB section before the DC is withdrawn and
    // the image is copied.
    GdiFlush();
    record->memory = nullptr;
    // Copies the whole client area, whatever the invalid region was.
    BitBlt(target, 0, 0, int(record->width), int(record->height), memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
}

static LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE: {
        // The window becomes the active one as soon as it receives its creation message.
        s_active = window;
        // lpCreateParams carries the record index that OsWindowCreate passed. Storing it in the
        // user-data slot lets every later message find the record; an index out of range leaves
        // the record unbound.
        uint32_t index = uint32_t(reinterpret_cast<uintptr_t>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams));
        SetWindowLongPtrA(window, GWLP_USERDATA, LONG_PTR(index));
        if (index < s_records.Count())
            s_records[index].window = window;
        return 0;
    }
    case WM_DESTROY:
        if (s_active == window)
            s_active = nullptr;
        // The record stays until OsWindowDestroy; clearing window makes the pump and the timer
        // calls treat the window as gone.
        if (CRecord* record = RecordOfWindow(window))
            record->window = nullptr;
        break;
    case WM_PAINT:
        // Without a record, the message falls through to DefWindowProcA.
        if (CRecord* record = RecordOfWindow(window)) {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            if (dc)
                Paint(record, dc);
            EndPaint(window, &paint);
            return 0;
        }
        break;
    case WM_ACTIVATEAPP:
        // In the background the download must not slow the user's other work.
        SetPriorityClass(GetCurrentProcess(), wparam ? NORMAL_PRIORITY_CLASS : IDLE_PRIORITY_CLASS);
        break;
    case WM_SYSCOMMAND:
        // The low four bits of wParam are used by the system, so they are masked off before the
        // comparison.
        if ((wparam & 0xFFF0) == SC_KEYMENU)
            return 0;  // Alt does not open the system menu
        break;
    case WM_LBUTTONDOWN:
        // Capture lets the button-up still arrive when the pointer is released outside the window;
        // ReleaseCapture is its pair.
        SetCapture(window);
        break;
    case WM_LBUTTONUP:
        ReleaseCapture();
        break;
    }
    // WM_DESTROY has just cleared record->window, so from that point on the lookup fails and
    // messages go straight to DefWindowProcA.
    if (CRecord* record = RecordOfWindow(window)) {
        OsDialogOwner* owner = record->owner;
        OsInputRaw raw = {window, message, wparam, lparam, 0};
        OsInputRecord input;
        if (OsInputTranslate(raw, &input)) {
            if (input.type == kOsInputTimer)
                KillTimer(window, wparam);  // one-shot
            if (owner)
                owner->Input(input);
            return 0;
        }
        if (message == WM_CLOSE)
            return 0;  // the translation destroyed the window
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// Always returns owner, even when the system window could not be made.
OsDialogOwner* OsWindowCreate(OsDialogOwner* owner, const char* title, uint32_t width, uint32_t height,
                              uint32_t systemMenu) {
    ASSERT(owner && title);
    uint32_t index;
    if (!s_free.Empty()) {
        index = s_free.Pop();
    } else {
        index = s_records.Count();
        // The record pointer is taken after Add, because Add may move the array.
        s_records.Add({});
    }
    CRecord* record = &s_records[index];
    *record = {};
    record->owner = owner;
    // For example, 301 becomes 304.
    record->width = (width + 3) & ~3u;
    record->height = (height + 3) & ~3u;
    // The owner is bound before CreateWindowExA, because messages sent during creation after
    // WM_CREATE already reach the owner through the record.
    owner->osWindowIndex = index;

    RECT rect;
    // The client rectangle is centred first, and AdjustWindowRect then grows it outward by the
    // frame and caption. For example, with a 1920-pixel screen and width 400, the client starts at
    // x = 760.
    rect.left = (GetSystemMetrics(SM_CXSCREEN) - LONG(record->width)) / 2;
    rect.top = (GetSystemMetrics(SM_CYSCREEN) - LONG(record->height)) / 2;
    rect.right = rect.left + LONG(record->width);
    rect.bottom = rect.top + LONG(record->height);
    // There is no sizing frame or maximise box, so the window keeps the size of its fixed image.
    DWORD style = WS_VISIBLE | WS_CAPTION | WS_MINIMIZEBOX;
    if (systemMenu)
        style |= WS_SYSMENU;
    AdjustWindowRect(&rect, style, FALSE);

    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DialogProc;
    windowClass.hInstance = instance;
    // Uses the executable's icon resource 1, falling back to the system icon.
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
    if (!windowClass.hIcon)
        windowClass.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_WINLOGO));
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.lpszClassName = kClassName;
    RegisterClassA(&windowClass);  // a second registration fails harmlessly
    // The result is not kept here: WM_CREATE stores the window into the record, and on failure it
    // stays null.
    CreateWindowExA(0, kClassName, title, style, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                    nullptr, nullptr, instance, reinterpret_cast<void*>(uintptr_t(index)));
    return owner;
}

void OsWindowDestroy(OsDialogOwner* owner) {
    CRecord* record = RecordOf(owner);
    ASSERT(!record->memory);  // not from inside Paint
    if (record->bitmap)
        DeleteObject(record->bitmap);
    for (uint32_t i = record->fontCount; i-- > 0;)
        DeleteObject(record->fonts[i].font);
    MemFree(record->fonts);
    HWND window = record->window;
    // DestroyWindow runs DialogProc with WM_DESTROY, which clears record->window and possibly
    // s_active.
    if (window)
        DestroyWindow(window);
    uint32_t index = owner->osWindowIndex;
    // The record is looked up again after the window procedure has run.
    record = &s_records[index];
    *record = {};
    owner->osWindowIndex = ~0u;
    // The index is pushed even when the storage is freed just below, which also drops the free
    // list.
    s_free.Add(index);
    // Only when the freed slot is the array's last one. All slots must then be unbound, and the
    // next OsWindowCreate starts again at index 0.
    if (index + 1 == s_records.Count()) {
        // The last window: give all of the storage back.
        for (const CRecord& other : s_records)
            ASSERT(!other.owner);
        s_records.Free();
        s_free.Free();
    }
}

// Returns 1 only when a window existed and DestroyWindow succeeded.
uint32_t OsWindowClose(OsDialogOwner* owner) {
    CRecord* record = RecordOf(owner);
    return record->window && DestroyWindow(record->window) ? 1 : 0;
}

uint32_t OsWindowPumpMessages(uint32_t wait) {
    bool any = false;
    // Counts only records whose system window still exists.
    for (const CRecord& record : s_records)
        any = any || record.window;
    if (!any)
        return 0;
    MSG msg;
    // PM_NOREMOVE only looks. When nothing waits, Idle runs for every bound owner that still has a
    // window.
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        for (uint32_t i = 0; i < s_records.Count(); ++i) {
            if (s_records[i].owner && s_records[i].window)
                s_records[i].owner->Idle();
        }
        if (!wait)
            return 1;
    }
    // GetMessageA blocks until a message arrives; 0 means WM_QUIT was taken, and -1 means failure.
    if (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    } else {
        // Posts the quit again with its exit code, so that an enclosing GetMessage loop still sees
        // it; this call still returns 1.
        PostQuitMessage(int(msg.wParam));  // the quit belongs to the loop further out
    }
    return 1;
}

void OsWindowSetTimer(OsDialogOwner* owner, uint32_t ms) {
    CRecord* record = RecordOf(owner);
    // Timer id 1 on every window. Setting it again replaces the pending timer, and DialogProc
    // kills it at its first tick.
    if (record->window)
        SetTimer(record->window, 1, ms, nullptr);
}

void OsWindowKillTimer(OsDialogOwner* owner) {
    CRecord* record = RecordOf(owner);
    if (record->window)
        KillTimer(record->window, 1);
}

// Paints synchronously through the window DC. ValidateRect then drops any pending WM_PAINT, so the
// same image is not painted twice.
uint32_t OsWindowRedraw(OsDialogOwner* owner) {
    CRecord* record = RecordOf(owner);
    if (!record->window)
        return 0;
    HWND window = record->window;
    HDC dc = GetDC(window);
    if (!dc)
        return 0;
    Paint(record, dc);
    ReleaseDC(window, dc);
    ValidateRect(window, nullptr);
    return 1;
}

uint32_t OsWindowAddFont(OsDialogOwner* owner, int32_t height, uint32_t bold, uint32_t underline) {
    CRecord* record = RecordOf(owner);
    // For example, -12 and 12 both give 12.
    uint32_t magnitude = height < 0 ? uint32_t(-height) : uint32_t(height);
    // Heights under 21 pixels request the named dialog face; larger ones pass no face and let the
    // font mapper choose by family and pitch.
    HFONT font = CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, underline ? TRUE : FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             VARIABLE_PITCH | FF_SWISS, magnitude < 21 ? "MS Shell Dlg" : nullptr);
    // The stock font is recorded with the requested magnitude all the same.
    if (!font)
        font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    if (record->fontCount == record->fontCapacity) {
        record->fontCapacity += 32;
        // Grows 32 entries at a time; the first call reallocates from null.
        record->fonts = static_cast<CFont*>(
            MemRealloc(record->fonts, record->fontCapacity * sizeof(CFont), 0, __FILE__, __LINE__));
    }
    record->fonts[record->fontCount] = {font, magnitude};
    // The index is the list position. Fonts are removed only by OsWindowDestroy, so indexes stay
    // valid until then.
    return record->fontCount++;
}

uint32_t OsWindowGetFontHeight(OsDialogOwner* owner, uint32_t font) {
    CRecord* record = RecordOf(owner);
    ASSERT(font < record->fontCount);
    return record->fonts[font].height;
}

uint32_t OsWindowTextClass(OsDialogOwner* owner, uint32_t font) {
    if (!OsGetCodePageIndex() || !OsGetUserLanguage())
        return 0;
    uint32_t height = OsWindowGetFontHeight(owner, font);
    // For example, height 14 gives class 2.
    return height <= 11 ? 1 : height <= 17 ? 2 : 3;
}

// Scripts without spaces between words may be cut anywhere.
static bool CutsAnywhere() {
    // Pairs of code-page index and user language; both must match one row.
    static const uint32_t kLocales[][2] = {{5, 8}, {2, 1}, {3, 6}, {4, 7}};
    uint32_t page = OsGetCodePageIndex(), language = OsGetUserLanguage();
    for (const auto& locale : kLocales) {
        if (locale[0] == page && locale[1] == language)
            return true;
    }
    return false;
}

// Steps through whole characters with CharNextA so that a multi-byte character is never split.
// Unless anywhere is set, it then backs up to a space. For "ab cd ef" and fit 4, the walk stops at
// offset 4 and backs up to the space at offset 2, returning 2 ("ab"); with fit 5, it stops on the
// space at offset 5 and returns 5.
uint32_t OsWindowWrapLength(const char* text, uint32_t fit, uint32_t anywhere) {
    ASSERT(text);
    // Whole characters only: step with CharNextA up to the fit.
    const char* cut = text;
    while (cut < text + fit) {
        const char* step = CharNextA(cut);
        // step == cut happens at the terminator, which ends the walk.
        if (step > text + fit || step == cut)
            break;
        cut = step;
    }
    if (!anywhere) {
        const char* space = cut;
        while (space > text && *space != ' ')
            --space;
        // A space at offset 0 is never used as the cut; without a usable space, the cut stays at
        // the fit.
        if (space > text)
            cut = space;
    }
    if (cut == text && *text)
        cut = CharNextA(text);  // at least one character
    return uint32_t(cut - text);
}

void OsWindowDrawText(OsDialogOwner* owner, const OsDrawText& draw) {
    CRecord* record = RecordOf(owner);
    ASSERT(draw.text);
    // next is first set to text, so a caller that gets no drawing (outside Paint or with a bad
    // font) sees no progress.
    if (draw.next)
        *draw.next = draw.text;
    if (!record->memory || draw.font >= record->fontCount)
        return;
    HDC dc = record->memory;
    const CFont& font = record->fonts[draw.font];
    HGDIOBJ old = SelectObject(dc, font.font);
    const char* end = draw.text;
    while (*end && *end != '\n')
        ++end;
    int length = int(end - draw.text);
    const OsRect& r = draw.rect;
    if ((draw.flags & kOsDrawWrap) && length > 0) {
        SIZE size;
        int fit = 0;
        // fit receives how much of the line fits the rectangle's width; the line is cut only when
        // that is less than the whole line.
        GetTextExtentExPointA(dc, draw.text, length, r.right - r.left, &fit, nullptr, &size);
        if (fit < length)
            length = int(OsWindowWrapLength(draw.text, uint32_t(fit), CutsAnywhere() ? 1 : 0));
    }
    UINT align = TA_LEFT;
    int x = r.left;
    if (draw.flags & kOsDrawRight) {
        x = r.right;
        align = TA_RIGHT;
    } else if (draw.flags & kOsDrawCentre) {
        x = (r.left + r.right) / 2;
        align = TA_CENTER;
    }
    int y = r.top;
    if (draw.flags & kOsDrawBottom) {
        y = r.bottom;
        align |= TA_BOTTOM;
    } else if (draw.flags & kOsDrawMiddle) {
        // Centres by the font's requested height, not by the measured text: a 40-pixel rectangle
        // and height 12 give y = top + 14. A font taller than the rectangle stays at the top.
        int rectHeight = r.bottom - r.top;
        if (int(font.height) <= rectHeight)
            y = r.top + (rectHeight - int(font.height)) / 2;
        align |= TA_TOP;
    } else {
        align |= TA_TOP;
    }
    SetTextAlign(dc, align);
    SetTextColor(dc, RGB(draw.color[0], draw.color[1], draw.color[2]));
    SetBkMode(dc, TRANSPARENT);
    RECT clip = {r.left, r.top, r.right, r.bottom};
    // ETO_CLIPPED clips unwrapped text to the rectangle; wrapped text is drawn without that flag.
    ExtTextOutA(dc, x, y, (draw.flags & kOsDrawWrap) ? 0 : ETO_CLIPPED, &clip, draw.text, UINT(length), nullptr);
    SelectObject(dc, old);
    if (draw.next) {
        // Skips the spaces after the cut and a single line feed, so a caller can draw successive
        // lines. For "ab cd\nx" cut at 2, next points at "cd\nx"; at the end of the text it points
        // at the terminator.
        const char* next = draw.text + length;
        while (*next == ' ')
            ++next;
        if (*next == '\n')
            ++next;
        *draw.next = next;
    }
}

uint32_t OsWindowMeasureText(OsDialogOwner* owner, uint32_t font, const char* text) {
    CRecord* record = RecordOf(owner);
    ASSERT(text);
    if (!record->memory || font >= record->fontCount)
        return 0;
    HGDIOBJ old = SelectObject(record->memory, record->fonts[font].font);
    SIZE size = {};
    int fit = 0;
    // Measures the whole string, not stopping at a line feed; size.cx is the full extent, whatever
    // fit receives.
    GetTextExtentExPointA(record->memory, text, int(strlen(text)), int(record->width), &fit, nullptr, &size);
    SelectObject(record->memory, old);
    return uint32_t(size.cx);
}

void* OsWindowGetActive() { return s_active; }

void* OsWindowGetHandle(OsDialogOwner* owner) { return RecordOf(owner)->window; }

// Keeps the window on the screen where it can. With a 1920-pixel screen and a 2000-pixel window, x
// goes from -40 to 0 and then to -80, because the right-edge adjustment comes last.
void OsCenterWindow(void* handle) {
    HWND window = static_cast<HWND>(handle);
    RECT rect;
    if (!window || !GetWindowRect(window, &rect))
        return;
    int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    int x = (screenWidth - width) / 2, y = (screenHeight - height) / 2;
    x = x < 0 ? 0 : x;
    y = y < 0 ? 0 : y;
    if (x + width > screenWidth)
        x = screenWidth - width;
    if (y + height > screenHeight)
        y = screenHeight - height;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void OsWindowRestore(void* handle) {
    // IsWindow makes a destroyed handle a no-op.
    if (handle && IsWindow(static_cast<HWND>(handle)))
        ShowWindow(static_cast<HWND>(handle), SW_RESTORE);
}
