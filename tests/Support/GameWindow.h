#pragma once
#include "OsInput.h"
#include <windows.h>

// A game window for tests of modules that meet the game's window without a
// Direct3D device: of the device window's class, its procedure hands every
// message to the input layer first and leaves close requests to it, as the
// device window does in windowed mode.
inline LRESULT CALLBACK TestGameWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (OsInputPushMessage(window, message, wparam, lparam))
        return 0;
    if (message == WM_CLOSE)
        return 0;  // the input layer destroys the window when it reads the request
    return DefWindowProcW(window, message, wparam, lparam);
}

// Visible, of that client size; null when the system refuses it.
inline HWND TestGameWindowCreate(const wchar_t* title, int width, int height) {
    static const ATOM atom = [] {
        WNDCLASSW windowClass = {};
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = TestGameWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = L"Brimvale_Dx_Window_Class";
        return RegisterClassW(&windowClass);
    }();
    if (!atom)
        return nullptr;
    RECT rect = {0, 0, width, height};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowExW(0, L"Brimvale_Dx_Window_Class", title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window)
        ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

inline void TestGameWindowDestroy(HWND window) {
    if (window && IsWindow(window))
        DestroyWindow(window);
}
