/*
 * Gives the executive one top-level window with a 24-bit off-screen image to draw into, and passes
 * its key, left-button, mouse-move and timer messages to a callback as OsInputRecord events.
 * OsWindowCreate links the OsWindow to the system window through the window's user data, which
 * WindowProc reads on every message and clears at WM_NCDESTROY. Drawing goes into the memory
 * context holding the image's bitmap; OsWindowShowImage and WM_PAINT copy it to the screen. The
 * caller drives messages with OsWindowPumpOne and frees everything with OsWindowDestroy.
 */
#include "OsWindow.h"
#include "EdError.h"
#include "Mem.h"
#include <windows.h>

static const wchar_t kClassName[] = L"VtNativeWindow";

struct OsWindow {
    HWND window;  // null once the system destroyed it
    OsWindowProc proc;
    void* user;
    HDC memory;   // holds the image's bitmap while it exists
    HBITMAP bitmap;
    HGDIOBJ oldBitmap;
    OsImage image;
};

struct OsFont {
    HFONT font;
};

// Alt gives bit 1, Ctrl bit 2, Shift bit 4; GetKeyState is negative while the key is down as of
// the message being handled.
static uint32_t Modifiers() {
    uint32_t mask = 0;
    if (GetKeyState(VK_MENU) < 0)
        mask |= 1;
    if (GetKeyState(VK_CONTROL) < 0)
        mask |= 2;
    if (GetKeyState(VK_SHIFT) < 0)
        mask |= 4;
    return mask;
}

static void Deliver(OsWindow* self, uint32_t type, LPARAM lparam, uint32_t key) {
    OsInputRecord event = {};
    event.type = type;
    // The casts sign-extend the packed coordinates, so a point left of or above the client area,
    // which arrives under mouse capture, comes out negative. Key events pass 0 and get 0, 0.
    event.x = static_cast<int16_t>(LOWORD(lparam));
    event.y = static_cast<int16_t>(HIWORD(lparam));
    event.a = key;
    event.c = Modifiers();
    self->proc(self->user, event);
}

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The OsWindow pointer given to CreateWindowExW is stored on the first creation message;
    // messages that arrive before it find no pointer and get the default handling.
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
    auto* self = reinterpret_cast<OsWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
    case WM_KEYDOWN:
        Deliver(self, kOsInputKeyDown, 0, OsInputMapKey(wparam, lparam));
        return 0;
    case WM_KEYUP:
        Deliver(self, kOsInputKeyUp, 0, OsInputMapKey(wparam, lparam));
        return 0;
    case WM_LBUTTONDOWN:
        SetCapture(window);
        Deliver(self, kOsInputButtonDown, lparam, 0);
        return 0;
    case WM_LBUTTONUP:
        ReleaseCapture();
        Deliver(self, kOsInputButtonUp, lparam, 0);
        return 0;
    case WM_MOUSEMOVE:
        Deliver(self, kOsInputMouseMove, lparam, 0);
        return 0;
    case WM_TIMER:
        // One-shot: the hover delay is started again on the next change.
        KillTimer(window, wparam);
        Deliver(self, kOsWindowTimer, 0, 0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (self->memory)
            BitBlt(dc, 0, 0, self->image.width, self->image.height, self->memory, 0, 0, SRCCOPY);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;  // the image covers the whole client area
    case WM_NCDESTROY:
        // Clearing both lets OsWindowPumpOne and OsWindowExists see that the window is gone and
        // keeps any later message from reaching self.
        self->window = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

static void ReleaseImage(OsWindow* self) {
    if (self->memory) {
        // The old bitmap goes back into the context before the context is deleted, so our bitmap
        // is no longer selected when it is deleted just after.
        SelectObject(self->memory, self->oldBitmap);
        DeleteDC(self->memory);
    }
    if (self->bitmap)
        DeleteObject(self->bitmap);
    self->memory = nullptr;
    self->bitmap = nullptr;
    self->image = {};
}

OsWindow* OsWindowCreate(const wchar_t* title, int32_t width, int32_t height, OsWindowProc proc, void* user) {
    ASSERT(title && proc && width > 0 && height > 0);
    // The class is registered once per process; if that fails the atom stays 0 and every later
    // create returns null.
    static const ATOM atom = [] {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
        windowClass.lpszClassName = kClassName;
        return RegisterClassW(&windowClass);
    }();
    if (!atom)
        return nullptr;
    auto* self = static_cast<OsWindow*>(MemAlloc(sizeof(OsWindow), 0, __FILE__, __LINE__));
    *self = {};
    self->proc = proc;
    self->user = user;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT rect = {0, 0, width, height};
    // The requested size is the client area; the outer size adds frame and caption. Centring:
    // screen width 1920 and outer width 660 give x = 630.
    AdjustWindowRectEx(&rect, style, FALSE, 0);
    int outerWidth = rect.right - rect.left;
    int outerHeight = rect.bottom - rect.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - outerWidth) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - outerHeight) / 2;
    self->window = CreateWindowExW(0, kClassName, title, style, x, y, outerWidth, outerHeight, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), self);
    if (!self->window) {
        MemFree(self);
        return nullptr;
    }
    ShowWindow(self->window, SW_SHOWNORMAL);
    SetForegroundWindow(self->window);
    return self;
}

