/*
 * Creates and runs a Direct3D device's game window. One window class is registered with a blank
 * cursor, and each window is created with its device as the creation parameter. Every message
 * passes through one procedure: it is offered to the input layer while the device is shown, then
 * to a dispatch table. Placement reads the monitor and work area, fits the rectangle from settings
 * 6, 7, 10 and 11 into the room the frame insets leave, and writes the result back. A count of
 * visible device windows, shared by all devices, posts the quit message when the last counted
 * window is destroyed.
 */
#include "Dx9Bind.h"
#include "Dx9DevLocal.h"
#include "Dx9PerfHud.h"
#include "EdError.h"
#include "GrDdi.h"
#include "Ime.h"
#include "OsFpu.h"
#include "OsInput.h"
#include "OsStr.h"
#include <windows.h>
#include <d3d9.h>

static const char kClassNameA[] = "Brimvale_Dx_Window_Class";
static const wchar_t kClassName[] = L"Brimvale_Dx_Window_Class";

// Device windows that are visible or full-screen: the last one to go ends
// the game's message loop.
static uint32_t s_visibleWindows;
// The value OsFpuPrecisionSave gave on the latest entry into the window procedure, after single
// precision was set.
static uint32_t s_lastPrecision;
// Blank cursor made at class registration. It is the class cursor and stands in wherever a null
// cursor is asked for.
static HCURSOR s_invisibleCursor;

// A set high bit of GetVersion selects the ANSI window functions instead of the wide ones
// throughout this file.
static bool IsWindows9x() { return (GetVersion() & 0x80000000u) != 0; }

uint32_t Dx9WindowLastPrecision() { return s_lastPrecision; }

// Monitor services, found in USER32 once; without them the whole screen is
// one primary monitor.
namespace {
struct CMonitorApi {
    HMONITOR(WINAPI* fromWindow)(HWND, DWORD);
    HMONITOR(WINAPI* fromRect)(LPCRECT, DWORD);
    BOOL(WINAPI* info)(HMONITOR, LPMONITORINFO);
};
}  // namespace

// The lookup runs once, as a function-local static. If any of the three entry points is missing,
// all three are cleared, so callers need only test info.
static const CMonitorApi& MonitorApi() {
    static const CMonitorApi api = [] {
        CMonitorApi a = {};
        HMODULE user = GetModuleHandleA("user32.dll");
        if (user) {
            a.fromWindow = reinterpret_cast<decltype(a.fromWindow)>(
                reinterpret_cast<void*>(GetProcAddress(user, "MonitorFromWindow")));
            a.fromRect = reinterpret_cast<decltype(a.fromRect)>(
                reinterpret_cast<void*>(GetProcAddress(user, "MonitorFromRect")));
            a.info = reinterpret_cast<decltype(a.info)>(
                reinterpret_cast<void*>(GetProcAddress(user, "GetMonitorInfoA")));
        }
        if (!a.fromWindow || !a.fromRect || !a.info)
            a = {};
        return a;
    }();
    return api;
}

// The monitor's rectangle and work area; the primary screen without the
// monitor services.
static void* MonitorOf(HWND window, const RECT* rect, RECT* monitor, RECT* work) {
    // The monitor handle is returned as an opaque value. Without the services it is always 1, so
    // two results compare equal and WM_MOVE sees no monitor change. With rect, the monitor nearest
    // that rectangle is used; otherwise the one nearest the window.
    const CMonitorApi& api = MonitorApi();
    if (api.info) {
        HMONITOR handle = rect ? api.fromRect(rect, MONITOR_DEFAULTTONEAREST)
                               : api.fromWindow(window, MONITOR_DEFAULTTONEAREST);
        MONITORINFO info = {};
        info.cbSize = sizeof info;
        if (handle && api.info(handle, &info)) {
            *monitor = info.rcMonitor;
            *work = info.rcWork;
            return handle;
        }
    }
    *monitor = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // If the work area cannot be read, it is the whole screen.
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, work, 0))
        *work = *monitor;
    return reinterpret_cast<void*>(1);
}

