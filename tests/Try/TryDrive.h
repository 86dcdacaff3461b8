#pragma once
// Driving the real client from outside, as a user would: its folder beside
// the driving program, its log as it stands, and keys and clicks through the
// system's input queue. Shared by the end-to-end test and the client's
// benchmark.
#include <winsock2.h>
#include <windows.h>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace TryDrive {

inline std::wstring ExeFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path);
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

inline std::wstring Relative(const char* relative) {
    std::wstring out = ExeFolder();
    for (const char* p = relative; *p; ++p)
        out.push_back(*p == '/' ? L'\\' : wchar_t(*p));
    wchar_t full[MAX_PATH];
    GetFullPathNameW(out.c_str(), MAX_PATH, full, nullptr);
    return full;
}

// The client's log as it stands.
inline std::string ReadAll(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Input as the user's arrives: through the system's input queue to the
// window that has the keyboard (the client's, brought to the front first),
// so that the client's own message loop translates the keys.
inline void Send(INPUT input) {
    SendInput(1, &input, sizeof input);
    Sleep(15);
}

inline void Front(HWND window) {
    SetForegroundWindow(window);
    SetActiveWindow(window);
    Sleep(50);
}

inline void Type(HWND window, const std::wstring& text) {
    Front(window);
    for (wchar_t c : text) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wScan = c;
        in.ki.dwFlags = KEYEVENTF_UNICODE;
        Send(in);
        in.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        Send(in);
    }
}

inline void KeyDown(WORD virtualKey) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = virtualKey;
    in.ki.wScan = WORD(MapVirtualKeyW(virtualKey, 0));
    Send(in);
}

inline void KeyUp(WORD virtualKey) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = virtualKey;
    in.ki.wScan = WORD(MapVirtualKeyW(virtualKey, 0));
    in.ki.dwFlags = KEYEVENTF_KEYUP;
    Send(in);
}

inline void Key(HWND window, WORD virtualKey, uint32_t holdMs = 60) {
    Front(window);
    KeyDown(virtualKey);
    Sleep(holdMs);
    KeyUp(virtualKey);
}

// A key of the extended block (the arrows, Insert, Delete, Home, End, the
// page keys), which the keyboard sends apart from the number pad's keys of
// the same code.
inline void KeyExtended(HWND window, WORD virtualKey) {
    Front(window);
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = virtualKey;
    in.ki.wScan = WORD(MapVirtualKeyW(virtualKey, 0));
    in.ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
    Send(in);
    Sleep(60);
    in.ki.dwFlags = KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP;
    Send(in);
}

// x, y in the window's client area.
inline void MouseTo(HWND window, int x, int y) {
    POINT at = {x, y};
    ClientToScreen(window, &at);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = LONG(at.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1));
    in.mi.dy = LONG(at.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1));
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    Send(in);
}

inline void Click(HWND window, int x, int y) {
    Front(window);
    MouseTo(window, x, y);
    Sleep(50);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    Send(in);
    Sleep(60);
    in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    Send(in);
}

}  // namespace TryDrive
