#pragma once
// A hidden top-level window whose procedure feeds the input buffer as the
// game window's does, for tests that drive real window messages.
#include "OsInput.h"
#include <windows.h>

inline LRESULT CALLBACK InputWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (OsInputPushMessage(window, message, wparam, lparam))
        return 0;
    // A close request is the input's to carry out (the window goes when it
    // is read, or when it is dropped unread).
    if (message == WM_CLOSE)
        return 0;
    return DefWindowProcA(window, message, wparam, lparam);
}

// At screen position (100, 50), 200 x 100 pixels; the buffer is emptied of
// the messages of its creation.
inline HWND InputWindowCreate() {
    static const ATOM atom = [] {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = InputWindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "VtInputTest";
        return RegisterClassA(&windowClass);
    }();
    (void)atom;
    HWND window = CreateWindowExA(0, "VtInputTest", "", WS_POPUP, 100, 50, 200, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    OsInputReset();
    return window;
}

inline LPARAM KeyLParam(uint32_t scan, bool extended, bool previous = false) {
    return LPARAM(1 | (scan << 16) | (extended ? 0x1000000u : 0u) | (previous ? 0x40000000u : 0u));
}
inline LPARAM PointLParam(int x, int y) { return LPARAM(uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16)); }