// The device stored at WM_CREATE from the creation parameter. It is null for messages before that,
// and for windows created without a device.
static Dx9Device* DeviceOf(HWND window) {
    return reinterpret_cast<Dx9Device*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Keeps the shared count in step with the device's counted flag, so a repeated call with the same
// value changes nothing. For example, show, show, hide raises the count once and then lowers it
// once.
void Dx9WindowCountVisible(Dx9Device* device, bool visible) {
    if (visible && !device->counted)
        ++s_visibleWindows;
    if (!visible && device->counted)
        --s_visibleWindows;
    device->counted = visible ? 1 : 0;
}

bool Dx9WindowIsMinimised(const Dx9Device* device) {
    return device->window && IsIconic(static_cast<HWND>(device->window));
}

void Dx9WindowReadDesktop(Dx9Device* device) {
    // Fallback mode, used when there is no Direct3D object or the adapter query fails: 1024x768,
    // X8R8G8B8.
    D3DDISPLAYMODE mode = {1024, 768, 0, D3DFMT_X8R8G8B8};
    IDirect3D9* d3d = Dx9BindGet();
    if (!d3d || FAILED(d3d->GetAdapterDisplayMode(device->adapter.ordinal, &mode)))
        mode = {1024, 768, 0, D3DFMT_X8R8G8B8};
    device->desktopWidth = mode.Width;
    device->desktopHeight = mode.Height;
    device->desktopFormat = mode.Format;
    RECT monitor, work;
    MonitorOf(static_cast<HWND>(device->window), nullptr, &monitor, &work);
    device->workArea[0] = work.left;
    device->workArea[1] = work.top;
    device->workArea[2] = work.right;
    device->workArea[3] = work.bottom;
    // Setting 22 gets the desktop format in each of modes 0 to 2. This is skipped while the device
    // has no callbacks.
    if (device->callbacks)
        for (uint32_t m = 0; m < 3; ++m)
            Dx9SetSetting(device, m, 22, mode.Format, false);
}

// Insets are the frame thickness on each side. For example, a 100x100 client adjusted to
// {-8,-31,108,108} gives insets 8, 31, 8, 8.
static void ReadInsets(Dx9Device* device, DWORD style, DWORD exStyle) {
    RECT rect = {0, 0, 100, 100};
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    device->insets[0] = -rect.left;
    device->insets[1] = -rect.top;
    device->insets[2] = rect.right - 100;
    device->insets[3] = rect.bottom - 100;
}

// Setting 16 of 1 or 2 gives a popup that Dx9WindowPlace stretches over the work area (1) or the
// whole monitor (2).
static bool Frameless(const Dx9Device* device) {
    uint32_t style = Dx9GetSettingOr(device, 16, 0);
    return style == 1 || style == 2;
}

void Dx9WindowSetStyle(Dx9Device* device, uint32_t mode) {
    auto window = static_cast<HWND>(device->window);
    // The current WS_VISIBLE bit is kept, so a style change neither shows nor hides the window.
    // The insets are re-read because they depend on the new style.
    DWORD visible = GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE;
    DWORD style, exStyle = 0;
    if (mode == kDx9ModeFullScreen) {
        style = WS_POPUP | WS_SYSMENU;
        exStyle = WS_EX_TOPMOST;
    } else {
        style = Frameless(device) ? WS_POPUP : WS_OVERLAPPEDWINDOW;
    }
    SetWindowLongW(window, GWL_STYLE, LONG(style | visible));
    SetWindowLongW(window, GWL_EXSTYLE, LONG(exStyle));
    ReadInsets(device, style, exStyle);
}

static int32_t Clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : value > high ? high : value; }

