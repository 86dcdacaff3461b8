#include "Dx9Window.h"
#include "EdError.h"
#include "OsInput.h"
#include <windows.h>

static const wchar_t kClassName[] = L"Brimvale_Dx_Window_Class";

intptr_t Dx9WindowProc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // Taken by the input method: the default handler must not see it.
    if (OsInputPushMessage(window, message, wparam, lparam))
        return 0;
    // The input layer closes the window when it reads the request (or drops
    // it unread), on the thread's own turn; the default handler would
    // destroy it in the middle of the message pump.
    if (message == WM_CLOSE)
        return 0;
    return DefWindowProcW(static_cast<HWND>(window), message, wparam, lparam);
}

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return Dx9WindowProc(window, message, wparam, lparam);
}

void* Dx9WindowCreate(const wchar_t* title, int32_t width, int32_t height) {
    ASSERT(title && width > 0 && height > 0);
    static const ATOM atom = [] {
        WNDCLASSW windowClass = {};
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = kClassName;
        return RegisterClassW(&windowClass);
    }();
    if (!atom)
        return nullptr;
    RECT rect = {0, 0, width, height};
    DWORD style = WS_OVERLAPPEDWINDOW;
    AdjustWindowRect(&rect, style, FALSE);
    HWND window = CreateWindowExW(0, kClassName, title, style, CW_USEDEFAULT, CW_USEDEFAULT, rect.right - rect.left,
                                  rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window)
        ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

void Dx9WindowDestroy(void* window) {
    if (window && IsWindow(static_cast<HWND>(window)))
        DestroyWindow(static_cast<HWND>(window));
}

void Dx9WindowPresent(void* window) {
    OsInputCompact(window);
}
