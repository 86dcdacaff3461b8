#pragma once
#include <windows.h>

// Test executables, and the shards of one, run side by side on one desktop:
// a test looks only at the top-level windows of its own process, so that a
// dialog another test shows at the same time is never taken for its own.
// Starts after the window given (null: from the first), as FindWindowEx.
inline HWND TestFindOwnWindow(const wchar_t* className, const wchar_t* title, HWND after = nullptr) {
    HWND window = after;
    while ((window = FindWindowExW(nullptr, window, className, title)) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId())
            return window;
    }
    return nullptr;
}