// The starting rectangle depends on the mode. Full-screen covers the monitor at the desktop size.
// A visible windowed device keeps its client size. Any other case is 256x256 at the client origin.
// Settings 10 and 11 then override the size; outside full-screen, 6 and 7 override the position.
void Dx9WindowPlace(Dx9Device* device, uint32_t mode, uint32_t mask) {
    auto window = static_cast<HWND>(device->window);
    RECT client = {};
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    RECT monitor, work;
    MonitorOf(window, nullptr, &monitor, &work);
    int32_t x = origin.x, y = origin.y;
    int32_t width, height;
    if (mode == kDx9ModeFullScreen) {
        x = monitor.left;
        y = monitor.top;
        width = int32_t(device->desktopWidth);
        height = int32_t(device->desktopHeight);
    } else if (mode == kDx9ModeWindowed && IsWindowVisible(window)) {
        width = client.right;
        height = client.bottom;
    } else {
        width = height = 256;
    }
    uint32_t value;
    if (Dx9GetSetting(device, 10, &value))
        width = int32_t(value);
    if (Dx9GetSetting(device, 11, &value))
        height = int32_t(value);
    if (mode != kDx9ModeFullScreen) {
        if (Dx9GetSetting(device, 6, &value))
            x = int32_t(value);
        if (Dx9GetSetting(device, 7, &value))
            y = int32_t(value);
        RECT wanted = {x, y, x + width, y + height};
        // The monitor nearest the wanted rectangle, not the window's current one, bounds what
        // follows.
        MonitorOf(window, &wanted, &monitor, &work);
        uint32_t style = Dx9GetSettingOr(device, 16, 0);
        if (style == 1 || style == 2) {
            const RECT& fill = style == 1 ? work : monitor;
            x = fill.left;
            y = fill.top;
            width = fill.right - fill.left;
            height = fill.bottom - fill.top;
        } else {
            // For example, a work area of 1920x1040 with insets 8, 31, 8, 8 gives roomX 1904 and
            // roomY 1001, so a wanted 2000x1200 becomes 1904x1001. Room is never taken below 1.
            const int32_t* in = device->insets;
            int32_t roomX = work.right - work.left - in[0] - in[2];
            int32_t roomY = work.bottom - work.top - in[1] - in[3];
            width = Clamp(width, 1, roomX > 1 ? roomX : 1);
            height = Clamp(height, 1, roomY > 1 ? roomY : 1);
            // With the placement mask, the client goes to the work area's top-left inside the
            // frame. Otherwise the position is clamped so the whole frame stays in the work area;
            // this works because width and height already fit the room.
            if (mask & kDx9MaskPlacement) {
                x = work.left + in[0];
                y = work.top + in[1];
            } else {
                x = Clamp(x, work.left + in[0], work.right - in[2] - width);
                y = Clamp(y, work.top + in[1], work.bottom - in[3] - height);
            }
        }
    }
    // Full-screen skips the clamps above, so a zero desktop size or a zero setting is still raised
    // to 1x1 here.
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    // windowRect is the client rectangle in screen coordinates. The same numbers go back into the
    // current mode's settings.
    device->windowRect[0] = x;
    device->windowRect[1] = y;
    device->windowRect[2] = x + width;
    device->windowRect[3] = y + height;
    uint32_t current = Dx9GetMode(device);
    Dx9SetSetting(device, current, 6, uint32_t(x), false);
    Dx9SetSetting(device, current, 7, uint32_t(y), false);
    Dx9SetSetting(device, current, 10, uint32_t(width), false);
    Dx9SetSetting(device, current, 11, uint32_t(height), false);
}

// The frame's outer rectangle is the client rectangle grown by the insets. For example, client
// {100,100,900,700} with insets 8, 31, 8, 8 is placed at (92,69) with size 816x639. The monitor is
// stored for WM_MOVE's comparison.
void Dx9WindowMove(Dx9Device* device, uint32_t mode, bool show) {
    auto window = static_cast<HWND>(device->window);
    const int32_t* r = device->windowRect;
    const int32_t* in = device->insets;
    HWND after = mode == kDx9ModeFullScreen ? HWND_TOPMOST : HWND_NOTOPMOST;
    UINT flags = SWP_FRAMECHANGED | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW | SWP_NOACTIVATE);
    SetWindowPos(window, after, r[0] - in[0], r[1] - in[1], r[2] - r[0] + in[0] + in[2], r[3] - r[1] + in[1] + in[3],
                 flags);
    RECT monitor, work;
    device->monitor = MonitorOf(window, nullptr, &monitor, &work);
}

void Dx9WindowSetClassCursor(Dx9Device* device, void* cursor) {
    auto window = static_cast<HWND>(device->window);
    if (!window)
        return;
    // A null cursor selects the blank one. Setting both the class cursor and the current cursor
    // makes the change take effect without waiting for the next mouse move.
    HCURSOR handle = cursor ? static_cast<HCURSOR>(cursor) : s_invisibleCursor;
    SetClassLongPtrW(window, GCLP_HCURSOR, LONG_PTR(handle));
    SetCursor(handle);
}