void OsWindowDestroy(OsWindow* self) {
    if (!self)
        return;
    if (self->window)
        DestroyWindow(self->window);
    ReleaseImage(self);
    MemFree(self);
}

bool OsWindowPumpOne(OsWindow* self) {
    ASSERT(self);
    if (!self->window)
        return false;
    MSG msg;
    if (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    } else {
        // The thread's quit message belongs to its own loop further out.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    return self->window != nullptr;
}

bool OsWindowExists(OsWindow* self) {
    return self && self->window;
}

OsImage* OsWindowGetImage(OsWindow* self) {
    ASSERT(self);
    RECT client = {};
    if (self->window)
        GetClientRect(self->window, &client);
    // A minimised or destroyed window has an empty client area; the image is then kept at 1 by 1.
    int32_t width = client.right > 0 ? client.right : 1;
    int32_t height = client.bottom > 0 ? client.bottom : 1;
    if (self->memory && self->image.width == width && self->image.height == height)
        return &self->image;
    ReleaseImage(self);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    self->bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    self->memory = CreateCompatibleDC(nullptr);
    if (!self->bitmap || !self->memory || !bits) {
        ReleaseImage(self);
        return &self->image;  // empty: nothing is drawn
    }
    self->oldBitmap = SelectObject(self->memory, self->bitmap);
    SetBkMode(self->memory, TRANSPARENT);
    // Rows of 24-bit pixels are padded to 4 bytes: a width of 641 gives 1923 bytes, stored as
    // 1924.
    self->image = {width, height, (width * 3 + 3) & ~3, static_cast<uint8_t*>(bits)};
    return &self->image;
}

void OsWindowShowImage(OsWindow* self) {
    ASSERT(self);
    if (!self->window || !self->memory)
        return;
    // Pending GDI drawing into the bitmap is finished before it is copied; validating afterwards
    // drops the paint the system may have queued for the same area.
    GdiFlush();
    HDC dc = GetDC(self->window);
    BitBlt(dc, 0, 0, self->image.width, self->image.height, self->memory, 0, 0, SRCCOPY);
    ReleaseDC(self->window, dc);
    ValidateRect(self->window, nullptr);
}

void OsWindowStartTimer(OsWindow* self, uint32_t ms) {
    ASSERT(self);
    // Timer 1 is replaced on each call, so only the last delay fires, and only once, since
    // WindowProc kills it.
    if (self->window)
        SetTimer(self->window, 1, ms, nullptr);
}

void* OsWindowGetHandle(OsWindow* self) {
    return self ? self->window : nullptr;
}

// Takes a raw system handle; one that is no longer a window or is already minimised is left alone.
void OsWindowMinimize(void* window) {
    if (window && IsWindow(static_cast<HWND>(window)) && !IsIconic(static_cast<HWND>(window)))
        ShowWindow(static_cast<HWND>(window), SW_MINIMIZE);
}

OsFont* OsFontCreate(int32_t height, int32_t weight, bool underline) {
    // Width 0 lets the system pick it from the height; the height follows CreateFontW's rule,
    // negative for character height, positive for cell height.
    HFONT font = CreateFontW(height, 0, 0, 0, weight, FALSE, underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Arial");
    if (!font)
        return nullptr;
    auto* self = static_cast<OsFont*>(MemAlloc(sizeof(OsFont), 0, __FILE__, __LINE__));
    self->font = font;
    return self;
}

void OsFontDelete(OsFont* font) {
    if (!font)
        return;
    DeleteObject(font->font);
    MemFree(font);
}

OsRect OsWindowDrawText(OsWindow* self, OsFont* font, const OsRect& rect, uint32_t format, uint32_t rgb,
                        const char* text) {
    ASSERT(self && text);
    OsRect extent = {rect.left, rect.top, rect.left, rect.top};
    if (!self->memory)
        return extent;
    HGDIOBJ old = font ? SelectObject(self->memory, font->font) : nullptr;
    SetTextColor(self->memory, RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff));
    // DT_NOPREFIX shows & as itself instead of underlining the next character.
    UINT flags = DT_NOPREFIX;
    if (format & kOsTextCentre)
        flags |= DT_CENTER;
    else if (format & kOsTextRight)
        flags |= DT_RIGHT;
    if (format & kOsTextWrap) {
        // Whole lines from the top; a line that would cross the bottom is
        // left out rather than cut.
        flags |= DT_WORDBREAK | DT_EDITCONTROL;
    } else {
        flags |= DT_SINGLELINE;
        if (format & kOsTextMiddle)
            flags |= DT_VCENTER;
        else if (format & kOsTextBottom)
            flags |= DT_BOTTOM;
    }
    RECT box = {rect.left, rect.top, rect.right, rect.bottom};
    RECT measured = box;
    // The first call only measures into measured, with the same flags; the second draws into box.
    DrawTextA(self->memory, text, -1, &measured, flags | DT_CALCRECT);
    DrawTextA(self->memory, text, -1, &box, flags);
    // The measured box sits at the top left; move it where the text went.
    int32_t width = measured.right - measured.left;
    int32_t height = measured.bottom - measured.top;
    int32_t left = rect.left;
    // Example: rect from 0 to 200 and a measured width of 80 give left 60 when centred, 120 when
    // right-aligned.
    if (format & kOsTextCentre)
        left = rect.left + (rect.right - rect.left - width) / 2;
    else if (format & kOsTextRight)
        left = rect.right - width;
    // Wrapped text always starts at the top, so vertical placement applies only to a single line.
    int32_t top = rect.top;
    if (!(format & kOsTextWrap) && (format & kOsTextMiddle))
        top = rect.top + (rect.bottom - rect.top - height) / 2;
    else if (!(format & kOsTextWrap) && (format & kOsTextBottom))
        top = rect.bottom - height;
    extent = {left, top, left + width, top + height};
    if (old)
        SelectObject(self->memory, old);
    // Flushing makes the text land in the bitmap's bits before the caller reads or shows them.
    GdiFlush();
    return extent;
}

void OsWindowDrawFocus(OsWindow* self, const OsRect& rect) {
    ASSERT(self);
    if (!self->memory)
        return;
    RECT box = {rect.left, rect.top, rect.right, rect.bottom};
    SetTextColor(self->memory, RGB(0, 0, 0));
    SetBkColor(self->memory, RGB(255, 255, 255));
    // The focus rectangle is drawn with XOR, so drawing the same rectangle again removes it.
    DrawFocusRect(self->memory, &box);
    GdiFlush();
}