// The window procedure's table. True when the message is handled here
// (result set); the default procedure then does not see it.
static bool Dispatch(Dx9Device* device, HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    *result = 0;
    switch (message) {
    // userdata is still unset here, so device is null; the owner comes from lpCreateParams.
    // Storing it lets DeviceOf find it for every later message.
    case WM_CREATE: {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* owner = static_cast<Dx9Device*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(owner));
        if (owner) {
            owner->window = window;
            Dx9WindowReadDesktop(owner);
        }
        return false;
    }
    // The device becomes hidden. If it was counted and was the last visible device window, the
    // process returns to normal priority and the message loop is told to quit.
    case WM_DESTROY:
        if (!device)
            return false;
        device->mode = kDx9ModeHidden;
        if (device->counted) {
            Dx9WindowCountVisible(device, false);
            if (!s_visibleWindows) {
                SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
                PostQuitMessage(0);
            }
        }
        ImeShutdown(window);
        device->window = nullptr;
        ClipCursor(nullptr);
        return false;
    // Moves made while the device applies its own settings, or while minimised, are ignored. The
    // client origin is read as signed 16-bit values, so positions left of or above the primary
    // monitor stay negative.
    case WM_MOVE:
        if (!device || Dx9DeviceApplying() || IsIconic(window))
            return false;
        {
            uint32_t mode = Dx9GetMode(device);
            Dx9SetSetting(device, mode, 6, uint32_t(int32_t(short(LOWORD(lparam)))), true);
            Dx9SetSetting(device, mode, 7, uint32_t(int32_t(short(HIWORD(lparam)))), true);
            RECT monitor, work;
            void* now = MonitorOf(window, nullptr, &monitor, &work);
            // Another monitor may want another size: the size goes again.
            uint32_t width;
            if (device->mode == kDx9ModeWindowed && device->monitor && now != device->monitor &&
                Dx9GetSetting(device, 10, &width))
                Dx9SetSetting(device, mode, 10, width, true);
            device->monitor = now;
        }
        return false;
    // Sizes produced by minimising or maximising are not stored as the window's size.
    case WM_SIZE:
        if (!device || Dx9DeviceApplying() || wparam == SIZE_MINIMIZED || wparam == SIZE_MAXIMIZED)
            return false;
        {
            uint32_t mode = Dx9GetMode(device);
            Dx9SetSetting(device, mode, 10, LOWORD(lparam), true);
            Dx9SetSetting(device, mode, 11, HIWORD(lparam), true);
        }
        return false;
    // On activation, the sticky-keys hotkey is switched off and the original flags are kept. On
    // deactivation, they are restored only if that hotkey was on. A full-screen device has the
    // cursor clipped to its client area in screen coordinates.
    case WM_ACTIVATEAPP: {
        if (!device)
            return false;
        STICKYKEYS keys = {sizeof keys, 0};
        if (wparam) {
            if (SystemParametersInfoW(SPI_GETSTICKYKEYS, sizeof keys, &keys, 0) && (keys.dwFlags & SKF_HOTKEYACTIVE)) {
                // The game's keys must not open the sticky-keys prompt.
                device->stickyKeysFlags = keys.dwFlags;
                keys.dwFlags &= ~SKF_HOTKEYACTIVE;
                SystemParametersInfoW(SPI_SETSTICKYKEYS, sizeof keys, &keys, 0);
            }
            if (device->mode == kDx9ModeFullScreen) {
                RECT client;
                GetClientRect(window, &client);
                MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
                ClipCursor(&client);
            } else {
                ClipCursor(nullptr);
            }
        } else {
            if (device->stickyKeysFlags & SKF_HOTKEYACTIVE) {
                keys.dwFlags = device->stickyKeysFlags;
                SystemParametersInfoW(SPI_SETSTICKYKEYS, sizeof keys, &keys, 0);
                device->stickyKeysFlags = 0;
            }
            ClipCursor(nullptr);
        }
        return false;
    }
    // With adapter compatibility bit 0x2, the message is marked handled, so the default procedure
    // never sets the cursor.
    case WM_SETCURSOR:
        if (device && (device->adapter.compatFlags & 0x2)) {
            *result = TRUE;
            return true;
        }
        return false;
    // A windowed device re-applies (or defers) with the display-change mask. A full-screen device
    // only re-reads the desktop mode and work area.
    case WM_DISPLAYCHANGE:
        if (!device)
            return false;
        if (device->mode == kDx9ModeWindowed)
            Dx9DeviceApplyOrDefer(device, kDx9MaskDisplayChange);
        else if (device->mode == kDx9ModeFullScreen)
            Dx9WindowReadDesktop(device);
        return false;
    // In full-screen, the whole window reports as client area, so there is no caption or border
    // hit.
    case WM_NCHITTEST:
        if (device && device->mode == kDx9ModeFullScreen) {
            *result = HTCLIENT;
            return true;
        }
        return false;
    // Returning 1 tells the system the background is erased, so it paints nothing.
    case WM_ERASEBKGND:
        *result = 1;
        return true;
    case WM_SYSCOMMAND:
        if (!device)
            return false;
        // Maximise becomes a switch to full-screen. If applying fails, the old mode is set and
        // applied again. The default maximise never runs.
        if ((wparam & 0xFFF0) == SC_MAXIMIZE) {
            if (IsIconic(window))
                ShowWindow(window, SW_RESTORE);
            uint32_t old = Dx9GetMode(device);
            Dx9SetMode(device, kDx9ModeFullScreen);
            if (!Dx9DeviceApply(device, ~kDx9MaskPlacement)) {
                Dx9SetMode(device, old);
                Dx9DeviceApply(device, ~kDx9MaskPlacement);
            }
            return true;
        }
        if ((wparam & 0xFFF0) == SC_KEYMENU) {
            // For SC_KEYMENU, lparam is the key pressed with Alt. Every key-menu command returns
            // true, so the system menu never opens from the keyboard.
            if (lparam == VK_RETURN) {  // Alt+Enter
                uint32_t old = Dx9GetMode(device);
                uint32_t next = old == kDx9ModeFullScreen ? kDx9ModeWindowed : kDx9ModeFullScreen;
                Dx9SetMode(device, next);
                if (Dx9DeviceApply(device, ~kDx9MaskPlacement))
                    return true;
                if (next == kDx9ModeFullScreen) {
                    // Drivers refuse refresh rates they listed: the
                    // default rate, then the old mode.
                    uint32_t refresh = 0;
                    // For example, with a stored refresh of 75 that fails: it is applied with 0;
                    // if that also fails, 75 is put back before the old mode returns.
                    bool hadRefresh = Dx9GetSetting(device, 8, &refresh);
                    Dx9SetSetting(device, next, 8, 0, true);
                    if (Dx9DeviceApply(device, ~kDx9MaskPlacement))
                        return true;
                    if (hadRefresh)
                        Dx9SetSetting(device, next, 8, refresh, true);
                }
                Dx9SetMode(device, old);
                Dx9DeviceApply(device, ~kDx9MaskPlacement);
            }
            return true;
        }
        return false;
    // Returning true keeps the default procedure from destroying the window here.
    case WM_CLOSE:
        // The input layer destroys the window when it reads the request
        // (or drops it unread), on the thread's own turn.
        return true;
    // Tab cycles the performance display; the flag passed says whether Shift is held.
    case WM_CHAR:
        if (device && device->perfHud && wparam == VK_TAB)
            Dx9PerfHudCycle(device->perfHud, GetKeyState(VK_SHIFT) < 0);
        return false;
    case WM_SYSCHAR:
        if (device && device->perfHud)
            Dx9PerfHudKey(device->perfHud, uint32_t(wparam));
        return false;
    case WM_MOUSEMOVE:
        if (device && device->cursor)
            SetCursor(static_cast<HCURSOR>(device->cursor));
        return false;
    }
    return false;
}

// OsFpuPrecisionRestore(0) returns the caller's precision, which the final restore puts back on
// every path.
intptr_t Dx9WindowProc(void* handle, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // Direct3D and the game's maths run at single precision; the caller
    // (the system's dispatcher) gets its own back.
    uint32_t callerPrecision = OsFpuPrecisionRestore(0);
    s_lastPrecision = OsFpuPrecisionSave();
    auto window = static_cast<HWND>(handle);
    Dx9Device* device = DeviceOf(window);
    bool taken = false;
    // Only devices in full-screen or windowed mode feed the input layer. If it takes the message,
    // Dispatch still runs, but the default procedure is skipped.
    if (device && (device->mode == kDx9ModeFullScreen || device->mode == kDx9ModeWindowed))
        taken = OsInputPushMessage(window, message, wparam, lparam) != 0;
    LRESULT result = 0;
    bool handled = Dispatch(device, window, message, wparam, lparam, &result);
    if (!handled && !taken)
        result = IsWindows9x() ? DefWindowProcA(window, message, wparam, lparam)
                               : DefWindowProcW(window, message, wparam, lparam);
    OsFpuPrecisionRestore(callerPrecision);
    return result;
}

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return Dx9WindowProc(window, message, wparam, lparam);
}

// Registration runs once, and its result is cached even on failure, so it is never retried. The
// cursor's AND plane is all ones and its XOR plane all zeros, which makes every pixel transparent.
// Rows are padded to 16 bits: a 32x32 cursor needs 4 bytes per row, 128 bytes per plane.
static bool RegisterWindowClass() {
    static const bool registered = [] {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        int32_t width = GetSystemMetrics(SM_CXCURSOR), height = GetSystemMetrics(SM_CYCURSOR);
        uint32_t bytes = uint32_t((width + 15) / 16 * 2 * height);
        auto* andPlane = new uint8_t[bytes];
        auto* xorPlane = new uint8_t[bytes];
        memset(andPlane, 0xFF, bytes);
        memset(xorPlane, 0, bytes);
        s_invisibleCursor = CreateCursor(instance, 0, 0, width, height, andPlane, xorPlane);
        delete[] andPlane;
        delete[] xorPlane;
        if (IsWindows9x()) {
            WNDCLASSA windowClass = {};
            windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
            windowClass.lpfnWndProc = WindowProc;
            windowClass.hInstance = instance;
            windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
            if (!windowClass.hIcon)
                windowClass.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
            windowClass.hCursor = s_invisibleCursor;
            windowClass.lpszClassName = kClassNameA;
            return RegisterClassA(&windowClass) != 0;
        }
        WNDCLASSW windowClass = {};
        windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        if (!windowClass.hIcon)
            windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
        windowClass.hCursor = s_invisibleCursor;
        windowClass.lpszClassName = kClassName;
        return RegisterClassW(&windowClass) != 0;
    }();
    return registered;
}

bool Dx9WindowMake(Dx9Device* device) {
    if (!RegisterWindowClass())
        return false;
    // An old launcher's window would keep the game from the foreground.
    if (HWND launcher = FindWindowA("MOM Class", nullptr)) {
        ShowWindow(launcher, SW_HIDE);
        SendMessageA(launcher, WM_DESTROY, 0, 0);
        SendMessageA(launcher, WM_NCDESTROY, 0, 0);
    }
    RECT work;
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
        work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (!ImeIsReady())
        ImeInit();
    // The window starts over the whole work area with the overlapped style; the device is its
    // creation parameter, so WM_CREATE records it. The title is converted into a 256-character
    // buffer.
    const char* title = device->callbacks->getTitle(device->deviceIndex);
    auto parent = static_cast<HWND>(device->callbacks->getParentWindow(device->deviceIndex));
    HINSTANCE instance = GetModuleHandleW(nullptr);
    DWORD style = WS_OVERLAPPEDWINDOW;
    HWND window;
    if (IsWindows9x()) {
        window = CreateWindowExA(0, kClassNameA, title, style, work.left, work.top, work.right - work.left,
                                 work.bottom - work.top, parent, nullptr, instance, device);
    } else {
        wchar_t wide[256];
        OsAnsiToWide(wide, title, 256);
        window = CreateWindowExW(0, kClassName, wide, style, work.left, work.top, work.right - work.left,
                                 work.bottom - work.top, parent, nullptr, instance, device);
    }
    if (!window)
        return false;
    device->window = window;
    ImeAttachWindow(window);
    ReadInsets(device, style, 0);
    return true;
}

// DestroyWindow runs WM_DESTROY, which also clears window. The field is cleared here too, for a
// handle that is already gone.
void Dx9WindowDestroyOf(Dx9Device* device) {
    auto window = static_cast<HWND>(device->window);
    if (window && IsWindow(window))
        DestroyWindow(window);
    device->window = nullptr;
}
